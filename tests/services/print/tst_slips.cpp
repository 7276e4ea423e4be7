// The parking and bonus-claim slips read back through the ESC/POS decoder,
// and which sale lines give parking slips.
#include "config/configmanager.h"
#include "config/keys.h"
#include "config/settings.h"
#include "utils/buildinfo.h"
#include "services/config/settingsservice.h"
#include "services/print/receiptservice.h"
#include "support/escposdecoder.h"
#include "support/receiptchecks.h"
#include "support/logcapture.h"
#include "support/testenvironment.h"
#include "utils/print/escpos.h"

#include <QtTest>

using namespace Tillora;
using Services::Config::SettingsService;
using Services::Print::ReceiptService;
using Test::Align;
using Test::DecodedReceipt;
using Test::EscPosDecoder;
using Test::EscPosEvent;
using Utils::Print::EscPos;

namespace {

// Each slip prints this text after the date, so the expected date lines are built from it and
// follow the build instead of naming a fixed version.
const QString Version = QStringLiteral("v") + QString::fromUtf8(Core::BUILD_VERSION);

// The time is given in UTC, while the slips are expected to show 21:07, seven hours later. The
// date checks therefore hold only where local time is UTC+7.
QVariantMap sold(const QVariantList &items = {})
{
    return {{"number", "TRX-0042"}, {"created_at", "2024-03-05T14:07:09Z"}, {"items", items}};
}

QVariantMap tagged(const QString &name, const QVariant &qty, const QVariantList &tags, bool reward = false)
{
    QVariantMap m{{"name", name}, {"product_tag_names", tags}, {"is_reward_line", reward}};
    // An invalid QVariant leaves the key out altogether, which is how the rows below reach the
    // fallback to "count" and then to one slip.
    if (qty.isValid())
        m.insert("qty", qty);
    return m;
}

// The settings service is built anew for each call, so a test has to store its settings before it
// calls this helper.
QByteArray parkirSlip(const QVariantMap &sale, const QVariantMap &row)
{
    SettingsService settings(Config::ConfigManager::instance());
    return ReceiptService::generateParkirReceipt(sale, row, &settings);
}

QByteArray bonusSlip(const QVariantMap &sale, const QVariantList &bonus)
{
    SettingsService settings(Config::ConfigManager::instance());
    return ReceiptService::generateBonusClaimSlip(sale, bonus, &settings);
}

// Line feeds after the last printed text, and whether the stream ends in a cut.
int trailingFeeds(const QByteArray &bytes, const QByteArray &lastText)
{
    // lastText has to occur in the stream. The search runs from the end because the bonus slip
    // prints the same rule line several times and only the closing one matters.
    const int at = int(bytes.lastIndexOf(lastText)) + int(lastText.size());
    int feeds = 0;
    // Counting stops at the first byte that is not a line feed, so the cut command adds nothing. A
    // style command between the last text and the feeds would end the count at 0.
    for (int i = at; i < bytes.size() && bytes.at(i) == '\n'; ++i)
        ++feeds;
    return feeds;
}

} // namespace

