#pragma once

#include "ecrlib/linkreader.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>

namespace EcrLib {
class IEcrTransport;
}

namespace EcrLib::Bni {

// Puts a BNI block on the wire and takes the terminal's answer off it: STX,
// "BNI", the block, ETX and an XOR check byte (LRC) over everything but STX;
// ACK/NAK in both directions with re-sends. Some firmware answers a request
// with the STX of its answer instead of an ACK: that STX is the
// acknowledgement and is kept as the start of the answer. Blocking; one
// thread uses an object at a time.
//
// Beyond the plain handshake: bytes already waiting before a frame goes out
// are read off (and traced) first; after NAKing a bad answer it waits for
// the terminal's repeat (up to maxRetries times, within the response time);
// an answer is bounded at MaxAnswerBytes.
class BniProtocol : public QObject
{
    Q_OBJECT
public:
    static constexpr char STX = 0x02;
    static constexpr char ETX = 0x03;
    static constexpr char ACK = 0x06;
    static constexpr char NAK = 0x15;
    static constexpr int HuntWaitMs = 1000;
    static constexpr int BurstWaitMs = 2000;
    // An answer frame with its 300-byte block.
    static constexpr int AnswerFrameSize = 306;
    static constexpr int MaxAnswerBytes = 4096;

    explicit BniProtocol(QObject *parent = nullptr);

    static quint8 calculateLrc(const QByteArray &bytes);
    QByteArray buildFrame(const QByteArray &block) const;
    // The block of a valid frame, else empty; ok is false until it is valid.
    QByteArray parseFrame(const QByteArray &frame, bool *ok = nullptr) const;

    // True when the terminal acknowledged (ACK, or the STX of its answer).
    bool sendWithHandshake(IEcrTransport *transport, const QByteArray &block);
    // The answer's block, empty on failure; bounded by responseTimeoutMs...
    QByteArray receiveWithHandshake(IEcrTransport *transport);
    // ...or by the given deadline (a caller waiting on past a wrong answer).
    QByteArray receiveWithHandshake(IEcrTransport *transport, const QDeadlineTimer &deadline);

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

    int m_ackTimeoutMs = 2000;
    int m_maxRetries = 3;
    int m_responseTimeoutMs = 60000;
    LinkReader m_reader; // keeps the STX of an implicit ACK
};

} // namespace EcrLib::Bni
