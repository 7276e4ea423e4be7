#pragma once

#include <QDateTime>
#include <QDialog>
#include <QSet>
#include <QVariantMap>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace Tillora::Config {
class ConfigManager;
}
namespace Tillora::Network::Http {
class HttpClient;
}
namespace Tillora::Network::Api {
class ApiClient;
}
namespace Tillora::Services::Session {
class SessionApiService;
}
namespace Tillora::Services::Print {
class PrintService;
}

namespace Tillora::UI::Widgets {
class CurrencySpinBox;
}

namespace Tillora::UI::Dialogs {

// Cash put into ("in") or taken out of (any other value) the drawer outside a
// sale, recorded as a movement of the open session over the dialog's own
// client; the slip is printed twice with the amount and reason the middleware
// recorded, then the dialog confirms and accepts. A refused movement stays on
// screen with its error for another try.
//
// A send that got no answer may have been recorded: before sending again the
// dialog reads the session's movements and takes one of the same type, amount
// and reason recorded since it opened as this one, instead of recording the
// cash twice.
class CashMovementDialog final : public QDialog
{
    Q_OBJECT
public:
    CashMovementDialog(int sessionId, const QString &movementType, QWidget *parent = nullptr);

    double amount() const;
    QString reason() const;
    QString receiptNumber() const { return m_receiptNumber; }

    Widgets::CurrencySpinBox *amountEdit() const { return m_amountEdit; }
    QLineEdit *reasonEdit() const { return m_reasonEdit; }
    QLabel *errorLabel() const { return m_errorLabel; }
    QPushButton *submitButton() const { return m_submitButton; }
    // The dialog's own client (tests shorten its time-out).
    Network::Http::HttpClient *httpClient() const { return m_httpClient; }

signals:
    // The middleware's own refusal of the login: nothing was recorded, and the dialog closes (rejected).
    void loginRefused(const QString &message);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void onSubmitClicked();
    void onCashMovementCreated(const QVariantMap &response);
    void onCashMovementFailed(const QString &error);

private:
    bool isCashIn() const;
    QString defaultReason() const;
    void setupServices();
    void setupUI();
    void setupConnections();
    void setLoading(bool loading);
    void setError(const QString &text);
    void clearError();
    // After an unanswered send: the movement the middleware recorded for it, if any.
    bool findUnansweredMovement(double amount, const QString &reason, QVariantMap *found, QString *error);

    int m_sessionId = 0;
    QString m_movementType;
    bool m_busy = false;
    QString m_receiptNumber;
    QDateTime m_openedAt;
    bool m_unanswered = false; // the last send got no answer
    QSet<int> m_claimedIds;     // movements already taken as one of this dialog's

    Widgets::CurrencySpinBox *m_amountEdit = nullptr;
    QLineEdit *m_reasonEdit = nullptr;
    QLabel *m_errorLabel = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QPushButton *m_submitButton = nullptr;
    QPushButton *m_cancelButton = nullptr;

    Config::ConfigManager *m_configManager = nullptr;
    Network::Http::HttpClient *m_httpClient = nullptr;
    Network::Api::ApiClient *m_apiClient = nullptr;
    Services::Session::SessionApiService *m_sessionApiService = nullptr;
    Services::Print::PrintService *m_printService = nullptr;
};

} // namespace Tillora::UI::Dialogs
