/*
 * Exercises how EdcService polls serial ports, probes new ones for a bank terminal and drops what
 * was found when the port goes away. PluggedPorts supplies both the port list and the path behind
 * each name, so simulators on pseudo-terminals appear under names such as ttyUSB0. A test stores
 * its settings, builds the service with startService and then moves it one poll at a time with
 * pollAndSettle. Results are read from the status signal, the protocol trace, the log and the
 * bytes the simulators received. Settings and plugged ports are reset before each test, since both
 * outlive a single service.
 */
#include "config/configmanager.h"
#include "config/keys.h"
#include "config/settings.h"
#include "services/terminal/edcprofile.h"
#include "services/terminal/edcservice.h"
#include "support/guistallprobe.h"
#include "support/logcapture.h"
#include "support/pluggedports.h"
#include "support/protocoltrace.h"
#include "support/pseudoterminal.h"
#include "support/statuslines.h"
#include "support/testenvironment.h"
#include "terminal-sim/simulator.h"
#include "utils/logger.h"

#include <QSettings>
#include <QtTest>

#include <memory>
#include <vector>

using Tillora::Config::ConfigManager;
using Tillora::Services::Cashier::EdcProfile;
using Tillora::Services::Cashier::EdcService;
using Tillora::Test::statusLine;
using Tillora::Test::statusLines;
using TerminalSim::Simulator;
namespace Keys = Tillora::Config::Keys;

namespace {

// Names the service sees in place of the real pseudo-terminal paths. The real ones would not do: a
// name like pts/3 is no candidate for discovery.
const QString Usb0 = QStringLiteral("ttyUSB0");
const QString Usb1 = QStringLiteral("ttyUSB1");
const QString Acm0 = QStringLiteral("ttyACM0");
const QString OnBoard = QStringLiteral("ttyS0");
// Fixed, so that tests can follow a configured profile by id; a discovered profile gets a new id
// each time it is found.
const QString ConfiguredId = QStringLiteral("44444444-4444-4444-8444-444444444444");

// Leaves the speed and other fields at the defaults of EdcProfile.
EdcProfile serialProfile(const QString &id, const QString &bank, const QString &port)
{
    EdcProfile p;
    p.id = id;
    p.name = QStringLiteral("EDC ") + bank;
    p.bank = bank;
    p.connection = QStringLiteral("serial");
    p.port = port;
    return p;
}

// Must match the service's own naming, for example "Auto: BCA on ttyUSB0". The name depends on
// bank and port alone, so it comes back unchanged after replugging although the id does not.
QString discoveredName(const QString &bank, const QString &port)
{
    return QStringLiteral("Auto: %1 on %2").arg(bank, port);
}

} // namespace

class TestEdcServiceDiscovery : public QObject
{
    Q_OBJECT

    Tillora::Test::PluggedPorts m_ports;
    // Held through pointers so that the raw pointers startSim hands out stay valid when the vector
    // grows.
    std::vector<std::unique_ptr<Simulator>> m_sims;
    std::unique_ptr<EdcService> m_service;

    // A terminal of the bank on a pseudo-terminal; its device path.
    Simulator *startSim(Simulator::Bank bank)
    {
        auto sim = std::make_unique<Simulator>(bank);
        // A simulator that did not start is not kept, and the caller gets null, which the tests
        // check before use.
        if (!sim->start(Simulator::Link::Pty))
            return nullptr;
        m_sims.push_back(std::move(sim));
        return m_sims.back().get();
    }

    // The stored settings first (profiles, payments on or off, anything else),
    // then the service over the plugged ports.
    void startService(const QList<EdcProfile> &configured, bool paymentsOn,
                      const QList<QPair<QString, QString>> &settings = {})
    {
        // The settings have to be in the store before the service is built on the configuration,
        // so a test cannot pass them later. Ports are different: they may be plugged before or
        // after this call.
        Tillora::Test::storeTerminals(configured);
        QSettings stored(QStringLiteral("Corvan"), QStringLiteral("Tillora"));
        stored.setValue(Keys::SETTINGS_EDC_ENABLED, paymentsOn);
        for (const auto &setting : settings)
            stored.setValue(setting.first, setting.second);
        stored.sync();
        m_service = std::make_unique<EdcService>(ConfigManager::instance());
        // Short limits keep failing exchanges quick. A test whose terminal answers late has to
        // raise the second one, as unplugDuringASaleWaitsForItsOutcome does.
        m_service->setTimeouts(1000, 3000);
        // The lister and the resolver come from the same PluggedPorts, so a listed name and the
        // path it opens cannot disagree.
        m_service->setPortResolver(m_ports.resolver());
        m_service->setPortLister(m_ports.lister());
    }

