/*
 * Lists loyalty programs, picks those that fit a cart, and lets carts hold part of a program's
 * limited quota for a while. What is left of a quota is worked out on each request from the limit,
 * the amount used by sales and the live reservations; it is not stored. Reservation requests first
 * drop lapsed entries, then work on the cleaned list and write it back. A hold ends by release, by
 * lapse, or through the sale that consumes it.
 */
#include "devmiddleware/devmiddleware.h"
#include "devmiddleware/routes/routes.h"
#include "devmiddleware/routes/salestore.h"

#include <QJsonDocument>
#include <QSet>

namespace Tillora::DevMiddleware {

namespace {

// Store sections: "loyalty_programs" (programs with embedded "rules" and
// "rewards", as the point of sale reads them), "promotion_limits" (the quota
// of a program: {program_id, name, limit, used}; sales add to "used") and
// "promotion_reservations" ({id, program_id, reward_id, session_id,
// machine_id, qty, cart_identifier, reserved_until (UTC ISO)}; a reservation
// counts only until it lapses, and a sale with its cart identifier as receipt
// number consumes it).
const QString kPrograms = QStringLiteral("loyalty_programs");
const QString kLimits = QStringLiteral("promotion_limits");
const QString kReservations = QStringLiteral("promotion_reservations");
const QString kRules = QStringLiteral("rules");
const QString kRewards = QStringLiteral("rewards");
const QString kMessage = QStringLiteral("message");

// The hold in seconds, ten minutes, for a request that gives no usable time of its own.
constexpr int kDefaultHoldSeconds = 600;
// Longer requests are cut down to this, 86400 seconds, so a forgotten cart cannot block a quota
// for more than a day.
constexpr int kMaxHoldSeconds = 24 * 3600;

// Ids start at 1. Text, zero and negative numbers give nullopt, which the callers answer with the
// same 404 as an unknown program.
std::optional<int> programIdParam(const Request &r)
{
    bool ok = false;
    const int id = r.params.value(QStringLiteral("id")).toInt(&ok);
    if (!ok || id <= 0)
        return std::nullopt;
    return id;
}

// Both flags have to be present and true; a missing one counts as false.
bool isActivePos(const QJsonObject &program)
{
    return program.value(QStringLiteral("active")).toBool() && program.value(QStringLiteral("pos_ok")).toBool();
}

// The product ids a rule names: the "product_ids_json" text when present,
// else the "product_ids" list.
QSet<int> ruleProductIds(const QJsonObject &rule)
{
    // The text form wins whenever the key exists, even if it does not hold a JSON array. The
    // result is then empty, which concernsCart takes as a rule for any product.
    QJsonArray ids;
    if (rule.contains(QStringLiteral("product_ids_json")))
        ids = QJsonDocument::fromJson(rule.value(QStringLiteral("product_ids_json")).toString().toUtf8()).array();
    else
        ids = rule.value(QStringLiteral("product_ids")).toArray();
    // Duplicates collapse in the set: "[3,5,3]" gives 3 and 5.
    QSet<int> out;
    for (const QJsonValue &v : ids)
        out.insert(v.toInt());
    return out;
}

// An active rule that applies to any product (flagged, or naming none) or
// names one of the cart's products.
bool concernsCart(const QJsonObject &program, const QSet<int> &productIds)
{
    // One fitting rule is enough. A rule for products 3 and 5 fits a cart with 5 and 9, as they
    // share 5. A program without an active rule fits no cart, while a rule for any product fits
    // even an empty one.
    for (const QJsonValue &v : program.value(kRules).toArray()) {
        const QJsonObject rule = v.toObject();
        if (!rule.value(QStringLiteral("active")).toBool())
            continue;
        const QSet<int> ids = ruleProductIds(rule);
        if (rule.value(QStringLiteral("any_product")).toBool() || ids.isEmpty() || ids.intersects(productIds))
            return true;
    }
    return false;
}

// A reservation ends at the very moment in "reserved_until", and one whose time cannot be read
// counts as lapsed, so it cannot hold quota for ever. QDateTime compares points in time, so the
// stored UTC text and the server's clock need not share a time zone.
bool reservationLive(Server &server, const QJsonObject &reservation)
{
    const QDateTime until =
        QDateTime::fromString(reservation.value(QStringLiteral("reserved_until")).toString(), Qt::ISODate);
    return until.isValid() && until > server.now();
}

// Live reservations only: lapsed ones are dropped whenever the section is read.
QJsonArray liveReservations(Server &server)
{
    QJsonArray live;
    for (const QJsonValue &v : SaleStore::records(server, kReservations)) {
        if (reservationLive(server, v.toObject()))
            live.append(v);
    }
    // The cleaned list is stored and also returned. Callers that add or remove an entry must start
    // from the returned list, or they would bring lapsed entries back.
    SaleStore::setRecords(server, kReservations, live);
    return live;
}

// The state of one program's quota at the moment of a request. With a limit of 10 and 4 used,
// remaining is 6; if other carts hold 5, the effective quantity is 1.
struct Quota
{
    double remaining = 0; // limit less what sales used
    double reservedByOthers = 0; // held by live reservations of other carts
    // Cut off at zero, because the reservations can exceed what is left once sales have used up
    // more: 3 remaining and 5 held gives 0, not -2.
    double effective() const { return qMax(0.0, remaining - reservedByOthers); }
};

// No limit record means the program has no quota at all. That is nullopt, which callers must keep
// apart from a quota with nothing remaining. An empty exceptCart counts the reservations of every
// cart.
std::optional<Quota> quotaOf(Server &server, int programId, const QString &exceptCart)
{
    const QJsonArray limits = SaleStore::records(server, kLimits);
    const int index = SaleStore::indexOf(limits, QStringLiteral("program_id"), programId);
    if (index < 0)
        return std::nullopt;
    const QJsonObject limit = limits.at(index).toObject();
    Quota quota;
    // Sales may have used more than the limit; the rest is then 0 and not negative.
    quota.remaining =
        qMax(0.0, limit.value(QStringLiteral("limit")).toDouble() - limit.value(QStringLiteral("used")).toDouble());
    quota.reservedByOthers = SaleStore::promotionQtyReserved(server, programId, exceptCart);
    return quota;
}

// Takes the program by value, so the stored record keeps its rules and rewards. Clients fetch
// those separately through programPart.
QJsonObject withoutDetails(QJsonObject program)
{
    program.remove(kRules);
    program.remove(kRewards);
    return program;
}

Reply listPrograms(Server &server, const Request &r)
{
    Reply refused;
    if (!server.authorize(r, &refused))
        return refused;
    const std::optional<Paging> paging = pagingOf(r, &refused);
    if (!paging)
        return refused;
    // Without the parameter, inactive programs are listed too.
    bool activeOnly = false;
    if (r.query.hasQueryItem(QStringLiteral("activeOnly"))) {
        // Case does not matter, so "TRUE" and "1" both switch the filter on. Other text, even an
        // empty value, is refused instead of being taken as false.
        const QString text = r.query.queryItemValue(QStringLiteral("activeOnly")).toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1"))
            activeOnly = true;
        else if (text != QLatin1String("false") && text != QLatin1String("0"))
            return Reply::detail(422, QStringLiteral("activeOnly must be true or false"));
    }

    QJsonArray matches;
    for (const QJsonValue &v : SaleStore::records(server, kPrograms)) {
        const QJsonObject program = v.toObject();
        if (!activeOnly || program.value(QStringLiteral("active")).toBool())
            matches.append(withoutDetails(program));
    }
    QJsonObject reply;
    // The page is cut from the filtered list, while "count" below is the size of that whole list.
    reply.insert(QStringLiteral("data"), pageOf(matches, *paging));
    reply.insert(QStringLiteral("count"), matches.size());
    reply.insert(QStringLiteral("skip"), paging->skip);
    reply.insert(QStringLiteral("limit"), paging->limit);
    return Reply::json(reply);
}

// Serves both the rules and the rewards of a program; part is the key of the embedded list. A
// program without that list gives an empty array, and only an unknown program is a 404.
Reply programPart(Server &server, const Request &r, const QString &part)
{
    Reply refused;
    if (!server.authorize(r, &refused))
        return refused;
    const std::optional<int> id = programIdParam(r);
    // An unreadable id skips the lookup and falls into the same 404.
    const std::optional<QJsonObject> program = id ? SaleStore::recordById(server, kPrograms, *id) : std::nullopt;
    if (!program)
        return Reply::detail(404, QStringLiteral("Loyalty program not found"));
    return Reply::jsonArray(program->value(part).toArray());
}

// A JSON array of whole numbers, else nullopt.
std::optional<QSet<int>> integerList(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QSet<int> ids;
    for (const QJsonValue &v : value.toArray()) {
        // JSON numbers arrive as doubles, so a whole number is one that survives the trip through
        // qint64: 5.0 passes, while 5.5 becomes 5 and is refused. One bad entry rejects the whole
        // list; an empty list is accepted.
        if (!v.isDouble() || v.toDouble() != double(qint64(v.toDouble())))
            return std::nullopt;
        ids.insert(v.toInt());
    }
    return ids;
}

// Returns the active point of sale programs that have a rule for the cart, with the quota figures
// added to those that are limited.
Reply programsForCart(Server &server, const Request &r)
{
    Reply refused;
    if (!server.authorize(r, &refused))
        return refused;
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    const std::optional<QSet<int>> productIds = integerList(body.value(QStringLiteral("product_ids")));
    if (!productIds)
        return Reply::detail(422, QStringLiteral("product_ids must be a list of integers"));
    // Both keys may be left out. A null is refused, however, because the key is then present
    // without holding a number.
    for (const QString &key : {QStringLiteral("customer_id"), QStringLiteral("payment_method_id")}) {
        if (body.contains(key) && !body.value(key).isDouble())
            return Reply::detail(422, QStringLiteral("%1 must be an integer").arg(key));
    }
    // A cart may name itself so that its own reservations do not count against it.
    const QString cart = body.value(QStringLiteral("cart_identifier")).toString();

    // Only the clean-up matters here; the result is not needed, since quotaOf reads the
    // reservations from the store.
    liveReservations(server);
    QJsonArray programs;
    for (const QJsonValue &v : SaleStore::records(server, kPrograms)) {
        QJsonObject program = v.toObject();
        if (!isActivePos(program) || !concernsCart(program, *productIds))
            continue;
        // The quota fields go into a copy for the reply, not into the store, and programs without
        // a quota do not get them. "remaining_qty" ignores reservations; "effective_remaining_qty"
        // takes off what other carts hold.
        if (const std::optional<Quota> quota = quotaOf(server, program.value(QStringLiteral("id")).toInt(), cart)) {
            program.insert(QStringLiteral("limit_quantity"), true);
            program.insert(QStringLiteral("remaining_qty"), quota->remaining);
            program.insert(QStringLiteral("effective_remaining_qty"), quota->effective());
        }
        programs.append(program);
    }
    return Reply::jsonArray(programs);
}

// Holds part of a program's quota for a cart until a set time. The request, the session and the
// program are checked first, then the quota, and only then is anything new stored.
Reply reserve(Server &server, const Request &r)
{
    Reply refused;
    if (!server.authorize(r, &refused))
        return refused;
    const QVariantMap body = r.json();
    const auto programId = SaleStore::positiveInteger(body.value(QStringLiteral("program_id")));
    const auto sessionId = SaleStore::positiveInteger(body.value(QStringLiteral("session_id")));
    const auto machineId = SaleStore::positiveInteger(body.value(QStringLiteral("machine_id")));
    // The reward is optional and counts as 0 when left out, but a value that is given has to be a
    // number.
    const QVariant rewardValue = body.value(QStringLiteral("reward_id"), 0);
    const QVariant qtyValue = body.value(QStringLiteral("qty"));
    const QString cart = body.value(QStringLiteral("cart_identifier")).toString().trimmed();
    // Written as "not above zero", the quantity test also refuses a NaN, which "<= 0" would let
    // through. The cart name was trimmed before, so one made only of spaces is empty here.
    if (!programId || !sessionId || !machineId || !SaleStore::isNumber(rewardValue) || !SaleStore::isNumber(qtyValue)
        || !(qtyValue.toDouble() > 0) || cart.isEmpty()) {
        return Reply::detail(
            422, QStringLiteral("program_id, session_id, machine_id, qty above 0 and cart_identifier are required"));
    }
    // It is not enough that the session exists: it has to be the one now open on the named
    // machine.
    const std::optional<QJsonObject> session = openSessionForMachine(server, int(*machineId));
    if (!session || session->value(QStringLiteral("id")).toInt() != int(*sessionId))
        return Reply::detail(400, QStringLiteral("Sesi kasir tidak aktif"));
    if (!SaleStore::recordById(server, kPrograms, int(*programId)))
        return Reply::detail(404, QStringLiteral("Loyalty program not found"));

    const double qty = qtyValue.toDouble();
    // This list is the base for the new id and for the append further down, so the lapsed entries
    // stay out when it is written back.
    QJsonArray reservations = liveReservations(server);
    const std::optional<Quota> quota = quotaOf(server, int(*programId), QString());
    // Without a quota there is nothing to hold. The answer is a success with reservation id 0, and
    // no entry is stored that would have to be released later.
    if (!quota) {
        return Reply::json(QJsonObject{{QStringLiteral("success"), true},
                                       {QStringLiteral("reservation_id"), 0},
                                       {QStringLiteral("available_qty"), 0},
                                       {kMessage, QStringLiteral("Program tanpa kuota, tidak perlu reservasi")}});
    }
    // Every live reservation counts here, this cart's earlier ones included:
    // a second reservation of the same cart is for further units.
    const double available = quota->effective();
    // The whole quantity is granted or nothing. With a limit of 10, 4 used and 4 held, 2 are
    // available: a request for 2 passes, one for 3 is refused and told that 2 are left.
    if (qty > available) {
        return Reply::json(QJsonObject{{QStringLiteral("success"), false},
                                       {QStringLiteral("reservation_id"), 0},
                                       {QStringLiteral("available_qty"), available},
                                       {kMessage, QStringLiteral("Kuota promo tidak cukup (tersisa %1)")
                                                      .arg(QString::number(available))}});
    }

    const QVariant holdValue = body.value(QStringLiteral("timeout_seconds"));
    // A missing or non-numeric time, zero and negative values all give the default of 600 seconds,
    // and 100000 is cut to 86400.
    int hold = SaleStore::isNumber(holdValue) ? holdValue.toInt() : kDefaultHoldSeconds;
    if (hold <= 0)
        hold = kDefaultHoldSeconds;
    hold = qMin(hold, kMaxHoldSeconds);

    // The last id is kept apart from the list, because lapsed and released entries disappear from
    // it. If number 7 was the last one and the list is now empty, the next is still at least 8, so
    // an old id cannot release someone else's reservation.
    const int id = qMax(SaleStore::nextId(reservations), server.store().value(QStringLiteral("promotion_reservation_seq")).toInt() + 1);
    server.store().insert(QStringLiteral("promotion_reservation_seq"), id);
    QJsonObject reservation;
    reservation.insert(QStringLiteral("id"), id);
    reservation.insert(QStringLiteral("program_id"), int(*programId));
    reservation.insert(QStringLiteral("reward_id"), rewardValue.toInt());
    reservation.insert(QStringLiteral("session_id"), int(*sessionId));
    reservation.insert(QStringLiteral("machine_id"), int(*machineId));
    reservation.insert(QStringLiteral("qty"), qty);
    reservation.insert(QStringLiteral("cart_identifier"), cart);
    // Stored as UTC text with milliseconds, which reservationLive reads back to decide whether the
    // hold still counts.
    reservation.insert(QStringLiteral("reserved_until"), server.now().toUTC().addSecs(hold).toString(Qt::ISODateWithMs));
    reservations.append(reservation);
    SaleStore::setRecords(server, kReservations, reservations);

    // The available quantity is what remains after this reservation: 6 before and 2 reserved gives
    // 4.
    return Reply::json(QJsonObject{{QStringLiteral("success"), true},
                                   {QStringLiteral("reservation_id"), id},
                                   {QStringLiteral("available_qty"), available - qty},
                                   {kMessage, QStringLiteral("Reserved")}});
}

Reply releaseOne(Server &server, const Request &r)
{
    Reply refused;
    if (!server.authorize(r, &refused))
        return refused;
    bool ok = false;
    const int id = r.params.value(QStringLiteral("id")).toInt(&ok);
    // Lapsed entries are dropped before the search, so releasing one of them gives the same 404 as
    // an unknown id.
    QJsonArray reservations = liveReservations(server);
    const int index = ok ? SaleStore::indexOf(reservations, QStringLiteral("id"), id) : -1;
    if (index < 0)
        return Reply::detail(404, QStringLiteral("Reservation not found"));
    // The quantity has to be read before removeAt, since the index points to another entry, or
    // past the end, afterwards.
    const double qty = reservations.at(index).toObject().value(QStringLiteral("qty")).toDouble();
    reservations.removeAt(index);
    SaleStore::setRecords(server, kReservations, reservations);
    return Reply::json(QJsonObject{{QStringLiteral("success"), true},
                                   {QStringLiteral("released_qty"), qty},
                                   {kMessage, QStringLiteral("Reservation released")}});
}

// Drops all live reservations of one cart, whatever their program. A cart that holds none is still
// a success, with a released quantity of 0, so a client may call this without knowing whether
// anything was reserved.
Reply releaseCart(Server &server, const Request &r)
{
    Reply refused;
    if (!server.authorize(r, &refused))
        return refused;
    const QString cart = r.params.value(QStringLiteral("cart"));
    const QJsonArray reservations = liveReservations(server);
    QJsonArray kept;
    double released = 0;
    int count = 0;
    // The list is split in one pass: entries of this cart are added up, the others are kept and
    // written back below.
    for (const QJsonValue &v : reservations) {
        const QJsonObject reservation = v.toObject();
        if (reservation.value(QStringLiteral("cart_identifier")).toString() == cart) {
            released += reservation.value(QStringLiteral("qty")).toDouble();
            ++count;
        } else {
            kept.append(reservation);
        }
    }
    SaleStore::setRecords(server, kReservations, kept);
    return Reply::json(QJsonObject{{QStringLiteral("success"), true},
                                   {QStringLiteral("released_qty"), released},
                                   {kMessage, QStringLiteral("Released %1 reservation(s)").arg(count)}});
}

Reply availableQty(Server &server, const Request &r)
{
    Reply refused;
    if (!server.authorize(r, &refused))
        return refused;
    const std::optional<int> id = programIdParam(r);
    if (!id || !SaleStore::recordById(server, kPrograms, *id))
        return Reply::detail(404, QStringLiteral("Loyalty program not found"));
    liveReservations(server);
    // No cart is left out here, so the reserved total covers all live reservations, the asking
    // cart's own included.
    const std::optional<Quota> quota = quotaOf(server, *id, QString());
    QJsonObject reply;
    reply.insert(QStringLiteral("program_id"), *id);
    // This flag gives the zeros below their meaning: false means the program has no quota, true
    // with 0 means it is used up. With a limit of 10, 4 used and 5 reserved, the figures are 6, 5
    // and 1.
    reply.insert(QStringLiteral("limit_quantity"), bool(quota));
    reply.insert(QStringLiteral("base_remaining_qty"), quota ? quota->remaining : 0.0);
    reply.insert(QStringLiteral("total_reserved"), quota ? quota->reservedByOthers : 0.0);
    reply.insert(QStringLiteral("effective_remaining_qty"), quota ? quota->effective() : 0.0);
    return Reply::json(reply);
}

// The point of sale evaluates promotions itself; this answers in the shape of
// the middleware's own evaluation without computing one.
Reply evaluate(Server &server, const Request &r)
{
    Reply refused;
    if (!server.authorize(r, &refused))
        return refused;
    // The content is not looked at beyond being an object; an empty one will do.
    if (!QJsonDocument::fromJson(r.body).isObject())
        return Reply::detail(422, QStringLiteral("Body must be a JSON object"));
    return Reply::json(QJsonObject{{QStringLiteral("applicable_promotions"), QJsonArray()},
                                   {QStringLiteral("total_discount"), 0.0},
                                   {QStringLiteral("has_member_only"), false}});
}

} // namespace

// Adds up what live reservations hold of a program. It tests the time of each entry itself and
// writes nothing, so the sum is right even when no clean-up ran before.
double SaleStore::promotionQtyReserved(Server &server, int programId, const QString &exceptCart)
{
    double reserved = 0;
    for (const QJsonValue &v : SaleStore::records(server, kReservations)) {
        const QJsonObject reservation = v.toObject();
        if (reservation.value(QStringLiteral("program_id")).toInt() != programId || !reservationLive(server, reservation))
            continue;
        // An empty exceptCart leaves no one out. Without the first test it would skip the entries
        // that have no cart identifier.
        if (!exceptCart.isEmpty() && reservation.value(QStringLiteral("cart_identifier")).toString() == exceptCart)
            continue;
        reserved += reservation.value(QStringLiteral("qty")).toDouble();
    }
    return reserved;
}

// Called for a sale, with its receipt number as the cart identifier. The sold units are then
// counted as used, so a reservation left in place would take them off the quota a second time
// until it lapsed.
void SaleStore::consumePromotionReservations(Server &server, const QString &cartIdentifier)
{
    // An empty identifier would match entries that carry none and remove them, so it is stopped
    // here.
    if (cartIdentifier.isEmpty())
        return;
    QJsonArray kept;
    for (const QJsonValue &v : SaleStore::records(server, kReservations)) {
        // The program and the time do not matter: everything under this identifier goes, lapsed
        // entries included.
        if (v.toObject().value(QStringLiteral("cart_identifier")).toString() != cartIdentifier)
            kept.append(v);
    }
    SaleStore::setRecords(server, kReservations, kept);
}

// The handlers hold a plain pointer to the server and must not outlive it. The names in braces are
// the keys under which they find the path values in r.params.
void registerLoyaltyRoutes(Server &server)
{
    Server *s = &server;
    server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/loyalty-programs"),
                 [s](const Request &r) { return listPrograms(*s, r); });
    // This route and the next share one handler and differ only in the list they ask for.
    server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/loyalty-programs/{id}/rules"),
                 [s](const Request &r) { return programPart(*s, r, kRules); });
    server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/loyalty-programs/{id}/rewards"),
                 [s](const Request &r) { return programPart(*s, r, kRewards); });
    server.route(QStringLiteral("POST"), QStringLiteral("/api/v1/loyalty-programs/for-cart"),
                 [s](const Request &r) { return programsForCart(*s, r); });
    server.route(QStringLiteral("POST"), QStringLiteral("/api/v1/promotions/reserve"),
                 [s](const Request &r) { return reserve(*s, r); });
    server.route(QStringLiteral("DELETE"), QStringLiteral("/api/v1/promotions/reserve/{id}"),
                 [s](const Request &r) { return releaseOne(*s, r); });
    // The extra "cart" segment sets this path apart from the release by id above.
    server.route(QStringLiteral("DELETE"), QStringLiteral("/api/v1/promotions/reserve/cart/{cart}"),
                 [s](const Request &r) { return releaseCart(*s, r); });
    server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/promotions/available-qty/{id}"),
                 [s](const Request &r) { return availableQty(*s, r); });
    server.route(QStringLiteral("POST"), QStringLiteral("/api/v1/promotions/evaluate"),
                 [s](const Request &r) { return evaluate(*s, r); });
}

} // namespace Tillora::DevMiddleware
