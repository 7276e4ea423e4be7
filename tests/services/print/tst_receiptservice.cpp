// The receipt's text helpers: money and quantity texts, cells and table rows,
// column widths, word wrap, section styling and the placeholder fill, read
// back through the ESC/POS decoder where the printed result is what counts.
#include "services/print/receiptservice.h"
#include "support/escposdecoder.h"
#include "utils/print/escpos.h"

#include <QTranslator>
#include <QtTest>

#include <limits>
#include <numeric>

using Tillora::Services::Print::ReceiptService;
using Tillora::Services::Print::ReceiptTemplate;
using Tillora::Test::Align;
using Tillora::Test::EscPosDecoder;
using Tillora::Utils::Print::EscPos;
using Section = ReceiptTemplate::Section;

namespace {

// Asking for more than 26 letters returns just the whole alphabet, because left() stops at the end
// of the string. The longest text requested here has 20.
QString letters(int n) { return QString::fromLatin1("abcdefghijklmnopqrstuvwxyz").left(n); }
QString spaces(int n) { return QString(n, QLatin1Char(' ')); }

// Stands in for a loaded catalogue, to show which context a text is looked up in.
class RecordingTranslator final : public QTranslator
{
public:
    // Qt asks installed translators in turn and treats a null string as "not mine", falling back
    // to the source text in the end. So one exact pair of context and text is answered here, and a
    // lookup of "Tunai" under another context would come out untranslated.
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (QByteArray(context) == "QObject" && QByteArray(sourceText) == "Tunai")
            return QStringLiteral("CASH-TRANSLATED");
        // This has to be a null string. A non-null one, even without characters, would count as a
        // translation and replace the source text.
        return QString();
    }
    // A QTranslator with no catalogue loaded reports itself empty, and installTranslator() returns
    // false for an empty one. Answering false here is what lets the install check in
    // cashLabelGoesThroughTheTranslator() pass.
    bool isEmpty() const override { return false; }
};

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test itself:
// it fills the table for the slot of the same name, which then runs once per row and reads the row
// with QFETCH. Column names and types must therefore agree between the two, and a renamed test
// needs its _data slot renamed with it.
class TestReceiptService : public QObject
{
    Q_OBJECT
private slots:
    void money_data()
    {
        // The streamed values must have exactly the column's type, which is why whole amounts are
        // written as 1234.0. A bare 1234 would be an int and stop the run with a type mismatch.
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("price");
        QTest::newRow("1234") << 1234.0 << "Rp 1.234" << "1.234";
        QTest::newRow("-1234 in parentheses") << -1234.0 << "(Rp 1.234)" << "(1.234)";
        // Rounding has to come before grouping: 999.6 becomes 1000 first, and only then gets its
        // point.
        QTest::newRow("999.6 rounds up across a group") << 999.6 << "Rp 1.000" << "1.000";
        QTest::newRow("999 has no point") << 999.0 << "Rp 999" << "999";
        QTest::newRow("0") << 0.0 << "Rp 0" << "0";
        // The sign is taken from the amount before rounding, so -0.4 keeps its parentheses
        // although its digits round to 0. The next row is the counterpart: -0.0 does not compare
        // below zero and prints plain.
        QTest::newRow("-0.4 is below zero") << -0.4 << "(Rp 0)" << "(0)";
        QTest::newRow("minus zero is not negative") << -0.0 << "Rp 0" << "0";
        QTest::newRow("-2500") << -2500.0 << "(Rp 2.500)" << "(2.500)";
        QTest::newRow("100000") << 100000.0 << "Rp 100.000" << "100.000";
        QTest::newRow("1234567") << 1234567.0 << "Rp 1.234.567" << "1.234.567";
        // Rounding half to even would give 2 here. Together with the -1000.5 row, which gives
        // 1.001, this fixes halves as rounding away from zero on both sides.
        QTest::newRow("half rounds away from zero") << 2.5 << "Rp 3" << "3";
        QTest::newRow("negative half rounds away from zero") << -1000.5 << "(Rp 1.001)" << "(1.001)";
        QTest::newRow("cart noise") << 47300.00000000001 << "Rp 47.300" << "47.300";
        // Ten billion is beyond the range of a 32-bit integer, so the digits cannot pass through
        // an int on their way to the text.
        QTest::newRow("ten billion") << 1e10 << "Rp 10.000.000.000" << "10.000.000.000";
    }
    void money()
    {
        QFETCH(double, amount);
        QFETCH(QString, currency);
        QFETCH(QString, price);
        QCOMPARE(ReceiptService::formatCurrency(amount), currency);
        QCOMPARE(ReceiptService::formatPrice(amount), price);
        // Negative money is marked by parentheses alone, and a minus sign must not slip in beside
        // them.
        QVERIFY(!ReceiptService::formatCurrency(amount).contains(QLatin1Char('-')));
    }

