/*
 * Answers loopback TCP clients with the bytes a HostileReply scripts. HostileServer, used from the
 * test's thread, passes start, close and stop to HostileWorker through blocking queued calls,
 * because sockets may be touched only in the thread they live in. The worker gathers a
 * connection's bytes until a blank line ends the request head, then replies once or, with
 * everyRequest, to each head in turn. The port, the counters and the received bytes cross threads
 * as atomics or under a mutex. The process memory figures come from /proc/self/status.
 */
#include "support/hostileserver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <memory>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace Tillora::Test {

namespace {
// Keeps an endless stream from piling up in this process's own write buffer.
constexpr qint64 kWriteAhead = 256 * 1024;
// Checked before each write in feed(), so one tick can pass it by up to one repeat block.
constexpr qint64 kPerTick = 128 * 1024;

const char *reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}
} // namespace

// http(200, "{}") gives "HTTP/1.1 200 OK", "Content-Type: application/json", "Content-Length: 2",
// a blank line and "{}". extraHeaders is inserted as it stands, so each header in it must bring
// its own CRLF; an empty contentType leaves that header out.
HostileReply HostileReply::http(int status, const QByteArray &body, const QByteArray &contentType,
                                const QByteArray &extraHeaders)
{
    HostileReply reply;
    reply.head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!contentType.isEmpty())
        reply.head += "Content-Type: " + contentType + "\r\n";
    reply.head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
    return reply;
}

HostileReply HostileReply::keptAlive(int status, const QByteArray &body)
{
    HostileReply reply = http(status, body);
    reply.everyRequest = true;
    reply.end = End::Hold;
    return reply;
}

// Lives in the server thread; the counters are read from the test's thread.
class HostileWorker final : public QObject
{
public:
    explicit HostileWorker(const HostileReply &reply) : m_reply(reply) {}

    void start()
    {
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                m_connections.fetchAndAddRelaxed(1);
                socket->setParent(this);
                // Both live in the readyRead lambda, so each connection has its own state, freed
                // along with the connection.
                auto request = std::make_shared<QByteArray>();
                auto answered = std::make_shared<int>(0);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request, answered] {
                    const QByteArray bytes = socket->readAll();
                    {
                        // received() copies this buffer from the test's thread.
                        QMutexLocker lock(&m_mutex);
                        m_received += bytes;
                    }
                    if (m_reply.everyRequest) {
                        *request += bytes;
                        // One read may hold several requests or part of one: each complete head is
                        // cut off and answered, and an unfinished one waits for more bytes. For
                        // "GET / HTTP/1.1" and its blank line, end is 14 and 18 bytes go.
                        for (qsizetype end; (end = request->indexOf("\r\n\r\n")) >= 0;) {
                            request->remove(0, end + 4);
                            // With requestsPerConnection 2, the third request finds *answered at 2
                            // and gets lastWords and the close instead of an answer.
                            if (m_reply.requestsPerConnection > 0 && *answered >= m_reply.requestsPerConnection) {
                                if (!m_reply.lastWords.isEmpty())
                                    m_sent.fetchAndAddRelaxed(socket->write(m_reply.lastWords));
                                socket->flush();
                                socket->disconnectFromHost();
                                return;
                            }
                            m_sent.fetchAndAddRelaxed(socket->write(nextAnswer()));
                            if (++*answered == 1 && !m_reply.strayAfterFirst.isEmpty()) {
                                socket->flush();
                                // The zero timer moves the stray bytes to a later event, after the
                                // first answer was flushed, so they are a separate write. With the
                                // socket as context, nothing runs once it is destroyed.
                                QTimer::singleShot(0, socket, [this, socket] {
                                    m_sent.fetchAndAddRelaxed(socket->write(m_reply.strayAfterFirst));
                                    socket->flush();
                                });
                            }
                        }
                        return;
                    }
                    if (request->contains("\r\n\r\n"))
                        return; // answered already; a body or a second request is only recorded
                    *request += bytes;
                    if (request->contains("\r\n\r\n"))
                        answer(socket);
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system pick a free port, which port() then reports.
        m_server->listen(QHostAddress::LocalHost, 0);
        m_port.storeRelease(m_server->serverPort());
    }

