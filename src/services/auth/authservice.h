#pragma once

#include "models/apiresponse.h"
#include "models/session.h"

#include <QObject>
#include <QString>
#include <optional>

namespace Tillora::Network::Api {
class ApiClient;
}

namespace Tillora::Services::Auth {

// The cashier's login against the middleware: password step, optional
// two-factor setup or verification, hand-over of the login reply's cash session
// to SessionManager and a best-effort machine report. Owned by AuthManager, its
// only client. Every operation is synchronous and has emitted its result signal
// when it returns.
//
// The reply's session is held aside and installed into SessionManager only when
// the login completes (just before loginSuccess), so a refused or abandoned
// two-factor step never leaves an active session behind. A login that ends
// without a non-empty access token is refused ("Invalid login response").
class AuthService final : public QObject
{
    Q_OBJECT
public:
    AuthService(Network::Api::ApiClient *apiClient, QObject *parent = nullptr);

    void login(const QString &username, const QString &password);
    void setup2FA(const QString &tempToken);
    void verify2FA(const QString &code, const QString &tempToken);
    void verifyAndEnable2FA(const QString &code, const QString &tempToken);
    void clearAllTokens();
    void reportMachineInfoBestEffort(const QString &accessToken);

    // Reported with the machine's settings; fixed by the middleware's contract.
    static const QString MachineReportVersion;

signals:
    void loginSuccess(const QString &accessToken);
    void loginFailed(const QString &errorMessage);
    void requires2FASetup(const QString &tempToken);
    void requires2FAVerification(const QString &tempToken);
    // The secret is for the receiver only: it is never logged or kept here.
    // The QR image only: the two-factor secret never leaves this service.
    void twoFactorSetupSuccess(const QString &qrCodeImage);
    void twoFactorSetupFailed(const QString &errorMessage);

private:
    static bool isSessionExpired(const Models::ApiResponse &response);
    void discardPendingLogin();
    // Drops the held login and hands back the text to fail with.
    QString abandonLogin(const QString &text);
    // The text a refused two-factor step fails with; an expired session also drops the held login.
    QString twoFactorRefusalText(const Models::ApiResponse &response);
    // Installs the held session, reports the machine and emits loginSuccess.
    void completeLogin(const QString &accessToken);

    Network::Api::ApiClient *m_apiClient = nullptr; // not owned
    QString m_pendingTempToken;
    std::optional<Models::Session> m_pendingSession;
};

} // namespace Tillora::Services::Auth
