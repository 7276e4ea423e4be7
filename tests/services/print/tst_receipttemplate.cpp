// The receipt layout record: its built-in layout, its JSON form read with Qt's
// typing rules and written as the middleware expects, and the condition
// evaluator with the operator quirks stored templates rely on.
#include "services/print/receipttemplate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using Tillora::Services::Print::ReceiptTemplate;
using Section = ReceiptTemplate::Section;
using SectionMember = Section ReceiptTemplate::*;

// Qt Test stores each data column as a QVariant, which needs the type known to the meta-type
// system. Registering the pointer to member lets a data row pick the Section it checks.
Q_DECLARE_METATYPE(SectionMember)
Q_DECLARE_METATYPE(ReceiptTemplate)

namespace {

// Renders a section as the JSON the writer would produce and appends the columns by hand. The
// writer leaves columns out unless isTable is set, so two non-table sections that differ only
// there would otherwise print the same text.
QString describe(const Section &s)
{
    return QString::fromUtf8(QJsonDocument(ReceiptTemplate::saveSection(s)).toJson(QJsonDocument::Compact))
        + QStringLiteral(" columns=") + s.columns.join(QLatin1Char(','));
}

// Names the first field that differs, so a failing row says what went wrong.
QString difference(const ReceiptTemplate &a, const ReceiptTemplate &b)
{
    for (const auto &entry : ReceiptTemplate::sections()) {
        // The member pointer from the section table is applied to both records, so a section is
        // compared here once it is listed in sections(). The loop stops at the first mismatch and
        // prints a's value before b's.
        if (a.*entry.member != b.*entry.member)
            return QString::fromLatin1(entry.name) + QStringLiteral(": ") + describe(a.*entry.member)
                + QStringLiteral(" vs ") + describe(b.*entry.member);
    }
    // Reached only when no listed section differs, so the cause lies outside them. Values are
    // printed in a/b pairs. Each arg() call fills the lowest placeholders still open, so the calls
    // must stay in this order: four numbers take %1 to %4, the four-string call takes %5 to %8,
    // and the font flags take %9 and %10.
    return QStringLiteral("wide values: %1/%2 %3/%4 %5/%6 %7/%8 %9/%10")
        .arg(a.charWidth)
        .arg(b.charWidth)
        .arg(a.lineFeedBeforeCut)
        .arg(b.lineFeedBeforeCut)
        .arg(a.separatorChar, b.separatorChar, a.itemSeparatorChar, b.itemSeparatorChar)
        .arg(a.useCompressedItemFont)
        .arg(b.useCompressedItemFont);
}

} // namespace

