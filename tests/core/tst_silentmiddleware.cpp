// The whole program against a middleware that accepts connections and never
// answers: the start reaches the login quickly and the login fails with the
// time-out text while the dialog keeps taking events; and a middleware whose
// update-check, app-settings and receipt-template routes never answer does not
// keep the cashier from scanning right after the login.
#include "devmiddleware/devmiddleware.h"
#include "network/httpclient.h"
#include "support/hostileserver.h"
#include "support/logcapture.h"
#include "support/logindriver.h"
#include "support/mainwindowpages.h"
#include "support/modalresponder.h"
#include "support/programrun.h"
#include "support/testenvironment.h"
#include "ui/dialogs/logindialog.h"
#include "ui/dialogs/updateofferbox.h"
#include "ui/widgets/cashier/cashierwidget.h"
#include "ui/widgets/cashier/itementryfields.h"
#include "ui/widgets/cashier/itemtable.h"
#include "ui/widgets/loginwidget.h"
#include "ui/windows/mainwindow.h"

#include <QtTest>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

#include <algorithm>

using namespace Tillora;
using DevMiddleware::ScriptedReply;
using DevMiddleware::Server;
using Test::ModalResponder;
using UI::Widgets::CashierWidget;

namespace {
// Both tests run the whole program against a local server and time it, one with a server that is
// silent throughout, the other with only some routes silent. pointBackendAt stores the server's
// port and a marker name before each run. Callbacks given to the responder work inside the open
// login dialog, and the one given to runProgramWith works in the main window. They write their
// measurements into local variables of the test, which are checked once the program has returned.
constexpr qint64 LimitMs = 5000;
const QString StoredName = QStringLiteral("Toko Lama");

// Has to be called after the server has its port and before the program starts. The stored name is
// a marker: if it differs after the run, something has overwritten the setting.
void pointBackendAt(quint16 port)
{
    QSettings settings(QStringLiteral("Corvan"), QStringLiteral("Tillora"));
    settings.setValue(QStringLiteral("backend/url"), QStringLiteral("http://127.0.0.1"));
    settings.setValue(QStringLiteral("backend/port"), port);
    settings.setValue(QStringLiteral("application/name"), StoredName);
}

QString storedName()
{
    return QSettings(QStringLiteral("Corvan"), QStringLiteral("Tillora")).value(QStringLiteral("application/name")).toString();
}
} // namespace

