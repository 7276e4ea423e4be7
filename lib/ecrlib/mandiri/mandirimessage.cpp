/*
 * Builds the data of Mandiri requests and reads the answers. Each request function pairs a type
 * and sub-type with fixed-width data and checks no range itself. MandiriResponse::parse takes the
 * code off the front, splits the rest and hands it to the reader that fits the answer's type;
 * toResult then fills gaps from the fallback fields that reader set. The readers write into the
 * object and do not reset it first, so a fresh response per answer keeps old values out.
 */
#include "ecrlib/mandiri/mandirimessage.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace EcrLib::Mandiri {

using FrameFields::at;

namespace {

// The field widths are fixed, so the length tells whether a second amount is there: 150000 with 0
// gives the 12 bytes "000000150000", with 5000 it gives "000000150000000000005000". A negative
// second amount is left out like 0.
QByteArray amounts(qint64 amount, qint64 secondAmount)
{
    QByteArray data = MandiriRequest::formatAmount(amount);
    if (secondAmount > 0)
        data += MandiriRequest::formatAmount(secondAmount);
    return data;
}

} // namespace

MandiriRequest MandiriRequest::sale(qint64 amount, qint64 secondAmount)
{
    return {'1', '0', amounts(amount, secondAmount)};
}

MandiriRequest MandiriRequest::offlineSale(qint64 amount, qint64 secondAmount)
{
    return {'1', '1', amounts(amount, secondAmount)};
}

MandiriRequest MandiriRequest::refund(qint64 amount)
{
    return {'1', '3', formatAmount(amount)};
}

MandiriRequest MandiriRequest::manualSale(qint64 amount, qint64 secondAmount)
{
    return {'1', '4', amounts(amount, secondAmount)};
}

MandiriRequest MandiriRequest::tipAdjust(qint64 amount, qint64 secondAmount)
{
    // Unlike a sale, both amounts go out even when the second is 0, so the data is always two
    // fields long.
    return {'1', '8', formatAmount(amount) + formatAmount(secondAmount)};
}

MandiriRequest MandiriRequest::cashAdvance(qint64 amount, qint64 secondAmount)
{
    return {'1', '9', formatAmount(amount) + formatAmount(secondAmount)};
}

MandiriRequest MandiriRequest::voidTransaction(const QString &trace)
{
    // The trace takes six characters: "123" becomes "000123".
    return {'2', '0', formatTrace(trace, 6)};
}

MandiriRequest MandiriRequest::settlement()
{
    return {'3', '0', QByteArray()};
}

MandiriRequest MandiriRequest::cardInfo()
{
    return {'4', '0', QByteArray()};
}

MandiriRequest MandiriRequest::echoTest()
{
    return {';', '0', QByteArray()};
}

MandiriRequest MandiriRequest::resendLast()
{
    return {';', '1', QByteArray()};
}

MandiriRequest MandiriRequest::checkPaper()
{
    return {';', '2', QByteArray()};
}

MandiriRequest MandiriRequest::qrisPayment(qint64 amount, qint64 secondAmount)
{
    return {'<', '0', amounts(amount, secondAmount)};
}

MandiriRequest MandiriRequest::qrisRefund(const QString &reference)
{
    // The QRIS and LinkAja lookups by reference use the same width of 12.
    return {'<', '1', formatRef(reference, 12)};
}

MandiriRequest MandiriRequest::qrisLastTransaction()
{
    return {'<', '2', QByteArray()};
}

MandiriRequest MandiriRequest::qrisAnyTransaction(const QString &reference)
{
    return {'<', '3', formatRef(reference, 12)};
}

MandiriRequest MandiriRequest::linkAjaGenerate(qint64 amount)
{
    return {'<', '4', formatAmount(amount)};
}

MandiriRequest MandiriRequest::linkAjaLastTransaction()
{
    return {'<', '5', QByteArray()};
}

MandiriRequest MandiriRequest::linkAjaAnyTransaction(const QString &reference)
{
    return {'<', '6', formatRef(reference, 12)};
}

QByteArray MandiriRequest::formatAmount(qint64 amount)
{
    return FrameFields::digits(amount, AmountWidth);
}

