// Paying a sale in a cashier tab against the development middleware: the
// payment dialogs are scripted, the printer is the "lp" stand-in.

#include "support/cashiertabfixture.h"
#include "support/escposdecoder.h"
#include "support/faketerminalpaymentservice.h"
#include "support/logcapture.h"
#include "support/printstandins.h"
#include "support/terminalservicerig.h"

#include "config/settings.h"
#include "services/print/printservice.h"
#include "ui/dialogs/paymentlinewidget.h"
#include "ui/common/tabwidget.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

using namespace Tillora::Test;
using Tillora::DevMiddleware::ScriptedReply;
using Tillora::UI::Widgets::CashierWidget;
using Tillora::UI::Widgets::MultiPaymentDialog;
using Tillora::UI::Widgets::PaymentDialog;
using Tillora::UI::Widgets::TabWidget;

namespace {

// The same path is used to script replies and to filter the request log, so the two stay in step.
// Counting POSTs here is how the tests tell whether a sale was submitted once, twice or not at
// all.
const QString kSolds = QStringLiteral("/api/v1/solds");
// Counting requests to this path shows when a sale asks for its number: at its first scan, or
// again at F2 if the first request brought none.
const QString kNextNumber = QStringLiteral("/api/v1/receipts/next-number");
// Compared as a whole with the first print job of a sale, so the drawer command must reach the
// printer as a job of its own, before the receipt.
const QByteArray kDrawerKick = QByteArray::fromHex("1b700019fa");

} // namespace

// Drives a complete checkout through the real tab widget and checks both ends: what the cashier
// sees in the boxes and what the middleware, the printer and the pending file received. A typical
// test opens a tab, installs scripted dialogs, scans, queues answers in a ModalResponder and
// presses F2. The answers must be queued before the key press, because the payment with its boxes
// runs to its end inside that call. All tests share one fixture through m_fx; init() and cleanup()
// separate them.
class TestCashierPayment : public QObject
{
    Q_OBJECT

private slots:
    // Builds the one fixture that all tests use and adds the catalogue items whose prices the
    // rounding and promotion tests depend on.
    void initTestCase()
    {
        m_fx = std::make_unique<CashierTabFixture>();
        // The prices are picked for their arithmetic. 345 becomes 400 in cash, 345.2 becomes 346
        // on a card, and 94.550 less 10 % is 85.095, which leaves an amount that cash must round
        // again to 35.100 once 50.000 is paid. Changing a price here means recomputing the amounts
        // expected further down.
        m_fx->middleware.addRecords(
            QStringLiteral("items"),
            {CashierTabFixture::item(9401, QStringLiteral("ZT-PERMEN-345"), QStringLiteral("Permen Zeta"), 345, false),
             CashierTabFixture::item(9402, QStringLiteral("ZT-PERMEN-3452"), QStringLiteral("Permen Zeta Besar"), 345.2,
                                     false),
             CashierTabFixture::item(9403, QStringLiteral("ZT-KADO-01"), QStringLiteral("Parsel Kado Zeta"), 94550,
                                     false),
             parkingItem()});
    }
    // The test slots reach the fixture through m_fx without a null check, so it is released only
    // here, after the last of them has run.
    void cleanupTestCase() { m_fx.reset(); }
    // Qt Test calls this before each data row as well as before each plain test, so rows of one
    // table do not inherit each other's state.
    void init() { m_fx->startPayingTest(); }
    // Runs after a failed test too, which keeps one failure from spoiling the tests that follow.
    void cleanup() { m_fx->finishTest(); }

    // Goes through three session events in an order that matters: the failed load empties the
    // method list first, so that a list still empty after the closed session shows that this
    // session loaded nothing. With the four methods still present the last check could not tell
    // the difference.
    void methodsAndSessionFieldsFollowTheSession()
    {
        CashierWidget *tab = m_fx->openTab();
        QCOMPARE(tab->paymentMethods().size(), 4);
        QCOMPARE(tab->bottomPanel()->sessionEdit()->text(), QStringLiteral("101"));
        QVERIFY(!tab->bottomPanel()->cashierEdit()->text().isEmpty());

        // The failure handler is called directly, so no network error has to be staged. A failed
        // load must clear the methods, not leave the old four on offer.
        tab->onPaymentMethodsLoadFailed(QStringLiteral("down"));
        QVERIFY(tab->paymentMethods().isEmpty());

        // A closed session is kept but loads nothing and leaves the fields alone.
        Tillora::Models::Session closed(101, 1, m_fx->middleware.userId, QDateTime::currentDateTime(), 0);
        // Status 1 is what marks the session as closed; the id and user stay those of the session
        // in use, so only the status can make the difference.
        closed.status = 1;
        tab->onCurrentSessionLoaded(closed);
        QVERIFY(tab->paymentMethods().isEmpty());
    }

