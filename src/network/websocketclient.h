#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QWebSocket;
class QTimer;

namespace Tillora::Network::WebSocket {

// The one connection to the middleware's event channel: token as the "token"
// query item, a text "ping" every 30 s, "pong" to the server's "ping", JSON
// objects handed on as maps, and up to five reconnects 5..25 s apart.
// The token is held in memory only and never logged.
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
    // Far above any real event: a larger message (or frame) is refused by the
    // socket before it is collected, and the connection is closed (code 1009).
    static constexpr quint64 MaxIncomingMessageBytes = 1024 * 1024;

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

    QWebSocket *m_socket = nullptr;
    QTimer *m_pingTimer = nullptr;
    QTimer *m_reconnectTimer = nullptr;
    bool m_connected = false;
    QString m_url;
    QString m_token;
    int m_reconnectAttempts = 0;
    Timing m_timing;
};

} // namespace Tillora::Network::WebSocket
