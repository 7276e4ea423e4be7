// A session close the program did not see through (killed after marking it,
// before it heard the answer or printed the report), settled after the next
// login against the development middleware with a stand-in receipt printer:
// the report printed once, declined or put off, or the cashier told the close
// did not go through.
#include "ui/dialogs/sessioncloserecovery.h"

#include "services/session/sessionclosemark.h"
#include "support/middlewarefixture.h"
#include "support/modalresponder.h"
#include "support/printstandins.h"
#include "support/receiptchecks.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMessageBox>
#include <QtTest>

#include <memory>

using namespace Tillora::Test;
using Tillora::DevMiddleware::ScriptedReply;
using Tillora::Services::Session::SessionCloseMark;
using Tillora::UI::Dialogs::SessionCloseRecovery;
using Result = SessionCloseRecovery::Result;

// QFETCH and addColumn carry the result through a QVariant, so Qt's meta-type system must know the
// enum. The declaration stands outside any namespace, as the macro requires.
Q_DECLARE_METATYPE(SessionCloseRecovery::Result)

namespace {

// The id here and the one in kSessionPath must agree. If they differ, the scripted replies miss
// the request and the check that no close was posted looks at the wrong address and passes for
// nothing.
constexpr int kSessionId = 101;
const QString kQueue = QStringLiteral("Kasir-Struk");
const QString kSessionPath = QStringLiteral("/api/v1/sessions/101");

} // namespace

// The middleware lives for the whole run, while the printer and the close mark are set up afresh
// for each test. A test prepares the server's view of session 101, writes a mark as the
// interrupted close would have left it, queues the cashier's answers and then calls resume().
class TestSessionCloseRecovery : public QObject
{
    Q_OBJECT

    std::unique_ptr<MiddlewareFixture> m_fx;
    // Also keeps the jobs sent to it, which reportsPrinted() reads.
    std::unique_ptr<PrintStandIns> m_cups;
    // The sessions as first loaded, read once before a test can change them. init() puts them
    // back, so a session closed in one row is open again in the next.
    QJsonArray m_sessions;

    // Session 101 as the middleware keeps it after a close with this balance.
    void closeOnTheMiddleware(double balance)
    {
        // A copy, so that m_sessions keeps the open session for init().
        QJsonArray sessions = m_sessions;
        for (int i = 0; i < sessions.size(); ++i) {
            QJsonObject s = sessions.at(i).toObject();
            if (s.value("id").toInt() != kSessionId)
                continue;
            s.insert("status", 1);
            s.insert("closing_balance", balance);
            s.insert("closed_at", "2026-12-17T22:00:00+07:00");
            // at() hands out a copy of the element, so the changed object has to be written back
            // into the array.
            sessions[i] = s;
        }
        m_fx->server.store().insert(QStringLiteral("sessions"), sessions);
    }

    // A job counts when its decoded text holds the report's title. The bool adds 0 or 1, so a job
    // naming the title twice still counts once, and other receipts count as 0.
    int reportsPrinted() const
    {
        int reports = 0;
        for (const PrintStandIns::Job &job : m_cups->lpJobs())
            reports += decodeClean(job.data).joined().contains(QStringLiteral("Setoran Kasir"));
        return reports;
    }

private slots:
    void initTestCase()
    {
        m_fx = std::make_unique<MiddlewareFixture>();
        useApplicationIdentity();
        m_sessions = m_fx->server.store().value(QStringLiteral("sessions")).toArray();
    }
    void cleanupTestCase() { m_fx.reset(); }
    void init()
    {
        // Sessions and mark are reset here as well as in cleanup(), so a mark left behind by an
        // aborted run cannot change what the first test sees.
        m_fx->startTest();
        m_fx->server.store().insert(QStringLiteral("sessions"), m_sessions);
        m_cups = receiptPrinter(kQueue);
        SessionCloseMark::clear();
    }
    void cleanup()
    {
        m_cups.reset();
        SessionCloseMark::clear();
    }

