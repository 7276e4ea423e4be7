// The split-payment dialog with the real terminal service and a BCA terminal
// simulator on loopback: each row is charged once, for its own amount.
#include "ui/dialogs/multipaymentdialog.h"

#include "config/configmanager.h"
#include "services/terminal/edcservice.h"
#include "support/logcapture.h"
#include "support/modalresponder.h"
#include "support/testenvironment.h"
#include "terminal-sim/simulator.h"
#include "ui/common/currencyspinbox.h"
#include "ui/dialogs/paymentlinewidget.h"

#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

using Tillora::Config::ConfigManager;
using Tillora::Services::Cashier::EdcService;
using Tillora::Test::LogCapture;
using Tillora::Test::ModalResponder;
using Tillora::UI::Widgets::CurrencySpinBox;
using Tillora::UI::Widgets::MultiPaymentDialog;
using Tillora::UI::Widgets::PaymentLineWidget;
using TerminalSim::RequestScript;
using TerminalSim::Simulator;
using State = PaymentLineWidget::TerminalState;

class TestMultiPaymentDialogTerminal : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Tillora::Test::useApplicationIdentity(); }
    void init() { Tillora::Test::resetSettings(); }
    void cleanupTestCase() { ConfigManager::destroy(); }

    // The service routes a method to its terminal by the bank tag in its
    // name, and only a BCA terminal is simulated: the card row and the QRIS
    // row share one terminal and take their turns on it.
    void cardAndQrisRowsChargedOnceEach()
    {
        LogCapture log;
        Simulator sim(Simulator::Bank::Bca);
        QVERIFY(sim.start(Simulator::Link::Tcp));
        sim.queueScript(RequestScript::approve(1500));
        sim.queueScript(RequestScript::approve());
        Tillora::Test::storeTcpTerminals({{QStringLiteral("BCA"), sim.tcpPort()}});
        EdcService service(ConfigManager::instance());

        const QVariantList methods{QVariantMap{{"id", 1}, {"name", "Cash"}, {"type", "cash"}, {"is_cash_count", true}},
                                   QVariantMap{{"id", 2}, {"name", "Debit BCA"}, {"type", "bank"}},
                                   QVariantMap{{"id", 3}, {"name", "QRIS BCA"}, {"type", "bank"}}};
        MultiPaymentDialog dialog(47250, methods, nullptr, &service);
        dialog.setWindowModality(Qt::NonModal);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto *combo = dialog.findChild<QComboBox *>(QStringLiteral("methodCombo"));
        combo->setCurrentIndex(combo->findText(QStringLiteral("Debit BCA")));
        dialog.onAddPaymentMethod();
        dialog.rows().at(0)->findChild<CurrencySpinBox *>(QStringLiteral("amountField"))->setValue(20000);
        combo->setCurrentIndex(combo->findText(QStringLiteral("QRIS BCA")));
        dialog.onAddPaymentMethod();
        PaymentLineWidget *card = dialog.rows().at(0);
        PaymentLineWidget *qris = dialog.rows().at(1);
        QCOMPARE(qris->amount(), 27250.0);

        card->triggerEdcPayment();
        QCOMPARE(card->terminalState(), State::Waiting);
        {
            // The terminal is busy with the card: the QRIS row waits its turn.
            ModalResponder responder;
            responder.pressStandard(QMessageBox::Ok);
            qris->triggerEdcPayment();
            QVERIFY(responder.waitForShown(1));
            QCOMPARE(responder.last().title, QStringLiteral("EDC Sibuk"));
            QCOMPARE(qris->terminalState(), State::Idle);
        }
        QTRY_COMPARE_WITH_TIMEOUT(card->terminalState(), State::Approved, 10000);
        qris->triggerEdcPayment();
        QTRY_COMPARE_WITH_TIMEOUT(qris->terminalState(), State::Approved, 10000);

        QCOMPARE(sim.chargeCount(), 2);
        QCOMPARE(sim.chargedTotal(), 47250);
        const auto requests = sim.requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(0).amount, 20000);
        QCOMPARE(requests.at(1).amount, 27250);

        dialog.findChild<QPushButton *>(QStringLiteral("payButton"))->click();
        QTRY_VERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), 1);
        const auto lines = dialog.paymentLines();
        QCOMPARE(lines.count(), 2);
        QCOMPARE(lines.at(0).amount, 20000.0);
        QCOMPARE(lines.at(1).amount, 27250.0);
        QVERIFY(!lines.at(0).approvalCode.isEmpty());
        QVERIFY(!lines.at(1).approvalCode.isEmpty());
        QCOMPARE(sim.chargeCount(), 2);
        static const QRegularExpression sixteenDigits(QStringLiteral("\\d{16}"));
        QVERIFY2(!sixteenDigits.match(log.text()).hasMatch(), "a full card number reached the log");
    }

    // A card row typed above what the cash row leaves owed is not sent to the
    // terminal; once lowered it is charged once, and the approval is handed to
    // the keeper with every row while the service still reports it.
    void cardRowNeverAsksMoreThanIsOwed()
    {
        Simulator sim(Simulator::Bank::Bca);
        QVERIFY(sim.start(Simulator::Link::Tcp));
        sim.queueScript(RequestScript::approve());
        Tillora::Test::storeTcpTerminals({{QStringLiteral("BCA"), sim.tcpPort()}});
        EdcService service(ConfigManager::instance());
        const QVariantList methods{QVariantMap{{"id", 1}, {"name", "Cash"}, {"type", "cash"}, {"is_cash_count", true}},
                                   QVariantMap{{"id", 2}, {"name", "Debit BCA"}, {"type", "bank"}}};
        MultiPaymentDialog dialog(47250, methods, nullptr, &service);
        QList<Tillora::Models::PaymentLines> kept;
        dialog.setApprovalKeeper([&](const Tillora::Models::PaymentLines &lines) { kept.append(lines); });
        auto *combo = dialog.findChild<QComboBox *>(QStringLiteral("methodCombo"));
        combo->setCurrentIndex(combo->findText(QStringLiteral("Cash")));
        dialog.onAddPaymentMethod();
        dialog.rows().at(0)->findChild<CurrencySpinBox *>(QStringLiteral("amountField"))->setValue(30000);
        combo->setCurrentIndex(combo->findText(QStringLiteral("Debit BCA")));
        dialog.onAddPaymentMethod();
        PaymentLineWidget *card = dialog.rows().at(1);
        QCOMPARE(card->amount(), 17300.0); // the cash part was rounded up when the row came
        card->findChild<CurrencySpinBox *>(QStringLiteral("amountField"))->setValue(30000);
        {
            ModalResponder responder;
            responder.pressStandard(QMessageBox::Ok);
            card->triggerEdcPayment();
            QVERIFY(responder.waitForShown(1));
            QCOMPARE(responder.last().title, QStringLiteral("Nominal Melebihi Sisa"));
        }
        QCOMPARE(card->terminalState(), State::Idle);
        QVERIFY(sim.requests().isEmpty());

        card->findChild<CurrencySpinBox *>(QStringLiteral("amountField"))->setValue(17250);
        card->triggerEdcPayment();
        QTRY_COMPARE_WITH_TIMEOUT(card->terminalState(), State::Approved, 10000);
        QCOMPARE(sim.chargeCount(), 1);
        QCOMPARE(sim.requests().first().amount, 17250);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first().count(), 2);
        QCOMPARE(kept.first().at(0).amount, 30000.0);
        QCOMPARE(kept.first().at(1).amount, 17250.0);
        QVERIFY(!kept.first().at(1).approvalCode.isEmpty());

        // What is kept follows the rows: the cash typed again, then the approved row deleted.
        dialog.rows().at(0)->findChild<CurrencySpinBox *>(QStringLiteral("amountField"))->setValue(35000);
        QCOMPARE(kept.last().at(0).amount, 35000.0);
        QVERIFY(!kept.last().at(1).approvalCode.isEmpty());
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Yes);
        dialog.onPaymentLineDeleteRequested(card->uuid());
        QCOMPARE(kept.last().count(), 1);
        QVERIFY(kept.last().at(0).approvalCode.isEmpty());
        QCOMPARE(sim.chargeCount(), 1);
    }
};

QTEST_MAIN(TestMultiPaymentDialogTerminal)
#include "tst_multipaymentdialogterminal.moc"
