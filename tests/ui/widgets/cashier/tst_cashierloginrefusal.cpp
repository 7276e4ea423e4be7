// A middleware that no longer takes the tab's login (it restarted, or the
// login expired) answers every call with 401. Whatever call of the tab met it,
// the cashier sees the one "Login Kedaluwarsa" box with the way out (Ctrl+L),
// never the call's own reading of the refusal ("no quota left", "voucher
// refused", "Search failed: Could not validate credentials"). A scan the
// refusal kept out of the cart is named and comes back into CODE after the
// new login.
#include "support/cashiertabfixture.h"

#include <QtTest>

using namespace Tillora::Test;
using Tillora::DevMiddleware::ScriptedReply;
using Tillora::UI::Widgets::CashierWidget;
using Tillora::UI::Widgets::CustomerDialog;

namespace {

const QString kCoffeeCan = QStringLiteral("8991074100777"); // the demo's flash-sale product, limited quota

ScriptedReply loginRefused(int times = -1)
{
    ScriptedReply reply;
    reply.status = 401;
    reply.body = R"({"detail":"Could not validate credentials"})";
    reply.times = times;
    return reply;
}

} // namespace

class TestCashierLoginRefusal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_fx = std::make_unique<CashierTabFixture>(); }
    void cleanupTestCase() { m_fx.reset(); }
    void init() { m_fx->startTest(); }
    void cleanup() { m_fx->closeTab(); }

    void refusedCallShowsTheOneLoginBox_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("promotion quota reservation at F2") << "promotion";
        QTest::newRow("voucher reservation at Ctrl+G") << "voucher";
        QTest::newRow("member search at F1") << "member";
        QTest::newRow("receipt number at the first scan") << "number at scan";
        QTest::newRow("receipt number at F2") << "number at F2";
        QTest::newRow("store's tax asked again at F2") << "tax";
    }
    void refusedCallShowsTheOneLoginBox()
    {
        QFETCH(QString, call);
        if (call == "tax") // refused from the start: the tab does not know the tax, F2 asks again
            m_fx->server().script(QStringLiteral("GET"), QStringLiteral("/api/v1/taxes"), loginRefused());
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 50000);
        QLineEdit *code = tab->itemEntryFields()->codeEdit();
        auto &server = m_fx->server();

        // The sale as far as the call; the middleware still takes the login until then.
        if (call == "promotion") {
            m_fx->scan(kCoffeeCan);
            server.script(QStringLiteral("POST"), QStringLiteral("/api/v1/promotions/reserve"), loginRefused());
        } else if (call == "voucher") {
            m_fx->scan(QStringLiteral("ZT-KOPI-01"));
            dialogs->voucherCodes = {QStringLiteral("VCH-LOGIN-01")};
            server.script(QStringLiteral("POST"), QStringLiteral("/api/v1/vouchers/reserve"), loginRefused());
        } else if (call == "member") {
            m_fx->scan(QStringLiteral("ZT-KOPI-01"));
            server.script(QStringLiteral("GET"), QStringLiteral("/api/v1/members/search"), loginRefused());
        } else if (call == "tax") {
            m_fx->scan(QStringLiteral("ZT-KOPI-01"));
            QVERIFY(!tab->isTaxKnown());
        } else if (call == "number at scan") {
            server.script(QStringLiteral("POST"), QStringLiteral("/api/v1/receipts/next-number"), loginRefused());
        } else if (call == "number at F2") {
            ScriptedReply busy;
            busy.status = 503;
            busy.body = R"({"detail":"sequence locked"})";
            busy.times = 1;
            server.script(QStringLiteral("POST"), QStringLiteral("/api/v1/receipts/next-number"), busy);
            m_fx->scan(QStringLiteral("ZT-KOPI-01"));
            QCOMPARE(m_fx->saleNumber(), QStringLiteral("Error"));
            server.script(QStringLiteral("POST"), QStringLiteral("/api/v1/receipts/next-number"), loginRefused());
        }

        QString memberStatus;
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok); // any further box is unexpected and fails the test
        if (call == "promotion" || call == "number at F2" || call == "tax") {
            QTest::keyClick(code, Qt::Key_F2);
        } else if (call == "voucher") {
            QTest::keyClick(code, Qt::Key_G, Qt::ControlModifier);
        } else if (call == "member") {
            dialogs->customerSearch = [&memberStatus](CustomerDialog *search) {
                auto *keyword = search->findChild<QLineEdit *>(QStringLiteral("keywordInput"));
                keyword->setText(QStringLiteral("Bud"));
                keyword->setText(QStringLiteral("Budi")); // every keystroke from 3 characters searches
                memberStatus = search->findChild<QLabel *>(QStringLiteral("statusLabel"))->text();
                return Tillora::Models::Customer();
            };
            QTest::keyClick(code, Qt::Key_F1);
        } else if (call == "number at scan") {
            m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        }

        QCOMPARE(responder.shown().size(), 1);
        const ShownModal shown = responder.last();
        QCOMPARE(shown.title, QStringLiteral("Login Kedaluwarsa"));
        QVERIFY2(shown.text.contains(QStringLiteral("Ctrl+L")) && !shown.text.contains(QStringLiteral("Could not validate")),
                 qPrintable(shown.text));
        QCOMPARE(dialogs->payments, 0);
        if (call == "promotion")
            QCOMPARE(server.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/promotions/reserve")).size(), 1);
        if (call == "member")
            QCOMPARE(memberStatus, QStringLiteral("Login Kedaluwarsa"));
        if (call == "voucher")
            QVERIFY(tab->trackedVoucherCodes().isEmpty());
        if (call == "number at scan") {
            QCOMPARE(m_fx->gridBarcodes(), QStringList{QStringLiteral("ZT-KOPI-01")}); // the item is in all the same
            QCOMPARE(m_fx->saleNumber(), QStringLiteral("Error"));
        }
    }

    // Ctrl+L closes the tabs and the new login builds them again; the scan the refused
    // login kept out is named in the box and is back in CODE, selected, for Enter.
    void scanMetByRefusedLoginComesBackAfterTheLogin_data()
    {
        QTest::addColumn<int>("tabId");
        QTest::addColumn<bool>("withLines");
        QTest::addColumn<int>("rebuiltId"); // the tab the new login builds
        QTest::newRow("first scan of the first tab") << 0 << false << 0;
        QTest::newRow("a tab with lines comes back by its id") << 1 << true << 1;
        QTest::newRow("an empty second tab does not come back: the first takes the code") << 2 << false << 0;
    }
    void scanMetByRefusedLoginComesBackAfterTheLogin()
    {
        QFETCH(int, tabId);
        QFETCH(bool, withLines);
        QFETCH(int, rebuiltId);
        CashierWidget *tab = m_fx->openTab(tabId);
        if (withLines)
            m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        m_fx->server().script(QStringLiteral("GET"), QStringLiteral("/api/v1/items/ZT-TEH-01/cashier"), loginRefused());
        {
            ModalResponder responder;
            responder.pressStandard(QMessageBox::Ok);
            m_fx->scan(QStringLiteral("3*ZT-TEH-01"));
            QCOMPARE(responder.shown().size(), 1);
            QCOMPARE(responder.last().title, QStringLiteral("Login Kedaluwarsa"));
            QVERIFY2(responder.last().text.contains(QStringLiteral("Barang ZT-TEH-01 belum ditambahkan")),
                     qPrintable(responder.last().text));
        }
        QCOMPARE(tab->itemEntryFields()->codeEdit()->text(), QStringLiteral("3*ZT-TEH-01"));

        // Logout and the new login.
        m_fx->closeTab();
        m_fx->server().clearScripts();
        tab = m_fx->openTab(rebuiltId);
        QLineEdit *code = tab->itemEntryFields()->codeEdit();
        QCOMPARE(code->text(), QStringLiteral("3*ZT-TEH-01"));
        QCOMPARE(code->selectedText(), QStringLiteral("3*ZT-TEH-01"));
        QTest::keyClick(code, Qt::Key_Return);
        tab->flushPendingTransaction();
        QCOMPARE(m_fx->gridBarcodes(), QStringList{QStringLiteral("ZT-TEH-01")});
        QCOMPARE(tab->itemTable()->getItemQty(0), 3.0);

        // Once taken, it is offered no more.
        m_fx->closeTab();
        QVERIFY(m_fx->openTab(rebuiltId)->itemEntryFields()->codeEdit()->text().isEmpty());
    }

    // A code the cashier scanned after the box replaces the one waiting: only a scan
    // that the refusal kept out waits for the login.
    void laterScanReplacesTheWaitingCode()
    {
        CashierWidget *tab = m_fx->openTab(0);
        m_fx->server().script(QStringLiteral("GET"), QStringLiteral("/api/v1/items/ZT-TEH-01/cashier"), loginRefused(1));
        {
            ModalResponder responder;
            responder.pressStandard(QMessageBox::Ok);
            m_fx->scan(QStringLiteral("ZT-TEH-01"));
        }
        QCOMPARE(tab->itemEntryFields()->codeEdit()->text(), QStringLiteral("ZT-TEH-01"));
        m_fx->scan(QStringLiteral("ZT-GULA-01")); // the middleware takes the login again
        QCOMPARE(m_fx->gridBarcodes(), QStringList{QStringLiteral("ZT-GULA-01")});
        m_fx->closeTab();
        QVERIFY(m_fx->openTab(0)->itemEntryFields()->codeEdit()->text().isEmpty());
    }

private:
    std::unique_ptr<CashierTabFixture> m_fx;
};

QTEST_MAIN(TestCashierLoginRefusal)
#include "tst_cashierloginrefusal.moc"
