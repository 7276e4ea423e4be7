// The member of a sale in a cashier tab against the development middleware:
// the search (scripted), the member's detail, its id in the promotion
// evaluation, point redemption and the customer field.

#include "support/cashiertabfixture.h"

#include <QJsonArray>
#include <QSpinBox>
#include <QtTest>

using namespace Tillora::Test;
using Tillora::DevMiddleware::ScriptedReply;
using Tillora::Models::Customer;
using Tillora::UI::Dialogs::MemberRedeemDialog;
using Tillora::UI::Widgets::CashierDialogs;
using Tillora::UI::Widgets::CashierWidget;
using Tillora::UI::Widgets::CustomerDialog;

namespace {

// Carts are posted here to be evaluated. The tests count these requests and read customer_id from
// their bodies to see which member the tab had in mind.
const QString kForCart = QStringLiteral("/api/v1/loyalty-programs/for-cart");
// Ten percent of 19.500 is 1.950, so a total of 17.550 shows that the member-only program was
// applied and 19.500 shows that it was not.
const QString kMilk = QStringLiteral("8991111101194"); // 19.500, in the demo store's member-only 10 % program

// The detail of one member. The redemption path is this one with "/redeem/voucher" behind it.
QString memberPath(int id) { return QStringLiteral("/api/v1/members/%1").arg(id); }

} // namespace

