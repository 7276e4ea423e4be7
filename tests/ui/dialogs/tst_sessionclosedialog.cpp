// The session close against the development middleware with a stand-in
// receipt printer: the gates in their order, the open-order check, the close,
// the closing report, receipt recovery mode and the keys.
#include "ui/dialogs/sessionclosedialog.h"

#include "config/keys.h"
#include "network/httpclient.h"
#include "services/session/sessionclosemark.h"
#include "support/approvalrecorder.h"
#include "support/escposdecoder.h"
#include "support/logcapture.h"
#include "support/middlewarefixture.h"
#include "support/modalresponder.h"
#include "support/printstandins.h"
#include "support/receiptchecks.h"
#include "ui/common/currencyspinbox.h"
#include "ui/dialogs/cashcountdialog.h"

#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTranslator>
#include <QtTest>

#include <memory>

using namespace Tillora::Test;
using Tillora::DevMiddleware::ScriptedReply;
using Tillora::Models::Session;
using Tillora::UI::Dialogs::CashCountDialog;
using Tillora::UI::Dialogs::SessionCloseDialog;

namespace {

// Must agree with the 101 written out in the two paths below and in the scripted JSON bodies;
// changed alone, the tests would script and count requests for another session than the one they
// open.
constexpr int kSessionId = 101;
// A 768 px till screen less the window's title bar.
constexpr int kRoomHeight = 728;
const QString kQueue = QStringLiteral("Kasir-Struk");
const QString kClosePath = QStringLiteral("/api/v1/sessions/101/close");
// Asked with GET before the close is posted. Tests replace its answer with a scripted reply or
// fill the store's odoo_draft_orders behind it.
const QString kDraftPath = QStringLiteral("/api/v1/sessions/101/odoo-draft-orders");

// Builds one open order for the middleware's store. An empty string leaves its key out instead of
// writing an empty value, which is how the tests reach the dialog's fallbacks: reference, then
// name, then "?", and "?" for a state that is not there.
QJsonObject order(const QString &reference, const QString &name, const QString &state, double paid, double total)
{
    // These three keys are set even for a nameless order, so an order made from empty strings
    // still belongs to the session and has amounts to show.
    QJsonObject o{{"session_id", kSessionId}, {"amount_paid", paid}, {"amount_total", total}};
    if (!reference.isEmpty())
        o.insert("pos_reference", reference);
    if (!name.isEmpty())
        o.insert("name", name);
    if (!state.isEmpty())
        o.insert("state", state);
    return o;
}

} // namespace

