#include "devmiddleware/devmiddleware.h"
#include "devmiddleware/routes/routes.h"
#include "devmiddleware/routes/salestore.h"

#include <QHash>
#include <QMap>

#include <cmath>

namespace Tillora::DevMiddleware {

namespace {

// Store sections: "solds" (the sales, each with its payment lines and the
// reply it got), "promotion_limits" ([{program_id, name, limit, used}]),
// "sessions", "items", "members" and "vouchers" (read and updated).
const QString kSolds = QStringLiteral("solds");
const QString kLimits = QStringLiteral("promotion_limits");
const QString kReply = QStringLiteral("reply");

struct ProgramUse
{
    int programId = 0;
    QString name;
    double remaining = 0;
    double requested = 0;
};

// The program a reward belongs to, from the stored programs; 0 when unknown.
int programOfReward(Server &server, int rewardId)
{
    if (rewardId <= 0)
        return 0;
    for (const QJsonValue &program : SaleStore::records(server, QStringLiteral("loyalty_programs"))) {
        for (const QJsonValue &reward : program.toObject().value(QStringLiteral("rewards")).toArray()) {
            if (reward.toObject().value(QStringLiteral("id")).toInt() == rewardId)
                return program.toObject().value(QStringLiteral("id")).toInt();
        }
    }
    return 0;
}

// Units each program of the sale takes from its limit, read from the sale's
// lines whatever else the sale says: a reward line counts its units for its
// program (its "program_id", else the program of its "reward_id"; the lines
// of one reward, such as a free product and its discount, count once), an
// applied promotion of a line its "qty" (else the line's count). Programs
// only listed in "used_program_ids" count one use; a program listed there and
// on a line is counted once, from the line.
QHash<int, double> requestedUnits(Server &server, const QVariantMap &sale)
{
    QHash<int, double> units;
    QHash<QPair<int, int>, double> rewardUnits; // (program, reward) -> units
    for (const QVariant &v : sale.value(QStringLiteral("items")).toList()) {
        const QVariantMap item = v.toMap();
        const double count = item.value(QStringLiteral("count"), item.value(QStringLiteral("qty"))).toDouble();
        if (item.value(QStringLiteral("is_reward_line")).toBool()) {
            const int rewardId = item.value(QStringLiteral("reward_id")).toInt();
            int programId = item.value(QStringLiteral("program_id")).toInt();
            if (programId <= 0)
                programId = programOfReward(server, rewardId);
            if (programId > 0) {
                double &taken = rewardUnits[qMakePair(programId, rewardId)];
                taken = qMax(taken, std::fabs(count));
            }
        }
        for (const QVariant &p : item.value(QStringLiteral("applied_promotions")).toList()) {
            const QVariantMap applied = p.toMap();
            const int id = applied.value(QStringLiteral("program_id")).toInt();
            if (id > 0)
                units[id] += applied.contains(QStringLiteral("qty")) ? applied.value(QStringLiteral("qty")).toDouble()
                                                                      : count;
        }
    }
    for (auto it = rewardUnits.cbegin(); it != rewardUnits.cend(); ++it)
        units[it.key().first] += it.value();
    for (const QVariant &id : sale.value(QStringLiteral("used_program_ids")).toList()) {
        if (id.toInt() > 0 && !units.contains(id.toInt()))
            units.insert(id.toInt(), 0.0);
    }
    for (auto it = units.begin(); it != units.end(); ++it)
        it.value() = qMax(1.0, it.value());
    return units;
}

// What is left of each limit for this sale: what sales used and what other
// carts hold reserved are gone; the sale's own reservations are its to use.
QList<ProgramUse> exceededPrograms(Server &server, const QHash<int, double> &units, const QString &number)
{
    QList<ProgramUse> exceeded;
    for (const QJsonValue &v : SaleStore::records(server, kLimits)) {
        const QJsonObject limit = v.toObject();
        const int id = limit.value(QStringLiteral("program_id")).toInt();
        if (!units.contains(id))
            continue;
        const double remaining = qMax(0.0, limit.value(QStringLiteral("limit")).toDouble()
                                               - limit.value(QStringLiteral("used")).toDouble()
                                               - SaleStore::promotionQtyReserved(server, id, number));
        if (units.value(id) > remaining)
            exceeded.append({id, limit.value(QStringLiteral("name")).toString(), remaining, units.value(id)});
    }
    return exceeded;
}

void spendPromotionLimits(Server &server, const QHash<int, double> &units)
{
    QJsonArray limits = SaleStore::records(server, kLimits);
    for (int i = 0; i < limits.size(); ++i) {
        QJsonObject limit = limits.at(i).toObject();
        const int id = limit.value(QStringLiteral("program_id")).toInt();
        if (!units.contains(id))
            continue;
        limit.insert(QStringLiteral("used"), limit.value(QStringLiteral("used")).toDouble() + units.value(id));
        limits.replace(i, limit);
    }
    SaleStore::setRecords(server, kLimits, limits);
}

void takeStock(Server &server, const QVariantList &items)
{
    QJsonArray stock = SaleStore::records(server, QStringLiteral("items"));
    for (const QVariant &v : items) {
        const QVariantMap item = v.toMap();
        if (item.value(QStringLiteral("is_reward_line")).toBool())
            continue;
        const int index = SaleStore::indexOf(stock, QStringLiteral("barcode"), item.value(QStringLiteral("barcode")).toString());
        if (index < 0)
            continue;
        QJsonObject record = stock.at(index).toObject();
        if (!record.contains(QStringLiteral("stock")))
            continue;
        record.insert(QStringLiteral("stock"),
                      record.value(QStringLiteral("stock")).toDouble() - item.value(QStringLiteral("count")).toDouble());
        stock.replace(index, record);
    }
    SaleStore::setRecords(server, QStringLiteral("items"), stock);
}

// Vouchers the sale spends, code to amount: the voucher payment lines, and the
// voucher lines of the cart ("VOUCHER_<code>", negative price), which is how a
// reserved voucher usually reaches the sale. A code may hold "_" itself
// ("GIFT_50"): the whole rest of the barcode is the code when a voucher has
// it; only otherwise is a "_<added at>" suffix taken off.
QMap<QString, double> spentVouchers(Server &server, const QVariantList &items, const QVariantList &paymentLines)
{
    QMap<QString, double> spent;
    for (const QVariant &v : paymentLines) {
        const QVariantMap line = v.toMap();
        const QString code = line.value(QStringLiteral("voucher_code")).toString();
        if (!code.isEmpty())
            spent[code] += line.value(QStringLiteral("amount")).toDouble();
    }
    const QString prefix = QStringLiteral("VOUCHER_");
    for (const QVariant &v : items) {
        const QVariantMap item = v.toMap();
        const QString barcode = item.value(QStringLiteral("barcode")).toString();
        if (!item.value(QStringLiteral("is_reward_line")).toBool() || !barcode.startsWith(prefix))
            continue;
        QString code = item.value(QStringLiteral("voucher_code")).toString();
        if (code.isEmpty())
            code = barcode.mid(prefix.size());
        const int cut = code.lastIndexOf(QLatin1Char('_'));
        if (cut >= 0 && !SaleStore::voucherView(server, code) && SaleStore::voucherView(server, code.left(cut)))
            code.truncate(cut);
        if (!code.isEmpty())
            spent[code] += qAbs(item.value(QStringLiteral("count")).toDouble() * item.value(QStringLiteral("price")).toDouble());
    }
    return spent;
}

// Credits earned points to the member holding the card; the reply fields of
// the loyalty result, empty when no member holds it.
QJsonObject creditPoints(Server &server, const QVariantMap &earned)
{
    const int cardId = earned.value(QStringLiteral("loyalty_card_id")).toInt();
    const double points = earned.value(QStringLiteral("points")).toDouble();
    QJsonArray members = SaleStore::records(server, QStringLiteral("members"));
    const int index = SaleStore::indexOf(members, QStringLiteral("loyalty_card_id"), cardId);
    if (cardId <= 0 || points <= 0 || index < 0)
        return {};
    QJsonObject member = members.at(index).toObject();
    const double balance = member.value(QStringLiteral("loyalty_points")).toDouble() + points;
    member.insert(QStringLiteral("loyalty_points"), balance);
    members.replace(index, member);
    SaleStore::setRecords(server, QStringLiteral("members"), members);
    return QJsonObject{{QStringLiteral("points_earned"), points},
                       {QStringLiteral("points_balance"), balance},
                       {QStringLiteral("loyalty_card_code"), member.value(QStringLiteral("loyalty_card_code"))}};
}

// The sold lines as the reply gives them back: as sent, plus the product
// tags of the item behind each line (the receipt prints parking slips by tag).
QJsonArray soldLines(Server &server, const QVariantList &items)
{
    const QJsonArray stock = SaleStore::records(server, QStringLiteral("items"));
    QJsonArray lines;
    for (const QVariant &v : items) {
        QJsonObject line = QJsonObject::fromVariantMap(v.toMap());
        const int index = line.value(QStringLiteral("is_reward_line")).toBool()
                              ? -1
                              : SaleStore::indexOf(stock, QStringLiteral("barcode"), line.value(QStringLiteral("barcode")));
        const QJsonValue tags = index >= 0 ? stock.at(index).toObject().value(QStringLiteral("product_tag_names")) : QJsonValue();
        if (tags.isArray())
            line.insert(QStringLiteral("product_tag_names"), tags);
        lines.append(line);
    }
    return lines;
}

// Bounds of a plausible sale at a minimarket checkout.
constexpr double kMaxMoney = 1e12; // Rupiah
constexpr double kMaxUnits = 1e6;

enum class Sign { NonNegative, Any };

// Why a value of the sale is no usable figure, or an empty text: it must be a
// JSON number (a text such as "NaN" or "inf" is none), finite, within the
// bound in size and, where it says so, not below zero.
QString figureRefusal(const QString &name, const QVariant &value, double bound, Sign sign)
{
    if (!SaleStore::isNumber(value))
        return QStringLiteral("%1 must be a number").arg(name);
    const double number = value.toDouble();
    if (!std::isfinite(number))
        return QStringLiteral("%1 must be a finite number").arg(name);
    if (sign == Sign::NonNegative && number < 0)
        return QStringLiteral("%1 must not be negative").arg(name);
    if (std::fabs(number) > bound)
        return QStringLiteral("%1 is out of range").arg(name);
    return {};
}

// The objects of a JSON list, or nullopt when it is no list or holds anything else.
std::optional<QList<QVariantMap>> listOfObjects(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QList<QVariantMap> objects;
    for (const QVariant &entry : value.toList()) {
        if (entry.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        objects.append(entry.toMap());
    }
    return objects;
}

// The first reason to refuse the figures of a sale, or an empty text.
QString saleRefusal(const QVariantMap &sale)
{
    const auto required = [&sale](const QString &key, double bound, Sign sign) {
        return figureRefusal(key, sale.value(key), bound, sign);
    };
    const auto optional = [&sale](const QString &key, double bound, Sign sign) {
        return sale.contains(key) ? figureRefusal(key, sale.value(key), bound, sign) : QString();
    };
    for (const QString &refusal : {required(QStringLiteral("total"), kMaxMoney, Sign::NonNegative),
                                   required(QStringLiteral("payment"), kMaxMoney, Sign::NonNegative),
                                   optional(QStringLiteral("change"), kMaxMoney, Sign::NonNegative),
                                   optional(QStringLiteral("additional_charge"), kMaxMoney, Sign::NonNegative),
                                   optional(QStringLiteral("subtotal"), kMaxMoney, Sign::Any)}) {
        if (!refusal.isEmpty())
            return refusal;
    }

    const std::optional<QList<QVariantMap>> items = listOfObjects(sale.value(QStringLiteral("items")));
    if (!items)
        return QStringLiteral("items must be a list of objects");
    for (int i = 0; i < items->size(); ++i) {
        const QVariantMap &item = items->at(i);
        const QString line = QStringLiteral("items[%1].").arg(i);
        // Reward and voucher lines take money off: their price is negative.
        const Sign priceSign =
            item.value(QStringLiteral("is_reward_line")).toBool() ? Sign::Any : Sign::NonNegative;
        QString refusal = figureRefusal(line + QStringLiteral("count"), item.value(QStringLiteral("count")), kMaxUnits,
                                        Sign::NonNegative);
        if (refusal.isEmpty())
            refusal = figureRefusal(line + QStringLiteral("price"), item.value(QStringLiteral("price")), kMaxMoney,
                                    priceSign);
        for (const QString &key : {QStringLiteral("total"), QStringLiteral("final"), QStringLiteral("discount")}) {
            if (refusal.isEmpty() && item.contains(key))
                refusal = figureRefusal(line + key, item.value(key), kMaxMoney, Sign::Any);
        }
        if (!refusal.isEmpty())
            return refusal;
    }

    if (!sale.contains(QStringLiteral("payment_lines")))
        return {};
    const std::optional<QList<QVariantMap>> lines = listOfObjects(sale.value(QStringLiteral("payment_lines")));
    if (!lines)
        return QStringLiteral("payment_lines must be a list of objects");
    for (int i = 0; i < lines->size(); ++i) {
        const QString refusal = figureRefusal(QStringLiteral("payment_lines[%1].amount").arg(i),
                                              lines->at(i).value(QStringLiteral("amount")), kMaxMoney,
                                              Sign::NonNegative);
        if (!refusal.isEmpty())
            return refusal;
    }
    return {};
}

bool sameMoney(const QVariant &a, const QVariant &b)
{
    return std::fabs(a.toDouble() - b.toDouble()) <= 0.5;
}

// A repeat of a stored sale: the same lines (code, quantity, price), total,
// payment and payment lines (method, amount). Card numbers, ids of the
// session or the order of the programs used may differ between a first
// submission and its resend after a restart; they do not make another sale.
bool isSameSale(const QVariantMap &stored, const QVariantMap &sale)
{
    if (!sameMoney(stored.value(QStringLiteral("total")), sale.value(QStringLiteral("total")))
        || !sameMoney(stored.value(QStringLiteral("payment")), sale.value(QStringLiteral("payment")))
        || stored.value(QStringLiteral("customer_id")).toInt() != sale.value(QStringLiteral("customer_id")).toInt())
        return false;
    const QVariantList storedItems = stored.value(QStringLiteral("items")).toList();
    const QVariantList items = sale.value(QStringLiteral("items")).toList();
    if (storedItems.size() != items.size())
        return false;
    for (int i = 0; i < items.size(); ++i) {
        const QVariantMap a = storedItems.at(i).toMap();
        const QVariantMap b = items.at(i).toMap();
        if (a.value(QStringLiteral("barcode")).toString() != b.value(QStringLiteral("barcode")).toString()
            || std::fabs(a.value(QStringLiteral("count")).toDouble() - b.value(QStringLiteral("count")).toDouble()) > 1e-6
            || !sameMoney(a.value(QStringLiteral("price")), b.value(QStringLiteral("price"))))
            return false;
    }
    const QVariantList storedLines = stored.value(QStringLiteral("payment_lines")).toList();
    const QVariantList lines = sale.value(QStringLiteral("payment_lines")).toList();
    if (storedLines.size() != lines.size())
        return false;
    for (int i = 0; i < lines.size(); ++i) {
        const QVariantMap a = storedLines.at(i).toMap();
        const QVariantMap b = lines.at(i).toMap();
        if (a.value(QStringLiteral("payment_method_id")).toInt() != b.value(QStringLiteral("payment_method_id")).toInt()
            || !sameMoney(a.value(QStringLiteral("amount")), b.value(QStringLiteral("amount"))))
            return false;
    }
    return true;
}

Reply createSold(Server &server, const Request &r)
{
    Reply refused;
    if (!server.authorize(r, &refused))
        return refused;

    const QVariantMap sale = r.json();
    if (sale.isEmpty())
        return Reply::detail(422, QStringLiteral("Body must be a JSON object"));
    const QString refusal = saleRefusal(sale);
    if (!refusal.isEmpty())
        return Reply::detail(422, refusal);

    // The receipt number identifies the sale: a repeat (a retry after a lost
    // reply) gets the stored sale back and records nothing, whatever state
    // the session is in by now. Another basket under a used number is refused.
    const QString number = sale.value(QStringLiteral("number")).toString();
    QJsonArray solds = SaleStore::records(server, kSolds);
    if (!number.isEmpty()) {
        const int existing = SaleStore::indexOf(solds, QStringLiteral("number"), number);
        if (existing >= 0) {
            const QJsonObject stored = solds.at(existing).toObject();
            if (!isSameSale(stored.toVariantMap(), sale))
                return Reply::detail(409, QStringLiteral("Receipt number already used by another sale"));
            return Reply::json(stored.value(kReply).toObject(), 200);
        }
    }

    const int sessionId = sale.value(QStringLiteral("session_id")).toInt();
    const int machineId = sale.value(QStringLiteral("machine_id")).toInt();
    const std::optional<QJsonObject> session = SaleStore::recordById(server, QStringLiteral("sessions"), sessionId);
    if (!session)
        return Reply::detail(404, QStringLiteral("Session not found"));
    if (session->value(QStringLiteral("status")).toInt(-1) != 0)
        return Reply::detail(400, QStringLiteral("Session is closed"));
    if (session->value(QStringLiteral("machine_id")).toInt() != machineId)
        return Reply::detail(400, QStringLiteral("Session does not belong to machine %1").arg(machineId));

    const QVariantList items = sale.value(QStringLiteral("items")).toList();
    if (items.isEmpty())
        return Reply::detail(422, QStringLiteral("Sale has no items"));
    const double total = sale.value(QStringLiteral("total")).toDouble();
    const double payment = sale.value(QStringLiteral("payment")).toDouble();
    if (payment + 0.5 < total)
        return Reply::detail(422, QStringLiteral("Payment %1 is less than total %2").arg(payment, 0, 'f', 0).arg(total, 0, 'f', 0));

    if (!sale.value(QStringLiteral("allow_zero_stock")).toBool()) {
        const QJsonArray stock = SaleStore::records(server, QStringLiteral("items"));
        for (const QVariant &v : items) {
            const QVariantMap item = v.toMap();
            const int index = SaleStore::indexOf(stock, QStringLiteral("barcode"), item.value(QStringLiteral("barcode")).toString());
            if (index >= 0 && stock.at(index).toObject().contains(QStringLiteral("stock"))
                && stock.at(index).toObject().value(QStringLiteral("stock")).toDouble()
                       < item.value(QStringLiteral("count")).toDouble())
                return Reply::detail(400, QStringLiteral("Insufficient stock for %1").arg(item.value(QStringLiteral("barcode")).toString()));
        }
    }

    const QVariantList paymentLines = sale.value(QStringLiteral("payment_lines")).toList();
    const QMap<QString, double> vouchers = spentVouchers(server, items, paymentLines);
    for (auto it = vouchers.cbegin(); it != vouchers.cend(); ++it) {
        const QString refusal = SaleStore::voucherRefusalForSale(server, it.key(), sessionId, machineId);
        if (!refusal.isEmpty())
            return Reply::detail(409, refusal);
    }

    const QHash<int, double> units = requestedUnits(server, sale);
    const QList<ProgramUse> exceeded = exceededPrograms(server, units, number);
    if (!exceeded.isEmpty()) {
        QJsonArray programs;
        for (const ProgramUse &use : exceeded) {
            programs.append(QJsonObject{{QStringLiteral("program_id"), use.programId},
                                        {QStringLiteral("name"), use.name},
                                        {QStringLiteral("remaining"), use.remaining},
                                        {QStringLiteral("requested"), use.requested}});
        }
        return Reply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("promo_limit_exceeded")},
                                       {QStringLiteral("programs"), programs}},
                           409);
    }