// Qt Test runs the private slots as test cases and pairs each one with the slot of the same name
// plus _data, which supplies its rows. Renaming one half of a pair without the other leaves the
// test without its data.
class TestReceiptTemplate : public QObject
{
    Q_OBJECT
private slots:
    void defaultLayout_data()
    {
        // The column order must match the order in which the row helper streams its values, and
        // the column names must match the QFETCH names in defaultLayout().
        QTest::addColumn<SectionMember>("member");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("align");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QString>("format");

        // The name does double duty as row label and as the section's expected JSON name, since
        // defaultLayout() compares the two. It must therefore be spelled exactly like the JSON
        // key.
        const auto row = [](const char *name, SectionMember m, bool enabled, int order, const char *condition,
                            const char *align, bool bold, const char *format) {
            QTest::newRow(name) << m << enabled << order << QString::fromLatin1(condition)
                                << QString::fromLatin1(align) << bold << QString::fromLatin1(format);
        };
        using T = ReceiptTemplate;
        // These values are the same as those of a bare Section. Some readJson rows depend on that
        // when they expect the untouched default after reading a header object.
        row("header", &T::header, true, 0, "", "left", false, "");
        row("companyName", &T::companyName, true, 5, "", "center", true, "{companyName}");
        row("branchName", &T::branchName, true, 6, "", "center", false, "{branchName}");
        row("storeName", &T::storeName, false, 10, "", "center", false, "{storeName}");
        row("storeSubtitle", &T::storeSubtitle, true, 137, "", "center", false, "{storeSubtitle}");
        // Switched off as a line of its own. The transactionInfo format below carries {dateTime}
        // itself.
        row("dateTime", &T::dateTime, false, 30, "", "left", false, "{dateTime}");
        row("transactionInfo", &T::transactionInfo, true, 40, "", "left", false,
            "{dateTime}    {transNumber}/{cashierName}");
        row("itemsHeader", &T::itemsHeader, true, 0, "", "left", false, "");
        // Off by default while itemsTable, which has the same order 50, is on.
        row("itemLine", &T::itemLine, false, 50, "", "left", false, "{itemName}");
        row("itemNote", &T::itemNote, true, 51, "hasNote", "left", false, "* {note}");
        row("separator", &T::separator, true, 60, "", "left", false, "{separator}");
        row("subtotal", &T::subtotal, true, 70, "", "left", false, "Sub-total{spaces}{subtotal}");
        row("dpp", &T::dpp, true, 75, "", "left", false, "  DPP{spaces}{dpp}");
        row("tax", &T::tax, true, 80, "", "left", false, "  PPN{spaces}{tax}");
        row("additionalCharge", &T::additionalCharge, true, 85, "hasAdditionalCharge", "left", false,
            "Card Charge{spaces}{additionalCharge}");
        row("total", &T::total, true, 90, "", "left", true, "Total{spaces}{total}");
        // Order 87 puts this ahead of total at 90, although the row stands after it here. Rows
        // follow the caller's listing, and the order value is what is checked.
        row("savings", &T::savings, true, 87, "", "left", false, "Anda berHEMAT{spaces}({savings})");
        row("payment", &T::payment, false, 100, "", "left", false, "Payment{spaces}{paymentAmount}");
        row("paymentMethodName", &T::paymentMethodName, true, 99, "", "left", false,
            "{paymentMethodName}{spaces}{paymentAmount}");
        row("rounding", &T::rounding, true, 105, "", "left", false, "Dana Sosial{spaces}{rounding}");
        row("change", &T::change, true, 110, "", "left", false, "Kembali{spaces}{change}");
        row("cardNumber", &T::cardNumber, true, 120, "hasCardNumber", "left", false, "No Kartu{spaces}{cardNumber}");
        row("rrn", &T::rrn, true, 121, "hasRrn", "left", false, "RRN{spaces}{rrn}");
        row("customerInfo", &T::customerInfo, true, 0, "", "left", false, "");
        row("customerNumber", &T::customerNumber, true, 131, "hasCustomer", "left", false,
            "Cust number : {customerNumber}");
        row("customerName", &T::customerName, true, 132, "hasCustomer", "left", false, "Cust Name : {customerName}");
        row("customerReward", &T::customerReward, true, 133, "hasCustomer", "left", false,
            "Reward Points{spaces}{rewardPoints}");
        row("memberPointsEarned", &T::memberPointsEarned, true, 134, "hasCustomer", "left", false,
            "Point Transaksi{spaces}+{pointsEarned}");
        // Shares order 134 with memberPointsEarned, so the order value alone does not rank these
        // two.
        row("memberPointsTotal", &T::memberPointsTotal, true, 134, "hasCustomer", "left", false,
            "Total Point{spaces}{pointsTotal}");
        row("footerSeparator", &T::footerSeparator, true, 135, "", "left", false, "{separator}");
        row("footer", &T::footer, true, 140, "", "center", false, "{footerText}");
        row("itemsTable", &T::itemsTable, true, 50, "", "left", false, "");
        row("itemsTableHeader", &T::itemsTableHeader, false, 49, "", "left", false, "");
    }
    void defaultLayout()
    {
        QFETCH(SectionMember, member);
        QFETCH(bool, enabled);
        QFETCH(int, order);
        QFETCH(QString, condition);
        QFETCH(QString, align);
        QFETCH(bool, bold);
        QFETCH(QString, format);

        // The template is kept in a named local because s below is a reference into it.
        const ReceiptTemplate t = ReceiptTemplate::getDefault();
        const Section &s = t.*member;
        QCOMPARE(s.enabled, enabled);
        QCOMPARE(s.order, order);
        QCOMPARE(s.condition, condition);
        QCOMPARE(s.align, align);
        QCOMPARE(s.bold, bold);
        QCOMPARE(s.format, format);
        // No section in the built-in layout uses these settings, so they are checked once for each
        // row instead of taking up data columns.
        QVERIFY(!s.doubleHeight);
        QVERIFY(!s.doubleWidth);
        QVERIFY(s.items.isEmpty());
        QVERIFY(s.columnWidths.isEmpty());

        // itemsTable is the one table in the built-in layout. Its expected columns are derived
        // from the member pointer, and the other rows must have empty lists.
        const bool table = member == &ReceiptTemplate::itemsTable;
        QCOMPARE(s.isTable, table);
        QCOMPARE(s.columns, table ? QStringList({"Name", "Total"}) : QStringList());
        QCOMPARE(s.columnAligns, table ? QStringList({"left", "right"}) : QStringList());

        // The JSON name of the section is the row name, at the member's place in record order.
        const auto &names = ReceiptTemplate::sections();
        // Searches by member pointer, not by name, so that the name check below is a real test: an
        // entry whose name is paired with the wrong member is found here and then fails the
        // comparison.
        const auto found = std::find_if(names.begin(), names.end(),
                                        [&](const ReceiptTemplate::SectionName &e) { return e.member == member; });
        // QVERIFY returns from the function on failure, which keeps the next line from
        // dereferencing the end iterator.
        QVERIFY(found != names.end());
        QCOMPARE(QString::fromLatin1(found->name), QString::fromLatin1(QTest::currentDataTag()));
    }