// One middleware serves the whole class, while sessions, draft orders and printer are renewed by
// init() before each test, because a successful close changes the store. A typical test scripts
// the replies it needs, creates an ApprovalRecorder, opens the dialog through typeBalance(),
// presses Return, and then compares three witnesses: the requests the server recorded, the
// sessionClosed signal and the jobs handed to lp.
class TestSessionCloseDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<MiddlewareFixture> m_fx;
    // Lives for one test, from init() to cleanup(), so lpJobs() counts that test's prints alone.
    std::unique_ptr<PrintStandIns> m_cups;
    // The sessions as they were before any test closed one. QJsonArray has value semantics, so
    // later changes to the store leave this copy as it was.
    QJsonArray m_sessions;

    // The session as the middleware reports it now.
    Session session101()
    {
        // Read from the store at each call and not from m_sessions, so a session closed earlier in
        // the same test comes back closed. requestClose() therefore puts the sessions back by hand
        // before it opens the dialog again.
        for (const QJsonValue &v : m_fx->server.store().value(QStringLiteral("sessions")).toArray()) {
            if (v.toObject().value("id").toInt() == kSessionId)
                return Session::fromVariantMap(v.toObject().toVariantMap());
        }
        // With no session of that id the caller gets a default Session; the tests do not check for
        // this, they would fail later on its missing values.
        return {};
    }

    // Counts the posts to the close path that the server recorded, answered by a script or not.
    // The tests compare it with fixed numbers, so the record has to start empty for each of them.
    int closeRequests() const { return int(m_fx->server.requestsTo(QStringLiteral("POST"), kClosePath).size()); }

    // Shown without its modality, so the modal windows it opens are the only ones a responder sees.
    static void typeBalance(SessionCloseDialog &dialog, const QString &text)
    {
        // Must come before show(), since a change of modality has no effect on a window that is
        // already visible.
        dialog.setWindowModality(Qt::NonModal);
        dialog.show();
        // Focus is given only in an active window, and the next check depends on it. A failing
        // QVERIFY or QCOMPARE returns from this helper alone: the calling test is marked failed
        // but still runs its remaining steps.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog.closingBalanceEdit()));
        // Selects the value already in the field, so that the typed text replaces it and is not
        // inserted into it.
        QTest::keyClick(dialog.closingBalanceEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(dialog.closingBalanceEdit(), text);
    }

private slots:
    // The fixture has to exist before the snapshot is taken, as the sessions are read from its
    // server's store.
    void initTestCase()
    {
        m_fx = std::make_unique<MiddlewareFixture>();
        useApplicationIdentity();
        m_sessions = m_fx->server.store().value(QStringLiteral("sessions")).toArray();
    }
    void cleanupTestCase() { m_fx.reset(); }
    // Runs before each test and each data row. The store is refilled after startTest(), and what a
    // test itself inserts or scripts comes later still and so wins.
    void init()
    {
        m_fx->startTest();
        m_fx->server.store().insert(QStringLiteral("sessions"), m_sessions); // open again
        // With no draft orders the check before the close lets the session through; tests that
        // want it stopped insert their own.
        m_fx->server.store().insert(QStringLiteral("odoo_draft_orders"), QJsonArray());
        m_cups = receiptPrinter(kQueue);
    }
    void cleanup() { m_cups.reset(); }

    // Checks the labels by their text, then narrows the dialog's data step by step: mixed
    // payments, cash alone, and at last no machine or user name.
    void showsTheSessionAndItsNonCashTakings()
    {
        Session s = session101();
        // One row for each case: type "cash" is left out, "bank" is listed with 87500.4 shown as
        // Rp 87.500, and "Cash" with a capital is listed as well.
        s.paymentSummaries = {{1, QStringLiteral("Tunai"), QStringLiteral("cash"), 150000, 3},
                              {2, QStringLiteral("QRIS BRI"), QStringLiteral("bank"), 87500.4, 2},
                              {3, QStringLiteral("Voucher"), QStringLiteral("Cash"), 25000, 1}};
        SessionCloseDialog dialog(s);
        QStringList texts;
        for (QLabel *label : dialog.findChildren<QLabel *>())
            texts << label->text();
        // Only the presence of these texts is checked, not their order or place. The amount is the
        // opening balance without decimals, and the date has its month in English because no
        // translator is installed here.
        for (const QString &wanted : {QStringLiteral("101"), QStringLiteral("Kasir 1"), QStringLiteral("Ayu Kartika"),
                                      QStringLiteral("17 Dec 2026, 07:00"), QStringLiteral("Rp 500.000")})
            QVERIFY2(texts.contains(wanted), qPrintable(wanted));
        auto *card = dialog.findChild<QFrame *>(QStringLiteral("paymentCard"));
        QVERIFY(card);
        // Compared below as a whole list, in the order findChildren() returns the labels. An extra
        // label, a missing one or two rows exchanged would each fail, and so would a cash row.
        QStringList cardTexts;
        for (QLabel *label : card->findChildren<QLabel *>())
            cardTexts << label->text();
        // "Cash" in capitals is no cash type: only the exact "cash" is left out.
        QCOMPARE(cardTexts, (QStringList{"Non-Cash Payments", "QRIS BRI", "Rp 87.500", "Voucher", "Rp 25.000"}));

        // With nothing but cash there is no row to list, and the card must not exist at all,
        // rather than exist empty.
        Session onlyCash = session101();
        onlyCash.paymentSummaries = {{1, QStringLiteral("Tunai"), QStringLiteral("cash"), 150000, 3}};
        SessionCloseDialog plain(onlyCash);
        QVERIFY(!plain.findChild<QFrame *>(QStringLiteral("paymentCard")));
        Session unnamed = onlyCash;
        unnamed.machineName.clear();
        unnamed.userName.clear();
        SessionCloseDialog unknown(unnamed);
        // Adding the comparison counts 1 for a match and 0 otherwise. Two matches are expected,
        // one for the machine and one for the user, so neither fallback can stand in for the
        // other.
        int unknowns = 0;
        for (QLabel *label : unknown.findChildren<QLabel *>())
            unknowns += label->text() == QLatin1String("Unknown");
        QCOMPARE(unknowns, 2);
    }

    // On the smallest till screen both cards stay whole: no row of the session
    // card is drawn over another, the non-cash rows scroll when they must, and
    // the form below them keeps its room.
    void cardsStayWholeOnTheSmallestScreen_data()
    {
        // At most six, because the test takes the names of the methods from a list of six and
        // reads that list by index.
        QTest::addColumn<int>("methods");
        QTest::addColumn<bool>("message");
        QTest::newRow("no non-cash method") << 0 << false;
        QTest::newRow("two non-cash methods") << 2 << false;
        QTest::newRow("six non-cash methods") << 6 << false;
        QTest::newRow("six non-cash methods and an error shown") << 6 << true;
    }
    void cardsStayWholeOnTheSmallestScreen()
    {
        QFETCH(int, methods);
        QFETCH(bool, message);
        Session s = session101();
        // The cash payment is there in each row, so the row with 0 methods proves that cash alone
        // takes no room for a payment card.
        s.paymentSummaries = {{1, QStringLiteral("Tunai"), QStringLiteral("cash"), 150000, 3}};
        const QStringList names{"BCA Debit", "QRIS", "QRIS BCA", "BNI Debit", "Mandiri Debit", "BRI Debit"};
        // Ids go on from the cash entry's 1. The amounts grow with the row: 70,600 for the first
        // method, 141,200 for the second and 423,600 for the sixth.
        for (int i = 0; i < methods; ++i)
            s.paymentSummaries.append({i + 2, names.at(i), QStringLiteral("bank"), 70600.0 * (i + 1), 1});
        SessionCloseDialog dialog(s);
        dialog.setWindowModality(Qt::NonModal);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        if (message) {
            // A refused close shows its text under the form.
            ScriptedReply refused;
            // A 400 with a JSON detail counts as a refusal, so the dialog stays open and shows the
            // detail. The sentence is long on purpose of the layout: the message takes height away
            // from the cards.
            refused.status = 400;
            refused.body = R"({"detail":"Saldo penutupan ditolak karena selisih kas melebihi batas yang diizinkan oleh kantor pusat"})";
            m_fx->server.script(QStringLiteral("POST"), kClosePath, refused);
            // Needed only while Return is handled; by the time the key click returns the message
            // is on screen, so the recorder may end with this block.
            ApprovalRecorder approver;
            QTest::keyClicks(dialog.closingBalanceEdit(), QStringLiteral("815000"));
            QTest::keyClick(dialog.closingBalanceEdit(), Qt::Key_Return);
            QVERIFY(dialog.messageLabel()->isVisible());
        }
        // The window system gives at most the room of a 768 px screen.
        dialog.resize(dialog.width(), qMin(dialog.height(), kRoomHeight));
        // A window's resize can take effect later, hence the retry. If the layout's minimum height
        // were above 728 px, the resize would be held at that minimum and this check would time
        // out.
        QTRY_VERIFY(dialog.height() <= kRoomHeight);
        QVERIFY2(dialog.width() <= 1024, qPrintable(QString::number(dialog.width())));
        // Lets layout work that is still queued after the resize finish, since the geometry of the
        // labels is read directly below.
        QCoreApplication::processEvents();

        // The order matters further down: first() is taken as the session card and last() as the
        // payment card. With 0 methods both are the session card, and the part that uses last() is
        // skipped.
        QList<QFrame *> cards{dialog.findChild<QFrame *>(QStringLiteral("infoCard"))};
        if (methods > 0)
            cards << dialog.findChild<QFrame *>(QStringLiteral("paymentCard"));
        // Checked before the loop so that a renamed or missing infoCard fails here and not at a
        // null pointer further down.
        QVERIFY(cards.first());
        for (QFrame *card : cards) {
            QVERIFY(card);
            QList<QLabel *> labels = card->findChildren<QLabel *>();
            for (QLabel *label : labels)
                QVERIFY2(label->height() >= label->sizeHint().height(),
                         qPrintable(QStringLiteral("\"%1\" is %2 of %3 px high")
                                        .arg(label->text())
                                        .arg(label->height())
                                        .arg(label->sizeHint().height())));
            // The key labels of the rows, top to bottom: none reaches into the next.
            std::sort(labels.begin(), labels.end(), [](QLabel *a, QLabel *b) { return a->y() < b->y(); });
            // Neighbours in the sorted list are compared. QRect::bottom() is the last pixel
            // inside, so a label at y 10 that is 20 px high has its bottom at 29, and the next row
            // may begin at 30 but not at 29.
            for (int i = 1; i < labels.size(); ++i) {
                // Sorted by y, the labels of one row stand side by side in the list; without this
                // skip they would be reported as overlapping each other.
                if (labels.at(i)->y() == labels.at(i - 1)->y())
                    continue; // the two labels of one row
                QVERIFY2(labels.at(i - 1)->geometry().bottom() < labels.at(i)->y(),
                         qPrintable(QStringLiteral("\"%1\" overlaps \"%2\"")
                                        .arg(labels.at(i - 1)->text(), labels.at(i)->text())));
            }
        }
        // The session card is in view whole; the form keeps its fields and buttons.
        auto *area = dialog.findChild<QScrollArea *>();
        // Both the check of the session card and the scrolling at the end work through this area's
        // viewport.
        QVERIFY(area);
        // The card's rectangle in the viewport's coordinates. It must lie inside without any
        // scrolling, so a card cut at the lower edge fails even if it could be scrolled into view.
        const QRect sessionCard(cards.first()->mapTo(area->viewport(), QPoint(0, 0)), cards.first()->size());
        QVERIFY2(area->viewport()->rect().contains(sessionCard),
                 qPrintable(QStringLiteral("viewport %1 px high").arg(area->viewport()->height())));
        // These stay reachable without scrolling: each is mapped to the dialog's own coordinates
        // and must lie within its size, so a button pushed below the lower edge fails although
        // isVisible() is still true for it.
        for (QWidget *w : QList<QWidget *>{dialog.closingBalanceEdit(), dialog.notesEdit(), dialog.closeButton()}) {
            QVERIFY(w->isVisible());
            QVERIFY(QRect(QPoint(0, 0), dialog.size()).contains(QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size())));
            // A widget can be inside the window and yet be squeezed flat; its own minimum hint is
            // the limit for that.
            QVERIFY(w->height() >= w->minimumSizeHint().height());
        }
        // Every non-cash method can be scrolled into view.
        if (methods > 0) {
            // Found by its text, as the rows have no names of their own: for six methods it is
            // "BRI Debit", the last one added. If this one can be reached, the list scrolls down
            // to its end.
            QLabel *last = nullptr;
            for (QLabel *label : cards.last()->findChildren<QLabel *>()) {
                if (label->text() == names.at(methods - 1))
                    last = label;
            }
            QVERIFY(last);
            // Margins of 0 scroll just as far as the label needs, so the check below passes only
            // if the scroll range really reaches it.
            area->ensureWidgetVisible(last, 0, 0);
            const QRect shown(last->mapTo(area->viewport(), QPoint(0, 0)), last->size());
            QVERIFY(area->viewport()->rect().contains(shown));
        }
    }

    // In Indonesian the opening date is Indonesian too ("Des", not "Dec").
    void openingDateSpeaksTheShownLanguage()
    {
        // Declared before the guard below, so it still exists when the guard removes it.
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/i18n/Tillora_id_ID.qm")));
        // Installed before the dialog is built, so the labels and the date are made in Indonesian
        // from the start.
        QCoreApplication::installTranslator(&translator);
        // Also runs when a failing QVERIFY leaves the test early, so the tests that follow find
        // the English texts again.
        const auto untranslate = qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });
        SessionCloseDialog dialog(session101());
        QStringList texts;
        for (QLabel *label : dialog.findChildren<QLabel *>())
            texts << label->text();
        QVERIFY2(texts.contains(QStringLiteral("Dibuka:")), qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY2(texts.contains(QStringLiteral("17 Des 2026, 07:00")), qPrintable(texts.join(QLatin1Char('|'))));
    }

    void formatCurrency_data()
    {
        // The rows fix the format: dots between thousands, no decimals, and the minus sign after
        // "Rp". 999.6 shows that rounding comes before grouping, since 1000 needs a dot that 999
        // does not.
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("grouped") << 1234567.0 << "Rp 1.234.567";
        QTest::newRow("999.6 rounds to 1.000") << 999.6 << "Rp 1.000";
        QTest::newRow("negative") << -50000.0 << "Rp -50.000";
        QTest::newRow("zero") << 0.0 << "Rp 0";
    }
    void formatCurrency()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(SessionCloseDialog::formatCurrency(amount), text);
    }

    // Each row walks the gates until one stops it. The boxes about the balance come before the
    // manager's approval, which is why rows answered No expect 0 approvals. The upper limit is
    // inclusive: 25,000,000 passes without a box and 25,000,000.01 brings one up.
    void gates_data()
    {
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QStringList>("answers"); // buttons pressed in the boxes, in order
        QTest::addColumn<bool>("approve");
        QTest::addColumn<QStringList>("boxes");
        // Left empty, the check of the text is skipped; this is needed where no box appears and
        // there is no last one to read.
        QTest::addColumn<QString>("boxText");     // a piece of the last box's text
        QTest::addColumn<int>("approvals");
        QTest::addColumn<bool>("closed");
        // Filled only where the dialog shows a message. An empty text on a row that does not close
        // means that the focus must be back on the balance instead.
        QTest::addColumn<QString>("error");
        QTest::newRow("0 answered No focuses the balance")
            << "0" << QStringList{"No"} << true << QStringList{"Kas Kosong?"} << "CLOSING BALANCE = Rp 0" << 0 << false << "";
        QTest::newRow("0 answered Yes goes to the approval")
            << "0" << QStringList{"Yes"} << true << QStringList{"Kas Kosong?"} << "" << 1 << true << "";
        QTest::newRow("25,000,000 goes straight on")
            << "25000000" << QStringList{} << true << QStringList{} << "" << 1 << true << "";
        // The decimal separator is typed as a comma, the way the field takes it in this locale.
        QTest::newRow("25,000,000.01 asks first, No stops")
            << "25000000,01" << QStringList{"No"} << true << QStringList{"Balance Tidak Wajar"} << "BALANCE TIDAK WAJAR"
            << 0 << false << "";
        QTest::newRow("30,000,000 shows its amount, Yes goes on")
            << "30000000" << QStringList{"Yes"} << true << QStringList{"Balance Tidak Wajar"} << "Rp 30.000.000" << 1
            << true << "";
        QTest::newRow("approval refused")
            << "1250000" << QStringList{} << false << QStringList{} << "" << 1 << false
            << "Diperlukan persetujuan manager untuk menutup sesi.";
    }
    void gates()
    {
        QFETCH(QString, balance);
        QFETCH(QStringList, answers);
        QFETCH(bool, approve);
        QFETCH(QStringList, boxes);
        QFETCH(QString, boxText);
        QFETCH(int, approvals);
        QFETCH(bool, closed);
        QFETCH(QString, error);
        ApprovalRecorder approver;
        // Stands in for the manager: it records the reason it is asked with and answers with this
        // value.
        approver.approve = approve;
        SessionCloseDialog dialog(session101());
        QSignalSpy closedSpy(&dialog, &SessionCloseDialog::sessionClosed);
        typeBalance(dialog, balance);
        // The blanks around the text serve two checks: the posted notes are trimmed, while the
        // field keeps what was typed when the close is stopped.
        QTest::keyClicks(dialog.notesEdit(), QStringLiteral("  Selisih nol  "));
        // The answers are queued before the key press that brings up the boxes, and they are used
        // in the order in which they were queued.
        ModalResponder responder;
        for (const QString &answer : answers)
            responder.pressButton(answer);
        LogCapture log;
        QTest::keyClick(dialog.closingBalanceEdit(), Qt::Key_Return);
        // Waits for the expected number of boxes and compares it exactly, so a box too many fails
        // here as well.
        QTRY_COMPARE(responder.shown().size(), int(boxes.size()));
        QStringList titles;
        for (const ShownModal &shown : responder.shown())
            titles << shown.title;
        QCOMPARE(titles, boxes);
        if (!boxText.isEmpty())
            QVERIFY2(responder.last().text.contains(boxText), qPrintable(responder.last().text));
        // Checked for refused rows too: the manager is asked once where the boxes let the close
        // through, and not at all where one of them stopped it.
        QCOMPARE(approver.reasons.size(), approvals);
        if (approvals > 0)
            QCOMPARE(approver.reasons.first(), QStringLiteral("Tutup sesi kasir"));
        QCOMPARE(closeRequests(), closed ? 1 : 0);
        QCOMPARE(closedSpy.count(), closed ? 1 : 0);
        if (closed) {
            const QJsonObject body =
                QJsonDocument::fromJson(m_fx->server.requestsTo(QStringLiteral("POST"), kClosePath).first().body).object();
            QCOMPARE(body.value("notes").toString(), QStringLiteral("Selisih nol"));
            // Compared with the field's own value, so the same line serves each closing row, from
            // 0 to 30,000,000.
            QCOMPARE(body.value("closing_balance").toDouble(), dialog.closingBalance());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            return;
        }
        QVERIFY(dialog.isVisible());
        if (!error.isEmpty()) {
            QCOMPARE(dialog.messageLabel()->text(), error);
            // The amount is written out here, with two decimals, because the approval row is the
            // only one with an error. Another such row would need its own amount in this line.
            QVERIFY(log.contains(QStringLiteral("Session close denied at manager approval gate (balance=1250000.00)")));
        } else {
            // After No the cashier can type a corrected balance at once.
            QCOMPARE(dialog.focusWidget(), static_cast<QWidget *>(dialog.closingBalanceEdit()));
        }
        QCOMPARE(dialog.notesEdit()->toPlainText(), QStringLiteral("  Selisih nol  "));
    }

    void openOrders_data()
    {
        QTest::addColumn<QByteArray>("reply"); // empty: the store's orders
        QTest::addColumn<int>("storedOrders");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("count");
        // Five orders are listed and the others are only counted: 7 stored less 5 shown gives "2
        // lagi". The first three lines show the fallbacks for the label, and the amounts have no
        // dots between thousands, unlike formatCurrency().
        QTest::newRow("seven orders list five and the rest") << QByteArray() << 7
            << QStringList{"• POS/0001 (state=draft, paid Rp 0 / total Rp 15000)",
                           "• Order 2 (state=cancel, paid Rp 5000 / total Rp 12500)",
                           "• ? (state=?, paid Rp 0 / total Rp 0)", "• POS/0004 (state=draft, paid Rp 0 / total Rp 1)",
                           "• POS/0005 (state=draft, paid Rp 0 / total Rp 1)", "… (2 lagi)"}
            << 7;
        // The headline takes the reply's count, 9, although the reply lists one order. The list
        // follows the orders themselves, so no line for a rest appears. 2.6 is shown as 3.
        QTest::newRow("the box states the reply's count")
            << QByteArray(R"({"count":9,"orders":[{"name":"Order A","state":"draft","amount_paid":1,"amount_total":2.6}]})")
            << 0 << QStringList{"• Order A (state=draft, paid Rp 1 / total Rp 3)"} << 9;
    }
    void openOrders()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, storedOrders);
        QFETCH(QStringList, lines);
        QFETCH(int, count);
        // The first order has both a reference and a name and must show the reference; the second
        // has a name alone; the third has neither and no state.
        QJsonArray orders{order("POS/0001", "Order 1", "draft", 0, 15000), order("", "Order 2", "cancel", 5000, 12500),
                          order("", "", "", 0, 0)};
        // Starts at 4 because three orders are already in the list. The number is padded to four
        // digits, so 4 becomes POS/0004; with 7 stored orders the loop adds four.
        for (int i = 4; i <= storedOrders; ++i)
            orders.append(order(QStringLiteral("POS/%1").arg(i, 4, 10, QLatin1Char('0')), "", "draft", 0, 1));
        // For 0 the three orders above are dropped as well, so the scripted reply is the only
        // source of orders in that row.
        m_fx->server.store().insert(QStringLiteral("odoo_draft_orders"), storedOrders ? orders : QJsonArray());
        if (!reply.isEmpty()) {
            ScriptedReply scripted;
            scripted.body = reply;
            m_fx->server.script(QStringLiteral("GET"), kDraftPath, scripted);
        }
        ApprovalRecorder approver;
        SessionCloseDialog dialog(session101());
        typeBalance(dialog, QStringLiteral("750000"));
        ModalResponder responder;
        responder.pressButton(QStringLiteral("OK"));
        LogCapture log;
        QTest::keyClick(dialog.closingBalanceEdit(), Qt::Key_Return);
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("Tidak Bisa Tutup Session"));
        QCOMPARE(responder.last().icon, QMessageBox::Critical);
        const QString text = responder.last().text;
        // The count must stand in the opening sentence, so the text is checked from its start.
        QVERIFY2(text.startsWith(QStringLiteral("Odoo masih punya %1 order draft/canceled di session ini.").arg(count)),
                 qPrintable(text));
        // The list is tied to the heading before it and to the paragraph after it. A sixth order
        // line, or a rest line where none belongs, would come between them and fail.
        QVERIFY2(text.contains(QStringLiteral("Order bermasalah:\n") + lines.join('\n') + QStringLiteral("\n\nBuka Odoo")),
                 qPrintable(text));
        QCOMPARE(closeRequests(), 0);
        // The check is made once for one press of Return and carries the login's token as a bearer
        // header.
        const auto checks = m_fx->server.requestsTo(QStringLiteral("GET"), kDraftPath);
        QCOMPARE(checks.size(), 1);
        QCOMPARE(checks.first().header("Authorization"), QByteArray("Bearer ") + m_fx->token.toUtf8());
        QVERIFY(log.contains(QStringLiteral("Session close blocked: %1 draft orders at Odoo for session 101").arg(count)));
        // The token goes out in the header but must never reach the log.
        QVERIFY(!log.contains(m_fx->token));
        // Editable again.
        QVERIFY(dialog.isVisible());
        // The form must be usable again after the box, so that the cashier can settle the orders
        // and try once more without reopening the dialog.
        QVERIFY(dialog.closeButton()->isEnabled());
        QVERIFY(dialog.closingBalanceEdit()->isEnabled());
    }

    // The check of open orders can stop a close only by an answer that lists orders. If it fails,
    // the close goes ahead, and the rows differ only in whether a line is logged.
    void unansweredOrderCheckClosesAnyway_data()
    {
        QTest::addColumn<int>("status"); // 0: no answer within the time-out
        QTest::addColumn<bool>("logged");
        QTest::newRow("500 closes anyway and logs") << 500 << true;
        QTest::newRow("404 closes anyway") << 404 << false;
        QTest::newRow("a time-out closes anyway without a log line") << 0 << false;
    }
    void unansweredOrderCheckClosesAnyway()
    {
        QFETCH(int, status);
        QFETCH(bool, logged);
        ScriptedReply scripted;
        // In the time-out row this is 0 and goes unused, as the silent reply below sends nothing.
        scripted.status = status;
        scripted.body = R"({"detail":"odoo unreachable"})";
        scripted.silent = status == 0;
        m_fx->server.script(QStringLiteral("GET"), kDraftPath, scripted);
        ApprovalRecorder approver;
        SessionCloseDialog dialog(session101());
        // Set before Return so that it holds for the check; the silent row then waits 300 ms and
        // not the client's usual time.
        dialog.httpClient()->setTimeout(300);
        QSignalSpy closedSpy(&dialog, &SessionCloseDialog::sessionClosed);
        typeBalance(dialog, QStringLiteral("750000"));
        LogCapture log;
        QTest::keyClick(dialog.closingBalanceEdit(), Qt::Key_Return);
        QCOMPARE(closeRequests(), 1);
        QCOMPARE(closedSpy.count(), 1);
        // Compares presence with the expected flag, so one line checks both that the 500 is logged
        // and that the others do not log it.
        QCOMPARE(log.contains(QStringLiteral("Pre-close draft check failed (HTTP 500): odoo unreachable — proceeding with close")),
                 logged);
        // A time-out has no HTTP status and would appear as 0. This line and the next make sure
        // that neither it nor the 404 is logged under its own number.
        QVERIFY(!log.contains(QStringLiteral("Pre-close draft check failed (HTTP 0)")));
        QVERIFY(!log.contains(QStringLiteral("Pre-close draft check failed (HTTP 404)")));
    }

    void closedAndPrinted()
    {
        ApprovalRecorder approver;
        SessionCloseDialog dialog(session101());
        QSignalSpy closedSpy(&dialog, &SessionCloseDialog::sessionClosed);
        typeBalance(dialog, QStringLiteral("1250000"));
        QTest::keyClick(dialog.closingBalanceEdit(), Qt::Key_Return);
        QCOMPARE(closedSpy.count(), 1);
        // The signal carries the session as a QVariant. It must be the closed one, with status 1
        // and the counted balance, and not the open session the dialog was given.
        const Session closed = closedSpy.first().first().value<Session>();
        QCOMPARE(closed.id, kSessionId);
        QCOMPARE(closed.status, 1);
        QCOMPARE(closed.closingBalance, 1250000.0);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialog.sessionWasClosed());
        // One close prints one report, and its paper must show the heading and the counted amount
        // with its dots.
        const auto jobs = m_cups->lpJobs();
        QCOMPARE(jobs.size(), 1);
        const QStringList texts = decodeClean(jobs.first().data).nonBlankTexts();
        QVERIFY2(texts.join('\n').contains(QStringLiteral("Setoran Kasir")), qPrintable(texts.join('\n')));
        QVERIFY2(texts.join('\n').contains(QStringLiteral("1.250.000")), qPrintable(texts.join('\n')));
        // Nothing more after the end.
        QTest::keyClick(&dialog, Qt::Key_Return);
        // The second Return went to a dialog that has already been accepted; it must neither emit
        // the signal again nor post another close.
        QCOMPARE(closedSpy.count(), 1);
        QCOMPARE(closeRequests(), 1);
    }

    // In the first two rows the printer setting names no usable queue although lp would succeed;
    // in the third the queue is right and lp exits with 1. Each row also ends the dialog in its
    // own way.
    void unprintedReportEntersRecovery_data()
    {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<int>("lpExit");
        QTest::addColumn<QString>("finishBy"); // "escape", "window", "enter"
        QTest::newRow("printer missing, Escape finishes") << "Printer-Hilang" << 0 << "escape";
        QTest::newRow("no printer configured, the window's close finishes") << "" << 0 << "window";
        QTest::newRow("failing print, Enter finishes") << kQueue << 1 << "enter";
    }
    void unprintedReportEntersRecovery()
    {
        QFETCH(QString, printer);
        QFETCH(int, lpExit);
        QFETCH(QString, finishBy);
        // Stored after init() and before the dialog opens, so it holds for this row's close.
        storeSetting(Tillora::Config::Keys::SETTINGS_PRINTER_NAME, printer);
        m_cups->setLp(lpExit, QStringLiteral("printer on fire"));
        ApprovalRecorder approver;
        SessionCloseDialog dialog(session101());
        QSignalSpy closedSpy(&dialog, &SessionCloseDialog::sessionClosed);
        typeBalance(dialog, QStringLiteral("640000"));
        QTest::keyClick(dialog.closingBalanceEdit(), Qt::Key_Return);
        QCOMPARE(closeRequests(), 1);
        // The session is closed at the middleware, but the signal is held back until the cashier
        // finishes, so that the owner does not move on while the report is still unprinted.
        QCOMPARE(closedSpy.count(), 0);
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.isRecoveryMode());
        QCOMPARE(dialog.messageLabel()->text(), QStringLiteral("Session berhasil ditutup, tetapi struk gagal dicetak. "
                                                               "Periksa printer lalu tekan Cetak Ulang Struk."));
        // In recovery mode only reprinting and finishing are left: Cancel is gone, the close
        // button is renamed, and the inputs are locked because the close has already been recorded
        // with their values.
        QVERIFY(dialog.reprintButton()->isVisible());
        QVERIFY(!dialog.cancelButton()->isVisible());
        QCOMPARE(dialog.closeButton()->text(), QStringLiteral("Selesai (Enter)"));
        QVERIFY(!dialog.closingBalanceEdit()->isEnabled());
        QVERIFY(!dialog.notesEdit()->isEnabled());
        QVERIFY(!dialog.cashCountButton()->isEnabled());

        // Escape and the window's close button reject the dialog before a close. Here they must
        // end like Enter, accepted and with the signal, because the session is closed whichever
        // way the cashier leaves.
        if (finishBy == QLatin1String("escape"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else if (finishBy == QLatin1String("window"))
            dialog.close();
        else
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(closedSpy.count(), 1);
        QCOMPARE(closedSpy.first().first().value<Session>().status, 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        // Finishing must not post the close a second time.
        QCOMPARE(closeRequests(), 1);
    }

    // The close went through but its answer was lost: the lookup finds it closed.
    void lostCloseAnswerIsLookedUp()
    {
        // runRoute lets the middleware really close the session, and truncateBody then cuts its
        // answer. The store says closed while the dialog has nothing it can read.
        ScriptedReply lost;
        lost.runRoute = true;
        lost.truncateBody = true;
        lost.times = 1;
        m_fx->server.script(QStringLiteral("POST"), kClosePath, lost);
        ApprovalRecorder approver;
        SessionCloseDialog dialog(session101());
        QSignalSpy closedSpy(&dialog, &SessionCloseDialog::sessionClosed);
        typeBalance(dialog, QStringLiteral("1250000"));
        QTest::keyClick(dialog.closingBalanceEdit(), Qt::Key_Return);
        // One lookup is enough to learn that the session is closed.
        QCOMPARE(m_fx->server.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/sessions/101")).size(), 1);
        // Recovery mode comes up although the report was printed, since the cashier has to see
        // what became of the lost answer. The signal waits for the cashier to finish.
        QVERIFY(dialog.isRecoveryMode());
        QCOMPARE(dialog.messageLabel()->text(),
                 QStringLiteral("Session sudah tertutup dan setoran tercatat. Struk setoran dicetak."));
        QCOMPARE(m_cups->lpJobs().size(), 1);
        QCOMPARE(closedSpy.count(), 0);

        // Reprint: the record the middleware keeps (its closing balance), as often as asked.
        QTest::mouseClick(dialog.reprintButton(), Qt::LeftButton);
        // The second click must print too: one job from the lookup and two from the clicks make
        // the three expected below.
        QTest::mouseClick(dialog.reprintButton(), Qt::LeftButton);
        QCOMPARE(dialog.messageLabel()->text(), QStringLiteral("Struk setoran dicetak ulang."));
        const auto jobs = m_cups->lpJobs();
        QCOMPARE(jobs.size(), 3);
        QVERIFY(decodeClean(jobs.last().data).joined().contains(QStringLiteral("1.250.000")));
        // From here on lp fails. A failed reprint only changes the message; the dialog can still
        // be finished afterwards.
        m_cups->setLp(1, QStringLiteral("paper out"));
        QTest::mouseClick(dialog.reprintButton(), Qt::LeftButton);
        QCOMPARE(dialog.messageLabel()->text(), QStringLiteral("Gagal mencetak struk. Periksa printer lalu coba lagi."));

        // Ctrl+Return finishes recovery as plain Return does.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(closedSpy.count(), 1);
        QCOMPARE(closedSpy.first().first().value<Session>().closingBalance, 1250000.0);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void refusedCloseStaysOpenForAnotherTry()
    {
        ScriptedReply refused;
        refused.status = 409;
        refused.body = R"({"detail":"Odoo sedang sinkron"})";
        // Used for the first post only, so the second try reaches the middleware's real route and
        // closes.
        refused.times = 1;
        m_fx->server.script(QStringLiteral("POST"), kClosePath, refused);
        ApprovalRecorder approver;
        SessionCloseDialog dialog(session101());
        QSignalSpy closedSpy(&dialog, &SessionCloseDialog::sessionClosed);
        typeBalance(dialog, QStringLiteral("1250000"));
        LogCapture log;
        QTest::keyClick(dialog.closingBalanceEdit(), Qt::Key_Return);
        QCOMPARE(dialog.messageLabel()->text(), QStringLiteral("Odoo sedang sinkron"));
        // The line comes from the lookup after the refusal: the session is still open, so the
        // dialog keeps its form and does not enter recovery mode.
        QVERIFY(log.contains(QStringLiteral("Session 101 masih terbuka setelah close gagal")));
        QVERIFY(!dialog.isRecoveryMode());
        QVERIFY(dialog.closeButton()->isEnabled());
        QCOMPARE(closedSpy.count(), 0);
        QVERIFY(m_cups->lpJobs().isEmpty());
        // Another try goes through.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(closedSpy.count(), 1);
        QCOMPARE(closeRequests(), 2);
        // An approval holds for one try; the second close has to be approved again.
        QCOMPARE(approver.reasons.size(), 2);
    }

    // Only a 4xx carrying the middleware's own JSON error refuses the close;
    // anything else may have closed it: the cashier is told the outcome is
    // unknown and the mark stays for the next login. The middleware's own 401
    // ends the dialog without a word of its own (the tab names the cause).
    void closeAnswers_data()
    {
        // What decides is status and body together. A JSON error with 503 is still unknown,
        // because the status is no 4xx; a 404 with an HTML page is unknown, because the body is
        // not the middleware's; and a 400 with an empty body is unknown even though its type says
        // JSON.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("dropped"); // the answer is cut off half way
        QTest::addColumn<QString>("outcome"); // "refused", "unknown", "login"
        const QByteArray json = "application/json";
        const QByteArray html = "text/html";
        const QByteArray page = "<html><body><h1>502 Bad Gateway</h1></body></html>";
        QTest::newRow("409 with its JSON error: refused") << 409 << QByteArray(R"({"detail":"Odoo sedang sinkron"})")
                                                          << json << false << "refused";
        QTest::newRow("422 with its JSON error: refused")
            << 422 << QByteArray(R"({"error":"closing_balance must be a number"})") << json << false << "refused";
        QTest::newRow("503 with a JSON detail: unknown") << 503 << QByteArray(R"({"detail":"Odoo sedang sinkron"})")
                                                          << json << false << "unknown";
        QTest::newRow("502 page of a proxy: unknown") << 502 << page << html << false << "unknown";
        QTest::newRow("404 page that is not its answer: unknown") << 404 << page << html << false << "unknown";
        QTest::newRow("400 with an empty body: unknown") << 400 << QByteArray() << json << false << "unknown";
        QTest::newRow("401 page of a proxy: unknown") << 401 << page << html << false << "unknown";
        QTest::newRow("redirect not followed: unknown") << 302 << QByteArray() << html << false << "unknown";
        // The status is 200 and the full body would say closed, but an answer that breaks off is
        // not believed.
        QTest::newRow("answer cut off: unknown") << 200 << QByteArray(R"({"id":101,"status":1})") << json << true
                                                 << "unknown";
        QTest::newRow("its own 401: the login refused")
            << 401 << QByteArray(R"({"detail":"Could not validate credentials"})") << json << false << "login";
    }
    void closeAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, dropped);
        QFETCH(QString, outcome);
        using Tillora::Services::Session::SessionCloseMark;
        // The mark is kept outside the dialog and could be left from an earlier test; exists()
        // below would then report the wrong close.
        SessionCloseMark::clear();
        ScriptedReply reply;
        reply.status = status;
        reply.body = body;
        reply.contentType = contentType;
        reply.truncateBody = dropped;
        if (status == 302) // to another origin: not followed
            reply.headers = {{"Location", "http://127.0.0.1:9/api/v1/sessions/101/close"}};
        // One use only: the second Return at the end must get the real answer.
        reply.times = 1;
        m_fx->server.script(QStringLiteral("POST"), kClosePath, reply);
        ApprovalRecorder approver;
        SessionCloseDialog dialog(session101());
        QSignalSpy closedSpy(&dialog, &SessionCloseDialog::sessionClosed);
        QSignalSpy loginSpy(&dialog, &SessionCloseDialog::loginRefused);
        typeBalance(dialog, QStringLiteral("1250000"));
        QTest::keyClicks(dialog.notesEdit(), QStringLiteral("laci 2"));
        // Return closes from the balance field but makes a line break in the notes, where the text
        // was just typed.
        dialog.closingBalanceEdit()->setFocus();
        QTest::keyClick(dialog.closingBalanceEdit(), Qt::Key_Return);
        QCOMPARE(closeRequests(), 1);
        QCOMPARE(closedSpy.count(), 0);
        QVERIFY(m_cups->lpJobs().isEmpty());
        // Read before the second try, which makes requests of its own.
        const int lookups = int(m_fx->server.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/sessions/101")).size());
        const QString shown = dialog.messageLabel()->text();
        if (outcome == QLatin1String("login")) {
            QCOMPARE(loginSpy.count(), 1);
            QVERIFY(!dialog.isVisible());
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            // isVisible() would be false for any child of a closed dialog. isHidden() tells
            // whether the label itself was hidden, that is, whether no message was put up.
            QVERIFY2(dialog.messageLabel()->isHidden(), qPrintable(shown));
            // The middleware's own 401 settles that nothing was closed, so there is nothing to
            // look up.
            QCOMPARE(lookups, 0);
            QVERIFY(!SessionCloseMark::exists()); // its own word: not closed
            return;
        }
        // A 401 page from a proxy also comes this way: without the middleware's JSON it must not
        // end the login.
        QCOMPARE(loginSpy.count(), 0);
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.isRecoveryMode());
        QCOMPARE(lookups, 1); // it may have gone through: looked up
        if (outcome == QLatin1String("refused")) {
            QVERIFY2(!shown.contains(QStringLiteral("tidak diketahui")), qPrintable(shown));
            QVERIFY(!SessionCloseMark::exists());
        } else {
            QVERIFY2(shown.startsWith(QStringLiteral("Hasil tutup sesi tidak diketahui")), qPrintable(shown));
            QVERIFY2(shown.contains(QStringLiteral("Sesi masih terbuka di server saat ini")), qPrintable(shown));
            // The mark must carry what is needed to settle the close later without the dialog: the
            // session, the counted balance and the notes.
            const SessionCloseMark mark = SessionCloseMark::read();
            QCOMPARE(mark.sessionId, kSessionId);
            QCOMPARE(mark.closingBalance, 1250000.0);
            QCOMPARE(mark.notes, QStringLiteral("laci 2"));
        }
        // Another try goes through, prints and settles the mark.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(closedSpy.count(), 1);
        QCOMPARE(m_cups->lpJobs().size(), 1);
        QVERIFY(!SessionCloseMark::exists());
    }

    // The middleware closed the session, but what came back is not its answer:
    // like a lost answer, the lookup finds it closed and the report prints once.
    void closedBehindAnUnreadableAnswer_data()
    {
        // In each row the middleware does close the session; only what comes back differs. A 200
        // with an empty object shows that a good status alone does not count as a confirmed close.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("a proxy's 502 page") << 502 << QByteArray("<html><body>Bad Gateway</body></html>");
        QTest::newRow("a 401 page that is not its own") << 401 << QByteArray("<html><body>Unauthorized</body></html>");
        QTest::newRow("a 200 with an empty object") << 200 << QByteArray("{}");
    }
    void closedBehindAnUnreadableAnswer()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        using Tillora::Services::Session::SessionCloseMark;
        ScriptedReply answer;
        // Together these two run the real close and then send the scripted status and body in
        // place of the route's own answer.
        answer.runRoute = true;
        answer.replaceRouteAnswer = true;
        answer.status = status;
        answer.body = body;
        // Taken from the body, so the HTML rows are not announced as JSON.
        answer.contentType = body.startsWith('<') ? "text/html" : "application/json";
        answer.times = 1;
        m_fx->server.script(QStringLiteral("POST"), kClosePath, answer);
        ApprovalRecorder approver;
        SessionCloseDialog dialog(session101());
        QSignalSpy closedSpy(&dialog, &SessionCloseDialog::sessionClosed);
        QSignalSpy loginSpy(&dialog, &SessionCloseDialog::loginRefused);
        typeBalance(dialog, QStringLiteral("1250000"));
        QTest::keyClick(dialog.closingBalanceEdit(), Qt::Key_Return);
        // The 401 row must not be taken for a refused login, as its page is not the middleware's.
        QCOMPARE(loginSpy.count(), 0);
        QVERIFY(dialog.isRecoveryMode());
        QCOMPARE(dialog.messageLabel()->text(),
                 QStringLiteral("Session sudah tertutup dan setoran tercatat. Struk setoran dicetak."));
        QCOMPARE(m_cups->lpJobs().size(), 1);
        // The report was printed after the lookup, so the mark is settled before the cashier
        // finishes.
        QVERIFY(!SessionCloseMark::exists());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(closedSpy.count(), 1);
        // The lookup replaces a second post: sending the close again could hit a session that is
        // already closed.
        QCOMPARE(closeRequests(), 1);
    }

    // The mark is on disk before the close goes out and stays until the report
    // was taken by the printer or the cashier finished without it.
    void closeMarkLivesUntilTheReportIsSettled_data()
    {
        // Each name stands for one way a close can end, and the test branches on it for its setup
        // and its checks.
        QTest::addColumn<QString>("path");
        QTest::newRow("printed at once") << "printed";
        QTest::newRow("not printed, finished with Enter") << "finished";
        QTest::newRow("not printed, then reprinted") << "reprinted";
        QTest::newRow("answer lost, lookup failed") << "unsettled";
        QTest::newRow("stopped by open orders") << "blocked";
    }
    void closeMarkLivesUntilTheReportIsSettled()
    {
        QFETCH(QString, path);
        using Tillora::Services::Session::SessionCloseMark;
        SessionCloseMark::clear();
        // What the middleware saw on disk when the close came.
        bool markedAtTheClose = false;
        // Set at the check of open orders, which comes before the close; the mark must be written
        // even before that.
        bool markedAtTheCheck = false;
        // Reads the mark at the moment a request arrives, which the test could not do afterwards,
        // as the mark may be gone by the time Return has been handled.
        const QMetaObject::Connection watch =
            connect(&m_fx->server, &Tillora::DevMiddleware::Server::requestReceived, this, [&](const QString &method, const QString &p) {
                // Compares the session's id and not just the presence of a mark, so a mark left by
                // another session would not pass.
                if (method == QLatin1String("POST") && p == kClosePath)
                    markedAtTheClose = SessionCloseMark::read().sessionId == kSessionId;
                if (p == kDraftPath)
                    markedAtTheCheck = SessionCloseMark::exists();
            });
        // The handler writes to local variables of this test, while the server and this object
        // live on. Still connected, it would write to dead variables at the next test's requests.
        const auto unwatch = qScopeGuard([&] { disconnect(watch); });
        if (path == QLatin1String("finished") || path == QLatin1String("reprinted"))
            m_cups->setLp(1, QStringLiteral("paper out"));
        // Both answers are cut off: the close goes through, but the lookup cannot tell. Neither
        // reply has a use limit, so both are cleared at the end of this path.
        if (path == QLatin1String("unsettled")) {
            ScriptedReply lost;
            lost.runRoute = true;
            lost.truncateBody = true;
            m_fx->server.script(QStringLiteral("POST"), kClosePath, lost);
            ScriptedReply noLookup;
            noLookup.body = R"({"id":101,"status":1})";
            noLookup.truncateBody = true;
            m_fx->server.script(QStringLiteral("GET"), QStringLiteral("/api/v1/sessions/101"), noLookup);
        }
        if (path == QLatin1String("blocked"))
            m_fx->server.store().insert(QStringLiteral("odoo_draft_orders"),
                                        QJsonArray{order("POS/0001", QString(), "draft", 0, 15000)});
        ApprovalRecorder approver;
        ModalResponder responder;
        // Only this path brings up a box, so the answer is queued for it alone.
        if (path == QLatin1String("blocked"))
            responder.pressStandard(QMessageBox::Ok);
        SessionCloseDialog dialog(session101());
        QSignalSpy closedSpy(&dialog, &SessionCloseDialog::sessionClosed);
        typeBalance(dialog, QStringLiteral("640000"));
        QTest::keyClick(dialog.closingBalanceEdit(), Qt::Key_Return);
        QVERIFY(markedAtTheCheck);
        if (path == QLatin1String("blocked")) {
            QVERIFY(responder.waitForShown(1));
            QCOMPARE(closeRequests(), 0);
            // The close was stopped before it was sent, so there is nothing to settle later and
            // the mark is taken back.
            QVERIFY(!SessionCloseMark::exists());
            return;
        }
        QVERIFY(markedAtTheClose);
        if (path == QLatin1String("printed")) {
            QCOMPARE(closedSpy.count(), 1);
            QVERIFY(!SessionCloseMark::exists());
            return;
        }
        if (path == QLatin1String("unsettled")) {
            // Without a readable lookup the dialog does not know that the session is closed, so it
            // offers no reprint.
            QVERIFY(!dialog.isRecoveryMode());
            QVERIFY(SessionCloseMark::exists());
            dialog.reject(); // the cashier gives up: settled at the next login
            QVERIFY(SessionCloseMark::exists());
            m_fx->server.clearScripts();
            return;
        }
        QVERIFY(dialog.isRecoveryMode());
        // Closed but not printed: the mark must survive until one of the two branches below
        // settles it.
        QVERIFY(SessionCloseMark::exists());
        if (path == QLatin1String("reprinted")) {
            // lp succeeds again, so the reprint is taken. The mark goes with that print and does
            // not wait for the cashier to finish.
            m_cups->setLp(0);
            QTest::mouseClick(dialog.reprintButton(), Qt::LeftButton);
            QVERIFY(!SessionCloseMark::exists());
        } else {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(closedSpy.count(), 1);
            QVERIFY(!SessionCloseMark::exists());
        }
    }

    // The count replaces the typed 5,000 and is not added to it: 3 x 100,000 + 1 x 50,000 =
    // 350,000.
    void cashCountFillsTheBalance()
    {
        ApprovalRecorder approver;
        SessionCloseDialog dialog(session101());
        typeBalance(dialog, QStringLiteral("5000"));
        ModalResponder responder;
        // Queued for the first opening of the count. The Escape queued after it serves the second
        // opening, further down.
        responder.run([](QWidget *modal) {
            auto *count = qobject_cast<CashCountDialog *>(modal);
            QVERIFY(count);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("3")); // three 100.000 notes
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1")); // one 50.000 note
            // Ctrl+Return accepts the count. It must not go on to close the session, which the
            // last line of this test checks.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
        });
        responder.pressKey(Qt::Key_Escape);
        // F2 works from the balance field; the button is tried for the second opening.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("Cash Count Helper"));
        QCOMPARE(dialog.closingBalance(), 350000.0);
        QCOMPARE(dialog.focusWidget(), static_cast<QWidget *>(dialog.closingBalanceEdit()));
        // Escape in the count leaves the balance as it was.
        QTest::mouseClick(dialog.cashCountButton(), Qt::LeftButton);
        QVERIFY(responder.waitForShown(2));
        QCOMPARE(dialog.closingBalance(), 350000.0);
        QCOMPARE(closeRequests(), 0);
    }

    // Walks the form by keys alone and ends with a real close, so that the notes can be compared
    // as the middleware received them.
    void keysOfTheForm()
    {
        ApprovalRecorder approver;
        SessionCloseDialog dialog(session101());
        QSignalSpy closedSpy(&dialog, &SessionCloseDialog::sessionClosed);
        typeBalance(dialog, QStringLiteral("900000"));
        // Tab order: balance, Cash Count, notes, Cancel, Close Session.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog.cashCountButton()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog.notesEdit()));
        QTest::keyClicks(dialog.notesEdit(), QStringLiteral("Baris satu"));
        QTest::keyClick(dialog.notesEdit(), Qt::Key_Return); // a line break in the notes, not the close
        QTest::keyClicks(dialog.notesEdit(), QStringLiteral("baris dua"));
        QCOMPARE(closeRequests(), 0);
        // Tab leaves the notes and puts no tab character into them; the notes compared at the end
        // would show one.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog.cancelButton()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog.closeButton()));
        // Two steps back from Close Session, over Cancel, to the notes.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QTest::keyClick(dialog.notesEdit(), Qt::Key_Return, Qt::ControlModifier); // closes from the notes
        QCOMPARE(closedSpy.count(), 1);
        const QJsonObject body =
            QJsonDocument::fromJson(m_fx->server.requestsTo(QStringLiteral("POST"), kClosePath).first().body).object();
        // The line break typed with Return is kept inside the notes; trimming touches only the
        // ends.
        QCOMPARE(body.value("notes").toString(), QStringLiteral("Baris satu\nbaris dua"));
    }

    // No ApprovalRecorder is needed here, as Escape must leave before any gate.
    void escapeCancelsBeforeTheClose()
    {
        SessionCloseDialog dialog(session101());
        QSignalSpy closedSpy(&dialog, &SessionCloseDialog::sessionClosed);
        typeBalance(dialog, QStringLiteral("900000"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(closedSpy.count(), 0);
        // The whole journal is empty: opening the dialog, typing and cancelling send nothing, not
        // even the check of open orders.
        QVERIFY(m_fx->server.journal().isEmpty());
    }

    // requestClose() shows its windows itself and returns when they are done, so each reaction is
    // queued before the call.
    void requestClose()
    {
        Session closed = session101();
        closed.status = 1;
        ModalResponder responder;
        responder.pressButton(QStringLiteral("OK"));
        // A session with status 1 is turned away with a message and false, without the close
        // dialog.
        QVERIFY(!SessionCloseDialog::requestClose(closed));
        QCOMPARE(responder.last().title, QStringLiteral("Invalid Session"));
        QCOMPARE(responder.last().text, QStringLiteral("No active session to close."));

        ApprovalRecorder approver;
        // The dialog is created inside requestClose() and can be reached only through the
        // responder, which hands it over once it is shown.
        responder.run([](QWidget *modal) {
            auto *dialog = qobject_cast<SessionCloseDialog *>(modal);
            QVERIFY(dialog);
            dialog->closingBalanceEdit()->setValue(400000);
            QTest::keyClick(dialog, Qt::Key_Return);
        });
        QVERIFY(SessionCloseDialog::requestClose(session101()));
        QCOMPARE(closeRequests(), 1);
        // The close just made changed the store; without this, session101() would return a closed
        // session and the call below would stop at the message box.
        m_fx->server.store().insert(QStringLiteral("sessions"), m_sessions); // open again
        responder.reject();
        QVERIFY(!SessionCloseDialog::requestClose(session101())); // cancelled
    }
};

// Widgets need a QApplication, which this macro creates in its main().
QTEST_MAIN(TestSessionCloseDialog)
#include "tst_sessionclosedialog.moc"
