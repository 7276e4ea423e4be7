// Vouchers in the cashier tab against the development middleware: the
// reservation and its line, the refusals, release when a voucher leaves the
// sale unused, spending with a recorded sale, and the pending file.

#include "support/cashiertabfixture.h"
#include "support/logcapture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace Tillora::Test;
using Tillora::DevMiddleware::ScriptedReply;
using Tillora::UI::Widgets::CashierWidget;

namespace {

// Request paths as the development server's journal records them. The tests count calls by passing
// one of these with "POST" to requestsTo(), and kReserve also selects the route whose reply is
// scripted or delayed.
const QString kReserve = QStringLiteral("/api/v1/vouchers/reserve");
const QString kRelease = QStringLiteral("/api/v1/vouchers/release");
const QString kSolds = QStringLiteral("/api/v1/solds");

// The demo store's vouchers.
const QString kValid = QStringLiteral("VCR-AKTIF-0001");   // Rp 25.000
// Its coupon id is 5002. The scripted zero-balance reply and the stored line of the discard test
// repeat that number, so the three have to stay in step.
const QString kValid2 = QStringLiteral("VCR-AKTIF-0002");  // Rp 50.000
const QString kExpired = QStringLiteral("VCR-KEDALUWARSA-0003");
const QString kUsed = QStringLiteral("VCR-TERPAKAI-0004");
const QString kElsewhere = QStringLiteral("VCR-DIPESAN-0005"); // held by machine 2
const QString kInactive = QStringLiteral("VCR-NONAKTIF-0006");
// Vouchers of these tests (a sale spends them).
const QString kGift = QStringLiteral("TV-GIFT_50");        // Rp 10.000, "_" inside the code
// Stored with coupon id 0, so the real route can reserve it while the tab still finds nothing to
// book the line against.
const QString kNoCoupon = QStringLiteral("TV-NOCOUPON-07"); // no coupon id in the back office
const QString kSpent = QStringLiteral("TV-SPENT-08");       // used by the test after it was stored
const QString kOldLine = QStringLiteral("TV-OLD_LINE-09");  // a stored line from before "voucher_code"
const QString kBig = QStringLiteral("TV-BIG-11");           // Rp 30.000, more than the goods of its sale

// A voucher line as the cart writes it into the pending file.
QJsonObject storedVoucherLine(const QString &code, int couponId, double amount, bool withCodeKey)
{
    // The amount goes in positive and is stored with both signs: 25000 gives price, total and
    // final of -25000, which lowers the cart total, while points_cost stays 25000. The long number
    // in the identifier is a fixed sample tail; the live-cart test compares just the part up to
    // the underscore after the code.
    QJsonObject line{{"barcode", "VOUCHER_" + code},
                     {"name", "Voucher Payment - " + code},
                     {"qty", 1},
                     {"count", 1},
                     {"price", -amount},
                     {"total", -amount},
                     {"final", -amount},
                     {"is_reward_line", true},
                     {"coupon_id", couponId},
                     {"points_cost", amount},
                     {"reward_identifier_code", QStringLiteral("VOUCHER_%1_1700000000000").arg(code)}};
    // Without this key the restore has to get the code back from the barcode. For
    // "VOUCHER_TV-OLD_LINE-09" that means removing the prefix alone, because the code itself
    // contains an underscore.
    if (withCodeKey)
        line.insert("voucher_code", code);
    return line;
}

// Lets a test compare the full field list of a request body, so an extra field fails as surely as
// a missing one. The expected lists must be written in alphabetical order to match.
QStringList sortedKeys(const QVariantMap &map)
{
    QStringList keys = map.keys();
    keys.sort();
    return keys;
}

} // namespace

