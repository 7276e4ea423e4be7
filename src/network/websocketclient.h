#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QWebSocket;
class QTimer;
class QUrl;

namespace Tillora::Network::WebSocket {

class PlainWebSocket;

// The one connection to the middleware's event channel: token as the "token"
// query item, a text "ping" every 30 s, "pong" to the server's "ping", JSON
// objects handed on as maps, and up to five reconnects 5..25 s apart.
// The token is held in memory only and never logged. A ws:// channel runs
// over PlainWebSocket, a wss:// one over QWebSocket, made when first needed:
// the TLS library is loaded only for a wss:// channel.
class WebSocketClient final : public QObject
{
    Q_OBJECT
public:
    // Keep-alive and reconnect timing; tests shorten it, the program never changes it.
    struct Timing
    {
        int pingIntervalMs = 30000;
        int reconnectStepMs = 5000;
    };
    static constexpr int MaxReconnectAttempts = 5;

    explicit WebSocketClient(QObject *parent = nullptr);
    ~WebSocketClient() override;

    bool connect(const QString &url, const QString &token);
    void disconnect();
    bool isConnected() const;
    void send(const QString &message);

    void setTiming(const Timing &timing);
    int reconnectAttempts() const { return m_reconnectAttempts; }

signals:
    void connected();
    void disconnected();
    void messageReceived(const QVariantMap &message);
    void errorOccurred(const QString &error);
    void connectionStatusChanged(bool connected);

private slots:
    void onConnected();
    void onDisconnected();
    void onTextMessageReceived(const QString &message);
    void onErrorOccurred(QAbstractSocket::SocketError error);
    void onPingTimer();

private:
    void startPingTimer();
    void stopPingTimer();
    void scheduleReconnect();
    QVariantMap parseMessage(const QString &message);
    static QString errorText(QAbstractSocket::SocketError error);
    void openSocket(const QUrl &address);
    void closeSocket();
    bool socketOpen() const;
    void sendText(const QString &text);

    PlainWebSocket *m_plain = nullptr;
    QWebSocket *m_secure = nullptr;
    bool m_useSecure = false;
    QTimer *m_pingTimer = nullptr;
    QTimer *m_reconnectTimer = nullptr;
    bool m_connected = false;
    QString m_url;
    QString m_token;
    int m_reconnectAttempts = 0;
    Timing m_timing;
};

} // namespace Tillora::Network::WebSocket
