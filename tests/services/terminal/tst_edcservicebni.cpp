/*
 * Sends card sales, QRIS requests, an echo and a settlement through EdcService to a simulated BNI
 * terminal, then compares the signals the service emits with what the simulator recorded. The rig
 * holds both ends: a test starts it with startRig, and cleanup resets it before the next data row.
 * The failure tests separate payments that cannot have been charged from one whose answer was
 * lost, which leaves the profile with an unresolved payment.
 */
#include "config/configmanager.h"
#include "services/terminal/edcservice.h"
#include "support/logcapture.h"
#include "support/terminalservicerig.h"
#include "support/testenvironment.h"
#include "terminal-sim/simulator.h"

#include <QSignalSpy>
#include <QtTest>

using Tillora::Config::ConfigManager;
using Tillora::Services::Cashier::EdcService;
using TerminalSim::RequestScript;
using TerminalSim::Simulator;

namespace {

// Masks to 455673******9855: the first six and last four digits stay, and the six between them
// become asterisks.
const QString CardInClear = QStringLiteral("4556737586899855");
const QString BniId = Tillora::Test::TerminalServiceRig::ProfileId;

} // namespace

// A BNI profile served through the terminal service: routing row, runtime,
// masking and the rules for outcomes the terminal may have charged.
class TestEdcServiceBni : public QObject
{
    Q_OBJECT

    Tillora::Test::TerminalServiceRig m_rig;
    // These refer to the rig's own pointers and own nothing. m_rig must stay declared above them,
    // because members are initialised in declaration order.
    std::unique_ptr<Simulator> &m_sim = m_rig.sim;
    std::unique_ptr<EdcService> &m_service = m_rig.service;

    // Returns the result instead of verifying it here, because QVERIFY leaves only the function it
    // stands in and the test would run on.
    bool startRig()
    {
        return m_rig.start(Simulator::Bank::Bni);
    }

private slots:
    void initTestCase() { Tillora::Test::useApplicationIdentity(); }
    void init() { Tillora::Test::resetSettings(); }
    void cleanup() { m_rig.reset(); }
    void cleanupTestCase() { ConfigManager::destroy(); }

    void operationsTakeTheirRow_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("type"); // what the terminal received
        // Zero marks a request that takes no money; the amount comparison is then skipped, but the
        // simulator's total must still be zero.
        QTest::addColumn<qint64>("charged");
        QTest::newRow("Debit BNI: card sale") << "Debit BNI" << "1" << qint64(47300);
        QTest::newRow("QRIS BNI: generate and check QRIS") << "QRIS BNI" << "20" << qint64(47300);
        QTest::newRow("QRIS status inquiry: check payment QRIS") << "inquiry" << "19" << qint64(0);
        QTest::newRow("terminal test: echo") << "test" << "17" << qint64(0);
        QTest::newRow("settlement") << "settle" << "12" << qint64(0);
    }
    void operationsTakeTheirRow()
    {
        QFETCH(QString, operation);
        QFETCH(QString, type);
        QFETCH(qint64, charged);
        QVERIFY(startRig());
        Tillora::Test::LogCapture capture;
        QSignalSpy completed(m_service.get(), &EdcService::paymentCompleted);
        QSignalSpy failed(m_service.get(), &EdcService::paymentFailed);
        QSignalSpy status(m_service.get(), &EdcService::profileStatusChanged);
        // The three short words are keywords of this test; other values are payment method names
        // and go through routing, with QRIS in the name choosing the QRIS flag.
        if (operation == QLatin1String("inquiry"))
            m_service->inquiryQrisOnProfile(BniId, QStringLiteral("QR12345678"));
        else if (operation == QLatin1String("test"))
            m_service->testEdcProfile(BniId);
        else if (operation == QLatin1String("settle"))
            m_service->settleEdcProfile(BniId);
        else
            m_service->requestPaymentForMethod(operation, 47300, operation.contains(QLatin1String("QRIS")));
        // wait sees only signals emitted after it is called, so this relies on the completion
        // arriving through the event loop. A failed request shows up here as a timeout.
        QVERIFY(completed.wait(5000));
        QCOMPARE(failed.size(), 0);
        QCOMPARE(status.first().at(1).value<EdcService::Status>(), EdcService::Connected);
        QCOMPARE(status.first().at(2).toString(), QStringLiteral("BNI"));

        const auto result = completed.at(0).at(0).value<EcrLib::EcrTransactionResult>();
        QCOMPARE(result.edcProfileId, BniId);
        QCOMPARE(m_sim->requests().size(), 1);
        QCOMPARE(m_sim->requests().at(0).type, type);
        // The simulator's own total is a second witness beside the result: a sale sent twice would
        // give 94600 here.
        QCOMPARE(m_sim->chargedTotal(), charged);
        if (charged > 0)
            QCOMPARE(result.amount, charged);
        if (type == QLatin1String("1"))
            QCOMPARE(result.cardNumber, QStringLiteral("455673******9855"));
        // No full card number leaves the service.
        QVERIFY(!result.rawResponse.contains(CardInClear.toLatin1()));
        QVERIFY(!capture.contains(CardInClear));
    }

    void declineAndFailures_data()
    {
        QTest::addColumn<RequestScript>("script");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("blocksTheTerminal");
        QTest::newRow("decline P2") << RequestScript::decline(QStringLiteral("P2"))
                                    << "EDC Declined: P2 - Insufficient Funds" << false;
        QTest::newRow("never acknowledged: not charged") << RequestScript::silent() << "BNI: Failed to send - no ACK"
                                                         << false;
        // The simulator takes the charge but its answer never arrives. The service cannot tell
        // this from a sale that did not happen, so it must report the outcome as unknown.
        RequestScript lost;
        lost.answer = RequestScript::Answer::ChargeAndLose;
        QTest::newRow("answer lost: outcome unknown")
            << lost << "BNI: No response from EDC — outcome unknown: check the EDC's last transaction before "
                       "charging again"
            << true;
    }
    void declineAndFailures()
    {
        QFETCH(RequestScript, script);
        QFETCH(QString, error);
        QFETCH(bool, blocksTheTerminal);
        QVERIFY(startRig());
        m_sim->queueScript(script);
        QSignalSpy failed(m_service.get(), &EdcService::paymentFailed);
        m_service->requestPaymentForMethod(QStringLiteral("Debit BNI"), 150000, false);
        QVERIFY(failed.wait(10000));
        QCOMPARE(failed.at(0).at(0).toString(), BniId);
        QCOMPARE(failed.at(0).at(1).toString(), error);
        // True just for the lost answer: a decline or a missing ACK settles that nothing was
        // charged.
        QCOMPARE(m_service->hasUnresolvedPayment(BniId), blocksTheTerminal);
    }

    // The refusal arrives as an ordinary paymentFailed signal, but no frame reaches the simulator,
    // so there is no outcome to be unsure of.
    void amountOutOfRangeIsRefusedBeforeTheTerminal()
    {
        QVERIFY(startRig());
        QSignalSpy failed(m_service.get(), &EdcService::paymentFailed);
        m_service->requestPaymentForMethod(QStringLiteral("Debit BNI"), 10000000000LL, false);
        QVERIFY(failed.wait(5000));
        QCOMPARE(failed.at(0).at(1).toString(), QStringLiteral("BNI: Amount out of range: 10000000000"));
        QVERIFY(!m_service->hasUnresolvedPayment(BniId));
        QVERIFY(m_sim->framesReceived().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestEdcServiceBni)
#include "tst_edcservicebni.moc"
