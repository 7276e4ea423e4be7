#include "ecrlib/linkreader.h"

#include "ecrlib/iecrtransport.h"

namespace EcrLib {

QByteArray LinkReader::readOffWaiting(IEcrTransport *transport)
{
    QByteArray waiting = std::exchange(m_pending, QByteArray());
    // Only what has already arrived: a zero wait, bounded by the burst cap.
    while (waiting.size() < IEcrTransport::MaxBurstBytes) {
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
    while (!m_pending.isEmpty() || !deadline.hasExpired()) {
        const QByteArray byte = takeByte(transport, qMin(remainingMs(deadline), huntWaitMs));
        if (!byte.isEmpty() && byte[0] == STX)
            return byte;
    }
    return QByteArray();
}

} // namespace EcrLib
