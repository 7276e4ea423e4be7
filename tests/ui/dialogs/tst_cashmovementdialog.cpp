// Cash in and out against the development middleware, with a stand-in
// receipt printer: the checks before sending, the recorded movement, the two
// slips with what the middleware recorded, and a send whose answer was lost.
#include "ui/dialogs/cashmovementdialog.h"

#include "config/keys.h"
#include "network/httpclient.h"
#include "support/escposdecoder.h"
#include "support/logcapture.h"
#include "support/middlewarefixture.h"
#include "support/modalresponder.h"
#include "support/printstandins.h"
#include "support/receiptchecks.h"
#include "ui/common/currencyspinbox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace Tillora::Test;
using Tillora::DevMiddleware::ScriptedReply;
using Tillora::UI::Dialogs::CashMovementDialog;

namespace {

// The redirect row further down and the expected receipt numbers such as CM-101-0001 spell out 101
// as literal text, so they do not follow a change made here.
constexpr int kSessionId = 101; // the demo store's open session of machine 1
const QString kQueue = QStringLiteral("Kasir-Struk");

// Recording (POST) and looking up (GET) share this path, so the tests tell the two apart by
// method. With the default session it gives /api/v1/sessions/101/cash-movements.
QString movementsPath(int sessionId = kSessionId)
{
    return QStringLiteral("/api/v1/sessions/%1/cash-movements").arg(sessionId);
}

} // namespace

class TestCashMovementDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<MiddlewareFixture> m_fx;
    std::unique_ptr<PrintStandIns> m_cups;

    // Reads the middleware's store directly instead of asking over HTTP, so counting adds no GET
    // to the request counts some tests check. A missing list counts as 0.
    int storedMovements() const
    {
        return int(m_fx->server.store().value(QStringLiteral("cash_movements")).toArray().size());
    }

    // Types into the dialog from the keyboard: amount, Tab, reason (cleared first when empty).
    static void typeMovement(CashMovementDialog &dialog, const QString &amount, const QString &reason)
    {
        // Starts from the widget that has the focus instead of picking the amount field, which
        // also proves that a cashier can type the amount as soon as the dialog opens. There is no
        // focus widget until the window is active, so showAndWait() has to come first.
        QWidget *amountField = QApplication::focusWidget();
        QCOMPARE(amountField, static_cast<QWidget *>(dialog.amountEdit()));
        // An empty amount types nothing and leaves the field at its initial 0, which the "amount
        // 0" row relies on.
        QTest::keyClicks(amountField, amount);
        QTest::keyClick(amountField, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog.reasonEdit()));
        // The reason field opens with a preset text such as "Pengeluaran Kas". Without selecting
        // and deleting it, the typed reason would be added to the preset instead of replacing it.
        QTest::keyClick(dialog.reasonEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(dialog.reasonEdit(), Qt::Key_Delete);
        QTest::keyClicks(dialog.reasonEdit(), reason);
    }

    // Shown without its modality, so the modal windows it opens are the only ones a responder sees.
    static void showAndWait(CashMovementDialog &dialog)
    {
        dialog.setWindowModality(Qt::NonModal);
        dialog.show();
        // Key presses are aimed through the focus widget, so typing must wait until the window is
        // really active.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
    }

