/*
 * Answers member search, member detail and the spending of loyalty points on vouchers, gifts and
 * lottery coupons. Handlers for a single member start with memberIndex, which authorizes the
 * request and turns the path id into a position in the members array. The redeem handlers then
 * validate the body, compare cost with balance, store what was bought and finish with spendPoints,
 * which lowers the balance and logs the redemption. State lives in the server's store; since the
 * JSON values taken from it are copies, a change counts only once it is written back.
 */
#include "devmiddleware/devmiddleware.h"
#include "devmiddleware/routes/routes.h"
#include "devmiddleware/routes/salestore.h"

#include <QRandomGenerator>

namespace Tillora::DevMiddleware {

namespace {

// Store sections, apart from kPoints, which is a key inside a member record, and kError, which is
// passed along with refusal texts. kCatalog is one object holding the gift and lottery arrays, so
// it is read from the store directly and not as a list of records.
const QString kMembers = QStringLiteral("members");
const QString kCatalog = QStringLiteral("redeem_catalog");
const QString kRedemptions = QStringLiteral("member_redemptions");
const QString kVouchers = QStringLiteral("vouchers");
const QString kPoints = QStringLiteral("loyalty_points");
const QString kError = QStringLiteral("error");

// Counted in calendar days from the local date of the redemption.
constexpr int kRedeemVoucherValidDays = 90;

// Gives the refusals of the redeem handlers one common form. An unknown member is refused through
// Reply::detail in memberIndex instead.
Reply memberRefusal(int status, const QString &text)
{
    return SaleStore::refusal(status, kError, text);
}

// For an authorized request, the member the path names; else -1 and the reply that refuses it.
int memberIndex(Server &server, const Request &r, Reply *refusal)
{
    if (!server.authorize(r, refusal))
        return -1;
    bool ok = false;
    const int id = r.params.value(QStringLiteral("id")).toInt(&ok);
    // An id that is not a positive number skips the search and ends in the same 404 as an unknown
    // one. The result is a position, not an id, so it holds only while the members array keeps its
    // order.
    const int index = ok && id > 0 ? SaleStore::indexOf(SaleStore::records(server, kMembers), QStringLiteral("id"), id)
                                   : -1;
    if (index < 0)
        *refusal = Reply::detail(404, QStringLiteral("Member not found"));
    return index;
}

// Rounds for display only, so 1250.5 reads "1251"; balance checks compare the unrounded values.
QString pointsText(double points)
{
    return QString::number(qRound64(points));
}

// One search hit: the member's record plus the keys the customer search
// dialog reads. "member_points" mirrors the loyalty points as stored: null
// stays null and a member without points has no such key.
QJsonObject searchHit(const QJsonObject &member)
{
    QJsonObject hit = member;
    // toString() turns a missing or null value into empty text, so a hit has both of these keys as
    // strings.
    hit.insert(QStringLiteral("member_card_code"), member.value(QStringLiteral("loyalty_card_code")).toString());
    hit.insert(QStringLiteral("member_type"), member.value(QStringLiteral("member_type")).toString());
    if (member.contains(kPoints))
        hit.insert(QStringLiteral("member_points"), member.value(kPoints));
    return hit;
}

Reply searchMembers(Server &server, const Request &r)
{
    Reply refused;
    if (!server.authorize(r, &refused))
        return refused;

    // Full decoding lets "%2B62" search for "+62". After trimming, a query of blanks counts as
    // empty and matches every member.
    const QString q = r.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).trimmed();
    const std::optional<Paging> paging = pagingOf(r, &refused);
    if (!paging)
        return refused;

