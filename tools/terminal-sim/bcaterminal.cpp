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
    m += BcaRequest::formatAmount(amount);
    m += BcaRequest::formatAmount(0);
    m += right(cardNumber, 19);
    m += "0000";
    m += right(responseCode, 2);
    m += right(rrn, 12);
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
    return BcaRequest::padRight(m, BcaResponse::MinimumSize, ' ');
}

void BcaTerminal::bytesReceived(const QByteArray &bytes)
{
    for (const char b : bytes) {
        if (m_rx.isEmpty()) {
            if (b == BcaProtocol::STX) {
                m_rx += b;
            } else {
                m_engine->simulator()->recordHandshake(b);
                onHandshake(b);
            }
            continue;
        }
        m_rx += b;
        if (m_rx.size() >= 3 && m_rx.size() >= BcaProtocol::decodeBcdLength(m_rx.mid(1, 2)) + 5) {
            const QByteArray frame = std::exchange(m_rx, QByteArray());
            m_engine->simulator()->recordFrame(frame);
            onFrame(frame);
        }
    }
}

void BcaTerminal::onFrame(const QByteArray &frame)
{
    bool ok = false;
    const QByteArray message = BcaProtocol().parseFrame(frame, &ok);
    if (!ok) {
        m_engine->write(QByteArray(1, BcaProtocol::NAK));
        return;
    }
    if (!m_active || m_accepted) {
        // A new request: whatever the last one still had planned is dropped.
        ++m_generation;
        m_active = true;
        m_accepted = false;
        m_framesSeen = 0;
        m_awaitingHandshake = false;
        m_toSend.clear();
        m_script = m_engine->simulator()->takeScript();
    }
    const int index = m_framesSeen++;
    if (index < m_script.handshakes.size()) {
        const int reply = m_script.handshakes[index];
        if (reply != RequestScript::Silence)
            m_engine->write(QByteArray(1, char(reply)));
        if (index == m_script.handshakes.size() - 1 && !m_script.acceptAfter)
            m_active = false;
        return;
    }
    m_engine->write(QByteArray(1, BcaProtocol::ACK));
    m_accepted = true;
    accept(message);
}

void BcaTerminal::accept(const QByteArray &message)
{
    const QString type = QString::fromLatin1(message.mid(1, 2)).trimmed();
    const qint64 amount = BcaResponse::parseAmount(message.mid(3, 12));
    const RequestScript &s = m_script;
    const bool charged = isCharge(type) && s.responseCode == QLatin1String("00") && s.answer != RequestScript::Answer::None;

    RequestRecord record;
    record.bank = QStringLiteral("BCA");
    record.type = type;
    record.typeName = EcrLib::Bca::transactionTypeName(type);
    record.amount = amount;
    record.responseCode = s.answer == RequestScript::Answer::None ? QStringLiteral("(no answer)") : s.responseCode;
    record.maskedCard = EcrLib::EcrLogger::maskCardNumber(s.cardNumber);
    record.charged = charged;
    m_engine->simulator()->recordRequest(record);

    if (s.answer != RequestScript::Answer::Send)
        return;

    const QDateTime now = QDateTime::currentDateTime();
    BcaAnswer answer;
    answer.transType = type;
    answer.amount = type == QLatin1String("32") ? 0 : amount;
    answer.responseCode = s.responseCode;
    answer.cardNumber = isCharge(type) || type == QLatin1String("08") ? s.cardNumber : QString();
    answer.cashierCardNumber = s.cashierCardNumber;
    answer.approvalCode = s.responseCode == QLatin1String("00") && type != QLatin1String("17")
                              ? (isQris(type) ? QStringLiteral("QR0012345") : QStringLiteral("A1B2C3"))
                              : QString();
    answer.date = now.toString(QStringLiteral("yyyyMMdd"));
    answer.time = now.toString(QStringLiteral("HHmmss"));
    answer.invoiceNumber = QString::number(++m_invoice);

    const BcaProtocol framer;
    m_toSend.clear();
    if (s.earlierAnswerAmount > 0) {
        BcaAnswer earlier = answer;
        earlier.transType = QStringLiteral("01");
        earlier.amount = s.earlierAnswerAmount;
        earlier.responseCode = QStringLiteral("00");
        earlier.approvalCode = QStringLiteral("E4R1Y0");
        earlier.invoiceNumber = QString::number(m_invoice - 1);
        m_toSend << framer.buildFrame(earlier.message());
    }
    m_toSend << framer.buildFrame(answer.message());
    const int generation = m_generation;
    m_engine->after(s.answerDelayMs, [this, generation] {
        if (generation == m_generation && !m_toSend.isEmpty())
            transmitNext();
    });
}

void BcaTerminal::transmitNext()
{
    const QByteArray frame = m_toSend.takeFirst();
    // The faults belong to this request's own answer, not to an earlier one sent first.
    transmit(frame, m_toSend.isEmpty());
}

void BcaTerminal::transmit(const QByteArray &frame, bool withFaults)
{
    m_sentFrame = frame;
    m_repeats = 0;
    QByteArray bytes = frame;
    const RequestScript &s = m_script;
    if (withFaults) {
        if (s.corruptCheckByte)
            bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x5A);
        if (s.truncateTo >= 0)
            bytes.truncate(s.truncateTo);
        bytes = s.garbageBefore + bytes + s.bytesAfter;
    }
    QList<QPair<int, QByteArray>> pieces;
    if (s.chunkSize > 0) {
        for (int i = 0; i < bytes.size(); i += s.chunkSize)
            pieces.append({i == 0 ? 0 : s.chunkGapMs, bytes.mid(i, s.chunkSize)});
    } else {
        pieces.append({0, bytes});
    }
    const int generation = m_generation;
    m_awaitingHandshake = true;
    m_engine->simulator()->recordAnswerSent();
    m_engine->sendPieces(pieces, [this, generation] { return generation == m_generation; });
}

void BcaTerminal::onHandshake(char byte)
{
    if (!m_awaitingHandshake)
        return;
    if (byte == BcaProtocol::ACK) {
        m_awaitingHandshake = false;
        if (!m_toSend.isEmpty()) {
            const int generation = m_generation;
            m_engine->after(m_script.answerDelayMs, [this, generation] {
                if (generation == m_generation && !m_toSend.isEmpty())
                    transmitNext();
            });
        }
        return;
    }
    if (byte == BcaProtocol::NAK) {
        if (!m_script.repeatAfterNak || ++m_repeats > 5) {
            m_awaitingHandshake = false;
            return;
        }
        // The repeat goes out whole and correct.
        const int generation = m_generation;
        m_engine->simulator()->recordAnswerSent();
        m_engine->sendPieces({{0, m_sentFrame}}, [this, generation] { return generation == m_generation; });
    }
}

} // namespace TerminalSim
