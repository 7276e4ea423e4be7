/*
 * Shows the login form with the shop's own logo and titles and turns user input into signals. The
 * constructor first creates the widgets and then fills in the branding from the settings. Return
 * in the user name field moves on to the password, and Return there takes the same path as the
 * Login button: the old error is cleared and the credentials are emitted. The receiver reports
 * back through setLoading() and setError(); nothing is authenticated here.
 */
#include "ui/widgets/loginwidget.h"

#include "config/configmanager.h"
#include "services/config/settingsservice.h"
#include "services/system/versiongate.h"
#include "ui/common/stylemanager.h"
#include "ui/widgets/authformparts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tillora::UI::Widgets {

namespace {
// Yellow fields with red text: the cashier sees at once where the typing goes.
const char *const LoginFieldStyle =
    "QLineEdit {  font-size: 14px;  padding: 6px 8px;  border: 1px solid #c79100;  border-radius: 4px;"
    "  background: #FFEB3B;  color: #D32F2F;  font-weight: 500;}"
    "QLineEdit:focus {  border: 2px solid #D32F2F;  background: #FFF59D;  color: #B71C1C;}"
    "QLineEdit { selection-background-color: #D32F2F; selection-color: #FFEB3B; }";
} // namespace

LoginWidget::LoginWidget(QWidget *parent)
    : QWidget(parent)
{
    setupUI();
    // Has to follow setupUI(), which creates the labels it writes to.
    loadLogo();
}

