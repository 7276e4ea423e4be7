#pragma once

#include "ecrlib/linkreader.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>

namespace EcrLib {

class IEcrTransport;

// The link shared by the BSI, Mandiri and BRI serial terminals: a frame of
// STX, 0x01, a type byte, a sub-type byte, the data, ETX and an XOR check byte
// over everything but STX, acknowledged with ACK/NAK in both directions. The
// object knows nothing of the banks' messages; each bank offers it under its
// own class with its tag ("BSI TX [6 bytes]: ...") and says whether an STX
// in place of the ACK is taken as the acknowledgement (then kept as the start
// of the answer; implicitAck() tells the owner).
//
// Blocking; one thread uses an object at a time. Beyond the plain handshake:
// bytes already waiting before a frame goes out are read off (and traced)
// first, so an old answer is never taken for the new one; after NAKing a bad
// answer it waits for the terminal's repeat (up to maxRetries times, within
// the response time); bytes read past the end of an answer stay for the next
// receive of the same exchange; an answer is bounded at MaxAnswerBytes.
class CommandFrameProtocol : public QObject
{
    Q_OBJECT
public:
    static constexpr char STX = 0x02;
    static constexpr char SOH = 0x01;
    static constexpr char ETX = 0x03;
    static constexpr char ACK = 0x06;
    static constexpr char NAK = 0x15;
    static constexpr int HuntWaitMs = 1000;
    static constexpr int BurstWaitMs = 2000;
    // Beyond this an answer counts as incomplete.
    static constexpr int MaxAnswerBytes = 4096;

    enum class StxAsAck { Refused, Implicit };

    CommandFrameProtocol(const QString &bank, StxAsAck stxAsAck, QObject *parent = nullptr);

    QString bank() const { return m_bank; }

    // The XOR of all bytes (no CRC in spite of the name); 0 for none.
    static quint8 calculateCrc(const QByteArray &bytes);

    QByteArray buildFrame(char type, char subType, const QByteArray &data) const;
    // The data of a valid frame, else empty. ok is false until the frame is
    // valid; type and sub-type are written only for a valid frame.
    QByteArray parseFrame(const QByteArray &frame, char *type = nullptr, char *subType = nullptr,
                          bool *ok = nullptr) const;

    // True when the terminal acknowledged (after up to maxRetries re-sends).
    bool sendWithHandshake(IEcrTransport *transport, char type, char subType, const QByteArray &data);
    // The answer's data, empty on failure (type and sub-type then untouched);
    // bounded by responseTimeoutMs...
    QByteArray receiveWithHandshake(IEcrTransport *transport, char *type = nullptr, char *subType = nullptr);
    // ...or by the given deadline (a caller waiting on past a wrong answer).
    QByteArray receiveWithHandshake(IEcrTransport *transport, const QDeadlineTimer &deadline, char *type,
                                    char *subType);

    // True when the last send step was acknowledged by an STX.
    bool implicitAck() const { return m_implicitAck; }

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
    QString tagged(const QString &text) const { return m_bank + QLatin1Char(' ') + text; }
    void discardWaiting(IEcrTransport *transport);

    QString m_bank;
    StxAsAck m_stxAsAck;
    int m_ackTimeoutMs = 2000;
    int m_maxRetries = 3;
    int m_responseTimeoutMs = 60000;
    bool m_implicitAck = false;
    LinkReader m_reader; // keeps the STX of an implicit ACK, or bytes past an answer
};

} // namespace EcrLib
