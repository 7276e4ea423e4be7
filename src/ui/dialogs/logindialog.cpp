/*
 * Takes the user through login and, where asked for, a two-factor step, and guards access to the
 * backend settings. The page widgets send requests, the slots here pass them to AuthManager, and
 * its signals decide the next page or close the dialog. m_tempToken links the steps: a two-factor
 * request from AuthManager sets it, the code checks need it, and success, logout, a token failure
 * or leaving the dialog clears it. The settings button first passes mayChangeBackend(), which may
 * ask for a supervisor.
 */
#include "ui/dialogs/logindialog.h"

#include "config/configmanager.h"
#include "config/settings.h"
#include "models/apiresponse.h"
#include "network/endpoints.h"
#include "network/httpclient.h"
#include "services/auth/authmanager.h"
#include "ui/common/stylemanager.h"
#include "ui/dialogs/configdialog.h"
#include "ui/dialogs/managerapprovaldialog.h"
#include "ui/widgets/loginwidget.h"
#include "ui/widgets/twofactorwidget.h"
#include "utils/logger.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Tillora::UI::Dialogs {

using Services::Auth::AuthManager;
using Utils::Logger;

namespace {
// The probe's answer is returned directly by the call, so this limits how long the settings button
// can keep the user waiting.
constexpr int BackendProbeTimeoutMs = 3000;

// Decides whether a failed two-factor step may be retried. It looks for fragments of the message
// in any case, so "Error: invalid token" matches; if the wording of these messages changes, the
// list must follow.
bool isTokenFailure(const QString &error)
{
    static const char *const markers[] = {"Session expired", "Please login again", "Could not validate",
                                          "Invalid token", "Not authenticated"};
    for (const char *marker : markers) {
        if (error.contains(QLatin1String(marker), Qt::CaseInsensitive))
            return true;
    }
    return false;
}
} // namespace

LoginDialog::LoginDialog(QWidget *parent)
    : QDialog(parent)
{
    setupUI();
    // AuthManager is shared and outlives single login attempts, so these slots also run for events
    // that did not start in this dialog, such as a logout elsewhere.
    AuthManager *auth = AuthManager::instance();
    connect(auth, &AuthManager::authenticated, this, &LoginDialog::onAuthSuccess);
    connect(auth, &AuthManager::authenticationFailed, this, &LoginDialog::onAuthFailed);
    connect(auth, &AuthManager::requires2FASetup, this, &LoginDialog::onRequires2FASetup);
    connect(auth, &AuthManager::requires2FAVerification, this, &LoginDialog::onRequires2FAVerification);
    connect(auth, &AuthManager::twoFactorSetupQRCode, this, &LoginDialog::on2FASetupQRCode);
    connect(auth, &AuthManager::loggedOut, this, &LoginDialog::onLoggedOut);
}

void LoginDialog::setupUI()
{
    setObjectName(QStringLiteral("LoginDialog"));
    setWindowTitle(tr("Login - Tillora"));
    setModal(true);
    setMinimumWidth(400);
    setStyleSheet(StyleManager::getDialogStyle());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_stack = new QStackedWidget(this);
    m_loginWidget = new Widgets::LoginWidget(m_stack);
    m_twoFactorWidget = new Widgets::TwoFactorWidget(m_stack);
    m_stack->addWidget(m_loginWidget);
    m_stack->addWidget(m_twoFactorWidget);
    layout->addWidget(m_stack);

    connect(m_loginWidget, &Widgets::LoginWidget::loginRequested, this, &LoginDialog::onLoginRequested);
    connect(m_loginWidget, &Widgets::LoginWidget::configRequested, this, &LoginDialog::onConfigRequested);
    connect(m_twoFactorWidget, &Widgets::TwoFactorWidget::verifyRequested, this, &LoginDialog::onVerify2FARequested);
    connect(m_twoFactorWidget, &Widgets::TwoFactorWidget::setupRequested, this, &LoginDialog::onSetup2FARequested);
    showLoginWidget();
}

bool LoginDialog::isTwoFactorPageShown() const
{
    return m_stack->currentWidget() == m_twoFactorWidget;
}

void LoginDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Logger::instance()->info(QStringLiteral("LoginDialog::showEvent - Login shown"));
    // The size must be settled before centring, because the position is worked out from the
    // frame's width and height.
    adjustSize();
    QScreen *screen = nullptr;
    // The screen of the parent's window is preferred, so the login opens on the monitor in use;
    // the primary one is the fallback. With neither, the position is left alone.
    if (QWidget *p = parentWidget())
        screen = p->window()->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        QRect r = frameGeometry();
        // With 1920 x 1080 available from the origin, a frame of 400 x 300 gets its top left
        // corner at 760, 390.
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
}

