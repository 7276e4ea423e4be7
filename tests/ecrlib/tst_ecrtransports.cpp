#include "ecrlib/serialtransport.h"
#include "ecrlib/tcptransport.h"
#include "support/closedport.h"
#include "support/terminallink.h"
#include "terminal-sim/simulator.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using EcrLib::EcrConfig;
using EcrLib::IEcrTransport;
using TerminalSim::Simulator;
using Pieces = QList<QPair<int, QByteArray>>;

namespace {

// A transport opened on a running simulator's link (used as a plain byte peer).
std::unique_ptr<IEcrTransport> openOn(Simulator &sim, Simulator::Link link, EcrConfig *used = nullptr)
{
    const EcrConfig config = Tillora::Test::terminalConfig(sim, link);
    std::unique_ptr<IEcrTransport> transport = Tillora::Test::transportFor(link);
    if (used)
        *used = config;
    if (!transport->open(config))
        return nullptr;
    return transport;
}

// A simulator on the link with a transport open on it.
struct Peer
{
    Simulator sim{Simulator::Bank::Bca};
    std::unique_ptr<IEcrTransport> transport;
    bool start(Simulator::Link link)
    {
        if (sim.start(link))
            transport = openOn(sim, link);
        return transport != nullptr;
    }
};

} // namespace

class TestEcrTransports : public QObject
{
    Q_OBJECT
private slots:
    void reads_data();
    void reads();
    void burstEndsAfterQuietGap_data() { reads_data(); }
    void burstEndsAfterQuietGap();
    void burstIsBounded_data() { reads_data(); }
    void burstIsBounded();
    void writesReachTheTerminal_data() { reads_data(); }
    void writesReachTheTerminal();
    void closedLinks_data();
    void closedLinks();
    void failedOpens();
    void serialReopens();
};

void TestEcrTransports::reads_data()
{
    QTest::addColumn<Simulator::Link>("link");
    QTest::newRow("tcp") << Simulator::Link::Tcp;
    QTest::newRow("pseudo-terminal") << Simulator::Link::Pty;
}

void TestEcrTransports::reads()
{
    QFETCH(Simulator::Link, link);
    Peer peer;
    QVERIFY(peer.start(link));
    Simulator &sim = peer.sim;
    IEcrTransport *transport = peer.transport.get();

    QElapsedTimer clock;
    clock.start();
    QVERIFY(transport->readRaw(0).isEmpty());
    QVERIFY(transport->readByte(0).isEmpty());
    QVERIFY(clock.elapsed() < 300);

    sim.sendRaw({{0, "abc"}});
    QCOMPARE(transport->readByte(2000), QByteArray("a"));
    clock.restart();
    QCOMPARE(transport->readByte(2000), QByteArray("b"));
    QCOMPARE(transport->readByte(0), QByteArray("c"));
    QVERIFY(clock.elapsed() < 400);
    QVERIFY(transport->readByte(100).isEmpty());
}

void TestEcrTransports::burstEndsAfterQuietGap()
{
    QFETCH(Simulator::Link, link);
    Peer peer;
    QVERIFY(peer.start(link));
    Simulator &sim = peer.sim;
    IEcrTransport *transport = peer.transport.get();

    // Bytes a few ms apart are one burst (well inside the 50 ms gap, so a
    // busy machine does not split it); the 300 ms pause ends it.
    sim.sendRaw({{0, "a"}, {5, "b"}, {5, "c"}, {5, "d"}, {300, "e"}});
    QCOMPARE(transport->readRaw(2000), QByteArray("abcd"));
    QCOMPARE(transport->readRaw(2000), QByteArray("e"));
}

void TestEcrTransports::burstIsBounded()
{
    QFETCH(Simulator::Link, link);
    Peer peer;
    QVERIFY(peer.start(link));
    Simulator &sim = peer.sim;
    IEcrTransport *transport = peer.transport.get();

    // A line that never falls quiet: a byte every 10 ms for 4 s.
    Pieces chatter;
    for (int i = 0; i < 400; ++i)
        chatter.append({i == 0 ? 0 : 10, QByteArray(1, char('a' + i % 26))});
    sim.sendRaw(chatter);
    QVERIFY(!transport->readByte(2000).isEmpty());
    QElapsedTimer clock;
    clock.start();
    const QByteArray burst = transport->readRaw(200);
    const qint64 took = clock.elapsed();
    QVERIFY2(took >= 1100 && took < 2500, qPrintable(QString::number(took)));
    QVERIFY(!burst.isEmpty());
    // Nothing is lost: the bytes keep coming in order after the cut.
    const QByteArray next = transport->readByte(1000);
    QCOMPARE(next.size(), 1);
    QCOMPARE(next[0], char('a' + (burst.size() + 1) % 26));
}