    void defaultWideValuesAndBareConstructor()
    {
        // A bare template and the built-in layout share these values. They differ in their
        // sections, as the end of this test shows.
        for (const ReceiptTemplate &t : {ReceiptTemplate(), ReceiptTemplate::getDefault()}) {
            QCOMPARE(t.charWidth, 48);
            QCOMPARE(t.lineFeedBeforeCut, 2);
            QCOMPARE(t.separatorChar, QStringLiteral("="));
            QCOMPARE(t.itemSeparatorChar, QStringLiteral("-"));
            QCOMPARE(t.useCompressedItemFont, false);
        }
        const ReceiptTemplate bare;
        for (const auto &entry : ReceiptTemplate::sections()) {
            const Section &s = bare.*entry.member;
            // Comparing with Section() only shows that the template adds nothing of its own. The
            // checks after it spell out what a bare section holds, which matters because
            // fromJson() falls back to exactly these values.
            QVERIFY2(s == Section(), entry.name);
            QVERIFY(s.enabled);
            QCOMPARE(s.order, 0);
            QCOMPARE(s.align, QStringLiteral("left"));
            QVERIFY(s.format.isEmpty() && s.condition.isEmpty() && !s.bold && !s.isTable);
        }
        // The wide values were just shown to be equal, so the difference has to come from the
        // sections, for example total, which is bold with order 90 in the default and plain with
        // order 0 here.
        QVERIFY(bare != ReceiptTemplate::getDefault());
    }

    void readJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<ReceiptTemplate>("expected");

