/*
 * Keeps the state of one sale: cart, receipt number, member, vouchers, limited promotions and the
 * submission held until its outcome is clear. On the way out, newSubmission builds the request
 * from that state, send holds a copy and posts it, and settle or releaseHeld decides whether the
 * copy stays. On the way back, readPending parses the stored file, readHeld and restoreHeld bring
 * back a held sale, and fetchStoredLine renews the lines of an open one. Several methods listen to
 * a service's signal for the length of one call, so they need services that answer before they
 * return.
 */
#include "services/cashier/sale.h"

#include "services/cashier/linequantity.h"
#include "services/cashier/productapiservice.h"
#include "services/cashier/receiptnumberapiservice.h"
#include "services/promotion/promotioncache.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QScopedValueRollback>

#include <algorithm>
#include <utility>

namespace Tillora::Services::Cashier {

// The cart and the writer are created with the sale; the methods below use them without a null
// check.
Sale::Sale() : m_cart(std::make_unique<CartService>()), m_writer(std::make_unique<PendingSaleWriter>()) {}

Sale::~Sale() = default;

// Lets go of the held sale. During a send this also marks the answer as settled, so that send does
// not judge the same reply again once the call returns.
void Sale::releaseHeld()
{
    m_held.reset();
    if (m_submitting)
        m_answerSettled = true; // recorded
}

// Puts the sale into its in-flight state before anything is sent. m_submitting keeps the
// submission as given, while the held copy goes from NotRecorded to Unknown: should the program
// stop during the request, what was stored must not claim that the sale was never recorded.
void Sale::beginSubmission(const SaleSubmission &submission)
{
    m_submitting = submission;
    m_answerSettled = false;
    SaleSubmission inFlight = submission;
    if (inFlight.outcome == Outcome::NotRecorded)
        inFlight.outcome = Outcome::Unknown;
    m_held = inFlight; // the sale as paid replaces what a dialog kept at the approval
    m_approvalKeptInDialog = false;
}

// Sends the sale and leaves m_held matching the outcome. The order matters: the copy is held
// first, then keepOnDisk can store it, and only then does the request go out. The submission is
// taken by value, so changes to the held state during the call do not touch what is sent or
// settled.
Sale::Failure Sale::send(CashierApiService &api, SaleSubmission submission, const std::function<void()> &keepOnDisk)
{
    beginSubmission(submission);
    if (keepOnDisk)
        keepOnDisk();
    if (submission.multiPayment) {
        api.createSoldMultiPayment(submission.items, submission.userId, submission.machineId, submission.sessionId,
                                   submission.subtotal, submission.total, submission.paymentLines,
                                   submission.customerId, 0, 0, submission.number, true, submission.loyalty);
    } else {
        api.createSold(submission.items, submission.userId, submission.machineId, submission.sessionId,
                       submission.subtotal, submission.total, submission.paymentType, submission.paymentMethodId,
                       submission.payment, submission.customerId, 0, submission.additionalCharge, 0, submission.number,
                       true, submission.cardNumber, submission.responseCode, submission.loyalty);
    }
    const Failure failure = api.lastFailure();
    // Code reacting to the API's signals may already have called settle or releaseHeld during the
    // call. The result is applied here only if neither happened, so that a decision already made
    // is not overwritten.
    if (!m_answerSettled) {
        if (failure == Failure::None)
            releaseHeld();
        else
            settle(submission, failure);
    }
    endSubmission();
    return failure;
}

// Decides from the failure whether the sale must stay held. Released means a held copy was
// dropped, Open that there was none to drop, Kept that this submission is now the held one.
Sale::Settled Sale::settle(const SaleSubmission &submission, Failure failure)
{
    if (m_submitting)
        m_answerSettled = true;
    // Starts from the outcome the submission came with, not from the Unknown that beginSubmission
    // put on the held copy. A first attempt that fails in a clear way is therefore NotRecorded
    // again, while one already Unknown stays so.
    SaleSubmission kept = submission;
    // NumberTaken is the firmer knowledge, so a later attempt without a clear answer does not turn
    // it back into Unknown.
    if (failure == Failure::OutcomeUnknown && kept.outcome != Outcome::NumberTaken)
        kept.outcome = Outcome::Unknown;
    else if (failure == Failure::NumberTaken)
        kept.outcome = Outcome::NumberTaken;
    if (!kept.mustBeKept()) {
        if (!m_held)
            return Settled::Open;
        m_held.reset();
        m_approvalKeptInDialog = false;
        return Settled::Released;
    }
    m_held = kept;
    m_approvalKeptInDialog = false;
    return Settled::Kept;
}

// Holds a sale whose approval so far lives in a payment dialog. Each call replaces the held copy,
// but only the first one since the flag was last cleared returns true.
bool Sale::keepDialogApproval(const SaleSubmission &submission)
{
    m_held = submission;
    return !std::exchange(m_approvalKeptInDialog, true);
}

// Drops the held sale only while it is still the dialog's. Once beginSubmission, settle or
// restoreHeld has taken it over, the flag is false and the held sale stays untouched.
bool Sale::dropDialogApproval()
{
    if (!std::exchange(m_approvalKeptInDialog, false))
        return false;
    m_held.reset();
    return true;
}

bool Sale::completesOnF2() const
{
    // A sale that went out is resent exactly as it went; only one never sent may get more lines.
    return m_held && m_held->outcome == Outcome::NotRecorded && m_held->paymentsShort();
}

// Accepts a stored sale only if it still has a reason to be held, the same test settle applies.
// problem may be null; the result is empty on any refusal.
std::optional<SaleSubmission> Sale::readHeld(const QJsonObject &held, QString *problem)
{
    std::optional<SaleSubmission> submission = SaleSubmission::fromStoredJson(held, problem);
    if (submission && !submission->mustBeKept()) {
        if (problem)
            *problem = QStringLiteral("a kept sale without a terminal approval or an open outcome");
        return std::nullopt;
    }
    return submission;
}

// Rebuilds the cart, number and customer from a held submission, then holds it again. Lines are
// added to what the cart already contains, so the caller should start from an empty one.
void Sale::restoreHeld(const SaleSubmission &submission)
{
    for (const QVariant &entry : std::as_const(submission.items)) {
        const QVariantMap line = entry.toMap();
        // Reward lines go back as they were stored, without the price mapping that products need.
        if (line.value(QStringLiteral("is_reward_line")).toBool()) {
            m_cart->addRewardItem(line);
            continue;
        }
        QVariantMap product = line;
        // A submitted line carries its price as "price", whereas a product record carries it as
        // "sell_price".
        product.insert(QStringLiteral("sell_price"), line.value(QStringLiteral("price")).toDouble());
        // "count" is read only when "qty" is absent, and 1 stands in when both are.
        const double qty = line.value(QStringLiteral("qty"), line.value(QStringLiteral("count"), 1.0)).toDouble();
        m_cart->addItem(product, qty, QString());
        // Sets the stored quantity, price and discount on the line just added, taken to be the
        // last one, so that the cart shows the sale as it was paid.
        m_cart->updateItem(m_cart->itemCount() - 1, qty, line.value(QStringLiteral("price")).toDouble(),
                           line.value(QStringLiteral("discount")).toDouble());
    }
    m_number = submission.number;
    m_member.id = submission.customerId;
    m_held = submission;
    m_approvalKeptInDialog = false;
}

// Records the voucher under its code in both collections; reserving the same code again replaces
// its details without a second entry.
void Sale::reserveVoucher(const Services::Cashier::VoucherApiService::VoucherInfo &info)
{
    m_reservedVouchers.insert(info.code, info);
    m_trackedVoucherCodes.insert(info.code);
}

void Sale::untrackVoucher(const QString &code)
{
    m_trackedVoucherCodes.remove(code);
    m_reservedVouchers.remove(code);
}

// Hands over each code once, from the tracked set and from the cart's coupon lines, and clears the
// tracking. The caller must then release them: a second call finds only what the cart lines still
// name.
QStringList Sale::takeVouchersToRelease(const QList<QVariantMap> &cartLines)
{
    QStringList codes(m_trackedVoucherCodes.cbegin(), m_trackedVoucherCodes.cend());
    for (const QVariantMap &line : cartLines) {
        if (line.value(QStringLiteral("coupon_id")).toInt() <= 0)
            continue;
        const QString code = voucherCodeOfLine(line);
        if (!code.isEmpty() && !codes.contains(code))
            codes.append(code);
    }
    m_trackedVoucherCodes.clear();
    m_reservedVouchers.clear();
    return codes;
}

// Drops the tracking without handing out the codes, unlike takeVouchersToRelease; the result is
// how many were tracked.
int Sale::forgetVouchers()
{
    const int count = int(m_trackedVoucherCodes.size());
    m_trackedVoucherCodes.clear();
    m_reservedVouchers.clear();
    return count;
}

// Makes one payment line per tracked voucher for its full balance, skipping a code whose details
// are gone.
Models::PaymentLines Sale::voucherPaymentLines(int methodId, const QString &methodName, double cartTotal) const
{
    Models::PaymentLines lines;
    for (const QString &code : m_trackedVoucherCodes) {
        const auto it = m_reservedVouchers.constFind(code);
        if (it == m_reservedVouchers.constEnd())
            continue;
        Models::PaymentLine line(methodId, methodName, QStringLiteral("voucher"), it->balance, false);
        line.voucherCode = code;
        line.voucherId = it->id;
        // The part of the balance above the cart total is noted as the fee: a voucher of 50 on a
        // cart of 30 gives a line of 50 with a fee of 20, one of 20 gives no fee.
        line.serviceFee = it->balance > cartTotal ? it->balance - cartTotal : 0.0;
        lines.addPaymentLine(line);
    }
    return lines;
}

QString Sale::voucherCodeOfLine(const QVariantMap &line)
{
    const QString code = line.value(QStringLiteral("voucher_code")).toString();
    if (!code.isEmpty())
        return code;
    // Older lines: the whole rest of the barcode, so "VOUCHER_GIFT_50" is "GIFT_50".
    const QString prefix = QStringLiteral("VOUCHER_");
    const QString barcode = line.value(QStringLiteral("barcode")).toString();
    // The prefix counts on reward lines only, so an ordinary product whose barcode happens to
    // start with it is not taken for a voucher.
    if (line.value(QStringLiteral("is_reward_line")).toBool() && barcode.startsWith(prefix))
        return barcode.mid(prefix.size());
    return {};
}

namespace {

// Reads one product line. False means the shape is wrong and makes readPending refuse the whole
// file; a quantity out of bounds is noted in out.problem and still returns true.
bool readStoredLine(const QJsonValue &value, Sale::StoredLine &out, QString &problem)
{
    if (!value.isObject()) {
        problem = QStringLiteral("a line that is no object");
        return false;
    }
    const QJsonObject line = value.toObject();
    const QJsonValue barcode = line.value(QStringLiteral("barcode"));
    // Trimmed for the test only; the code is stored below exactly as written.
    if (!barcode.isString() || barcode.toString().trimmed().isEmpty()) {
        problem = QStringLiteral("a line without a code");
        return false;
    }
    const QJsonValue qty = line.value(QStringLiteral("qty"));
    // A missing quantity means 1, but an explicit null is neither undefined nor a number and is
    // refused.
    if (!qty.isUndefined() && !qty.isDouble()) {
        problem = QStringLiteral("a quantity that is no number");
        return false;
    }
    const double quantity = qty.isUndefined() ? 1.0 : qty.toDouble();
    out.barcode = barcode.toString();
    out.qty = quantity;
    out.line = line.toVariantMap();
    // Out of the bound, the line is set aside by the restore; the other lines still come back.
    out.problem = LineQuantity::check(quantity);
    return true;
}

} // namespace

// Parses a stored sale without touching this sale's state. One malformed product line refuses the
// whole file, so that a sale does not come back silently short. problem may be null and is written
// only on refusal.
std::optional<Sale::PendingFile> Sale::readPending(const QByteArray &bytes, QString *problem)
{
    const auto refuse = [problem](const QString &why) -> std::optional<PendingFile> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return refuse(QStringLiteral("not JSON: %1").arg(parseError.errorString()));
    if (!document.isObject())
        return refuse(QStringLiteral("not an object"));
    const QJsonObject sale = document.object();
    PendingFile file;
    // A held sale takes precedence: only that object is returned and the other fields keep their
    // defaults. A value that is no object becomes an empty one, left for readHeld to judge.
    if (sale.contains(QStringLiteral("held_sale"))) {
        file.held = sale.value(QStringLiteral("held_sale")).toObject();
        return file;
    }
    const QJsonValue itemsValue = sale.value(QStringLiteral("items"));
    const QJsonValue referenceValue = sale.value(QStringLiteral("pos_reference"));
    if (!itemsValue.isUndefined() && !itemsValue.isArray())
        return refuse(QStringLiteral("\"items\" is no list"));
    if (!referenceValue.isUndefined() && !referenceValue.isString())
        return refuse(QStringLiteral("\"pos_reference\" is no text"));
    const QJsonArray items = itemsValue.toArray();
    for (const QJsonValue &value : items) {
        if (value.isObject() && value.toObject().value(QStringLiteral("is_reward_line")).toBool()) {
            const QVariantMap reward = value.toObject().toVariantMap();
            // Coupon lines are kept apart because their vouchers may still be reserved and need
            // their codes.
            if (reward.value(QStringLiteral("coupon_id")).toInt() > 0)
                file.voucherLines.append(reward);
            continue; // other reward lines come back from the evaluation
        }
        StoredLine line;
        QString why;
        if (!readStoredLine(value, line, why))
            return refuse(why);
        file.lines.append(line);
    }
    // Counts every stored entry, rewards included: three products and one reward give 4 here but
    // three entries in lines.
    file.itemCount = int(items.size());
    file.number = referenceValue.toString();
    file.customerId = sale.value(QStringLiteral("customer_id")).toInt();
    file.customerName = sale.value(QStringLiteral("customer_name")).toString();
    file.createdAt = sale.value(QStringLiteral("created_at")).toString();
    return file;
}

// Builds what the writer stores. The values are matched to the fields by position, so their order
// must follow the struct. Without a held sale the JSON object is empty, and a negative member id
// is stored as 0.
PendingSaleWriter::Sale Sale::pendingRecord(const QString &createdAt, Services::Cashier::CartService::Snapshot cart) const
{
    return PendingSaleWriter::Sale{
        std::max(0, m_member.id), m_member.name, {}, m_number, createdAt, m_held ? m_held->toStoredJson() : QJsonObject(),
        std::move(cart),
    };
}

void Sale::voucherRequestAdded()
{
    if (m_voucherRequest.active)
        m_voucherRequest.added = true;
}

// Keeps the refusal for whoever started a quiet request. False means nothing was kept and the
// message is still the caller's to deal with.
bool Sale::keepVoucherRefusal(const QString &message)
{
    if (!m_voucherRequest.active || !m_voucherRequest.quiet)
        return false;
    m_voucherRequest.refusal = message;
    return true;
}

void Sale::requestSave(const QString &path, const QString &createdAt)
{
    m_writer->save(path, pendingRecord(createdAt, m_cart->snapshot()));
}

// Only asks for the removal; removePending also flushes the writer before it returns.
void Sale::requestRemove(const QString &path)
{
    m_writer->remove(path);
}

void Sale::flushPending()
{
    m_writer->flush();
}

void Sale::removePending(const QString &path)
{
    m_writer->remove(path);
    m_writer->flush();
}

// Renames the file instead of deleting it, so its content stays available. The writer is flushed
// first, so that a save still waiting does not land on the old path after the move. An empty
// result means the rename failed, for instance because the target exists: QFile::rename does not
// overwrite.
QString Sale::movePendingAside(const QString &path, const QString &stamp)
{
    m_writer->flush();
    const QString aside = path + QStringLiteral(".refused-") + stamp;
    return QFile::rename(path, aside) ? aside : QString();
}

QString Sale::moveSetAsidePending(const QString &path, const QString &stamp)
{
    m_writer->flush();
    const QString aside = path + QStringLiteral(".set-aside-") + stamp;
    return QFile::rename(path, aside) ? aside : QString();
}

LoyaltyPointsEarned Sale::loyaltyEarned() const
{
    LoyaltyPointsEarned earned;
    // Points need a member, a card, a program and a positive amount; if one is missing, the
    // default record goes out instead of a half-filled one.
    if (m_member.id > 0 && m_member.loyaltyCardId > 0 && m_member.loyaltyProgramId > 0 && m_earnedPoints > 0) {
        earned.loyaltyCardId = m_member.loyaltyCardId;
        earned.loyaltyProgramId = m_member.loyaltyProgramId;
        earned.points = m_earnedPoints;
    }
    return earned;
}

// Takes the cart, member, number and points as they are now; payment details are left for the
// caller to fill in. The number must be in place before this, as later changes to m_number do not
// reach the copy.
SaleSubmission Sale::newSubmission(const Models::Session &session, double subtotal, double total) const
{
    SaleSubmission submission;
    submission.items = m_cart->getItems();
    // A user id of 0 or less is sent as 1, and below a negative member id as 0.
    submission.userId = std::max(1, session.userId);
    submission.machineId = session.machineId;
    submission.sessionId = session.id;
    submission.subtotal = subtotal;
    submission.total = total;
    submission.customerId = std::max(0, m_member.id);
    submission.number = m_number;
    submission.loyalty = loyaltyEarned();
    return submission;
}

// Asks for a receipt number and stores it through a connection that lives for this call alone. The
// result tells whether the sale now holds a number, which includes one it held before, since a
// failed request leaves m_number alone.
bool Sale::requestNumber(ReceiptNumberApiService &api, int machineId)
{
    // Restores the flag on every way out, so it is true exactly while the request runs.
    const QScopedValueRollback<bool> requesting(m_requestingNumber, true);
    const QMetaObject::Connection kept =
        QObject::connect(&api, &ReceiptNumberApiService::nextNumberReceived,
                         [this](const ReceiptNumberApiService::ReceiptNumber &number) { m_number = number.posReference; });
    api.requestNextNumber(machineId);
    QObject::disconnect(kept);
    return !m_number.isEmpty();
}

// Replaces the promotion state with that of a new evaluation. Of 5 qualifying pieces with 3
// effective, 3 are noted for reservation and the 5 against 3 as a shortfall; with 0 effective
// there is only the shortfall.
void Sale::notePromotions(const QVariantMap &result)
{
    forgetPromotions();
    const QVariantList applied = result.value(QStringLiteral("applicable_promotions")).toList();
    for (const QVariant &entry : applied) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap promo = entry.toMap();
        if (!promo.value(QStringLiteral("limit_quantity")).toBool())
            continue;
        const double qualifyingQty = promo.value(QStringLiteral("qualifying_qty")).toDouble();
        const double effectiveQty = promo.value(QStringLiteral("effective_qty")).toDouble();
        if (effectiveQty > 0) {
            m_limitedPromotions.append(QVariantMap{
                {QStringLiteral("program_id"), promo.value(QStringLiteral("program_id")).toInt()},
                {QStringLiteral("program_name"), promo.value(QStringLiteral("program_name")).toString()},
                {QStringLiteral("reward_id"),
                 promo.value(QStringLiteral("reward_line")).toMap().value(QStringLiteral("reward_id")).toInt()},
                {QStringLiteral("effective_qty"), effectiveQty},
            });
        }
        if (qualifyingQty > 0 && qualifyingQty > effectiveQty) {
            m_promoQuotaShortfalls.append(QVariantMap{
                {QStringLiteral("program_name"), promo.value(QStringLiteral("program_name")).toString()},
                {QStringLiteral("qualifying_qty"), qualifyingQty},
                {QStringLiteral("effective_qty"), effectiveQty},
                {QStringLiteral("remaining_qty"), promo.value(QStringLiteral("remaining_qty")).toDouble()},
            });
        }
    }
    m_earnedPoints = result.value(QStringLiteral("earned_points")).toDouble();
}

