/*
 * Checks the cashier's item table: how a sale line turns into eight styled cells, how rows are
 * added, changed, highlighted, scrolled and removed, and how the columns share the width. A test
 * builds Line values, sends them through add() into ItemTable::addItem() and reads the result back
 * from the grid, the getters or painted pixels. lookOf() boils a row's colours and fonts down to
 * strings, which rewardLook() and plainLook() predict. Tests that measure pixels or columns show
 * the table and wait for its exposure first, so that the layout is settled.
 */
#include "ui/widgets/cashier/itemtable.h"

#include <QtTest>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>

#include <limits>

using Tillora::UI::Widgets::Cashier::ItemTable;

namespace {

// The input for one table row. The data rows fill it by position, as in Line{barcode, name, qty,
// price, discount, reward, data}, so changing the order of the fields changes the meaning of those
// lists.
struct Line
{
    QString barcode;
    QString name;
    double qty = 1.0;
    double price = 0.0;
    double discount = 0.0;
    bool reward = false;
    QVariantMap data;
};

// Passes the line's data twice: merged with barcode and name as the product, and alone as the line
// data. The inserts come after the copy, so they win over equal keys in the data. A row of -1
// appends.
void add(ItemTable &table, const Line &line, int row = -1, double tax = 0.0)
{
    QVariantMap product = line.data;
    product.insert(QStringLiteral("barcode"), line.barcode);
    product.insert(QStringLiteral("name"), line.name);
    table.addItem(product, line.qty, line.price, line.discount, tax, line.data, line.reward, row);
}

Line ordinary(const QString &barcode, double qty = 1.0, double price = 1000.0)
{
    return Line{barcode, QStringLiteral("Item ") + barcode, qty, price, 0.0, false, {}};
}

void addRows(ItemTable &table, const QStringList &codes)
{
    for (const QString &code : codes)
        add(table, ordinary(code));
}

// Builds the nested form that marks a line as promoted: program_name inside promotion_applied. An
// empty name gives the same maps but no mark, as the unnamed row of rowKinds_data() expects.
QVariantMap namedPromotion(const QString &programName)
{
    return {{QStringLiteral("promotion_applied"), QVariantMap{{QStringLiteral("program_name"), programName}}}};
}

QString colourOf(const QTableWidgetItem *cell, int role)
{
    // A cell that had no colour and one whose brush was reset to QBrush() both read as "-", so a
    // restored row can equal a fresh one. QColor::name() writes lower-case hex, which is why the
    // expected looks use lower case.
    const QVariant value = cell->data(role);
    if (!value.canConvert<QBrush>() || value.value<QBrush>().style() == Qt::NoBrush)
        return QStringLiteral("-");
    return value.value<QBrush>().color().name();
}

// One entry per cell: "background|text colour|B for bold, I for italic".
QStringList lookOf(const ItemTable &table, int row)
{
    // The row has to exist with an item in each column: item() returns null for an empty cell, and
    // the pointer is used unchecked.
    QStringList look;
    for (int column = 0; column < ItemTable::ColumnCount; ++column) {
        const QTableWidgetItem *cell = table.table()->item(row, column);
        QString style;
        if (cell->font().weight() >= QFont::Bold)
            style += QLatin1Char('B');
        if (cell->font().italic())
            style += QLatin1Char('I');
        look << colourOf(cell, Qt::BackgroundRole) + QLatin1Char('|') + colourOf(cell, Qt::ForegroundRole)
                    + QLatin1Char('|') + style;
    }
    return look;
}

// A reward row: its colours on all eight cells, bold on code, description,
// unit price, amount and total.
QStringList rewardLook(const QString &background, const QString &text, bool italicDescription)
{
    // The list is in column order; quantity, discount and tax are the three entries without bold.
    // A discount's description, for example, becomes #ffebee|#c62828|BI.
    const QString c = background + QLatin1Char('|') + text + QLatin1Char('|');
    return {c + QLatin1Char('B'), c + (italicDescription ? QStringLiteral("BI") : QStringLiteral("B")), c,
            c + QLatin1Char('B'), c, c + QLatin1Char('B'), c, c + QLatin1Char('B')};
}

QStringList plainLook(const QString &description = QStringLiteral("-|-|"))
{
    const QString c = QStringLiteral("-|-|");
    return {c, description, c, c, c, c, c, c};
}

// Renders the viewport and picks one pixel, so the result is what the delegate paints and not what
// the cells hold. The point is in viewport coordinates, as visualRect() gives them.
QColor pixelOf(QWidget *viewport, const QPoint &point)
{
    return QColor(viewport->grab().toImage().pixel(point));
}

// A point inside a row's description cell, right of any short text.
QPoint emptySpotOf(const ItemTable &table, int row)
{
    // The spot depends on the present column widths and scroll position, so it has to be taken
    // again after either changes.
    QTableWidget *grid = table.table();
    const QRect rect = grid->visualRect(grid->model()->index(row, ItemTable::DescriptionColumn));
    return QPoint(rect.right() - 4, rect.center().y());
}

// Makes the grid's viewport exactly `width` pixels wide.
void setViewportWidth(ItemTable &table, int width)
{
    // The first resize is a guess that shows how much width is lost around the viewport; the
    // second adds exactly that. If 1100 is asked for and 1140 leaves a viewport of 1138, extra is
    // 2 and the table ends at 1102. The loss has to be the same at both sizes.
    table.resize(width + 40, 300);
    const int extra = table.width() - table.table()->viewport()->width();
    table.resize(width + extra, 300);
}

} // namespace

