/*
 * Turns BNI requests into the 200-byte block that goes on the wire and reads the terminal's answer
 * block into typed fields. A factory function sets type, amount and channel, and serialize() lays
 * the fields out in a fixed order. On the way back parse() cuts the answer at fixed offsets, and
 * toResult() copies the fields a caller needs into an EcrTransactionResult. Amounts are hundredths
 * on the wire and whole Rupiah in memory. The lookup tables are only read once built, so threads
 * may share them.
 */
#include "ecrlib/bni/bnimessage.h"

#include "ecrlib/iso8583.h"

#include <QHash>
#include <algorithm>

namespace EcrLib::Bni {

namespace {

// Leaves invoice and reference empty, which serialize() turns into fields of all '0'; a factory
// that needs one sets it afterwards.
BniRequest make(quint8 type, qint64 amount, quint8 channel)
{
    BniRequest r;
    r.transactionType = type;
    r.amount = amount;
    r.channel = channel;
    return r;
}

// Returns a reference to one static table, so iterators from separate calls may be compared, as
// responseCodeDescription() does.
const QHash<QString, QString> &codeTable()
{
    // A function-local static: built once, thread-safe, then only read.
    static const QHash<QString, QString> table = {
        {QStringLiteral("GE"), QStringLiteral("General Error (cancel / connection timeout)")},
        {QStringLiteral("A0"), QStringLiteral("Approved with Conditions")},
        {QStringLiteral("DR"), QStringLiteral("Ineligible Country Code")},
        {QStringLiteral("P0"), QStringLiteral("Processing Error")},
        {QStringLiteral("P1"), QStringLiteral("Invalid Transaction")},
        {QStringLiteral("P2"), QStringLiteral("Insufficient Funds")},
        {QStringLiteral("P3"), QStringLiteral("Limit Exceeded")},
        {QStringLiteral("P4"), QStringLiteral("Card Restricted")},
        {QStringLiteral("P5"), QStringLiteral("Card Expired")},
        {QStringLiteral("P6"), QStringLiteral("Incorrect PIN")},
        {QStringLiteral("P7"), QStringLiteral("PIN Tries Exceeded")},
        {QStringLiteral("P8"), QStringLiteral("Host Error")},
    };
    return table;
}

// The position carries the meaning: type n sits at index n - 1, so the order must follow the
// numbers used by the BniRequest factories (sale is 1 at index 0, generate and check QRIS is 20 at
// index 19).
const QStringList &typeNames()
{
    static const QStringList names = {
        QStringLiteral("Sale"),
        QStringLiteral("Void"),
        QStringLiteral("Payment Tap Cash"),
        QStringLiteral("Debit Top Up Prepaid"),
        QStringLiteral("Cash Top Up Prepaid"),
        QStringLiteral("Balance Inquiry Prepaid"),
        QStringLiteral("Loyalty Enquiry"),
        QStringLiteral("Loyalty Redemption"),
        QStringLiteral("Generate QR LinkAja"),
        QStringLiteral("Check Payment LinkAja"),
        QStringLiteral("Generate + Check LinkAja"),
        QStringLiteral("Settlement"),
        QStringLiteral("Inquiry Point"),
        QStringLiteral("Partial Redemption"),
        QStringLiteral("Full Redemption"),
        QStringLiteral("Smart Spending"),
        QStringLiteral("Echo Test"),
        QStringLiteral("Generate QRIS"),
        QStringLiteral("Check Payment QRIS"),
        QStringLiteral("Generate + Check QRIS"),
    };
    return names;
}

} // namespace

// --- request -------------------------------------------------------------------

QByteArray BniRequest::padLeftNumeric(qint64 value, int width)
{
    // 2500000 at width 12 becomes 000002500000. A number with more digits than the width loses its
    // last ones and then stands for another amount, so the value has to fit beforehand.
    QByteArray digits = QByteArray::number(value);
    while (digits.size() < width)
        digits.prepend('0');
    return digits.left(width);
}

QByteArray BniRequest::padLeftStr(const QByteArray &bytes, int width, char fill)
{
    // Cuts on the right but fills on the left: "123" at width 6 gives 000123, "1234567" gives
    // 123456, and an empty value gives the fill alone.
    return bytes.size() >= width ? bytes.left(width) : QByteArray(width - bytes.size(), fill) + bytes;
}

QByteArray BniRequest::padRightStr(const QByteArray &bytes, int width, char fill)
{
    return bytes.size() >= width ? bytes.left(width) : bytes + QByteArray(width - bytes.size(), fill);
}

QByteArray BniRequest::serialize() const
{
    QByteArray block;
    block.reserve(BlockSize);
    // The raw byte, not its digits: a settlement goes out as 0x0C.
    block += char(transactionType);
    // 25000 Rupiah is sent as 000002500000. belongsToEarlierRequest() reads these 12 bytes back
    // from offset 1, so the field cannot move without changing that function too.
    block += padLeftNumeric(amount * 100, 12);
    block += padLeftStr(invoiceNumber.toLatin1(), 6, '0');
    block += padLeftStr(referenceNumber.toLatin1(), 16, '0');
    block += flag;
    block += char(channel);
    // The fields above take 1 + 12 + 6 + 16 + 1 + 1 = 37 bytes; 163 blanks fill the rest.
    return padRightStr(block, BlockSize, ' ');
}

BniRequest BniRequest::sale(qint64 amount) { return make(1, amount, ChannelNone); }
BniRequest BniRequest::voidTransaction(const QString &invoiceNumber)
{
    BniRequest r = make(2, 0, ChannelNone);
    r.invoiceNumber = invoiceNumber;
    return r;
}
BniRequest BniRequest::paymentTapCash(qint64 amount) { return make(3, amount, ChannelPrepaid); }
BniRequest BniRequest::debitTopUpPrepaid(qint64 amount) { return make(4, amount, ChannelPrepaid); }
BniRequest BniRequest::cashTopUpPrepaid(qint64 amount) { return make(5, amount, ChannelPrepaid); }
BniRequest BniRequest::balanceInquiryPrepaid() { return make(6, 0, ChannelPrepaid); }
BniRequest BniRequest::loyaltyEnquiry() { return make(7, 0, ChannelNone); }
BniRequest BniRequest::loyaltyRedemption(qint64 amount) { return make(8, amount, ChannelNone); }
BniRequest BniRequest::generateLinkAja(qint64 amount) { return make(9, amount, ChannelLinkAja); }
BniRequest BniRequest::checkLinkAja(const QString &reference)
{
    BniRequest r = make(10, 0, ChannelLinkAja);
    r.referenceNumber = reference;
    return r;
}
BniRequest BniRequest::generateAndCheckLinkAja(qint64 amount) { return make(11, amount, ChannelLinkAja); }
BniRequest BniRequest::settlement() { return make(12, 0, ChannelNone); }
BniRequest BniRequest::inquiryPoint() { return make(13, 0, ChannelNone); }
BniRequest BniRequest::partialRedemption(qint64 amount) { return make(14, amount, ChannelNone); }
BniRequest BniRequest::fullRedemption(qint64 amount) { return make(15, amount, ChannelNone); }
BniRequest BniRequest::smartSpending(qint64 amount) { return make(16, amount, ChannelNone); }
BniRequest BniRequest::echoTest() { return make(17, 0, ChannelNone); }
BniRequest BniRequest::generateQris(qint64 amount) { return make(18, amount, ChannelQris); }
BniRequest BniRequest::checkQris(const QString &reference)
{
    // The request asks with amount 0; the reference tells which payment is meant, and the amount
    // comes back in the answer.
    BniRequest r = make(19, 0, ChannelQris);
    r.referenceNumber = reference;
    return r;
}
BniRequest BniRequest::generateAndCheckQris(qint64 amount) { return make(20, amount, ChannelQris); }

// --- response ------------------------------------------------------------------

qint64 BniResponse::parseAmount(const QByteArray &bytes)
{
    QByteArray digits = bytes;
    // Both marks go, whichever of them is the decimal one: "25.000,00" and "2500000" both leave
    // 2500000 hundredths, which is 25000 Rupiah. The last two digits therefore always count as
    // decimals.
    digits.replace('.', QByteArray()).replace(',', QByteArray());
    bool ok = false;
    const qint64 hundredths = digits.trimmed().toLongLong(&ok);
    // The division drops a part below one Rupiah (150 gives 1). A blank field and a corrupt one
    // both give 0, so parse() needs isReadableAmount() to tell them apart.
    return ok ? hundredths / 100 : 0;
}

bool BniResponse::isReadableAmount(const QByteArray &bytes)
{
    // Only outer blanks are allowed: " 25000 " passes, "25 000" does not. An all-blank field trims
    // to nothing, and all_of is true for an empty range.
    const QByteArray field = bytes.trimmed();
    return std::all_of(field.cbegin(), field.cend(),
                       [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == ','; });
}

QString BniResponse::trimField(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes).trimmed();
}

