// Closing the cash session end to end: the real main window and login
// against the development middleware, two cashier tabs, the unfinished-sale
// gate, the close and the logout that removes the tabs while the closing tab
// is still handling the close.
#include "config/configmanager.h"
#include "config/settings.h"
#include "core/application.h"
#include "devmiddleware/devmiddleware.h"
#include "services/auth/authmanager.h"
#include "services/session/sessionmanager.h"
#include "support/approvalrecorder.h"
#include "support/logindriver.h"
#include "support/mainwindowfixture.h"
#include "support/mainwindowpages.h"
#include "support/modalresponder.h"
#include "support/printstandins.h"
#include "support/receiptchecks.h"
#include "support/testenvironment.h"
#include "ui/common/currencyspinbox.h"
#include "ui/common/tabwidget.h"
#include "ui/dialogs/logindialog.h"
#include "ui/dialogs/sessionclosedialog.h"
#include "ui/widgets/cashier/cashierwidget.h"
#include "ui/widgets/cashier/itementryfields.h"
#include "ui/widgets/cashier/itemtable.h"
#include "ui/widgets/loginwidget.h"
#include "ui/windows/mainwindow.h"

#include <QtTest>

#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTextEdit>

#include <memory>

using namespace Tillora::Test;
using Tillora::UI::Dialogs::SessionCloseDialog;
using Tillora::UI::Widgets::CashierWidget;
using Tillora::UI::Widgets::TabWidget;
using Tillora::UI::Windows::MainWindow;

namespace {

const QString kQueue = QStringLiteral("Kasir-Struk");
// Typed into the code field like a scan; the test relies on it giving exactly one row in the item
// table.
const QString kItem = QStringLiteral("8991037100073");

} // namespace

// The fixture is a private base, so m_window and m_server are used here as plain members. m_cups
// is held apart because it has to outlive the application within each run.
class TestSessionCloseFlow : public QObject, private MainWindowFixture
{
    Q_OBJECT

    std::unique_ptr<PrintStandIns> m_cups;

private slots:
    void initTestCase()
    {
        setUpOnce();
    }

    void init()
    {
        QVERIFY(startMiddlewareEnglish());
        m_cups = receiptPrinter(kQueue);
        startApplication();
    }

    void cleanup()
    {
        tearDown();
        m_cups.reset();
    }

