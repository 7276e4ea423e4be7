/*
 * Serves the product search and the exact lookup that the cashier uses when a code is scanned or
 * typed. Both read the "items" section of the store and change nothing in it. The search matches
 * parts of a text and returns reshaped hits a page at a time, each with the barcode as its id.
 * That id can go straight into the lookup, which returns the stored record itself.
 */
#include "devmiddleware/devmiddleware.h"
#include "devmiddleware/routes/routes.h"
#include "devmiddleware/routes/salestore.h"

namespace Tillora::DevMiddleware {

namespace {

// An item without the "active" field is listed; only an explicit false hides it.
bool isListed(const QJsonObject &item)
{
    return item.value(QStringLiteral("active")).toBool(true);
}

// One search hit as the product search dialog reads it: "id" is the barcode
// (what the cashier lookup takes), "title" the name, "description" the
// barcode, price, stock and unit in one line.
QJsonObject searchHit(const QJsonObject &item)
{
    const QString barcode = item.value(QStringLiteral("barcode")).toString();
    QJsonObject hit;
    hit.insert(QStringLiteral("id"), barcode);
    hit.insert(QStringLiteral("title"), item.value(QStringLiteral("name")));
    // The text shows the price without decimals, so 12500.4 reads "12500", while the "sell_price"
    // field below carries the exact number.
    hit.insert(QStringLiteral("description"),
               QStringLiteral("Barcode: %1 | Sell price: %2 | Stock: %3 | UOM: %4")
                   .arg(barcode)
                   .arg(item.value(QStringLiteral("sell_price")).toDouble(), 0, 'f', 0)
                   .arg(item.value(QStringLiteral("stock")).toDouble())
                   .arg(item.value(QStringLiteral("unit_name")).toString()));
    hit.insert(QStringLiteral("sell_price"), item.value(QStringLiteral("sell_price")).toDouble());
    hit.insert(QStringLiteral("stock"), item.value(QStringLiteral("stock")).toDouble());
    hit.insert(QStringLiteral("uom"), item.value(QStringLiteral("unit_name")).toString());
    hit.insert(QStringLiteral("unit_id"), item.value(QStringLiteral("unit_id")).toInt());
    hit.insert(QStringLiteral("product_id"), item.value(QStringLiteral("id")).toInt());
    // This id is passed on only when the record has one, so its absence stays visible and is not
    // turned into a 0.
    if (item.contains(QStringLiteral("odoo_product_id")))
        hit.insert(QStringLiteral("odoo_product_id"), item.value(QStringLiteral("odoo_product_id")));
    hit.insert(QStringLiteral("allow_decimal_qty"), item.value(QStringLiteral("allow_decimal_qty")).toBool());
    return hit;
}

Reply searchItems(Server &server, const Request &r)
{
    Reply refused;
    if (!server.authorize(r, &refused))
        return refused;

    const QString q = r.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).trimmed();
    const std::optional<Paging> paging = pagingOf(r, &refused);
    if (!paging)
        return refused;

    // All matches are collected before paging, because "count" in the reply is the total and not
    // the size of the page. With 45 matches and a limit of 20, the count is still 45.
    QJsonArray matches;
    const QJsonArray items = SaleStore::records(server, QStringLiteral("items"));
    for (const QJsonValue &v : items) {
        const QJsonObject item = v.toObject();
        if (!isListed(item))
            continue;
        // An empty search text lists every active item. Otherwise a part of the barcode, code or
        // name is enough, in upper or lower case.
        if (q.isEmpty() || item.value(QStringLiteral("barcode")).toString().contains(q, Qt::CaseInsensitive)
            || item.value(QStringLiteral("code")).toString().contains(q, Qt::CaseInsensitive)
            || item.value(QStringLiteral("name")).toString().contains(q, Qt::CaseInsensitive))
            matches.append(item);
    }

    // Only the items on the requested page are turned into hits.
    QJsonArray page;
    for (const QJsonValue &item : pageOf(matches, *paging))
        page.append(searchHit(item.toObject()));

    QJsonObject reply;
    reply.insert(QStringLiteral("data"), page);
    reply.insert(QStringLiteral("count"), matches.size());
    reply.insert(QStringLiteral("skip"), paging->skip);
    reply.insert(QStringLiteral("limit"), paging->limit);
    return Reply::json(reply);
}

Reply itemForCashier(Server &server, const Request &r)
{
    Reply refused;
    if (!server.authorize(r, &refused))
        return refused;

    // The code is one path segment, matched exactly (codes are case-sensitive):
    // the barcode first, then the store's own item code (PLU).
    const QString code = r.params.value(QStringLiteral("code"));
    const QJsonArray items = SaleStore::records(server, QStringLiteral("items"));
    // An empty code skips both lookups and ends in the 404.
    int index = code.isEmpty() ? -1 : SaleStore::indexOf(items, QStringLiteral("barcode"), code);
    if (index < 0 && !code.isEmpty())
        index = SaleStore::indexOf(items, QStringLiteral("code"), code);
    // An inactive item gets the same 404 as an unknown code. If the barcode match is inactive, the
    // item codes are not tried after it.
    if (index < 0 || !isListed(items.at(index).toObject()))
        return Reply::detail(404, QStringLiteral("Item not found"));
    QJsonObject item = items.at(index).toObject();
    // The flag is for the store only, and it has done its work in the test above. The removal
    // affects this copy and not the stored item.
    item.remove(QStringLiteral("active"));
    return Reply::json(item);
}

} // namespace

// The handlers hold a plain pointer to the server and must not outlive it.
void registerItemRoutes(Server &server)
{
    Server *s = &server;
    server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/items/search"),
                 [s](const Request &r) { return searchItems(*s, r); });
    server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/items/{code}/cashier"),
                 [s](const Request &r) { return itemForCashier(*s, r); });
}

} // namespace Tillora::DevMiddleware
