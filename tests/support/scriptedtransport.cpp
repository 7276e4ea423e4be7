/*
 * Plays a scripted line against a real clock with no thread or timer. sendRaw() turns the next
 * queued reply into arrivals stamped with their due time, and collectArrived() moves those that
 * are due into the buffer the reads consume. Bytes therefore move only when a read or unread()
 * looks at the clock.
 */
#include "support/scriptedtransport.h"

#include <QThread>

namespace Tillora::Test {

ScriptedTransport::ScriptedTransport(QObject *parent) : IEcrTransport(parent)
{
    m_clock.start();
}

void ScriptedTransport::queueReply(const Reply &reply)
{
    m_replies.append(reply);
}

void ScriptedTransport::preload(const QByteArray &bytes)
{
    m_buffer += bytes;
}

QByteArray ScriptedTransport::unread()
{
    collectArrived();
    return m_buffer;
}

bool ScriptedTransport::open(const EcrLib::EcrConfig &)
{
    m_open = true;
    return true;
}

bool ScriptedTransport::sendRaw(const QByteArray &bytes)
{
    // A failed write is not recorded and uses up no reply, so the queued one still answers the
    // next write that succeeds.
    if (!m_open || m_writesFail) {
        emit errorOccurred(QStringLiteral("Failed to write all bytes: wrote 0 of %1").arg(bytes.size()));
        return false;
    }
    m_writes.append(bytes);
    if (m_replies.isEmpty())
        return true;
    qint64 at = now();
    for (const Piece &piece : m_replies.takeFirst()) {
        // Delays add up: pieces of 10 and 20 ms after a write at 100 fall due at 110 and 130.
        at += piece.afterMs;
        Arrival arrival{at, piece.bytes};
        // upper_bound places a piece after those due at the same time, keeping their order.
        // collectArrived() and waitForData() rely on the first entry being the earliest.
        auto it = std::upper_bound(m_scheduled.begin(), m_scheduled.end(), at,
                                   [](qint64 t, const Arrival &a) { return t < a.atMs; });
        m_scheduled.insert(it, arrival);
    }
    return true;
}

void ScriptedTransport::collectArrived()
{
    const qint64 t = now();
    while (!m_scheduled.isEmpty() && m_scheduled.first().atMs <= t)
        m_buffer += m_scheduled.takeFirst().bytes;
}

bool ScriptedTransport::waitForData(qint64 untilMs)
{
    collectArrived();
    while (m_buffer.isEmpty()) {
        // A piece due after the limit stays scheduled for a later read.
        if (m_scheduled.isEmpty() || m_scheduled.first().atMs > untilMs) {
            const qint64 rest = untilMs - now();
            if (rest > 0)
                QThread::msleep(quint64(rest)); // nothing due in time: the wait runs out
            return false;
        }
        const qint64 rest = m_scheduled.first().atMs - now();
        if (rest > 0)
            QThread::msleep(quint64(rest));
        collectArrived();
    }
    return true;
}

QByteArray ScriptedTransport::readByte(int timeoutMs)
{
    if (!m_open || !waitForData(now() + qMax(0, timeoutMs)))
        return QByteArray();
    const QByteArray byte = m_buffer.left(1);
    m_buffer.remove(0, 1);
    return byte;
}

QByteArray ScriptedTransport::readRaw(int timeoutMs)
{
    QByteArray data;
    if (!m_open)
        return data;
    const qint64 hardStop = now() + qMax(0, timeoutMs) + BurstOverrunMs;
    if (!waitForData(now() + qMax(0, timeoutMs)))
        return data;
    for (;;) {
        // Bytes beyond the burst limit stay in the buffer for the next read.
        const int take = int(qMin<qsizetype>(m_buffer.size(), MaxBurstBytes - data.size()));
        data += m_buffer.left(take);
        m_buffer.remove(0, take);
        if (data.size() >= MaxBurstBytes || now() >= hardStop)
            break;
        // Each chunk restarts the quiet time, but never past the hard stop, so a line that keeps
        // sending cannot hold the read forever.
        if (!waitForData(qMin(now() + BurstQuietMs, hardStop)))
            break;
    }
    return data;
}

} // namespace Tillora::Test
