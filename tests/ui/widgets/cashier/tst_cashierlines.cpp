// The lines of a sale in a cashier tab: picking a line from the keyboard,
// changing its quantity, removing it and clearing the whole sale, with the
// manager's approval and what goes back to the development middleware.

#include "support/cashiertabfixture.h"
#include "support/printstandins.h"

#include "config/settings.h"
#include "services/cashier/voucherapiservice.h"
#include "services/cashier/salesubmission.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>
#include <QScrollBar>

using namespace Tillora::Test;
using Tillora::DevMiddleware::ScriptedReply;
using Tillora::UI::Dialogs::ManagerApprovalDialog;
using Tillora::UI::Widgets::CashierWidget;

namespace {

// The paths the tests look up in the server's journal. The promotion path ends in a slash because
// the sale number is appended to it: for sale POS-01-000888 the expected request is a DELETE on
// ".../reserve/cart/POS-01-000888".
const QString kForCart = QStringLiteral("/api/v1/loyalty-programs/for-cart");
const QString kNextNumber = QStringLiteral("/api/v1/receipts/next-number");
const QString kReleaseNumber = QStringLiteral("/api/v1/receipts/release-number");
const QString kVoucherRelease = QStringLiteral("/api/v1/vouchers/release");
const QString kPromotionReserve = QStringLiteral("/api/v1/promotions/reserve/cart/");

// Reduces the journal to "METHOD path" strings in the order received, so one comparison checks
// which requests went out, their order and that nothing else was sent. Bodies are dropped here;
// tests that need them read the journal entry through bodyOf().
QStringList requestLines(const QList<JournalEntry> &journal)
{
    QStringList lines;
    for (const JournalEntry &entry : journal)
        lines.append(entry.method + QLatin1Char(' ') + entry.path);
    return lines;
}

} // namespace

