/*
 * Turns the '|'-separated answer text of the command-frame terminals into named fields and then
 * into a common result, and formats numbers and text for requests. Split text is read by position
 * through one tolerant accessor, so a short answer leaves fields empty instead of failing. Amounts
 * are handled apart from the positions: one function judges whether the text is acceptable,
 * another converts it.
 */
#include "ecrlib/framefields.h"


#include "ecrlib/iso8583.h"

#include <algorithm>

namespace EcrLib {

// Positions 4 and 5 are not read, and amount and otherAmount keep the values they had.
void FrameAnswer::readCardPositions(const QStringList &fields)
{
    using FrameFields::at;
    terminalId = at(fields, 0);
    merchantId = at(fields, 1);
    issuer = at(fields, 2);
    cardNumber = at(fields, 3);
    batchNumber = at(fields, 6);
    invoiceNumber = at(fields, 7);
    date = at(fields, 8);
    time = at(fields, 9);
    rrn = at(fields, 10);
    approvalCode = at(fields, 11);
}

// The order differs from card answers: the RRN is at 7 instead of 10. Batch and invoice number are
// left untouched.
void FrameAnswer::readQrisPositions(const QStringList &fields)
{
    using FrameFields::at;
    terminalId = at(fields, 0);
    merchantId = at(fields, 1);
    issuer = at(fields, 2);
    cardNumber = at(fields, 3);
    rrn = at(fields, 7);
    date = at(fields, 8);
    time = at(fields, 9);
    cardholderName = at(fields, 10);
    approvalCode = at(fields, 12);
}

QString FrameAnswer::responseDescription() const
{
    if (responseCode.isEmpty())
        return QString();
    const QString text = Iso8583::responseCodeDescription(responseCode);
    return text.isEmpty() ? Iso8583::declinedText(responseCode) : text;
}

// unreadableAmount has no place in the result, so whoever converts an answer must fetch it
// separately, as readAnswerAs does.
EcrTransactionResult FrameAnswer::toResult() const
{
    EcrTransactionResult result;
    result.success = responseCode == QLatin1String("00");
    result.responseCode = responseCode;
    result.responseDescription = responseDescription();
    result.terminalId = terminalId;
    result.merchantId = merchantId;
    result.issuerId = issuer;
    result.issuerDescription = issuer;
    result.cardNumber = cardNumber;
    result.batchNumber = batchNumber;
    result.invoiceNumber = invoiceNumber;
    result.date = date;
    result.time = time;
    result.rrn = rrn;
    result.approvalCode = approvalCode;
    result.amount = amount;
    result.otherAmount = otherAmount;
    result.cardholderName = cardholderName;
    return result;
}

QString unreadableAmountText(const QString &field)
{
    // Trimming comes before the cut, so surrounding blanks do not use up the 40 characters.
    QString shown = field.trimmed().left(40);
    for (QChar &c : shown) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('.');
    }
    return QStringLiteral("Unreadable amount in EDC response: \"%1\"").arg(shown);
}

namespace FrameFields {

// digits(1500, 12) gives "000000001500". The value must not be negative, since the zeros would go
// in front of the sign.
QByteArray digits(qint64 value, int width)
{
    return QByteArray::number(value).rightJustified(width, '0');
}

QByteArray padded(const QString &text, int width)
{
    // The last argument allows cutting: at width 6, "42" gives "000042" and "12345678" gives
    // "123456".
    return text.toLatin1().rightJustified(width, '0', true);
}

QStringList split(const QByteArray &text)
{
    // "A||B" gives three fields, the middle one empty, so later positions do not shift.
    return QString::fromLatin1(text).split(QLatin1Char('|'));
}

QString at(const QStringList &fields, int position)
{
    // Only the upper end is checked; the position must be 0 or more.
    return position < fields.size() ? fields.at(position).trimmed() : QString();
}

QString unknownTypeName(char type, char subType)
{
    // Without the quint8 cast, a byte from 0x80 up would turn negative where char is signed.
    const auto hex = [](char byte) { return QString::number(quint8(byte), 16).rightJustified(2, QLatin1Char('0')); };
    return QStringLiteral("Unknown (0x%1 0x%2)").arg(hex(type), hex(subType)).toUpper();
}

bool isPlainAmount(const QString &text)
{
    QString digits = text;
    digits.remove(QLatin1Char(',')).remove(QLatin1Char(' '));
    if (digits.isEmpty())
        return true;
    bool fits = false;
    digits.toLongLong(&fits);
    // Both tests are needed: toLongLong accepts a sign, so "-5" is stopped only by the digit test,
    // while a number too long for 64 bits is stopped only by fits.
    return fits && std::all_of(digits.cbegin(), digits.cend(),
                               [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// "1,500" gives 1500 and "-1,500" gives -1500. A result of 0 can mean zero, blank or unreadable;
// isPlainAmount tells the last case apart.
qint64 parsePlainAmount(const QString &text)
{
    QString plain = text;
    plain.remove(QLatin1Char(',')).remove(QLatin1Char(' '));
    bool ok = false;
    const qint64 value = plain.toLongLong(&ok);
    return ok ? value : 0;
}

} // namespace FrameFields

} // namespace EcrLib
