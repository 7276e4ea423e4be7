/*
 * Serves bytes kept from earlier reads ahead of the transport and runs the send-and-acknowledge
 * handshake. The two meet when an STX stands in for the ACK: sendUntilAcknowledged returns it but
 * has no access to a LinkReader, so the caller must put it into pending() or the answer loses its
 * first byte.
 */
#include "ecrlib/linkreader.h"

#include "ecrlib/iecrtransport.h"

namespace EcrLib {

QByteArray LinkReader::readOffWaiting(IEcrTransport *transport)
{
    QByteArray waiting = std::exchange(m_pending, QByteArray());
    // Only what has already arrived: a zero wait, bounded by the burst cap.
    while (waiting.size() < IEcrTransport::MaxBurstBytes) {
        // The cap is tested before each read, so the result can pass it by up to one burst.
        const QByteArray more = transport->readRaw(0);
        if (more.isEmpty())
            break;
        waiting += more;
    }
    return waiting;
}

QByteArray LinkReader::takeByte(IEcrTransport *transport, int timeoutMs)
{
    if (!m_pending.isEmpty()) {
        const QByteArray byte = m_pending.left(1);
        m_pending.remove(0, 1);
        return byte;
    }
    return transport->readByte(timeoutMs);
}

QByteArray LinkReader::takeBurst(IEcrTransport *transport, int timeoutMs)
{
    if (!m_pending.isEmpty())
        return std::exchange(m_pending, QByteArray());
    return transport->readRaw(timeoutMs);
}

QByteArray LinkReader::huntStx(IEcrTransport *transport, const QDeadlineTimer &deadline, int huntWaitMs)
{
    // Kept bytes are searched even after the deadline, as they cost no waiting.
    while (!m_pending.isEmpty() || !deadline.hasExpired()) {
        // The shorter limit wins: with 80 ms left and a huntWaitMs of 200, the read waits 80 ms at
        // most.
        const QByteArray byte = takeByte(transport, qMin(remainingMs(deadline), huntWaitMs));
        if (!byte.isEmpty() && byte[0] == STX)
            return byte;
    }
    return QByteArray();
}

QByteArray sendUntilAcknowledged(IEcrTransport *transport, const QByteArray &frame, int maxRetries, int ackTimeoutMs,
                                 bool stxIsAck, const std::function<void(const QString &)> &trace)
{
    constexpr char ACK = 0x06;
    constexpr char NAK = 0x15;
    // Attempt 0 is the first send, so a maxRetries of 3 allows four writes.
    for (int attempt = 0; attempt <= maxRetries; ++attempt) {
        if (attempt > 0)
            trace(QStringLiteral("Retry %1/%2").arg(attempt).arg(maxRetries));
        if (!transport->sendRaw(frame))
            continue;
        // Read straight from the transport, so bytes kept in a LinkReader cannot pass for the
        // acknowledgement.
        const QByteArray reply = transport->readByte(ackTimeoutMs);
        if (reply.isEmpty()) {
            trace(QStringLiteral("ACK timeout"));
            continue;
        }
        const char byte = reply[0];
        if (byte == ACK) {
            trace(QStringLiteral("ACK received"));
            return reply;
        }
        if (byte == NAK) {
            trace(QStringLiteral("NAK received"));
            continue;
        }
        // Without stxIsAck an unexpected byte, an STX included, leads to the next try.
        if (!stxIsAck)
            continue;
        if (byte == LinkReader::STX) {
            trace(QStringLiteral("STX received (firmware skipped ACK — treating as implicit ACK)"));
            return reply;
        }
        trace(QStringLiteral("unexpected handshake byte: 0x%1").arg(quint8(byte), 2, 16, QLatin1Char('0')));
    }
    trace(QStringLiteral("send failed after retries"));
    return QByteArray();
}

} // namespace EcrLib