    // One poll, and the probe it started (on its worker thread) to its end.
    bool pollAndSettle()
    {
        // A poll that starts no probe leaves isDetecting false, and the wait ends at once. The 30
        // seconds are only an upper bound; false means the probe was still running then.
        m_service->pollPorts();
        return QTest::qWaitFor([this] { return !m_service->isDetecting(); }, 30000);
    }

    // Relies on allProfiles listing the configured profiles first and on profileCount counting
    // just those. With two configured and one discovered, mid(2) leaves the discovered one.
    QList<EdcProfile> discovered() const
    {
        return m_service->allProfiles().mid(m_service->profileCount());
    }

private slots:
    void initTestCase() { Tillora::Test::useApplicationIdentity(); }
    void init()
    {
        Tillora::Test::resetSettings();
        // cleanup does not touch the ports, so whatever the previous test left plugged in is
        // removed here.
        m_ports.unplugAll();
    }
    void cleanup()
    {
        // The service goes before the simulators, so it lets go of its links and any running probe
        // while the other ends still exist.
        m_service.reset();
        m_sims.clear();
        // Restored here and not in the test that lowers the level, because a failed check returns
        // from that test early and would leave debug logging on for the rest.
        Tillora::Utils::Logger::instance()->setLogLevel(Tillora::Utils::Logger::Info);
    }
    void cleanupTestCase() { ConfigManager::destroy(); }