class TestCashierMember : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_fx = std::make_unique<CashierTabFixture>(); }
    void cleanupTestCase() { m_fx.reset(); }
    void init()
    {
        m_fx->startTest();
        m_print = CashierTabFixture::useReceiptPrinter();
    }
    void cleanup()
    {
        m_fx->closeTab();
        m_print.reset();
        // Some tests leave member 1 with 250 points, while others expect to start from 1250.
        // QtTest runs cleanup after a failed test too, so one failure does not spoil the balance
        // for the next test.
        setStorePoints(1, 1250);
    }

    // F1 with a cart: the member taken in the search, its detail, the field and the evaluations.
    void chosenMember_data()
    {
        // A memberId of 0 stands for a cancelled search. The evaluations column counts only those
        // made after the scan, because the journal is cleared before F1.
        QTest::addColumn<int>("memberId");
        QTest::addColumn<QString>("searchName");
        QTest::addColumn<int>("detailStatus"); // 0: the middleware's own answer
        QTest::addColumn<QString>("shownName");
        QTest::addColumn<int>("cardId");
        QTest::addColumn<double>("points");
        QTest::addColumn<int>("evaluations");

        // The search script gives only the id and the name, so card 1001 and the 1250 points can
        // only have come from the detail.
        QTest::newRow("member with a card: the detail completes it")
            << 1 << "Siti Rahmawati" << 0 << "Siti Rahmawati" << 1001 << 1250.0 << 1;
        QTest::newRow("member without a card: evaluated from the detail and again after it")
            << 8 << "Lina Marlina" << 0 << "Lina Marlina" << 0 << 0.0 << 2;
        // The short name "Siti R." differs from the name in the store, so the field tells which
        // record won. The discount still applies, since the evaluation needs only the id.
        QTest::newRow("failed detail keeps the search's record, without a message")
            << 1 << "Siti R." << 503 << "Siti R." << 0 << 0.0 << 1;
        // No script is set here: the middleware itself has to answer for an id it does not have,
        // and the outcome must equal that of the failed detail.
        QTest::newRow("member the middleware no longer knows keeps the search's record")
            << 99 << "Tamu Lama" << 0 << "Tamu Lama" << 0 << 0.0 << 1;
        QTest::newRow("cancelled search changes nothing") << 0 << "" << 0 << "" << 0 << 0.0 << 0;
    }
    void chosenMember()
    {
        QFETCH(int, memberId);
        QFETCH(QString, searchName);
        QFETCH(int, detailStatus);
        QFETCH(QString, shownName);
        QFETCH(int, cardId);
        QFETCH(double, points);
        QFETCH(int, evaluations);

        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        // Scanned before a member is chosen, so the full price is on record and a later drop can
        // only come from the member.
        m_fx->scan(kMilk);
        QCOMPARE(m_fx->totals().first(), QStringLiteral("19.500"));
        dialogs->customerSearch = CashierTabFixture::takeMember(memberId, searchName);
        if (detailStatus != 0) {
            ScriptedReply down;
            down.status = detailStatus;
            down.body = R"({"detail":"unavailable"})";
            m_fx->server().script(QStringLiteral("GET"), memberPath(memberId), down);
        }
        // The scan has already been evaluated without a member. Left in the journal, that request
        // would raise the count and fail the check of customer_id below.
        m_fx->server().clearJournal();
        ModalResponder responder; // no box may open

        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F1);

        QCOMPARE(dialogs->customerDialogs.size(), 1);
        // A failed detail is asked for once and not repeated; a cancelled search asks for none.
        QCOMPARE(m_fx->middleware.requests(QStringLiteral("GET"), memberPath(memberId)).size(), memberId > 0 ? 1 : 0);
        const Customer member = tab->currentCustomer();
        QCOMPARE(member.id, memberId);
        QCOMPARE(member.name, shownName);
        QCOMPARE(member.loyaltyCardId, cardId);
        QCOMPARE(member.loyaltyPoints, points);
        QCOMPARE(tab->bottomPanel()->customerEdit()->text(), shownName);

        // Every evaluation after the choice carries the member's id.
        const auto evaluated = m_fx->middleware.requests(QStringLiteral("POST"), kForCart);
        // The count is checked before the loop, because a loop over an empty list would pass
        // without checking anything.
        QCOMPARE(evaluated.size(), evaluations);
        for (const auto &request : evaluated)
            QCOMPARE(MiddlewareFixture::bodyOf(request).value(QStringLiteral("customer_id")).toInt(), memberId);
        // The member-only discount follows the member.
        QCOMPARE(m_fx->totals().first(), memberId > 0 ? QStringLiteral("17.550") : QStringLiteral("19.500"));
        QCOMPARE(m_fx->gridBarcodes(), QStringList{kMilk});
    }

    // With no lines there is nothing to evaluate, so the choice has to stay in the tab until the
    // first scan sends it along.
    void memberOnAnEmptyCartIsShownAndUsedByTheFirstScan()
    {
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->customerSearch = CashierTabFixture::takeMember(2, QStringLiteral("Budi Santoso"));
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F1);
        QCOMPARE(tab->bottomPanel()->customerEdit()->text(), QStringLiteral("Budi Santoso"));
        QVERIFY(m_fx->middleware.requests(QStringLiteral("POST"), kForCart).isEmpty()); // nothing to evaluate

        m_fx->scan(kMilk);
        const auto evaluated = m_fx->middleware.requests(QStringLiteral("POST"), kForCart);
        // Guards the call of last() below, which is not allowed on an empty list.
        QVERIFY(!evaluated.isEmpty());
        QCOMPARE(MiddlewareFixture::bodyOf(evaluated.last()).value(QStringLiteral("customer_id")).toInt(), 2);
        QCOMPARE(m_fx->totals().first(), QStringLiteral("17.550"));
        // The pending file names the member.
        const QJsonObject stored = QJsonDocument::fromJson(CashierTabFixture::readPending(1)).object();
        QCOMPARE(stored.value(QStringLiteral("customer_id")).toInt(), 2);
        QCOMPARE(stored.value(QStringLiteral("customer_name")).toString(), QStringLiteral("Budi Santoso"));
    }

    // F1, the Customer button and a press on the customer field open the one search dialog of the tab.
    void everyWayInOpensTheOneSearchDialog()
    {
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F1);
        m_fx->button(QStringLiteral("customerBtn"))->click();
        QLineEdit *field = tab->bottomPanel()->customerEdit();
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        QCOMPARE(dialogs->customerDialogs.size(), 3);
        // Without this check, three null pointers would compare as equal in the loop below and the
        // test would pass with no dialog alive.
        QVERIFY(dialogs->customerDialogs.first());
        for (const auto &dialog : std::as_const(dialogs->customerDialogs))
            QCOMPARE(dialog.data(), dialogs->customerDialogs.first().data());
        QCOMPARE(dialogs->customerDialogs.first()->parentWidget(), tab);
        // The press was taken: the field got no focus and the CODE field keeps it.
        QCOMPARE(QApplication::focusWidget(), tab->itemEntryFields()->codeEdit());
        QVERIFY(field->text().isEmpty());
    }

    // Goes from a member with a card to one without. Fields merged instead of replaced would show
    // up here as card 1001, 1250 points or a program name left over from the first member.
    void anotherMemberReplacesTheFirstCompletely()
    {
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        m_fx->scan(kMilk);
        dialogs->customerSearch = CashierTabFixture::takeMember(1, QStringLiteral("Siti Rahmawati"));
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F1);
        QCOMPARE(tab->currentCustomer().loyaltyCardId, 1001);

        dialogs->customerSearch = CashierTabFixture::takeMember(8, QStringLiteral("Lina Marlina"));
        m_fx->server().clearJournal();
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F1);
        const Customer member = tab->currentCustomer();
        QCOMPARE(member.id, 8);
        QCOMPARE(member.loyaltyCardId, 0);
        QCOMPARE(member.loyaltyPoints, 0.0);
        QVERIFY(member.loyaltyProgramName.isEmpty());
        QCOMPARE(member.reward, 40);
        QCOMPARE(tab->bottomPanel()->customerEdit()->text(), QStringLiteral("Lina Marlina"));
        QCOMPARE(MiddlewareFixture::bodyOf(m_fx->middleware.requests(QStringLiteral("POST"), kForCart).last())
                     .value(QStringLiteral("customer_id"))
                     .toInt(),
                 8);

        // A cancelled search afterwards keeps the member.
        dialogs->customerSearch = nullptr;
        // With no search script the fake search counts as cancelled, which must not be read as
        // choosing nobody.
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F1);
        QCOMPARE(tab->currentCustomer().id, 8);
        QCOMPARE(tab->bottomPanel()->customerEdit()->text(), QStringLiteral("Lina Marlina"));
    }

    // Shift+F1: the member first when there is none, then the redemption, and the reload after it.
    void redemption_data()
    {
        // A detail load follows a choice in the search and also a redemption that applied a new
        // balance. The last row has both, so it expects 1 + 1 = 2 loads; a member chosen before
        // Shift+F1 adds none.
        QTest::addColumn<int>("memberBefore");  // 0: none chosen yet
        QTest::addColumn<int>("searchTakes");   // 0: the search is cancelled
        QTest::addColumn<bool>("newBalance");   // the redemption applied one
        QTest::addColumn<int>("searches");
        QTest::addColumn<int>("redemptions");
        QTest::addColumn<int>("detailLoads");   // after the Shift+F1
        QTest::addColumn<double>("pointsAfter");

        QTest::newRow("without a member the search opens first, then the redemption")
            << 0 << 1 << false << 1 << 1 << 1 << 1250.0;
        QTest::newRow("without a member and a cancelled search no redemption opens")
            << 0 << 0 << false << 1 << 0 << 0 << 0.0;
        QTest::newRow("with a member the redemption opens at once") << 1 << 0 << false << 0 << 1 << 0 << 1250.0;
        QTest::newRow("a redemption that applied a new balance reloads the member")
            << 1 << 0 << true << 0 << 1 << 1 << 250.0;
        QTest::newRow("search, then a redemption with a new balance: loaded twice")
            << 0 << 1 << true << 1 << 1 << 2 << 250.0;
    }
    void redemption()
    {
        QFETCH(int, memberBefore);
        QFETCH(int, searchTakes);
        QFETCH(bool, newBalance);
        QFETCH(int, searches);
        QFETCH(int, redemptions);
        QFETCH(int, detailLoads);
        QFETCH(double, pointsAfter);

        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        m_fx->scan(kMilk);
        if (memberBefore > 0) {
            dialogs->customerSearch = CashierTabFixture::takeMember(memberBefore, QStringLiteral("Siti Rahmawati"));
            QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F1);
            // Forgets the search of the preparing F1, so that the searches column counts only what
            // Shift+F1 opens.
            dialogs->customerDialogs.clear();
        }
        dialogs->customerSearch =
            searchTakes > 0 ? CashierTabFixture::takeMember(searchTakes, QStringLiteral("Siti Rahmawati")) : nullptr;
        QString balanceShown;
        // Runs inside the Shift+F1 below, so the locals it holds by reference are still alive. It
        // reads the label before it changes the store, which is why balanceShown is the old
        // balance in every row that gets here.
        dialogs->memberRedeem = [&](MemberRedeemDialog *dialog) {
            balanceShown = dialog->findChild<QLabel *>(QStringLiteral("balanceLabel"))->text();
            if (newBalance)
                setStorePoints(1, 250); // what the middleware holds after the redemption
            // This result is what tells the tab whether to load the member again.
            return newBalance;
        };
        // The preparing F1 has loaded the detail once; that load must not count among those of the
        // redemption.
        m_fx->server().clearJournal();

        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F1, Qt::ShiftModifier);

        QCOMPARE(dialogs->customerDialogs.size(), searches);
        QCOMPARE(dialogs->redemptions, redemptions);
        if (redemptions > 0)
            QCOMPARE(balanceShown, QStringLiteral("Saldo Point: 1.250")); // the redemption got the loaded member
        QCOMPARE(m_fx->middleware.requests(QStringLiteral("GET"), memberPath(1)).size(), detailLoads);
        // The store changes only after the member was loaded, so 250 can appear here only through
        // a second load. A tab that kept its old copy would still say 1250.
        QCOMPARE(tab->currentCustomer().loyaltyPoints, pointsAfter);
        // The dialog is gone once the redemption ends.
        QVERIFY(tab->findChildren<MemberRedeemDialog *>().isEmpty());
    }

    // The real redemption dialog: a voucher bought with points, the slip, then the member reloaded.
    void voucherRedeemedInTheRealDialogReloadsTheMember()
    {
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->customerSearch = CashierTabFixture::takeMember(1, QStringLiteral("Siti Rahmawati"));
        // The qualified call runs the base class's own dialog handling. An ordinary call would
        // reach the fake again, and through it this same script.
        dialogs->memberRedeem = [dialogs](MemberRedeemDialog *dialog) {
            return dialogs->CashierDialogs::runMemberRedeem(dialog);
        };
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F1);
        // Drops the detail load of the F1, so the single GET expected below is the reload after
        // the redemption.
        m_fx->server().clearJournal();

        ModalResponder responder;
        // The answers are lined up before the key press, because Shift+F1 does not return until
        // the dialog is closed. They are used in the order given: the dialog itself, the question,
        // then the report.
        responder.run(
            [](QWidget *modal) {
                auto *amount = modal->findChild<QSpinBox *>(QStringLiteral("voucherAmount"));
                // 1250 points less 1000 leaves the 250 that the reloaded member must show.
                amount->setValue(1000);
                amount->setFocus();
                // Both message boxes open and close within this one key press, so the dialog is in
                // front again when Escape follows.
                QTest::keyClick(amount, Qt::Key_Return); // asks, redeems, reports (answered below)
                QTest::keyClick(modal->focusWidget() ? modal->focusWidget() : modal, Qt::Key_Escape);
            },
            QStringLiteral("voucher of 1000 points, then Escape"));
        responder.pressStandard(QMessageBox::Yes).pressStandard(QMessageBox::Ok);
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F1, Qt::ShiftModifier);

        // The redemption dialog, the question and the report; a fourth box would mean an error
        // message.
        QCOMPARE(responder.shown().size(), 3);
        QCOMPARE(responder.last().title, QStringLiteral("Redeem Berhasil"));
        QCOMPARE(m_fx->middleware.requests(QStringLiteral("POST"), memberPath(1) + QStringLiteral("/redeem/voucher")).size(),
                 1);
        QCOMPARE(m_fx->middleware.requests(QStringLiteral("GET"), memberPath(1)).size(), 1);
        QCOMPARE(tab->currentCustomer().loyaltyPoints, 250.0);
        QCOMPARE(tab->bottomPanel()->customerEdit()->text(), QStringLiteral("Siti Rahmawati"));
        // The slip may reach the printer after the dialog has closed, so this check polls instead
        // of looking once.
        QTRY_COMPARE(m_print->lpJobs().size(), 1); // the voucher slip
    }

    // The detail is held back for 400 ms and the extra input comes after 100 ms, in the middle of
    // the wait. The second F1 and the press on the field must open nothing, while the scan must
    // not be lost.
    void keysWhileTheMemberDetailLoadsWaitTheirTurn()
    {
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->customerSearch = CashierTabFixture::takeMember(1, QStringLiteral("Siti Rahmawati"));
        ScriptedReply slow;
        slow.runRoute = true;
        slow.delayMs = 400;
        m_fx->server().script(QStringLiteral("GET"), memberPath(1), slow);
        bool pressed = false;
        // The timer fires while the F1 below is still waiting for the detail. With the tab as its
        // context it cannot fire after the tab is gone.
        QTimer::singleShot(100, tab, [&] {
            // Another F1, a press on the field and a scan while the detail loads.
            QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F1);
            QLineEdit *field = tab->bottomPanel()->customerEdit();
            QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
            tab->itemEntryFields()->codeEdit()->setText(kMilk);
            QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_Return);
            pressed = true;
        });
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F1);
        // Proves that the input came before F1 returned. Otherwise the counts below would hold
        // without anything having been tested.
        QVERIFY(pressed);
        QCOMPARE(dialogs->customerDialogs.size(), 1);
        QCOMPARE(m_fx->middleware.requests(QStringLiteral("GET"), memberPath(1)).size(), 1);
        // The scan waited and then went through with the member.
        tab->flushPendingTransaction();
        QCOMPARE(m_fx->gridBarcodes(), QStringList{kMilk});
        QCOMPARE(m_fx->totals().first(), QStringLiteral("17.550"));
    }

    // Calls the slot directly, without a request, and checks that the reason is passed on word for
    // word behind the fixed prefix.
    void searchFailureIsReported()
    {
        // The offered failure report of a search.
        CashierWidget *tab = m_fx->openTab();
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        tab->onCustomerSearchFailed(QStringLiteral("Server error (500)"));
        QCOMPARE(responder.last().title, QStringLiteral("Search Error"));
        QCOMPARE(responder.last().text, QStringLiteral("Failed to search customers: Server error (500)"));
    }

    void completedSaleForgetsTheMember()
    {
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->customerSearch = CashierTabFixture::takeMember(1, QStringLiteral("Siti Rahmawati"));
        // 20.000 in cash covers the member's price of 17.550, so the payment can complete the
        // sale.
        dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 20000);
        m_fx->scan(kMilk);
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F1);
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F2);
        QCOMPARE(responder.last().title, QStringLiteral("Success"));
        // A member left behind would give the next customer the discount.
        QCOMPARE(tab->currentCustomer().id, 0);
        QVERIFY(tab->bottomPanel()->customerEdit()->text().isEmpty());
    }

private:
    // Changes the balance in the middleware's store without the tab knowing, so the tab sees it
    // only at its next load. An id that is not in the store changes nothing.
    void setStorePoints(int memberId, double points)
    {
        QJsonArray members = m_fx->server().store().value(QStringLiteral("members")).toArray();
        for (int i = 0; i < members.size(); ++i) {
            QJsonObject member = members.at(i).toObject();
            if (member.value(QStringLiteral("id")).toInt() == memberId) {
                member.insert(QStringLiteral("loyalty_points"), points);
                // The array and the object are copies, as Qt's JSON values are. The object has to
                // go back into the array, and the array into the store, or the change is lost.
                members.replace(i, member);
            }
        }
        m_fx->server().store().insert(QStringLiteral("members"), members);
    }

    std::unique_ptr<CashierTabFixture> m_fx;
    // Held from init to cleanup; the voucher test reads the printed jobs from it.
    std::unique_ptr<PrintStandIns> m_print;
};

QTEST_MAIN(TestCashierMember)
#include "tst_cashiermember.moc"
