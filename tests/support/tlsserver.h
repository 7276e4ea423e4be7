#pragma once

// A loopback HTTPS server over OpenSSL itself, in threads of its own, like a
// server in another process. Unlike Qt's, it keeps one TLS context for all its
// connections, so a client can resume a session (by ticket or session id) as
// with a real server; it counts the handshakes that were resumptions. Every
// request gets the same reply, and a connection stays open for the next one.

#include <QByteArray>
#include <QList>
#include <QSslConfiguration>
#include <QString>

#include <memory>

namespace Tillora::Test {

class TlsServerState;

class TlsServer final
{
public:
    enum class Version { Tls12, Tls13 };

    // server: certificate and key (makeTestTls().server, or another made there).
    explicit TlsServer(const QSslConfiguration &server, Version version = Version::Tls13,
                       const QByteArray &reply = defaultReply());
    ~TlsServer();
    TlsServer(const TlsServer &) = delete;
    TlsServer &operator=(const TlsServer &) = delete;

    static QByteArray defaultReply(); // 200 with {"id": 3}

    quint16 port() const;
    QString url(const QString &path = QStringLiteral("/api/v1/probe")) const; // https://localhost:port/path

    int connectionCount() const; // connections accepted
    int handshakeCount() const; // handshakes completed
    int resumedCount() const; // of those, resumed sessions
    QList<QByteArray> requestLines() const; // "POST /path HTTP/1.1", in arrival order

private:
    std::shared_ptr<TlsServerState> m_state;
};

} // namespace Tillora::Test
