#pragma once

#include "models/session.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace Tillora::Config {
class ConfigManager;
}
namespace Tillora::Network::Api {
class ApiClient;
}
namespace Tillora::Network::Http {
class IHttpClient;
}

namespace Tillora::Services::Session {

// Cash-session calls to the middleware: the machine's open session, a session
// by id, the close with the counted cash, and cash movements. Every call is
// synchronous and ends with exactly one of its two signals before it returns.
// It never touches SessionManager; the screens decide what to do with a reply.
// None of the pointers is owned.
class SessionApiService final : public QObject
{
    Q_OBJECT
public:
    SessionApiService(Network::Api::ApiClient *apiClient, Network::Http::IHttpClient *httpClient,
                      Tillora::Config::ConfigManager *config, QObject *parent = nullptr);

    void getCurrentSession(int machineId);
    void getSession(int sessionId);
    void closeSession(int sessionId, double closingBalance, const QString &notes);
    void createCashMovement(int sessionId, const QString &type, double amount, const QString &reason);
    // Sessions are opened on the middleware side; kept for completeness.
    void openSession(int machineId, double openingBalance, const QString &notes);
    void getCashMovements(int sessionId);

    // The HTTP status of the last cash movement sent: 0 when no answer came
    // (the movement may or may not be recorded), -1 when nothing was sent.
    int lastCashMovementStatus() const { return m_lastCashMovementStatus; }

signals:
    void sessionOpened(const Tillora::Models::Session &session);
    void sessionOpenFailed(const QString &errorMessage);
    void sessionClosed(const Tillora::Models::Session &session);
    void sessionCloseFailed(const QString &errorMessage);
    void currentSessionLoaded(const Tillora::Models::Session &session);
    void currentSessionLoadFailed(const QString &errorMessage);
    void sessionLoaded(const Tillora::Models::Session &session);
    void sessionLoadFailed(const QString &errorMessage);
    void cashMovementCreated(const QVariantMap &response);
    void cashMovementCreateFailed(const QString &errorMessage);
    void cashMovementsLoaded(const QVariantList &movements);
    void cashMovementsLoadFailed(const QString &errorMessage);

private:
    QString accessToken() const;

    Network::Api::ApiClient *m_apiClient;
    Network::Http::IHttpClient *m_httpClient; // kept for the owner's sake; requests go through m_apiClient
    Tillora::Config::ConfigManager *m_config;
    int m_lastCashMovementStatus = -1;
};

} // namespace Tillora::Services::Session
