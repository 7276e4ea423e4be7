/*
 * Runs the frameless main window of the till, which hosts its pages as tabs and decides by login
 * and cashier session what the user can reach. A login refreshes the labels and menus and asks the
 * server about the stored session; the answer opens or closes the group of cashier tabs. A logout
 * closes the tabs and, through a queued call, brings the login dialog back unless the program is
 * ending. Service signals keep the status bar up to date, and fitStatusBar() then decides which
 * items still have room. Several steps run nested event loops (login, recovery, confirmation), so
 * login state is tested again after waiting.
 */
#include "ui/windows/mainwindow.h"

#include "utils/displaylocale.h"

#include "config/configmanager.h"
#include "utils/constants.h"
#include "models/session.h"
#include "network/apiclient.h"
#include "network/httpclient.h"
#include "services/auth/authmanager.h"
#include "services/config/settingsservice.h"
#include "ui/widgets/promotionwidget.h"
#include "services/session/sessionapiservice.h"
#include "services/session/sessionmanager.h"
#include "services/system/updateservice.h"
#include "services/system/versiongate.h"
#include "services/websocket/websocketservice.h"
#include "ui/appservices.h"
#include "ui/common/activewindowkeeper.h"
#include "ui/common/aftermodals.h"
#include "ui/common/emptytabwidget.h"
#include "ui/common/stylemanager.h"
#include "ui/common/tabwidget.h"
#include "ui/dialogs/configdialog.h"
#include "ui/dialogs/logindialog.h"
#include "ui/dialogs/managerapprovaldialog.h"
#include "ui/dialogs/sessioncloserecovery.h"
#include "ui/widgets/cashier/cashierwidget.h"
#include "ui/widgets/settingswidget.h"
#include "utils/logger.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPointer>
#include <QPainter>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace Tillora::UI::Windows {

using Services::Auth::AuthManager;
using Services::Cashier::EdcService;
using Services::Session::SessionManager;
using Utils::Logger;

// Id for the next cashier tab. It is static, so showCashier() sets it again each time it builds a
// group, above the ids already used by pending-sale files.
int MainWindow::s_nextTabId = 0;

namespace {
constexpr int ClockIntervalMs = 1000;
const char *const KasirGroupName = "KasirTabWidget";
const char *const SettingsPageName = "ApplicationSettingsWidget";
const char *const Grey = "#757575";
const char *const Good = "#10b981";
const char *const InProgress = "#f59e0b";

QString labelStyle(const char *colour)
{
    return QStringLiteral("QLabel {  padding: 4px 8px;  color: %1;  font-size: 11px;}").arg(QLatin1String(colour));
}

QString strongLabelStyle(const char *colour)
{
    return QStringLiteral("QLabel {  padding: 4px 8px;  color: %1;  font-size: 11px;  font-weight: 500;}")
        .arg(QLatin1String(colour));
}

QFrame *statusSeparator(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setStyleSheet(QStringLiteral("QFrame {  color: %1;  max-width: 1px;}").arg(QStringLiteral("#E0E0E0")));
    return line;
}

bool isAdministrator(const Models::User &user)
{
    return user.permission == QLatin1String("admin") || user.isSuperuser;
}

// Status 0 is the open state here, and the three ids must be positive, so a default or partly
// filled session does not open the cashier.
bool isOpenSession(const Models::Session &s)
{
    return s.id > 0 && s.machineId > 0 && s.userId > 0 && s.status == 0;
}

// Tab ids of the pending-sale files; names whose digits do not fit an int are skipped.
QList<int> pendingTabIds()
{
    const QDir dir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    // The file filter below also lets through names such as "pending_transaction_tab_x.json"; this
    // pattern accepts digits only and captures them as the id.
    static const QRegularExpression pattern(QStringLiteral("^pending_transaction_tab_(\\d+)\\.json$"));
    QList<int> ids;
    const QStringList names = dir.entryList({QStringLiteral("pending_transaction_tab_*.json")}, QDir::Files);
    for (const QString &name : names) {
        const QRegularExpressionMatch m = pattern.match(name);
        if (!m.hasMatch())
            continue;
        bool ok = false;
        // toInt() reports overflow through ok: "2147483648" is one above the largest 32-bit int
        // and fails, while "2147483647" passes.
        const int id = m.captured(1).toInt(&ok);
        if (!ok) {
            Logger::instance()->warning(
                QStringLiteral("MainWindow::showCashier - Pending file '%1' skipped: tab id out of range").arg(name));
            continue;
        }
        ids.append(id);
    }
    // Files "tab_7" and "tab_07" both give id 7, and two tabs must not share one id. unique()
    // removes only neighbours, so the sort comes first; it also puts the largest id last, where
    // showCashier() reads it.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}
} // namespace

MainWindow::MainWindow(QWidget *parent)
    : MainWindow(static_cast<AppServices *>(nullptr), parent)
{
}

// The result can be null, so callers test it before use and leave out the feature that needs the
// service.
AppServices *MainWindow::services() const
{
    return AppServices::orRegistered(m_services);
}

// The order of the steps matters. The widgets are built before the signals that update them are
// connected, and the login check comes last, because it can stay in the login dialog's event loop
// for as long as nobody logs in.
MainWindow::MainWindow(AppServices *services, QWidget *parent)
    : QMainWindow(parent)
    , m_services(services)
{
    setWindowTitle(Core::APP_NAME);
    setObjectName(QStringLiteral("mainWindow"));
    setMinimumSize(800, 600);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);

    m_httpClient = new Network::Http::HttpClient(this);
    m_apiClient = new Network::Api::ApiClient(m_httpClient, this);
    m_sessionApiService = new Services::Session::SessionApiService(m_apiClient, m_httpClient,
                                                                   Config::ConfigManager::instance(), this);
    connect(m_sessionApiService, &Services::Session::SessionApiService::currentSessionLoaded, this,
            &MainWindow::onCurrentSessionLoaded);
    connect(m_sessionApiService, &Services::Session::SessionApiService::currentSessionLoadFailed, this,
            &MainWindow::onCurrentSessionLoadFailed);
    connect(m_sessionApiService, &Services::Session::SessionApiService::sessionClosed, this,
            &MainWindow::onSessionClosed);

    setupUI();
    setupMenuBar();
    setupStatusBar();

    m_clockTimer = new QTimer(this);
    connect(m_clockTimer, &QTimer::timeout, this, &MainWindow::updateStatusBar);
    m_clockTimer->start(ClockIntervalMs);
    // Fills the clock at once; the timer's first tick comes a full second later.
    updateStatusBar();

