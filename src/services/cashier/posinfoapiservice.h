#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

namespace Tillora::Config {
class ConfigManager;
}
namespace Tillora::Network::Api {
class ApiClient;
}

namespace Tillora::Services::Cashier {

// Loads the middleware's active info messages for the cashier screen's info line.
// Synchronous: one of the two signals has been emitted when loadActiveMessages returns.
class PosInfoApiService final : public QObject
{
    Q_OBJECT
public:
    PosInfoApiService(Network::Api::ApiClient *apiClient, Tillora::Config::ConfigManager *config,
                      QObject *parent = nullptr);

    void loadActiveMessages(int skip, int limit);

signals:
    void messagesLoaded(const QVariantList &items);
    void messagesLoadFailed(const QString &errorMessage);

private:
    QString getAccessToken() const;

    Network::Api::ApiClient *m_apiClient = nullptr;    // not owned
    Tillora::Config::ConfigManager *m_config = nullptr; // not owned
};

} // namespace Tillora::Services::Cashier
