#include "core/singleinstancelock.h"

#include <QtTest>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <vector>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using Tillora::Core::SingleInstanceLock;

namespace {

// Child mode of this executable: "--hold <lock>..." locks each file as the
// program's own lock file would be (QLockFile), "--start <lock>" takes the
// program's lock as a start does; then it says "held" and waits to be killed.
int runChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tillora"));
    std::vector<std::unique_ptr<QLockFile>> held;
    std::unique_ptr<SingleInstanceLock> instance;
    if (qstrcmp(argv[1], "--start") == 0) {
        instance = std::make_unique<SingleInstanceLock>(QString::fromLocal8Bit(argv[2]));
        if (!instance->tryAcquire(5000))
            return 3;
    } else {
        for (int i = 2; i < argc; ++i) {
            held.push_back(std::make_unique<QLockFile>(QString::fromLocal8Bit(argv[i])));
            held.back()->setStaleLockTime(0);
            if (!held.back()->tryLock(0))
                return 3;
        }
    }
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    ::sleep(60); // the test kills it long before
    return 0;
}

// Starts this executable in child mode; null when it did not come up.
std::unique_ptr<QProcess> startChild(const QStringList &arguments)
{
    auto child = std::make_unique<QProcess>();
    child->start(QCoreApplication::applicationFilePath(), arguments);
    if (!child->waitForStarted(10000))
        return nullptr;
    return child;
}

bool killAndReap(QProcess &child)
{
    ::kill(pid_t(child.processId()), SIGKILL);
    return child.waitForFinished(10000);
}

} // namespace

