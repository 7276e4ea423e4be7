/*
 * Keeps a sale's tenders in the order they were added, sums them by kind and decides whether they
 * can settle the order. The sums are taken afresh from the lines on each call, so an edit made
 * through operator[] or findCashPayment counts at once. Amounts stay doubles and are rounded to
 * whole Rupiah only for comparisons and messages. isFullyPaid looks at the total alone, while
 * isValidForSubmit also checks each line and the mix of tenders.
 */
#include "models/paymentlines.h"

#include <cmath>

namespace Tillora::Models {

namespace {

bool isFiniteMoney(double amount)
{
    // Beyond this no till amount is meaningful and llround would overflow.
    return std::isfinite(amount) && std::fabs(amount) < 1e15;
}

// Whole Rupiah, half away from zero: the unit money is paid and shown in.
qint64 wholeRupiah(double amount)
{
    // 10000.5 becomes 10001 and 10000.4 becomes 10000.
    return static_cast<qint64>(std::llround(amount));
}

} // namespace

void PaymentLines::addPaymentLine(const PaymentLine &line)
{
    m_lines.append(line);
}

void PaymentLines::clear()
{
    m_lines.clear();
}

int PaymentLines::count() const
{
    return static_cast<int>(m_lines.size());
}

PaymentLine PaymentLines::at(int index) const
{
    if (index < 0 || index >= count())
        return PaymentLine();
    return m_lines.at(index);
}

// Has no range check, unlike at(): the caller must keep index from 0 to count() - 1.
PaymentLine &PaymentLines::operator[](int index)
{
    return m_lines[index];
}

void PaymentLines::removePaymentLine(int index)
{
    if (index >= 0 && index < count())
        m_lines.removeAt(index);
}

// Removes the first match only; an unknown uuid leaves the list as it is.
void PaymentLines::removePaymentLineByUuid(const QString &uuid)
{
    for (int i = 0; i < count(); ++i) {
        if (m_lines.at(i).uuid == uuid) {
            m_lines.removeAt(i);
            return;
        }
    }
}

double PaymentLines::totalAmount() const
{
    double sum = 0.0;
    for (const PaymentLine &line : m_lines)
        sum += line.amount;
    return sum;
}

double PaymentLines::cashAmount() const
{
    double sum = 0.0;
    for (const PaymentLine &line : m_lines) {
        if (line.isCash())
            sum += line.amount;
    }
    return sum;
}

// Goes by type alone, so a "bank" line flagged as cash count is in this sum and in cashAmount too.
// The two need not add up to totalAmount.
double PaymentLines::bankAmount() const
{
    double sum = 0.0;
    for (const PaymentLine &line : m_lines) {
        if (line.isBank())
            sum += line.amount;
    }
    return sum;
}

int PaymentLines::cashPaymentCount() const
{
    int n = 0;
    for (const PaymentLine &line : m_lines) {
        if (line.isCash())
            ++n;
    }
    return n;
}

bool PaymentLines::hasCashPayment() const
{
    return cashPaymentCount() > 0;
}

double PaymentLines::change(double orderTotal) const
{
    const double paid = totalAmount();
    // Not rounded: 50000 paid on 47250.5 gives 2749.5. Underpayment gives 0, not a negative
    // figure.
    return paid > orderTotal ? paid - orderTotal : 0.0;
}

bool PaymentLines::isFullyPaid(double orderTotal) const
{
    // Same whole-Rupiah view as isValidForSubmit, so the two never disagree.
    const double paid = totalAmount();
    if (!isFiniteMoney(orderTotal) || !isFiniteMoney(paid))
        return false;
    // Both sides are rounded first: 47250 settles an order of 47250.4, but not one of 47250.5,
    // which counts as 47251.
    return wholeRupiah(paid) >= wholeRupiah(orderTotal);
}

int PaymentLines::findByPaymentMethodId(int paymentMethodId) const
{
    for (int i = 0; i < count(); ++i) {
        if (m_lines.at(i).paymentMethodId == paymentMethodId)
            return i;
    }
    return -1;
}

// The pointer reaches into the list, so do not keep it across adding or removing lines. It is null
// when there is no cash line.
PaymentLine *PaymentLines::findCashPayment()
{
    for (PaymentLine &line : m_lines) {
        if (line.isCash())
            return &line;
    }
    return nullptr;
}

bool PaymentLines::isValidForSubmit(double orderTotal, QString *error) const
{
    // The first failed check sets the text. error may be null when only the verdict matters, and
    // it is left untouched on success.
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };

    if (m_lines.isEmpty())
        return fail(tr("No payment lines added."));

    // A line must be worth at least one whole Rupiah; a fraction below that
    // (or a non-number) pays nothing.
    for (const PaymentLine &line : m_lines) {
        // Judged after rounding: 0.4 becomes 0 and is refused, 0.5 becomes 1 and passes.
        if (line.paymentMethodId <= 0 || !isFiniteMoney(line.amount) || wholeRupiah(line.amount) <= 0)
            return fail(tr("Invalid payment line: %1").arg(line.paymentMethodName));
    }

    // Compared in whole Rupiah, the same figures the message shows.
    const qint64 paid = wholeRupiah(totalAmount());
    if (!isFiniteMoney(orderTotal) || paid < wholeRupiah(orderTotal)) {
        // An order total that is not finite or is too large must not reach llround, so it is
        // printed straight from the double.
        const QString due = isFiniteMoney(orderTotal) ? QString::number(wholeRupiah(orderTotal))
                                                      : QString::number(orderTotal, 'f', 0);
        return fail(tr("Total payment (Rp %1) is less than order total (Rp %2).")
                        .arg(QString::number(paid), due));
    }

    if (cashPaymentCount() > 1)
        return fail(tr("Only one cash payment is allowed per transaction."));

    // For an order of 100000, a card line of 80000 with 50000 cash passes, but a card line of
    // 120000 is refused. Vouchers are left out of this sum, so a voucher may exceed the order
    // total.
    double nonCash = 0.0;
    for (const PaymentLine &line : m_lines) {
        if (!line.isCash() && !line.isVoucher())
            nonCash += line.amount;
    }
    if (wholeRupiah(nonCash) > wholeRupiah(orderTotal))
        return fail(tr("Non-cash payment cannot exceed order total. Use cash for the remaining amount."));

    for (const PaymentLine &line : m_lines) {
        // Decided by type alone, so a voucher line still typed "bank" needs a response code as
        // well.
        if (line.isBank() && line.responseCode.isEmpty())
            return fail(tr("Response code is required for %1.").arg(line.paymentMethodName));
    }
    return true;
}

QVariantList PaymentLines::toVariantList() const
{
    QVariantList list;
    list.reserve(m_lines.size());
    for (const PaymentLine &line : m_lines)
        list.append(line.toVariantMap());
    return list;
}

PaymentLines PaymentLines::fromVariantList(const QVariantList &list)
{
    PaymentLines lines;
    for (const QVariant &entry : list) {
        // Entries that cannot be read as a map are skipped, so the result may be shorter than the
        // list. The lines are not validated here.
        if (entry.canConvert<QVariantMap>())
            lines.addPaymentLine(PaymentLine::fromVariantMap(entry.toMap()));
    }
    return lines;
}

} // namespace Tillora::Models
