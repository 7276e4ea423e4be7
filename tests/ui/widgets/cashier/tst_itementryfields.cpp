/*
 * Checks the cashier's entry row of four line edits: code, description, quantity and unit price.
 * Text goes into an edit, a press of Enter follows, and signal spies show whether the row reported
 * a code or a quantity or stayed silent. The other tests look at the starting values, fill the
 * edits through populateFields() and empty them through clearFields(), or read back the colour of
 * the focused edit.
 */
#include "ui/widgets/cashier/itementryfields.h"

#include <QtTest>
#include <QLineEdit>

using Tillora::UI::Widgets::Cashier::ItemEntryFields;

class TestItemEntryFields : public QObject
{
    Q_OBJECT
private slots:
    void startsEmpty()
    {
        ItemEntryFields fields;
        QCOMPARE(fields.codeEdit()->text(), QString());
        QCOMPARE(fields.codeEdit()->placeholderText(), QStringLiteral("Scan or enter..."));
        QCOMPARE(fields.descriptionEdit()->placeholderText(), QStringLiteral("Item description..."));
        // Quantity 1 and price 0 are the resting values, the same ones that clearFields()
        // restores.
        QCOMPARE(fields.qtyEdit()->text(), QStringLiteral("1"));
        QCOMPARE(fields.unitPriceEdit()->text(), QStringLiteral("0"));
        QVERIFY(!fields.codeEdit()->isReadOnly());
        QVERIFY(fields.descriptionEdit()->isReadOnly());
        QVERIFY(!fields.qtyEdit()->isReadOnly());
        QVERIFY(fields.unitPriceEdit()->isReadOnly());
    }

