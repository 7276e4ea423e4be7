// The real tillora executable on a virtual X display with no window manager,
// as a kiosk checkout runs it. Nobody hands the keyboard focus back when one
// of the program's windows closes there, so the program must: once the login
// dialog or a message box has gone, the main window's own keys (Ctrl+Q) work
// without the window being focused from outside. Skipped where Xvfb or
// xdotool is missing.
#include "devmiddleware/devmiddleware.h"
#include "support/printstandins.h"
#include "support/testenvironment.h"
#include "support/xsession.h"

#include <QtTest>

#include <QProcess>
#include <QSettings>

#include <memory>

using Tillora::DevMiddleware::Server;
using Tillora::Test::PrintStandIns;
using Tillora::Test::XSession;

namespace {

const QString kQuitQuestion = QStringLiteral("^Konfirmasi Keluar$");
const QString kMainWindow = QStringLiteral("^Tillora$");
const QString kApproval = QStringLiteral("^Manager Approval Required$");

} // namespace

class TestNoWindowManager : public QObject
{
    Q_OBJECT

    std::unique_ptr<Server> m_server;
    std::unique_ptr<PrintStandIns> m_printer;
    std::unique_ptr<XSession> m_x;
    std::unique_ptr<QProcess> m_tillora;

    // Ctrl+Q, typed wherever the X focus is, until the quit question shows
    // (a key typed before the window is up is lost); false if it never does.
    bool quitQuestionFollowsCtrlQ()
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!m_x->key(QStringLiteral("ctrl+q")))
                return false;
            if (!m_x->waitForWindow(kQuitQuestion, 3000).isEmpty())
                return true;
        }
        return false;
    }

    // True once no window with the title shows.
    bool windowGone(const QString &titlePattern)
    {
        QDeadlineTimer deadline(10000);
        while (m_x->windowShown(titlePattern)) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(100);
        }
        return true;
    }

    // Escape on the question, the program keeps running; true once it has gone.
    bool dismissQuitQuestion()
    {
        const QString box = m_x->waitForWindow(kQuitQuestion, 5000);
        if (box.isEmpty() || !m_x->focus(box) || !m_x->key(QStringLiteral("Escape")))
            return false;
        return windowGone(kQuitQuestion);
    }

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

    // The main window is not focused from outside after the login (its full
    // screen show activates it; this keeps that so).
    void mainWindowKeysWorkAfterTheLogin()
    {
        QVERIFY2(m_x->logIn(QStringLiteral("kasir1"), QStringLiteral("kasir1-demo")), "no login through the dialog");
        QVERIFY2(!m_x->waitForWindow(kMainWindow, 30000).isEmpty(), "the main window did not show");
        QVERIFY2(quitQuestionFollowsCtrlQ(), "Ctrl+Q did nothing after the login dialog closed");
        QVERIFY(dismissQuitQuestion());
        QCOMPARE(m_tillora->state(), QProcess::Running);
    }

    void mainWindowKeysWorkAfterAMessageBoxCloses()
    {
        // A message box of the main window opened from a focused main window and closed.
        const QString window = m_x->waitForWindow(kMainWindow, 30000);
        QVERIFY2(!window.isEmpty(), "the main window did not show");
        QVERIFY(m_x->focus(window));
        QVERIFY(quitQuestionFollowsCtrlQ());
        QVERIFY(dismissQuitQuestion());
        // Not focused again from outside.
        QVERIFY2(quitQuestionFollowsCtrlQ(), "Ctrl+Q did nothing after the message box closed");
        QVERIFY(dismissQuitQuestion());
        QCOMPARE(m_tillora->state(), QProcess::Running);
    }

    void approvalDialogAfterTheQuestionTakesTheKeys()
    {
        const QString window = m_x->waitForWindow(kMainWindow, 30000);
        QVERIFY2(!window.isEmpty(), "the main window did not show");
        QVERIFY(m_x->focus(window));
        QVERIFY(quitQuestionFollowsCtrlQ());
        // Nothing is focused by hand from here on. "Ya, Keluar" is the default: the
        // question closes and the manager's approval opens as it goes.
        QVERIFY(m_x->key(QStringLiteral("Return")));
        QVERIFY2(!m_x->waitForWindow(kApproval, 10000).isEmpty(), "Enter on the question did not reach it");
        QVERIFY(windowGone(kQuitQuestion));
        QVERIFY(m_x->key(QStringLiteral("Escape")));
        QVERIFY2(windowGone(kApproval), "Escape did not reach the approval dialog");
        QVERIFY2(quitQuestionFollowsCtrlQ(), "Ctrl+Q did nothing after the approval dialog closed");
        QVERIFY(dismissQuitQuestion());
        QCOMPARE(m_tillora->state(), QProcess::Running);
    }
};

QTEST_MAIN(TestNoWindowManager)
#include "tst_nowindowmanager.moc"