    // The rows fix the matching rule: a known prefix, in its exact case, at the very start of the
    // name. What follows the prefix is free, as in ttyACM3 or cu.usbmodem14101.
    void candidatePortNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("candidate");
        QTest::newRow("USB serial adapter") << "ttyUSB0" << true;
        QTest::newRow("CDC ACM device") << "ttyACM3" << true;
        QTest::newRow("macOS usbmodem") << "cu.usbmodem14101" << true;
        QTest::newRow("macOS usbserial") << "cu.usbserial-A50285BI" << true;
        QTest::newRow("macOS CH340") << "cu.wchusbserial1410" << true;
        QTest::newRow("macOS CP210x") << "cu.SLAB_USBtoUART" << true;
        QTest::newRow("built-in UART") << "ttyS0" << false;
        QTest::newRow("Raspberry Pi UART") << "ttyAMA0" << false;
        QTest::newRow("pseudo terminal") << "pts/3" << false;
        QTest::newRow("lower-case prefix") << "ttyusb0" << false;
        QTest::newRow("upper-case macOS prefix") << "CU.USBSERIAL-A50285BI" << false;
        QTest::newRow("prefix not at the start") << "xttyUSB0" << false;
        QTest::newRow("empty") << "" << false;
    }
    void candidatePortNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, candidate);
        // The name alone decides, so this service needs neither a port lister nor a resolver.
        EdcService service(ConfigManager::instance());
        QCOMPARE(service.isEdcCandidatePort(name), candidate);
    }

    // The timer alone finds the terminal; the first success switches payments on.
    void discoversBcaOnANewPort_data()
    {
        QTest::addColumn<bool>("paymentsOn");
        QTest::newRow("payments off: switched on") << false;
        QTest::newRow("payments already on") << true;
    }
    void discoversBcaOnANewPort()
    {
        QFETCH(bool, paymentsOn);
        // Two terminals that would both answer a probe: if the one on ttyS0 stays silent, it is
        // because nothing was sent to it and not because it could not reply.
        Simulator *bca = startSim(Simulator::Bank::Bca);
        Simulator *onBoard = startSim(Simulator::Bank::Bca); // on a port no terminal name matches
        QVERIFY(bca && onBoard);
        m_ports.plug(OnBoard, onBoard->ptyPath());
        startService({}, paymentsOn);
        Tillora::Test::LogCapture logs;
        QSignalSpy status(m_service.get(), &EdcService::profileStatusChanged);
        QSignalSpy trace(m_service.get(), &EdcService::protocolLog);
        QSignalSpy completed(m_service.get(), &EdcService::paymentCompleted);
        QSignalSpy failed(m_service.get(), &EdcService::paymentFailed);

        // Plugged in after the service started, and pollPorts is not called here: the service's
        // own timer has to notice the port. The two statuses waited for are Detecting and then
        // Connected, and the 15 seconds cover the timer interval as well as the probe.
        m_ports.plug(Usb0, bca->ptyPath());
        QTRY_COMPARE_WITH_TIMEOUT(status.count(), 2, 15000);
        QVERIFY(!m_service->isEdcCandidatePort(OnBoard));

        QCOMPARE(discovered().size(), 1);
        const EdcProfile found = discovered().first();
        // A UUID without braces: 32 hex digits and 4 hyphens make 36 characters, where the braced
        // form would have 38.
        QCOMPARE(found.id.size(), 36);
        QVERIFY(!found.id.contains(QLatin1Char('{')));
        QCOMPARE(found.name, discoveredName(QStringLiteral("BCA"), Usb0));
        QCOMPARE(found.bank, QStringLiteral("BCA"));
        QCOMPARE(found.connection, QStringLiteral("serial"));
        QCOMPARE(found.port, Usb0);
        QCOMPARE(found.baud, 115200);
        QCOMPARE(statusLines(status, found.id), (QStringList{statusLine(EdcService::Detecting, QString()),
                                                             statusLine(EdcService::Connected, QStringLiteral("BCA"))}));
        QVERIFY(m_service->isEnabled());
        // The switch has to reach the stored setting too, not just the running service, or it
        // would be lost at the next start.
        QVERIFY(ConfigManager::instance()->settings()->getValue(Keys::SETTINGS_EDC_ENABLED, false).toBool());
        // probedPorts means ports already dealt with, not ports written to. ttyS0 is in the set
        // although the next check shows it received no byte.
        QCOMPARE(m_service->probedPorts(), (QSet<QString>{OnBoard, Usb0}));
        QVERIFY(onBoard->bytesReceived().isEmpty());

        // Log and trace lines carry just the first eight characters of the id, the part before the
        // first hyphen.
        const QString tag = found.id.left(8);
        QStringList expected{QStringLiteral("[DISCOVER] probing ttyUSB0…"),
                             QStringLiteral("[DISCOVER %1] probing BCA…").arg(tag)};
        const QString enabledLine =
            QStringLiteral("[DISCOVER] auto-enabled EDC integration (first successful discovery on ttyUSB0)");
        // Added between the other lines on purpose: payments are switched on before the
        // identification is traced.
        if (!paymentsOn)
            expected << enabledLine;
        expected << QStringLiteral("[DISCOVER] ttyUSB0 identified as BCA");
        const QStringList lines = Tillora::Test::signalTexts(trace);
        const QString missing = Tillora::Test::missingInOrder(lines, expected);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        // With payments already on, the line must be absent, so it marks a real change of the
        // setting.
        QCOMPARE(lines.contains(enabledLine), !paymentsOn);

        for (const QString &line :
             {QStringLiteral("EdcService::pollPorts — 2 port(s) available: ttyS0, ttyUSB0"),
              QStringLiteral("EdcService::pollPorts — new candidate port ttyUSB0, running auto-discovery"),
              QStringLiteral("EdcService: starting discovery probe on ttyUSB0 (candidate id=%1)").arg(tag),
              QStringLiteral("EdcService: identified ttyUSB0 as BCA (profile id=%1)").arg(tag)})
            QVERIFY2(logs.count(line) == 1, qPrintable(line + QStringLiteral("\n") + logs.text()));

        // A payment on a method naming the bank runs there, once.
        QCOMPARE(m_service->resolvedBankForPaymentMethod(QStringLiteral("BCA Debit")), QStringLiteral("BCA"));
        // Discovery alone makes the terminal count as connected; no payment or test has run yet.
        QVERIFY(m_service->isEdcConnectedForPaymentMethod(QStringLiteral("BCA Debit")));
        m_service->requestPaymentForMethod(QStringLiteral("BCA Debit"), 150000, false);
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 10000);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(completed.first().first().value<EcrLib::EcrTransactionResult>().edcProfileId, found.id);
        // The count guards against a repeated sale, and the total against a changed amount.
        QCOMPARE(bca->chargeCount(), 1);
        QCOMPARE(bca->chargedTotal(), 150000);
        QVERIFY(!Tillora::Test::signalTexts(trace).join(QLatin1Char('\n')).contains(QStringLiteral("[AUTO")));
        QVERIFY(onBoard->bytesReceived().isEmpty());
    }

    // Whatever the bank, the terminal keeps the speed it answered the probe at.
    void discoveredBankKeepsTheProbeSpeed_data()
    {
        QTest::addColumn<int>("bank");
        QTest::addColumn<QString>("tag");
        QTest::newRow("BNI") << int(Simulator::Bank::Bni) << "BNI";
        QTest::newRow("Mandiri") << int(Simulator::Bank::Mandiri) << "MANDIRI";
        // The expected tag differs from the simulated bank on purpose. The probe cannot tell BRI
        // from BSI, which is why a terminal discovered as BSI is refused payments in
        // discoveredBsiChargesNothing.
        QTest::newRow("BRI answers the family echo as BSI") << int(Simulator::Bank::Bri) << "BSI";
    }
    void discoveredBankKeepsTheProbeSpeed()
    {
        QFETCH(int, bank);
        QFETCH(QString, tag);
        Simulator *sim = startSim(Simulator::Bank(bank));
        QVERIFY(sim);
        startService({}, true);
        m_ports.plug(Acm0, sim->ptyPath());
        QSignalSpy status(m_service.get(), &EdcService::profileStatusChanged);

        QVERIFY(pollAndSettle());
        QCOMPARE(discovered().size(), 1);
        const EdcProfile found = discovered().first();
        QCOMPARE(found.bank, tag);
        QCOMPARE(found.name, discoveredName(tag, Acm0));
        // The same speed as for BCA: identifying another bank must not switch the profile to some
        // default speed of that bank.
        QCOMPARE(found.baud, 115200);
        QCOMPARE(statusLines(status).last(), statusLine(EdcService::Connected, tag));
    }

    // It may be a BRI terminal, which reads a charge's amount differently.
    void discoveredBsiChargesNothing()
    {
        Simulator *sim = startSim(Simulator::Bank::Bsi);
        QVERIFY(sim);
        TerminalSim::RequestScript codeOnly = TerminalSim::RequestScript::approve();
        codeOnly.fields = {"00"}; // an echo answered with the code alone, as BSI and BRI terminals may
        // Set as the default and not queued for one request, so that it covers the discovery probe
        // as well as the echo sent at the end.
        sim->setDefaultScript(codeOnly);
        startService({}, true);
        m_ports.plug(Usb0, sim->ptyPath());
        QVERIFY(pollAndSettle());
        QCOMPARE(discovered().size(), 1);
        const EdcProfile found = discovered().first();
        QCOMPARE(found.bank, QStringLiteral("BSI"));
        QSignalSpy completed(m_service.get(), &EdcService::paymentCompleted);
        QSignalSpy failed(m_service.get(), &EdcService::paymentFailed);

        const QString refusal =
            QStringLiteral("EDC bank not confirmed: set the bank of %1 in its profile").arg(found.name);
        // Card and QRIS requests are refused alike, so neither path can be used to charge an
        // unconfirmed bank.
        for (bool qris : {false, true}) {
            m_service->requestPaymentForMethod(QStringLiteral("BSI Debit"), 150000, qris);
            // Checked without waiting: the refusal is emitted inside the request call. The spy is
            // not cleared between rounds, so it holds one failure after the card request and two
            // after the QRIS one.
            QCOMPARE(failed.count(), qris ? 2 : 1);
            QCOMPARE(failed.last().at(0).toString(), found.id);
            QCOMPARE(failed.last().at(1).toString(), refusal);
        }
        QVERIFY(!m_service->hasUnresolvedPayment(found.id));

        m_service->testEdcProfile(found.id); // the echo still runs
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 10000);
        QCOMPARE(sim->chargeCount(), 0);
        // Covers the discovery probe too: no request the simulator recorded carries an amount.
        for (const auto &request : sim->requests())
            QCOMPARE(request.amount, qint64(0));
    }

    void candidatesProbedOneTickAtATime()
    {
        startService({}, true);
        // Plugged out of name order, so that the order of probing below comes from the service and
        // not from the order of plugging.
        for (const QString &name : {Usb1, OnBoard, Usb0, Acm0})
            m_ports.plug(name); // none of them opens
        Tillora::Test::LogCapture logs;
        QSignalSpy status(m_service.get(), &EdcService::profileStatusChanged);

        // In name order; a non-candidate before the probed port is passed over on the way.
        QSet<QString> probed;
        // The first poll takes ttyACM0. The second meets ttyS0, marks it without a probe and goes
        // on to ttyUSB0, so the set grows by two. The third takes ttyUSB1. A poll starts one probe
        // at most, and a skipped port does not use up its turn.
        for (const QString &name : {Acm0, Usb0, Usb1}) {
            status.clear();
            QVERIFY(pollAndSettle());
            probed << name;
            if (name == Usb0)
                probed << OnBoard;
            // The statuses were cleared at the top of the loop, so exactly these two belong to
            // this poll.
            QCOMPARE(statusLines(status),
                     (QStringList{statusLine(EdcService::Detecting, QString()),
                                  statusLine(EdcService::Disconnected,
                                             QStringLiteral("Auto-discovery: failed to open %1").arg(name))}));
            QCOMPARE(m_service->probedPorts(), probed);
            QVERIFY(discovered().isEmpty());
            QCOMPARE(logs.count(QStringLiteral("EdcService: discovery failed to open %1").arg(name)), 1);
        }
        status.clear();
        // Each port has been dealt with by now, so a further poll emits no status.
        QVERIFY(pollAndSettle());
        QCOMPARE(status.count(), 0);
        const QString listLine = QStringLiteral("EdcService::pollPorts — 4 port(s) available: ttyACM0, ttyS0, ttyUSB0, ttyUSB1");
        QCOMPARE(logs.count(listLine), 1); // written when the list changes only

        m_ports.unplugAll();
        // Polled twice to show that the empty list, too, is logged once. Ports that are gone also
        // leave probedPorts, which is what lets them be probed when they return.
        QVERIFY(pollAndSettle());
        QVERIFY(pollAndSettle());
        QCOMPARE(logs.count(QStringLiteral("EdcService::pollPorts — 0 port(s) available: ")), 1);
        QVERIFY(m_service->probedPorts().isEmpty());
        QCOMPARE(status.count(), 0);
    }

    void nonCandidateSkippedWithADebugLine()
    {
        // The skip line is written at debug level and would not appear at the default one; cleanup
        // puts the level back.
        Tillora::Utils::Logger::instance()->setLogLevel(Tillora::Utils::Logger::Debug);
        startService({}, true);
        m_ports.plug(OnBoard);
        Tillora::Test::LogCapture logs;
        QSignalSpy status(m_service.get(), &EdcService::profileStatusChanged);
        QVERIFY(pollAndSettle());
        // The second poll finds ttyS0 already in probedPorts, so the line is not repeated at each
        // tick.
        QVERIFY(pollAndSettle());
        QCOMPARE(logs.count(QStringLiteral("EdcService::pollPorts — skipping ttyS0: not a known EDC port pattern")), 1);
        QCOMPARE(status.count(), 0);
        QCOMPARE(m_service->probedPorts(), QSet<QString>{OnBoard});
    }

    // A port where discovery found nothing costs one probe per plugging in.
    void portWithoutTerminalProbedOncePerPlugging_data()
    {
        // Covers the two ways a probe ends empty: the port opens but stays silent, or it does not
        // open at all. Both must leave the same state and differ only in status detail and
        // warning.
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("warning");
        QTest::newRow("nothing answers") << true << "Auto-discovery: no bank responded on ttyUSB0"
                                         << "EdcService: no bank responded on ttyUSB0 — probe failed";
        QTest::newRow("port does not open") << false << "Auto-discovery: failed to open ttyUSB0"
                                            << "EdcService: discovery failed to open ttyUSB0";
    }
    void portWithoutTerminalProbedOncePerPlugging()
    {
        QFETCH(bool, opens);
        QFETCH(QString, detail);
        QFETCH(QString, warning);
        // Lives to the end of the test, so the port can be opened but nothing ever answers on it.
        Tillora::Test::PseudoTerminal idle;
        QVERIFY(idle.isOpen());
        Simulator *bca = startSim(Simulator::Bank::Bca);
        QVERIFY(bca);
        startService({}, false);
        m_ports.plug(Usb0, opens ? idle.slavePath() : QString());
        Tillora::Test::LogCapture logs;
        QSignalSpy status(m_service.get(), &EdcService::profileStatusChanged);

        QVERIFY(pollAndSettle());
        QCOMPARE(statusLines(status),
                 (QStringList{statusLine(EdcService::Detecting, QString()), statusLine(EdcService::Disconnected, detail)}));
        // Kept from the Detecting status, since the profile itself is gone once the probe has
        // failed; it is compared with the later discovery's id below.
        const QString droppedId = status.first().at(0).toString();
        QVERIFY(m_service->allProfiles().isEmpty());
        QVERIFY(!m_service->isEnabled());
        QCOMPARE(logs.count(warning), 1);

        QVERIFY(pollAndSettle());
        QVERIFY(pollAndSettle());
        // Still the Detecting and Disconnected of the first poll: a port that stays plugged in is
        // not tried again.
        QCOMPARE(status.count(), 2);
        QCOMPARE(m_service->probedPorts(), QSet<QString>{Usb0});

        // Unplugging clears the mark on the port, and this is what permits the new probe below. No
        // terminal was using the port, so no status is sent.
        m_ports.unplug(Usb0);
        QVERIFY(pollAndSettle());
        QCOMPARE(status.count(), 2); // nothing used it
        QVERIFY(m_service->probedPorts().isEmpty());

        m_ports.plug(Usb0, bca->ptyPath()); // back, now with a terminal on it
        QVERIFY(pollAndSettle());
        // Two statuses from the failed probe and two from the successful one.
        QCOMPARE(status.count(), 4);
        QCOMPARE(discovered().size(), 1);
        QVERIFY(discovered().first().id != droppedId);
        QCOMPARE(discovered().first().name, discoveredName(QStringLiteral("BCA"), Usb0));
        // Payments were off at the start and stayed off after the failed probe; only the discovery
        // that found a terminal turns them on.
        QVERIFY(m_service->isEnabled());
    }

    void discoveredProfileGoesWithItsPort()
    {
        Simulator *bca = startSim(Simulator::Bank::Bca);
        QVERIFY(bca);
        startService({}, true);
        m_ports.plug(Usb0, bca->ptyPath());
        QVERIFY(pollAndSettle());
        QCOMPARE(discovered().size(), 1);
        const QString id = discovered().first().id;
        QSignalSpy completed(m_service.get(), &EdcService::paymentCompleted);
        // The echo gives the profile a runtime, so that there is an open link for the unplugging
        // to take down.
        m_service->testEdcProfile(id);
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 10000);
        QVERIFY(m_service->hasRuntime(id));
        // Created after the echo, so that it records nothing but what the unplugging causes.
        QSignalSpy status(m_service.get(), &EdcService::profileStatusChanged);

        m_ports.unplug(Usb0);
        QVERIFY(pollAndSettle());
        QCOMPARE(statusLines(status, id), QStringList{statusLine(EdcService::Disconnected, QStringLiteral("EDC unplugged (ttyUSB0)"))});
        QVERIFY(m_service->allProfiles().isEmpty());
        QVERIFY(!m_service->hasRuntime(id));
        // With no configured profile and the discovered one gone, routing must not hand out the
        // old terminal.
        QVERIFY(!m_service->resolveProfileForPaymentMethod(QStringLiteral("BCA Debit")).isUsable());

        m_ports.plug(Usb0, bca->ptyPath());
        QVERIFY(pollAndSettle());
        QCOMPARE(discovered().size(), 1);
        // The replugged terminal is a new profile under the same name, so an id kept from before
        // the unplugging no longer leads to it.
        QVERIFY(discovered().first().id != id);
        QCOMPARE(discovered().first().name, discoveredName(QStringLiteral("BCA"), Usb0));
    }

    // A configured serial terminal's port is watched, never probed, and
    // never connected by the poll.
    void configuredPortPluggedAndUnplugged_data()
    {
        // The first row guards against announcing a terminal that was simply there at start; the
        // second expects the announcement when the port appears later.
        QTest::addColumn<bool>("presentAtStart");
        QTest::newRow("present at start: no status at the first poll") << true;
        QTest::newRow("plugged in later") << false;
    }
    void configuredPortPluggedAndUnplugged()
    {
        QFETCH(bool, presentAtStart);
        Simulator *bca = startSim(Simulator::Bank::Bca);
        QVERIFY(bca);
        if (presentAtStart)
            m_ports.plug(Usb0, bca->ptyPath());
        startService({serialProfile(ConfiguredId, QStringLiteral("BCA"), Usb0)}, true);
        QSignalSpy status(m_service.get(), &EdcService::profileStatusChanged);
        const QString detected = statusLine(EdcService::Disconnected,
                                            QStringLiteral("EDC detected on ttyUSB0 — ready to connect"));

        // Silent in both rows: the port is either already known from the start or not there yet.
        QVERIFY(pollAndSettle());
        QCOMPARE(status.count(), 0);
        if (!presentAtStart) {
            m_ports.plug(Usb0, bca->ptyPath());
            QVERIFY(pollAndSettle());
            QCOMPARE(statusLines(status), QStringList{detected});
            // Detection only announces the terminal. The runtime comes with the first request, and
            // no byte goes out before that.
            QVERIFY(!m_service->hasRuntime(ConfiguredId));
            QVERIFY(bca->bytesReceived().isEmpty());
            status.clear();
        }

        QSignalSpy completed(m_service.get(), &EdcService::paymentCompleted);
        m_service->testEdcProfile(ConfiguredId);
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 10000);
        QVERIFY(m_service->hasRuntime(ConfiguredId));
        status.clear();

        m_ports.unplug(Usb0);
        QVERIFY(pollAndSettle());
        QCOMPARE(statusLines(status),
                 QStringList{statusLine(EdcService::Disconnected, QStringLiteral("EDC unplugged (ttyUSB0)"))});
        QVERIFY(!m_service->hasRuntime(ConfiguredId));

        // Drops what the echo above sent, so that the empty check below speaks only for the time
        // after replugging.
        bca->clearRecords();
        m_ports.plug(Usb0, bca->ptyPath());
        QVERIFY(pollAndSettle());
        QVERIFY(pollAndSettle());
        // The spy still holds the unplug status checked above, so it is skipped. One announcement
        // must remain although two polls ran.
        QCOMPARE(statusLines(status).mid(1), QStringList{detected});
        QVERIFY(!m_service->hasRuntime(ConfiguredId));
        QVERIFY(bca->bytesReceived().isEmpty());
        // A configured port is tracked apart from discovery and never enters this set, not even as
        // skipped.
        QVERIFY(m_service->probedPorts().isEmpty());
        QCOMPARE(m_service->allProfiles().size(), 1);
    }

    // Pulled out while a sale waits for its answer: the sale still reports.
    void unplugDuringASaleWaitsForItsOutcome()
    {
        Simulator *bca = startSim(Simulator::Bank::Bca);
        QVERIFY(bca);
        m_ports.plug(Usb0, bca->ptyPath());
        startService({serialProfile(ConfiguredId, QStringLiteral("BCA"), Usb0)}, true);
        // The scripted answer takes 3000, as long as the second limit startService sets, so that
        // limit is raised to 10000 to keep the sale from timing out.
        m_service->setTimeouts(1000, 10000);
        bca->queueScript(TerminalSim::RequestScript::approve(3000));
        QSignalSpy completed(m_service.get(), &EdcService::paymentCompleted);
        QSignalSpy failed(m_service.get(), &EdcService::paymentFailed);
        m_service->requestPaymentWithProfile(ConfiguredId, 25000, false);
        // A frame at the simulator proves the sale has left the service; unplugging earlier would
        // test a sale that was never sent.
        QTRY_VERIFY_WITH_TIMEOUT(!bca->framesReceived().isEmpty(), 5000);
        QCOMPARE(completed.count() + failed.count(), 0); // still waiting for the answer

        // Takes the port off the list while the pseudo-terminal stays up, so the terminal's answer
        // can still get through.
        m_ports.unplug(Usb0);
        QVERIFY(pollAndSettle());
        // Waits for either outcome, so that a failure ends the wait at once; the next check then
        // demands a completion.
        QTRY_COMPARE_WITH_TIMEOUT(completed.count() + failed.count(), 1, 10000);
        QCOMPARE(completed.count(), 1);
        QVERIFY(!m_service->hasRuntime(ConfiguredId));
        m_ports.plug(Usb0, bca->ptyPath());
        QVERIFY(pollAndSettle());
        // The next request comes on a later turn of the event loop, once the
        // old link is closed (it goes after the signal that reported).
        QMetaObject::invokeMethod(
            m_service.get(), [this] { m_service->testEdcProfile(ConfiguredId); }, Qt::QueuedConnection);
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 2, 10000); // not refused as busy
        QCOMPARE(failed.count(), 0);
        // The sale was charged once; neither the unplugging nor the echo after replugging made the
        // service send it again.
        QCOMPARE(bca->chargeCount(), 1);
    }

    // Probe frames would print on a receipt printer or show on the pole display.
    void portsOfOtherDevicesNeverProbed_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("probed");
        // A printer setting names a port only behind "Serial:", while the pole display setting
        // holds the port itself. Spaces around the name and a leading /dev/ make no difference, so
        // "Serial: /dev/ttyUSB0" reserves ttyUSB0.
        QTest::newRow("receipt printer") << Keys::SETTINGS_PRINTER_NAME << "Serial: ttyUSB0" << false;
        QTest::newRow("cashier printer, spaces around the port")
            << Keys::SETTINGS_CASHIER_PRINTER << "Serial:   ttyUSB0  " << false;
        QTest::newRow("printer by device path") << Keys::SETTINGS_PRINTER_NAME << "Serial: /dev/ttyUSB0" << false;
        QTest::newRow("pole display") << Keys::SETTINGS_CUSTOMER_DISPLAY_DEVICE << "ttyUSB0" << false;
        QTest::newRow("pole display by device path")
            << Keys::SETTINGS_CUSTOMER_DISPLAY_DEVICE << "/dev/ttyUSB0" << false;
        QTest::newRow("printer on another port") << Keys::SETTINGS_PRINTER_NAME << "Serial: ttyUSB1" << true;
        QTest::newRow("USB printer") << Keys::SETTINGS_PRINTER_NAME << "USB: TM-T82 (0x04b8:0x0202)" << true;
        // The same text as the port but without "Serial:", so it is a queue name and reserves
        // nothing.
        QTest::newRow("print queue named like the port") << Keys::SETTINGS_PRINTER_NAME << "ttyUSB0" << true;
    }
    void portsOfOtherDevicesNeverProbed()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, probed);
        Simulator *device = startSim(Simulator::Bank::Bca); // would answer a probe
        QVERIFY(device);
        startService({}, true, {{key, value}});
        m_ports.plug(Usb0, device->ptyPath());
        Tillora::Test::LogCapture logs;
        QSignalSpy status(m_service.get(), &EdcService::profileStatusChanged);

        QVERIFY(pollAndSettle());
        QVERIFY(pollAndSettle());
        // Holds in both cases: a reserved port is marked as dealt with just like a probed one,
        // which also keeps the skip line below to a single entry over two polls.
        QCOMPARE(m_service->probedPorts(), QSet<QString>{Usb0});
        QCOMPARE(discovered().size(), probed ? 1 : 0);
        QCOMPARE(status.count(), probed ? 2 : 0);
        // The decisive check: a reserved device must not receive a single byte.
        QCOMPARE(device->bytesReceived().isEmpty(), !probed);
        QCOMPARE(logs.count(QStringLiteral("EdcService::pollPorts — skipping ttyUSB0: set up as the receipt printer "
                                           "or the customer display")),
                 probed ? 0 : 1);
    }

    void tickDuringAPollDoesNothing()
    {
        startService({}, true);
        m_ports.plug(Usb0);
        m_ports.plug(Usb1);
        // The value -1 means the handler has not run yet. listingsBefore also serves as its guard,
        // so the handler polls once and cannot call itself again through a further Detecting
        // status.
        int listingsInside = -1;
        int listingsBefore = -1;
        connect(m_service.get(), &EdcService::profileStatusChanged, this,
                [this, &listingsInside, &listingsBefore](const QString &, EdcService::Status status) {
                    if (status != EdcService::Detecting || listingsBefore >= 0)
                        return;
                    // The handler runs inside the emitting call, so this poll is nested in the
                    // outer one. An unchanged listing count shows that it returned before even
                    // looking at the ports.
                    listingsBefore = m_ports.listings();
                    m_service->pollPorts(); // as a timer tick during the poll would
                    listingsInside = m_ports.listings();
                });
        QSignalSpy status(m_service.get(), &EdcService::profileStatusChanged);

        QVERIFY(pollAndSettle());
        QCOMPARE(listingsInside, listingsBefore);
        QCOMPARE(status.count(), 2); // one probe, not two
        QCOMPARE(m_service->probedPorts(), QSet<QString>{Usb0});
        m_service->pollPorts(); // the next tick takes the other port
        // Checked without waiting for the probe: a port is marked when its probe starts, not when
        // it ends.
        QCOMPARE(m_service->probedPorts(), (QSet<QString>{Usb0, Usb1}));
    }

    // Nothing answers on the port, so the probe takes seconds: it runs on its
    // own thread while this one keeps taking events, and a service that goes
    // meanwhile cuts the probe short instead of sitting it out.
    void silentPortProbedWithoutHoldingTheScreen()
    {
        Tillora::Test::PseudoTerminal idle;
        QVERIFY(idle.isOpen());
        startService({}, true);
        m_ports.plug(Usb0, idle.slavePath());
        QSignalSpy trace(m_service.get(), &EdcService::protocolLog);
        // Measures how long this thread's event loop is held up while the probe works on its own
        // thread.
        Tillora::Test::GuiStallProbe probe;

        m_service->pollPorts();
        // Past the first probe's whole wait for an answer.
        QTRY_VERIFY_WITH_TIMEOUT(Tillora::Test::signalTexts(trace).join(QLatin1Char('\n')).contains(
                                     QStringLiteral("probing MANDIRI/BSI")),
                                 15000);
        // Generous for a loaded sanitized build; the benchmark holds the real bound.
        QVERIFY2(probe.longestStallMs() < 250, qPrintable(QString::number(probe.longestStallMs())));
        // Makes sure the probe is still running, since otherwise the timing below would measure
        // the end of an idle service.
        QVERIFY(m_service->isDetecting());

        QElapsedTimer clock;
        clock.start();
        // Destroyed here instead of in cleanup so that the time can be taken. Destruction has to
        // stop the worker thread, and the limit of one second shows it does not wait for the
        // remaining banks to be tried.
        m_service.reset();
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    }

    // A configured profile without a bank ends the configured walk of routing;
    // discovered terminals are still found.
    void configuredProfileWithoutBankHidesOnlyConfiguredOnes()
    {
        EdcProfile noBank;
        noBank.id = QStringLiteral("55555555-5555-4555-8555-555555555555");
        noBank.name = QStringLiteral("EDC tanpa bank");
        noBank.connection = QStringLiteral("tcp");
        noBank.tcp_host = QStringLiteral("127.0.0.1");
        noBank.tcp_port = 9;
        // A copy that differs only in id, name and bank, so nothing but the profile before it can
        // keep it from being chosen.
        EdcProfile bni = noBank;
        bni.id = ConfiguredId;
        bni.name = QStringLiteral("EDC BNI");
        bni.bank = QStringLiteral("BNI");
        Simulator *sim = startSim(Simulator::Bank::Bni);
        QVERIFY(sim);
        // The order matters: the profile without a bank comes first and stops the walk before the
        // BNI profile is reached.
        startService({noBank, bni}, true);
        const QString method = QStringLiteral("BNI Debit");
        QVERIFY(!m_service->resolveProfileForPaymentMethod(method).isUsable());

        m_ports.plug(Usb0, sim->ptyPath());
        QVERIFY(pollAndSettle());
        QCOMPARE(discovered().size(), 1);
        const EdcProfile found = m_service->resolveProfileForPaymentMethod(method);
        // The configured BNI profile is still passed over, so the match must be the discovered
        // terminal.
        QCOMPARE(found.id, discovered().first().id);
        QCOMPARE(found.name, discoveredName(QStringLiteral("BNI"), Usb0));
        QCOMPARE(m_service->resolvedBankForPaymentMethod(method), QStringLiteral("BNI"));
    }
};

// Runs on a core application, so the tests need no display. The moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestEdcServiceDiscovery)
#include "tst_edcservicediscovery.moc"