    AuthManager *auth = AuthManager::instance();
    // Before the login dialog connects: the window's reactions run while it is still open.
    connect(auth, &AuthManager::authenticated, this, &MainWindow::onAuthenticated);
    // Queued, so onLoggedOut() runs after logout() has returned to its caller. A direct call would
    // open the login dialog's nested event loop inside logout().
    connect(auth, &AuthManager::loggedOut, this, &MainWindow::onLoggedOut, Qt::QueuedConnection);
    connect(SessionManager::instance(), &SessionManager::sessionChanged, this, &MainWindow::updateMachineInfo);
    connect(SessionManager::instance(), &SessionManager::sessionCleared, this, &MainWindow::updateMachineInfo);

    // The quit clean-up logs out; that logout must not bring the login back.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this]() { m_quitting = true; });

    // Kiosk checkouts run without a window manager: nobody else activates our windows there.
    new ActiveWindowKeeper(this);

    updateBackgroundLogo();
    // With nobody logged in, this call returns only after the login dialog has closed, so the test
    // below sees the result of that login. onAuthenticated() has then already asked for the
    // session once; a second answer does no harm to open tabs, because onCurrentSessionLoaded()
    // builds a cashier group only when there is none.
    checkAuthentication();
    if (AuthManager::instance()->isAuthenticated())
        checkCurrentSession();
}

MainWindow::~MainWindow() = default;

void MainWindow::setupUI()
{
    m_tabWidget = new Widgets::TabWidget(Widgets::TabWidget::Root, this);
    m_tabWidget->setObjectName(QStringLiteral("MainTabWidget"));
    m_tabWidget->setNewWidgetFunc([this]() -> QWidget * {
        // Static, so the numbers go on rising for the life of the process and are not reused after
        // a tab is closed.
        static int windowNumber = 1;
        return new Widgets::EmptyTabWidget(tr("Window %1").arg(windowNumber++), m_tabWidget);
    });
    setCentralWidget(m_tabWidget);
}

QAction *MainWindow::addMenuAction(QMenu *menu, const QString &text, const QString &icon, const QString &shortcut,
                                   const QString &statusTip)
{
    QAction *action = menu->addAction(StyleManager::icon(icon), text);
    action->setShortcut(QKeySequence(shortcut));
    // The key works while this window is active. A disabled action ignores its key, which is why
    // the administrator actions are disabled as well as hidden.
    action->setShortcutContext(Qt::WindowShortcut);
    action->setStatusTip(statusTip);
    // Held by the window too, so its key works while its menu title is hidden.
    addAction(action);
    return action;
}

void MainWindow::setupMenuBar()
{
    QMenuBar *bar = menuBar();

    QMenu *fileMenu = bar->addMenu(tr("File"));
    QAction *logout = addMenuAction(fileMenu, tr("Logout"), QStringLiteral("solid sign-out-alt"), QStringLiteral("Ctrl+L"),
                                    tr("Logout from current session"));
    connect(logout, &QAction::triggered, this, &MainWindow::onLogout);
    fileMenu->addSeparator();
    QAction *exit = addMenuAction(fileMenu, tr("Exit"), QStringLiteral("solid times"), QStringLiteral("Ctrl+Q"),
                                  tr("Exit application"));
    // Goes through closeEvent(), so the menu entry and its key ask for the same confirmation and
    // manager approval as any other way of closing the window.
    connect(exit, &QAction::triggered, this, &QWidget::close);

    m_settingsMenu = bar->addMenu(tr("Settings"));
    m_appSettingsAction = addMenuAction(m_settingsMenu, tr("Application Settings"), QStringLiteral("solid cog"),
                                        QStringLiteral("Ctrl+,"), tr("Configure application settings (Ctrl+,)"));
    connect(m_appSettingsAction, &QAction::triggered, this, &MainWindow::onApplicationSettings);
    m_backendConfigAction = addMenuAction(m_settingsMenu, tr("Backend Configuration"), QStringLiteral("solid server"),
                                          QStringLiteral("Ctrl+B"),
                                          tr("Configure backend server connection and API key (Ctrl+B)"));
    connect(m_backendConfigAction, &QAction::triggered, this, &MainWindow::onSettings);

    QMenu *mainMenu = bar->addMenu(tr("Main"));
    m_kasirAction = addMenuAction(mainMenu, tr("Kasir"), QStringLiteral("solid cash-register"), QStringLiteral("Ctrl+K"),
                                  tr("Open cashier interface (Ctrl+K)"));
    // Stays disabled until onCurrentSessionLoaded() or updateCashierMenuState() allows it; a login
    // alone is not enough.
    m_kasirAction->setEnabled(false);
    connect(m_kasirAction, &QAction::triggered, this, &MainWindow::showCashier);
    m_promotionAction = addMenuAction(mainMenu, tr("Promotion"), QStringLiteral("solid tag"), QStringLiteral("Ctrl+R"),
                                      tr("View promotions and discounts (Ctrl+R)"));
    connect(m_promotionAction, &QAction::triggered, this, &MainWindow::showPromotion);

    m_reportsMenu = bar->addMenu(tr("Reports"));
    m_salesReportAction = addMenuAction(m_reportsMenu, tr("Sales Report"), QStringLiteral("solid chart-line"),
                                        QStringLiteral("Ctrl+H"), tr("View sales report (Ctrl+H)"));
    connect(m_salesReportAction, &QAction::triggered, this, &MainWindow::showSalesReport);
    // Adds an entry that shows its text and key but is disabled and connected to no slot.
    const auto inert = [this](QMenu *menu, const QString &text, const char *icon, const char *key, const QString &tip) {
        addMenuAction(menu, text, QLatin1String(icon), QLatin1String(key), tip)->setEnabled(false);
    };
    inert(m_reportsMenu, tr("Stock Report"), "solid boxes", "Ctrl+Shift+S", tr("View stock report (Ctrl+Shift+S)"));
    inert(m_reportsMenu, tr("Financial Report"), "solid dollar-sign", "Ctrl+Shift+F",
          tr("View financial report (Ctrl+Shift+F)"));
    m_reportsMenu->addSeparator();
    inert(m_reportsMenu, tr("Customer Report"), "solid users", "Ctrl+Shift+U", tr("View customer report (Ctrl+Shift+U)"));
    inert(m_reportsMenu, tr("Product Report"), "solid tags", "Ctrl+Shift+P", tr("View product report (Ctrl+Shift+P)"));

    m_helpMenu = bar->addMenu(tr("Help"));
    inert(m_helpMenu, tr("User Manual"), "solid book", "F1", tr("Open user manual (F1)"));
    inert(m_helpMenu, tr("Keyboard Shortcuts"), "solid keyboard", "Ctrl+?", tr("View keyboard shortcuts (Ctrl+?)"));
    m_helpMenu->addSeparator();
    QAction *about = addMenuAction(m_helpMenu, tr("About"), QStringLiteral("solid info-circle"), QStringLiteral("Ctrl+I"),
                                   tr("About Tillora (Ctrl+I)"));
    connect(about, &QAction::triggered, this, &MainWindow::onAbout);

    // Nobody is logged in yet: the administrator actions wait for a login that allows them.
    for (QAction *a : {m_appSettingsAction, m_backendConfigAction, m_promotionAction, m_salesReportAction}) {
        a->setVisible(false);
        a->setEnabled(false);
    }
    // A menu's title is hidden through its menuAction(). File and Main stay visible for everybody.
    // updateMenuVisibility() goes through the same two lists, so an administrator entry added here
    // must be added there too.
    for (QMenu *m : {m_settingsMenu, m_reportsMenu, m_helpMenu})
        m->menuAction()->setVisible(false);
}

