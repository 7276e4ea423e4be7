// The whole program in-process, shift after shift: start, login, a scan,
// a second cashier tab opened and closed, logout, login again, quit; many
// times in one process against the development middleware, so a lifetime
// fault of the quit (an object used after its owner went) shows under the
// sanitizers instead of at a store's shift change.
#include "core/application.h"
#include "devmiddleware/devmiddleware.h"
#include "services/auth/authmanager.h"
#include "services/terminal/edcservice.h"
#include "services/system/updateservice.h"
#include "services/websocket/websocketeventhandler.h"
#include "services/websocket/websocketservice.h"
#include "support/logindriver.h"
#include "support/mainwindowpages.h"
#include "support/modalresponder.h"
#include "support/programrun.h"
#include "support/testenvironment.h"
#include "ui/common/tabwidget.h"
#include "ui/dialogs/logindialog.h"
#include "ui/dialogs/managerapprovaldialog.h"
#include "ui/dialogs/updateofferbox.h"
#include "ui/widgets/cashier/cashierwidget.h"
#include "ui/widgets/cashier/itementryfields.h"
#include "ui/widgets/cashier/itemtable.h"
#include "ui/windows/mainwindow.h"

#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

using namespace Tillora;
using DevMiddleware::Server;
using Test::ModalResponder;
using UI::Widgets::CashierWidget;
using UI::Widgets::TabWidget;
using UI::Windows::MainWindow;

namespace {
// Each round of the loop in the test slot clears the draft folder and the server's journal, queues
// the answers to the coming dialogs and runs the program with workShift as its callback. workShift
// drives the window by shortcuts and key clicks and hooks the destroyed signals that fill m_gone,
// partly only while the program shuts down. The checks on dialogs, logout requests and order of
// destruction therefore stand in the loop, after the run has returned. initTestCase has to come
// first, since it writes the port of the running server into the settings.
constexpr int Shifts = 50;
const QString Barcode = QStringLiteral("8991037100073");
const QString LogoutPath = QStringLiteral("/api/v1/login/logout");

// Looks only at actions added to the window itself and compares the whole shortcut. The result is
// null when none matches, so callers verify it before triggering.
QAction *actionFor(MainWindow *window, const char *keys)
{
    for (QAction *a : window->actions()) {
        if (a->shortcut() == QKeySequence(QLatin1String(keys)))
            return a;
    }
    return nullptr;
}

// Null stands for no tab group yet, an index past the last tab, or a page of another type. That
// lets qWaitFor poll it while the window is still filling.
CashierWidget *cashierTab(MainWindow *window, int index)
{
    TabWidget *group = Test::cashierGroup(*window);
    return group && index < group->count() ? qobject_cast<CashierWidget *>(group->widget(index)) : nullptr;
}
} // namespace

class TestProgram : public QObject
{
    Q_OBJECT

    std::unique_ptr<Server> m_server;
    QStringList m_gone; // what the shift's objects were, in the order they were destroyed

    // The text is captured by value because an object emitting destroyed can no longer be asked
    // what it was. A null object is skipped and shows up later as a count that is too low.
    void noteDestruction(QObject *object, const QString &what)
    {
        if (object)
            connect(object, &QObject::destroyed, this, [this, what] { m_gone << what; });
    }

