/*
 * Turns a sale into JSON for keeping and back, tells which of its payment lines a terminal
 * charged, and holds the money rules around paying it. Writing and reading have to stay matched
 * key by key; card numbers are masked on the way out, so a sale read back has only the masked
 * ones. The amount due and the change of a single cash payment rest on the same rounding to a
 * hundred, and must keep doing so to agree. The helpers for replies and promotions work only on
 * the maps and lists passed in and leave them unchanged.
 */
#include "services/cashier/salesubmission.h"

#include "utils/money.h"

#include <QJsonArray>
#include <QLocale>

#include <cmath>

namespace Tillora::Services::Cashier {

namespace {

// Terminal fields a stored line keeps: what identifies the approval on the
// slip and at the bank, never the raw or wire frames of the exchange.
const char *const kStoredTerminalKeys[] = {"approval_code", "rrn",          "cardholder_name", "issuer_id",
                                           "terminal_id",   "merchant_id", "batch_number",    "trace_number"};

// Fields are named one by one instead of copying toVariantMap() whole, so a field added to
// PaymentLine stays out of the stored sale until it is listed here or in kStoredTerminalKeys.
QJsonObject storedLine(const Models::PaymentLine &line)
{
    QJsonObject out;
    out.insert(QStringLiteral("payment_method_id"), line.paymentMethodId);
    out.insert(QStringLiteral("payment_method_name"), line.paymentMethodName);
    out.insert(QStringLiteral("payment_type"), line.paymentType);
    out.insert(QStringLiteral("amount"), line.amount);
    out.insert(QStringLiteral("card_number"), Utils::Money::maskCardNumber(line.cardNumber));
    out.insert(QStringLiteral("response_code"), line.responseCode);
    out.insert(QStringLiteral("is_cash_count"), line.isCashCount);
    out.insert(QStringLiteral("uuid"), line.uuid);
    out.insert(QStringLiteral("service_fee"), line.serviceFee);
    if (!line.voucherCode.isEmpty()) {
        out.insert(QStringLiteral("voucher_code"), line.voucherCode);
        out.insert(QStringLiteral("voucher_id"), line.voucherId);
    }
    const QVariantMap full = line.toVariantMap();
    for (const char *key : kStoredTerminalKeys) {
        const QString name = QLatin1String(key);
        if (full.contains(name))
            out.insert(name, full.value(name).toString());
    }
    return out;
}

// Gives the shortest text that reads back as the same double: 3.0 becomes "3" and 2.5 stays "2.5",
// so whole quantities show no decimals.
QString shortNumber(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

bool SaleSubmission::hasTerminalApproval() const
{
    return !approvedLines().isEmpty();
}

// With no approved line this returns a default-constructed PaymentLine, so ask
// hasTerminalApproval() first when the difference matters.
Models::PaymentLine SaleSubmission::approvedLine() const
{
    return approvedLines().value(0);
}

QList<Models::PaymentLine> SaleSubmission::approvedLines() const
{
    // A terminal's approval code or reference number marks a charged line.
    QList<Models::PaymentLine> approved;
    for (int i = 0; i < paymentLines.count(); ++i) {
        const Models::PaymentLine line = paymentLines.at(i);
        // Either field is enough. Trimming keeps a field filled with spaces from passing as an
        // approval.
        if (!line.approvalCode.trimmed().isEmpty() || !line.rrn.trimmed().isEmpty())
            approved.append(line);
    }
    return approved;
}

// Only a multi payment can be short; a single one gives false whatever its amount.
bool SaleSubmission::paymentsShort() const
{
    return multiPayment && !SaleMoney::paymentsCover(paymentLines, total);
}

// Loyalty values are flattened into the top level and payment lines go through storedLine(). A new
// field needs its key both here and in fromStoredJson(), or it is lost when the sale is read back.
QJsonObject SaleSubmission::toStoredJson() const
{
    QJsonArray lines;
    for (int i = 0; i < paymentLines.count(); ++i)
        lines.append(storedLine(paymentLines.at(i)));
    QJsonObject out{
        {QStringLiteral("items"), QJsonArray::fromVariantList(items)},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("machine_id"), machineId},
        {QStringLiteral("session_id"), sessionId},
        {QStringLiteral("subtotal"), subtotal},
        {QStringLiteral("total"), total},
        {QStringLiteral("multi_payment"), multiPayment},
        {QStringLiteral("payment_type"), paymentType},
        {QStringLiteral("payment_method_id"), paymentMethodId},
        {QStringLiteral("payment"), payment},
        {QStringLiteral("additional_charge"), additionalCharge},
        {QStringLiteral("card_number"), Utils::Money::maskCardNumber(cardNumber)},
        {QStringLiteral("response_code"), responseCode},
        {QStringLiteral("payment_lines"), lines},
        {QStringLiteral("customer_id"), customerId},
        {QStringLiteral("number"), number},
        {QStringLiteral("loyalty_card_id"), loyalty.loyaltyCardId},
        {QStringLiteral("loyalty_program_id"), loyalty.loyaltyProgramId},
        {QStringLiteral("loyalty_points"), loyalty.points},
    };
    // Absent for a sale the middleware has not recorded (files of earlier versions too).
    if (outcome == Outcome::Unknown)
        out.insert(QStringLiteral("outcome"), QStringLiteral("unknown"));
    else if (outcome == Outcome::NumberTaken)
        out.insert(QStringLiteral("outcome"), QStringLiteral("number_taken"));
    return out;
}

// Returns the sale, or nullopt with the reason in problem, which may be null and is left alone on
// success. One malformed payment line refuses the whole sale, since dropping it would silently
// change what was paid.
std::optional<SaleSubmission> SaleSubmission::fromStoredJson(const QJsonObject &object, QString *problem)
{
    const auto refuse = [problem](const QString &why) -> std::optional<SaleSubmission> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    const QJsonValue items = object.value(QStringLiteral("items"));
    const QJsonValue lines = object.value(QStringLiteral("payment_lines"));
    const QJsonValue number = object.value(QStringLiteral("number"));
    if (!items.isArray() || items.toArray().isEmpty())
        return refuse(QStringLiteral("no sold lines"));
    if (!lines.isArray())
        return refuse(QStringLiteral("no payment lines"));
    if (!number.isString() || number.toString().trimmed().isEmpty())
        return refuse(QStringLiteral("no receipt number"));
    for (const char *key : {"user_id", "machine_id", "session_id", "subtotal", "total", "payment"}) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isDouble() || !std::isfinite(value.toDouble()))
            return refuse(QStringLiteral("\"%1\" is no number").arg(QLatin1String(key)));
    }
    SaleSubmission s;
    s.items = items.toArray().toVariantList();
    s.userId = object.value(QStringLiteral("user_id")).toInt();
    s.machineId = object.value(QStringLiteral("machine_id")).toInt();
    s.sessionId = object.value(QStringLiteral("session_id")).toInt();
    s.subtotal = object.value(QStringLiteral("subtotal")).toDouble();
    s.total = object.value(QStringLiteral("total")).toDouble();
    s.multiPayment = object.value(QStringLiteral("multi_payment")).toBool();
    s.paymentType = object.value(QStringLiteral("payment_type")).toInt(1);
    s.paymentMethodId = object.value(QStringLiteral("payment_method_id")).toInt();
    s.payment = object.value(QStringLiteral("payment")).toDouble();
    s.additionalCharge = object.value(QStringLiteral("additional_charge")).toDouble();
    s.cardNumber = object.value(QStringLiteral("card_number")).toString();
    s.responseCode = object.value(QStringLiteral("response_code")).toString();
    for (const QJsonValue &line : lines.toArray()) {
        if (!line.isObject())
            return refuse(QStringLiteral("a payment line that is no object"));
        s.paymentLines.addPaymentLine(Models::PaymentLine::fromVariantMap(line.toObject().toVariantMap()));
    }
    s.customerId = object.value(QStringLiteral("customer_id")).toInt();
    // Trimming served only the emptiness test above; the number is kept exactly as stored.
    s.number = number.toString();
    s.loyalty.loyaltyCardId = object.value(QStringLiteral("loyalty_card_id")).toInt();
    s.loyalty.loyaltyProgramId = object.value(QStringLiteral("loyalty_program_id")).toInt();
    s.loyalty.points = object.value(QStringLiteral("loyalty_points")).toDouble();
    // Without a mark the outcome keeps the struct's default, which matches toStoredJson() leaving
    // the key out.
    const QString outcome = object.value(QStringLiteral("outcome")).toString();
    // Any other mark is read as the least settled state: the sale stays locked.
    if (outcome == QLatin1String("number_taken"))
        s.outcome = SaleSubmission::Outcome::NumberTaken;
    else if (!outcome.isEmpty())
        s.outcome = SaleSubmission::Outcome::Unknown;
    return s;
}

