/*
 * Builds the fixed-width request messages for a BCA card terminal, reads its answers back into
 * fields, and masks card numbers in the raw bytes. A request starts from a factory that sets the
 * type and the values it needs, and serialize() then lays every field at a fixed position. An
 * answer goes through parse() first and toResult() afterwards, since the latter only copies and
 * describes what parse() stored. The transaction type steers the answer layout: QRIS types have a
 * wider approval code, which moves everything after it, and both parsing and masking take their
 * offsets from that same rule. The lookup tables turn codes into text and fall back to a readable
 * default for unlisted ones.
 */
#include "ecrlib/bca/bcamessage.h"

#include "ecrlib/bca/bcaprotocol.h"
#include "ecrlib/cardfields.h"
#include "ecrlib/iso8583.h"

#include <QHash>
#include <algorithm>

namespace EcrLib::Bca {

namespace {

using Table = QHash<QString, QString>;

Table makeTable(std::initializer_list<std::pair<const char *, const char *>> rows)
{
    Table table;
    for (const auto &row : rows)
        table.insert(QString::fromLatin1(row.first), QString::fromLatin1(row.second));
    return table;
}

// The table is built on the first call and shared afterwards, so returning a reference is valid
// for the rest of the program. responseCodeDescription() asks it before the ISO 8583 texts, so an
// entry here wins over an ISO one.
const Table &codeTable()
{
    static const Table table = makeTable({
        {"P2", "Read Card Error"},
        {"P3", "User Cancelled on EDC"},
        {"Z3", "EMV Card Declined"},
        {"CE", "Connection Error / Line Busy"},
        {"TO", "Connection Timeout"},
        {"PT", "EDC Problem (printer/hardware)"},
        {"PS", "Settlement Required (batch full / must close batch)"},
        {"LC", "Lost Contact"},
        {"TN", "Topup Tunai Not Ready"},
        {"IA", "Invalid Amount"},
        {"SE", "Session Error (EDC not signed-on)"},
        {"HE", "Host Error"},
        {"DE", "Device Error"},
    });
    return table;
}

// Keys are text, so the leading zero counts: "01" is found, "1" is not.
const Table &issuerTable()
{
    static const Table table = makeTable({
        {"00", "Debit BCA"}, {"01", "Visa"}, {"02", "Mastercard"}, {"03", "AMEX"},
        {"04", "Diners Club"}, {"05", "JCB"}, {"06", "UnionPay"}, {"07", "BCA Card"},
        {"08", "Others"}, {"09", "AMEX BCA"}, {"10", "BCA Syariah"}, {"11", "Cash BCA"},
        {"12", "Smartcash"}, {"13", "Debit MC BCA"}, {"14", "Flazz BCA"}, {"15", "JCB BCA"},
        {"16", "Maestro"}, {"17", "Master BCA"}, {"18", "UnionPay BCA"}, {"19", "Visa BCA"},
        {"20", "Visa SQ"},
    });
    return table;
}

const Table &typeTable()
{
    static const Table table = makeTable({
        {"01", "Sale (Debit/Credit)"},
        {"02", "Sale + Cash/Tip"},
        {"03", "Refund"},
        {"04", "Release Cardver"},
        {"05", "Cardver / Pre-Auth"},
        {"06", "Payment Flazz"},
        {"07", "Offline"},
        {"08", "Void"},
        {"10", "Settlement"},
        {"12", "Adjustment"},
        {"13", "Sale Contactless / QRIS Tap"},
        {"15", "Top Up Cardver"},
        {"17", "Echo Test"},
        {"19", "Reprint"},
        {"20", "Inquiry All Transaction"},
        {"21", "Top Up Flazz (Debit)"},
        {"22", "Cash Top Up (Cashier Card)"},
        {"23", "Get Card Information"},
        {"24", "Cash Top Up (ECR Flazz)"},
        {"25", "Get Card Information - Kompas"},
        {"26", "Payment Sakuku"},
        {"27", "Continue Sakuku"},
        {"28", "Inquiry Sakuku"},
        {"31", "Payment QRIS"},
        {"32", "Inquiry QRIS"},
        {"35", "Refund QRIS"},
        {"36", "Balance Inquiry Flazz"},
    });
    return table;
}

// Decides the answer layout as well as the kind of payment: a type added here is read with a
// 9-byte approval code and with all later fields 3 bytes further on.
bool isQrisType(const QString &transType)
{
    return transType == QLatin1String("31") || transType == QLatin1String("32")
           || transType == QLatin1String("35");
}

BcaRequest withType(const char *type)
{
    BcaRequest request;
    request.setTransType(QString::fromLatin1(type));
    return request;
}

} // namespace

// --- request -----------------------------------------------------------------

QByteArray BcaRequest::padLeft(const QByteArray &bytes, int width, char fill)
{
    // Too long a value keeps its first bytes and loses the end, so a field can never push the ones
    // after it out of place. With width 6, "123" becomes "000123" and "1234567" becomes "123456".
    if (bytes.size() >= width)
        return bytes.left(width);
    return QByteArray(width - bytes.size(), fill) + bytes;
}

QByteArray BcaRequest::padRight(const QByteArray &bytes, int width, char fill)
{
    if (bytes.size() >= width)
        return bytes.left(width);
    return bytes + QByteArray(width - bytes.size(), fill);
}

// An amount of 15000 gives "1500000" and then "000001500000". Twelve places less the two for cents
// leave room for ten digits of whole units.
QByteArray BcaRequest::formatAmount(qint64 amount)
{
    // Cents by appending two zeros: no multiplication, so no overflow.
    return padLeft(QByteArray::number(amount) + "00", 12, '0');
}

// The order of the appends is the layout, as nothing else records the positions. An unset text
// field still takes its full width in its own filler: spaces for the card number, zeros for the
// expiry date and the invoice number. toLatin1() gives one byte per character, which keeps the
// widths right.
QByteArray BcaRequest::serialize() const
{
    QByteArray m;
    m.reserve(MessageSize);
    m += char(0x03);
    m += padRight(m_transType.toLatin1(), 2, ' ');
    m += formatAmount(m_amount);
    m += formatAmount(m_otherAmount);
    m += padRight(m_pan.toLatin1(), 19, ' ');
    m += padRight(m_expiryDate.toLatin1(), 4, '0');
    m += padLeft(m_cancelReason.toLatin1(), 2, '0');
    m += padLeft(m_invoiceNumber.toLatin1(), 6, '0');
    m += padRight(m_authCode.toLatin1(), 6, ' ');
    m += m_installmentFlag;
    m += m_redeemFlag;
    m += m_dccFlag;
    m += QByteArray(3 + 2 + 12, ' ');
    m += padRight(m_reffNumber.toLatin1(), 12, ' ');
    // The fields so far take 96 bytes, and either branch adds 54 to make 150: 8 + 46 for a full
    // date, 4 + 50 for a short one. The full date is appended without padding, so it has to be
    // exactly eight characters.
    if (m_fullOriginalDate)
        m += m_originalDate.toLatin1() + QByteArray(46, ' ');
    else
        m += padRight(m_originalDate.toLatin1(), 4, ' ') + QByteArray(50, ' ');
    return m;
}

BcaRequest BcaRequest::saleDebitCredit(qint64 amount)
{
    BcaRequest r = withType("01");
    r.setAmount(amount);
    return r;
}

BcaRequest BcaRequest::saleContactless(qint64 amount)
{
    BcaRequest r = withType("13");
    r.setAmount(amount);
    return r;
}

BcaRequest BcaRequest::paymentQris(qint64 amount)
{
    BcaRequest r = withType("31");
    r.setAmount(amount);
    return r;
}

// Carries no amount, only the reference, which serialize() fits to 12 bytes: a shorter one is
// padded with spaces on the right, a longer one is cut.
BcaRequest BcaRequest::inquiryQris(const QString &reference)
{
    BcaRequest r = withType("32");
    r.setReffNumber(reference);
    return r;
}

BcaRequest BcaRequest::voidTransaction(const QString &invoiceNumber)
{
    BcaRequest r = withType("08");
    r.setCancelReason(QStringLiteral("02"));
    r.setInvoiceNumber(invoiceNumber);
    return r;
}

BcaRequest BcaRequest::settlement()
{
    return withType("10");
}

BcaRequest BcaRequest::echoTest()
{
    return withType("17");
}

// --- answer ------------------------------------------------------------------

qint64 BcaResponse::parseAmount(const QByteArray &bytes)
{
    // The field counts cents, so "000001500000" gives 15000, and a remainder below 100 is dropped.
    // Text that is no number gives 0, the same as a real zero; isReadableAmount() tells the two
    // apart.
    bool ok = false;
    const qint64 cents = bytes.trimmed().toLongLong(&ok);
    return ok ? cents / 100 : 0;
}

bool BcaResponse::isReadableAmount(const QByteArray &bytes)
{
    // A blank field passes, because all_of is true for an empty range. A sign or a letter fails,
    // even where toLongLong() would accept the sign.
    const QByteArray field = bytes.trimmed();
    return std::all_of(field.cbegin(), field.cend(), [](char c) { return c >= '0' && c <= '9'; });
}

QString BcaResponse::trimField(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes).trimmed();
}