// True says that data was there, not that its fields were read: an answer with too few fields for
// its reader still returns true with just the code set. The type and sub-type are those of the
// answer frame.
bool MandiriResponse::parse(const QByteArray &data, char type, char subType)
{
    if (data.isEmpty())
        return false;
    QByteArray text = data;
    // Echo-like answers have no code in front: the reader sets it.
    if (type != ';' && data.size() >= 2) {
        // A single byte is too short for a code, so responseCode then keeps its earlier value.
        responseCode = QString::fromLatin1(data.left(2));
        text = data.mid(2);
    }
    const QStringList fields = FrameFields::split(text);
    if (type == ';') {
        parseEchoLike(fields);
    } else if (type == '3') {
        // the code alone
    } else if (type == '<' && (subType == '4' || subType == '5' || subType == '6')) {
        // This branch must stay ahead of the plain '<' one: LinkAja answers share that type, and
        // one with 12 fields would fall below the QRIS minimum of 14 and go unread.
        if (fields.size() >= LinkAjaMinimumFields)
            parseLinkAjaLike(fields);
    } else if (type == '<') {
        if (fields.size() >= QrisMinimumFields)
            parseQrisLike(fields);
    } else if (fields.size() >= SaleMinimumFields) {
        // Each minimum is one more than the position of the reader's amount, here field 12, so the
        // amount field is present whenever a reader runs.
        parseSaleLike(fields);
    }
    return true;
}

// Positions count from 0, after the response code has been cut off.
void MandiriResponse::parseSaleLike(const QStringList &fields)
{
    const int n = int(fields.size());
    readCardPositions(fields);
    amount = parseAmount(at(fields, 12));
    checkAmountField(at(fields, 12), isReadableAmount(at(fields, 12)));
    // With 13 or 14 fields there is no field 14, so the second amount repeats the first.
    otherAmount = n >= 15 ? parseAmount(at(fields, 14)) : amount;
    // The name sits in one of the last two fields, never before field 16.
    for (int i = qMax(n - 2, 16); i < n; ++i) {
        const QString name = at(fields, i);
        // Values of up to four characters are passed over as too short for a name; the first
        // longer one wins.
        if (name.size() > 4) {
            cardholderName = name;
            break;
        }
    }
}

void MandiriResponse::parseQrisLike(const QStringList &fields)
{
    readQrisPositions(fields);
    // Field 10 is the QRIS cardholder name, a fallback only.
    qrisCardholderName = cardholderName;
    // Cleared so that the QRIS name reaches the result through the fallback in toResult().
    cardholderName.clear();
    panCashierCardFallback = at(fields, 11);
    // Must follow readQrisPositions, as it copies the approval code as that call left it. Field 11
    // is used for the result only when this copy is empty.
    panCashierCard = approvalCode;
    amount = parseAmount(at(fields, 13));
    checkAmountField(at(fields, 13), isReadableAmount(at(fields, 13)));
    otherAmount = amount;
}

// The layout differs from QRIS and skips fields 6 and 9. Only the fallback PAN is set here, so
// toResult() takes field 4 as long as panCashierCard is empty.
void MandiriResponse::parseLinkAjaLike(const QStringList &fields)
{
    terminalId = at(fields, 0);
    merchantId = at(fields, 1);
    issuer = at(fields, 2);
    date = at(fields, 3);
    panCashierCardFallback = at(fields, 4);
    time = at(fields, 5);
    batchNumber = at(fields, 7);
    invoiceNumber = at(fields, 8);
    rrn = at(fields, 10);
    // Field 10 serves as both reference and approval code.
    approvalCode = rrn;
    amount = parseAmount(at(fields, 11));
    checkAmountField(at(fields, 11), isReadableAmount(at(fields, 11)));
    otherAmount = amount;
}

void MandiriResponse::parseEchoLike(const QStringList &fields)
{
    // "TIDAK SUKSES" ("not successful") contains the word as well: only the
    // word itself, or a field that begins with the approval code, approves.
    const QString first = at(fields, 0).toUpper();
    // The upper-casing above lets "sukses" approve too. Everything else, such as "TIDAK SUKSES" or
    // an unknown word, becomes "GE", so an unclear answer never counts as approved.
    responseCode = first == QLatin1String("SUKSES") || first.startsWith(QLatin1String("00"))
                       ? QStringLiteral("00")
                       : QStringLiteral("GE");
    // Date and time are taken just from an answer of six fields or more, though they sit in fields
    // 1 and 2; a shorter one sets the code alone.
    if (fields.size() >= 6) {
        date = at(fields, 1);
        time = at(fields, 2);
    }
}

