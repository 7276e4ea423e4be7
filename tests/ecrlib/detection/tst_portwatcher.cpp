/*
 * Tests the watcher that reports serial ports coming and going, then the connector that uses such
 * reports to start a bank probe. The system's port list is replaced by a member list that the
 * tests change at will, read afresh on each poll. Watcher tests mostly call tick() by hand, so no
 * timing is involved, while connector tests run the event loop and compare a recorded list of
 * signals. A resolver maps the port name to a simulator, an idle line or a path that does not
 * exist, which selects the outcome.
 */
#include "ecrlib/detection/autoconnector.h"
#include "ecrlib/detection/portwatcher.h"
#include "support/pseudoterminal.h"
#include "terminal-sim/simulator.h"

#include <QtTest>

using EcrLib::Detection::AutoConnector;
using EcrLib::Detection::PortWatcher;
using TerminalSim::Simulator;

namespace {

const QString Usb0 = QStringLiteral("ttyUSB0");
const QString Usb1 = QStringLiteral("ttyUSB1");

// Every signal of an auto-connector, in the order emitted.
void recordSignals(AutoConnector &connector, QStringList *events)
{
    QObject::connect(&connector, &AutoConnector::portAppeared, &connector,
                     [events](const QString &port) { events->append(QStringLiteral("appeared ") + port); });
    QObject::connect(&connector, &AutoConnector::portDisappeared, &connector,
                     [events](const QString &port) { events->append(QStringLiteral("disappeared ") + port); });
    QObject::connect(&connector, &AutoConnector::bankDetected, &connector,
                     [events](const QString &port, const QString &bank) {
                         events->append(QStringLiteral("bank %1 %2").arg(port, bank));
                     });
    QObject::connect(&connector, &AutoConnector::probeFailed, &connector,
                     [events](const QString &port, const QString &message) {
                         events->append(QStringLiteral("failed %1: %2").arg(port, message));
                     });
    QObject::connect(&connector, &AutoConnector::log, &connector,
                     [events](const QString &message) { events->append(QStringLiteral("log ") + message); });
}

} // namespace

// QtTest runs all slots on one object, so the port list keeps its value from the slot before. Each
// slot sets it before calling start(), and a new one must do the same.
class TestPortWatcher : public QObject
{
    Q_OBJECT
private slots:
    void watchedPortAppearsAndDisappears();
    void presentPortReportedOnceAfterTheCall_data();
    void presentPortReportedOnceAfterTheCall();
    void portBetweenTwoTicksNeverReported();
    void pollsOnItsTimer();

    void connectorIdentifiesMandiri();
    void connectorCannotOpenThePort();
    void connectorFindsNoBank();
    void connectorSetPort();

private:
    QStringList m_present;
};

void TestPortWatcher::watchedPortAppearsAndDisappears()
{
    PortWatcher watcher;
    // The lambda reads the member when called, not now, so later assignments act like plugging and
    // unplugging a port.
    watcher.setPortLister([this] { return m_present; });
    m_present = {QStringLiteral("ttyS0")};
    watcher.start();
    watcher.watchPort(Usb0);
    QSignalSpy appeared(&watcher, &PortWatcher::portAppeared);
    QSignalSpy disappeared(&watcher, &PortWatcher::portDisappeared);

    // The event loop does not run in this test, so the timer cannot fire and each tick() is
    // exactly one poll.
    watcher.tick();
    QCOMPARE(appeared.count(), 0);
    m_present = {QStringLiteral("ttyS0"), Usb0, Usb1}; // ttyUSB1 is not watched
    watcher.tick();
    QCOMPARE(appeared.count(), 1);
    QCOMPARE(appeared.at(0).at(0).toString(), Usb0);
    QVERIFY(watcher.isPortAvailable(Usb0));
    // The port is still there: a poll reports a change, not a state, so the count stays at 1.
    watcher.tick();
    QCOMPARE(appeared.count(), 1);

    m_present = {QStringLiteral("ttyS0")};
    watcher.tick();
    QCOMPARE(disappeared.count(), 1);
    QCOMPARE(disappeared.at(0).at(0).toString(), Usb0);
    QVERIFY(!watcher.isPortAvailable(Usb0));
    QCOMPARE(appeared.count(), 1);
}

void TestPortWatcher::presentPortReportedOnceAfterTheCall_data()
{
    QTest::addColumn<bool>("stopWatching");
    QTest::addColumn<int>("reports");
    QTest::newRow("watched: once, from the event loop") << false << 1;
    // stopWatching() must also cancel the report that watchPort() has already scheduled, otherwise
    // a caller would hear about a port it has given up.
    QTest::newRow("stopWatching before the event loop runs: never") << true << 0;
}