// The approval code starts at 64 and the date follows it directly: 64 + 9 = 73 for QRIS, 64 + 6 =
// 70 for the rest.
int BcaResponse::dateOffset(const QString &transType)
{
    return isQrisType(transType) ? 73 : 70;
}

// Reads the type from the raw message, so that masking can find its offset without a parsed
// answer.
int BcaResponse::dateOffset(const QByteArray &message)
{
    return dateOffset(QString::fromLatin1(message.mid(1, 2)));
}

bool BcaResponse::parse(const QByteArray &m)
{
    // A short message is refused before any field is touched. The at() calls below need a valid
    // index, unlike mid(), so MinimumSize has to exceed the furthest of them, 73 + 96 = 169 in a
    // QRIS answer.
    if (m.size() < MinimumSize)
        return false;
    transType = trimField(m.mid(1, 2));
    amount = parseAmount(m.mid(3, 12));
    // Keeps the raw text, since parseAmount() alone would leave only a 0. This member and lastFlag
    // are set only when their condition holds, so parse into a fresh object.
    if (!isReadableAmount(m.mid(3, 12)))
        unreadableAmount = QString::fromLatin1(m.mid(3, 12));
    otherAmount = parseAmount(m.mid(15, 12));
    pan = trimField(m.mid(PanOffset, PanWidth));
    expiryDate = trimField(m.mid(46, 4));
    responseCode = trimField(m.mid(50, 2));
    if (responseCode.isEmpty() && transType == QLatin1String("17"))
        responseCode = QStringLiteral("00"); // an echo answer carries no code
    rrn = trimField(m.mid(52, 12));
    const bool qris = isQrisType(transType);
    approvalCode = trimField(m.mid(64, qris ? 9 : 6));
    // From here on all positions are relative to the date; a fixed offset would be right for only
    // one of the two layouts.
    const int i = dateOffset(transType);
    date = trimField(m.mid(i, 8));
    time = trimField(m.mid(i + 8, 6));
    merchantId = trimField(m.mid(i + 14, 15));
    terminalId = trimField(m.mid(i + 29, 8));
    offline = m.at(i + 37) == 'Y';
    cardholderName = trimField(m.mid(i + 38, 26));
    panCashierCard = trimField(m.mid(i + 64, CashierCardWidth));
    invoiceNumber = trimField(m.mid(i + 80, 6));
    batchNumber = trimField(m.mid(i + 86, 6));
    issuerId = trimField(m.mid(i + 92, 2));
    flag1 = m.at(i + 94);
    flag2 = m.at(i + 95);
    flag3 = m.at(i + 96);
    extraAmount = parseAmount(m.mid(i + 97, 12));
    // This flag is optional: it is read only if the message reaches index 191, or 194 for QRIS,
    // and otherwise lastFlag keeps its value.
    if (m.size() > i + 121)
        lastFlag = m.at(i + 121);
    return true;
}

