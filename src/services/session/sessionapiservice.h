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

    // What the answer to the last cash movement says of it. Only the
    // middleware's own readable answer settles it: Recorded (a 2xx JSON
    // object), Refused (a 4xx with its JSON error), LoginRefused (such a
    // refusal of the login itself). Unsettled: no answer of its own (no reply,
    // a time-out, a 5xx, a redirect not followed, a proxy's page, an empty or
    // unreadable body): the movement may be recorded. NotSent: refused here.
    enum class MovementOutcome { NotSent, Recorded, Refused, LoginRefused, Unsettled };
    MovementOutcome lastCashMovementOutcome() const { return m_lastCashMovementOutcome; }

    // What the answer to the last session close says of it, by the same rule:
    // Closed (a 2xx JSON object), Refused or LoginRefused (a 4xx with its JSON
    // error), Unknown (anything else: the session may be closed), NotSent.
    enum class CloseOutcome { NotSent, Closed, Refused, LoginRefused, Unknown };
    CloseOutcome lastCloseOutcome() const { return m_lastCloseOutcome; }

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
    MovementOutcome m_lastCashMovementOutcome = MovementOutcome::NotSent;
    CloseOutcome m_lastCloseOutcome = CloseOutcome::NotSent;
};

} // namespace Tillora::Services::Session