// Drives a real CashierWidget with key presses and checks three views of the same voucher: the
// tab's cart and tracked codes, the requests in the server's journal, and the voucher record the
// middleware stores. One fixture and one log capture serve the whole run, while each test opens
// its own tab. Dialogs are answered in two ways: fakeDialogs() supplies codes and payments from a
// script, and ModalResponder answers real modal windows. Either has to be set up before the key
// press, because the press returns after the dialog and the request are over.
class TestCashierVouchers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The capture starts before the fixture so that whatever the fixture logs while starting
        // is covered by the check in cleanupTestCase() too.
        m_log = std::make_unique<LogCapture>();
        m_fx = std::make_unique<CashierTabFixture>();
        // The arguments are record id, coupon id, code and balance in rupiah. Coupon ids 7903 and
        // 7904 appear again in the stored lines of the restore test and must match them.
        m_fx->middleware.addRecords(QStringLiteral("vouchers"), {
            MiddlewareFixture::voucherRecord(901, 7901, kGift, 10000),
            MiddlewareFixture::voucherRecord(902, 0, kNoCoupon, 20000),
            MiddlewareFixture::voucherRecord(903, 7903, kSpent, 5000),
            MiddlewareFixture::voucherRecord(904, 7904, kOldLine, 10000),
            MiddlewareFixture::voucherRecord(905, 7905, kBig, 30000)});
    }
    void cleanupTestCase()
    {
        // Destroying the fixture first puts its shutdown messages into the log before the log is
        // searched.
        m_fx.reset();
        // Voucher codes are bearer value: the log shows their last four characters only.
        for (const QString &code : {kValid, kValid2, kExpired, kUsed, kElsewhere, kInactive, kGift, kNoCoupon, kSpent, kOldLine, kBig})
            QVERIFY2(!m_log->contains(code), qPrintable(code));
        // Proves that the capture worked and that the masked form is what gets logged; with an
        // empty log the loop above would pass as well. The code has 14 characters, hence ten
        // asterisks and "0001". A run of selected tests needs at least one that reserves kValid,
        // or this line fails.
        QVERIFY(m_log->contains(QStringLiteral("Reserving voucher: **********0001")));
        m_log.reset();
    }
    // Qt Test calls this before each test function and, for data-driven tests, before each row.
    // The last sale is cleared through a static call because it is kept for all tabs, not in the
    // tab that the previous test closed.
    void init()
    {
        m_fx->startTest();
        CashierWidget::forgetLastSaleOfAllTabs();
    }
    // Qt Test runs this after a failed check too. The check macros return from the test at once,
    // so closing the tab at the end of a test body would be skipped on failure.
    void cleanup() { m_fx->closeTab(); }

    // Ctrl+G with a code: one reservation with exactly these fields, and the voucher's line.
    void reservedVoucherBecomesALine()
    {
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        m_fx->scan(QStringLiteral("ZT-KOPI-01")); // Rp 12.500
        m_fx->server().clearJournal();
        // The scripted dialog hands out one code per opening, in list order, and counts the
        // openings in voucherInputs.
        dialogs->voucherCodes = {kValid};
        // The reservation is finished when this call returns: the tab waits for the reply inside
        // the key handler, so the checks below need no waiting of their own.
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_G, Qt::ControlModifier);

        QCOMPARE(dialogs->voucherInputs, 1);
        const auto reserves = m_fx->server().requestsTo(QStringLiteral("POST"), kReserve);
        QCOMPARE(reserves.size(), 1);
        const QVariantMap body = MiddlewareFixture::bodyOf(reserves.first());
        // The whole key list is compared, so a field added to the reservation request has to be
        // added here as well.
        QCOMPARE(sortedKeys(body), (QStringList{"cart_identifier", "code", "machine_id", "session_id",
                                                "timeout_seconds", "user_id"}));
        QCOMPARE(body.value("code").toString(), kValid);
        QCOMPARE(body.value("session_id").toInt(), CashierTabFixture::kSessionId);
        QCOMPARE(body.value("machine_id").toInt(), CashierTabFixture::kMachineId);
        QCOMPARE(body.value("user_id").toInt(), m_fx->middleware.userId);
        QCOMPARE(body.value("cart_identifier").toString(), QString());
        // The hold is asked for 600 seconds, ten minutes.
        QCOMPARE(body.value("timeout_seconds").toInt(), 600);

        QCOMPARE(tab->itemTable()->rowCount(), 2);
        const QStringList row = m_fx->rowTexts(1);
        QCOMPARE(row.at(0), QStringLiteral("[-] VOUCHER"));
        QCOMPARE(row.at(1), QStringLiteral("Voucher Payment - ") + kValid);
        QCOMPARE(tab->itemTable()->table()->item(1, Tillora::UI::Widgets::Cashier::ItemTable::AmountColumn)->text(),
                 QStringLiteral("Rp -25.000"));
        // The tab keeps the codes it has reserved in a set beside the cart lines. Both must agree:
        // the set is what the duplicate check and the release tests below depend on.
        QCOMPARE(tab->trackedVoucherCodes(), QSet<QString>{kValid});
        QVERIFY(tab->isVoucherInCart(kValid));
        const QVariantMap line = tab->cartService()->getItemDataAt(1);
        QCOMPARE(line.value("barcode").toString(), "VOUCHER_" + kValid);
        QCOMPARE(line.value("voucher_code").toString(), kValid);
        QCOMPARE(line.value("coupon_id").toInt(), 5001);
        QCOMPARE(line.value("points_cost").toDouble(), 25000.0);
        // Compared by prefix because the part after the code differs from one entry to the next.
        QVERIFY(line.value("reward_identifier_code").toString().startsWith("VOUCHER_" + kValid + "_"));
        // 12.500 for the goods less 25.000 for the voucher is -12.500. The cart total is not cut
        // off at zero; that happens when the sale is sent.
        QCOMPARE(tab->cartService()->calculateTotal(), -12500.0);
        QCOMPARE(m_fx->totals().at(0), QStringLiteral("-12.500"));

        // Held for this checkout at the middleware, and kept in the pending file.
        const QJsonObject held = m_fx->middleware.record(QStringLiteral("vouchers"), QStringLiteral("code"), kValid);
        QCOMPARE(held.value("reservation").toObject().value("session_id").toInt(), CashierTabFixture::kSessionId);
        // Writes the pending file now, so that the read on the next lines finds the voucher line
        // in it.
        tab->flushPendingTransaction();
        const QJsonArray stored =
            QJsonDocument::fromJson(CashierTabFixture::readPending(1)).object().value("items").toArray();
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored.at(1).toObject().value("voucher_code").toString(), kValid);
        QCOMPARE(m_fx->codeText(), QString()); // the field took no "g"
    }

    // The real voucher dialog through the Voucher button, answered from the keyboard.
    void voucherButtonRunsTheCodeDialog()
    {
        // No fakeDialogs() in this test, so the button and the shortcut open the real code dialog.
        CashierWidget *tab = m_fx->openTab();
        m_fx->scan(QStringLiteral("ZT-TEH-01"));
        ModalResponder responder;
        // The answer is armed before the click, since click() does not return until the modal
        // dialog has closed.
        responder.run(
            [](QWidget *modal) {
                auto *field = modal->findChild<QLineEdit *>(QStringLiteral("codeInput"));
                // A failed check in here leaves the lambda alone, not the test function; it still
                // marks the test as failed. The focus matters because a cashier types straight
                // away without clicking into the field.
                QVERIFY(field && field->hasFocus());
                // Typed with blanks on both sides. The barcode and the tracked code compared below
                // have none, so the input must be trimmed before it is reserved.
                QTest::keyClicks(field, QStringLiteral("  ") + kValid2 + QStringLiteral(" "));
                QTest::keyClick(field, Qt::Key_Return);
            },
            QStringLiteral("type the code, Enter"));
        m_fx->button(QStringLiteral("voucherBtn"))->click();
        QCOMPARE(responder.shown().size(), 1);
        QCOMPARE(responder.last().title, QStringLiteral("Enter Voucher Code"));
        QCOMPARE(m_fx->gridBarcodes(), (QStringList{QStringLiteral("ZT-TEH-01"), "VOUCHER_" + kValid2}));
        QCOMPARE(tab->trackedVoucherCodes(), QSet<QString>{kValid2});

        // Esc in the dialog: nothing is asked of the middleware.
        m_fx->server().clearJournal();
        responder.pressKey(Qt::Key_Escape);
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_G, Qt::ControlModifier);
        // The responder's list keeps growing: one dialog from the button and one from the shortcut
        // make two.
        QCOMPARE(responder.shown().size(), 2);
        QVERIFY(m_fx->server().requestsTo(QStringLiteral("POST"), kReserve).isEmpty());
        QCOMPARE(tab->itemTable()->rowCount(), 2);
    }

    // Vouchers that cannot join the sale: the box says why, no line, nothing tracked.
    void refusedVouchers_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // Tells where the refusal comes from: 0 means the tab refused by itself, 1 means the
        // middleware was asked and its message is shown.
        QTest::addColumn<int>("reserveRequests");

        QTest::newRow("same code again: refused before any request")
            << kValid << "Duplicate Voucher" << "Voucher " + kValid + " is already in the cart" << 0;
        QTest::newRow("expired") << kExpired << "Voucher Reservation Failed" << "Voucher sudah kedaluwarsa" << 1;
        QTest::newRow("used") << kUsed << "Voucher Reservation Failed" << "Voucher sudah digunakan" << 1;
        QTest::newRow("reserved at another checkout")
            << kElsewhere << "Voucher Reservation Failed" << "Voucher sedang dipakai di Kasir 2" << 1;
        QTest::newRow("inactive") << kInactive << "Voucher Reservation Failed" << "Voucher tidak aktif" << 1;
        QTest::newRow("unknown") << "VCR-TIDAK-ADA" << "Voucher Reservation Failed" << "Voucher tidak ditemukan" << 1;
    }
    void refusedVouchers()
    {
        QFETCH(QString, code);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(int, reserveRequests);

        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        // Every row starts with kValid already in the sale. The duplicate row needs it, and for
        // the other rows it shows that a refusal leaves an accepted voucher untouched.
        dialogs->voucherCodes = {kValid};
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(tab->itemTable()->rowCount(), 2);
        // Removes the first reservation from the journal; otherwise the duplicate row would count
        // 1 request instead of 0.
        m_fx->server().clearJournal();

        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        dialogs->voucherCodes = {code};
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(responder.shown().size(), 1);
        QCOMPARE(responder.last().title, title);
        QCOMPARE(responder.last().text, text);
        QCOMPARE(m_fx->server().requestsTo(QStringLiteral("POST"), kReserve).size(), reserveRequests);
        // A refusal must not send a release. In the duplicate row it would give back the voucher
        // whose line is still in the cart.
        QVERIFY(m_fx->server().requestsTo(QStringLiteral("POST"), kRelease).isEmpty());
        QCOMPARE(tab->itemTable()->rowCount(), 2);
        QCOMPARE(tab->trackedVoucherCodes(), QSet<QString>{kValid});
    }

    // A reservation the tab cannot account for is given back at once.
    void unusableReservationIsReleased_data()
    {
        // The first two rows script a success reply that lacks something the tab needs, and the
        // third lets the real route reserve a voucher without a coupon id. In all three the
        // middleware has said yes, so an error message is not enough and the hold has to be
        // undone.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QByteArray>("scriptedReply"); // empty: the real route
        QTest::addColumn<QString>("why");

        QTest::newRow("accepted without details")
            << kValid2 << QByteArray(R"({"success":true,"message":"Voucher reserved"})") << "sent no details";
        QTest::newRow("details with a zero balance")
            << kValid2
            << QByteArray(R"({"success":true,"voucher":{"id":2,"odoo_id":5002,"code":"VCR-AKTIF-0002","balance":0}})")
            << "sent no details";
        QTest::newRow("no coupon id") << kNoCoupon << QByteArray() << "has no coupon";
    }
    void unusableReservationIsReleased()
    {
        QFETCH(QString, code);
        QFETCH(QByteArray, scriptedReply);
        QFETCH(QString, why);

        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        // A scripted reply takes the place of the route, so the middleware stores no reservation
        // in those rows and the release request itself is the proof. In the row without a script
        // the reservation is real, and the last check shows that it is gone.
        if (!scriptedReply.isEmpty())
            m_fx->scriptJson(QStringLiteral("POST"), kReserve, scriptedReply);
        m_fx->server().clearJournal();

        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        dialogs->voucherCodes = {code};
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_G, Qt::ControlModifier);
        // The title is the same as for a plain refusal; the text tells the two apart.
        QCOMPARE(responder.last().title, QStringLiteral("Voucher Reservation Failed"));
        QVERIFY2(responder.last().text.contains(why), qPrintable(responder.last().text));
        const auto releases = m_fx->server().requestsTo(QStringLiteral("POST"), kRelease);
        QCOMPARE(releases.size(), 1);
        QCOMPARE(MiddlewareFixture::bodyOf(releases.first()).value("code").toString(), code);
        QCOMPARE(m_fx->gridBarcodes(), QStringList{QStringLiteral("ZT-KOPI-01")});
        QVERIFY(tab->trackedVoucherCodes().isEmpty());
        const QJsonObject stored = m_fx->middleware.record(QStringLiteral("vouchers"), QStringLiteral("code"), code);
        QVERIFY(!stored.contains(QStringLiteral("reservation")));
    }

    // Two vouchers worth more than the goods: a negative total; a cancelled
    // single payment keeps them, a cancelled split payment gives them back
    // and the recorded change returns to 0.
    void vouchersAboveTheGoodsAndACancelledSplit()
    {
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        m_fx->scan(QStringLiteral("ZT-TEH-01")); // Rp 10.000
        dialogs->voucherCodes = {kValid, kValid2};
        // Each key press takes the next code from the list, so the lines end up in list order.
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_G, Qt::ControlModifier);
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(m_fx->gridBarcodes(),
                 (QStringList{QStringLiteral("ZT-TEH-01"), "VOUCHER_" + kValid, "VOUCHER_" + kValid2}));
        // 10.000 - 25.000 - 50.000 = -65.000.
        QCOMPARE(tab->cartService()->calculateTotal(), -65000.0);
        QCOMPARE(m_fx->totals().at(0), QStringLiteral("-65.000"));

        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F2); // the dialog is cancelled
        QCOMPARE(dialogs->payments, 1);
        // The change is recorded as soon as payment is started, before anything is paid, and it
        // outlives the cancelled dialog. That is why it has to be reset explicitly once the
        // vouchers leave.
        QCOMPARE(tab->saleChange(), 65000.0);
        QCOMPARE(tab->itemTable()->rowCount(), 3);
        QCOMPARE(tab->trackedVoucherCodes().size(), 2);

        m_fx->server().clearJournal();
        // A result of 100 from the payment dialog takes the tab into the split payment, as the
        // counter below confirms. With no split scripted, that dialog counts as cancelled.
        dialogs->payment = [](Tillora::UI::Widgets::PaymentDialog *) { return 100; };
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F2); // split asked, then cancelled
        QCOMPARE(dialogs->splits, 1);
        const auto releases = m_fx->server().requestsTo(QStringLiteral("POST"), kRelease);
        QCOMPARE(releases.size(), 2);
        // Collected in a set because the order of the releases is of no interest. Two requests and
        // two different codes together mean that neither voucher was released twice.
        QSet<QString> released;
        for (const auto &request : releases) {
            const QVariantMap body = MiddlewareFixture::bodyOf(request);
            // A release names the voucher and the checkout, without the cart identifier and
            // timeout a reservation carries.
            QCOMPARE(sortedKeys(body), (QStringList{"code", "machine_id", "session_id", "user_id"}));
            QCOMPARE(body.value("session_id").toInt(), CashierTabFixture::kSessionId);
            released.insert(body.value("code").toString());
        }
        QCOMPARE(released, (QSet<QString>{kValid, kValid2}));
        // Cancelling the split removes the voucher lines and leaves the goods in the cart.
        QCOMPARE(m_fx->gridBarcodes(), QStringList{QStringLiteral("ZT-TEH-01")});
        QVERIFY(tab->trackedVoucherCodes().isEmpty());
        QCOMPARE(tab->saleChange(), 0.0);
        for (const QString &code : {kValid, kValid2}) {
            const QJsonObject stored =
                m_fx->middleware.record(QStringLiteral("vouchers"), QStringLiteral("code"), code);
            QVERIFY(!stored.contains(QStringLiteral("reservation")));
        }

        // Given back and forgotten: the same code can be entered again.
        dialogs->payment = nullptr;
        dialogs->voucherCodes = {kValid};
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(tab->trackedVoucherCodes(), QSet<QString>{kValid});
    }

    // A voucher line removed (F4) or the cart cleared (F9): the code is released
    // and forgotten, so it can be entered again; with the last voucher line gone
    // the recorded change of the negative total is 0 again.
    void removedAndClearedVouchersAreForgotten()
    {
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        m_fx->scan(QStringLiteral("ZT-TEH-01")); // Rp 10.000
        dialogs->voucherCodes = {kValid, kValid2};
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_G, Qt::ControlModifier);
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_G, Qt::ControlModifier);
        // Needed for the setup: starting a payment is what records the change of 65.000 that the
        // removals below must clear.
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F2); // the dialog is cancelled
        QCOMPARE(tab->saleChange(), 65000.0);

        ApprovalRecorder approvals;
        // Removes one row and returns the released code. No release, or more than one, gives an
        // empty string, so the comparison with the expected code fails in both cases.
        const auto removeRow = [&](int row) {
            m_fx->server().clearJournal();
            // F4 acts on the current row of the table, so the row is selected first.
            tab->itemTable()->table()->setCurrentCell(row, 0);
            QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F4);
            const auto releases = m_fx->server().requestsTo(QStringLiteral("POST"), kRelease);
            return releases.size() == 1 ? MiddlewareFixture::bodyOf(releases.first()).value("code").toString()
                                        : QString();
        };
        QCOMPARE(removeRow(1), kValid);
        QCOMPARE(tab->trackedVoucherCodes(), QSet<QString>{kValid2});
        // The total is now 10.000 - 50.000 = -40.000, yet the recorded change stays at 65.000: a
        // removal does not recalculate it, and it is cleared when the last voucher line goes.
        QCOMPARE(tab->saleChange(), 65000.0); // one voucher is still in the sale
        // Row 1 again, because the second voucher moved up when the first was removed.
        QCOMPARE(removeRow(1), kValid2);
        QVERIFY(tab->trackedVoucherCodes().isEmpty());
        QCOMPARE(tab->saleChange(), 0.0);
        // Both removals asked for approval. This is compared before F9 so that the list holds the
        // reasons of the removals alone.
        QCOMPARE(approvals.reasons, (QStringList{"Remove item from cart", "Remove item from cart"}));

        // Entered again after the removal, then the cart is cleared.
        dialogs->voucherCodes = {kValid};
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(tab->trackedVoucherCodes(), QSet<QString>{kValid});
        m_fx->server().clearJournal();
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F9);
        const auto releases = m_fx->server().requestsTo(QStringLiteral("POST"), kRelease);
        QCOMPARE(releases.size(), 1);
        QCOMPARE(MiddlewareFixture::bodyOf(releases.first()).value("code").toString(), kValid);
        QVERIFY(tab->trackedVoucherCodes().isEmpty());
        QCOMPARE(tab->itemTable()->rowCount(), 0);

        m_fx->scan(QStringLiteral("ZT-TEH-01"));
        dialogs->voucherCodes = {kValid};
        m_fx->server().clearJournal();
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_G, Qt::ControlModifier);
        // If clearing the cart had left the code in the tracked set, the duplicate check would
        // stop this entry and the count would be 0.
        QCOMPARE(m_fx->server().requestsTo(QStringLiteral("POST"), kReserve).size(), 1);
        QCOMPARE(m_fx->gridBarcodes(), (QStringList{QStringLiteral("ZT-TEH-01"), "VOUCHER_" + kValid}));
    }

    // A recorded sale spends its voucher: nothing released, the code forgotten.
    void recordedSaleSpendsTheVoucher()
    {
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        m_fx->scan(QStringLiteral("ZT-GULA-01")); // Rp 15.000
        dialogs->voucherCodes = {kGift};          // Rp 10.000
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(tab->trackedVoucherCodes(), QSet<QString>{kGift});
        m_fx->server().clearJournal();

        // Pays exactly what is left: 15.000 - 10.000 = 5.000 in cash.
        dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 5000);
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F2);
        QCOMPARE(responder.last().title, QStringLiteral("Success"));
        QCOMPARE(m_fx->server().requestsTo(QStringLiteral("POST"), kSolds).size(), 1);
        // Read together with the next check: the code leaves the tracked set without a release,
        // which sets a recorded sale apart from a removed line or a cleared cart. A release here
        // would try to give back a voucher that has been spent.
        QVERIFY(m_fx->server().requestsTo(QStringLiteral("POST"), kRelease).isEmpty());
        QVERIFY(tab->trackedVoucherCodes().isEmpty());
        QCOMPARE(tab->itemTable()->rowCount(), 0);
        // The middleware spent the whole code, "_" and all.
        const QJsonObject spent = m_fx->middleware.record(QStringLiteral("vouchers"), QStringLiteral("code"), kGift);
        QVERIFY(spent.value(QStringLiteral("is_used")).toBool());
        QCOMPARE(spent.value(QStringLiteral("used_amount")).toDouble(), 10000.0);
    }

    // A voucher worth more than the goods: the sale goes with total 0 and the excess is change.
    void voucherAboveTheGoodsGivesTheExcessAsChange()
    {
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        m_fx->scan(QStringLiteral("ZT-TEH-01")); // Rp 10.000
        dialogs->voucherCodes = {kBig};          // Rp 30.000
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_G, Qt::ControlModifier);
        // 10.000 - 30.000 = -20.000, the excess that has to come out as change.
        QCOMPARE(tab->cartService()->calculateTotal(), -20000.0);

        // Nothing is left to pay, so the sale is closed with a cash amount of 0.
        dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 0);
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F2);
        QCOMPARE(responder.last().title, QStringLiteral("Success"));
        const auto posts = m_fx->server().requestsTo(QStringLiteral("POST"), kSolds);
        QCOMPARE(posts.size(), 1);
        // The cart shows -20.000, but the sale is posted with 0; the difference appears only as
        // change in the message to the cashier.
        QCOMPARE(MiddlewareFixture::bodyOf(posts.first()).value(QStringLiteral("total")).toDouble(), 0.0);
        QVERIFY2(responder.last().informativeText.contains(QStringLiteral("Kembalian: Rp 20.000")),
                 qPrintable(responder.last().informativeText));
        QVERIFY(m_fx->server().requestsTo(QStringLiteral("POST"), kRelease).isEmpty());
        QVERIFY(m_fx->middleware.record(QStringLiteral("vouchers"), QStringLiteral("code"), kBig)
                    .value(QStringLiteral("is_used"))
                    .toBool());
    }

    // Keys and clicks while the reservation waits start nothing; a scan waits its turn.
    void secondVoucherEntryWhileReservingStartsNothing()
    {
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        // With runRoute the real handler still makes the reservation and just the reply is held
        // back for 400 ms, one time. That opens a window in which the tab is waiting.
        ScriptedReply slow;
        slow.runRoute = true;
        slow.delayMs = 400;
        slow.times = 1;
        m_fx->server().script(QStringLiteral("POST"), kReserve, slow);
        dialogs->voucherCodes = {kValid, kValid2};
        bool waited = false;
        // Started before the key press below, since that call blocks until the reply arrives. It
        // fires at 100 ms, well inside the 400 ms delay. The local variables captured by reference
        // are still alive then, because the test function is waiting in that call.
        QTimer::singleShot(100, tab, [&] {
            waited = tab->isBusy();
            QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_G, Qt::ControlModifier);
            m_fx->button(QStringLiteral("voucherBtn"))->click();
            // Entered like a scanned code followed by Return. Unlike the two voucher attempts
            // before it, this must not be lost.
            tab->itemEntryFields()->codeEdit()->setText(QStringLiteral("ZT-TEH-01"));
            QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_Return);
        });
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_G, Qt::ControlModifier);
        tab->flushPendingTransaction();
        // Without this check the test could pass for the wrong reason, with the timer firing when
        // the tab was no longer busy.
        QVERIFY(waited);
        QCOMPARE(dialogs->voucherInputs, 1);
        QCOMPARE(m_fx->server().requestsTo(QStringLiteral("POST"), kReserve).size(), 1);
        // The scanned goods come after the voucher line, so the scan was held until the
        // reservation had finished. kValid2 was offered by the script but not taken.
        QCOMPARE(m_fx->gridBarcodes(),
                 (QStringList{QStringLiteral("ZT-KOPI-01"), "VOUCHER_" + kValid, QStringLiteral("ZT-TEH-01")}));
    }

    // While a terminal-approved sale waits to be recorded, no voucher is entered.
    void lockedCartRefusesVouchers()
    {
        // A sale whose card payment already has an approval code, so the money has moved while the
        // sale is not yet recorded. Found under "held_sale" in the pending file, it makes the tab
        // open with a locked cart.
        const QJsonObject held{
            {"items", QJsonArray{CashierTabFixture::storedLine(QStringLiteral("ZT-KOPI-01"), 1, "Kopi", 12500)}},
            {"payment_lines", QJsonArray{QJsonObject{{"amount", 12500},
                                                     {"payment_method_id", 2},
                                                     {"payment_method_name", "Debit BNI"},
                                                     {"payment_type", "bank"},
                                                     {"approval_code", "APR777"},
                                                     {"rrn", "RRN777"}}}},
            {"number", "POS-01-777777"},
            {"user_id", 1},
            {"machine_id", 1},
            {"session_id", 101},
            {"subtotal", 12500},
            {"total", 12500},
            {"payment", 12500},
            {"payment_type", 2}};
        // Written before the tab opens, because the tab reads its pending file while opening.
        CashierTabFixture::writePending(
            1, QJsonDocument(QJsonObject{{"held_sale", held}, {"pos_reference", "POS-01-777777"}}).toJson());
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok); // the restored lock is announced
        CashierWidget *tab = m_fx->openTab();
        QVERIFY(tab->isCartLocked());
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->voucherCodes = {kValid2};
        // Drops the requests made while opening, so the empty journal checked below speaks for the
        // voucher attempt alone.
        m_fx->server().clearJournal();

        responder.pressStandard(QMessageBox::Ok);
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(responder.last().title, QStringLiteral("Transaksi Terkunci"));
        QVERIFY(responder.last().text.contains(QStringLiteral("Menambah voucher")));
        // The lock is checked before the code is asked for: the input dialog did not even open.
        QCOMPARE(dialogs->voucherInputs, 0);
        QVERIFY(m_fx->server().journal().isEmpty());
        QCOMPARE(tab->itemTable()->rowCount(), 1);
    }

    // A pending sale with voucher lines: each is reserved again; one that can
    // no longer be reserved is dropped with a message.
    void restoredSaleReservesItsVouchersAgain()
    {
        // kSpent was reserved here, then spent at another checkout before the restart.
        QJsonArray vouchers = m_fx->server().store().value(QStringLiteral("vouchers")).toArray();
        // toArray() and toObject() return copies, so the changed voucher goes back into the array
        // and the array back into the store. Leaving out either step would keep kSpent unused at
        // the middleware.
        for (int i = 0; i < vouchers.size(); ++i) {
            QJsonObject v = vouchers.at(i).toObject();
            if (v.value("code").toString() == kSpent) {
                v.insert("is_used", true);
                v.insert("used_at", "2026-12-01T10:00:00Z");
                vouchers.replace(i, v);
            }
        }
        m_fx->server().store().insert(QStringLiteral("vouchers"), vouchers);

        // Four lines with one case each: goods, a voucher in the current form, one without the
        // code key, and one that was spent in the meantime.
        const QJsonArray items{CashierTabFixture::storedLine(QStringLiteral("ZT-KOPI-01"), 2, "Kopi", 12500),
                               storedVoucherLine(kValid, 5001, 25000, true),
                               storedVoucherLine(kOldLine, 7904, 10000, false), // code from the barcode
                               storedVoucherLine(kSpent, 7903, 5000, true)};
        CashierTabFixture::writePending(1, QJsonDocument(QJsonObject{{"created_at", "2026-12-17T08:00:00"},
                                                                     {"items", items},
                                                                     {"pos_reference", ""}})
                                               .toJson());
        ModalResponder responder;
        // Two answers in the order the windows appear: first the restore question, then the
        // message about the dropped voucher. Both appear while the tab opens, so they are queued
        // beforehand.
        responder.pressButton(QStringLiteral("Restore"));
        responder.pressStandard(QMessageBox::Ok);
        CashierWidget *tab = m_fx->openTab();
        QCOMPARE(responder.shown().size(), 2);
        QCOMPARE(responder.last().title, QStringLiteral("Restore Cart"));
        QVERIFY2(responder.last().text.contains(kSpent), qPrintable(responder.last().text));
        QVERIFY(responder.last().text.contains(QStringLiteral("Voucher sudah digunakan")));

        QStringList reserved;
        for (const auto &request : m_fx->server().requestsTo(QStringLiteral("POST"), kReserve))
            reserved.append(MiddlewareFixture::bodyOf(request).value("code").toString());
        // The vouchers are reserved one after another in file order. kSpent is asked for as well,
        // since the file cannot tell that it was used elsewhere; the refusal comes from the
        // middleware.
        QCOMPARE(reserved, (QStringList{kValid, kOldLine, kSpent}));
        QCOMPARE(m_fx->gridBarcodes(),
                 (QStringList{QStringLiteral("ZT-KOPI-01"), "VOUCHER_" + kValid, "VOUCHER_" + kOldLine}));
        QCOMPARE(tab->trackedVoucherCodes(), (QSet<QString>{kValid, kOldLine}));
        // Two coffees at 12.500 make 25.000; the vouchers kept are worth 25.000 + 10.000 = 35.000,
        // which leaves -10.000. The dropped 5.000 no longer counts.
        QCOMPARE(tab->cartService()->calculateTotal(), 25000.0 - 35000.0);
        const QJsonArray rewritten =
            QJsonDocument::fromJson(CashierTabFixture::readPending(1)).object().value("items").toArray();
        // Three of the four lines remain in the file, so the next start does not ask for the spent
        // voucher again.
        QCOMPARE(rewritten.size(), 3);
    }

    // "Hapus" on the restore question gives the file's vouchers back too.
    void discardedPendingSaleReleasesItsVouchers()
    {
        const QJsonArray items{CashierTabFixture::storedLine(QStringLiteral("ZT-KOPI-01"), 1, "Kopi", 12500),
                               storedVoucherLine(kValid2, 5002, 50000, true)};
        CashierTabFixture::writePending(1, QJsonDocument(QJsonObject{{"created_at", "2026-12-17T08:00:00"},
                                                                     {"items", items},
                                                                     {"pos_reference", ""}})
                                               .toJson());
        ApprovalRecorder approvals;
        ModalResponder responder;
        // Just one answer is queued: discarding shows no second window.
        responder.pressButton(QStringLiteral("Hapus"));
        CashierWidget *tab = m_fx->openTab();
        QCOMPARE(approvals.reasons, QStringList{QStringLiteral("Clear cart")});
        const auto releases = m_fx->server().requestsTo(QStringLiteral("POST"), kRelease);
        // One release for two stored lines, as goods have nothing to give back.
        QCOMPARE(releases.size(), 1);
        QCOMPARE(MiddlewareFixture::bodyOf(releases.first()).value("code").toString(), kValid2);
        // The voucher is released straight from the stored line, without being reserved again
        // first.
        QVERIFY(m_fx->server().requestsTo(QStringLiteral("POST"), kReserve).isEmpty());
        QCOMPARE(tab->itemTable()->rowCount(), 0);
        QVERIFY(tab->trackedVoucherCodes().isEmpty());
        QVERIFY(!QFile::exists(CashierTabFixture::pendingPath(1)));
    }

    // The offered operations: a line without tracking, and voucher payment lines.
    void offeredOperations()
    {
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        m_fx->scan(QStringLiteral("ZT-TEH-01")); // Rp 10.000
        dialogs->voucherCodes = {kValid};
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_G, Qt::ControlModifier);

        // Builds the payment lines from the vouchers in the cart; the goods line adds none.
        const Tillora::Models::PaymentLines lines = tab->buildVoucherPaymentLines();
        QCOMPARE(lines.count(), 1);
        const Tillora::Models::PaymentLine line = lines.at(0);
        QCOMPARE(line.voucherCode, kValid);
        // This is the id of the voucher record at the middleware, not the coupon id 5001 that the
        // cart line carries.
        QCOMPARE(line.voucherId, 1);
        QCOMPARE(line.amount, 25000.0);
        QCOMPARE(line.paymentType, QStringLiteral("voucher"));
        QVERIFY(!line.isCashCount);
        // The cart total is already -15.000 with the voucher line: the whole balance is above it.
        QCOMPARE(line.serviceFee, 25000.0 - tab->cartService()->calculateTotal());

        // Filled in by hand and passed straight to the tab, so no reservation stands behind this
        // voucher.
        Tillora::Services::Cashier::VoucherApiService::VoucherInfo info;
        info.code = QStringLiteral("VCR-LUAR-0099");
        info.odooId = 8099;
        info.balance = 5000;
        tab->onVoucherValidatedFromCashier(info);
        QCOMPARE(tab->itemTable()->rowCount(), 3);
        QCOMPARE(m_fx->gridBarcodes().last(), QStringLiteral("VOUCHER_VCR-LUAR-0099"));
        // The line is in the grid, yet the answer is no: isVoucherInCart() goes by the tracked
        // codes and not by the rows.
        QVERIFY(!tab->isVoucherInCart(info.code));
    }

private:
    // Members are destroyed in reverse order, which would take the log away before the fixture.
    // cleanupTestCase() therefore resets both itself, the fixture first.
    std::unique_ptr<CashierTabFixture> m_fx;
    std::unique_ptr<LogCapture> m_log;
};

// Supplies main() with the application object that widgets need and runs the private slots in the
// order they are declared. The include after it is required because a class with Q_OBJECT is
// defined in this source file rather than in a header.
QTEST_MAIN(TestCashierVouchers)
#include "tst_cashiervouchers.moc"