bool BniResponse::parse(const QByteArray &b)
{
    // The last field read ends at byte 246, so this check keeps every mid() below inside the
    // block. The offsets follow on without gaps (58 + 12 = 70); a changed width moves all later
    // fields.
    if (b.size() < MinimumSize)
        return false;
    const auto text = [&b](int offset, int width) { return trimField(b.mid(offset, width)); };
    const auto money = [&b](int offset) { return parseAmount(b.mid(offset, 12)); };
    transactionType = quint8(b[0]);
    terminalId = text(1, 8);
    merchantId = text(9, 15);
    batchNumber = text(24, 6);
    issuer = text(30, 15);
    text45 = text(45, 6);
    invoiceNumber = text(51, 6);
    text57 = text(57, 1);
    amount = money(58);
    // Set here but not cleared, so parse() expects a fresh object; a reused one would keep the
    // text of an earlier bad amount.
    if (!isReadableAmount(b.mid(58, 12)))
        unreadableAmount = QString::fromLatin1(b.mid(58, 12));
    otherAmount = money(70);
    cardNumber = text(CardOffset, CardWidth);
    cardholderName = text(101, 26);
    date = text(127, 6);
    time = text(133, 6);
    approvalCode = text(139, 6);
    // Kept untrimmed because toResult() compares it with exactly "00".
    responseCode = QString::fromLatin1(b.mid(145, 2));
    rrn = text(147, 12);
    text159 = text(159, 16);
    amount175 = money(175);
    text187 = text(187, 19);
    text206 = text(206, 6);
    text212 = text(212, 10);
    amount222 = money(222);
    amount234 = money(234);
    return true;
}