    QJsonArray matches;
    for (const QJsonValue &v : SaleStore::records(server, kMembers)) {
        const QJsonObject m = v.toObject();
        // One matching field is enough. A field stored as something other than a string reads as
        // empty text and cannot match a non-empty query.
        if (q.isEmpty() || m.value(QStringLiteral("name")).toString().contains(q, Qt::CaseInsensitive)
            || m.value(QStringLiteral("number")).toString().contains(q, Qt::CaseInsensitive)
            || m.value(QStringLiteral("phone")).toString().contains(q, Qt::CaseInsensitive)
            || m.value(QStringLiteral("loyalty_card_code")).toString().contains(q, Qt::CaseInsensitive))
            matches.append(m);
    }
    // The extra keys are added only to the hits on the requested page, while "count" below is the
    // number of matches before paging: 45 matches shown 20 at a time still report 45.
    QJsonArray page;
    for (const QJsonValue &m : pageOf(matches, *paging))
        page.append(searchHit(m.toObject()));
    QJsonObject reply;
    reply.insert(QStringLiteral("data"), page);
    reply.insert(QStringLiteral("count"), matches.size());
    return Reply::json(reply);
}

Reply memberDetail(Server &server, const Request &r)
{
    Reply refused;
    const int index = memberIndex(server, r, &refused);
    if (index < 0)
        return refused;
    return Reply::json(SaleStore::records(server, kMembers).at(index).toObject());
}

// The end date is inclusive, so a lottery ending today is open until the local day is over. A
// missing or unreadable date means the lottery has no end.
bool lotteryOpen(Server &server, const QJsonObject &lottery)
{
    const QDate end = QDate::fromString(lottery.value(QStringLiteral("date_end")).toString(), Qt::ISODate);
    return !end.isValid() || end >= server.now().toLocalTime().date();
}

Reply redeemCatalog(Server &server, const Request &r)
{
    Reply refused;
    const int index = memberIndex(server, r, &refused);
    if (index < 0)
        return refused;

    const QJsonObject member = SaleStore::records(server, kMembers).at(index).toObject();
    const QJsonObject catalog = server.store().value(kCatalog).toObject();
    QJsonArray lotteries;
    // Ended lotteries are dropped with the same test redeemLottery applies later. Gifts are passed
    // on as stored, including those with nothing remaining.
    for (const QJsonValue &v : catalog.value(QStringLiteral("lotteries")).toArray()) {
        if (lotteryOpen(server, v.toObject()))
            lotteries.append(v);
    }
    QJsonObject reply;
    reply.insert(QStringLiteral("success"), true);
    reply.insert(QStringLiteral("member_id"), member.value(QStringLiteral("id")));
    // Missing or null points become 0 here, unlike in a search hit, where they stay as stored.
    reply.insert(QStringLiteral("points"), member.value(kPoints).toDouble());
    reply.insert(QStringLiteral("gifts"), catalog.value(QStringLiteral("gifts")).toArray());
    reply.insert(QStringLiteral("lotteries"), lotteries);
    return Reply::json(reply);
}

// Spends points of the member at index and records the redemption; returns
// the new balance.
double spendPoints(Server &server, int memberIndex, double points, const QJsonObject &redemption)
{
    // There is no balance check here: callers must have compared points with the balance first,
    // and memberIndex must come from the same request. The changed member goes back into the array
    // and the array back into the store, or the deduction would be lost.
    QJsonArray members = SaleStore::records(server, kMembers);
    QJsonObject member = members.at(memberIndex).toObject();
    const double balance = member.value(kPoints).toDouble() - points;
    member.insert(kPoints, balance);
    members.replace(memberIndex, member);
    SaleStore::setRecords(server, kMembers, members);

    QJsonArray redemptions = SaleStore::records(server, kRedemptions);
    // The caller supplies the keys particular to its kind, such as "voucher_code" or
    // "coupon_codes". The shared keys are inserted afterwards and would replace any of the same
    // name.
    QJsonObject entry = redemption;
    entry.insert(QStringLiteral("id"), SaleStore::nextId(redemptions));
    entry.insert(QStringLiteral("member_id"), member.value(QStringLiteral("id")));
    entry.insert(QStringLiteral("points_used"), points);
    entry.insert(QStringLiteral("created_at"), server.now().toUTC().toString(Qt::ISODate));
    redemptions.append(entry);
    SaleStore::setRecords(server, kRedemptions, redemptions);
    return balance;
}

// Takes both amounts unrounded and shows them as whole points.
Reply notEnoughPoints(double balance, double needed)
{
    return memberRefusal(400, QStringLiteral("Poin tidak cukup: saldo %1, dibutuhkan %2")
                                  .arg(pointsText(balance), pointsText(needed)));
}

QString randomCode(int length)
{
    // Leaves out I, O, 0 and 1, which are easily confused when a code is read or typed by hand.
    // That leaves 32 characters, so 8 of them give 32^8, about 1.1 trillion, combinations.
    static const QString alphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString code;
    for (int i = 0; i < length; ++i)
        code.append(alphabet.at(QRandomGenerator::global()->bounded(alphabet.size())));
    return code;
}

// Turns points into a new voucher of the same value. Every check that can refuse comes before the
// first write, so a refused request leaves vouchers and points untouched.
Reply redeemVoucher(Server &server, const Request &r)
{
    Reply refused;
    const int index = memberIndex(server, r, &refused);
    if (index < 0)
        return refused;

    // 1 point buys Rp 1 of shopping voucher.
    const std::optional<qint64> amount = SaleStore::positiveInteger(r.json().value(QStringLiteral("amount")));
    if (!amount)
        return memberRefusal(422, QStringLiteral("Nilai voucher harus bilangan bulat lebih dari 0"));
    const QJsonObject member = SaleStore::records(server, kMembers).at(index).toObject();
    const double balance = member.value(kPoints).toDouble();
    // Spending the whole balance is allowed: 500 points buy a voucher of 500 and leave 0.
    if (balance < double(*amount))
        return notEnoughPoints(balance, double(*amount));

    QJsonArray vouchers = SaleStore::records(server, kVouchers);
    QString code;
    // Draws again while a stored voucher already has the code, so it identifies one voucher.
    do {
        code = QStringLiteral("RDM-") + randomCode(8);
    } while (SaleStore::indexOf(vouchers, QStringLiteral("code"), code) >= 0);
    QJsonObject voucher;
    voucher.insert(QStringLiteral("id"), SaleStore::nextId(vouchers));
    voucher.insert(QStringLiteral("odoo_id"), 0);
    voucher.insert(QStringLiteral("code"), code);
    // Both start at the redeemed amount; 5000 points give 5000 in each.
    voucher.insert(QStringLiteral("balance"), double(*amount));
    voucher.insert(QStringLiteral("original_balance"), double(*amount));
    voucher.insert(QStringLiteral("program_name"), QStringLiteral("Redeem Point Member"));
    voucher.insert(QStringLiteral("program_id"), 0);
    voucher.insert(QStringLiteral("expiration_date"),
                   server.now().toLocalTime().date().addDays(kRedeemVoucherValidDays).toString(Qt::ISODate));
    voucher.insert(QStringLiteral("active"), true);
    voucher.insert(QStringLiteral("is_used"), false);
    voucher.insert(QStringLiteral("member_id"), member.value(QStringLiteral("id")));
    vouchers.append(voucher);
    // Stored before the points are taken; spendPoints returns only a balance and has no way to
    // refuse, so the two writes go together.
    SaleStore::setRecords(server, kVouchers, vouchers);

    const double newBalance = spendPoints(server, index, double(*amount),
                                          QJsonObject{{QStringLiteral("kind"), QStringLiteral("voucher")},
                                                      {QStringLiteral("voucher_code"), code}});
    QJsonObject reply;
    reply.insert(QStringLiteral("success"), true);
    reply.insert(QStringLiteral("voucher_code"), code);
    reply.insert(QStringLiteral("amount"), double(*amount));
    reply.insert(QStringLiteral("points_used"), double(*amount));
    reply.insert(QStringLiteral("new_balance"), newBalance);
    return Reply::json(reply);
}

// Trades points for pieces of a catalog gift, lowering its stock. Stock is checked before points,
// so a request failing both is told about the stock.
Reply redeemGift(Server &server, const Request &r)
{
    Reply refused;
    const int index = memberIndex(server, r, &refused);
    if (index < 0)
        return refused;

    const QVariantMap body = r.json();
    const std::optional<qint64> giftId = SaleStore::positiveInteger(body.value(QStringLiteral("gift_id")));
    const std::optional<qint64> qty = SaleStore::positiveInteger(body.value(QStringLiteral("qty")));
    if (!giftId || !qty)
        return memberRefusal(422, QStringLiteral("gift_id dan qty harus bilangan bulat lebih dari 0"));

    QJsonObject catalog = server.store().value(kCatalog).toObject();
    QJsonArray gifts = catalog.value(QStringLiteral("gifts")).toArray();
    const int giftIndex = SaleStore::indexOf(gifts, QStringLiteral("id"), double(*giftId));
    if (giftIndex < 0)
        return memberRefusal(404, QStringLiteral("Hadiah tidak ditemukan"));
    QJsonObject gift = gifts.at(giftIndex).toObject();
    // A gift without "qty_remaining" counts as 0 left and is refused, as qty is at least 1.
    const qint64 remaining = gift.value(QStringLiteral("qty_remaining")).toInteger();
    if (*qty > remaining)
        return memberRefusal(400, QStringLiteral("Stok hadiah tidak cukup (sisa %1)").arg(remaining));
    // The price is per piece: 3 gifts at 150 points cost 450.
    const double cost = gift.value(QStringLiteral("point_value")).toDouble() * double(*qty);
    const double balance = SaleStore::records(server, kMembers).at(index).toObject().value(kPoints).toDouble();
    if (balance < cost)
        return notEnoughPoints(balance, cost);

    // Each level is a copy, so the new stock travels from gift to array to catalog to store.
    // Leaving out one step would keep the old quantity.
    gift.insert(QStringLiteral("qty_remaining"), remaining - *qty);
    gifts.replace(giftIndex, gift);
    catalog.insert(QStringLiteral("gifts"), gifts);
    server.store().insert(kCatalog, catalog);

    // Counts redemptions of all kinds and must run before spendPoints adds this one. With 41
    // entries logged the name ends in "/00042"; the number carries on across years, and beyond
    // five digits it simply grows longer.
    const int sequence = SaleStore::records(server, kRedemptions).size() + 1;
    const QString name = QStringLiteral("RDM/%1/%2")
                             .arg(server.now().toLocalTime().date().year())
                             .arg(sequence, 5, 10, QLatin1Char('0'));
    const double newBalance =
        spendPoints(server, index, cost,
                    QJsonObject{{QStringLiteral("kind"), QStringLiteral("gift")},
                                {QStringLiteral("gift_id"), double(*giftId)},
                                {QStringLiteral("qty"), double(*qty)},
                                {QStringLiteral("redemption_name"), name}});
    QJsonObject reply;
    reply.insert(QStringLiteral("success"), true);
    reply.insert(QStringLiteral("redemption_name"), name);
    reply.insert(QStringLiteral("points_used"), cost);
    reply.insert(QStringLiteral("new_balance"), newBalance);
    return Reply::json(reply);
}

// Trades points for numbered coupons of an open lottery. The coupon counter is kept in the
// catalog, so it has to be saved with each redemption for later coupons to continue from it.
Reply redeemLottery(Server &server, const Request &r)
{
    Reply refused;
    const int index = memberIndex(server, r, &refused);
    if (index < 0)
        return refused;

    const QVariantMap body = r.json();
    const std::optional<qint64> lotteryId = SaleStore::positiveInteger(body.value(QStringLiteral("lottery_id")));
    const std::optional<qint64> qty = SaleStore::positiveInteger(body.value(QStringLiteral("qty")));
    // The upper limit bounds the coupon loop below and the list of codes stored and returned.
    if (!lotteryId || !qty || *qty > 1000)
        return memberRefusal(422, QStringLiteral("lottery_id dan qty (1 sampai 1000) harus bilangan bulat"));

    QJsonObject catalog = server.store().value(kCatalog).toObject();
    QJsonArray lotteries = catalog.value(QStringLiteral("lotteries")).toArray();
    const int lotteryIndex = SaleStore::indexOf(lotteries, QStringLiteral("id"), double(*lotteryId));
    if (lotteryIndex < 0)
        return memberRefusal(404, QStringLiteral("Undian tidak ditemukan"));
    QJsonObject lottery = lotteries.at(lotteryIndex).toObject();
    // Checked again because the client may have loaded the catalog before the lottery ended.
    if (!lotteryOpen(server, lottery))
        return memberRefusal(400, QStringLiteral("Undian sudah berakhir"));
    const double cost = lottery.value(QStringLiteral("point_value")).toDouble() * double(*qty);
    const double balance = SaleStore::records(server, kMembers).at(index).toObject().value(kPoints).toDouble();
    if (balance < cost)
        return notEnoughPoints(balance, cost);

    // Numbering starts at 1 when the lottery has no counter yet. For lottery 7 with next_coupon 12
    // and qty 3, the loop yields UND7-000012 to UND7-000014 and leaves next at 15, the value saved
    // for the following buyer.
    qint64 next = lottery.value(QStringLiteral("next_coupon")).toInteger(1);
    QJsonArray coupons;
    for (qint64 i = 0; i < *qty; ++i, ++next)
        coupons.append(QStringLiteral("UND%1-%2").arg(*lotteryId).arg(next, 6, 10, QLatin1Char('0')));
    lottery.insert(QStringLiteral("next_coupon"), next);
    lotteries.replace(lotteryIndex, lottery);
    catalog.insert(QStringLiteral("lotteries"), lotteries);
    server.store().insert(kCatalog, catalog);

    // The coupon codes go into the redemption entry as well as the reply, so the store keeps a
    // record of which member got which numbers.
    const double newBalance = spendPoints(server, index, cost,
                                          QJsonObject{{QStringLiteral("kind"), QStringLiteral("lottery")},
                                                      {QStringLiteral("lottery_id"), double(*lotteryId)},
                                                      {QStringLiteral("coupon_codes"), coupons}});
    QJsonObject reply;
    reply.insert(QStringLiteral("success"), true);
    reply.insert(QStringLiteral("coupon_codes"), coupons);
    reply.insert(QStringLiteral("points_used"), cost);
    reply.insert(QStringLiteral("new_balance"), newBalance);
    return Reply::json(reply);
}

} // namespace

void registerMemberRoutes(Server &server)
{
    Server *s = &server;
    // This path also fits the {id} pattern registered next, where memberDetail would answer 404
    // because "search" is not a number.
    server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/members/search"),
                 [s](const Request &r) { return searchMembers(*s, r); });
    server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/members/{id}"),
                 [s](const Request &r) { return memberDetail(*s, r); });
    server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/members/{id}/redeem-catalog"),
                 [s](const Request &r) { return redeemCatalog(*s, r); });
    // The redeem routes are POST because they change the store; the GET routes above only read it.
    server.route(QStringLiteral("POST"), QStringLiteral("/api/v1/members/{id}/redeem/voucher"),
                 [s](const Request &r) { return redeemVoucher(*s, r); });
    server.route(QStringLiteral("POST"), QStringLiteral("/api/v1/members/{id}/redeem/gift"),
                 [s](const Request &r) { return redeemGift(*s, r); });
    server.route(QStringLiteral("POST"), QStringLiteral("/api/v1/members/{id}/redeem/lottery"),
                 [s](const Request &r) { return redeemLottery(*s, r); });
}

} // namespace Tillora::DevMiddleware