// Gives an empty password page for a fresh login, with the user name cleared as well;
// returnToLoginWithTokenError() is the way back that keeps it.
void LoginDialog::showLoginWidget()
{
    m_stack->setCurrentWidget(m_loginWidget);
    m_loginWidget->clearError();
    m_loginWidget->setLoading(false);
    m_loginWidget->usernameEdit()->clear();
    m_loginWidget->usernameEdit()->setFocus();
    m_loginWidget->passwordEdit()->clear();
}

// Used for both two-factor cases; the flag is true for a first set-up and false for a check of an
// existing one. An old code or error is removed so that it cannot appear with the new request.
void LoginDialog::show2FAWidget(bool setup)
{
    m_twoFactorWidget->setMode(setup);
    m_stack->setCurrentWidget(m_twoFactorWidget);
    m_twoFactorWidget->clearError();
    m_twoFactorWidget->clearCode();
    m_twoFactorWidget->codeInput()->setFocus();
}

void LoginDialog::returnToLoginWithTokenError()
{
    m_tempToken.clear();
    m_twoFactorWidget->setLoading(false);
    m_twoFactorWidget->clearCode();
    m_twoFactorWidget->clearError();
    m_twoFactorWidget->clearQRCode();
    m_stack->setCurrentWidget(m_loginWidget);
    m_loginWidget->setLoading(false);
    // showLoginWidget() is not used here, as it would also empty the user name. The error is set
    // after the page has been switched and its busy state ended.
    m_loginWidget->passwordEdit()->clear();
    m_loginWidget->setError(tr("Invalid 2FA Token"));
    m_loginWidget->passwordEdit()->setFocus();
}

void LoginDialog::resetToLogin()
{
    showLoginWidget();
    m_loginWidget->clearError();
    m_loginWidget->setLoading(false);
    // showLoginWidget() touches the password page alone, so the code, QR image and busy state of
    // the other page are cleared here.
    m_twoFactorWidget->clearError();
    m_twoFactorWidget->clearCode();
    m_twoFactorWidget->setLoading(false);
    m_twoFactorWidget->clearQRCode();
    m_tempToken.clear();
}

void LoginDialog::onLoginRequested(const QString &username, const QString &password)
{
    // A token left from an earlier attempt must not be used with the account now logging in.
    m_tempToken.clear();
    m_loginWidget->clearError();
    m_loginWidget->setLoading(true);
    setEnabled(true);
    // The outcome arrives by signal: success, failure, or a request for two-factor set-up or
    // verification.
    AuthManager::instance()->login(username, password);
}

void LoginDialog::onRequires2FAVerification(const QString &tempToken)
{
    m_tempToken = tempToken;
    m_loginWidget->setLoading(false);
    show2FAWidget(false);
}

void LoginDialog::onRequires2FASetup(const QString &tempToken)
{
    m_tempToken = tempToken;
    m_loginWidget->setLoading(false);
    show2FAWidget(true);
    // The page is switched before this request because onAuthFailed() picks its handling by the
    // page shown. A failed set-up is thus reported on the two-factor page, and the QR image
    // arrives through on2FASetupQRCode().
    AuthManager::instance()->setup2FA(tempToken);
}

void LoginDialog::on2FASetupQRCode(const QString &qrCodeImage)
{
    m_twoFactorWidget->setQRCode(qrCodeImage);
}

void LoginDialog::onVerify2FARequested(const QString &code)
{
    // Without a token the code cannot be tied to a login, so nothing is sent and the user starts
    // again with the password.
    if (m_tempToken.isEmpty()) {
        returnToLoginWithTokenError();
        return;
    }
    m_twoFactorWidget->setLoading(true);
    m_twoFactorWidget->clearError();
    AuthManager::instance()->verify2FA(code, m_tempToken);
}

void LoginDialog::onSetup2FARequested(const QString &code)
{
    if (m_tempToken.isEmpty()) {
        returnToLoginWithTokenError();
        return;
    }
    m_twoFactorWidget->setLoading(true);
    m_twoFactorWidget->clearError();
    // The token stays: a refused first code may be followed by the next one.
    AuthManager::instance()->verifyAndEnable2FA(code, m_tempToken);
}

