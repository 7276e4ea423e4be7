/*
 * Opens, closes and reports on the push connection. startListening initializes on demand, checks
 * the setting and the login token, builds the address and hands both address and token to the
 * client. The client's signals come back through the onClient slots, which turn them into
 * connectionStatusChanged and eventReceived. Stopping goes through the same client, which is kept
 * for a later start.
 */
#include "services/websocket/websocketservice.h"

#include "config/configmanager.h"
#include "services/auth/tokenmanager.h"
#include "services/config/settingsservice.h"
#include "utils/logger.h"

#include <QUrl>

namespace Tillora::Services::WebSocket {

using Network::WebSocket::WebSocketClient;
using Utils::Logger;

// The configuration is a shared instance that this class does not own. It is declared before
// m_tokenManager in the class, so it is already set when the token manager receives it.
WebSocketService::WebSocketService(QObject *parent)
    : QObject(parent)
    , m_config(Tillora::Config::ConfigManager::instance())
    , m_tokenManager(std::make_unique<Auth::TokenManager>(m_config))
{
}

// Defined here because the header only forward-declares TokenManager, and unique_ptr needs the
// full type to delete it. The client is a QObject child, deleted after this body has run.
WebSocketService::~WebSocketService()
{
    stopListening();
}

void WebSocketService::initialize()
{
    if (m_initialized)
        return;
    loadSettings();
    if (!m_client) {
        m_client = new WebSocketClient(this);
        // Applies a timing that was set before the client existed; setClientTiming keeps it in
        // m_timing for this moment.
        m_client->setTiming(m_timing);
        connect(m_client, &WebSocketClient::connected, this, &WebSocketService::onClientConnected);
        connect(m_client, &WebSocketClient::disconnected, this, &WebSocketService::onClientDisconnected);
        connect(m_client, &WebSocketClient::messageReceived, this, &WebSocketService::onClientMessage);
        connect(m_client, &WebSocketClient::errorOccurred, this, &WebSocketService::onClientError);
    }
    m_initialized = true;
    Logger::instance()->info(QStringLiteral("WebSocketService initialized"));
}

void WebSocketService::loadSettings()
{
    Services::Config::SettingsService settings(m_config);
    m_enabled = settings.isWebSocketEnabled();
}

void WebSocketService::setClientTiming(const WebSocketClient::Timing &timing)
{
    m_timing = timing;
    if (m_client)
        m_client->setTiming(timing);
}

void WebSocketService::startListening()
{
    // Also guarantees that m_client exists for the calls below.
    if (!m_initialized)
        initialize();
    if (!m_enabled) {
        Logger::instance()->info(QStringLiteral("WebSocketService: Not enabled, skipping start"));
        return;
    }
    if (m_client->isConnected()) {
        Logger::instance()->info(QStringLiteral("WebSocketService: Already connected"));
        return;
    }
    loadSettings();

    // From here on each refusal reports false, so a listener waiting for a status hears that no
    // connection is coming. The earlier returns, for a disabled channel or an open connection,
    // emit nothing.
    if (!m_tokenManager->hasToken() || !m_tokenManager->isTokenValid()) {
        Logger::instance()->warning(QStringLiteral("WebSocketService: No valid token available, cannot connect"));
        emit connectionStatusChanged(false);
        return;
    }
    const QString accessToken = m_tokenManager->getToken().accessToken;
    if (accessToken.isEmpty()) {
        Logger::instance()->warning(QStringLiteral("WebSocketService: Access token is empty"));
        emit connectionStatusChanged(false);
        return;
    }
    QString url;
    constructWebSocketUrl(url);
    if (url.isEmpty()) {
        Logger::instance()->warning(QStringLiteral("WebSocketService: Cannot construct WebSocket URL"));
        emit connectionStatusChanged(false);
        return;
    }
    Logger::instance()->info(QStringLiteral("WebSocketService: Starting connection to %1").arg(url));
    m_client->connect(url, accessToken);
}

void WebSocketService::stopListening()
{
    if (!m_client)
        return;
    if (m_client->isConnected())
        Logger::instance()->info(QStringLiteral("WebSocketService: Stopping connection"));
    // Also ends a client that waits between reconnect attempts: after logout
    // the channel must not come back with the old token.
    m_client->disconnect();
}

bool WebSocketService::isConnected() const
{
    return m_client && m_client->isConnected();
}

bool WebSocketService::isEnabled() const
{
    return m_enabled;
}

// Leaves url untouched when no backend is configured, so callers pass in an empty string and test
// it afterwards.
void WebSocketService::constructWebSocketUrl(QString &url) const
{
    const QString backendUrl = m_config->getBackendUrl();
    if (backendUrl.isEmpty()) {
        Logger::instance()->error(QStringLiteral("WebSocketService: Backend URL is not configured"));
        return;
    }

    QUrl parsed(backendUrl, QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    QString wsScheme = QStringLiteral("ws");
    if (scheme == QLatin1String("https")) {
        wsScheme = QStringLiteral("wss");
    } else if (scheme != QLatin1String("http")) {
        parsed = QUrl(QStringLiteral("http://") + backendUrl, QUrl::TolerantMode);
    }

    QUrl channel;
    channel.setScheme(wsScheme);
    channel.setHost(parsed.host(QUrl::FullyDecoded));

    // A positive port setting overrides the one in the address: setting 9000 with address port
    // 8080 gives 9000, setting 0 gives 8080. QUrl::port() is -1 when the address names none, and
    // the channel then uses its scheme's default.
    const int portSetting = m_config->getBackendPort();
    if (portSetting > 0)
        channel.setPort(portSetting);
    else if (parsed.port() > 0)
        channel.setPort(parsed.port());

    // A path in the address is kept as the base: both "/api/v2" and "/api/v2/" give
    // "/api/v2/ws/events". Dropping the final slash avoids a double one. Without a path the
    // default "/api/v1" base applies.
    QString path = parsed.path();
    if (!path.isEmpty() && path != QLatin1String("/")) {
        if (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        channel.setPath(path + QStringLiteral("/ws/events"));
    } else {
        channel.setPath(QStringLiteral("/api/v1/ws/events"));
    }
    url = channel.toString();
}

void WebSocketService::onClientConnected()
{
    Logger::instance()->info(QStringLiteral("WebSocketService: Client connected"));
    emit connectionStatusChanged(true);
}

void WebSocketService::onClientDisconnected()
{
    Logger::instance()->info(QStringLiteral("WebSocketService: Client disconnected"));
    emit connectionStatusChanged(false);
}

void WebSocketService::onClientMessage(const QVariantMap &message)
{
    // Messages without a type are dropped silently, since receivers choose their handling by it.
    const QString type = message.value(QStringLiteral("type")).toString();
    if (type.isEmpty())
        return;
    emit eventReceived(type, message);
}

void WebSocketService::onClientError(const QString &error)
{
    Logger::instance()->error(QStringLiteral("WebSocketService: Client error - %1").arg(error));
    // Listeners can get false several times in a row, so they must not count these signals as
    // separate disconnects.
    emit connectionStatusChanged(false);
}

} // namespace Tillora::Services::WebSocket
