#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Tillora::Network::Http {
class HttpClient;
}
namespace Tillora::Network::Api {
class ApiClient;
}
namespace Tillora::Services::Auth {
class ManagerVerificationService;
}

namespace Tillora::UI::Dialogs {

// The guard of destructive actions: a supervisor's user name and password,
// verified by the middleware over a client stack of the dialog's own (no
// bearer token, so it also works with nobody logged in). Callers use
// requestApproval() and go ahead only when it returns true.
class ManagerApprovalDialog final : public QDialog
{
    Q_OBJECT
public:
    // Decides an approval instead of the dialog (tests of the screens that ask).
    using Approver = std::function<bool(const QString &reason, QString &managerName, QWidget *parent)>;

    ManagerApprovalDialog(const QString &reason, QWidget *parent = nullptr);

    // True only for a verified approval; then managerName receives the
    // verified name. Otherwise managerName is left as it was.
    static bool requestApproval(const QString &reason, QString &managerName, QWidget *parent = nullptr);
    // An empty approver restores the real dialog.
    static void setApprover(Approver approver);

    bool isApproved() const { return m_approved; }
    QString managerName() const { return m_managerName; }
    QString managerUsername() const { return m_managerUsername; }
    Network::Http::HttpClient *httpClient() const { return m_httpClient; }

signals:
    void approvalGranted(const QString &managerName, const QString &managerUsername);
    void approvalDenied();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void onApproveClicked();
    void onVerificationSuccess(const QString &managerName, const QString &username, const QString &reason);
    void onVerificationFailed(const QString &error, const QString &reason);

private:
    static bool runDialog(const QString &reason, QString &managerName, QWidget *parent);
    void setupUI();
    void setLoading(bool loading);
    void showError(const QString &text);
    void clearError();

    QString m_approvalReason;
    QString m_managerName;
    QString m_managerUsername;
    bool m_approved = false;
    // Cancel or Escape during a verification wins over its late success.
    bool m_cancelled = false;
    bool m_verifying = false;

    QLabel *m_reasonLabel = nullptr;
    QLineEdit *m_usernameEdit = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QLabel *m_errorLabel = nullptr;
    QPushButton *m_approveButton = nullptr;
    QPushButton *m_cancelButton = nullptr;

    Network::Http::HttpClient *m_httpClient = nullptr;
    Network::Api::ApiClient *m_apiClient = nullptr;
    Services::Auth::ManagerVerificationService *m_verificationService = nullptr;

    static Approver s_approver;
};

} // namespace Tillora::UI::Dialogs
