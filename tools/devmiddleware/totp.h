#pragma once

#include <QByteArray>
#include <QString>

namespace Tillora::DevMiddleware {

// Time-based one-time passwords (RFC 6238 over HMAC-SHA1, RFC 4226 truncation)
// and the base32 text (RFC 4648, no padding) authenticator apps exchange.
namespace Totp {

constexpr int StepSeconds = 30;
constexpr int Digits = 6;

QString base32Encode(const QByteArray &bytes);
// Empty on a character outside the alphabet; spaces, '=' and case are tolerated.
QByteArray base32Decode(const QString &text, bool *ok = nullptr);

// A new random 160-bit secret as base32 text (32 characters).
QString generateSecret();

// The code for a time step counter (RFC 4226 HOTP).
QString hotp(const QByteArray &key, quint64 counter, int digits = Digits);
// The code at the given Unix time.
QString code(const QByteArray &key, qint64 unixSeconds, int digits = Digits, int stepSeconds = StepSeconds);
// True when `candidate` matches the step of `unixSeconds` or one step either side
// (clock drift of the cashier's phone), compared in constant time.
bool verify(const QByteArray &key, const QString &candidate, qint64 unixSeconds, int window = 1);

// "otpauth://totp/<issuer>:<account>?secret=...&issuer=...&algorithm=SHA1&digits=6&period=30"
QString provisioningUri(const QString &issuer, const QString &account, const QString &base32Secret);

} // namespace Totp
} // namespace Tillora::DevMiddleware