    // Accepted: record it and apply its effects.
    const int id = SaleStore::nextId(solds);
    const QString createdAt = server.now().toUTC().toString(Qt::ISODate);
    const QString storedNumber = number.isEmpty() ? QStringLiteral("SOLD-%1").arg(id, 6, 10, QLatin1Char('0')) : number;

    QJsonObject record = QJsonObject::fromVariantMap(sale);
    record.insert(QStringLiteral("id"), id);
    record.insert(QStringLiteral("number"), storedNumber);
    record.insert(QStringLiteral("created_at"), createdAt);
    record.insert(QStringLiteral("payment_lines"), QJsonArray::fromVariantList(paymentLines));

    QJsonObject reply;
    reply.insert(QStringLiteral("id"), id);
    reply.insert(QStringLiteral("number"), storedNumber);
    reply.insert(QStringLiteral("created_at"), createdAt);
    reply.insert(QStringLiteral("subtotal"), sale.value(QStringLiteral("subtotal")).toDouble());
    reply.insert(QStringLiteral("total"), total);
    reply.insert(QStringLiteral("items"), soldLines(server, items));
    const QVariantMap earned = sale.value(QStringLiteral("loyalty_points_earned")).toMap();
    const QJsonObject loyalty = creditPoints(server, earned);
    for (auto it = loyalty.begin(); it != loyalty.end(); ++it)
        reply.insert(it.key(), it.value());
    record.insert(kReply, reply);

