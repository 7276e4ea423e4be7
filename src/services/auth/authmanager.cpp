/*
 * Joins the steps of a login into one outcome and keeps what the rest of the program reads
 * afterwards: the saved token and the signed-in user. A request goes down to AuthService, whose
 * signals come back into the private slots here. On success the token is saved first, then the
 * user is fetched with it, and that reply decides between authenticated() and
 * authenticationFailed(). Logout and a refused user fetch both clear the same state: the saved
 * token, the user and the login still held in AuthService.
 */
#include "services/auth/authmanager.h"

#include "config/configmanager.h"
#include "models/apiresponse.h"
#include "models/token.h"
#include "network/apiclient.h"
#include "network/httpclient.h"
#include "services/auth/authservice.h"
#include "services/auth/tokenmanager.h"
#include "services/session/sessionmanager.h"
#include "utils/jsonhelper.h"
#include "utils/logger.h"

namespace Tillora::Services::Auth {

using Models::ApiResponse;
using Utils::JsonHelper;
using Utils::Logger;

AuthManager *AuthManager::s_instance = nullptr;

// The shared object is built on the first call and has no QObject parent, so it lives until
// destroy(). A call after destroy() builds a new one with an empty user.
AuthManager *AuthManager::instance()
{
    if (!s_instance)
        s_instance = new AuthManager();
    return s_instance;
}

void AuthManager::destroy()
{
    delete s_instance;
    s_instance = nullptr;
}

AuthManager::AuthManager(QObject *parent)
    : QObject(parent)
    , m_config(Config::ConfigManager::instance())
{
    initialize();
}

AuthManager::~AuthManager()
{
    // The constructor is public, so other instances can exist beside the shared one. Deleting one
    // of those must leave s_instance alone; deleting the shared one directly must not leave the
    // pointer dangling.
    if (s_instance == this)
        s_instance = nullptr;
}

void AuthManager::initialize()
{
    // The order matters: each object is handed to the next one's constructor, HttpClient to
    // ApiClient and ApiClient to AuthService.
    m_httpClient = new Network::Http::HttpClient(this);
    m_apiClient = new Network::Api::ApiClient(m_httpClient, this);
    m_authService = new AuthService(m_apiClient, this);
    m_tokenManager = std::make_unique<TokenManager>(m_config);

    connect(m_authService, &AuthService::loginSuccess, this, &AuthManager::onLoginSuccess);
    connect(m_authService, &AuthService::loginFailed, this, &AuthManager::onLoginFailed);
    connect(m_authService, &AuthService::requires2FASetup, this, &AuthManager::onRequires2FASetup);
    connect(m_authService, &AuthService::requires2FAVerification, this, &AuthManager::onRequires2FAVerification);
    connect(m_authService, &AuthService::twoFactorSetupSuccess, this, &AuthManager::on2FASetupSuccess);
    // A refused setup or first activation must reach the login screen too, and the
    // screen listens only here: it arrives as an authentication failure.
    connect(m_authService, &AuthService::twoFactorSetupFailed, this, &AuthManager::onLoginFailed);
}

// Asks the token manager on every call and does not look at the user. It can therefore be true
// while currentUser() is still empty, as after a user fetch that failed with status 500.
bool AuthManager::isAuthenticated() const
{
    return m_tokenManager->isTokenValid();
}

void AuthManager::login(const QString &username, const QString &password)
{
    m_authService->login(username, password);
}

void AuthManager::setup2FA(const QString &tempToken)
{
    m_authService->setup2FA(tempToken);
}

void AuthManager::verify2FA(const QString &code, const QString &tempToken)
{
    // Without a temporary token there is no login to confirm, so the request ends here and
    // AuthService is not called.
    if (tempToken.isEmpty()) {
        emit authenticationFailed(QStringLiteral("Invalid session. Please login again."));
        return;
    }
    m_authService->verify2FA(code, tempToken);
}

void AuthManager::verifyAndEnable2FA(const QString &code, const QString &tempToken)
{
    if (tempToken.isEmpty()) {
        emit authenticationFailed(QStringLiteral("Invalid session. Please login again."));
        return;
    }
    m_authService->verifyAndEnable2FA(code, tempToken);
}

void AuthManager::logout()
{
    // The server call needs the token, so it has to come before clearToken(). With no token saved,
    // only the local state is cleared.
    if (m_apiClient && m_tokenManager->hasToken())
        m_apiClient->logout(m_tokenManager->getToken().accessToken); // outcome does not matter
    m_tokenManager->clearToken();
    m_currentUser = Models::User();
    m_authService->clearAllTokens();
    // Emitted last, so receivers already find no token and an empty user.
    emit loggedOut();
}

const Models::User &AuthManager::currentUser() const
{
    return m_currentUser;
}

void AuthManager::onLoginSuccess(const QString &accessToken)
{
    // Saved before the user is fetched, so the token is in place when authenticated() is emitted.
    m_tokenManager->saveToken(Models::Token(accessToken, QStringLiteral("bearer")));
    fetchCurrentUser(accessToken);
}

// The reply has three outcomes. Success fills the user and emits authenticated(); 401 or 403
// undoes the login; another failure, such as 500, is logged and the login still stands, because
// the token itself was not refused.
void AuthManager::fetchCurrentUser(const QString &accessToken)
{
    const ApiResponse response = m_apiClient->getCurrentUser(accessToken);
    if (response.success) {
        const QVariantMap &d = response.data;
        Models::User user;
        user.id = JsonHelper::getInt(d, QStringLiteral("id"), 0);
        user.username = JsonHelper::getString(d, QStringLiteral("username"), QString());
        user.name = JsonHelper::getString(d, QStringLiteral("name"), QString());
        user.address = JsonHelper::getString(d, QStringLiteral("address"), QString());
        user.phone = JsonHelper::getString(d, QStringLiteral("phone"), QString());
        user.email = JsonHelper::getString(d, QStringLiteral("email"), QString());
        user.employeeId = JsonHelper::getInt(d, QStringLiteral("employee_id"), 0);
        user.employeeName = JsonHelper::getString(d, QStringLiteral("employee_name"), QString());
        user.jobTitle = JsonHelper::getString(d, QStringLiteral("job_title"), QString());
        user.permission = JsonHelper::getString(d, QStringLiteral("permission"), QString());
        user.twoFactorEnabled = JsonHelper::getBool(d, QStringLiteral("two_factor_enabled"), false);
        user.isSuperuser = JsonHelper::getBool(d, QStringLiteral("is_superuser"), false);
        // The user is filled aside and assigned in one step before the signal, so receivers of
        // authenticated() read the complete new user.
        m_currentUser = user;
        Logger::instance()->info(QStringLiteral("AuthManager::fetchCurrentUser - User info loaded: %1 (%2)")
                                     .arg(user.name, user.username));
        emit authenticated();
        return;
    }

    if (response.statusCode == 401 || response.statusCode == 403) {
        // The middleware refuses this account the work after login: undo the login
        // instead of running with a token that cannot be used.
        Logger::instance()->error(
            QStringLiteral("AuthManager::fetchCurrentUser - Current user refused (status %1): %2 - login failed")
                .arg(response.statusCode)
                .arg(response.message));
        if (response.statusCode == 403)
            m_apiClient->logout(accessToken); // still valid on the server: revoke it
        m_tokenManager->clearToken();
        m_currentUser = Models::User();
        m_authService->clearAllTokens();
        // AuthService installs the cash session before it emits loginSuccess, so at this point it
        // may already be active and has to be taken out again.
        Session::SessionManager *sessions = Session::SessionManager::instance();
        if (sessions->hasActiveSession())
            sessions->clearSession();
        // Comes after the whole clean-up, so a receiver that starts a new login at once does not
        // have its state wiped by this one.
        emit authenticationFailed(response.message);
        return;
    }

    Logger::instance()->warning(
        QStringLiteral("AuthManager::fetchCurrentUser - Failed to fetch user info: %1").arg(response.message));
    emit authenticated();
}

void AuthManager::onLoginFailed(const QString &errorMessage)
{
    Logger::instance()->error(QStringLiteral("AuthManager::onLoginFailed - Login failed: %1").arg(errorMessage));
    emit authenticationFailed(errorMessage);
}

void AuthManager::onRequires2FASetup(const QString &tempToken)
{
    emit requires2FASetup(tempToken);
}

void AuthManager::onRequires2FAVerification(const QString &tempToken)
{
    emit requires2FAVerification(tempToken);
}

void AuthManager::on2FASetupSuccess(const QString &qrCodeImage)
{
    emit twoFactorSetupQRCode(qrCodeImage);
}

} // namespace Tillora::Services::Auth