// Lets a data column carry a Line to QFETCH inside a QVariant. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Line)

class TestItemTable : public QObject
{
    Q_OBJECT
private slots:
    // The value is rounded to whole Rupiah and grouped by three from the right. The sign stays out
    // of the grouping, or -123 would come out as -.123, and -0.4 has to lose its sign with its
    // fraction. 2.5 gives 3, where rounding half to even would give 2. NaN and infinity have no
    // digits to group and show as 0.
    void formatCurrency_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("three digits") << 999.0 << "Rp 999";
        QTest::newRow("first group") << 1000.0 << "Rp 1.000";
        QTest::newRow("rounds up to a whole Rupiah") << 1234567.6 << "Rp 1.234.568";
        QTest::newRow("negative thousands") << -1234.0 << "Rp -1.234";
        QTest::newRow("negative, sign not counted as a digit") << -123.0 << "Rp -123";
        QTest::newRow("negative six digits") << -123456.0 << "Rp -123.456";
        QTest::newRow("negative round thousand") << -1000.0 << "Rp -1.000";
        QTest::newRow("small negative is zero, never minus zero") << -0.4 << "Rp 0";
        QTest::newRow("zero") << 0.0 << "Rp 0";
        QTest::newRow("half rounds away from zero") << 2.5 << "Rp 3";
        QTest::newRow("negative half rounds away from zero") << -0.5 << "Rp -1";
        QTest::newRow("trillions") << 1234567890123.0 << "Rp 1.234.567.890.123";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "Rp 0";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "Rp 0";
    }
    void formatCurrency()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(ItemTable::formatCurrency(value), text);
        // The top panel's figures are the same text without the prefix.
        QCOMPARE(ItemTable::formatAmount(value), text.mid(3));
    }

    // The reward flag decides first: without it a line is ordinary whatever its barcode says.
    // Among flagged lines a voucher code counts before the negative price; a negative price or a
    // discount code then makes a discount, and the other rows are free products. The total is
    // quantity * price - discount. Ordinary lines and free products stop at 0, while vouchers and
    // discounts may go below.
    void rowKinds_data()
    {
        QTest::addColumn<Line>("line");
        QTest::addColumn<QString>("codeText");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QStringList>("look");

        const QStringList voucher = rewardLook(QStringLiteral("#f3e5f5"), QStringLiteral("#7b1fa2"), false);
        const QStringList discount = rewardLook(QStringLiteral("#ffebee"), QStringLiteral("#c62828"), true);
        const QStringList free = rewardLook(QStringLiteral("#e3f2fd"), QStringLiteral("#1565c0"), false);

        QTest::newRow("voucher") << Line{"VOUCHER_X_1700000000000", "Voucher X", 1, -250, 0, true, {}}
                                 << "[-] VOUCHER" << "Voucher X" << "Rp -250" << voucher;
        QTest::newRow("discount by negative price")
            << Line{"DISCOUNT_7", "Promo 7", 1, -50, 0, true, {}} << "[-] DISC" << "Promo 7" << "Rp -50" << discount;
        QTest::newRow("discount by barcode at price 0")
            << Line{"PRODUCT_DISCOUNT_3", "Promo 3", 1, 0, 0, true, {}} << "[-] DISC" << "Promo 3" << "Rp 0" << discount;
        QTest::newRow("payment-method promotion shows as discount")
            << Line{"PAYMENT_PROMO_4_9", "Promo QRIS", 1, -1500, 0, true, {}} << "[-] DISC" << "Promo QRIS"
            << "Rp -1.500" << discount;
        QTest::newRow("free product at price 0")
            << Line{"REWARD_5_PRODUCT", "Teh Botol", 1, 0, 0, true, {}} << "[+] FREE" << "Teh Botol" << "Rp 0" << free;
        QTest::newRow("free product never below 0")
            << Line{"REWARD_6_PRODUCT", "Roti", 1, 1000, 1500, true, {}} << "[+] FREE" << "Roti" << "Rp 0" << free;
        // 2 * 100 - 250 = -50 is cut to 0, as is the -500 of the free product above.
        QTest::newRow("ordinary over-discounted shows 0")
            << Line{"8991001", "Susu", 2, 100, 250, false, {}} << "8991001" << "Susu" << "Rp 0" << plainLook();
        // 3 * 5000 - 1000 = 14000. The tax of 110 that rowKinds() passes has its own column and is
        // not added.
        QTest::newRow("ordinary") << Line{"8991002", "Kopi", 3, 5000, 1000, false, {}} << "8991002" << "Kopi"
                                  << "Rp 14.000" << plainLook();
        QTest::newRow("ordinary with a named promotion")
            << Line{"8991003", "Gula", 1, 15000, 0, false, namedPromotion(QStringLiteral("Hemat Gula"))} << "8991003"
            << "[*] Gula" << "Rp 15.000" << plainLook(QStringLiteral("#e3f2fd|#1565c0|"));
        // The promotion comes as a list here, and one entry is enough for the mark. Its amount is
        // already in the line's discount: 2 * 12000 - 2400 = 21600, and the 2400 in the list is
        // not taken off a second time.
        QTest::newRow("ordinary with a promotion spread by the cart")
            << Line{"8991005", "Beras", 2, 12000, 2400, false,
                    {{QStringLiteral("applied_promotions"),
                      QVariantList{QVariantMap{{QStringLiteral("program_id"), 3},
                                               {QStringLiteral("name"), QStringLiteral("Promo Gajian Sembako")},
                                               {QStringLiteral("amount"), 2400.0}}}}}}
            << "8991005" << "[*] Beras" << "Rp 21.600" << plainLook(QStringLiteral("#e3f2fd|#1565c0|"));
        // The key alone does not mark the line; the list needs an entry.
        QTest::newRow("ordinary with an empty promotion list")
            << Line{"8991006", "Minyak", 1, 20000, 0, false, {{QStringLiteral("applied_promotions"), QVariantList{}}}}
            << "8991006" << "Minyak" << "Rp 20.000" << plainLook();
        QTest::newRow("ordinary with an unnamed promotion")
            << Line{"8991004", "Teh", 1, 4000, 0, false, namedPromotion(QString())} << "8991004" << "Teh"
            << "Rp 4.000" << plainLook();
        QTest::newRow("voucher-like code on an ordinary line stays ordinary")
            << Line{"VOUCHER_BOOK", "Buku Voucher", 1, 2000, 0, false, {}} << "VOUCHER_BOOK" << "Buku Voucher"
            << "Rp 2.000" << plainLook();
    }
    void rowKinds()
    {
        QFETCH(Line, line);
        QFETCH(QString, codeText);
        QFETCH(QString, description);
        QFETCH(QString, total);
        QFETCH(QStringList, look);

        ItemTable table;
        QVariantMap data = line.data;
        // A value of the test's own: finding it again in getItemData() shows that the line data
        // came through.
        data.insert(QStringLiteral("marker"), 42);
        line.data = data;
        add(table, line, -1, 110.0);

        QTableWidget *grid = table.table();
        QCOMPARE(table.rowCount(), 1);
        QCOMPARE(grid->item(0, ItemTable::CodeColumn)->text(), codeText);
        QCOMPARE(grid->item(0, ItemTable::DescriptionColumn)->text(), description);
        QCOMPARE(grid->item(0, ItemTable::TotalColumn)->text(), total);
        // The amount column is hidden, so a text that differed from the total would go unseen on
        // screen.
        QCOMPARE(grid->item(0, ItemTable::AmountColumn)->text(), total);
        QCOMPARE(grid->item(0, ItemTable::TaxColumn)->text(), QStringLiteral("Rp 110"));
        QCOMPARE(grid->item(0, ItemTable::QtyColumn)->text(), QString::number(line.qty, 'f', 2));
        QCOMPARE(lookOf(table, 0), look);

        // What the tab reads back: the barcode, the line map and the flag in the code cell.
        QCOMPARE(table.getItemBarcode(0), line.barcode);
        QCOMPARE(table.getItemData(0).value(QStringLiteral("marker")).toInt(), 42);
        // Column 0 may show a label such as [-] DISC, so the kind of a row and its real barcode
        // have to be read from the cell's data and not from its text.
        QCOMPARE(grid->item(0, 0)->data(ItemTable::RewardFlagRole).toBool(), line.reward);
        QCOMPARE(table.getItemQty(0), line.qty);
        QCOMPARE(table.getItemPrice(0), line.price);
        QCOMPARE(table.getItemDiscount(0), line.discount);
        // getItemTotal() has to apply the same floor as the cell, since a raw -500 would format as
        // Rp -500.
        QCOMPARE(ItemTable::formatCurrency(table.getItemTotal(0)), total);

        for (int column = 0; column < ItemTable::ColumnCount; ++column) {
            const QTableWidgetItem *cell = grid->item(0, column);
            QVERIFY2(!(cell->flags() & Qt::ItemIsEditable), qPrintable(QString::number(column)));
            const bool numeric = column >= ItemTable::QtyColumn;
            // A cell without alignment data counts as 129, the value asked of code and
            // description; the figures have to carry 130 explicitly.
            QCOMPARE(cell->data(Qt::TextAlignmentRole).isValid() ? cell->data(Qt::TextAlignmentRole).toInt() : 129,
                     numeric ? 130 : 129);
        }
    }

    // An index from 0 to the last row inserts before that row; -1, the row count and the larger 10
    // append.
    void addItemPlacesRowAtItsIndex_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("row -1 appends") << -1 << QStringList{"A", "B", "C", "NEW"};
        QTest::newRow("row past the end appends") << 10 << QStringList{"A", "B", "C", "NEW"};
        QTest::newRow("row equal to the count appends") << 3 << QStringList{"A", "B", "C", "NEW"};
        QTest::newRow("row 0 goes above the first") << 0 << QStringList{"NEW", "A", "B", "C"};
        QTest::newRow("a reward line in the middle") << 1 << QStringList{"A", "NEW", "B", "C"};
    }
    void addItemPlacesRowAtItsIndex()
    {
        QFETCH(int, row);
        QFETCH(QStringList, order);
        ItemTable table;
        addRows(table, {"A", "B", "C"});
        // The new line is a discount among ordinary lines, so its texts show whether the cells
        // went into the inserted row.
        add(table, Line{"NEW", "New", 1, -100, 0, true, {}}, row);

        QStringList shown;
        for (int i = 0; i < table.rowCount(); ++i)
            shown << table.getItemBarcode(i);
        QCOMPARE(shown, order);
        const int at = int(order.indexOf(QStringLiteral("NEW")));
        QCOMPARE(table.table()->item(at, 0)->text(), QStringLiteral("[-] DISC"));
        QCOMPARE(table.table()->item(at, ItemTable::TotalColumn)->text(), QStringLiteral("Rp -100"));
    }

    // Quantity, price and discount are judged one by one: a quantity of 0 or less, a negative
    // price or a negative discount is passed over and the old one stays, while the rest of the
    // call is written. In the second row quantity 3 is taken and price -5 is not, so the total is
    // 3 * 1000 = 3000.
    void updateItem_data()
    {
        QTest::addColumn<Line>("line");
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("discount");
        QTest::addColumn<QStringList>("shown"); // qty, price, discount, total texts

        const Line kopi{"8991002", "Kopi", 1, 1000, 0, false, {}};
        const Line voucher{"VOUCHER_X_1", "Voucher X", 1, -250, 0, true, {}};
        QTest::newRow("every value written")
            << kopi << 2.0 << 1500.0 << 100.0 << QStringList{"2.00", "Rp 1.500", "Rp 100", "Rp 2.900"};
        QTest::newRow("negative price leaves the price")
            << kopi << 3.0 << -5.0 << 0.0 << QStringList{"3.00", "Rp 1.000", "Rp 0", "Rp 3.000"};
        QTest::newRow("quantity 0 leaves the quantity")
            << kopi << 0.0 << 1200.0 << 0.0 << QStringList{"1.00", "Rp 1.200", "Rp 0", "Rp 1.200"};
        QTest::newRow("negative quantity leaves the quantity")
            << kopi << -2.0 << 1000.0 << 0.0 << QStringList{"1.00", "Rp 1.000", "Rp 0", "Rp 1.000"};
        QTest::newRow("negative discount leaves the discount")
            << Line{"8991002", "Kopi", 1, 1000, 200, false, {}} << 1.0 << 1000.0 << -1.0
            << QStringList{"1.00", "Rp 1.000", "Rp 200", "Rp 800"};
        QTest::newRow("over-discounted ordinary shows 0")
            << kopi << 1.0 << 1000.0 << 1500.0 << QStringList{"1.00", "Rp 1.000", "Rp 1.500", "Rp 0"};
        // A negative price is passed over for a voucher too, but the stored one is -250 already.
        // The total keeps its sign, since a voucher has no floor at 0.
        QTest::newRow("voucher keeps its price and its negative total")
            << voucher << 1.0 << -250.0 << 0.0 << QStringList{"1.00", "Rp -250", "Rp 0", "Rp -250"};
        QTest::newRow("voucher quantity 0 changes nothing")
            << voucher << 0.0 << -250.0 << 0.0 << QStringList{"1.00", "Rp -250", "Rp 0", "Rp -250"};
    }
    void updateItem()
    {
        QFETCH(Line, line);
        QFETCH(double, qty);
        QFETCH(double, price);
        QFETCH(double, discount);
        QFETCH(QStringList, shown);

        ItemTable table;
        // This row puts the line under test at index 1, so a write to the wrong row shows up in
        // the neighbour.
        add(table, ordinary(QStringLiteral("FIRST")));
        add(table, line);
        const QStringList lookBefore = lookOf(table, 1);
        table.updateItem(1, qty, price, discount, 77.5);

        QTableWidget *grid = table.table();
        QStringList texts;
        for (int column : {ItemTable::QtyColumn, ItemTable::PriceColumn, ItemTable::DiscountColumn,
                           ItemTable::TotalColumn})
            texts << grid->item(1, column)->text();
        QCOMPARE(texts, shown);
        QCOMPARE(grid->item(1, ItemTable::AmountColumn)->text(), shown.last());
        // The cell shows 77.5 rounded to a whole Rupiah, while the line data keeps the exact
        // value.
        QCOMPARE(grid->item(1, ItemTable::TaxColumn)->text(), QStringLiteral("Rp 78"));
        QCOMPARE(table.getItemData(1).value(QStringLiteral("tax")).toDouble(), 77.5);
        QCOMPARE(ItemTable::formatCurrency(table.getItemTotal(1)), shown.last());
        // An update changes figures and not the kind of the row, so colours and fonts have to
        // stay.
        QCOMPARE(lookOf(table, 1), lookBefore);
        // The neighbour is untouched.
        QCOMPARE(grid->item(0, ItemTable::TotalColumn)->text(), QStringLiteral("Rp 1.000"));
    }

    void highlightThenRestore_data()
    {
        QTest::addColumn<Line>("line");
        QTest::newRow("voucher") << Line{"VOUCHER_X_1", "Voucher X", 1, -250, 0, true, {}};
        QTest::newRow("discount") << Line{"DISCOUNT_7", "Promo 7", 1, -50, 0, true, {}};
        QTest::newRow("free product") << Line{"REWARD_5_PRODUCT", "Teh Botol", 1, 0, 0, true, {}};
        QTest::newRow("ordinary") << ordinary(QStringLiteral("8991002"));
        QTest::newRow("ordinary with a named promotion")
            << Line{"8991003", "Gula", 1, 15000, 0, false, namedPromotion(QStringLiteral("Hemat Gula"))};
    }
    void highlightThenRestore()
    {
        QFETCH(Line, line);
        ItemTable table;
        add(table, line);
        // Taken before the highlight, the row's own look serves as the expected value after the
        // restore.
        const QStringList own = lookOf(table, 0);

        table.highlightRow(0);
        QStringList highlighted = lookOf(table, 0);
        for (int column = 0; column < highlighted.size(); ++column) {
            // Every cell red-tinted with the default text colour; fonts are left as they were.
            QVERIFY2(highlighted.at(column).startsWith(QStringLiteral("#ffcdd2|-|")), qPrintable(highlighted.at(column)));
            // The third part of a look holds the font marks, so bold and italic have to survive
            // the highlight.
            QCOMPARE(highlighted.at(column).section(QLatin1Char('|'), 2), own.at(column).section(QLatin1Char('|'), 2));
        }

        table.restoreRowStyle(0);
        QCOMPARE(lookOf(table, 0), own);
    }

    // A line whose promotions change in place (the tab lays the new line data
    // on the code cell) gains and loses the mark with its row look.
    void promotionMarkFollowsTheLineData()
    {
        ItemTable table;
        add(table, ordinary(QStringLiteral("8991007")));
        QTableWidgetItem *code = table.table()->item(0, ItemTable::CodeColumn);
        QTableWidgetItem *description = table.table()->item(0, ItemTable::DescriptionColumn);
        const QString plain = description->text();

        // New data on the cell is half of the work; the mark and the colours are checked after
        // restoreRowStyle(), which has to read that data again. Code that changes promotions in
        // place needs both steps.
        code->setData(ItemTable::LineDataRole, namedPromotion(QStringLiteral("Hemat")));
        table.restoreRowStyle(0);
        QCOMPARE(description->text(), QStringLiteral("[*] ") + plain);
        QCOMPARE(lookOf(table, 0), plainLook(QStringLiteral("#e3f2fd|#1565c0|")));

        // Without a promotion the prefix has to come off along with the colours, leaving the text
        // exactly as it was before the mark.
        code->setData(ItemTable::LineDataRole, QVariantMap{});
        table.restoreRowStyle(0);
        QCOMPARE(description->text(), plain);
        QCOMPARE(lookOf(table, 0), plainLook());
    }

    // The delegate paints what the cells say: row colours, the highlight,
    // alternating rows for ordinary lines, and the selection.
    void paintsRowColours()
    {
        ItemTable table;
        table.resize(800, 400);
        add(table, ordinary(QStringLiteral("A")));
        add(table, ordinary(QStringLiteral("B")));
        add(table, Line{"VOUCHER_X_1", "Voucher X", 1, -250, 0, true, {}});
        add(table, ordinary(QStringLiteral("C")));
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        // The sample points come from the description column's rectangle, so the widths are set
        // before the first one is computed.
        table.updateColumnWidths();
        QWidget *viewport = table.table()->viewport();

        table.highlightRow(3);
        QCOMPARE(pixelOf(viewport, emptySpotOf(table, 0)), QColor(QStringLiteral("#FFFFFF")));
        QCOMPARE(pixelOf(viewport, emptySpotOf(table, 1)), QColor(QStringLiteral("#F8F9FA")));
        QCOMPARE(pixelOf(viewport, emptySpotOf(table, 2)), QColor(QStringLiteral("#F3E5F5")));
        QCOMPARE(pixelOf(viewport, emptySpotOf(table, 3)), QColor(QStringLiteral("#FFCDD2")));

        table.restoreRowStyle(3);
        // Alternation goes by the row index and counts the voucher: C stands at index 3, an odd
        // row, so it gets the same grey as row 1.
        QCOMPARE(pixelOf(viewport, emptySpotOf(table, 3)), QColor(QStringLiteral("#F8F9FA")));

        // Selection is switched on before the current row is set, so that setCurrentRow() also
        // selects it. The selection colour then has to cover even the voucher's own background.
        table.table()->setSelectionMode(QAbstractItemView::SingleSelection);
        table.setCurrentRow(2);
        QCOMPARE(table.currentRow(), 2);
        QCOMPARE(pixelOf(viewport, emptySpotOf(table, 2)), QColor(QStringLiteral("#0066CC")));
    }

    // Index 3 is the first one past the three rows, where a check that is off by one would let the
    // call through.
    void rowsThatDoNotExist_data()
    {
        QTest::addColumn<int>("row");
        QTest::newRow("row -1") << -1;
        QTest::newRow("one past the end") << 3;
        QTest::newRow("far past the end") << 1000;
    }
    void rowsThatDoNotExist()
    {
        QFETCH(int, row);
        ItemTable table;
        table.resize(600, 120);
        addRows(table, {"A", "B", "C"});
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        table.scrollDown(1);
        // Noted after a scroll, so that a scrollToRow() with a bad index would show as a jump.
        const int scrolled = table.table()->verticalScrollBar()->value();
        const QStringList looks = lookOf(table, 0) + lookOf(table, 1) + lookOf(table, 2);

        // The getters answer a missing row with an empty or zero value. A caller cannot tell that
        // 0 from a real one, so it has to compare the index with rowCount() where the difference
        // matters.
        QCOMPARE(table.getItemBarcode(row), QString());
        QCOMPARE(table.getItemQty(row), 0.0);
        QCOMPARE(table.getItemPrice(row), 0.0);
        QCOMPARE(table.getItemDiscount(row), 0.0);
        QCOMPARE(table.getItemTotal(row), 0.0);
        QVERIFY(table.getItemData(row).isEmpty());

        // These calls must leave no trace. They run one after another and are checked together, so
        // a failure does not say which of them caused it.
        table.highlightRow(row);
        table.restoreRowStyle(row);
        table.updateItem(row, 5, 5, 5, 5);
        table.scrollToRow(row);
        table.setCurrentRow(row);
        table.removeItem(row);
        QCOMPARE(table.rowCount(), 3);
        QCOMPARE(table.currentRow(), -1);
        QCOMPARE(table.table()->verticalScrollBar()->value(), scrolled);
        QCOMPARE(lookOf(table, 0) + lookOf(table, 1) + lookOf(table, 2), looks);
    }

    void removeAndClear()
    {
        ItemTable table;
        addRows(table, {"A", "B", "C"});
        // Removal closes the gap: C moves from index 2 to 1, so row numbers kept from before a
        // removal are out of date.
        table.removeItem(1);
        QCOMPARE(table.rowCount(), 2);
        QCOMPARE(table.getItemBarcode(1), QStringLiteral("C"));
        table.clear();
        QCOMPARE(table.rowCount(), 0);
        QCOMPARE(table.getItemBarcode(0), QString());
    }

    void scrollsByRows()
    {
        ItemTable table;
        table.resize(600, 300);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        // The bar counts pixels and not rows; the checks below convert with the row height of 32,
        // so 3 rows make 96.
        QScrollBar *bar = table.table()->verticalScrollBar();

        // Nothing to scroll and no row to measure: no harm done.
        table.scrollDown(2);
        table.scrollToBottom();
        QCOMPARE(bar->value(), 0);

        for (int i = 0; i < 100; ++i)
            add(table, ordinary(QString::number(i)));
        // The tab scrolls from a 0 ms timer, after the grid has laid out the new rows.
        QTRY_VERIFY(bar->maximum() > 0);
        QTableWidget *grid = table.table();
        QCOMPARE(grid->rowHeight(0), 32);

        table.scrollDown(3);
        QCOMPARE(bar->value(), 96);
        QCOMPARE(grid->rowAt(0), 3);
        // 96 - 32 = 64 leaves row 2 at the top. Ten rows further up would be -256, which stops at
        // 0.
        table.scrollUp(1);
        QCOMPARE(grid->rowAt(0), 2);
        table.scrollUp(10);
        QCOMPARE(bar->value(), 0);

        table.scrollToBottom();
        // The last row has to be visible down to its lower edge, and the lowest pixel of the
        // viewport has to belong to it, so no blank strip is left below.
        const QRect last = grid->visualRect(grid->model()->index(99, 0));
        QVERIFY(last.bottom() < grid->viewport()->height());
        QCOMPARE(grid->rowAt(grid->viewport()->height() - 1), 99);

        table.scrollToRow(40);
        const QRect row40 = grid->visualRect(grid->model()->index(40, 0));
        QVERIFY(row40.top() >= 0);
        QVERIFY(row40.bottom() < grid->viewport()->height());
        // Just enough: coming from below, the row lands at the top.
        QCOMPARE(row40.top(), 0);
    }

    void columnWidthsFollowThePercentages()
    {
        ItemTable table;
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        // Wide enough for a 13-digit barcode in 12 %.
        setViewportWidth(table, 1100);
        QCOMPARE(table.table()->viewport()->width(), 1100);
        table.updateColumnWidths();

        // 12, 40, 8, 12, 12 and 16 per cent of 1100, which add up to the full width. The two zeros
        // are the hidden amount and tax columns.
        const QList<int> expected{132, 440, 88, 132, 132, 0, 0, 176};
        QLayout *header = table.headerWidget()->layout();
        QStringList labels;
        for (int column = 0; column < ItemTable::ColumnCount; ++column) {
            // The header is a separate row of labels that has to follow the grid's widths. Hidden
            // columns keep an empty label of width 0, so the layout index and the column number
            // stay equal.
            auto *label = qobject_cast<QLabel *>(header->itemAt(column)->widget());
            QVERIFY(label);
            labels << label->text();
            QCOMPARE(label->width(), expected.at(column));
            const bool hidden = column == ItemTable::AmountColumn || column == ItemTable::TaxColumn;
            QCOMPARE(table.table()->isColumnHidden(column), hidden);
            if (!hidden)
                QCOMPARE(table.table()->columnWidth(column), expected.at(column));
        }
        QCOMPARE(labels, (QStringList{"Code", "Description", "Qty", "Unit Price", "Diskon", "", "", "Total"}));

        // New percentages take effect at once, in the grid and in the header: 45 per cent of 1100
        // is 495. The hidden columns have their entry in the list too, given as 0.
        table.setColumnWidths({15, 45, 10, 10, 10, 0, 0, 10});
        QCOMPARE(table.table()->columnWidth(ItemTable::DescriptionColumn), 495);
        QCOMPARE(header->itemAt(ItemTable::DescriptionColumn)->widget()->width(), 495);
    }

    // A narrow grid gives the code column the room of a 13-digit barcode (or
    // a wider code once one is shown), taken from the description, which
    // keeps at least a quarter; the columns never outgrow the viewport.
    void codesAreNeverCut_data()
    {
        // 12 per cent of 600 is 72 px and of 1000 it is 120 px, so the code column may have to
        // grow beyond its share. The longer code of the third row becomes known when its line is
        // added.
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("code");
        QTest::newRow("600 px, a 13-digit barcode") << 600 << "8991037100073";
        QTest::newRow("1000 px, a 13-digit barcode") << 1000 << "8991037100073";
        QTest::newRow("800 px, a longer code") << 800 << "ZT-KOPI-TUBRUK-01";
    }
    void codesAreNeverCut()
    {
        QFETCH(int, width);
        QFETCH(QString, code);
        ItemTable table;
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        setViewportWidth(table, width);
        // No updateColumnWidths() follows, so the column has to fit the new code by the time
        // addItem() returns.
        table.addItem(QVariantMap{{"barcode", code}, {"name", "Kopi"}}, 1, 12500, 0, 0, QVariantMap(), false, -1);
        QTableWidget *grid = table.table();
        // The code needs its own width plus 8 px of room on both sides.
        QVERIFY2(grid->fontMetrics().horizontalAdvance(code) + 2 * 8 <= grid->columnWidth(ItemTable::CodeColumn),
                 qPrintable(QString::number(grid->columnWidth(ItemTable::CodeColumn))));
        // At 600 px this is 150 px: the description gives up room for the code down to that limit
        // and no further.
        QVERIFY(grid->columnWidth(ItemTable::DescriptionColumn) >= width / 4);
        int columns = 0;
        for (int column = 0; column < grid->columnCount(); ++column)
            columns += grid->isColumnHidden(column) ? 0 : grid->columnWidth(column);
        QVERIFY(columns <= grid->viewport()->width());
        // The header label has to take the widened column and not the plain percentage, or the
        // headings would shift against the grid.
        QCOMPARE(table.headerWidget()->layout()->itemAt(ItemTable::CodeColumn)->widget()->width(),
                 grid->columnWidth(ItemTable::CodeColumn));
    }

    // The labels plus the bar's margins are wider than the grid's viewport; the
    // bar must not make the table ask for more room, or every resize that
    // reapplies the widths would widen the screen again.
    void headerNeverWidensTheTable()
    {
        // The table fills the window through a layout without margins, so a larger minimum width
        // of the table would push the window beyond 700 px. The window owns the table.
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *table = new ItemTable(&window);
        layout->addWidget(table);
        window.resize(700, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Growth would add up from round to round, so the widths are applied five times.
        // processEvents() lets the layout react before the next round.
        for (int i = 0; i < 5; ++i) {
            table->updateColumnWidths();
            QCoreApplication::processEvents();
        }
        QVERIFY(table->minimumSizeHint().width() <= 700);
        QCOMPARE(window.width(), 700);
        QCOMPARE(table->width(), 700);
    }

    void forwardsGridSignals()
    {
        ItemTable table;
        table.resize(700, 300);
        addRows(table, {"A", "B", "C"});
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        table.updateColumnWidths();

        // The tab switches selection on while the cashier picks a line to edit.
        QTableWidget *grid = table.table();
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        QSignalSpy doubleClicked(&table, &ItemTable::itemDoubleClicked);
        // The point is in viewport coordinates, and the mouse events go to the viewport, where an
        // item view receives them.
        const QPoint cell = grid->visualRect(grid->model()->index(1, ItemTable::DescriptionColumn)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
        // The single click before it must not be reported: one double click gives one signal, with
        // the row first and the column second.
        QCOMPARE(doubleClicked.count(), 1);
        QCOMPARE(doubleClicked.at(0).at(0).toInt(), 1);
        QCOMPARE(doubleClicked.at(0).at(1).toInt(), int(ItemTable::DescriptionColumn));

        // This spy starts after the clicks, so the selection they made is not recorded.
        QSignalSpy selection(&table, &ItemTable::itemSelectionChanged);
        table.setCurrentRow(2);
        // The change may be reported more than once, so the test asks for at least one signal and
        // reads the last, which has to carry the new row.
        QVERIFY(!selection.isEmpty());
        QCOMPARE(selection.last().at(0).toInt(), 2);
    }
};

QTEST_MAIN(TestItemTable)
#include "tst_itemtable.moc"