    // The rows cover both outcomes: one name gains the bank, the others come back unchanged, each
    // for another reason. The row in small letters also requires that the bank is searched for
    // without regard to case and that the name keeps its own spelling.
    void bankAugmentedName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("expected");
        QTest::newRow("method served by a BNI terminal gets the bank") << "Debit" << true << "Debit BNI";
        QTest::newRow("name already holds the bank") << "QRIS BNI" << true << "QRIS BNI";
        QTest::newRow("bank in another letter case") << "qris bni" << true << "qris bni";
        QTest::newRow("terminals switched off") << "Debit" << false << "Debit";
        QTest::newRow("no terminal serves the method") << "Kredit Toko" << true << "Kredit Toko";
        QTest::newRow("empty name") << "" << true << "";
    }
    // Only "Debit" is routed to the BNI profile, so a name that gains " BNI" can have got it only
    // through that route. The rows then vary the name and the switch, while the profile and the
    // route stay the same.
    void bankAugmentedName()
    {
        QFETCH(QString, name);
        QFETCH(bool, enabled);
        QFETCH(QString, expected);
        CashierWidget *tab = m_fx->openTab();
        FakeTerminalPaymentService edc;
        edc.setEnabled(enabled);
        edc.addProfile(QStringLiteral("bni-1"), QStringLiteral("BNI"));
        edc.routeMethod(QStringLiteral("Debit"), QStringLiteral("bni-1"));
        // The tab is given a plain pointer to a service living on this test's stack, so it has to
        // be detached before the test returns.
        tab->setTerminalService(&edc);
        QCOMPARE(tab->resolveBankAugmentedName(name), expected);
        // Serves two ends: without a service the lookup must return the name as it came, and the
        // tab lets go of edc before edc is destroyed.
        tab->setTerminalService(nullptr);
        QCOMPARE(tab->resolveBankAugmentedName(name), name);
    }

    // A slow middleware: while the sale waits the tab says so; the sign is gone
    // before the answer's box, whatever the answer.
    void busySignWhileTheSaleWaits_data()
    {
        // Status 0 is not an HTTP status here; it tells the test to let the real route record the
        // sale after the delay. Other values are sent as the reply's status.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("box");
        QTest::newRow("recorded after a wait") << 0 << "Success";
        QTest::newRow("refused after a wait") << 500 << "Payment Failed";
    }
    // Two observers write into one list: a timer that samples the sign during the wait, and the
    // responder when the answer's box opens. The order of the entries then proves that the sign
    // came first and was hidden by the time the box appeared.
    void busySignWhileTheSaleWaits()
    {
        QFETCH(int, status);
        QFETCH(QString, box);
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        // 500 covers the item of 345, for which cash needs 400, so the payment gets past the tab's
        // own check and reaches the slow middleware.
        dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 500);
        m_fx->scan(QStringLiteral("ZT-PERMEN-345"));
        // Read before paying, because a successful sale clears the tab's reference and the
        // expected busy text contains this number.
        const QString number = tab->posReference();
        Tillora::DevMiddleware::ScriptedReply slow;
        // With a sample every 50 ms, a wait of 600 ms leaves room for about a dozen looks at the
        // sign, so a slow test machine still catches it at least once.
        slow.delayMs = 600;
        slow.times = 1;
        if (status == 0) {
            slow.runRoute = true;
        } else {
            slow.status = status;
            slow.body = R"({"detail":"database busy"})";
        }
        m_fx->server().script(QStringLiteral("POST"), kSolds, slow);
        QWidget *sign = tab->bottomPanel()->busySign();
        QStringList seen;
        QTimer probe;
        // The timer can fire only because the tab keeps an event loop running while it waits for
        // the reply. Using the probe as context ties the connection to the probe's own lifetime,
        // as the lambda refers to locals of this test.
        connect(&probe, &QTimer::timeout, &probe, [&] {
            if (sign->isVisible())
                seen << sign->findChild<QLabel *>(QStringLiteral("busyText"))->text();
        });
        probe.start(50);
        ModalResponder responder;
        // Notes the state of the sign at the moment the box is up, before the click closes it;
        // checking after F2 returns would be too late to see an overlap.
        responder.run([&](QWidget *modal) {
            seen << QStringLiteral("box, sign %1").arg(sign->isVisible() ? "shown" : "hidden");
            ModalResponder::findButton(modal, QStringLiteral("OK"))->click();
        });
        m_fx->pressF2(tab);
        probe.stop();
        QCOMPARE(responder.last().title, box);
        // At least two entries are needed: one sample of the visible sign and one from the box.
        // The joined list is printed on failure to show what was seen and in which order.
        QVERIFY2(seen.size() >= 2, qPrintable(seen.join('|')));
        QCOMPARE(seen.first(), QStringLiteral("Menyimpan transaksi %1...").arg(number));
        QVERIFY(seen.contains(QStringLiteral("box, sign hidden")));
        QVERIFY(!sign->isVisible());
    }

    // The reference case for a plain cash sale, followed from the posted body through the stored
    // record and the two print jobs to the emptied tab. The other tests check only where they
    // differ from this path.
    void cashSaleIsRecordedPrintedAndCleared()
    {
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 500);
        m_fx->scan(QStringLiteral("ZT-PERMEN-345"));
        // Kept in a local because the sale's number is gone from the tab once it is paid, yet the
        // body, the receipt and the last-sale data are all compared with it.
        const QString number = tab->posReference();
        QVERIFY(number.startsWith(QStringLiteral("POS")));

        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QCOMPARE(responder.shown().size(), 1);
        const ShownModal box = responder.last();
        QCOMPARE(box.title, QStringLiteral("Success"));
        QCOMPARE(box.text, QStringLiteral("Transaction completed successfully!"));
        // Cash is settled in steps of 100, rounded up: 345 is charged as 400, so 500 handed over
        // gives 100 back, not 155.
        QVERIFY2(box.informativeText.contains(QStringLiteral("Kembalian: Rp 100")), qPrintable(box.informativeText));
        QVERIFY(!box.informativeText.contains(QStringLiteral("Point Member")));

        const auto posts = m_fx->server().requestsTo(QStringLiteral("POST"), kSolds);
        QCOMPARE(posts.size(), 1);
        const QVariantMap body = MiddlewareFixture::bodyOf(posts.first());
        QCOMPARE(body.value(QStringLiteral("payment_type")).toInt(), 1);
        QCOMPARE(body.value(QStringLiteral("payment_method_id")).toInt(), 1);
        // The body carries the money as handed over and the exact total: payment 500, subtotal and
        // total 345. The cash rounding to 400 shows in the change but not in these fields.
        QCOMPARE(body.value(QStringLiteral("payment")).toDouble(), 500.0);
        QCOMPARE(body.value(QStringLiteral("subtotal")).toDouble(), 345.0);
        QCOMPARE(body.value(QStringLiteral("total")).toDouble(), 345.0);
        QCOMPARE(body.value(QStringLiteral("additional_charge")).toDouble(), 0.0);
        QCOMPARE(body.value(QStringLiteral("number")).toString(), number);
        QCOMPARE(body.value(QStringLiteral("allow_zero_stock")).toBool(), true);
        QCOMPARE(body.value(QStringLiteral("user_id")).toInt(), m_fx->middleware.userId);
        QCOMPARE(body.value(QStringLiteral("machine_id")).toInt(), CashierTabFixture::kMachineId);
        QCOMPARE(body.value(QStringLiteral("session_id")).toInt(), CashierTabFixture::kSessionId);
        QCOMPARE(body.value(QStringLiteral("customer_id")).toInt(), 0);
        // A list of payment lines belongs to split and terminal payments. A simple cash sale
        // describes its payment with the type, the method id and the amount alone.
        QVERIFY(!body.contains(QStringLiteral("payment_lines")));
        const QVariantList items = body.value(QStringLiteral("items")).toList();
        QCOMPARE(items.size(), 1);
        const QVariantMap line = items.first().toMap();
        QCOMPARE(line.value(QStringLiteral("barcode")).toString(), QStringLiteral("ZT-PERMEN-345"));
        QCOMPARE(line.value(QStringLiteral("count")).toDouble(), 1.0);
        QCOMPARE(line.value(QStringLiteral("price")).toDouble(), 345.0);
        QCOMPARE(line.value(QStringLiteral("tax_id")).toInt(), 1);
        QCOMPARE(line.value(QStringLiteral("tax_price_include")).toBool(), true);
        // The price includes 11 % tax, so the tax part is 345 * 11 / 111, about 34.19, and not 11
        // % of 345, which would be 37.95. The tolerance lets the sender round to two decimals.
        QVERIFY(qAbs(line.value(QStringLiteral("tax")).toDouble() - 345.0 * 11 / 111) < 0.01);
        QCOMPARE(m_fx->storedSales(number), 1);

        const auto jobs = m_fx->printer()->lpJobs();
        QCOMPARE(jobs.size(), 2); // drawer, receipt; no slips for this sale
        // The order of the jobs matters as well as their number: the drawer opens first, then the
        // receipt prints.
        QCOMPARE(jobs.at(0).data, kDrawerKick);
        const DecodedReceipt receipt = EscPosDecoder::decode(jobs.at(1).data);
        QVERIFY2(receipt.joined().contains(number), qPrintable(receipt.joined()));
        QVERIFY(receipt.joined().contains(QStringLiteral("Tunai")));
        // "COPY" marks a reprint, so its absence tells an original receipt from one printed again
        // with Ctrl+P.
        QVERIFY(!receipt.joined().contains(QStringLiteral("COPY")));

        // A finished sale must leave nothing that a restart or the next customer could pick up: no
        // rows, no number and no pending file. Only the last-sale data remains, since the reprint
        // needs it.
        QCOMPARE(tab->itemTable()->rowCount(), 0);
        QCOMPARE(m_fx->saleNumber(), QStringLiteral("Ready"));
        QVERIFY(!QFile::exists(CashierTabFixture::pendingPath(1)));
        QVERIFY(tab->posReference().isEmpty());
        QCOMPARE(tab->lastSoldData().value(QStringLiteral("number")).toString(), number);

        m_fx->scan(QStringLiteral("ZT-TEH-01"));
        // Two requests in all: one for the paid sale and one for this scan. The number is thus
        // fetched when the first item of a new sale is entered, and an idle tab after a sale uses
        // none up.
        QCOMPARE(m_fx->server().requestsTo(QStringLiteral("POST"), kNextNumber).size(), 2);
        QVERIFY(!tab->posReference().isEmpty());
        QVERIFY(tab->posReference() != number);
    }

    // Amounts are accepted when they fall less than half a Rupiah short. For cash, 899.60 misses
    // 900 by 0.40 and passes, while 899.40 misses it by 0.60 and fails. On the card, 345.40 is
    // more than the raw total of 345.20, yet is refused because the amount due is the next whole
    // Rupiah, 346.
    void revalidationAgainstTheFreshTotal_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("charge");
        QTest::addColumn<bool>("posted");
        QTest::addColumn<QString>("refusal");
        // Fresh total 345.20: cash 346 -> 400, plus the charge 500, needs 900.
        QTest::newRow("cash with charge: 899.60 is within half a Rupiah") << "Tunai" << 899.60 << 500.0 << true << "";
        QTest::newRow("cash with charge: 899.40 is short")
            << "Tunai" << 899.40 << 500.0 << false
            << "paid=899.4 finalEffective=900 freshTotal=345.2 selectedAdditionalCharge=500";
        QTest::newRow("card needs whole Rupiah: 346 taken") << "BCA Debit" << 346.0 << 0.0 << true << "";
        QTest::newRow("card needs whole Rupiah: 345.40 short")
            << "BCA Debit" << 345.40 << 0.0 << false
            << "paid=345.4 finalEffective=346 freshTotal=345.2 selectedAdditionalCharge=0";
    }
    // The tab checks the amount again after the dialog has closed, so a scripted dialog can return
    // a sum that the dialog itself might not have let through. An accepted amount must reach the
    // server unchanged; a refused one must leave the cart and its number in place.
    void revalidationAgainstTheFreshTotal()
    {
        QFETCH(QString, method);
        QFETCH(double, amount);
        QFETCH(double, charge);
        QFETCH(bool, posted);
        QFETCH(QString, refusal);
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->payment = PaymentScripts::payBy(method, amount, charge);
        m_fx->scan(QStringLiteral("ZT-PERMEN-3452"));
        // Created before F2, because the refusal is logged during the payment and the capture has
        // to be listening by then.
        LogCapture log;
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QCOMPARE(m_fx->server().requestsTo(QStringLiteral("POST"), kSolds).size(), posted ? 1 : 0);
        if (posted) {
            QCOMPARE(responder.last().title, QStringLiteral("Success"));
            const QVariantMap body = MiddlewareFixture::bodyOf(m_fx->server().requestsTo(QStringLiteral("POST"), kSolds).first());
            // The amount goes out as typed, so 899.6 is posted, and not the 900 it was accepted
            // for.
            QCOMPARE(body.value(QStringLiteral("payment")).toDouble(), amount);
            QCOMPARE(body.value(QStringLiteral("additional_charge")).toDouble(), charge);
            // Type 1 stands for cash and type 2 for the other methods used in this table.
            QCOMPARE(body.value(QStringLiteral("payment_type")).toInt(), method == QLatin1String("Tunai") ? 1 : 2);
            return;
        }
        QCOMPARE(responder.last().title, QStringLiteral("Validasi Pembayaran Gagal"));
        // The box shows whole Rupiah with the fraction cut off, so 899.40 appears as 899 and
        // 345.40 as 345. The log line checked next keeps the fractions, which is where a
        // borderline refusal can be understood.
        QVERIFY(responder.last().text.startsWith(QStringLiteral("Pembayaran Rp %1 lebih kecil dari total Rp %2")
                                                     .arg(qint64(amount))
                                                     .arg(method == QLatin1String("Tunai") ? 900 : 346)));
        QVERIFY2(log.contains(QStringLiteral("Post-dialog payment revalidate REJECT: ") + refusal), qPrintable(log.text()));
        // A refused amount is not a cancelled sale: the row and the number stay so that the
        // cashier can pay again, and neither the drawer nor the receipt has been started.
        QCOMPARE(tab->itemTable()->rowCount(), 1);
        QVERIFY(!tab->posReference().isEmpty());
        QVERIFY(m_fx->printer()->lpJobs().isEmpty());
    }

    // A cart worth less than nothing: 3.333 of goods and 8.333 credited make -5.000. The server is
    // sent a total of 0, and the customer gets the 5.000 as change although nothing was paid.
    void negativeTotalSubmitsZeroAndGivesTheExcessAsChange()
    {
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 0);
        m_fx->scan(QStringLiteral("ZT-BERAS-01")); // 3.333
        // Put straight into the cart service, so that the credit does not depend on any promotion
        // being set up for it in the store.
        tab->cartService()->addRewardItem(QVariantMap{{QStringLiteral("barcode"), QStringLiteral("DISCOUNT_901")},
                                                      {QStringLiteral("name"), QStringLiteral("Retur Zeta")},
                                                      {QStringLiteral("price"), -8333.0},
                                                      {QStringLiteral("reward_id"), 1},
                                                      {QStringLiteral("discount_line_product_id"), 901}});
        // Guards the arithmetic before the payment starts; should the price of the rice change,
        // the test stops here instead of at a puzzling change amount.
        QCOMPARE(tab->cartService()->calculateTotal(), -5000.0);
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        const auto posts = m_fx->server().requestsTo(QStringLiteral("POST"), kSolds);
        QCOMPARE(posts.size(), 1);
        QCOMPARE(MiddlewareFixture::bodyOf(posts.first()).value(QStringLiteral("total")).toDouble(), 0.0);
        QVERIFY2(responder.last().informativeText.contains(QStringLiteral("Kembalian: Rp 5.000")),
                 qPrintable(responder.last().informativeText));
        // The change belongs to the finished sale. If it stayed in the tab, the next sale would
        // begin with the 5.000 of this one.
        QCOMPARE(tab->saleChange(), 0.0);
    }

    // The dialog returns a method id that the tab cannot resolve. The sale is still recorded: the
    // id 99 is posted as chosen, while the payment type and the name on the receipt fall back to
    // cash.
    void unknownMethodGoesAsCash()
    {
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->payment = [](PaymentDialog *dialog) {
            auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("methodCombo"));
            combo->addItem(QStringLiteral("Hilang"));
            // The id travels in the item's user data, which is separate from the visible text, so
            // both have to be set for the added entry to look like a real choice.
            combo->setItemData(combo->count() - 1, 99, Qt::UserRole);
            combo->setCurrentIndex(combo->count() - 1);
            PaymentScripts::setAmount(dialog, 13000);
            // 1 means the dialog was accepted, as with Pay; the cancelling scripts of this class
            // return 0.
            return 1;
        };
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        const auto posts = m_fx->server().requestsTo(QStringLiteral("POST"), kSolds);
        QCOMPARE(posts.size(), 1);
        const QVariantMap body = MiddlewareFixture::bodyOf(posts.first());
        QCOMPARE(body.value(QStringLiteral("payment_type")).toInt(), 1);
        QCOMPARE(body.value(QStringLiteral("payment_method_id")).toInt(), 99);
        // 13.000 handed over for coffee at 12.500 gives 500 back, so the unknown method gets
        // change worked out just as cash does.
        QVERIFY(responder.last().informativeText.contains(QStringLiteral("Kembalian: Rp 500")));
        const auto jobs = m_fx->printer()->lpJobs();
        QCOMPARE(jobs.size(), 2);
        QVERIFY(EscPosDecoder::decode(jobs.at(1).data).joined().contains(QStringLiteral("Tunai")));
    }

    // A payment approved by a terminal is posted in the list form even when it is the only one,
    // because the approval code and the RRN have their place in a payment line.
    void terminalApprovalGoesAsOnePaymentLine()
    {
        FakeTerminalPaymentService edc;
        std::shared_ptr<FakeCashierDialogs> dialogs;
        CashierWidget *tab = openTabPayingOnTerminal(edc, dialogs);
        // The helper's script is wrapped, not replaced: the capture copies it before the
        // assignment overwrites dialogs->payment. The approval therefore happens first, and the
        // charge is typed into a dialog whose payment is already approved.
        dialogs->payment = [approve = dialogs->payment](PaymentDialog *dialog) {
            const int result = approve(dialog);
            // An additional charge typed in the dialog does not travel with a terminal payment.
            dialog->findChild<Tillora::UI::Widgets::CurrencySpinBox *>(QStringLiteral("additionalChargeField"))
                ->setValue(500);
            return result;
        };
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QCOMPARE(responder.last().title, QStringLiteral("Success"));
        // The terminal takes exactly the 12.500 due, so there is nothing to hand back and the line
        // about change must be missing.
        QVERIFY(!responder.last().informativeText.contains(QStringLiteral("Kembalian")));
        // One request means that the card was charged once; sending the sale to the server must
        // not start a second exchange with the terminal.
        QCOMPARE(edc.requests().size(), 1);

        const auto posts = m_fx->server().requestsTo(QStringLiteral("POST"), kSolds);
        QCOMPARE(posts.size(), 1);
        const QVariantMap body = MiddlewareFixture::bodyOf(posts.first());
        const QVariantList lines = body.value(QStringLiteral("payment_lines")).toList();
        QCOMPARE(lines.size(), 1);
        const QVariantMap line = lines.first().toMap();
        // 7 is the id of "Debit" in the method list that openTabPayingOnTerminal() loads into the
        // tab.
        QCOMPARE(line.value(QStringLiteral("payment_method_id")).toInt(), 7);
        QCOMPARE(line.value(QStringLiteral("approval_code")).toString(), QStringLiteral("APR123"));
        QCOMPARE(line.value(QStringLiteral("rrn")).toString(), QStringLiteral("RRN000111222"));
        QCOMPARE(line.value(QStringLiteral("amount")).toDouble(), 12500.0);
        // The terminal was asked for 12.500 without the 500. Posting the charge would record money
        // that nobody took from the card.
        QCOMPARE(body.value(QStringLiteral("additional_charge")).toDouble(), 0.0);
        QCOMPARE(body.value(QStringLiteral("payment_type")).toInt(), 2);

        const auto jobs = m_fx->printer()->lpJobs();
        QCOMPARE(jobs.size(), 2);
        // The receipt names the bank behind the terminal, although the method chosen was plain
        // "Debit".
        QVERIFY2(EscPosDecoder::decode(jobs.at(1).data).joined().contains(QStringLiteral("Debit BNI")),
                 qPrintable(EscPosDecoder::decode(jobs.at(1).data).joined()));
        // edc is destroyed when this function returns, before the fixture cleans up the tab, so
        // the tab must not keep the pointer.
        tab->setTerminalService(nullptr);
    }

    // A finished payment dialog must not hear the next sale's terminal: it is gone before the
    // next dialog opens (a dialog left for later deletion outlives the next dialog's own loop).
    void nextCardSaleIsHeardByItsOwnDialogOnly()
    {
        FakeTerminalPaymentService edc;
        std::shared_ptr<FakeCashierDialogs> dialogs;
        CashierWidget *tab = openTabPayingOnTerminal(edc, dialogs);
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QCOMPARE(responder.last().title, QStringLiteral("Success"));

        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        int dialogsOpen = -1;
        // Counts the dialogs from inside the second one, the only moment at which a leftover from
        // the first sale would show. The expected 1 is the dialog that is running the script.
        dialogs->payment = [approve = dialogs->payment, tab, &dialogsOpen](PaymentDialog *dialog) {
            dialogsOpen = tab->findChildren<PaymentDialog *>().size();
            return approve(dialog);
        };
        // Begins after the first sale, so the log that is searched belongs to the second one only.
        LogCapture log;
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QCOMPARE(responder.last().title, QStringLiteral("Success"));
        QCOMPARE(edc.requests().size(), 2);
        QVERIFY2(!log.contains(QStringLiteral("Unmatched terminal result")), qPrintable(log.text()));
        QCOMPARE(dialogsOpen, 1);
        QCOMPARE(m_fx->server().requestsTo(QStringLiteral("POST"), kSolds).size(), 2);
        tab->setTerminalService(nullptr);
    }

    // Ctrl+S hands one payment from the single dialog to the split dialog: the split card
    // row's terminal answer is heard by that row alone, not by the single dialog it left.
    void splitCardRowIsHeardByTheSplitDialogOnly()
    {
        FakeTerminalPaymentService edc;
        std::shared_ptr<FakeCashierDialogs> dialogs;
        CashierWidget *tab = openTabPayingOnTerminal(edc, dialogs);
        dialogs->payment = [](PaymentDialog *dialog) {
            PaymentScripts::selectMethod(dialog, QStringLiteral("Debit"));
            dialog->onSplitPaymentClicked(); // Ctrl+S
            // onSplitPaymentClicked() ends the dialog with its own result code. Passing that on
            // makes the tab take the same branch as after a real key press.
            return dialog->result();
        };
        // The scripts return an int, so the QVERIFY macros, which leave with a bare return, cannot
        // be used inside them. Outcomes are stored in locals and checked after F2 returns.
        bool approved = false;
        dialogs->split = [&](MultiPaymentDialog *dialog) {
            auto *card = PaymentScripts::addSplitRow(dialog, QStringLiteral("Debit"), 12500);
            auto result = FakeTerminalPaymentService::approval(QStringLiteral("bni-1"), QStringLiteral("APR777"),
                                                               QStringLiteral("RRN000777888"), 12500);
            result.cardNumber = QStringLiteral("411111******1111");
            // The answer is arranged before the row sends its request, so that the fake terminal
            // has something to reply with.
            edc.approveLater(result);
            card->triggerEdcPayment();
            // Runs the event loop until the answer has reached the row. Accepting the dialog at
            // once would submit a row that has no approval yet.
            approved = QTest::qWaitFor([card] { return card->isApproved(); });
            dialog->validateAndAccept(); // as Pay does
            return dialog->result();
        };
        LogCapture log;
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QVERIFY(approved);
        QCOMPARE(dialogs->splits, 1);
        QCOMPARE(responder.last().title, QStringLiteral("Success"));
        QCOMPARE(edc.requests().size(), 1);
        QVERIFY2(!log.contains(QStringLiteral("Unmatched terminal result")), qPrintable(log.text()));
        const auto posts = m_fx->server().requestsTo(QStringLiteral("POST"), kSolds);
        QCOMPARE(posts.size(), 1);
        const QVariantList lines = MiddlewareFixture::bodyOf(posts.first()).value(QStringLiteral("payment_lines")).toList();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().toMap().value(QStringLiteral("rrn")).toString(), QStringLiteral("RRN000777888"));
        tab->setTerminalService(nullptr);
    }

    // Switches methods inside an open dialog and follows the promotion line in the cart. It then
    // separates two ways of leaving: cancelling the single dialog takes away the promotion and
    // keeps the vouchers, while cancelling the split dialog also gives the vouchers back.
    void paymentPromotionsFollowTheMethod()
    {
        CashierWidget *tab = m_fx->openTab();
        m_fx->scan(QStringLiteral("4*ZT-GULA-01")); // 60.000: "Diskon BCA Debit 10%" gives 6.000
        // Added before the programs are loaded, so the evaluation already sees the cart with the
        // voucher line in it.
        addVoucherLine(tab);
        loadPrograms(tab);
        auto dialogs = m_fx->fakeDialogs(tab);
        QList<int> promoLines;
        dialogs->payment = [&](PaymentDialog *dialog) {
            // BCA Debit, Tunai and BCA Debit again give 1, 0 and 1 lines. The return to the first
            // method matters: the promotion must come back after having been removed.
            for (const QString &method : {QStringLiteral("BCA Debit"), QStringLiteral("Tunai"),
                                          QStringLiteral("BCA Debit")}) {
                PaymentScripts::selectMethod(dialog, method);
                promoLines.append(paymentPromoLines(tab).size());
            }
            // Choosing method 2, BCA Debit, a second time must not add its discount again;
            // otherwise 6.000 would be taken off twice.
            tab->onPaymentMethodSelected(2, 0); // chosen again: still one line
            promoLines.append(paymentPromoLines(tab).size());
            return 0; // cancelled
        };
        m_fx->pressF2(tab);
        QCOMPARE(promoLines, (QList<int>{1, 0, 1, 1}));
        // Cancelling brings the cart back to what it was before payment. A promotion line left
        // behind would give its discount to a customer who may pay by another method next.
        QVERIFY(paymentPromoLines(tab).isEmpty());
        QVERIFY(tab->findCartItemByBarcode(QStringLiteral("VOUCHER_GIFT50_1")) >= 0); // vouchers kept
        // Releasing here would free a voucher that is still in the cart, and another checkout
        // could then use it too.
        QVERIFY(m_fx->server().requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/vouchers/release")).isEmpty());

        // Split asked: the promotion goes before the split dialog opens on the fresh total;
        // the cancelled split releases the vouchers.
        double splitTotal = -1;
        int linesWhenSplitOpened = -1;
        dialogs->payment = [&](PaymentDialog *dialog) {
            PaymentScripts::selectMethod(dialog, QStringLiteral("BCA Debit"));
            return PaymentDialog::SplitPaymentResult;
        };
        dialogs->split = [&](MultiPaymentDialog *dialog) {
            splitTotal = dialog->rawEffectiveTotal();
            linesWhenSplitOpened = paymentPromoLines(tab).size();
            return 0;
        };
        m_fx->pressF2(tab);
        QCOMPARE(linesWhenSplitOpened, 0);
        // 60.000 less the voucher's 1.000 is 59.000. With the promotion still in the cart the
        // dialog would have opened with 6.000 less.
        QCOMPARE(splitTotal, 60000.0 - 1000.0);
        // The voucher has to leave the cart together with its release on the server, or the cart
        // would still deduct a voucher that others may now take.
        QCOMPARE(tab->findCartItemByBarcode(QStringLiteral("VOUCHER_GIFT50_1")), -1);
        const auto releases = m_fx->server().requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/vouchers/release"));
        QCOMPARE(releases.size(), 1);
        QCOMPARE(MiddlewareFixture::bodyOf(releases.first()).value(QStringLiteral("code")).toString(),
                 QStringLiteral("GIFT50"));
        QVERIFY(m_fx->server().requestsTo(QStringLiteral("POST"), kSolds).isEmpty());
    }

    // The flash sale's quota is spent by a single payment too, which names no programs.
    void singlePaymentSpendsALimitedProgramsQuota()
    {
        // Reads the counter of program 10 directly from the server's data. -1 means that no limit
        // is stored for it, which the check below tells apart from a limit that has not been used
        // yet.
        const auto used = [this] {
            for (const QJsonValue &limit : m_fx->server().store().value(QStringLiteral("promotion_limits")).toArray()) {
                if (limit.toObject().value(QStringLiteral("program_id")).toInt() == 10)
                    return limit.toObject().value(QStringLiteral("used")).toDouble();
            }
            return -1.0;
        };
        // The result is compared with this reading and not with a fixed number, so the test does
        // not depend on what the store had counted before.
        const double before = used();
        QVERIFY(before >= 0);
        CashierWidget *tab = m_fx->openTab();
        m_fx->scan(QStringLiteral("3*8991074100777")); // the flash sale's can, Rp 1.500 off each
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 50000);
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QCOMPARE(responder.last().title, QStringLiteral("Success"));
        const auto posts = m_fx->server().requestsTo(QStringLiteral("POST"), kSolds);
        QCOMPARE(posts.size(), 1);
        const QVariantMap body = MiddlewareFixture::bodyOf(posts.first());
        QVERIFY(!body.contains(QStringLiteral("used_program_ids"))); // a single payment does not send them
        // Makes sure that the promotion was in the sale at all. Without this a counter that did
        // not move would leave open whether the discount or the counting failed.
        bool rewardLine = false;
        for (const QVariant &item : body.value(QStringLiteral("items")).toList())
            rewardLine |= item.toMap().value(QStringLiteral("reward_id")).toInt() == 10001;
        QVERIFY(rewardLine);
        // Three cans at the promotional price use up three units, so the quota counts units and
        // not sales.
        QCOMPARE(used(), before + 3);
    }

    // Splits 12.500 into 5.000 by card and 10.000 in cash. Cash owes only the remaining 7.500, so
    // 2.500 goes back, and the change box must use the split dialog's figure.
    void splitCashSaleShowsTheSplitChange()
    {
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->payment = [](PaymentDialog *) { return PaymentDialog::SplitPaymentResult; };
        dialogs->split = [](MultiPaymentDialog *dialog) {
            // Card taken by hand (no terminal).
            PaymentScripts::fillCardSlip(PaymentScripts::addSplitRow(dialog, QStringLiteral("BCA Debit"), 5000));
            PaymentScripts::addSplitRow(dialog, QStringLiteral("Tunai"), 10000); // 7.500 due in cash
            dialog->validateAndAccept(); // as Pay does
            return dialog->result();
        };
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QCOMPARE(dialogs->splits, 1);
        const auto posts = m_fx->server().requestsTo(QStringLiteral("POST"), kSolds);
        QCOMPARE(posts.size(), 1);
        const QVariantMap body = MiddlewareFixture::bodyOf(posts.first());
        QCOMPARE(body.value(QStringLiteral("payment_lines")).toList().size(), 2);
        // The raw bytes of the request are searched, not one parsed field, so a full card number
        // would be found wherever in the body it had slipped in.
        QVERIFY(!posts.first().body.contains("4111111111111111")); // card numbers leave masked
        // The payment is the sum of the rows as handed over, 5.000 + 10.000, including the part
        // returned as change. The total stays at the price of the goods.
        QCOMPARE(body.value(QStringLiteral("payment")).toDouble(), 15000.0);
        QCOMPARE(body.value(QStringLiteral("total")).toDouble(), 12500.0);
        QVERIFY2(responder.last().informativeText.contains(QStringLiteral("Kembalian: Rp 2.500")),
                 qPrintable(responder.last().informativeText));
    }

    // The card row's promotion lowers the bill after the row took its amount:
    // the terminal is asked for the card's share of the lower bill.
    void splitCardRowIsChargedItsShareAfterThePromotion()
    {
        // Uses the terminal service with a simulated BCA terminal instead of the scripted fake, so
        // that the amount can be checked as the terminal received it.
        TerminalServiceRig rig;
        QVERIFY(rig.start(TerminalSim::Simulator::Bank::Bca));
        MiddlewareFixture::config()->settings()->setValue(QStringLiteral("settings/edc_enabled"), true);
        CashierWidget *tab = m_fx->openTab();
        tab->setTerminalService(rig.service.get());
        // Declared after the rig, so it runs before the rig is destroyed, also when a failed check
        // leaves the test early. Otherwise the tab could be left with a pointer to a service that
        // is gone.
        const auto detach = qScopeGuard([tab] { tab->setTerminalService(nullptr); });
        m_fx->scan(QStringLiteral("ZT-KADO-01")); // 94.550; 10 % with BCA Debit: 9.455 off
        // Must come before F2: the promotion for a payment method is looked up among the programs
        // of the last evaluation.
        loadPrograms(tab);
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->payment = [](PaymentDialog *) { return PaymentDialog::SplitPaymentResult; };
        double cardAmount = -1;
        double remaining = -1;
        double change = -1;
        dialogs->split = [&](MultiPaymentDialog *dialog) {
            auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("methodCombo"));
            combo->setCurrentIndex(combo->findText(QStringLiteral("Tunai")));
            dialog->onAddPaymentMethod();
            auto *cash = dialog->rows().last();
            cash->setAmount(50000);
            // setAmount() is followed by the dialog's own handler for a changed amount, so the
            // 50.000 is counted before the next row works out what is left.
            dialog->onPaymentLineAmountChanged(cash->uuid(), 50000);
            combo->setCurrentIndex(combo->findText(QStringLiteral("BCA Debit")));
            dialog->onAddPaymentMethod();
            auto *card = dialog->rows().last();
            // Read before the terminal is started, so it is the share that the row took by itself
            // and not a value copied back from the approval.
            cardAmount = card->amount();
            card->triggerEdcPayment();
            // The exchange with the simulated terminal takes time, so up to ten seconds are
            // allowed. On a timeout the dialog is cancelled, and the checks on the remaining
            // amount and the Success box then fail.
            if (!QTest::qWaitFor([card] { return card->isApproved(); }, 10000))
                return 0;
            remaining = dialog->getRemainingAmount();
            change = dialog->change();
            dialog->validateAndAccept();
            return dialog->result();
        };
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QCOMPARE(cardAmount, 35095.0);
        QCOMPARE(rig.sim->chargeCount(), 1);
        // The amount seen by the terminal itself. The row could show 35.095 and still have sent an
        // older figure.
        QCOMPARE(rig.sim->requests().last().amount, 35095);
        QCOMPARE(remaining, 0.0);
        QCOMPARE(change, 0.0);
        QCOMPARE(responder.last().title, QStringLiteral("Success"));
        QVERIFY2(!responder.last().informativeText.contains(QStringLiteral("Kembalian")),
                 qPrintable(responder.last().informativeText));
        const auto posts = m_fx->server().requestsTo(QStringLiteral("POST"), kSolds);
        QCOMPARE(posts.size(), 1);
        const QVariantMap body = MiddlewareFixture::bodyOf(posts.first());
        QCOMPARE(body.value(QStringLiteral("total")).toDouble(), 85095.0);
        const QVariantList lines = body.value(QStringLiteral("payment_lines")).toList();
        QCOMPARE(lines.size(), 2);
        // The lines are posted in the order in which the rows were added: cash first, then the
        // card.
        QCOMPARE(lines.at(0).toMap().value(QStringLiteral("amount")).toDouble(), 50000.0);
        QCOMPARE(lines.at(1).toMap().value(QStringLiteral("amount")).toDouble(), 35095.0);
    }

    // Rows added after a promoted row keep its promotion: the cart and the dialog agree on the total.
    void splitRowWithoutPromotionKeepsTheOthersPromotion()
    {
        CashierWidget *tab = m_fx->openTab();
        m_fx->scan(QStringLiteral("ZT-KADO-01"));
        loadPrograms(tab);
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->payment = [](PaymentDialog *) { return PaymentDialog::SplitPaymentResult; };
        QStringList promoLines;
        dialogs->split = [&](MultiPaymentDialog *dialog) {
            PaymentScripts::fillCardSlip(PaymentScripts::addSplitRow(dialog, QStringLiteral("BCA Debit"), 40000));
            // A second card of the same method: one promotion.
            PaymentScripts::fillCardSlip(PaymentScripts::addSplitRow(dialog, QStringLiteral("BCA Debit"), 5000));
            // The cards cover 45.000 of the 85.095, which leaves 40.095. Cash rounds that up to
            // 40.100, so the rows add up to 85.100.
            PaymentScripts::addSplitRow(dialog, QStringLiteral("Tunai"), 40100);
            // Taken inside the dialog, after all rows are in and before the finished sale empties
            // the cart.
            promoLines = paymentPromoLines(tab);
            dialog->validateAndAccept();
            return dialog->result();
        };
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QCOMPARE(promoLines.size(), 1);
        QCOMPARE(responder.last().title, QStringLiteral("Success"));
        const auto posts = m_fx->server().requestsTo(QStringLiteral("POST"), kSolds);
        QCOMPARE(posts.size(), 1);
        QCOMPARE(MiddlewareFixture::bodyOf(posts.first()).value(QStringLiteral("total")).toDouble(), 85095.0);
    }

    // Needs two promoted methods in order to show a replacement: after the change from BCA Debit
    // to QRIS BCA only the second promotion may be in the cart, and only that one may be posted.
    void singleDialogKeepsOnlyTheChosenMethodsPromotion()
    {
        addQrisPromotion();
        // The program is added to the server that all tests share. The guard takes it out even
        // when a check fails, so later tests do not find a second promotion.
        const auto removeAfterwards = qScopeGuard([this] { removeQrisPromotion(); });
        CashierWidget *tab = m_fx->openTab();
        m_fx->scan(QStringLiteral("4*ZT-GULA-01"));
        loadPrograms(tab);
        auto dialogs = m_fx->fakeDialogs(tab);
        QList<QStringList> methodsOfLines;
        QStringList names;
        dialogs->payment = [&](PaymentDialog *dialog) {
            for (const QString &method : {QStringLiteral("BCA Debit"), QStringLiteral("QRIS BCA")}) {
                PaymentScripts::selectMethod(dialog, method);
                QStringList methods;
                // Gathers both the method that each promotion line requires and its name, so one
                // pass shows whether the right line is there and how it is labelled.
                for (const QVariant &line : tab->getCartItems()) {
                    if (line.toMap().value(QStringLiteral("is_payment_promo")).toBool()) {
                        methods.append(line.toMap().value(QStringLiteral("required_payment_method_id")).toString());
                        names.append(line.toMap().value(QStringLiteral("name")).toString());
                    }
                }
                methodsOfLines.append(methods);
            }
            // Set after the last method was chosen, because the amount due depends on the
            // promotion: 60.000 * 0.95 = 57.000.
            PaymentScripts::setAmount(dialog, 57000); // 60.000 less 5 %
            return 1;
        };
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        // The outer list has one entry per chosen method. {"2"} followed by {"4"} means that the
        // first line was gone when the second was added; a leftover would show as two ids in one
        // entry.
        QCOMPARE(methodsOfLines, (QList<QStringList>{{"2"}, {"4"}}));
        // A program already named "Diskon ..." is not prefixed a second time.
        QCOMPARE(names, (QStringList{"Diskon BCA Debit 10%", "Diskon QRIS BCA 5%"}));
        const QVariantMap body = MiddlewareFixture::bodyOf(m_fx->server().requestsTo(QStringLiteral("POST"), kSolds).first());
        QCOMPARE(body.value(QStringLiteral("total")).toDouble(), 57000.0);
        QCOMPARE(body.value(QStringLiteral("payment_method_id")).toInt(), 4);
        int promoLines = 0;
        for (const QVariant &item : body.value(QStringLiteral("items")).toList())
            promoLines += item.toMap().value(QStringLiteral("is_payment_promo")).toBool() ? 1 : 0;
        QCOMPARE(promoLines, 1);
    }

    // Two refusals that need different boxes: a general error repeats the server's detail, while
    // an exceeded promotion quota lists for each program what is left and what the sale asked for.
    void refusedSaleLeavesTheTabAsItWas_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("session closed") << 400 << QByteArray(R"({"detail":"Session is closed"})") << "Payment Failed"
                                        << "Failed to process payment: Session is closed";
        QTest::newRow("promotion quota gone")
            << 409
            << QByteArray(R"({"error":"promo_limit_exceeded","programs":[{"name":"Promo Sabun","remaining":5,"requested":8}]})")
            << "Promo Limit Terlampaui" << "• Promo Sabun: sisa 5 unit, transaksi minta 8 unit";
    }
    // Takes the number, the grid and the pending file before and after a refused cash sale and
    // expects no difference. The cart must stay open for changes as well, since no card was
    // charged that would have to be protected.
    void refusedSaleLeavesTheTabAsItWas()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, title);
        QFETCH(QString, text);
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 20000);
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        const QString number = tab->posReference();
        // Read before the payment, as the comparison needs the file that scanning the item
        // produced.
        const QByteArray pendingBefore = CashierTabFixture::readPending(1);
        QVERIFY(!pendingBefore.isEmpty());
        ScriptedReply refusal;
        refusal.status = status;
        refusal.body = reply;
        if (!reply.startsWith('{'))
            refusal.contentType = "text/html";
        m_fx->server().script(QStringLiteral("POST"), kSolds, refusal);

        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QCOMPARE(responder.last().title, title);
        QVERIFY2(responder.last().text.contains(text), qPrintable(responder.last().text));
        QCOMPARE(m_fx->gridBarcodes(), QStringList{QStringLiteral("ZT-KOPI-01")});
        QCOMPARE(tab->posReference(), number);
        QCOMPARE(m_fx->saleNumber(), number);
        // The creation time is left out because the file may have been written again during the
        // attempt. Everything else in it must be equal.
        const auto withoutTime = [](const QByteArray &file) {
            QJsonObject sale = QJsonDocument::fromJson(file).object();
            sale.remove(QStringLiteral("created_at"));
            return sale;
        };
        QCOMPARE(withoutTime(CashierTabFixture::readPending(1)), withoutTime(pendingBefore));
        QVERIFY(m_fx->printer()->lpJobs().isEmpty());
        QVERIFY(!tab->isCartLocked());
    }

    // Covers the case in which the tab and the server disagree about a sale. Sending it again
    // under the same number lets the server recognise it, so two requests leave one stored sale; a
    // new number would have recorded it twice.
    void recordedSaleWithALostReplyIsResentUnderTheSameNumber()
    {
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 20000);
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        const QString number = tab->posReference();
        // Recorded, but the reply breaks off half way: the tab never learns of it.
        ScriptedReply lost;
        lost.runRoute = true;
        lost.truncateBody = true;
        // Only the first attempt is broken. The second F2 gets an ordinary answer without the
        // script having to be removed.
        lost.times = 1;
        m_fx->server().script(QStringLiteral("POST"), kSolds, lost);

        ModalResponder responder;
        // Two answers are queued at once: one for the failure box of the first F2, one for the
        // success box of the second.
        responder.pressStandard(QMessageBox::Ok).pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QCOMPARE(responder.shown().at(0).title, QStringLiteral("Payment Failed"));
        QCOMPARE(m_fx->storedSales(number), 1); // recorded, though the tab never heard it
        // The number must outlive the failure, since the resend depends on it.
        QCOMPARE(tab->posReference(), number);
        m_fx->pressF2(tab);
        QCOMPARE(responder.shown().at(1).title, QStringLiteral("Success"));
        const auto posts = m_fx->server().requestsTo(QStringLiteral("POST"), kSolds);
        QCOMPARE(posts.size(), 2);
        for (const auto &post : posts)
            QCOMPARE(MiddlewareFixture::bodyOf(post).value(QStringLiteral("number")).toString(), number);
        QCOMPARE(m_fx->storedSales(number), 1);
        // Drawer and receipt, once. The failed attempt printed nothing, and the resend is treated
        // as an ordinary completed sale.
        QCOMPARE(m_fx->printer()->lpJobs().size(), 2);
    }

    // While a sale is on its way the tab still handles events, so key presses do arrive. Each of
    // them must be ignored: a second sale, a search or a copy begun now would mix with the one in
    // progress.
    void keysDuringADelayedSubmissionStartNothing()
    {
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 20000);
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        ScriptedReply slow;
        slow.runRoute = true;
        slow.delayMs = 600;
        m_fx->server().script(QStringLiteral("POST"), kSolds, slow);

        bool pressedWhileWaiting = false;
        // 200 ms falls well inside the delay of 600 ms, so the keys arrive after the request went
        // out and before its reply. The timer fires inside the outer F2 call.
        QTimer::singleShot(200, tab, [&] {
            // Recorded before any key is pressed, and checked later, so the test cannot pass
            // merely because the payment had already ended.
            pressedWhileWaiting = tab->isPaymentRunning();
            m_fx->pressF2(tab);
            QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_Return);
            m_fx->button(QStringLiteral("paymentBtn"))->click();
            QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_P, Qt::ControlModifier); // no copy now
            QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F2, Qt::ShiftModifier);
        });
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QVERIFY(pressedWhileWaiting);
        QCOMPARE(m_fx->server().requestsTo(QStringLiteral("POST"), kSolds).size(), 1);
        // Neither the second F2 nor the click on the payment button may have opened another
        // dialog; the 1 comes from the first key press.
        QCOMPARE(dialogs->payments, 1);
        QCOMPARE(dialogs->searches, 0); // the bare Enter opened no search
        QCOMPARE(responder.shown().size(), 1);
        QCOMPARE(responder.last().title, QStringLiteral("Success"));
        QCOMPARE(m_fx->printer()->lpJobs().size(), 2); // drawer and receipt, no copy
    }

    // Once a card has been charged, a failed sale cannot be treated like a cash refusal: changing
    // or dropping the cart would lose the customer's money. The cart is locked, the payment is
    // written to the pending file, and F2 sends the same sale again.
    void approvedCardSaleIsKeptLockedAndResent()
    {
        FakeTerminalPaymentService edc;
        std::shared_ptr<FakeCashierDialogs> dialogs;
        CashierWidget *tab = openTabPayingOnTerminal(edc, dialogs);
        const QString number = tab->posReference();
        // Refuses a single sale, so the later F2 reaches the normal route without any further
        // setup.
        refuseNextSale();

        LogCapture log;
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QCOMPARE(responder.last().title, QStringLiteral("Payment Failed"));
        QVERIFY(tab->isCartLocked());
        // The log keeps the two references by which the payment can be found on the terminal, even
        // if the pending file were lost.
        QVERIFY(log.contains(QStringLiteral("approval code APR123, RRN RRN000111222")));
        QVERIFY(!log.contains(QStringLiteral("4111111111111111")));
        // Card data must be masked before the sale leaves the tab, and that also holds for a
        // request that is refused.
        QVERIFY(!m_fx->server().requestsTo(QStringLiteral("POST"), kSolds).first().body.contains("4111111111111111"));

        // The kept payment is in the pending file: masked card, no terminal frames.
        const QJsonObject stored = QJsonDocument::fromJson(CashierTabFixture::readPending(1)).object();
        const QJsonObject held = stored.value(QStringLiteral("held_sale")).toObject();
        QCOMPARE(held.value(QStringLiteral("number")).toString(), number);
        const QJsonObject line = held.value(QStringLiteral("payment_lines")).toArray().first().toObject();
        QCOMPARE(line.value(QStringLiteral("approval_code")).toString(), QStringLiteral("APR123"));
        // The first six and the last four digits stay readable, which is enough to match a card
        // slip without storing the number.
        QCOMPARE(line.value(QStringLiteral("card_number")).toString(), QStringLiteral("411111******1111"));
        // The key is also passed as the failure message, so a failed run names the field that was
        // written.
        for (const char *key : {"edc_raw_request", "edc_raw_response", "edc_wire_request", "edc_wire_response"})
            QVERIFY2(!line.contains(QLatin1String(key)), key);
        QVERIFY(!CashierTabFixture::readPending(1).contains("4111111111111111"));

        // Scans are refused while locked.
        responder.pressStandard(QMessageBox::Ok);
        m_fx->scan(QStringLiteral("ZT-TEH-01"));
        QCOMPARE(responder.last().title, QStringLiteral("Transaksi Terkunci"));
        QCOMPARE(m_fx->gridBarcodes(), QStringList{QStringLiteral("ZT-KOPI-01")});

        // F2 resends the same sale without a dialog or a terminal request.
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QCOMPARE(responder.last().title, QStringLiteral("Success"));
        QCOMPARE(dialogs->payments, 1);
        QCOMPARE(edc.requests().size(), 1);
        const auto posts = m_fx->server().requestsTo(QStringLiteral("POST"), kSolds);
        QCOMPARE(posts.size(), 2);
        // The resend must carry the very payment that was approved. Comparing the complete lists
        // also catches a lost reference or a changed amount.
        QCOMPARE(MiddlewareFixture::bodyOf(posts.at(0)).value(QStringLiteral("payment_lines")),
                 MiddlewareFixture::bodyOf(posts.at(1)).value(QStringLiteral("payment_lines")));
        QCOMPARE(m_fx->storedSales(number), 1);
        // The lock and the file end together with the recorded sale. If either stayed, the next
        // customer would meet a blocked tab or the sale would be offered again.
        QVERIFY(!tab->isCartLocked());
        QVERIFY(!QFile::exists(CashierTabFixture::pendingPath(1)));
        tab->setTerminalService(nullptr);
    }

    // Looks at the pending file in the middle of the request. The approved payment has to be on
    // disk before the server answers, because a crash during the wait would otherwise leave a
    // charged card without a trace.
    void approvedPaymentIsOnDiskWhileItsSaleWaits()
    {
        FakeTerminalPaymentService edc;
        std::shared_ptr<FakeCashierDialogs> dialogs;
        CashierWidget *tab = openTabPayingOnTerminal(edc, dialogs);
        ScriptedReply slow;
        slow.runRoute = true;
        slow.delayMs = 500;
        m_fx->server().script(QStringLiteral("POST"), kSolds, slow);
        QJsonObject heldWhileWaiting;
        // Runs at 150 ms of a 500 ms delay, hence while the request is open. The file is only read
        // here and checked later, as it is gone once the sale has succeeded.
        QTimer::singleShot(150, tab, [&] {
            // What a kill -9 now would leave for the next start.
            heldWhileWaiting = QJsonDocument::fromJson(CashierTabFixture::readPending(1))
                                   .object()
                                   .value(QStringLiteral("held_sale"))
                                   .toObject();
        });
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QCOMPARE(responder.last().title, QStringLiteral("Success"));
        // The number written during the wait is compared with the sale the server stored last:
        // both must name the same sale for a resend after a crash to be recognised.
        QCOMPARE(heldWhileWaiting.value(QStringLiteral("number")).toString(),
                 m_fx->server().store().value(QStringLiteral("solds")).toArray().last().toObject().value(
                     QStringLiteral("number")).toString());
        QCOMPARE(heldWhileWaiting.value(QStringLiteral("payment_lines")).toArray().first().toObject().value(
                     QStringLiteral("approval_code")).toString(),
                 QStringLiteral("APR123"));
        QVERIFY(!QFile::exists(CashierTabFixture::pendingPath(1)));
        QVERIFY(!tab->isCartLocked());
        tab->setTerminalService(nullptr);
    }

    // Combines a lost reply with a restart. The new tab has only the file to go by, must lock
    // itself, and must resend under the old number, so that the server, which has the sale
    // already, does not store it twice.
    void keptCardSaleSurvivesARestartLocked()
    {
        FakeTerminalPaymentService edc;
        std::shared_ptr<FakeCashierDialogs> dialogs;
        CashierWidget *tab = openTabPayingOnTerminal(edc, dialogs);
        const QString number = tab->posReference();
        ScriptedReply lost;
        lost.truncateBody = true;
        lost.runRoute = true; // recorded, reply lost
        lost.times = 1;
        m_fx->server().script(QStringLiteral("POST"), kSolds, lost);
        {
            ModalResponder responder;
            responder.pressStandard(QMessageBox::Ok);
            m_fx->pressF2(tab);
        }
        QVERIFY(tab->isCartLocked());
        // A snapshot from before the widget is deleted. Comparing it afterwards shows that closing
        // the tab does not tidy away a kept payment.
        const QByteArray file = CashierTabFixture::readPending(1);
        tab->setTerminalService(nullptr);
        delete tab; // as a crash would leave it: the file stays
        QCOMPARE(CashierTabFixture::readPending(1), file);

        // Empties the request log, so the requests inspected below come from the restored tab
        // alone.
        m_fx->server().clearJournal();
        ModalResponder responder;
        // Queued before the widget is created, because the box appears while the new tab starts
        // and would otherwise find no answer.
        responder.pressStandard(QMessageBox::Ok); // the restored lock is announced
        // Tab number 1 again, since the pending file belongs to a tab number; another number would
        // not find it.
        auto *restored = new CashierWidget(nullptr, 1);
        restored->show();
        QCOMPARE(responder.last().title, QStringLiteral("Transaksi Terkunci"));
        QVERIFY(restored->isCartLocked());
        QCOMPARE(restored->posReference(), number);
        QCOMPARE(restored->itemTable()->rowCount(), 1);
        // Exactly as stored: nothing fetched, nothing evaluated.
        for (const auto &entry : m_fx->server().journal())
            QVERIFY2(!entry.path.startsWith(QStringLiteral("/api/v1/items/")), qPrintable(entry.path));

        auto dialogs2 = std::make_shared<FakeCashierDialogs>();
        // These dialogs have no script. The resend must work without them, and their counter would
        // give away any payment dialog that was opened.
        restored->setDialogs(dialogs2);
        responder.pressStandard(QMessageBox::Ok);
        // The key goes straight to the entry field, because the restored widget was created here
        // and not by the fixture.
        QTest::keyClick(restored->itemEntryFields()->codeEdit(), Qt::Key_F2);
        QCOMPARE(responder.last().title, QStringLiteral("Success"));
        QCOMPARE(dialogs2->payments, 0);
        QCOMPARE(m_fx->storedSales(number), 1);
        delete restored;
    }

    // The approval may arrive in either dialog, and both have to save it at once. In the split
    // case the cash row entered earlier must be saved along with it.
    void approvalIsKeptTheMomentItArrives_data()
    {
        QTest::addColumn<bool>("split");
        QTest::newRow("single dialog, card approved, killed before Pay") << false;
        QTest::newRow("split row approved next to a cash row, killed before Pay") << true;
    }
    // What a kill -9 between the terminal's approval and Pay leaves: the
    // approval in the pending file, so the restart locks the sale and resends
    // it instead of charging the card again.
    void approvalIsKeptTheMomentItArrives()
    {
        QFETCH(bool, split);
        FakeTerminalPaymentService edc;
        std::shared_ptr<FakeCashierDialogs> dialogs;
        CashierWidget *tab = openTabPayingOnTerminal(edc, dialogs);
        // Coffee at 12.500 and tea at 10.000 make the 22.500. The split row divides this into
        // 10.000 in cash and 12.500 by card, so the sale is fully paid in both cases.
        m_fx->scan(QStringLiteral("ZT-TEH-01")); // 22.500
        const QString number = tab->posReference();
        auto approval = FakeTerminalPaymentService::approval(QStringLiteral("bni-1"), QStringLiteral("APR123"),
                                                             QStringLiteral("RRN000111222"), split ? 12500 : 22500);
        // The full number is given on purpose, so that the later search of the file can show that
        // it was masked on the way to disk.
        approval.cardNumber = QStringLiteral("4111111111111111");
        QByteArray atApproval; // the pending file once the approval was heard, as a kill -9 then leaves it
        if (split) {
            dialogs->payment = [](PaymentDialog *) { return PaymentDialog::SplitPaymentResult; };
            dialogs->split = [&](MultiPaymentDialog *dialog) {
                auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("methodCombo"));
                combo->setCurrentIndex(combo->findText(QStringLiteral("Tunai")));
                dialog->onAddPaymentMethod();
                dialog->rows().last()->setAmount(10000);
                dialog->onPaymentLineAmountChanged(dialog->rows().last()->uuid(), 10000);
                combo->setCurrentIndex(combo->findText(QStringLiteral("Debit")));
                dialog->onAddPaymentMethod();
                edc.approveLater(approval);
                dialog->rows().last()->triggerEdcPayment();
                // The file may be read only after the row has heard the approval; before that it
                // has no payment to hold.
                QTest::qWaitFor([dialog] { return dialog->rows().last()->isApproved(); });
                atApproval = CashierTabFixture::readPending(1);
                // -1 is neither the 1 of an accepted dialog nor the 0 of a cancelled one.
                return -1; // killed: neither Pay nor Cancel
            };
        } else {
            dialogs->payment = [&](PaymentDialog *dialog) {
                PaymentScripts::selectMethod(dialog, QStringLiteral("Debit"));
                edc.approveLater(approval);
                dialog->onEdcPaymentClicked();
                QTest::qWaitFor([dialog] { return dialog->terminalState() == PaymentDialog::TerminalState::Approved; });
                atApproval = CashierTabFixture::readPending(1);
                return -1; // killed: neither Pay nor Cancel
            };
        }
        m_fx->pressF2(tab);
        QCOMPARE(edc.requests().size(), 1);
        // The terminal is asked for the card's part only: 12.500 beside the cash row, 22.500 when
        // the card pays everything.
        QCOMPARE(edc.requests().first().amount, split ? 12500LL : 22500LL);
        QVERIFY(!atApproval.isEmpty());
        QVERIFY(!atApproval.contains("4111111111111111"));
        QVERIFY(!atApproval.contains("edc_raw_response"));
        tab->setTerminalService(nullptr);
        delete tab;
        // Whatever the tab did to the file after the dialog ended is overwritten, since a killed
        // program would not have come that far.
        QFile file(CashierTabFixture::pendingPath(1));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(atApproval);
        file.close();

        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        auto *restored = new CashierWidget(nullptr, 1);
        // Deletes the restored tab even when a check below fails, as nothing else owns it.
        const auto cleanup = qScopeGuard([restored] { delete restored; });
        restored->show();
        QCOMPARE(responder.last().title, QStringLiteral("Transaksi Terkunci"));
        QVERIFY(restored->isCartLocked());
        QCOMPARE(restored->posReference(), number);
        QCOMPARE(restored->itemTable()->rowCount(), 2);

        auto dialogs2 = std::make_shared<FakeCashierDialogs>();
        restored->setDialogs(dialogs2);
        // The same fake terminal is attached again, so a second charge by the restored tab would
        // raise its request count above 1.
        restored->setTerminalService(&edc);
        responder.pressStandard(QMessageBox::Ok);
        QTest::keyClick(restored->itemEntryFields()->codeEdit(), Qt::Key_F2);
        QCOMPARE(responder.last().title, QStringLiteral("Success"));
        QCOMPARE(dialogs2->payments, 0);
        QCOMPARE(dialogs2->splits, 0); // paid in full: resent as it is
        QCOMPARE(edc.requests().size(), 1); // never charged again
        QCOMPARE(m_fx->storedSales(number), 1);
        const auto posts = m_fx->server().requestsTo(QStringLiteral("POST"), kSolds);
        // The first tab never got as far as sending, so this one request comes from the restored
        // tab.
        QCOMPARE(posts.size(), 1);
        const QVariantList lines = MiddlewareFixture::bodyOf(posts.first()).value(QStringLiteral("payment_lines")).toList();
        QCOMPARE(lines.size(), split ? 2 : 1);
        // The card is the last line in both cases, either alone or after the cash row, so the same
        // checks fit both.
        const QVariantMap card = lines.last().toMap();
        QCOMPARE(card.value(QStringLiteral("approval_code")).toString(), QStringLiteral("APR123"));
        QCOMPARE(card.value(QStringLiteral("amount")).toDouble(), split ? 12500.0 : 22500.0);
        if (split)
            QCOMPARE(lines.first().toMap().value(QStringLiteral("amount")).toDouble(), 10000.0);
        QVERIFY(!restored->isCartLocked());
        restored->setTerminalService(nullptr);
    }

    // A card row approved before the other rows cover the total, then a kill -9: the
    // restart must not resend the short sale (refused, card charged, cart stuck) but let the
    // cashier pay the rest next to the approved row, which is never charged again.
    void shortKeptSplitIsCompletedAfterARestart_data()
    {
        // The second row cancels the completing dialog once before paying. Cancelling must not
        // throw away the approved part, or a charged card would be left without a sale.
        QTest::addColumn<bool>("cancelFirst");
        QTest::newRow("rest paid in cash at once") << false;
        QTest::newRow("dialog cancelled first: still kept and locked, then paid") << true;
    }
    // The card has paid 50.000 of 85.095 when the program dies. The restored sale is therefore not
    // sent but opens the split dialog with the approved row fixed in it, and 35.095 is left to
    // pay.
    void shortKeptSplitIsCompletedAfterARestart()
    {
        QFETCH(bool, cancelFirst);
        TerminalServiceRig rig;
        QVERIFY(rig.start(TerminalSim::Simulator::Bank::Bca));
        MiddlewareFixture::config()->settings()->setValue(QStringLiteral("settings/edc_enabled"), true);
        CashierWidget *tab = m_fx->openTab();
        tab->setTerminalService(rig.service.get());
        m_fx->scan(QStringLiteral("ZT-KADO-01")); // 94.550; 10 % with BCA Debit: 85.095
        loadPrograms(tab);
        // Needed after the restart, when the restored tab and the posted sale must both still use
        // the number given before the crash.
        const QString number = tab->posReference();
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->payment = [](PaymentDialog *) { return PaymentDialog::SplitPaymentResult; };
        QByteArray atApproval; // the pending file once the approval was heard, as a kill -9 then leaves it
        dialogs->split = [&](MultiPaymentDialog *dialog) {
            auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("methodCombo"));
            combo->setCurrentIndex(combo->findText(QStringLiteral("BCA Debit")));
            dialog->onAddPaymentMethod();
            auto *card = dialog->rows().last();
            // Lowers the row to 50.000 before it is sent to the terminal, so that the approval
            // covers only part of the bill.
            card->setAmount(50000);
            dialog->onPaymentLineAmountChanged(card->uuid(), 50000);
            card->triggerEdcPayment();
            // The copy is taken only after a real approval. If none arrives it stays empty, and
            // the check for held_sale below fails.
            if (QTest::qWaitFor([card] { return card->isApproved(); }, 10000))
                atApproval = CashierTabFixture::readPending(1);
            return -1; // killed: neither Pay nor Cancel, the rest never added
        };
        m_fx->pressF2(tab);
        QCOMPARE(rig.sim->chargeCount(), 1);
        // Makes sure that the copy holds a kept payment before the restart is built on it.
        QVERIFY(atApproval.contains("held_sale"));
        tab->setTerminalService(nullptr);
        delete tab;
        CashierTabFixture::writePending(1, atApproval);
        m_fx->server().clearJournal();

        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok); // the restored lock is announced
        auto *restored = new CashierWidget(nullptr, 1);
        // Runs before the rig is destroyed, because it was declared later: the tab first gives up
        // the service and is then deleted.
        const auto cleanup = qScopeGuard([restored] {
            restored->setTerminalService(nullptr);
            delete restored;
        });
        restored->show();
        restored->setTerminalService(rig.service.get());
        // 85.095 less the approved 50.000 is 35.095. The promotion is counted although this tab
        // never chose the method itself, so the lowered bill came back with the file.
        QVERIFY2(responder.last().text.contains(QStringLiteral("F2 untuk membayar sisanya Rp 35.095")),
                 qPrintable(responder.last().text));
        QCOMPARE(restored->itemEntryFields()->codeEdit()->placeholderText(),
                 QStringLiteral("TERKUNCI: F2 bayar sisanya"));
        QVERIFY(restored->isCartLocked());
        QCOMPARE(restored->posReference(), number);
        auto dialogs2 = std::make_shared<FakeCashierDialogs>();
        restored->setDialogs(dialogs2);

        double total = -1;
        double remaining = -1;
        bool fixed = false;
        // The script first tries to undo the approved row in three ways and then pays the rest. It
        // serves both key presses of the row that cancels first.
        dialogs2->split = [&](MultiPaymentDialog *dialog) {
            // If the restored dialog did not start with exactly the approved row, it is cancelled
            // at once. The locals then keep their initial values and the checks fail with a clear
            // cause.
            if (dialog->rows().size() != 1)
                return 0;
            auto *card = dialog->rows().first();
            total = dialog->computeEffectiveTotal();
            remaining = dialog->getRemainingAmount();
            // Neither deleted, nor changed, nor sent to the terminal again.
            responder.pressStandard(QMessageBox::Ok);
            dialog->onPaymentLineDeleteRequested(card->uuid());
            card->setAmount(10000);
            card->triggerEdcPayment();
            // All conditions are joined in one flag: still approved, still one row, still 50.000
            // and not the 10.000 just tried, and the cashier was told why.
            fixed = card->isApproved() && dialog->rows().size() == 1 && card->amount() == 50000
                    && responder.last().title == QStringLiteral("Pembayaran Tersimpan");
            // The count already includes the running dialog, so 1 is the first opening. The second
            // one goes on to the payment.
            if (cancelFirst && dialogs2->splits == 1)
                return 0;
            auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("methodCombo"));
            combo->setCurrentIndex(combo->findText(QStringLiteral("Tunai")));
            // The new cash row takes what is left by itself: 35.095, rounded up for cash to
            // 35.100.
            dialog->onAddPaymentMethod();
            dialog->validateAndAccept();
            return dialog->result();
        };
        if (cancelFirst) {
            QTest::keyClick(restored->itemEntryFields()->codeEdit(), Qt::Key_F2);
            QVERIFY(fixed);
            QVERIFY(restored->isCartLocked());
            // The short sale must not go out when the dialog is cancelled, and the kept line must
            // still be on disk for another attempt.
            QCOMPARE(m_fx->server().requestsTo(QStringLiteral("POST"), kSolds).size(), 0);
            const QJsonObject kept = QJsonDocument::fromJson(CashierTabFixture::readPending(1)).object();
            QCOMPARE(kept.value(QStringLiteral("held_sale")).toObject().value(QStringLiteral("payment_lines")).toArray().size(),
                     1);
            // Cleared so that the second dialog has to prove again that the approved row cannot be
            // changed.
            fixed = false;
        }
        responder.pressStandard(QMessageBox::Ok);
        QTest::keyClick(restored->itemEntryFields()->codeEdit(), Qt::Key_F2);
        QCOMPARE(dialogs2->splits, cancelFirst ? 2 : 1);
        QCOMPARE(dialogs2->payments, 0);
        QVERIFY(fixed);
        QCOMPARE(total, 85095.0);
        QCOMPARE(remaining, 35095.0);
        QCOMPARE(responder.last().title, QStringLiteral("Success"));
        QCOMPARE(rig.sim->chargeCount(), 1); // never charged again
        QCOMPARE(m_fx->storedSales(number), 1);
        const auto posts = m_fx->server().requestsTo(QStringLiteral("POST"), kSolds);
        QCOMPARE(posts.size(), 1);
        const QVariantMap body = MiddlewareFixture::bodyOf(posts.first());
        QCOMPARE(body.value(QStringLiteral("number")).toString(), number);
        QCOMPARE(body.value(QStringLiteral("total")).toDouble(), 85095.0);
        const QVariantList paid = body.value(QStringLiteral("payment_lines")).toList();
        QCOMPARE(paid.size(), 2);
        QCOMPARE(paid.at(0).toMap().value(QStringLiteral("amount")).toDouble(), 50000.0);
        QVERIFY(!paid.at(0).toMap().value(QStringLiteral("rrn")).toString().isEmpty());
        // The line carries the rounded cash amount, while the sale's total remains 85.095; the
        // difference of 5 comes from the rounding alone.
        QCOMPARE(paid.at(1).toMap().value(QStringLiteral("amount")).toDouble(), 35100.0);
        QCOMPARE(paid.at(1).toMap().value(QStringLiteral("is_cash_count")).toBool(), true);
        QVERIFY(!restored->isCartLocked());
        QVERIFY(!QFile::exists(CashierTabFixture::pendingPath(1)));
    }

    // The counterpart to keeping an approval: when the cashier leaves the dialog on purpose, the
    // payment is given up. The cart is free again, and the log says that the charge must be voided
    // on the terminal.
    void approvalLeftInTheDialogIsNoLongerKept()
    {
        FakeTerminalPaymentService edc;
        std::shared_ptr<FakeCashierDialogs> dialogs;
        CashierWidget *tab = openTabPayingOnTerminal(edc, dialogs);
        dialogs->payment = [approve = dialogs->payment](PaymentDialog *dialog) {
            // The approval has to arrive first, so that there is a kept payment in the file which
            // the cancel can then remove.
            approve(dialog);
            return 0; // the cashier confirmed leaving the approval to be voided
        };
        LogCapture log;
        m_fx->pressF2(tab);
        QVERIFY(!tab->isCartLocked());
        // The pending file as such stays, since the cart is still there; only the kept payment has
        // to be gone from it.
        QVERIFY(!CashierTabFixture::readPending(1).contains("held_sale"));
        QVERIFY(log.contains(QStringLiteral("no longer kept - void it on the terminal")));
        tab->setTerminalService(nullptr);
    }

    // An unusable entry must not lock the tab, and it must not be deleted either: the file is
    // compared byte for byte, so whoever looks into the case still finds all of it.
    void unusableKeptSaleIsNotRestoredAndItsFileStays()
    {
        // A kept sale without a terminal approval is no kept payment: nothing is restored or resent.
        const QJsonObject held{{QStringLiteral("items"), QJsonArray{CashierTabFixture::storedLine(
                                                             QStringLiteral("ZT-KOPI-01"), 1, QStringLiteral("Kopi"), 12500)}},
                               {QStringLiteral("payment_lines"), QJsonArray{QJsonObject{{QStringLiteral("amount"), 12500}}}},
                               {QStringLiteral("number"), QStringLiteral("POS-01-999999")},
                               {QStringLiteral("user_id"), 1}, {QStringLiteral("machine_id"), 1},
                               {QStringLiteral("session_id"), 101}, {QStringLiteral("subtotal"), 12500},
                               {QStringLiteral("total"), 12500}, {QStringLiteral("payment"), 12500}};
        const QByteArray file = QJsonDocument(QJsonObject{{QStringLiteral("held_sale"), held},
                                                          {QStringLiteral("pos_reference"), QStringLiteral("POS-01-999999")}})
                                    .toJson();
        // Written before the tab is opened, because the tab reads its pending file as it starts.
        CashierTabFixture::writePending(1, file);
        CashierWidget *tab = m_fx->openTab();
        QVERIFY(!tab->isCartLocked());
        QCOMPARE(tab->itemTable()->rowCount(), 0);
        QCOMPARE(CashierTabFixture::readPending(1), file);
    }

    // Giving up a charged sale takes two steps: somebody has to approve it, and the cashier is
    // then told to void the payment on the terminal. The test goes through a denied and a granted
    // attempt and checks that the references reach the log before they are lost.
    void abandoningAKeptPaymentNeedsApprovalAndIsLogged()
    {
        FakeTerminalPaymentService edc;
        std::shared_ptr<FakeCashierDialogs> dialogs;
        CashierWidget *tab = openTabPayingOnTerminal(edc, dialogs);
        const QString number = tab->posReference();
        ScriptedReply down;
        down.status = 500;
        down.body = R"({"detail":"boom"})";
        m_fx->server().script(QStringLiteral("POST"), kSolds, down);
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QVERIFY(tab->isCartLocked());

        ApprovalRecorder approvals;
        // The first attempt is denied, so the button alone must change nothing.
        approvals.approve = false;
        responder.pressButton(QStringLiteral("Batalkan Transaksi"));
        // Returns true whenever the requested action must not go ahead. It also runs the box in
        // which the cashier can choose to cancel the sale.
        QVERIFY(tab->refuseWhileCartLocked(QStringLiteral("Hapus keranjang")));
        QVERIFY(tab->isCartLocked());

        LogCapture log;
        approvals.approve = true;
        responder.pressButton(QStringLiteral("Batalkan Transaksi"));
        responder.pressStandard(QMessageBox::Ok); // void it on the terminal
        // Still true although the cart is now free: the transaction was cancelled instead of the
        // action that had been asked for.
        QVERIFY(tab->refuseWhileCartLocked(QStringLiteral("Hapus keranjang")));
        // Two entries show that approval was asked for each time and that the denied attempt was
        // not remembered as an answer.
        QCOMPARE(approvals.reasons, (QStringList{"Cancel current transaction", "Cancel current transaction"}));
        QCOMPARE(responder.last().title, QStringLiteral("Void Pembayaran di EDC"));
        QVERIFY(!tab->isCartLocked());
        QVERIFY(log.contains(QStringLiteral("approval code APR123, RRN RRN000111222, amount 12500")));
        QCOMPARE(tab->itemTable()->rowCount(), 0);
        QVERIFY(!QFile::exists(CashierTabFixture::pendingPath(1)));
        // The sale was never recorded, so once it is given up the log and the terminal hold the
        // only traces of the charge.
        QCOMPARE(m_fx->storedSales(number), 0);
        // The lock is gone, so the same question now lets the action through without a box.
        QVERIFY(!tab->refuseWhileCartLocked(QStringLiteral("Hapus keranjang")));
        tab->setTerminalService(nullptr);
    }

    // Builds one sale that produces each kind of slip and checks the order: drawer, receipt, bonus
    // claim, then one parking slip per vehicle. It also checks that the pending file is deleted
    // before printing begins, so a crash while printing cannot bring a paid sale back.
    void completionPrintsReceiptThenBonusThenParkingSlips()
    {
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 50000);
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        m_fx->scan(QStringLiteral("2*ZT-PARKIR-01"));
        // Added directly to the cart after the scans, as the pair of lines that a promotion would
        // have left there.
        addFreeProduct(tab);
        const QString number = tab->posReference();
        // The recorded sale's pending file is gone before the drawer opens.
        QList<bool> pendingWhenPrinting;
        auto *printer = tab->findChild<Tillora::Services::Print::PrintService *>();
        // Looks for the pending file at each progress signal, that is, during the printing; after
        // F2 returns it would be gone in any case.
        connect(printer, &Tillora::Services::Print::PrintService::printProgress, this,
                [&] { pendingWhenPrinting.append(QFile::exists(CashierTabFixture::pendingPath(1))); });
        QVERIFY(QFile::exists(CashierTabFixture::pendingPath(1)));
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QCOMPARE(responder.last().title, QStringLiteral("Success"));
        // Five signals for five jobs, and the file was missing at each of them, beginning with the
        // drawer.
        QCOMPARE(pendingWhenPrinting, QList<bool>(5, false));

        const auto jobs = m_fx->printer()->lpJobs();
        QCOMPARE(jobs.size(), 5);
        QCOMPARE(jobs.at(0).data, kDrawerKick);
        const QString receipt = EscPosDecoder::decode(jobs.at(1).data).joined();
        QVERIFY(receipt.contains(number));
        // The line that cancels the free item's price is for bookkeeping only. The customer sees
        // the item marked as free and the saving, not a negative product.
        QVERIFY2(!receipt.contains(QStringLiteral("Free Product")), qPrintable(receipt));
        QVERIFY(receipt.contains(QStringLiteral("Teh Kotak Zeta")));
        // The free item once, its price taken off as the customer's saving.
        QVERIFY2(receipt.count(QStringLiteral("[FREE] Teh Kotak Zeta")) == 1, qPrintable(receipt));
        QVERIFY2(receipt.contains(QRegularExpression(QStringLiteral("\\nAnda berHEMAT +\\(4\\.000\\)\\n"))),
                 qPrintable(receipt));
        QVERIFY(EscPosDecoder::decode(jobs.at(2).data).joined().contains(QStringLiteral("KLAIM BONUS PROMOSI")));
        // Two units of parking were scanned, so two slips are due although they make one line in
        // the cart.
        for (int i : {3, 4})
            QVERIFY(EscPosDecoder::decode(jobs.at(i).data).joined().contains(QStringLiteral("Venmira Parkir")));
    }

    // A printer error comes after the sale is recorded, so it must not turn the sale into a
    // failure. The box still says Success and adds how to get the receipt.
    void failedReceiptKeepsTheSaleAndSaysSo()
    {
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 20000);
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        const QString number = tab->posReference();
        // Makes lp end with an error and a message, as a jammed printer would.
        m_fx->printer()->setLp(1, QStringLiteral("printer jammed"));
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QCOMPARE(responder.last().title, QStringLiteral("Success"));
        QVERIFY(responder.last().informativeText.contains(
            QStringLiteral("Struk gagal dicetak. Tekan Ctrl+P untuk cetak ulang.")));
        QCOMPARE(m_fx->storedSales(number), 1);
        // The cart is emptied regardless. If it stayed, the cashier might charge a sale that is
        // already stored.
        QCOMPARE(tab->itemTable()->rowCount(), 0);
    }

    // The server may return fractions of points, while the box shows whole ones: 12.5 becomes 13
    // and 100.4 becomes 100. The reply is scripted, because the test needs exactly these values.
    void pointsLineRoundsHalvesAway()
    {
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 400);
        m_fx->scan(QStringLiteral("ZT-PERMEN-345"));
        ScriptedReply stored;
        stored.status = 201;
        // The reply repeats the number of the tab's current sale, so it looks like the answer to
        // this very request.
        stored.body = QJsonDocument(QJsonObject{{QStringLiteral("id"), 777},
                                                {QStringLiteral("number"), tab->posReference()},
                                                {QStringLiteral("created_at"), QStringLiteral("2026-12-17T03:00:00Z")},
                                                {QStringLiteral("points_earned"), 12.5},
                                                {QStringLiteral("points_balance"), 100.4}})
                          .toJson(QJsonDocument::Compact);
        m_fx->server().script(QStringLiteral("POST"), kSolds, stored);
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        const QString details = responder.last().informativeText;
        QVERIFY2(details.contains(QStringLiteral("Point Member: +13 (Total: 100)")), qPrintable(details));
        QVERIFY(!details.contains(QStringLiteral("Kembalian"))); // 345 counts as 400: paid exactly
    }

    // The sale's member goes with it: its id, and the points it earns on a loyalty card.
    void memberSaleSendsTheMember_data()
    {
        // A card id of 0 marks a member without a card and selects the other branch of the checks.
        QTest::addColumn<int>("memberId");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("cardId");
        QTest::newRow("member with a loyalty card: id and the points earned") << 1 << "Siti Rahmawati" << 1001;
        QTest::newRow("member without a card: the id alone") << 8 << "Lina Marlina" << 0;
    }
    void memberSaleSendsTheMember()
    {
        QFETCH(int, memberId);
        QFETCH(QString, name);
        QFETCH(int, cardId);
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        // Scripts the search dialog, so that F1 returns this member without anything being typed.
        dialogs->customerSearch = CashierTabFixture::takeMember(memberId, name);
        dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 20000);
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F1);
        QCOMPARE(tab->bottomPanel()->customerEdit()->text(), name);
        // Read while the member and the cart are still in the tab, because the finished sale
        // resets both. The posted points must equal what the tab had worked out before the
        // payment.
        const double earned = tab->earnedPoints();
        QVERIFY(earned > 0); // the demo store's loyalty program pays points on every sale

        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QCOMPARE(responder.last().title, QStringLiteral("Success"));
        const auto posts = m_fx->server().requestsTo(QStringLiteral("POST"), kSolds);
        QCOMPARE(posts.size(), 1);
        const QVariantMap body = MiddlewareFixture::bodyOf(posts.first());
        QCOMPARE(body.value(QStringLiteral("customer_id")).toInt(), memberId);
        if (cardId > 0) {
            const QVariantMap points = body.value(QStringLiteral("loyalty_points_earned")).toMap();
            QCOMPARE(points.value(QStringLiteral("loyalty_card_id")).toInt(), cardId);
            QCOMPARE(points.value(QStringLiteral("loyalty_program_id")).toInt(), 1);
            QCOMPARE(points.value(QStringLiteral("points")).toDouble(), earned);
        } else {
            QVERIFY(!body.contains(QStringLiteral("loyalty_points_earned")));
        }
        // The next sale starts without a member.
        QCOMPARE(tab->currentCustomer().id, 0);
        QVERIFY(tab->bottomPanel()->customerEdit()->text().isEmpty());
    }

    // While an approved card payment waits for its sale, the member cannot change.
    void lockedCartRefusesTheMember_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("action");
        QTest::newRow("F1") << "F1" << "Memilih member";
        QTest::newRow("Shift+F1") << "Shift+F1" << "Redeem poin member";
        QTest::newRow("press on the customer field") << "field" << "Memilih member";
        QTest::newRow("Customer button") << "button" << "Memilih member";
    }
    // Locks the cart with an approved but refused card sale and then tries one way in. The attempt
    // must stop at the box: no dialog, no request to the server and no change of member.
    void lockedCartRefusesTheMember()
    {
        QFETCH(QString, way);
        QFETCH(QString, action);
        FakeTerminalPaymentService edc;
        std::shared_ptr<FakeCashierDialogs> dialogs;
        CashierWidget *tab = openTabPayingOnTerminal(edc, dialogs);
        dialogs->customerSearch = CashierTabFixture::takeMember(1, QStringLiteral("Siti Rahmawati"));
        refuseNextSale();
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QVERIFY(tab->isCartLocked());
        // Clears the requests of the failed sale, so that an empty log later means that the
        // attempt itself sent nothing.
        m_fx->server().clearJournal();

        responder.pressStandard(QMessageBox::Ok);
        QLineEdit *field = tab->bottomPanel()->customerEdit();
        if (way == QLatin1String("F1"))
            QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F1);
        else if (way == QLatin1String("Shift+F1"))
            QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F1, Qt::ShiftModifier);
        else if (way == QLatin1String("field"))
            QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        else
            m_fx->button(QStringLiteral("customerBtn"))->click();
        // The first box is the failed payment, the second the refusal. A third would mean that one
        // attempt was answered twice.
        QCOMPARE(responder.shown().size(), 2);
        QCOMPARE(responder.last().title, QStringLiteral("Transaksi Terkunci"));
        QVERIFY2(responder.last().text.contains(action + QStringLiteral(" tidak dapat dilakukan")),
                 qPrintable(responder.last().text));
        QVERIFY(dialogs->customerDialogs.isEmpty());
        QCOMPARE(dialogs->redemptions, 0);
        QVERIFY(m_fx->server().journal().isEmpty());
        QCOMPARE(tab->currentCustomer().id, 0);
        QVERIFY(tab->isCartLocked());
        tab->setTerminalService(nullptr);
    }

    // With no sale in memory or in the profile, Ctrl+P has nothing to print. It must say so and
    // not send an empty job to the printer.
    void reprintBeforeAnySale()
    {
        CashierWidget *tab = m_fx->openTab();
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(responder.last().title, QStringLiteral("No Transaction"));
        QCOMPARE(responder.last().text, QStringLiteral("No previous transaction to reprint."));
        QVERIFY(m_fx->printer()->lpJobs().isEmpty());
    }

    // The last sale is kept in the profile: Ctrl+P after a restart prints its copy. A card
    // number reaches that file masked, and no frame of the terminal exchange does.
    void ctrlPAfterARestartPrintsTheLastSale()
    {
        FakeTerminalPaymentService edc;
        std::shared_ptr<FakeCashierDialogs> dialogs;
        CashierWidget *tab = openTabPayingOnTerminal(edc, dialogs);
        const QString number = tab->posReference();
        // Each print job then carries a copy of this file as it stood when the job ran. That makes
        // the state during printing visible, although the file has changed again by the time F2
        // returns.
        m_fx->printer()->copyAtEachJob = tab->lastSaleFilePath();
        m_fx->printer()->setLp();
        {
            ModalResponder responder;
            responder.pressStandard(QMessageBox::Ok);
            m_fx->pressF2(tab);
            QCOMPARE(responder.last().title, QStringLiteral("Success"));
        }
        const auto printed = m_fx->printer()->lpJobs();
        QCOMPARE(printed.size(), 2);
        // While the receipt printed, the sale was already kept, marked as printing.
        const QJsonObject atPrint = QJsonDocument::fromJson(printed.at(1).fileAtJob).object();
        QCOMPARE(atPrint.value("sold").toObject().value("number").toString(), number);
        QVERIFY(atPrint.value("print_pending").toBool());

        const QString path = tab->lastSaleFilePath();
        // An unreadable file gives empty data, and the search for the masked number below then
        // fails, so a missing file cannot pass unnoticed.
        const QByteArray kept = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        // The mark is taken off once the receipt has printed; otherwise the next start would offer
        // a receipt that the customer already has.
        QVERIFY(!QJsonDocument::fromJson(kept).object().value("print_pending").toBool());
        QVERIFY(!kept.contains("4111111111111111"));
        QVERIFY(kept.contains("411111******1111"));
        for (const char *frame : {"edc_raw_request", "edc_raw_response", "edc_wire_request", "edc_wire_response"})
            QVERIFY2(!kept.contains(frame), frame);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        // Only the permission bits are compared: the owner may read and write, and nobody else has
        // access.
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
        tab->setTerminalService(nullptr);

        // The tab is closed before the memory is cleared, so that the reprint has nothing but the
        // file to work from.
        m_fx->closeTab();
        CashierWidget::forgetLastSaleOfAllTabs(true); // a restart: memory gone, the profile stays
        CashierWidget *restarted = m_fx->openTab();
        ModalResponder noBox; // "No Transaction" would fail the test
        QTest::keyClick(restarted->itemEntryFields()->codeEdit(), Qt::Key_P, Qt::ControlModifier);
        const auto jobs = m_fx->printer()->lpJobs();
        // Two jobs came from the sale, so the reprint added exactly one: no drawer kick and no
        // second set of slips.
        QCOMPARE(jobs.size(), 3); // one copy, no slips
        const QString copy = EscPosDecoder::decode(jobs.last().data).joined();
        QVERIFY2(copy.contains(QStringLiteral("COPY")), qPrintable(copy));
        QVERIFY(copy.contains(number));
        QVERIFY(copy.contains(QStringLiteral("Kopi Tubruk Zeta")));
        QVERIFY(!copy.contains(QStringLiteral("4111111111111111")));
    }

    // A receipt a crash stopped while it printed is offered at the next start, until the
    // cashier's answer is carried out: a crash while the question is open, or while the copy
    // prints, or a copy the printer refused, asks again.
    void unfinishedReceiptIsOfferedAtTheNextStart_data()
    {
        // The number of copies counts the jobs handed to the printer, so the row with the failing
        // printer also has 1. What sets it apart is that the offer comes back at the next start.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("printerFails");
        QTest::newRow("Cetak prints a copy") << "Cetak" << 1 << false;
        QTest::newRow("Nanti prints nothing") << "Nanti" << 0 << false;
        QTest::newRow("Cetak, the printer refuses: asked again") << "Cetak" << 1 << true;
    }
    // Restores the file from the moment the receipt was printing and opens a new tab. The mark may
    // be removed only after the answer has been carried out, so it is checked while the question
    // is open, while the copy prints and at the end.
    void unfinishedReceiptIsOfferedAtTheNextStart()
    {
        QFETCH(QString, answer);
        QFETCH(int, copies);
        QFETCH(bool, printerFails);
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 20000);
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        const QString number = tab->posReference();
        m_fx->printer()->copyAtEachJob = tab->lastSaleFilePath();
        m_fx->printer()->setLp();
        {
            ModalResponder responder;
            responder.pressStandard(QMessageBox::Ok);
            m_fx->pressF2(tab);
        }
        // The file as a kill during the receipt's printing leaves it.
        const QByteArray atPrint = m_fx->printer()->lpJobs().at(1).fileAtJob;
        QVERIFY(QJsonDocument::fromJson(atPrint).object().value("print_pending").toBool());
        const QString path = tab->lastSaleFilePath();
        m_fx->closeTab();
        // Written after the tab is closed, so that nothing can overwrite the crash state before
        // the restart.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(atPrint);
        file.close();
        // Without this the tab could take the last sale from memory, where the receipt counts as
        // printed, and the file would not be put to the test.
        CashierWidget::forgetLastSaleOfAllTabs(true);

        // Reads the file afresh at each call, because the test needs its state at several moments.
        // A file that cannot be opened counts as not pending.
        const auto stillPending = [path] {
            QFile kept(path);
            return kept.open(QIODevice::ReadOnly)
                && QJsonDocument::fromJson(kept.readAll()).object().value("print_pending").toBool();
        };
        if (printerFails)
            m_fx->printer()->setLp(1, QStringLiteral("lp: printer on fire"));
        // The sale itself has printed already, so copies are counted from here.
        const int before = m_fx->printer()->lpJobs().size();
        bool pendingWhileAsked = false;
        {
            ModalResponder responder;
            responder.run([&](QWidget *box) {
                pendingWhileAsked = stillPending(); // a kill now must find the offer again
                ModalResponder::findButton(box, answer)->click();
            });
            // The question appears while the tab opens, which is why the responder was set up
            // beforehand.
            m_fx->openTab();
            QCOMPARE(responder.shown().size(), 1);
            QCOMPARE(responder.last().title, QStringLiteral("Struk Belum Tercetak"));
            QVERIFY(responder.last().text.contains(number));
        }
        QVERIFY(pendingWhileAsked);
        const auto jobs = m_fx->printer()->lpJobs();
        QCOMPARE(jobs.size(), before + copies);
        if (copies > 0) {
            QVERIFY(EscPosDecoder::decode(jobs.last().data).joined().contains(number));
            // Still marked while the copy was being handed to the printer.
            QVERIFY(QJsonDocument::fromJson(jobs.last().fileAtJob).object().value("print_pending").toBool());
        }
        // After a copy that worked, or after "Nanti", the matter is settled; only a refused copy
        // leaves the mark in place.
        QCOMPARE(stillPending(), printerFails);
        if (printerFails) {
            ModalResponder again;
            // "Nanti" also settles it for good although the printer is still failing, since no
            // copy is attempted.
            again.pressButton(QStringLiteral("Nanti"));
            m_fx->openTab();
            QCOMPARE(again.shown().size(), 1);
            QCOMPARE(again.last().title, QStringLiteral("Struk Belum Tercetak"));
            QVERIFY(!stillPending());
        }
        // Answered and carried out: the next start asks nothing (an unexpected box would fail the responder).
        ModalResponder quiet;
        m_fx->openTab();
        QVERIFY(quiet.shown().isEmpty());
    }

    // A sale in an additional tab closes that tab, so its last sale can no longer be reprinted
    // from there. Ctrl+P in the remaining tab must find it, without treating it as that tab's own
    // sale.
    void secondTabSaleClosesItAndIsReprintedFromTheFirst()
    {
        TwoCashierTabs tabs;
        auto &group = tabs.group;
        CashierWidget *first = tabs.first;
        CashierWidget *second = tabs.second;
        tabs.show();
        group.setCurrentIndex(1);
        auto dialogs = m_fx->fakeDialogs(second);
        dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 50000);
        QLineEdit *code = second->itemEntryFields()->codeEdit();
        for (const QString &entry : {QStringLiteral("ZT-KOPI-01"), QStringLiteral("ZT-PARKIR-01")}) {
            code->setText(entry);
            QTest::keyClick(code, Qt::Key_Return);
        }
        addFreeProduct(second);
        const QString number = second->posReference();
        // Turns null when the widget is destroyed, which makes it possible to ask after F2 whether
        // the tab still exists.
        QPointer<CashierWidget> closing(second);
        {
            ModalResponder responder;
            responder.pressStandard(QMessageBox::Ok);
            QTest::keyClick(code, Qt::Key_F2);
            QCOMPARE(responder.last().title, QStringLiteral("Success"));
        }
        QCOMPARE(group.count(), 1);
        // The tab leaves the group at once but is destroyed later by the event loop, so the check
        // keeps trying for a while.
        QTRY_VERIFY(closing.isNull());
        const int before = m_fx->printer()->lpJobs().size();
        QCOMPARE(before, 4); // drawer, receipt, bonus slip, one parking slip

        QTest::keyClick(first->itemEntryFields()->codeEdit(), Qt::Key_P, Qt::ControlModifier);
        const auto jobs = m_fx->printer()->lpJobs();
        QCOMPARE(jobs.size(), before + 1); // one copy, no slips
        const QString copy = EscPosDecoder::decode(jobs.last().data).joined();
        QVERIFY(copy.contains(QStringLiteral("COPY")));
        QVERIFY(copy.contains(number));
        QVERIFY(copy.contains(QStringLiteral("Teh Kotak Zeta")));
        QVERIFY(first->lastSoldData().isEmpty()); // the first tab's own last sale is untouched
    }

    // Eight units qualify for the promotion but the quota covers five. The cashier is asked first;
    // only after agreeing is the quota reserved, and only then may the payment dialog open.
    void quotaShortfallIsAskedAndQuotaReservedBeforeTheDialog()
    {
        CashierWidget *tab = m_fx->openTab();
        // Set before the scan, so the evaluation that follows the scan already uses it.
        tab->setPromotionEvaluator(limitedPromotion(5));
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 20000);
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        const QString number = tab->posReference();

        ModalResponder responder;
        responder.pressButton(QStringLiteral("Batal"));
        m_fx->pressF2(tab);
        const ShownModal question = responder.last();
        QCOMPARE(question.title, QStringLiteral("Kuota Promo Tidak Cukup"));
        QVERIFY(question.text.contains(QStringLiteral("• Flash Sale Kopi Susu Kaleng: hanya 5 dari 8 unit dapat promo "
                                                      "(sisa kuota 5)")));
        // Sorted first, because the order of the buttons in a box depends on the platform's style.
        QStringList buttons = question.buttons;
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"Batal", "Lanjut Bayar"}));
        QCOMPARE(dialogs->payments, 0);
        // Declining must reserve nothing, or units would be blocked for other checkouts by a sale
        // that is not being paid.
        QVERIFY(m_fx->server().requestsTo(QStringLiteral("POST"), kReserve).isEmpty());

        // Two answers for one F2: the question about the quota, then the success box.
        responder.pressButton(QStringLiteral("Lanjut Bayar")).pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        const auto reserves = m_fx->server().requestsTo(QStringLiteral("POST"), kReserve);
        QCOMPARE(reserves.size(), 1);
        const QVariantMap reserve = MiddlewareFixture::bodyOf(reserves.first());
        QCOMPARE(reserve.value(QStringLiteral("program_id")).toInt(), 10);
        // Only the five covered units are reserved, not the eight in question. The sale's number
        // identifies the reservation, which lets the recorded sale use it up.
        QCOMPARE(reserve.value(QStringLiteral("qty")).toDouble(), 5.0);
        QCOMPARE(reserve.value(QStringLiteral("cart_identifier")).toString(), number);
        QCOMPARE(responder.last().title, QStringLiteral("Success"));
        QCOMPARE(reservationsOf(number), 0); // the sale took its reservation
    }

    // The evaluator believes in five units, yet another checkout holds all but three. The
    // reservation then fails and the payment ends there: no dialog, no sale and nothing reserved
    // for this cart.
    void quotaHeldByOtherCartsStopsThePaymentBeforeTheDialog()
    {
        CashierWidget *tab = m_fx->openTab();
        tab->setPromotionEvaluator(limitedPromotion(5));
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 20000);
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        const double left = availableQty(10);
        // Keeps the quantity reserved in the next step above zero. With three or fewer units left,
        // the setup could not create the shortage.
        QVERIFY(left > 3);
        reserveFor(QStringLiteral("KASIR-LAIN-1"), left - 3); // another checkout holds all but 3

        ModalResponder responder;
        responder.pressButton(QStringLiteral("Lanjut Bayar")).pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QCOMPARE(responder.last().title, QStringLiteral("Promo Limit Terlampaui"));
        QVERIFY2(responder.last().text.contains(
                     QStringLiteral("• Flash Sale Kopi Susu Kaleng: sisa 3 unit, transaksi minta 5 unit")),
                 qPrintable(responder.last().text));
        QCOMPARE(dialogs->payments, 0);
        QCOMPARE(reservationsOf(tab->posReference()), 0);
        QVERIFY(m_fx->server().requestsTo(QStringLiteral("POST"), kSolds).isEmpty());
        // Gives the other checkout's units back, so that they are not missing in later tests.
        releaseCart(QStringLiteral("KASIR-LAIN-1"));
    }

    // A sale is known to the server by its number, so nothing is paid without one. F2 asks for the
    // number again before it gives up, and the cart stays ready for a later attempt.
    void paymentWaitsForTheReceiptNumber()
    {
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 20000);
        m_fx->scriptJson(QStringLiteral("POST"), kNextNumber, QByteArray());
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        QCOMPARE(m_fx->saleNumber(), QStringLiteral("Error"));
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QCOMPARE(responder.last().title, QStringLiteral("Nomor Struk Belum Ada"));
        QCOMPARE(dialogs->payments, 0);
        // One request came from the scan and one from F2, so the key press tries again and does
        // not rely on the earlier failure.
        QCOMPARE(m_fx->server().requestsTo(QStringLiteral("POST"), kNextNumber).size(), 2);
        QVERIFY(m_fx->server().requestsTo(QStringLiteral("POST"), kSolds).isEmpty());

        // Once the number comes, the sale is paid under it.
        m_fx->server().clearScripts();
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QCOMPARE(responder.last().title, QStringLiteral("Success"));
        const auto posts = m_fx->server().requestsTo(QStringLiteral("POST"), kSolds);
        QCOMPARE(posts.size(), 1);
        QVERIFY(MiddlewareFixture::bodyOf(posts.first()).value(QStringLiteral("number")).toString().startsWith(
            QStringLiteral("POS")));
    }

    // As long as the tax is unknown, the tax part of each line would be a guess, so the payment
    // stops before the dialog.
    void paymentWaitsForTheTax()
    {
        // Scripted before the tab is opened, because the tax is fetched at that point.
        m_fx->scriptJson(QStringLiteral("GET"), QStringLiteral("/api/v1/taxes"), QByteArray());
        CashierWidget *tab = m_fx->openTab();
        QVERIFY(!tab->isTaxKnown());
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 20000);
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        m_fx->pressF2(tab);
        QCOMPARE(responder.last().title, QStringLiteral("Pajak Belum Dimuat"));
        QCOMPARE(dialogs->payments, 0);
        QVERIFY(m_fx->server().requestsTo(QStringLiteral("POST"), kSolds).isEmpty());
    }

