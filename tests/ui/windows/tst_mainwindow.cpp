// The main window's frame: menus and keys by permission, and the status bar
// items (user, machine, card terminals, update badge) and background logo.
#include "config/configmanager.h"
#include "config/keys.h"
#include "config/settings.h"
#include "core/application.h"
#include "devmiddleware/devmiddleware.h"
#include "services/auth/authmanager.h"
#include "services/terminal/edcservice.h"
#include "services/config/settingsservice.h"
#include "ui/widgets/promotionwidget.h"
#include "services/websocket/websocketeventhandler.h"
#include "services/session/sessionmanager.h"
#include "services/system/updateservice.h"
#include "services/system/versiongate.h"
#include "support/logindriver.h"
#include "support/modalresponder.h"
#include "support/testenvironment.h"
#include "ui/appservices.h"
#include "ui/widgets/settingswidget.h"
#include "ui/windows/mainwindow.h"

#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTabWidget>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMenuBar>

#include <memory>

using Tillora::Core::Application;
using Tillora::DevMiddleware::ScriptedReply;
using Tillora::DevMiddleware::Server;
using Tillora::Services::Cashier::EdcService;
using Tillora::Test::ModalResponder;
using Tillora::UI::Widgets::PromotionWidget;
using Tillora::UI::Windows::MainWindow;

