/*
 * Turns a cart and its payments into the middleware's sale payload, sends it, and reports the
 * outcome by signal; it also loads a stored sale by id. Both create methods check for an access
 * token, build the payload from shared helpers and hand it to submit, which accepts the reply only
 * when it names a sale that agrees with the one sent. A create call ends in one signal: created,
 * promotion limit exceeded, or failed. m_lastFailure is settled before that signal goes out and
 * tells a sale surely not recorded from one whose outcome is unknown. Loading a sale leaves
 * m_lastFailure alone.
 */
#include "services/cashier/cashierapiservice.h"

#include "config/configmanager.h"
#include "models/middlewareanswer.h"
#include "models/paymentline.h"
#include "network/apiclient.h"
#include "network/httpclient.h"
#include "utils/jsonhelper.h"
#include "utils/logger.h"

#include <QSet>
#include <algorithm>
#include <cmath>

using Tillora::Utils::JsonHelper;
using Tillora::Utils::Logger;

namespace Tillora::Services::Cashier {

namespace {

const QString kNoToken = QStringLiteral("No access token available. Please login first.");
// Compared with both the message and the "error" field of a 409 reply, so it must stay exactly the
// word the middleware sends.
const QString kPromoLimitExceeded = QStringLiteral("promo_limit_exceeded");
// Becomes the failure message when the reply describes a different sale than the one sent.
const QString kNumberTaken = QStringLiteral("Receipt number already used by another sale");

// Either sign is enough: the cash-count flag or the type "cash". Decides the payment_type of a
// multi-payment sale.
bool isCashLine(const Models::PaymentLine &line)
{
    return line.isCashCount || line.paymentType == QLatin1String("cash");
}

// A code alone or the type alone makes a voucher line, so a line typed "voucher" counts even while
// its code is empty. The same test decides which lines carry voucher keys and whose service fee is
// charged, so the two stay in step.
bool isVoucherLine(const Models::PaymentLine &line)
{
    return !line.voucherCode.isEmpty() || line.paymentType == QLatin1String("voucher");
}

// Leaves the key out instead of sending an empty string, so the payload holds only fields that
// have a value.
void insertIfNotEmpty(QVariantMap &map, const QString &key, const QString &value)
{
    if (!value.isEmpty())
        map.insert(key, value);
}

// Method, amount and cash flag go out for every line; the card and terminal fields only when
// filled, so a plain cash line stays at three keys.
QVariantMap paymentLineEntry(const Models::PaymentLine &line)
{
    QVariantMap entry;
    entry.insert(QStringLiteral("payment_method_id"), line.paymentMethodId);
    entry.insert(QStringLiteral("amount"), line.amount);
    entry.insert(QStringLiteral("is_cash_count"), line.isCashCount);
    insertIfNotEmpty(entry, QStringLiteral("card_number"), line.cardNumber);
    insertIfNotEmpty(entry, QStringLiteral("response_code"), line.responseCode);
    insertIfNotEmpty(entry, QStringLiteral("approval_code"), line.approvalCode);
    insertIfNotEmpty(entry, QStringLiteral("rrn"), line.rrn);
    insertIfNotEmpty(entry, QStringLiteral("cardholder_name"), line.cardholderName);
    insertIfNotEmpty(entry, QStringLiteral("issuer_id"), line.issuerId);
    insertIfNotEmpty(entry, QStringLiteral("terminal_id"), line.terminalId);
    insertIfNotEmpty(entry, QStringLiteral("merchant_id"), line.merchantId);
    insertIfNotEmpty(entry, QStringLiteral("batch_number"), line.batchNumber);
    insertIfNotEmpty(entry, QStringLiteral("trace_number"), line.traceNumber);
    insertIfNotEmpty(entry, QStringLiteral("edc_raw_request"), line.edcRawRequest);
    insertIfNotEmpty(entry, QStringLiteral("edc_raw_response"), line.edcRawResponse);
    // Both voucher keys are written without an emptiness test, because a line can be a voucher by
    // its type alone.
    if (isVoucherLine(line)) {
        entry.insert(QStringLiteral("voucher_code"), line.voucherCode);
        entry.insert(QStringLiteral("voucher_id"), line.voucherId);
    }
    return entry;
}

// Keys shared by both submissions.
QVariantMap basePayload(const QList<QVariant> &items, int userId, int machineId, int sessionId, double subtotal,
                        double total, int customerId, int reward, int taxId, const QString &receiptNumber,
                        bool allowZeroStock, const LoyaltyPointsEarned &loyalty)
{
    // Optional keys are left out rather than sent as empty or zero: the number when it is empty,
    // the tax id when it is not above 0. The items must already have been through
    // buildItemsPayload, since storedSaleMismatch later counts this very list against the reply.
    QVariantMap payload;
    if (!receiptNumber.isEmpty())
        payload.insert(QStringLiteral("number"), receiptNumber);
    payload.insert(QStringLiteral("user_id"), userId);
    payload.insert(QStringLiteral("machine_id"), machineId);
    payload.insert(QStringLiteral("session_id"), sessionId);
    payload.insert(QStringLiteral("subtotal"), subtotal);
    payload.insert(QStringLiteral("total"), total);
    payload.insert(QStringLiteral("customer_id"), customerId);
    payload.insert(QStringLiteral("reward"), reward);
    if (taxId > 0)
        payload.insert(QStringLiteral("tax_id"), taxId);
    payload.insert(QStringLiteral("allow_zero_stock"), allowZeroStock);
    payload.insert(QStringLiteral("items"), items);
    // Points need a card, a program and a positive amount together. Card 12 with program 3 and 0
    // points sends no loyalty key at all.
    if (loyalty.loyaltyCardId > 0 && loyalty.loyaltyProgramId > 0 && loyalty.points > 0) {
        payload.insert(QStringLiteral("loyalty_points_earned"),
                       QVariantMap{{QStringLiteral("loyalty_card_id"), loyalty.loyaltyCardId},
                                   {QStringLiteral("loyalty_program_id"), loyalty.loyaltyProgramId},
                                   {QStringLiteral("points"), loyalty.points}});
    }
    return payload;
}

// A stored sale names itself by its id or its receipt number. An array reply
// arrives as its list under the single key "data", and is no sale either.
bool isStoredSale(const QVariantMap &data)
{
    // Presence of either key is enough; the values are compared with the sent sale afterwards, in
    // storedSaleMismatch.
    return data.contains(QStringLiteral("id")) || data.contains(QStringLiteral("number"));
}

} // namespace

// The pointers are only stored here. submit and getSold call m_apiClient directly, so it must be
// set before a sale is sent or loaded; m_configManager may be null and then simply yields no
// token.
CashierApiService::CashierApiService(Network::Api::ApiClient *apiClient, Network::Http::IHttpClient *httpClient,
                                     Config::ConfigManager *configManager, QObject *parent)
    : QObject(parent)
    , m_apiClient(apiClient)
    , m_httpClient(httpClient)
    , m_configManager(configManager)
{
}

QString CashierApiService::getAccessToken() const
{
    // Without a configuration manager the token is empty, which the callers treat the same as not
    // being logged in.
    return m_configManager ? m_configManager->getAccessToken() : QString();
}

// The single-payment form: the caller supplies payment type, method, amount and charge as they
// are, whereas createSoldMultiPayment derives them from its payment lines.
void CashierApiService::createSold(const QList<QVariant> &cartItems, int userId, int machineId, int sessionId,
                                   double subtotal, double total, int paymentType, int paymentMethodId, double payment,
                                   int customerId, int reward, double additionalCharge, int taxId,
                                   const QString &receiptNumber, bool allowZeroStock, const QString &cardNumber,
                                   const QString &responseCode, const LoyaltyPointsEarned &loyaltyPointsEarned)
{
    // Nothing has been sent at this point, so the failure is Refused and not OutcomeUnknown: the
    // sale cannot have been recorded.
    if (getAccessToken().isEmpty()) {
        m_lastFailure = Failure::Refused;
        emit soldCreateFailed(kNoToken);
        return;
    }

    QVariantMap payload = basePayload(buildItemsPayload(cartItems), userId, machineId, sessionId, subtotal, total,
                                      customerId, reward, taxId, receiptNumber, allowZeroStock, loyaltyPointsEarned);
    payload.insert(QStringLiteral("payment_type"), paymentType);
    payload.insert(QStringLiteral("payment_method_id"), paymentMethodId);
    payload.insert(QStringLiteral("payment"), payment);
    payload.insert(QStringLiteral("additional_charge"), additionalCharge);
    insertIfNotEmpty(payload, QStringLiteral("card_number"), cardNumber);
    insertIfNotEmpty(payload, QStringLiteral("response_code"), responseCode);

    // With multiPayment false the created result carries no payment_lines, and the log texts name
    // createSold.
    submit(payload, false, {});
}

// Derives the payment figures from the lines. A cash line of 50 and a voucher line of 30 with a
// service fee of 2 give payment 80 and additional_charge 2; the fee is not added to the payment.
void CashierApiService::createSoldMultiPayment(const QList<QVariant> &cartItems, int userId, int machineId,
                                               int sessionId, double subtotal, double total,
                                               const Models::PaymentLines &paymentLines, int customerId, int reward,
                                               int taxId, const QString &receiptNumber, bool allowZeroStock,
                                               const LoyaltyPointsEarned &loyaltyPointsEarned)
{
    if (getAccessToken().isEmpty()) {
        m_lastFailure = Failure::Refused;
        emit soldCreateFailed(kNoToken);
        return;
    }

    QVariantMap payload = basePayload(buildItemsPayload(cartItems), userId, machineId, sessionId, subtotal, total,
                                      customerId, reward, taxId, receiptNumber, allowZeroStock, loyaltyPointsEarned);

    double paid = 0.0;
    double voucherFees = 0.0;
    QVariantList lines;
    for (int i = 0; i < paymentLines.count(); ++i) {
        const Models::PaymentLine line = paymentLines.at(i);
        paid += line.amount;
        // A service fee on a line that is not a voucher is not counted in the additional charge.
        if (isVoucherLine(line))
            voucherFees += line.serviceFee;
        lines.append(paymentLineEntry(line));
    }
    // The first line stands for the whole sale in the single-payment keys, so the order of the
    // lines matters. With no lines these keys are absent, while payment and additional_charge are
    // still sent as 0 and payment_lines as an empty list.
    if (paymentLines.count() > 0) {
        const Models::PaymentLine first = paymentLines.at(0);
        payload.insert(QStringLiteral("payment_type"), isCashLine(first) ? 1 : 2);
        payload.insert(QStringLiteral("payment_method_id"), first.paymentMethodId);
        insertIfNotEmpty(payload, QStringLiteral("card_number"), first.cardNumber);
        insertIfNotEmpty(payload, QStringLiteral("response_code"), first.responseCode);
    }
    payload.insert(QStringLiteral("payment"), paid);
    payload.insert(QStringLiteral("additional_charge"), voucherFees);
    payload.insert(QStringLiteral("payment_lines"), lines);

    // Taken from the cart lines and not from the built payload, because buildItemsPayload does not
    // copy a reward line's program_id.
    const QVariantList programIds = usedProgramIds(cartItems);
    if (!programIds.isEmpty()) {
        payload.insert(QStringLiteral("used_program_ids"), programIds);
        Logger::instance()->info(
            QStringLiteral("CashierApiService::createSoldMultiPayment - Sending used_program_ids: %1")
                .arg(programIds.size()));
    }

    submit(payload, true, lines);
}

// The client returns its answer directly, so the outcome signal is emitted before this method
// returns. The checks run in a fixed order: is the reply a sale, is it this sale, is it a
// promotion limit, and last which kind of failure it is. The first two turn a success into a
// failure by clearing response.success, so the later steps treat it like any other failed reply.
void CashierApiService::submit(QVariantMap payload, bool multiPayment, const QVariantList &paymentLinesSent)
{
    Models::ApiResponse response = m_apiClient->createSold(getAccessToken(), payload);
    // Clears the result of the previous sale. Further down, None on a failed reply means that no
    // check has classified it yet.
    m_lastFailure = Failure::None;

    // Only the stored sale, as a JSON object, confirms the sale. An empty or
    // array reply, or an object that names no sale, is no proof the middleware
    // kept it: the tab must keep its cart and receipt number and resend (the
    // middleware deduplicates).
    if (response.success && !isStoredSale(response.data)) {
        response.success = false;
        response.message = Network::Http::HttpClient::invalidResponseText();
        m_lastFailure = Failure::OutcomeUnknown;
    }
    // A stored sale that is not this one (another basket under the number)
    // confirms nothing: completing with it would print lines that do not add up.
    if (response.success) {
        // Compares with the payload as sent, so cart entries that buildItemsPayload skipped do not
        // count as missing lines.
        const QString mismatch = storedSaleMismatch(payload, response.data);
        if (!mismatch.isEmpty()) {
            Logger::instance()->warning(
                QStringLiteral("CashierApiService::submit - The stored sale %1 is not the sale sent (%2); not taken "
                               "as recorded")
                    .arg(payload.value(QStringLiteral("number")).toString(), mismatch));
            // The reply's own message belonged to a success, so it is replaced; the failure signal
            // passes this text on.
            response.success = false;
            response.message = kNumberTaken;
            m_lastFailure = Failure::NumberTaken;
        }
    }

    if (response.success) {
        const QVariantMap &data = response.data;
        // Copies only keys the reply contains, so a receiver can tell a missing value from a zero
        // or empty one.
        QVariantMap result;
        if (data.contains(QStringLiteral("id")))
            result.insert(QStringLiteral("id"), JsonHelper::getInt(data, QStringLiteral("id"), 0));
        if (data.contains(QStringLiteral("number")))
            result.insert(QStringLiteral("number"), data.value(QStringLiteral("number")).toString());
        if (data.contains(QStringLiteral("created_at")))
            result.insert(QStringLiteral("created_at"), data.value(QStringLiteral("created_at")).toString());
        if (data.contains(QStringLiteral("items")))
            result.insert(QStringLiteral("items"), data.value(QStringLiteral("items")));
        // These are the lines as sent, not as the middleware returned them.
        if (multiPayment)
            result.insert(QStringLiteral("payment_lines"), paymentLinesSent);
        appendLoyaltyResponseFields(data, result);
        emit soldCreated(result);
        return;
    }

    // The middleware names the exhausted programs in its error body. Match on
    // that body too: a reply that also carries a "detail" reads
    // "promo_limit_exceeded: ..." as a message and must not become a plain failure.
    const bool promoLimit = response.statusCode == 409
                            && (response.message == kPromoLimitExceeded
                                || response.data.value(QStringLiteral("error")).toString() == kPromoLimitExceeded);
    // Has to come before the general failure path, which would report this 409 by soldCreateFailed
    // and lose the list of programs.
    if (promoLimit) {
        const QVariant programsValue = response.data.value(QStringLiteral("programs"));
        // If "programs" is missing or not a list, the signal still goes out, with an empty list.
        const QVariantList programs =
            programsValue.typeId() == QMetaType::QVariantList ? programsValue.toList() : QVariantList();
        Logger::instance()->warning(
            (multiPayment ? QStringLiteral("CashierApiService::createSoldMultiPayment - Sold (multi-payment) rejected "
                                           "\u2014 promo limit exceeded for %1 program(s)")
                          : QStringLiteral("CashierApiService::createSold - Sold rejected \u2014 promo limit exceeded "
                                           "for %1 program(s)"))
                .arg(programs.size()));
        m_lastFailure = Failure::Refused;
        emit soldPromoLimitExceeded(programs);
        return;
    }

    // OutcomeUnknown or NumberTaken set by the checks above is kept. Of the refusals, a 409 whose
    // message contains "another sale" in any letter case becomes NumberTaken; a 409 with other
    // text, or another refused status, becomes Refused.
    if (m_lastFailure == Failure::None) {
        // Only the middleware's own refusal (a 4xx with its JSON error) says
        // the sale was not recorded. Anything else may follow a recorded
        // sale whose answer was lost or garbled: no reply, a time-out, a 5xx,
        // a 2xx that is no readable sale, a redirect not followed, a proxy's
        // page for any status.
        if (!Models::MiddlewareAnswer::isRefusal(response))
            m_lastFailure = Failure::OutcomeUnknown;
        else if (response.statusCode == 409
                 && response.message.contains(QLatin1String("another sale"), Qt::CaseInsensitive))
            m_lastFailure = Failure::NumberTaken;
        else
            m_lastFailure = Failure::Refused;
    }

    Logger::instance()->warning(
        (multiPayment ? QStringLiteral("CashierApiService::createSoldMultiPayment - Failed to create sold "
                                       "(multi-payment): %1")
                      : QStringLiteral("CashierApiService::createSold - Failed to create sold: %1"))
            .arg(response.message));
    // m_lastFailure must be final before this line, since a directly connected slot runs inside
    // the emit.
    emit soldCreateFailed(response.message);
}

// Returns the differences joined by "; ", or an empty string when the reply agrees. A field the
// reply leaves out is not held against it, so a reply with only an id passes.
QString CashierApiService::storedSaleMismatch(const QVariantMap &sent, const QVariantMap &stored)
{
    QStringList differences;
    const QString number = sent.value(QStringLiteral("number")).toString();
    // Without a number in the payload there is nothing to compare, and the number in the reply is
    // accepted as it is.
    if (!number.isEmpty() && stored.contains(QStringLiteral("number"))
        && stored.value(QStringLiteral("number")).toString() != number)
        differences.append(QStringLiteral("receipt number %1").arg(stored.value(QStringLiteral("number")).toString()));
    if (stored.contains(QStringLiteral("total"))) {
        const double sentTotal = sent.value(QStringLiteral("total")).toDouble();
        const double storedTotal = stored.value(QStringLiteral("total")).toDouble();
        // Totals may differ by up to 0.5: sent 100.00 and stored 100.40 agree, stored 101.00 gives
        // "total 101.00, sent 100.00". The negated comparison also makes a NaN total count as a
        // difference, which a plain "greater than 0.5" would let through.
        if (!(std::fabs(storedTotal - sentTotal) <= 0.5))
            differences.append(QStringLiteral("total %1, sent %2").arg(storedTotal, 0, 'f', 2).arg(sentTotal, 0, 'f', 2));
    }
    const QVariant storedItems = stored.value(QStringLiteral("items"));
    // Only the number of lines is compared, not their contents, and only when the reply holds a
    // list.
    if (storedItems.typeId() == QMetaType::QVariantList) {
        const qsizetype sentLines = sent.value(QStringLiteral("items")).toList().size();
        if (storedItems.toList().size() != sentLines)
            differences.append(QStringLiteral("%1 lines, sent %2").arg(storedItems.toList().size()).arg(sentLines));
    }
    return differences.join(QStringLiteral("; "));
}

// Reports through soldLoaded or soldLoadFailed before it returns.
void CashierApiService::getSold(int soldId)
{
    const QString token = getAccessToken();
    if (token.isEmpty()) {
        emit soldLoadFailed(kNoToken);
        return;
    }

    const Models::ApiResponse response = m_apiClient->getSold(token, soldId);
    if (!response.success) {
        Logger::instance()->warning(
            QStringLiteral("CashierApiService::getSold - Failed to load sold: %1").arg(response.message));
        emit soldLoadFailed(response.message);
        return;
    }

    const QVariantMap &data = response.data;
    // Rebuilds the map from known keys with fixed types, whatever JSON type the reply used for
    // them. Absent keys stay absent, so a missing total does not turn into 0.
    QVariantMap sold;
    if (data.contains(QStringLiteral("id")))
        sold.insert(QStringLiteral("id"), data.value(QStringLiteral("id")).toInt());
    if (data.contains(QStringLiteral("number")))
        sold.insert(QStringLiteral("number"), data.value(QStringLiteral("number")).toString());
    if (data.contains(QStringLiteral("created_at")))
        sold.insert(QStringLiteral("created_at"), data.value(QStringLiteral("created_at")).toString());
    if (data.contains(QStringLiteral("items")))
        sold.insert(QStringLiteral("items"), data.value(QStringLiteral("items")));
    if (data.contains(QStringLiteral("subtotal")))
        sold.insert(QStringLiteral("subtotal"), data.value(QStringLiteral("subtotal")).toDouble());
    if (data.contains(QStringLiteral("total")))
        sold.insert(QStringLiteral("total"), data.value(QStringLiteral("total")).toDouble());
    emit soldLoaded(sold);
}

// Copies known keys only, with fixed types, so other keys of a cart line never reach the
// middleware. Order is kept, but an entry that is not a map is skipped, so the result can be
// shorter than the cart.
QList<QVariant> CashierApiService::buildItemsPayload(const QList<QVariant> &cartItems) const
{
    QList<QVariant> items;
    for (const QVariant &value : cartItems) {
        if (value.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap line = value.toMap();
        QVariantMap out;
        out.insert(QStringLiteral("barcode"), line.value(QStringLiteral("barcode")).toString());
        out.insert(QStringLiteral("name"), line.value(QStringLiteral("name")).toString());
        // "count" wins over "qty", and "final" below falls back to "total". A line with qty 2,
        // price 5 and total 10 goes out with count 2 and final 10.
        const QVariant count = line.contains(QStringLiteral("count")) ? line.value(QStringLiteral("count"))
                               : line.contains(QStringLiteral("qty")) ? line.value(QStringLiteral("qty"))
                                                                       : QVariant(0.0);
        out.insert(QStringLiteral("count"), count.toDouble());
        // Passed on with its sign, because voucher and payment-promotion lines have a negative
        // price.
        out.insert(QStringLiteral("price"), line.value(QStringLiteral("price"), 0.0).toDouble());
        out.insert(QStringLiteral("total"), line.value(QStringLiteral("total"), 0.0).toDouble());
        out.insert(QStringLiteral("discount"), line.value(QStringLiteral("discount"), 0.0).toDouble());
        const QVariant finalValue = line.contains(QStringLiteral("final")) ? line.value(QStringLiteral("final"))
                                    : line.contains(QStringLiteral("total")) ? line.value(QStringLiteral("total"))
                                                                              : QVariant(0.0);
        out.insert(QStringLiteral("final"), finalValue.toDouble());
        out.insert(QStringLiteral("unit_id"), line.value(QStringLiteral("unit_id"), 0).toInt());

        // Tax and tax id are sent only above 0, so a line without tax has no tax key instead of a
        // zero.
        if (line.contains(QStringLiteral("tax")) && line.value(QStringLiteral("tax")).toDouble() > 0)
            out.insert(QStringLiteral("tax"), line.value(QStringLiteral("tax")).toDouble());
        if (line.contains(QStringLiteral("tax_id")) && line.value(QStringLiteral("tax_id")).toInt() > 0)
            out.insert(QStringLiteral("tax_id"), line.value(QStringLiteral("tax_id")).toInt());
        if (line.contains(QStringLiteral("tax_price_include")))
            out.insert(QStringLiteral("tax_price_include"), line.value(QStringLiteral("tax_price_include")).toBool());
        if (line.contains(QStringLiteral("applied_promotions"))) {
            const QVariantList promotions = line.value(QStringLiteral("applied_promotions")).toList();
            if (!promotions.isEmpty())
                out.insert(QStringLiteral("applied_promotions"), promotions);
        }

        // Reward keys on a line not marked as a reward are dropped.
        if (line.value(QStringLiteral("is_reward_line"), false).toBool()) {
            out.insert(QStringLiteral("is_reward_line"), true);
            // Ids of 0 or below mean "not set" here and are left out. The list is static, so it is
            // built once and not for each reward line.
            static const QStringList positiveIntKeys = {
                QStringLiteral("reward_id"), QStringLiteral("discount_line_product_id"),
                QStringLiteral("reward_product_id"), QStringLiteral("required_payment_method_id"),
                QStringLiteral("coupon_id")};
            for (const QString &key : positiveIntKeys) {
                if (line.contains(key) && line.value(key).toInt() > 0)
                    out.insert(key, line.value(key).toInt());
            }
            if (line.contains(QStringLiteral("reward_identifier_code")))
                out.insert(QStringLiteral("reward_identifier_code"),
                           line.value(QStringLiteral("reward_identifier_code")).toString());
            if (line.contains(QStringLiteral("is_payment_promo")))
                out.insert(QStringLiteral("is_payment_promo"), line.value(QStringLiteral("is_payment_promo")).toBool());
            if (line.contains(QStringLiteral("points_cost")) && line.value(QStringLiteral("points_cost")).toDouble() > 0)
                out.insert(QStringLiteral("points_cost"), line.value(QStringLiteral("points_cost")).toDouble());
        }
        items.append(out);
    }
    return items;
}

// Collects each program once, in ascending order. A reward line with program 7 and a normal line
// with entries for 3 and 7 give 3, 7.
QVariantList CashierApiService::usedProgramIds(const QList<QVariant> &cartItems)
{
    QSet<int> ids;
    for (const QVariant &value : cartItems) {
        if (value.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap line = value.toMap();
        // A reward line counts by its own program_id alone; its applied_promotions, if it has
        // them, are not read.
        if (line.value(QStringLiteral("is_reward_line"), false).toBool()) {
            const int id = line.value(QStringLiteral("program_id"), 0).toInt();
            if (id > 0)
                ids.insert(id);
        } else if (line.contains(QStringLiteral("applied_promotions"))) {
            const QVariantList promotions = line.value(QStringLiteral("applied_promotions")).toList();
            for (const QVariant &promotion : promotions) {
                const int id = promotion.toMap().value(QStringLiteral("program_id"), 0).toInt();
                if (id > 0)
                    ids.insert(id);
            }
        }
    }
    // QSet has no defined order, so sorting makes the same cart give the same list each time.
    QList<int> sorted(ids.cbegin(), ids.cend());
    std::sort(sorted.begin(), sorted.end());
    QVariantList result;
    for (int id : sorted)
        result.append(id);
    return result;
}

// Adds to the caller's result the loyalty keys the reply has. A reply without them leaves the
// result unchanged, so a balance of 0 stays distinct from no balance.
void CashierApiService::appendLoyaltyResponseFields(const QVariantMap &responseData, QVariantMap &result)
{
    if (responseData.contains(QStringLiteral("points_earned")))
        result.insert(QStringLiteral("points_earned"), JsonHelper::getDouble(responseData, QStringLiteral("points_earned")));
    if (responseData.contains(QStringLiteral("points_balance")))
        result.insert(QStringLiteral("points_balance"),
                      JsonHelper::getDouble(responseData, QStringLiteral("points_balance")));
    if (responseData.contains(QStringLiteral("loyalty_card_code")))
        result.insert(QStringLiteral("loyalty_card_code"),
                      responseData.value(QStringLiteral("loyalty_card_code")).toString());
}

} // namespace Tillora::Services::Cashier
