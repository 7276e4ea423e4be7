/*
 * Checks how the last completed sale of each tab is kept as a JSON file, so that its receipt can
 * be printed again after a restart. Sales are written through the class and read back, or placed
 * as raw bytes when a test needs damaged content or a fixed completion time. Each test works in a
 * temporary folder of its own, so the tests do not depend on one another. The class finds its
 * files by name in that folder, and pathFor supplies those names throughout.
 */
#include "services/cashier/lastsalefiles.h"

#include "utils/money.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace Tillora::Services::Cashier;

namespace {

// A full number, unlike the masked one in aSale(), so finding it in a file means that the masking
// was missed.
const QString kCard = QStringLiteral("4111111111111111");

// The numbers are doubles, the number type of JSON, so the maps can be compared whole after a
// round trip through a file. The card number is already masked, which means writing must leave it
// as it is.
SalePayment::LastSale aSale()
{
    SalePayment::LastSale sale;
    sale.sold = {{"id", 901.0}, {"number", "POS-01-000042"}, {"created_at", "2026-12-18T10:00:00"}};
    sale.payment = {{"payment_type", 2.0},
                    {"payment_method_id", 7.0},
                    {"card_number", "4111********1111"},
                    {"total", 25000.0},
                    {"payment_lines", QVariantList{QVariantMap{{"payment_method_id", 7.0}, {"rrn", "RRN1"}}}}};
    sale.customer = {{"id", 42.0}, {"name", "Budi"}, {"points_earned", 12.5}};
    sale.bonusItems = {QVariantMap{{"name", "Gula 1kg"}, {"qty", 1.0}, {"price", 16000.0}}};
    return sale;
}

// Goes around the class's own write, which would produce only well-formed files and choose the
// completion time itself.
void writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Builds the content of a stored file. An empty completedAt leaves the key out altogether, and the
// note stands for a key that the class does not read but has to preserve.
QByteArray keptJson(const QString &number, const QString &completedAt, bool printPending = false)
{
    QJsonObject object{{"sold", QJsonObject{{"number", number}}},
                       {"payment", QJsonObject{{"total", 1000}}},
                       {"print_pending", printPending},
                       {"note", "kept by an older version"}};
    if (!completedAt.isEmpty())
        object.insert("completed_at", completedAt);
    return QJsonDocument(object).toJson();
}

} // namespace

class TestLastSaleFiles : public QObject
{
    Q_OBJECT

private slots:
    // Tab ids from 0 up get a numbered file; -1 means that there is no tab and gives the name
    // without a suffix.
    void fileNamePerTab_data()
    {
        QTest::addColumn<int>("tabId");
        QTest::addColumn<QString>("name");
        QTest::newRow("first tab") << 0 << "last_sale_tab_0.json";
        QTest::newRow("second tab") << 1 << "last_sale_tab_1.json";
        QTest::newRow("no tab id") << -1 << "last_sale.json";
    }
    void fileNamePerTab()
    {
        QFETCH(int, tabId);
        QFETCH(QString, name);
        QTemporaryDir dir;
        // Neither of these two levels exists yet, so the check at the end shows that asking for a
        // path creates the folders.
        const QString folder = dir.filePath("profile/nested");
        const QString path = LastSaleFiles(folder).pathFor(tabId);
        QCOMPARE(path, QDir(folder).absoluteFilePath(name));
        QVERIFY(QDir(folder).exists()); // the folder is made for the write
    }

    // The sale comes back as it was kept, marked as printing or not, owner-only on disk.
    void writtenAndReadBack()
    {
        QTemporaryDir dir;
        const LastSaleFiles files(dir.path());
        // The last argument is the print mark, which must come back as printPending.
        QVERIFY(files.write(1, aSale(), true));

        const QList<LastSaleFiles::Kept> all = files.readAll();
        QCOMPARE(all.size(), 1);
        const LastSaleFiles::Kept &kept = all.first();
        QCOMPARE(kept.path, files.pathFor(1));
        QCOMPARE(kept.sale.sold, aSale().sold);
        QCOMPARE(kept.sale.payment, aSale().payment);
        QCOMPARE(kept.sale.customer, aSale().customer);
        QCOMPARE(kept.sale.bonusItems, aSale().bonusItems);
        QVERIFY(kept.printPending);
        // The sale passed in has no completion time, so it is added by the write.
        QVERIFY(!kept.completedAt.isEmpty());
        // The mask picks out three permission bits for users other than the owner, and none of
        // them may be set.
        QCOMPARE(QFile(kept.path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());

        QVERIFY(files.write(1, aSale(), false)); // printed: the same file, no longer pending
        // Writing to the same tab replaces its file, so the count stays at one.
        QCOMPARE(files.readAll().size(), 1);
        QVERIFY(!files.readAll().first().printPending);
    }

    // A copy prints no more than the masked number: the full number and the terminal's frames never reach the disk.
    void noCardSecretsOnDisk_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("key");
        QTest::newRow("card number of the payment") << "payment" << "card_number";
        QTest::newRow("card number of a payment line") << "line" << "card_number";
        QTest::newRow("raw request of a payment line") << "line" << "edc_raw_request";
        QTest::newRow("wire response of a payment line") << "line" << "edc_wire_response";
        QTest::newRow("acknowledgement of the terminal") << "line" << "edc_ack_from_edc";
        QTest::newRow("card number in the sale map") << "sold" << "card_number";
    }
    // The same digits are placed under the terminal keys as well, so a single search of the file's
    // bytes covers each row.
    void noCardSecretsOnDisk()
    {
        QFETCH(QString, where);
        QFETCH(QString, key);
        SalePayment::LastSale sale = aSale();
        if (where == "payment") {
            sale.payment.insert(key, kCard);
        } else if (where == "sold") {
            sale.sold.insert(key, kCard);
        } else {
            // Lists and maps in a QVariant are handed out as copies. The changed line has to be
            // put back into the payment, or the sale would stay as it was.
            QVariantMap line = sale.payment.value("payment_lines").toList().first().toMap();
            line.insert(key, kCard);
            sale.payment.insert("payment_lines", QVariantList{line});
        }

        QTemporaryDir dir;
        const LastSaleFiles files(dir.path());
        QVERIFY(files.write(0, sale, false));
        QFile file(files.pathFor(0));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY2(!bytes.contains(kCard.toLatin1()), bytes.constData());
        QVERIFY(bytes.contains("RRN1")); // what a receipt prints stays
        // A card number is kept in masked form, while for the terminal's raw data it is enough
        // that the digits are gone.
        if (key == QLatin1String("card_number"))
            QVERIFY(bytes.contains(Tillora::Utils::Money::maskCardNumber(kCard).toLatin1()));
    }

