#pragma once

#include "models/paymentlines.h"
#include "services/cashier/cashierapiservice.h"

#include <QJsonObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace Tillora::Services::Cashier {

// One sale as it goes to the middleware. The tab keeps the submission that
// waits for its answer, and keeps a submission whose payment the terminal
// approved until the middleware has recorded it: every resend carries the
// same receipt number and the same payment line, so nothing is charged or
// recorded twice.
struct SaleSubmission
{
    QVariantList items; // the cart's exported lines
    int userId = 1;
    int machineId = 0;
    int sessionId = 0;
    double subtotal = 0.0;
    double total = 0.0;
    bool multiPayment = false;
    // Single payment.
    int paymentType = 1;
    int paymentMethodId = 0;
    double payment = 0.0;
    double additionalCharge = 0.0;
    QString cardNumber;
    QString responseCode;
    // Payment lines (a split payment, or one approved terminal payment).
    Models::PaymentLines paymentLines;
    int customerId = 0;
    QString number;
    Services::Cashier::LoyaltyPointsEarned loyalty;

    // What the tab knows of the sale at the middleware, kept with it in the
    // pending file: not recorded (not sent, or refused), maybe recorded (sent
    // without an answer that settles it), or its number holds another sale.
    enum class Outcome { NotRecorded, Unknown, NumberTaken };
    Outcome outcome = Outcome::NotRecorded;

    // A payment line carries a terminal approval (approval code or RRN).
    bool hasTerminalApproval() const;
    // The cart stays locked on this sale: a terminal approved its payment, or
    // the middleware may hold it (or another sale) under its number.
    bool mustBeKept() const { return hasTerminalApproval() || outcome != Outcome::NotRecorded; }
    // The first approved line (default line when none).
    Models::PaymentLine approvedLine() const;
    // Every approved line, in order.
    QList<Models::PaymentLine> approvedLines() const;
    // Payment lines that do not cover the total (SaleMoney::splitAmountDue):
    // such a sale is completed with more lines, never sent as it is.
    bool paymentsShort() const;

    // For the pending-sale file: card numbers masked, no raw or wire frames
    // of the terminal exchange.
    QJsonObject toStoredJson() const;
    // Nullopt (and why) when the object is no usable submission.
    static std::optional<SaleSubmission> fromStoredJson(const QJsonObject &object, QString *problem = nullptr);
};

// Money rules of the payment and completion steps.
namespace SaleMoney {

// What a single payment must cover of a fresh cart total: cash is rounded up
// to whole Rupiah and then to a multiple of 100, plus the additional charge;
// any other method to whole Rupiah. 0 for a total of 0 or less.
double amountDue(double freshTotal, bool cash, double additionalCharge);

// What payment lines must cover of a total, as the split dialog counts it:
// with a cash line the cash part is rounded up to a multiple of 100, the
// rest is paid exactly; without one the total in whole Rupiah. 0 for a total
// of 0 or less. Half a Rupiah short still covers.
double splitAmountDue(const Models::PaymentLines &lines, double total);
bool paymentsCover(const Models::PaymentLines &lines, double total);

// The change shown after a sale. Single payment in cash with a positive
// total: paid less the rounded total and the additional charge. A split
// payment: the split dialog's change. Both plus the excess of a negative
// total (saleChange).
double changeAfterSale(bool cash, double saleTotal, double paymentAmount, double additionalCharge,
                       int paymentLineCount, double splitChange, double saleChange);

// The sale map with its "Free Product..." lines named after the free
// products of the cart (bonus entries: "name", "qty", "price"), for a reply
// that gives the free products only as those lines; a sale holding a
// "REWARD_PRODUCT_" line of its own comes back unchanged.
QVariantMap withFreeProductNames(const QVariantMap &sold, const QVariantList &bonusItems);

// Whole points, halves away from zero.
qint64 roundPoints(double points);

// One line per exhausted program from the template (%1 name, %2 remaining,
// %3 requested, numbers in their shortest form), joined by line breaks.
QString promoLimitLines(const QVariantList &programs, const QString &lineTemplate);

} // namespace SaleMoney

} // namespace Tillora::Services::Cashier
