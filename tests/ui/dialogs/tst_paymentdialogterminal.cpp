// The payment dialog with the real terminal service and a BCA terminal
// simulator on loopback: what the terminal charges is what the dialog records,
// and never more than once.
#include "ui/dialogs/paymentdialog.h"

#include "config/configmanager.h"
#include "services/terminal/edcservice.h"
#include "support/logcapture.h"
#include "support/modalresponder.h"
#include "support/testenvironment.h"
#include "terminal-sim/simulator.h"

#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

using Tillora::Config::ConfigManager;
using Tillora::Services::Cashier::EdcService;
using Tillora::Test::LogCapture;
using Tillora::UI::Widgets::PaymentDialog;
using TerminalSim::RequestScript;
using TerminalSim::Simulator;
using State = PaymentDialog::TerminalState;

// Runs one sale of Rp 47250 per data row through dialog, service, TCP link and simulator. The
// simulator's own counters are compared with the dialog's getters, so a charge that only one side
// knows of fails the test.
class TestPaymentDialogTerminal : public QObject
{
    Q_OBJECT

    static void press(PaymentDialog &dialog, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Focus is only dependable in an active window, so the window is activated before the key
        // is sent. A failing QVERIFY returns from this helper alone; the calling test carries on
        // to its next check.
        if (!dialog.isActiveWindow()) {
            dialog.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
        }
        // The key goes to the focused widget, as a real key press would, and to the dialog itself
        // when nothing has focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, key, mods);
    }

private slots:
    void initTestCase() { Tillora::Test::useApplicationIdentity(); }
    void init() { Tillora::Test::resetSettings(); }
    void cleanupTestCase() { ConfigManager::destroy(); }

    void cardPaymentChargedOnce_data()
    {
        QTest::addColumn<QStringList>("firstAnswers"); // response codes before the approval
        QTest::newRow("approved at once") << QStringList{};
        QTest::newRow("declined, then approved on the retry") << QStringList{QStringLiteral("51")};
        QTest::newRow("declined twice, then approved") << QStringList{QStringLiteral("51"), QStringLiteral("05")};
    }
    void cardPaymentChargedOnce()
    {
        QFETCH(QStringList, firstAnswers);
        LogCapture log;
        Simulator sim(Simulator::Bank::Bca);
        QVERIFY(sim.start(Simulator::Link::Tcp));
        // Scripted answers are used up first, one per request, and the next request without a
        // script is approved. With "51" and "05" queued, the third request is the one that
        // charges.
        for (const QString &code : firstAnswers)
            sim.queueScript(RequestScript::decline(code));
        // The port is known only once the simulator has started, so start() has to come before
        // this.
        Tillora::Test::storeTcpTerminals({{QStringLiteral("BCA"), sim.tcpPort()}});
        EdcService service(ConfigManager::instance());

        const QVariantList methods{QVariantMap{{"id", 1}, {"name", "Cash"}, {"type", "cash"}, {"is_cash_count", true}},
                                   QVariantMap{{"id", 2}, {"name", "Debit BCA"}, {"type", "bank"}}};
        PaymentDialog dialog(47250, methods, nullptr, &service);
        dialog.setWindowModality(Qt::NonModal);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto *combo = dialog.findChild<QComboBox *>(QStringLiteral("methodCombo"));
        QVERIFY(combo);
        combo->setCurrentIndex(combo->findText(QStringLiteral("Debit BCA")));
        auto *terminalButton = dialog.findChild<QPushButton *>(QStringLiteral("edcButton"));
        QVERIFY(terminalButton && terminalButton->isVisibleTo(&dialog) && terminalButton->isEnabled());

        // Each decline must have reached Failed before the next key press, or the retry would meet
        // a request still in progress. With no scripted declines the loop is skipped.
        for (int i = 0; i < firstAnswers.size(); ++i) {
            press(dialog, Qt::Key_E, Qt::AltModifier);
            QTRY_COMPARE_WITH_TIMEOUT(dialog.terminalState(), State::Failed, 10000);
        }
        press(dialog, Qt::Key_E, Qt::AltModifier);
        QTRY_COMPARE_WITH_TIMEOUT(dialog.terminalState(), State::Approved, 10000);
        // Declines count as requests but not as charges: two declines and an approval give 3
        // requests and 1 charge.
        QCOMPARE(sim.chargeCount(), 1);
        QCOMPARE(sim.chargedTotal(), 47250);
        QCOMPARE(sim.requests().size(), firstAnswers.size() + 1);

        // After the approval the terminal key sends nothing more.
        press(dialog, Qt::Key_E, Qt::AltModifier);
        // A request that must not come can't be polled for, so the test gives a stray one 300 ms
        // to arrive before counting again.
        QTest::qWait(300);
        QCOMPARE(sim.requests().size(), firstAnswers.size() + 1);
        QCOMPARE(sim.chargeCount(), 1);

        // Paying records what the terminal charged.
        dialog.findChild<QPushButton *>(QStringLiteral("payButton"))->click();
        QTRY_VERIFY(!dialog.isVisible());
        // 1 is QDialog::Accepted.
        QCOMPARE(dialog.result(), 1);
        QCOMPARE(dialog.paymentAmount(), 47250.0);
        QCOMPARE(dialog.paymentMethodId(), 2);
        QVERIFY(!dialog.edcApprovalCode().isEmpty());
        QCOMPARE(sim.chargeCount(), 1);
        static const QRegularExpression sixteenDigits(QStringLiteral("\\d{16}"));
        QVERIFY2(!sixteenDigits.match(log.text()).hasMatch(), "a full card number reached the log");
    }
};

QTEST_MAIN(TestPaymentDialogTerminal)
#include "tst_paymentdialogterminal.moc"
