/*
 * Plays the terminal side of a BCA exchange. plan() takes type and amount from a request, fills a
 * BcaAnswer from the script, and returns framed bytes with a record of the request. message()
 * writes the fields one after another at fixed widths, so changing one width moves everything
 * behind it.
 */
#include "terminal-sim/bcaterminal.h"

#include "ecrlib/bca/bcamessage.h"
#include "ecrlib/bca/bcaprotocol.h"
#include "ecrlib/ecrlogger.h"

#include <QDateTime>

using EcrLib::Bca::BcaProtocol;
using EcrLib::Bca::BcaRequest;
using EcrLib::Bca::BcaResponse;

namespace TerminalSim {

namespace {

QByteArray right(const QString &text, int width)
{
    return BcaRequest::padRight(text.toLatin1(), width, ' ');
}

bool isQris(const QString &type)
{
    return type == QLatin1String("31") || type == QLatin1String("32") || type == QLatin1String("35");
}

bool isCharge(const QString &type)
{
    return type == QLatin1String("01") || type == QLatin1String("13") || type == QLatin1String("31");
}

} // namespace

QByteArray BcaAnswer::message() const
{
    const bool qris = isQris(transType);
    QByteArray m;
    m += char(0x03);
    m += right(transType, 2);
    // A scripted amount goes out as it stands, number or not, but padded and cut to 12 bytes so
    // the later fields keep their places.
    m += amountField.isEmpty() ? BcaRequest::formatAmount(amount) : BcaRequest::padRight(amountField, 12, ' ').left(12);
    m += BcaRequest::formatAmount(0);
    m += right(cardNumber, 19);
    m += "0000";
    m += right(responseCode, 2);
    m += right(rrn, 12);
    // For the QRIS types the field is three bytes wider, and everything from the date on starts
    // three bytes later.
    m += right(approvalCode, qris ? 9 : 6);
    m += right(date, 8);
    m += right(time, 6);
    m += right(merchantId, 15);
    m += right(terminalId, 8);
    m += 'N';
    m += right(cardholderName, 26);
    m += right(cashierCardNumber, 16);
    m += BcaRequest::padLeft(invoiceNumber.toLatin1(), 6, '0');
    m += BcaRequest::padLeft(batchNumber.toLatin1(), 6, '0');
    m += right(issuerId, 2);
    m += "NNN";
    m += BcaRequest::formatAmount(0);
    m += QByteArray(12, '0');
    m += 'N';
    // With 12-byte amounts the fields come to 192 bytes, or 195 for QRIS; blanks fill the rest.
    return BcaRequest::padRight(m, BcaResponse::MinimumSize, ' ');
}

int BcaTerminal::frameLength(const QByteArray &rx) const
{
    // The two bytes after the first give the message length in BCD. A message of 150 bytes makes a
    // frame of 155; 0 says the length has not arrived yet.
    return rx.size() >= 3 ? BcaProtocol::decodeBcdLength(rx.mid(1, 2)) + 5 : 0;
}

QByteArray BcaTerminal::unframe(const QByteArray &frame, bool *ok) const
{
    return BcaProtocol().parseFrame(frame, ok);
}

PlannedAnswer BcaTerminal::plan(const QByteArray &message, const RequestScript &s)
{
    const QString type = QString::fromLatin1(message.mid(1, 2)).trimmed();
    const qint64 amount = BcaResponse::parseAmount(message.mid(3, 12));

    PlannedAnswer planned;
    planned.chargeable = isCharge(type);
    RequestRecord &record = planned.record;
    record.bank = QStringLiteral("BCA");
    record.type = type;
    record.typeName = EcrLib::Bca::transactionTypeName(type);
    record.amount = amount;
    record.responseCode = s.responseCode;
    record.maskedCard = EcrLib::EcrLogger::maskCardNumber(s.cardNumber);

    const QDateTime now = QDateTime::currentDateTime();
    BcaAnswer answer;
    answer.transType = type;
    // Type 32 is answered with amount 0, while the record keeps the amount from the request.
    answer.amount = type == QLatin1String("32") ? 0 : amount;
    answer.amountField = s.amountField;
    answer.responseCode = s.responseCode;
    answer.cardNumber = isCharge(type) || type == QLatin1String("08") ? s.cardNumber : QString();
    answer.cashierCardNumber = s.cashierCardNumber;
    // Only an approved answer has a code, and type 17 has none even then. The QRIS code has nine
    // characters to fill its wider field.
    answer.approvalCode = s.responseCode == QLatin1String("00") && type != QLatin1String("17")
                              ? (isQris(type) ? QStringLiteral("QR0012345") : QStringLiteral("A1B2C3"))
                              : QString();
    answer.date = now.toString(QStringLiteral("yyyyMMdd"));
    answer.time = now.toString(QStringLiteral("HHmmss"));
    const int invoice = nextInvoice();
    answer.invoiceNumber = QString::number(invoice);

    const BcaProtocol framer;
    // The copy becomes an approved type 01 answer with the previous invoice number, like one left
    // over from the sale before. The scripted amount text is cleared, or it would replace
    // earlierAnswerAmount.
    if (s.earlierAnswerAmount > 0) {
        BcaAnswer earlier = answer;
        earlier.transType = QStringLiteral("01");
        earlier.amount = s.earlierAnswerAmount;
        earlier.amountField.clear();
        earlier.responseCode = QStringLiteral("00");
        earlier.approvalCode = QStringLiteral("E4R1Y0");
        earlier.invoiceNumber = QString::number(invoice - 1);
        planned.earlierFrame = framer.buildFrame(earlier.message());
    }
    const QByteArray answerMessage = answer.message();
    // The cut is made before framing, so the frame is built around the short message. A blockSize
    // beyond the message length changes nothing.
    planned.frame = framer.buildFrame(s.blockSize > 0 ? answerMessage.left(s.blockSize) : answerMessage);
    return planned;
}

} // namespace TerminalSim