// Items added with addWidget() stand on the left and those added with addPermanentWidget() on the
// right, in the order of the calls. Moving a block therefore moves its label on the screen.
void MainWindow::setupStatusBar()
{
    m_statusBar = statusBar();

    m_userInfoLabel = new QLabel(m_statusBar);
    setUserText(tr("Not authenticated"));
    m_userInfoLabel->setObjectName(QStringLiteral("userInfoLabel"));
    m_userInfoLabel->setStyleSheet(labelStyle(Grey));
    m_statusBar->addWidget(m_userInfoLabel);
    m_statusBar->addWidget(statusSeparator(m_statusBar));
    m_machineInfoLabel = new QLabel(m_statusBar);
    m_machineInfoLabel->setObjectName(QStringLiteral("machineInfoLabel"));
    m_machineInfoLabel->setStyleSheet(strongLabelStyle(Grey));
    m_statusBar->addWidget(m_machineInfoLabel);

    m_progressSeparator = statusSeparator(m_statusBar);
    // The separator belongs to the progress bar: onPromotionProgress() shows and hides the two
    // together.
    m_progressSeparator->hide();
    m_statusBar->addPermanentWidget(m_progressSeparator);
    m_progressBar = StyleManager::createProgressBar(m_statusBar);
    m_progressBar->hide();
    m_statusBar->addPermanentWidget(m_progressBar);

    m_statusLabel = new QLabel(tr("Ready"), m_statusBar);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setStyleSheet(labelStyle(Grey));
    m_statusBar->addPermanentWidget(m_statusLabel);
    // Hidden from the start, although login and logout still write their text into it.
    // fitStatusBar() does not bring it back, since it is not among the labels that method places.
    m_statusLabel->hide();

    m_shortcutHintLabel = new QLabel(tr("Tekan F11 untuk show/hide shortcut"), m_statusBar);
    m_shortcutHintLabel->setStyleSheet(labelStyle(Grey));
    m_statusBar->addPermanentWidget(m_shortcutHintLabel);

    m_webSocketStatusLabel = new QLabel(m_statusBar);
    m_webSocketStatusLabel->setObjectName(QStringLiteral("webSocketStatusLabel"));
    m_webSocketStatusLabel->setStyleSheet(labelStyle(Grey));
    m_statusBar->addPermanentWidget(m_webSocketStatusLabel);

    m_edcStatusLabel = new QLabel(m_statusBar);
    m_edcStatusLabel->setObjectName(QStringLiteral("edcStatusLabel"));
    m_statusBar->addPermanentWidget(m_edcStatusLabel);
    // This runs before the clock label is created. The fitStatusBar() call inside it then returns
    // at once, which is why that method tests for the clock.
    refreshEdcStatusLabel();

    m_updateBadgeLabel = new QLabel(m_statusBar);
    m_updateBadgeLabel->setObjectName(QStringLiteral("updateBadgeLabel"));
    m_updateBadgeLabel->setStyleSheet(QStringLiteral(
        "QLabel { padding: 4px 10px; color: white; background-color: #E65100; font-size: 11px; font-weight: bold; "
        "border-radius: 4px; }"));
    m_updateBadgeLabel->setToolTip(tr("Ada update aplikasi. Buka Settings → Application Update."));
    m_updateBadgeLabel->hide();
    m_statusBar->addPermanentWidget(m_updateBadgeLabel);

    auto *versionLabel = new QLabel(QStringLiteral("v%1").arg(Services::System::VersionGate::currentVersion()), m_statusBar);
    // fitStatusBar() finds this label by its object name, as there is no member for it. Under
    // another name the version would no longer make room on a narrow screen.
    versionLabel->setObjectName(QStringLiteral("versionLabel"));
    versionLabel->setStyleSheet(strongLabelStyle(Grey));
    versionLabel->setToolTip(tr("Tillora package version (apt)"));
    m_statusBar->addPermanentWidget(versionLabel);

    m_clockLabel = new QLabel(m_statusBar);
    m_clockLabel->setObjectName(QStringLiteral("clockLabel"));
    m_clockLabel->setStyleSheet(strongLabelStyle("#212121"));
    m_statusBar->addPermanentWidget(m_clockLabel);

    AppServices *app = services();
    if (Services::System::UpdateService *updates = app ? app->updateService() : nullptr) {
        connect(updates, &Services::System::UpdateService::tilloraVersionChecked, this, &MainWindow::updateUpdateBadge);
        connect(updates, &Services::System::UpdateService::middlewareVersionChecked, this, &MainWindow::updateUpdateBadge);
    }
    if (Services::WebSocket::WebSocketService *ws = app ? app->webSocketService() : nullptr) {
        connect(ws, &Services::WebSocket::WebSocketService::connectionStatusChanged, this,
                &MainWindow::updateWebSocketStatus);
        // The signal reports changes only, so the state at start-up is read once here.
        updateWebSocketStatus();
    }
    if (EdcService *edc = app ? app->edcService() : nullptr)
        connect(edc, &EdcService::profileStatusChanged, this, &MainWindow::onEdcProfileStatusChanged);
}

void MainWindow::updateStatusBar()
{
    // Day and month names in the language of the screen.
    m_clockLabel->setText(Utils::displayLocale().toString(QDateTime::currentDateTime(),
                                                          QStringLiteral("dddd, dd MMMM yyyy  |  HH:mm:ss")));
}

void MainWindow::updateUserInfo()
{
    AuthManager *auth = AuthManager::instance();
    if (!auth->isAuthenticated()) {
        setUserText(tr("Not authenticated"));
        fitStatusBar();
        return;
    }
    const Models::User &user = auth->currentUser();
    QStringList parts;
    // The user name stands in for a missing full name; with both empty, the part is left out.
    const QString shown = user.name.isEmpty() ? user.username : user.name;
    if (!shown.isEmpty())
        parts << QStringLiteral("User: %1").arg(shown);
    if (user.employeeId > 0 && !user.jobTitle.isEmpty())
        parts << QStringLiteral("(%1)").arg(user.jobTitle);
    if (!user.email.isEmpty())
        parts << QStringLiteral("Email: %1").arg(user.email);
    if (!user.phone.isEmpty())
        parts << QStringLiteral("Phone: %1").arg(user.phone);
    // fitStatusBar() splits the text at this same separator. "User: Ana  |  Phone: 12" is cut to
    // "User: Ana" on a narrow bar, so a change to the separator has to be made in both places.
    setUserText(parts.isEmpty() ? tr("Authenticated") : parts.join(QStringLiteral("  |  ")));
    fitStatusBar();
}

