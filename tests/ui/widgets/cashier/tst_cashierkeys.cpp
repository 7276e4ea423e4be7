// The cashier tab from the keyboard: each key of its map and the effect a
// cashier sees, the grid's line-selection keys and mouse blocking, the help
// screen, and a sale walked through without the mouse.

#include "support/cashiertabfixture.h"
#include "support/escposdecoder.h"
#include "support/printstandins.h"

#include "config/settings.h"
#include "ui/widgets/cashier/shortcuthelpdialog.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

using namespace Tillora::Test;
using Tillora::UI::Widgets::CashierWidget;
using Tillora::UI::Widgets::Cashier::ItemTable;
using Tillora::UI::Widgets::Cashier::ShortcutHelpDialog;

namespace {

// A print job counts as a drawer kick when its whole data equals these bytes; keyMap names a job
// with anything else in it "printed".
const QByteArray kDrawerKick = QByteArray::fromHex("1b700019fa");

// Where a test sends its key: the CODE field, the grid or the tab widget itself. Each test handles
// the targets its own rows use and sends the rest to the CODE field, so Grid in keyMap or Tab in
// removalAndClearingKeys would land there without a warning.
enum class Target { Code, Grid, Tab };

// Counts the mouse events the application delivers (a keyboard-only walk sends none).
class MouseWatch final : public QObject
{
public:
    // Installed on the application object, the filter sees events for its widgets wherever they
    // sit, and counting starts with construction. Create it before the steps that must stay free
    // of the mouse.
    MouseWatch() { qApp->installEventFilter(this); }
    ~MouseWatch() override { qApp->removeEventFilter(this); }
    int presses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // A double click has its own event type beside the press before it, so it adds to the
        // count too. A press passed on to a parent is seen again for that parent, so the count is
        // exact only as zero or not zero.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            ++presses;
        // False lets the event go on to its receiver; the watch must not change what it observes.
        return false;
    }
};

// Gives the locale-independent name of a key with its modifiers, for example "F5", or "Ctrl+F5"
// with the control modifier.
QString keyName(int key, Qt::KeyboardModifiers modifiers)
{
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(key))).toString(QKeySequence::PortableText);
}

} // namespace

// Lets Target be the type of a test data column, whose values are stored by metatype. The macro
// specializes a Qt template, so it stands at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Target)

class TestCashierKeys : public QObject
{
    Q_OBJECT

private slots:
    // One fixture serves the whole run. Qt Test calls init() and cleanup() around each data row,
    // not just around each test function, so a row starts with a fresh startPayingTest() and opens
    // its own tab.
    void initTestCase()
    {
        m_fx = std::make_unique<CashierTabFixture>();
    }
    void cleanupTestCase() { m_fx.reset(); }
    void init() { m_fx->startPayingTest(); }
    void cleanup() { m_fx->finishTest(); }

    // One key, pressed where the cashier's focus is, and everything it started.
    void keyMap_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // True puts one scanned ZT-KOPI-01 line into the cart before the key is pressed.
        QTest::addColumn<bool>("withLine");
        QTest::addColumn<Target>("target");
        // The complete list of what the key may start, in the order in which keyMap() looks for
        // effects, not in the order of time. The comparison is exact: one effect more, one less or
        // a swapped pair fails the row, and an empty list means that nothing happens.
        QTest::addColumn<QStringList>("effects");