    void quantity_data()
    {
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << 2.0 << "2";
        // Unlike money, a negative quantity keeps its minus sign.
        QTest::newRow("negative whole") << -3.0 << "-3";
        QTest::newRow("half") << 1.5 << "1.5";
        QTest::newRow("one third, 12 digits") << 1.0 / 3.0 << "0.333333333333";
        QTest::newRow("weight with trailing zeros dropped") << 0.250 << "0.25";
        // Twelve significant digits, as in the one-third row, would turn this 15-digit number into
        // 1e+15. Whole numbers below 1e15 therefore need all their digits, and the next row shows
        // where that ends.
        QTest::newRow("just below 1e15 as digits") << 999999999999999.0 << "999999999999999";
        QTest::newRow("1e15 in general notation") << 1e15 << "1e+15";
        // A general number format would write "-0" for this value, so the sign of zero has to be
        // dropped.
        QTest::newRow("minus zero") << -0.0 << "0";
    }
    void quantity()
    {
        QFETCH(double, qty);
        QFETCH(QString, expected);
        QCOMPARE(ReceiptService::formatQty(qty), expected);
    }

    void truncate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("expected");
        // The dots count toward the limit: 8 leaves room for 5 letters and 3 dots.
        QTest::newRow("ten letters to 8") << letters(10) << 8 << "abcde...";
        QTest::newRow("ten letters to 10 unchanged") << letters(10) << 10 << letters(10);
        QTest::newRow("ten letters to 11 unchanged") << letters(10) << 11 << letters(10);
        QTest::newRow("limit 3 is all dots") << letters(10) << 3 << "...";
        // Below 3 the dots do not fit, so the text is simply cut. At exactly 3 they fit but leave
        // no room for a letter.
        QTest::newRow("limit 2 without dots") << letters(10) << 2 << "ab";
        QTest::newRow("limit 0 is empty") << letters(10) << 0 << "";
        QTest::newRow("negative limit is empty") << letters(10) << -4 << "";
        // Each of these letters is one UTF-16 unit but two bytes in UTF-8. Counting bytes would
        // see 12 against a limit of 6 and cut a text that fits.
        QTest::newRow("counts UTF-16 units, not bytes") << QString::fromUtf8("éééééé") << 6
                                                        << QString::fromUtf8("éééééé");
    }
    void truncate()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, expected);
        QCOMPARE(ReceiptService::truncate(text, limit), expected);
    }

    void cell_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("align");
        QTest::addColumn<QString>("expected");
        QTest::newRow("right pads on the left") << "Susu" << 8 << "right" << "    Susu";
        // Of the 5 spare columns 2 go before and 3 after, so the odd one lands on the right.
        QTest::newRow("center: two before, three after in 9") << "Susu" << 9 << "center" << "  Susu   ";
        // Alignment names are compared by exact case, and whatever is not recognised falls back to
        // left, as "middle" does below.
        QTest::newRow("capital Right is left") << "Susu" << 8 << "Right" << "Susu    ";
        QTest::newRow("left pads on the right") << "Susu" << 6 << "left" << "Susu  ";
        QTest::newRow("unknown alignment is left") << "Susu" << 6 << "middle" << "Susu  ";
        // An overlong text is cut as truncate() does it, 5 letters and 3 dots in 8 columns. With
        // no padding left over, the alignment has no effect.
        QTest::newRow("too long is cut with dots") << "Indomie Goreng" << 8 << "right" << "Indom...";
        QTest::newRow("exact width untouched") << "Teh" << 3 << "center" << "Teh";
        QTest::newRow("width 2 keeps two letters") << "Teh" << 2 << "left" << "Te";
        QTest::newRow("width 0 is empty") << "Teh" << 0 << "left" << "";
        QTest::newRow("negative width is empty") << "Teh" << -3 << "right" << "";
        QTest::newRow("accented text counts characters") << QString::fromUtf8("Café") << 6 << "right"
                                                         << QString::fromUtf8("  Café");
    }
    void cell()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, align);
        QFETCH(QString, expected);
        const QString cell = ReceiptService::formatCell(text, width, align);
        QCOMPARE(cell, expected);
        // The result must be exactly as wide as its column whether it was padded or cut, since a
        // single wrong cell would shift the cells after it. A negative width counts as zero.
        QCOMPARE(cell.size(), qMax(width, 0));
    }

    void tableRow_data()
    {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<QStringList>("aligns");
        QTest::addColumn<QString>("expected");
        // One space separates neighbouring cells on top of their widths: "a" with 2 spaces, the
        // separator, then 3 spaces with "b" make 3 + 1 + 4 = 8 columns.
        QTest::newRow("two one-letter cells in 3 and 4")
            << QStringList{"a", "b"} << QList<int>{3, 4} << QStringList{"left", "right"} << "a      b";
        QTest::newRow("missing alignment is left")
            << QStringList{"a", "b"} << QList<int>{2, 2} << QStringList{"right"} << " a b ";
        // One of the two trailing spaces pads "b" to width 2. The other is the separator, which
        // still follows "b" because it is not the last cell passed in, even though "c" is dropped.
        QTest::newRow("more cells than widths: extra cells dropped")
            << QStringList{"a", "b", "c"} << QList<int>{2, 2} << QStringList() << "a  b  ";
        QTest::newRow("more widths than cells") << QStringList{"a"} << QList<int>{2, 5} << QStringList() << "a ";
        QTest::newRow("no cells is a bare line") << QStringList() << QList<int>{3} << QStringList() << "";
        // The name keeps 7 letters and 3 dots in its 10 columns. Then come the separator and the
        // price, padded from 5 to 7, which gives the 3 spaces in between.
        QTest::newRow("long name cut to its column")
            << QStringList{"Indomie Goreng Spesial", "3.500"} << QList<int>{10, 7} << QStringList{"left", "right"}
            << "Indomie...   3.500";
    }
    void tableRow()
    {
        QFETCH(QStringList, cells);
        QFETCH(QList<int>, widths);
        QFETCH(QStringList, aligns);
        QFETCH(QString, expected);
        const QByteArray bytes = ReceiptService::renderTableRow(cells, widths, aligns);
        // A plain row is its text and a newline without any style commands, so it prints in
        // whatever style is active at that point.
        QCOMPARE(bytes, expected.toUtf8() + '\n');

        const QByteArray header = ReceiptService::renderTableHeader(cells, widths, aligns);
        // The header is the same row wrapped in bold, with the reset coming after the row's own
        // newline. Its column layout therefore cannot differ from the rows printed below it.
        QCOMPARE(header, EscPos::textBold(true) + bytes + EscPos::textNormal());
        const auto printed = EscPosDecoder::decode(header, 48);
        QCOMPARE(printed.lines.size(), 1);
        QCOMPARE(printed.lines.at(0).text, expected);
        // A header without cells prints an empty line, which has no text that could be bold.
        if (!expected.isEmpty())
            QVERIFY(printed.lines.at(0).style.bold);
        QVERIFY2(printed.problems.isEmpty(), qPrintable(printed.problems.join('\n')));
    }

    void columnWidths_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("lineWidth");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("0 columns") << 0 << 48 << QList<int>();
        QTest::newRow("1 column is the line") << 1 << 48 << QList<int>{48};
        // Equal shares are what remains after the separators, divided and rounded down: (48 - 1) /
        // 2 = 23. The two columns and their separator use 47, leaving one column of the line
        // empty.
        QTest::newRow("2 columns on 48") << 2 << 48 << QList<int>{23, 23};
        QTest::newRow("3 columns on 48") << 3 << 48 << QList<int>{15, 15, 15};
        // In these labels h is the line width less the 3 separators, here 48 - 3 = 45, and the
        // four widths add up to it. Within one band of h the first column takes up the difference:
        // from h 39 to 35 it shrinks from 22 to 18 while the others stay at 3, 7 and 7.
        QTest::newRow("4 columns on 48 (h > 39)") << 4 << 48 << QList<int>{23, 4, 9, 9};
        QTest::newRow("4 columns on 42 (h 35..39)") << 4 << 42 << QList<int>{22, 3, 7, 7};
        QTest::newRow("4 columns on 38 (h 35)") << 4 << 38 << QList<int>{18, 3, 7, 7};
        QTest::newRow("4 columns on 32 (h <= 34)") << 4 << 32 << QList<int>{13, 3, 6, 7};
        // Here a is the line width less 4 separators, so 64 gives 60 = 7 + 26 + 5 + 10 + 12. The
        // second column is the flexible one: between a 41 and a 40 it alone changes, from 18 to
        // 17.
        QTest::newRow("5 columns on 64 (a > 55)") << 5 << 64 << QList<int>{7, 26, 5, 10, 12};
        QTest::newRow("5 columns on 56 (a 52)") << 5 << 56 << QList<int>{6, 24, 4, 8, 10};
        QTest::newRow("5 columns on 48 (a 42..47)") << 5 << 48 << QList<int>{6, 20, 3, 7, 8};
        QTest::newRow("5 columns on 45 (a 41)") << 5 << 45 << QList<int>{6, 18, 3, 6, 8};
        QTest::newRow("5 columns on 44 (a 40)") << 5 << 44 << QList<int>{6, 17, 3, 6, 8};
        QTest::newRow("5 columns on 42 (a 38)") << 5 << 42 << QList<int>{6, 16, 3, 6, 7};
        QTest::newRow("6 columns share equally") << 6 << 48 << QList<int>{7, 7, 7, 7, 7, 7};
    }
    void columnWidths()
    {
        QFETCH(int, columns);
        QFETCH(int, lineWidth);
        QFETCH(QList<int>, expected);
        // The headings are all the same one-letter text, so the expected widths rest on the number
        // of columns and the line width only.
        const QStringList names(columns, QStringLiteral("x"));
        QCOMPARE(ReceiptService::calculateColumnWidths(names, lineWidth), expected);
    }

    // With 4 or 5 columns the row fills the line exactly at every paper width
    // in use; equal shares never overflow it.
    void columnWidthsFillTheLine()
    {
        for (int w = 32; w <= 80; ++w) {
            for (int n = 2; n <= 7; ++n) {
                const QList<int> widths = ReceiptService::calculateColumnWidths(QStringList(n, QStringLiteral("x")), w);
                QCOMPARE(widths.size(), n);
                // The n - 1 separators that renderTableRow() puts between cells are part of the
                // used width. Leaving them out would let a row one or more columns too long pass.
                const int used = std::accumulate(widths.begin(), widths.end(), 0) + n - 1;
                if (n == 4 || n == 5)
                    QVERIFY2(used == w, qPrintable(QStringLiteral("%1 columns on %2 use %3").arg(n).arg(w).arg(used)));
                else
                    QVERIFY2(used <= w, qPrintable(QStringLiteral("%1 columns on %2 use %3").arg(n).arg(w).arg(used)));
                // A column of width 0 would lose its text altogether, as formatCell() returns an
                // empty cell for it. The tightest equal share in this range is 7 columns on 32:
                // (32 - 6) / 7 = 3.
                QVERIFY(std::all_of(widths.begin(), widths.end(), [](int x) { return x > 0; }));
            }
        }
    }

    void wrap_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("expected");
        // "abc defgh" takes 9 of the 10 columns, and a space with "ijklm" would make 15, so the
        // third word opens a new line.
        QTest::newRow("three words of 3, 5 and 5 letters in two lines")
            << "abc defgh ijklm" << 10 << QStringList{"abc defgh", "ijklm"};
        // The first word keeps its first 10 letters and the other 10 are not carried over. The
        // next word then starts its own line.
        QTest::newRow("long first word cut, rest dropped")
            << letters(20) + " abcd" << 10 << QStringList{letters(10), "abcd"};
        // A long word that follows another one is not cut, so the second line here is 20
        // characters in a width of 10. Callers cannot count on every returned line fitting.
        QTest::newRow("long word after a short one kept whole")
            << "a " + letters(20) << 10 << QStringList{"a", letters(20)};
        // Only a text longer than the width is split into words, which loses its extra spaces. "ab
        // cd efgh" is then exactly 10 and still fits. The next row has 7 characters and comes back
        // untouched, spaces included.
        QTest::newRow("runs of spaces collapse") << "  ab    cd   efgh  ij  " << 10 << QStringList{"ab cd efgh", "ij"};
        QTest::newRow("short text kept with its spaces") << " ab  c " << 10 << QStringList{" ab  c "};
        // An empty text still yields one line, so a caller printing line by line gets a blank line
        // rather than nothing.
        QTest::newRow("empty text is one empty line") << "" << 10 << QStringList{""};
        QTest::newRow("exactly the width is one line") << letters(10) << 10 << QStringList{letters(10)};
    }
    void wrap()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QStringList, expected);
        QCOMPARE(ReceiptService::wordWrap(text, width), expected);
    }

    void separatorLine()
    {
        QCOMPARE(ReceiptService::renderSeparatorLine(5), QByteArray("-----\n"));
        // Zero and negative widths still end the line, so a separator always moves the paper on by
        // one line.
        QCOMPARE(ReceiptService::renderSeparatorLine(0), QByteArray("\n"));
        QCOMPARE(ReceiptService::renderSeparatorLine(-2), QByteArray("\n"));
        // As many dashes as the paper has columns must stay on one line, without a wrap adding a
        // second.
        const auto printed = EscPosDecoder::decode(ReceiptService::renderSeparatorLine(48), 48);
        QCOMPARE(printed.texts(), QStringList{QString(48, QLatin1Char('-'))});
        QVERIFY2(printed.problems.isEmpty(), qPrintable(printed.problems.join('\n')));
    }

    void sectionFormatting_data()
    {
        QTest::addColumn<QString>("align");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("doubleHeight");
        QTest::addColumn<bool>("doubleWidth");
        QTest::addColumn<QByteArray>("expected");
        // The newline belongs to the styled part: it comes before the closing commands, so the
        // styles are switched off only once the line is complete.
        const QByteArray line = EscPos::text(QStringLiteral("Total")) + "\n";
        // Only styles that were switched on are switched off again, in reverse order. The
        // alignment is not reset afterwards.
        QTest::newRow("right, bold and double width")
            << "right" << true << false << true
            << EscPos::alignRight() + EscPos::textBold(true) + EscPos::textDoubleWidth(true) + line
                   + EscPos::textDoubleWidth(false) + EscPos::textBold(false);
        QTest::newRow("all three styles, closed in reverse")
            << "center" << true << true << true
            << EscPos::alignCenter() + EscPos::textBold(true) + EscPos::textDoubleHeight(true)
                   + EscPos::textDoubleWidth(true) + line + EscPos::textDoubleWidth(false)
                   + EscPos::textDoubleHeight(false) + EscPos::textBold(false);
        QTest::newRow("double height only") << "left" << false << true << false
                                            << EscPos::alignLeft() + EscPos::textDoubleHeight(true) + line
                                                   + EscPos::textDoubleHeight(false);
        // The alignment is sent even for left, because an ESC/POS printer holds the last one it
        // received. Without it, a left section after a centred one would print centred.
        QTest::newRow("plain left: alignment and text only") << "left" << false << false << false
                                                             << EscPos::alignLeft() + line;
        QTest::newRow("capital Center is left") << "Center" << false << false << false << EscPos::alignLeft() + line;
    }
    void sectionFormatting()
    {
        QFETCH(QString, align);
        QFETCH(bool, bold);
        QFETCH(bool, doubleHeight);
        QFETCH(bool, doubleWidth);
        QFETCH(QByteArray, expected);
        Section s;
        s.align = align;
        s.bold = bold;
        s.doubleHeight = doubleHeight;
        s.doubleWidth = doubleWidth;
        QCOMPARE(ReceiptService::applySectionFormatting(s, QStringLiteral("Total")), expected);
    }

    void placeholders_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QVariantMap>("context");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("expected");
        const QVariantMap total{{"total", 15000.0}};
        // The gap is what the filled text leaves of the width: 20 less 5 for "Total" and 6 for
        // "15.000" makes 9. Values must therefore be filled in before the gap is measured.
        QTest::newRow("amount pushed to the right edge")
            << "Total{spaces}{total}" << total << 20 << "Total" + spaces(9) + "15.000";
        QTest::newRow("negative amount in parentheses")
            << "Total{spaces}{total}" << QVariantMap{{"total", -5000.0}} << 20 << "Total" + spaces(8) + "(5.000)";
        QTest::newRow("int is money too") << "{n}" << QVariantMap{{"n", 2500}} << 0 << "2.500";
        // A string is not parsed as a number even if it looks like one. It gets no point, is one
        // character shorter than "15.000", and so the gap grows to 10.
        QTest::newRow("text value as it is")
            << "Total{spaces}{total}" << QVariantMap{{"total", QStringLiteral("15000")}} << 20
            << "Total" + spaces(10) + "15000";
        QTest::newRow("too narrow: spaces vanish") << "Total{spaces}{total}" << total << 8 << "Total15.000";
        // The amount directly follows the label when the text fills or exceeds the width. Nothing
        // is cut and no minimum gap is kept.
        QTest::newRow("exactly full: spaces vanish") << "Total{spaces}{total}" << total << 11 << "Total15.000";
        // The unresolved "{change}" is 8 characters, so the gap is 20 - 6 - 8 = 6.
        QTest::newRow("missing key stays in braces and counts toward the width")
            << "{total}{spaces}{change}" << total << 20 << "15.000" + spaces(6) + "{change}";
        QTest::newRow("empty context leaves every key")
            << "{a} and {b}" << QVariantMap() << 30 << "{a} and {b}";
        // Only the first {spaces} stretches. The second stays as text and counts with its 8
        // characters: 12 - 1 - 1 - 8 = 2.
        QTest::newRow("second spaces kept as written")
            << "L{spaces}R{spaces}" << QVariantMap() << 12 << "L  R{spaces}";
        // The type of the value decides the format: int and double are money, a 64-bit integer is
        // not. This keeps counts such as points free of grouping, and changing a context value's
        // type changes the printed text.
        QTest::newRow("64-bit integer as plain digits")
            << "Poin {p}" << QVariantMap{{"p", QVariant::fromValue<qint64>(1234567)}} << 0 << "Poin 1234567";
        QTest::newRow("bool as true") << "{flag}" << QVariantMap{{"flag", true}} << 0 << "true";
        QTest::newRow("every occurrence replaced")
            << "{x}-{x}" << QVariantMap{{"x", QStringLiteral("ab")}} << 0 << "ab-ab";
        QTest::newRow("keys are case-sensitive")
            << "{Total}" << total << 0 << "{Total}";
        // The name is reserved for the gap: 5 columns less "A" and "B" gives 3 spaces, and the
        // value "x" goes unused.
        QTest::newRow("a value named spaces is not used")
            << "A{spaces}B" << QVariantMap{{"spaces", QStringLiteral("x")}} << 5 << "A   B";
        QTest::newRow("accented text counts characters")
            << QString::fromUtf8("Café{spaces}{total}") << total << 12 << QString::fromUtf8("Café  15.000");
    }
    void placeholders()
    {
        QFETCH(QString, format);
        QFETCH(QVariantMap, context);
        QFETCH(int, width);
        QFETCH(QString, expected);
        QCOMPARE(ReceiptService::replacePlaceholders(format, context, width), expected);
    }

    // The default layout's money lines, filled and styled, print as full
    // 48-column lines with the amounts at the right edge.
    void filledSectionsPrintAtFullWidth()
    {
        const ReceiptTemplate t = ReceiptTemplate::getDefault();
        // The fractions check rounding on the way to paper: 112612.61 prints as 112.613 and
        // 12387.39 as 12.387, which still add up to 125.000. The minus zero for the change has to
        // print as 0 without parentheses.
        const QVariantMap context{{"subtotal", 125000.0}, {"dpp", 112612.61}, {"tax", 12387.39},
                                  {"total", 125000.0},    {"savings", 5000.0}, {"change", -0.0}};
        QByteArray bytes;
        for (const Section *s : {&t.subtotal, &t.dpp, &t.tax, &t.savings, &t.total, &t.change})
            bytes += ReceiptService::applySectionFormatting(*s, ReceiptService::replacePlaceholders(s->format, context, 48));
        const auto printed = EscPosDecoder::decode(bytes, 48);
        QVERIFY2(printed.problems.isEmpty(), qPrintable(printed.problems.join('\n')));
        // Each label, gap and amount add up to 48, for example 9 + 32 + 7 in the first line. The
        // savings value is a positive 5000, so its parentheses come from the section's format and
        // not from the negative money style.
        QCOMPARE(printed.texts(),
                 QStringList({"Sub-total" + spaces(32) + "125.000", "  DPP" + spaces(36) + "112.613",
                              "  PPN" + spaces(37) + "12.387", "Anda berHEMAT" + spaces(28) + "(5.000)",
                              "Total" + spaces(36) + "125.000", "Kembali" + spaces(40) + "0"}));
        for (const auto &line : printed.lines) {
            QCOMPARE(line.columns, 48);
            QCOMPARE(line.align, Align::Left);
        }
        // The total is bold and the line after it is not, which shows that the style is closed
        // with its section and does not run on into the next.
        QVERIFY(printed.lines.at(4).style.bold);
        QVERIFY(!printed.lines.at(5).style.bold);
    }

    void cashLabel_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // Without a translator the result is the source text "Tunai". The whole name has to match,
        // in any case: extra words or a leading space leave it as it is.
        QTest::newRow("CASH in capitals") << "CASH" << "Tunai";
        QTest::newRow("Cash") << "Cash" << "Tunai";
        QTest::newRow("cash") << "cash" << "Tunai";
        QTest::newRow("Cash Out unchanged") << "Cash Out" << "Cash Out";
        QTest::newRow("QRIS unchanged") << "QRIS" << "QRIS";
        QTest::newRow("padded name unchanged") << " Cash" << " Cash";
        QTest::newRow("empty unchanged") << "" << "";
    }
    void cashLabel()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(Tillora::Services::Print::localizeCashLabel(name), expected);
    }

    void cashLabelGoesThroughTheTranslator()
    {
        RecordingTranslator translator;
        // Installing a translator needs a running application object, which the main function at
        // the end of the file provides.
        QVERIFY(QCoreApplication::installTranslator(&translator));
        const QString translated = Tillora::Services::Print::localizeCashLabel(QStringLiteral("cash"));
        const QString other = Tillora::Services::Print::localizeCashLabel(QStringLiteral("QRIS"));
        // Both results are collected and the translator removed before anything is compared,
        // because a failing QCOMPARE returns from the function at once.
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(translated, QStringLiteral("CASH-TRANSLATED"));
        QCOMPARE(other, QStringLiteral("QRIS"));
    }
};

// This main creates a QCoreApplication and no GUI application, so the tests run without a display.
// The moc include has to follow the class, since a Q_OBJECT class defined in a .cpp file gets its
// generated code from there.
QTEST_GUILESS_MAIN(TestReceiptService)
#include "tst_receiptservice.moc"
