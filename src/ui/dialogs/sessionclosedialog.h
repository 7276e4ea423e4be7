#pragma once

#include "models/session.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QScrollArea;
class QPushButton;
class QTextEdit;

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
namespace Tillora::Services::Config {
class SettingsService;
}
namespace Tillora::Services::Print {
class PrintService;
}
namespace Tillora::UI::Widgets {
class CurrencySpinBox;
}

namespace Tillora::UI::Dialogs {

// Ends a cashier's shift: shows the session and its non-cash takings, takes
// the counted cash and notes, and passes its gates in a fixed order (negative,
// zero, implausibly high, manager approval, orders still open in the ERP)
// before the middleware is asked to close the session over the dialog's own
// client. Then the closing report is printed and sessionClosed is emitted,
// once, with the record the middleware returned.
//
// A session that is closed but whose report did not print (no printer, or a
// print that failed) leaves the dialog in receipt recovery mode: the report
// can be printed again, and every way out (Enter, Escape, the window's close)
// finishes with sessionClosed. A close the middleware reports as failed is
// looked up again, since it may have gone through on the server.
class SessionCloseDialog final : public QDialog
{
    Q_OBJECT
public:
    // Above this a closing balance needs a second look.
    static constexpr double kSaneBalanceLimit = 25000000.0;
    // The most height the dialog takes: a 768 px till screen less the window's title bar.
    static constexpr int kRoomHeight = 728;

    explicit SessionCloseDialog(const Models::Session &session, QWidget *parent = nullptr);

    // Runs a dialog for an active session; true when it ended with the session closed.
    static bool requestClose(const Models::Session &session, QWidget *parent = nullptr);

    double closingBalance() const;
    bool isRecoveryMode() const { return m_recoveryMode; }
    bool sessionWasClosed() const { return m_sessionWasClosed; }

    Widgets::CurrencySpinBox *closingBalanceEdit() const { return m_closingBalanceEdit; }
    QTextEdit *notesEdit() const { return m_notesEdit; }
    QLabel *messageLabel() const { return m_errorLabel; }
    QPushButton *closeButton() const { return m_closeButton; }
    QPushButton *reprintButton() const { return m_reprintButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QPushButton *cashCountButton() const { return m_cashCountButton; }
    // Holds the session card and the non-cash card; scrolls when they do not fit.
    QScrollArea *cardsArea() const { return m_cardsArea; }
    QLabel *figuresNoteLabel() const { return m_figuresNoteLabel; }

    // Says in the dialog that the figures shown are those loaded at login,
    // because the session could not be read again (why: the failure).
    void noteFiguresAtLogin(const QString &why);
    // The dialog's own client (tests shorten its time-out).
    Network::Http::HttpClient *httpClient() const { return m_httpClient; }

    // "Rp 1.234", "Rp -1.234": whole Rupiah, "." between groups.
    static QString formatCurrency(double amount);

    // Prints the closing report of a closed session; true when the printer took it.
    static bool printClosingReport(const Models::Session &session, Services::Config::SettingsService *settingsService,
                                   Services::Print::PrintService *printService);

signals:
    void sessionClosed(const Tillora::Models::Session &session);
    // The middleware's own 401 refused the close; the dialog has ended (rejected) without a word.
    void loginRefused(const QString &message);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void onCloseClicked();
    void onCashCountClicked();
    void onSessionClosed(const Tillora::Models::Session &session);
    void onSessionCloseFailed(const QString &error);
    void onReprintClicked();
    void onSessionVerified(const Tillora::Models::Session &session);
    void onSessionVerifyFailed(const QString &error);

private:
    void setupServices();
    void setupUI();
    void setupConnections();
    void setupKeyboardShortcuts();
    void setupTabOrder();
    void setLoading(bool loading);
    void showError(const QString &text);
    void showNotice(const QString &text);
    void clearError();
    void growToFit();
    void fitToRoom();
    // False when the close must wait for orders still open in the ERP.
    bool passesOpenOrderGate();
    bool printClosingReceipt(const Models::Session &session);
    void enterReceiptRecoveryMode(const Models::Session &session, const QString &message);
    void focusBalance();
    // Emits sessionClosed once and accepts.
    void finish(const Models::Session &session);

    Models::Session m_sessionToClose;
    Models::Session m_closedSession;
    bool m_busy = false;
    bool m_sessionWasClosed = false;
    bool m_recoveryMode = false;
    bool m_closedEmitted = false;
    bool m_closeOutcomeUnknown = false; // the last close got no answer the program could read

    Widgets::CurrencySpinBox *m_closingBalanceEdit = nullptr;
    QPushButton *m_cashCountButton = nullptr;
    QTextEdit *m_notesEdit = nullptr;
    QLabel *m_errorLabel = nullptr;
    QLabel *m_figuresNoteLabel = nullptr;
    QScrollArea *m_cardsArea = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_reprintButton = nullptr;
    QPushButton *m_closeButton = nullptr;

    Config::ConfigManager *m_configManager = nullptr;
    Network::Http::HttpClient *m_httpClient = nullptr;
    Network::Api::ApiClient *m_apiClient = nullptr;
    Services::Session::SessionApiService *m_sessionApiService = nullptr;
    Services::Config::SettingsService *m_settingsService = nullptr;
    Services::Print::PrintService *m_printService = nullptr;
};

} // namespace Tillora::UI::Dialogs