// Drives a real cashier tab with key presses and clicks, then compares four places that must
// agree: the grid, the cart service, the pending file on disk and the requests in the middleware's
// journal. One fixture serves the whole run, and each test opens its own tab, which cleanup()
// closes. Tests usually clear the journal after their setup, so the counts cover only the action
// under test. Approvals and message boxes have to be prepared before the key press that raises
// them, because the press does not return until they are answered.
class TestCashierLines : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Built once for all tests; the voucher records below go into its middleware, so it has to
        // exist first.
        m_fx = std::make_unique<CashierTabFixture>();
        // Vouchers whose codes hold an "_" of their own, for the code read back from a line.
        m_fx->middleware.addRecords(QStringLiteral("vouchers"), {
            MiddlewareFixture::voucherRecord(9501, 9501, QStringLiteral("GIFT_50"), 10000.0),
            MiddlewareFixture::voucherRecord(9502, 9502, QStringLiteral("ABC12"), 10000.0)});
    }
    void cleanupTestCase() { m_fx.reset(); }
    void init()
    {
        // Runs before each data row, not just once per test function. The last sale is dropped as
        // well, because completedSaleReleasesNothing() reads lastSoldData() and must see only its
        // own sale.
        m_fx->startTest();
        CashierWidget::forgetLastSaleOfAllTabs();
    }
    void cleanup()
    {
        // Qt Test calls cleanup() after a failed row too, so a reservation left behind when a
        // QCOMPARE returned early is still given back before the next row reserves the same code.
        m_fx->closeTab();
        // Vouchers reserved by a test go back, so every test finds them free.
        for (const QString &code : {QStringLiteral("VCR-AKTIF-0001"), QStringLiteral("GIFT_50"), QStringLiteral("ABC12")})
            voucherService()->releaseVoucher(code, CashierTabFixture::kSessionId, CashierTabFixture::kMachineId,
                                             m_fx->middleware.userId);
    }

    // F3: where line selection starts; it never stops on a reward row.
    void selectionStart_data()
    {
        QTest::addColumn<QString>("rows"); // one letter a row: n ordinary, r reward
        QTest::addColumn<int>("currentRow");
        QTest::addColumn<bool>("mode");
        QTest::addColumn<int>("selectedRow"); // -1: none

        // The only row where F3 leaves the mode off. Compare the last row, where the grid has
        // lines but none can be selected: there the mode starts with an empty selection.
        QTest::newRow("an empty grid does nothing") << "" << -1 << false << -1;
        QTest::newRow("without a current row the first line") << "nnn" << -1 << true << 0;
        QTest::newRow("on the current line") << "nnn" << 2 << true << 2;
        // Rows 1 and 2 are rewards, so the search from row 1 goes down to row 3 and not back up to
        // row 0. In the next case nothing follows row 2, so it wraps and finds row 0.
        QTest::newRow("a current reward row moves to the next line") << "nrrn" << 1 << true << 3;
        QTest::newRow("a reward row at the end wraps to the top") << "nnr" << 2 << true << 0;
        QTest::newRow("reward rows at the top are passed") << "rrn" << -1 << true << 2;
        QTest::newRow("only reward rows: the mode without a line") << "rr" << -1 << true << -1;
    }
    // Fills the grid directly instead of scanning, so reward rows can stand in places a normal
    // sale might not produce, then presses F3 in the CODE field and compares mode, focus and
    // selection.
    void selectionStart()
    {
        QFETCH(QString, rows);
        QFETCH(int, currentRow);
        QFETCH(bool, mode);
        QFETCH(int, selectedRow);

        CashierWidget *tab = m_fx->openTab();
        m_fx->fillGrid(rows);
        QTableWidget *grid = tab->itemTable()->table();
        // With -1 the grid is left as filled, which is the case of a cashier who has not touched
        // it yet.
        if (currentRow >= 0)
            grid->setCurrentCell(currentRow, 0);
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F3);

        QCOMPARE(grid->selectionMode() != QAbstractItemView::NoSelection, mode);
        // Focus has to follow the mode: in line selection the grid gets the arrow keys, Return and
        // Delete, otherwise CODE must keep the focus for the next scan.
        QCOMPARE(QApplication::focusWidget(),
                 mode ? static_cast<QWidget *>(grid) : tab->itemEntryFields()->codeEdit());
        // Selection and current row are separate things in Qt. Both are checked, since the arrow
        // keys move from the current row while the cashier sees the selected one.
        const QModelIndexList selected = grid->selectionModel()->selectedRows();
        if (selectedRow < 0) {
            QVERIFY(selected.isEmpty());
        } else {
            QCOMPARE(selected.size(), 1);
            QCOMPARE(selected.first().row(), selectedRow);
            QCOMPARE(grid->currentRow(), selectedRow);
        }
    }

    // Return in line selection opens the line in the entry fields and leaves the mode on the next turn.
    void returnOpensTheLineForEditing()
    {
        CashierWidget *tab = m_fx->openTab();
        m_fx->scan(QStringLiteral("2*ZT-KOPI-01"));
        m_fx->scan(QStringLiteral("ZT-TEH-01"));
        QTableWidget *grid = tab->itemTable()->table();
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F3);
        // Moves to the second line first, so the Up key below has somewhere to go and the test
        // shows that the arrow keys work in the mode.
        grid->setCurrentCell(1, 0);
        QTest::keyClick(grid, Qt::Key_Up);
        QCOMPARE(grid->currentRow(), 0);

        QTest::keyClick(grid, Qt::Key_Return);
        auto *fields = tab->itemEntryFields();
        QCOMPARE(fields->codeEdit()->text(), QStringLiteral("ZT-KOPI-01"));
        QCOMPARE(fields->descriptionEdit()->text(), QStringLiteral("Kopi Tubruk Zeta"));
        QCOMPARE(fields->qtyEdit()->text(), QStringLiteral("2"));
        // The quantity must be selected as a whole; otherwise the "4" typed further down would be
        // added to the "2" instead of replacing it.
        QCOMPARE(fields->qtyEdit()->selectedText(), QStringLiteral("2"));
        // The dot groups thousands: this is 12500, not twelve and a half.
        QCOMPARE(fields->unitPriceEdit()->text(), QStringLiteral("12.500"));
        QCOMPARE(QApplication::focusWidget(), fields->qtyEdit());
        // The mode outlasts the key press and ends only once the event loop runs, hence a plain
        // check here and a QTRY_COMPARE on the next line, which lets events through while it
        // waits.
        QVERIFY(grid->selectionMode() != QAbstractItemView::NoSelection); // still this turn
        QTRY_COMPARE(grid->selectionMode(), QAbstractItemView::NoSelection);
        QVERIFY(grid->selectionModel()->selectedRows().isEmpty());
        // Outside the mode the grid must refuse the focus, or a click on it would take the
        // keyboard away from the entry fields.
        QCOMPARE(grid->focusPolicy(), Qt::NoFocus);
        QCOMPARE(QApplication::focusWidget(), fields->qtyEdit());

        // Typing replaces the quantity.
        QTest::keyClicks(fields->qtyEdit(), QStringLiteral("4"));
        QTest::keyClick(fields->qtyEdit(), Qt::Key_Return);
        QCOMPARE(tab->itemTable()->getItemQty(0), 4.0);
        // The neighbouring line keeps its quantity, so the edit went to the row that was opened
        // and not to the one last added.
        QCOMPARE(tab->itemTable()->getItemQty(1), 1.0);
    }

    // The same double click is made twice, outside and inside line selection; only the second may
    // fill the entry fields.
    void doubleClickEditsOnlyInLineSelection()
    {
        CashierWidget *tab = m_fx->openTab();
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        QTableWidget *grid = tab->itemTable()->table();
        // visualRect() gives viewport coordinates, which is why the mouse events below go to the
        // viewport and not to the table itself.
        const QPoint cell = grid->visualRect(grid->model()->index(0, 1)).center();
        // A double click as the window system delivers it: press, release, double click, release.
        const auto doubleClick = [&] {
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
            QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, cell);
        };
        doubleClick();
        // An empty CODE field shows that no line was opened.
        QCOMPARE(tab->itemEntryFields()->codeEdit()->text(), QString());

        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F3);
        doubleClick();
        QCOMPARE(tab->itemEntryFields()->codeEdit()->text(), QStringLiteral("ZT-KOPI-01"));
        QCOMPARE(QApplication::focusWidget(), tab->itemEntryFields()->qtyEdit());
        QTRY_COMPARE(grid->selectionMode(), QAbstractItemView::NoSelection);
    }

    // A quantity typed into QTY for the line being edited.
    void quantityEdit_data()
    {
        // Each row gives the product, the typed text, the button for the box, the box itself, the
        // quantity afterwards and the number of evaluations. A refused or ignored entry has
        // quantity 1, as scanned, and 0 evaluations.
        QTest::addColumn<QString>("barcode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("answer"); // the box's button; 0: no box expected
        QTest::addColumn<QString>("box"); // "title|text"
        QTest::addColumn<double>("quantity");
        QTest::addColumn<int>("evaluations");

        const QString kopi = QStringLiteral("ZT-KOPI-01"); // whole units only
        const QString beras = QStringLiteral("ZT-BERAS-01"); // decimals allowed
        const int ok = QMessageBox::Ok;
        const QString confirm = QStringLiteral("Confirm Quantity|Change the quantity of Kopi Tubruk Zeta to 1500?");
        QTest::newRow("2.5 of a whole-unit product is refused")
            << kopi << "2.5" << ok << "Invalid Quantity|This product does not allow decimal quantities." << 1.0 << 0;
        // 0.5 also breaks the whole-unit rule, yet the message about quantities below 1 is the one
        // shown. 0.5 of the decimal product further down is accepted, so that lower limit belongs
        // to whole-unit products.
        QTest::newRow("0.5 of a whole-unit product is refused")
            << kopi << "0.5" << ok
            << "Invalid Quantity|Quantity cannot be less than 1. To remove item, use Delete function." << 1.0 << 0;
        QTest::newRow("3 is taken with one evaluation") << kopi << "3" << 0 << "" << 3.0 << 1;
        QTest::newRow("0.25 of a decimal product is taken") << beras << "0.25" << 0 << "" << 0.25 << 1;
        QTest::newRow("0.5 of a decimal product is taken") << beras << "0.5" << 0 << "" << 0.5 << 1;
        // Text that is no number and a zero raise no box at all, unlike the refusals above: the
        // line and the open editing simply stay.
        QTest::newRow("letters are ignored") << kopi << "abc" << 0 << "" << 1.0 << 0;
        QTest::newRow("0 is ignored") << kopi << "0" << 0 << "" << 1.0 << 0;
        // Together with the 1500 rows this brackets the question: 1000 passes silently, 1500 has
        // to be confirmed.
        QTest::newRow("1000 is taken without asking") << kopi << "1000" << 0 << "" << 1000.0 << 1;
        QTest::newRow("1500 asks; Yes takes it") << kopi << "1500" << int(QMessageBox::Yes) << confirm << 1500.0 << 1;
        QTest::newRow("1500 asks; No keeps the line") << kopi << "1500" << int(QMessageBox::No) << confirm << 1.0 << 0;
        // Beyond the bound there is no question to confirm, only a refusal. "100.000" in the text
        // is 100000 with a grouping dot, so 100001 is the first whole quantity refused.
        QTest::newRow("100001 is beyond the one line bound")
            << kopi << "100001" << ok << "Invalid Quantity|Quantity 100001 is not accepted: at most 100.000 units per line."
            << 1.0 << 0;
    }
    // Opens the scanned line through F3 and Return, types the quantity and follows both outcomes:
    // a taken quantity ends the editing, a refused or ignored one leaves it open on the same line.
    void quantityEdit()
    {
        QFETCH(QString, barcode);
        QFETCH(QString, typed);
        QFETCH(int, answer);
        QFETCH(QString, box);
        QFETCH(double, quantity);
        QFETCH(int, evaluations);

        CashierWidget *tab = m_fx->openTab();
        m_fx->scan(barcode);
        QCOMPARE(tab->itemTable()->rowCount(), 1);
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F3);
        QTest::keyClick(tab->itemTable()->table(), Qt::Key_Return);
        QLineEdit *qty = tab->itemEntryFields()->qtyEdit();
        QCOMPARE(QApplication::focusWidget(), qty);
        // The scan has already caused an evaluation of its own; without clearing the journal the
        // count below would include it.
        m_fx->server().clearJournal();

        // The responder is set up before Enter is pressed, because a modal box holds up the key
        // press until someone answers it.
        ModalResponder responder;
        if (answer)
            responder.pressStandard(QMessageBox::StandardButton(answer));
        QTest::keyClicks(qty, typed);
        QTest::keyClick(qty, Qt::Key_Return);

        QStringList boxes;
        for (const ShownModal &shown : responder.shown())
            boxes << shown.title + QLatin1Char('|') + shown.text;
        // An empty expectation becomes an empty list, so a box that appears where none is expected
        // fails the row as well.
        QCOMPARE(boxes, box.isEmpty() ? QStringList() : QStringList{box});
        QCOMPARE(tab->itemTable()->getItemQty(0), quantity);
        // Grid and cart hold the quantity separately, and updateCartItem() can change the one
        // without the other (see offeredOperations()), so both are compared.
        QCOMPARE(tab->cartService()->getItemAt(0).qty, quantity);
        QCOMPARE(m_fx->server().requestsTo(QStringLiteral("POST"), kForCart).size(), evaluations);

        // Each accepted quantity is evaluated once and each rejected one not at all, so the
        // expected count also tells which outcome to check.
        const bool taken = evaluations > 0;
        if (taken) {
            // Editing is over: fields empty, CODE has the focus, the file holds the new quantity.
            // (the window's own focus: after a box the offscreen window is not made active again)
            QCOMPARE(tab->window()->focusWidget(), tab->itemEntryFields()->codeEdit());
            QCOMPARE(tab->itemEntryFields()->codeEdit()->text(), QString());
            // The emptied QTY field reads "1", not blank; quantityEnterWhileAScanWaits() relies on
            // the same value to recognise a closed editing.
            QCOMPARE(qty->text(), QStringLiteral("1"));
            // Writes what is still waiting to be saved, so the file read next cannot be an older
            // state of the sale.
            tab->flushPendingTransaction();
            const QJsonArray stored =
                QJsonDocument::fromJson(CashierTabFixture::readPending(1)).object().value("items").toArray();
            QCOMPARE(stored.first().toObject().value("qty").toDouble(), quantity);
        } else {
            // Editing stays open; after a refusal the typed text is selected for the next try.
            QCOMPARE(tab->window()->focusWidget(), qty);
            QCOMPARE(tab->itemEntryFields()->codeEdit()->text(), barcode);
            // Only rows that showed a box promise the selection. For "abc" and "0" the answer is 0
            // and nothing is said about it.
            if (answer)
                QCOMPARE(qty->selectedText(), typed);
            // A good quantity still applies to the same line.
            qty->selectAll();
            // The text is selected first so that "2" replaces it: after "1500" the field must read
            // "2", not "15002". The line then goes from 1 to 2, which shows the editing was still
            // bound to it.
            QTest::keyClicks(qty, QStringLiteral("2"));
            QTest::keyClick(qty, Qt::Key_Return);
            QCOMPARE(tab->itemTable()->getItemQty(0), 2.0);
        }
    }

    // On a small till the grid shows a handful of rows: the order discount
    // line an evaluation adds below the scanned line comes into view with it,
    // no horizontal scroll bar covers the last row, and the demo store's
    // 13-digit barcodes are shown whole.
    void linesAddedByAnEvaluationComeIntoView()
    {
        CashierWidget *tab = m_fx->openTab();
        tab->resize(1024, 600);
        // Lets the event loop run once, so the new size reaches the layout before the rows are
        // added.
        QTest::qWait(0);
        const QStringList demo{"8991037100073", "8991037100141", "8991037100219", "8991037100288",
                               "8991074100494", "8991074100562", "8991074100630", "8991111101262",
                               "8991185102172", "8991185102240", "8991222102660"};
        // Eleven different products make eleven rows in scan order, which is why row i can be
        // compared with demo.at(i) at the end.
        for (const QString &barcode : demo)
            m_fx->scan(barcode);
        // Seven times 15.000 is 105.000, enough to bring the order discount line. One scan thus
        // adds two rows, and the second of them comes from the evaluation.
        m_fx->scan(QStringLiteral("7*ZT-GULA-01"));
        QTableWidget *grid = tab->itemTable()->table();
        const int last = grid->rowCount() - 1;
        QCOMPARE(tab->itemTable()->getItemBarcode(last), QStringLiteral("DISCOUNT_904"));
        // Guards the test itself: if all rows fitted into the grid, the visibility checks below
        // would pass without any scrolling.
        QVERIFY2(grid->verticalScrollBar()->maximum() > 0, "the grid should need scrolling here");
        // contains() wants the whole cell inside the viewport, so a row cut off at the lower edge
        // counts as not shown.
        const auto shown = [grid](int row) {
            return grid->viewport()->rect().contains(grid->visualRect(grid->model()->index(row, 0)));
        };
        // Waits, since scrolling to the new row may take place only after the scan has returned.
        QTRY_VERIFY2(shown(last), "the order discount line is below the visible rows");
        QVERIFY(shown(last - 1)); // the scanned line too
        QVERIFY(!grid->horizontalScrollBar()->isVisible());
        // Adds up the widths of the visible columns only; a hidden column takes no space, so its
        // width must not count against the viewport.
        int columns = 0;
        for (int column = 0; column < grid->columnCount(); ++column)
            columns += grid->isColumnHidden(column) ? 0 : grid->columnWidth(column);
        QVERIFY2(columns <= grid->viewport()->width(),
                 qPrintable(QStringLiteral("%1 px of columns in %2").arg(columns).arg(grid->viewport()->width())));
        const QFontMetrics metrics(grid->font());
        for (int row = 0; row < demo.size(); ++row) {
            const QString code = grid->item(row, 0)->text();
            QCOMPARE(code, demo.at(row));
            // The code's text width plus 16 pixels has to fit into the column. Comparing item text
            // alone would not notice a barcode that the view shortens while painting.
            QVERIFY2(metrics.horizontalAdvance(code) + 2 * 8 <= grid->columnWidth(0), qPrintable(code));
        }
    }

    // A removal while a line is open closes the editing.
    void removalClosesTheEditing()
    {
        // The tea stands above the sugar on purpose: removing it moves the edited line from row 1
        // to row 0, and row 1 becomes the discount line. An editing that lived on with its old row
        // number would hit the wrong line.
        CashierWidget *tab = m_fx->openTab();
        m_fx->scan(QStringLiteral("ZT-TEH-01"));
        m_fx->scan(QStringLiteral("7*ZT-GULA-01")); // 105.000: the order discount line follows
        QCOMPARE(m_fx->gridBarcodes(), (QStringList{"ZT-TEH-01", "ZT-GULA-01", "DISCOUNT_904"}));
        tab->itemTable()->table()->setCurrentCell(1, 0);
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F3);
        QTest::keyClick(tab->itemTable()->table(), Qt::Key_Return);
        QCOMPARE(tab->itemEntryFields()->codeEdit()->text(), QStringLiteral("ZT-GULA-01"));

        // Meanwhile the tea goes (with approval).
        ApprovalRecorder approvals;
        // Moves the current row away from the line being edited. F4 removes the current row, so
        // the tea goes although the sugar is open in the fields.
        tab->itemTable()->table()->setCurrentCell(0, 0);
        QTest::keyClick(tab->itemEntryFields()->qtyEdit(), Qt::Key_F4);
        // The sugar alone still comes to 105.000, so the discount line stays.
        QCOMPARE(m_fx->gridBarcodes(), (QStringList{"ZT-GULA-01", "DISCOUNT_904"}));
        // The removal closed the editing: Enter in QTY changes nothing.
        QLineEdit *qty = tab->itemEntryFields()->qtyEdit();
        qty->setText(QStringLiteral("2"));
        QTest::keyClick(qty, Qt::Key_Return);
        // The quantity is still 7, not the 2 entered above.
        QCOMPARE(tab->itemTable()->getItemQty(0), 7.0);
    }

    // F4, the Delete button and Delete in line selection, each with the approval granted or refused.
    void removal_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("approve");
        QTest::newRow("F4 approved") << "F4" << true;
        QTest::newRow("F4 refused") << "F4" << false;
        QTest::newRow("Delete button approved") << "button" << true;
        QTest::newRow("Delete in line selection approved") << "selection" << true;
        QTest::newRow("Delete in line selection refused") << "selection" << false;
    }
    // Each way of removing must meet the same approval and have the same effect. The sugar is
    // chosen because its removal also changes what the evaluation gives: the discount line has to
    // disappear with it.
    void removal()
    {
        QFETCH(QString, how);
        QFETCH(bool, approve);

        CashierWidget *tab = m_fx->openTab();
        m_fx->scan(QStringLiteral("8*ZT-GULA-01")); // 120.000: the 5 % order discount applies
        m_fx->scan(QStringLiteral("ZT-TEH-01"));
        // The tea was scanned last, yet the discount line stands below it: the order discount
        // comes after the products.
        const QStringList before{"ZT-GULA-01", "ZT-TEH-01", "DISCOUNT_904"};
        QCOMPARE(m_fx->gridBarcodes(), before);
        // Kept as raw bytes, so a refused removal can be shown to leave the file untouched down to
        // its formatting.
        const QByteArray fileBefore = CashierTabFixture::readPending(1);
        QTableWidget *grid = tab->itemTable()->table();
        grid->setCurrentCell(0, 0);
        m_fx->server().clearJournal();

        ApprovalRecorder approvals;
        approvals.approve = approve;
        if (how == QLatin1String("F4")) {
            QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F4);
        } else if (how == QLatin1String("button")) {
            m_fx->button(QStringLiteral("deleteBtn"))->click();
        } else {
            // F3 starts on the current row, which was set to 0 above, so Delete acts on the sugar
            // just as the other ways do.
            QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F3);
            QCOMPARE(grid->currentRow(), 0);
            QTest::keyClick(grid, Qt::Key_Delete);
        }
        // Compares the whole list, so a second approval request for the same removal would fail
        // here.
        QCOMPARE(approvals.reasons, QStringList{"Remove item from cart"});
        // Done before both outcomes are checked: after a refusal, a save that was wrongly
        // scheduled would now be written and show up in the file comparison.
        tab->flushPendingTransaction();
        if (!approve) {
            QCOMPARE(m_fx->gridBarcodes(), before);
            QVERIFY(m_fx->server().journal().isEmpty());
            QCOMPARE(CashierTabFixture::readPending(1), fileBefore);
            return;
        }
        // Evaluated again without the sugar: 10.000 earns no order discount.
        QCOMPARE(m_fx->gridBarcodes(), QStringList{"ZT-TEH-01"});
        // One removal means one evaluation, although two rows leave the grid.
        QCOMPARE(m_fx->server().requestsTo(QStringLiteral("POST"), kForCart).size(), 1);
        QCOMPARE(m_fx->totals().at(4), QStringLiteral("10.000"));
        const QJsonArray stored =
            QJsonDocument::fromJson(CashierTabFixture::readPending(1)).object().value("items").toArray();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().toObject().value("barcode").toString(), QStringLiteral("ZT-TEH-01"));
        QCOMPARE(QApplication::focusWidget(), tab->itemEntryFields()->codeEdit());
        QCOMPARE(grid->selectionMode(), QAbstractItemView::NoSelection);
    }

    // A voucher line removed gives its code back; the code is never cut at its last "_".
    void removingAVoucherLineReleasesItsCode_data()
    {
        // For the barcode VOUCHER_GIFT_50 the code is GIFT_50. Cutting at the last underscore
        // would give GIFT or 50, neither of which is the reserved voucher.
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("codeOnTheLine"); // "voucher_code" on the line, else only the barcode
        QTest::newRow("the line's own code") << "GIFT_50" << true;
        QTest::newRow("a line without it: the whole text after VOUCHER_") << "GIFT_50" << false;
        QTest::newRow("a plain code from the barcode") << "ABC12" << false;
    }
    void removingAVoucherLineReleasesItsCode()
    {
        QFETCH(QString, code);
        QFETCH(bool, codeOnTheLine);

        CashierWidget *tab = m_fx->openTab();
        m_fx->scan(QStringLiteral("2*ZT-KOPI-01"));
        // Reserved on the middleware first; without a reservation isReserved() would be false from
        // the start and the check after the removal would prove nothing.
        reserveVoucher(code);
        addVoucherLine(tab, code, 10000, codeOnTheLine);
        QCOMPARE(m_fx->gridBarcodes(), (QStringList{"ZT-KOPI-01", "VOUCHER_" + code}));
        m_fx->server().clearJournal();

        ApprovalRecorder approvals;
        tab->itemTable()->table()->setCurrentCell(1, 0);
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F4);
        QCOMPARE(approvals.reasons, QStringList{"Remove item from cart"});
        QCOMPARE(m_fx->gridBarcodes(), QStringList{"ZT-KOPI-01"});
        const auto releases = m_fx->server().requestsTo(QStringLiteral("POST"), kVoucherRelease);
        QCOMPARE(releases.size(), 1);
        // The exact code is read from the request body, since a release of a wrongly cut code
        // would go to the same path.
        QCOMPARE(MiddlewareFixture::bodyOf(releases.first()).value("code").toString(), code);
        QVERIFY(!isReserved(code));
        QCOMPARE(m_fx->server().requestsTo(QStringLiteral("POST"), kForCart).size(), 1);
        // Two coffees at 12.500 each: the voucher's 10.000 no longer lowers the total.
        QCOMPARE(m_fx->totals().at(4), QStringLiteral("25.000"));
    }

    // F9 and the Cancel button: everything the sale holds goes back, in order; the member stays.
    void clearing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("approve");
        QTest::addColumn<bool>("releasesFail");
        QTest::newRow("F9 approved") << "F9" << true << false;
        QTest::newRow("Cancel button approved") << "button" << true << false;
        QTest::newRow("F9 refused leaves everything") << "F9" << false << false;
        QTest::newRow("failed releases do not stop the clearing") << "F9" << true << true;
    }
    // The sale is given everything that can be handed back: a number, a reserved voucher and a
    // pending file, plus a member who is meant to stay. Approval then decides whether all of it
    // goes or none of it.
    void clearing()
    {
        QFETCH(QString, how);
        QFETCH(bool, approve);
        QFETCH(bool, releasesFail);

        CashierWidget *tab = m_fx->openTab();
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        const QString number = tab->posReference();
        QVERIFY(!number.isEmpty());
        reserveVoucher(QStringLiteral("VCR-AKTIF-0001"));
        addVoucherLine(tab, QStringLiteral("VCR-AKTIF-0001"), 25000, true);
        chooseMember(tab);
        // Saved explicitly so that the file surely exists; only then do the later checks, gone
        // after approval and kept after refusal, mean anything.
        tab->savePendingTransaction();
        QVERIFY(QFile::exists(CashierTabFixture::pendingPath(1)));
        m_fx->server().clearJournal();
        // All three requests that give something back are answered with 503, so each of them has
        // to fail without keeping the next from being sent.
        if (releasesFail) {
            ScriptedReply down;
            down.status = 503;
            down.body = R"({"detail":"maintenance"})";
            m_fx->server().script(QStringLiteral("POST"), kVoucherRelease, down);
            m_fx->server().script(QStringLiteral("DELETE"), kPromotionReserve + number, down);
            m_fx->server().script(QStringLiteral("POST"), kReleaseNumber, down);
        }

        ApprovalRecorder approvals;
        approvals.approve = approve;
        if (how == QLatin1String("F9"))
            QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F9);
        else
            m_fx->button(QStringLiteral("cancelBtn"))->click();
        QCOMPARE(approvals.reasons, QStringList{"Clear cart"});

        // A refusal has to come before any side effect: no request is sent, and the number, the
        // lines, the file and the reservation are as before.
        if (!approve) {
            QVERIFY(m_fx->server().journal().isEmpty());
            QCOMPARE(m_fx->gridBarcodes(), (QStringList{"ZT-KOPI-01", "VOUCHER_VCR-AKTIF-0001"}));
            QCOMPARE(m_fx->saleNumber(), number);
            QVERIFY(QFile::exists(CashierTabFixture::pendingPath(1)));
            QVERIFY(isReserved(QStringLiteral("VCR-AKTIF-0001")));
            return;
        }
        const QList<JournalEntry> journal = m_fx->server().journal();
        // The exact list also applies to the row with failing releases, so a failed request is not
        // repeated either. No evaluation appears in it, as an empty sale has nothing to evaluate.
        QCOMPARE(requestLines(journal), (QStringList{"POST " + kVoucherRelease, "DELETE " + kPromotionReserve + number,
                                                     "POST " + kReleaseNumber}));
        const QVariantMap voucher = MiddlewareFixture::bodyOf(journal.at(0));
        // A QVariantMap returns its keys sorted, so this list is alphabetical whatever order the
        // body was written in.
        QCOMPARE(voucher.keys(), (QStringList{"code", "machine_id", "session_id", "user_id"}));
        QCOMPARE(voucher.value("code").toString(), QStringLiteral("VCR-AKTIF-0001"));
        QCOMPARE(voucher.value("session_id").toInt(), CashierTabFixture::kSessionId);
        QCOMPARE(voucher.value("machine_id").toInt(), CashierTabFixture::kMachineId);
        QCOMPARE(voucher.value("user_id").toInt(), m_fx->middleware.userId);
        QCOMPARE(MiddlewareFixture::bodyOf(journal.at(2)), (QVariantMap{{"pos_reference", number}}));
        // When the release got a 503 the voucher stays reserved on the middleware, and cleanup()
        // gives it back; otherwise it must be free now.
        QCOMPARE(isReserved(QStringLiteral("VCR-AKTIF-0001")), releasesFail);

        // From here on the checks are the same with and without failed releases: the till is
        // emptied even if the middleware gave no good answer.
        QCOMPARE(tab->itemTable()->rowCount(), 0);
        QCOMPARE(tab->cartService()->itemCount(), 0);
        QCOMPARE(m_fx->saleNumber(), QStringLiteral("Ready"));
        QCOMPARE(tab->posReference(), QString());
        QVERIFY(!QFile::exists(CashierTabFixture::pendingPath(1)));
        QCOMPARE(m_fx->totals().at(4), QStringLiteral("0"));
        QCOMPARE(tab->currentCustomer().id, kMemberId);
        QCOMPARE(tab->bottomPanel()->customerEdit()->text(), QStringLiteral("Budi Santoso"));
        QCOMPARE(QApplication::focusWidget(), tab->itemEntryFields()->codeEdit());

        // The next sale asks for a number of its own.
        m_fx->server().clearScripts();
        m_fx->server().clearJournal();
        m_fx->scan(QStringLiteral("ZT-TEH-01"));
        // The old number was handed back, so it must not be used again for the next sale.
        QCOMPARE(m_fx->server().requestsTo(QStringLiteral("POST"), kNextNumber).size(), 1);
        QVERIFY(!tab->posReference().isEmpty());
        // ... and is evaluated for the member kept.
        const auto evaluations = m_fx->server().requestsTo(QStringLiteral("POST"), kForCart);
        QCOMPARE(evaluations.size(), 1);
        QCOMPARE(MiddlewareFixture::bodyOf(evaluations.first()).value("customer_id").toInt(), kMemberId);
    }

    // While a terminal-approved payment waits to be recorded, the lines stay as they were paid.
    void lockedCartRefusesEditRemovalAndClearing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("F9") << "F9";
        QTest::newRow("Cancel button") << "cancel";
        QTest::newRow("F4") << "F4";
        QTest::newRow("Delete in line selection") << "delete";
        QTest::newRow("Return in line selection") << "return";
    }
    // Starts from a pending file with an approved card payment, so the tab is locked as soon as it
    // opens. Each action must end in the lock message and leave the grid, the file and the
    // middleware alone.
    void lockedCartRefusesEditRemovalAndClearing()
    {
        QFETCH(QString, how);
        const QByteArray file = heldSaleFile();
        CashierTabFixture::writePending(1, file);
        // Needed before openTab(), because the first box already appears while the tab is opening.
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok); // the restored lock is announced
        CashierWidget *tab = m_fx->openTab();
        QVERIFY(tab->isCartLocked());
        QCOMPARE(m_fx->gridBarcodes(), QStringList{"ZT-KOPI-01"});
        m_fx->server().clearJournal();

        ApprovalRecorder approvals;
        responder.pressStandard(QMessageBox::Ok);
        QLineEdit *code = tab->itemEntryFields()->codeEdit();
        QTableWidget *grid = tab->itemTable()->table();
        grid->setCurrentCell(0, 0);
        if (how == QLatin1String("F9")) {
            QTest::keyClick(code, Qt::Key_F9);
        } else if (how == QLatin1String("cancel")) {
            m_fx->button(QStringLiteral("cancelBtn"))->click();
        } else if (how == QLatin1String("F4")) {
            QTest::keyClick(code, Qt::Key_F4);
        } else {
            QTest::keyClick(code, Qt::Key_F3);
            QTest::keyClick(grid, how == QLatin1String("delete") ? Qt::Key_Delete : Qt::Key_Return);
        }
        // Two in all: the announcement on opening and one refusal for the action.
        QCOMPARE(responder.shown().size(), 2);
        QCOMPARE(responder.last().title, QStringLiteral("Transaksi Terkunci"));
        // The lock is checked before the approval, so no manager is asked for something that
        // cannot be done anyway.
        QVERIFY(approvals.reasons.isEmpty());
        QVERIFY(m_fx->server().journal().isEmpty());
        QCOMPARE(m_fx->gridBarcodes(), QStringList{"ZT-KOPI-01"});
        QCOMPARE(tab->itemTable()->getItemQty(0), 1.0);
        // For Return this shows that the line was not opened for editing.
        QCOMPARE(tab->itemEntryFields()->qtyEdit()->hasFocus(), false);
        tab->flushPendingTransaction();
        // Byte for byte the file written at the start: neither the restore nor the refused action
        // may rewrite the record of a paid sale.
        QCOMPARE(CashierTabFixture::readPending(1), file);
        QVERIFY(tab->isCartLocked());
    }

    // A recorded sale is cleared through the same routine, but gives nothing back.
    void completedSaleReleasesNothing()
    {
        PrintStandIns print;
        print.queues = {QStringLiteral("KasirPrinter")};
        print.setLp();
        MiddlewareFixture::config()->settings()->setValue(QStringLiteral("settings/printer_name"),
                                                          QStringLiteral("KasirPrinter"));
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        const QString number = tab->posReference();
        dialogs->customerSearch = CashierTabFixture::takeMember(kMemberId, QStringLiteral("Budi Santoso"));
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F1);
        QCOMPARE(tab->currentCustomer().id, kMemberId);
        // 20000 in cash covers the single coffee at 12500, so the payment completes the sale.
        dialogs->payment = PaymentScripts::payBy(QStringLiteral("Tunai"), 20000);
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        // Cleared only after the scan and the choice of member, so the journal holds just what
        // paying caused.
        m_fx->server().clearJournal();
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F2);
        QCOMPARE(responder.last().title, QStringLiteral("Success"));
        QCOMPARE(tab->lastSoldData().value("number").toString(), number);

        // Looks for the word "release" and for the DELETE method rather than single paths: this
        // covers the voucher and number releases as well as the promotion reservation. The number
        // now belongs to a recorded sale and must not be handed out again.
        for (const QString &line : requestLines(m_fx->server().journal())) {
            QVERIFY2(!line.contains(QLatin1String("release")) && !line.startsWith(QLatin1String("DELETE")),
                     qPrintable(line));
        }
        QCOMPARE(tab->itemTable()->rowCount(), 0);
        QCOMPARE(m_fx->saleNumber(), QStringLiteral("Ready"));
        QCOMPARE(tab->posReference(), QString());
        QVERIFY(!QFile::exists(CashierTabFixture::pendingPath(1)));
        // Unlike a clearing, a finished sale lets its member go.
        QCOMPARE(tab->currentCustomer().id, 0);
        QCOMPARE(tab->bottomPanel()->customerEdit()->text(), QString());
    }

    // "Hapus" on the restore question clears like F9: the stored number and its quota go back.
    void restoreDiscardClearsLikeF9()
    {
        const QString number = QStringLiteral("POS-01-000888");
        CashierTabFixture::writePending(
            1, QJsonDocument(QJsonObject{{"items", QJsonArray{CashierTabFixture::storedLine("ZT-KOPI-01", 2)}},
                                         {"pos_reference", number},
                                         {"created_at", "2026-12-17T08:00:00"}})
                   .toJson());
        // Both have to be in place before openTab(), which does not return until the question has
        // been answered.
        ApprovalRecorder approvals;
        ModalResponder responder;
        responder.pressButton(QStringLiteral("Hapus"));
        CashierWidget *tab = m_fx->openTab();
        QCOMPARE(approvals.reasons, QStringList{"Clear cart"});
        // The journal is not cleared here and may hold requests from opening the tab, so only the
        // expected paths are looked up, each with exactly one request.
        QCOMPARE(requestLines(m_fx->server().requestsTo(QStringLiteral("DELETE"), kPromotionReserve + number)),
                 QStringList{"DELETE " + kPromotionReserve + number});
        QCOMPARE(m_fx->server().requestsTo(QStringLiteral("POST"), kReleaseNumber).size(), 1);
        QCOMPARE(tab->itemTable()->rowCount(), 0);
        QCOMPARE(m_fx->saleNumber(), QStringLiteral("Ready"));
        QVERIFY(!QFile::exists(CashierTabFixture::pendingPath(1)));
    }

    // A second key or click while a removal waits for its approval or the middleware starts nothing.
    void busyTabStartsNoSecondRemoval()
    {
        CashierWidget *tab = m_fx->openTab();
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        m_fx->scan(QStringLiteral("ZT-TEH-01"));
        m_fx->scan(QStringLiteral("ZT-GULA-01"));
        QTableWidget *grid = tab->itemTable()->table();
        QLineEdit *code = tab->itemEntryFields()->codeEdit();
        QStringList asked;
        // The evaluation after the removal waits for the middleware.
        ScriptedReply slow;
        slow.runRoute = true;
        // The reply is held for 400 ms and the timer below fires after 150 ms, so the second round
        // of presses falls into the wait.
        slow.delayMs = 400;
        m_fx->server().script(QStringLiteral("POST"), kForCart, slow);
        bool pressedDuringTheCall = false;
        // Set by hand instead of using an ApprovalRecorder, because this approver has to press
        // keys itself while the approval is open. Each press that got through would ask again and
        // add a second reason to the list.
        ManagerApprovalDialog::setApprover([&](const QString &reason, QString &managerName, QWidget *) {
            asked.append(reason);
            // Pressed again while the approval is open.
            QTest::keyClick(code, Qt::Key_F4);
            QTest::keyClick(code, Qt::Key_F9);
            QTest::keyClick(grid, Qt::Key_Delete);
            m_fx->button(QStringLiteral("deleteBtn"))->click();
            m_fx->button(QStringLiteral("cancelBtn"))->click();
            // Only scheduled here; it runs after the approver has returned, as soon as the
            // removal's wait for the middleware lets events through.
            QTimer::singleShot(150, tab, [&] {
                QTest::keyClick(code, Qt::Key_F9);
                QTest::keyClick(grid, Qt::Key_Delete);
                m_fx->button(QStringLiteral("cancelBtn"))->click();
                pressedDuringTheCall = true;
            });
            managerName = QStringLiteral("Manajer Uji");
            return true;
        });
        // The approver captures local variables by reference and a failing QCOMPARE leaves the
        // function at once, so the guard takes it out on every way back.
        const auto restore = qScopeGuard([] { ManagerApprovalDialog::setApprover({}); });
        grid->setCurrentCell(0, 0);
        QTest::keyClick(code, Qt::Key_F3);
        QCOMPARE(grid->currentRow(), 0);
        QTest::keyClick(grid, Qt::Key_Delete);
        // Proves that the timer fired before the removal returned; without it the test would also
        // pass if the second round was never pressed.
        QVERIFY(pressedDuringTheCall);
        QCOMPARE(asked, QStringList{"Remove item from cart"});
        // Only the first line is gone: the extra Delete presses did not take the lines that moved
        // up.
        QCOMPARE(m_fx->gridBarcodes(), (QStringList{"ZT-TEH-01", "ZT-GULA-01"}));

        // Free again: the next key works.
        asked.clear();
        m_fx->server().clearScripts();
        QTest::keyClick(code, Qt::Key_F9);
        QCOMPARE(asked, QStringList{"Clear cart"});
        QCOMPARE(tab->itemTable()->rowCount(), 0);
    }

    // Enter in QTY while a scan waits for the middleware changes nothing; once free it applies once.
    void quantityEnterWhileAScanWaits()
    {
        CashierWidget *tab = m_fx->openTab();
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        tab->itemTable()->table()->setCurrentCell(0, 0);
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F3);
        QTest::keyClick(tab->itemTable()->table(), Qt::Key_Return);
        QLineEdit *qty = tab->itemEntryFields()->qtyEdit();
        QTest::keyClicks(qty, QStringLiteral("3"));
        m_fx->delayItem(QStringLiteral("ZT-TEH-01"), 400);
        bool pressed = false;
        // Runs inside the scan's wait for the middleware, since the emit below does not return
        // before the scan is done.
        QTimer::singleShot(100, tab, [&] {
            QTest::keyClick(qty, Qt::Key_Return);
            pressed = true;
        });
        // The scan goes through the field's signal, as a scanner's Enter would, while QTY keeps the focus.
        tab->itemEntryFields()->codeEdit()->setText(QStringLiteral("ZT-TEH-01"));
        emit tab->itemEntryFields()->codeEntered(QStringLiteral("ZT-TEH-01"));
        // Shows that Enter really came during the scan; otherwise the next comparison would prove
        // nothing.
        QVERIFY(pressed);
        QCOMPARE(tab->cartService()->getItemAt(0).qty, 1.0);
        QCOMPARE(m_fx->gridBarcodes(), (QStringList{"ZT-KOPI-01", "ZT-TEH-01"}));
        // The scan emptied the fields and so closed the editing: a later Enter in QTY changes nothing.
        QCOMPARE(qty->text(), QStringLiteral("1"));
        // Set to another value than 1, so an editing that was still open would show as a changed
        // line.
        qty->setText(QStringLiteral("5"));
        QTest::keyClick(qty, Qt::Key_Return);
        QCOMPARE(tab->cartService()->getItemAt(0).qty, 1.0);

        // Opened again, the quantity applies with one evaluation.
        m_fx->server().clearJournal();
        tab->itemTable()->table()->setCurrentCell(0, 0);
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F3);
        QTest::keyClick(tab->itemTable()->table(), Qt::Key_Return);
        QTest::keyClicks(qty, QStringLiteral("3"));
        QTest::keyClick(qty, Qt::Key_Return);
        QCOMPARE(tab->cartService()->getItemAt(0).qty, 3.0);
        // Exactly one evaluation: the Enter pressed during the scan was not kept and applied along
        // with this one.
        QCOMPARE(m_fx->server().requestsTo(QStringLiteral("POST"), kForCart).size(), 1);
    }

    // Calls the tab's operations directly, without key or button: cancelling, starting a new
    // transaction and writing a grid row. Their rules differ from those of F9 and of a quantity
    // edit.
    void offeredOperations()
    {
        CashierWidget *tab = m_fx->openTab();
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        const QString number = tab->posReference();
        chooseMember(tab);
        ApprovalRecorder approvals;

        // Cancel: the clearing's approval refused, the member goes all the same.
        approvals.approve = false;
        tab->onCancel();
        QCOMPARE(approvals.reasons, QStringList{"Clear cart"});
        // The line is kept because the approval was refused; only the member goes. An approved F9
        // does the reverse and clears the lines but keeps the member.
        QCOMPARE(tab->itemTable()->rowCount(), 1);
        QCOMPARE(tab->currentCustomer().id, 0);
        QCOMPARE(tab->bottomPanel()->customerEdit()->text(), QString());

        // A new transaction asks its own approval and starts a fresh sale.
        approvals.reasons.clear();
        approvals.approve = true;
        m_fx->server().clearJournal();
        tab->onNewTransaction();
        // A single approval with its own reason: the clearing that follows does not ask for "Clear
        // cart" on top.
        QCOMPARE(approvals.reasons, QStringList{"Cancel current transaction"});
        QCOMPARE(tab->itemTable()->rowCount(), 0);
        QCOMPARE(m_fx->saleNumber(), QStringLiteral("Ready"));
        QCOMPARE(m_fx->server().requestsTo(QStringLiteral("POST"), kReleaseNumber).size(), 1);
        QCOMPARE(MiddlewareFixture::bodyOf(m_fx->server().requestsTo(QStringLiteral("POST"), kReleaseNumber).first())
                     .value("pos_reference")
                     .toString(),
                 number);
        QVERIFY(!QFile::exists(CashierTabFixture::pendingPath(1)));

        // A grid row written directly: the cart does not change.
        m_fx->scan(QStringLiteral("ZT-TEH-01"));
        // Quantity 2 at 10000 with a discount of 500 comes to 19500. The expected tax is worked
        // out on 20000, before the discount, and then added to the 19500.
        tab->updateCartItem(0, 2, 10000, 500);
        const double tax = tab->cartService()->calculateItemTax(20000);
        QCOMPARE(tab->itemTable()->getItemQty(0), 2.0);
        QCOMPARE(tab->itemTable()->getItemDiscount(0), 500.0);
        QCOMPARE(tab->itemTable()->table()->item(0, 5)->text(), tab->formatCurrency(19500 + tax));
        QCOMPARE(tab->itemTable()->getItemData(0).value("tax").toDouble(), tax);
        // The cart still holds the scanned quantity of 1, so this call must not be used to change
        // what is sold.
        QCOMPARE(tab->cartService()->getItemAt(0).qty, 1.0);
    }

