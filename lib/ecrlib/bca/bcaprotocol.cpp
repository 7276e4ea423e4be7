/*
 * Wraps a message in the frame sent to the terminal and checks the frames that come back. A send
 * clears the last capture, throws away bytes already waiting, then repeats the frame until an ACK
 * arrives or the attempts run out. A receive hunts for STX, gathers as many bytes as the length
 * field declares, has parseFrame() check them and answers ACK or NAK. Both directions read through
 * takeByte() and takeBurst(), which use up m_pending before touching the transport, so bytes read
 * beyond one frame are not lost to the next read.
 */
#include "ecrlib/bca/bcaprotocol.h"

#include "ecrlib/bca/bcamessage.h"
#include "ecrlib/ecrlogger.h"
#include "ecrlib/iecrtransport.h"

namespace EcrLib::Bca {

namespace {

QString hexByte(char byte)
{
    return QString::fromLatin1(QByteArray(1, byte).toHex());
}

// Masks card numbers before the hex dump, so traces built from frames or discarded bytes do not
// carry them in full.
QString dump(const QByteArray &bytes)
{
    return EcrLogger::hexDump(maskWireCardFields(bytes));
}

int remainingMs(const QDeadlineTimer &deadline)
{
    return int(qMax<qint64>(0, deadline.remainingTime()));
}

} // namespace

BcaProtocol::BcaProtocol(QObject *parent) : QObject(parent) {}

// Signals are non-const members, so the cast lets const methods such as parseFrame() report what
// they reject.
void BcaProtocol::trace(const QString &text) const
{
    emit const_cast<BcaProtocol *>(this)->protocolLog(text);
}

quint8 BcaProtocol::calculateLrc(const QByteArray &bytes)
{
    quint8 lrc = 0;
    for (char b : bytes)
        lrc ^= quint8(b);
    return lrc;
}

// Packs two decimal digits into each byte, high digit first: 150 becomes 0x01 0x50. Only four
// digits fit, so the length is reduced modulo 10000.
QByteArray BcaProtocol::encodeBcdLength(int n)
{
    n = qAbs(n) % 10000;
    QByteArray bcd(2, '\0');
    bcd[0] = char(((n / 1000) << 4) | ((n / 100) % 10));
    bcd[1] = char((((n / 10) % 10) << 4) | (n % 10));
    return bcd;
}

int BcaProtocol::decodeBcdLength(const QByteArray &bytes)
{
    if (bytes.size() < 2)
        return -1;
    const auto hi = quint8(bytes[0]);
    const auto lo = quint8(bytes[1]);
    return (hi >> 4) * 1000 + (hi & 0x0F) * 100 + (lo >> 4) * 10 + (lo & 0x0F);
}

QByteArray BcaProtocol::buildFrame(const QByteArray &message) const
{
    QByteArray frame;
    frame.reserve(message.size() + 5);
    frame += STX;
    frame += encodeBcdLength(int(message.size()));
    frame += message;
    frame += ETX;
    // ETX is already appended here, so the check byte covers the length, the message and ETX;
    // mid(1) leaves out STX.
    frame += char(calculateLrc(frame.mid(1)));
    return frame;
}

// Positions follow from the length: for 150 the message fills bytes 3 to 152, ETX is at 153 and
// the check byte at 154. Bytes after that are ignored. An empty return means failure, as a zero
// length is rejected.
QByteArray BcaProtocol::parseFrame(const QByteArray &frame, bool *ok) const
{
    const auto fail = [this, ok](const QString &text) {
        trace(text);
        if (ok)
            *ok = false;
        return QByteArray();
    };
    // Six bytes is a one-byte message plus the five framing bytes; the size test also protects the
    // fixed indexes read next.
    if (frame.size() < 6)
        return fail(QStringLiteral("Frame too short: %1 bytes").arg(frame.size()));
    if (frame[0] != STX)
        return fail(QStringLiteral("Invalid STX: 0x%1").arg(hexByte(frame[0])));
    const int length = decodeBcdLength(frame.mid(1, 2));
    if (length == 0)
        return fail(QStringLiteral("Invalid BCD length"));
    if (frame.size() < length + 5)
        return fail(QStringLiteral("Frame incomplete: have %1, need %2").arg(frame.size()).arg(length + 5));
    if (frame[length + 3] != ETX)
        return fail(QStringLiteral("Invalid ETX at position %1: 0x%2")
                        .arg(length + 3)
                        .arg(hexByte(frame[length + 3])));
    const quint8 expected = calculateLrc(frame.mid(1, length + 3));
    if (expected != quint8(frame[length + 4]))
        return fail(QStringLiteral("LRC mismatch: expected 0x%1, got 0x%2")
                        .arg(hexByte(char(expected)), hexByte(frame[length + 4])));
    if (ok)
        *ok = true;
    return frame.mid(3, length);
}

// Leaves m_pending alone, since that is unread input and not part of the record of the last
// exchange.
void BcaProtocol::resetCapture()
{
    m_wireRequest.clear();
    m_wireResponse.clear();
    m_ackFromEdc = 0;
    m_ackFromEcr = 0;
}

void BcaProtocol::discardWaiting(IEcrTransport *transport)
{
    QByteArray waiting = m_pending;
    m_pending.clear();
    // Only what has already arrived: a zero wait, bounded by the burst cap.
    while (waiting.size() < IEcrTransport::MaxBurstBytes) {
        const QByteArray more = transport->readRaw(0);
        if (more.isEmpty())
            break;
        waiting += more;
    }
    if (!waiting.isEmpty())
        trace(QStringLiteral("Discarded %1 waiting bytes: %2").arg(waiting.size()).arg(dump(waiting)));
}

QByteArray BcaProtocol::takeByte(IEcrTransport *transport, int timeoutMs)
{
    if (!m_pending.isEmpty()) {
        const QByteArray byte = m_pending.left(1);
        m_pending.remove(0, 1);
        return byte;
    }
    return transport->readByte(timeoutMs);
}

// Hands over everything pending at once, so the caller may get more than it needs and has to put
// the surplus back.
QByteArray BcaProtocol::takeBurst(IEcrTransport *transport, int timeoutMs)
{
    if (!m_pending.isEmpty())
        return std::exchange(m_pending, QByteArray());
    return transport->readRaw(timeoutMs);
}

bool BcaProtocol::sendWithHandshake(IEcrTransport *transport, const QByteArray &message)
{
    const QByteArray frame = buildFrame(message);
    resetCapture();
    m_wireRequest = frame;
    // Done once, before the first attempt; repeating it between attempts could throw away a late
    // ACK.
    discardWaiting(transport);
    trace(QStringLiteral("TX Frame [%1 bytes]: %2").arg(frame.size()).arg(dump(frame)));

    // The first send is not a retry: with maxRetries at 3 the frame goes out up to four times. A
    // failed write, a timeout, a NAK and an unexpected byte each use up one attempt.
    for (int attempt = 0; attempt <= m_maxRetries; ++attempt) {
        if (attempt > 0)
            trace(QStringLiteral("Retry %1/%2").arg(attempt).arg(m_maxRetries));
        if (!transport->sendRaw(frame)) {
            trace(QStringLiteral("Send failed"));
            continue;
        }
        const QByteArray reply = takeByte(transport, m_ackTimeoutMs);
        if (reply.isEmpty()) {
            trace(QStringLiteral("ACK/NAK timeout (%1ms)").arg(m_ackTimeoutMs));
            continue;
        }
        // Stored before it is judged, so after a failure the capture still shows the last byte the
        // terminal replied with.
        m_ackFromEdc = quint8(reply[0]);
        if (reply[0] == ACK) {
            trace(QStringLiteral("ACK received"));
            return true;
        }
        if (reply[0] == NAK)
            trace(QStringLiteral("NAK received - retransmitting"));
        else
            trace(QStringLiteral("Unexpected byte: 0x%1").arg(hexByte(reply[0])));
    }
    trace(QStringLiteral("Send failed after %1 retries").arg(m_maxRetries));
    return false;
}

QByteArray BcaProtocol::receiveWithHandshake(IEcrTransport *transport)
{
    return receiveWithHandshake(transport, QDeadlineTimer(m_responseTimeoutMs));
}

void BcaProtocol::answer(IEcrTransport *transport, char handshake)
{
    transport->sendRaw(QByteArray(1, handshake));
    m_ackFromEcr = quint8(handshake);
}

QByteArray BcaProtocol::receiveWithHandshake(IEcrTransport *transport, const QDeadlineTimer &deadline)
{
    int naks = 0;
    for (;;) {
        // Hunt for the start of the answer; anything before STX is noise.
        QByteArray buffer;
        while (!deadline.hasExpired()) {
            const QByteArray byte = takeByte(transport, qMin(remainingMs(deadline), HuntWaitMs));
            if (!byte.isEmpty() && byte[0] == STX) {
                buffer = byte;
                break;
            }
        }
        if (buffer.isEmpty()) {
            trace(QStringLiteral("Response timeout - no STX received"));
            return QByteArray();
        }

        while (buffer.size() < 3 && !deadline.hasExpired())
            buffer += takeBurst(transport, qMin(remainingMs(deadline), BurstWaitMs));
        if (buffer.size() < 3) {
            trace(QStringLiteral("Incomplete length bytes"));
            return QByteArray();
        }

        // Never gather past the declared frame: what follows is kept for later.
        const int needed = decodeBcdLength(buffer.mid(1, 2)) + 5;
        const auto keepFrameOnly = [&] {
            if (buffer.size() > needed) {
                // The surplus goes in front of what is still pending to keep arrival order: 160
                // bytes gathered for a 155-byte frame leave 5 for the next read.
                m_pending = buffer.mid(needed) + m_pending;
                buffer.truncate(needed);
            }
        };
        keepFrameOnly();
        while (buffer.size() < needed && !deadline.hasExpired()) {
            buffer += takeBurst(transport, qMin(remainingMs(deadline), BurstWaitMs));
            keepFrameOnly();
        }

        trace(QStringLiteral("RX Frame [%1 bytes]: %2").arg(buffer.size()).arg(dump(buffer)));
        // Captured before validation, so a rejected frame can still be inspected; a repeated
        // answer overwrites it.
        m_wireResponse = buffer;

        // The gathering loop stops short only when the deadline has passed, so after this NAK the
        // check below ends the call.
        if (buffer.size() < needed) {
            trace(QStringLiteral("Incomplete response: have %1, need %2").arg(buffer.size()).arg(needed));
            answer(transport, NAK);
        } else {
            bool ok = false;
            const QByteArray message = parseFrame(buffer, &ok);
            if (ok) {
                answer(transport, ACK);
                trace(QStringLiteral("ACK sent - response valid"));
                return message;
            }
            answer(transport, NAK);
            trace(QStringLiteral("NAK sent - invalid frame"));
        }
        // With maxRetries at 3, three bad answers are each followed by another wait and the fourth
        // gives up.
        if (++naks > m_maxRetries || deadline.hasExpired())
            return QByteArray();
        trace(QStringLiteral("Waiting for the repeated answer (%1/%2)").arg(naks).arg(m_maxRetries));
    }
}

} // namespace EcrLib::Bca
