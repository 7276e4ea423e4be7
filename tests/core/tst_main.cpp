// Starts the real program: the start-up order of main and the one-copy-per-user lock.
#include "support/closedport.h"

#include <QtTest>

#include <QFile>
#include <QProcess>

namespace {

const QString kProgram = QStringLiteral(TILLORA_BINARY_DIR "/src/tillora");

} // namespace

class TestMain : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!QFile::exists(kProgram))
            QSKIP("the tillora program is not built in this build folder");
        QCoreApplication::setOrganizationName(QStringLiteral("Corvan"));
        QCoreApplication::setApplicationName(QStringLiteral("Tillora"));
        Tillora::Test::pointBackendAtClosedPort();
    }

    void secondStartIsRefused()
    {
        QProcess first;
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(kProgram, {});
        QVERIFY(first.waitForStarted(10000));
        // The forced logout is the last step before the main window.
        QTRY_VERIFY_WITH_TIMEOUT(
            QString::fromUtf8(first.peek(1 << 20)).contains(QStringLiteral("INFO: Stopping WebSocket after logout")), 30000);
        const QString firstOutput = QString::fromUtf8(first.readAll());
        // The translation is loaded before any service is created; then the
        // version gate, then every start logs out.
        const auto at = [&firstOutput](const char *text) { return firstOutput.indexOf(QLatin1String(text)); };
        QVERIFY2(at("Loading translation for language: id") >= 0, qPrintable(firstOutput));
        QVERIFY(at("Loading translation for language: id") < at("EDC Service initialized"));
        QVERIFY(at("EDC Service initialized") < at("INFO: Application initialized"));
        QVERIFY(at("INFO: Application initialized") < at("VersionGate::check"));
        QVERIFY(at("VersionGate::check") < at("INFO: Stopping WebSocket after logout"));

        QProcess second;
        second.start(kProgram, {});
        QVERIFY(second.waitForStarted(10000));
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += second.readAllStandardError()).contains("\nTillora is already running\n"), 30000);
        const QString secondOutput = QString::fromUtf8(err);
        QVERIFY2(secondOutput.contains(QStringLiteral("WARN: main - Tillora is already running")), qPrintable(secondOutput));
        // Refused before anything was started.
        QVERIFY(!secondOutput.contains(QStringLiteral("Loading translation")));
        QVERIFY(!secondOutput.contains(QStringLiteral("EDC Service initialized")));
        QCOMPARE(first.state(), QProcess::Running);

        // The refusal waits for the user's OK (a message box); nothing more to see here.
        second.kill();
        QVERIFY(second.waitForFinished(10000));
        first.kill();
        QVERIFY(first.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TestMain)
#include "tst_main.moc"
