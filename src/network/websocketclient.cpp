/*
 * Keeps a QWebSocket connected to one address and turns its JSON text messages into signals
 * carrying maps. connect() stores the URL and token, and as long as both are set a lost connection
 * is retried by m_reconnectTimer with growing delays; disconnect() clears them, which is what ends
 * the retrying. While connected, m_pingTimer sends the text "ping" at a fixed interval, and the
 * same words coming in are handled before any JSON parsing. The outcome of an attempt arrives
 * through the socket's signals, not from connect().
 */
#include "network/websocketclient.h"

#include "utils/logger.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>

namespace Tillora::Network::WebSocket {

using Utils::Logger;

WebSocketClient::WebSocketClient(QObject *parent)
    : QObject(parent)
    , m_socket(new QWebSocket(QString(), QWebSocketProtocol::Version13, this))
    , m_pingTimer(new QTimer(this))
    , m_reconnectTimer(new QTimer(this))
{
    m_pingTimer->setSingleShot(false);
    // Single shot, because scheduleReconnect() starts it anew with a longer delay for each
    // attempt.
    m_reconnectTimer->setSingleShot(true);
    m_socket->setMaxAllowedIncomingMessageSize(MaxIncomingMessageBytes);
    // The frame limit equals the message limit, so a message sent as a single frame can use the
    // full size.
    m_socket->setMaxAllowedIncomingFrameSize(MaxIncomingMessageBytes);
    // QObject:: is spelled out because this class has its own connect(), which hides the inherited
    // one.
    QObject::connect(m_socket, &QWebSocket::connected, this, &WebSocketClient::onConnected);
    QObject::connect(m_socket, &QWebSocket::disconnected, this, &WebSocketClient::onDisconnected);
    QObject::connect(m_socket, &QWebSocket::textMessageReceived, this, &WebSocketClient::onTextMessageReceived);
    // Qt 6.4 still names the error signal "error".
    QObject::connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this, &WebSocketClient::onErrorOccurred);
    QObject::connect(m_pingTimer, &QTimer::timeout, this, &WebSocketClient::onPingTimer);
    QObject::connect(m_reconnectTimer, &QTimer::timeout, this, [this] {
        if (m_connected || m_url.isEmpty() || m_token.isEmpty())
            return;
        Logger::instance()->info(QStringLiteral("WebSocketClient: Attempting to reconnect..."));
        m_socket->open(QUrl(m_url + QStringLiteral("?token=") + m_token, QUrl::TolerantMode));
    });
}

WebSocketClient::~WebSocketClient()
{
    // Stop listening first: a close notice during destruction must not reach
    // slots of a half-destroyed object.
    m_socket->disconnect(this);
    // This is the class's own disconnect(), not QObject's: it stops both timers and closes the
    // socket.
    disconnect();
}

// Running timers keep their interval; new values count from the next connection or the next
// scheduled attempt.
void WebSocketClient::setTiming(const Timing &timing)
{
    m_timing = timing;
}

// True means only that an attempt was started. False leaves the stored URL, token and timers as
// they were.
bool WebSocketClient::connect(const QString &url, const QString &token)
{
    if (m_connected) {
        Logger::instance()->warning(QStringLiteral("WebSocketClient: Already connected"));
        return false;
    }
    if (url.isEmpty() || token.isEmpty()) {
        Logger::instance()->error(QStringLiteral("WebSocketClient: URL or token is empty"));
        emit errorOccurred(tr("URL or token is required"));
        return false;
    }
    m_url = url;
    m_token = token;
    m_reconnectAttempts = 0;
    // A retry still pending from an earlier connection would otherwise fire on top of the attempt
    // started here.
    m_reconnectTimer->stop();

    QUrl address(url, QUrl::TolerantMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("token"), token);
    address.setQuery(query);

    // Logs url rather than address, because address carries the token in its query.
    Logger::instance()->info(QStringLiteral("WebSocketClient: Connecting to %1").arg(url));
    m_socket->open(address);
    return true;
}

void WebSocketClient::disconnect()
{
    // Forget URL and token first: the socket may report the disconnection from
    // inside close(), and that notice must not schedule a reconnect.
    m_reconnectTimer->stop();
    m_connected = false;
    m_url.clear();
    m_token.clear();
    m_reconnectAttempts = 0;
    if (m_socket) {
        stopPingTimer();
        m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    }
}

// The flag stays true until the disconnected signal is handled, so the socket is asked as well:
// during a closing handshake it has already left ConnectedState.
bool WebSocketClient::isConnected() const
{
    return m_connected && m_socket->state() == QAbstractSocket::ConnectedState;
}