void TestPortWatcher::presentPortReportedOnceAfterTheCall()
{
    QFETCH(bool, stopWatching);
    QFETCH(int, reports);
    PortWatcher watcher;
    watcher.setPortLister([this] { return m_present; });
    m_present = {Usb0};
    watcher.start();
    // The spy is created before watchPort(), so a signal sent from inside that call would be
    // caught by the check that follows.
    QSignalSpy appeared(&watcher, &PortWatcher::portAppeared);
    watcher.watchPort(Usb0);
    QCOMPARE(appeared.count(), 0); // not inside the call
    if (stopWatching)
        watcher.stopWatching(Usb0);
    watcher.tick(); // already present at start: a poll does not report it
    // Delivers the scheduled report. The later poll and second round of events show that it is not
    // repeated.
    QCoreApplication::processEvents();
    QCOMPARE(appeared.count(), reports);
    watcher.tick();
    QCoreApplication::processEvents();
    QCOMPARE(appeared.count(), reports);
}

void TestPortWatcher::portBetweenTwoTicksNeverReported()
{
    PortWatcher watcher;
    watcher.setPortLister([this] { return m_present; });
    m_present = {};
    watcher.start();
    watcher.watchPort(Usb0);
    QSignalSpy appeared(&watcher, &PortWatcher::portAppeared);
    QSignalSpy disappeared(&watcher, &PortWatcher::portDisappeared);
    watcher.tick();
    // No poll sees this value, since the next line replaces it. A poll compares only what it finds
    // with what the one before found.
    m_present = {Usb0}; // plugged and pulled while no poll ran
    m_present = {};
    watcher.tick();
    QCoreApplication::processEvents();
    QCOMPARE(appeared.count(), 0);
    QCOMPARE(disappeared.count(), 0);
}

void TestPortWatcher::pollsOnItsTimer()
{
    PortWatcher watcher;
    QCOMPARE(watcher.pollIntervalMs(), 2000);
    watcher.setPortLister([this] { return m_present; });
    watcher.setPollIntervalMs(20);
    m_present = {};
    watcher.start();
    watcher.watchPort(Usb0);
    QSignalSpy appeared(&watcher, &PortWatcher::portAppeared);
    // Set after watchPort(), so the port was absent when watching began and only a poll from the
    // timer can report it.
    m_present = {Usb0};
    // Runs the event loop until the signal arrives or the spy's default limit of five seconds
    // passes.
    QVERIFY(appeared.wait());
    watcher.stop();
    QVERIFY(!watcher.isRunning());
}

void TestPortWatcher::connectorIdentifiesMandiri()
{
    Simulator sim(Simulator::Bank::Mandiri);
    QVERIFY(sim.start(Simulator::Link::Pty));

    AutoConnector connector;
    QStringList events;
    recordSignals(connector, &events);
    connector.setPortLister([this] { return m_present; });
    // Only opening the device uses the resolved path; configuration and signals keep the name
    // ttyUSB0, as the comparisons below show.
    connector.setPortResolver([&sim](const QString &name) { return name == Usb0 ? sim.ptyPath() : name; });
    connector.setWatchIntervalMs(20);
    connector.setProbeTimeoutMs(1500);
    connector.setPort(Usb0);
    QCOMPARE(connector.ecrConfig().portName, Usb0);
    m_present = {Usb0};
    connector.start(); // present already: reported once the event loop runs
    // The limit is generous because the BCA probe has to time out at 1500 ms before the
    // MANDIRI/BSI probe gets its turn.
    QTRY_VERIFY_WITH_TIMEOUT(events.contains(QStringLiteral("bank ttyUSB0 MANDIRI")), 15000);

    const qsizetype bank = events.indexOf(QStringLiteral("bank ttyUSB0 MANDIRI"));
    QCOMPARE(events.mid(0, 4), (QStringList{QStringLiteral("appeared ttyUSB0"),
                                            QStringLiteral("log port ttyUSB0 appeared \u2014 starting bank probe"),
                                            QStringLiteral("log probing BCA\u2026"),
                                            QStringLiteral("log probing MANDIRI/BSI\u2026")}));
    // The events from index 4 up to the bank signal are the trace, one log signal per line. They
    // come after both progress messages, and the failed BCA probe leaves none.
    const QStringList trace = events.mid(4, bank - 4);
    QVERIFY(!trace.isEmpty());
    for (const QString &line : trace)
        QVERIFY2(line.startsWith(QLatin1String("log   MANDIRI: ")), qPrintable(line));
    // value() gives an empty string past the end of the list, so a missing entry fails the
    // comparison instead of reading out of range.
    QCOMPARE(events.value(bank + 1), QStringLiteral("log bank identified on ttyUSB0: MANDIRI"));
    QCOMPARE(connector.lastBank(), QStringLiteral("MANDIRI"));

    events.clear();
    // Unplugging is noticed by the next poll, 20 ms apart here. It also clears the remembered
    // bank, so an old result does not survive the port.
    m_present = {};
    QTRY_COMPARE(events, (QStringList{QStringLiteral("disappeared ttyUSB0"),
                                      QStringLiteral("log port ttyUSB0 disappeared")}));
    QVERIFY(connector.lastBank().isEmpty());
}