        const ReceiptTemplate d = ReceiptTemplate::getDefault();
        // Copies the default, applies one change and returns the copy. Each expected record
        // therefore states only how it departs from the built-in layout.
        const auto with = [&d](auto change) {
            ReceiptTemplate t = d;
            change(t);
            return t;
        };
        QTest::newRow("empty object is the default") << QByteArray("{}") << d;
        QTest::newRow("empty sections object is the default") << QByteArray(R"({"sections":{}})") << d;
        // A section that is present replaces the default one as a whole; the two are not merged.
        // Here total loses its order 90, its bold and its format, because keys missing inside a
        // section read as those of a bare Section.
        QTest::newRow("total as {} is a bare section, not the bold default")
            << QByteArray(R"({"sections":{"total":{}}})") << with([](ReceiptTemplate &t) { t.total = Section(); });
        QTest::newRow("lineFeedBeforeCut 5 is taken")
            << QByteArray(R"({"lineFeedBeforeCut":5})") << with([](ReceiptTemplate &t) { t.lineFeedBeforeCut = 5; });
        // A missing key and a badly typed one give different results: without the key the value is
        // 2, with a string it is 8. Using one fallback for both would break either this row or the
        // empty-object row.
        QTest::newRow("lineFeedBeforeCut as a string reads 8")
            << QByteArray(R"({"lineFeedBeforeCut":"3"})") << with([](ReceiptTemplate &t) { t.lineFeedBeforeCut = 8; });
        // A number with a fraction is not an int to QJsonValue, so it takes the fallback instead
        // of being cut to 3.
        QTest::newRow("lineFeedBeforeCut 3.5 reads 8")
            << QByteArray(R"({"lineFeedBeforeCut":3.5})") << with([](ReceiptTemplate &t) { t.lineFeedBeforeCut = 8; });
        QTest::newRow("charWidth 42 is taken")
            << QByteArray(R"({"charWidth":42})") << with([](ReceiptTemplate &t) { t.charWidth = 42; });
        // For charWidth the fallback for a wrong type equals the built-in 48, so the result is the
        // plain default.
        QTest::newRow("charWidth as a string reads 48")
            << QByteArray(R"({"charWidth":"32"})") << d;
        // 3000000000 is above the largest 32-bit int, 2147483647, so it is rejected like a wrong
        // type and does not wrap round.
        QTest::newRow("charWidth beyond the int range reads 48")
            << QByteArray(R"({"charWidth":3000000000})") << d;
        QTest::newRow("separators as strings are taken")
            << QByteArray(R"({"separatorChar":"*","itemSeparatorChar":"~"})") << with([](ReceiptTemplate &t) {
                   t.separatorChar = QStringLiteral("*");
                   t.itemSeparatorChar = QStringLiteral("~");
               });
        QTest::newRow("separators that are not strings keep = and -")
            << QByteArray(R"({"separatorChar":5,"itemSeparatorChar":null})") << d;
        QTest::newRow("compressed font only from JSON true")
            << QByteArray(R"({"useCompressedItemFont":true})")
            << with([](ReceiptTemplate &t) { t.useCompressedItemFont = true; });
        QTest::newRow("compressed font 1 is not true") << QByteArray(R"({"useCompressedItemFont":1})") << d;
        // The object repeats the footer's order, align and format because a present section starts
        // bare. Without them the result would differ from the default for reasons unrelated to
        // enabled. The number 0 is not a JSON boolean, so enabled falls back to true.
        QTest::newRow("enabled 0 stays enabled")
            << QByteArray(R"({"sections":{"footer":{"enabled":0,"order":140,"align":"center","format":"{footerText}"}}})")
            << d;
        QTest::newRow("enabled false switches the section off")
            << QByteArray(R"({"sections":{"footer":{"enabled":false,"order":140,"align":"center","format":"{footerText}"}}})")
            << with([](ReceiptTemplate &t) { t.footer.enabled = false; });
        // The fraction makes order fall back to 0. With no other key given, the whole section ends
        // up equal to a bare one, losing its order 121, condition and format.
        QTest::newRow("order 2.5 reads 0")
            << QByteArray(R"({"sections":{"rrn":{"order":2.5}}})") << with([](ReceiptTemplate &t) { t.rrn = Section(); });
        // The values differ from those of a bare section, so a key that was skipped would show.
        // The table keys are covered by rows of their own further down.
        QTest::newRow("every section key read")
            << QByteArray(R"({"sections":{"dpp":{"enabled":false,"order":7,"condition":"hasDiscount","align":"right",)"
                          R"("doubleHeight":true,"doubleWidth":true,"bold":true,"format":"x","items":["a","b"]}}})")
            << with([](ReceiptTemplate &t) {
                   t.dpp.enabled = false;
                   t.dpp.order = 7;
                   t.dpp.condition = QStringLiteral("hasDiscount");
                   t.dpp.align = QStringLiteral("right");
                   t.dpp.doubleHeight = t.dpp.doubleWidth = t.dpp.bold = true;
                   t.dpp.format = QStringLiteral("x");
                   t.dpp.items = QStringList{QStringLiteral("a"), QStringLiteral("b")};
               });
        // Each key falls back separately: align to left, bold to false, format and condition to
        // empty text. Together that is a bare section again.
        QTest::newRow("wrongly typed section keys read their defaults")
            << QByteArray(R"({"sections":{"total":{"align":3,"bold":"yes","format":7,"condition":false}}})")
            << with([](ReceiptTemplate &t) { t.total = Section(); });
        // Entries of the wrong type keep their place as empty lines, so four elements in give four
        // lines out and "b" stays last.
        QTest::newRow("non-string items are empty lines")
            << QByteArray(R"({"sections":{"header":{"items":["a",1,null,"b"]}}})")
            << with([](ReceiptTemplate &t) {
                   t.header.items = QStringList{QStringLiteral("a"), QString(), QString(), QStringLiteral("b")};
               });
        // Equal to the default only because the default header is itself a bare section. Any
        // section with a layout of its own would need a changed expectation here.
        QTest::newRow("items that are not an array are empty")
            << QByteArray(R"({"sections":{"header":{"items":"a"}}})") << d;
        // Widths stay aligned with the columns: 10 is kept, while "x" and 2.5 each become 0
        // instead of being dropped. The order also goes from 50 to 0, since the section was
        // replaced.
        QTest::newRow("column widths default to 0 element by element")
            << QByteArray(R"({"sections":{"itemsTable":{"isTable":true,"columns":["A","B","C"],"columnWidths":[10,"x",2.5]}}})")
            << with([](ReceiptTemplate &t) {
                   t.itemsTable = Section();
                   t.itemsTable.isTable = true;
                   t.itemsTable.columns = QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
                   t.itemsTable.columnWidths = QList<int>{10, 0, 0};
               });
        // The reader accepts columns on any section, whereas toJson() writes them only for tables.
        // roundTrip() covers the writing side of that difference.
        QTest::newRow("columns read without isTable")
            << QByteArray(R"({"sections":{"itemLine":{"columns":["Q"],"columnAligns":["right"]}}})")
            << with([](ReceiptTemplate &t) {
                   t.itemLine = Section();
                   t.itemLine.columns = QStringList{QStringLiteral("Q")};
                   t.itemLine.columnAligns = QStringList{QStringLiteral("right")};
               });
        // Having the key is enough to replace the section, even when its value holds nothing
        // usable. One level up it is different: a sections value of the wrong type, as in the next
        // row, leaves the built-in layout alone.
        QTest::newRow("a section that is not an object is a bare section")
            << QByteArray(R"({"sections":{"footer":5}})") << with([](ReceiptTemplate &t) { t.footer = Section(); });
        QTest::newRow("sections that are not an object are ignored") << QByteArray(R"({"sections":[{"total":{}}]})")
                                                                     << d;
        // Names are matched with regard to case, so "Total" does not touch total.
        QTest::newRow("unknown section names are ignored")
            << QByteArray(R"({"sections":{"Total":{},"bogus":{"format":"x"}}})") << d;
        // toJson() leaves these three sections out, yet a document that contains them is honoured.
        // As elsewhere, keys that are not given go bare, so companyName loses its order 5 and its
        // bold.
        QTest::newRow("header, companyName and branchName are read")
            << QByteArray(R"({"sections":{"companyName":{"format":"PT {companyName}","align":"center"}}})")
            << with([](ReceiptTemplate &t) {
                   t.companyName = Section();
                   t.companyName.format = QStringLiteral("PT {companyName}");
                   t.companyName.align = QStringLiteral("center");
               });
    }
    void readJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(ReceiptTemplate, expected);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
        // A failed parse yields an empty object, which reads as the default layout. Without this
        // check, a typo in a row that expects the default would pass unnoticed.
        QCOMPARE(error.error, QJsonParseError::NoError);
        const ReceiptTemplate t = ReceiptTemplate::fromJson(doc.object());
        QVERIFY2(t == expected, qPrintable(difference(t, expected)));
    }

    void writeDefault()
    {
        const QJsonObject o = ReceiptTemplate::getDefault().toJson();
        // The -1 is returned when the key is missing or not an int, so the failure message tells
        // that case apart from a written 0.
        QCOMPARE(o.value("charWidth").toInt(-1), 48);
        QCOMPARE(o.value("lineFeedBeforeCut").toInt(-1), 2);
        QCOMPARE(o.value("separatorChar").toString(), QStringLiteral("="));
        QCOMPARE(o.value("itemSeparatorChar").toString(), QStringLiteral("-"));
        // Compared as a JSON value because toBool() would also give false for a missing key or for
        // the number 0.
        QCOMPARE(o.value("useCompressedItemFont"), QJsonValue(false));

        const QJsonObject sections = o.value("sections").toObject();
        // defaultLayout_data() lists 33 sections, and the three checked next are not written,
        // which leaves 30. Disabled sections such as storeName count too, so adding a section
        // means changing this number.
        QCOMPARE(sections.size(), 30);
        for (const char *absent : {"header", "companyName", "branchName"})
            QVERIFY2(!sections.contains(QLatin1String(absent)), absent);

        const QJsonObject table = sections.value("itemsTable").toObject();
        QCOMPARE(table.value("isTable"), QJsonValue(true));
        QCOMPARE(table.value("columns").toArray(), QJsonArray({"Name", "Total"}));
        QCOMPARE(table.value("columnAligns").toArray(), QJsonArray({"left", "right"}));
        // The default table has no widths, and an empty list is left out instead of being written
        // as an empty array.
        QVERIFY(!table.contains("columnWidths"));

        QCOMPARE(sections.value("itemNote").toObject().value("condition").toString(), QStringLiteral("hasNote"));

        const QJsonObject subtotal = sections.value("subtotal").toObject();
        // Optional keys are omitted when they hold nothing. This loses no information, because the
        // reader gives a missing key the same empty value.
        QVERIFY(!subtotal.contains("condition"));
        QVERIFY(!subtotal.contains("items"));
        QVERIFY(!subtotal.contains("isTable"));
        QVERIFY(!subtotal.contains("columns"));
        const QStringList keys = subtotal.keys();
        // Compared as sets, so key order does not matter while an extra or missing key still
        // fails. The list is kept in a variable because begin() and end() must come from the same
        // object.
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()),
                 QSet<QString>({"enabled", "order", "align", "doubleHeight", "doubleWidth", "bold", "format"}));
        QCOMPARE(subtotal.value("format").toString(), QStringLiteral("Sub-total{spaces}{subtotal}"));
        QCOMPARE(subtotal.value("order").toInt(), 70);
    }

    // Written and read back through compact text, as the store keeps it.
    void roundTrip()
    {
        // Each value set below differs from the default. A key lost in writing or reading would
        // come back as the built-in value and show up in the final comparison.
        ReceiptTemplate t = ReceiptTemplate::getDefault();
        t.charWidth = 42;
        t.lineFeedBeforeCut = 4;
        t.separatorChar = QStringLiteral("#");
        t.itemSeparatorChar = QStringLiteral(".");
        t.useCompressedItemFont = true;
        // The empty middle entry checks that a blank line survives and the lines after it do not
        // move up.
        t.footer.items = QStringList{QStringLiteral("Terima kasih"), QString(), QStringLiteral("Sampai jumpa")};
        t.footer.doubleHeight = true;
        t.total.doubleWidth = true;
        t.savings.condition = QStringLiteral("hasDiscount");
        t.itemsTable.columns = QStringList{QStringLiteral("Item"), QStringLiteral("Qty"), QStringLiteral("Total")};
        t.itemsTable.columnWidths = QList<int>{30, 5, 11};
        t.itemsTable.columnAligns = QStringList{QStringLiteral("left"), QStringLiteral("center"), QStringLiteral("right")};
        // Not a table: its columns are not written and come back empty.
        t.itemLine.columns = QStringList{QStringLiteral("lost")};
        t.itemLine.columnWidths = QList<int>{9};
        // Never written: these keep their default layout.
        t.header.format = QStringLiteral("lost too");
        // The default is bold, so getting true back shows that the change was not written.
        t.companyName.bold = false;

        const QByteArray text = QJsonDocument(t.toJson()).toJson(QJsonDocument::Compact);
        const ReceiptTemplate back = ReceiptTemplate::fromJson(QJsonDocument::fromJson(text).object());

        // Starts from what was written and undoes only the parts known to be lost, so every other
        // field has to survive unchanged.
        ReceiptTemplate expected = t;
        expected.itemLine.columns.clear();
        expected.itemLine.columnWidths.clear();
        expected.header = ReceiptTemplate::getDefault().header;
        expected.companyName = ReceiptTemplate::getDefault().companyName;
        QVERIFY2(back == expected, qPrintable(difference(back, expected)));
    }

    void conditions_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<bool>("expected");
        const auto row = [](const char *name, const char *condition, bool expected) {
            QTest::newRow(name) << QString::fromUtf8(condition) << expected;
        };
        row("empty is true", "", true);
        // Only truly empty text counts as no condition. Blanks are still evaluated as a name, and
        // that name is not in the context.
        row("spaces only is a missing name", "   ", false);
        // The context has no key called hasCustomer; it has customerId 7. The has... names in
        // these rows are answered from other keys, such as discount for hasDiscount and rrn for
        // hasRrn.
        row("hasCustomer", "hasCustomer", true);
        row("negated hasCustomer", "!hasCustomer", false);
        row("hasDiscount at 0", "hasDiscount", false);
        row("hasNote with an empty note", "hasNote", false);
        row("hasCardNumber missing", "hasCardNumber", false);
        row("hasRrn present", "hasRrn", true);
        row("names are case-sensitive", "HasCustomer", false);
        row("text equal, single quotes", "paymentType == 'cash'", true);
        row("text equal, double quotes", "paymentType == \"cash\"", true);
        // Quote marks are stripped wherever they stand, not just at the ends, so ca'sh becomes
        // cash and matches.
        row("quotes removed inside too", "paymentType == ca'sh", true);
        row("text compare is case-sensitive", "paymentType == CASH", false);
        row("not equal to the same text", "paymentType != cash", false);
        row("not equal to another text", "paymentType != qris", true);
        row("missing key equals empty text", "nothing == ''", true);
        row("number greater", "total > 100", true);
        row("number less", "total < 100", false);
        row("missing key compares as 0", "nothing < 1", true);
        // The 5 plays no part: the test is 150 > 0. In the next row it is 0 > 0, which fails
        // because the comparison stays strict.
        row("greater-or-equal compares with 0", "total >= 5", true);
        row("greater-or-equal with 0 is still strict", "discount >= 5", false);
        row("int above 0", "itemCount", true);
        row("bool false", "flag", false);
        // An int or a double is judged by its number, but a qint64 goes by its text, and "0" is
        // not empty. The same zero held as a double is false further down.
        row("64-bit 0 is true by its text", "count64", true);
        row("missing key", "missing", false);
        row("negated missing key", "!missing", true);
        // Grouped as (false || true) && true. The usual precedence gives true as well, so the row
        // after this one is what tells the two groupings apart.
        row("|| binds tighter than &&", "hasDiscount || hasCustomer && itemCount", true);
        // Splitting at && first gives (true || false) && false, which is false. With && binding
        // tighter, as in C++, it would be true || (false && false), which is true.
        row("&& splits first", "hasCustomer || hasDiscount && flag", false);
        // The leading ! is taken off before any splitting, giving !(true && false), which is true.
        // Applied to the first name alone it would be false && false.
        row("leading ! negates the whole", "!hasCustomer && hasDiscount", true);
        row("! on a later piece is that piece's", "hasCustomer && !hasDiscount", true);
        row("empty piece after && is true", "hasCustomer &&", true);
        row("three pieces of == are false", "a == b == c", false);
        // The first ! negates the result for the remaining text, !hasCustomer, which is looked up
        // as a plain name. No such key exists, so that is false and the negation makes it true.
        row("!! looks up the key !hasCustomer", "!!hasCustomer", true);
        row("double 0 is false", "zero", false);
        row("text value is true", "paymentType", true);
        row("empty text value is false", "note", false);
    }
    void conditions()
    {
        QFETCH(QString, condition);
        QFETCH(bool, expected);
        // The value types matter as much as the values: discount is an int, zero a double and
        // count64 a qint64, and the truth rows depend on which is which. cardNumber is left out on
        // purpose for the hasCardNumber row.
        const QVariantMap context{{"customerId", 7},
                                  {"discount", 0},
                                  {"note", QString()},
                                  {"rrn", QStringLiteral("123456789012")},
                                  {"paymentType", QStringLiteral("cash")},
                                  {"total", 150.0},
                                  {"zero", 0.0},
                                  {"itemCount", 3},
                                  {"flag", false},
                                  {"count64", QVariant::fromValue<qint64>(0)}};
        // A bare template is enough here, since the expected results follow from the condition and
        // the context alone.
        QCOMPARE(ReceiptTemplate().evaluateCondition(condition, context), expected);
    }

    void formatCurrencyReturnsItsArgument()
    {
        // The text comes back as given, with no grouping of digits and no currency sign. A caller
        // that wants either has to pass it in already formatted.
        QCOMPARE(ReceiptTemplate().formatCurrency(QStringLiteral("12345")), QStringLiteral("12345"));
        QCOMPARE(ReceiptTemplate().formatCurrency(QString()), QString());
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include that follows
// is required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestReceiptTemplate)
#include "tst_receipttemplate.moc"
