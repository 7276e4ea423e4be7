/*
 * Checks that writeFileDurably() replaces a file as a whole or leaves what was there. Two tests
 * look at a normal replacement and at failures. The third runs this same executable as a child
 * that writes without pause, kills it, and inspects the file left behind. An environment variable
 * with the target path tells main() which role to play, and the child reports finished versions on
 * its standard output.
 */
#include "utils/durablefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>

using Tillora::Utils::writeFileDurably;

namespace {

// Set for the child alone; its presence makes main() write and not test.
const char *kChildVariable = "TILLORA_DURABLE_WRITER_PATH";

// Version n of the test file: large enough that a write takes several blocks.
QByteArray version(int n)
{
    // The number is repeated through the whole payload, so a mixture of two versions matches
    // neither of them. Version 7 holds "7," 20000 times, about 40 kB.
    return QJsonDocument(QJsonObject{{"version", n}, {"payload", QString(QStringLiteral("%1,").arg(n)).repeated(20000)}})
        .toJson();
}

// The child: writes version after version and reports each one written.
int writeForever(const QString &path)
{
    // Ends only when a write fails. In the test the loop is stopped from outside by the kill.
    for (int n = 0;; ++n) {
        if (!writeFileDurably(path, version(n)))
            return 2;
        std::printf("%d\n", n);
        // Output to a pipe is buffered in blocks, so without the flush the parent would learn of
        // the writes late and in bunches.
        std::fflush(stdout);
    }
}

} // namespace

class TestDurableFile : public QObject
{
    Q_OBJECT

private slots:
    void replacesTheContentOwnerOnly()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sale.json"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        // Others may read the old file (0604). The new one must not take this over, as the 0600
        // check below shows.
        old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        old.close();
        QString error;
        QVERIFY(writeFileDurably(path, "new", &error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("new"));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        // The mask drops the file type bits that st_mode also holds.
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"sale.json"}); // no temporary left
    }

    void failureKeepsTheOldContent()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sale.json"));
        // A file cannot replace a folder, so this fails even for root, for whom a write-protected
        // file would be no obstacle.
        QVERIFY(QDir().mkpath(path)); // a folder in the file's place
        QString error;
        QVERIFY(!writeFileDurably(path, "new", &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(QFileInfo(path).isDir());
        // A missing parent folder is an error too; the writer does not create it.
        QVERIFY(!writeFileDurably(dir.filePath(QStringLiteral("missing/sale.json")), "new", &error));
    }

    void killedWriterLeavesACompleteVersion_data()
    {
        QTest::addColumn<int>("writesBeforeKill");
        // The value is compared with the version number last reported, and these start at 0. So 1
        // means that two writes were finished.
        QTest::newRow("early") << 1;
        QTest::newRow("after a few") << 7;
        QTest::newRow("after many") << 40;
    }
    void killedWriterLeavesACompleteVersion()
    {
        QFETCH(int, writesBeforeKill);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pending_transaction_tab_1.json"));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildVariable), path);
        child.setProcessEnvironment(env);
        // Below the first version number 0, so nothing counts as reported until a line has
        // arrived.
        int reported = -1;
        connect(&child, &QProcess::readyReadStandardOutput, this, [&] {
            // Whole lines only, since half a line could be read as a smaller number. When several
            // are waiting, the last one stands.
            while (child.canReadLine())
                reported = child.readLine().trimmed().toInt();
        });
        // No arguments are passed; the child knows its role from the environment set above.
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(reported >= writesBeforeKill, 20000);
        ::kill(pid_t(child.processId()), SIGKILL);
        // The file is opened only after the child has ended, so it cannot change while it is read.
        QVERIFY(child.waitForFinished());
        // A death by signal counts as CrashExit. A child that had given up by itself with code 2
        // would show a normal exit.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        const int n = QJsonDocument::fromJson(content).object().value("version").toInt(-1);
        // The child may finish further versions between its last report and the kill, so n can be
        // higher. A lower n would mean that a reported write was lost. Unreadable JSON gives -1
        // and fails here too.
        QVERIFY2(n >= reported, qPrintable(QStringLiteral("version %1 after %2 reported").arg(n).arg(reported)));
        // The version number alone could come from a damaged file, so the content is compared byte
        // for byte with a fresh copy of that version.
        QCOMPARE(content, version(n));
    }
};

int main(int argc, char **argv)
{
    // Tested before the application object is made: the child needs neither Qt's event loop nor
    // the test run. QTEST_MAIN offers no place for this choice, so main() is written out.
    if (qEnvironmentVariableIsSet(kChildVariable))
        return writeForever(qEnvironmentVariable(kChildVariable));
    QCoreApplication app(argc, argv);
    TestDurableFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_durablefile.moc"