void MainWindow::updateMachineInfo()
{
    SessionManager *sessions = SessionManager::instance();
    const bool active = sessions->hasActiveSession();
    Logger *log = Logger::instance();
    log->info(QStringLiteral("MainWindow::updateMachineInfo - hasActiveSession: %1")
                  .arg(active ? QStringLiteral("yes") : QStringLiteral("no")));
    if (!active) {
        log->info(QStringLiteral("MainWindow::updateMachineInfo - Clearing machine info (no session)"));
        m_machineInfoLabel->clear();
        fitStatusBar();
        return;
    }
    const Models::Session &s = sessions->currentSession();
    log->info(QStringLiteral("MainWindow::updateMachineInfo - Machine='%1', ID=%2").arg(s.machineName).arg(s.machineId));
    // Falls back to the bare number when the machine has no name: "Machine ID: 4" instead of
    // "Machine: Front (ID: 4)".
    m_machineInfoLabel->setText(s.machineName.isEmpty()
                                    ? QStringLiteral("Machine ID: %1").arg(s.machineId)
                                    : QStringLiteral("Machine: %1 (ID: %2)").arg(s.machineName).arg(s.machineId));
    fitStatusBar();
}

void MainWindow::updateMenuVisibility()
{
    AuthManager *auth = AuthManager::instance();
    if (!auth->isAuthenticated())
        return;
    const Models::User &user = auth->currentUser();
    // Worked out again at each login and applied in both directions, so a cashier who logs in
    // after an administrator loses the entries again.
    const bool admin = isAdministrator(user);
    for (QAction *a : {m_appSettingsAction, m_backendConfigAction, m_promotionAction, m_salesReportAction}) {
        a->setVisible(admin);
        a->setEnabled(admin);
    }
    for (QMenu *m : {m_settingsMenu, m_reportsMenu, m_helpMenu})
        m->menuAction()->setVisible(admin);
    Logger::instance()->info(QStringLiteral("MainWindow::updateMenuVisibility - User: %1, Permission: %2, IsAdmin: %3")
                                 .arg(user.username, user.permission, admin ? QStringLiteral("yes") : QStringLiteral("no")));
}

void MainWindow::updateWebSocketStatus()
{
    Services::WebSocket::WebSocketService *ws = services() ? services()->webSocketService() : nullptr;
    if (!ws) {
        m_webSocketStatusLabel->clear();
        fitStatusBar();
        return;
    }
    // Being switched off is tested before the connection, so a disabled channel reads "Disabled"
    // and not "Disconnected".
    if (!ws->isEnabled()) {
        m_webSocketStatusLabel->setText(tr("WebSocket: Disabled"));
        m_webSocketStatusLabel->setStyleSheet(labelStyle(Grey));
    } else if (ws->isConnected()) {
        m_webSocketStatusLabel->setText(tr("WebSocket: Connected"));
        m_webSocketStatusLabel->setStyleSheet(labelStyle(Good));
    } else {
        m_webSocketStatusLabel->setText(tr("WebSocket: Disconnected"));
        m_webSocketStatusLabel->setStyleSheet(labelStyle(Grey));
    }
    fitStatusBar();
}

// Rebuilds the label from the configured profiles and the last state reported for each one. The
// tooltip gets a line per terminal, while the label itself shows one summary. Without the service
// the label is hidden; with no profiles it reads idle and its tooltip says how to add a terminal.
void MainWindow::refreshEdcStatusLabel()
{
    EdcService *edc = services() ? services()->edcService() : nullptr;
    if (!edc) {
        m_edcStatusLabel->hide();
        fitStatusBar();
        return;
    }
    m_edcStatusLabel->show();
    const QList<Services::Cashier::EdcProfile> profiles = edc->allProfiles();
    if (profiles.isEmpty()) {
        m_edcStatusLabel->setText(tr("EDC: idle"));
        m_edcStatusLabel->setStyleSheet(QStringLiteral("QLabel { padding: 4px 8px; color: %1; font-size: 11px; }").arg(QLatin1String(Grey)));
        m_edcStatusLabel->setToolTip(
            tr("Tidak ada EDC terhubung. Colok kabel USB EDC,\natau konfigurasi manual via Settings → EDC Terminal."));
        fitStatusBar();
        return;
    }
    const QSet<QString> connected = edc->connectedBanks();
    QStringList lines;
    QStringList onlineBanks;
    int online = 0;
    int detecting = 0;
    int offline = 0;
    for (const Services::Cashier::EdcProfile &p : profiles) {
        // value() returns a default state for an unknown id, which looks like a real one.
        // contains() keeps "nothing reported yet" apart from it, so that such a terminal is not
        // counted as offline.
        const bool reported = m_edcLabelStates.contains(p.id);
        const EdcLabelState state = m_edcLabelStates.value(p.id);
        QString bank = p.bank.toUpper();
        QString stateText;
        // A profile set to AUTO counts as detecting; a bank found for it replaces the word AUTO in
        // the tooltip line only.
        if (bank == QLatin1String("AUTO")) {
            const QString detected = edc->detectedBankFor(p.id).toUpper();
            if (!detected.isEmpty())
                bank = detected;
            ++detecting;
            stateText = tr("\u2026 detecting");
        } else if (connected.contains(bank) || state.status == EdcService::Connected) {
            // Either source is enough: the bank is in the service's connected set, or this profile
            // last reported Connected. The bank was made upper case above, because the set is
            // searched by exact text.
            ++online;
            onlineBanks << bank;
            stateText = tr("OK %1").arg(state.detail.isEmpty() ? bank : state.detail.toUpper());
        } else if (state.status == EdcService::Detecting) {
            ++detecting;
            stateText = tr("\u2026 detecting");
        } else if (!reported) {
            // A wired terminal is opened by its first payment: until then
            // nothing is known about it, and it is not offline.
            stateText = tr("not connected yet");
        } else {
            ++offline;
            stateText = state.detail.isEmpty() ? tr("disconnected") : state.detail;
        }
        lines << QStringLiteral("%1 [%2] \u2014 %3").arg(p.name, bank, stateText);
    }
    const char *colour = Grey;
    // The best state wins the summary: online, then detecting, then offline. With one terminal
    // online and two offline the label reads "1 online", and the other two appear in the tooltip.
    if (online > 0) {
        // Two terminals of one bank are both counted, but the bank is named once.
        onlineBanks.removeDuplicates();
        m_edcStatusLabel->setText(tr("EDC: %1 online (%2)").arg(online).arg(onlineBanks.join(QStringLiteral(", "))));
        colour = Good;
    } else if (detecting > 0) {
        m_edcStatusLabel->setText(tr("EDC: detecting %1\u2026").arg(detecting));
        colour = InProgress;
    } else if (offline > 0) {
        m_edcStatusLabel->setText(tr("EDC: %1 offline").arg(offline));
    } else {
        // Reached only when all three counters are zero. Each profile then took the branch for
        // "not reported", so the size of the list is the right number.
        m_edcStatusLabel->setText(tr("EDC: %1 not connected yet").arg(profiles.size()));
    }
    m_edcStatusLabel->setStyleSheet(QStringLiteral("QLabel { padding: 4px 8px; color: %1; font-size: 11px; }").arg(QLatin1String(colour)));
    m_edcStatusLabel->setToolTip(lines.join(QLatin1Char('\n')));
    fitStatusBar();
}