    solds.append(record);
    SaleStore::setRecords(server, kSolds, solds);
    spendPromotionLimits(server, units);
    SaleStore::consumePromotionReservations(server, number);
    takeStock(server, items);
    if (!number.isEmpty())
        SaleStore::markReceiptNumberUsed(server, number);
    for (auto it = vouchers.cbegin(); it != vouchers.cend(); ++it)
        SaleStore::markVoucherUsed(server, it.key(), it.value(), id);
    return Reply::json(reply, 201);
}

Reply getSold(Server &server, const Request &r)
{
    Reply refused;
    if (!server.authorize(r, &refused))
        return refused;
    bool ok = false;
    const int id = r.params.value(QStringLiteral("id")).toInt(&ok);
    const QJsonArray solds = SaleStore::records(server, kSolds);
    const int index = ok ? SaleStore::indexOf(solds, QStringLiteral("id"), id) : -1;
    if (index < 0)
        return Reply::detail(404, QStringLiteral("Sold not found"));
    QJsonObject sold = solds.at(index).toObject();
    sold.remove(kReply);
    return Reply::json(sold);
}

} // namespace

void registerSaleRoutes(Server &server)
{
    Server *s = &server;
    server.route(QStringLiteral("POST"), QStringLiteral("/api/v1/solds"),
                 [s](const Request &r) { return createSold(*s, r); });
    server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/solds/{id}"),
                 [s](const Request &r) { return getSold(*s, r); });
}

} // namespace Tillora::DevMiddleware
