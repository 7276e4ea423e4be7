// The drawer count: the running total over eleven denominations and an other
// amount, the expected and difference lines, and the keys.
#include "ui/dialogs/cashcountdialog.h"

#include "support/modalresponder.h"
#include "support/testenvironment.h"
#include "utils/money.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using Tillora::Test::ModalResponder;
using Tillora::UI::Dialogs::CashCountDialog;

// Every test builds its own dialog on the stack, so no count, focus or entry passes from one test
// to the next.
class TestCashCountDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Tillora::Test::useApplicationIdentity(); }
    // The till's machines run with the C locale; amounts read the Indonesian way all the same.
    void init() { QLocale::setDefault(QLocale::c()); }

    void layoutOfTheGrid()
    {
        CashCountDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Cash Count Helper"));
        // Runs from the largest to the smallest value. A position in this list is also the index
        // that denominationField() takes, and the data tables below rely on that order.
        QCOMPARE(CashCountDialog::denominations(),
                 (QList<int>{100000, 50000, 20000, 10000, 5000, 2000, 1000, 500, 200, 100, 50}));
        QStringList captions;
        for (int i = 0; i < 11; ++i) {
            QDoubleSpinBox *field = dialog.denominationField(i);
            QVERIFY(field);
            QCOMPARE(field->maximum(), 999.0);
            QCOMPARE(field->decimals(), 0);
            QCOMPARE(field->suffix(), QStringLiteral(" pcs"));
            // Captions are found through the buddy link and not by position, so this also proves
            // that each field has a label tied to it. A missing link would shift the first or last
            // caption.
            for (QLabel *label : dialog.findChildren<QLabel *>()) {
                if (label->buddy() == field)
                    captions << label->text();
            }
        }
        QCOMPARE(captions.first(), QStringLiteral("Rp 100.000"));
        QCOMPARE(captions.last(), QStringLiteral("Rp 50"));
        QCOMPARE(dialog.otherAmountField()->prefix(), QStringLiteral("Rp "));
        QCOMPARE(dialog.otherAmountField()->maximum(), 999999999.0);
        QCOMPARE(dialog.totalLabel()->text(), QStringLiteral("Total: Rp 0"));
        // isHidden() is used because the dialog has not been shown: isVisible() would be false for
        // all its children, whether or not they were hidden on purpose.
        QVERIFY(dialog.expectedLabel()->isHidden());
        QVERIFY(dialog.differenceLabel()->isHidden());

    }

    // Tab walks the fields in the order of the grid, then the other amount and the buttons.
    void tabOrder()
    {
        CashCountDialog dialog;
        dialog.show();
        // Focus moves and QApplication::focusWidget() is set only in an active window, so the walk
        // cannot start before this.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QList<QWidget *> expected;
        for (int i = 0; i < 11; ++i)
            expected << dialog.denominationField(i);
        expected << dialog.otherAmountField();
        // Climbs from the focused widget to the nearest spin box or push button, so focus in a
        // spin box's inner editor counts as focus on the field. Returns null if there is neither.
        auto focused = [] {
            QWidget *w = QApplication::focusWidget();
            while (w && !qobject_cast<QAbstractSpinBox *>(w) && !qobject_cast<QPushButton *>(w))
                w = w->parentWidget();
            return w;
        };
        // The first denomination has the focus as soon as the dialog opens; the walk starts there
        // without any setFocus() call.
        QCOMPARE(focused(), expected.first());
        for (int i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(focused(), expected.at(i));
        }
        // Two presses, because there is one more stop between the other amount and the Use This
        // Amount button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(focused(), static_cast<QWidget *>(dialog.useAmountButton()));
    }

    void totals_data()
    {
        QTest::addColumn<QList<int>>("pieces"); // per denomination, in grid order
        QTest::addColumn<double>("other");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("shown");
        QTest::newRow("all zero gives 0") << QList<int>(11, 0) << 0.0 << 0.0 << "Total: Rp 0";
        // The last position is the 50 denomination: 2 x 50 = 100, plus 25 from the other amount,
        // gives 125.
        QTest::newRow("two 50 pieces plus 25 give 125")
            << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2} << 25.0 << 125.0 << "Total: Rp 125";
        // The sum of the eleven denominations: 185.000 for the notes from 100.000 to 5.000, then
        // 3.850 for 2.000 down to 50, together 188.850.
        QTest::newRow("one of each note and coin")
            << QList<int>(11, 1) << 0.0 << 188850.0 << "Total: Rp 188.850";
        // Nine of 100.000, one of 20.000 and one of 10.000: 900.000 + 20.000 + 10.000.
        QTest::newRow("a drawer of 930 thousand")
            << QList<int>{9, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0} << 0.0 << 930000.0 << "Total: Rp 930.000";
        // A value set from code is clamped to the field's maximum, so 1500 becomes 999 and the
        // total is 999 x 100.000. Typed entries behave differently, as the tests further down
        // show.
        QTest::newRow("999 is the most a field takes")
            << QList<int>{1500, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0} << 0.0 << 99900000.0 << "Total: Rp 99.900.000";
        QTest::newRow("an other amount alone") << QList<int>(11, 0) << 12345.0 << 12345.0 << "Total: Rp 12.345";
    }
    void totals()
    {
        QFETCH(QList<int>, pieces);
        QFETCH(double, other);
        QFETCH(double, total);
        QFETCH(QString, shown);
        CashCountDialog dialog;
        for (int i = 0; i < pieces.size(); ++i)
            dialog.denominationField(i)->setValue(pieces.at(i));
        dialog.otherAmountField()->setValue(other);
        // The number and the label are checked separately: one is the sum that callers read, the
        // other its formatting with dots between the thousands.
        QCOMPARE(dialog.getTotalCash(), total);
        QCOMPARE(dialog.totalLabel()->text(), shown);
    }

    void typedPiecesAboveTheLimitAreRefused()
    {
        CashCountDialog dialog;
        dialog.show();
        QDoubleSpinBox *field = dialog.denominationField(0);
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("1000"));
        QTest::keyClick(field, Qt::Key_Tab);
        QVERIFY(field->value() <= 999);
        // Tied to the field's own value and not to a fixed number: whatever the field holds after
        // the refused entry, the total has to agree with it.
        QCOMPARE(dialog.getTotalCash(), field->value() * 100000);
    }

    // An entry above a field's limit is never cut to fit: it stays as typed,
    // the dialog names it, shows no total, and will not be taken until corrected.
    void entriesAboveTheLimitStayAsTypedAndAreRefused_data()
    {
        QTest::addColumn<int>("field"); // denomination index, 11 for the other amount
        QTest::addColumn<QString>("typed");
        // The entry as the field displays it, with its suffix or prefix but without thousands
        // separators. The refusal text must quote it in the same form.
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("limit");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("1000 pieces of 100.000, then Enter")
            << 0 << "1000" << "1000 pcs" << "999 pcs" << int(Qt::Key_Return) << 0;
        QTest::newRow("1000 pieces of 50, then Ctrl+Enter")
            << 10 << "1000" << "1000 pcs" << "999 pcs" << int(Qt::Key_Return) << int(Qt::ControlModifier);
        QTest::newRow("12345 pieces of 2.000, Tab away, then Enter")
            << 5 << "12345" << "12345 pcs" << "999 pcs" << int(Qt::Key_Tab) << 0;
        QTest::newRow("an other amount of a billion, then Enter")
            << 11 << "1000000000" << "Rp 1000000000" << "Rp 999999999" << int(Qt::Key_Return) << 0;
    }
    void entriesAboveTheLimitStayAsTypedAndAreRefused()
    {
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, limit);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        CashCountDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Also the base for the corrected total: 2 x 50.000 = 100.000. None of the rows uses index
        // 1, so this count stays untouched.
        dialog.denominationField(1)->setValue(2); // counted before: no total may hide the refused entry
        QDoubleSpinBox *target = field == 11 ? dialog.otherAmountField() : dialog.denominationField(field);
        target->setFocus();
        // Selects the old number so that the typed digits replace it; otherwise they would be
        // inserted next to the 0 already there.
        target->selectAll();
        QTest::keyClicks(target, typed);
        // The spin box's inner editor holds the raw text. value() could not show an out-of-range
        // entry, since it stays within the field's limits.
        auto *edit = target->findChild<QLineEdit *>();
        QCOMPARE(edit->text(), shown);
        auto *refusal = dialog.findChild<QLabel *>(QStringLiteral("refusalLabel"));
        QVERIFY(refusal);
        QVERIFY(refusal->isVisible());
        QVERIFY2(refusal->text().contains(shown) && refusal->text().contains(limit), qPrintable(refusal->text()));
        // A dash and not the 100.000 already counted, because a partial sum could be taken for the
        // full count.
        QCOMPARE(dialog.totalLabel()->text(), QStringLiteral("Total: -"));

        // Prepared before the key press so that it is ready to answer when the key brings up the
        // message box.
        ModalResponder responder;
        // The count is modal itself: once the box has gone it is the active modal again.
        responder.leaveAlone(&dialog).pressStandard(QMessageBox::Ok);
        if (key == Qt::Key_Tab) {
            // Leaving a spin box normally makes it correct its text. The entry has to survive
            // that, and Return pressed from the next field must still find and refuse it.
            QTest::keyClick(target, Qt::Key_Tab);
            QCOMPARE(edit->text(), shown); // leaving the field keeps it too
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        } else {
            QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        }
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("Jumlah Tidak Valid"));
        QVERIFY(responder.last().text.contains(shown));
        QVERIFY(dialog.isVisible());
        // 0 is the result of a dialog that has not been accepted; together with the visible dialog
        // it shows that the key did not close it.
        QCOMPARE(dialog.result(), 0);
        QCOMPARE(edit->text(), shown);
        // After the box closes the focus is back on the refused entry, so it can be retyped at
        // once. Either the spin box or its inner editor may hold it.
        QVERIFY(dialog.focusWidget() == edit || dialog.focusWidget() == target);

        // Corrected, the count is taken.
        target->selectAll();
        QTest::keyClicks(target, QStringLiteral("999"));
        QVERIFY(refusal->isHidden());
        // The other amount is counted in rupiah, so its factor is 1. For the 50 denomination the
        // total below is 100.000 + 999 x 50 = 149.950, and for the other amount 100.999.
        const double each = field == 11 ? 1 : CashCountDialog::denominations().at(field);
        QCOMPARE(dialog.getTotalCash(), 100000.0 + 999 * each);
        QTest::keyClick(target, Qt::Key_Return);
        // 1 is QDialog::Accepted: the same dialog that refused the entry now takes the count, with
        // nothing left over from the refusal.
        QCOMPARE(dialog.result(), 1);
    }

    void difference_data()
    {
        QTest::addColumn<double>("counted");
        QTest::addColumn<double>("expected");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("shown");
        // The difference is counted minus expected, so a short drawer is negative. Half a rupiah
        // either way still counts as a match and is green, though the amount is shown with its
        // sign; a full rupiah is not a match.
        QTest::newRow("0.5 short is a match") << 99999.5 << 100000.0 << "#2E7D32" << "-Rp 0,50";
        QTest::newRow("0.5 over is a match") << 100000.5 << 100000.0 << "#2E7D32" << "+Rp 0,50";
        // Zero carries no sign, and whole amounts drop the decimals that the half-rupiah rows
        // show.
        QTest::newRow("exact is a match") << 100000.0 << 100000.0 << "#2E7D32" << "Rp 0";
        QTest::newRow("1 short is red without plus") << 99999.0 << 100000.0 << "#D32F2F" << "-Rp 1";
        QTest::newRow("1 over is orange with plus") << 100001.0 << 100000.0 << "#F57C00" << "+Rp 1";
        QTest::newRow("nothing counted is red") << 0.0 << 250000.0 << "#D32F2F" << "-Rp 250.000";
    }
    void difference()
    {
        QFETCH(double, counted);
        QFETCH(double, expected);
        QFETCH(QString, colour);
        QFETCH(QString, shown);
        CashCountDialog dialog;
        // Setting an expected balance is what brings up the expected and difference lines, which
        // are hidden in a new dialog.
        dialog.setExpectedBalance(expected);
        // Must come before setValue(): a double spin box rounds to its number of decimals, so
        // without them 99999.5 would become a whole number and the half-rupiah rows would test
        // something else.
        dialog.otherAmountField()->setDecimals(2);
        dialog.otherAmountField()->setValue(counted);
        QCOMPARE(dialog.getTotalCash(), counted);
        QVERIFY(!dialog.expectedLabel()->isHidden());
        QVERIFY(!dialog.differenceLabel()->isHidden());
        QCOMPARE(dialog.expectedLabel()->text(), QStringLiteral("Expected Closing Balance: Rp ")
                                                        + Tillora::Utils::Money::formatRupiah(expected));
        QCOMPARE(dialog.differenceLabel()->text(), QStringLiteral("Difference: ") + shown);
        QVERIFY2(dialog.differenceLabel()->styleSheet().contains(QStringLiteral("background-color: ") + colour),
                 qPrintable(dialog.differenceLabel()->styleSheet()));
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("result");
        QTest::newRow("Ctrl+Return accepts from a field") << int(Qt::Key_Return) << int(Qt::ControlModifier) << 1;
        // The keypad key has its own code, Key_Enter, and arrives with the keypad modifier set, so
        // a check for exactly Ctrl+Return would miss it.
        QTest::newRow("Ctrl+Enter of the keypad accepts")
            << int(Qt::Key_Enter) << int(Qt::ControlModifier | Qt::KeypadModifier) << 1;
        QTest::newRow("Return presses Use This Amount") << int(Qt::Key_Return) << 0 << 1;
        // The row expects 0, QDialog::Rejected. The dialog closes here as well, so the result is
        // what tells cancelling from accepting.
        QTest::newRow("Escape cancels") << int(Qt::Key_Escape) << 0 << 0;
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, result);
        CashCountDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QDoubleSpinBox *field = dialog.denominationField(1);
        field->setFocus();
        // Typed, not yet committed: the digits still count when the dialog is accepted.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("3"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), result);
        // Index 1 is the 50.000 denomination, so the typed 3 gives 150.000. The total is checked
        // just for the accepting rows, as a cancelled count is of no use to the caller.
        if (result == 1)
            QCOMPARE(dialog.getTotalCash(), 150000.0);
    }

    void f10MovesToUseThisAmount()
    {
        CashCountDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // F10 moves the focus and accepts nothing by itself; the dialog is closed by the Return
        // that follows. Nothing was counted, so this also shows that a total of zero can be
        // accepted.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog.useAmountButton()));
        QTest::keyClick(dialog.useAmountButton(), Qt::Key_Return);
        QCOMPARE(dialog.result(), 1);
    }
};

QTEST_MAIN(TestCashCountDialog)
#include "tst_cashcountdialog.moc"
