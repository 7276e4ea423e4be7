/*
 * Answers two requests: a paged, filtered list of the stored info messages, and a development push
 * of one JSON event to the connected clients. The list handler authorizes, checks the query values
 * and then reads the store section without changing it. The push handler depends on the server's
 * dev push switch and leaves the store alone.
 */
#include "devmiddleware/devmiddleware.h"
#include "devmiddleware/routes/routes.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace Tillora::DevMiddleware {

namespace {

// A message counts as expired once its "expires_at" (ISO date-time) has passed.
bool isExpired(const Server &server, const QJsonObject &message)
{
    // A message with no "expires_at" never expires, and neither does one whose text is no valid
    // ISO date-time. The bound is inclusive: a message expiring at 10:00:00 is already expired at
    // 10:00:00.
    const QString expires = message.value(QStringLiteral("expires_at")).toString();
    if (expires.isEmpty())
        return false;
    const QDateTime at = QDateTime::fromString(expires, Qt::ISODate);
    return at.isValid() && at <= server.now();
}

Reply infoMessages(Server &server, const Request &r)
{
    Reply refusal;
    if (!server.authorize(r, &refusal))
        return refusal;

    // Unlike pagingOf, this has no defaults: a missing "skip" or "limit" yields text that toInt
    // rejects, so the request gets a 422.
    bool ok = true;
    const int skip = r.query.queryItemValue(QStringLiteral("skip")).toInt(&ok);
    if (!ok || skip < 0)
        return Reply::detail(422, QStringLiteral("skip must be a whole number from 0"));
    const int limit = r.query.queryItemValue(QStringLiteral("limit")).toInt(&ok);
    if (!ok || limit < 1 || limit > 500)
        return Reply::detail(422, QStringLiteral("limit must be a whole number from 1 to 500"));
    const bool activeOnly = r.query.queryItemValue(QStringLiteral("active_only")) == QLatin1String("true");
    const bool includeExpired = r.query.queryItemValue(QStringLiteral("include_expired")) == QLatin1String("true");

    QVariantList out;
    const QJsonArray messages = server.store().value(QStringLiteral("pos_info_messages")).toArray();
    int index = 0;
    for (const QJsonValue &v : messages) {
        const QJsonObject m = v.toObject();
        // A message without "is_active" counts as active.
        if (activeOnly && !m.value(QStringLiteral("is_active")).toBool(true))
            continue;
        if (!includeExpired && isExpired(server, m))
            continue;
        // The index advances only for messages that passed both filters, so skip counts visible
        // messages. With skip=1 and limit=2 over A, B (filtered out), C, D, E, A is skipped and C
        // and D are returned.
        if (index++ < skip)
            continue;
        if (out.size() >= limit)
            break;
        out.append(m.toVariantMap());
    }
    return Reply::jsonArray(out);
}

// Development only: hands a JSON event to every connected push-channel client,
// so the demo can show a message arriving (see "tillora-devmiddleware --push").
Reply devPush(Server &server, const Request &r)
{
    if (!server.devPushEnabled())
        return Reply::detail(404, QStringLiteral("Not Found"));
    // Unparsable bytes give a null document, so the isObject test refuses broken JSON as well as
    // arrays.
    const QJsonDocument doc = QJsonDocument::fromJson(r.body);
    if (!doc.isObject() || doc.object().value(QStringLiteral("type")).toString().isEmpty())
        return Reply::detail(422, QStringLiteral("Body must be a JSON object with a \"type\""));
    server.pushEvent(doc.object().toVariantMap());
    // The count is the number of connections read after the push, not a tally of clients that
    // confirmed the event.
    return Reply::json(QVariantMap{{QStringLiteral("delivered"), server.connectionCount()}});
}

} // namespace

void registerPosInfoRoutes(Server &server)
{
    // The handlers keep this pointer, so the server must outlive its registered routes.
    Server *s = &server;
    server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/pos-info-messages"),
                 [s](const Request &r) { return infoMessages(*s, r); });
    server.route(QStringLiteral("POST"), QStringLiteral("/dev/push"),
                 [s](const Request &r) { return devPush(*s, r); });
}

} // namespace Tillora::DevMiddleware