void WebSocketClient::send(const QString &message)
{
    // Messages are not queued for a later connection; one sent while disconnected is dropped with
    // a warning.
    if (!isConnected()) {
        Logger::instance()->warning(QStringLiteral("WebSocketClient: Cannot send message, not connected"));
        return;
    }
    m_socket->sendTextMessage(message);
}

void WebSocketClient::onConnected()
{
    m_connected = true;
    // Each successful connection gives the next outage the full number of attempts again.
    m_reconnectAttempts = 0;
    startPingTimer();
    Logger::instance()->info(QStringLiteral("WebSocketClient: Connected to WebSocket server"));
    emit connected();
    emit connectionStatusChanged(true);
}

void WebSocketClient::onDisconnected()
{
    m_connected = false;
    stopPingTimer();
    if (m_socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData) {
        Logger::instance()->warning(QStringLiteral("WebSocketClient: A message larger than %1 bytes was dropped and "
                                                   "the connection closed: %2")
                                        .arg(MaxIncomingMessageBytes)
                                        .arg(m_socket->closeReason()));
    }
    Logger::instance()->info(QStringLiteral("WebSocketClient: Disconnected from WebSocket server"));
    emit disconnected();
    emit connectionStatusChanged(false);
    // Checked after the signals, so a directly connected slot that calls disconnect() has already
    // cleared both and no retry follows.
    if (!m_url.isEmpty() && !m_token.isEmpty())
        scheduleReconnect();
}

void WebSocketClient::onTextMessageReceived(const QString &message)
{
    // These are ordinary text messages, not WebSocket control frames, and must match exactly. Left
    // to parseMessage() they would be logged as broken JSON.
    if (message == QLatin1String("ping")) {
        m_socket->sendTextMessage(QStringLiteral("pong"));
        return;
    }
    if (message == QLatin1String("pong"))
        return;
    const QVariantMap map = parseMessage(message);
    // An empty map stands for a message that failed to parse, but a valid "{}" gives one too and
    // is likewise not passed on.
    if (!map.isEmpty())
        emit messageReceived(map);
}

QString WebSocketClient::errorText(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return tr("Connection refused");
    case QAbstractSocket::RemoteHostClosedError: return tr("Remote host closed connection");
    case QAbstractSocket::HostNotFoundError: return tr("Host not found");
    case QAbstractSocket::NetworkError: return tr("Network error or connection timeout");
    default: return tr("WebSocket error: %1").arg(static_cast<int>(error));
    }
}

// Only reports: retries are scheduled from onDisconnected(), so an error alone does not start one.
void WebSocketClient::onErrorOccurred(QAbstractSocket::SocketError error)
{
    const QString text = errorText(error);
    Logger::instance()->error(QStringLiteral("WebSocketClient: %1").arg(text));
    emit errorOccurred(text);
}

void WebSocketClient::onPingTimer()
{
    if (m_connected && m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->sendTextMessage(QStringLiteral("ping"));
}

void WebSocketClient::startPingTimer()
{
    m_pingTimer->start(m_timing.pingIntervalMs);
}

void WebSocketClient::stopPingTimer()
{
    m_pingTimer->stop();
}

void WebSocketClient::scheduleReconnect()
{
    // The counter holds the attempts already scheduled, so this is reached once
    // MaxReconnectAttempts of them have passed without a connection. No timer is left running
    // then, and a new connect() starts again from zero.
    if (m_reconnectAttempts > MaxReconnectAttempts - 1) {
        Logger::instance()->error(QStringLiteral("WebSocketClient: Max reconnect attempts reached"));
        emit errorOccurred(tr("Failed to reconnect after %1 attempts").arg(MaxReconnectAttempts));
        return;
    }
    ++m_reconnectAttempts;
    // The delay grows by one step per attempt: with a step of 2000 ms the first waits 2000, the
    // second 4000 and the third 6000. Counting up first keeps the first delay from being zero.
    const int delay = m_reconnectAttempts * m_timing.reconnectStepMs;
    Logger::instance()->info(QStringLiteral("WebSocketClient: Scheduling reconnect attempt %1/%2 in %3ms")
                                 .arg(m_reconnectAttempts)
                                 .arg(MaxReconnectAttempts)
                                 .arg(delay));
    m_reconnectTimer->start(delay);
}

QVariantMap WebSocketClient::parseMessage(const QString &message)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(message.toUtf8(), &error);
    // A top-level array is valid JSON and sets no parse error, so it needs its own reason text.
    // The warning gives the reason but not the message itself.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        const QString reason = error.error != QJsonParseError::NoError
            ? error.errorString()
            : QStringLiteral("not a JSON object");
        Logger::instance()->warning(QStringLiteral("WebSocketClient: Failed to parse message: %1").arg(reason));
        return QVariantMap();
    }
    return doc.object().toVariantMap();
}

} // namespace Tillora::Network::WebSocket
