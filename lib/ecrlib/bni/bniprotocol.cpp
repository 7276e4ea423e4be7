/*
 * Frames a block, sends it until the terminal acknowledges, then collects and checks the answer
 * frame. sendWithHandshake() comes first and receiveWithHandshake() second, on the same object,
 * because the reader they share may already hold the first byte of the answer. A valid frame is
 * acknowledged and its block returned; a bad one is refused and awaited again until the repeats or
 * the time run out.
 */
#include "ecrlib/bni/bniprotocol.h"

#include "ecrlib/cardfields.h"
#include "ecrlib/ecrlogger.h"
#include "ecrlib/iecrtransport.h"

namespace EcrLib::Bni {

namespace {

const QByteArray Identifier("BNI");

QString hexByte(quint8 byte)
{
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0'));
}

QString dump(const QByteArray &bytes)
{
    // Masks before the conversion to hex; the TX, RX and discard traces all pass through here.
    return EcrLogger::hexDump(CardFields::maskBniWire(bytes));
}

} // namespace

BniProtocol::BniProtocol(QObject *parent) : QObject(parent) {}

void BniProtocol::trace(const QString &text) const
{
    // The signal is not const; the cast lets const methods such as parseFrame() trace.
    emit const_cast<BniProtocol *>(this)->protocolLog(QStringLiteral("BNI ") + text);
}

quint8 BniProtocol::calculateLrc(const QByteArray &bytes)
{
    // XOR of all bytes, 0 for none: "BNI" (0x42, 0x4E, 0x49) gives 0x45.
    quint8 lrc = 0;
    for (char b : bytes)
        lrc ^= quint8(b);
    return lrc;
}

QByteArray BniProtocol::buildFrame(const QByteArray &block) const
{
    QByteArray frame;
    frame.reserve(block.size() + 6);
    frame += STX;
    frame += Identifier;
    frame += block;
    frame += ETX;
    frame += char(calculateLrc(frame.mid(1)));
    return frame;
}

QByteArray BniProtocol::parseFrame(const QByteArray &frame, bool *ok) const
{
    if (ok)
        *ok = false;
    const int size = int(frame.size());
    // Six framing bytes and at least one block byte, so a valid frame never yields an empty block
    // and callers can take empty as failure.
    if (size < 7) {
        trace(QStringLiteral("frame too short: %1 bytes").arg(size));
        return QByteArray();
    }
    if (frame[0] != STX)
        return QByteArray();
    if (frame.mid(1, 3) != Identifier) {
        trace(QStringLiteral("identifier missing"));
        return QByteArray();
    }
    // Looked for at its position only, so a 0x03 inside the block does no harm.
    if (frame[size - 2] != ETX) {
        trace(QStringLiteral("ETX not found at expected position"));
        return QByteArray();
    }
    // In a 306-byte frame this covers bytes 1 to 304, ETX included; byte 305 is the check byte.
    const quint8 expected = calculateLrc(frame.mid(1, size - 2));
    if (expected != quint8(frame[size - 1])) {
        trace(QStringLiteral("LRC mismatch: expected 0x%1, got 0x%2")
                  .arg(hexByte(expected), hexByte(quint8(frame[size - 1]))));
        return QByteArray();
    }
    if (ok)
        *ok = true;
    return frame.mid(4, size - 6);
}

bool BniProtocol::sendWithHandshake(IEcrTransport *transport, const QByteArray &block)
{
    const QByteArray frame = buildFrame(block);
    trace(QStringLiteral("TX [%1 bytes]: %2").arg(frame.size()).arg(dump(frame)));
    // Has to happen before the send, or an old ACK still waiting could pass for the reply to this
    // frame.
    const QByteArray waiting = m_reader.readOffWaiting(transport);
    if (!waiting.isEmpty())
        trace(QStringLiteral("Discarded %1 waiting bytes: %2").arg(waiting.size()).arg(dump(waiting)));

    const QByteArray ack = sendUntilAcknowledged(transport, frame, m_maxRetries, m_ackTimeoutMs, true,
                                                 [this](const QString &text) { trace(text); });
    if (ack.isEmpty())
        return false;
    if (ack[0] == STX)
        m_reader.pending() = ack; // the answer has begun
    return true;
}

QByteArray BniProtocol::receiveWithHandshake(IEcrTransport *transport)
{
    return receiveWithHandshake(transport, QDeadlineTimer(m_responseTimeoutMs));
}

QByteArray BniProtocol::receiveWithHandshake(IEcrTransport *transport, const QDeadlineTimer &deadline)
{
    int naks = 0;
    for (;;) {
        QByteArray buffer = m_reader.huntStx(transport, deadline, HuntWaitMs);
        if (buffer.isEmpty()) {
            trace(QStringLiteral("response timeout"));
            return QByteArray();
        }
        // No length on the wire: a whole answer is 306 bytes or more; a shorter
        // one is known only when the time is up.
        while (buffer.size() < AnswerFrameSize && buffer.size() <= MaxAnswerBytes
               && (m_reader.hasPending() || !deadline.hasExpired()))
            buffer += m_reader.takeBurst(transport, qMin(LinkReader::remainingMs(deadline), BurstWaitMs));
        trace(QStringLiteral("RX [%1 bytes]: %2").arg(buffer.size()).arg(dump(buffer)));

        bool ok = false;
        QByteArray block;
        if (buffer.size() > MaxAnswerBytes)
            trace(QStringLiteral("answer too long: %1 bytes").arg(buffer.size()));
        else
            block = parseFrame(buffer, &ok);
        if (ok) {
            // Sent only once the check byte has matched.
            transport->sendRaw(QByteArray(1, ACK));
            trace(QStringLiteral("ACK sent"));
            return block;
        }
        transport->sendRaw(QByteArray(1, NAK));
        trace(QStringLiteral("NAK sent - invalid frame"));
        // Leftovers of the bad frame must not be taken for the start of the repeat.
        m_reader.pending().clear();
        // With 3 retries the fourth bad answer ends the wait; it is still answered with a NAK.
        if (++naks > m_maxRetries || deadline.hasExpired())
            return QByteArray();
        trace(QStringLiteral("waiting for the repeated answer (%1/%2)").arg(naks).arg(m_maxRetries));
    }
}

} // namespace EcrLib::Bni