private:
    static constexpr int kMemberId = 2; // Budi Santoso of the demo store

    // F1 with the search taking the member, as the cashier chooses one.
    void chooseMember(CashierWidget *tab)
    {
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->customerSearch = CashierTabFixture::takeMember(kMemberId, QStringLiteral("Budi Santoso"));
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F1);
        QCOMPARE(tab->currentCustomer().id, kMemberId);
        QCOMPARE(tab->bottomPanel()->customerEdit()->text(), QStringLiteral("Budi Santoso"));
    }


    // A service of the tests' own, separate from the tab, so vouchers can be reserved before the
    // tab knows them and released after it is closed. It is built on first use because it takes
    // pointers into the fixture, and the caller does not own the result.
    Tillora::Services::Cashier::VoucherApiService *voucherService()
    {
        if (!m_vouchers)
            m_vouchers = std::make_unique<Tillora::Services::Cashier::VoucherApiService>(
                &m_fx->middleware.api, &m_fx->middleware.http, MiddlewareFixture::config());
        return m_vouchers.get();
    }

    // Reserved for the tab's session, as the voucher entry does before adding the line.
    void reserveVoucher(const QString &code)
    {
        // Uses the same session, machine and user that the clearing test expects in the tab's
        // release request, so the reservation belongs to the sale that gives it back.
        voucherService()->reserveVoucher(code, CashierTabFixture::kSessionId, CashierTabFixture::kMachineId,
                                         m_fx->middleware.userId, QString(), 600);
        QVERIFY2(isReserved(code), qPrintable(code));
    }

    // Reads the middleware's own record instead of a service reply. A reservation that is missing,
    // null or empty counts as free.
    bool isReserved(const QString &code)
    {
        return !m_fx->middleware.record(QStringLiteral("vouchers"), QStringLiteral("code"), code)
                    .value(QStringLiteral("reservation"))
                    .toObject()
                    .isEmpty();
    }

    // The voucher line as the voucher entry (or a restored pending file) puts it into the cart.
    static void addVoucherLine(CashierWidget *tab, const QString &code, double amount, bool withCode)
    {
        QVariantMap line{{"barcode", "VOUCHER_" + code},
                         {"name", "Voucher Payment - " + code},
                         {"count", 1.0},
                         {"price", -amount},
                         {"total", -amount},
                         {"final", -amount},
                         {"discount", 0.0},
                         {"unit_id", 1},
                         {"is_reward_line", true},
                         {"coupon_id", 5001},
                         {"reward_id", 0},
                         {"discount_line_product_id", 0},
                         {"points_cost", amount},
                         {"reward_identifier_code", QStringLiteral("VOUCHER_%1_%2").arg(code).arg(1766000000000)}};
        // Without this key the barcode is the place where the removal finds the plain code, which
        // is what the rows with codeOnTheLine set to false are for.
        if (withCode)
            line.insert("voucher_code", code);
        tab->cartService()->addRewardItem(line);
    }

    // A pending file holding a sale whose card payment the terminal approved.
    static QByteArray heldSaleFile()
    {
        Tillora::Services::Cashier::SaleSubmission sale;
        QJsonObject line = CashierTabFixture::storedLine("ZT-KOPI-01", 1, "Kopi Tubruk Zeta", 12500);
        sale.items = {line.toVariantMap()};
        sale.machineId = CashierTabFixture::kMachineId;
        sale.sessionId = CashierTabFixture::kSessionId;
        // One coffee at 12500, and the card line below carries the same amount, so the sale is
        // paid in full.
        sale.subtotal = sale.total = 12500;
        sale.number = QStringLiteral("POS-01-555555");
        Tillora::Models::PaymentLine card(3, QStringLiteral("Debit BNI"), QStringLiteral("bank"), 12500, false);
        // The approval code and reference number mark the card payment as already accepted by the
        // terminal.
        card.approvalCode = QStringLiteral("A1B2C3");
        card.rrn = QStringLiteral("123456789012");
        sale.paymentLines.addPaymentLine(card);
        // There is no "items" list beside the held sale, so the line that the locked tab shows has
        // to come from the held sale itself.
        return QJsonDocument(QJsonObject{{"held_sale", sale.toStoredJson()}, {"pos_reference", sale.number}}).toJson();
    }

    std::unique_ptr<CashierTabFixture> m_fx;
    std::unique_ptr<Tillora::Services::Cashier::VoucherApiService> m_vouchers;
};

// Creates the QApplication that the widgets need and runs the private slots as tests. The class
// with Q_OBJECT is declared in a .cpp file, so its moc file has to be included below it.
QTEST_MAIN(TestCashierLines)
#include "tst_cashierlines.moc"