    // The code is trimmed and otherwise passed on untouched: the 3* prefix stays in it, so
    // splitting off a quantity is left to the receiver. An empty code is reported too, unlike an
    // empty quantity.
    void codeEntered_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("code");
        QTest::newRow("barcode") << "8991002101234" << int(Qt::Key_Return) << "8991002101234";
        QTest::newRow("spaces around are dropped") << "  8991002101234 " << int(Qt::Key_Return) << "8991002101234";
        QTest::newRow("quantity prefix passed on as typed") << "3*8991002101234" << int(Qt::Key_Return)
                                                            << "3*8991002101234";
        QTest::newRow("empty field still reports") << "" << int(Qt::Key_Return) << "";
        QTest::newRow("spaces only report empty") << "   " << int(Qt::Key_Return) << "";
        QTest::newRow("keypad Enter of a scanner") << "8991002101234" << int(Qt::Key_Enter) << "8991002101234";
    }
    void codeEntered()
    {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(QString, code);
        ItemEntryFields fields;
        // Both signals are watched, so an Enter that reported a quantity as well would be caught.
        // keyClick() delivers the key before it returns, so the counts can be read at once.
        QSignalSpy entered(&fields, &ItemEntryFields::codeEntered);
        QSignalSpy qty(&fields, &ItemEntryFields::qtyEntered);
        fields.codeEdit()->setText(typed);
        QTest::keyClick(fields.codeEdit(), Qt::Key(key));
        QCOMPARE(entered.count(), 1);
        QCOMPARE(entered.at(0).at(0).toString(), code);
        QCOMPARE(qty.count(), 0);
    }

    void qtyEntered_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("quantity"); // invalid: nothing emitted
        QTest::newRow("zero") << "0" << QVariant();
        QTest::newRow("negative") << "-2" << QVariant();
        QTest::newRow("letters") << "abc" << QVariant();
        QTest::newRow("empty") << "" << QVariant();
        QTest::newRow("decimal comma is not a number here") << "2,5" << QVariant();
        QTest::newRow("infinity") << "inf" << QVariant();
        QTest::newRow("not a number") << "nan" << QVariant();
        QTest::newRow("decimal") << "2.5" << QVariant(2.5);
        QTest::newRow("spaces around") << " 3 " << QVariant(3.0);
        QTest::newRow("small fraction") << "0.125" << QVariant(0.125);
    }
    void qtyEntered()
    {
        QFETCH(QString, typed);
        QFETCH(QVariant, quantity);
        ItemEntryFields fields;
        QSignalSpy entered(&fields, &ItemEntryFields::qtyEntered);
        QSignalSpy code(&fields, &ItemEntryFields::codeEntered);
        fields.qtyEdit()->setText(typed);
        QTest::keyClick(fields.qtyEdit(), Qt::Key_Return);
        QCOMPARE(code.count(), 0);
        if (!quantity.isValid()) {
            QCOMPARE(entered.count(), 0);
            return;
        }
        QCOMPARE(entered.count(), 1);
        QCOMPARE(entered.at(0).at(0).toDouble(), quantity.toDouble());
    }

    // The quantity has at most three decimals and no trailing zeros: 1.23456 gives 1.235, while 10
    // keeps its zero. In the price the dot groups thousands and the amount is whole: 7000.4 gives
    // 7.000 and 1499.5 gives 1.500.
    void populateFields_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("qtyText");
        QTest::addColumn<QString>("priceText");
        QTest::newRow("whole quantity, price rounded down") << 2.0 << 7000.4 << "2" << "7.000";
        QTest::newRow("ten keeps its zero") << 10.0 << 999.0 << "10" << "999";
        QTest::newRow("one and a half") << 1.5 << 1250000.0 << "1.5" << "1.250.000";
        QTest::newRow("one eighth") << 0.125 << 12500.0 << "0.125" << "12.500";
        QTest::newRow("more than three decimals rounds") << 1.23456 << 950.0 << "1.235" << "950";
        QTest::newRow("price half rounds up") << 3.0 << 1499.5 << "3" << "1.500";
    }
    void populateFields()
    {
        QFETCH(double, quantity);
        QFETCH(double, price);
        QFETCH(QString, qtyText);
        QFETCH(QString, priceText);
        ItemEntryFields fields;
        fields.populateFields(QStringLiteral("8991002101234"), QStringLiteral("Kopi Kapal Api"), quantity, price);
        QCOMPARE(fields.codeEdit()->text(), QStringLiteral("8991002101234"));
        QCOMPARE(fields.descriptionEdit()->text(), QStringLiteral("Kopi Kapal Api"));
        QCOMPARE(fields.qtyEdit()->text(), qtyText);
        // The whole quantity is left selected, so the next key typed replaces it instead of being
        // added to it.
        QCOMPARE(fields.qtyEdit()->selectedText(), qtyText);
        QCOMPARE(fields.unitPriceEdit()->text(), priceText);

        // Clearing starts from filled fields, so one that it missed would still show its old
        // value.
        fields.clearFields();
        QCOMPARE(fields.codeEdit()->text(), QString());
        QCOMPARE(fields.descriptionEdit()->text(), QString());
        QCOMPARE(fields.qtyEdit()->text(), QStringLiteral("1"));
        QCOMPARE(fields.unitPriceEdit()->text(), QStringLiteral("0"));
    }

    // The field with the keyboard focus turns yellow; the others stay white.
    void focusedFieldTurnsYellow()
    {
        ItemEntryFields fields;
        fields.resize(800, 70);
        fields.show();
        // Keyboard focus belongs to the active window, so being exposed is not enough here.
        QVERIFY(QTest::qWaitForWindowActive(&fields));
        // Reads one pixel near the right edge at half height, a spot meant to be clear of the
        // frame and of the short texts used here. grab() renders the edit itself, not the screen.
        const auto insideColour = [](QLineEdit *edit) {
            return QColor(edit->grab().toImage().pixel(edit->width() - 6, edit->height() / 2));
        };
        const QColor yellow(QStringLiteral("#FFEB3B"));

        fields.codeEdit()->setFocus();
        QTRY_VERIFY(fields.codeEdit()->hasFocus());
        QCOMPARE(insideColour(fields.codeEdit()), yellow);
        QCOMPARE(insideColour(fields.qtyEdit()), QColor(Qt::white));

        // Moving the focus has to undo the first highlight as well as set the second, so both
        // edits are read again.
        fields.qtyEdit()->setFocus();
        QTRY_VERIFY(fields.qtyEdit()->hasFocus());
        QCOMPARE(insideColour(fields.qtyEdit()), yellow);
        QCOMPARE(insideColour(fields.codeEdit()), QColor(Qt::white));
    }
};

// The class is declared in a source file, so its moc output has to be included below, after the
// declaration.
QTEST_MAIN(TestItemEntryFields)
#include "tst_itementryfields.moc"
