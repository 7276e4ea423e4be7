// The real tillora executable on a virtual X display: a scanner's keys
// (xdotool) arrive while the cashier tab still waits for the middleware's
// reply to the previous code. Every key must reach the CODE field in order:
// every code is sold, none garbled or lost. Skipped where Xvfb or
// xdotool is missing.
#include "devmiddleware/devmiddleware.h"
#include "support/programonx.h"
#include "support/testenvironment.h"
#include "support/xsession.h"

#include <QtTest>

#include <QProcess>
#include <QSettings>

#include <memory>

using Tillora::DevMiddleware::ScriptedReply;
using Tillora::DevMiddleware::Server;
using Tillora::Test::ProgramOnX;
using Tillora::Test::XSession;

namespace {

// Items no demo program touches.
const QString kAirMineral = QStringLiteral("8991074100494");
const QString kIsotonik = QStringLiteral("8991074100845");
const QString kAirBesar = QStringLiteral("8991074100562");

} // namespace

class TestScanWhileWaiting : public QObject
{
    Q_OBJECT

    ProgramOnX m_run;

private slots:
    void initTestCase()
    {
        if (const QString missing = ProgramOnX::missing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        Tillora::Test::useApplicationIdentity();
        QString why;
        QVERIFY2(m_run.start(&why), qPrintable(why));
        QVERIFY2(m_run.x->logIn(QStringLiteral("kasir1"), QStringLiteral("kasir1-demo")), "no login through the dialog");
        const QString window = m_run.x->waitForWindow(QStringLiteral("^Tillora$"), 30000);
        QVERIFY2(!window.isEmpty(), "the main window did not show");
        QVERIFY(m_run.x->focus(window));
    }

    void cleanupTestCase()
    {
        m_run.stop();
    }

    void keysTypedWhileTheFetchIsHeldBackAreSold()
    {
        // The first code's item comes back only after the next codes were typed.
        const QString firstPath = QStringLiteral("/api/v1/items/%1/cashier").arg(kAirMineral);
        ScriptedReply held;
        held.runRoute = true;
        held.delayMs = 4000;
        held.times = 1;
        m_run.server->script(QStringLiteral("GET"), firstPath, held);
        bool answered = false;
        connect(m_run.server.get(), &Server::requestFinished, this,
                [&](const QString &, const QString &path, int) { answered = answered || path == firstPath; });

        QVERIFY(m_run.x->type(kAirMineral));
        QVERIFY(m_run.x->key(QStringLiteral("Return")));
        QTRY_COMPARE_WITH_TIMEOUT(m_run.server->requestsTo(QStringLiteral("GET"), firstPath).size(), 1, 20000);
        QVERIFY(m_run.x->type(QStringLiteral("2*") + kIsotonik));
        QVERIFY(m_run.x->key(QStringLiteral("Return")));
        QVERIFY(m_run.x->type(kAirBesar.left(6))); // the third code is still being typed when the first arrives
        QVERIFY2(!answered, "the keys were typed after the held reply went out: make the hold longer");
        QTRY_VERIFY_WITH_TIMEOUT(answered, 20000);
        QVERIFY(m_run.x->type(kAirBesar.mid(6)));
        QVERIFY(m_run.x->key(QStringLiteral("Return")));

        const QStringList expected{kAirMineral + QStringLiteral(" x1"), kIsotonik + QStringLiteral(" x2"),
                                   kAirBesar + QStringLiteral(" x1")};
        QTRY_COMPARE_WITH_TIMEOUT(Tillora::Test::scannedLines(Tillora::Test::pendingSaleFile(0)), expected, 30000);
        // Nothing else was asked for: no code made of two scans, no lost one.
        int itemRequests = 0;
        for (const auto &entry : m_run.server->journal())
            itemRequests += entry.path.startsWith(QStringLiteral("/api/v1/items/")) ? 1 : 0;
        QCOMPARE(itemRequests, 3);
    }
};

QTEST_MAIN(TestScanWhileWaiting)
#include "tst_scanwhilewaiting.moc"
