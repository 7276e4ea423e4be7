/*
 * Registers the route groups of all areas on one server and holds lookups that handlers share. For
 * lists, pagingOf turns the query into checked values and pageOf cuts the page from them; pageOf
 * relies on that check, as it does not test for a negative skip itself.
 */
#include "devmiddleware/routes/routes.h"

#include "devmiddleware/devmiddleware.h"

#include <QJsonArray>

namespace Tillora::DevMiddleware {

void registerAllRoutes(Server &server)
{
    registerAuthRoutes(server);
    registerAccountRoutes(server);
    registerSettingsRoutes(server);
    registerItemRoutes(server);
    registerMemberRoutes(server);
    registerReceiptRoutes(server);
    registerVoucherRoutes(server);
    registerSaleRoutes(server);
    registerSessionRoutes(server);
    registerMasterDataRoutes(server);
    registerPosInfoRoutes(server);
    registerSystemRoutes(server);
    registerLoyaltyRoutes(server);
}

// An absent item keeps its Paging default, which is why both flags start as true; an item present
// but empty is refused. The refusal is written only on failure and must point to a valid Reply.
std::optional<Paging> pagingOf(const Request &r, Reply *refusal)
{
    bool skipOk = true;
    bool limitOk = true;
    Paging paging;
    if (r.query.hasQueryItem(QStringLiteral("skip")))
        paging.skip = r.query.queryItemValue(QStringLiteral("skip")).toInt(&skipOk);
    if (r.query.hasQueryItem(QStringLiteral("limit")))
        paging.limit = r.query.queryItemValue(QStringLiteral("limit")).toInt(&limitOk);
    if (!skipOk || !limitOk || paging.skip < 0 || paging.limit < 1) {
        *refusal = Reply::detail(422, QStringLiteral("skip must be 0 or more and limit 1 or more"));
        return std::nullopt;
    }
    return paging;
}

QJsonArray pageOf(const QJsonArray &records, const Paging &paging)
{
    constexpr int kMaxPageSize = 100;
    QJsonArray page;
    // An oversized limit is cut, not refused: 250 records with skip 200 and limit 500 end at
    // min(250, 300) and give 50 records. The 64-bit sum cannot overflow for a huge skip, and a
    // skip past the end gives an empty page.
    const qint64 end = qMin<qint64>(records.size(), qint64(paging.skip) + qMin(paging.limit, kMaxPageSize));
    for (qint64 i = paging.skip; i < end; ++i)
        page.append(records.at(i));
    return page;
}

std::optional<QJsonObject> openSessionForMachine(Server &server, int machineId)
{
    // A session without "machine_id" reads as 0 below, so an id of 0 must not reach the
    // comparison.
    if (machineId <= 0)
        return std::nullopt;
    const QJsonArray sessions = server.store().value(QStringLiteral("sessions")).toArray();
    for (const QJsonValue &v : sessions) {
        const QJsonObject s = v.toObject();
        // The default of -1 keeps a session without a status from passing as open, since open is
        // 0. The first match in store order is returned.
        if (s.value(QStringLiteral("machine_id")).toInt() == machineId && s.value(QStringLiteral("status")).toInt(-1) == 0)
            return s;
    }
    return std::nullopt;
}

} // namespace Tillora::DevMiddleware
