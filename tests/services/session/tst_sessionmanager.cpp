/*
 * Exercises the SessionManager singleton through its public calls, its two signals and its log
 * output. Each test starts from a destroyed singleton and an empty log buffer, fetches the manager
 * through instance(), passes in a Session built by makeSession() and then checks the held copy,
 * the signal counts or the captured text. The log capture is shared by the whole run, so a test
 * that reads it relies on the clearing done before each test.
 */
#include "services/session/sessionmanager.h"
#include "support/logcapture.h"
#include "support/testenvironment.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

using Tillora::Models::ParkirRow;
using Tillora::Models::PaymentMethodSummary;
using Tillora::Models::Session;
using Tillora::Services::Session::SessionManager;

namespace {

// Fills only the identity fields and status; the names are fixed because the log test matches them
// literally. Tests that need balances, summaries or rows set them on the returned value.
Session makeSession(int id, int machineId, int userId, int status)
{
    Session s;
    s.id = id;
    s.machineId = machineId;
    s.machineName = QStringLiteral("KASIR-01");
    s.userId = userId;
    s.userName = QStringLiteral("Budi");
    s.status = status;
    return s;
}

} // namespace

class TestSessionManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Tillora::Test::useApplicationIdentity();
        m_log = std::make_unique<Tillora::Test::LogCapture>();
    }
    // Qt Test runs this before every test function and every data row, so a manager pointer or
    // session must not be carried from one to the next.
    void init()
    {
        SessionManager::destroy();
        m_log->clear();
    }
    void cleanupTestCase()
    {
        m_log.reset();
        SessionManager::destroy();
    }

    void startsEmptyAndInactive()
    {
        SessionManager *manager = SessionManager::instance();
        QCOMPARE(SessionManager::instance(), manager);
        QVERIFY(!manager->hasActiveSession());
        QCOMPARE(manager->currentSession().id, 0);
        QCOMPARE(manager->currentSession().machineId, 0);
    }

    // The rows show that status plays no part: 5/2/3 is active with status 0 and with status 1. A
    // zero in any one of the three ids makes the session inactive, and so does a machine id of -1.
    void activeTest_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("machineId");
        QTest::addColumn<int>("userId");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("active");
        QTest::newRow("all ids set, open") << 5 << 2 << 3 << 0 << true;
        QTest::newRow("all ids set, closed status still active") << 5 << 2 << 3 << 1 << true;
        QTest::newRow("machine id 0") << 5 << 0 << 3 << 0 << false;
        QTest::newRow("session id 0") << 0 << 2 << 3 << 0 << false;
        QTest::newRow("user id 0") << 5 << 2 << 0 << 0 << false;
        QTest::newRow("negative machine id") << 5 << -1 << 3 << 0 << false;
    }
    void activeTest()
    {
        QFETCH(int, id);
        QFETCH(int, machineId);
        QFETCH(int, userId);
        QFETCH(int, status);
        QFETCH(bool, active);
        SessionManager *manager = SessionManager::instance();
        // The spy records only emissions made after its construction, so it has to exist before
        // the setter runs.
        QSignalSpy changed(manager, &SessionManager::sessionChanged);
        manager->setCurrentSession(makeSession(id, machineId, userId, status));
        // stored and announced unvalidated
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<Session>().id, id);
        QCOMPARE(manager->currentSession().machineId, machineId);
        QCOMPARE(manager->hasActiveSession(), active);
    }

    void setLogsMachineInParentheses()
    {
        // Machine id 0 would make hasActiveSession() false, yet the line is still logged, with the
        // 0 shown in parentheses after the name.
        SessionManager::instance()->setCurrentSession(makeSession(5, 0, 3, 0));
        const QString joined = m_log->text();
        QVERIFY2(joined.contains(QStringLiteral("SessionManager: Session set - ID=5, Machine=KASIR-01 (0), User=Budi")),
                 qPrintable(joined));
    }

    void settingTwiceEmitsTwice()
    {
        SessionManager *manager = SessionManager::instance();
        QSignalSpy changed(manager, &SessionManager::sessionChanged);
        const Session s = makeSession(1, 1, 1, 0);
        manager->setCurrentSession(s);
        // Passing an identical session again is not treated as a no-op; listeners get a second
        // signal.
        manager->setCurrentSession(s);
        QCOMPARE(changed.count(), 2);
    }

    void clearRestoresEveryField()
    {
        SessionManager *manager = SessionManager::instance();
        Session s = makeSession(8, 2, 4, 0);
        s.openedAt = QDateTime::currentDateTime();
        s.openingBalance = 100000;
        // Positional initialisation depends on the member order of the struct.
        s.paymentSummaries.append(PaymentMethodSummary{1, QStringLiteral("Tunai"), QStringLiteral("cash"), 5000, 1});
        s.parkirRows.append(ParkirRow{QStringLiteral("Parkir"), 1, 2000});
        s.hasSalesBreakdown = true;
        s.salesTotalCount = 3;
        manager->setCurrentSession(s);
        // Proves the list was really stored, so the later isEmpty() check cannot pass trivially.
        QCOMPARE(manager->currentSession().paymentSummaries.size(), 1);

        QSignalSpy cleared(manager, &SessionManager::sessionCleared);
        manager->clearSession();
        QCOMPARE(cleared.count(), 1);
        const Session &held = manager->currentSession();
        QCOMPARE(held.id, 0);
        QCOMPARE(held.machineId, 0);
        QCOMPARE(held.userId, 0);
        QVERIFY(held.openedAt.isNull());
        QCOMPARE(held.openingBalance, 0.0);
        QVERIFY(held.paymentSummaries.isEmpty());
        QVERIFY(held.parkirRows.isEmpty());
        QVERIFY(!held.hasSalesBreakdown);
        // QCOMPARE wants both sides to have the same type, hence the qint64 cast.
        QCOMPARE(held.salesTotalCount, qint64(0));
        QVERIFY(!manager->hasActiveSession());
    }

    void clearingEmptySessionStillLogsAndEmits()
    {
        SessionManager *manager = SessionManager::instance();
        QSignalSpy cleared(manager, &SessionManager::sessionCleared);
        manager->clearSession();
        QCOMPARE(cleared.count(), 1);
        QVERIFY(m_log->text().contains(QStringLiteral("SessionManager: Session cleared")));
    }

private:
    std::unique_ptr<Tillora::Test::LogCapture> m_log;
};

// Runs under QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSessionManager)
#include "tst_sessionmanager.moc"
