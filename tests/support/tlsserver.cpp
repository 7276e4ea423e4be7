/*
 * Serves HTTPS on loopback with blocking sockets and plain threads. The constructor prepares the
 * TLS context, listens and starts the acceptor thread; acceptLoop gives each connection a worker
 * thread, where serve does the handshake and answerRequests reads requests and sends the fixed
 * reply until the client leaves. Counters are atomic, while the workers, open sockets and request
 * lines share one mutex. The destructor calls stop, which wakes the blocked threads by shutting
 * their sockets down and joins them before the state is freed.
 */
#include "support/tlsserver.h"

#include <QMutex>
#include <QSslCertificate>
#include <QSslKey>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace Tillora::Test {

// Context, listening socket, port and reply are set before the acceptor starts and only read by
// the threads afterwards. Call stop before destruction: destroying a std::thread that is still
// joinable ends the program.
class TlsServerState
{
public:
    SSL_CTX *ctx = nullptr;
    int listenFd = -1;
    quint16 port = 0;
    QByteArray reply;
    std::atomic<bool> stopping{false};
    std::atomic<int> connections{0};
    std::atomic<int> handshakes{0};
    std::atomic<int> resumed{0};
    std::thread acceptor;

    mutable QMutex mutex; // guards what follows
    std::vector<std::thread> workers;
    std::vector<int> openFds;
    QList<QByteArray> requestLines;

    ~TlsServerState()
    {
        if (ctx)
            SSL_CTX_free(ctx);
    }

    void acceptLoop()
    {
        for (;;) {
            const int fd = ::accept(listenFd, nullptr, nullptr);
            if (fd < 0) {
                // An interrupted call or a connection the client dropped early is no reason to end
                // the loop; other errors are, as is the shutdown done by stop.
                if (stopping || (errno != EINTR && errno != ECONNABORTED))
                    return;
                continue;
            }
            if (stopping) {
                ::close(fd);
                return;
            }
            ++connections;
            // Socket and worker are registered under one lock, the socket first, so the worker
            // finds its entry when it removes it at the end.
            QMutexLocker lock(&mutex);
            openFds.push_back(fd);
            workers.emplace_back([this, fd] { serve(fd); });
        }
    }

    void serve(int fd)
    {
        SSL *ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            ++handshakes;
            if (SSL_session_reused(ssl))
                ++resumed;
            answerRequests(ssl);
        }
        // SSL_set_fd leaves the descriptor with the caller, so SSL_free doesn't close it and it is
        // closed below.
        SSL_free(ssl);
        // Removal and close share the lock. Otherwise stop could shut down a descriptor number the
        // system had already given to something else.
        QMutexLocker lock(&mutex);
        openFds.erase(std::remove(openFds.begin(), openFds.end(), fd), openFds.end());
        ::close(fd);
    }

    void answerRequests(SSL *ssl)
    {
        QByteArray in;
        char piece[16384];
        const auto readMore = [&] {
            const int n = SSL_read(ssl, piece, int(sizeof piece));
            if (n <= 0)
                return false;
            in.append(piece, n);
            return true;
        };
        for (;;) {
            qsizetype end;
            // The buffer is searched before reading, as the previous read may have brought in the
            // start of the next request or all of it.
            while ((end = in.indexOf("\r\n\r\n")) < 0) {
                if (!readMore())
                    return;
            }
            const QByteArray head = in.left(end);
            in.remove(0, end + 4);
            qint64 length = 0;
            // Splitting at the newline leaves a carriage return, which trimmed() drops:
            // "Content-Length: 12\r" gives 12. Without this header the body counts as empty.
            for (const QByteArray &line : head.split('\n')) {
                if (line.trimmed().toLower().startsWith("content-length:"))
                    length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            }
            while (in.size() < length) {
                if (!readMore())
                    return;
            }
            // Only this request's body is dropped; bytes after it belong to the next request.
            in.remove(0, length);
            {
                // The lock ends with this block, so a client slow to take the reply doesn't hold
                // up the other threads.
                QMutexLocker lock(&mutex);
                requestLines.append(head.left(head.indexOf('\r')));
            }
            if (SSL_write(ssl, reply.constData(), int(reply.size())) <= 0)
                return;
        }
    }

    void stop()
    {
        // The flag is set before the shutdown wakes accept, so the loop sees it and returns. The
        // listening socket is closed only after the join, when nobody uses its number any more.
        stopping = true;
        ::shutdown(listenFd, SHUT_RDWR);
        if (acceptor.joinable())
            acceptor.join();
        ::close(listenFd);
        std::vector<std::thread> running;
        {
            QMutexLocker lock(&mutex);
            for (const int fd : openFds)
                ::shutdown(fd, SHUT_RDWR);
            // The threads are moved out and joined without the lock, because each worker needs the
            // mutex to finish; joining under it would deadlock. No worker can be added now, as the
            // acceptor has ended.
            running.swap(workers);
        }
        for (std::thread &worker : running)
            worker.join();
    }
};

