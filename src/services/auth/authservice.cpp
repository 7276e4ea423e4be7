/*
 * Runs the password step and the two-factor steps against the middleware and turns each reply into
 * a result signal. The password reply leaves two things behind for a later step: its access token,
 * used as the temporary token, and its cash session. Paths that succeed meet in completeLogin(),
 * which installs the session, reports the machine and emits loginSuccess. An empty temporary token
 * or an expired session drops both held values, while a merely wrong code keeps them for another
 * try.
 */
#include "services/auth/authservice.h"

#include "config/configmanager.h"
#include "utils/buildinfo.h"
#include "models/loginrequest.h"
#include "network/apiclient.h"
#include "services/session/sessionmanager.h"
#include "utils/jsonhelper.h"
#include "utils/logger.h"

#include <QStringList>

namespace Tillora::Services::Auth {

using Models::ApiResponse;
using Utils::JsonHelper;
using Utils::Logger;

// The build's own version, so the middleware sees what really runs on the till.
const QString AuthService::MachineReportVersion = QString::fromLatin1(Core::BUILD_VERSION);

namespace {
// The login service's texts are fixed: they do not pass through the translator.
const QString NoMachineText =
    QStringLiteral("Invalid session data: No machine assigned. Please contact administrator.");
const QString InvalidSessionText = QStringLiteral("Invalid session. Please login again.");
const QString SessionExpiredText = QStringLiteral("Session expired. Please login again.");
const QString InvalidLoginResponseText = QStringLiteral("Invalid login response");

// Used for log lines: a missing key gives an invalid QVariant, whose text is empty, so no check is
// needed before the call.
QString valueText(const QVariantMap &map, const QString &key)
{
    return map.value(key).toString();
}
} // namespace

AuthService::AuthService(Network::Api::ApiClient *apiClient, QObject *parent)
    : QObject(parent)
    , m_apiClient(apiClient)
{
}

// Status 401 is enough by itself. With another status the message decides, regardless of case: a
// 400 with "Token has expired" matches the marker "expired" and counts, a 400 with "Wrong code"
// does not.
bool AuthService::isSessionExpired(const ApiResponse &response)
{
    if (response.statusCode == 401)
        return true;
    static const QStringList markers = {QStringLiteral("Could not validate"), QStringLiteral("Invalid token"),
                                        QStringLiteral("expired"), QStringLiteral("Not authenticated")};
    for (const QString &marker : markers) {
        if (response.message.contains(marker, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Token and session come from the same password step, so they are dropped together; a session left
// alone could be installed by a later login.
void AuthService::discardPendingLogin()
{
    m_pendingTempToken.clear();
    m_pendingSession.reset();
}

// Returning the text lets callers write the call inside an emit. The argument is evaluated first,
// so the held login is already gone when receivers run.
QString AuthService::abandonLogin(const QString &text)
{
    discardPendingLogin();
    return text;
}

// For example, a 401 gives the fixed "Session expired" text and drops the held login, while a 400
// with "Wrong code" passes the middleware's own message on and keeps it.
QString AuthService::twoFactorRefusalText(const ApiResponse &response)
{
    return isSessionExpired(response) ? abandonLogin(SessionExpiredText) : response.message;
}

// Covers just the login held here; the saved bearer token belongs to TokenManager and is cleared
// separately by AuthManager.
void AuthService::clearAllTokens()
{
    discardPendingLogin();
}

// The checks run in a fixed order: refused reply, missing token, session, two-factor flags. An
// unusable session therefore ends the login before any two-factor step is announced.
void AuthService::login(const QString &username, const QString &password)
{
    // A new attempt replaces whatever an abandoned one left behind.
    discardPendingLogin();

    const ApiResponse response = m_apiClient->login(Models::LoginRequest(username, password));
    if (!response.success) {
        emit loginFailed(response.message);
        return;
    }

    const QVariantMap &data = response.data;
    Logger::instance()->info(QStringLiteral("AuthService::login - Login: Response keys: %1")
                                 .arg(data.keys().join(QStringLiteral(", "))));

    const QString accessToken = JsonHelper::getString(data, QStringLiteral("access_token"), QString());
    const bool needsSetup = JsonHelper::getBool(data, QStringLiteral("requires_2fa_setup"), false);
    const bool needsVerification = JsonHelper::getBool(data, QStringLiteral("requires_2fa_verification"), false);

    // Without a token neither a two-factor step nor the work after login can go on.
    if (accessToken.isEmpty()) {
        Logger::instance()->error(QStringLiteral("AuthService::login - Login: reply carries no access token"));
        emit loginFailed(InvalidLoginResponseText);
        return;
    }
    // Kept for the two-factor steps; verifyAndEnable2FA later completes the login with it.
    m_pendingTempToken = accessToken;

    // Three cases are told apart: key missing, key present but null, and key with a value. A
    // missing key also yields a null QVariant, so isNull() alone could not separate the first two,
    // and the log shows N/A for the first.
    const bool hasSessionKey = data.contains(QStringLiteral("session"));
    const QVariant sessionValue = data.value(QStringLiteral("session"));
    const bool sessionIsNull = hasSessionKey && sessionValue.isNull();
    Logger::instance()->info(
        QStringLiteral("AuthService::login - Login: Checking for session - contains='session': %1, isNull: %2")
            .arg(hasSessionKey ? QStringLiteral("yes") : QStringLiteral("no"),
                 !hasSessionKey ? QStringLiteral("N/A")
                                : (sessionIsNull ? QStringLiteral("yes") : QStringLiteral("no"))));

    if (hasSessionKey && !sessionIsNull) {
        // A value that is not an object yields an empty session (machine id 0).
        const QVariantMap sessionMap = sessionValue.toMap();
        Logger::instance()->info(QStringLiteral("AuthService::login - Login: Session data keys: %1")
                                     .arg(sessionMap.keys().join(QStringLiteral(", "))));
        // The values go in through a single arg() call, which replaces all markers in one pass.
        // With chained calls, a "%4" inside a machine name would be filled by a later value.
        Logger::instance()->info(
            QStringLiteral("AuthService::login - Login: Session data - id=%1, machine_id=%2, machine_name=%3, "
                           "odoo_session_id=%4, opening_balance=%5")
                .arg(valueText(sessionMap, QStringLiteral("id")), valueText(sessionMap, QStringLiteral("machine_id")),
                     valueText(sessionMap, QStringLiteral("machine_name")),
                     valueText(sessionMap, QStringLiteral("odoo_session_id")),
                     valueText(sessionMap, QStringLiteral("opening_balance"))));

        const Models::Session session = Models::Session::fromVariantMap(sessionMap);
        // Serves the log line only; the machine id alone decides below. A session with id 0 and
        // machine id 3 is logged as Valid=no and still goes on.
        const bool valid = session.id > 0 && session.machineId > 0 && session.userId > 0;
        Logger::instance()->info(
            QStringLiteral("AuthService::login - Login: Session parsed - ID=%1, MachineID=%2, MachineName='%3', "
                           "OpeningBalance=%4, Valid=%5")
                .arg(QString::number(session.id), QString::number(session.machineId), session.machineName,
                     QString::number(session.openingBalance, 'g', 6),
                     valid ? QStringLiteral("yes") : QStringLiteral("no")));

        if (session.machineId < 1) {
            Logger::instance()->error(QStringLiteral("AuthService::login - Login: FATAL - Session has invalid machine_id!"));
            emit loginFailed(NoMachineText);
            return;
        }
        // Held, not installed: a two-factor step may still be refused.
        m_pendingSession = session;
        Logger::instance()->info(
            QStringLiteral("AuthService::login - Login: Session held until the login completes - Machine='%1' (ID: %2)")
                .arg(session.machineName, QString::number(session.machineId)));
    } else {
        // A missing session is no reason to refuse. The login goes on with nothing held, and
        // completeLogin() then leaves SessionManager untouched.
        Logger::instance()->warning(
            QStringLiteral("AuthService::login - Login: No session data in response - user might be admin"));
    }

    // Setup is tested first, so it wins if the reply sets both flags. Returning here leaves the
    // token and session held until the screen calls back with the next step.
    if (needsSetup) {
        emit requires2FASetup(m_pendingTempToken);
        return;
    }
    if (needsVerification) {
        emit requires2FAVerification(m_pendingTempToken);
        return;
    }
    completeLogin(accessToken);
}

void AuthService::setup2FA(const QString &tempToken)
{
    if (tempToken.isEmpty()) {
        emit twoFactorSetupFailed(abandonLogin(InvalidSessionText));
        return;
    }
    // The caller's token replaces the held one, so verifyAndEnable2FA finishes with the token this
    // setup was started with.
    m_pendingTempToken = tempToken;

    const ApiResponse response = m_apiClient->get2FASetup(tempToken);
    if (response.success) {
        emit twoFactorSetupSuccess(JsonHelper::getString(response.data, QStringLiteral("qr_code_image"), QString()));
        return;
    }
    emit twoFactorSetupFailed(twoFactorRefusalText(response));
}

// On success the reply carries a new access token, and the login completes with that one instead
// of the temporary token. This differs from verifyAndEnable2FA, which goes on with the token of
// the password step.
void AuthService::verify2FA(const QString &code, const QString &tempToken)
{
    if (tempToken.isEmpty()) {
        emit loginFailed(abandonLogin(InvalidSessionText));
        return;
    }

    const ApiResponse response = m_apiClient->verify2FA(code, tempToken);
    if (response.success) {
        const QString accessToken = JsonHelper::getString(response.data, QStringLiteral("access_token"), QString());
        // Only the token is cleared here: m_pendingSession must survive until completeLogin()
        // installs it.
        m_pendingTempToken.clear();
        if (accessToken.isEmpty()) {
            Logger::instance()->error(
                QStringLiteral("AuthService::verify2FA - Two-factor reply carries no access token"));
            emit loginFailed(abandonLogin(InvalidLoginResponseText));
            return;
        }
        completeLogin(accessToken);
        return;
    }
    // A wrong code may be retried with the same temporary token: only an expired session drops the held one.
    emit loginFailed(twoFactorRefusalText(response));
}

void AuthService::verifyAndEnable2FA(const QString &code, const QString &tempToken)
{
    if (tempToken.isEmpty()) {
        emit twoFactorSetupFailed(abandonLogin(InvalidSessionText));
        return;
    }
    // Taken as a copy before the member is cleared below. The held token goes first; the caller's
    // is used when none is held, for example after clearAllTokens().
    const QString loginToken = m_pendingTempToken.isEmpty() ? tempToken : m_pendingTempToken;

    const ApiResponse response = m_apiClient->verifyAndEnable2FA(code, tempToken);
    if (response.success) {
        // After a first activation the cashier works on with the password step's token.
        m_pendingTempToken.clear();
        if (loginToken.isEmpty()) {
            emit twoFactorSetupFailed(abandonLogin(InvalidLoginResponseText));
            return;
        }
        completeLogin(loginToken);
        return;
    }
    emit twoFactorSetupFailed(twoFactorRefusalText(response));
}

void AuthService::completeLogin(const QString &accessToken)
{
    // The session is copied out and the held one reset before it is installed, so one password
    // step can install its session at most once.
    if (m_pendingSession) {
        const Models::Session session = *m_pendingSession;
        m_pendingSession.reset();
        Session::SessionManager::instance()->setCurrentSession(session);
        Logger::instance()->info(
            QStringLiteral("AuthService::completeLogin - Login: [OK] Session stored in SessionManager - Machine='%1' (ID: %2)")
                .arg(session.machineName, QString::number(session.machineId)));
    }
    // Must follow the installation above, since the report reads the machine id from
    // SessionManager. It runs before loginSuccess, so the login waits for the middleware's answer.
    reportMachineInfoBestEffort(accessToken);
    emit loginSuccess(accessToken);
}

void AuthService::reportMachineInfoBestEffort(const QString &accessToken)
{
    // The machine id comes from the active session, so a login without one sends no report.
    Session::SessionManager *sessions = Session::SessionManager::instance();
    if (!sessions->hasActiveSession()) {
        Logger::instance()->warning(QStringLiteral(
            "AuthService::reportMachineInfoBestEffort - reportMachineInfo: skip — no active session, machine_id unknown"));
        return;
    }
    const int machineId = sessions->currentSession().machineId;
    // Already redacted: no login data, API key, app id or terminal secrets.
    const QVariantMap settings = Config::ConfigManager::instance()->dumpAllSettings().toVariantMap();

    // The result only chooses the log line below. Nothing is returned or emitted, so a failed
    // report cannot stop the login.
    const ApiResponse response =
        m_apiClient->reportMachineInfo(accessToken, machineId, MachineReportVersion, settings);
    if (response.success) {
        Logger::instance()->info(QStringLiteral("AuthService::reportMachineInfoBestEffort - reportMachineInfo: pushed "
                                                "version %1 + %2 settings keys to machine %3")
                                     .arg(MachineReportVersion)
                                     .arg(settings.size())
                                     .arg(machineId));
    } else {
        Logger::instance()->warning(QStringLiteral("AuthService::reportMachineInfoBestEffort - reportMachineInfo: "
                                                   "failed (machine %1, status %2): %3 — login lanjut")
                                        .arg(machineId)
                                        .arg(response.statusCode)
                                        .arg(response.message));
    }
}

} // namespace Tillora::Services::Auth
