#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace Tillora::UI::Widgets {

// The user-name and password page of the login dialog. It only collects the
// two texts and emits them exactly as typed; the dialog does the login.
class LoginWidget final : public QWidget
{
    Q_OBJECT
public:
    explicit LoginWidget(QWidget *parent = nullptr);

    QString username() const;
    QString password() const;
    QLineEdit *usernameEdit() const { return m_usernameEdit; }
    QLineEdit *passwordEdit() const { return m_passwordEdit; }
    QString errorText() const;
    bool isErrorVisible() const;

    void setError(const QString &text);
    void clearError();
    void setLoading(bool loading);

signals:
    void loginRequested(const QString &username, const QString &password);
    void configRequested();

public slots:
    void onLoginClicked();
    void onUsernameReturnPressed();
    void onPasswordReturnPressed();
    void onConfigClicked();

private:
    void setupUI();
    void loadLogo();

    QLineEdit *m_usernameEdit = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QPushButton *m_loginButton = nullptr;
    QPushButton *m_settingsButton = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_errorLabel = nullptr;
    QLabel *m_logoLabel = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_subtitleLabel = nullptr;
    QLabel *m_versionLabel = nullptr;
};

} // namespace Tillora::UI::Widgets
