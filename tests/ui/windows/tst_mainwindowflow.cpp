// The program's gates end to end against the development middleware: start,
// login through the real dialog, the cash-session check and the cashier tab
// group, logout back to the login, and the guarded quit.
#include "config/configmanager.h"
#include "config/settings.h"
#include "core/application.h"
#include "devmiddleware/devmiddleware.h"
#include "services/auth/authmanager.h"
#include "services/session/sessionmanager.h"
#include "support/cashiertabfixture.h"
#include "support/logindriver.h"
#include "support/mainwindowfixture.h"
#include "support/mainwindowpages.h"
#include "support/modalresponder.h"
#include "support/salefaults.h"
#include "support/testenvironment.h"
#include "ui/common/tabwidget.h"
#include "ui/dialogs/logindialog.h"
#include "ui/dialogs/managerapprovaldialog.h"
#include "ui/widgets/cashier/cashierwidget.h"
#include "ui/widgets/loginwidget.h"
#include "ui/windows/mainwindow.h"

#include <QtTest>

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

using Tillora::DevMiddleware::ScriptedReply;
using Tillora::DevMiddleware::Server;
using Tillora::Test::ModalResponder;
using Tillora::Test::cashierGroup;
using Tillora::UI::Dialogs::ManagerApprovalDialog;
using Tillora::UI::Widgets::CashierWidget;
using Tillora::UI::Widgets::TabWidget;
using Tillora::UI::Windows::MainWindow;

