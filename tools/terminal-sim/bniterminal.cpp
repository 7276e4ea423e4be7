/*
 * Plays the terminal side of a BNI exchange. plan() reads a one-byte type and an amount from the
 * request, combines them with the script in a BniAnswer, and frames what block() lays out in
 * fixed-width fields. Requests have no length on the wire, so their end is found by a constant
 * size alone.
 */
#include "terminal-sim/bniterminal.h"

#include "ecrlib/bni/bnimessage.h"
#include "ecrlib/bni/bniprotocol.h"
#include "ecrlib/ecrlogger.h"

#include <QDateTime>

using EcrLib::Bni::BniProtocol;
using EcrLib::Bni::BniRequest;
using EcrLib::Bni::BniResponse;

namespace TerminalSim {

namespace {

QByteArray right(const QString &text, int width)
{
    return BniRequest::padRightStr(text.toLatin1(), width, ' ');
}

QByteArray hundredths(qint64 amount)
{
    // Amounts are held in whole units and sent in hundredths: 15000 goes out as 1500000 in a
    // 12-wide field.
    return BniRequest::padLeftNumeric(amount * 100, 12);
}

bool isCharge(quint8 type)
{
    return type == 1 || type == 3 || type == 8 || type == 14 || type == 15 || type == 16 || type == 18
           || type == 20;
}

bool carriesCard(quint8 type)
{
    // Together these are types 1 to 6. For other types both the answer and the record go without a
    // card number.
    return type == 1 || type == 2 || (type >= 3 && type <= 6);
}

} // namespace

QByteArray BniAnswer::block(int size) const
{
    QByteArray b;
    b += char(transactionType);
    b += right(terminalId, 8);
    b += right(merchantId, 15);
    b += right(batchNumber, 6);
    b += right(issuer, 15);
    // Empty fields still take their width in blanks; leaving one out would shift all that follow.
    b += right(QString(), 6);
    b += right(invoiceNumber, 6);
    b += ' ';
    // The last argument also cuts longer text, so a scripted amount always takes exactly 12 bytes.
    b += amountField.isEmpty() ? hundredths(amount) : amountField.leftJustified(12, ' ', true);
    b += hundredths(0);
    b += right(cardNumber, 19);
    b += right(cardholderName, 26);
    b += right(date, 6);
    b += right(time, 6);
    b += right(approvalCode, 6);
    b += right(responseCode, 2);
    b += right(rrn, 12);
    b += right(QString(), 16);
    b += hundredths(0);
    b += right(QString(), 19);
    b += right(QString(), 6);
    b += right(QString(), 10);
    b += hundredths(0);
    b += hundredths(0);
    // The fields add up to 246 bytes, so a default block of 300 ends in 54 blanks.
    return BniRequest::padRightStr(b, size, ' ');
}

// Gives the same total however few bytes have arrived, so a frame is complete only once that many
// are there.
int BniTerminal::frameLength(const QByteArray &rx) const
{
    // Requests are always 206 bytes; no length on the wire and the block may hold 0x03.
    Q_UNUSED(rx)
    return BniRequest::BlockSize + 6;
}

QByteArray BniTerminal::unframe(const QByteArray &frame, bool *ok) const
{
    BniProtocol framer;
    return framer.parseFrame(frame, ok);
}

PlannedAnswer BniTerminal::plan(const QByteArray &message, const RequestScript &s)
{
    // An empty message becomes type 0, which is neither a charge nor a type with a card.
    const auto type = quint8(message.isEmpty() ? 0 : message[0]);
    const qint64 amount = BniResponse::parseAmount(message.mid(1, 12));

    PlannedAnswer planned;
    planned.chargeable = isCharge(type);
    RequestRecord &record = planned.record;
    record.bank = QStringLiteral("BNI");
    record.type = QString::number(type);
    record.typeName = EcrLib::Bni::transactionTypeName(type);
    record.amount = amount;
    record.responseCode = s.responseCode;
    record.maskedCard = carriesCard(type) ? EcrLib::EcrLogger::maskCardNumber(s.cardNumber) : QString();

    const QDateTime now = QDateTime::currentDateTime();
    BniAnswer answer;
    answer.transactionType = type;
    answer.amount = amount;
    answer.amountField = s.amountField;
    answer.responseCode = s.responseCode;
    answer.cardNumber = carriesCard(type) ? s.cardNumber : QString();
    // Declined answers and type 17 leave the approval field blank.
    answer.approvalCode = s.responseCode == QLatin1String("00") && type != 17 ? QStringLiteral("A1B2C3") : QString();
    answer.date = now.toString(QStringLiteral("yyMMdd"));
    answer.time = now.toString(QStringLiteral("HHmmss"));
    const int invoice = nextInvoice();
    // Filled with zeros on the left, so invoice 42 is sent as "000042".
    answer.invoiceNumber = QString::number(invoice).rightJustified(6, QLatin1Char('0'));

    const BniProtocol framer;
    // This stands for the answer to the sale before, with an invoice number one lower. It is
    // always type 1, so the card is set again from the script, as the current type may have left
    // it empty. It keeps the default size; a scripted blockSize applies only to the current
    // answer.
    if (s.earlierAnswerAmount > 0) {
        BniAnswer earlier = answer;
        earlier.transactionType = 1;
        earlier.amount = s.earlierAnswerAmount;
        earlier.amountField.clear();
        earlier.responseCode = QStringLiteral("00");
        earlier.approvalCode = QStringLiteral("E4R1Y0");
        earlier.cardNumber = s.cardNumber;
        earlier.invoiceNumber = QString::number(invoice - 1).rightJustified(6, QLatin1Char('0'));
        planned.earlierFrame = framer.buildFrame(earlier.block());
    }
    planned.frame = framer.buildFrame(answer.block(s.blockSize > 0 ? s.blockSize : BniResponse::MinimumSize));
    return planned;
}

} // namespace TerminalSim
