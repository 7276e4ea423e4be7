#include "core/singleinstancelock.h"

#include <QtTest>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

using Tillora::Core::SingleInstanceLock;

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
        QTest::newRow("empty and fresh: another copy is starting") << QByteArray() << 0 << false;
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

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestSingleInstanceLock)
#include "tst_singleinstancelock.moc"
