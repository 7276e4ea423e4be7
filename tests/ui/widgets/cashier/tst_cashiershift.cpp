// The shift operations of a cashier tab: the drawer kick, cash in and out,
// and the gates before the session close, with the close itself ending in a
// logout.
#include "support/cashiertabfixture.h"

#include "config/keys.h"
#include "services/auth/authmanager.h"
#include "support/logcapture.h"
#include "support/printstandins.h"
#include "support/receiptchecks.h"
#include "ui/common/currencyspinbox.h"
#include "ui/common/tabwidget.h"
#include "ui/dialogs/cashmovementdialog.h"
#include "ui/dialogs/sessionclosedialog.h"

#include <QFrame>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace Tillora::Test;
using Tillora::Models::Session;
using Tillora::Services::Session::SessionManager;
using Tillora::UI::Dialogs::CashMovementDialog;
using Tillora::UI::Dialogs::SessionCloseDialog;
using Tillora::UI::Widgets::CashierWidget;
using Tillora::UI::Widgets::TabWidget;

namespace {

const QString kQueue = QStringLiteral("Kasir-Struk");
const QString kUnfinished = QStringLiteral("Transaksi Belum Selesai");

} // namespace

class TestCashierShift : public QObject
{
    Q_OBJECT

    std::unique_ptr<CashierTabFixture> m_fx;
    // Made anew in init() for each data row, so the job counts in the tests start from nothing.
    std::unique_ptr<PrintStandIns> m_cups;
    // The middleware's sessions as they were before the first test. init() puts them back, since
    // completedCloseLogsOut() really closes session 101 and the store outlives the test.
    QJsonArray m_sessions;

    // A key as the cashier presses it: into the focused CODE field.
    void press(CashierWidget *tab, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The event goes straight to the CODE field, whichever widget has the focus, so a test
        // need not set the focus first.
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), key, modifiers);
    }