EcrTransactionResult BcaResponse::toResult() const
{
    EcrTransactionResult r;
    // Only "00" counts as success. An echo answer without a code passes too, because parse() has
    // filled in "00". The unreadable amount text, the extra amount and the flags are not carried
    // over, so a caller that needs them must read them from the response.
    r.success = responseCode == QLatin1String("00");
    r.responseCode = responseCode;
    r.responseDescription = responseCodeDescription(responseCode);
    r.approvalCode = approvalCode;
    r.rrn = rrn;
    r.cardNumber = pan;
    r.cardholderName = cardholderName;
    r.merchantId = merchantId;
    r.terminalId = terminalId;
    r.invoiceNumber = invoiceNumber;
    r.batchNumber = batchNumber;
    r.issuerId = issuerId;
    r.issuerDescription = issuerIdDescription(issuerId);
    r.amount = amount;
    r.otherAmount = otherAmount;
    r.date = date;
    r.time = time;
    r.isOffline = offline;
    r.panCashierCard = panCashierCard;
    return r;
}

// --- tables and masking --------------------------------------------------------

QString responseCodeDescription(const QString &code)
{
    const auto it = codeTable().constFind(code);
    if (it != codeTable().cend())
        return *it;
    // An empty ISO text means the code is unknown there too, and the general declined text is used
    // instead.
    const QString iso = Iso8583::responseCodeDescription(code);
    return iso.isEmpty() ? Iso8583::declinedText(code) : iso;
}