void LoginWidget::setupUI()
{
    setObjectName(QStringLiteral("LoginWidget"));
    // The plain QWidget selector reaches the child widgets too, so they turn white unless a style
    // of their own says otherwise, as the logo label's transparent background does.
    setStyleSheet(QStringLiteral("QWidget { background: %1; }").arg(QStringLiteral("#FFFFFF")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(48, 48, 48, 32);
    layout->setSpacing(0);
    layout->addSpacing(24);

    m_logoLabel = new QLabel(this);
    m_logoLabel->setObjectName(QStringLiteral("logoLabel"));
    m_logoLabel->setAlignment(Qt::AlignCenter);
    m_logoLabel->setStyleSheet(QStringLiteral("QLabel { background: transparent; border: none; margin-bottom: 16px; }"));
    layout->addWidget(m_logoLabel);

    m_titleLabel = AuthFormParts::addCentredLabel(
        this, layout, tr("Tillora"), QStringLiteral("titleLabel"),
        QStringLiteral("QLabel { font-size: 24px; font-weight: 600; color: #212121;"
                       " letter-spacing: 0.5px; margin-bottom: 8px; }"));
    // The text set above is a default that loadLogo() may replace with a configured name of any
    // length, hence the wrapping.
    m_titleLabel->setWordWrap(true);

    m_subtitleLabel = AuthFormParts::addCentredLabel(
        this, layout, tr("Point of Sale System"), QStringLiteral("subtitleLabel"),
        QStringLiteral("QLabel { font-size: 13px; font-weight: 400; color: #757575; margin-bottom: 32px; }"));
    layout->addSpacing(16);

    layout->addWidget(StyleManager::createInputField(tr("Username"), true, QStringLiteral("solid user"), this,
                                                     &m_usernameEdit));
    m_usernameEdit->setObjectName(QStringLiteral("usernameEdit"));
    // Replaces any style sheet the helper has set on the field, so it must come after
    // createInputField().
    m_usernameEdit->setStyleSheet(QString::fromLatin1(LoginFieldStyle));
    layout->addSpacing(16);

    layout->addWidget(StyleManager::createInputField(tr("Password"), true, QStringLiteral("solid lock"), this,
                                                     &m_passwordEdit));
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_passwordEdit->setStyleSheet(QString::fromLatin1(LoginFieldStyle));
    layout->addSpacing(24);

    m_loginButton = AuthFormParts::addActionButton(this, layout, tr("Login"), QStringLiteral("solid sign-in-alt"),
                                                   QStringLiteral("loginButton"));
    layout->addSpacing(12);

    m_settingsButton = StyleManager::createSecondaryButton(tr("Settings"), StyleManager::icon(QStringLiteral("solid cog")), this);
    m_settingsButton->setObjectName(QStringLiteral("settingsButton"));
    m_settingsButton->setMinimumHeight(38);
    // Keeps Enter from opening the settings when the form sits in a dialog.
    m_settingsButton->setDefault(false);
    m_settingsButton->setAutoDefault(false);
    layout->addWidget(m_settingsButton);
    layout->addSpacing(20);

    // The helper hands both widgets back through the pointers, so m_errorLabel and m_progressBar
    // are not usable before this call.
    AuthFormParts::addErrorAndProgress(this, layout, &m_errorLabel, &m_progressBar);
    m_errorLabel->setTextFormat(Qt::PlainText); // the middleware's refusal, as written

    layout->addStretch();
    m_versionLabel = AuthFormParts::addCentredLabel(
        this, layout, tr("v%1").arg(Services::System::VersionGate::currentVersion()), QStringLiteral("versionLabel"),
        QStringLiteral("QLabel { font-size: 11px; color: #757575; background: transparent; }"));

    connect(m_loginButton, &QPushButton::clicked, this, &LoginWidget::onLoginClicked);
    connect(m_settingsButton, &QPushButton::clicked, this, &LoginWidget::onConfigClicked);
    connect(m_usernameEdit, &QLineEdit::returnPressed, this, &LoginWidget::onUsernameReturnPressed);
    connect(m_passwordEdit, &QLineEdit::returnPressed, this, &LoginWidget::onPasswordReturnPressed);
}

// Takes logo, name and subtitle from the settings, each with its own fallback: a missing logo
// hides the label, and an empty text gives way to the built-in one.
void LoginWidget::loadLogo()
{
    Services::Config::SettingsService settings(Config::ConfigManager::instance());
    const QImage image = settings.getLogoImage();
    if (!image.isNull()) {
        // Fits the logo into 200x120 without distortion: 400x400 becomes 120x120 and 400x100
        // becomes 200x50. Small images are enlarged as well, 50x30 to 200x120.
        m_logoLabel->setPixmap(QPixmap::fromImage(image.scaled(200, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        m_logoLabel->show();
    } else {
        // A hidden label takes no room in the layout, so the title moves up.
        m_logoLabel->hide();
    }
    const QString name = settings.getAppName();
    m_titleLabel->setText(name.isEmpty() ? tr("Tillora") : name);
    const QString subtitle = settings.getAppSubtitle();
    m_subtitleLabel->setText(subtitle.isEmpty() ? tr("Point of Sale System") : subtitle);
}

QString LoginWidget::username() const
{
    return m_usernameEdit ? m_usernameEdit->text() : QString();
}

QString LoginWidget::password() const
{
    return m_passwordEdit ? m_passwordEdit->text() : QString();
}

QString LoginWidget::errorText() const
{
    return m_errorLabel->text();
}

bool LoginWidget::isErrorVisible() const
{
    // Tests the label's own flag, so the answer does not depend on whether the form is on screen.
    return !m_errorLabel->isHidden();
}

void LoginWidget::setError(const QString &text)
{
    AuthFormParts::showError(m_errorLabel, text);
}

void LoginWidget::clearError()
{
    AuthFormParts::hideError(m_errorLabel);
}

// Disabling the fields and buttons stops a second request, by click or by Return, while one is
// running. The receiver must call this with false after a refusal, or the user cannot try again.
void LoginWidget::setLoading(bool loading)
{
    m_loginButton->setEnabled(!loading);
    m_loginButton->setText(loading ? tr("Logging in...") : tr("Login"));
    m_usernameEdit->setEnabled(!loading);
    m_passwordEdit->setEnabled(!loading);
    m_settingsButton->setEnabled(!loading);
    m_progressBar->setVisible(loading);
}

void LoginWidget::onLoginClicked()
{
    // Cleared before the signal, because a directly connected receiver may call setError() during
    // the emit and that message has to stay.
    clearError();
    // Both values go out exactly as typed; empty or padded input is not filtered here.
    emit loginRequested(username(), password());
}

void LoginWidget::onUsernameReturnPressed()
{
    m_passwordEdit->setFocus();
}

void LoginWidget::onPasswordReturnPressed()
{
    // Shares the button's slot so that both ways of logging in behave alike.
    onLoginClicked();
}

void LoginWidget::onConfigClicked()
{
    emit configRequested();
}

} // namespace Tillora::UI::Widgets
