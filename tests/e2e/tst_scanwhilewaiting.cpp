// The real tillora executable on a virtual X display: a scanner's keys
// (xdotool) arrive while the cashier tab still waits for the middleware's
// reply to the previous code. Every key must reach the CODE field in order:
// every code is sold, none garbled or lost. Skipped where Xvfb or
// xdotool is missing.
#include "devmiddleware/devmiddleware.h"
#include "support/printstandins.h"
#include "support/testenvironment.h"
#include "support/xsession.h"

#include <QtTest>

#include <QProcess>
#include <QSettings>

#include <memory>

using Tillora::DevMiddleware::ScriptedReply;
using Tillora::DevMiddleware::Server;
using Tillora::Test::PrintStandIns;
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

    std::unique_ptr<Server> m_server;
    std::unique_ptr<PrintStandIns> m_printer;
    std::unique_ptr<XSession> m_x;
    std::unique_ptr<QProcess> m_tillora;

private slots:
    void initTestCase()
    {
        if (!XSession::toolsPresent())
            QSKIP("Xvfb or xdotool is not installed");
        const QString program = QStringLiteral(TILLORA_BINARY_DIR "/src/tillora");
        if (!QFile::exists(program))
            QSKIP("the tillora executable is not built");
        Tillora::Test::useApplicationIdentity();
        m_server = std::make_unique<Server>();
        QVERIFY(m_server->listen(0));
        m_printer = std::make_unique<PrintStandIns>();
        m_printer->setLp(); // no real "lp" is reached

        QSettings settings(QStringLiteral("Corvan"), QStringLiteral("Tillora"));
        settings.setValue(QStringLiteral("backend/url"), QStringLiteral("http://127.0.0.1"));
        settings.setValue(QStringLiteral("backend/port"), m_server->port());
        settings.setValue(QStringLiteral("settings/language"), QStringLiteral("en"));
        settings.sync();

        m_x = std::make_unique<XSession>();
        QVERIFY2(m_x->start(), "Xvfb did not start");
        m_tillora = std::make_unique<QProcess>();
        m_tillora->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_tillora->setStandardOutputFile(QProcess::nullDevice());
        QVERIFY(m_x->startProgram(*m_tillora, program));
        QVERIFY2(m_x->logIn(QStringLiteral("kasir1"), QStringLiteral("kasir1-demo")), "no login through the dialog");
        const QString window = m_x->waitForWindow(QStringLiteral("^Tillora$"), 30000);
        QVERIFY2(!window.isEmpty(), "the main window did not show");
        QVERIFY(m_x->focus(window));
    }

    void cleanupTestCase()
    {
        if (m_tillora && m_tillora->state() != QProcess::NotRunning) {
            m_tillora->kill();
            m_tillora->waitForFinished(5000);
        }
        m_tillora.reset();
        m_x.reset();
        m_server.reset();
    }

    void keysTypedWhileTheFetchIsHeldBackAreSold()
    {
        // The first code's item comes back only after the next codes were typed.
        const QString firstPath = QStringLiteral("/api/v1/items/%1/cashier").arg(kAirMineral);
        ScriptedReply held;
        held.runRoute = true;
        held.delayMs = 4000;
        held.times = 1;
        m_server->script(QStringLiteral("GET"), firstPath, held);
        bool answered = false;
        connect(m_server.get(), &Server::requestFinished, this,
                [&](const QString &, const QString &path, int) { answered = answered || path == firstPath; });

        QVERIFY(m_x->type(kAirMineral));
        QVERIFY(m_x->key(QStringLiteral("Return")));
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requestsTo(QStringLiteral("GET"), firstPath).size(), 1, 20000);
        QVERIFY(m_x->type(QStringLiteral("2*") + kIsotonik));
        QVERIFY(m_x->key(QStringLiteral("Return")));
        QVERIFY(m_x->type(kAirBesar.left(6))); // the third code is still being typed when the first arrives
        QVERIFY2(!answered, "the keys were typed after the held reply went out: make the hold longer");
        QTRY_VERIFY_WITH_TIMEOUT(answered, 20000);
        QVERIFY(m_x->type(kAirBesar.mid(6)));
        QVERIFY(m_x->key(QStringLiteral("Return")));

        const QStringList expected{kAirMineral + QStringLiteral(" x1"), kIsotonik + QStringLiteral(" x2"),
                                   kAirBesar + QStringLiteral(" x1")};
        QTRY_COMPARE_WITH_TIMEOUT(Tillora::Test::scannedLines(Tillora::Test::pendingSaleFile(0)), expected, 30000);
        // Nothing else was asked for: no code made of two scans, no lost one.
        int itemRequests = 0;
        for (const auto &entry : m_server->journal())
            itemRequests += entry.path.startsWith(QStringLiteral("/api/v1/items/")) ? 1 : 0;
        QCOMPARE(itemRequests, 3);
    }
};

QTEST_MAIN(TestScanWhileWaiting)
#include "tst_scanwhilewaiting.moc"