namespace SaleMoney {

// Gives what all lines together must reach. For a total of 47,350 with 20,000 by card and the rest
// in cash, the cash part of 27,350 goes up to 27,400 and 47,400 is due. Vouchers are not taken off
// before rounding: a 10,000 voucher in that sale leaves the due amount at 47,400 and counts
// towards it.
double splitAmountDue(const Models::PaymentLines &lines, double total)
{
    // Written as a negated comparison so that NaN also ends here, along with zero and negative
    // totals.
    if (!(total > 0.0))
        return 0.0;
    double nonCash = 0.0;
    for (int i = 0; i < lines.count(); ++i) {
        if (!lines.at(i).isCash() && !lines.at(i).isVoucher())
            nonCash += lines.at(i).amount;
    }
    const double cashPart = Utils::Money::roundToCents(total - nonCash);
    // When the other methods already cover the total there is no cash part to round, so the sale
    // falls through to the plain rule even with a cash line present.
    if (lines.hasCashPayment() && cashPart > 0.0)
        return Utils::Money::roundUpToHundred(cashPart) + nonCash;
    return Utils::Money::ceilRupiah(total);
}

// The half unit absorbs fractions left by adding doubles: with 47,400 due, 47,399.5 is enough and
// 47,399.4 is not.
bool paymentsCover(const Models::PaymentLines &lines, double total)
{
    return lines.totalAmount() + 0.5 >= splitAmountDue(lines, total);
}

double amountDue(double freshTotal, bool cash, double additionalCharge)
{
    if (!(freshTotal > 0.0))
        return 0.0;
    // The charge is added after rounding and so is not rounded itself: 12,340 in cash with a
    // charge of 500 gives 12,400 + 500 = 12,900. The branch for other methods does not use the
    // charge.
    return cash ? Utils::Money::roundUpToHundred(freshTotal) + additionalCharge : Utils::Money::ceilRupiah(freshTotal);
}

// Adds two independent parts: change from cash handed over, and what a negative total owes back.
// The second applies to every payment method, and is all that remains when the sale total is 0.
double changeAfterSale(bool cash, double saleTotal, double paymentAmount, double additionalCharge,
                       int paymentLineCount, double splitChange, double saleChange)
{
    double change = 0.0;
    if (cash && saleTotal > 0.0) {
        // One line is counted against the rounded total: 20,000 paid on 12,340 without a charge
        // gives 20,000 - 12,400 = 7,600. With several lines the caller's figure is taken, because
        // the payment amount alone does not show how much of it was cash.
        if (paymentLineCount <= 1)
            change = paymentAmount - (Utils::Money::roundUpToHundred(saleTotal) + additionalCharge);
        else
            change = splitChange;
        // An underpayment must not become negative change, which would eat into the amount owed
        // back that is added below.
        if (!(change > 0.0))
            change = 0.0;
    }
    if (saleChange > 0.0)
        change += saleChange;
    return change;
}

// Returns a copy in which the reply's "Free Product..." lines carry the names, prices and
// quantities of the cart's free items; the map passed in stays as it is.
QVariantMap withFreeProductNames(const QVariantMap &sold, const QVariantList &bonusItems)
{
    if (bonusItems.isEmpty())
        return sold;
    QVariantList items = sold.value(QStringLiteral("items")).toList();
    // A reply that kept the cart's own free-product lines prints them as they
    // are: its "Free Product..." lines are the discounts taking their price off
    // again, and renaming them would print every free item twice.
    for (const QVariant &entry : items) {
        if (entry.toMap().value(QStringLiteral("barcode")).toString().startsWith(QStringLiteral("REWARD_PRODUCT_")))
            return sold;
    }
    QVariantMap copy = sold;
    int next = 0;
    // Pairing is by order alone: the first matching line gets the first bonus item, and so on.
    // Lines or bonus items left over on either side are ignored.
    for (int i = 0; i < items.size() && next < bonusItems.size(); ++i) {
        QVariantMap item = items.at(i).toMap();
        if (!item.value(QStringLiteral("name")).toString().startsWith(QStringLiteral("Free Product")))
            continue;
        const QVariantMap bonus = bonusItems.at(next).toMap();
        const double bonusPrice = bonus.value(QStringLiteral("price")).toDouble();
        item.insert(QStringLiteral("name"), bonus.value(QStringLiteral("name")).toString());
        // Without a bonus price the reply's own is used with its sign dropped, so -15,000 shows as
        // 15,000. The line total below is still 0, as the item costs nothing.
        item.insert(QStringLiteral("price"),
                    bonusPrice > 0.0 ? bonusPrice : std::fabs(item.value(QStringLiteral("price")).toDouble()));
        item.insert(QStringLiteral("qty"), bonus.value(QStringLiteral("qty"), 1.0).toDouble());
        item.insert(QStringLiteral("total"), 0.0);
        item.insert(QStringLiteral("is_reward_line"), true);
        // This prefix is what the check above looks for, so running the function again on its own
        // result returns it unchanged.
        item.insert(QStringLiteral("barcode"), QStringLiteral("REWARD_PRODUCT_%1").arg(next));
        items[i] = item;
        ++next;
    }
    copy.insert(QStringLiteral("items"), items);
    return copy;
}

// Halves round away from zero, so 10.5 gives 11 and -10.5 gives -11. NaN and infinity become 0
// first, as llround() has no defined result for them.
qint64 roundPoints(double points)
{
    return std::isfinite(points) ? static_cast<qint64>(std::llround(points)) : 0;
}

// The template takes the name as %1, the remaining units as %2 and the requested units as %3. All
// three go into one arg() call, so a program name that itself contains "%2" is not filled in
// again. An empty list gives an empty string.
QString promoLimitLines(const QVariantList &programs, const QString &lineTemplate)
{
    QStringList lines;
    for (const QVariant &entry : programs) {
        const QVariantMap program = entry.toMap();
        lines.append(lineTemplate.arg(program.value(QStringLiteral("name")).toString(),
                                      shortNumber(program.value(QStringLiteral("remaining")).toDouble()),
                                      shortNumber(program.value(QStringLiteral("requested")).toDouble())));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace SaleMoney

} // namespace Tillora::Services::Cashier