// Clears only this sale's notes; quota reserved in the cache is given back by
// releasePromotionQuota.
void Sale::forgetPromotions()
{
    m_promoQuotaShortfalls.clear();
    m_limitedPromotions.clear();
    m_earnedPoints = 0.0;
}

// Reserves all limited promotions or none, under the receipt number. An empty list means success
// or nothing to reserve; otherwise it names each refused promotion with the quantity still
// available.
QVariantList Sale::reserveLimitedPromotions(PromotionCache &cache, int sessionId, int machineId) const
{
    if (m_limitedPromotions.isEmpty())
        return {};
    cache.setSessionInfo(sessionId, machineId);
    // The cart holds what it uses now, not what an earlier attempt of this sale held.
    cache.releaseCartReservations(m_number);
    QVariantList refused;
    for (const QVariant &entry : m_limitedPromotions) {
        const QVariantMap promotion = entry.toMap();
        const double qty = promotion.value(QStringLiteral("effective_qty")).toDouble();
        bool answered = false;
        bool reserved = false;
        double available = 0.0;
        const QMetaObject::Connection connection =
            QObject::connect(&cache, &PromotionCache::qtyReserved,
                             [&](bool success, int, double availableQty, const QString &) {
                                 answered = true;
                                 reserved = success;
                                 available = availableQty;
                             });
        cache.reserveQty(promotion.value(QStringLiteral("program_id")).toInt(),
                         promotion.value(QStringLiteral("reward_id")).toInt(), qty, m_number);
        QObject::disconnect(connection);
        if (!answered || !reserved) {
            refused.append(QVariantMap{{QStringLiteral("name"), promotion.value(QStringLiteral("program_name"))},
                                       {QStringLiteral("remaining"), available},
                                       {QStringLiteral("requested"), qty}});
        }
    }
    // Gives back the ones that did succeed: if the first promotion is reserved and the second
    // refused, the first must not keep its quota. The loop runs to the end beforehand so that
    // every refusal is reported.
    if (!refused.isEmpty())
        cache.releaseCartReservations(m_number);
    return refused;
}

