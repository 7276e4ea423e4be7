/*
 * Runs an EdcService whose stored profile has the bank "AUTO" and checks how echo probes settle
 * the bank before a request goes ahead. The profile's port name is mapped to a simulator's
 * pseudo-terminal, to a silent one or to a path that does not exist, and outcomes are read from
 * the service's signals and the simulator's counters. Detection goes on after the request call
 * returns, so spies are attached before the first request and results are awaited. A simulator has
 * to be started before startService(), which needs its device path.
 */
#include "config/configmanager.h"
#include "services/terminal/edcprofile.h"
#include "services/terminal/edcservice.h"
#include "support/protocoltrace.h"
#include "support/pseudoterminal.h"
#include "support/statuslines.h"
#include "support/testenvironment.h"
#include "terminal-sim/simulator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QtTest>

using Tillora::Config::ConfigManager;
using Tillora::Services::Cashier::EdcProfile;
using Tillora::Services::Cashier::EdcService;
using Tillora::Test::statusLine;
using Tillora::Test::statusLines;
using TerminalSim::RequestScript;
using TerminalSim::Simulator;

namespace {

// The first eight characters also appear in the trace prefix "[AUTO 33333333]" expected below, so
// the two change together.
const QString AutoId = QStringLiteral("33333333-3333-4333-8333-333333333333");
// Never opened under this name: the port resolver swaps it for the test's device. Failure texts
// still show this name, not the resolved path.
const QString PortName = QStringLiteral("ttyUSB0");

// The name "EDC Otomatis" is repeated word for word in the expected failure messages.
EdcProfile autoProfile()
{
    EdcProfile p;
    p.id = AutoId;
    p.name = QStringLiteral("EDC Otomatis");
    p.bank = QStringLiteral("AUTO");
    p.connection = QStringLiteral("serial");
    p.port = PortName;
    p.baud = 115200;
    return p;
}

// Descriptors of this process open on a device.
int openDescriptorsOn(const QString &device)
{
    // The links in /proc name the final device, so symlinks in the given path are resolved first.
    // A path that does not exist would give an empty string, so callers pass an existing device.
    const QString target = QFileInfo(device).canonicalFilePath();
    int n = 0;
    // QDir::System is needed because links to devices, sockets and pipes are neither plain files
    // nor directories and would be left out of the listing.
    const QFileInfoList fds = QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &fd : fds) {
        if (fd.symLinkTarget() == target)
            ++n;
    }
    return n;
}

} // namespace

class TestEdcServiceAuto : public QObject
{
    Q_OBJECT

    std::unique_ptr<Simulator> m_sim;
    // Declared after m_sim, so it is also destroyed first if cleanup() has not run.
    std::unique_ptr<EdcService> m_service;

    // The "AUTO" profile on ttyUSB0, which opens `device`.
    void startService(const QString &device)
    {
        // The profile is stored before the service is built on the same ConfigManager, so it is
        // there from the start.
        Tillora::Test::storeTerminals({autoProfile()});
        m_service = std::make_unique<EdcService>(ConfigManager::instance());
        m_service->setTimeouts(1000, 3000);
        // The path is captured by copy because the resolver is called after this function has
        // returned. Other names pass through unchanged.
        m_service->setPortResolver([device](const QString &name) { return name == PortName ? device : name; });
    }

private slots:
    void initTestCase() { Tillora::Test::useApplicationIdentity(); }
    void init() { Tillora::Test::resetSettings(); }
    void cleanup()
    {
        // The service goes first, so it never outlives the terminal it talks to.
        m_service.reset();
        m_sim.reset();
    }
    void cleanupTestCase() { ConfigManager::destroy(); }