class TestSingleInstanceLock : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Corvan"));
        QCoreApplication::setApplicationName(QStringLiteral("Tillora"));
        QVERIFY(m_dir.isValid());
    }

    void defaultPathIsInTheRuntimeFolder()
    {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        QVERIFY(!runtime.isEmpty());
        QCOMPARE(SingleInstanceLock::defaultLockFilePath(), runtime + QStringLiteral("/tillora.lock"));
    }

    void secondCopyIsRefusedUntilTheFirstEnds()
    {
        const QString path = m_dir.filePath(QStringLiteral("a.lock"));
        auto first = std::make_unique<SingleInstanceLock>(path);
        QVERIFY(first->tryAcquire());
        QVERIFY(first->isHeld());
        QVERIFY(first->tryAcquire()); // asking again keeps it

        SingleInstanceLock second(path);
        QVERIFY(!second.tryAcquire());
        QVERIFY(!second.isHeld());

        first.reset();
        QVERIFY(!QFile::exists(path));
        QVERIFY(second.tryAcquire());
    }

    void longHeldLockStillBlocks()
    {
        // A till runs for hours; the age of the lock must not make it stale.
        const QString path = m_dir.filePath(QStringLiteral("b.lock"));
        SingleInstanceLock first(path);
        QVERIFY(first.tryAcquire());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-8 * 3600), QFileDevice::FileModificationTime));
        file.close();
        SingleInstanceLock second(path);
        QVERIFY(!second.tryAcquire());
    }

    void lockOfAnEndedProcessIsTakenOver()
    {
        // A pid above the kernel's limit (pid_max is at most 2^22) belongs to no process.
        const QString path = m_dir.filePath(QStringLiteral("c.lock"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(0x3FFFFFFF) + '\n' + QCoreApplication::applicationName().toUtf8() + '\n'
                   + QSysInfo::machineHostName().toUtf8() + '\n');
        file.close();
        SingleInstanceLock lock(path);
        QVERIFY(lock.tryAcquire());
    }

    void unreadableLockFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("ageSecs");
        QTest::addColumn<bool>("acquired");
        QTest::newRow("empty and old is taken over") << QByteArray() << 120 << true;
        QTest::newRow("garbage and old is taken over") << QByteArray("\x01\x02") << 3600 << true;
        QTest::newRow("empty and fresh, held by nobody: taken over at once") << QByteArray() << 0 << true;
    }
    void unreadableLockFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, ageSecs);
        QFETCH(bool, acquired);
        const QString path = m_dir.filePath(QStringLiteral("d-%1.lock").arg(QTest::currentDataTag()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        QVERIFY(file.flush());
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSecs), QFileDevice::FileModificationTime));
        file.close();
        SingleInstanceLock lock(path);
        QCOMPARE(lock.tryAcquire(), acquired);
    }

    // A file some running process holds the kernel lock of (a copy in the
    // middle of starting, before it wrote its pid) is never taken over.
    void fileHeldByARunningProcessBlocks()
    {
        const QString path = m_dir.filePath(QStringLiteral("e.lock"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        SingleInstanceLock lock(path);
        QVERIFY(!lock.tryAcquire());
        QVERIFY(QFile::exists(path));
        ::close(fd);
        QVERIFY(lock.tryAcquire());
    }

    // A copy killed while it held the lock, and perhaps its removal lock too
    // (killed while clearing a stale lock), or killed before it could write
    // its pid into either: the next start gets the lock at once.
    void filesOfAKilledCopyAreTakenOverAtOnce_data()
    {
        QTest::addColumn<QStringList>("suffixes"); // files the killed copy held
        QTest::addColumn<bool>("emptied");         // killed before writing its pid

        QTest::newRow("lock") << QStringList{""} << false;
        QTest::newRow("lock and removal lock") << QStringList{"", ".rmlock"} << false;
        QTest::newRow("removal lock alone") << QStringList{".rmlock"} << false;
        QTest::newRow("empty lock") << QStringList{""} << true;
        QTest::newRow("empty lock and empty removal lock") << QStringList{"", ".rmlock"} << true;
        QTest::newRow("empty removal lock of a removal lock")
            << QStringList{"", ".rmlock", ".rmlock.rmlock"} << true;
    }
    void filesOfAKilledCopyAreTakenOverAtOnce()
    {
        QFETCH(QStringList, suffixes);
        QFETCH(bool, emptied);
        const QString path = m_dir.filePath(QStringLiteral("k-%1.lock").arg(QTest::currentDataTag()).replace(' ', '-'));
        QStringList arguments{QStringLiteral("--hold")};
        for (const QString &suffix : suffixes)
            arguments << path + suffix;
        std::unique_ptr<QProcess> child = startChild(arguments);
        QVERIFY(child);
        QVERIFY(child->waitForReadyRead(10000));
        QCOMPARE(child->readAll(), QByteArray("held\n"));
        QVERIFY(killAndReap(*child));
        for (const QString &suffix : suffixes) {
            QFile file(path + suffix);
            QVERIFY2(file.exists(), qPrintable(path + suffix));
            if (emptied)
                QVERIFY(file.resize(0));
        }

        // Taken at once (no waiting out a stale time), with room for a busy
        // machine: the fault this guards against refused starts for about 27 s.
        QElapsedTimer elapsed;
        elapsed.start();
        SingleInstanceLock lock(path);
        QVERIFY(lock.tryAcquire());
        QVERIFY2(elapsed.elapsed() < 5000, qPrintable(QString::number(elapsed.elapsed())));
        for (const QString &suffix : suffixes) {
            if (!suffix.isEmpty())
                QVERIFY2(!QFile::exists(path + suffix), qPrintable(suffix));
        }
    }

    // A start killed at a random moment, again and again: the next start is
    // never refused.
    void startsKilledAtRandomMomentsNeverLockOut()
    {
        const QString path = m_dir.filePath(QStringLiteral("random.lock"));
        // How long a child takes to hold the lock, so the kills land before,
        // during and after taking it.
        QElapsedTimer startup;
        startup.start();
        std::unique_ptr<QProcess> probe = startChild({QStringLiteral("--start"), path});
        QVERIFY(probe);
        QVERIFY(probe->waitForReadyRead(10000));
        // Capped, so that a loaded machine does not stretch every cycle to its slow start.
        const int window = qMin(int(startup.elapsed()) + 20, 300);
        QVERIFY(killAndReap(*probe));

        // 200 cycles, or as many as two minutes allow on a loaded machine.
        constexpr int cycles = 200;
        QElapsedTimer budget;
        budget.start();
        int killedHolding = 0;
        int done = 0;
        for (int i = 0; i < cycles && budget.elapsed() < 120000; ++i, ++done) {
            std::unique_ptr<QProcess> child = startChild({QStringLiteral("--start"), path});
            QVERIFY(child);
            const int delayMs = QRandomGenerator::global()->bounded(window);
            QSignalSpy finished(child.get(), &QProcess::finished);
            QTimer::singleShot(delayMs, child.get(), [&child] { ::kill(pid_t(child->processId()), SIGKILL); });
            QVERIFY(finished.wait(10000));
            if (child->readAll().contains("held"))
                ++killedHolding;
            SingleInstanceLock next(path);
            QVERIFY2(next.tryAcquire(), qPrintable(QStringLiteral("refused after cycle %1 (kill at %2 ms)")
                                                       .arg(i)
                                                       .arg(delayMs)));
        }
        qInfo("%d of %d children were killed holding the lock", killedHolding, done);
        QVERIFY(killedHolding > 0);
    }

private:
    QTemporaryDir m_dir;
};

int main(int argc, char **argv)
{
    if (argc >= 3 && (qstrcmp(argv[1], "--hold") == 0 || qstrcmp(argv[1], "--start") == 0))
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestSingleInstanceLock test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_singleinstancelock.moc"
