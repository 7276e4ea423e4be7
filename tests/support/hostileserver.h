#pragma once

// A raw loopback TCP server that answers every request with a scripted byte
// stream: for replies no well-behaved HTTP server produces (endless or cut
// bodies, broken framing, redirects elsewhere, silence). It runs in the
// caller's thread, so a blocking client's nested event loop drives it.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QMetaType>

class QThread;

namespace Tillora::Test {

struct HostileReply
{
    enum class End {
        Close, // flush what was written, then close
        Reset, // drop the connection at once (RST)
        Hold   // keep the connection open without another byte
    };

    QByteArray head;       // written first, once the request headers are in
    QByteArray repeat;     // then written again and again until the client goes away
    End end = End::Close;  // after head when repeat is empty
    bool silent = false;   // never write anything; the connection is held
    // Answer every request on a connection with head (requests without a
    // body only) and keep it open, like a keep-alive server.
    bool everyRequest = false;
    // everyRequest: the answers in turn, across all connections (the last
    // one again once they run out); empty: head for every request.
    QList<QByteArray> answers;
    // everyRequest: a connection answers this many requests (0: any number);
    // the next one gets lastWords (may be empty) and a close, as a
    // connection the server drops at its idle time-out or request limit.
    int requestsPerConnection = 0;
    QByteArray lastWords;
    // Written once more after the first answer on a connection, in a write
    // of its own: a server or proxy that answered one request twice.
    QByteArray strayAfterFirst;

    // A complete reply with Content-Length set from the body.
    static HostileReply http(int status, const QByteArray &body, const QByteArray &contentType = "application/json",
                             const QByteArray &extraHeaders = QByteArray());
    // That reply to every request, on connections the server keeps open (kept by the client).
    static HostileReply keptAlive(int status, const QByteArray &body);
};

class HostileWorker;

// Serves from a thread of its own, like a server in another process: its
// writes never compete with the client's event loop.
class HostileServer final : public QObject
{
    Q_OBJECT
public:
    explicit HostileServer(const HostileReply &reply = HostileReply{}, QObject *parent = nullptr);
    ~HostileServer() override;

    quint16 port() const;
    QString url(const QString &path = QStringLiteral("/api/v1/probe")) const;

    int connectionCount() const;
    // Closes every open connection from the server's side (as an idle
    // time-out does) and returns once the close is on its way.
    void closeConnections();
    QByteArray received() const; // every byte any client sent
    qint64 bytesSent() const;

private:
    QThread *m_thread = nullptr;
    HostileWorker *m_worker = nullptr;
};

// The process's own memory from /proc/self/status, in KiB: for checks that a
// hostile input costs bounded memory. Sanitizers add a large constant
// overhead, so compare growth, never absolute sizes.
struct ProcessMemory
{
    static qint64 residentKiB(); // VmRSS
    static qint64 peakKiB();     // VmHWM
    // Restarts the peak from the current resident size; false where the
    // kernel does not allow it (then the peak is the process's whole-life one).
    static bool resetPeak();
};

} // namespace Tillora::Test

Q_DECLARE_METATYPE(Tillora::Test::HostileReply)