        // The modifier columns hold int, and a data row must stream exactly the column's type, so
        // the enum values are turned into int once here.
        const int none = Qt::NoModifier;
        const int ctrl = Qt::ControlModifier;
        const int shift = Qt::ShiftModifier;
        using L = QStringList;
        // The search takes member 2.
        const QString member = QStringLiteral("request: GET /api/v1/members/2");
        // Expected only where the cart has a line: F1 with a line lists it, Ctrl+F1 on an empty
        // cart loads the same member without it.
        const QString evaluated = QStringLiteral("request: POST /api/v1/loyalty-programs/for-cart");
        QTest::newRow("F1 opens the customer search; the member is loaded and the cart evaluated")
            << int(Qt::Key_F1) << none << true << Target::Code << L{"customer search", member, evaluated};
        QTest::newRow("Ctrl+F1 searches like F1") << int(Qt::Key_F1) << ctrl << false << Target::Code
                                                  << L{"customer search", member};
        // Both dialogs come before both requests because keyMap() reads the journal last. The last
        // entry becomes "request: GET /api/v1/members/2/redeem-catalog".
        QTest::newRow("Shift+F1 without a member opens the search first, then the redemption")
            << int(Qt::Key_F1) << shift << false << Target::Code
            << L{"customer search", "member redemption", member, member + "/redeem-catalog"};
        QTest::newRow("F2 with a line opens the payment dialog")
            << int(Qt::Key_F2) << none << true << Target::Code << L{"payment dialog"};
        QTest::newRow("Shift+F2 pays like F2") << int(Qt::Key_F2) << shift << true << Target::Code << L{"payment dialog"};
        QTest::newRow("F2 on an empty cart does nothing") << int(Qt::Key_F2) << none << false << Target::Code << L{};
        QTest::newRow("F5 opens the product search") << int(Qt::Key_F5) << none << false << Target::Code
                                                     << L{"product search"};
        QTest::newRow("Ctrl+F5 searches like F5") << int(Qt::Key_F5) << ctrl << true << Target::Code
                                                  << L{"product search"};
        QTest::newRow("F6 kicks the drawer") << int(Qt::Key_F6) << none << false << Target::Code << L{"drawer kick"};
        QTest::newRow("F10 opens the help screen")
            << int(Qt::Key_F10) << none << false << Target::Code << L{"modal: Help - Keyboard Shortcuts"};
        QTest::newRow("F11 hides the shortcut row") << int(Qt::Key_F11) << none << true << Target::Code
                                                    << L{"shortcut row hidden"};
        QTest::newRow("Ctrl+P without an earlier sale says so")
            << int(Qt::Key_P) << ctrl << false << Target::Code << L{"modal: No Transaction"};
        // Sent to the tab directly, the key does not pass through the CODE field first, and the
        // effect must be the same as in the row above.
        QTest::newRow("Ctrl+P sent to the tab itself")
            << int(Qt::Key_P) << ctrl << true << Target::Tab << L{"modal: No Transaction"};
        QTest::newRow("Ctrl+I opens cash in") << int(Qt::Key_I) << ctrl << false << Target::Code
                                              << L{"modal: Cash In"};
        QTest::newRow("Ctrl+O opens cash out") << int(Qt::Key_O) << ctrl << true << Target::Code
                                               << L{"modal: Cash Out"};
        QTest::newRow("Ctrl+G opens the voucher dialog") << int(Qt::Key_G) << ctrl << true << Target::Code
                                                         << L{"voucher dialog"};
        // The same key has two outcomes, decided by the cart: empty leads to the question about
        // closing the session, a line left leads to the refusal in the next row.
        QTest::newRow("F12 on an empty cart opens the session close")
            << int(Qt::Key_F12) << none << false << Target::Code
            << L{"modal: Konfirmasi Tutup Sesi"};
        QTest::newRow("F12 with a line left refuses the close")
            << int(Qt::Key_F12) << none << true << Target::Code << L{"modal: Transaksi Belum Selesai"};
        QTest::newRow("F3 enters line selection") << int(Qt::Key_F3) << none << true << Target::Code
                                                  << L{"selection mode"};
        QTest::newRow("Shift+F3 selects like F3") << int(Qt::Key_F3) << shift << true << Target::Code
                                                  << L{"selection mode"};
        QTest::newRow("F3 on an empty cart does nothing") << int(Qt::Key_F3) << none << false << Target::Code << L{};
        QTest::newRow("F9 on an empty cart asks nothing") << int(Qt::Key_F9) << none << false << Target::Code << L{};
        QTest::newRow("F4 without a current row asks no approval")
            << int(Qt::Key_F4) << none << true << Target::Code << L{};
        QTest::newRow("Delete in the CODE field removes nothing")
            << int(Qt::Key_Delete) << none << true << Target::Code << L{};
        // The four letters that are shortcuts with Ctrl must remain ordinary input without it. A
        // key click without Shift types the small letter, hence "i" and not "I".
        QTest::newRow("I without Ctrl is typed") << int(Qt::Key_I) << none << true << Target::Code << L{"typed: i"};
        QTest::newRow("O without Ctrl is typed") << int(Qt::Key_O) << none << true << Target::Code << L{"typed: o"};
        QTest::newRow("G without Ctrl is typed") << int(Qt::Key_G) << none << true << Target::Code << L{"typed: g"};
        QTest::newRow("P without Ctrl is typed") << int(Qt::Key_P) << none << true << Target::Code << L{"typed: p"};
    }
    // Presses one key and turns everything observable afterwards into a list of texts, which is
    // compared with the row's effects. A new kind of effect needs its own check here, otherwise a
    // key could start it unnoticed.
    void keyMap()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, withLine);
        QFETCH(Target, target);
        QFETCH(QStringList, effects);

        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->customerSearch = CashierTabFixture::takeMember(2, QStringLiteral("Budi Santoso"));
        if (withLine) {
            m_fx->scan(QStringLiteral("ZT-KOPI-01"));
            QCOMPARE(tab->itemTable()->rowCount(), 1);
        }
        // Created after the scan and before the key, so approvals and modals noted here belong to
        // the key.
        ApprovalRecorder approvals;
        ModalResponder responder;
        // One rejection is queued for each modal the row expects. It has to be ready before the
        // key is pressed, since a modal keeps the key click from returning until it is closed.
        for (const QString &effect : std::as_const(effects)) {
            if (effect.startsWith(QLatin1String("modal: ")))
                responder.reject();
        }
        // Taken after the optional scan: 1 with a line, 0 without. No key of this table may change
        // it, not even those that open a dialog, because the dialogs are faked or rejected.
        const int rowsBefore = tab->itemTable()->rowCount();
        // Drops the requests made by opening the tab and by the scan, so that the journal read
        // below holds those of the key.
        m_fx->server().clearJournal();

        // The cast gives both branches a common type; a tab pointer and a line edit pointer have
        // none of their own that the conditional could use.
        QWidget *receiver = target == Target::Tab ? static_cast<QWidget *>(tab) : tab->itemEntryFields()->codeEdit();
        QTest::keyClick(receiver, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        // Nothing below waits, so an effect has to be there when the key click returns. The faked
        // dialogs appear once however often they were opened, while modals, print jobs, approvals
        // and requests appear once per occurrence, so a doubled request fails the row.
        QStringList seen;
        if (!dialogs->customerDialogs.isEmpty())
            seen << QStringLiteral("customer search");
        if (dialogs->redemptions > 0)
            seen << QStringLiteral("member redemption");
        if (dialogs->payments > 0)
            seen << QStringLiteral("payment dialog");
        if (dialogs->searches > 0)
            seen << QStringLiteral("product search");
        if (dialogs->voucherInputs > 0)
            seen << QStringLiteral("voucher dialog");
        for (const ShownModal &modal : responder.shown())
            seen << QStringLiteral("modal: ") + modal.title;
        for (const PrintStandIns::Job &job : m_fx->printer()->lpJobs())
            seen << (job.data == kDrawerKick ? QStringLiteral("drawer kick") : QStringLiteral("printed"));
        // Line selection shows in the grid's own state: outside the mode the table has
        // NoSelection.
        if (tab->itemTable()->table()->selectionMode() != QAbstractItemView::NoSelection)
            seen << QStringLiteral("selection mode");
        // isHidden() is true only for a widget that was itself hidden; isVisible() would also
        // depend on whether its parents are shown.
        if (tab->bottomPanel()->shortcutButtons()->isHidden())
            seen << QStringLiteral("shortcut row hidden");
        if (!m_fx->codeText().isEmpty())
            seen << QStringLiteral("typed: ") + m_fx->codeText();
        for (const QString &reason : std::as_const(approvals.reasons))
            seen << QStringLiteral("approval: ") + reason;
        for (const auto &request : m_fx->server().journal())
            seen << QStringLiteral("request: %1 %2").arg(request.method, request.path);
        QCOMPARE(seen, effects);
        // A rejection left in the queue would mean that an expected modal did not open.
        QCOMPARE(responder.pending(), 0);
        QCOMPARE(tab->itemTable()->rowCount(), rowsBefore);
    }

    // The keys that remove a line or clear the sale, each with the approval it asks (granted).
    void removalAndClearingKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // True makes row 0 current before the key, false leaves the grid without a current row.
        QTest::addColumn<bool>("currentRow");
        QTest::addColumn<Target>("target");
        QTest::addColumn<QStringList>("approvals");
        // Rows left of the two scanned: 2 means untouched, 1 that the first line is gone, 0 that
        // the sale is cleared.
        QTest::addColumn<int>("rowsAfter");

        const int none = Qt::NoModifier;
        const int ctrl = Qt::ControlModifier;
        using L = QStringList;
        const L remove{"Remove item from cart"};
        QTest::newRow("F4 removes the current row") << int(Qt::Key_F4) << none << true << Target::Code << remove << 1;
        QTest::newRow("Ctrl+F4 removes like F4") << int(Qt::Key_F4) << ctrl << true << Target::Code << remove << 1;
        QTest::newRow("F4 without a current row asks no approval")
            << int(Qt::Key_F4) << none << false << Target::Code << L{} << 2;
        QTest::newRow("Delete on the focused grid removes the current row")
            << int(Qt::Key_Delete) << none << true << Target::Grid << remove << 1;
        QTest::newRow("Delete on the focused grid without a current row removes nothing")
            << int(Qt::Key_Delete) << none << false << Target::Grid << L{} << 2;
        // Here a row is current as well, so the focus alone decides: Delete edits the text in the
        // CODE field and removes a line when the grid has the focus.
        QTest::newRow("Delete in the CODE field removes nothing")
            << int(Qt::Key_Delete) << none << true << Target::Code << L{} << 2;
        // Clearing works on the whole sale, so it needs no current row.
        QTest::newRow("F9 clears the sale") << int(Qt::Key_F9) << none << false << Target::Code << L{"Clear cart"} << 0;
        QTest::newRow("Ctrl+F9 clears like F9") << int(Qt::Key_F9) << ctrl << false << Target::Code << L{"Clear cart"}
                                                << 0;
    }
    // Scans two items, sets or clears the current row, then checks both the approval asked and the
    // lines left. Checking the approvals too tells a refused key from one that removed a line
    // without asking.
    void removalAndClearingKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, currentRow);
        QFETCH(Target, target);
        QFETCH(QStringList, approvals);
        QFETCH(int, rowsAfter);

        CashierWidget *tab = m_fx->openTab();
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        m_fx->scan(QStringLiteral("ZT-TEH-01"));
        QTableWidget *grid = tab->itemTable()->table();
        QTRY_COMPARE(tab->itemTable()->rowCount(), 2);
        QCoreApplication::processEvents(); // the scan's own turn (it may make its row current)
        // Set only after the events above have run, because a turn still waiting from the scan
        // could make another row current and the key would then hit the wrong line.
        if (currentRow)
            grid->setCurrentCell(0, 0);
        else
            grid->setCurrentIndex(QModelIndex());
        if (target == Target::Grid) {
            // Keyboard focus can arrive a little later than the call, so the next line waits for
            // it before the key is sent.
            grid->setFocus(Qt::OtherFocusReason);
            QTRY_VERIFY(grid->hasFocus());
        }
        // Built after the scans, so the recorded reasons can only come from the key.
        ApprovalRecorder recorder;
        QWidget *receiver = target == Target::Grid ? static_cast<QWidget *>(grid) : tab->itemEntryFields()->codeEdit();
        QTest::keyClick(receiver, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(recorder.reasons, approvals);
        QCOMPARE(tab->itemTable()->rowCount(), rowsAfter);
        // The current row was row 0, the coffee, so the tea must be the line that remains. This
        // catches a removal of the wrong line, which the row count alone would miss.
        if (rowsAfter == 1)
            QCOMPARE(m_fx->gridBarcodes(), QStringList{"ZT-TEH-01"});
    }

    // Presses keys in the middle of a pending item request. The second scan waits for its delayed
    // answer while events still run, so the timer fires inside that call and its key presses meet
    // a busy tab.
    void keysInABusyTabStartNothing()
    {
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        // The answer takes 400 ms and the keys come after 100 ms, which leaves about 300 ms for
        // all five. Bringing the two times close together would let the keys arrive in a free tab.
        m_fx->delayItem(QStringLiteral("ZT-TEH-01"), 400);
        ModalResponder responder; // no modal may open
        QStringList pressed;
        // Pressed while the tab waits for the item.
        QTimer::singleShot(100, tab, [&] {
            // Each key has a different trace to look for: F1, F2 and F5 in the faked dialogs, F6
            // among the print jobs, F10 as a modal.
            for (Qt::Key key : {Qt::Key_F1, Qt::Key_F2, Qt::Key_F5, Qt::Key_F6, Qt::Key_F10}) {
                QTest::keyClick(tab->itemEntryFields()->codeEdit(), key);
                pressed << keyName(key, Qt::NoModifier);
            }
        });
        m_fx->scan(QStringLiteral("ZT-TEH-01"));
        // Proves that the timer ran before the scan returned. Without this check the test would
        // also pass if no key had been pressed during the wait. The timer's lambda refers to local
        // variables, another reason why it has to run in here.
        QCOMPARE(pressed.size(), 5);
        QCOMPARE(tab->itemTable()->rowCount(), 2);
        QVERIFY(dialogs->customerDialogs.isEmpty());
        // F2 alone is kept: the payment opens once the wait is over, on both lines.
        QTRY_COMPARE(dialogs->payments, 1);
        // Checked after the wait for the payment, so that a key kept back and replayed together
        // with F2 would already have shown itself.
        QCOMPARE(dialogs->searches, 0);
        QVERIFY(m_fx->printer()->lpJobs().isEmpty());
        QVERIFY(responder.shown().isEmpty());

        // Free again: the key works.
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F5);
        // The count goes from 0 to 1: the F5 pressed during the wait was dropped, and this one is
        // carried out.
        QCOMPARE(dialogs->searches, 1);
    }

    // Cart navigation keys scroll the grid; with an empty grid they are passed on.
    void scrollKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Target>("target");
        // The two values of 1000 are markers and not distances; scrollKeys() compares them with
        // the ends of the scroll bar.
        QTest::addColumn<int>("rowsMoved"); // from the middle; 1000 = to the bottom, -1000 = to the top

        QTest::newRow("Down scrolls one row") << int(Qt::Key_Down) << Target::Code << 1;
        QTest::newRow("Up scrolls one row back") << int(Qt::Key_Up) << Target::Code << -1;
        QTest::newRow("Page Down scrolls five rows") << int(Qt::Key_PageDown) << Target::Code << 5;
        QTest::newRow("Page Up scrolls five rows back") << int(Qt::Key_PageUp) << Target::Code << -5;
        // Home and End go to the tab because a focused line edit uses them for its own cursor, as
        // the last row of this table shows.
        QTest::newRow("Home goes to the top") << int(Qt::Key_Home) << Target::Tab << -1000;
        QTest::newRow("End goes to the bottom") << int(Qt::Key_End) << Target::Tab << 1000;
        QTest::newRow("Home in the CODE field stays in the field") << int(Qt::Key_Home) << Target::Code << 0;
    }
    void scrollKeys()
    {
        QFETCH(int, key);
        QFETCH(Target, target);
        QFETCH(int, rowsMoved);

        CashierWidget *tab = m_fx->openTab();
        ItemTable *table = tab->itemTable();
        // Eighty rows are more than the grid can show, and they leave room for five rows up or
        // down from the middle. They are added directly, without scans, so no item has to be
        // requested for them.
        for (int i = 0; i < 80; ++i)
            table->addItem({{QStringLiteral("barcode"), QStringLiteral("ROW%1").arg(i)},
                            {QStringLiteral("name"), QStringLiteral("Baris %1").arg(i)}},
                           1, 1000, 0, 0, {}, false);
        QScrollBar *bar = table->table()->verticalScrollBar();
        // The scroll range exists only after the grid has been laid out, so its maximum is waited
        // for.
        QTRY_VERIFY(bar->maximum() > 0);
        // The height of row 0 stands for all rows. The expected positions are multiples of it:
        // with rows 30 high, Page Down has to move the bar by 5 * 30 = 150.
        const int step = table->table()->rowHeight(0);
        // Starting in the middle keeps a step from being cut off at either end. The start is read
        // back from the bar, so the division's rounding does not matter.
        bar->setValue(bar->maximum() / 2);
        const int start = bar->value();
        // Two letters with the cursor between them make it visible if the field handles Home: the
        // cursor goes from 1 to 0.
        tab->itemEntryFields()->codeEdit()->setText(QStringLiteral("AB"));
        tab->itemEntryFields()->codeEdit()->setCursorPosition(1);

        QWidget *receiver = target == Target::Tab ? static_cast<QWidget *>(tab) : tab->itemEntryFields()->codeEdit();
        QTest::keyClick(receiver, Qt::Key(key));
        if (rowsMoved == 1000)
            QCOMPARE(bar->value(), bar->maximum());
        else if (rowsMoved == -1000)
            QCOMPARE(bar->value(), 0);
        else
            QCOMPARE(bar->value(), start + rowsMoved * step);
        // The grid has not moved in this row; the cursor at 0 shows that the field took the key,
        // not that the key was lost.
        if (target == Target::Code && rowsMoved == 0)
            QCOMPARE(tab->itemEntryFields()->codeEdit()->cursorPosition(), 0);
    }

    void keysWithoutAnActionArePassedOn_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("withRows");
        // Whether the event is still accepted after the tab has handled it; a key that is not
        // taken goes on to others.
        QTest::addColumn<bool>("taken");
        QTest::newRow("Down on an empty grid") << int(Qt::Key_Down) << int(Qt::NoModifier) << false << false;
        QTest::newRow("End on an empty grid") << int(Qt::Key_End) << int(Qt::NoModifier) << false << false;
        QTest::newRow("Down with rows") << int(Qt::Key_Down) << int(Qt::NoModifier) << true << true;
        QTest::newRow("plain P") << int(Qt::Key_P) << int(Qt::NoModifier) << true << false;
        // Taken does not mean that something happens: keyMap expects no effect from the same key
        // on an empty cart, yet the tab must not pass it on.
        QTest::newRow("F2 on an empty grid is taken") << int(Qt::Key_F2) << int(Qt::NoModifier) << false << true;
        QTest::newRow("Ctrl+Shift+F11 is F11") << int(Qt::Key_F11) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                               << false << true;
    }
    void keysWithoutAnActionArePassedOn()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, withRows);
        QFETCH(bool, taken);
        CashierWidget *tab = m_fx->openTab();
        if (withRows)
            tab->itemTable()->addItem({{QStringLiteral("barcode"), QStringLiteral("ROW")}}, 1, 1000, 0, 0, {}, false);
        // The event is built by hand because QTest::keyClick gives no access to the accepted flag.
        // A key event starts out accepted, so the tab has to ignore it actively for a row with
        // false. sendEvent() delivers it at once, which allows an event on the stack.
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
        QCoreApplication::sendEvent(tab, &press);
        QCOMPARE(press.isAccepted(), taken);
    }

    // The grid's filter: mouse blocking and the keys of line-selection mode.
    void lineSelection_data()
    {
        QTest::addColumn<QString>("rows"); // one letter a row: n ordinary, r reward
        QTest::addColumn<int>("startRow");
        QTest::addColumn<int>("key");
        // Compared only while the mode lasts; the -1 of the Escape row is a filler.
        QTest::addColumn<int>("expectedRow");
        QTest::addColumn<bool>("stillSelecting");

        QTest::newRow("Down moves to the next row") << "nnn" << 0 << int(Qt::Key_Down) << 1 << true;
        // From row 0 the two reward rows 1 and 2 are passed over, so the selection lands on row 3.
        // The next row goes the same way back.
        QTest::newRow("Down skips reward rows") << "nrrn" << 0 << int(Qt::Key_Down) << 3 << true;
        QTest::newRow("Up skips reward rows") << "nrrn" << 3 << int(Qt::Key_Up) << 0 << true;
        // Row 0 is a reward, so there is nothing selectable above row 1 and the selection must not
        // move onto the reward.
        QTest::newRow("Up on the first selectable row stays") << "rnn" << 1 << int(Qt::Key_Up) << 1 << true;
        QTest::newRow("Down on the last selectable row stays") << "nnr" << 1 << int(Qt::Key_Down) << 1 << true;
        QTest::newRow("Down on the last row stays") << "nn" << 1 << int(Qt::Key_Down) << 1 << true;
        QTest::newRow("Escape leaves the mode") << "nn" << 1 << int(Qt::Key_Escape) << -1 << false;
        // In this row and the next the test itself puts the selection on a reward row, which the
        // arrow keys would skip, to check that neither key acts on it.
        QTest::newRow("Return on a reward row stays in the mode") << "nrn" << 1 << int(Qt::Key_Return) << 1 << true;
        QTest::newRow("Delete on a reward row removes nothing") << "nrn" << 1 << int(Qt::Key_Delete) << 1 << true;
    }
    void lineSelection()
    {
        QFETCH(QString, rows);
        QFETCH(int, startRow);
        QFETCH(int, key);
        QFETCH(int, expectedRow);
        QFETCH(bool, stillSelecting);

        CashierWidget *tab = m_fx->openTab();
        m_fx->fillGrid(rows);
        QTableWidget *grid = tab->itemTable()->table();
        // Text left in the field lets the Escape row check that it is selected on return, so that
        // the next input replaces it.
        tab->itemEntryFields()->codeEdit()->setText(QStringLiteral("ZT-KOPI"));
        // The mode must be on before a row is selected, since a table with NoSelection would
        // ignore selectRow(). It also moves the focus to the grid, which is checked below before
        // the key is sent.
        tab->setCartTableSelectionEnabled(true);
        grid->setCurrentCell(startRow, 0);
        grid->selectRow(startRow);
        QCOMPARE(QApplication::focusWidget(), grid);

        ApprovalRecorder approvals;
        QTest::keyClick(grid, Qt::Key(key));
        QCoreApplication::processEvents(); // a mode left "on the next turn" is left by now
        QVERIFY(approvals.reasons.isEmpty());
        QCOMPARE(grid->selectionMode() != QAbstractItemView::NoSelection, stillSelecting);
        if (stillSelecting) {
            QCOMPARE(grid->currentRow(), expectedRow);
            // The current row and the selected row are separate states in Qt; both must point to
            // the same single row, otherwise the highlighted line would not be the one a key acts
            // on.
            QCOMPARE(grid->selectionModel()->selectedRows().size(), 1);
            QCOMPARE(grid->selectionModel()->selectedRows().first().row(), expectedRow);
            QCOMPARE(QApplication::focusWidget(), grid);
        } else {
            QVERIFY(grid->selectionModel()->selectedRows().isEmpty());
            QCOMPARE(QApplication::focusWidget(), tab->itemEntryFields()->codeEdit());
            QCOMPARE(tab->itemEntryFields()->codeEdit()->selectedText(), QStringLiteral("ZT-KOPI"));
        }
        // One letter stands for one row, so the length of the text is the row count: no key of
        // this table removes a line.
        QCOMPARE(tab->itemTable()->rowCount(), rows.size());
    }

    void mouseOnTheGridAndTheCustomerField()
    {
        CashierWidget *tab = m_fx->openTab();
        m_fx->fillGrid(QStringLiteral("nnn"));
        QTableWidget *grid = tab->itemTable()->table();
        // The middle of the cell in row 1, column 1. visualRect() gives viewport coordinates, so
        // the clicks go to the viewport and not to the table itself.
        const QPoint second = grid->visualRect(grid->model()->index(1, 1)).center();

        // Outside line selection a click selects nothing and takes no focus.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, second);
        // A double click is blocked separately because it reaches the grid as another event type
        // than a single press.
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, second);
        QCOMPARE(grid->currentRow(), -1);
        QVERIFY(grid->selectionModel()->selectedRows().isEmpty());
        QCOMPARE(QApplication::focusWidget(), tab->itemEntryFields()->codeEdit());

        // In line selection a click picks the row.
        tab->setCartTableSelectionEnabled(true);
        // The same point as before, so only the mode explains the different result.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, second);
        QCOMPARE(grid->currentRow(), 1);

        // A click on the customer field opens the member search.
        auto dialogs = m_fx->fakeDialogs(tab);
        QLineEdit *customer = tab->bottomPanel()->customerEdit();
        QTest::mouseClick(customer, Qt::LeftButton, {}, customer->rect().center());
        QCOMPARE(dialogs->customerDialogs.size(), 1);
    }

    void helpScreenListsEveryKey()
    {
        const QList<ShortcutHelpDialog::Entry> entries = ShortcutHelpDialog::entries();
        // Adds up with the outline below: 68 key lines, 6 sections, 10 groups and 5 separators
        // make 89. The fixed positions used further down also depend on it; a new entry shifts
        // those behind it.
        QCOMPARE(entries.size(), 89);
        // Sections with their group titles and the number of key lines under each.
        QStringList outline;
        int items = 0;
        // Writes the number of key lines counted so far behind the last title and starts again
        // from 0. With nothing counted it adds nothing, so "# Cashier Screen", directly followed
        // by a group, has no number, while a section without groups such as "# Voucher Input
        // Dialog" gets its own.
        const auto flush = [&] {
            if (items > 0)
                outline.last() += QStringLiteral(" (%1)").arg(items);
            items = 0;
        };
        for (const auto &entry : entries) {
            switch (entry.kind) {
            case ShortcutHelpDialog::EntryKind::Section:
                flush();
                outline << QStringLiteral("# ") + entry.text;
                break;
            case ShortcutHelpDialog::EntryKind::Group:
                flush();
                outline << QStringLiteral("  ") + entry.text;
                break;
            case ShortcutHelpDialog::EntryKind::Item:
                QVERIFY(!entry.text.isEmpty());
                ++items;
                break;
            case ShortcutHelpDialog::EntryKind::Separator:
                QVERIFY(entry.text.isEmpty());
                flush();
                outline << QStringLiteral("--");
                break;
            }
        }
        // No separator follows the last section, so its count of 3 would be missing without this
        // call.
        flush();
        const QStringList expected{
            "# Cashier Screen",
            "  Tab Management (6)",
            "  Function Keys (12)",
            "  Common Actions (9)",
            "  Cart Navigation (4)",
            "--",
            "# Payment Dialog (Single Payment)",
            "  Basic Actions (4)",
            "  Payment Method (3)",
            "  Quick Amount Buttons (5)",
            "  Voucher (1)",
            "--",
            "# Multi-Payment Dialog (Split Payment)",
            "  Navigation (4)",
            "  Actions (8)",
            "--",
            "# Search Product / Search Customer Dialog (5)",
            "--",
            "# Session Close Dialog (4)",
            "--",
            "# Voucher Input Dialog (3)",
        };
        QCOMPARE(outline, expected);
        // Positions count titles and separators too: 0 is the section, 1 the group, 2 the first
        // key line. The six lines of that group end at 7, the next group title is 8, and F8 as its
        // eighth line is 16.
        QCOMPARE(entries.at(2).text, QStringLiteral("Ctrl+T: Hold (New Tab)"));
        QCOMPARE(entries.at(16).text, QStringLiteral("F8: Next Tab (Select Pending)"));
        QCOMPARE(entries.at(27).text, QStringLiteral("Ctrl+I: Cash In"));
        // The keys the screens' own messages send the cashier to are listed too.
        QCOMPARE(entries.at(30).text, QStringLiteral("Ctrl+L: Logout (login again)"));
        QCOMPARE(entries.at(32).text, QStringLiteral("↑/↓ Arrow: Scroll cart up/down"));
        QCOMPARE(entries.at(46).text, QStringLiteral("Alt+E: EDC Payment / Retry on the terminal"));
        QCOMPARE(entries.at(60).text, QStringLiteral("Tab: Cycle (Combo → Add → Voucher → Cancel → Pay)"));
        QCOMPARE(entries.at(67).text, QStringLiteral("Alt+E: EDC Payment of the last line"));
        QCOMPARE(entries.last().text, QStringLiteral("ESC: Cancel"));
    }

    // Opens the real help dialog and inspects its grid from inside the modal: no cell used twice,
    // titles across both columns, key lines filling the columns in turn, and nothing cut off at
    // the side.
    void helpScreenLayoutAndClose()
    {
        CashierWidget *tab = m_fx->openTab();
        ModalResponder responder;
        // Set as the last step of the inner checks, so it stays false if one of them fails or if
        // the callback does not run.
        bool checked = false;
        responder.run([&](QWidget *modal) {
            // A failing QVERIFY or QCOMPARE returns from the function around it. This inner lambda
            // limits that return to the checks, so the Return key after it is still sent and the
            // dialog closes instead of holding up the test.
            [&] {
                auto *content = modal->findChild<QWidget *>(QStringLiteral("shortcutContent"));
                QVERIFY(content);
                auto *grid = qobject_cast<QGridLayout *>(content->layout());
                QVERIFY(grid);
                QHash<QString, QList<int>> at; // text -> row, column, column span
                // Taken cells as row and column; a widget across two columns enters both, so an
                // overlap with either half is noticed.
                QSet<QPair<int, int>> cells;
                int labels = 0;
                int separators = 0;
                for (int i = 0; i < grid->count(); ++i) {
                    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
                    grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
                    QWidget *w = grid->itemAt(i)->widget();
                    QVERIFY(w);
                    for (int c = column; c < column + columnSpan; ++c) {
                        QVERIFY2(!cells.contains({row, c}), "two elements in one cell");
                        cells.insert({row, c});
                    }
                    // Key lines are labels themselves, while a section title is a label inside
                    // another widget and has to be looked up there. A separator keeps an empty
                    // text.
                    QString text;
                    if (auto *label = qobject_cast<QLabel *>(w))
                        text = label->text();
                    else if (auto *title = w->findChild<QLabel *>(QStringLiteral("helpSectionTitle")))
                        text = title->text();
                    if (w->objectName() == QLatin1String("helpSeparator")) {
                        ++separators;
                        QCOMPARE(columnSpan, 2);
                        continue;
                    }
                    ++labels;
                    // A text may occur in more than one section; the first place found is kept, so
                    // the lookups below mean that one.
                    if (!at.contains(text))
                        at.insert(text, {row, column, columnSpan});
                    const bool fullWidth = w->objectName() != QLatin1String("helpItem");
                    QCOMPARE(columnSpan, fullWidth ? 2 : 1);
                }
                // Every entry has exactly one element in the layout: 84 labels and 5 separators.
                QCOMPARE(labels + separators, 89);
                QCOMPARE(separators, 5);
                // The quick amounts are five lines, two to a row, so the fifth stands alone on the
                // left. The cell beside it stays empty, and the next group title begins a new row
                // instead of moving up into the gap.
                const QList<int> f7 = at.value(QStringLiteral("F7: +100.000"));
                const QList<int> voucher = at.value(QStringLiteral("Voucher"));
                QCOMPARE(f7.value(1), 0); // alone in the left column
                QVERIFY(!cells.contains({f7.value(0), 1}));
                QCOMPARE(voucher, (QList<int>{f7.value(0) + 1, 0, 2}));
                // Items fill rows two by two, left column first.
                const QList<int> f1 = at.value(QStringLiteral("F1: Customer"));
                // Shows the filling order: with F1 at row r, column 0, F2 is at row r, column 1,
                // and F3 at row r + 1, column 0.
                QCOMPARE(at.value(QStringLiteral("F2: Payment")), (QList<int>{f1.value(0), 1, 1}));
                QCOMPARE(at.value(QStringLiteral("F3: Select Item (Enter: edit qty)")), (QList<int>{f1.value(0) + 1, 0, 1}));
                QCOMPARE(modal->windowTitle(), QStringLiteral("Help - Keyboard Shortcuts"));
                QVERIFY(modal->minimumWidth() >= 700 && modal->minimumHeight() >= 600);
                // Both columns are whole: no key line is cut or needs a sideways scroll.
                auto *scroll = modal->findChild<QScrollArea *>(QStringLiteral("shortcutScroll"));
                QVERIFY(scroll);
                // A maximum of 0 means there is nothing to scroll sideways.
                QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
                for (QLabel *item : content->findChildren<QLabel *>(QStringLiteral("helpItem"))) {
                    QVERIFY2(item->width() >= item->sizeHint().width(), qPrintable(item->text()));
                    // The label's place is converted to viewport coordinates, because its own
                    // position is relative to the scrolled content.
                    const QRect shown(item->mapTo(scroll->viewport(), QPoint(0, 0)), item->size());
                    // QRect::right() is the last pixel inside the rectangle: in a viewport 700
                    // wide, 699 is the largest value that is still fully shown.
                    QVERIFY2(shown.right() < scroll->viewport()->width(), qPrintable(item->text()));
                }
                // The list scrolls from the keyboard: Tab to it, Page Down.
                QTest::keyClick(modal->focusWidget(), Qt::Key_Tab);
                // Tab has to lead from the button that has the focus to the list; only then does
                // Page Down reach it.
                QCOMPARE(modal->focusWidget(), scroll);
                QTest::keyClick(scroll, Qt::Key_PageDown);
                QVERIFY(scroll->verticalScrollBar()->value() > 0);
                checked = true;
            }();
            // Enter on the Close button, as the cashier closes it.
            QTest::keyClick(modal, Qt::Key_Return);
        });
        // Returns after the dialog is closed, so the script for the modal has to be queued before,
        // and its results can be checked right below.
        tab->onHelp();
        QVERIFY(checked);
        QCOMPARE(responder.shown().size(), 1);
        QVERIFY(!QApplication::activeModalWidget());
        // The dialog is gone once closed.
        QTRY_VERIFY(tab->findChildren<ShortcutHelpDialog *>().isEmpty());
    }

    void otherButtonAndCloseButtonOfTheHelp()
    {
        m_fx->openTab();
        ModalResponder responder;
        // Neither Accepted (1) nor Rejected (0), so a finished signal that does not come cannot
        // pass for a result.
        int result = -1;
        responder.run([&](QWidget *modal) {
            auto *dialog = qobject_cast<QDialog *>(modal);
            // Connected before the click, since the signal is sent while the dialog closes.
            QObject::connect(dialog, &QDialog::finished, [&](int r) { result = r; });
            ModalResponder::findButton(modal, QStringLiteral("Close"))->click();
        });
        // The mouse way to the same help screen that F10 opens.
        m_fx->button(QStringLiteral("otherBtn"))->click();
        QCOMPARE(responder.shown().size(), 1);
        QCOMPARE(responder.last().title, QStringLiteral("Help - Keyboard Shortcuts"));
        QCOMPARE(result, int(QDialog::Accepted));
    }

    // A sale from the first scan to the session close's question, keys only, real dialogs:
    // scan, quantity prefix, F3 and a quantity edit, F1 member, Ctrl+G voucher, F2 cash, Ctrl+P, F12.
    void keyboardOnlySale()
    {
        // Lives from before the tab opens to the end of the test, so its zero at the end covers
        // the whole sale.
        MouseWatch mouse;
        CashierWidget *tab = m_fx->openTab();
        QLineEdit *code = tab->itemEntryFields()->codeEdit();
        QTableWidget *grid = tab->itemTable()->table();
        QTest::keyClicks(code, QStringLiteral("ZT-KOPI-01"));
        QTest::keyClick(code, Qt::Key_Return);
        // The number before the star is the quantity, so this enters three of the tea as one line.
        QTest::keyClicks(code, QStringLiteral("3*ZT-TEH-01"));
        QTest::keyClick(code, Qt::Key_Return);
        QCOMPARE(m_fx->gridBarcodes(), (QStringList{"ZT-KOPI-01", "ZT-TEH-01"}));
        QCOMPARE(tab->itemTable()->getItemQty(1), 3.0);

        // F3, Down to the tea, Enter opens its quantity; 2 and Enter take it.
        QTest::keyClick(code, Qt::Key_F3);
        QCOMPARE(QApplication::focusWidget(), grid);
        // Goes to the grid because F3 has moved the focus there. Selection starts at the coffee in
        // row 0, so one step reaches the tea.
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Return);
        QLineEdit *qty = tab->itemEntryFields()->qtyEdit();
        QCOMPARE(QApplication::focusWidget(), qty);
        // The typed 2 has to replace the old 3; if it were added to it, the quantity would be 23
        // or 32 and the check below would fail.
        QTest::keyClicks(qty, QStringLiteral("2"));
        QTest::keyClick(qty, Qt::Key_Return);
        QCOMPARE(tab->itemTable()->getItemQty(1), 2.0);
        QTRY_COMPARE(QApplication::focusWidget(), code);
        QCOMPARE(grid->selectionMode(), QAbstractItemView::NoSelection);

        // F1: the member search; a name, Down to the results, Enter takes the member.
        ModalResponder responder;
        // Queued before F1 is pressed, because the key click does not return while the search is
        // open. The same order holds for each dialog of this test.
        responder.run(
            [](QWidget *modal) {
                QTest::keyClicks(modal->focusWidget(), QStringLiteral("Siti"));
                auto *results = modal->findChild<QTableWidget *>();
                // The results arrive after the typing, so Down has to wait for the one match.
                QTRY_COMPARE(results->rowCount(), 1);
                // The focus widget is asked for anew before each key, since it changes as the keys
                // move from the search text to the results.
                QTest::keyClick(modal->focusWidget(), Qt::Key_Down);
                QTest::keyClick(modal->focusWidget(), Qt::Key_Return);
                // If Enter did not take the member, the dialog is closed here so that the test
                // fails on the missing customer instead of hanging in the modal.
                if (modal->isVisible())
                    qobject_cast<QDialog *>(modal)->reject();
            },
            QStringLiteral("Siti, Down, Enter"));
        QTest::keyClick(code, Qt::Key_F1);
        // The responder is used to the end of the test and its list keeps growing: 1 here, 2 after
        // the voucher, 4 after payment and success box, 5 after the session question.
        QCOMPARE(responder.shown().size(), 1);
        QCOMPARE(tab->bottomPanel()->customerEdit()->text(), QStringLiteral("Siti Rahmawati"));
        QCOMPARE(tab->currentCustomer().loyaltyCardId, 1001);
        QCOMPARE(tab->focusWidget(), code); // the window's keyboard is back where the next scan goes

        // Ctrl+G: the voucher code and Enter reserve it; its line takes 25.000 off.
        responder.run(
            [](QWidget *modal) {
                QTest::keyClicks(modal->focusWidget(), QStringLiteral("VCR-AKTIF-0001"));
                QTest::keyClick(modal->focusWidget(), Qt::Key_Return);
                if (modal->isVisible())
                    qobject_cast<QDialog *>(modal)->reject();
            },
            QStringLiteral("code, Enter"));
        QTest::keyClick(code, Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(responder.shown().size(), 2);
        QCOMPARE(m_fx->server().requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/vouchers/reserve")).size(), 1);
        // The voucher is a cart line of its own, the third, at row 2.
        QCOMPARE(tab->itemTable()->rowCount(), 3);
        QCOMPARE(m_fx->rowTexts(2).first(), QStringLiteral("[-] VOUCHER"));
        // With 25.000 taken off, 7.500 is left of 32.500 for one coffee and two teas. The sale
        // posted below must carry the same total.
        QCOMPARE(m_fx->totals().first(), QStringLiteral("7.500"));

        // The real payment dialog: Tab from the method (cash) to the amount due, Enter pays;
        // Enter closes the success box.
        responder.run(
            [](QWidget *modal) {
                QTest::keyClick(modal->focusWidget(), Qt::Key_Tab);
                QTest::keyClick(modal->focusWidget(), Qt::Key_Return);
                if (modal->isVisible()) // not paid: the test fails below instead of hanging
                    qobject_cast<QDialog *>(modal)->reject();
            },
            QStringLiteral("Tab, Enter"));
        // Queued second, so it answers the success box that follows the payment dialog. Both
        // answers must be waiting before F2, as both modals open within that one key press.
        responder.pressKey(Qt::Key_Return);
        QTest::keyClick(code, Qt::Key_F2);
        QCOMPARE(responder.shown().size(), 4);
        QCOMPARE(responder.shown().at(3).title, QStringLiteral("Success"));
        const auto posts = m_fx->server().requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/solds"));
        QCOMPARE(posts.size(), 1);
        const QVariantMap sold = MiddlewareFixture::bodyOf(posts.first());
        // The sale names the customer by an id of its own, 1, which is not the card id 1001
        // checked after the search.
        QCOMPARE(sold.value(QStringLiteral("customer_id")).toInt(), 1);
        QCOMPARE(sold.value(QStringLiteral("total")).toDouble(), 7500.0);
        // A paid sale empties the cart, which is also why F12 below reaches the session question
        // and not the refusal for an unfinished sale.
        QCOMPARE(tab->itemTable()->rowCount(), 0);
        // Kept to recognise the sale on the reprint: the copy must show this number as well as the
        // word COPY.
        const QString number = tab->lastSoldData().value(QStringLiteral("number")).toString();
        QVERIFY(!number.isEmpty());

        QTest::keyClick(code, Qt::Key_P, Qt::ControlModifier);
        const auto jobs = m_fx->printer()->lpJobs();
        QCOMPARE(jobs.size(), 3); // drawer, receipt, copy
        const QString copy = EscPosDecoder::decode(jobs.last().data).joined();
        QVERIFY2(copy.contains(QStringLiteral("COPY")) && copy.contains(number), qPrintable(copy));

        // F12 up to the question; Escape answers it, the session stays open.
        responder.pressKey(Qt::Key_Escape);
        QTest::keyClick(code, Qt::Key_F12);
        QCOMPARE(responder.shown().size(), 5);
        QCOMPARE(responder.last().title, QStringLiteral("Konfirmasi Tutup Sesi"));
        // The journal is not cleared during this test, so the empty result covers everything sent
        // up to here: Escape must not have closed the session.
        QVERIFY(m_fx->server().requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/sessions/101/close")).isEmpty());
        QCOMPARE(mouse.presses, 0);
    }

private:
    std::unique_ptr<CashierTabFixture> m_fx;
};

// Supplies main() with the application object the widgets need. The class with Q_OBJECT is
// declared in this source file, so the generated moc code has to be included after it.
QTEST_MAIN(TestCashierKeys)
#include "tst_cashierkeys.moc"
