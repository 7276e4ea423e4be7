/*
 * Carries out one request and answer exchange over a blocking link. sendWithHandshake() frames the
 * request and waits for its acknowledgement, then receiveWithHandshake() collects the answer,
 * checks it through parseFrame() and replies ACK or NAK. Both halves share m_reader, where bytes
 * that came too early or past an answer's end wait for the next read. Byte dumps go through
 * CardFields::maskWire() before they are traced.
 */
#include "ecrlib/commandframeprotocol.h"

#include "ecrlib/cardfields.h"
#include "ecrlib/ecrlogger.h"
#include "ecrlib/iecrtransport.h"

namespace EcrLib {

namespace {

QString hexByte(quint8 byte)
{
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0'));
}

} // namespace

CommandFrameProtocol::CommandFrameProtocol(const QString &bank, StxAsAck stxAsAck, QObject *parent)
    : QObject(parent), m_bank(bank), m_stxAsAck(stxAsAck)
{
}

void CommandFrameProtocol::trace(const QString &text) const
{
    // The signal is not const, but const methods such as parseFrame() trace too.
    emit const_cast<CommandFrameProtocol *>(this)->protocolLog(tagged(text));
}

quint8 CommandFrameProtocol::calculateCrc(const QByteArray &bytes)
{
    quint8 crc = 0;
    for (char b : bytes)
        crc ^= quint8(b);
    return crc;
}

QByteArray CommandFrameProtocol::buildFrame(char type, char subType, const QByteArray &data) const
{
    QByteArray frame;
    frame.reserve(data.size() + 6);
    frame += STX;
    frame += SOH;
    frame += type;
    frame += subType;
    frame += data;
    frame += ETX;
    // The check byte covers SOH up to and including ETX. For type ';', sub-type '0' and no data
    // that is 01 ^ 3B ^ 30 ^ 03 = 09, so the frame is 02 01 3B 30 03 09.
    frame += char(calculateCrc(frame.mid(1)));
    return frame;
}

QByteArray CommandFrameProtocol::parseFrame(const QByteArray &frame, char *type, char *subType, bool *ok) const
{
    if (ok)
        *ok = false;
    const int size = int(frame.size());
    // Even a frame without data has 6 bytes: STX, SOH, type, sub-type, ETX and the check byte.
    if (size <= 5) {
        trace(QStringLiteral("frame too short: %1 bytes").arg(size));
        return QByteArray();
    }
    if (frame[0] != STX)
        return QByteArray();
    // The second-last byte is tried first because the check byte may itself be 0x03, and a search
    // from the end would then take it for the ETX. The search serves frames with trailing bytes or
    // no check byte.
    int etx = size - 2;
    if (frame[etx] != ETX) {
        etx = int(frame.lastIndexOf(ETX));
        // Offsets 0 to 3 belong to the header, so an ETX value there cannot end the data.
        if (etx <= 3) {
            trace(QStringLiteral("ETX not found"));
            return QByteArray();
        }
    }
    const quint8 expected = calculateCrc(frame.mid(1, etx));
    // A frame ending at its ETX lacks the check byte: it counts as 0x00.
    const quint8 received = etx + 1 < size ? quint8(frame[etx + 1]) : 0;
    if (expected != received) {
        trace(QStringLiteral("CRC mismatch: expected 0x%1, got 0x%2").arg(hexByte(expected), hexByte(received)));
        return QByteArray();
    }
    if (type)
        *type = frame[2];
    if (subType)
        *subType = frame[3];
    if (ok)
        *ok = true;
    // May be empty for a valid frame, so only ok tells that apart from a failure.
    return frame.mid(4, etx - 4);
}

void CommandFrameProtocol::discardWaiting(IEcrTransport *transport)
{
    const QByteArray waiting = m_reader.readOffWaiting(transport);
    if (!waiting.isEmpty())
        trace(QStringLiteral("Discarded %1 waiting bytes: %2")
                  .arg(waiting.size())
                  .arg(EcrLogger::hexDump(CardFields::maskWire(m_bank, waiting))));
}

bool CommandFrameProtocol::sendWithHandshake(IEcrTransport *transport, char type, char subType,
                                             const QByteArray &data)
{
    const QByteArray frame = buildFrame(type, subType, data);
    m_implicitAck = false;
    discardWaiting(transport);
    trace(QStringLiteral("TX [%1 bytes]: %2")
              .arg(frame.size())
              .arg(EcrLogger::hexDump(CardFields::maskWire(m_bank, frame))));

    const QByteArray ack = sendUntilAcknowledged(transport, frame, m_maxRetries, m_ackTimeoutMs,
                                                 m_stxAsAck == StxAsAck::Implicit,
                                                 [this](const QString &text) { trace(text); });
    if (ack.isEmpty())
        return false;
    if (ack[0] == STX) {
        // Everything read with the STX goes back to the reader, so that the next receive finds the
        // answer from its first byte.
        m_reader.pending() = ack; // the answer has begun
        m_implicitAck = true;
    }
    return true;
}

QByteArray CommandFrameProtocol::receiveWithHandshake(IEcrTransport *transport, char *type, char *subType)
{
    return receiveWithHandshake(transport, QDeadlineTimer(m_responseTimeoutMs), type, subType);
}

QByteArray CommandFrameProtocol::receiveWithHandshake(IEcrTransport *transport, const QDeadlineTimer &deadline,
                                                      char *type, char *subType)
{
    int naks = 0;
    for (;;) {
        // Hunt for the start of the answer; anything before STX is noise.
        QByteArray buffer = m_reader.huntStx(transport, deadline, HuntWaitMs);
        if (buffer.isEmpty()) {
            trace(QStringLiteral("response timeout"));
            return QByteArray();
        }

        // Complete once an ETX at offset 4 or later has its check byte after it.
        int end = -1; // offset of the check byte
        // Kept across bursts so that bytes already checked are not scanned again. The scan stops
        // before the last byte: an ETX there is looked at again once its check byte has arrived.
        int searched = 4;
        const auto findEnd = [&] {
            for (; searched + 1 < buffer.size(); ++searched) {
                if (buffer[searched] == ETX)
                    return searched + 1;
            }
            return -1;
        };
        // Bytes already read are still used after the deadline; only waiting for new ones ends
        // with it.
        while (end < 0 && buffer.size() <= MaxAnswerBytes && (m_reader.hasPending() || !deadline.hasExpired())) {
            buffer += m_reader.takeBurst(transport, qMin(LinkReader::remainingMs(deadline), BurstWaitMs));
            end = findEnd();
        }
        if (end >= 0) {
            // Whatever followed belongs to a later answer of this exchange.
            m_reader.pending().prepend(buffer.mid(end + 1));
            buffer.truncate(end + 1);
        }

        trace(QStringLiteral("RX [%1 bytes]: %2")
                  .arg(buffer.size())
                  .arg(EcrLogger::hexDump(CardFields::maskWire(m_bank, buffer))));
        // An answer without an end gets no NAK, so no repeat is asked for and the receive ends
        // here.
        if (end < 0) {
            trace(QStringLiteral("incomplete response"));
            return QByteArray();
        }

        bool ok = false;
        char answerType = 0;
        char answerSubType = 0;
        const QByteArray data = parseFrame(buffer, &answerType, &answerSubType, &ok);
        if (ok) {
            transport->sendRaw(QByteArray(1, ACK));
            trace(QStringLiteral("ACK sent"));
            if (type)
                *type = answerType;
            if (subType)
                *subType = answerSubType;
            return data;
        }
        transport->sendRaw(QByteArray(1, NAK));
        trace(QStringLiteral("NAK sent"));
        // What followed the bad frame came before our NAK: not the repeat.
        m_reader.pending().clear();
        // With m_maxRetries at 3, three bad answers are each followed by another wait and the
        // fourth ends the receive. The NAK has gone out in either case.
        if (++naks > m_maxRetries || deadline.hasExpired())
            return QByteArray();
        trace(QStringLiteral("waiting for the repeated answer (%1/%2)").arg(naks).arg(m_maxRetries));
    }
}

} // namespace EcrLib