namespace {
// Searches the actions added to the window itself, by exact text, and returns the first match or
// null. The texts passed in are English, so the lookup depends on the language init() stores. The
// caller has to check for null before using the result.
QAction *actionNamed(MainWindow &window, const QString &text)
{
    for (QAction *a : window.actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

// The search by object name goes through all levels below the window and gives null for an unknown
// name. The tests use the result without a check, so the names passed here must match the object
// names the window gives its labels.
QLabel *label(MainWindow &window, const char *name)
{
    return window.findChild<QLabel *>(QLatin1String(name));
}

// The application's services, passed on, with every call noted: shows which
// services a window was handed.
class RecordingServices final : public Tillora::UI::AppServices
{
public:
    // Mutable because the const getters below also add to it. Calls are kept in order and repeated
    // ones stay in the list; the test asks only whether a name is in it.
    mutable QStringList calls;

    // Like the other overrides, this notes its name first and then passes on to the application's
    // own service, so the window works as usual while the list shows which way it asked.
    Tillora::Services::WebSocket::WebSocketService *webSocketService() const override
    {
        calls << QStringLiteral("webSocketService");
        return Application::instance()->webSocketService();
    }
    Tillora::Services::WebSocket::WebSocketEventHandler *webSocketEventHandler() const override
    {
        calls << QStringLiteral("webSocketEventHandler");
        return Application::instance()->webSocketEventHandler();
    }
    EdcService *edcService() const override
    {
        calls << QStringLiteral("edcService");
        return Application::instance()->edcService();
    }
    Tillora::Services::System::UpdateService *updateService() const override
    {
        calls << QStringLiteral("updateService");
        return Application::instance()->updateService();
    }
    void loadTranslation(const QString &language) override
    {
        // The language is part of the note, so "loadTranslation id" after a save can be told apart
        // from a load of another language.
        calls << QStringLiteral("loadTranslation ") + language;
        Application::instance()->loadTranslation(language);
    }
    void syncReceiptTemplateFromMiddleware() override
    {
        calls << QStringLiteral("syncReceiptTemplateFromMiddleware");
        Application::instance()->syncReceiptTemplateFromMiddleware();
    }
    bool refreshAppSettingsFromMiddleware() override
    {
        calls << QStringLiteral("refreshAppSettingsFromMiddleware");
        return Application::instance()->refreshAppSettingsFromMiddleware();
    }
};

// One solid colour in a lossless format: the logo can be scaled to any size and its pixels still
// compare equal to dark green, which the background test relies on.
QByteArray pngOfSize(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray png;
    // The buffer writes straight into png. It is declared after the array, so it is destroyed
    // first and never points at a dead one.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}
} // namespace

// Qt Test runs init() and cleanup() around each data row, so a row gets its own server and window,
// and the application and session of the row before are gone.
class TestMainWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<Server> m_server;
    // Held here rather than in the tests because openAs() and openWithoutLogin() return references
    // to it. Such a reference is good until the next of these calls or until cleanup().
    std::unique_ptr<MainWindow> m_window;

    // The window as the program builds it, logged in through its own dialog.
    // Wired terminal profiles, "id:bank" each, as the settings screen stores them.
    static void storeProfiles(const QStringList &profiles)
    {
        // "p1:BCA" becomes the id p1, the name "Meja p1", the bank BCA and a serial connection. An
        // empty list is stored as an empty JSON array. The tests call this before the application
        // is initialized and the window built.
        QJsonArray list;
        for (const QString &p : profiles) {
            // Both parts are needed: f[0] and f[1] are read without a check of the length.
            const QStringList f = p.split(QLatin1Char(':'));
            list.append(QJsonObject{{QStringLiteral("id"), f[0]},
                                    {QStringLiteral("name"), QStringLiteral("Meja %1").arg(f[0])},
                                    {QStringLiteral("bank"), f[1]},
                                    {QStringLiteral("connection"), QStringLiteral("serial")}});
        }
        auto *store = Tillora::Config::ConfigManager::instance()->settings();
        store->setValue(Tillora::Config::Keys::SETTINGS_EDC_PROFILES,
                        QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
    }

    // The login dialog runs inside the window's constructor, so its answers are set up before the
    // window is made. When this returns the dialog has been answered, but the window may not be
    // visible yet; callers wait for that.
    MainWindow &openAs(const QString &username, const QString &password)
    {
        ModalResponder responder;
        Tillora::Test::answerLoginWith(responder, username, password);
        m_window = std::make_unique<MainWindow>();
        // On failure QCOMPARE leaves with a plain return, which a function returning a reference
        // cannot do, so it sits in a void lambda. A failure is recorded, yet openAs() still goes
        // on and returns the window.
        [&]() { QCOMPARE(responder.shown().size(), 1); }();
        return *m_window;
    }

    // Logged in as an administrator, the key opens a page of the root container;
    // pressed again from another page it selects that page instead of a second one.
    void openPageTwiceAsAdmin(Qt::Key key, QWidget **page)
    {
        // The result goes out through the page parameter because the checks below need a void
        // function. The pointer is written only after the first key press has added a page, so a
        // caller must look at currentTestFailed() before using it.
        MainWindow &window = openAs(QStringLiteral("admin"), QStringLiteral("admin-demo"));
        QTRY_VERIFY(window.isVisible());
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *root = window.findChild<QTabWidget *>(QStringLiteral("MainTabWidget"));
        QVERIFY(root);
        // The container already holds at least one page after the login, so the test counts from
        // there instead of from zero.
        const int before = root->count();

        QTest::keyClick(&window, key, Qt::ControlModifier);
        QCOMPARE(root->count(), before + 1);
        *page = root->currentWidget();
        // Leaving the new page first gives the second key press something to do. Without this
        // step, a key that did nothing at all would also pass the checks below.
        root->setCurrentIndex(0);
        QTest::keyClick(&window, key, Qt::ControlModifier);
        QCOMPARE(root->count(), before + 1);
        QCOMPARE(root->currentWidget(), *page);
    }

    // The window with nobody logged in (the login dialog closed).
    MainWindow &openWithoutLogin()
    {
        // The rejection is set up before the constructor, which runs the login dialog. The tests
        // that need visible widgets call show() on the returned window themselves.
        ModalResponder responder;
        responder.reject();
        m_window = std::make_unique<MainWindow>();
        return *m_window;
    }

private slots:
    void initTestCase()
    {
        Tillora::Test::useApplicationIdentity();
        // Registering the type lets Qt carry it as the argument of a queued signal. Once is
        // enough, as a registration lasts as long as the process.
        qRegisterMetaType<Tillora::Services::System::VersionInfo>();
    }

    void init()
    {
        // The server has to run before any window is made, as the login goes to it. If it does not
        // start, the failed check in init() keeps Qt Test from running the test function.
        m_server = std::make_unique<Server>();
        QVERIFY(Tillora::Test::startMiddleware(*m_server));
        // The texts below are checked in English.
        Tillora::Config::ConfigManager::instance()->settings()->setValue(QStringLiteral("settings/language"), QStringLiteral("en"));
    }

    void cleanup()
    {
        // The order follows who uses whom: the window uses the application's services, and both
        // talk to the server. So the window goes first, then the application and the session, and
        // the server only after them.
        m_window.reset();
        Application::shutdown();
        Tillora::Services::Session::SessionManager::instance()->clearSession();
        m_server.reset();
        Tillora::Test::resetSettings();
    }

    void menusAndKeysByPermission_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<bool>("admin");
        QTest::newRow("cashier") << "kasir1" << false;
        QTest::newRow("admin") << "admin" << true;
        // This user has the permission "cashier" but is marked as a superuser. The row shows that
        // the superuser mark alone is enough for the administrator's menus and keys.
        QTest::newRow("superuser without admin permission") << "super1" << true;
    }
    void menusAndKeysByPermission()
    {
        QFETCH(QString, username);
        QFETCH(bool, admin);
        // The JSON array taken from the store is a copy, so the new user is added to it and the
        // whole array is put back under its key. This comes before openAs(), or super1 could not
        // log in.
        QJsonArray users = m_server->store().value(QStringLiteral("users")).toArray();
        users.append(QJsonObject{{QStringLiteral("id"), 40}, {QStringLiteral("username"), QStringLiteral("super1")},
                                 {QStringLiteral("name"), QStringLiteral("Super Satu")},
                                 {QStringLiteral("permission"), QStringLiteral("cashier")},
                                 {QStringLiteral("is_superuser"), true}, {QStringLiteral("machine_id"), 0},
                                 {QStringLiteral("active"), true},
                                 {QStringLiteral("password"), Server::hashPassword(QStringLiteral("super1-demo"), 1000)}});
        m_server->store().insert(QStringLiteral("users"), users);

        MainWindow &window = openAs(username, username + QStringLiteral("-demo"));
        QTRY_VERIFY(window.isVisible());
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QStringList titles;
        // Hidden menus stay in the menu bar's list, so they are left out here. The comparison
        // below covers the order of the visible ones as well as their texts.
        for (QAction *menu : window.menuBar()->actions()) {
            if (menu->isVisible())
                titles << menu->text();
        }
        QCOMPARE(titles, admin ? QStringList({"File", "Settings", "Main", "Reports", "Help"})
                               : QStringList({"File", "Main"}));

        struct Gated
        {
            const char *text;
            Qt::Key key;
        };
        // The backend configuration stands last because its dialog takes the activation away from
        // the window, and shortcuts need an active window. The window is activated again after the
        // loop.
        for (const Gated &g : {Gated{"Application Settings", Qt::Key_Comma}, Gated{"Promotion", Qt::Key_R},
                               Gated{"Sales Report", Qt::Key_H}, Gated{"Backend Configuration", Qt::Key_B}}) {
            QAction *action = actionNamed(window, QLatin1String(g.text));
            QVERIFY2(action, g.text);
            QCOMPARE(action->isVisible(), admin);
            QCOMPARE(action->isEnabled(), admin);
            // The spy counts the action itself rather than its effect. For a cashier it must stay
            // at zero, which shows that the hidden, disabled action cannot be reached by its key
            // either.
            QSignalSpy triggered(action, &QAction::triggered);
            ModalResponder responder;
            // Set up before the key press because the dialog is modal and waits for an answer. The
            // other keys open no dialog that needs one, and for a cashier Ctrl+B must open
            // nothing.
            if (admin && g.key == Qt::Key_B)
                responder.reject(); // the backend configuration dialog
            QTest::keyClick(&window, g.key, Qt::ControlModifier);
            QCOMPARE(triggered.count(), admin ? 1 : 0);
            if (admin && g.key == Qt::Key_B) {
                QVERIFY(responder.waitForShown(1));
                QCOMPARE(responder.last().title, QStringLiteral("Backend Configuration"));
            }
        }

        // About is for everyone.
        window.activateWindow(); // back from the dialog
        QVERIFY(QTest::qWaitForWindowActive(&window));
        ModalResponder about;
        about.accept();
        QTest::keyClick(&window, Qt::Key_I, Qt::ControlModifier);
        QVERIFY(about.waitForShown(1));
        QCOMPARE(about.last().title, QStringLiteral("About Tillora"));
        QVERIFY(about.last().text.contains(Tillora::Services::System::VersionGate::currentVersion()));
    }

    // Ctrl+comma opens the settings page once; a save in Indonesian turns the screen's texts Indonesian.
    void settingsPageOpensOnceAndAppliesLanguage()
    {
        QWidget *page = nullptr;
        openPageTwiceAsAdmin(Qt::Key_Comma, &page);
        // A failed check in the helper ends only the helper. Without this return the test would go
        // on and use a page that is still null.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(page->objectName(), QStringLiteral("ApplicationSettingsWidget"));

        auto *language = page->findChild<QComboBox *>(QStringLiteral("languageCombo"));
        auto *save = page->findChild<QPushButton *>(QStringLiteral("saveButton"));
        QCOMPARE(save->text(), QStringLiteral("Save All Settings (Ctrl+S)"));
        // The entry is found by its shown text, not by its position. If it were missing,
        // findText() would give -1, the selection would be cleared, and the wait for the
        // Indonesian button text would fail.
        language->setCurrentIndex(language->findText(QStringLiteral("Bahasa Indonesia")));
        save->click();
        QTRY_COMPARE(save->text(), QStringLiteral("Simpan Semua Pengaturan (Ctrl+S)"));
        // The test process goes on to other rows that compare English texts, so the language is
        // put back before leaving.
        Application::instance()->loadTranslation(QStringLiteral("en"));
    }

    // The program hands the window its services: the window, the syncs after
    // the login and the settings page it opens use those, not the registered ones.
    void handedServicesServeTheWindowAndItsPages()
    {
        // The recording services pass each call on to the application, so its services have to
        // exist before the window asks for them.
        Application::instance()->initialize();
        RecordingServices handed;
        {
            ModalResponder responder;
            Tillora::Test::answerLoginWith(responder, QStringLiteral("admin"), QStringLiteral("admin-demo"));
            m_window = std::make_unique<MainWindow>(&handed);
        }
        // The window keeps using the handed object, which lives on this function's stack. The
        // guard is declared after it and so runs first, closing the window while the object still
        // exists, also when a failed check returns early.
        const auto closeFirst = qScopeGuard([this] { m_window.reset(); });
        for (const char *service : {"updateService", "webSocketService", "edcService"})
            QVERIFY2(handed.calls.contains(QLatin1String(service)), service);
        // These two syncs follow the login through the event loop, unlike the services checked
        // above, which must have been asked for by the time the constructor returned. Hence the
        // wait.
        QTRY_VERIFY(handed.calls.contains(QStringLiteral("refreshAppSettingsFromMiddleware")));
        QTRY_VERIFY(handed.calls.contains(QStringLiteral("syncReceiptTemplateFromMiddleware")));
        QTRY_VERIFY(m_window->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));

        QTest::keyClick(m_window.get(), Qt::Key_Comma, Qt::ControlModifier);
        auto *root = m_window->findChild<QTabWidget *>(QStringLiteral("MainTabWidget"));
        auto *page = qobject_cast<Tillora::UI::Widgets::SettingsWidget *>(root->currentWidget());
        QVERIFY(page);
        // Comparing the address proves that the page was given the very object the window holds,
        // not merely one that behaves the same.
        QCOMPARE(page->appServices(), &handed);
        auto *language = page->findChild<QComboBox *>(QStringLiteral("languageCombo"));
        language->setCurrentIndex(language->findText(QStringLiteral("Bahasa Indonesia")));
        page->findChild<QPushButton *>(QStringLiteral("saveButton"))->click();
        // The save has to reach the handed object. A page that went straight to the registered
        // services would change the language too, but leave no note here.
        QTRY_VERIFY(handed.calls.contains(QStringLiteral("loadTranslation id")));
        Application::instance()->loadTranslation(QStringLiteral("en"));
    }

    // Ctrl+R opens the promotions page once; its progress drives the status bar, and a
    // pushed change of the programs reaches it through the application's event handler.
    void promotionPageOpensOnceAndFollowsPushedChanges()
    {
        Application::instance()->initialize();
        QWidget *opened = nullptr;
        openPageTwiceAsAdmin(Qt::Key_R, &opened);
        if (QTest::currentTestFailed())
            return;
        auto *page = qobject_cast<PromotionWidget *>(opened);
        QVERIFY(page);
        auto *root = m_window->findChild<QTabWidget *>(QStringLiteral("MainTabWidget"));
        QCOMPARE(root->tabText(root->currentIndex()), QStringLiteral("Promotion"));
        auto *table = page->findChild<QTableWidget *>(QStringLiteral("promotionTable"));
        QCOMPARE(table->rowCount(), 11);
        QVERIFY(table->hasFocus());

        auto *bar = m_window->findChild<QProgressBar *>();
        QVERIFY(bar);
        // The test sends the page's signal itself, so the link from page to status bar is checked
        // without a load that takes time.
        emit page->showProgress(true);
        QVERIFY(bar->isVisible());
        emit page->showProgress(false);
        QVERIFY(!bar->isVisible());

        // Opening the page has already asked for the programs. With the journal emptied, the
        // single request counted below can only come from the pushed event. A second promotions
        // page would make it two.
        m_server->clearJournal();
        Application::instance()->webSocketEventHandler()->handleEvent(
            QStringLiteral("masterdata.update"),
            {{QStringLiteral("data"), QVariantMap{{QStringLiteral("model"), QStringLiteral("loyalty.program")}}}});
        // Checked without waiting, so the request must be out before handleEvent() returns.
        QCOMPARE(m_server->requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/loyalty-programs")).size(), 1);
    }

    void userLabel_data()
    {
        QTest::addColumn<QByteArray>("me"); // scripted current-user reply, empty: the stored user
        QTest::addColumn<QString>("text");
        QTest::newRow("name, job title, e-mail, phone")
            << QByteArray() << "User: Ayu Kartika  |  (Kasir)  |  Email: kasir1@sumberrejeki.example  |  Phone: 081200000001";
        // An empty name falls back to the user name, and with employee id 0 the job title "Kasir"
        // is left out although it is in the reply.
        QTest::newRow("user name only, job title without employee id")
            << QByteArray(R"({"id":1,"username":"kasir1","name":"","employee_id":0,"job_title":"Kasir"})")
            << "User: kasir1";
        QTest::newRow("nothing to show") << QByteArray(R"({"id":1})") << "Authenticated";
    }
    void userLabel()
    {
        QFETCH(QByteArray, me);
        QFETCH(QString, text);
        // The reply is scripted before the login, since the window reads the current user in the
        // course of it. An empty value leaves the server to answer from its own data.
        if (!me.isEmpty()) {
            ScriptedReply reply;
            reply.body = me;
            m_server->script(QStringLiteral("GET"), QStringLiteral("/api/v1/users/me"), reply);
        }
        MainWindow &window = openAs(QStringLiteral("kasir1"), QStringLiteral("kasir1-demo"));
        // A bar too narrow for the whole text shows its first part and the whole in the tooltip.
        const QLabel *user = label(window, "userInfoLabel");
        // An empty tooltip means the label holds the whole text; otherwise the tooltip does. The
        // next check wants the shown text to be an exact beginning of the whole, so a shortened
        // label may not end in dots.
        QCOMPARE(user->toolTip().isEmpty() ? user->text() : user->toolTip(), text);
        QVERIFY(text.startsWith(user->text()));
    }

    // From 1024 px up nothing in the status bar is cut: what matters least is
    // left out whole (the shortcut hint, the version, the push channel, the
    // user's details), and the session's machine, the terminals and the clock stay.
    void statusBarFitsTheScreen_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("userShown");
        // At 1024 px even the user's label has to give way; at 1366 px it has to stay, possibly
        // shortened.
        QTest::newRow("1024 px") << 1024 << false;
        QTest::newRow("1366 px") << 1366 << true;
    }
    void statusBarFitsTheScreen()
    {
        QFETCH(int, width);
        QFETCH(bool, userShown);
        // Replaces the English set by init(). Like the profile, it has to be stored before the
        // application is initialized and the window built.
        Tillora::Config::ConfigManager::instance()->settings()->setValue(QStringLiteral("settings/language"), QStringLiteral("id"));
        storeProfiles({QStringLiteral("p1:BCA")});
        Application::instance()->initialize();
        ScriptedReply me;
        me.body = R"({"id":3,"name":"Ayu Kartika Dewi","username":"kasir1","email":"ayu.kartika@tokosejahtera.co.id",
                      "phone":"0812-3456-7890","employee_id":12,"job_title":"Kasir Senior","permission":"user"})";
        m_server->script(QStringLiteral("GET"), QStringLiteral("/api/v1/users/me"), me);
        MainWindow &window = openAs(QStringLiteral("kasir1"), QStringLiteral("kasir1-demo"));
        QTimer afterFullScreenStep;
        afterFullScreenStep.setSingleShot(true);
        // Qt's default coarse timers may fire a little early. A precise one does not, so this
        // timer cannot overtake the full screen step it waits for.
        afterFullScreenStep.setTimerType(Qt::PreciseTimer);
        QSignalSpy fullScreenStepOver(&afterFullScreenStep, &QTimer::timeout);
        afterFullScreenStep.start(MainWindow::FullScreenDelayMs);
        // The update check follows the login; its badge ("Middleware 1.4.3-1") takes its place too.
        QTRY_VERIFY(!label(window, "updateBadgeLabel")->isHidden());
        // Session 12 on machine 3, set after the login so that the machine's label has a text and
        // takes its room in the bar.
        Tillora::Models::Session session(12, 3, 1, QDateTime::currentDateTime(), 0.0);
        session.machineName = QStringLiteral("KASIR-01");
        Tillora::Services::Session::SessionManager::instance()->setCurrentSession(session);
        // The login's step to full screen must be over before the width under
        // test is set, or it gives the window the test screen's width while the
        // bar is measured. A timer started after the login with the same delay
        // fires after that step.
        QTRY_COMPARE_WITH_TIMEOUT(fullScreenStepOver.count(), 1, MainWindow::FullScreenDelayMs + 30000);
        // The window leaves full screen first, as a size set during full screen would not hold.
        // The new width reaches the status bar through events, so the test waits for it and then
        // lets the remaining layout events run.
        window.showNormal();
        window.resize(width, 740);
        QTRY_COMPARE(window.statusBar()->width(), width);
        QCoreApplication::processEvents();
        QStatusBar *bar = window.statusBar();
        for (const char *name : {"machineInfoLabel", "edcStatusLabel", "clockLabel"})
            QVERIFY2(label(window, name)->isVisible(), name);
        // Left out in this order: the hint first, the user's name last.
        QLabel *hint = nullptr;
        // The hint is looked up by the key it mentions. Only direct children count, so labels
        // inside other status bar widgets are not taken.
        for (QLabel *item : bar->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (item->text().contains(QStringLiteral("F11")))
                hint = item;
        }
        QVERIFY(hint);
        const QList<QLabel *> order{hint, label(window, "versionLabel"), label(window, "webSocketStatusLabel"),
                                    label(window, "userInfoLabel")};
        // A label may be shown only if the next one in the list is shown too. At 1024 px the
        // user's label is hidden, so the push channel must be hidden, then the version, then the
        // hint. At 1366 px the user's label is shown and the first three may be either, as long as
        // none is skipped.
        for (int i = 1; i < order.size(); ++i)
            QVERIFY2(!order.at(i - 1)->isVisible() || order.at(i)->isVisible(), qPrintable(order.at(i)->objectName()));
        QCOMPARE(label(window, "userInfoLabel")->isVisible(), userShown);
        for (QLabel *item : bar->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!item->isVisible())
                continue;
            // The size hint is the room the whole text needs, so a narrower label would be cut.
            // The wait gives the layout time to settle.
            QTRY_VERIFY2(item->width() >= item->sizeHint().width(),
                         qPrintable(QStringLiteral("%1 \"%2\" cut: %3 of %4 px")
                                        .arg(item->objectName(), item->text())
                                        .arg(item->width())
                                        .arg(item->sizeHint().width())));
            // A rectangle's right() is its last pixel inside, so it must be smaller than the bar's
            // width: at 1024 px, 1023 at most.
            QVERIFY2(item->geometry().right() < bar->width(), qPrintable(item->objectName()));
        }
        // The name has to survive any shortening. Either the details fit as well and there is no
        // tooltip, or the tooltip carries them.
        if (userShown) {
            QVERIFY(label(window, "userInfoLabel")->text().contains(QStringLiteral("Ayu Kartika Dewi")));
            QVERIFY(label(window, "userInfoLabel")->toolTip().isEmpty()
                    || label(window, "userInfoLabel")->toolTip().contains(QStringLiteral("Email: ")));
        }
        Application::instance()->loadTranslation(QStringLiteral("en"));
    }

    void machineLabel_data()
    {
        QTest::addColumn<int>("sessionId");
        QTest::addColumn<int>("machineId");
        QTest::addColumn<QString>("machineName");
        QTest::addColumn<QString>("text");
        QTest::newRow("machine with a name") << 5 << 3 << "Kasir 3" << "Machine: Kasir 3 (ID: 3)";
        QTest::newRow("machine without a name") << 5 << 3 << "" << "Machine ID: 3";
        // Session id 0 stands for no session, so the label stays empty even though the machine's
        // id and name are filled in.
        QTest::newRow("no session") << 0 << 3 << "Kasir 3" << "";
    }
    void machineLabel()
    {
        QFETCH(int, sessionId);
        QFETCH(int, machineId);
        QFETCH(QString, machineName);
        QFETCH(QString, text);
        MainWindow &window = openWithoutLogin();
        QCOMPARE(label(window, "userInfoLabel")->text(), QStringLiteral("Not authenticated"));
        Tillora::Models::Session session(sessionId, machineId, 1, QDateTime::currentDateTime(), 0.0);
        session.machineName = machineName;
        // The window already exists when the session is set, and the label is read at once. So it
        // must follow the change directly, not on a later turn of the event loop.
        Tillora::Services::Session::SessionManager::instance()->setCurrentSession(session);
        QCOMPARE(label(window, "machineInfoLabel")->text(), text);
    }

    void terminalLabel_data()
    {
        QTest::addColumn<QStringList>("profiles"); // id:bank pairs
        QTest::addColumn<QStringList>("reports");  // id:status:detail, in order
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("no profiles")
            << QStringList() << QStringList() << "EDC: idle" << "#757575"
            << "Tidak ada EDC terhubung. Colok kabel USB EDC,\natau konfigurasi manual via Settings → EDC Terminal.";
        // One terminal online decides the text and the colour. The one still detecting appears
        // only in the tooltip.
        QTest::newRow("BCA online, AUTO detecting")
            << QStringList{"p1:BCA", "p2:AUTO"} << QStringList{"p1:2:BCA", "p2:1:probing"} << "EDC: 1 online (BCA)"
            << "#10b981" << "Meja p1 [BCA] — OK BCA\nMeja p2 [AUTO] — … detecting";
        // The bank shows in capitals whichever way it was stored. p1 reports no detail, so its "OK
        // BCA" comes from the profile; p2 reports "bca". Both count as online, but the bank is
        // named once.
        QTest::newRow("two BCA online list the bank once")
            << QStringList{"p1:bca", "p2:BCA"} << QStringList{"p1:2:", "p2:2:bca"} << "EDC: 2 online (BCA)" << "#10b981"
            << "Meja p1 [BCA] — OK BCA\nMeja p2 [BCA] — OK BCA";
        QTest::newRow("detecting only") << QStringList{"p1:BNI"} << QStringList{"p1:1:port open"}
                                        << "EDC: detecting 1…" << "#f59e0b" << "Meja p1 [BNI] — … detecting";
        QTest::newRow("offline with and without a detail")
            << QStringList{"p1:BNI", "p2:MANDIRI"} << QStringList{"p1:0:USB unplugged", "p2:0:"} << "EDC: 2 offline"
            << "#757575" << "Meja p1 [BNI] — USB unplugged\nMeja p2 [MANDIRI] — disconnected";
        // Before the first payment a wired terminal has not been opened: nothing says it is offline.
        QTest::newRow("wired terminal before the first payment")
            << QStringList{"p1:BCA"} << QStringList() << "EDC: 1 not connected yet" << "#757575"
            << "Meja p1 [BCA] — not connected yet";
        // p2 has sent no report, so it is not counted as offline: the label says 1, and only the
        // tooltip mentions p2.
        QTest::newRow("only the terminal that reported counts offline")
            << QStringList{"p1:BNI", "p2:MANDIRI"} << QStringList{"p1:0:USB unplugged"} << "EDC: 1 offline" << "#757575"
            << "Meja p1 [BNI] — USB unplugged\nMeja p2 [MANDIRI] — not connected yet";
        // Splitting ":2:BRI" gives an empty id. The report must not be credited to the only
        // profile there is, so p1 stays not connected.
        QTest::newRow("report without a profile id is ignored")
            << QStringList{"p1:BRI"} << QStringList{":2:BRI"} << "EDC: 1 not connected yet" << "#757575"
            << "Meja p1 [BRI] — not connected yet";
    }
    void terminalLabel()
    {
        QFETCH(QStringList, profiles);
        QFETCH(QStringList, reports);
        QFETCH(QString, text);
        QFETCH(QString, colour);
        QFETCH(QString, tooltip);
        storeProfiles(profiles);
        Application::instance()->initialize();
        EdcService *edc = Application::instance()->edcService();
        QVERIFY(edc);
        // The window has to exist before the reports are sent, because a signal with no receiver
        // yet is lost.
        MainWindow &window = openWithoutLogin();
        for (const QString &r : reports) {
            // Empty parts are kept, so "p1:2:" gives p1, 2 and an empty detail. A detail cannot
            // hold a colon, as only the first three parts are used. By the expected texts, 0 is
            // offline, 1 detecting and 2 online.
            const QStringList f = r.split(QLatin1Char(':'));
            emit edc->profileStatusChanged(f[0], EdcService::Status(f[1].toInt()), f[2]);
        }
        QLabel *edcLabel = label(window, "edcStatusLabel");
        QCOMPARE(edcLabel->text(), text);
        QVERIFY2(edcLabel->styleSheet().contains(QStringLiteral("color: %1;").arg(colour)), qPrintable(edcLabel->styleSheet()));
        QCOMPARE(edcLabel->toolTip(), tooltip);
    }

    // The stored language decides the language of the window from its first
    // text on, the clock's day and month names included.
    void shownLanguageFollowsTheSetting_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("fileMenu");
        QTest::addColumn<QString>("userLabel");
        QTest::addColumn<QStringList>("days");
        QTest::addColumn<QStringList>("months");
        // The week starts on Monday here because the index below comes from dayOfWeek(), which
        // counts Monday as 1.
        const QStringList indonesianDays{"Senin", "Selasa", "Rabu", "Kamis", "Jumat", "Sabtu", "Minggu"};
        const QStringList indonesianMonths{"Januari", "Februari", "Maret", "April", "Mei", "Juni", "Juli",
                                           "Agustus", "September", "Oktober", "November", "Desember"};
        const QStringList englishDays{"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
        const QStringList englishMonths{"January", "February", "March", "April", "May", "June", "July",
                                        "August", "September", "October", "November", "December"};
        QTest::newRow("id: Indonesian") << "id" << "Berkas" << "Belum login" << indonesianDays << indonesianMonths;
        QTest::newRow("en: English") << "en" << "File" << "Not authenticated" << englishDays << englishMonths;
    }
    void shownLanguageFollowsTheSetting()
    {
        QFETCH(QString, language);
        QFETCH(QString, fileMenu);
        QFETCH(QString, userLabel);
        QFETCH(QStringList, days);
        QFETCH(QStringList, months);
        Tillora::Config::ConfigManager::instance()->settings()->setValue(QStringLiteral("settings/language"), language);
        // The language is stored before this call and the window built after it, so even the first
        // texts must come out in that language without a later switch.
        Application::instance()->initialize();
        MainWindow &window = openWithoutLogin();
        QCOMPARE(window.menuBar()->actions().first()->text(), fileMenu);
        QCOMPARE(label(window, "userInfoLabel")->text(), userLabel);
        // "Kamis, 17 Desember 2026  |  08:00:00"
        const QString clock = label(window, "clockLabel")->text();
        // The pattern is anchored at both ends and takes two spaces on each side of the bar.
        // Groups 1 and 3 hold the day and month names compared below.
        const QRegularExpression shape(QStringLiteral("^(\\w+), (\\d{2}) (\\w+) (\\d{4})  \\|  \\d{2}:\\d{2}:\\d{2}$"));
        const QRegularExpressionMatch match = shape.match(clock);
        QVERIFY2(match.hasMatch(), qPrintable(clock));
        const QDate today = QDate::currentDate();
        // Qt counts days and months from 1, the lists from 0: a Thursday is day 4 and reads entry
        // 3, "Kamis", and December is month 12 and reads entry 11.
        QCOMPARE(match.captured(1), days.at(today.dayOfWeek() - 1));
        QCOMPARE(match.captured(3), months.at(today.month() - 1));
        Application::instance()->loadTranslation(QStringLiteral("en"));
    }

    void updateBadge_data()
    {
        QTest::addColumn<bool>("tillora");
        QTest::addColumn<bool>("middleware");
        QTest::addColumn<QString>("text");
        QTest::newRow("both, the program first") << true << true << "⟳ Update tersedia: Tillora 99.0.0, Middleware 3.1.0";
        QTest::newRow("middleware only") << false << true << "⟳ Update tersedia: Middleware 3.1.0";
        // The middleware still offers 3.1.0 over 3.0.0 here, but its update_available is false,
        // and that decides. The program's entry has no such flag, only a candidate: 99.0.0 counts
        // as newer than the running program, 0.1.0 does not.
        QTest::newRow("none") << false << false << "";
    }
    void updateBadge()
    {
        QFETCH(bool, tillora);
        QFETCH(bool, middleware);
        QFETCH(QString, text);
        // A copy, as with the users above: only the update answer is replaced, and the rest of the
        // system entry goes back unchanged.
        QJsonObject system = m_server->store().value(QStringLiteral("system")).toObject();
        system.insert(QStringLiteral("check_updates"),
                      QJsonObject{{QStringLiteral("middleware"),
                                   QJsonObject{{QStringLiteral("installed"), QStringLiteral("3.0.0")},
                                               {QStringLiteral("candidate"), QStringLiteral("3.1.0")},
                                               {QStringLiteral("update_available"), middleware}}},
                                  {QStringLiteral("tillora"),
                                   QJsonObject{{QStringLiteral("candidate"),
                                                tillora ? QStringLiteral("99.0.0") : QStringLiteral("0.1.0")}}}});
        m_server->store().insert(QStringLiteral("system"), system);
        Application::instance()->initialize();
        MainWindow &window = openWithoutLogin();
        // A widget is visible only when its window is shown, so without this the badge would count
        // as hidden in the first two rows as well.
        window.show();
        // The test asks for the check itself and reads the badge straight after, so the answer has
        // to be there when the call returns.
        Application::instance()->updateService()->checkMiddleware();
        QLabel *badge = label(window, "updateBadgeLabel");
        QCOMPARE(badge->isVisible(), !text.isEmpty());
        if (!text.isEmpty())
            QCOMPARE(badge->text(), text);
    }

    void backgroundLogoFitsHalfTheWindow_data()
    {
        QTest::addColumn<QSize>("logo");
        QTest::addColumn<QSize>("shown");
        // The window is 1001 by 601, and half of that, rounded down, is 500 by 300. The square
        // logo is bound by the height and becomes 300 by 300. The wide one is bound by the width:
        // 2000 by 500 shrinks to a quarter, 500 by 125.
        QTest::newRow("square") << QSize(1000, 1000) << QSize(300, 300);
        QTest::newRow("wide") << QSize(2000, 500) << QSize(500, 125);
        QTest::newRow("small logo grows") << QSize(100, 50) << QSize(500, 250);
        QTest::newRow("no logo") << QSize() << QSize();
    }
    void backgroundLogoFitsHalfTheWindow()
    {
        QFETCH(QSize, logo);
        QFETCH(QSize, shown);
        if (logo.isValid()) {
            // The logo is cached before the window is made, so the window finds it there when it
            // is built. The row without a logo stores nothing.
            Tillora::Services::Config::SettingsService settings(Tillora::Config::ConfigManager::instance());
            settings.cacheAppSettingsFromMiddleware(QStringLiteral("Toko"), QString(), QString(),
                                                    pngOfSize(logo.width(), logo.height()));
        }
        MainWindow &window = openWithoutLogin();
        window.show();
        // Odd sizes on purpose of the halves: they show that the rounding goes down, to 500 and
        // 300.
        window.resize(1001, 601);
        QTRY_COMPARE(window.size(), QSize(1001, 601));
        QCOMPARE(window.backgroundLogoSize(), shown);
        if (!logo.isValid()) {
            QVERIFY(window.styleSheet().contains(QStringLiteral("#FAFAFA")));
            return;
        }
        // No window-sized image behind the window: the logo is painted, centred, over plain #FAFAFA.
        QCOMPARE(window.palette().brush(QPalette::Window).style(), Qt::SolidPattern);
        QCOMPARE(window.palette().color(QPalette::Window), QColor(QStringLiteral("#FAFAFA")));
        QImage painted(window.size(), QImage::Format_RGB32);
        // Only the window's own background is drawn, without its children, so no menu, page or
        // status bar covers the pixels read below.
        window.render(&painted, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        // The place the logo should take when centred. For the square one the left edge is (1001 -
        // 300) / 2 = 350 and the top edge (601 - 300) / 2 = 150.
        const QRect logoRect(QPoint((1001 - shown.width()) / 2, (601 - shown.height()) / 2), shown);
        QCOMPARE(painted.pixelColor(logoRect.center()), QColor(Qt::darkGreen));
        // The points lie two pixels inside the corners and, further down, three pixels outside.
        // That leaves room for a rounded position or a soft edge, while a logo of the wrong size
        // or place still fails.
        QCOMPARE(painted.pixelColor(logoRect.topLeft() + QPoint(2, 2)), QColor(Qt::darkGreen));
        QCOMPARE(painted.pixelColor(logoRect.bottomRight() - QPoint(2, 2)), QColor(Qt::darkGreen));
        QCOMPARE(painted.pixelColor(logoRect.topLeft() - QPoint(3, 3)), QColor(QStringLiteral("#FAFAFA")));
        QCOMPARE(painted.pixelColor(logoRect.bottomRight() + QPoint(3, 3)), QColor(QStringLiteral("#FAFAFA")));
        window.resize(1200, 700);
        // After the resize the half is 600 by 350, so the square logo must become 350 by 350, the
        // wide one 600 by 150 and the small one 600 by 300. A size worked out only once, when the
        // window opened, would fail here.
        QTRY_COMPARE(window.backgroundLogoSize(), logo.scaled(600, 350, Qt::KeepAspectRatio));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