namespace {
const QString CurrentSessionPath = QStringLiteral("/api/v1/sessions/current");
const QString LogoutPath = QStringLiteral("/api/v1/login/logout");

// Resolved at the call and not kept in a constant: the location depends on the application and
// organisation names, which may not be set yet while statics are initialised.
QString dataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// Call this before startAndLogIn(), because the cashier tabs are built from these files during the
// login. A failed open leaves only this helper, as QVERIFY merely returns from the function it
// stands in.
void writePendingFile(const QString &name)
{
    // QFile creates the file but not its directories, so on a fresh profile the open would fail
    // without this.
    QDir().mkpath(dataDir());
    QFile file(QDir(dataDir()).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A file the tab cannot read as a sale: it stays as it is, whatever the tab does.
    file.write(R"({"items": "unreadable"})");
}

// Searches the actions attached to the window itself by their exact text, and gives nullptr when
// none matches.
QAction *actionNamed(MainWindow &window, const QString &text)
{
    for (QAction *a : window.actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}


// Gives -1 for an index without a page as well as for a page that is no CashierWidget, so it can
// be polled while a tab is still being added.
int tabIdAt(TabWidget *group, int index)
{
    auto *page = qobject_cast<CashierWidget *>(group->widget(index));
    return page ? page->tabId() : -1;
}
} // namespace

// Each test prepares files or scripted replies first, then calls startAndLogIn() and works on the
// window it returns. The server, the window and the recorded warnings are members of the fixture,
// so they last beyond the helpers that fill them.
class TestMainWindowFlow : public QObject, private Tillora::Test::MainWindowFixture
{
    Q_OBJECT

    // Started as the login is sent.
    QElapsedTimer m_sinceLogin;

    // Creates the window and answers the login it opens, with the password built from the name:
    // kasir1 logs in with kasir1-demo. The fixture's m_window keeps ownership, so the reference
    // holds only until that pointer is reset.
    MainWindow &startAndLogIn(const QString &username = QStringLiteral("kasir1"))
    {
        // The answer must be queued before the window is created: the modal login runs inside the
        // constructor, and nothing after that line executes until it closes.
        ModalResponder responder;
        responder.run(
            [this, username](QWidget *modal) {
                // Started before the credentials go out, so the measured time can only be longer
                // than the real delay since the login. A later start could make a correct
                // one-second delay look too short.
                m_sinceLogin.start();
                Tillora::Test::logInThrough(qobject_cast<Tillora::UI::Dialogs::LoginDialog *>(modal), username,
                                            username + QStringLiteral("-demo"));
            },
            QStringLiteral("log in as %1").arg(username));
        m_server->clearJournal(); // the start-up's own syncs are not the login's
        m_window = std::make_unique<MainWindow>();
        // QCOMPARE returns without a value when it fails, which does not compile in a function
        // returning a reference. The lambda gives it a void function to leave; a failure is still
        // recorded, but the helper goes on and returns the window.
        [&]() {
            QCOMPARE(responder.shown().size(), 1);
            QCOMPARE(responder.shown().first().title, QStringLiteral("Login - Tillora"));
        }();
        return *m_window;
    }

private slots:
    void initTestCase()
    {
        setUpOnce();
    }

    // Runs before each test and each data row. The middleware has to listen before the application
    // starts, because the start-up already sends requests to it.
    void init()
    {
        QVERIFY(startMiddlewareEnglish());
        startApplication();
    }

    // Qt Test calls this after a failed check too, so a test that returned early does not hand its
    // window or server on to the next one.
    void cleanup()
    {
        tearDown();
    }

    // The plain path with no pending files: one tab with id 0, the refresh syncs, and the delayed
    // switch to full screen.
    void loginOpensTheCashierAndSyncs()
    {
        MainWindow &window = startAndLogIn();
        // The post-login requests: the login machine's session, app settings, logo, receipt template.
        // Asked on the login, once by the new cashier tab and once more when the login dialog has closed.
        const auto sessions = m_server->requestsTo(QStringLiteral("GET"), CurrentSessionPath);
        QCOMPARE(sessions.size(), 3);
        for (const auto &request : sessions)
            QCOMPARE(request.query, QStringLiteral("machine_id=1"));
        // The refresh syncs run once the login dialog has closed.
        QTRY_VERIFY(!m_server->requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/integration/app-settings")).isEmpty());
        QTRY_COMPARE(m_server->requestsTo(QStringLiteral("GET"), QStringLiteral("/static/logo.png")).size(), 1);
        QTRY_VERIFY(!m_server->requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/integration/receipt-template")).isEmpty());
        // Waited for separately from the request: the server records the request before the client
        // has received the picture and written it to disk.
        QTRY_VERIFY(QFile::exists(QDir(dataDir()).filePath(QStringLiteral("images/cached_logo.png"))));

        TabWidget *group = cashierGroup(window);
        QVERIFY(group);
        QCOMPARE(group->count(), 1);
        QCOMPARE(group->tabText(0), QStringLiteral("Transaksi 1"));
        QCOMPARE(tabIdAt(group, 0), 0);
        // The next id is one above the highest in use, so a lone tab 0 gives 1.
        QCOMPARE(MainWindow::nextTabId(), 1);
        QVERIFY(actionNamed(window, QStringLiteral("Kasir"))->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 3000); // full screen a second after the login
        // The bound from below: a window shown at once would end the wait above within
        // milliseconds and fail here. The 3000 ms timeout is the bound from above.
        QVERIFY2(m_sinceLogin.elapsed() >= 1000, qPrintable(QString::number(m_sinceLogin.elapsed())));
        QVERIFY(window.windowState() & Qt::WindowFullScreen);
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
    }

    // Ids come from the file names, titles from the order of opening. Files 7 and 3 give tab id 3
    // as "Transaksi 1" and id 7 as "Transaksi 2"; the names without a usable int give no tab.
    void pendingFilesGiveTheTabs()
    {
        // Written with 7 before 3, so that the expected order 3, 7 shows sorting by id and not the
        // order of creation.
        writePendingFile(QStringLiteral("pending_transaction_tab_7.json"));
        writePendingFile(QStringLiteral("pending_transaction_tab_3.json"));
        writePendingFile(QStringLiteral("pending_transaction_tab_abc.json"));
        writePendingFile(QStringLiteral("pending_transaction_tab_99999999999.json")); // no int: skipped, not tab 0
        MainWindow &window = startAndLogIn();
        TabWidget *group = cashierGroup(window);
        QVERIFY(group);
        QCOMPARE(group->count(), 2);
        QCOMPARE(group->tabText(0), QStringLiteral("Transaksi 1"));
        QCOMPARE(tabIdAt(group, 0), 3);
        QCOMPARE(group->tabText(1), QStringLiteral("Transaksi 2"));
        QCOMPARE(tabIdAt(group, 1), 7);

        QTRY_VERIFY(window.isVisible());
        // Shortcuts are only delivered to the active window, so the key click has to wait for the
        // activation.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        group->widget(1)->setFocus();
        QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier);
        // With two tabs open the limit is reached: Ctrl+T warns and adds nothing. Comparing the
        // whole list also shows that no other warning came before.
        QCOMPARE(m_warnings, QStringList{QStringLiteral("Batas Tab Tercapai")});
        QCOMPARE(group->count(), 2);

        // Stands in for the approval dialog. It agrees only to this exact reason, so a removal
        // that asked for something else would be refused and the count below would stay at 2.
        ManagerApprovalDialog::setApprover([](const QString &reason, QString &name, QWidget *) {
            name = QStringLiteral("spv1");
            return reason == QLatin1String("Close cashier tab");
        });
        group->removeTab(1);
        QCOMPARE(group->count(), 1);
        QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier);
        // The id of the closed tab 7 is not given out again: the new tab gets 8. Until the tab
        // exists tabIdAt() returns -1, which keeps the comparison waiting.
        QTRY_COMPARE(tabIdAt(group, 1), 8);
        // The title number does not fall back either: this is the third tab opened, though it
        // stands in second place.
        QCOMPARE(group->tabText(1), QStringLiteral("Transaksi 3"));
        QCOMPARE(MainWindow::nextTabId(), 9);
    }

    // A 404 means that the machine has no open cash session. The login itself still succeeds and
    // the window appears, but without a cashier group.
    void noOpenSessionLeavesKasirDisabled()
    {
        ScriptedReply notFound;
        notFound.status = 404;
        notFound.body = R"({"detail":"No open session found for this machine"})";
        // Scripted before the login, because the first session check is sent while the window is
        // being constructed.
        m_server->script(QStringLiteral("GET"), CurrentSessionPath, notFound);
        MainWindow &window = startAndLogIn();
        // One request fewer than after a login with an open session, as there is no new cashier
        // tab to ask.
        QCOMPARE(m_server->requestsTo(QStringLiteral("GET"), CurrentSessionPath).size(), 2);
        QVERIFY(!cashierGroup(window));
        QAction *kasir = actionNamed(window, QStringLiteral("Kasir"));
        QVERIFY(!kasir->isEnabled());
        QTRY_VERIFY(window.isVisible());
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The shortcut is tried as well as the enabled state, since it must not be a way round the
        // disabled action.
        QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(!cashierGroup(window));
    }

    // The logout falls at 100 ms, the session reply at 500 ms. A reply that was asked for while
    // logged in must not open the cashier once the login is gone.
    void sessionReplyAfterALogoutOpensNoCashier()
    {
        MainWindow &window = startAndLogIn();
        QTRY_VERIFY(window.isVisible());
        // The tabs from the login are removed first, so a group found at the end could only have
        // been opened by the late reply.
        window.closeCashierTabs();
        QTRY_VERIFY(!cashierGroup(window));
        ScriptedReply late;
        late.runRoute = true;
        late.delayMs = 500;
        m_server->script(QStringLiteral("GET"), CurrentSessionPath, late);
        // The cashier quits (logs out) while the session check is on its way.
        QTimer::singleShot(100, &window, [] {
            Tillora::Services::Auth::AuthManager::instance()->logout();
        });
        // Set up before the check starts, because the login dialog can already appear while
        // checkCurrentSession() is waiting. Without an answer it would block the test.
        ModalResponder responder;
        responder.reject(); // the login that follows the logout
        // Waits for the reply in an event loop, which is what lets the 100 ms timer fire in the
        // middle of it. The logout is therefore done when the call returns.
        window.checkCurrentSession();
        QVERIFY(!Tillora::Services::Auth::AuthManager::instance()->isAuthenticated());
        QVERIFY(responder.waitForShown(1));
        QVERIFY(!cashierGroup(window));
    }

    void logoutReturnsToAnEmptyLoginPageAndKeepsTheFiles()
    {
        writePendingFile(QStringLiteral("pending_transaction_tab_0.json"));
        MainWindow &window = startAndLogIn();
        QTRY_VERIFY(window.isVisible());
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // QPointer turns null when the group is deleted, so the old group can be watched after the
        // logout without touching a dead object.
        QPointer<TabWidget> group = cashierGroup(window);
        QVERIFY(group);

        bool emptyPage = false;
        ModalResponder responder;
        responder.run([&emptyPage](QWidget *modal) {
            auto *dialog = qobject_cast<Tillora::UI::Dialogs::LoginDialog *>(modal);
            QVERIFY(dialog);
            // Must be read before logInThrough() types into the fields. The result goes into a
            // flag and is checked outside, because a QVERIFY in here would leave only the lambda.
            emptyPage = !dialog->isTwoFactorPageShown() && dialog->loginWidget()->username().isEmpty()
                && dialog->loginWidget()->password().isEmpty() && !dialog->loginWidget()->isErrorVisible();
            Tillora::Test::logInThrough(dialog, QStringLiteral("kasir1"), QStringLiteral("kasir1-demo"));
        });
        QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);
        QVERIFY(responder.waitForShown(1));
        QVERIFY(emptyPage);
        QCOMPARE(m_server->requestsTo(QStringLiteral("POST"), LogoutPath).size(), 1);
        QTRY_VERIFY(group.isNull()); // removed and deleted later
        QVERIFY(QFile::exists(QDir(dataDir()).filePath(QStringLiteral("pending_transaction_tab_0.json"))));
        // Logged in again: the group is back, restored from the file.
        QVERIFY(cashierGroup(window));
        QCOMPARE(tabIdAt(cashierGroup(window), 0), 0);
    }

    // The middleware restarts mid-sale and forgets the login: the scan, F1 and F2 name the cause
    // and the way out once each, in place of "Could not validate credentials"; after Ctrl+L and a
    // new login the cart, or the sale kept locked after an unknown outcome, is back and F2 stores
    // it once.
    void refusedLoginIsNamedAndTheSaleComesBack_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::newRow("open cart") << false;
        QTest::newRow("sale kept locked after an unknown outcome") << true;
    }
    void refusedLoginIsNamedAndTheSaleComesBack()
    {
        QFETCH(bool, locked);
        using Tillora::Test::FakeCashierDialogs;
        using Tillora::Test::PaymentScripts;
        const QString airMineral = QStringLiteral("8991074100494");
        const QString isotonik = QStringLiteral("8991074100845");
        MainWindow &window = startAndLogIn();
        QTRY_VERIFY(window.isVisible());
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *tab = qobject_cast<CashierWidget *>(cashierGroup(window)->widget(0));
        QVERIFY(tab);
        // Shared with the tab, so the test keeps access to the script and the payment count after
        // handing it over.
        auto dialogs = std::make_shared<FakeCashierDialogs>();
        dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 50000);
        tab->setDialogs(dialogs);
        // Enters a code as a scanner does, text followed by Return. The flush writes the pending
        // file at once instead of leaving it to a later save, so the cart is on disk when the
        // logout takes the tab away.
        const auto scan = [](CashierWidget *on, const QString &code) {
            on->itemEntryFields()->codeEdit()->setText(code);
            QTest::keyClick(on->itemEntryFields()->codeEdit(), Qt::Key_Return);
            on->flushPendingTransaction();
        };
        scan(tab, airMineral);
        // The reference identifies the sale throughout: it is looked up in the middleware's store
        // and compared again on the restored tab.
        const QString number = tab->posReference();
        QVERIFY(!number.isEmpty());
        if (locked) {
            // Stored, but the answer is a 500: the outcome is unknown and the sale is kept locked.
            m_server->script(QStringLiteral("POST"), QStringLiteral("/api/v1/solds"),
                             *Tillora::Test::saleFaultReply(QStringLiteral("500")));
            ModalResponder responder;
            responder.pressStandard(QMessageBox::Ok);
            QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F2);
            QVERIFY(responder.waitForShown(1));
            QVERIFY(tab->isCartLocked());
            QCOMPARE(Tillora::Test::storedSales(*m_server, number), 1);
        }

        // The middleware restarts with its data and without its logins.
        const quint16 port = m_server->port();
        const QJsonObject store = m_server->store();
        m_server.reset();
        m_server = std::make_unique<Server>();
        m_server->store() = store;
        QVERIFY(m_server->listen(port));

        // Exactly one message is expected per action, so a second one for the same refusal fails
        // as well. Each caller uses a fresh responder, which makes the count start at zero.
        const auto expectLoginMessage = [](const ModalResponder &responder) {
            QCOMPARE(responder.shown().size(), 1);
            const Tillora::Test::ShownModal shown = responder.last();
            QCOMPARE(shown.title, QStringLiteral("Login Kedaluwarsa"));
            QVERIFY2(shown.text.contains(QStringLiteral("Ctrl+L")) && shown.text.contains(QStringLiteral("login"))
                         && !shown.text.contains(QStringLiteral("Could not validate")),
                     qPrintable(shown.text));
        };
        if (locked) {
            ModalResponder responder;
            responder.pressStandard(QMessageBox::Ok);
            QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F2);
            expectLoginMessage(responder);
            // The refusal says nothing about the first attempt, whose outcome is still unknown to
            // the tab, so the lock has to stay.
            QVERIFY(tab->isCartLocked());
        } else {
            {
                ModalResponder responder;
                responder.pressStandard(QMessageBox::Ok);
                scan(tab, isotonik);
                expectLoginMessage(responder);
                // The refused item is not added: the first scan remains the only row.
                QCOMPARE(tab->itemTable()->rowCount(), 1);
            }
            ModalResponder responder;
            responder.pressStandard(QMessageBox::Ok);
            // Runs the search in the real customer dialog. With the signals blocked, setting the
            // text starts no search of its own, so onSearch() sends the only request and one
            // message follows. The empty Customer means that none was chosen.
            dialogs->customerSearch = [](Tillora::UI::Widgets::CustomerDialog *search) {
                auto *keyword = search->findChild<QLineEdit *>();
                const QSignalBlocker typedAtOnce(keyword); // one search, as after the typing pause
                keyword->setText(QStringLiteral("Budi"));
                search->onSearch();
                return Tillora::Models::Customer();
            };
            QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F1);
            expectLoginMessage(responder);
        }

        // Ctrl+L, and a new login: the tab comes back from its file.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        {
            // Two dialogs are answered in the order they appear: the login first, then the notice
            // or question from the tab being restored.
            ModalResponder responder;
            responder.run([](QWidget *modal) {
                Tillora::Test::logInThrough(qobject_cast<Tillora::UI::Dialogs::LoginDialog *>(modal),
                                            QStringLiteral("kasir1"), QStringLiteral("kasir1-demo"));
            });
            if (locked)
                responder.pressStandard(QMessageBox::Ok); // the restored lock is announced
            else
                responder.pressButton(QStringLiteral("Restore"));
            QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);
            QVERIFY(responder.waitForShown(2));
            QCOMPARE(responder.shown().at(1).title,
                     locked ? QStringLiteral("Transaksi Terkunci") : QStringLiteral("Restore Cart?"));
        }
        QTRY_VERIFY(window.isVisible());
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Looked up again, because the logout removed the old tab and its pointer must no longer
        // be used.
        auto *restored = qobject_cast<CashierWidget *>(cashierGroup(window)->widget(0));
        QVERIFY(restored);
        QCOMPARE(restored->posReference(), number);
        QCOMPARE(restored->isCartLocked(), locked);
        QCOMPARE(restored->itemTable()->rowCount(), 1);
        QCOMPARE(restored->itemTable()->getItemBarcode(0), airMineral);
        // The scan the refused login kept out waits in CODE for Enter.
        QCOMPARE(restored->itemEntryFields()->codeEdit()->text(), locked ? QString() : isotonik);
        // The restored tab is a new object without the earlier fake, so it needs its own. Its
        // payment count starts at zero and covers only this last F2.
        auto dialogsAfter = std::make_shared<FakeCashierDialogs>();
        dialogsAfter->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 50000);
        restored->setDialogs(dialogsAfter);
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        QTest::keyClick(restored->itemEntryFields()->codeEdit(), Qt::Key_F2);
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("Success"));
        QCOMPARE(dialogsAfter->payments, locked ? 0 : 1); // a kept sale is resent as it went
        // In the locked case the sale was already in the store carried over the restart, so
        // resending it under the same reference must leave 1 and not make 2. In the open case this
        // F2 stores it for the first time.
        QCOMPARE(Tillora::Test::storedSales(*m_server, number), 1);
    }

    // Three attempts on one window: cancelled, refused, approved. The first two must leave
    // everything running, since the next one builds on it.
    void quitAsksThenNeedsApproval()
    {
        MainWindow &window = startAndLogIn();
        QTRY_VERIFY(window.isVisible());
        QVERIFY(QTest::qWaitForWindowActive(&window));

        {   // Escape on the question keeps the program.
            ModalResponder responder;
            responder.pressKey(Qt::Key_Escape);
            QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
            QVERIFY(responder.waitForShown(1));
            QCOMPARE(responder.last().title, QStringLiteral("Konfirmasi Keluar"));
            QCOMPARE(responder.last().text, QStringLiteral("Apakah Anda yakin ingin keluar dari aplikasi?"));
            QCOMPARE(responder.last().informativeText, QStringLiteral("Pastikan semua transaksi telah tersimpan."));
            QCOMPARE(responder.last().buttons.size(), 2);
            QVERIFY(responder.last().buttons.contains(QStringLiteral("Ya, Keluar")));
            QVERIFY(window.isVisible());
        }
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        {   // Yes, then a refused approval: still running, still logged in.
            ModalResponder responder;
            responder.pressButton(QStringLiteral("Ya, Keluar"));
            // A cashier's own account cannot approve. The refusal leaves the dialog open, so
            // Cancel is needed to end it and let the key click return.
            responder.run([](QWidget *approval) {
                approval->findChild<QLineEdit *>(QStringLiteral("usernameEdit"))->setText(QStringLiteral("kasir1"));
                approval->findChild<QLineEdit *>(QStringLiteral("passwordEdit"))->setText(QStringLiteral("kasir1-demo"));
                QTest::mouseClick(approval->findChild<QPushButton *>(QStringLiteral("approveButton")), Qt::LeftButton);
                QTest::mouseClick(approval->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
            });
            QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
            QVERIFY(responder.waitForShown(2));
            QCOMPARE(responder.last().title, QStringLiteral("Manager Approval Required"));
            QVERIFY(window.isVisible());
            QVERIFY(Tillora::Services::Auth::AuthManager::instance()->isAuthenticated());
            // The logout belongs after the approval: had it been sent before, the refused quit
            // would have ended the login on the server.
            QVERIFY(m_server->requestsTo(QStringLiteral("POST"), LogoutPath).isEmpty());
        }
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        {   // Approved: logout posted, then the window closes and no login comes back.
            ModalResponder responder;
            responder.pressButton(QStringLiteral("Ya, Keluar"));
            responder.run([](QWidget *approval) {
                approval->findChild<QLineEdit *>(QStringLiteral("usernameEdit"))->setText(QStringLiteral("spv1"));
                approval->findChild<QLineEdit *>(QStringLiteral("passwordEdit"))->setText(QStringLiteral("spv1-demo"));
                QTest::mouseClick(approval->findChild<QPushButton *>(QStringLiteral("approveButton")), Qt::LeftButton);
            });
            QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
            QVERIFY(responder.waitForShown(2));
            QCOMPARE(m_server->requestsTo(QStringLiteral("POST"), LogoutPath).size(), 1);
            // The closing may come after the key click has returned, so it is waited for.
            QTRY_VERIFY(!window.isVisible());
            QVERIFY(!Tillora::Services::Auth::AuthManager::instance()->isAuthenticated());
            QTest::qWait(50); // the queued logged-out handling runs; the responder fails on any login
        }
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMainWindowFlow)
#include "tst_mainwindowflow.moc"
