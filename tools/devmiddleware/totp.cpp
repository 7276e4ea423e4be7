/*
 * Derives one-time codes by hashing a counter with a shared key; for time-based codes the counter
 * is the number of whole steps since the Unix epoch. Secrets are created as base32 text, and
 * base32Decode() must turn that text into raw bytes before it serves as a key here.
 */
#include "totp.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUrl>
#include <QtEndian>
#include <cstring>

namespace Tillora::DevMiddleware::Totp {

namespace {
const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
}

QString base32Encode(const QByteArray &bytes)
{
    QString out;
    quint32 buffer = 0;
    int bits = 0;
    for (char c : bytes) {
        // At most 4 bits are left waiting, so 12 are in play after a new byte. Older bits that
        // fall off the top were already written.
        buffer = (buffer << 8) | static_cast<quint8>(c);
        bits += 8;
        while (bits >= 5) {
            out.append(QLatin1Char(Alphabet[(buffer >> (bits - 5)) & 0x1F]));
            bits -= 5;
        }
    }
    // Leftover bits are filled with zeros on the right: the byte 0x66 gives 01100 (M), then 110
    // becomes 11000 (Y).
    if (bits > 0)
        out.append(QLatin1Char(Alphabet[(buffer << (5 - bits)) & 0x1F]));
    return out;
}

QByteArray base32Decode(const QString &text, bool *ok)
{
    QByteArray out;
    quint32 buffer = 0;
    int bits = 0;
    for (QChar ch : text) {
        if (ch == QLatin1Char(' ') || ch == QLatin1Char('=') || ch == QLatin1Char('-'))
            continue;
        const char upper = ch.toUpper().toLatin1();
        // Characters outside Latin-1 become 0, and strchr would match that with the string's
        // terminator, hence the test.
        const char *pos = upper ? strchr(Alphabet, upper) : nullptr;
        if (!pos) {
            if (ok)
                *ok = false;
            return QByteArray();
        }
        buffer = (buffer << 5) | quint32(pos - Alphabet);
        bits += 5;
        // Fewer than 8 bits at the end are dropped: "MY" holds 10 bits and yields one byte.
        if (bits >= 8) {
            out.append(static_cast<char>((buffer >> (bits - 8)) & 0xFF));
            bits -= 8;
        }
    }
    if (ok)
        *ok = true;
    return out;
}

QString generateSecret()
{
    QByteArray key(20, '\0');
    for (char &c : key)
        c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return base32Encode(key);
}

QString hotp(const QByteArray &key, quint64 counter, int digits)
{
    char message[8];
    qToBigEndian(counter, message);
    const QByteArray mac =
        QMessageAuthenticationCode::hash(QByteArray(message, 8), key, QCryptographicHash::Sha1);
    // The low four bits pick an offset from 0 to 15, so the last byte read is at most 18 of the
    // 20-byte digest.
    const int offset = static_cast<quint8>(mac[mac.size() - 1]) & 0x0F;
    const quint32 binary = (quint32(static_cast<quint8>(mac[offset]) & 0x7F) << 24)
                           | (quint32(static_cast<quint8>(mac[offset + 1])) << 16)
                           | (quint32(static_cast<quint8>(mac[offset + 2])) << 8)
                           | quint32(static_cast<quint8>(mac[offset + 3]));
    // Six digits give 1000000. A 32-bit modulus holds up to nine digits.
    quint32 modulus = 1;
    for (int i = 0; i < digits; ++i)
        modulus *= 10;
    return QStringLiteral("%1").arg(binary % modulus, digits, 10, QLatin1Char('0'));
}

QString code(const QByteArray &key, qint64 unixSeconds, int digits, int stepSeconds)
{
    // With 30-second steps, second 59 falls in step 1 and second 60 in step 2.
    return hotp(key, quint64(unixSeconds / stepSeconds), digits);
}

bool verify(const QByteArray &key, const QString &candidate, qint64 unixSeconds, int window)
{
    if (key.isEmpty() || candidate.size() != Digits)
        return false;
    const qint64 step = unixSeconds / StepSeconds;
    bool matched = false;
    for (qint64 s = step - window; s <= step + window; ++s) {
        // Close to time zero the window reaches below step 0, which would wrap in the unsigned
        // counter.
        if (s < 0)
            continue;
        const QByteArray expected = hotp(key, quint64(s)).toLatin1();
        const QByteArray given = candidate.toLatin1();
        int diff = 0;
        for (int i = 0; i < Digits; ++i)
            diff |= expected[i] ^ given[i];
        // The loop runs on after a match, so its duration does not tell which step fitted.
        matched = matched || diff == 0;
    }
    return matched;
}

QString provisioningUri(const QString &issuer, const QString &account, const QString &base32Secret)
{
    const QString label = QString::fromLatin1(QUrl::toPercentEncoding(issuer)) + QLatin1Char(':')
                          + QString::fromLatin1(QUrl::toPercentEncoding(account));
    return QStringLiteral("otpauth://totp/%1?secret=%2&issuer=%3&algorithm=SHA1&digits=%4&period=%5")
        .arg(label, base32Secret, QString::fromLatin1(QUrl::toPercentEncoding(issuer)))
        .arg(Digits)
        .arg(StepSeconds);
}

} // namespace Tillora::DevMiddleware::Totp
