#pragma once

#include <QDialog>

class QStackedWidget;

namespace Tillora::UI::Widgets {
class LoginWidget;
class TwoFactorWidget;
}

namespace Tillora::UI::Dialogs {

class ConfigDialog;

// The modal login: a password page and a two-factor page (verification of an
// existing set-up, or first set-up with its QR code). Every step goes through
// AuthManager; the dialog never talks to the middleware nor shows or logs a
// password or token. The temporary two-factor token lives here in memory only.
// Accepted after a login (then loginSuccess); a reject ends the program
// through a queued quit.
class LoginDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit LoginDialog(QWidget *parent = nullptr);

    void resetToLogin();

    Widgets::LoginWidget *loginWidget() const { return m_loginWidget; }
    Widgets::TwoFactorWidget *twoFactorWidget() const { return m_twoFactorWidget; }
    bool isTwoFactorPageShown() const;
    bool hasTempToken() const { return !m_tempToken.isEmpty(); }

signals:
    void loginSuccess(const QString &accessToken);

public slots:
    void reject() override;

private slots:
    void onLoginRequested(const QString &username, const QString &password);
    void onConfigRequested();
    void onVerify2FARequested(const QString &code);
    void onSetup2FARequested(const QString &code);
    void onAuthSuccess();
    void onAuthFailed(const QString &error);
    void onRequires2FASetup(const QString &tempToken);
    void onRequires2FAVerification(const QString &tempToken);
    void on2FASetupQRCode(const QString &qrCodeImage);
    void onLoggedOut();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setupUI();
    void showLoginWidget();
    void show2FAWidget(bool setup);
    // Back to the password page with the user name kept, after the two-factor
    // step can no longer go on with the token it had.
    void returnToLoginWithTokenError();
    bool mayChangeBackend();

    QStackedWidget *m_stack = nullptr;
    Widgets::LoginWidget *m_loginWidget = nullptr;
    Widgets::TwoFactorWidget *m_twoFactorWidget = nullptr;
    ConfigDialog *m_configDialog = nullptr;
    QString m_tempToken;
};

} // namespace Tillora::UI::Dialogs