    void settles_data()
    {
        // "open" has no branch in settles(): the sessions restored by init() already describe that
        // case.
        QTest::addColumn<QString>("server");   // "closed", "open", "unknown", "unreachable"
        QTest::addColumn<QStringList>("answers"); // button pressed in each box, in order
        QTest::addColumn<bool>("printerWorks");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<int>("reports");
        // True where the matter is still unsettled (report put off, no answer), false once it was
        // printed, declined or found not closed.
        QTest::addColumn<bool>("markStays");
        QTest::addColumn<Result>("result");
        const QString offer = QStringLiteral("Cetak Struk Setoran");
        QTest::newRow("closed: Enter prints the report once")
            << "closed" << QStringList{"enter"} << true << QStringList{offer} << 1 << false << Result::Printed;
        QTest::newRow("closed: declined, no report and settled")
            << "closed" << QStringList{"Tidak Dicetak"} << true << QStringList{offer} << 0 << false << Result::Declined;
        QTest::newRow("closed: Escape puts it off to the next login")
            << "closed" << QStringList{"escape"} << true << QStringList{offer} << 0 << true << Result::PrintPostponed;
        // Two boxes: Enter accepts the offer, the print fails, and Escape leaves the failure box.
        // That is why this row has two answers and two titles.
        QTest::newRow("closed: printer fails, put off")
            << "closed" << QStringList{"enter", "escape"} << false << QStringList{offer, "Struk Gagal Dicetak"} << 0
            << true << Result::PrintPostponed;
        QTest::newRow("still open: told the close did not go through")
            << "open" << QStringList{"enter"} << true << QStringList{"Tutup Sesi Tidak Tercatat"} << 0 << false
            << Result::StillOpen;
        QTest::newRow("unknown to the middleware: told, settled")
            << "unknown" << QStringList{"enter"} << true << QStringList{"Tutup Sesi Tidak Tercatat"} << 0 << false
            << Result::NotFound;
        QTest::newRow("no answer: told, the mark stays")
            << "unreachable" << QStringList{"enter"} << true << QStringList{"Struk Setoran Tertunda"} << 0 << true
            << Result::NotChecked;
    }
    void settles()
    {
        QFETCH(QString, server);
        QFETCH(QStringList, answers);
        QFETCH(bool, printerWorks);
        QFETCH(QStringList, titles);
        QFETCH(int, reports);
        QFETCH(bool, markStays);
        QFETCH(Result, result);
        if (server == QLatin1String("closed"))
            closeOnTheMiddleware(815000);
        if (server == QLatin1String("unknown")) {
            ScriptedReply gone;
            gone.status = 404;
            gone.body = R"({"detail":"Session not found"})";
            m_fx->server.script(QStringLiteral("GET"), kSessionPath, gone);
        }
        if (server == QLatin1String("unreachable")) {
            // The text says status 1, which is what a closed session carries, yet the expected
            // result is NotChecked: a reply cut short must not be taken for an answer.
            ScriptedReply cut;
            cut.body = R"({"id":101,"status":1})";
            cut.truncateBody = true;
            m_fx->server.script(QStringLiteral("GET"), kSessionPath, cut);
        }
        if (!printerWorks)
            m_cups->setLp(1, QStringLiteral("paper out"));
        SessionCloseMark mark;
        mark.sessionId = kSessionId;
        mark.closingBalance = 815000;
        mark.notes = QStringLiteral("laci 2");
        // Has to come before resume(), which starts from the mark; without one it returns
        // NothingMarked, as the end of this test shows.
        QVERIFY(SessionCloseMark::write(mark));

        // The answers are queued beforehand because resume() does not return until its modal boxes
        // are dealt with. Their order must match the order of the boxes.
        ModalResponder responder;
        for (const QString &answer : answers) {
            if (answer == QLatin1String("enter"))
                responder.pressKey(Qt::Key_Return);
            else if (answer == QLatin1String("escape"))
                responder.pressKey(Qt::Key_Escape);
            else
                responder.pressButton(answer);
        }
        SessionCloseRecovery recovery;
        QCOMPARE(recovery.resume(nullptr), result);
        QStringList shown;
        for (const ShownModal &modal : responder.shown())
            shown << modal.title;
        // Comparing the whole list checks the number and order of the boxes too, so an extra one
        // fails the row.
        QCOMPARE(shown, titles);
        if (server == QLatin1String("closed")) {
            // Printing is the default answer; the figures are the middleware's.
            QStringList buttons = responder.shown().first().buttons;
            // Sorted because the order of buttons in a message box depends on the platform's
            // style.
            buttons.sort();
            QCOMPARE(buttons, (QStringList{"Cetak (Enter)", "Nanti (Esc)", "Tidak Dicetak"}));
            // 815000 is shown with a dot between the thousands.
            QVERIFY(responder.shown().first().informativeText.contains(QStringLiteral("Rp 815.000")));
        }
        if (printerWorks) // a refused job reaches the stand-in too
            QCOMPARE(reportsPrinted(), reports);
        QCOMPARE(SessionCloseMark::exists(), markStays);
        // Recovery may ask about the session but must not close it a second time.
        QCOMPARE(m_fx->server.requestsTo(QStringLiteral("POST"), kSessionPath + QStringLiteral("/close")).size(), 0);

        // Settled marks ask nothing more at the next login.
        if (!markStays) {
            ModalResponder quiet;
            // A new object, as after a restart, so the result can come from the stored mark alone
            // and not from something the first one remembered.
            QCOMPARE(SessionCloseRecovery().resume(nullptr), Result::NothingMarked);
            QVERIFY(quiet.shown().isEmpty());
        }
    }

    // A report put off is offered again at the next login, and printed once.
    void putOffIsOfferedAgain()
    {
        closeOnTheMiddleware(640000);
        SessionCloseMark mark;
        mark.sessionId = kSessionId;
        mark.closingBalance = 640000;
        QVERIFY(SessionCloseMark::write(mark));
        {
            // The inner scope ends the first responder before the second exists, so their answers
            // and shown boxes do not mix.
            ModalResponder responder;
            responder.pressKey(Qt::Key_Escape);
            QCOMPARE(SessionCloseRecovery().resume(nullptr), Result::PrintPostponed);
        }
        ModalResponder responder;
        responder.pressKey(Qt::Key_Return);
        QCOMPARE(SessionCloseRecovery().resume(nullptr), Result::Printed);
        // m_cups has collected jobs since init(), so a count of 1 covers both calls and also shows
        // that the postponed one printed nothing.
        QCOMPARE(reportsPrinted(), 1);
        QVERIFY(decodeClean(m_cups->lpJobs().first().data).joined().contains(QStringLiteral("640.000")));
        QVERIFY(!SessionCloseMark::exists());
    }
};

QTEST_MAIN(TestSessionCloseRecovery)
#include "tst_sessioncloserecovery.moc"
