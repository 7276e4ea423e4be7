#include "devmiddleware/devmiddleware.h"
#include "devmiddleware/routes/routes.h"
#include "devmiddleware/routes/salestore.h"

namespace Tillora::DevMiddleware {

namespace {

constexpr int kMaxPageSize = 100;

bool isListed(const QJsonObject &item)
{
    return item.value(QStringLiteral("active")).toBool(true);
}

// One search hit: "id" is the product code and "title" its name, as the
// product search dialog reads them; the rest is for display.
QJsonObject searchHit(const QJsonObject &item)
{
    QJsonObject hit;
    hit.insert(QStringLiteral("id"), item.value(QStringLiteral("barcode")));
    hit.insert(QStringLiteral("title"), item.value(QStringLiteral("name")));
    for (const QString &key : {QStringLiteral("barcode"), QStringLiteral("name"), QStringLiteral("sell_price"),
                               QStringLiteral("stock"), QStringLiteral("unit_name"), QStringLiteral("category_id")}) {
        if (item.contains(key))
            hit.insert(key, item.value(key));
    }
    return hit;
}

Reply searchItems(Server &server, const Request &r)
{
    Reply refused;
    if (!server.authorize(r, &refused))
        return refused;

    const QString q = r.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).trimmed();
    bool skipOk = true;
    bool limitOk = true;
    const int skip = r.query.hasQueryItem(QStringLiteral("skip"))
                         ? r.query.queryItemValue(QStringLiteral("skip")).toInt(&skipOk) : 0;
    const int limit = r.query.hasQueryItem(QStringLiteral("limit"))
                          ? r.query.queryItemValue(QStringLiteral("limit")).toInt(&limitOk) : 20;
    if (!skipOk || !limitOk || skip < 0 || limit < 1)
        return Reply::detail(422, QStringLiteral("skip must be 0 or more and limit 1 or more"));

    QJsonArray matches;
    const QJsonArray items = SaleStore::records(server, QStringLiteral("items"));
    for (const QJsonValue &v : items) {
        const QJsonObject item = v.toObject();
        if (!isListed(item))
            continue;
        if (q.isEmpty() || item.value(QStringLiteral("barcode")).toString().contains(q, Qt::CaseInsensitive)
            || item.value(QStringLiteral("name")).toString().contains(q, Qt::CaseInsensitive))
            matches.append(item);
    }

    QJsonArray page;
    const int end = qMin<qsizetype>(matches.size(), qint64(skip) + qMin(limit, kMaxPageSize));
    for (int i = skip; i < end; ++i)
        page.append(searchHit(matches.at(i).toObject()));

    QJsonObject reply;
    reply.insert(QStringLiteral("data"), page);
    reply.insert(QStringLiteral("count"), matches.size());
    reply.insert(QStringLiteral("skip"), skip);
    reply.insert(QStringLiteral("limit"), limit);
    return Reply::json(reply);
}

Reply itemForCashier(Server &server, const Request &r)
{
    Reply refused;
    if (!server.authorize(r, &refused))
        return refused;

    // The code is one path segment, matched exactly (codes are case-sensitive).
    const QString code = r.params.value(QStringLiteral("code"));
    const QJsonArray items = SaleStore::records(server, QStringLiteral("items"));
    const int index = SaleStore::indexOf(items, QStringLiteral("barcode"), code);
    if (index < 0 || !isListed(items.at(index).toObject()))
        return Reply::detail(404, QStringLiteral("Item not found"));
    QJsonObject item = items.at(index).toObject();
    item.remove(QStringLiteral("active"));
    return Reply::json(item);
}

} // namespace

void registerItemRoutes(Server &server)
{
    Server *s = &server;
    server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/items/search"),
                 [s](const Request &r) { return searchItems(*s, r); });
    server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/items/{code}/cashier"),
                 [s](const Request &r) { return itemForCashier(*s, r); });
}

} // namespace Tillora::DevMiddleware