// Each test creates its own server and stores that server's port, so neither relies on the
// settings left by the other.
class TestSilentMiddleware : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Test::useApplicationIdentity();
        UI::Dialogs::UpdateOfferBox::setBoxRunner([](QMessageBox &) -> QAbstractButton * {
            // Only records the failure; the lambda still has to return, and null means that no
            // button was chosen.
            QTest::qFail("the version gate asked for an update", __FILE__, __LINE__);
            return nullptr;
        });
    }

    void cleanupTestCase() { UI::Dialogs::UpdateOfferBox::setBoxRunner({}); }

    void startReachesTheLoginAndTheLoginTimesOut()
    {
        Test::HostileReply silence;
        silence.silent = true;
        Test::HostileServer host(silence);
        pointBackendAt(host.port());
        // Created before the run so that it is there when the start-up sync writes the message
        // checked at the end.
        Test::LogCapture log;

        QElapsedTimer clock;
        // -1 means never measured, which the lower bound of the check below tells apart from a
        // real time of 0 ms.
        qint64 loginShownAt = -1;
        qint64 longestGap = -1;
        QString error;
        ModalResponder responder;
        // Registered before the program starts, because the dialog opens within runProgramWith,
        // which does not return until the program ends.
        responder.run(
            [&](QWidget *modal) {
                loginShownAt = clock.elapsed();
                auto *dialog = qobject_cast<UI::Dialogs::LoginDialog *>(modal);
                QVERIFY(dialog);
                // The dialog keeps taking events while the login waits for its answer.
                QElapsedTimer sinceTick;
                sinceTick.start();
                qint64 longest = 0;
                QTimer tick;
                tick.setInterval(50);
                // restart() returns the time since the previous tick and begins anew, so longest
                // keeps the widest gap. Ticks at 50, 100 and 400 ms give gaps of 50, 50 and 300,
                // so longest is 300. A blocked event loop delivers no ticks and so shows up as one
                // wide gap.
                connect(&tick, &QTimer::timeout, &tick, [&] { longest = std::max(longest, sinceTick.restart()); });
                tick.start();
                Test::logInThrough(dialog, QStringLiteral("kasir1"), QStringLiteral("kasir1-demo"));
                tick.stop();
                // Adds the stretch after the last tick. If the login blocked the loop from start
                // to end, no tick would fire, longest would stay 0 and only this value would show
                // the stall.
                longestGap = std::max(longest, sinceTick.elapsed());
                // Read while the dialog is still open. With no visible error the text is empty and
                // the comparison after the run fails.
                error = dialog->loginWidget()->isErrorVisible() ? dialog->loginWidget()->errorText() : QString();
                // Closing the dialog without a login ends the program, which is why the run is
                // expected to return 0 with worked still false.
                dialog->reject();
            },
            QStringLiteral("log in against a silent middleware, then close"));

        // Started right before the run, so the time to the login dialog covers the whole start,
        // including the sync that gets no answer.
        clock.start();
        bool worked = false;
        const int exitCode = Test::runProgramWith([](UI::Windows::MainWindow *) {}, &worked);
        QCOMPARE(exitCode, 0);
        QVERIFY(!worked); // no login, no main window
        QCOMPARE(responder.shown().size(), 1);
        // Printed ahead of the limits, so the times are in the output even when one of the checks
        // below fails.
        qInfo("start to login window: %lld ms; longest wait between events during the login: %lld ms", loginShownAt,
              longestGap);
        QVERIFY2(loginShownAt >= 0 && loginShownAt <= LimitMs,
                 qPrintable(QStringLiteral("login shown after %1 ms").arg(loginShownAt)));
        // In the language of the program's screen (Indonesian), whose translator is gone by now.
        QCOMPARE(error, QStringLiteral("Waktu tunggu habis: server tidak menjawab"));
        QVERIFY2(longestGap < 1000, qPrintable(QStringLiteral("dialog stalled %1 ms").arg(longestGap)));
        QVERIFY(host.connectionCount() >= 2); // the start-up sync and the login both asked
        // The sync got no answer, so the name stored before the start must be unchanged.
        QCOMPARE(storedName(), StoredName);
        QVERIFY(log.contains(QStringLiteral("middleware did not answer the start-up sync, skipping check")));
    }

    void loginToScanWhileRefreshRoutesStaySilent()
    {
        Server server;
        QVERIFY(server.listen());
        pointBackendAt(server.port());
        // Only the three GET routes below stay silent; the login still gets its answer from the
        // same server.
        ScriptedReply silent;
        silent.silent = true;
        // The order matters, since the checks at the end pick the first two routes by position.
        const QStringList silentRoutes{QStringLiteral("/api/v1/system/check-updates"),
                                       QStringLiteral("/api/v1/integration/app-settings"),
                                       QStringLiteral("/api/v1/integration/receipt-template")};
        for (const QString &path : silentRoutes)
            server.script(QStringLiteral("GET"), path, silent);

        QElapsedTimer sinceLogin;
        ModalResponder responder;
        responder.run(
            [&](QWidget *modal) {
                // Started before the name and password are sent, so the measured time includes the
                // login request itself.
                sinceLogin.start();
                Test::logInThrough(qobject_cast<UI::Dialogs::LoginDialog *>(modal), QStringLiteral("kasir1"),
                                   QStringLiteral("kasir1-demo"));
            },
            QStringLiteral("log in"));

        qint64 scannedAt = -1;
        bool worked = false;
        const int exitCode = Test::runProgramWith(
            [&](UI::Windows::MainWindow *window) {
                // The window can be handed over before its first cashier tab exists. The lambda
                // tests the group before using it, so a missing group just means another round of
                // waiting.
                QVERIFY(QTest::qWaitFor(
                    [window] {
                        auto *group = Test::cashierGroup(*window);
                        return group && qobject_cast<CashierWidget *>(group->widget(0));
                    },
                    int(LimitMs)));
                auto *tab = qobject_cast<CashierWidget *>(Test::cashierGroup(*window)->widget(0));
                QLineEdit *code = tab->itemEntryFields()->codeEdit();
                code->setText(QStringLiteral("8991037100073"));
                QTest::keyClick(code, Qt::Key_Return);
                QCOMPARE(tab->itemTable()->rowCount(), 1);
                // Set as the last step: a check that fails earlier leaves the callback with
                // scannedAt at -1, and the range check below then fails as well.
                scannedAt = sinceLogin.elapsed();
            },
            &worked);
        QVERIFY(worked);
        QCOMPARE(exitCode, 0);
        qInfo("login sent to first scan on the cashier screen: %lld ms", scannedAt);
        // A scan after 1200 ms passes, one after 5001 ms does not. The wait for the tab has the
        // same limit but starts later, so it can succeed and the total still be too long.
        QVERIFY2(scannedAt >= 0 && scannedAt <= LimitMs,
                 qPrintable(QStringLiteral("first scan done %1 ms after the login was sent").arg(scannedAt)));
        // The silent routes were really asked, and what they would have set stayed.
        QVERIFY(!server.requestsTo(QStringLiteral("GET"), silentRoutes.at(0)).isEmpty());
        QVERIFY(!server.requestsTo(QStringLiteral("GET"), silentRoutes.at(1)).isEmpty());
        QCOMPARE(storedName(), StoredName);
    }
};

// The tests open real widgets, so they need the application object that QTEST_MAIN creates before
// the first slot runs.
QTEST_MAIN(TestSilentMiddleware)
#include "tst_silentmiddleware.moc"