private slots:
    void initTestCase()
    {
        m_fx = std::make_unique<CashierTabFixture>();
        // Copied here, before a test can change the store; taken in init() it would carry over
        // what the test before had done.
        m_sessions = m_fx->server().store().value(QStringLiteral("sessions")).toArray();
    }
    void cleanupTestCase() { m_fx.reset(); }
    void init()
    {
        m_fx->startTest();
        m_fx->server().store().insert(QStringLiteral("sessions"), m_sessions); // open
        m_cups = receiptPrinter(kQueue);
    }
    void cleanup()
    {
        m_fx->closeTab();
        m_cups.reset();
        m_fx->removePendingFiles();
    }

    // Key and button must give the same result, so the rows differ only in how the drawer is asked
    // for.
    void drawer_data()
    {
        QTest::addColumn<bool>("button");
        QTest::newRow("F6") << false;
        QTest::newRow("the drawer button") << true;
    }
    void drawer()
    {
        QFETCH(bool, button);
        CashierWidget *tab = m_fx->openTab();
        // Nothing is queued on it: the drawer must open without asking the cashier.
        ModalResponder responder; // no box may appear
        if (button)
            QTest::mouseClick(m_fx->button(QStringLiteral("drawerBtn")), Qt::LeftButton);
        else
            press(tab, Qt::Key_F6);
        const auto jobs = m_cups->lpJobs();
        // Exactly one job: a second kick or a receipt printed along with it would fail here.
        QCOMPARE(jobs.size(), 1);
        // Compared as a whole, so any byte before or after the command in the same job fails the
        // test.
        QCOMPARE(jobs.first().data, QByteArray::fromHex("1b700019fa"));
        // Only the first two arguments are held to a value; options after the queue name are left
        // open.
        QCOMPARE(jobs.first().arguments.mid(0, 2), (QStringList{"-d", kQueue}));
    }

    void drawerWithoutPrinter()
    {
        // Overwrites the printer name before the tab is opened, so the tab finds none from the
        // start.
        storeSetting(Tillora::Config::Keys::SETTINGS_PRINTER_NAME, QString());
        CashierWidget *tab = m_fx->openTab();
        ModalResponder responder;
        LogCapture log;
        press(tab, Qt::Key_F6);
        QVERIFY(m_cups->lpJobs().isEmpty());
        // The log line is the only trace of the failed kick: no job is printed and the cashier
        // gets no box.
        QCOMPARE(log.count(QStringLiteral("No printer configured for cash drawer")), 1);
        QVERIFY(responder.shown().isEmpty());
    }

    // "status" goes into the Session handed to the tab; 0 leaves the tab with the open session it
    // loaded itself. An empty "title" selects the refusal branch of the test, so the two columns
    // must agree: status 1 goes with an empty title, status 0 with a dialog title.
    void cashMovementNeedsAnOpenSession_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("title"); // of the dialog; empty: the "No Session" box
        QTest::addColumn<int>("status");
        QTest::newRow("Ctrl+O with a closed session") << int(Qt::Key_O) << QString() << 1;
        QTest::newRow("Ctrl+I with a closed session") << int(Qt::Key_I) << QString() << 1;
        QTest::newRow("Ctrl+O opens cash out") << int(Qt::Key_O) << "Cash Out" << 0;
        QTest::newRow("Ctrl+I opens cash in") << int(Qt::Key_I) << "Cash In" << 0;
    }
    void cashMovementNeedsAnOpenSession()
    {
        QFETCH(int, key);
        QFETCH(QString, title);
        QFETCH(int, status);
        CashierWidget *tab = m_fx->openTab();
        if (status != 0) {
            // Built by hand and given to the tab alone. The middleware's store still has the
            // session open, so the refusal has to come from what the tab was told.
            Session closed(CashierTabFixture::kSessionId, CashierTabFixture::kMachineId, m_fx->middleware.userId,
                           QDateTime::currentDateTime(), 0);
            closed.status = status;
            tab->onCurrentSessionLoaded(closed);
        }
        ModalResponder responder;
        // Set inside the queued function and read after the box is gone, as the dialog itself can
        // no longer be asked by then.
        bool movementDialog = false;
        if (title.isEmpty()) {
            responder.pressButton(QStringLiteral("OK"));
        } else {
            // Checks the class of the dialog as well as its title, then leaves with Escape so that
            // no movement is entered.
            responder.run([&movementDialog](QWidget *modal) {
                movementDialog = qobject_cast<CashMovementDialog *>(modal) != nullptr;
                QTest::keyClick(modal, Qt::Key_Escape);
            });
        }
        press(tab, Qt::Key(key), Qt::ControlModifier);
        QVERIFY(responder.waitForShown(1));
        if (title.isEmpty()) {
            QCOMPARE(responder.last().title, QStringLiteral("No Session"));
            QCOMPARE(responder.last().text, QStringLiteral("No active session. Please open a session first."));
        } else {
            QVERIFY(movementDialog);
            QCOMPARE(responder.last().title, title);
        }
        // Holds for both branches: a refused key sends nothing, and neither does a dialog that was
        // left with Escape.
        QVERIFY(m_fx->server().requestsTo(QStringLiteral("POST"),
                                          QStringLiteral("/api/v1/sessions/101/cash-movements")).isEmpty());
        // The letters alone are typed into CODE.
        press(tab, Qt::Key_O);
        // Lower case, because the key is sent without Shift. It also shows that the Ctrl shortcut
        // before it left no letter in the field.
        QCOMPARE(m_fx->codeText(), QStringLiteral("o"));
    }

    // The middleware's own 401 refuses a cash in or out: nothing is recorded, the dialog closes and
    // the tab's one "Login Kedaluwarsa" box says why, nothing else with it.
    void cashMovementRefusedForItsLogin_data()
    {
        // The two rows carry different "detail" texts and cover both directions of cash; the box
        // expected is the same, so the status decides and not the wording.
        QTest::addColumn<int>("key");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("cash in, token not valid") << int(Qt::Key_I)
                                                  << QByteArray(R"({"detail":"Could not validate credentials"})");
        QTest::newRow("cash out, login expired") << int(Qt::Key_O) << QByteArray(R"({"detail":"Token has expired"})");
    }
    void cashMovementRefusedForItsLogin()
    {
        QFETCH(int, key);
        QFETCH(QByteArray, body);
        const QString path = QStringLiteral("/api/v1/sessions/101/cash-movements");
        Tillora::DevMiddleware::ScriptedReply refused;
        refused.status = 401;
        refused.body = body;
        // Scripted for this one path and method, so the tab still opens and reads its session
        // normally.
        m_fx->server().script(QStringLiteral("POST"), path, refused);
        CashierWidget *tab = m_fx->openTab();
        ModalResponder responder;
        // Answers the first modal: an amount, then Enter in the reason field to submit. Whether
        // the dialog is still visible is read right after the key, without a wait, so the refusal
        // must have been handled by the time the key press returns.
        responder.run([](QWidget *modal) {
            auto *dialog = qobject_cast<CashMovementDialog *>(modal);
            QVERIFY(dialog);
            dialog->amountEdit()->setValue(25000);
            QTest::keyClick(dialog->reasonEdit(), Qt::Key_Return);
            if (dialog->isVisible()) { // left open with its error: the cashier gives up
                // Read before Escape closes the dialog. The closing has to come before the failing
                // QVERIFY2, which leaves only this function and not the test: a dialog left open
                // would keep its event loop running.
                const QString error = dialog->errorLabel()->text();
                QTest::keyClick(dialog, Qt::Key_Escape);
                QVERIFY2(false, qPrintable(QStringLiteral("the dialog stayed open: ") + error));
            }
        });
        // Answers the second modal, the login box that follows once the dialog is gone.
        responder.pressStandard(QMessageBox::Ok);
        press(tab, Qt::Key(key), Qt::ControlModifier);
        QVERIFY(responder.waitForShown(2));
        // waitForShown(2) is content with two or more; the exact count is what rules out a third
        // box.
        QCOMPARE(responder.shown().size(), 2);
        QCOMPARE(responder.last().title, QStringLiteral("Login Kedaluwarsa"));
        QVERIFY2(responder.last().text.contains(QStringLiteral("Ctrl+L")), qPrintable(responder.last().text));
        // One request: the refused movement is not sent again.
        QCOMPARE(m_fx->server().requestsTo(QStringLiteral("POST"), path).size(), 1);
        // No job of any kind, so neither the drawer nor a slip goes out for a movement that was
        // not recorded.
        QVERIFY(m_cups->lpJobs().isEmpty());
        // Told once: the next key does not bring it back.
        press(tab, Qt::Key_O);
        // Still two, counted from the start of the test.
        QCOMPARE(responder.shown().size(), 2);
    }

    void closeNeedsAnActiveSession()
    {
        CashierWidget *tab = m_fx->openTab();
        // Replaces the session the tab loaded on opening. The text expected below is the one for
        // closing, which differs from the cash movement's.
        tab->onCurrentSessionLoaded(Session()); // the middleware knows no open session
        ModalResponder responder;
        responder.pressButton(QStringLiteral("OK"));
        press(tab, Qt::Key_F12);
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("No Session"));
        QCOMPARE(responder.last().text, QStringLiteral("No active session to close. Please open a session first."));
    }

    // Four places where a sale can be left open. F12 is pressed in the first tab in each row, so
    // "other" and "file" prove that the gate looks beyond the tab it was pressed in.
    void unfinishedSaleBlocksTheClose_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("an item in this tab") << "this";
        QTest::newRow("an item in the other tab") << "other";
        QTest::newRow("only a voucher row left") << "voucher";
        QTest::newRow("a pending file of a closed tab") << "file";
    }
    void unfinishedSaleBlocksTheClose()
    {
        QFETCH(QString, where);
        // This test needs two tabs side by side and so does not use the fixture's own tab; the
        // pair lives until the test returns.
        TwoCashierTabs tabs;
        auto &group = tabs.group;
        CashierWidget *first = tabs.first;
        CashierWidget *second = tabs.second;
        tabs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&group));
        // The tab that takes the sale is made current before keys are sent to it; the first tab is
        // brought back before F12.
        group.setCurrentIndex(where == QLatin1String("other") ? 1 : 0);
        CashierWidget *withSale = where == QLatin1String("other") ? second : first;
        if (where == QLatin1String("voucher")) {
            // Put into the cart service directly, so the cart holds a reward row at -5000 and no
            // product. A gate that counted only products would let this one through.
            first->cartService()->addRewardItem(QVariantMap{{"barcode", "VOUCHER_VCR-1_1700000000000"},
                                                            {"name", "Voucher VCR-1"},
                                                            {"price", -5000.0},
                                                            {"coupon_id", 77},
                                                            {"reward_identifier_code", "VOUCHER_VCR-1_1700000000000"}});
            QCOMPARE(first->itemTable()->rowCount(), 1);
        } else if (where == QLatin1String("file")) {
            // Written for tab number 3, for which this test opens no tab: the file is all there is
            // of that sale.
            CashierTabFixture::writePending(3, QJsonDocument(QJsonObject{
                {"items", QJsonArray{CashierTabFixture::storedLine("ZT-KOPI-01", 1, "Kopi Tubruk Zeta", 12500)}},
                {"pos_reference", "POS/9"}}).toJson());
        } else {
            // Scanned as the cashier does it, by text and Enter in CODE; the row count confirms
            // that the sale is there before the gate is tried.
            QLineEdit *code = withSale->itemEntryFields()->codeEdit();
            code->setText(QStringLiteral("ZT-KOPI-01"));
            QTest::keyClick(code, Qt::Key_Return);
            QCOMPARE(withSale->itemTable()->rowCount(), 1);
        }
        group.setCurrentIndex(0);
        ModalResponder responder;
        responder.pressButton(QStringLiteral("OK"));
        QTest::keyClick(first->itemEntryFields()->codeEdit(), Qt::Key_F12);
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, kUnfinished);
        QCOMPARE(responder.last().text, QStringLiteral("Masih ada transaksi yang belum selesai. Selesaikan atau "
                                                       "batalkan transaksi terlebih dahulu sebelum menutup sesi."));
        // One of the tabs may still hold its sale when the pair is destroyed at the end of the
        // test. From here on both ask the fakes, so no real box is left waiting for an answer.
        first->setDialogs(std::make_shared<FakeCashierDialogs>());
        second->setDialogs(std::make_shared<FakeCashierDialogs>());
    }

    // Files that hold no sale do not block: an emptied one, an unreadable one, this tab's own.
    void filesWithoutASaleDoNotBlock()
    {
        // Written before the tab opens. The first has an items array with nothing in it, the
        // second has a string where the array should be; the two take different ways to the same
        // result.
        CashierTabFixture::writePending(3, R"({"items": [], "pos_reference": ""})");
        CashierTabFixture::writePending(2, R"({"items": "unreadable"})");
        CashierWidget *tab = m_fx->openTab(1);
        LogCapture log;
        ModalResponder responder;
        // Reaching the confirmation is the proof that the gates let F12 through; Escape then ends
        // the test without a close.
        responder.pressKey(Qt::Key_Escape);
        press(tab, Qt::Key_F12);
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("Konfirmasi Tutup Sesi"));
        // The unreadable file is passed over but not silently: the log names it by its tab number.
        QVERIFY(log.contains(QStringLiteral("unreadable pending file pending_transaction_tab_2.json does not block")));
    }

    // Keys and modifiers travel as int and are cast back in the test. Enter is listed beside
    // Escape because a cashier may hit it by habit: the default button has to be the harmless one.
    void confirmation_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("Escape cancels") << int(Qt::Key_Escape) << 0 << false;
        QTest::newRow("Enter takes Batal, the default") << int(Qt::Key_Return) << 0 << false;
        QTest::newRow("Alt+T, the key the button names, confirms") << int(Qt::Key_T) << int(Qt::AltModifier) << true;
    }
    void confirmation()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, confirmed);
        CashierWidget *tab = m_fx->openTab();
        ModalResponder responder;
        bool leftOpen = false;
        responder.run([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            QVERIFY(box->defaultButton());
            QCOMPARE(box->defaultButton()->text(), QStringLiteral("Batal"));
            // Sent to the widget with the focus, as a real key would be; the box itself takes it
            // when no widget has the focus.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : modal, Qt::Key(key),
                            Qt::KeyboardModifiers(modifiers));
            // The button is clicked as it is drawn pressed, a moment later.
            QTest::qWaitFor([box] { return !box->isVisible(); });
            // Read before reject(), which hides the box and would make a key without effect look
            // like one that worked.
            leftOpen = box->isVisible();
            if (leftOpen)
                box->reject(); // a key that did nothing: the test goes on to fail
        });
        // Queued only for the row that confirms. The close dialog is rejected at once, so even
        // this row sends no close request.
        if (confirmed)
            responder.run([](QWidget *modal) {
                QVERIFY(qobject_cast<SessionCloseDialog *>(modal));
                qobject_cast<QDialog *>(modal)->reject();
            });
        LogCapture log;
        QTest::mouseClick(m_fx->button(QStringLiteral("closeSessionBtn")), Qt::LeftButton);
        QVERIFY(responder.waitForShown(1));
        // Checked before waiting for the second modal, so a key that did nothing fails here with
        // its own message and not as a timeout.
        QVERIFY(!leftOpen);
        QVERIFY(responder.waitForShown(confirmed ? 2 : 1));
        // The first one, not last(): in the confirmed row the last modal is the session close
        // dialog.
        const ShownModal box = responder.shown().first();
        QCOMPARE(box.title, QStringLiteral("Konfirmasi Tutup Sesi"));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QVERIFY(box.text.contains(QStringLiteral("TUTUP SESI KASIR?")));
        QCOMPARE(box.buttons, (QStringList{"Batal", "Ya, Tutup Sesi (Alt+T)"}));
        // Logged once for Escape and for Enter alike, and not at all when confirmed.
        QCOMPARE(log.count(QStringLiteral("Session close cancelled at confirmation gate")), confirmed ? 0 : 1);
        QCOMPARE(responder.shown().size(), confirmed ? 2 : 1); // the session close dialog only when confirmed
        QVERIFY(m_fx->server().requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/sessions/101/close")).isEmpty());
        Q_UNUSED(tab);
    }

    // F12 shows the shift as the middleware has it now: sales since the login,
    // card and QRIS among them. When it cannot be read, the dialog says its
    // figures are those of the login; a refused login gets its one box.
    void closeDialogShowsTheShiftAsItStands_data()
    {
        // 0 with "dropped" false scripts nothing and the real figures are read; 0 with "dropped"
        // true cuts the connection. An empty "card" on the failing reads follows from the order in
        // the test: the card sales are added after the login, so the login's figures have none.
        QTest::addColumn<int>("status");      // scripted answer to the session read, 0: none
        QTest::addColumn<bool>("dropped");    // the read gets no answer at all
        QTest::addColumn<bool>("dialogShown");
        QTest::addColumn<QStringList>("card"); // the non-cash card, empty: none
        QTest::addColumn<bool>("noted");
        QTest::newRow("read now: card and QRIS sales since the login")
            << 0 << false << true << QStringList{"Non-Cash Payments", "BCA Debit", "Rp 70.600", "QRIS", "Rp 14.000"}
            << false;
        QTest::newRow("read refused with 500: the login's figures, said so") << 500 << false << true << QStringList()
                                                                                << true;
        QTest::newRow("read without an answer: the login's figures, said so") << 0 << true << true << QStringList()
                                                                                 << true;
        QTest::newRow("login refused with 401: the one box, no dialog") << 401 << false << false << QStringList()
                                                                           << false;
    }
    void closeDialogShowsTheShiftAsItStands()
    {
        QFETCH(int, status);
        QFETCH(bool, dropped);
        QFETCH(bool, dialogShown);
        QFETCH(QStringList, card);
        QFETCH(bool, noted);
        CashierWidget *tab = m_fx->openTab();
        const QJsonValue solds = m_fx->server().store().value(QStringLiteral("solds"));
        // init() restores the sessions but not the sales, so the test puts these back itself. A
        // scope guard does it even when a failed QCOMPARE returns early, and it is set up before
        // the sales are added.
        const auto restore = qScopeGuard([&] { m_fx->server().store().insert(QStringLiteral("solds"), solds); });
        // Sold after the tab read the session.
        m_fx->middleware.addRecords(
            QStringLiteral("solds"),
            {QJsonObject{{"id", 9101}, {"session_id", 101}, {"total", 70600}, {"payment_method_id", 2}, {"payment_type", 2}},
             QJsonObject{{"id", 9102}, {"session_id", 101}, {"total", 14000}, {"payment_method_id", 3}, {"payment_type", 2}}});
        // Scripted after the tab has opened, so only the read made by F12 meets the failure. The
        // dropped row gets the 500 body by default, which does not matter, as no answer is sent.
        if (status != 0 || dropped) {
            Tillora::DevMiddleware::ScriptedReply reply;
            reply.status = status;
            reply.body = status == 401 ? QByteArray(R"({"detail":"Could not validate credentials"})")
                                       : QByteArray(R"({"detail":"Internal Server Error"})");
            reply.dropConnection = dropped;
            m_fx->server().script(QStringLiteral("GET"), QStringLiteral("/api/v1/sessions/101"), reply);
        }
        ModalResponder responder;
        responder.pressButton(QStringLiteral("Ya, Tutup Sesi (Alt+T)"));
        QStringList cardTexts;
        bool figuresNoted = false;
        QString note;
        if (dialogShown) {
            responder.run([&](QWidget *modal) {
                auto *dialog = qobject_cast<SessionCloseDialog *>(modal);
                QVERIFY(dialog);
                // The card may be missing altogether. The list then stays empty and matches an
                // empty "card", so a card shown for the login's figures would fail.
                if (auto *paymentCard = dialog->findChild<QFrame *>(QStringLiteral("paymentCard"))) {
                    // Texts are gathered in the order of the child labels and compared as a list:
                    // title first, then name and amount, as in "BCA Debit", "Rp 70.600".
                    for (QLabel *label : paymentCard->findChildren<QLabel *>())
                        cardTexts << label->text();
                }
                for (QLabel *label : dialog->findChildren<QLabel *>()) {
                    // Only a visible label counts; a note that exists but is hidden tells the
                    // cashier nothing.
                    if (label->isVisible() && label->text().contains(QStringLiteral("angka saat login"))) {
                        figuresNoted = true;
                        note = label->text();
                    }
                }
                dialog->reject();
            });
        } else {
            // Without the dialog the second modal has to be the login box, answered with its OK.
            responder.pressButton(QStringLiteral("OK"));
        }
        press(tab, Qt::Key_F12);
        QVERIFY(responder.waitForShown(2));
        // Two in every row: the confirmation, then either the dialog or the login box, never both.
        QCOMPARE(responder.shown().size(), 2);
        if (!dialogShown) {
            QCOMPARE(responder.last().title, QStringLiteral("Login Kedaluwarsa"));
            QVERIFY(responder.last().className != QLatin1String("Tillora::UI::Dialogs::SessionCloseDialog"));
        }
        QCOMPARE(cardTexts, card);
        // The note's text is the failure message, so a note that came unasked can be read in the
        // test log.
        QVERIFY2(figuresNoted == noted, qPrintable(note));
        QVERIFY(m_fx->server().requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/sessions/101/close")).isEmpty());
    }

    // The middleware's own 401 refuses the close: the tab's one "Login
    // Kedaluwarsa" box, and nothing else with it; the session stays.
    void refusedLoginAtTheCloseShowsOneBox()
    {
        CashierWidget *tab = m_fx->openTab();
        // Has to live through the key press: it takes the approval that closing asks for.
        ApprovalRecorder approver;
        Tillora::DevMiddleware::ScriptedReply refused;
        refused.status = 401;
        refused.body = R"({"detail":"Could not validate credentials"})";
        // Only the close itself is refused. The session read before it succeeds, so the dialog
        // opens as usual and the refusal meets a balance already entered.
        m_fx->server().script(QStringLiteral("POST"), QStringLiteral("/api/v1/sessions/101/close"), refused);
        QSignalSpy loggedOut(Tillora::Services::Auth::AuthManager::instance(),
                             &Tillora::Services::Auth::AuthManager::loggedOut);
        ModalResponder responder;
        responder.pressButton(QStringLiteral("Ya, Tutup Sesi (Alt+T)"));
        bool dialogStayed = false;
        responder.run([&](QWidget *modal) {
            auto *dialog = qobject_cast<SessionCloseDialog *>(modal);
            QVERIFY(dialog);
            QTest::keyClicks(dialog->closingBalanceEdit(), QStringLiteral("815000"));
            QTest::keyClick(dialog->closingBalanceEdit(), Qt::Key_Return);
            // As with the cash movement, read straight after Enter: the dialog has to close by
            // itself when the login is refused.
            dialogStayed = dialog->isVisible();
            if (dialogStayed)
                dialog->reject(); // with its own error on it: the test goes on to fail
        });
        // Third in the queue, after the confirmation and the close dialog.
        responder.pressButton(QStringLiteral("OK"));
        press(tab, Qt::Key_F12);
        QVERIFY(!dialogStayed);
        QVERIFY(responder.waitForShown(3));
        // Confirmation, close dialog, login box. This count also guards the check above it, which
        // would pass if the dialog had never been shown.
        QCOMPARE(responder.shown().size(), 3);
        QCOMPARE(responder.last().title, QStringLiteral("Login Kedaluwarsa"));
        QVERIFY(responder.unexpected().isEmpty());
        QCOMPARE(m_fx->server().requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/sessions/101/close")).size(), 1);
        // The one read is that of F12; the refused close does not read the session again.
        QCOMPARE(m_fx->server().requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/sessions/101")).size(), 1);
        // A refused login does not log the cashier out by itself, and nothing is printed for a
        // shift that stays open.
        QCOMPARE(loggedOut.count(), 0);
        QCOMPARE(m_cups->lpJobs().size(), 0);
    }

    // The whole path in one go: confirmation, approval, balance, request, print, then the session
    // is cleared and the logout follows. Both spies are attached before F12, since the signals
    // come while the key press is being handled.
    void completedCloseLogsOut()
    {
        CashierWidget *tab = m_fx->openTab();
        ApprovalRecorder approver;
        QSignalSpy loggedOut(Tillora::Services::Auth::AuthManager::instance(),
                             &Tillora::Services::Auth::AuthManager::loggedOut);
        QSignalSpy cleared(SessionManager::instance(), &SessionManager::sessionCleared);
        ModalResponder responder;
        responder.pressButton(QStringLiteral("Ya, Tutup Sesi (Alt+T)"));
        responder.run([](QWidget *modal) {
            auto *dialog = qobject_cast<SessionCloseDialog *>(modal);
            QVERIFY(dialog);
            QTest::keyClicks(dialog->closingBalanceEdit(), QStringLiteral("815000"));
            QTest::keyClick(dialog->closingBalanceEdit(), Qt::Key_Return);
        });
        LogCapture log;
        press(tab, Qt::Key_F12);
        QVERIFY(responder.waitForShown(2));
        // Compared as a list, so a second request for approval would fail as well as a different
        // reason.
        QCOMPARE(approver.reasons, QStringList{"Tutup sesi kasir"});
        QCOMPARE(m_fx->server().requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/sessions/101/close")).size(), 1);
        QCOMPARE(m_cups->lpJobs().size(), 1);
        QVERIFY(log.contains(QStringLiteral("Session 101 closed from CashierWidget, triggering logout")));
        // Once each: the close and the logout that follows it must not both clear the session.
        QCOMPARE(cleared.count(), 1);
        QCOMPARE(loggedOut.count(), 1);
        QCOMPARE(SessionManager::instance()->currentSession().id, 0);
        // Without a session: cash out is refused, and the tab goes without approval.
        responder.pressButton(QStringLiteral("OK"));
        press(tab, Qt::Key_F12);
        // The count runs on from the two modals of the close, so the box for the second F12 is the
        // third.
        QVERIFY(responder.waitForShown(3));
        QCOMPARE(responder.last().title, QStringLiteral("No Session"));
        QVERIFY(tab->requestClose());
        // Still the one approval of the close: requestClose() returned true without asking for
        // another.
        QCOMPARE(approver.reasons.size(), 1);
        m_fx->middleware.logIn(); // the logout ended the fixture's login
    }
};

QTEST_MAIN(TestCashierShift)
#include "tst_cashiershift.moc"
