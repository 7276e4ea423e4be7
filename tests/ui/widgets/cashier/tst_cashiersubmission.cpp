// What a cashier tab does with a sale whose submission the middleware did not
// settle: time-outs, dropped and cut replies, 5xx, a receipt number that holds
// another sale. Against the development middleware, the dialogs scripted.

#include "support/cashiertabfixture.h"
#include "support/escposdecoder.h"
#include "support/faketerminalpaymentservice.h"
#include "support/logcapture.h"
#include "support/printstandins.h"
#include "support/programlook.h"
#include "support/salefaults.h"

#include "network/httpclient.h"

#include <QJsonArray>
#include <QtTest>

using namespace Tillora::Test;
using Tillora::DevMiddleware::ScriptedReply;
using Tillora::UI::Widgets::CashierWidget;

namespace {

// Both paths serve twice: to script a reply on the route and to look the requests up in the
// server's journal. They have to be exactly what the tab posts to, or the scripts never fire and
// the counts stay at zero.
const QString kSolds = QStringLiteral("/api/v1/solds");
const QString kRelease = QStringLiteral("/api/v1/receipts/release-number");

} // namespace

// The tests share one shape: scan, read the receipt number, script a fault, press F2, then compare
// the screen, the pending file, the middleware's store and the printer. The order matters. The
// number is read before the fault is scripted because some faults store another sale under it, and
// the answer to a box is queued before the key press that opens it.
class TestCashierSubmission : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once, but init and cleanup around each data row, so the fixture outlives
    // the rows and whatever a row must find fresh has to be set up in init.
    void initTestCase() { m_fx = std::make_unique<CashierTabFixture>(); }
    void cleanupTestCase() { m_fx.reset(); }
    void init() { m_fx->startPayingTest(); }
    void cleanup() { m_fx->finishTest(); }

    // Each fault on the first submission; then F2. A sale the middleware may hold
    // is locked and resent unchanged under its number; another basket under the
    // number is never taken as this sale. Never two stored sales for one basket.
    void outcomesOfASubmission_data()
    {
        // The key handed to scriptFault, which either looks up a canned reply or prepares the
        // store.
        QTest::addColumn<QString>("fault");
        // The title of the box after the first F2. Rows that cannot complete must show the same
        // title again after the second F2.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("outcome"); // as kept in the pending file
        // True where the number is free or holds this very sale, so sending it again settles it.
        // False where the number holds another basket, which no resend can change.
        QTest::addColumn<bool>("completesOnResend");
        QTest::newRow("time-out, recorded meanwhile") << "timeout" << "Payment Failed" << "unknown" << true;
        // The one row here where the middleware stored nothing. The till cannot tell it from the
        // recorded ones, so it must end in the same "unknown" outcome and the same lock.
        QTest::newRow("dropped connection, nothing recorded") << "drop" << "Payment Failed" << "unknown" << true;
        QTest::newRow("500 after recording") << "500" << "Payment Failed" << "unknown" << true;
        QTest::newRow("cut reply after recording") << "cut" << "Payment Failed" << "unknown" << true;
        QTest::newRow("proxy: 200 non-JSON after recording") << "html200" << "Payment Failed" << "unknown" << true;
        QTest::newRow("proxy: 201 cut JSON after recording")
            << "cutjson201" << "Payment Failed" << "unknown" << true;
        QTest::newRow("proxy: 200 [] after recording") << "array200" << "Payment Failed" << "unknown" << true;
        QTest::newRow("409 another sale has the number")
            << "409" << "Transaksi Tidak Cocok" << "number_taken" << false;
        // The reply is a readable 200, so status and JSON alone would pass as success. Only
        // comparing its contents gives it away: total 1000 against the 12500 of the sale sent.
        QTest::newRow("stored sale with a different total")
            << "othertotal" << "Transaksi Tidak Cocok" << "number_taken" << false;
    }
    void outcomesOfASubmission()
    {
        QFETCH(QString, fault);
        QFETCH(QString, title);
        QFETCH(QString, outcome);
        QFETCH(bool, completesOnResend);
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        // Cash of 20000 covers the 12500 of one ZT-KOPI-01, so the payment itself is never the
        // reason a submission fails.
        dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 20000);
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        // Read before the fault is scripted: for "409" and "othertotal" the other basket has to be
        // in the store under this number before F2 is pressed.
        const QString number = tab->posReference();
        QVERIFY(!number.isEmpty());
        scriptFault(fault, number);

        // Created before F2, so that it catches what the submission logs. The checks on "outcome
        // unknown" and "did not record" below depend on that.
        LogCapture log;
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QCOMPARE(responder.last().title, title);
        QVERIFY(tab->isCartLocked());
        // heldSale() reads the pending file, not the tab, so these two checks cover what a restart
        // would find on disk.
        QCOMPARE(heldSale().value(QStringLiteral("outcome")).toString(), outcome);
        QCOMPARE(heldSale().value(QStringLiteral("number")).toString(), number);
        if (fault == QLatin1String("othertotal"))
            QVERIFY(log.contains(QStringLiteral("is not the sale sent")));
        if (outcome == QLatin1String("unknown")) {
            // Nothing but the middleware's readable answer says a sale was not recorded.
            QVERIFY2(log.contains(QStringLiteral("outcome unknown")), qPrintable(log.text()));
            QVERIFY2(!log.contains(QStringLiteral("did not record")), qPrintable(log.text()));
        }

        // With "othertotal" the store goes on holding the 1000 basket under the number, so the
        // resend cannot complete. In the "409" row clearing changes nothing either, as the refusal
        // comes from the stored sale and not from a script.
        if (fault != QLatin1String("othertotal"))
            m_fx->server().clearScripts(); // the fault is over; the middleware answers as it is

        // Locked: no line joins the sale under its number.
        responder.pressStandard(QMessageBox::Ok);
        m_fx->scan(QStringLiteral("ZT-TEH-01"));
        // The box alone is not enough: the grid must still show the single coffee line, because an
        // added tea would change the basket that is resent under the same number.
        QCOMPARE(responder.last().title, QStringLiteral("Transaksi Terkunci"));
        QCOMPARE(m_fx->gridBarcodes(), QStringList{QStringLiteral("ZT-KOPI-01")});

        // F2 resends the same sale without the payment dialog.
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        // The count includes the first F2, so 1 means that the second one opened no payment dialog
        // and the customer is not asked to pay again.
        QCOMPARE(dialogs->payments, 1);
        const auto posts = m_fx->server().requestsTo(QStringLiteral("POST"), kSolds);
        // A lower bound, since more posts than the two key presses are allowed here. What counts
        // is that each of them, checked in the loop, carries the number, items and total of the
        // first.
        QVERIFY(posts.size() >= 2);
        const QVariantMap first = MiddlewareFixture::bodyOf(posts.first());
        for (const auto &post : posts) {
            const QVariantMap body = MiddlewareFixture::bodyOf(post);
            QCOMPARE(body.value(QStringLiteral("number")).toString(), number);
            QCOMPARE(body.value(QStringLiteral("items")), first.value(QStringLiteral("items")));
            QCOMPARE(body.value(QStringLiteral("total")), first.value(QStringLiteral("total")));
        }
        // Holds on both paths: the one sale is either this basket, stored once however often it
        // was sent, or the other basket that already had the number.
        QCOMPARE(m_fx->storedSales(number), 1);
        if (completesOnResend) {
            QCOMPARE(responder.last().title, QStringLiteral("Success"));
            QVERIFY(!tab->isCartLocked());
            QCOMPARE(m_fx->middleware.record(QStringLiteral("solds"), QStringLiteral("number"), number).value("total").toDouble(),
                     first.value(QStringLiteral("total")).toDouble());
            // The pending file goes only with a settled sale. If it stayed, the next start would
            // bring back a sale that is already stored and printed.
            QVERIFY(!QFile::exists(CashierTabFixture::pendingPath(1)));
            verifyReceiptPrinted(number);
        } else {
            QCOMPARE(responder.last().title, title);
            QVERIFY(tab->isCartLocked());
            QCOMPARE(m_fx->middleware.record(QStringLiteral("solds"), QStringLiteral("number"), number).value("total").toDouble(),
                     1000.0); // the other basket, untouched
            QCOMPARE(m_fx->gridBarcodes(), QStringList{QStringLiteral("ZT-KOPI-01")});
            // No job at all, so neither the drawer was kicked nor a receipt printed for a sale the
            // middleware did not accept.
            QVERIFY(m_fx->printer()->lpJobs().isEmpty());
        }
    }

    // Abandoning a locked sale asks the middleware first whether a sale used its number.
    void abandoningAsksTheMiddlewareFirst_data()
    {
        QTest::addColumn<QString>("fault");
        // The HTTP status scripted for the release request, as text. Empty leaves the middleware
        // to answer for itself.
        QTest::addColumn<QString>("releaseScript");
        // The title of the box that follows the question. Empty means that no second box may
        // appear.
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("locked");
        // Stored sales under the number, whichever basket they hold: the "409" row expects 1
        // although this cart was thrown away.
        QTest::addColumn<int>("sales");
        QTest::addColumn<QString>("numberStatus");
        // With "drop" the store has nothing under the number, so the middleware can release it: no
        // stored sale, an empty cart, status "released", and no box after the question.
        QTest::newRow("never recorded: the number goes back, the cart is emptied")
            << "drop" << "" << "" << false << 0 << "released";
        QTest::newRow("recorded after all: completed and printed")
            << "cut" << "" << "Success" << false << 1 << "used";
        QTest::newRow("proxy: 200 non-JSON, recorded: completed and printed")
            << "html200" << "" << "Success" << false << 1 << "used";
        QTest::newRow("proxy: 201 cut JSON, recorded: completed and printed")
            << "cutjson201" << "" << "Success" << false << 1 << "used";
        QTest::newRow("proxy: 200 [], recorded: completed and printed")
            << "array200" << "" << "Success" << false << 1 << "used";
        // The cart is emptied because its sale was not stored, yet the number stays "used": it
        // belongs to the other sale and must not be handed out again.
        QTest::newRow("another sale holds the number: emptied, the number kept")
            << "409" << "" << "Transaksi Dibatalkan" << false << 1 << "used";
        // A 503 says nothing about the sale, so cart, lock and pending file all stay, and the
        // number remains "reserved" until a later attempt gets an answer.
        QTest::newRow("middleware cannot say: still locked")
            << "drop" << "503" << "Transaksi Terkunci" << true << 0 << "reserved";
    }
    void abandoningAsksTheMiddlewareFirst()
    {
        QFETCH(QString, fault);
        QFETCH(QString, releaseScript);
        QFETCH(QString, title);
        QFETCH(bool, locked);
        QFETCH(int, sales);
        QFETCH(QString, numberStatus);
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 20000);
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        const QString number = tab->posReference();
        scriptFault(fault, number);
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        // The precondition for the rest: F9 offers the abandon only for a locked sale.
        QVERIFY(tab->isCartLocked());
        // Cleared before the release script is added, because clearing afterwards would remove
        // that script as well.
        m_fx->server().clearScripts();
        if (!releaseScript.isEmpty()) {
            ScriptedReply down;
            down.status = releaseScript.toInt();
            down.body = R"({"detail":"maintenance"})";
            m_fx->server().script(QStringLiteral("POST"), kRelease, down);
        }

        // In place before F9, so that the approval asked for during the abandon is recorded and
        // its reason can be checked.
        ApprovalRecorder approvals;
        // The failed F2 has already shown a box, so the boxes of the abandon are counted from
        // here.
        const int shownBefore = responder.shown().size();
        // Answers are queued in the order the boxes appear: first the question, picked by its
        // button text, then, where the row expects one, OK on the result.
        responder.pressButton(QStringLiteral("Batalkan Transaksi"));
        if (!title.isEmpty())
            responder.pressStandard(QMessageBox::Ok);
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F9); // clearing a locked sale offers the abandon
        QCOMPARE(approvals.reasons, QStringList{QStringLiteral("Cancel current transaction")});
        // Exactly one request: the middleware was asked, and asked once, even in the row where its
        // answer was a 503.
        QCOMPARE(m_fx->server().requestsTo(QStringLiteral("POST"), kRelease).size(), 1);
        // One box for the question, plus one for the result when the row names a title.
        QCOMPARE(responder.shown().size(), shownBefore + (title.isEmpty() ? 1 : 2));
        if (!title.isEmpty())
            QCOMPARE(responder.last().title, title);
        QCOMPARE(tab->isCartLocked(), locked);
        QCOMPARE(tab->itemTable()->rowCount(), locked ? 1 : 0);
        // The file on disk must agree with the tab. A file left after the sale ended would bring
        // the lock back at the next start, and a missing one would lose a sale still in doubt.
        QCOMPARE(QFile::exists(CashierTabFixture::pendingPath(1)), locked);
        QCOMPARE(m_fx->storedSales(number), sales);
        QCOMPARE(receiptNumberStatus(number), numberStatus);
        if (title == QLatin1String("Success")) {
            // Success reached through the abandon differs from an ordinary one. The cashier asked
            // to cancel, so the box has to explain that the sale was already on the server.
            QVERIFY2(responder.last().informativeText.contains(QStringLiteral("sudah tercatat di server")),
                     qPrintable(responder.last().informativeText));
            verifyReceiptPrinted(number);
        }
        // A sale that ended leaves no number in the tab, so the next basket cannot go out under
        // it.
        if (!locked)
            QVERIFY(tab->posReference().isEmpty());
    }

    // The abandon empties a sale only on the middleware's own answer to the release: a proxy's page,
    // an empty or cut body keep it locked. Rung again, the basket is stored once, the card charged once.
    void releaseCountsOnlyTheMiddlewaresOwnAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        // Whether the sale was paid on the terminal. A second charge would show only there, so
        // each answer is tried with both ways of paying.
        QTest::addColumn<bool>("card");
        const struct
        {
            const char *name;
            int status;
            // QByteArray rather than a character pointer: Qt Test turns a literal streamed into a
            // row into a QString, which would not match the column's type.
            QByteArray body;
            QByteArray contentType;
        } answers[] = {
            {"200 HTML page", 200, "<html><body>OK</body></html>", "text/html"},
            {"404 HTML page", 404, "<html><body><h1>404 Not Found</h1></body></html>", "text/html"},
            {"empty 200", 200, "", "application/json"},
            {"cut JSON", 200, "{\"success\": true, \"pos_refer", "application/json"},
            {"200 JSON list", 200, "[]", "application/json"},
            {"404 JSON of another shape", 404, R"({"message": "no Route matched"})", "application/json"},
            {"502 proxy page", 502, "<html>Bad Gateway</html>", "text/html"},
        };
        // Seven answers times two ways of paying give 14 rows, named for instance "cut JSON, cash"
        // and "cut JSON, card".
        for (const auto &a : answers) {
            for (const bool card : {false, true}) {
                QTest::addRow("%s, %s", a.name, card ? "card" : "cash")
                    << a.status << a.body << a.contentType << card;
            }
        }
    }
    void releaseCountsOnlyTheMiddlewaresOwnAnswer()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, card);
        Tillora::Test::FakeTerminalPaymentService edc;
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = payingTab(tab, edc, card);
        // Taken before the sale, so that the later check holds whatever the store already
        // contains.
        const int soldsBefore = soldCount();
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        const QString number = tab->posReference();
        scriptFault(QStringLiteral("cut"), number); // stored, its answer lost
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QVERIFY(tab->isCartLocked());
        // The sale is known to be stored before the abandon starts. Emptying the cart on any of
        // the proxy's answers would therefore lose track of a recorded sale.
        QCOMPARE(m_fx->storedSales(number), 1);
        m_fx->server().clearScripts();
        ScriptedReply proxy; // in front of the middleware, whose own answer would be 409
        // The release still runs in the middleware and only its answer is swapped for the row's.
        // What the store holds afterwards is the middleware's own doing, while the tab sees just
        // the proxy's text.
        proxy.runRoute = true;
        proxy.replaceRouteAnswer = true;
        proxy.status = status;
        proxy.body = body;
        proxy.contentType = contentType;
        m_fx->server().script(QStringLiteral("POST"), kRelease, proxy);

        ApprovalRecorder approvals;
        responder.pressButton(QStringLiteral("Batalkan Transaksi"));
        responder.pressStandard(QMessageBox::Ok);
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F9);
        QCOMPARE(approvals.reasons, QStringList{QStringLiteral("Cancel current transaction")});
        QCOMPARE(m_fx->server().requestsTo(QStringLiteral("POST"), kRelease).size(), 1);
        QCOMPARE(responder.last().title, QStringLiteral("Transaksi Terkunci"));
        QVERIFY(tab->isCartLocked());
        // Number, grid and file are checked together, because a resend is harmless only if the
        // same basket goes out again under the same number.
        QCOMPARE(tab->posReference(), number);
        QCOMPARE(m_fx->gridBarcodes(), QStringList{QStringLiteral("ZT-KOPI-01")});
        QCOMPARE(heldSale().value(QStringLiteral("number")).toString(), number);

        // The basket rung again: the scan meets the lock, F2 resends the kept sale.
        m_fx->server().clearScripts();
        responder.pressStandard(QMessageBox::Ok);
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        QCOMPARE(responder.last().title, QStringLiteral("Transaksi Terkunci"));
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QCOMPARE(responder.last().title, QStringLiteral("Success"));
        QVERIFY(!tab->isCartLocked());
        // Counts the whole store. The check by number below would miss a copy stored under a
        // different number; this total would not.
        QCOMPARE(soldCount(), soldsBefore + 1);
        QCOMPARE(m_fx->storedSales(number), 1);
        QCOMPARE(dialogs->payments, 1);
        // One request over the failed submission, the abandon and the resend: the approval of the
        // first payment is used again and the card is not charged twice.
        if (card)
            QCOMPARE(edc.requests().size(), 1);
        // The terminal service is a local of this function and the tab is not deleted here, so the
        // tab has to let go of the pointer before it dangles.
        tab->setTerminalService(nullptr);
    }

    // A sale counts as not recorded only on the middleware's own refusal. A redirect the client
    // does not follow and a proxy's error page keep it locked: a scan does not join it, F2 resends
    // it unchanged, and the abandon finds it recorded. One stored sale.
    void unreadableAnswersKeepTheSaleLocked_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("title");
        QTest::newRow("302 to https on the same host") << "redirect302" << "Payment Failed";
        QTest::newRow("303 to another origin") << "redirect303" << "Payment Failed";
        QTest::newRow("303 within the origin") << "redirect303same" << "Payment Failed";
        // The title treats the 401 as an expired login, yet the outcome must still be "unknown":
        // the page came from the proxy and says nothing about the sale.
        QTest::newRow("proxy's 401 page") << "proxy401" << "Login Kedaluwarsa";
        QTest::newRow("proxy's 403 page") << "proxy403" << "Payment Failed";
        QTest::newRow("proxy's 413 page") << "proxy413" << "Payment Failed";
    }
    void unreadableAnswersKeepTheSaleLocked()
    {
        QFETCH(QString, fault);
        QFETCH(QString, title);
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 20000);
        const int soldsBefore = soldCount();
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        const QString number = tab->posReference();
        std::optional<ScriptedReply> reply = saleFaultReply(fault);
        // Stops the row when the fault has no canned reply, since the pointer is dereferenced
        // next.
        QVERIFY(reply);
        reply->times = -1; // the resend meets it too
        m_fx->server().script(QStringLiteral("POST"), kSolds, *reply);

        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QCOMPARE(responder.last().title, title);
        QVERIFY(tab->isCartLocked());
        // The till records "unknown" while the store already holds the sale. That gap is why the
        // lock is needed: opening the cart now could lead to a second sale for the same goods.
        QCOMPARE(heldSale().value(QStringLiteral("outcome")).toString(), QStringLiteral("unknown"));
        QCOMPARE(m_fx->storedSales(number), 1);

        responder.pressStandard(QMessageBox::Ok);
        m_fx->scan(QStringLiteral("ZT-TEH-01"));
        QCOMPARE(responder.last().title, QStringLiteral("Transaksi Terkunci"));
        QCOMPARE(m_fx->gridBarcodes(), QStringList{QStringLiteral("ZT-KOPI-01")});

        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QVERIFY(tab->isCartLocked());
        QCOMPARE(dialogs->payments, 1);
        const auto posts = m_fx->server().requestsTo(QStringLiteral("POST"), kSolds);
        // Exactly one post per F2. The tab does not follow the redirects with another post, and
        // the refused scan between the two key presses sends nothing.
        QCOMPARE(posts.size(), 2);
        const QVariantMap first = MiddlewareFixture::bodyOf(posts.at(0));
        const QVariantMap again = MiddlewareFixture::bodyOf(posts.at(1));
        // The payment fields are compared as well, because the resend skips the dialog and has to
        // repeat the payment taken the first time.
        for (const char *key : {"number", "items", "total", "payment", "payment_method_id"})
            QCOMPARE(again.value(QLatin1String(key)), first.value(QLatin1String(key)));

        // The abandon asks the middleware first: it holds the sale, so the sale completes.
        m_fx->server().clearScripts();
        ApprovalRecorder approvals;
        responder.pressButton(QStringLiteral("Batalkan Transaksi"));
        responder.pressStandard(QMessageBox::Ok);
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F9);
        // The cancel ends as a completed sale, since the middleware holds it: one stored sale, one
        // receipt and an empty cart.
        QCOMPARE(responder.last().title, QStringLiteral("Success"));
        QVERIFY(!tab->isCartLocked());
        QCOMPARE(tab->itemTable()->rowCount(), 0);
        QCOMPARE(m_fx->storedSales(number), 1);
        QCOMPARE(soldCount(), soldsBefore + 1);
        verifyReceiptPrinted(number);
    }

    // An abandoned sale whose card payment the terminal approved: the screen says to void it there.
    void abandonedCardApprovalIsShownForVoiding()
    {
        Tillora::Test::FakeTerminalPaymentService edc;
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = payingTab(tab, edc, true);
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        const QString number = tab->posReference();
        scriptFault(QStringLiteral("drop"), number); // nothing recorded
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QVERIFY(tab->isCartLocked());
        m_fx->server().clearScripts();

        ApprovalRecorder approvals;
        responder.pressButton(QStringLiteral("Batalkan Transaksi"));
        responder.pressStandard(QMessageBox::Ok);
        // Queuing answers shows nothing, so this still counts only the box of the failed F2.
        const int shownBefore = responder.shown().size();
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F9);
        // The question and the notice to void. The same abandon after a cash payment shows the
        // question alone, as the empty title in the "never recorded" row above demands.
        QCOMPARE(responder.shown().size(), shownBefore + 2);
        QVERIFY(!tab->isCartLocked());
        QCOMPARE(tab->itemTable()->rowCount(), 0);
        QCOMPARE(m_fx->storedSales(number), 0);
        const ShownModal box = responder.last();
        QCOMPARE(box.title, QStringLiteral("Void Pembayaran di EDC"));
        // A single button: the notice can be acknowledged but offers no other way on, as the void
        // has to be made at the terminal.
        QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
        // What is needed to find the payment again has to be in the text, including the approved
        // 12500 written as "Rp 12.500". The whole text is printed when a part is missing.
        for (const QString &part : {number, QStringLiteral("APR123"), QStringLiteral("RRN000111222"),
                                    QStringLiteral("Rp 12.500"), QStringLiteral("void")})
            QVERIFY2(box.text.contains(part), qPrintable(box.text));
        tab->setTerminalService(nullptr);
    }

    // The ticker says the sale is locked for as long as it is, whatever the store's messages do
    // meanwhile, and the notice leaves with the lock however the lock ends: also when the store's
    // messages then read exactly as before, or cannot be loaded.
    void lockNoticeLeavesWithTheLock_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("abandon");
        QTest::addColumn<bool>("messagesDown"); // the store's messages fail to load after the lock
        QTest::addColumn<bool>("pushDuringLock"); // the store's messages arrive while it is locked
        QTest::newRow("resent with F2 and stored") << "cut" << false << false << false;
        QTest::newRow("resent and stored, the messages then fail to load") << "cut" << false << true << false;
        QTest::newRow("abandoned with the supervisor, never recorded") << "drop" << true << false << false;
        QTest::newRow("abandoned with the supervisor, recorded after all") << "cut" << true << false << false;
        QTest::newRow("the store's messages pushed while locked, then resent") << "cut" << false << false << true;
    }
    void lockNoticeLeavesWithTheLock()
    {
        QFETCH(QString, fault);
        QFETCH(bool, abandon);
        QFETCH(bool, messagesDown);
        QFETCH(bool, pushDuringLock);
        const QString notice = QStringLiteral("TRANSAKSI TERKUNCI");
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 20000);
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        // The line must have text and be free of the notice before the lock. Otherwise its absence
        // at the end would prove nothing.
        const QString before = m_fx->tickerText();
        QVERIFY(!before.isEmpty());
        QVERIFY2(!before.contains(notice), qPrintable(before));
        scriptFault(fault, tab->posReference());
        {
            // The block ends this responder before the next one is created further down.
            ModalResponder responder;
            responder.pressStandard(QMessageBox::Ok);
            m_fx->pressF2(tab);
        }
        QVERIFY(tab->isCartLocked());
        QVERIFY2(m_fx->tickerText().contains(notice), qPrintable(m_fx->tickerText()));
        if (pushDuringLock) {
            // The store's messages arrive while the sale is locked: the lock stays in front.
            tab->infoFeedService()->setFeed({QVariantMap{{QStringLiteral("title"), QStringLiteral("Promo Kopi Pagi")}}});
            // Tested with startsWith, not contains: the arriving message may share the line but
            // must not push the notice out of the front.
            QVERIFY2(m_fx->tickerText().startsWith(notice), qPrintable(m_fx->tickerText()));
        }
        m_fx->server().clearScripts();
        // Scripted only once the sale is locked, so the messages loaded normally before. The
        // notice must then go even though a reload would get a 503 and bring no new text to
        // replace it.
        if (messagesDown) {
            ScriptedReply down;
            down.status = 503;
            down.body = R"({"detail":"maintenance"})";
            m_fx->server().script(QStringLiteral("GET"), QStringLiteral("/api/v1/pos-info-messages"), down);
        }

        ModalResponder responder;
        ApprovalRecorder approvals;
        if (abandon) {
            responder.pressButton(QStringLiteral("Batalkan Transaksi"));
            // With "drop" nothing was stored, and the question is the only box. With "cut" the
            // middleware turns out to hold the sale, and a second box reports it.
            if (fault == QLatin1String("cut"))
                responder.pressStandard(QMessageBox::Ok); // recorded after all: completed
            QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F9);
            QCOMPARE(approvals.reasons, QStringList{QStringLiteral("Cancel current transaction")});
        } else {
            responder.pressStandard(QMessageBox::Ok);
            m_fx->pressF2(tab);
            QCOMPARE(responder.last().title, QStringLiteral("Success"));
        }
        QVERIFY(!tab->isCartLocked());
        QVERIFY2(!m_fx->tickerText().contains(notice), qPrintable(m_fx->tickerText()));
        // Removing the notice must not leave the line blank, not even in the row where the
        // messages fail to load.
        QVERIFY(!m_fx->tickerText().isEmpty());
        // The next sale starts under a clear line.
        m_fx->scan(QStringLiteral("ZT-TEH-01"));
        QVERIFY2(!m_fx->tickerText().contains(notice), qPrintable(m_fx->tickerText()));
    }

    // What the screen says of a lock: F2 for a sale the middleware may hold; for one whose number
    // holds another sale F2 cannot help, and the CODE field, the F9 box and the box after a
    // restart all name the supervisor's "Batalkan Transaksi" instead.
    void lockTextsNameTheWayOut_data()
    {
        QTest::addColumn<QString>("fault");
        // True where only the supervisor's cancel ends the lock. Such texts must not mention F2 at
        // all, as pressing it would meet the same refusal.
        QTest::addColumn<bool>("supervisor");
        QTest::newRow("outcome unknown: F2 resends") << "drop" << false;
        QTest::newRow("409 another sale has the number: the supervisor") << "409" << true;
        QTest::newRow("stored sale with another total: the supervisor") << "othertotal" << true;
    }
    void lockTextsNameTheWayOut()
    {
        QFETCH(QString, fault);
        QFETCH(bool, supervisor);
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 20000);
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        scriptFault(fault, tab->posReference());
        {
            ModalResponder responder;
            responder.pressStandard(QMessageBox::Ok);
            m_fx->pressF2(tab);
        }
        QVERIFY(tab->isCartLocked());
        // Each text gets a prefix naming its place. It shows in the failure message, and the loop
        // below uses "CODE" to recognise the two placeholder texts.
        QStringList texts{QStringLiteral("CODE: ") + tab->itemEntryFields()->codeEdit()->placeholderText()};
        {
            ModalResponder responder;
            // OK instead of the cancel button: the box is only read, so the lock and its file are
            // still there for the restart.
            responder.pressStandard(QMessageBox::Ok);
            QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F9);
            QCOMPARE(responder.last().title, QStringLiteral("Transaksi Terkunci"));
            texts.append(QStringLiteral("F9: ") + responder.last().text);
        }
        delete tab; // the file stays, as after a crash
        {
            // The responder exists before the widget because the constructor itself shows the box.
            // Its title is checked right after construction, with no show() in between.
            ModalResponder responder;
            responder.pressStandard(QMessageBox::Ok);
            std::unique_ptr<CashierWidget> restored(new CashierWidget(nullptr, 1));
            QCOMPARE(responder.last().title, QStringLiteral("Transaksi Terkunci"));
            QVERIFY(restored->isCartLocked());
            texts.append(QStringLiteral("restart: ") + responder.last().text);
            texts.append(QStringLiteral("CODE after restart: ")
                         + restored->itemEntryFields()->codeEdit()->placeholderText());
            restored->setDialogs(std::make_shared<FakeCashierDialogs>());
        }
        for (const QString &text : std::as_const(texts)) {
            if (supervisor) {
                QVERIFY2(!text.contains(QStringLiteral("F2")), qPrintable(text));
                QVERIFY2(text.contains(QStringLiteral("Batalkan Transaksi")), qPrintable(text));
                // The boxes have room to say whose action it is; the narrow field only names it.
                QVERIFY2(text.startsWith(QStringLiteral("CODE")) || text.contains(QStringLiteral("supervisor")),
                         qPrintable(text));
            } else {
                QVERIFY2(text.contains(QStringLiteral("F2")), qPrintable(text));
            }
        }
    }

    // A sale sent without an answer is locked across a restart, and F2 then settles it once.
    void unknownOutcomeSurvivesARestartLocked()
    {
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 20000);
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        const QString number = tab->posReference();
        scriptFault(QStringLiteral("drop"), number);
        {
            ModalResponder responder;
            responder.pressStandard(QMessageBox::Ok);
            m_fx->pressF2(tab);
        }
        // Kept as raw bytes, so that the comparison after the delete notices any rewrite of the
        // file as the tab closes.
        const QByteArray file = CashierTabFixture::readPending(1);
        delete tab; // the file stays, as after a crash
        QCOMPARE(CashierTabFixture::readPending(1), file);

        m_fx->server().clearScripts();
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok); // the restored lock is announced
        auto *restored = new CashierWidget(nullptr, 1);
        restored->show();
        QCOMPARE(responder.last().title, QStringLiteral("Transaksi Terkunci"));
        // The box has to say that the outcome is still unknown, and not that the sale failed,
        // which would invite the cashier to ring it up again.
        QVERIFY2(responder.last().text.contains(QStringLiteral("belum diketahui")), qPrintable(responder.last().text));
        QVERIFY(restored->isCartLocked());
        QCOMPARE(restored->posReference(), number);

        // A fresh set of fakes with its own counter, so payments is 0 at the end only if the
        // restored sale is sent with the payment kept in the file.
        auto dialogs2 = std::make_shared<FakeCashierDialogs>();
        restored->setDialogs(dialogs2);
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(restored);
        QCOMPARE(responder.last().title, QStringLiteral("Success"));
        QCOMPARE(dialogs2->payments, 0);
        QCOMPARE(m_fx->storedSales(number), 1);
        QVERIFY(!restored->isCartLocked());
        delete restored;
    }

    // A refusal of a sale nothing was paid for on a terminal keeps it open for changes.
    void refusedSaleStaysOpen()
    {
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 20000);
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        // A refusal in JSON with a "detail" text counts as the middleware's own answer. That sets
        // it apart from the proxy pages above, which carry an error status too but keep the sale
        // locked.
        ScriptedReply refused;
        refused.status = 422;
        refused.body = R"({"detail":"Payment 0 is less than total 12500"})";
        refused.times = 1;
        m_fx->server().script(QStringLiteral("POST"), kSolds, refused);
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QCOMPARE(responder.last().title, QStringLiteral("Payment Failed"));
        QVERIFY(!tab->isCartLocked());
        // Without held_sale in the file a restart does not lock the sale either, so disk and
        // screen agree.
        QVERIFY(!QJsonDocument::fromJson(CashierTabFixture::readPending(1)).object().contains("held_sale"));
        m_fx->scan(QStringLiteral("ZT-TEH-01"));
        // The tea joins the basket, which it could not do in a locked sale.
        QCOMPARE(m_fx->gridBarcodes(), (QStringList{"ZT-KOPI-01", "ZT-TEH-01"}));
    }

    // The cause of a failed submission reads in the screen's language: a
    // time-out on the Indonesian screen is no English "Request timeout".
    void timeOutReadsInTheScreensLanguage()
    {
        // Set up before the tab is opened, so that the tab's texts are made in Indonesian from the
        // start.
        ProgramLook look(QStringLiteral("id"));
        QVERIFY(look.isComplete());
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 20000);
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        scriptFault(QStringLiteral("timeout"), tab->posReference());
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QCOMPARE(responder.last().title, QStringLiteral("Pembayaran Gagal"));
        const QString text = responder.last().text;
        // Both sides are checked: the client's English wording must be gone and the Indonesian
        // cause must be there, so a text that merely drops the cause fails too.
        QVERIFY2(!text.contains(QStringLiteral("Request timeout")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Waktu tunggu habis: server tidak menjawab")), qPrintable(text));
        m_fx->server().clearScripts();
    }

private:
    // Fake dialogs paying in cash (Rp 20.000), or on the terminal by card ("Debit", approved).
    std::shared_ptr<FakeCashierDialogs> payingTab(CashierWidget *tab, Tillora::Test::FakeTerminalPaymentService &edc,
                                                  bool card)
    {
        auto dialogs = m_fx->fakeDialogs(tab);
        if (!card) {
            // Cash never reaches the terminal, so in this case edc is left untouched and is not
            // attached to the tab.
            dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 20000);
            return dialogs;
        }
        edc.addProfile(QStringLiteral("bni-1"), QStringLiteral("BNI"));
        edc.routeMethod(QStringLiteral("Debit"), QStringLiteral("bni-1"));
        // The tab is given the address of the caller's object. The caller has to set the service
        // back to null before that object goes out of scope.
        tab->setTerminalService(&edc);
        tab->onPaymentMethodsLoaded(PaymentScripts::methodsWithDebit());
        // The approved amount is fixed at 12500, the total of one ZT-KOPI-01. A test that pays by
        // card with another basket needs another amount here.
        dialogs->payment = PaymentScripts::approveOnTerminal(&edc, QStringLiteral("Debit"), 12500);
        return dialogs;
    }

    // Every sale the middleware stored.
    int soldCount() { return int(m_fx->server().store().value(QStringLiteral("solds")).toArray().size()); }

    // The first submission meets the fault (the test clears the script before resending).
    void scriptFault(const QString &fault, const QString &number)
    {
        // No reply is scripted: the other sale is really in the store, so the refusal is the
        // middleware's own and lasts after clearScripts().
        if (fault == QLatin1String("409")) {
            storeOtherSale(number);
            return; // the route itself refuses
        }
        std::optional<ScriptedReply> reply = saleFaultReply(fault);
        if (fault == QLatin1String("timeout")) {
            // The clients are children of the tab, so it has to be open by now. The shorter limit
            // makes the time-out come quickly, and as nothing sets it back here, it also holds for
            // later requests of the same tab.
            for (auto *http : m_fx->tab()->findChildren<Tillora::Network::Http::HttpClient *>())
                http->setTimeout(SaleFaultClientTimeoutMs);
        } else if (fault == QLatin1String("othertotal")) {
            // A middleware that answers a repeat with whatever it stored under the number.
            const QJsonObject other = storeOtherSale(number);
            // Replaces whatever was looked up above by a plain 200 that carries the other basket
            // as stored: the right number, but total 1000 where 12500 was sent.
            reply = ScriptedReply();
            reply->status = 200;
            reply->body = QJsonDocument(other).toJson(QJsonDocument::Compact);
        }
        // A fault without a reply scripts nothing, and the submission then gets the middleware's
        // normal answer.
        if (reply)
            m_fx->server().script(QStringLiteral("POST"), kSolds, *reply);
    }

    // Another basket (one line, total 1000) stored under the number; its stored reply.
    QJsonObject storeOtherSale(const QString &number)
    {
        // Differs from the tests' coffee basket in barcode, price and total, so a mix-up shows in
        // each of them.
        const QJsonObject item{{"barcode", "ZT-TEH-01"}, {"name", "Teh"}, {"count", 1}, {"price", 1000},
                               {"total", 1000}, {"discount", 0}, {"final", 1000}, {"unit_id", 1}};
        const QJsonObject body{{"number", number}, {"user_id", m_fx->middleware.userId},
                               {"machine_id", CashierTabFixture::kMachineId},
                               {"session_id", CashierTabFixture::kSessionId}, {"subtotal", 1000}, {"total", 1000},
                               {"payment_type", 1}, {"payment_method_id", 1}, {"payment", 1000}, {"customer_id", 0},
                               {"reward", 0}, {"additional_charge", 0}, {"allow_zero_stock", true},
                               {"items", QJsonArray{item, item}}};
        // Goes through the real route with the fixture's own client and login, not the tab's, so
        // the middleware stores it like any other sale and marks the number as used.
        const auto reply = m_fx->middleware.http.post(m_fx->server().url() + kSolds,
                                                      QJsonDocument(body).toJson(QJsonDocument::Compact),
                                                      {QStringLiteral("Authorization: Bearer ") + m_fx->middleware.token,
                                                       QStringLiteral("Content-Type: application/json")});
        // Only a warning, because QVERIFY returns without a value and cannot be used in a function
        // that returns one.
        if (!reply.success)
            qWarning("other sale not stored: %s", qPrintable(reply.message));
        // Drops this post from the journal, so that the tests counting posts to the sales route
        // see only those of the tab. It wipes all earlier entries too, so it has to come before
        // the requests that are to be counted.
        m_fx->server().clearJournal();
        return QJsonObject::fromVariantMap(reply.data);
    }

    // The drawer kick, then the one receipt of the stored sale.
    void verifyReceiptPrinted(const QString &number)
    {
        const auto jobs = m_fx->printer()->lpJobs();
        // Exactly two, so a receipt printed twice fails here as well. A failing check returns from
        // this helper only: the test is marked as failed, but its caller carries on.
        QCOMPARE(jobs.size(), 2);
        const QString receipt = EscPosDecoder::decode(jobs.at(1).data).joined();
        QVERIFY2(receipt.contains(number), qPrintable(receipt));
        QVERIFY2(receipt.contains(QStringLiteral("Kopi")), qPrintable(receipt));
    }

    QJsonObject heldSale() const
    {
        // A missing file or key gives an empty object, whose values read as empty strings. A
        // comparison with an expected outcome or number then fails cleanly.
        return QJsonDocument::fromJson(CashierTabFixture::readPending(1)).object().value("held_sale").toObject();
    }

    QString receiptNumberStatus(const QString &number)
    {
        const QJsonArray numbers =
            m_fx->server().store().value("receipt_numbers").toObject().value("numbers").toArray();
        for (const QJsonValue &entry : numbers) {
            if (entry.toObject().value("pos_reference").toString() == number)
                return entry.toObject().value("status").toString();
        }
        // Reached when the number is not in the list. The empty text equals none of the statuses
        // the rows expect, so an unknown number fails the comparison.
        return {};
    }

    // Null before initTestCase and after cleanupTestCase. The helpers use it unchecked, so they
    // may be called only from within a test.
    std::unique_ptr<CashierTabFixture> m_fx;
};

// Supplies main() with the application object that widgets need. The class with Q_OBJECT is
// defined in this source file, so its generated moc code has to be included after it.
QTEST_MAIN(TestCashierSubmission)
#include "tst_cashiersubmission.moc"