void TestPortWatcher::connectorCannotOpenThePort()
{
    AutoConnector connector;
    QStringList events;
    recordSignals(connector, &events);
    connector.setPortLister([this] { return m_present; });
    // The path cannot be opened, so the run ends before any probe: no progress messages appear,
    // and the failure names the port rather than this path.
    connector.setPortResolver([](const QString &) { return QStringLiteral("/nonexistent/ttyUSB0"); });
    connector.setPort(Usb0);
    m_present = {Usb0};
    connector.start();
    QTRY_COMPARE(events, (QStringList{QStringLiteral("appeared ttyUSB0"),
                                      QStringLiteral("log port ttyUSB0 appeared \u2014 starting bank probe"),
                                      QStringLiteral("failed ttyUSB0: failed to open ttyUSB0")}));
    QVERIFY(connector.lastBank().isEmpty());
}

void TestPortWatcher::connectorFindsNoBank()
{
    Tillora::Test::PseudoTerminal idle; // a port with no terminal on it
    QVERIFY(idle.isOpen());
    AutoConnector connector;
    QStringList events;
    recordSignals(connector, &events);
    connector.setPortLister([this] { return m_present; });
    connector.setPortResolver([&idle](const QString &) { return idle.slavePath(); });
    // All three probes must time out here, so a short limit keeps the test quick.
    connector.setProbeTimeoutMs(400);
    connector.setPort(Usb0);
    m_present = {Usb0};
    connector.start();
    // Waits for the last signal of the run, so the count that follows is taken from a finished
    // list.
    QTRY_VERIFY_WITH_TIMEOUT(events.contains(QStringLiteral("log no bank identified on ttyUSB0")), 15000);
    // Two for the appearance, three for the probes, then the failure at index 5 and the closing
    // log at 6.
    QCOMPARE(events.size(), 7);
    // Here the whole trace arrives as one multi-line message in the failure signal, from the first
    // BCA line to the final BNI newline, not as separate log signals.
    QVERIFY(events.at(5).startsWith(QLatin1String("failed ttyUSB0:   BCA: ")));
    QVERIFY(events.at(5).endsWith(QLatin1String("  BNI: no response\n")));
    QCOMPARE(events.at(6), QStringLiteral("log no bank identified on ttyUSB0"));
}

void TestPortWatcher::connectorSetPort()
{
    AutoConnector connector;
    QStringList events;
    recordSignals(connector, &events);
    connector.setPortLister([this] { return m_present; });
    connector.setPortResolver([](const QString &) { return QStringLiteral("/nonexistent/port"); });
    m_present = {};
    connector.setWatchIntervalMs(20);
    connector.start();
    connector.setPort(Usb0);
    connector.setPort(Usb0); // the same name: nothing changes
    connector.setPort(QString()); // watches nothing now
    QCOMPARE(connector.ecrConfig().portName, QString());
    // ttyUSB0 is present from here on but no longer watched, so it must not show up in any signal.
    m_present = {Usb0};
    EcrLib::EcrConfig other;
    other.portName = QStringLiteral("elsewhere");
    other.baudRate = 9600;
    // Replaces the whole configuration, port name included; setPort() afterwards overrides that
    // name again.
    connector.setEcrConfig(other);
    QCOMPARE(connector.ecrConfig().baudRate, 9600);
    QCOMPARE(connector.ecrConfig().portName, QStringLiteral("elsewhere"));
    connector.setPort(Usb1);
    QCOMPARE(connector.ecrConfig().portName, Usb1);
    // ttyUSB1 was absent when setPort() named it, so its report has to come from a poll.
    m_present = {Usb0, Usb1};
    // The list is empty at first, and value(0) then gives an empty string, which makes the retry
    // safe. Being first also shows that the earlier port changes sent nothing.
    QTRY_COMPARE(events.value(0), QStringLiteral("appeared ttyUSB1"));
    QVERIFY(!events.join(QLatin1Char(' ')).contains(QLatin1String("ttyUSB0")));
}

QTEST_GUILESS_MAIN(TestPortWatcher)
#include "tst_portwatcher.moc"
