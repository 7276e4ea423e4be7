#pragma once

#include <QObject>
#include <QString>

namespace Tillora::Network::Api {
class ApiClient;
}

namespace Tillora::Services::Auth {

// Confirms a manager's credentials with the middleware for one approval.
// verifyManager() emits exactly one of verificationSuccess / verificationFailed
// before it returns; both carry the caller's reason back unchanged.
class ManagerVerificationService final : public QObject
{
    Q_OBJECT
public:
    ManagerVerificationService(Network::Api::ApiClient *apiClient, QObject *parent = nullptr);

    void verifyManager(const QString &username, const QString &password, const QString &reason);

signals:
    void verificationSuccess(const QString &managerName, const QString &username, const QString &reason);
    void verificationFailed(const QString &error, const QString &reason);

private:
    Network::Api::ApiClient *m_apiClient = nullptr; // not owned
};

} // namespace Tillora::Services::Auth
