/*
 * Starts the terminal simulator as a separate program and runs sales against it with the client
 * classes of the ECR library. A serving test lets the program choose its address, reads that
 * address from stderr, connects a client, makes one sale and compares both the client's result and
 * the line the program logs. The stderr text gathers in one buffer per test, which is searched at
 * the end for the full card number, since only the masked form may appear. Another test checks
 * that bad options make the program exit with an error.
 */
#include "ecrlib/bca/bcatransaction.h"
#include "ecrlib/bni/bnitransaction.h"
#include "ecrlib/bri/briwirelessclient.h"
#include "ecrlib/bri/briwirelesstransaction.h"
#include "ecrlib/ecrlogger.h"
#include "support/terminallink.h"
#include "support/testkeys.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using EcrLib::EcrTransactionResult;
using EcrLib::Bca::BcaTransaction;

namespace {

// The build defines TILLORA_TOOLS_BIN_DIR as a string literal, which the compiler joins with the
// rest of the path.
const QString Program = QStringLiteral(TILLORA_TOOLS_BIN_DIR "/terminal-sim/tillora-terminal-sim");

// Reads the program's stderr until the pattern shows; the first capture.
QString waitForLine(QProcess &process, QByteArray &err, const QRegularExpression &pattern)
{
    QSignalSpy ready(&process, &QProcess::readyReadStandardError);
    for (;;) {
        // The buffer belongs to the caller and only grows, so a line that came in together with an
        // earlier one is still found by a later call, and the caller can search the whole output
        // at the end.
        err += process.readAllStandardError();
        const QRegularExpressionMatch m = pattern.match(QString::fromUtf8(err));
        if (m.hasMatch())
            return m.captured(1);
        // The ten seconds start anew with each piece of output. On silence the empty string goes
        // back, which the callers' checks turn into a failure.
        if (!ready.wait(10000))
            return QString();
    }
}

} // namespace

class TestTerminalSim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void executableAnswersSales_data();
    void executableAnswersSales();
    void executableServesBni();
    void executableRefusesBadOptions_data();
    void executableRefusesBadOptions();
    void executableServesWirelessSales();

private:
    // Takes the log files of the ECR library, and removes them when the test object goes.
    QTemporaryDir m_logs;
};

void TestTerminalSim::initTestCase()
{
    // Runs before the first test, so the logger has its directory before any transaction exists.
    EcrLib::EcrLogger::instance()->setLogDirectory(m_logs.path());
}

void TestTerminalSim::executableAnswersSales_data()
{
    QTest::addColumn<bool>("pty");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("code");
    QTest::newRow("tcp, approve") << false << QStringList() << "00";
    QTest::newRow("tcp, decline 51") << false << QStringList{"--decline", "51"} << "51";
    // The client opens the link rather than the device it points to, as it would with a fixed port
    // name.
    QTest::newRow("pseudo-terminal behind a link") << true << QStringList() << "00";
}

