#pragma once

#include "models/user.h"

#include <QObject>
#include <QString>
#include <memory>

namespace Tillora::Config {
class ConfigManager;
}
namespace Tillora::Network::Http {
class HttpClient;
}
namespace Tillora::Network::Api {
class ApiClient;
}

namespace Tillora::Services::Auth {

class AuthService;
class TokenManager;

// Process-wide front of the login. Owns the AuthService (and its own HTTP and
// API client), keeps the bearer token through TokenManager and the signed-in
// User. A login ends with exactly one of authenticated() or
// authenticationFailed(); a two-factor step in between is announced with
// requires2FASetup / requires2FAVerification.
class AuthManager final : public QObject
{
    Q_OBJECT
public:
    static AuthManager *instance();
    static void destroy();

    explicit AuthManager(QObject *parent = nullptr);
    ~AuthManager() override;

    bool isAuthenticated() const;
    void login(const QString &username, const QString &password);
    void setup2FA(const QString &tempToken);
    void verify2FA(const QString &code, const QString &tempToken);
    void verifyAndEnable2FA(const QString &code, const QString &tempToken);
    void logout();
    const Models::User &currentUser() const;

signals:
    void authenticated();
    void authenticationFailed(const QString &error);
    void loggedOut();
    void requires2FASetup(const QString &tempToken);
    void requires2FAVerification(const QString &tempToken);
    void twoFactorSetupQRCode(const QString &qrCodeImage);

private slots:
    void onLoginSuccess(const QString &accessToken);
    void onLoginFailed(const QString &errorMessage);
    void onRequires2FASetup(const QString &tempToken);
    void onRequires2FAVerification(const QString &tempToken);
    void on2FASetupSuccess(const QString &qrCodeImage);

private:
    void initialize();
    void fetchCurrentUser(const QString &accessToken);

    Tillora::Config::ConfigManager *m_config = nullptr;          // process-wide, not owned
    Network::Http::HttpClient *m_httpClient = nullptr;  // child
    Network::Api::ApiClient *m_apiClient = nullptr;     // child
    AuthService *m_authService = nullptr;               // child
    std::unique_ptr<TokenManager> m_tokenManager;
    Models::User m_currentUser;

    static AuthManager *s_instance;
};

} // namespace Tillora::Services::Auth