void MainWindow::onEdcProfileStatusChanged(const QString &edcId, EdcService::Status status, const QString &detail)
{
    if (edcId.isEmpty())
        return;
    // Keeps the latest state per terminal and replaces the one before. A state whose profile has
    // since been removed does no harm, because the refresh walks the profiles and not this map.
    m_edcLabelStates.insert(edcId, EdcLabelState{status, detail});
    refreshEdcStatusLabel();
}

void MainWindow::updateUpdateBadge()
{
    Services::System::UpdateService *updates = services() ? services()->updateService() : nullptr;
    if (!updates)
        return;
    // Both version signals lead here, and the text is built from both results each time. One check
    // that finds nothing therefore does not wipe out an update found by the other.
    QStringList entries;
    const Services::System::VersionInfo own = updates->tilloraInfo();
    if (own.updateAvailable)
        entries << tr("Tillora %1").arg(own.candidateVersion);
    const Services::System::VersionInfo middleware = updates->middlewareInfo();
    if (middleware.updateAvailable)
        entries << tr("Middleware %1").arg(middleware.candidateVersion);
    if (entries.isEmpty()) {
        m_updateBadgeLabel->hide();
        fitStatusBar();
        return;
    }
    m_updateBadgeLabel->setText(tr("\u27F3 Update tersedia: %1").arg(entries.join(QStringLiteral(", "))));
    m_updateBadgeLabel->show();
    fitStatusBar();
}

void MainWindow::onPromotionProgress(bool show)
{
    if (!m_progressBar)
        return;
    m_progressBar->setVisible(show);
    m_progressSeparator->setVisible(show);
    fitStatusBar();
}

void MainWindow::updateBackgroundLogo()
{
    // Guards against a nested call, for example from a resize that happens while the background is
    // being changed.
    if (m_updatingBackground) {
        Logger::instance()->debug(QStringLiteral("MainWindow::updateBackgroundLogo: Already updating, skipping"));
        return;
    }
    // Has to be cleared on each way out. A new early return that leaves it set would make all
    // later calls skip the update.
    m_updatingBackground = true;
    const QString path = Services::Config::SettingsService(Config::ConfigManager::instance()).getLogoPath();
    // An empty path and an unreadable file both give a null image and the plain background; only
    // the unreadable file is logged as an error.
    const QImage logo = path.isEmpty() ? QImage() : QImageReader(path).read();
    if (logo.isNull()) {
        if (!path.isEmpty())
            Logger::instance()->error(QStringLiteral("MainWindow::updateBackgroundLogo: Failed to load logo from: %1").arg(path));
        // The empty size and the null image are what paintEvent() tests before it draws a logo.
        m_backgroundLogoSize = QSize();
        m_backgroundLogo = QImage();
        setAutoFillBackground(false);
        setStyleSheet(QStringLiteral("QMainWindow { background: %1; }").arg(QStringLiteral("#FAFAFA")));
        m_updatingBackground = false;
        return;
    }
    const QSize windowSize = size();
    // The logo gets at most half the window in each direction and keeps its shape. In a 1920x1080
    // window the box is 960x540, so a 400x400 logo is shown at 540x540; it is stored at 400x400
    // and enlarged when painted.
    const QSize shown = logo.size().scaled(windowSize.width() / 2, windowSize.height() / 2, Qt::KeepAspectRatio);
    // A logo larger than it is shown is kept at the shown size; a smaller one
    // as it is, and enlarged as it is painted.
    m_backgroundLogo = logo.width() > shown.width() || logo.height() > shown.height()
                           ? logo.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           : logo;
    QPalette pal = palette();
    pal.setColor(QPalette::All, QPalette::Window, QColor(QStringLiteral("#FAFAFA")));
    setPalette(pal);
    setAutoFillBackground(true);
    m_backgroundLogoSize = shown;
    update();
    Logger::instance()->debug(
        QStringLiteral("MainWindow::updateBackgroundLogo: Background set via palette - logo: %1x%2, bg: %3x%4, file: %5")
            .arg(shown.width())
            .arg(shown.height())
            .arg(windowSize.width())
            .arg(windowSize.height())
            .arg(QFileInfo(path).fileName()));
    m_updatingBackground = false;
}

void MainWindow::paintEvent(QPaintEvent *event)
{
    QMainWindow::paintEvent(event);
    if (m_backgroundLogo.isNull() || m_backgroundLogoSize.isEmpty())
        return;
    // Centres the logo: at 540x540 in a 1920x1080 window its top left corner is at (690, 270).
    const QRect target(QPoint((width() - m_backgroundLogoSize.width()) / 2, (height() - m_backgroundLogoSize.height()) / 2),
                       m_backgroundLogoSize);
    // Repaints that do not touch the logo stop here, so a change elsewhere in the window does not
    // pay for smooth scaling.
    if (!event->rect().intersects(target))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_backgroundLogo);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Loading and scaling the logo reads the file again, so it is done only when the size has
    // really changed.
    if (event->size() != event->oldSize())
        updateBackgroundLogo();
    fitStatusBar();
}

// Text for the user label has to go through here. fitStatusBar() restores the label from the
// stored property, so text set directly on the label would be lost at the next fit.
void MainWindow::setUserText(const QString &text)
{
    // The whole text is kept: a narrow bar shows its first part only.
    m_userInfoLabel->setProperty("fullText", text);
    m_userInfoLabel->setText(text);
}