    // Sends each connection's FIN and returns once the peer's kernel has
    // acknowledged it: from then on the client can see the close.
    void closeAll()
    {
        // Runs in the server thread. The write side is shut down directly on the descriptor so
        // that the kernel's TCP state can be watched: it leaves FIN_WAIT1 when the FIN is
        // acknowledged. The wait is limited to five seconds for each connection.
        for (QTcpSocket *socket : findChildren<QTcpSocket *>()) {
            socket->flush();
            const int fd = int(socket->socketDescriptor());
            if (fd >= 0 && ::shutdown(fd, SHUT_WR) == 0) {
                QDeadlineTimer deadline(5000);
                tcp_info info{};
                socklen_t size = sizeof info;
                while (!deadline.hasExpired() && getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0
                       && info.tcpi_state == TCP_FIN_WAIT1)
                    QThread::usleep(200);
            }
            socket->disconnectFromHost();
        }
    }

    // Must run in the server thread, before its event loop is told to quit. abort() drops unsent
    // data instead of waiting for a client that may never read it.
    void stop()
    {
        for (QTcpSocket *socket : findChildren<QTcpSocket *>())
            socket->abort();
        delete m_server;
        m_server = nullptr;
    }

    QAtomicInt m_port;
    QAtomicInt m_connections;
    // Counts what write() accepted into the socket's buffer, which can be ahead of what the client
    // has read.
    QAtomicInteger<qint64> m_sent;
    mutable QMutex m_mutex;
    QByteArray m_received;

private:
    // The index is shared by all connections. With two answers the calls get index 0, 1, 2, and
    // from 2 on value() falls back to the last one.
    QByteArray nextAnswer()
    {
        if (m_reply.answers.isEmpty())
            return m_reply.head;
        const int at = m_answered.fetchAndAddRelaxed(1);
        return m_reply.answers.value(at, m_reply.answers.constLast());
    }

    void answer(QTcpSocket *socket)
    {
        if (m_reply.silent)
            return;
        // Reached once per connection, when its first request head is complete.
        m_sent.fetchAndAddRelaxed(socket->write(m_reply.head));
        if (!m_reply.repeat.isEmpty()) {
            // Paced like a gigabit link (128 KiB a millisecond at most), as a
            // server elsewhere would be, not at the speed of memory.
            auto *pace = new QTimer(socket);
            pace->setTimerType(Qt::PreciseTimer);
            // The timer is a child of the socket, so the feeding ends when the socket is deleted.
            connect(pace, &QTimer::timeout, socket, [this, socket] { feed(socket); });
            pace->start(1);
            feed(socket);
            return;
        }
        socket->flush();
        switch (m_reply.end) {
        case HostileReply::End::Close:
            socket->disconnectFromHost();
            break;
        case HostileReply::End::Reset: {
            // A zero linger time makes the close a reset, not a FIN.
            const linger now{1, 0};
            ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
            socket->abort();
            break;
        }
        case HostileReply::End::Hold:
            break;
        }
    }

    void feed(QTcpSocket *socket)
    {
        qint64 written = 0;
        // Stops at whichever comes first: a lost connection, 256 KiB still unsent, or 128 KiB
        // written in this tick. With a 64 KiB repeat and a client that keeps up, that is two
        // writes a tick.
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < kWriteAhead
               && written < kPerTick)
            written += socket->write(m_reply.repeat);
        m_sent.fetchAndAddRelaxed(written);
    }

    HostileReply m_reply;
    QTcpServer *m_server = nullptr;
    QAtomicInt m_answered;
};

// The worker has no parent, since Qt cannot move an object with a parent to another thread. The
// thread must be running before the blocking call, or nothing would process it; when it returns,
// start() has run and port() is set.
HostileServer::HostileServer(const HostileReply &reply, QObject *parent)
    : QObject(parent), m_thread(new QThread(this)), m_worker(new HostileWorker(reply))
{
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->start(); }, Qt::BlockingQueuedConnection);
}

// The sockets are closed while the thread still handles events; then the loop ends, and the
// finished signal has the worker deleted.
HostileServer::~HostileServer()
{
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->stop(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

quint16 HostileServer::port() const { return quint16(m_worker->m_port.loadAcquire()); }

QString HostileServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

int HostileServer::connectionCount() const { return m_worker->m_connections.loadRelaxed(); }

void HostileServer::closeConnections()
{
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->closeAll(); }, Qt::BlockingQueuedConnection);
}

QByteArray HostileServer::received() const
{
    QMutexLocker lock(&m_worker->m_mutex);
    return m_worker->m_received;
}

qint64 HostileServer::bytesSent() const { return m_worker->m_sent.loadRelaxed(); }

// A line such as "VmRSS:   1234 kB" yields 1234; -1 means that the file did not open or has no
// such field.
static qint64 statusKiB(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

qint64 ProcessMemory::residentKiB() { return statusKiB("VmRSS"); }

qint64 ProcessMemory::peakKiB() { return statusKiB("VmHWM"); }

bool ProcessMemory::resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace Tillora::Test