class TestSlips : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Test::useApplicationIdentity(); }
    // QtTest runs this before each test function and each data row, so a paper width or cut
    // setting stored by one test does not reach the next.
    void init() { Test::resetSettings(); }

    // --- Parking rows -------------------------------------------------------

    void parkirRows_data()
    {
        QTest::addColumn<QVariantList>("items");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("warned");
        QTest::addColumn<bool>("hasTag");
        // The tag is matched without regard to case or surrounding blanks.
        QTest::newRow("tag ' parkir ' counts") << QVariantList{tagged("Parkir Motor", 1.0, {" parkir "})} << 1 << false << true;
        // A reward line gives no slip, yet hasTag is true: soldHasParkirTag() looks at the tags
        // alone and ignores the reward flag.
        QTest::newRow("reward line does not count")
            << QVariantList{tagged("Parkir Gratis", 1.0, {"Parkir"}, true)} << 0 << false << true;
        QTest::newRow("two tags count once") << QVariantList{tagged("Parkir", 1.0, {"Parkir", "PARKIR"})} << 1 << false << true;
        // "Parkiran" shows that the whole tag must match and not just its beginning.
        QTest::newRow("other tags only") << QVariantList{tagged("Kopi", 2.0, {"Minuman", "Parkiran"})} << 0 << false << false;
        QTest::newRow("quantity 3 gives 3") << QVariantList{tagged("P", 3.0, {"Parkir"})} << 3 << false << true;
        // Fractions are dropped, not rounded: 2.9 gives 2 slips.
        QTest::newRow("quantity 2.9 gives 2") << QVariantList{tagged("P", 2.9, {"Parkir"})} << 2 << false << true;
        // A tagged line yields at least one slip, so quantities of 0 and -1 both end at 1.
        QTest::newRow("quantity 0 gives 1") << QVariantList{tagged("P", 0.0, {"Parkir"})} << 1 << false << true;
        QTest::newRow("quantity -1 gives 1") << QVariantList{tagged("P", -1.0, {"Parkir"})} << 1 << false << true;
        QTest::newRow("quantity 1000 capped at 20 with a warning")
            << QVariantList{tagged("P", 1000.0, {"Parkir"})} << 20 << true << true;
        // The cap holds for the sale as a whole, not per line: 15 + 15 = 30 wanted, 20 given, with
        // the warning.
        QTest::newRow("two lines over the cap together")
            << QVariantList{tagged("P", 15.0, {"Parkir"}), tagged("Q", 15.0, {"Parkir"})} << 20 << true << true;
        // Leaving out "qty" makes "count" decide, here 4 rows.
        QVariantMap counted = tagged("P", QVariant(), {"Parkir"});
        counted.insert("count", 4);
        QTest::newRow("count when qty is missing") << QVariantList{counted} << 4 << false << true;
        QTest::newRow("neither qty nor count gives 1") << QVariantList{tagged("P", QVariant(), {"Parkir"})} << 1 << false << true;
        QTest::newRow("non-map element skipped") << QVariantList{QString("Parkir")} << 0 << false << false;
        QTest::newRow("no items") << QVariantList{} << 0 << false << false;
    }
    void parkirRows()
    {
        QFETCH(QVariantList, items);
        QFETCH(int, rows);
        QFETCH(bool, warned);
        QFETCH(bool, hasTag);
        // The capture has to exist before the call, or the warning about the cap would be missed.
        Test::LogCapture log;
        const QVariantList result = ReceiptService::getParkirItems(sold(items));
        QCOMPARE(result.size(), rows);
        // Rows come back as unchanged copies of the sold lines: quantity 3 gives the same map
        // three times, still with its qty of 3.
        for (const QVariant &row : result)
            QVERIFY(items.contains(row));
        QCOMPARE(log.contains("capped at 20 of"), warned);
        // Only the row with "1000" in its name also checks the wanted total in the message. The
        // two-line case reaches the same cap from another total.
        if (QByteArray(QTest::currentDataTag()).contains("1000"))
            QVERIFY(log.contains("capped at 20 of 1000"));
        QCOMPARE(ReceiptService::soldHasParkirTag(sold(items)), hasTag);
    }

    // --- Parking slip -------------------------------------------------------

    void parkirGolden()
    {
        const QVariantMap row = tagged("Parkir Motor", 1.0, {"Parkir"});
        const QByteArray bytes = parkirSlip(sold({row}), row);
        const DecodedReceipt r = Test::decodeClean(bytes);
        // Nine feeds follow the date line: the first ends it, and the other eight read back as the
        // empty texts at the end.
        QCOMPARE(r.texts(), (QStringList{"", "Venmira Parkir", "Parkir Motor", "", "No. Transaksi: TRX-0042",
                                         "Tanggal : 05-03-2024 21:07  " + Version, "", "", "", "", "", "", "", ""}));
        QVERIFY(bytes.startsWith(EscPos::init() + EscPos::textNormal() + "\n"));
        // The bytes 1d 56 00 are the ESC/POS command GS V 0, a full cut. It must come after the
        // feeds, so that the printed text has moved past the blade.
        QVERIFY(bytes.endsWith(QByteArray(8, '\n') + QByteArray::fromHex("1d5600")));
        QCOMPARE(r.eventsOf(EscPosEvent::Init).size(), 1);
        QCOMPARE(r.lines.at(1).align, Align::Center);
        QVERIFY(r.lines.at(1).style.doubleHeight());
        // ESC ! ends double height and bold together: the name prints plain.
        QVERIFY(r.lines.at(2).style.isNormal());
        // The title was centred, so the slip has to switch back to the left before the sale
        // number.
        QCOMPARE(r.lines.at(4).align, Align::Left);
        Test::keepReceiptPng(r, 48, "parkir.png");
    }

    // The head lists the texts from the title down to the sale number. Its length also tells the
    // test where to look for the date line, so it must be complete.
    void parkirVariants_data()
    {
        QTest::addColumn<QVariantMap>("sale");
        QTest::addColumn<QVariantMap>("row");
        QTest::addColumn<QStringList>("head"); // lines 1 to 4
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("date"); // empty: now
        QVariantMap plain = sold();
        // With no name the line is dropped rather than printed empty, so the head has three texts
        // instead of four and the date moves up by one.
        QTest::newRow("no name: bold off and an empty line after the title")
            << plain << QVariantMap{} << QStringList{"Venmira Parkir", "", "No. Transaksi: TRX-0042"}
            << "TRX-0042" << "05-03-2024 21:07";
        QVariantMap noNumber = plain;
        // The label stays with nothing after it, including its trailing blank.
        noNumber.remove("number");
        QTest::newRow("no number") << noNumber << QVariantMap{{"name", "P"}}
                                   << QStringList{"Venmira Parkir", "P", "", "No. Transaksi: "} << "" << "05-03-2024 21:07";
        QVariantMap badDate = plain;
        // The empty date column sends this row to the comparison with the current time.
        badDate.insert("created_at", "kemarin sore");
        QTest::newRow("unreadable date prints now")
            << badDate << QVariantMap{{"name", "P"}} << QStringList{"Venmira Parkir", "P", "", "No. Transaksi: TRX-0042"}
            << "TRX-0042" << "";
        QVariantMap localForm = plain;
        // Without a "Z" the time is not shifted: 08:15 goes in and 08:15 is printed, whereas
        // 14:07Z becomes 21:07.
        localForm.insert("created_at", "2024-03-05T08:15:00");
        QTest::newRow("date without zone read as local")
            << localForm << QVariantMap{{"name", "P"}} << QStringList{"Venmira Parkir", "P", "", "No. Transaksi: TRX-0042"}
            << "TRX-0042" << "05-03-2024 08:15";
    }
    void parkirVariants()
    {
        QFETCH(QVariantMap, sale);
        QFETCH(QVariantMap, row);
        QFETCH(QStringList, head);
        QFETCH(QString, date);
        const DecodedReceipt r = Test::decodeClean(parkirSlip(sale, row));
        // Text 0 is the empty line after the initialisation, so the comparison starts at 1.
        QCOMPARE(r.texts().mid(1, head.size()), head);
        const QString dateLine = r.texts().at(1 + head.size());
        QVERIFY2(dateLine.startsWith("Tanggal : ") && dateLine.endsWith("  " + Version), qPrintable(dateLine));
        // "Tanggal : " takes 10 characters and "05-03-2024 21:07" the next 16.
        const QString printed = dateLine.mid(10, 16);
        if (!date.isEmpty()) {
            QCOMPARE(printed, date);
        } else {
            const QDateTime at = QDateTime::fromString(printed, "dd-MM-yyyy HH:mm");
            QVERIFY2(at.isValid(), qPrintable(dateLine));
            // The slip prints no seconds, so up to 59 are lost before the run time is added. Two
            // minutes leave room for both.
            QVERIFY(qAbs(at.secsTo(QDateTime::currentDateTime())) < 120);
        }
    }

    void slipEnds_data()
    {
        QTest::addColumn<bool>("autoCut");
        QTest::addColumn<int>("extra");
        QTest::addColumn<int>("feeds");
        // One feed ends the last line and eight more push the paper out. Extra feeds come on top:
        // 9 + 2 = 11.
        QTest::newRow("auto-cut on, no extra: 9 feeds and the cut") << true << 0 << 9;
        QTest::newRow("auto-cut off, 2 extra: 11 feeds, no cut") << false << 2 << 11;
    }
    void slipEnds()
    {
        QFETCH(bool, autoCut);
        QFETCH(int, extra);
        QFETCH(int, feeds);
        Test::storeSetting(Config::Keys::SETTINGS_ESCPOS_AUTO_CUT, autoCut);
        Test::storeSetting(Config::Keys::SETTINGS_ESCPOS_EXTRA_LINE_FEED, extra);
        const QByteArray cut = QByteArray::fromHex("1d5600");
        for (const QByteArray &bytes : {parkirSlip(sold(), {{"name", "P"}}), bonusSlip(sold(), {QVariantMap{{"name", "X"}}})}) {
            Test::decodeClean(bytes);
            // The two slips end in different texts: the bonus slip in a rule of 48 characters, the
            // parking slip in the version. "klaim produk" is printed on the bonus slip only and
            // tells them apart.
            const QByteArray last = bytes.contains("klaim produk") ? QByteArray(48, '=') : Version.toUtf8();
            QCOMPARE(trailingFeeds(bytes, last), feeds);
            // Comparing with the setting checks both directions: the cut is there when it is on
            // and missing when it is off.
            QCOMPARE(bytes.endsWith(cut), autoCut);
            QCOMPARE(bytes.count(EscPos::init()), 1);
        }
    }

    // --- Bonus-claim slip ---------------------------------------------------

    void bonusGolden()
    {
        // The string in the middle is no map and must be skipped without ending the list.
        // Quantities print in their shortest form, 2.0 as 2 and 1.5 as 1.5, and the price does not
        // appear.
        const QVariantList bonus{QVariantMap{{"name", "Mie Goreng"}, {"qty", 2.0}, {"price", 3500.0}},
                                 QString("bukan peta"), QVariantMap{{"name", "Susu Kotak"}, {"qty", 1.5}}};
        const QByteArray bytes = bonusSlip(sold(), bonus);
        const DecodedReceipt r = Test::decodeClean(bytes);
        const QString rule(48, '=');
        // The generated version ("v2.0.0+g" and a ten-character commit) makes the
        // date line 51 columns: the version then goes below it, whole.
        const QString whole = "Tanggal      : 05-03-2024 21:07  " + Version;
        // Everything before the version takes 33 columns, so a version of up to 15 characters
        // still fits on the line of 48.
        const QStringList date = whole.size() <= 48 ? QStringList{whole}
                                                    : QStringList{"Tanggal      : 05-03-2024 21:07", Version};
        const QStringList expected = QStringList{"", "KLAIM BONUS PROMOSI", rule, "No. Transaksi: TRX-0042"} + date
                                     + QStringList{rule, "", "Produk Bonus:", "- Mie Goreng x 2", "- Susu Kotak x 1.5", "",
                                                   rule, "Tunjukkan struk ini di", "Customer Service untuk",
                                                   "klaim produk bonus Anda", rule}
                                     + QStringList(8, QString());
        QCOMPARE(r.texts(), expected);
        // This is 1 when the version took a line of its own and 0 otherwise. Indexes after the
        // date line are shifted by it, while those up to 3 are fixed.
        const int d = int(date.size()) - 1;
        QVERIFY(r.lines.at(1).style.doubleHeight());
        QCOMPARE(r.lines.at(3).align, Align::Left);
        // Only the heading of the list is bold, so bold has to be off again before the first
        // product.
        QVERIFY(r.lines.at(7 + d).style.bold);
        QVERIFY(!r.lines.at(8 + d).style.bold);
        QCOMPARE(r.lines.at(12 + d).align, Align::Center);
        QVERIFY(bytes.endsWith(QByteArray(8, '\n') + QByteArray::fromHex("1d5600")));
        Test::keepReceiptPng(r, 48, "bonus.png");
    }

    void bonusNarrowPaper()
    {
        // This must be stored before the slip is made, because the width is read from the
        // settings.
        Test::storeSetting(Config::Keys::SETTINGS_ESCPOS_CHARS_PER_LINE, 32);
        const QString name = QString("Minyak Goreng Sawit Premium 2L"); // "- " + name + " x 12345": 40
        const QByteArray bytes = bonusSlip(sold(), {QVariantMap{{"name", name}, {"qty", 12345}}});
        const DecodedReceipt r = Test::decodeClean(bytes, 32);
        const QString line = QString("- " + name + " x 12345");
        QCOMPARE(line.size(), 40);
        // The whole line is shortened, not just the name: 29 characters and three dots make 32,
        // and the quantity falls into the part cut off.
        QVERIFY2(r.texts().contains(line.left(29) + "..."), qPrintable(r.joined()));
        // The date line would pass 32 columns: the version goes below, whole.
        const int at = r.texts().indexOf("Tanggal      : 05-03-2024 21:07");
        // indexOf() gives -1 for a missing text, and index 0 is the empty first line, so a real
        // hit is above 0.
        QVERIFY2(at > 0, qPrintable(r.joined()));
        QCOMPARE(r.texts().at(at + 1), Version);
        QCOMPARE(r.texts().at(2), QString(32, '='));
    }

    // Missing settings or an empty bonus list give an empty result without a log line. An empty
    // byte array is thus how these functions say that there is nothing to print.
    void nothingToPrint()
    {
        Test::LogCapture log;
        const QVariantList bonus{QVariantMap{{"name", "X"}}};
        QVERIFY(ReceiptService::generateBonusClaimSlip(sold(), bonus, nullptr).isEmpty());
        QVERIFY(bonusSlip(sold(), {}).isEmpty());
        QVERIFY(ReceiptService::generateParkirReceipt(sold(), {{"name", "P"}}, nullptr).isEmpty());
        QVERIFY(log.lines().isEmpty());
    }
};

// The class with Q_OBJECT lives in a .cpp file, so the generated moc code has to be included below
// it.
QTEST_MAIN(TestSlips)
#include "tst_slips.moc"