    void detectsBcaAndRoutesTheSaleThere()
    {
        m_sim = std::make_unique<Simulator>(Simulator::Bank::Bca);
        QVERIFY(m_sim->start(Simulator::Link::Pty));
        startService(m_sim->ptyPath());
        QSignalSpy status(m_service.get(), &EdcService::profileStatusChanged);
        QSignalSpy completed(m_service.get(), &EdcService::paymentCompleted);
        QSignalSpy failed(m_service.get(), &EdcService::paymentFailed);
        QSignalSpy trace(m_service.get(), &EdcService::protocolLog);

        m_service->requestPaymentWithProfile(AutoId, 150000, false);
        // The wait covers detection as well as the sale, hence more than the default five seconds.
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 15000);
        QCOMPARE(failed.count(), 0);
        // The whole list is compared, so an extra status between Detecting and Connected would
        // fail too.
        QCOMPARE(statusLines(status), (QStringList{statusLine(EdcService::Detecting, QString()),
                                                statusLine(EdcService::Connected, QStringLiteral("BCA"))}));
        QCOMPARE(m_service->detectedBankFor(AutoId), QStringLiteral("BCA"));
        // A detected bank does not make the profile count as a connected BCA terminal.
        QVERIFY(m_service->connectedBanks().isEmpty());
        const auto result = completed.first().first().value<EcrLib::EcrTransactionResult>();
        QCOMPARE(result.edcProfileId, AutoId);
        QCOMPARE(result.amount, qint64(150000));
        // One charge of 150000 in total shows that probing added none and the held sale was sent
        // once.
        QCOMPARE(m_sim->chargeCount(), 1);
        QCOMPARE(m_sim->chargedTotal(), 150000);
        const QString missing = Tillora::Test::missingInOrder(Tillora::Test::signalTexts(trace),
                                                              {QStringLiteral("[AUTO 33333333] probing BCA...")});
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        // An "AUTO" profile never serves a method by its name.
        QVERIFY(!m_service->resolveProfileForPaymentMethod(QStringLiteral("BCA Debit")).isUsable());
    }

    // Detection holds the request that needed it: the profile is busy
    // meanwhile, and the held request answers under its own id.
    void requestHeldByDetectionKeepsItsId()
    {
        m_sim = std::make_unique<Simulator>(Simulator::Bank::Bca);
        QVERIFY(m_sim->start(Simulator::Link::Pty));
        startService(m_sim->ptyPath());
        QSignalSpy completed(m_service.get(), &EdcService::paymentCompleted);
        QSignalSpy failed(m_service.get(), &EdcService::paymentFailed);
        quint64 answeredId = 0;
        // The id is read while the signal is being delivered, which ties it to this very answer.
        connect(m_service.get(), &EdcService::paymentCompleted, this,
                [this, &answeredId] { answeredId = m_service->answeringRequestId(); });

        m_service->requestPaymentWithProfile(AutoId, 150000, false);
        // Read at once, since the next request replaces it, even one that is refused.
        const quint64 saleId = m_service->lastRequestId();
        QVERIFY(m_service->isDetecting());
        m_service->testEdcProfile(AutoId);
        // The refusal arrives inside the call, so no wait is needed.
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().at(1).toString(), QStringLiteral("EDC is busy with another request"));
        QVERIFY(m_service->lastRequestId() > saleId);

        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 15000);
        QCOMPARE(answeredId, saleId);
        QCOMPARE(completed.first().first().value<EcrLib::EcrTransactionResult>().amount, qint64(150000));
        // Still the one refusal from before: the held sale did not fail as well.
        QCOMPARE(failed.count(), 1);
        QCOMPARE(m_sim->chargeCount(), 1);
        QVERIFY(!m_service->isDetecting());
    }

    // A bare "00" is enough to connect as BSI and run a test or settlement, but too ambiguous to
    // take money on, so both payment calls must be refused before anything reaches the terminal.
    void bankKnownOnlyAsBsiChargesNothing()
    {
        m_sim = std::make_unique<Simulator>(Simulator::Bank::Bsi);
        RequestScript codeOnly = RequestScript::approve();
        codeOnly.fields = {"00"}; // an echo answered with the code alone, as BSI and BRI terminals may
        m_sim->setDefaultScript(codeOnly);
        QVERIFY(m_sim->start(Simulator::Link::Pty));
        startService(m_sim->ptyPath());
        QSignalSpy status(m_service.get(), &EdcService::profileStatusChanged);
        QSignalSpy completed(m_service.get(), &EdcService::paymentCompleted);
        QSignalSpy failed(m_service.get(), &EdcService::paymentFailed);

        m_service->testEdcProfile(AutoId);
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 15000);
        QCOMPARE(statusLines(status), (QStringList{statusLine(EdcService::Detecting, QString()),
                                                statusLine(EdcService::Connected, QStringLiteral("BSI"))}));
        QCOMPARE(m_service->detectedBankFor(AutoId), QStringLiteral("BSI"));
        // Baseline taken after detection and the test, whose requests are already counted.
        const qsizetype requestsSeen = m_sim->requests().size();

        const QString refusal = QStringLiteral("EDC bank not confirmed: set the bank of EDC Otomatis in its profile");
        m_service->requestPaymentWithProfile(AutoId, 150000, false);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.last().at(1).toString(), refusal);
        m_service->requestPaymentWithProfile(AutoId, 150000, true);
        QCOMPARE(failed.count(), 2);
        QCOMPARE(failed.last().at(1).toString(), refusal);
        QVERIFY(!m_service->hasUnresolvedPayment(AutoId));

        m_service->settleEdcProfile(AutoId); // settlements still run
        QTRY_COMPARE(completed.count(), 2);
        // Only the settlement was added; had either refused payment been sent, the count would be
        // higher.
        QCOMPARE(m_sim->requests().size(), requestsSeen + 1);
        QCOMPARE(m_sim->chargeCount(), 0);
        for (const auto &request : m_sim->requests())
            QCOMPARE(request.amount, qint64(0));
    }

    void failsWithoutATerminal_data()
    {
        QTest::addColumn<bool>("portExists");
        QTest::addColumn<QString>("detail");
        QTest::newRow("nothing attached") << true << "Auto-detect failed: no bank responded to echo";
        QTest::newRow("port that does not open") << false << "Auto-detect: failed to open ttyUSB0";
    }

    void failsWithoutATerminal()
    {
        QFETCH(bool, portExists);
        QFETCH(QString, detail);
        // Opened for both rows, though the second row never points the service at it.
        Tillora::Test::PseudoTerminal idle;
        QVERIFY(idle.isOpen());
        const QString device = portExists ? idle.slavePath() : QStringLiteral("/nonexistent/ttyUSB0");
        // Compared as before and after rather than with zero, as the test's own pseudo-terminal
        // may hold the device open.
        const int before = openDescriptorsOn(idle.slavePath());
        startService(device);
        QSignalSpy status(m_service.get(), &EdcService::profileStatusChanged);
        QSignalSpy failed(m_service.get(), &EdcService::paymentFailed);

        QElapsedTimer clock;
        clock.start();
        m_service->testEdcProfile(AutoId); // held while detection runs on its thread
        // Probing a silent port takes far longer than 250 ms, so a call that waited for detection
        // would fail here.
        QVERIFY2(clock.elapsed() < 250, qPrintable(QString::number(clock.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 20000);
        QCOMPARE(statusLines(status), (QStringList{statusLine(EdcService::Detecting, QString()),
                                                statusLine(EdcService::Disconnected, detail)}));
        QCOMPARE(failed.count(), 1);
        // The request gets a general message, while the precise cause is carried by the
        // Disconnected status.
        QCOMPARE(failed.first().at(1).toString(), QStringLiteral("Failed to connect to EDC Otomatis"));
        QVERIFY(!m_service->hasRuntime(AutoId));
        QVERIFY(m_service->detectedBankFor(AutoId).isEmpty());
        QCOMPARE(openDescriptorsOn(idle.slavePath()), before); // no port left open
    }
};

// Provides an event loop without needing a display, which the queued signals and timed waits rely
// on.
QTEST_GUILESS_MAIN(TestEdcServiceAuto)
#include "tst_edcserviceauto.moc"
