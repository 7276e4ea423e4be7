// The print stand-ins other tests rely on behave like the tools they replace.
#include "support/printstandins.h"
#include "support/pseudoterminal.h"

#include <QtTest>

#include <QProcess>
#include <QSerialPort>

using Tillora::Test::PrintStandIns;
using Tillora::Test::PseudoTerminal;

class TestPrintStandIns : public QObject
{
    Q_OBJECT
private slots:
    void lpstatPrintsItsScriptAndRecordsRuns()
    {
        PrintStandIns cups;
        cups.setLpstat(QStringLiteral("printer Kasir is idle.\nsystem default destination: Kasir\n"));
        cups.hideSystemTools();
        QProcess lpstat;
        lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-p"), QStringLiteral("-d")});
        QVERIFY(lpstat.waitForFinished(5000));
        QCOMPARE(lpstat.exitCode(), 0);
        QCOMPARE(lpstat.readAllStandardOutput(), QByteArray("printer Kasir is idle.\nsystem default destination: Kasir\n"));
        QCOMPARE(cups.lpstatRuns(), QList<QStringList>({{"-p", "-d"}}));

        // A second setLpstat replaces the output and exit code, but the recorded runs go on
        // counting, hence 2 at the end.
        cups.setLpstat(QString(), 1, QStringLiteral("lpstat: scheduler not responding"));
        lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-p")});
        QVERIFY(lpstat.waitForFinished(5000));
        QCOMPARE(lpstat.exitCode(), 1);
        QCOMPARE(lpstat.readAllStandardError(), QByteArray("lpstat: scheduler not responding"));
        QCOMPARE(cups.lpstatRuns().size(), 2);
    }

    void lpKeepsEveryJobApart()
    {
        PrintStandIns cups;
        cups.setLp();
        // NUL, line feed, carriage return and 0xff are in here because handling the job as text
        // would lose or change them.
        const QByteArray binary = QByteArray::fromHex("1b40000a0dff1d5600");
        for (const QByteArray &data : {binary, QByteArray("second\n")}) {
            QProcess lp;
            lp.start(QStringLiteral("lp"), {QStringLiteral("-d"), QStringLiteral("it's"), QStringLiteral("-")});
            QVERIFY(lp.waitForStarted(5000));
            lp.write(data);
            // With "-" the job is read from standard input until it ends, so the channel must be
            // closed before waiting for the exit.
            lp.closeWriteChannel();
            QVERIFY(lp.waitForFinished(5000));
        }
        const auto jobs = cups.lpJobs();
        QCOMPARE(jobs.size(), 2);
        QCOMPARE(jobs.at(0).arguments, QStringList({"-d", "it's", "-"}));
        QCOMPARE(jobs.at(0).data, binary);
        QCOMPARE(jobs.at(1).data, QByteArray("second\n"));
    }

    void pseudoTerminalCarriesBytesBothWays()
    {
        PseudoTerminal pty;
        QVERIFY(pty.isOpen());
        QSerialPort port;
        port.setPortName(pty.slavePath());
        QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
        // A terminal that still processed its lines would change control bytes such as these. The
        // 5000 further bytes may arrive in pieces, so the comparison below is retried.
        const QByteArray out = QByteArray::fromHex("0a0d1b40ff00") + QByteArray(5000, 'x');
        port.write(out);
        QVERIFY(port.waitForBytesWritten(3000));
        QTRY_COMPARE(pty.received(), out);
        QVERIFY(!pty.arrivals().isEmpty());

        QVERIFY(pty.write(QByteArray::fromHex("060a0d")));
        // Waiting for the full count first keeps readAll from returning just part of the reply.
        QTRY_COMPARE(port.bytesAvailable(), qint64(3));
        QCOMPARE(port.readAll(), QByteArray::fromHex("060a0d"));
        pty.clear();
        QVERIFY(pty.received().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPrintStandIns)
#include "tst_printstandins.moc"
