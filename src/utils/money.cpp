/*
 * Classifies payment methods, rounds amounts, formats them and masks card numbers, all without
 * shared state. The rounding functions build on each other: cents first, then whole Rupiah, then
 * hundreds. Amounts that are not finite count as zero throughout.
 */
#include "utils/money.h"

#include <cmath>

namespace Tillora::Utils::Money {

bool isCashMethod(const QVariantMap &method)
{
    // A false flag does not rule cash out: the type, compared case-sensitively, still decides.
    if (method.value(QStringLiteral("is_cash_count")).toBool())
        return true;
    return method.value(QStringLiteral("type")).toString() == QLatin1String("cash");
}

bool isQrisMethod(const QString &methodName)
{
    return methodName.toUpper().contains(QLatin1String("QRIS"));
}

double roundToCents(double x)
{
    if (!std::isfinite(x))
        return 0.0;
    return std::round(x * 100.0) / 100.0;
}

// 47300.00000000001 first becomes 47300.00 and stays 47300, while 47300.01 becomes 47301.
double ceilRupiah(double x)
{
    const double cents = roundToCents(x);
    if (cents <= 0.0)
        return 0.0;
    return std::ceil(cents);
}

// 12345.67 goes to 12346 and then to 12400; an exact 12300 stays.
double roundUpToHundred(double x)
{
    const double whole = ceilRupiah(x);
    if (whole <= 0.0)
        return 0.0;
    return std::ceil(whole / 100.0) * 100.0;
}

qint64 toWholeRupiah(double x)
{
    if (!std::isfinite(x))
        return 0;
    return qint64(std::llround(x));
}

QString formatRupiah(double amount, bool withDecimals)
{
    if (!std::isfinite(amount))
        amount = 0.0;
    const bool negative = amount < 0.0;
    const double magnitude = std::fabs(amount);
    qint64 whole = 0;
    int cents = 0;
    if (withDecimals) {
        // Rounding the whole amount in cents lets a carry reach the Rupiah: 1.999 gives 200 cents
        // and so "2,00", not "1,100".
        const qint64 allCents = qint64(std::llround(magnitude * 100.0));
        whole = allCents / 100;
        cents = int(allCents % 100);
    } else {
        whole = qint64(std::trunc(magnitude));
    }
    QString digits = QString::number(whole);
    // Going from right to left keeps the remaining positions valid: "1234567" becomes "1234.567"
    // at 4, then "1.234.567" at 1.
    for (int i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char('.'));
    if (withDecimals)
        digits += QLatin1Char(',') + QStringLiteral("%1").arg(cents, 2, 10, QLatin1Char('0'));
    // An amount shown as zero gets no sign: -0.4 without decimals is "0".
    if (negative && (whole != 0 || cents != 0))
        digits.prepend(QLatin1Char('-'));
    return digits;
}

QString maskCardNumber(const QString &cardNumber)
{
    // Keep digits and the mask characters a terminal may already have put in
    // ("*" or "X"), so an already masked number stays as it was.
    QString kept;
    kept.reserve(cardNumber.size());
    for (const QChar c : cardNumber) {
        if (c.isDigit() && c.unicode() < 128)
            kept.append(c);
        else if (c == QLatin1Char('*') || c == QLatin1Char('X') || c == QLatin1Char('x'))
            kept.append(QLatin1Char('*'));
    }
    const int n = int(kept.size());
    if (n == 0)
        return QString();
    // From eleven characters on at least one is hidden: 16 give 6 shown, 6 masked and 4 shown. A
    // seven-character number shows only its last four.
    if (n >= 11)
        return kept.left(6) + QString(n - 10, QLatin1Char('*')) + kept.right(4);
    if (n <= 4)
        return QString(n, QLatin1Char('*'));
    return QString(n - 4, QLatin1Char('*')) + kept.right(4);
}

// Mask characters are not digits, so a masked number does not pass.
bool hasSixteenCardDigits(const QString &cardNumber)
{
    int digits = 0;
    for (const QChar c : cardNumber) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
    }
    return digits == 16;
}

} // namespace Tillora::Utils::Money
