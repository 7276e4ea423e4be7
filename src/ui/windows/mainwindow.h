#pragma once

#include "services/terminal/edcservice.h"

#include <QHash>
#include <QImage>
#include <QMainWindow>
#include <QPointer>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QStatusBar;
class QTimer;

namespace Tillora::Models {
struct Session;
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
namespace Tillora::UI {
class AppServices;
}
namespace Tillora::UI::Dialogs {
class LoginDialog;
class ConfigDialog;
}
namespace Tillora::UI::Widgets {
class TabWidget;
}

namespace Tillora::UI::Windows {

// The program's only top-level window: frameless, full screen after a login.
// It gates everything behind the login dialog and an open cash session, hosts
// every screen as a page of its root tab container ("MainTabWidget") and the
// cashier tabs in one group page ("KasirTabWidget"), and quits only after a
// confirmation and a manager's approval. Administrator actions (application
// settings, promotions, sales report, backend configuration) are hidden and
// disabled for everyone else, so their keys do nothing.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
public:
    struct EdcLabelState
    {
        Services::Cashier::EdcService::Status status = Services::Cashier::EdcService::Disconnected;
        QString detail;
    };

    // A login is followed, this long after, by the step to full screen.
    static constexpr int FullScreenDelayMs = 1000;

    // services: the application's long-lived services, not owned; they outlive
    // the window. The second form uses the registered ones, asked at each use.
    explicit MainWindow(AppServices *services, QWidget *parent = nullptr);
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    void showLogin();
    void checkCurrentSession();
    void closeCashierTabs();
    void syncAppSettingsFromMiddleware();
    void updateCashierLogos();
    void updateUserInfo();
    void updateMachineInfo();
    void updateMenuVisibility();
    void refreshEdcStatusLabel();
    void updateBackgroundLogo();
    void updateCashierMenuState(bool enabled);
    void fitToScreen();
    void checkAuthentication();

    // The logo's size on the background after the last redraw (empty without a logo).
    QSize backgroundLogoSize() const { return m_backgroundLogoSize; }
    Dialogs::LoginDialog *loginDialog() const { return m_loginDialog; }
    static int nextTabId() { return s_nextTabId; }

public slots:
    void onSettings();
    void onApplicationSettings();
    void onLogout();
    void onAbout();
    void onAuthenticated();
    void onLoggedOut();
    void updateStatusBar();
    void updateWebSocketStatus();
    void onEdcProfileStatusChanged(const QString &edcId, Services::Cashier::EdcService::Status status,
                                   const QString &detail);
    void showCashier();
    void showSalesReport();
    void showPromotion();
    void showApplicationSettings();
    // Language, background and cashier logos follow a save of the settings screen.
    void onSettingsChanged();
    void onNewTabClicked();
    void onTabCloseRequested(int index);
    void onPromotionProgress(bool show);
    void onCurrentSessionLoaded(const Tillora::Models::Session &session);
    void onCurrentSessionLoadFailed(const QString &errorMessage);
    void onSessionClosed(const Tillora::Models::Session &session);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    AppServices *services() const;
    void setupUI();
    void setupMenuBar();
    void setupStatusBar();
    void updateUpdateBadge();
    // Drops the least important status items, whole, when the bar is too narrow.
    void fitStatusBar();
    void setUserText(const QString &text);
    QWidget *cashierGroup() const;
    QAction *addMenuAction(QMenu *menu, const QString &text, const QString &icon, const QString &shortcut,
                           const QString &statusTip);

    AppServices *m_services = nullptr;
    Dialogs::LoginDialog *m_loginDialog = nullptr;
    Dialogs::ConfigDialog *m_configDialog = nullptr;
    QStatusBar *m_statusBar = nullptr;
    QLabel *m_statusLabel = nullptr;
    QLabel *m_shortcutHintLabel = nullptr;
    QLabel *m_userInfoLabel = nullptr;
    QLabel *m_machineInfoLabel = nullptr;
    QLabel *m_clockLabel = nullptr;
    QLabel *m_webSocketStatusLabel = nullptr;
    QLabel *m_updateBadgeLabel = nullptr;
    QLabel *m_edcStatusLabel = nullptr;
    QHash<QString, EdcLabelState> m_edcLabelStates;
    QTimer *m_clockTimer = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QFrame *m_progressSeparator = nullptr;
    Widgets::TabWidget *m_tabWidget = nullptr;
    QAction *m_kasirAction = nullptr;
    QAction *m_promotionAction = nullptr;
    QAction *m_salesReportAction = nullptr;
    QAction *m_appSettingsAction = nullptr;
    QAction *m_backendConfigAction = nullptr;
    QMenu *m_settingsMenu = nullptr;
    QMenu *m_reportsMenu = nullptr;
    QMenu *m_helpMenu = nullptr;
    Services::Session::SessionApiService *m_sessionApiService = nullptr;
    Network::Http::HttpClient *m_httpClient = nullptr;
    Network::Api::ApiClient *m_apiClient = nullptr;
    bool m_loginShowing = false;
    bool m_initializing = true;
    bool m_updatingBackground = false;
    bool m_quitting = false;
    QSize m_backgroundLogoSize;
    // The logo as read, at most the size it is shown at: scaled when painted,
    // so no window-sized image is kept.
    QImage m_backgroundLogo;

    static int s_nextTabId;
};

} // namespace Tillora::UI::Windows