// Starts from the full set of items each time and then takes away as little as needed, so the
// result depends on the present width and texts and not on earlier calls. Call it after a change
// to a label's text or visibility.
void MainWindow::fitStatusBar()
{
    if (!m_statusBar || !m_clockLabel)
        return;
    // A narrow screen drops the items that matter least, whole, before
    // anything is cut or pushed off the edge: the shortcut hint, the version,
    // the push channel, then the user's details (the name stays while it
    // can). The session's machine, the terminals, an update and the clock stay.
    auto *versionLabel = m_statusBar->findChild<QLabel *>(QStringLiteral("versionLabel"));
    // The order of this list is the order in which the labels are given up. An entry may be null
    // if the version label is not found, so the loops test for that.
    const QList<QLabel *> droppable{m_shortcutHintLabel, versionLabel, m_webSocketStatusLabel};
    const QString fullUser = m_userInfoLabel->property("fullText").toString();
    // Takes the first part; a text without the separator, such as "Not authenticated", comes back
    // whole.
    const QString shortUser = fullUser.section(QStringLiteral("  |  "), 0, 0);

    // The property marks a label that was hidden for lack of room. It keeps such a label apart
    // from one hidden for another reason, which must not be shown again here. Visibility is
    // touched only when it differs from what is wanted.
    const auto place = [](QLabel *label, bool shown) {
        label->setProperty("droppedForRoom", !shown);
        if (label->isHidden() == shown)
            label->setVisible(shown);
    };
    const auto somethingCut = [this] {
        // Applies the pending layout now. Without it the widths below would still be those from
        // before the last change of text or visibility.
        m_statusBar->layout()->activate();
        const int edge = m_statusBar->contentsRect().right();
        for (QLabel *label : m_statusBar->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
            // isVisibleTo() answers for the bar alone, so the measurement also works while the
            // window itself is hidden. A label counts as cut when it is narrower than it wants to
            // be or reaches past the right edge.
            if (label->isVisibleTo(m_statusBar)
                && (label->width() < label->sizeHint().width() || label->geometry().right() > edge))
                return true;
        }
        return false;
    };

    // Brings back what an earlier, narrower fit dropped, so that a wider bar regains its items. A
    // label hidden without the mark stays hidden.
    for (QLabel *label : droppable) {
        if (label && (label->property("droppedForRoom").toBool() || !label->isHidden()))
            place(label, true);
    }
    m_userInfoLabel->setText(fullUser);
    m_userInfoLabel->setToolTip(QString());
    place(m_userInfoLabel, true);
    // Measures before each drop and stops as soon as everything fits. The state after the last
    // drop is measured by the test below the loop.
    for (QLabel *label : droppable) {
        if (!somethingCut())
            return;
        if (label)
            place(label, false);
    }
    if (!somethingCut())
        return;
    // The details go first and move into the tooltip; if even the short text does not fit, the
    // whole label is hidden.
    m_userInfoLabel->setText(shortUser);
    m_userInfoLabel->setToolTip(fullUser);
    if (somethingCut())
        place(m_userInfoLabel, false);
}

void MainWindow::showApplicationSettings()
{
    // Keeps the page single: a second request switches to the open tab. The search goes by object
    // name, which stays the same when the interface language changes.
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        if (m_tabWidget->widget(i)->objectName() == QLatin1String(SettingsPageName)) {
            m_tabWidget->setCurrentIndex(i);
            return;
        }
    }
    auto *settings = new Widgets::SettingsWidget(m_services, m_tabWidget);
    settings->setObjectName(QLatin1String(SettingsPageName));
    connect(settings, &Widgets::SettingsWidget::settingsChanged, this, &MainWindow::onSettingsChanged);
    m_tabWidget->addTab(settings, tr("Application Settings"), QStringLiteral("solid cog"));
    m_tabWidget->setCurrentWidget(settings);
}

void MainWindow::onSettingsChanged()
{
    const QString language = Services::Config::SettingsService(Config::ConfigManager::instance()).getLanguage();
    // The new translation has to be loaded before the event below, or widgets that react to it
    // would read the old texts again.
    if (AppServices *app = services())
        app->loadTranslation(language);
    QEvent change(QEvent::LanguageChange);
    // Sent and not posted: the event lives on the stack, and the call returns only after it has
    // been handled. QApplication passes a language change on to the top-level widgets.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    updateBackgroundLogo();
    updateCashierLogos();
}

void MainWindow::onApplicationSettings()
{
    showApplicationSettings();
}

void MainWindow::showPromotion()
{
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        // This page is recognised by its translated title, so the text here has to be the same as
        // the one given to addTab() below.
        if (m_tabWidget->tabText(i) != tr("Promotion"))
            continue;
        m_tabWidget->setCurrentIndex(i);
        if (auto *page = qobject_cast<Widgets::PromotionWidget *>(m_tabWidget->widget(i))) {
            // Disconnecting first keeps the connection single; otherwise each return to the tab
            // would add another one and progress would be handled several times.
            disconnect(page, &Widgets::PromotionWidget::showProgress, this, &MainWindow::onPromotionProgress);
            connect(page, &Widgets::PromotionWidget::showProgress, this, &MainWindow::onPromotionProgress);
            page->setFocus();
        }
        return;
    }
    auto *page = new Widgets::PromotionWidget(services() ? services()->webSocketEventHandler() : nullptr, m_tabWidget);
    connect(page, &Widgets::PromotionWidget::showProgress, this, &MainWindow::onPromotionProgress);
    m_tabWidget->addTab(page, tr("Promotion"), QStringLiteral("solid tag"));
    m_tabWidget->setCurrentIndex(m_tabWidget->count() - 1);
    page->setFocus();
}

void MainWindow::showSalesReport()
{
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        if (m_tabWidget->tabText(i) == tr("Laporan Penjualan")) {
            m_tabWidget->setCurrentIndex(i);
            return;
        }
    }
}

void MainWindow::onSettings()
{
    // Created on first use and kept as a child of the window, so later calls reopen the same
    // dialog.
    if (!m_configDialog)
        m_configDialog = new Dialogs::ConfigDialog(this);
    m_configDialog->exec();
    activateWindow(); // the window's keys work again at once, window manager or not
}

void MainWindow::onNewTabClicked() {}

void MainWindow::onTabCloseRequested(int) {}

// ---- login and session gates --------------------------------------------

void MainWindow::checkAuthentication()
{
    if (AuthManager::instance()->isAuthenticated()) {
        fitToScreen();
        show();
    } else {
        showLogin();
    }
    // Cleared only after a login dialog opened above has closed. Until then onLoggedOut() does not
    // open a second one.
    m_initializing = false;
}

void MainWindow::fitToScreen()
{
    // Without a window manager (kiosk set-ups) full screen alone does not resize.
    if (QScreen *s = screen())
        setGeometry(s->geometry());
    showFullScreen();
    updateBackgroundLogo();
}