void TestTerminalSim::executableAnswersSales()
{
    QFETCH(bool, pty);
    QFETCH(QStringList, extra);
    QFETCH(QString, code);

    QTemporaryDir dir;
    const QString linkPath = dir.filePath(QStringLiteral("edc0"));
    // Port 0 lets the system pick a free one, so a run cannot collide with a port in use. The
    // number chosen is read from stderr below.
    QStringList args = pty ? QStringList{"--pty", "--link", linkPath} : QStringList{"--port", "0"};
    args << "--delay" << "20" << extra;
    QProcess sim;
    sim.start(Program, args);
    QVERIFY(sim.waitForStarted());
    QByteArray err;
    // The pattern includes the line end, so an address that has arrived only in part is not taken
    // for the whole.
    const QString where = waitForLine(sim, err, QRegularExpression(QStringLiteral("BCA terminal on (\\S+)\\n")));
    QVERIFY2(!where.isEmpty(), err.constData());

    EcrLib::EcrConfig config;
    // Declared before the transaction, which gets just the raw pointer, so the transport is
    // destroyed after it.
    std::unique_ptr<EcrLib::IEcrTransport> transport;
    if (pty) {
        QCOMPARE(QFileInfo(linkPath).symLinkTarget(), where);
        config.portName = linkPath;
        transport = Tillora::Test::transportFor(TerminalSim::Simulator::Link::Pty);
    } else {
        config.connectionType = EcrLib::EcrConfig::Tcp;
        config.tcpHost = QStringLiteral("127.0.0.1");
        config.tcpPort = where.section(QLatin1Char(':'), 1).toInt();
        transport = Tillora::Test::transportFor(TerminalSim::Simulator::Link::Tcp);
    }
    config.responseTimeoutMs = 5000;
    BcaTransaction transaction(transport.get());
    QSignalSpy completed(&transaction, &BcaTransaction::transactionCompleted);
    transaction.setConfig(config);
    QVERIFY(transaction.connectToTerminal());
    // A QObject can be moved only from the thread it lives in, here the test's own. This is done
    // after connecting and before the sale begins.
    transport->moveToThread(transaction.workerThread());
    transaction.saleDebitCredit(150000);
    QVERIFY(completed.wait(10000));
    QCOMPARE(completed.at(0).at(0).value<EcrTransactionResult>().responseCode, code);

    const QString line = waitForLine(sim, err, QRegularExpression(QStringLiteral("(BCA Sale .*)\\n")));
    // An approved sale, code 00, ends in "(charged)"; with 51 the line stops after the code. Of
    // the card number the first six and last four digits remain.
    QCOMPARE(line, QStringLiteral("BCA Sale (Debit/Credit) Rp150000 card 455673******9855 -> %1%2")
                       .arg(code, code == QLatin1String("00") ? QStringLiteral(" (charged)") : QString()));

    sim.terminate();
    QVERIFY(sim.waitForFinished(10000));
    // Collects what was written up to the exit, so the search for the full card number covers the
    // last lines too.
    err += sim.readAllStandardError();
    QVERIFY(!err.contains("4556737586899855"));
    // exists() follows the link and is also false when only its target is gone, so isSymLink() is
    // needed to notice a link left behind.
    if (pty)
        QVERIFY(!QFileInfo::exists(linkPath) && !QFileInfo(linkPath).isSymLink());
}

void TestTerminalSim::executableServesBni()
{
    QProcess sim;
    // P2 shows that a decline code may contain a letter. The client must also turn it into its
    // description.
    sim.start(Program, {"--bank", "bni", "--port", "0", "--delay", "20", "--decline", "P2"});
    QVERIFY(sim.waitForStarted());
    QByteArray err;
    const QString where = waitForLine(sim, err, QRegularExpression(QStringLiteral("BNI terminal on (\\S+)\\n")));
    QVERIFY2(!where.isEmpty(), err.constData());

    EcrLib::EcrConfig config;
    config.connectionType = EcrLib::EcrConfig::Tcp;
    config.tcpHost = QStringLiteral("127.0.0.1");
    config.tcpPort = where.section(QLatin1Char(':'), 1).toInt();
    config.responseTimeoutMs = 5000;
    auto transport = Tillora::Test::transportFor(TerminalSim::Simulator::Link::Tcp);
    EcrLib::Bni::BniTransaction transaction(transport.get());
    QSignalSpy completed(&transaction, &EcrLib::Bni::BniTransaction::transactionCompleted);
    transaction.setConfig(config);
    QVERIFY(transaction.connectToTerminal());
    transport->moveToThread(transaction.workerThread());
    transaction.sale(150000);
    QVERIFY(completed.wait(10000));
    const auto result = completed.at(0).at(0).value<EcrTransactionResult>();
    QCOMPARE(result.responseCode, QStringLiteral("P2"));
    QCOMPARE(result.responseDescription, QStringLiteral("Insufficient Funds"));

    const QString line = waitForLine(sim, err, QRegularExpression(QStringLiteral("(BNI Sale .*)\\n")));
    QCOMPARE(line, QStringLiteral("BNI Sale Rp150000 card 455673******9855 -> P2"));
    sim.terminate();
    QVERIFY(sim.waitForFinished(10000));
    err += sim.readAllStandardError();
    QVERIFY(!err.contains("4556737586899855"));
}

