/*
 * Relays loopback TCP connections to a target port and delays the bytes in both directions.
 * DelayRelay stays in the caller's thread and owns a second thread, where DelayRelayWorker runs
 * the server and the sockets. An accepted client gets an upstream socket and two DelayedPipe
 * objects, one per direction, which stamp what they read with a due time and write it out when a
 * timer fires. The worker is started and stopped in its own thread while the caller waits; the
 * port and the connection count cross threads as atomics.
 */
#include "support/delayrelay.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QQueue>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace Tillora::Test {

namespace {

// One direction of one connection: bytes read from `from` reach `to` oneWayMs later.
class DelayedPipe final : public QObject
{
public:
    DelayedPipe(QTcpSocket *from, QTcpSocket *to, int oneWayMs, QObject *parent)
        : QObject(parent), m_from(from), m_to(to), m_delayMs(oneWayMs)
    {
        m_clock.start();
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] { release(); });
        connect(from, &QIODevice::readyRead, this, [this] {
            // With a delay of 20 ms, bytes read at 100 ms are due at 120 ms. The delay is the same
            // for the whole pipe, so the queue is already in due order, and a running timer is
            // left alone because it waits for the head.
            m_queue.enqueue({m_clock.elapsed() + m_delayMs, m_from->readAll()});
            if (!m_timer.isActive())
                schedule();
        });
        connect(from, &QAbstractSocket::disconnected, this, [this] {
            m_closeAt = m_clock.elapsed() + m_delayMs;
            if (!m_timer.isActive())
                schedule();
        });
    }

private:
    struct Piece
    {
        qint64 due;
        QByteArray bytes;
    };

    void schedule()
    {
        const qint64 due = m_queue.isEmpty() ? m_closeAt : m_queue.head().due;
        if (due >= 0)
            m_timer.start(int(qMax<qint64>(0, due - m_clock.elapsed())));
    }

    void release()
    {
        while (!m_queue.isEmpty() && m_queue.head().due <= m_clock.elapsed()) {
            if (m_to)
                m_to->write(m_queue.dequeue().bytes);
            else
                m_queue.dequeue();
        }
        if (m_queue.isEmpty() && m_closeAt >= 0 && m_closeAt <= m_clock.elapsed()) {
            if (m_to)
                m_to->disconnectFromHost();
            return;
        }
        schedule();
    }

    // The two sockets are deleted independently, so the target may be gone while bytes still wait
    // for it; QPointer then reads as null and release() drops them.
    QPointer<QTcpSocket> m_from;
    QPointer<QTcpSocket> m_to;
    int m_delayMs;
    QElapsedTimer m_clock;
    QTimer m_timer;
    QQueue<Piece> m_queue;
    qint64 m_closeAt = -1;
};

} // namespace

class DelayRelayWorker final : public QObject
{
public:
    DelayRelayWorker(quint16 targetPort, int oneWayMs) : m_targetPort(targetPort), m_delayMs(oneWayMs) {}

    void start()
    {
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = m_server->nextPendingConnection()) {
                m_connections.fetchAndAddRelaxed(1);
                client->setParent(this);
                client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                auto *upstream = new QTcpSocket(this);
                upstream->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                new DelayedPipe(client, upstream, m_delayMs, client);
                new DelayedPipe(upstream, client, m_delayMs, upstream);
                // Bytes that come before the upstream connection is up wait in its write buffer.
                upstream->connectToHost(QHostAddress::LocalHost, m_targetPort);
                connect(client, &QAbstractSocket::disconnected, client, &QObject::deleteLater);
                connect(upstream, &QAbstractSocket::disconnected, upstream, &QObject::deleteLater);
            }
        });
        m_server->listen(QHostAddress::LocalHost, 0);
        m_port.storeRelease(m_server->serverPort());
    }

    void stop()
    {
        delete m_server;
        m_server = nullptr;
        for (QTcpSocket *socket : findChildren<QTcpSocket *>())
            socket->abort();
    }

    QAtomicInt m_port;
    QAtomicInt m_connections;

private:
    quint16 m_targetPort;
    int m_delayMs;
    QTcpServer *m_server = nullptr;
};

DelayRelay::DelayRelay(quint16 targetPort, int oneWayMs, QObject *parent)
    : QObject(parent), m_thread(new QThread(this)), m_worker(new DelayRelayWorker(targetPort, oneWayMs))
{
    m_worker->moveToThread(m_thread);
    // The worker has no parent, since an object with a parent cannot be moved to another thread,
    // so the end of the thread has to delete it.
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
    // Blocks until the server listens, so port() is set once the constructor returns.
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->start(); }, Qt::BlockingQueuedConnection);
}

DelayRelay::~DelayRelay()
{
    // The sockets must be closed in the thread they live in, before its event loop quits.
    // Destroying the relay from that same thread would deadlock here.
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->stop(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

quint16 DelayRelay::port() const { return quint16(m_worker->m_port.loadAcquire()); }

int DelayRelay::connectionCount() const { return m_worker->m_connections.loadRelaxed(); }

} // namespace Tillora::Test