    // Runs inside the program's event loop: one shift after the first login, up to the quit.
    void workShift(ModalResponder &responder, MainWindow *window)
    {
        // A failed QVERIFY leaves only this function, not the test slot, which is why the caller
        // asks currentTestFailed() after the run.
        QVERIFY(QTest::qWaitFor([window] { return cashierTab(window, 0) != nullptr; }, 10000));
        CashierWidget *tab = cashierTab(window, 0);
        Core::Application *app = Core::Application::instance();
        noteDestruction(app->edcService(), QStringLiteral("service"));
        noteDestruction(app->updateService(), QStringLiteral("service"));
        noteDestruction(app->webSocketService(), QStringLiteral("service"));
        noteDestruction(app->webSocketEventHandler(), QStringLiteral("service"));
        noteDestruction(window, QStringLiteral("window"));
        noteDestruction(tab, QStringLiteral("tab"));

        QLineEdit *code = tab->itemEntryFields()->codeEdit();
        code->setText(Barcode);
        QTest::keyClick(code, Qt::Key_Return);
        // There is no wait before this check, so the scan must have added its row by the time
        // keyClick returns.
        QCOMPARE(tab->itemTable()->rowCount(), 1);

        TabWidget *group = Test::cashierGroup(*window);
        group->newTab();
        QVERIFY(QTest::qWaitFor([window] { return cashierTab(window, 1) != nullptr; }, 10000));
        // Hooked before removeTab, or the end of this tab could go unnoticed and the final count
        // of three tabs would fail.
        noteDestruction(cashierTab(window, 1), QStringLiteral("tab"));
        group->removeTab(1);
        QCOMPARE(group->count(), 1);

        // Logout (Ctrl+L); the login that follows is answered, the sale comes back from its draft.
        Test::answerLoginWith(responder, QStringLiteral("kasir1"), QStringLiteral("kasir1-demo"));
        // Answers are queued before the logout is triggered, so they are ready when its dialogs
        // open.
        responder.pressRole(QMessageBox::YesRole); // "Restore Cart?"
        QAction *logout = actionFor(window, "Ctrl+L");
        QVERIFY(logout);
        logout->trigger();
        // The count runs from the start of the shift: the first login is 1, the login after the
        // logout 2, the cart question 3 and the quit confirmation 4.
        QVERIFY(responder.waitForShown(3, 10000));
        QVERIFY(Services::Auth::AuthManager::instance()->isAuthenticated());
        // The tab is looked up again instead of using the earlier pointer, which the logout may
        // have left dangling.
        QVERIFY(QTest::qWaitFor([window] { return cashierTab(window, 0) != nullptr; }, 10000));
        QCOMPARE(cashierTab(window, 0)->itemTable()->rowCount(), 1);
        noteDestruction(cashierTab(window, 0), QStringLiteral("tab"));

        // Quit (Ctrl+Q): confirmed, approved (the approver below), logged out.
        responder.pressButton(QStringLiteral("Ya, Keluar"));
        QAction *quit = actionFor(window, "Ctrl+Q");
        QVERIFY(quit);
        quit->trigger();
        QVERIFY(responder.waitForShown(4, 10000));
    }

private slots:
    void initTestCase()
    {
        Test::useApplicationIdentity();
        m_server = std::make_unique<Server>();
        QVERIFY(m_server->listen());
        QSettings settings(QStringLiteral("Corvan"), QStringLiteral("Tillora"));
        settings.setValue(QStringLiteral("backend/url"), QStringLiteral("http://127.0.0.1"));
        // The port can be stored only after listen() has succeeded.
        settings.setValue(QStringLiteral("backend/port"), m_server->port());
        // Approves without opening a dialog, so the quit adds just its confirmation to the four
        // dialogs expected per shift.
        UI::Dialogs::ManagerApprovalDialog::setApprover([](const QString &, QString &name, QWidget *) {
            name = QStringLiteral("spv1");
            return true;
        });
        UI::Dialogs::UpdateOfferBox::setBoxRunner([](QMessageBox &) -> QAbstractButton * {
            // qFail records the failure but does not leave the lambda, so a null button is still
            // returned to the caller.
            QTest::qFail("the version gate asked for an update", __FILE__, __LINE__);
            return nullptr;
        });
    }

    void cleanupTestCase()
    {
        // Both hooks are set on the class and not on an object, so they would otherwise outlast
        // this test object.
        UI::Dialogs::ManagerApprovalDialog::setApprover({});
        UI::Dialogs::UpdateOfferBox::setBoxRunner({});
    }

    void shiftAfterShiftInOneProcess()
    {
        QElapsedTimer clock;
        clock.start();
        for (int shift = 0; shift < Shifts; ++shift) {
            QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                .removeRecursively(); // each shift starts with no draft
            // Without this the two logout requests checked below would add up over the shifts, to
            // four in the second one.
            m_server->clearJournal();

            ModalResponder responder;
            // Queued before the run because the login comes before the main window, and so before
            // workShift is called.
            Test::answerLoginWith(responder, QStringLiteral("kasir1"), QStringLiteral("kasir1-demo"));
            m_gone.clear();
            bool worked = false;
            const int exitCode =
                Test::runProgramWith([this, &responder](MainWindow *window) { workShift(responder, window); }, &worked);
            QVERIFY2(worked, qPrintable(QStringLiteral("shift %1 never reached the event loop").arg(shift)));
            // Turns a failed check inside workShift into the end of the loop and adds the number
            // of the shift.
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("shift %1 failed").arg(shift)));
            QCOMPARE(exitCode, 0);
            QCOMPARE(responder.shown().size(), 4);
            QVERIFY(responder.unexpected().isEmpty());
            // One request comes from Ctrl+L and one from the quit.
            QCOMPARE(m_server->requestsTo(QStringLiteral("POST"), LogoutPath).size(), 2);
            QVERIFY(QApplication::topLevelWidgets().isEmpty());
            // Every window and tab went before the services they use.
            QCOMPARE(m_gone.count(QStringLiteral("window")), 1);
            // The first tab, the second one that was opened and closed, and the one hooked after
            // the second login.
            QCOMPARE(m_gone.count(QStringLiteral("tab")), 3);
            QCOMPARE(m_gone.count(QStringLiteral("service")), 4);
            // With "tab tab tab window service service service service" the last tab is at 2, the
            // last window at 3 and the first service at 4, so both comparisons hold. The counts
            // above are needed first: a missing window would give -1 and pass here.
            QVERIFY2(m_gone.lastIndexOf(QStringLiteral("window")) < m_gone.indexOf(QStringLiteral("service"))
                         && m_gone.lastIndexOf(QStringLiteral("tab")) < m_gone.indexOf(QStringLiteral("service")),
                     qPrintable(m_gone.join(QLatin1Char(' '))));
        }
        qInfo("%d shifts in %lld ms", Shifts, static_cast<long long>(clock.elapsed()));
    }
};

QTEST_MAIN(TestProgram)
#include "tst_program.moc"
