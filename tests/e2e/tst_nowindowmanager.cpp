// The real tillora executable on a virtual X display with no window manager,
// as a kiosk checkout runs it. Nobody hands the keyboard focus back when one
// of the program's windows closes there, so the program must: once the login
// dialog or a message box has gone, the main window's own keys (Ctrl+Q) work
// without the window being focused from outside. Skipped where Xvfb or
// xdotool is missing.
#include "devmiddleware/devmiddleware.h"
#include "support/programonx.h"
#include "support/testenvironment.h"
#include "support/xsession.h"

#include <QtTest>

#include <QProcess>
#include <QSettings>

#include <memory>

using Tillora::Test::ProgramOnX;
using Tillora::Test::XSession;

namespace {

const QString kQuitQuestion = QStringLiteral("^Konfirmasi Keluar$");
const QString kMainWindow = QStringLiteral("^Tillora$");
const QString kApproval = QStringLiteral("^Manager Approval Required$");

} // namespace

class TestNoWindowManager : public QObject
{
    Q_OBJECT

    ProgramOnX m_run;

    // Ctrl+Q, typed wherever the X focus is, until the quit question shows
    // (a key typed before the window is up is lost); false if it never does.
    bool quitQuestionFollowsCtrlQ()
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!m_run.x->key(QStringLiteral("ctrl+q")))
                return false;
            if (!m_run.x->waitForWindow(kQuitQuestion, 3000).isEmpty())
                return true;
        }
        return false;
    }

    // True once no window with the title shows.
    bool windowGone(const QString &titlePattern)
    {
        QDeadlineTimer deadline(10000);
        while (m_run.x->windowShown(titlePattern)) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(100);
        }
        return true;
    }

    // Escape on the question, the program keeps running; true once it has gone.
    bool dismissQuitQuestion()
    {
        const QString box = m_run.x->waitForWindow(kQuitQuestion, 5000);
        if (box.isEmpty() || !m_run.x->focus(box) || !m_run.x->key(QStringLiteral("Escape")))
            return false;
        return windowGone(kQuitQuestion);
    }

private slots:
    void initTestCase()
    {
        if (const QString missing = ProgramOnX::missing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        Tillora::Test::useApplicationIdentity();
        QString why;
        QVERIFY2(m_run.start(&why), qPrintable(why));
    }

    void cleanupTestCase()
    {
        m_run.stop();
    }

    // The main window is not focused from outside after the login (its full
    // screen show activates it; this keeps that so).
    void mainWindowKeysWorkAfterTheLogin()
    {
        QVERIFY2(m_run.x->logIn(QStringLiteral("kasir1"), QStringLiteral("kasir1-demo")), "no login through the dialog");
        QVERIFY2(!m_run.x->waitForWindow(kMainWindow, 30000).isEmpty(), "the main window did not show");
        QVERIFY2(quitQuestionFollowsCtrlQ(), "Ctrl+Q did nothing after the login dialog closed");
        QVERIFY(dismissQuitQuestion());
        QCOMPARE(m_run.tillora->state(), QProcess::Running);
    }

    void mainWindowKeysWorkAfterAMessageBoxCloses()
    {
        // A message box of the main window opened from a focused main window and closed.
        const QString window = m_run.x->waitForWindow(kMainWindow, 30000);
        QVERIFY2(!window.isEmpty(), "the main window did not show");
        QVERIFY(m_run.x->focus(window));
        QVERIFY(quitQuestionFollowsCtrlQ());
        QVERIFY(dismissQuitQuestion());
        // Not focused again from outside.
        QVERIFY2(quitQuestionFollowsCtrlQ(), "Ctrl+Q did nothing after the message box closed");
        QVERIFY(dismissQuitQuestion());
        QCOMPARE(m_run.tillora->state(), QProcess::Running);
    }

    void approvalDialogAfterTheQuestionTakesTheKeys()
    {
        const QString window = m_run.x->waitForWindow(kMainWindow, 30000);
        QVERIFY2(!window.isEmpty(), "the main window did not show");
        QVERIFY(m_run.x->focus(window));
        QVERIFY(quitQuestionFollowsCtrlQ());
        // Nothing is focused by hand from here on. "Ya, Keluar" is the default: the
        // question closes and the manager's approval opens as it goes.
        QVERIFY(m_run.x->key(QStringLiteral("Return")));
        QVERIFY2(!m_run.x->waitForWindow(kApproval, 10000).isEmpty(), "Enter on the question did not reach it");
        QVERIFY(windowGone(kQuitQuestion));
        QVERIFY(m_run.x->key(QStringLiteral("Escape")));
        QVERIFY2(windowGone(kApproval), "Escape did not reach the approval dialog");
        QVERIFY2(quitQuestionFollowsCtrlQ(), "Ctrl+Q did nothing after the approval dialog closed");
        QVERIFY(dismissQuitQuestion());
        QCOMPARE(m_run.tillora->state(), QProcess::Running);
    }
};

QTEST_MAIN(TestNoWindowManager)
#include "tst_nowindowmanager.moc"