void LoginDialog::onAuthSuccess()
{
    m_loginWidget->setLoading(false);
    m_twoFactorWidget->setLoading(false);
    m_tempToken.clear();
    // The dialog is closed before the signal goes out, yet slots connected directly still run
    // before exec() returns to its caller. The signal reports the login and does not carry the
    // token.
    accept();
    emit loginSuccess(QString());
}

void LoginDialog::onAuthFailed(const QString &error)
{
    if (isTwoFactorPageShown()) {
        m_twoFactorWidget->setLoading(false);
        // A token failure ends the two-factor step, since another code would meet the same
        // refusal. After other failures the token is kept and just the code is cleared, so the
        // user can try the next one.
        if (isTokenFailure(error)) {
            returnToLoginWithTokenError();
        } else {
            m_twoFactorWidget->clearCode();
            m_twoFactorWidget->setError(tr("Invalid 2FA Code"));
            m_twoFactorWidget->codeInput()->setFocus();
        }
        setEnabled(true);
        return;
    }
    // Here the message from AuthManager is shown as it came, unlike on the two-factor page, which
    // uses fixed texts.
    m_loginWidget->setError(error);
    m_loginWidget->setLoading(false);
    m_tempToken.clear();
    setEnabled(true);
    // The busy state took the focus away: the next keys go to an empty password field.
    m_loginWidget->passwordEdit()->clear();
    m_loginWidget->passwordEdit()->setFocus(Qt::OtherFocusReason);
}

void LoginDialog::onLoggedOut()
{
    resetToLogin();
}

// Returns true when the settings may be opened. The checks run from cheapest to dearest: a stored
// address, then a short probe, then the supervisor's approval.
bool LoginDialog::mayChangeBackend()
{
    Config::ConfigManager *config = Config::ConfigManager::instance();
    if (!config->settings()->contains(QStringLiteral("backend/url"))) {
        Logger::instance()->warning(QStringLiteral(
            "LoginDialog::onConfigRequested - No backend stored yet: backend configuration opened without approval"));
        return true;
    }
    // A supervisor can only be checked by the stored middleware. One that does
    // not answer at all, or a server that answers but is no working middleware
    // (its approval route gives no JSON object, or does not exist), could never
    // approve: asking it would lock the checkout out of fixing the address.
    // An empty form: a working middleware refuses it with a JSON object.
    Network::Http::HttpClient probe;
    probe.setTimeout(BackendProbeTimeoutMs);
    const Models::ApiResponse answer =
        probe.postForm(Network::Api::Endpoints::verifyManager(),
                       {{QStringLiteral("username"), QString()}, {QStringLiteral("password"), QString()}},
                       {QStringLiteral("Content-Type: application/x-www-form-urlencoded")});
    // Status 0 stands for no HTTP answer at all, as opposed to an error status sent by a server.
    if (answer.statusCode == 0) {
        Logger::instance()->warning(QStringLiteral(
            "LoginDialog::onConfigRequested - Stored backend does not answer: backend configuration opened without approval"));
        return true;
    }
    // A 401 with a JSON object goes on to the approval, while a 200 with an HTML page does not.
    // 404 and 405 count as a missing route even when they bring JSON.
    if (answer.data.isEmpty() || answer.statusCode == 404 || answer.statusCode == 405) {
        Logger::instance()->warning(
            QStringLiteral("LoginDialog::onConfigRequested - Stored backend answers %1 but is no working middleware "
                           "(its approval route gives no JSON object): backend configuration opened without approval")
                .arg(answer.statusCode));
        return true;
    }
    QString managerName;
    // The name is passed in to be filled and is read only after an approval, for the log. A
    // refusal keeps the settings closed.
    if (!ManagerApprovalDialog::requestApproval(tr("Backend configuration"), managerName, this)) {
        Logger::instance()->info(QStringLiteral("LoginDialog::onConfigRequested - Backend change not approved"));
        return false;
    }
    Logger::instance()->info(
        QStringLiteral("LoginDialog::onConfigRequested - Backend change approved by '%1'").arg(managerName));
    return true;
}

void LoginDialog::onConfigRequested()
{
    if (!mayChangeBackend())
        return;
    // Created at the first approved request and reused afterwards; as a child of this dialog it is
    // deleted with it.
    if (!m_configDialog)
        m_configDialog = new ConfigDialog(this);
    m_configDialog->exec();
}

void LoginDialog::reject()
{
    m_loginWidget->setLoading(false);
    m_twoFactorWidget->setLoading(false);
    m_tempToken.clear();
    // The quit is queued so that it runs from the event loop after this method has finished and
    // the dialog has closed.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    QDialog::reject();
}

} // namespace Tillora::UI::Dialogs
