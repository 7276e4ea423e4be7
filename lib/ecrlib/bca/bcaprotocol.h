#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>

namespace EcrLib {
class IEcrTransport;
}

namespace EcrLib::Bca {

// Puts a BCA message on the wire and takes the terminal's answer off it:
// STX, a 4-digit BCD length, the message, ETX and an XOR check byte over
// everything but STX; ACK/NAK in both directions with re-sends. Blocking; one
// thread uses an object at a time. Keeps the exact bytes of the last exchange.
//
// Two rules beyond the plain handshake: bytes already waiting before a frame
// goes out are read off (and traced) first, so an old answer is never taken
// for the new one; and after NAKing a bad answer it waits for the terminal's
// repeat (up to maxRetries times, within the response time), so one bad byte
// does not lose the answer of a card that was charged.
class BcaProtocol : public QObject
{
    Q_OBJECT
public:
    static constexpr char STX = 0x02;
    static constexpr char ETX = 0x03;
    static constexpr char ACK = 0x06;
    static constexpr char NAK = 0x15;
    static constexpr int HuntWaitMs = 1000;
    static constexpr int BurstWaitMs = 2000;

    explicit BcaProtocol(QObject *parent = nullptr);

    static quint8 calculateLrc(const QByteArray &bytes);
    static QByteArray encodeBcdLength(int n);
    // -1 for fewer than two bytes.
    static int decodeBcdLength(const QByteArray &bytes);

    QByteArray buildFrame(const QByteArray &message) const;
    QByteArray parseFrame(const QByteArray &frame, bool *ok = nullptr) const;

    // True when the terminal acknowledged the frame (after up to maxRetries re-sends).
    bool sendWithHandshake(IEcrTransport *transport, const QByteArray &message);
    // The answer's message, empty on failure; bounded by responseTimeoutMs...
    QByteArray receiveWithHandshake(IEcrTransport *transport);
    // ...or by the given deadline (a caller waiting on past a wrong answer).
    QByteArray receiveWithHandshake(IEcrTransport *transport, const QDeadlineTimer &deadline);

    void resetCapture();
    QByteArray wireRequest() const { return m_wireRequest; }
    QByteArray wireResponse() const { return m_wireResponse; }
    quint8 ackFromEdc() const { return m_ackFromEdc; }
    quint8 ackFromEcr() const { return m_ackFromEcr; }

    int ackTimeoutMs() const { return m_ackTimeoutMs; }
    int maxRetries() const { return m_maxRetries; }
    int responseTimeoutMs() const { return m_responseTimeoutMs; }
    void setAckTimeoutMs(int ms) { m_ackTimeoutMs = ms; }
    void setMaxRetries(int retries) { m_maxRetries = retries; }
    void setResponseTimeoutMs(int ms) { m_responseTimeoutMs = ms; }

signals:
    void protocolLog(const QString &text);

private:
    void trace(const QString &text) const;
    void discardWaiting(IEcrTransport *transport);
    QByteArray takeByte(IEcrTransport *transport, int timeoutMs);
    QByteArray takeBurst(IEcrTransport *transport, int timeoutMs);
    void answer(IEcrTransport *transport, char handshake);

    int m_ackTimeoutMs = 2000;
    int m_maxRetries = 3;
    int m_responseTimeoutMs = 60000;
    QByteArray m_wireRequest;
    QByteArray m_wireResponse;
    quint8 m_ackFromEdc = 0;
    quint8 m_ackFromEcr = 0;
    QByteArray m_pending; // read past the end of a frame; consumed before the link
};

} // namespace EcrLib::Bca