QString BniResponse::responseDescription() const
{
    return responseCodeDescription(responseCode);
}

EcrTransactionResult BniResponse::toResult() const
{
    EcrTransactionResult r;
    // Only "00" counts as success; any other code, A0 included, leaves it false.
    r.success = responseCode == QLatin1String("00");
    r.responseCode = responseCode;
    r.responseDescription = responseDescription();
    r.approvalCode = approvalCode;
    r.rrn = rrn;
    r.cardNumber = cardNumber;
    r.cardholderName = cardholderName;
    r.merchantId = merchantId;
    r.terminalId = terminalId;
    r.invoiceNumber = invoiceNumber;
    r.batchNumber = batchNumber;
    r.issuerId = issuer;
    r.issuerDescription = issuer;
    // The result does not carry unreadableAmount, so a caller has to look at that before it takes
    // a 0 here at its word.
    r.amount = amount;
    r.otherAmount = otherAmount;
    r.date = date;
    r.time = time;
    return r;
}

// --- tables --------------------------------------------------------------------

QString responseCodeDescription(const QString &code)
{
    // The bank's own table comes first, so its text wins over an ISO text for the same code.
    const auto it = codeTable().constFind(code);
    if (it != codeTable().cend())
        return *it;
    const QString iso = Iso8583::responseCodeDescription(code);
    return iso.isEmpty() ? Iso8583::declinedText(code) : iso;
}

QString transactionTypeName(quint8 type)
{
    // The lower bound keeps type 0 from reaching index -1.
    if (type >= 1 && type <= typeNames().size())
        return typeNames().at(type - 1);
    return QStringLiteral("Unknown (0x%1)").arg(type, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace EcrLib::Bni
