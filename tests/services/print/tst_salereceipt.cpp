// The sale receipt: whole receipts from fixture sales read back through the
// ESC/POS decoder, and the blocks it is made of (head, items, totals,
// payment, member, footer) with the cases that cost a store money or a
// customer's trust when they print wrong.
#include "config/configmanager.h"
#include "config/keys.h"
#include "config/settings.h"
#include "utils/buildinfo.h"
#include "services/cashier/cashierapiservice.h"
#include "services/cashier/salesubmission.h"
#include "services/config/settingsservice.h"
#include "services/print/receiptservice.h"
#include "services/print/receipttemplate.h"
#include "support/escposdecoder.h"
#include "support/receiptchecks.h"
#include "support/logcapture.h"
#include "support/middlewarefixture.h"
#include "support/testenvironment.h"
#include "utils/print/escpos.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

using namespace Tillora;
using Services::Config::SettingsService;
using Services::Print::ReceiptService;
using Services::Print::ReceiptTemplate;
using Test::Align;
using Test::DecodedReceipt;
using Test::EscPosDecoder;
using Test::EscPosEvent;
using Utils::Print::EscPos;

namespace {

// Expected text of the version line. It is built from the same constant as the receipt, so the
// golden texts hold for whatever version was built.
const QString Version = QStringLiteral("v") + QString::fromUtf8(Core::BUILD_VERSION);

// left, spaces, right on one line of width w (at least one space).
QString row(const QString &left, const QString &right, int w = 48)
{
    // Example: "Sub-total" has 9 characters and "12.345" has 6, so 33 spaces fill the 48. When the
    // texts are too long together, one space remains and the line runs past w.
    return left + QString(qMax(1, w - int(left.size()) - int(right.size())), QLatin1Char(' ')) + right;
}
QString rule(QChar c, int w = 48) { return QString(w, c); }

// Builds one sold line. The total is passed in and not worked out, because a discounted line has a
// total below qty times price: 2 x 5000 with a discount of 1500 is passed as 8500.
QVariantMap item(const QString &name, double qty, double price, double total, const QVariantMap &extra = {})
{
    QVariantMap m{{"name", name}, {"qty", qty}, {"price", price}, {"total", total}};
    // The extra entries go in last, so they can add keys such as "discount" or "barcode" and also
    // replace one of the four basic values.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

// Two lines whose totals add up to the 12345 in cashPayment(): 9000 + 3345. The time is given in
// UTC and prints seven hours later, as 21:07.
QVariantMap cashSold()
{
    return {{"number", "TRX-0001"},
            {"created_at", "2024-03-05T14:07:09Z"},
            {"items", QVariantList{item("Kopi Susu", 2, 4500, 9000), item("Roti Tawar", 1, 3345, 3345)}}};
}

// Chosen so that each derived amount shows: the total of 12345 is no multiple of 100, so cash is
// rounded up to 12400. That gives 55 for the social fund and 20000 - 12400 = 7600 change. The tax
// is part of the price, so the base is 12345 - 1223 = 11122.
QVariantMap cashPayment()
{
    return {{"cashier_name", "Sari"}, {"subtotal", 12345.0}, {"tax", 1223.0},   {"tax_price_include", true},
            {"total", 12345.0},       {"payment_type", 1},   {"payment_amount", 20000.0},
            {"payment_method_name", "Cash"}};
}

// Prints a whole receipt with the template passed in, so a template stored in the settings plays
// no part. The other texts still come from the settings, which is why tests must store their
// values before they call this.
QByteArray receipt(const QVariantMap &sold, const QVariantMap &payment, const QVariantMap &customer,
                   const ReceiptTemplate &t, bool copy = false)
{
    SettingsService settings(Config::ConfigManager::instance());
    return ReceiptService::generateReceiptWithTemplate(sold, payment, customer, t, &settings, copy);
}

// Golden text of the cash sale at 48 characters with the default template.
QStringList cashSaleLines()
{
    return {"CV. Delvantra",
            "",
            "VENMIRA SATU",
            "05-03-2024 21:07    TRX-0001/Sari",
            rule('='),
            "Kopi Susu",
            row("  2 x 4.500", "9.000"),
            "Roti Tawar",
            row("  1 x 3.345", "3.345"),
            rule('-'),
            row("Sub-total", "12.345"),
            row("  DPP", "11.122"),
            row("  PPN", "1.223"),
            row("Total", "12.345"),
            rule('-'),
            row("Tunai", "20.000"),
            row("Dana Sosial", "55"),
            row("Kembali", "7.600"),
            rule('='),
            "Jl. Harvelo",
            "Barang dibeli tidak dapat ditukar",
            "",
            Version,
            "",
            ""};
}

// Lets expected printer bytes be written as they appear in a dump, two hex digits for one byte.
QByteArray hex(const char *h) { return QByteArray::fromHex(h); }

} // namespace

// Most tests build receipt bytes, either whole through receipt() or as one block through a
// ReceiptService::build function, and decode them into lines with text, alignment and style to
// compare. Expected lines are made with row() and rule(), so column widths are checked along with
// the words. Tests that depend on exact commands compare raw bytes instead. The settings are
// shared state: init() resets them before each test function and data row, and a test stores what
// it needs before it prints.
class TestSaleReceipt : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Test::useApplicationIdentity(); }
    // Without this reset, a company name or font setting stored by one test would show up in the
    // golden texts of the next.
    void init() { Test::resetSettings(); }

    // --- Whole receipts ---------------------------------------------------

    void cashSaleGolden()
    {
        const QByteArray bytes = receipt(cashSold(), cashPayment(), {}, ReceiptTemplate::getDefault());
        const DecodedReceipt r = Test::decodeClean(bytes);
        QCOMPARE(r.texts(), cashSaleLines());
        // The printer is initialised and set to normal text first, so a style left over from an
        // earlier job cannot leak into this receipt.
        QVERIFY(bytes.startsWith(EscPos::init() + EscPos::textNormal()));
        // The receipt closes with a second initialisation, two line feeds and a full cut with a
        // feed of 80, the 0x50 that ends the byte strings in footerEnd_data().
        QVERIFY(bytes.endsWith(EscPos::init() + hex("0a0a") + EscPos::cutFullWithFeed(80)));
        QVERIFY(r.lines.at(0).style.bold);
        QCOMPARE(r.lines.at(0).align, Align::Center);
        QVERIFY(r.lines.at(13).style.bold); // Total
        QCOMPARE(r.lines.at(22).align, Align::Right); // version
        QCOMPARE(r.eventsOf(EscPosEvent::Cut).size(), 1);
        // One initialisation opens the receipt and one comes before the cut. The footer sends the
        // second, so a receipt without a footer has just one, as receiptVariants() checks.
        QCOMPARE(r.eventsOf(EscPosEvent::Init).size(), 2);
        QVERIFY(!r.joined().contains("COPY"));
    }

    // The receipt drawn for a person to look at; TILLORA_RECEIPT_PNG names
    // where to keep it.
    void renderedToPng()
    {
        QVariantMap sold = cashSold();
        ReceiptTemplate t = ReceiptTemplate::getDefault();
        t.companyName.doubleHeight = true; // a double-height line as well
        // The customer has an id, so the picture also contains the member block.
        const DecodedReceipt r = Test::decodeClean(receipt(sold, cashPayment(), {{"id", 1}, {"number", "M-1"}}, t));
        QTemporaryDir dir;
        // Without the variable the picture goes into the temporary directory, which is deleted
        // with its contents when dir goes out of scope. The image must therefore be loaded within
        // this function.
        const QString path = qEnvironmentVariableIsSet("TILLORA_RECEIPT_PNG") ? qEnvironmentVariable("TILLORA_RECEIPT_PNG")
                                                                              : dir.filePath("receipt.png");
        QVERIFY(EscPosDecoder::savePng(r, 48, path));
        const QImage image(path);
        QCOMPARE(image.width(), 48 * EscPosDecoder::CellWidth + 2 * EscPosDecoder::Margin);
        // Every line its height (the double-height one twice), the cut a rule of its own.
        const int expected = 2 * EscPosDecoder::Margin + (int(r.lines.size()) + 1) * EscPosDecoder::LineHeight + 16;
        QCOMPARE(image.height(), expected);
        // Counts the pixels in a rectangle that are nearer to black than to white: qGray runs from
        // 0 for black to 255 for white. The tests ask whether ink is there, not which glyph, so
        // they do not depend on the font.
        const auto darkIn = [&](int top, int height, int left, int width) {
            int dark = 0;
            for (int y = top; y < top + height; ++y)
                for (int x = left; x < left + width; ++x)
                    dark += qGray(image.pixel(x, y)) < 128;
            return dark;
        };
        QVERIFY(darkIn(EscPosDecoder::Margin, 2 * EscPosDecoder::LineHeight, 0, image.width()) > 0); // company name
        const int total = r.indexOf("Total ");
        const int totalTop = EscPosDecoder::Margin + (total + 1) * EscPosDecoder::LineHeight;
        // Right-aligned amount: ink at the right margin of the Total row, none in its middle.
        QVERIFY(darkIn(totalTop, EscPosDecoder::LineHeight, image.width() - 7 * EscPosDecoder::CellWidth,
                       6 * EscPosDecoder::CellWidth) > 0);
        // "Total" takes 5 characters and the amount 6, which leaves 37 blank columns between them.
        // Ten cells from the middle of that gap must be free of ink.
        QCOMPARE(darkIn(totalTop, EscPosDecoder::LineHeight, 20 * EscPosDecoder::CellWidth, 10 * EscPosDecoder::CellWidth), 0);
        // The cut: a dashed rule across the whole paper just above the bottom margin.
        const int cutMiddle = image.height() - EscPosDecoder::Margin - 8;
        QVERIFY(darkIn(cutMiddle - 1, 3, 0, image.width()) > image.width() / 3);
    }

    void versionIsTheBuildConstant()
    {
        QCOMPARE(ReceiptService::buildVersion(), QString::fromUtf8(Core::BUILD_VERSION));
        // Two forms pass: 2.0.0 followed by "+g" and lower-case hex digits, or 0.0.0-dev. A new
        // version number needs this pattern changed with it.
        QVERIFY(QRegularExpression("^(2\\.0\\.0\\+g[0-9a-f]+|0\\.0\\.0-dev)$").match(ReceiptService::buildVersion()).hasMatch());
    }

    // The word takes 4 characters and the dashes share the rest. At width 48 that is 44, or 22 on
    // both sides; at 33 it is 29, which splits into 14 on the left and 15 on the right.
    void copyMarksAfterTransactionAndPayment_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("copyLine");
        QTest::newRow("48 characters") << 48 << rule('-', 22) + "COPY" + rule('-', 22);
        QTest::newRow("33 characters: one more dash on the right") << 33 << rule('-', 14) + "COPY" + rule('-', 15);
    }
    void copyMarksAfterTransactionAndPayment()
    {
        QFETCH(int, width);
        QFETCH(QString, copyLine);
        ReceiptTemplate t = ReceiptTemplate::getDefault();
        t.charWidth = width;
        const DecodedReceipt copy = Test::decodeClean(receipt(cashSold(), cashPayment(), {}, t, true), width);
        const DecodedReceipt original = Test::decodeClean(receipt(cashSold(), cashPayment(), {}, t, false), width);

        // The expected copy is the original with two lines put in, which proves that the copy flag
        // changes no other line of text.
        QStringList expected = original.texts();
        // indexOf finds the first '=' rule, the one that closes the transaction block. The footer
        // separator uses the same text further down.
        const int afterTransaction = expected.indexOf(rule('=', width)) + 1;
        expected.insert(afterTransaction, copyLine);
        // The change line must be looked up after the first insert, because that insert moved it
        // down by one.
        const int afterPayment = expected.indexOf(row("Kembali", "7.600", width)) + 1;
        expected.insert(afterPayment, copyLine);
        QCOMPARE(copy.texts(), expected);
        QCOMPARE(copy.lines.at(afterTransaction).align, Align::Center);
    }

    // Covers how the printer settings and the template combine. The "on" setting switches the item
    // block to font B, where 64 characters fit a line that holds 48 in font A. The "off" setting
    // must win over a stored template that asks for the compressed font.
    void compressedItemFontFromThePrinterSetting()
    {
        Test::storeSetting(Config::Keys::SETTINGS_ESCPOS_COMPRESSED_ITEMS, "on");
        SettingsService settings(Config::ConfigManager::instance());
        const QByteArray bytes = ReceiptService::generateReceipt(cashSold(), cashPayment(), {}, &settings, false);
        const DecodedReceipt r = Test::decodeClean(bytes);
        // Offsets from the first item name: +1 is its amount line, +2 and +3 are the second item,
        // +4 is the closing rule and +5 is the first line of the totals.
        const int first = r.indexOf("Kopi Susu");
        QVERIFY(r.lines.at(first).style.fontB);
        QCOMPARE(r.lines.at(first + 1).text, row("  2 x 4.500", "9.000", 64));
        QCOMPARE(r.lines.at(first + 4).text, rule('-', 64));
        QVERIFY(r.lines.at(first + 4).style.fontB);
        QVERIFY(!r.lines.at(first + 5).style.fontB); // back to font A for the totals
        // The block is also built on its own, with the flag set in the template. It has to switch
        // to font B at its start and back to font A at its end, or the totals after it would print
        // in the small font.
        const QByteArray table = ReceiptService::buildItemsTable(
            [] { auto t = ReceiptTemplate::getDefault(); t.useCompressedItemFont = true; return t; }(),
            cashSold().value("items").toList());
        QVERIFY(table.startsWith(hex("1b4d01")));
        QVERIFY(table.endsWith(hex("1b4d00")));

        Test::storeSetting(Config::Keys::SETTINGS_ESCPOS_COMPRESSED_ITEMS, "off");
        // The stored template keeps its default width of 48, yet the receipt must come out 42
        // wide: the printer setting for characters per line wins here as well.
        Test::storeSetting(Config::Keys::SETTINGS_ESCPOS_CHARS_PER_LINE, 42);
        ReceiptTemplate stored = ReceiptTemplate::getDefault();
        stored.useCompressedItemFont = true;
        Test::storeSetting(Config::Keys::SETTINGS_RECEIPT_TEMPLATE, QJsonDocument(stored.toJson()).toJson(QJsonDocument::Compact));
        // The service object made before these settings were changed is used again, so this also
        // checks that the new values are read at print time.
        const DecodedReceipt narrow =
            Test::decodeClean(ReceiptService::generateReceipt(cashSold(), cashPayment(), {}, &settings, false), 42);
        QVERIFY(narrow.texts().contains(rule('=', 42)));
        QVERIFY(!narrow.lines.at(narrow.indexOf("Kopi Susu")).style.fontB);
    }

    // Each row gives the data of one sale, a named change to the template, the lines that must be
    // there in this order, and texts that no line may contain. A new tweak name needs a branch in
    // receiptVariants(); an unknown name leaves the default template as it is.
    void receiptVariants_data()
    {
        QTest::addColumn<QVariantMap>("sold");
        QTest::addColumn<QVariantMap>("payment");
        QTest::addColumn<QVariantMap>("customer");
        QTest::addColumn<QString>("tweak");
        QTest::addColumn<QStringList>("present"); // in this order, among the lines
        QTest::addColumn<QStringList>("absent");  // no line contains these

        const QVariantMap sold = cashSold();
        // The amount paid equals the total of 12345. A card payment is not rounded to hundreds, so
        // neither a social fund line nor a change line may appear.
        QVariantMap card = cashPayment();
        card.insert("payment_type", 2);
        card.insert("payment_method_name", "Debit BCA");
        card.insert("payment_amount", 12345.0);
        card.insert("card_number", "4111111111111234");
        QTest::newRow("card sale") << sold << card << QVariantMap() << ""
                                   << QStringList{row("Debit BCA", "12.345"), row("No Kartu", "xxxx-1234")}
                                   << QStringList{"4111111111111234", "Dana Sosial", "Kembali", "RRN"};

        // The map keeps the card number and payment type 2 from the card sale. The method name
        // alone must turn the card line off and the RRN line on.
        QVariantMap qris = card;
        qris.insert("payment_method_name", "QRIS BCA");
        qris.insert("rrn", "000123456789");
        QTest::newRow("QRIS sale: RRN line, no card line")
            << sold << qris << QVariantMap() << ""
            << QStringList{row("QRIS BCA", "12.345"), row("RRN", "000123456789")} << QStringList{"No Kartu", "4111"};

        // payment_lines takes the place of the single payment, so the payment_amount of 20000 must
        // not print. 60000 + 50000 against a total of 100000 gives 10000 change. The cash share
        // due is 40000, already a multiple of 100, so nothing is rounded.
        QVariantMap split = cashPayment();
        split.insert("total", 100000.0);
        split.insert("payment_lines",
                     QVariantList{QVariantMap{{"payment_method_name", "Debit BCA"}, {"amount", 60000.0},
                                              {"card_number", "5264123412341234"}},
                                  QVariantMap{{"payment_method_name", "Cash"}, {"amount", 50000.0},
                                              {"is_cash_count", true}}});
        QTest::newRow("split payment")
            << sold << split << QVariantMap() << ""
            << QStringList{row("Debit BCA", "60.000"), row("No Kartu", "xxxx-1234"), row("Tunai", "50.000"),
                           row("Kembali", "10.000")}
            << QStringList{"5264123412341234", "Dana Sosial", "20.000"};

        // The points earned, 12.5, print rounded as +13, and the reward is grouped as 1.250. The
        // balance has its own key, because a missing balance and a balance of 0 are treated
        // differently; see member_data().
        const QVariantMap member{{"id", 7}, {"number", "M-0007"}, {"name", "Budi"}, {"reward", 1250},
                                 {"points_earned", 12.5}, {"points_balance", 340.0}};
        QTest::newRow("member with balance")
            << sold << cashPayment() << member << ""
            << QStringList{row("Kembali", "7.600"), rule('='), "Cust number : M-0007", "Cust Name : Budi",
                           row("Reward Points", "1.250"), row("Point Transaksi", "+13"), row("Total Point", "340"),
                           rule('=')}
            << QStringList{};
        QVariantMap noBalance = member;
        noBalance.remove("points_balance");
        QTest::newRow("member without balance")
            << sold << cashPayment() << noBalance << ""
            << QStringList{"Cust number : M-0007", row("Point Transaksi", "+13")} << QStringList{"Total Point"};
        // The id decides whether there is a member. A number and a name without it print nothing.
        QVariantMap noId = member;
        noId.remove("id");
        QTest::newRow("customer map without id: no member block")
            << sold << cashPayment() << noId << "" << QStringList{row("Kembali", "7.600")}
            << QStringList{"Cust", "Point"};

        // The list form starts its amount line at the margin, while the table form indents it by
        // two spaces. The absent text with its leading spaces tells the two forms apart.
        QTest::newRow("list form: itemsTable off, itemLine on")
            << sold << cashPayment() << QVariantMap() << "list"
            << QStringList{"Kopi Susu", row("2 x 4.500", "9.000"), "Roti Tawar", row("1 x 3.345", "3.345"),
                           rule('-'), row("Sub-total", "12.345")}
            << QStringList{"  2 x 4.500"};
        // The default template leaves itemLine off, so turning the table off as well leaves no
        // form of the items to print.
        QTest::newRow("itemsTable off, itemLine off: no items at all")
            << sold << cashPayment() << QVariantMap() << "noitems"
            << QStringList{rule('='), row("Sub-total", "12.345")} << QStringList{"Kopi", "Roti"};
        // The order value moves the address block up between the company name and the branch name,
        // while the footer text stays at the end.
        QTest::newRow("store subtitle at order 5 follows the company name")
            << sold << cashPayment() << QVariantMap() << "subtitle5"
            << QStringList{"CV. Delvantra", "Jl. Harvelo", "VENMIRA SATU", "Barang dibeli tidak dapat ditukar"}
            << QStringList{};
        // The method, rounding, change and card sections are switched off. One enabled payment
        // section is enough to keep the block and its separator line.
        QTest::newRow("only the rrn payment section still prints the payment block")
            << sold << qris << QVariantMap() << "rrnonly"
            << QStringList{row("Total", "12.345"), rule('-'), row("RRN", "000123456789"), "Jl. Harvelo"}
            << QStringList{"QRIS BCA"};
        QTest::newRow("member block with customerNumber disabled")
            << sold << cashPayment() << member << "nocustnumber"
            << QStringList{"Cust Name : Budi", row("Total Point", "340")} << QStringList{"Cust number"};
        // The footer section carries the version, the feeds and the cut with it, so switching it
        // off leaves the address as the last text. For the single letter "v" the check below looks
        // at line starts, since "CV. Delvantra" and "Jl. Harvelo" contain it.
        QTest::newRow("footer disabled: no version, feed or cut")
            << sold << cashPayment() << QVariantMap() << "nofooter" << QStringList{"Jl. Harvelo"}
            << QStringList{"Barang", "v"};
        // The sale has an RRN, and still hasRrn does not hold. The condition on the subtotal
        // section takes the whole totals block away, Total included. hasCardNumber does hold here,
        // so the address stays.
        QTest::newRow("hasNote and hasRrn never hold on a sale receipt")
            << sold << qris << QVariantMap() << "conditions"
            << QStringList{rule('='), row("RRN", "000123456789"), "Jl. Harvelo"} << QStringList{"Sub-total", "Total"};
    }
    void receiptVariants()
    {
        QFETCH(QVariantMap, sold);
        QFETCH(QVariantMap, payment);
        QFETCH(QVariantMap, customer);
        QFETCH(QString, tweak);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);

        ReceiptTemplate t = ReceiptTemplate::getDefault();
        if (tweak == "list") {
            t.itemsTable.enabled = false;
            t.itemLine.enabled = true;
        } else if (tweak == "noitems") {
            t.itemsTable.enabled = false;
        } else if (tweak == "subtitle5") {
            t.storeSubtitle.order = 5;
        } else if (tweak == "rrnonly") {
            t.paymentMethodName.enabled = t.rounding.enabled = t.change.enabled = t.cardNumber.enabled = false;
        } else if (tweak == "nocustnumber") {
            t.customerNumber.enabled = false;
        } else if (tweak == "nofooter") {
            t.footer.enabled = false;
        } else if (tweak == "conditions") {
            // The conditions are names that are looked up when the receipt is built, so a name
            // that yields no true value hides its section.
            t.subtotal.condition = "hasNote";
            t.footerSeparator.condition = "hasRrn";
            t.storeSubtitle.condition = "hasCardNumber"; // follows the payment map's card number
        }
        const QByteArray bytes = receipt(sold, payment, customer, t);
        const DecodedReceipt r = Test::decodeClean(bytes);
        // The search goes on after the last match, so a text listed twice, such as the '=' rule
        // around the member block, must be found on two different lines.
        int from = 0;
        for (const QString &line : present) {
            const int at = r.texts().indexOf(line, from);
            QVERIFY2(at >= 0, qPrintable(QStringLiteral("missing after line %1: \"%2\"\n%3").arg(from).arg(line, r.joined())));
            from = at + 1;
        }
        for (const QString &text : absent) {
            for (const QString &line : r.texts())
                QVERIFY2(text == "v" ? !line.startsWith(text) : !line.contains(text), qPrintable(line));
        }
        if (tweak == "conditions")
            QCOMPARE(r.texts().count(rule('=')), 1); // the transaction line's only
        if (tweak == "nofooter") {
            QVERIFY(r.eventsOf(EscPosEvent::Cut).isEmpty());
            // The opening initialisation is the one that stays; the second belongs to the footer
            // that was switched off.
            QCOMPARE(r.eventsOf(EscPosEvent::Init).size(), 1);
        }
    }

    void sortedByOrderStably()
    {
        const DecodedReceipt r = Test::decodeClean(receipt(cashSold(), cashPayment(),
                                                     {{"id", 3}, {"number", "M-3"}}, ReceiptTemplate::getDefault()));
        const QStringList marks{"CV. Delvantra", "VENMIRA SATU", "TRX-0001", "Kopi Susu", "Sub-total", "Tunai",
                                "Cust number", "Jl. Harvelo", "Barang dibeli"};
        int last = -1;
        for (const QString &mark : marks) {
            const int at = r.indexOf(mark);
            QVERIFY2(at > last, qPrintable(mark));
            last = at;
        }
    }

    // A time with a "Z" is converted to local time, and one without a zone is taken as local
    // already. Text that cannot be read falls back to the current time, so the receipt still
    // carries a date.
    void dateTimeText_data()
    {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QString>("expected"); // empty: now
        QTest::newRow("UTC shown at UTC+7") << "2024-03-05T14:07:09Z" << "05-03-2024 21:07";
        QTest::newRow("no zone: local") << "2024-03-05T09:05:00" << "05-03-2024 09:05";
        QTest::newRow("missing: now") << "" << "";
        QTest::newRow("unreadable: now") << "kemarin sore" << "";
    }
    void dateTimeText()
    {
        QFETCH(QString, createdAt);
        QFETCH(QString, expected);
        // The expected 21:07 for 14:07 UTC holds at an offset of seven hours. This stops the test
        // with a clear cause when the machine runs in another time zone.
        QCOMPARE(QDateTime::currentDateTime().offsetFromUtc(), 7 * 3600); // TZ is pinned by the test run
        QVariantMap sold = cashSold();
        sold.insert("created_at", createdAt);
        // The clock is read before and after printing, because the minute can change in between. A
        // receipt that falls back to the current time may show either one.
        const QString before = QDateTime::currentDateTime().toString("dd-MM-yyyy HH:mm");
        const DecodedReceipt r = Test::decodeClean(receipt(sold, cashPayment(), {}, ReceiptTemplate::getDefault()));
        const QString after = QDateTime::currentDateTime().toString("dd-MM-yyyy HH:mm");
        const QString line = r.lines.at(r.indexOf("TRX-0001")).text;
        if (expected.isEmpty())
            QVERIFY2(line.startsWith(before) || line.startsWith(after), qPrintable(line));
        else
            QCOMPARE(line, expected + "    TRX-0001/Sari");
    }

    void storeTextsFromSettings()
    {
        Test::storeSetting("application/company_name", "PT Sumber Rejeki");
        Test::storeSetting("application/company_npwp", "012345678901234");
        // The blank lines and the trailing space are there on purpose: the head must print just
        // the two lines with text, trimmed.
        Test::storeSetting("application/company_address", "Jl. Melati 1\n\n  \nBandung ");
        Test::storeSetting("application/branch_name", "Cabang Dago");
        // The branch line takes one word from the first line of this address: "JALAN." is skipped
        // as a street prefix and "Sudirman" remains. "Bandung" on the second line is not used.
        Test::storeSetting("application/branch_address", "JALAN. Sudirman 12\nBandung");
        Test::storeSetting("application/branch_phone", " 022-123 ");
        Test::storeSetting("application/subtitle", "Buka 24 jam");
        Test::storeSetting(Config::Keys::SETTINGS_RECEIPT_FOOTER_TEXT, "Terima kasih\n\nSelamat datang kembali");
        const DecodedReceipt r = Test::decodeClean(receipt(cashSold(), cashPayment(), {}, ReceiptTemplate::getDefault()));
        QCOMPARE(r.texts().mid(0, 8),
                 (QStringList{"PT Sumber Rejeki", "NPWP no. 01.234.567.8-901.234", "Jl. Melati 1", "Bandung", "",
                              "CABANG DAGO - Sudirman", "022-123", r.lines.at(7).text}));
        QVERIFY(!r.lines.at(1).style.bold);
        QCOMPARE(r.lines.at(1).align, Align::Center);
        // The stored subtitle replaces the default address and the footer text follows it
        // directly. The blank line inside the footer text is dropped, so the three lines are
        // neighbours.
        const int subtitle = r.indexOf("Buka 24 jam");
        QCOMPARE(r.texts().mid(subtitle, 3), (QStringList{"Buka 24 jam", "Terima kasih", "Selamat datang kembali"}));
        QVERIFY(!r.joined().contains("Harvelo"));
    }

    // Without a settings service both entry points return an empty byte array, so there is nothing
    // to send to a printer, and they log one line apiece.
    void noSettingsServiceGivesNothing()
    {
        Test::LogCapture log;
        QVERIFY(ReceiptService::generateReceipt(cashSold(), cashPayment(), {}, nullptr, false).isEmpty());
        QVERIFY(ReceiptService::generateReceiptWithTemplate(cashSold(), cashPayment(), {},
                                                            ReceiptTemplate::getDefault(), nullptr, false)
                    .isEmpty());
        QCOMPARE(log.lines().filter("ReceiptService: SettingsService is null").size(), 2);
    }

    // The context holds the values that template formats and conditions can refer to. The test
    // fixes its size and several value types, so a key added to buildContext() must raise the 17
    // here.
    void context()
    {
        const QVariantMap c = ReceiptService::buildContext(
            cashSold(),
            {{"payment_type", 2}, {"card_number", "1234"}, {"additional_charge", 500.0}, {"discount", 0.0},
             {"subtotal", 10.0}, {"tax", 1.0}, {"total", 11.0}, {"payment_amount", 11.0}},
            {{"id", 5}, {"name", "Budi"}, {"number", "M-5"}, {"reward_points", 40}, {"reward", 99}});
        QCOMPARE(c.size(), 17);
        QCOMPARE(c.value("customerId").typeId(), QMetaType::Int);
        QCOMPARE(c.value("hasCustomer"), QVariant(true));
        // The customer map holds both keys with different values, 40 and 99, so a mix-up would
        // show.
        QCOMPARE(c.value("rewardPoints"), QVariant(40)); // "reward_points", not "reward"
        QCOMPARE(c.value("paymentType"), QVariant("card"));
        QCOMPARE(c.value("hasCardNumber"), QVariant(true));
        QCOMPARE(c.value("hasAdditionalCharge"), QVariant(true));
        // A discount that is present but 0 counts as no discount; the charge of 500 above counts
        // as present.
        QCOMPARE(c.value("hasDiscount"), QVariant(false));
        QCOMPARE(c.value("itemCount").typeId(), QMetaType::LongLong);
        QCOMPARE(c.value("itemCount").toLongLong(), 2);
        QCOMPARE(c.value("total").typeId(), QMetaType::Double);
        // Type 3 also maps to "cash", so card is the special case and not the other way round.
        // Empty sale and customer maps must give a count of 0 and no customer.
        const QVariantMap cash = ReceiptService::buildContext({}, {{"payment_type", 3}}, {});
        QCOMPARE(cash.value("paymentType"), QVariant("cash"));
        QCOMPARE(cash.value("hasCustomer"), QVariant(false));
        QCOMPARE(cash.value("itemCount").toLongLong(), 0);
    }

    // A sale the development middleware accepted, printed from its reply.
    void saleFromTheMiddlewareReply()
    {
        Test::MiddlewareFixture fx;
        fx.startTest();
        // The same machine and session numbers are passed to createSold below and must match,
        // because the sale is booked on this session.
        fx.addMachineWithSession(9701, 9711);
        Services::Cashier::CashierApiService cashier(&fx.api, &fx.http, Test::MiddlewareFixture::config());
        // Three kinds of line: a plain one, one with a discount (2 x 4500 - 1000 = 8000) and a
        // free reward. The totals add up to 10500 + 8000 + 0 = 18500, and the amount before the
        // discount is 19500; createSold gets both.
        const QList<QVariant> cart{
            QVariantMap{{"barcode", "8991037100073"}, {"name", "Mi Goreng Rasa Original 85 g"}, {"qty", 3.0},
                        {"price", 3500.0}, {"total", 10500.0}, {"discount", 0.0}},
            QVariantMap{{"barcode", "T-KOPI"}, {"name", "Kopi Susu Gula Aren"}, {"qty", 2.0}, {"price", 4500.0},
                        {"total", 8000.0}, {"discount", 1000.0}},
            QVariantMap{{"barcode", "REWARD_7"}, {"name", "Gratis Gelas"}, {"qty", 1.0}, {"price", 0.0},
                        {"total", 0.0}, {"is_reward_line", true}, {"program_id", 7}}};
        // The spies must exist before createSold is called. The counts are read right after it
        // without waiting, so the signal has to arrive before the call returns.
        QSignalSpy created(&cashier, &Services::Cashier::CashierApiService::soldCreated);
        QSignalSpy failed(&cashier, &Services::Cashier::CashierApiService::soldCreateFailed);
        cashier.createSold(cart, fx.userId, 9701, 9711, 19500.0, 18500.0, 1, 1, 20000.0, 0, 0, 0.0, 0,
                           "POS9701-000001", true, QString(), QString(), {});
        // The check on the failure comes first, so that a refused sale reports its own error text
        // and not just a wrong count. The conditional keeps first() from being called on an empty
        // spy.
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
        QCOMPARE(created.count(), 1);
        const QVariantMap sold = created.first().first().toMap();

        const QVariantMap payment{{"cashier_name", "Kasir 1"}, {"subtotal", 19500.0}, {"tax", 0.0},
                                  {"total", 18500.0}, {"payment_type", 1}, {"payment_amount", 20000.0},
                                  {"payment_method_name", "Cash"}};
        const DecodedReceipt r = Test::decodeClean(receipt(sold, payment, {}, ReceiptTemplate::getDefault()));
        // The sale time comes from the reply, so the expected text is derived from it: read as
        // ISO, turned into local time and formatted as the receipt does.
        const QString when = QDateTime::fromString(sold.value("created_at").toString(), Qt::ISODate)
                                 .toLocalTime()
                                 .toString("dd-MM-yyyy HH:mm");
        const int at = r.texts().indexOf(when + "    POS9701-000001/Kasir 1");
        QVERIFY2(at > 0, qPrintable(r.joined()));
        // The line after the transaction line is the '=' rule, so the items start at + 2. Two
        // lines for each of three items and the closing rule make 7.
        QCOMPARE(r.texts().mid(at + 2, 7),
                 (QStringList{"Mi Goreng Rasa Original 85 g", row("  3 x 3.500", "10.500"), "Kopi Susu Gula Aren",
                              row("  2 x 4.500  (1.000)", "8.000"), "[FREE] Gratis Gelas", row("  1 x 0", "0"),
                              rule('-')}));
        // The payment map says 19500, but the receipt shows 19500 less the saving of 1000, which
        // equals the total. Change is 20000 - 18500 = 1500, with no rounding because the total is
        // a multiple of 100.
        QVERIFY(r.texts().contains(row("Sub-total", "18.500")));
        QVERIFY(r.texts().contains(row("Anda berHEMAT", "(1.000)")));
        QVERIFY(r.texts().contains(row("Kembali", "1.500")));
    }

    // A free product with a price, as the cashier sends it (its own line and the
    // "Free Product" line taking its price off again), printed from the
    // middleware's reply the way the cashier tab prints it: the item once,
    // its price as the customer's saving, totals that add up.
    void pricedFreeProductPrintedOnceWithItsSaving()
    {
        Test::MiddlewareFixture fx;
        fx.startTest();
        fx.addMachineWithSession(9702, 9712);
        Services::Cashier::CashierApiService cashier(&fx.api, &fx.http, Test::MiddlewareFixture::config());
        const QString mie = "Mi Goreng Rasa Original 85 g";
        // The reward line adds 3500 and the "Free Product" line takes it off again. The positive
        // lines add up to 41000, the amount before the gift, and the whole cart comes to 37500.
        // Both gift lines carry the same reward_product_id.
        const QList<QVariant> cart{
            QVariantMap{{"barcode", "8992761002015"}, {"name", "Minuman Isotonik 500 ml"}, {"qty", 3.0},
                        {"price", 7500.0}, {"total", 22500.0}},
            QVariantMap{{"barcode", "8991037100073"}, {"name", mie}, {"qty", 2.0}, {"price", 3500.0},
                        {"total", 7000.0}},
            QVariantMap{{"barcode", "REWARD_PRODUCT_41"}, {"name", mie}, {"qty", 1.0}, {"price", 3500.0},
                        {"total", 3500.0}, {"is_reward_line", true}, {"reward_product_id", 41}},
            QVariantMap{{"barcode", "PRODUCT_DISCOUNT_41"}, {"name", "Free Product - " + mie}, {"qty", 1.0},
                        {"price", -3500.0}, {"total", -3500.0}, {"is_reward_line", true}, {"reward_product_id", 41}},
            QVariantMap{{"barcode", "8996001600221"}, {"name", "Teh Kotak Rasa Jasmine 200 ml"}, {"qty", 1.0},
                        {"price", 4000.0}, {"total", 4000.0}},
            QVariantMap{{"barcode", "8886008101053"}, {"name", "Air Mineral 600 ml"}, {"qty", 1.0}, {"price", 4000.0},
                        {"total", 4000.0}}};
        QSignalSpy created(&cashier, &Services::Cashier::CashierApiService::soldCreated);
        QSignalSpy failed(&cashier, &Services::Cashier::CashierApiService::soldCreateFailed);
        cashier.createSold(cart, fx.userId, 9702, 9712, 41000.0, 37500.0, 1, 1, 50000.0, 0, 0, 0.0, 0,
                           "POS9702-000001", true, QString(), QString(), {});
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
        QCOMPARE(created.count(), 1);
        // The free products as a separate list of name, quantity and price. It is combined with
        // the reply before printing, and the result must mark the gift as [FREE] with its worth of
        // 3500 in parentheses and an amount of 0.
        const QVariantList bonus{QVariantMap{{"name", mie}, {"qty", 1.0}, {"price", 3500.0}}};
        const QVariantMap sold =
            Services::Cashier::SaleMoney::withFreeProductNames(created.first().first().toMap(), bonus);

        // The tax is included in the price, so the tax base is 37500 - 3716 = 33784. The saving of
        // 3500 is the price of the gift: 41000 - 37500.
        const QVariantMap payment{{"cashier_name", "kasir1"}, {"subtotal", 41000.0}, {"tax", 3716.0},
                                  {"tax_price_include", true}, {"total", 37500.0}, {"payment_type", 1},
                                  {"payment_amount", 50000.0}, {"payment_method_name", "Tunai"}};
        const DecodedReceipt r = Test::decodeClean(receipt(sold, payment, {}, ReceiptTemplate::getDefault()));
        const int at = r.texts().indexOf("Minuman Isotonik 500 ml");
        QVERIFY2(at > 0, qPrintable(r.joined()));
        QCOMPARE(r.texts().mid(at, 16),
                 (QStringList{"Minuman Isotonik 500 ml", row("  3 x 7.500", "22.500"), mie, row("  2 x 3.500", "7.000"),
                              "[FREE] " + mie, row("  1 x 3.500  (3.500)", "0"), "Teh Kotak Rasa Jasmine 200 ml",
                              row("  1 x 4.000", "4.000"), "Air Mineral 600 ml", row("  1 x 4.000", "4.000"), rule('-'),
                              row("Sub-total", "37.500"), row("  DPP", "33.784"), row("  PPN", "3.716"),
                              row("Total", "37.500"), row("Anda berHEMAT", "(3.500)")}));
        // The plain line with the same product name must not be marked as well, and the line that
        // takes the price off must not print as a second gift.
        QCOMPARE(r.joined().count("[FREE]"), 1);
    }

    // --- Head ---------------------------------------------------------------

    void companyTaxNumber_data()
    {
        QTest::addColumn<QString>("npwp");
        QTest::addColumn<QString>("line");
        QTest::newRow("15 bare digits") << "012345678901234" << "NPWP no. 01.234.567.8-901.234";
        QTest::newRow("15 digits with punctuation") << "01.234.567.8-901.234" << "NPWP no. 01.234.567.8-901.234";
        QTest::newRow("16 digits as given, trimmed") << " 0123456789012345 " << "NPWP no. 0123456789012345";
        QTest::newRow("blank: no line") << "   " << "";
    }
    void companyTaxNumber()
    {
        QFETCH(QString, npwp);
        QFETCH(QString, line);
        // Name and address are empty here, so the tax line is the only one that can appear; with a
        // blank number the block has no lines at all.
        const DecodedReceipt r =
            Test::decodeClean(ReceiptService::buildCompanyName(ReceiptTemplate::getDefault(), QString(), npwp, QString()));
        QCOMPARE(r.texts(), line.isEmpty() ? QStringList() : QStringList{line});
    }

    // The place word is the first word of the first non-empty address line after a street prefix,
    // with a capital first letter: "jl, kenanga" gives Kenanga. What follows is ignored, so "Jl.
    // Mawar No. 5" gives Mawar. With no word left, the dash is dropped too.
    void branchPlaceWord_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("line");
        QTest::newRow("Jl. skipped") << "Jl. Mawar No. 5" << "VENMIRA SATU - Mawar";
        QTest::newRow("JALAN. skipped") << "JALAN. Sudirman 12" << "VENMIRA SATU - Sudirman";
        QTest::newRow("comma and lower case") << "jl, kenanga" << "VENMIRA SATU - Kenanga";
        QTest::newRow("only Jl.: no place word") << "Jl." << "VENMIRA SATU";
        QTest::newRow("first non-empty line only") << "\n  Jl. Anggrek\nBandung" << "VENMIRA SATU - Anggrek";
        QTest::newRow("empty address") << "" << "VENMIRA SATU";
    }
    void branchPlaceWord()
    {
        QFETCH(QString, address);
        QFETCH(QString, line);
        const DecodedReceipt r = Test::decodeClean(
            ReceiptService::buildBranchName(ReceiptTemplate::getDefault(), "Venmira Satu", address, QString()));
        // The branch block begins with an empty line that sets it off from the company block. The
        // name comes out in capitals although it is passed in mixed case.
        QCOMPARE(r.texts(), (QStringList{"", line}));
        QCOMPARE(r.lines.at(1).align, Align::Center);
    }

    void headerBlocks()
    {
        ReceiptTemplate t = ReceiptTemplate::getDefault();
        t.storeName.enabled = false;
        t.dateTime.enabled = false;
        // With both texts switched off, the two feeds that separate them are still sent.
        QCOMPARE(ReceiptService::buildHeader(t, "Toko", "05-03-2024 21:07"), hex("0a0a"));
        t.storeName.enabled = t.dateTime.enabled = true;
        QCOMPARE(Test::decodeClean(ReceiptService::buildHeader(t, "Toko", "05-03-2024 21:07")).texts(),
                 (QStringList{"Toko", "", "", "05-03-2024 21:07"}));
        // An empty branch name: no leading feed, the phone still prints.
        QCOMPARE(Test::decodeClean(ReceiptService::buildBranchName(t, QString(), "Jl. Mawar", "0812")).texts(),
                 QStringList{"0812"});
        // The empty line and the line of spaces become one blank line here, unlike the company
        // address in the head, which drops blank lines altogether.
        QCOMPARE(Test::decodeClean(ReceiptService::buildStoreSubtitle(t, "Jl. Harvelo 3\n\n   \nBogor")).texts(),
                 (QStringList{"Jl. Harvelo 3", "", "Bogor"}));
        // Without a separator character the rule after the transaction line is left out, and no
        // empty line takes its place.
        t.separatorChar.clear();
        QCOMPARE(Test::decodeClean(ReceiptService::buildTransactionInfo(t, "d", "N", "C")).texts(),
                 QStringList{"d    N/C"});
        // A disabled block gives no bytes at all, not even a feed or an alignment command, even
        // though texts are passed in.
        t.companyName.enabled = t.branchName.enabled = t.storeSubtitle.enabled = false;
        QVERIFY(ReceiptService::buildCompanyName(t, "A", "012345678901234", "B").isEmpty());
        QVERIFY(ReceiptService::buildBranchName(t, "A", "B", "C").isEmpty());
        QVERIFY(ReceiptService::buildStoreSubtitle(t, "A").isEmpty());
    }

    // --- Items --------------------------------------------------------------

    void itemsTable_data()
    {
        QTest::addColumn<QVariantList>("items");
        QTest::addColumn<QStringList>("lines");
        // Spelled out without row(), as a check on that helper: 11 characters, 32 spaces and 5
        // characters make 48.
        QTest::newRow("plain line") << QVariantList{item("Kopi Susu", 2, 4500, 9000)}
                                    << QStringList{"Kopi Susu", "  2 x 4.500" + rule(' ', 32) + "9.000", rule('-')};
        QTest::newRow("discount in parentheses")
            << QVariantList{item("Teh", 2, 5000, 8500, {{"discount", 1500.0}})}
            << QStringList{"Teh", row("  2 x 5.000  (1.500)", "8.500"), rule('-')};
        // The break falls at the last space that fits. Up to "Stroberi" the name has 43
        // characters, and "Kemasan" would take it to 51.
        QTest::newRow("long name wrapped, not cut")
            << QVariantList{item("Susu Ultra Full Cream Cokelat Rasa Stroberi Kemasan Besar", 1, 20000, 20000)}
            << QStringList{"Susu Ultra Full Cream Cokelat Rasa Stroberi", "Kemasan Besar", row("  1 x 20.000", "20.000"),
                           rule('-')};
        // The table form leaves these two reward lines out. The second has no voucher barcode,
        // which is what separates it from the voucher lines further down that do print with a
        // negative price.
        QTest::newRow("product discount and negative-price reward lines print nothing")
            << QVariantList{item("Diskon 10%", 1, 0, 0, {{"is_reward_line", true}, {"barcode", "PRODUCT_DISCOUNT_4"}}),
                            item("Potongan", 1, -2000, -2000, {{"is_reward_line", true}, {"barcode", "R-1"}})}
            << QStringList{rule('-')};
        QTest::newRow("free line")
            << QVariantList{item("Gelas", 1, 0, 0, {{"is_reward_line", true}, {"barcode", "FREE_1"}})}
            << QStringList{"[FREE] Gelas", row("  1 x 0", "0"), rule('-')};
        // The line costs nothing, but the price is known, so the worth of the gift, 2 x 3000 =
        // 6000, stands in the place of a discount.
        QTest::newRow("free line with its worth")
            << QVariantList{item("Gelas", 2, 3000, 0, {{"is_reward_line", true}})}
            << QStringList{"[FREE] Gelas", row("  2 x 3.000  (6.000)", "0"), rule('-')};
        // The prefix "[-] VOUCHER: " takes 13 characters, which leaves 35 for the name. A name of
        // 40 is cut to 32 plus three dots, and 13 + 32 + 3 fills the 48. The next row has the
        // longest name that still fits whole.
        QTest::newRow("voucher of 40 characters fills exactly 48")
            << QVariantList{item(QString(40, 'V'), 1, -5000, -5000, {{"is_reward_line", true}, {"barcode", "VOUCHER_X1"}})}
            << QStringList{"[-] VOUCHER: " + QString(32, 'V') + "...", row("1 x (5.000)", "(5.000)"), rule('-')};
        QTest::newRow("voucher of 35 characters kept whole")
            << QVariantList{item(QString(35, 'V'), 1, -5000, -5000, {{"is_reward_line", true}, {"barcode", "VOUCHER_X1"}})}
            << QStringList{"[-] VOUCHER: " + QString(35, 'V'), row("1 x (5.000)", "(5.000)"), rule('-')};
        // The number at the end of the list is not a map. It is skipped without a line and without
        // stopping the block.
        QTest::newRow("note under a plain line, not under a reward line")
            << QVariantList{item("Nasi", 1, 10000, 10000, {{"note", "pedas"}}),
                            item("Gelas", 1, 0, 0, {{"is_reward_line", true}, {"note", "hidden"}}), QVariant(42)}
            << QStringList{"Nasi", row("  1 x 10.000", "10.000"), "* pedas", "[FREE] Gelas", row("  1 x 0", "0"),
                           rule('-')};
        QTest::newRow("count when qty is missing, 1 when both are")
            << QVariantList{QVariantMap{{"name", "A"}, {"count", 3.0}, {"price", 100.0}, {"total", 300.0}},
                            QVariantMap{{"name", "B"}, {"price", 100.0}, {"total", 100.0}}}
            << QStringList{"A", row("  3 x 100", "300"), "B", row("  1 x 100", "100"), rule('-')};
    }
    void itemsTable()
    {
        QFETCH(QVariantList, items);
        QFETCH(QStringList, lines);
        const DecodedReceipt r = Test::decodeClean(ReceiptService::buildItemsTable(ReceiptTemplate::getDefault(), items));
        QCOMPARE(r.texts(), lines);
    }

    // Custom column widths are used if they fit together with the one space between them. 30 + 20
    // + 1 = 51 is too wide and falls back to the defaults, whose header is 47 characters long; 30
    // + 17 + 1 = 48 just fits.
    void itemsTableHeaderWidths_data()
    {
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<QString>("header");
        QTest::newRow("30 + 20 + 1 > 48: default widths") << QList<int>{30, 20} << row("Name", "Total", 47);
        QTest::newRow("30 + 17 + 1 = 48: kept") << QList<int>{30, 17} << row("Name", "Total", 48);
        QTest::newRow("none: default widths") << QList<int>{} << row("Name", "Total", 47);
    }
    void itemsTableHeaderWidths()
    {
        QFETCH(QList<int>, widths);
        QFETCH(QString, header);
        ReceiptTemplate t = ReceiptTemplate::getDefault();
        t.itemsTableHeader.enabled = true;
        t.itemsTable.columnWidths = widths;
        const DecodedReceipt r = Test::decodeClean(ReceiptService::buildItemsTable(t, {}));
        // With no items there is still a rule under the header and the rule that closes the block.
        QCOMPARE(r.texts(), (QStringList{header, rule('-'), rule('-')}));
        QVERIFY(r.lines.at(0).style.bold);
    }

    // At 10 characters the 13-character voucher prefix alone is wider than the line, so the room
    // left for the name is negative. The name must then shrink to the three dots. The lines still
    // run past the width, and the test accepts that.
    void narrowTableNeverCrashes()
    {
        ReceiptTemplate t = ReceiptTemplate::getDefault();
        t.charWidth = 10;
        const QVariantList items{item("Voucher Lebaran", 1, -5000, -5000, {{"is_reward_line", true}, {"barcode", "VOUCHER_A"}}),
                                 item("Gratis Gelas", 1, 0, 0, {{"is_reward_line", true}})};
        const DecodedReceipt r = EscPosDecoder::decode(ReceiptService::buildItemsTable(t, items));
        QCOMPARE(r.texts().at(0), QStringLiteral("[-] VOUCHER: ..."));
        // Each item takes a name line and an amount line, so the second name is at index 2.
        QCOMPARE(r.texts().at(2), QStringLiteral("[FREE] ..."));
    }

    // The list form differs from the table form in several ways: long names are cut and not
    // wrapped, the discount follows the amount at the right margin with a minus sign, and a reward
    // line with a negative price does print, marked DISC unless its barcode makes it a voucher.
    void itemsList_data()
    {
        QTest::addColumn<QVariantList>("items");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("plain line with discount at the margin")
            << QVariantList{item("Teh", 2, 5000, 8500, {{"discount", 1500.0}})}
            << QStringList{"Teh", row("2 x 5.000", "8.500 (-1.500)"), rule('-')};
        QTest::newRow("free reward line") << QVariantList{item("Gratis Gelas", 1, 0, 0, {{"is_reward_line", true}})}
                                          << QStringList{"[+] FREE: Gratis Gelas", row("1 x 0", "0"), rule('-')};
        QTest::newRow("voucher reward line")
            << QVariantList{item("Lebaran", 1, -5000, -5000, {{"is_reward_line", true}, {"barcode", "VOUCHER_L"}})}
            << QStringList{"[-] VOUCHER: Lebaran", row("1 x (5.000)", "(5.000)"), rule('-')};
        QTest::newRow("discount reward line")
            << QVariantList{item("Hemat", 1, -1000, -1000, {{"is_reward_line", true}})}
            << QStringList{"[-] DISC: Hemat", row("1 x (1.000)", "(1.000)"), rule('-')};
        // A whole quantity prints without decimals and a broken one with a point. Quantities have
        // no thousands separator, while prices do: 1000 x 10 gives 10.000.
        QTest::newRow("quantities without grouping")
            << QVariantList{item("Beras", 1.5, 10000, 15000), item("Paku", 1000, 10, 10000)}
            << QStringList{"Beras", row("1.5 x 10.000", "15.000"), "Paku", row("1000 x 10", "10.000"), rule('-')};
        // A name of 49 characters keeps its first 45 and gets three dots, which brings it back to
        // 48.
        QTest::newRow("name of w characters whole, w + 1 cut")
            << QVariantList{item(QString(48, 'a'), 1, 1, 1), item(QString(49, 'b'), 1, 1, 1)}
            << QStringList{QString(48, 'a'), row("1 x 1", "1"), QString(45, 'b') + "...", row("1 x 1", "1"), rule('-')};
        QTest::newRow("note line") << QVariantList{item("Nasi", 1, 100, 100, {{"note", "pedas"}})}
                                   << QStringList{"Nasi", row("1 x 100", "100"), "* pedas", rule('-')};
    }
    void itemsList()
    {
        QFETCH(QVariantList, items);
        QFETCH(QStringList, lines);
        ReceiptTemplate t = ReceiptTemplate::getDefault();
        t.itemLine.enabled = true;
        QCOMPARE(Test::decodeClean(ReceiptService::buildItemsList(t, items)).texts(), lines);
    }

    // --- Totals ---------------------------------------------------------------

    void totals_data()
    {
        QTest::addColumn<bool>("taxIncluded");
        QTest::addColumn<QVariantList>("items");
        QTest::addColumn<QStringList>("lines");
        // The saving is the discount of 1500 plus the voucher of 5000, together 6500. The
        // sub-total is the payment's 20000 less that saving, 13500. The Total line shows the
        // payment's own total and does not follow from the items.
        const QVariantList discounted{item("A", 2, 10000, 18500, {{"discount", 1500.0}}),
                                      item("Voucher", 1, -5000, -5000, {{"is_reward_line", true}, {"barcode", "VOUCHER_1"}})};
        QTest::newRow("tax included")
            << true << discounted
            << QStringList{row("Sub-total", "13.500"), row("  DPP", "11.700"), row("  PPN", "1.800"),
                           row("Total", "20.000"), row("Anda berHEMAT", "(6.500)")};
        // When the tax is not part of the price, the base equals the sub-total of 13500. With tax
        // included it is 13500 - 1800 = 11700.
        QTest::newRow("tax not included")
            << false << discounted
            << QStringList{row("Sub-total", "13.500"), row("  DPP", "13.500"), row("  PPN", "1.800"),
                           row("Total", "20.000"), row("Anda berHEMAT", "(6.500)")};
        // A negative price counts as a saving on a line that is no reward as well: 3 x 2000 =
        // 6000, so the sub-total is 14000 and the base 14000 - 1800 = 12200.
        QTest::newRow("negative price and quantity: absolute value")
            << true << QVariantList{item("Retur", -3, -2000, 6000)}
            << QStringList{row("Sub-total", "14.000"), row("  DPP", "12.200"), row("  PPN", "1.800"),
                           row("Total", "20.000"), row("Anda berHEMAT", "(6.000)")};
        QTest::newRow("no savings: no savings line")
            << true << QVariantList{item("A", 1, 20000, 20000)}
            << QStringList{row("Sub-total", "20.000"), row("  DPP", "18.200"), row("  PPN", "1.800"),
                           row("Total", "20.000")};
    }
    void totals()
    {
        QFETCH(bool, taxIncluded);
        QFETCH(QVariantList, items);
        QFETCH(QStringList, lines);
        const QVariantMap payment{{"subtotal", 20000.0}, {"tax", 1800.0}, {"tax_price_include", taxIncluded},
                                  {"total", 20000.0}, {"payment_amount", 20000.0}, {"payment_method_name", "Cash"}};
        const DecodedReceipt r = Test::decodeClean(receipt({{"items", items}}, payment, {}, ReceiptTemplate::getDefault()));
        const int first = r.indexOf("Sub-total");
        QCOMPARE(r.texts().mid(first, lines.size()), lines);
        // The search respects case, so "Total" does not stop at the "Sub-total" line above it.
        QVERIFY(r.lines.at(r.indexOf("Total")).style.bold);
        QVERIFY(!r.lines.at(r.indexOf("Sub-total")).style.bold);
    }

    // --- Payment --------------------------------------------------------------

    void singlePayment_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("rrn");
        QTest::addColumn<double>("charge");
        QTest::addColumn<QStringList>("lines"); // after the separator line

        QTest::newRow("exact cash: no rounding, no change")
            << "Cash" << 1 << 12300.0 << 12300.0 << "" << "" << 0.0 << QStringList{row("Tunai", "12.300")};
        // 12345.4 goes up to 12400. The difference of 54.6 is rounded when it prints, which gives
        // 55.
        QTest::newRow("fraction rounds the social fund to 55")
            << "Cash" << 1 << 12400.0 << 12345.4 << "" << "" << 0.0
            << QStringList{row("Tunai", "12.400"), row("Dana Sosial", "55")};
        // The social fund is 55 + 2000 = 2055, and the change is 15000 - 12400 - 2000 = 600.
        QTest::newRow("charge joins the social fund")
            << "Cash" << 1 << 15000.0 << 12345.0 << "" << "" << 2000.0
            << QStringList{row("Tunai", "15.000"), row("Dana Sosial", "2.055"), row("Kembali", "600")};
        QTest::newRow("zero total with a charge")
            << "Cash" << 1 << 500.0 << 0.0 << "" << "" << 500.0
            << QStringList{row("Tunai", "500"), row("Dana Sosial", "500")};
        // Rounding this total up directly would charge another 100 for an error in the last binary
        // digits. The calculation has to drop such noise first.
        QTest::newRow("binary noise in the total is no rounding")
            << "Cash" << 1 << 47300.0 << 47300.00000000001 << "" << "" << 0.0 << QStringList{row("Tunai", "47.300")};
        QTest::newRow("CASH in capitals prints Tunai")
            << "CASH" << 1 << 20000.0 << 20000.0 << "" << "" << 0.0 << QStringList{row("Tunai", "20.000")};
        // An empty method name falls back on the payment type: type 2 prints Payment and type 1
        // prints Tunai.
        QTest::newRow("empty name with type 2 prints Payment")
            << "" << 2 << 20000.0 << 20000.0 << "1234" << "" << 0.0
            << QStringList{row("Payment", "20.000"), row("No Kartu", "xxxx-1234")};
        QTest::newRow("empty name with type 1 prints Tunai")
            << "" << 1 << 20000.0 << 20000.0 << "" << "" << 0.0 << QStringList{row("Tunai", "20.000")};
        QTest::newRow("card without number")
            << "Debit BCA" << 2 << 20000.0 << 20000.0 << "" << "" << 0.0
            << QStringList{row("Debit BCA", "20.000"), row("No Kartu", "N/A")};
        // A number shorter than four characters is shown as far as it goes, behind the same mask.
        QTest::newRow("card number of three characters")
            << "Debit BCA" << 2 << 20000.0 << 20000.0 << "987" << "" << 0.0
            << QStringList{row("Debit BCA", "20.000"), row("No Kartu", "xxxx-987")};
        // This payment has an RRN too, but its method is not QRIS, so the card line prints and the
        // RRN line does not.
        QTest::newRow("full card number: last four only")
            << "Kredit" << 2 << 20000.0 << 20000.0 << "4111 1111 1111 1234" << "RRN1" << 0.0
            << QStringList{row("Kredit", "20.000"), row("No Kartu", "xxxx-1234")};
        QTest::newRow("lower-case qris with rrn: no card line")
            << "qris bca" << 2 << 20000.0 << 20000.0 << "4111111111111234" << "000123456789" << 0.0
            << QStringList{row("qris bca", "20.000"), row("RRN", "000123456789")};
        QTest::newRow("qris without rrn") << "QRIS" << 3 << 20000.0 << 20000.0 << "" << "" << 0.0
                                          << QStringList{row("QRIS", "20.000")};
    }
    void singlePayment()
    {
        QFETCH(QString, method);
        QFETCH(int, type);
        QFETCH(double, paid);
        QFETCH(double, total);
        QFETCH(QString, card);
        QFETCH(QString, rrn);
        QFETCH(double, charge);
        QFETCH(QStringList, lines);
        const QByteArray bytes =
            ReceiptService::buildPayment(ReceiptTemplate::getDefault(), method, type, paid, total, card, rrn, charge);
        const DecodedReceipt r = Test::decodeClean(bytes);
        QCOMPARE(r.texts(), QStringList{rule('-')} + lines);
        // Looks through the raw bytes, so a full number hidden between printer commands would be
        // found as well. Numbers of up to four characters are excluded, because they print whole
        // behind the mask.
        if (card.size() > 4)
            QVERIFY(!bytes.contains(card.toUtf8()));
    }

    void splitPayment_data()
    {
        QTest::addColumn<QVariantList>("paymentLines");
        QTest::addColumn<double>("total");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("card and cash with change")
            << QVariantList{QVariantMap{{"payment_method_name", "Debit BCA"}, {"amount", 60000.0},
                                        {"card_number", "5264123412341234"}},
                            QVariantMap{{"payment_method_name", "Cash"}, {"amount", 50000.0}, {"is_cash_count", true}}}
            << 100000.0
            << QStringList{row("Debit BCA", "60.000"), row("No Kartu", "xxxx-1234"), row("Tunai", "50.000"),
                           row("Kembali", "10.000")};
        // Rounding applies to the share left for cash: 100050 - 60000 = 40050 goes up to 40100,
        // which gives 50. The cash paid is exactly 40100, so there is no change line.
        QTest::newRow("cash due of 40.050 rounds by 50")
            << QVariantList{QVariantMap{{"payment_method_name", "Debit BCA"}, {"amount", 60000.0}},
                            QVariantMap{{"payment_method_name", "Cash"}, {"amount", 40100.0}, {"is_cash_count", true}}}
            << 100050.0
            << QStringList{row("Debit BCA", "60.000"), row("Tunai", "40.100"), row("Dana Sosial", "50")};
        // Subtracting the card share keeps the noise in the total, so the cash share needs the
        // same care as a single cash payment.
        QTest::newRow("cash due with binary noise: no rounding")
            << QVariantList{QVariantMap{{"payment_method_name", "Debit"}, {"amount", 7300.0}},
                            QVariantMap{{"payment_method_name", "Cash"}, {"amount", 40000.0}, {"is_cash_count", true}}}
            << 47300.00000000001 << QStringList{row("Debit", "7.300"), row("Tunai", "40.000")};
        // With no line marked is_cash_count the total is not rounded. The payments add up to
        // 15000.5, the exact total, so no change is due; 5000.5 prints as 5.001.
        QTest::newRow("two non-cash lines: no rounding, change only on overpay")
            << QVariantList{QVariantMap{{"payment_method_name", "Debit"}, {"amount", 10000.0}},
                            QVariantMap{{"payment_method_name", "QRIS BRI"}, {"amount", 5000.5}, {"rrn", "R9"}}}
            << 15000.5 << QStringList{row("Debit", "10.000"), row("QRIS BRI", "5.001"), row("RRN", "R9")};
        // A missing name prints Payment, but a name that is present and empty stays empty. The
        // entry that is not a map is left out.
        QTest::newRow("missing name, empty name, non-map skipped")
            << QVariantList{QVariantMap{{"amount", 1000.0}}, QVariantMap{{"payment_method_name", ""}, {"amount", 1000.0}},
                            QVariant("junk")}
            << 2000.0 << QStringList{row("Payment", "1.000"), row("", "1.000")};
    }
    void splitPayment()
    {
        QFETCH(QVariantList, paymentLines);
        QFETCH(double, total);
        QFETCH(QStringList, lines);
        const QByteArray bytes = ReceiptService::buildMultiPayment(ReceiptTemplate::getDefault(), paymentLines, total, 0.0);
        QCOMPARE(Test::decodeClean(bytes).texts(), QStringList{rule('-')} + lines);
        QVERIFY(!bytes.contains("5264123412341234"));
    }

    // --- Member ---------------------------------------------------------------

    void member_data()
    {
        QTest::addColumn<QVariantMap>("customer");
        QTest::addColumn<QStringList>("lines");
        // Reward and balance are formatted differently: 1250 gets a thousands separator, while the
        // balance 12345 prints as plain digits.
        QTest::newRow("reward, earned rounded, balance as digits")
            << QVariantMap{{"number", "M-1"}, {"name", "Budi"}, {"reward", 1250}, {"points_earned", 12.5},
                           {"points_balance", 12345.0}}
            << QStringList{"Cust number : M-1", "Cust Name : Budi", row("Reward Points", "1.250"),
                           row("Point Transaksi", "+13"), row("Total Point", "12345")};
        QTest::newRow("no balance key, nothing earned: number and name only")
            << QVariantMap{{"number", "M-1"}, {"name", "Budi"}, {"reward", 0}}
            << QStringList{"Cust number : M-1", "Cust Name : Budi"};
        // A balance of 0 is worth a line if this sale earned points. In the next row nothing was
        // earned, so the 0 is left out.
        QTest::newRow("balance 0 with points earned prints 0")
            << QVariantMap{{"number", "M-1"}, {"points_earned", 12.5}, {"points_balance", 0}}
            << QStringList{"Cust number : M-1", row("Point Transaksi", "+13"), row("Total Point", "0")};
        QTest::newRow("balance 0 and nothing earned: no total line")
            << QVariantMap{{"name", "Budi"}, {"points_balance", 0}} << QStringList{"Cust Name : Budi"};
    }
    void member()
    {
        QFETCH(QVariantMap, customer);
        QFETCH(QStringList, lines);
        QCOMPARE(Test::decodeClean(ReceiptService::buildCustomerInfo(ReceiptTemplate::getDefault(), customer)).texts(),
                 QStringList{rule('=')} + lines);
    }

    // A format of nothing but spaces removes the member number line without leaving an empty one.
    // With the separator off as well, the name is the first and only line.
    void memberBlankFormatSuppressesItsLine()
    {
        ReceiptTemplate t = ReceiptTemplate::getDefault();
        t.customerNumber.format = "   ";
        t.separator.enabled = false;
        QCOMPARE(Test::decodeClean(ReceiptService::buildCustomerInfo(t, {{"number", "M-1"}, {"name", "Budi"}})).texts(),
                 QStringList{"Cust Name : Budi"});
    }

    // --- Footer ---------------------------------------------------------------

    void footerEnd_data()
    {
        QTest::addColumn<bool>("autoCut");
        QTest::addColumn<int>("beforeCut");
        QTest::addColumn<int>("extra");
        QTest::addColumn<QByteArray>("end"); // after the version text
        // The version text ends with a line feed and a switch back to left alignment, so whatever
        // follows does not start on the right.
        const QByteArray versionTail = hex("0a1b6100");
        // After the initialisation 1b40 come the feeds, 0a for one line, and then the cut with 80
        // as its last byte. The feeds are the sum of the two settings, but at least two when the
        // paper is cut.
        QTest::newRow("auto-cut 2 + 0") << true << 2 << 0 << versionTail + hex("1b400a0a1d564150");
        QTest::newRow("auto-cut 0 + 0 still feeds two") << true << 0 << 0 << versionTail + hex("1b400a0a1d564150");
        QTest::newRow("auto-cut 2 + 3") << true << 2 << 3 << versionTail + hex("1b400a0a0a0a0a1d564150");
        // Without a cut the feeds are sent as the plain sum, 2 + 3 = 5. There is no second
        // initialisation and no minimum, so 0 + 0 adds nothing.
        QTest::newRow("no cut 2 + 3: five feeds") << false << 2 << 3 << versionTail + hex("0a0a0a0a0a");
        QTest::newRow("no cut 0 + 0") << false << 0 << 0 << versionTail;
    }
    void footerEnd()
    {
        QFETCH(bool, autoCut);
        QFETCH(int, beforeCut);
        QFETCH(int, extra);
        QFETCH(QByteArray, end);
        ReceiptTemplate t = ReceiptTemplate::getDefault();
        t.lineFeedBeforeCut = beforeCut;
        const QByteArray bytes = ReceiptService::buildFooter(t, "Barang dibeli tidak dapat ditukar", autoCut, extra);
        // The footer text is centred by 1b6101 and followed by two feeds, one to end the line and
        // one for the blank line. Then 1b6102 moves the version to the right.
        QCOMPARE(bytes, hex("1b6101") + "Barang dibeli tidak dapat ditukar" + hex("0a0a1b6102") + Version.toUtf8() + end);
        const DecodedReceipt r = Test::decodeClean(bytes);
        QCOMPARE(r.eventsOf(EscPosEvent::Cut).size(), autoCut ? 1 : 0);
    }

    void footerText()
    {
        ReceiptTemplate t = ReceiptTemplate::getDefault();
        // The footer text is centred whatever the template says about its alignment, while the
        // bold flag is followed.
        t.footer.align = "left";
        t.footer.bold = true;
        const DecodedReceipt r = Test::decodeClean(
            ReceiptService::buildFooter(t, "  Terima kasih \n\n" + QString(53, 'x'), false, 0));
        // Lines are trimmed, blank ones dropped, and one of 53 characters is cut to 45 plus three
        // dots. The two empty lines at the end are the template's default feeds.
        QCOMPARE(r.texts(), (QStringList{"Terima kasih", QString(45, 'x') + "...", "", Version, "", ""}));
        QCOMPARE(r.lines.at(0).align, Align::Center);
        QVERIFY(r.lines.at(0).style.bold);
        // Called directly, buildFooter() leaves out the text alone; version and feeds stay. In a
        // whole receipt a disabled footer is skipped altogether, as the "nofooter" variant shows.
        t.footer.enabled = false;
        QCOMPARE(Test::decodeClean(ReceiptService::buildFooter(t, "Terima kasih", false, 0)).texts(),
                 (QStringList{"", Version, "", ""}));
        t.separatorChar.clear();
        QVERIFY(ReceiptService::buildFooterSeparator(t).isEmpty());
        // A separator text of several characters is reduced to its first one, so the rule keeps
        // its width.
        t.separatorChar = "*#";
        QCOMPARE(Test::decodeClean(ReceiptService::buildFooterSeparator(t)).texts(), QStringList{rule('*')});
    }
};

// Unlike the template manager's test, this one draws and reads images, so it uses the main that
// can create a GUI application object.
QTEST_MAIN(TestSaleReceipt)
#include "tst_salereceipt.moc"