// Blocks in the dialog's event loop until it closes. A call made while the dialog is already
// showing only resets it to its first page, so dialogs do not nest.
void MainWindow::showLogin()
{
    if (m_loginShowing && m_loginDialog) {
        m_loginDialog->resetToLogin();
        return;
    }
    if (QCoreApplication::closingDown())
        return;
    if (m_loginDialog) {
        m_loginDialog->resetToLogin();
    } else {
        m_loginDialog = new Dialogs::LoginDialog(this);
        // Connected once, when the dialog is created. The dialog is reused for later logins, and
        // connecting at each showing would accept it several times.
        connect(m_loginDialog, &Dialogs::LoginDialog::loginSuccess, this, [this]() {
            m_loginShowing = false;
            m_loginDialog->accept();
        });
    }
    hide();
    m_loginShowing = true;
    QPointer<Dialogs::LoginDialog> dialog = m_loginDialog;
    dialog->exec();
    // Also covers a dialog closed without a login, where the handler above has not run.
    m_loginShowing = false;
}

void MainWindow::onAuthenticated()
{
    updateUserInfo();
    updateMachineInfo();
    updateMenuVisibility();
    m_statusLabel->setText(tr("Authenticated"));
    // A session close cut short (the program killed before it printed the
    // report or heard the answer) is settled first, before the cashier screen.
    {
        // The recovery may run dialogs with their own event loops, and the window can be destroyed
        // in that time. The guarded pointer shows this, and the method returns before it touches a
        // member.
        QPointer<MainWindow> self(this);
        UI::Dialogs::SessionCloseRecovery recovery;
        // The login dialog can still be open here and block the window behind it. Using the active
        // modal widget as parent keeps the recovery's dialogs in front of it.
        recovery.resume(QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this);
        if (!self)
            return;
    }
    // Comes after the recovery, because a session closed there must not open the cashier again.
    checkCurrentSession();
    updateWebSocketStatus();
    // Branding and the receipt template only refresh stored values: they run
    // once the login has closed and the cashier screen is up, so a middleware
    // that is slow to answer them never holds the login.
    runAfterModals(this, [this]() {
        // Time has passed since the login, so the state is tested again; the second test below
        // does the same after the settings call.
        if (!AuthManager::instance()->isAuthenticated())
            return;
        syncAppSettingsFromMiddleware();
        if (!AuthManager::instance()->isAuthenticated())
            return; // logged out while the settings were on their way
        if (AppServices *app = services())
            app->syncReceiptTemplateFromMiddleware();
    });
    // With this window as context object, the delayed call is dropped if the window is destroyed
    // first.
    QTimer::singleShot(FullScreenDelayMs, this, [this]() {
        if (!AuthManager::instance()->isAuthenticated())
            return; // logged out meanwhile: the login is showing again
        fitToScreen();
        show();
    });
}

void MainWindow::checkCurrentSession()
{
    if (!m_sessionApiService)
        return;
    const Models::Session &current = SessionManager::instance()->currentSession();
    // Only a complete stored session is worth asking the server about. The answer comes later
    // through onCurrentSessionLoaded() or onCurrentSessionLoadFailed(), and the menu entry keeps
    // its state until then. Without such a session the cashier is closed at once.
    if (current.id > 0 && current.machineId > 0 && current.userId > 0) {
        m_sessionApiService->getCurrentSession(current.machineId);
        return;
    }
    m_kasirAction->setEnabled(false);
    closeCashierTabs();
}

void MainWindow::onCurrentSessionLoaded(const Models::Session &session)
{
    updateMachineInfo();
    // A reply that arrives after a logout (the cashier quit or logged out while
    // it was on its way) opens no cashier tabs for nobody.
    if (isOpenSession(session) && AuthManager::instance()->isAuthenticated()) {
        m_kasirAction->setEnabled(true);
        // An existing group is kept as it is: building it again would replace tabs that may hold
        // sales in progress.
        if (!cashierGroup())
            showCashier();
        return;
    }
    m_kasirAction->setEnabled(false);
    closeCashierTabs();
}

void MainWindow::onCurrentSessionLoadFailed(const QString &errorMessage)
{
    Logger::instance()->warning(
        QStringLiteral("MainWindow::onCurrentSessionLoadFailed - No cashier: %1").arg(errorMessage));
    // A failed request is treated like a missing session: without a confirmed open session there
    // is no cashier screen.
    m_kasirAction->setEnabled(false);
    closeCashierTabs();
}

void MainWindow::onSessionClosed(const Models::Session &)
{
    m_kasirAction->setEnabled(false);
    closeCashierTabs();
}

// The two directions differ: disabling also closes the cashier tabs, while enabling only frees the
// menu entry and opens nothing.
void MainWindow::updateCashierMenuState(bool enabled)
{
    m_kasirAction->setEnabled(enabled);
    if (!enabled)
        closeCashierTabs();
}

QWidget *MainWindow::cashierGroup() const
{
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        if (m_tabWidget->widget(i)->objectName() == QLatin1String(KasirGroupName))
            return m_tabWidget->widget(i);
    }
    return nullptr;
}

void MainWindow::closeCashierTabs()
{
    // Goes from the last tab to the first, since removing a tab shifts the indexes of those after
    // it.
    for (int i = m_tabWidget->count() - 1; i >= 0; --i) {
        QWidget *page = m_tabWidget->widget(i);
        if (page->objectName() != QLatin1String(KasirGroupName))
            continue;
        // Deleted later (by the container), never while a slot or dialog of one of its tabs is running.
        page->setObjectName(QString());
        // The name was cleared first because the page can outlive its removal; cashierGroup() must
        // no longer take it for a live group.
        m_tabWidget->removeTab(i);
    }
}