private slots:
    void initTestCase()
    {
        m_fx = std::make_unique<MiddlewareFixture>();
        useApplicationIdentity();
    }
    void cleanupTestCase() { m_fx.reset(); }
    void init()
    {
        m_fx->startTest();
        // With an empty list the first movement recorded gets CM-101-0001 and storedMovements()
        // counts from 0. The exact numbers expected in the tests depend on this.
        m_fx->server.store().insert(QStringLiteral("cash_movements"), QJsonArray());
        m_cups = receiptPrinter(kQueue);
    }
    void cleanup() { m_cups.reset(); }

    void textsFollowTheDirection_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("placeholder");
        QTest::newRow("in") << "in" << "Cash In" << "Setoran Kasir" << "Contoh: Setoran awal shift";
        QTest::newRow("out") << "out" << "Cash Out" << "Pengeluaran Kas" << "Contoh: Pengeluaran operasional";
        // The direction is compared with its case: "IN" is not "in", so the dialog falls back to
        // the texts for cash out.
        QTest::newRow("anything else is out, capitals too")
            << "IN" << "Cash Out" << "Pengeluaran Kas" << "Contoh: Pengeluaran operasional";
    }
    void textsFollowTheDirection()
    {
        QFETCH(QString, type);
        QFETCH(QString, title);
        QFETCH(QString, reason);
        QFETCH(QString, placeholder);
        CashMovementDialog dialog(kSessionId, type);
        QCOMPARE(dialog.windowTitle(), title);
        QCOMPARE(dialog.reasonEdit()->text(), reason);
        QCOMPARE(dialog.reasonEdit()->placeholderText(), placeholder);
        // The button text is derived from the title: "Cash In" must give "Cash In (Enter)".
        QCOMPARE(dialog.submitButton()->text(), title + QStringLiteral(" (Enter)"));
        // The heading is looked for by its text among all labels of the dialog. It is the title in
        // capitals, so "Cash In" has to appear somewhere as "CASH IN".
        bool heading = false;
        for (QLabel *label : dialog.findChildren<QLabel *>())
            heading = heading || label->text() == title.toUpper();
        QVERIFY(heading);
        QCOMPARE(dialog.amountEdit()->value(), 0.0);
        QCOMPARE(dialog.amountEdit()->prefix(), QStringLiteral("Rp "));
    }

    void refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("error");
        QTest::newRow("amount 0") << "out" << "" << "Jumlah harus lebih besar dari 0";
        // The dialog dresses "IN" as cash out but must not turn it into "out" when sending, as
        // that would book the money in the wrong direction. The value is passed on as given and
        // refused there.
        QTest::newRow("a direction in capitals goes to the service unchanged")
            << "IN" << "1000" << "Invalid cash movement type.";
    }
    void refusedBeforeSending()
    {
        QFETCH(QString, type);
        QFETCH(QString, amount);
        QFETCH(QString, error);
        CashMovementDialog dialog(kSessionId, type);
        showAndWait(dialog);
        ModalResponder responder; // none may appear
        typeMovement(dialog, amount, QStringLiteral("Beli galon"));
        QTest::keyClick(dialog.reasonEdit(), Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.errorLabel()->isVisible());
        QCOMPARE(dialog.errorLabel()->text(), error);
        // An empty journal shows that both refusals happen on the program's side: neither a POST
        // nor a lookup reached the middleware.
        QVERIFY(m_fx->server.journal().isEmpty());
        QVERIFY(m_cups->lpJobs().isEmpty());
        // A refusal must not cost the cashier the typed reason. The preset text coming back here
        // would also fail.
        QCOMPARE(dialog.reasonEdit()->text(), QStringLiteral("Beli galon"));
    }

    void cashOutFromTheKeyboard()
    {
        CashMovementDialog dialog(kSessionId, QStringLiteral("out"));
        showAndWait(dialog);
        LogCapture log;
        ModalResponder responder;
        // The button press is arranged before Enter, so that it is ready when the success message
        // opens.
        responder.pressButton(QStringLiteral("OK"));
        // The reason is three blanks on purpose. A blank reason is replaced by the preset one for
        // the direction, so the request and the slips below carry "Pengeluaran Kas".
        typeMovement(dialog, QStringLiteral("50000"), QStringLiteral("   "));
        QTest::keyClick(dialog.reasonEdit(), Qt::Key_Return);
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("Success"));
        QCOMPARE(responder.last().text, QStringLiteral("Cash Out successful\nReceipt: CM-101-0001"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.receiptNumber(), QStringLiteral("CM-101-0001"));

        const auto posts = m_fx->requests(QStringLiteral("POST"), movementsPath());
        QCOMPARE(posts.size(), 1);
        // The whole body is compared, so an additional field fails as well as a missing one. The
        // amount goes out as a plain number, 50000, without the "Rp " prefix or separators.
        QCOMPARE(QJsonDocument::fromJson(posts.first().body).object(),
                 (QJsonObject{{"type", "out"}, {"amount", 50000}, {"reason", "Pengeluaran Kas"}}));
        QCOMPARE(storedMovements(), 1);

        const auto jobs = m_cups->lpJobs();
        QCOMPARE(jobs.size(), 2);
        // Both slips are checked, since a second copy with other contents would otherwise pass on
        // the count alone.
        for (const auto &job : jobs) {
            const QStringList texts = decodeClean(job.data).nonBlankTexts();
            // value(0) gives an empty string for a slip without text, so a blank slip fails the
            // comparison instead of reading past the list.
            QCOMPARE(texts.value(0), QStringLiteral("Kas Keluar"));
            QVERIFY(texts.contains(QStringLiteral("No: CM-101-0001")));
            QVERIFY(texts.contains(QStringLiteral("Jumlah: Rp 50.000")));
            QVERIFY(texts.contains(QStringLiteral("Keterangan: Pengeluaran Kas")));
        }
        // The log is captured from before the send, so a token written while sending or printing
        // would be found here.
        QVERIFY(!log.contains(m_fx->token));
    }

    void slipShowsWhatTheMiddlewareRecorded()
    {
        ScriptedReply reply;
        // Amount and reason differ on purpose from what is typed below: 50000 and "Modal tambahan"
        // are sent, 45000 and "Dicatat server" come back. A slip printed from the form instead of
        // the answer would show the wrong pair.
        reply.body = R"({"id":77,"receipt_number":"KM-0042","type":"in","amount":45000,"reason":"Dicatat server"})";
        m_fx->server.script(QStringLiteral("POST"), movementsPath(), reply);
        CashMovementDialog dialog(kSessionId, QStringLiteral("in"));
        showAndWait(dialog);
        ModalResponder responder;
        responder.pressButton(QStringLiteral("OK"));
        typeMovement(dialog, QStringLiteral("50000"), QStringLiteral("Modal tambahan"));
        // Enter on the keypad is a different key code from Return, so this covers the second way
        // to submit.
        QTest::keyClick(dialog.reasonEdit(), Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().text, QStringLiteral("Cash In successful\nReceipt: KM-0042"));
        const auto jobs = m_cups->lpJobs();
        QCOMPARE(jobs.size(), 2);
        const QStringList texts = decodeClean(jobs.first().data).nonBlankTexts();
        QCOMPARE(texts.value(0), QStringLiteral("Kas Masuk"));
        QVERIFY(texts.contains(QStringLiteral("Jumlah: Rp 45.000")));
        QVERIFY(texts.contains(QStringLiteral("Keterangan: Dicatat server")));
    }

    void refusedByTheMiddlewareKeepsTheForm()
    {
        // No reply is scripted here. The session exists but is closed, so the refusal comes from
        // the middleware's own route.
        m_fx->addMachineWithSession(31, 3101, 1); // a closed session
        CashMovementDialog dialog(3101, QStringLiteral("in"));
        showAndWait(dialog);
        ModalResponder responder; // none may appear
        typeMovement(dialog, QStringLiteral("20000"), QStringLiteral("Modal"));
        QTest::keyClick(dialog.reasonEdit(), Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.errorLabel()->text(), QStringLiteral("Session is closed"));
        // After a refusal the form has to be ready for another try: amount and reason as typed,
        // the button enabled again and no slip printed.
        QCOMPARE(dialog.amountEdit()->value(), 20000.0);
        QCOMPARE(dialog.reasonEdit()->text(), QStringLiteral("Modal"));
        QVERIFY(dialog.submitButton()->isEnabled());
        QVERIFY(m_cups->lpJobs().isEmpty());
        // Escape still cancels.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    // A movement recorded whose answer never came back is not recorded again.
    // (A connection dropped before any byte of the answer is resent by Qt's
    // network layer itself; the program sees no answer only when the answer
    // is cut off or too late.)
    void unansweredSend_data()
    {
        // "recorded" says whether the middleware stored the movement before its answer was lost.
        // "timeOut" picks how it was lost: too late when true, cut off when false.
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<bool>("timeOut");
        QTest::newRow("recorded, answer cut off") << true << false;
        QTest::newRow("recorded, answer too late") << true << true;
        QTest::newRow("never recorded: sent again") << false << false;
    }
    void unansweredSend()
    {
        QFETCH(bool, recorded);
        QFETCH(bool, timeOut);
        ScriptedReply lost;
        // Running the route stores the movement even though the dialog never gets a usable answer,
        // which is the case where sending again would book the cash twice.
        lost.runRoute = recorded;
        lost.status = 502;
        lost.body = R"({"detail":"bad gateway, and more bytes than will arrive"})";
        // Exactly one of the two faults is active in a row. Either the body is cut short at once,
        // or it is complete but held back for 1500 ms, three times the 500 ms timeout set on the
        // dialog's client below.
        lost.truncateBody = !timeOut;
        lost.delayMs = timeOut ? 1500 : 0;
        // The fault hits one POST. The lookup and a possible second POST after the next Enter get
        // the middleware's normal answers.
        lost.times = 1;
        m_fx->server.script(QStringLiteral("POST"), movementsPath(), lost);

        CashMovementDialog dialog(kSessionId, QStringLiteral("out"));
        dialog.httpClient()->setTimeout(500);
        showAndWait(dialog);
        ModalResponder responder;
        typeMovement(dialog, QStringLiteral("50000"), QStringLiteral("Beli galon"));
        QTest::keyClick(dialog.reasonEdit(), Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.errorLabel()->isVisible());
        QVERIFY(m_cups->lpJobs().isEmpty());
        QCOMPARE(storedMovements(), recorded ? 1 : 0);
        // No success message may have opened yet, even in the rows where the movement is already
        // stored: the dialog can't know that at this point.
        QVERIFY(responder.shown().isEmpty());

        responder.pressButton(QStringLiteral("OK"));
        // The second Enter goes to whatever holds the focus now, because the fields are disabled
        // during a send and the focus may have moved. The dialog first looks the movement up and
        // posts again if it is not there.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(responder.waitForShown(1));
        // The same number is right in all three rows: it belongs either to the movement found by
        // the lookup or to the one recorded by the second POST.
        QCOMPARE(responder.last().text, QStringLiteral("Cash Out successful\nReceipt: CM-101-0001"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(storedMovements(), 1);
        // Found by the lookup: one POST in total. Not found: two. The single GET in either case
        // shows that the check ran before the decision.
        QCOMPARE(m_fx->server.requestsTo(QStringLiteral("POST"), movementsPath()).size(), recorded ? 1 : 2);
        QCOMPARE(m_fx->server.requestsTo(QStringLiteral("GET"), movementsPath()).size(), 1);
        const auto jobs = m_cups->lpJobs();
        QCOMPARE(jobs.size(), 2);
        QVERIFY(decodeClean(jobs.first().data).nonBlankTexts().contains(QStringLiteral("No: CM-101-0001")));
    }

    // Recorded, but answered by no answer of the middleware's own: a redirect not followed, a
    // proxy's page, a 5xx, an empty body. The next Enter finds the movement instead of recording
    // the cash twice; the middleware's own refusal is sent again as it is.
    void unreadableAnswerIsCheckedBeforeSendingAgain_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("location");
        // True where the answer is the middleware's own refusal, so nothing was stored and the
        // next Enter may send without a lookup. False where the status alone does not tell: a 401
        // or 403 with an HTML page counts as unknown, not as a refusal.
        QTest::addColumn<bool>("refusal");
        QTest::newRow("302 to https on the same host")
            << 302 << QByteArray() << QByteArray("https://127.0.0.1/api/v1/sessions/101/cash-movements") << false;
        QTest::newRow("303 to another origin") << 303 << QByteArray() << QByteArray("http://portal.invalid/") << false;
        QTest::newRow("proxy's 401 page") << 401 << QByteArray("<html>401</html>") << QByteArray() << false;
        QTest::newRow("proxy's 403 page") << 403 << QByteArray("<html>403</html>") << QByteArray() << false;
        QTest::newRow("proxy's 413 page") << 413 << QByteArray("<html>413</html>") << QByteArray() << false;
        QTest::newRow("500 after recording") << 500 << QByteArray(R"({"detail":"boom"})") << QByteArray() << false;
        // A success status is not enough. Without a body there is no receipt number to show or
        // print.
        QTest::newRow("empty 201") << 201 << QByteArray() << QByteArray() << false;
        QTest::newRow("200 page") << 200 << QByteArray("<html>ok</html>") << QByteArray() << false;
        QTest::newRow("its own 422, nothing recorded")
            << 422 << QByteArray(R"({"detail":"Amount too large"})") << QByteArray() << true;
    }
    void unreadableAnswerIsCheckedBeforeSendingAgain()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, location);
        QFETCH(bool, refusal);
        ScriptedReply answer;
        answer.runRoute = !refusal;
        // The route still runs and stores the movement, but its answer is swapped for the scripted
        // one. That gives a recorded movement behind a misleading reply.
        answer.replaceRouteAnswer = true;
        answer.status = status;
        answer.body = body;
        // Bodies starting with "<" are sent as HTML, the others, empty ones included, as JSON, so
        // the header agrees with the page or object sent.
        answer.contentType = body.startsWith('<') ? "text/html" : "application/json";
        if (!location.isEmpty())
            answer.headers = {{"Location", location}};
        answer.times = 1;
        m_fx->server.script(QStringLiteral("POST"), movementsPath(), answer);

        CashMovementDialog dialog(kSessionId, QStringLiteral("in"));
        showAndWait(dialog);
        ModalResponder responder;
        typeMovement(dialog, QStringLiteral("75000"), QStringLiteral("Modal"));
        QTest::keyClick(dialog.reasonEdit(), Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.errorLabel()->isVisible());
        // "belum diketahui" means "not yet known". The cashier must read it when the cash may
        // already be booked, and must not read it after a clear refusal such as the 422.
        QCOMPARE(dialog.errorLabel()->text().contains(QStringLiteral("belum diketahui")), !refusal);
        QCOMPARE(storedMovements(), refusal ? 0 : 1);
        QVERIFY(responder.shown().isEmpty());

        responder.pressButton(QStringLiteral("OK"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("Success"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(storedMovements(), 1);
        // Unknown outcome: one POST and one GET, as the lookup finds the movement. Refusal: two
        // POSTs and no GET, as there is nothing to look for.
        QCOMPARE(m_fx->server.requestsTo(QStringLiteral("POST"), movementsPath()).size(), refusal ? 2 : 1);
        QCOMPARE(m_fx->server.requestsTo(QStringLiteral("GET"), movementsPath()).size(), refusal ? 0 : 1);
    }

    // An earlier movement alike in every way is not taken for the unanswered one.
    void unansweredSendIgnoresEarlierMovements()
    {
        // Session, direction, amount and reason all equal what is typed below, so a lookup
        // matching on these alone would pick this entry.
        m_fx->server.store().insert(
            QStringLiteral("cash_movements"),
            QJsonArray{QJsonObject{{"id", 1}, {"receipt_number", "CM-101-0001"}, {"session_id", kSessionId},
                                   {"type", "out"}, {"amount", 50000}, {"reason", "Beli galon"}, {"user_id", 1},
                                   {"created_at", "2026-01-01T08:00:00+07:00"}}});
        ScriptedReply lost;
        lost.body = R"({"detail":"cut off on the way back"})";
        lost.truncateBody = true;
        lost.times = 1;
        m_fx->server.script(QStringLiteral("POST"), movementsPath(), lost);
        CashMovementDialog dialog(kSessionId, QStringLiteral("out"));
        showAndWait(dialog);
        ModalResponder responder;
        typeMovement(dialog, QStringLiteral("50000"), QStringLiteral("Beli galon"));
        QTest::keyClick(dialog.reasonEdit(), Qt::Key_Return);
        QVERIFY(responder.shown().isEmpty());
        responder.pressButton(QStringLiteral("OK"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(responder.waitForShown(1));
        // Taking the old entry for the new one would show CM-101-0001 here. The number 0002 proves
        // that a movement of its own was recorded.
        QCOMPARE(responder.last().text, QStringLiteral("Cash Out successful\nReceipt: CM-101-0002"));
        QCOMPARE(storedMovements(), 2);
    }

    // Still no answer when checking: nothing is sent, the cashier tries later.
    void uncheckableUnansweredSendSendsNothing()
    {
        ScriptedReply lost;
        lost.runRoute = true;
        lost.truncateBody = true;
        lost.times = 1;
        m_fx->server.script(QStringLiteral("POST"), movementsPath(), lost);
        // The lookup shares the path with the send, so it gets its own script under GET. Its
        // answer is cut off too, which leaves the dialog without any way to learn what happened.
        ScriptedReply down;
        down.body = R"({"detail":"cut off on the way back"})";
        down.truncateBody = true;
        down.times = 1;
        m_fx->server.script(QStringLiteral("GET"), movementsPath(), down);
        CashMovementDialog dialog(kSessionId, QStringLiteral("in"));
        showAndWait(dialog);
        ModalResponder responder; // none may appear
        typeMovement(dialog, QStringLiteral("10000"), QStringLiteral("Modal"));
        QTest::keyClick(dialog.reasonEdit(), Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.errorLabel()->text().contains(QStringLiteral("belum bisa diperiksa")));
        // Sending again without a successful lookup could book the cash twice, and here it would,
        // since the first POST was stored. The count must therefore stay at 1 after two presses of
        // Enter.
        QCOMPARE(m_fx->server.requestsTo(QStringLiteral("POST"), movementsPath()).size(), 1);
        QCOMPARE(storedMovements(), 1);
        QVERIFY(m_cups->lpJobs().isEmpty());
    }

    void returnWhileBusySendsNothing()
    {
        ScriptedReply slow;
        slow.runRoute = true;
        // The answer is held back for 300 ms so that the timer below, set to 100 ms, fires while
        // the dialog is still waiting for it.
        slow.delayMs = 300;
        slow.times = 1;
        m_fx->server.script(QStringLiteral("POST"), movementsPath(), slow);
        CashMovementDialog dialog(kSessionId, QStringLiteral("in"));
        showAndWait(dialog);
        typeMovement(dialog, QStringLiteral("10000"), QStringLiteral("Modal"));
        bool busySeen = false;
        // Started before Enter is pressed, because that key press does not return until the send
        // is over. The extra keys go to the dialog itself, as its fields are disabled by then.
        QTimer::singleShot(100, &dialog, [&] {
            busySeen = !dialog.submitButton()->isEnabled() && !dialog.amountEdit()->isEnabled();
            QTest::keyClick(&dialog, Qt::Key_Return);
            QTest::keyClick(&dialog, Qt::Key_Enter, Qt::KeypadModifier);
        });
        ModalResponder responder;
        responder.pressButton(QStringLiteral("OK"));
        QTest::keyClick(dialog.reasonEdit(), Qt::Key_Return);
        QVERIFY(responder.waitForShown(1));
        // Proves that the timer fired during the send. Had it fired before or after, the extra key
        // presses would have tested nothing.
        QVERIFY(busySeen);
        QCOMPARE(m_fx->server.requestsTo(QStringLiteral("POST"), movementsPath()).size(), 1);
        QCOMPARE(storedMovements(), 1);
        // Two slips belong to one movement, so four here would mean that the extra keys started a
        // second one.
        QCOMPARE(m_cups->lpJobs().size(), 2);
    }

    void noPrinterStillConfirms()
    {
        // Takes away the printer that init() set up, before the dialog is created.
        storeSetting(Tillora::Config::Keys::SETTINGS_PRINTER_NAME, QString());
        CashMovementDialog dialog(kSessionId, QStringLiteral("in"));
        showAndWait(dialog);
        LogCapture log;
        ModalResponder responder;
        responder.pressButton(QStringLiteral("OK"));
        typeMovement(dialog, QStringLiteral("10000"), QStringLiteral("Modal"));
        QTest::keyClick(dialog.reasonEdit(), Qt::Key_Return);
        QVERIFY(responder.waitForShown(1));
        // The cash has been recorded by then, so a missing printer must not turn the result into a
        // failure. It leaves a line in the log instead of a slip.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(storedMovements(), 1);
        QVERIFY(m_cups->lpJobs().isEmpty());
        QVERIFY(log.contains(QStringLiteral("No receipt printer configured for cash movement receipt")));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included below it
// or the build fails.
QTEST_MAIN(TestCashMovementDialog)
#include "tst_cashmovementdialog.moc"
