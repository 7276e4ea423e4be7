#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QTcpSocket;

namespace Tillora::Network::WebSocket {

// A WebSocket client (RFC 6455, version 13) for ws:// addresses over a plain
// TCP socket: text messages in and out, ping answered, close honoured. It
// exists so that a plain push channel does not load the TLS library, which
// QWebSocket does as it is made; wss:// stays with QWebSocket.
//
// Reports through the callbacks, like QWebSocket's signals: connected after
// the handshake, disconnected once whenever an open or an attempt ends
// (also a refused one, after error), text for each whole text message.
// A message larger than MaxMessageBytes, a masked or malformed frame or a
// bad handshake ends the connection.
class PlainWebSocket final : public QObject
{
public:
    static constexpr qint64 MaxMessageBytes = 4 * 1024 * 1024;
    static constexpr int MaxHandshakeBytes = 16 * 1024;

    explicit PlainWebSocket(QObject *parent = nullptr);
    ~PlainWebSocket() override;

    std::function<void()> onConnected;
    std::function<void()> onDisconnected;
    std::function<void(const QString &)> onText;
    std::function<void(QAbstractSocket::SocketError)> onError;

    void open(const QUrl &url);
    // A close frame (1000) when open, then the connection ends.
    void close();
    bool isOpen() const { return m_state == State::Open; }
    void sendText(const QString &text);

    // One frame from the client: masked with the given key.
    static QByteArray clientFrame(quint8 opcode, const QByteArray &payload, quint32 mask);
    static QByteArray acceptFor(const QByteArray &key);

private:
    enum class State { Closed, Connecting, Handshake, Open, Closing };

    void onSocketConnected();
    void onReadyRead();
    void onStateChanged(QAbstractSocket::SocketState state);
    bool readHandshake();
    // False when the connection must end (protocol error).
    bool readFrames();
    void sendFrame(quint8 opcode, const QByteArray &payload);
    void fail(QAbstractSocket::SocketError error);
    void reportError(QAbstractSocket::SocketError error);

    QTcpSocket *m_socket = nullptr;
    State m_state = State::Closed;
    QUrl m_url;
    QByteArray m_key;
    QByteArray m_buffer;
    QByteArray m_message;
    bool m_inText = false;
    bool m_inMessage = false;
    bool m_errorSent = false; // one error per attempt, before its disconnection
};

} // namespace Tillora::Network::WebSocket
