#pragma once

#include <QString>
#include <QVariantMap>
#include <QtGlobal>

namespace Tillora::Utils {

// Money rules shared by the payment dialogs and the receipt. Amounts are
// doubles in Rupiah; a cart total such as 86000 × 0.55 carries binary noise
// (47300.00000000001), so every rounding up first rounds to whole cents:
// without that the noise alone would add a Rupiah (or Rp 100 in cash).
namespace Money {

// A payment-method record ("is_cash_count", "type") is cash when the flag is
// true or the type is exactly "cash"; a missing type is not cash.
bool isCashMethod(const QVariantMap &method);

// A payment method is a QRIS method when its name, upper-cased, contains "QRIS".
bool isQrisMethod(const QString &methodName);

// x rounded to whole cents, half away from zero.
double roundToCents(double x);

// Non-cash due: whole Rupiah rounded up from the amount in cents; 0 for x <= 0.
double ceilRupiah(double x);

// Cash due: 0 for x <= 0, else up to whole Rupiah, then up to a multiple of 100.
double roundUpToHundred(double x);

// Whole Rupiah nearest to an amount, for the 64-bit terminal amount.
qint64 toWholeRupiah(double x);

// "1.234.567" (truncated toward zero) or, with decimals, "1.234.567,89";
// a negative amount gets a leading "-".
QString formatRupiah(double amount, bool withDecimals = false);

// Card numbers leave the screen and the log with their first six and last
// four digits only ("411111******1234"); separators are dropped and mask
// characters already there ("*", "X") stay hidden. Fewer than
// eleven digits: every digit but the last four is hidden.
QString maskCardNumber(const QString &cardNumber);

// A card number typed by hand is whole when it holds exactly 16 digits;
// spaces, dashes and other separators do not count.
bool hasSixteenCardDigits(const QString &cardNumber);

} // namespace Money
} // namespace Tillora::Utils