void TestEcrTransports::writesReachTheTerminal()
{
    QFETCH(Simulator::Link, link);
    Peer peer;
    QVERIFY(peer.start(link));
    Simulator &sim = peer.sim;
    IEcrTransport *transport = peer.transport.get();
    QSignalSpy errors(transport, &IEcrTransport::errorOccurred);
    const QByteArray bytes = QByteArray("\x06\x15\x00\xff", 4) + QByteArray(5000, 'x');
    QVERIFY(transport->sendRaw(bytes));
    QTRY_COMPARE(sim.bytesReceived(), bytes);
    QCOMPARE(errors.size(), 0);
    // resetLine/setBaudRate leave a working link working.
    QVERIFY(transport->resetLine());
    QVERIFY(transport->sendRaw("z"));
    QTRY_COMPARE(sim.bytesReceived(), bytes + "z");
}

void TestEcrTransports::closedLinks_data()
{
    QTest::addColumn<bool>("serial");
    QTest::addColumn<QString>("error");
    QTest::newRow("serial") << true << "Serial port not open";
    QTest::newRow("tcp") << false << "TCP socket not connected";
}

void TestEcrTransports::closedLinks()
{
    QFETCH(bool, serial);
    QFETCH(QString, error);
    std::unique_ptr<IEcrTransport> transport =
        Tillora::Test::transportFor(serial ? Simulator::Link::Pty : Simulator::Link::Tcp);
    QSignalSpy errors(transport.get(), &IEcrTransport::errorOccurred);
    QVERIFY(!transport->isOpen());
    QVERIFY(!transport->sendRaw("x"));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), error);
    QVERIFY(transport->readRaw(10).isEmpty());
    QVERIFY(transport->readByte(10).isEmpty());
    // Never opened: nothing to reset or re-speed.
    QVERIFY(!transport->resetLine());
    QVERIFY(!transport->setBaudRate(9600));
    transport->close();
}

void TestEcrTransports::failedOpens()
{
    EcrLib::SerialTransport serial;
    QSignalSpy serialErrors(&serial, &IEcrTransport::errorOccurred);
    EcrConfig config;
    config.portName = QStringLiteral("/dev/ttyNoSuchPort9");
    QVERIFY(!serial.open(config));
    QVERIFY(!serial.isOpen());
    QCOMPARE(serialErrors.size(), 1);
    QVERIFY(serialErrors.at(0).at(0).toString().startsWith(QStringLiteral("Failed to open serial port /dev/ttyNoSuchPort9: ")));

    EcrLib::TcpTransport tcp;
    QSignalSpy tcpErrors(&tcp, &IEcrTransport::errorOccurred);
    EcrConfig tcpConfig;
    tcpConfig.tcpHost = QStringLiteral("127.0.0.1");
    tcpConfig.tcpPort = Tillora::Test::closedLoopbackPort();
    QVERIFY(!tcp.open(tcpConfig));
    QVERIFY(!tcp.isOpen());
    QCOMPARE(tcpErrors.size(), 1);
    QVERIFY(tcpErrors.at(0).at(0).toString().startsWith(
        QStringLiteral("Failed to connect to 127.0.0.1:%1: ").arg(tcpConfig.tcpPort)));
}

void TestEcrTransports::serialReopens()
{
    Simulator sim(Simulator::Bank::Bca);
    QVERIFY(sim.start(Simulator::Link::Pty));
    EcrConfig config;
    auto transport = openOn(sim, Simulator::Link::Pty, &config);
    QVERIFY(transport);

    // The same speed on an open port: nothing happens.
    QVERIFY(transport->setBaudRate(115200));
    QVERIFY(transport->isOpen());
    // Closed and opened again (the terminal end stays usable), also at another speed.
    transport->close();
    QVERIFY(!transport->isOpen());
    QVERIFY(transport->open(config));
    QVERIFY(transport->setBaudRate(9600));
    QVERIFY(transport->isOpen());
    sim.sendRaw({{0, "ok"}});
    QCOMPARE(transport->readRaw(2000), QByteArray("ok"));
    QVERIFY(transport->sendRaw("hi"));
    QTRY_COMPARE(sim.bytesReceived(), QByteArray("hi"));

    // A failed reopen leaves the port closed.
    EcrConfig broken = config;
    broken.portName = QStringLiteral("/dev/ttyNoSuchPort9");
    QVERIFY(!transport->open(broken));
    QVERIFY(!transport->isOpen());
}

QTEST_GUILESS_MAIN(TestEcrTransports)
#include "tst_ecrtransports.moc"
