#include "ecrlib/websocketecrclient.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSslError>
#include <QUuid>
#include <QWebSocket>

namespace EcrLib {

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

WebSocketEcrClient::WebSocketEcrClient(QObject *parent)
    : IEcrMessageClient(parent)
    , m_socket(new QWebSocket(QString(), QWebSocketProtocol::Version13, this))
{
    connect(m_socket, &QWebSocket::connected, this, &WebSocketEcrClient::onConnected);
    connect(m_socket, &QWebSocket::stateChanged, this, &WebSocketEcrClient::onStateChanged);
    connect(m_socket, &QWebSocket::disconnected, this,
            [this] { onStateChanged(QAbstractSocket::UnconnectedState); });
    connect(m_socket, &QWebSocket::textMessageReceived, this, &WebSocketEcrClient::onTextMessageReceived);
    connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) { emit errorOccurred(m_socket->errorString()); });
    connect(m_socket, &QWebSocket::sslErrors, this, &WebSocketEcrClient::onSslErrors);
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &WebSocketEcrClient::attemptReconnect);
    m_pingTimer.setInterval(PingIntervalMs);
    connect(&m_pingTimer, &QTimer::timeout, this, &WebSocketEcrClient::sendPing);
}

WebSocketEcrClient::~WebSocketEcrClient()
{
    // Nothing is reported from here: listeners may be half torn down.
    m_socket->disconnect(this);
    close();
    m_apiKey.fill(QLatin1Char('\0'));
    m_privateKeyPem.fill('\0');
}

void WebSocketEcrClient::setReconnectDelays(int firstMs, int maxMs)
{
    m_firstReconnectDelayMs = firstMs;
    m_maxReconnectDelayMs = maxMs;
    m_reconnectDelayMs = firstMs;
}

bool WebSocketEcrClient::open(const QString &url, const QString &apiKey, const QByteArray &privateKeyPem)
{
    if (url.isEmpty()) {
        emit errorOccurred(QStringLiteral("WebSocket URL is empty"));
        return false;
    }
    const QUrl parsed(url, QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    // Over plain ws an injected answer could approve a payment: only a
    // service on this machine may be reached without TLS.
    if (scheme != QLatin1String("wss") && !(scheme == QLatin1String("ws") && isLoopbackHost(parsed.host()))) {
        emit errorOccurred(QStringLiteral("WebSocket URL must use wss://"));
        return false;
    }
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        // The old link goes quietly; the new one starts its own series.
        m_autoReconnect = false;
        m_attempting = false;
        m_socket->abort();
    }
    m_url = parsed;
    m_apiKey = apiKey;
    m_privateKeyPem = privateKeyPem;
    m_reconnectDelayMs = m_firstReconnectDelayMs;
    m_autoReconnect = true;
    m_reconnectTimer.stop();
    m_attempting = true;
    m_socket->open(m_url);
    return true;
}

void WebSocketEcrClient::close()
{
    m_autoReconnect = false;
    m_reconnectTimer.stop();
    m_pingTimer.stop();
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
}

bool WebSocketEcrClient::isOpen() const { return m_socket->state() == QAbstractSocket::ConnectedState; }

QString WebSocketEcrClient::generateUid() const { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QByteArray WebSocketEcrClient::minifyJson(const QJsonObject &object) const
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString WebSocketEcrClient::sendMessage(const QString &type, const QJsonObject &data)
{
    if (!isOpen()) {
        emit errorOccurred(QStringLiteral("WebSocket not connected"));
        return QString();
    }
    const QByteArray signedBytes = minifyJson(data);
    const QByteArray signature = EcrSignature::signEs256(m_privateKeyPem, signedBytes, m_signatureFormat);
    if (signature.isEmpty()) {
        emit errorOccurred(QStringLiteral("ES256 signing failed: %1").arg(EcrSignature::lastError()));
        return QString();
    }
    const QString uid = generateUid();
    QString key;
    if (m_apiKeyMode == Always || (m_apiKeyMode == SendToEdcOnly && type == QLatin1String("SEND_TO_EDC")))
        key = m_apiKey;
    QJsonObject envelope{{QStringLiteral("uid"), uid},
                         {QStringLiteral("type"), type},
                         {QStringLiteral("api_key"), key},
                         {QStringLiteral("data"), data},
                         {QStringLiteral("signature"), QString::fromLatin1(signature)}};
    const QString frame = QString::fromUtf8(minifyJson(envelope));
    if (m_socket->sendTextMessage(frame) <= 0) {
        emit errorOccurred(QStringLiteral("WebSocket sendTextMessage failed"));
        return QString();
    }
    // Whoever records frames gets them without the key.
    if (!key.isEmpty())
        envelope.insert(QStringLiteral("api_key"), QStringLiteral("***"));
    emit rawFrameSent(QString::fromUtf8(minifyJson(envelope)), QString::fromUtf8(signedBytes));
    return uid;
}

bool WebSocketEcrClient::handleIncoming(const QString &, const QString &, const QJsonObject &) { return false; }

void WebSocketEcrClient::onConnected()
{
    m_reconnectDelayMs = m_firstReconnectDelayMs;
    m_pingTimer.start();
    emit connected();
}

void WebSocketEcrClient::onStateChanged(QAbstractSocket::SocketState state)
{
    if (state == QAbstractSocket::UnconnectedState && m_attempting) {
        m_attempting = false;
        onDisconnected();
    }
}

void WebSocketEcrClient::onDisconnected()
{
    m_pingTimer.stop();
    emit disconnected();
    if (m_autoReconnect) {
        const int delay = m_reconnectDelayMs;
        m_reconnectTimer.start(delay);
        m_reconnectDelayMs = qMin(2 * m_reconnectDelayMs, m_maxReconnectDelayMs);
        emit reconnectScheduled(delay);
    }
}

void WebSocketEcrClient::onTextMessageReceived(const QString &message)
{
    const QByteArray bytes = message.toUtf8();
    if (bytes.size() > MaxInboundFrameBytes) {
        emit errorOccurred(QStringLiteral("Inbound frame of %1 bytes dropped (limit %2)")
                               .arg(bytes.size())
                               .arg(MaxInboundFrameBytes));
        return;
    }
    emit rawFrameReceived(message);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        emit errorOccurred(QStringLiteral("Malformed inbound JSON: %1")
                               .arg(error.error != QJsonParseError::NoError ? error.errorString()
                                                                             : QStringLiteral("not an object")));
        return;
    }
    const QJsonObject envelope = doc.object();
    const QString uid = envelope.value(QLatin1String("uid")).toString();
    const QString type = envelope.value(QLatin1String("type")).toString();
    const QJsonObject data = envelope.value(QLatin1String("data")).toObject();
    if (!handleIncoming(uid, type, data))
        emit messageReceived(uid, type, data);
}

void WebSocketEcrClient::onError(const QString &error) { emit errorOccurred(error); }

void WebSocketEcrClient::attemptReconnect()
{
    if (!m_autoReconnect)
        return;
    m_attempting = true;
    m_socket->open(m_url);
}

void WebSocketEcrClient::sendPing()
{
    if (isOpen())
        m_socket->ping(QByteArray());
}

void WebSocketEcrClient::onSslErrors(const QList<QSslError> &errors)
{
    QStringList texts;
    for (const QSslError &error : errors)
        texts.append(error.errorString());
    // Left unignored: the handshake fails and the link counts as lost.
    emit errorOccurred(QStringLiteral("TLS handshake rejected: %1").arg(texts.join(QStringLiteral("; "))));
}

} // namespace EcrLib