    void closeWithTwoTabsThenLogout()
    {
        {
            // The login appears inside the MainWindow constructor, so its answer has to be
            // registered before the window is made.
            ModalResponder responder;
            answerLoginWith(responder, QStringLiteral("kasir1"), QStringLiteral("kasir1-demo"));
            m_window = std::make_unique<MainWindow>();
            // No wait is needed: the login has already been shown and answered when the
            // constructor returns.
            QCOMPARE(responder.shown().size(), 1);
        }
        MainWindow &window = *m_window;
        QTRY_VERIFY(window.isVisible());
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // QPointer becomes null when the widget is deleted. The end of the test needs that to see
        // that the logout removed the tabs.
        QPointer<TabWidget> group = cashierGroup(window);
        QVERIFY(group);
        QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(group->count(), 2);
        QTRY_VERIFY(qobject_cast<CashierWidget *>(group->widget(1))); // built on the next turn
        QPointer<CashierWidget> first = qobject_cast<CashierWidget *>(group->widget(0));
        QPointer<CashierWidget> second = qobject_cast<CashierWidget *>(group->widget(1));
        QVERIFY(first && second);

        // An item in tab 2, F12 in tab 1.
        group->setCurrentIndex(1);
        QLineEdit *code2 = second->itemEntryFields()->codeEdit();
        code2->setText(kItem);
        QTest::keyClick(code2, Qt::Key_Return);
        QCOMPARE(second->itemTable()->rowCount(), 1);
        group->setCurrentIndex(0);
        // Raw pointer into tab 1. It is good for the three F12 presses below, but the logout in
        // the last one removes that tab, so nothing uses it afterwards.
        QLineEdit *code1 = first->itemEntryFields()->codeEdit();
        {
            ModalResponder responder;
            // The answer is set up before the key press, since a modal dialog can hold keyClick()
            // until it is closed.
            responder.pressButton(QStringLiteral("OK"));
            // Tab 1 has an empty cart, so it is the sale in tab 2 that stops the close.
            QTest::keyClick(code1, Qt::Key_F12);
            QVERIFY(responder.waitForShown(1));
            QCOMPARE(responder.last().title, QStringLiteral("Transaksi Belum Selesai"));
        }

        // Tab 2 closed with approval: its sale stays in its file and still blocks.
        ApprovalRecorder approver;
        // Read while the tab still exists; the path is needed after the widget is gone.
        const QString secondFile = second->getPendingTransactionFilePath();
        group->removeTab(1);
        QCOMPARE(group->count(), 1);
        QVERIFY(QFile::exists(secondFile));
        {
            ModalResponder responder;
            responder.pressButton(QStringLiteral("OK"));
            QTest::keyClick(code1, Qt::Key_F12);
            QVERIFY(responder.waitForShown(1));
            QCOMPARE(responder.last().title, QStringLiteral("Transaksi Belum Selesai"));
        }
        // Two presses of F12 so far and neither reached the server: the gate works before the
        // request is sent.
        QVERIFY(m_server->requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/sessions/101/close")).isEmpty());

        // The sale is dealt with; every cart is empty now.
        QTRY_VERIFY(second.isNull()); // deleted (it saved its sale once more)
        // Removing the file before the widget is deleted would let that last save write it again,
        // and the next F12 would be blocked once more.
        QVERIFY(QFile::remove(secondFile));
        // Empties the request journal so that the counts below cover the successful close alone.
        m_server->clearJournal();
        bool emptyLoginPage = false;
        {
            // Three modals follow one another from a single F12: the confirmation, the closing
            // form and the login after the logout. The answers are registered in that order.
            ModalResponder responder;
            responder.pressButton(QStringLiteral("Ya, Tutup Sesi (Alt+T)"));
            responder.run([](QWidget *modal) {
                auto *dialog = qobject_cast<SessionCloseDialog *>(modal);
                // Inside a lambda QVERIFY leaves the lambda only; the failure is recorded, but the
                // test function itself runs on.
                QVERIFY(dialog);
                QTest::keyClicks(dialog->closingBalanceEdit(), QStringLiteral("612500"));
                QTest::keyClick(dialog->closingBalanceEdit(), Qt::Key_Tab);
                // Sent to whichever widget the first Tab moved the focus to, so the form is walked
                // the way a keyboard user would.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QTest::keyClicks(dialog->notesEdit(), QStringLiteral("Shift pagi"));
                // Ctrl+Return submits the form from the notes field, where a plain Return would
                // start a new line.
                QTest::keyClick(dialog->notesEdit(), Qt::Key_Return, Qt::ControlModifier);
            });
            responder.run([&emptyLoginPage](QWidget *modal) {
                auto *login = qobject_cast<Tillora::UI::Dialogs::LoginDialog *>(modal);
                QVERIFY(login);
                // Taken before logInThrough() types anything, and kept in an outer variable
                // because the dialog no longer exists when the result is checked.
                emptyLoginPage = !login->isTwoFactorPageShown() && login->loginWidget()->username().isEmpty()
                    && login->loginWidget()->password().isEmpty();
                logInThrough(login, QStringLiteral("kasir1"), QStringLiteral("kasir1-demo"));
            });
            QTest::keyClick(code1, Qt::Key_F12);
            QVERIFY(responder.waitForShown(3));
        }
        // The recorder has been alive since before tab 2 was removed: one approval for that tab,
        // one for the close, and none for the two blocked attempts.
        QCOMPARE(approver.reasons, (QStringList{"Close cashier tab", "Tutup sesi kasir"}));
        const auto closes = m_server->requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/sessions/101/close"));
        QCOMPARE(closes.size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(closes.first().body).object();
        // QJsonObject returns its keys sorted, so this list is stable, and comparing it whole also
        // rules out additional fields.
        QCOMPARE(body.keys(), (QStringList{"closing_balance", "notes"}));
        QCOMPARE(body.value("closing_balance").toDouble(), 612500.0);
        QCOMPARE(body.value("notes").toString(), QStringLiteral("Shift pagi"));
        QCOMPARE(m_cups->lpJobs().size(), 1);
        // The receipt groups thousands with a dot, so the typed 612500 is looked for as 612.500.
        QVERIFY(decodeClean(m_cups->lpJobs().first().data).joined().contains(QStringLiteral("612.500")));
        QCOMPARE(m_server->requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/login/logout")).size(), 1);
        QVERIFY(emptyLoginPage);

        // The old tabs are gone; logged in again, the closed session gives no cashier.
        QTRY_VERIFY(group.isNull());
        QVERIFY(first.isNull());
        QVERIFY(!cashierGroup(window));
        QVERIFY(Tillora::Services::Auth::AuthManager::instance()->isAuthenticated());
    }
};

QTEST_MAIN(TestSessionCloseFlow)
#include "tst_sessioncloseflow.moc"
