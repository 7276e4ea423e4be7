#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <functional>

namespace EcrLib {

class IEcrTransport;

// The reading side the BNI and command-frame links share: bytes kept from an
// earlier read (an STX taken as the acknowledgement, or bytes past the end of
// an answer) are served before the transport is read again.
class LinkReader
{
public:
    static constexpr char STX = 0x02;

    QByteArray &pending() { return m_pending; }
    bool hasPending() const { return !m_pending.isEmpty(); }

    // Everything already waiting (kept bytes and what the transport holds),
    // without waiting for more: read off before a request goes out.
    QByteArray readOffWaiting(IEcrTransport *transport);
    QByteArray takeByte(IEcrTransport *transport, int timeoutMs);
    QByteArray takeBurst(IEcrTransport *transport, int timeoutMs);
    // Drops bytes up to the first STX (kept bytes first, then reads of at most
    // huntWaitMs each until the deadline); the STX, or empty when none came.
    QByteArray huntStx(IEcrTransport *transport, const QDeadlineTimer &deadline, int huntWaitMs);

    static int remainingMs(const QDeadlineTimer &deadline)
    {
        return int(qMax<qint64>(0, deadline.remainingTime()));
    }

private:
    QByteArray m_pending;
};

// The send step the BNI and command-frame links share: writes `frame` up to
// 1 + maxRetries times until the terminal acknowledges and returns the
// acknowledging byte (ACK, or with stxIsAck an STX: the start of the answer),
// empty when every try failed. A failed write goes on to the next try
// silently; other bytes are traced only where an STX may acknowledge. Trace
// lines come without the bank tag ("ACK received", "Retry 1/3").
QByteArray sendUntilAcknowledged(IEcrTransport *transport, const QByteArray &frame, int maxRetries, int ackTimeoutMs,
                                 bool stxIsAck, const std::function<void(const QString &)> &trace);

} // namespace EcrLib