QString issuerIdDescription(const QString &id)
{
    return issuerTable().value(id, QStringLiteral("Unknown (%1)").arg(id));
}

QString transactionTypeName(const QString &code)
{
    return typeTable().value(code, QStringLiteral("Unknown (%1)").arg(code));
}

QByteArray maskCardFields(const QByteArray &message)
{
    // Works on a copy, so the bytes to be sent or parsed stay intact. The input must be the bare
    // message without its frame, because the offsets count from its first byte.
    QByteArray out = message;
    CardFields::maskField(out, BcaResponse::PanOffset, BcaResponse::PanWidth);
    // In a request these bytes are spaces; in an answer the cashier-card number.
    CardFields::maskField(out, BcaResponse::cashierCardOffset(message), BcaResponse::CashierCardWidth);
    return out;
}

QByteArray maskWireCardFields(const QByteArray &bytes)
{
    QByteArray out = bytes;
    int loose = 0; // start of bytes not inside a recognised frame
    int i = 0;
    while (i + 3 <= out.size()) {
        // A frame is taken to be 0x02, two length bytes, the message and two closing bytes. The
        // loop condition guarantees that both length bytes are there. A 0x02 without a usable
        // length is skipped as an ordinary byte and stays in the loose range.
        const int length = out[i] == char(0x02) ? BcaProtocol::decodeBcdLength(out.mid(i + 1, 2)) : 0;
        if (length <= 0) {
            ++i;
            continue;
        }
        // Bytes between frames have no known layout, so digit runs are masked there instead of
        // fixed fields.
        CardFields::maskDigitRuns(out, loose, i);
        // In a frame cut short, mid() returns just the bytes present, and replacing message.size()
        // bytes keeps to those. The positions hold only while masking leaves the length unchanged.
        const QByteArray message = out.mid(i + 3, length);
        out.replace(i + 3, message.size(), maskCardFields(message));
        // For a length of 150 this moves on 155 bytes, past the header, the message and the two
        // closing bytes.
        i += 3 + length + 2;
        loose = i;
    }
    // Covers what follows the last frame, or the whole input when no frame was recognised.
    CardFields::maskDigitRuns(out, loose, int(out.size()));
    return out;
}

} // namespace EcrLib::Bca