    // Files that hold no sale are passed over; the good one beside them is still read.
    void filesWithoutASaleSkipped_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("torn JSON") << QByteArray(R"({"sold": {"number": "POS-9")");
        QTest::newRow("a list") << QByteArray(R"([{"sold": {"number": "POS-9"}}])");
        // The date lies far ahead, so if this file were accepted by mistake it would win in
        // newest() and the test would notice.
        QTest::newRow("no sale") << QByteArray(R"({"payment": {"total": 5}, "completed_at": "2099-01-01"})");
        QTest::newRow("an empty sale") << QByteArray(R"({"sold": {}, "completed_at": "2099-01-01"})");
        QTest::newRow("empty file") << QByteArray();
    }
    void filesWithoutASaleSkipped()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const LastSaleFiles files(dir.path());
        // The bad file sits at tab 0 and the good one at tab 1, so reading has to carry on past
        // the first.
        writeRaw(files.pathFor(0), bytes);
        writeRaw(files.pathFor(1), keptJson("POS-01-000007", "2026-12-18T09:00:00.000", true));

        const QList<LastSaleFiles::Kept> all = files.readAll();
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().sale.sold.value("number"), QVariant("POS-01-000007"));
        QCOMPARE(all.first().path, files.pathFor(1));
        QCOMPARE(files.newest()->path, files.pathFor(1));
    }

    // Ctrl+P after a restart reprints the sale completed last, whichever tab made it.
    void newestOfAnyTab()
    {
        QTemporaryDir dir;
        const LastSaleFiles files(dir.path());
        // An empty folder gives an empty optional and not a blank sale.
        QVERIFY(!files.newest());
        writeRaw(files.pathFor(0), keptJson("POS-A", "2026-12-18T09:00:00.000"));
        // POS-B and POS-C share the same second, so the milliseconds decide: .250 is later than
        // .100. POS-D is written last of all but has no completion time, which shows that the
        // order of writing plays no part.
        writeRaw(files.pathFor(1), keptJson("POS-B", "2026-12-18T09:30:00.250"));
        writeRaw(files.pathFor(-1), keptJson("POS-C", "2026-12-18T09:30:00.100"));
        writeRaw(files.pathFor(2), keptJson("POS-D", QString())); // no time: never the newest

        const std::optional<LastSaleFiles::Kept> newest = files.newest();
        QVERIFY(newest);
        QCOMPARE(newest->sale.sold.value("number"), QVariant("POS-B"));
        // Without a time a sale cannot be the newest, but it is still read with the others.
        QCOMPARE(files.readAll().size(), 4);
    }

    // A receipt is offered once: the mark goes, the rest of the file (also keys this version does not know) stays.
    void printPendingClearedOnce()
    {
        QTemporaryDir dir;
        const LastSaleFiles files(dir.path());
        const QString path = files.pathFor(0);
        writeRaw(path, keptJson("POS-A", "2026-12-18T09:00:00.000", true));
        QVERIFY(files.readAll().first().printPending);

        QVERIFY(files.clearPrintPending(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Parsed objects are compared instead of bytes, so layout may change while each key and
        // value must match, including the note.
        const QJsonObject after = QJsonDocument::fromJson(file.readAll()).object();
        QJsonObject expected = QJsonDocument::fromJson(keptJson("POS-A", "2026-12-18T09:00:00.000", true)).object();
        expected.insert("print_pending", false);
        QCOMPARE(after, expected);
        QVERIFY(!files.clearPrintPending(files.pathFor(5))); // no such file: nothing written
        QVERIFY(!QFile::exists(files.pathFor(5)));
    }

    // Forgetting the last sales removes those files only: the pending sales stay.
    void removeAllTakesOnlyLastSales()
    {
        QTemporaryDir dir;
        const LastSaleFiles files(dir.path());
        // Creates two numbered files and the one without a tab, so that both forms of the name
        // have to be removed.
        for (int tab : {0, 1, -1})
            writeRaw(files.pathFor(tab), keptJson("POS-A", "2026-12-18T09:00:00.000"));
        // These names share the folder or even the beginning of a last-sale name. The .bak file
        // shows that the whole name has to match and not just its start.
        const QStringList others{"pending_transaction_tab_0.json", "pending_transaction.json", "last_sale_tab_0.json.bak"};
        for (const QString &name : others)
            writeRaw(dir.filePath(name), "{}");

        files.removeAll();
        QVERIFY(files.readAll().isEmpty());
        for (const QString &name : others)
            QVERIFY2(QFile::exists(dir.filePath(name)), qPrintable(name));
    }
};

QTEST_GUILESS_MAIN(TestLastSaleFiles)
#include "tst_lastsalefiles.moc"