EcrTransactionResult MandiriResponse::toResult() const
{
    EcrTransactionResult result = FrameAnswer::toResult();
    if (result.cardholderName.isEmpty())
        result.cardholderName = qrisCardholderName;
    result.panCashierCard = panCashierCard.isEmpty() ? panCashierCardFallback : panCashierCard;
    return result;
}

// Separates a true zero from text that merely reads as 0, which parseAmount alone cannot show.
// "0", "Rp" and an empty field are readable; "12A" is not, because of the letter.
bool MandiriResponse::isReadableAmount(const QString &text)
{
    // "Rp 150.000" as some terminals print it: an "Rp" in front, dots,
    // commas and blanks between the digits.
    static const QRegularExpression form(QStringLiteral("^(?:[Rr][Pp]\\.?)?[0-9., ]*$"));
    if (!form.match(text.trimmed()).hasMatch())
        return false;
    // Digits that do not fit read as 0: no amount can be read from them either.
    return parseAmount(text) != 0 || std::none_of(text.cbegin(), text.cend(), [](QChar c) {
               return c >= QLatin1Char('1') && c <= QLatin1Char('9');
           });
}

// Characters other than digits are skipped, a minus sign included, so the result is never
// negative.
qint64 MandiriResponse::parseAmount(const QString &text)
{
    qint64 value = 0;
    bool any = false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            continue;
        const int digit = c.unicode() - '0';
        // Tested before multiplying, since signed overflow is undefined. At 922337203685477580 a
        // next digit of 7 still fits and gives the largest qint64, while 8 returns 0.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return 0;
        value = value * 10 + digit;
        any = true;
    }
    return any ? value : 0;
}

QString transactionTypeName(char type, char subType)
{
    using Row = FrameFields::TypeName;
    constexpr char Any = Row::AnySubType;
    // An Any row names the sub-types without a row of their own, so '7' '9' gives "Prepaid". Type
    // '5' has no row at all and ends as the UNKNOWN text.
    static const Row names[] = {
        {'1', '0', "Sale"},
        {'1', '1', "Offline Sale"},
        {'1', '2', "Preauth"},
        {'1', '3', "Refund"},
        {'1', '4', "Manual Sale"},
        {'1', '5', "Manual Offline"},
        {'1', '6', "Manual Preauth"},
        {'1', '7', "Manual Refund"},
        {'1', '8', "Tip Adjust"},
        {'1', '9', "Cash Advance"},
        {'2', Any, "Void"},
        {'3', Any, "Settlement"},
        {'4', Any, "Card Info"},
        {'6', Any, "E-Cash"},
        {'7', '0', "Prepaid Purchase"},
        {'7', '1', "Top Up via Mandiri"},
        {'7', '2', "Top Up via ATM Bersama"},
        {'7', '3', "Brizzi Payment"},
        {'7', Any, "Prepaid"},
        {'8', '0', "Powerbuy 3 Months"},
        {'8', '1', "Powerbuy 6 Months"},
        {'8', '2', "Powerbuy 12 Months"},
        {'8', '3', "Powerbuy 18 Months"},
        {'8', '4', "Powerbuy 24 Months"},
        {'8', '5', "Powerbuy 36 Months"},
        {'8', Any, "Powerbuy"},
        {'9', Any, "Mini ATM"},
        {':', Any, "Transfer"},
        {';', '0', "Echo Test"},
        {';', '1', "Resend Last Response"},
        {';', '2', "Check Paper"},
        {';', Any, "Function"},
        {'<', '0', "QRIS Payment"},
        {'<', '1', "QRIS Refund"},
        {'<', '2', "QRIS Last Transaction"},
        {'<', '3', "QRIS Any Transaction"},
        {'<', '4', "LinkAja Generate QR"},
        {'<', '5', "LinkAja Last Transaction"},
        {'<', '6', "LinkAja Any Transaction"},
        {'<', Any, "QRIS"},
    };
    return FrameFields::typeName(names, type, subType);
}

} // namespace EcrLib::Mandiri