private:
    // The base path of the reservations: posted to directly, and extended by the cart's name when
    // a cart is released.
    static inline const QString kReserve = QStringLiteral("/api/v1/promotions/reserve");

    // The tag is what makes this item a parking item: each unit sold brings a parking slip after
    // the receipt.
    static QJsonObject parkingItem()
    {
        QJsonObject item = CashierTabFixture::item(9403, QStringLiteral("ZT-PARKIR-01"), QStringLiteral("Parkir Motor"),
                                                   2000, false);
        item.insert(QStringLiteral("product_tag_names"), QJsonArray{QStringLiteral("Parkir")});
        return item;
    }

    // A tab with "Debit" served by a BNI terminal that approves the payment (Rp 12.500 of coffee in the cart).
    CashierWidget *openTabPayingOnTerminal(FakeTerminalPaymentService &edc, std::shared_ptr<FakeCashierDialogs> &dialogs)
    {
        CashierWidget *tab = m_fx->openTab();
        edc.addProfile(QStringLiteral("bni-1"), QStringLiteral("BNI"));
        edc.routeMethod(QStringLiteral("Debit"), QStringLiteral("bni-1"));
        tab->setTerminalService(&edc);
        // Comes after the tab is opened, since opening loads the server's methods and this list,
        // which includes "Debit", has to replace them.
        tab->onPaymentMethodsLoaded(PaymentScripts::methodsWithDebit());
        dialogs = m_fx->fakeDialogs(tab);
        dialogs->payment = PaymentScripts::approveOnTerminal(&edc, QStringLiteral("Debit"), 12500);
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        return tab;
    }

    // A second payment-method promotion: 5 % for "QRIS BCA" (method 4).
    void addQrisPromotion()
    {
        QJsonObject program = m_fx->middleware.record(QStringLiteral("loyalty_programs"), QStringLiteral("id"), 9);
        program.insert(QStringLiteral("id"), 9901);
        program.insert(QStringLiteral("name"), QStringLiteral("Diskon QRIS BCA 5%"));
        // JSON objects are copied on reading, so changes to the rule and the reward take effect
        // only once both are put back into the program further down.
        QJsonObject rule = program.value(QStringLiteral("rules")).toArray().first().toObject();
        rule.insert(QStringLiteral("id"), 99011);
        rule.insert(QStringLiteral("program_id"), 9901);
        rule.insert(QStringLiteral("payment_method_ids"), QJsonArray{4});
        QJsonObject reward = program.value(QStringLiteral("rewards")).toArray().first().toObject();
        reward.insert(QStringLiteral("id"), 99012);
        reward.insert(QStringLiteral("program_id"), 9901);
        reward.insert(QStringLiteral("discount"), 5.0);
        program.insert(QStringLiteral("rules"), QJsonArray{rule});
        program.insert(QStringLiteral("rewards"), QJsonArray{reward});
        m_fx->middleware.addRecords(QStringLiteral("loyalty_programs"), {program});
    }
    // Takes the program out of the shared store again; called from a scope guard, so it also runs
    // after a failed check.
    void removeQrisPromotion()
    {
        QJsonArray programs = m_fx->server().store().value(QStringLiteral("loyalty_programs")).toArray();
        // Goes from the end to the start, because removing an entry shifts the ones behind it and
        // a forward loop would skip its neighbour.
        for (int i = programs.size() - 1; i >= 0; --i) {
            if (programs.at(i).toObject().value(QStringLiteral("id")).toInt() == 9901)
                programs.removeAt(i);
        }
        // The array was a copy, so the shortened one has to be stored back.
        m_fx->server().store().insert(QStringLiteral("loyalty_programs"), programs);
    }

    // The middleware refuses the next sale once (503, nothing recorded).
    void refuseNextSale()
    {
        ScriptedReply down;
        down.status = 503;
        down.body = R"({"detail":"maintenance"})";
        down.times = 1;
        m_fx->server().script(QStringLiteral("POST"), kSolds, down);
    }


    // Counts in the server's own data, so that a reservation left behind is found even if the tab
    // believes it was released.
    int reservationsOf(const QString &cart)
    {
        int count = 0;
        for (const QJsonValue &r : m_fx->server().store().value(QStringLiteral("promotion_reservations")).toArray())
            count += r.toObject().value(QStringLiteral("cart_identifier")).toString() == cart ? 1 : 0;
        return count;
    }

    // Asks over HTTP like a real checkout, so the result already takes off what other carts have
    // reserved. A missing value reads as 0, which the calling test rejects.
    double availableQty(int programId)
    {
        const auto reply = m_fx->middleware.http.get(
            m_fx->server().url() + QStringLiteral("/api/v1/promotions/available-qty/%1").arg(programId),
            {QStringLiteral("Authorization: Bearer ") + m_fx->middleware.token});
        return reply.data.value(QStringLiteral("effective_remaining_qty")).toDouble();
    }

    // Plays a second checkout by reserving units of program 10 under another cart name, without
    // opening a tab for it.
    void reserveFor(const QString &cart, double qty)
    {
        const auto reply = m_fx->middleware.http.post(
            m_fx->server().url() + kReserve,
            QJsonDocument(QJsonObject{{QStringLiteral("program_id"), 10},
                                      {QStringLiteral("reward_id"), 0},
                                      {QStringLiteral("session_id"), CashierTabFixture::kSessionId},
                                      {QStringLiteral("machine_id"), CashierTabFixture::kMachineId},
                                      {QStringLiteral("qty"), qty},
                                      {QStringLiteral("cart_identifier"), cart}})
                .toJson(QJsonDocument::Compact),
            {QStringLiteral("Authorization: Bearer ") + m_fx->middleware.token,
             QStringLiteral("Content-Type: application/json")});
        // A failed check marks the test as failed but returns only from this helper; the calling
        // test goes on.
        QVERIFY2(reply.data.value(QStringLiteral("success")).toBool(), qPrintable(reply.message));
    }

    // Frees all that was reserved under the cart's name, so the quantity does not have to be
    // repeated.
    void releaseCart(const QString &cart)
    {
        m_fx->middleware.http.deleteResource(m_fx->server().url() + kReserve + QStringLiteral("/cart/") + cart,
                                             {QStringLiteral("Authorization: Bearer ") + m_fx->middleware.token});
    }

    // Replaces the promotion engine with a fixed answer that ignores the cart. With 8 units
    // qualifying and, for example, 5 effective, the tab sees a shortfall of 3 whatever has been
    // scanned.
    static CashierWidget::PromotionEvaluator limitedPromotion(double effective)
    {
        return [effective](const QVariantList &, double, int) {
            const QVariantMap reward{{QStringLiteral("is_reward_line"), true},
                                     {QStringLiteral("reward_id"), 31},
                                     {QStringLiteral("discount_line_product_id"), 910},
                                     {QStringLiteral("discount_amount"), 1000.0},
                                     {QStringLiteral("price_unit"), -1000.0},
                                     {QStringLiteral("qty"), 1.0},
                                     {QStringLiteral("reward_identifier_code"), QStringLiteral("REWARD_10_31")},
                                     {QStringLiteral("is_order_based"), true}};
            // Program 10 also exists on the server with a limit of its own, so the reservations
            // made for this invented answer are real ones.
            const QVariantMap promo{{QStringLiteral("program_id"), 10},
                                    {QStringLiteral("program_name"), QStringLiteral("Flash Sale Kopi Susu Kaleng")},
                                    {QStringLiteral("limit_quantity"), true},
                                    {QStringLiteral("qualifying_qty"), 8.0},
                                    {QStringLiteral("effective_qty"), effective},
                                    {QStringLiteral("remaining_qty"), effective},
                                    {QStringLiteral("reward_type"), QStringLiteral("discount")},
                                    {QStringLiteral("reward_line"), reward}};
            return QVariantMap{{QStringLiteral("applicable_promotions"), QVariantList{promo}},
                               {QStringLiteral("total_discount"), 1000.0},
                               {QStringLiteral("earned_points"), 0.0}};
        };
    }

    // Returns the barcodes of the lines that a payment method has added. Voucher lines and
    // ordinary rewards lack the flag and are not counted.
    static QStringList paymentPromoLines(CashierWidget *tab)
    {
        QStringList lines;
        for (const QVariant &line : tab->getCartItems()) {
            if (line.toMap().value(QStringLiteral("is_payment_promo")).toBool())
                lines.append(line.toMap().value(QStringLiteral("barcode")).toString());
        }
        return lines;
    }

    // Adds the line as if the voucher had been redeemed already. The code in it is the one the tab
    // has to send when it releases the voucher.
    static void addVoucherLine(CashierWidget *tab)
    {
        tab->cartService()->addRewardItem(QVariantMap{{QStringLiteral("barcode"), QStringLiteral("VOUCHER_GIFT50_1")},
                                                      {QStringLiteral("name"), QStringLiteral("Voucher GIFT50")},
                                                      {QStringLiteral("price"), -1000.0},
                                                      {QStringLiteral("coupon_id"), 5},
                                                      {QStringLiteral("voucher_code"), QStringLiteral("GIFT50")}});
    }

    // The promotion engine holds the programs for the cart once it has evaluated it.
    static void loadPrograms(CashierWidget *tab)
    {
        tab->promotionCache()->evaluatePromotions(tab->getCartItems(), tab->cartService()->calculateSubtotal(), 0);
        QVERIFY(!tab->promotionCache()->getPaymentMethodPromotions(2).isEmpty());
    }

    // A free product as the promotion step adds it: the product line and its "Free Product" discount line.
    static void addFreeProduct(CashierWidget *tab)
    {
        auto *cart = tab->cartService();
        cart->addItem(QVariantMap{{QStringLiteral("barcode"), QStringLiteral("REWARD_PRODUCT_13")},
                                  {QStringLiteral("name"), QStringLiteral("Teh Kotak Zeta")},
                                  {QStringLiteral("sell_price"), 4000.0},
                                  {QStringLiteral("id"), 13},
                                  {QStringLiteral("reward_type"), QStringLiteral("product")},
                                  {QStringLiteral("is_reward_line"), true},
                                  {QStringLiteral("reward_identifier_code"), QStringLiteral("REWARD_7_70_PRODUCT")}},
                      1.0, QString());
        cart->addItem(QVariantMap{{QStringLiteral("barcode"), QStringLiteral("PRODUCT_DISCOUNT_13")},
                                  {QStringLiteral("name"), QStringLiteral("Free Product - Teh Kotak Zeta")},
                                  {QStringLiteral("sell_price"), -4000.0},
                                  {QStringLiteral("id"), 13},
                                  {QStringLiteral("reward_type"), QStringLiteral("product_discount")},
                                  {QStringLiteral("is_reward_line"), true},
                                  {QStringLiteral("reward_identifier_code"), QStringLiteral("REWARD_7_70_DISCOUNT")}},
                      1.0, QString());
    }

    // Created in initTestCase() and released in cleanupTestCase(). It holds the middleware, the
    // printer and the open tab, and is therefore valid in each test and in the helpers that use
    // it.
    std::unique_ptr<CashierTabFixture> m_fx;
};

// Supplies main() with an application object and an event loop, which the widgets, timers and
// nested waits of these tests need.
QTEST_MAIN(TestCashierPayment)
#include "tst_cashierpayment.moc"