// Opens the cashier group or switches to the one that exists. A new group gets one tab for each
// pending-sale file, under the id from the file name, so that interrupted sales can be taken up
// again; with no such files it gets a single tab with id 0.
void MainWindow::showCashier()
{
    if (QWidget *group = cashierGroup()) {
        m_tabWidget->setCurrentWidget(group);
        return;
    }
    auto *group = new Widgets::TabWidget(Widgets::TabWidget::Cashier, m_tabWidget);
    group->setObjectName(QLatin1String(KasirGroupName));

    // Each tab keeps its own sale; what the others hold locked is read from them when asked, so it
    // is never out of step with them. The tabs get the question, not the group or this window.
    const QPointer<Widgets::TabWidget> guarded(group);
    // Tabs keep copies of this function, so it holds the group through a guarded pointer. If the
    // group is gone, the loop does not start and the list is empty. Pages that are not cashier
    // tabs, or have no unsettled sale, are skipped.
    const Widgets::CashierWidget::LockedSalesQuery lockedSales = [guarded] {
        QList<Widgets::CashierWidget::LockedSale> locks;
        for (int i = 0; guarded && i < guarded->count(); ++i) {
            const auto *tab = qobject_cast<const Widgets::CashierWidget *>(guarded->widget(i));
            if (std::optional<Widgets::CashierWidget::LockedSale> lock = tab ? tab->unsettledSale() : std::nullopt) {
                // The title is filled in here, because the group knows it and the tab's own answer
                // comes without it being set from there.
                lock->tab = guarded->tabText(i);
                locks.append(*lock);
            }
        }
        return locks;
    };
    const auto newCashierTab = [group, lockedSales](int tabId) {
        auto *tab = new Widgets::CashierWidget(group, tabId);
        tab->setLockedSalesQuery(lockedSales);
        return tab;
    };
    group->setNewTabGuard([guarded, lockedSales] {
        // The question is attached to the current tab, or to the group itself while no tab is
        // open.
        return Widgets::CashierWidget::approveBesideLockedSales(
            guarded->currentWidget() ? guarded->currentWidget() : guarded.data(), lockedSales(),
            Widgets::CashierWidget::BesideLock::NewTab, QString());
    });

    const QList<int> ids = pendingTabIds();
    const int largest = ids.isEmpty() ? 0 : ids.last();
    // A new tab must not receive the id of a pending file, or two sales would share it. With files
    // 3 and 7 the next id is 8.
    s_nextTabId = largest + 1;
    // The id is read and raised when a tab is created, not when this function is installed, so the
    // values set further down are the ones that count.
    group->setNewWidgetFunc([newCashierTab]() -> QWidget * { return newCashierTab(s_nextTabId++); });

    if (!ids.isEmpty()) {
        int position = 1;
        for (int id : ids)
            group->addTab(newCashierTab(id), tr("Transaksi %1").arg(position++));
        // Titles are numbered by position and not by id: files 3 and 7 become "Transaksi 1" and
        // "Transaksi 2", and the counter goes on at 3.
        group->setCounter(int(ids.size()) + 1);
        s_nextTabId = largest + 1;
    } else {
        group->addTab(newCashierTab(0), tr("Transaksi 1"));
        s_nextTabId = 1;
        group->setCounter(2);
    }
    m_tabWidget->addTab(group, tr("Kasir"), QStringLiteral("solid cash-register"));
    m_tabWidget->setCurrentIndex(m_tabWidget->count() - 1);
}

void MainWindow::syncAppSettingsFromMiddleware()
{
    Logger *log = Logger::instance();
    log->info(QStringLiteral("MainWindow::syncAppSettingsFromMiddleware - Syncing app settings from middleware"));
    // The request needs an access token; without one the stored settings stay in use.
    if (Config::ConfigManager::instance()->getAccessToken().isEmpty()) {
        log->warning(QStringLiteral("MainWindow::syncAppSettingsFromMiddleware - No access token, skipping sync"));
        return;
    }
    AppServices *app = services();
    // A failed refresh ends here, so the logos are not loaded again for nothing.
    if (!app || !app->refreshAppSettingsFromMiddleware())
        return;
    updateBackgroundLogo();
    updateCashierLogos();
}

void MainWindow::updateCashierLogos()
{
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        auto *group = qobject_cast<Widgets::TabWidget *>(m_tabWidget->widget(i));
        if (!group || group->objectName() != QLatin1String(KasirGroupName))
            continue;
        // Cashier widgets sit one level down, as tabs inside the group, so both levels have to be
        // walked.
        for (int t = 0; t < group->count(); ++t) {
            if (auto *cashier = qobject_cast<Widgets::CashierWidget *>(group->widget(t)))
                cashier->updateLogo();
        }
    }
}

void MainWindow::onLogout()
{
    Logger *log = Logger::instance();
    log->info(QStringLiteral("MainWindow::onLogout - Logging out user"));
    if (m_tabWidget) {
        log->info(QStringLiteral("MainWindow::onLogout - Closing all tabs. Current tab count: %1").arg(m_tabWidget->count()));
        // The tabs go first, while the user and the session are still set; then the session is
        // cleared, and the logout comes last. Its signal is handled by onLoggedOut() once control
        // is back in the event loop.
        m_tabWidget->closeAllTabs();
        log->info(QStringLiteral("MainWindow::onLogout - Tabs closed. Remaining tab count: %1").arg(m_tabWidget->count()));
    }
    SessionManager::instance()->clearSession();
    AuthManager::instance()->logout();
}

void MainWindow::onLoggedOut()
{
    Logger::instance()->info(QStringLiteral("MainWindow::onLoggedOut - User logged out, cleaning up"));
    // A logout can also start elsewhere, without onLogout() having closed the tabs, so what is
    // still open is closed here.
    if (m_tabWidget && m_tabWidget->count() > 0) {
        Logger::instance()->info(
            QStringLiteral("MainWindow::onLoggedOut - Closing remaining tabs. Count: %1").arg(m_tabWidget->count()));
        m_tabWidget->closeAllTabs();
    }
    updateUserInfo();
    updateMachineInfo();
    m_statusLabel->setText(tr("Logged out"));
    // The login comes back only if none is showing, the application is not shutting down, the
    // first login check in the constructor has finished, and no quit is under way.
    if (!m_loginShowing && !QCoreApplication::closingDown() && !m_initializing && !m_quitting)
        showLogin();
}

// Two questions stand before the exit: the user's confirmation and a manager's approval. A refusal
// of either one ignores the event, which keeps the window open and the user logged in.
void MainWindow::closeEvent(QCloseEvent *event)
{
    QMessageBox box(QMessageBox::Question, tr("Konfirmasi Keluar"), tr("Apakah Anda yakin ingin keluar dari aplikasi?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setInformativeText(tr("Pastikan semua transaksi telah tersimpan."));
    box.button(QMessageBox::Yes)->setText(tr("Ya, Keluar"));
    box.button(QMessageBox::No)->setText(tr("Batal"));
    // Enter confirms and Escape cancels, so the question can be answered from the keyboard.
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes) {
        Logger::instance()->info(QStringLiteral("Application close cancelled by user"));
        event->ignore();
        return;
    }
    QString managerName;
    if (!Dialogs::ManagerApprovalDialog::requestApproval(tr("Quit application"), managerName, this)) {
        Logger::instance()->info(QStringLiteral("Application close cancelled - manager approval denied"));
        event->ignore();
        return;
    }
    Logger::instance()->info(QStringLiteral("Application closing approved by manager: %1").arg(managerName));
    if (AuthManager::instance()->isAuthenticated()) {
        Logger::instance()->info(QStringLiteral("Auto-logout on application exit"));
        // Quitting: the queued logged-out handling must not bring the login back.
        m_quitting = true;
        AuthManager::instance()->logout();
    }
    event->accept();
}

void MainWindow::onAbout()
{
    // The arg() call with several strings replaces the markers in one pass, so a percent sign
    // inside an inserted text is not taken for another marker.
    QMessageBox::about(this, tr("About Tillora"),
                       QStringLiteral("<h2>Tillora</h2><p>%1 %2</p><p>%3</p>")
                           .arg(tr("Version"), Services::System::VersionGate::currentVersion(),
                                tr("Keyboard-driven point of sale for minimarkets.")));
}

} // namespace Tillora::UI::Windows