void Sale::releasePromotionQuota(PromotionCache &cache) const
{
    // Reservations are keyed by the receipt number, so without one there is nothing to look up.
    if (!m_number.isEmpty())
        cache.releaseCartReservations(m_number);
}

// Renews a stored line from today's product record. A quantity already found out of bounds costs
// no request, a refusal by the middleware drops the line, and any other failure keeps it with its
// stored data.
Sale::RestoredLine Sale::fetchStoredLine(ProductApiService &api, const StoredLine &line)
{
    if (line.problem != LineQuantity::Fine)
        return RestoredLine{RestoredLine::OutOfBound, {}, line.problem};
    bool loaded = false;
    QVariantMap item;
    {
        // The inner block ends the flag and the connection together, before the answer is judged.
        const QScopedValueRollback<bool> fetching(m_fetchingStoredLine, true);
        const QMetaObject::Connection found =
            QObject::connect(&api, &ProductApiService::itemLoaded, [&](const QVariantMap &answer) {
                loaded = true;
                item = answer;
            });
        api.getItemForCashier(line.barcode); // a failure leaves nothing loaded
        QObject::disconnect(found);
    }
    if (!loaded && api.lastFailureWasRefusal())
        return RestoredLine{RestoredLine::Dropped, {}};
    const RestoredLine restored{loaded ? RestoredLine::Fetched : RestoredLine::KeptOffline,
                                loaded ? item : offlineRecord(line.line)};
    // The price the line would sell at (today's, or the stored one offline) bounds its total.
    if (const int problem = LineQuantity::check(line.qty, restored.item.value(QStringLiteral("sell_price")).toDouble());
        problem != LineQuantity::Fine)
        return RestoredLine{RestoredLine::OutOfBound, {}, problem};
    return restored;
}

// Builds a product record from a stored line, mapping "price" back to "sell_price". Decimal
// quantities are allowed so that a stored 0.75 is still accepted although the product's own
// setting is not at hand.
QVariantMap Sale::offlineRecord(const QVariantMap &stored)
{
    QVariantMap record{
        {QStringLiteral("barcode"), stored.value(QStringLiteral("barcode")).toString()},
        {QStringLiteral("name"), stored.value(QStringLiteral("name")).toString()},
        {QStringLiteral("sell_price"), stored.value(QStringLiteral("price")).toDouble()},
        {QStringLiteral("unit_id"), stored.value(QStringLiteral("unit_id")).toInt()},
        {QStringLiteral("allow_decimal_qty"), true},
    };
    // Added only when stored, so that a missing id does not turn into an id of 0.
    if (stored.contains(QStringLiteral("id")))
        record.insert(QStringLiteral("id"), stored.value(QStringLiteral("id")).toInt());
    return record;
}

} // namespace Tillora::Services::Cashier
