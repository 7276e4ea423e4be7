#pragma once

#include "ecrlib/iecrtransport.h"

#include <QElapsedTimer>
#include <QList>

namespace Tillora::Test {

// A terminal link for protocol unit tests, in real time on the calling
// thread: each write may trigger timed replies (bytes arriving so many ms
// after the write), reads follow the transport rules (readByte takes one
// byte, readRaw one burst ending 50 ms after the line falls quiet, at most
// 64 KiB and its time-out plus 1000 ms), and every write is recorded.
class ScriptedTransport final : public EcrLib::IEcrTransport
{
    Q_OBJECT
public:
    struct Piece
    {
        int afterMs; // after the write (or the previous piece)
        QByteArray bytes;
    };
    using Reply = QList<Piece>;

    explicit ScriptedTransport(QObject *parent = nullptr);

    // Replies to the next writes, in order; a write with none queued gets none.
    void queueReply(const Reply &reply);
    // Bytes already waiting on the line.
    void preload(const QByteArray &bytes);
    // Writes fail (as a closed or broken link would).
    void setWritesFail(bool fail) { m_writesFail = fail; }

    QList<QByteArray> writes() const { return m_writes; }
    // Bytes that arrived but were never read.
    QByteArray unread();

    bool open(const EcrLib::EcrConfig &config) override;
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    bool sendRaw(const QByteArray &bytes) override;
    QByteArray readRaw(int timeoutMs) override;
    QByteArray readByte(int timeoutMs) override;

private:
    struct Arrival
    {
        qint64 atMs;
        QByteArray bytes;
    };
    qint64 now() const { return m_clock.elapsed(); }
    void collectArrived();
    // Waits until something has arrived or the time is up; true when it did.
    bool waitForData(qint64 untilMs);

    QElapsedTimer m_clock;
    bool m_open = true;
    bool m_writesFail = false;
    QList<Reply> m_replies;
    QList<Arrival> m_scheduled; // sorted by time
    QByteArray m_buffer; // arrived, not read
    QList<QByteArray> m_writes;
};

} // namespace Tillora::Test