namespace {

// The caller owns the result, which is null when the PEM can't be read; readCert works the same
// way.
EVP_PKEY *readKey(const QByteArray &pem)
{
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    EVP_PKEY *key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return key;
}

X509 *readCert(const QByteArray &pem)
{
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    X509 *cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return cert;
}

} // namespace

QByteArray TlsServer::defaultReply()
{
    // Content-Length must match the body, here 9 bytes. The connection stays open, so a client
    // can't take its end as the end of the reply.
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 9\r\n\r\n{\"id\": 3}";
}

TlsServer::TlsServer(const QSslConfiguration &server, Version version, const QByteArray &reply)
    : m_state(std::make_shared<TlsServerState>())
{
    TlsServerState &state = *m_state;
    state.reply = reply;
    state.ctx = SSL_CTX_new(TLS_server_method());
    const int tlsVersion = version == Version::Tls12 ? TLS1_2_VERSION : TLS1_3_VERSION;
    // Equal minimum and maximum pin the server to one protocol version.
    SSL_CTX_set_min_proto_version(state.ctx, tlsVersion);
    SSL_CTX_set_max_proto_version(state.ctx, tlsVersion);
    static const unsigned char context[] = "tillora-tests";
    SSL_CTX_set_session_id_context(state.ctx, context, sizeof context - 1);
    X509 *cert = readCert(server.localCertificate().toPem());
    EVP_PKEY *key = readKey(server.privateKey().toPem());
    SSL_CTX_use_certificate(state.ctx, cert);
    SSL_CTX_use_PrivateKey(state.ctx, key);
    // The context holds its own references to certificate and key, so these are released.
    X509_free(cert);
    EVP_PKEY_free(key);

    state.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The system picks the port, which getsockname reads back below.
    address.sin_port = 0;
    ::bind(state.listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(state.listenFd, 64);
    socklen_t size = sizeof address;
    ::getsockname(state.listenFd, reinterpret_cast<sockaddr *>(&address), &size);
    state.port = ntohs(address.sin_port);
    // The thread refers to the state by reference; this holds because m_state keeps it alive until
    // stop has joined the thread.
    state.acceptor = std::thread([&state] { state.acceptLoop(); });
}

TlsServer::~TlsServer() { m_state->stop(); }

quint16 TlsServer::port() const { return m_state->port; }

QString TlsServer::url(const QString &path) const
{
    return QStringLiteral("https://localhost:%1%2").arg(port()).arg(path);
}

int TlsServer::connectionCount() const { return m_state->connections; }

int TlsServer::handshakeCount() const { return m_state->handshakes; }

int TlsServer::resumedCount() const { return m_state->resumed; }

QList<QByteArray> TlsServer::requestLines() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->requestLines;
}

} // namespace Tillora::Test