// Apart from the empty row, each list is built around one mistake, with a usable port or pty
// beside it where the mistake lies elsewhere.
void TestTerminalSim::executableRefusesBadOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("neither port nor pty") << QStringList{};
    QTest::newRow("both port and pty") << QStringList{"--port", "0", "--pty"};
    QTest::newRow("port out of range") << QStringList{"--port", "70000"};
    QTest::newRow("port not a number") << QStringList{"--port", "eighty"};
    QTest::newRow("unknown bank") << QStringList{"--port", "0", "--bank", "xyz"};
    QTest::newRow("negative delay") << QStringList{"--port", "0", "--delay", "-5"};
    QTest::newRow("three-letter code") << QStringList{"--port", "0", "--decline", "511"};
    QTest::newRow("wireless without the POS key") << QStringList{"--port", "0", "--bank", "bri-wireless"};
    QTest::newRow("wireless on a pseudo-terminal") << QStringList{"--pty", "--bank", "bri-wireless"};
}

void TestTerminalSim::executableRefusesBadOptions()
{
    QFETCH(QStringList, args);
    QProcess sim;
    sim.start(Program, args);
    // A program that took the options would go on serving, so this wait would run out and fail the
    // row.
    QVERIFY(sim.waitForFinished(20000));
    // Comes before the exit code, which means something only after a normal exit; a crash must not
    // count as a refusal.
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QVERIFY(sim.exitCode() != 0);
}

void TestTerminalSim::executableServesWirelessSales()
{
    QTemporaryDir dir;
    // The client signs on with this key, while the program gets only the public half, in a file.
    const QByteArray key = Tillora::Test::makeP256Key();
    const QString publicKey = dir.filePath(QStringLiteral("pos.pub"));
    QVERIFY(Tillora::Test::writeBytes(publicKey, Tillora::Test::publicKeyOf(key)));
    QProcess sim;
    // The API key "K" and the paired "EDC1" must match what the client is given below.
    sim.start(Program, {"--bank", "bri-wireless", "--port", "0", "--delay", "20", "--api-key", "K", "--public-key",
                        publicKey, "--paired", "EDC1"});
    QVERIFY(sim.waitForStarted());
    QByteArray err;
    // The URL is followed by a space and more text on the same line, so the pattern ends at the
    // space.
    const QString url = waitForLine(sim, err, QRegularExpression(QStringLiteral("BRI wireless service on (\\S+) ")));
    QVERIFY2(url.startsWith(QStringLiteral("ws://127.0.0.1:")), err.constData());

    EcrLib::Bri::BriWirelessClient client;
    EcrLib::Bri::BriWirelessTransaction transaction(&client);
    transaction.setEdcId(QStringLiteral("EDC1"));
    // The spies are set up before open(), so no signal can be missed. The order is then connect,
    // register, sale, each step waiting for the one before.
    QSignalSpy connected(&client, &EcrLib::Bri::BriWirelessClient::connected);
    QSignalSpy registered(&client, &EcrLib::Bri::BriWirelessClient::registrationDone);
    QSignalSpy completed(&transaction, &EcrLib::Bri::BriWirelessTransaction::transactionCompleted);
    client.open(url, QStringLiteral("K"), key);
    QVERIFY(connected.wait(10000));
    client.registerPos(QStringLiteral("M1S01"), QStringLiteral("M1"));
    QVERIFY(registered.wait(10000));
    transaction.sale(150000);
    QVERIFY(completed.wait(10000));
    QVERIFY(completed.first().first().value<EcrTransactionResult>().success);
    const QString line = waitForLine(sim, err, QRegularExpression(QStringLiteral("(BRI wireless saleRegular .*)\\n")));
    QVERIFY2(line.endsWith(QStringLiteral("card 455673******9855 -> 00 (charged)")), qPrintable(line));
    client.close();
    sim.terminate();
    QVERIFY(sim.waitForFinished(10000));
    err += sim.readAllStandardError();
    QVERIFY(!err.contains("4556737586899855"));
}

QTEST_GUILESS_MAIN(TestTerminalSim)
#include "tst_terminalsim.moc"
