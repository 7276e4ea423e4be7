#pragma once

#include "network/websocketclient.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>

namespace Tillora::Config {
class ConfigManager;
}
namespace Tillora::Services::Auth {
class TokenManager;
}

namespace Tillora::Services::WebSocket {

// Runs the middleware push channel: decides whether it may run (setting and a
// valid login token), derives its address from the backend settings, drives
// one WebSocketClient and passes on every message that has a "type".
class WebSocketService final : public QObject
{
    Q_OBJECT
public:
    explicit WebSocketService(QObject *parent = nullptr);
    ~WebSocketService() override;

    void initialize();
    void loadSettings();
    void startListening();
    void stopListening();
    bool isConnected() const;
    bool isEnabled() const;
    void constructWebSocketUrl(QString &url) const;

    // Shortens keep-alive and reconnect delays; for tests only.
    void setClientTiming(const Network::WebSocket::WebSocketClient::Timing &timing);
    Network::WebSocket::WebSocketClient *client() const { return m_client; }

signals:
    void eventReceived(const QString &eventType, const QVariantMap &message);
    void connectionStatusChanged(bool connected);

private slots:
    void onClientConnected();
    void onClientDisconnected();
    void onClientMessage(const QVariantMap &message);
    void onClientError(const QString &error);

private:
    Network::WebSocket::WebSocketClient *m_client = nullptr;
    Tillora::Config::ConfigManager *m_config = nullptr;
    std::unique_ptr<Auth::TokenManager> m_tokenManager;
    bool m_initialized = false;
    bool m_enabled = false;
    Network::WebSocket::WebSocketClient::Timing m_timing;
};

} // namespace Tillora::Services::WebSocket
