/*
 * Checks that a sale handed to the writer ends up on disk as JSON, in the order the work was asked
 * for, with the outcome told by writeFinished. Each test makes its own temporary folder and
 * writer, queues work with save() and remove(), and calls flush() before it looks at the file or
 * the spy; the last test leaves that to the destructor. readSale() parses the file back, so the
 * checks see what was stored and not what the writer holds in memory.
 */
#include "services/cashier/pendingsalewriter.h"

#include <QtTest>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>

using Tillora::Services::Cashier::PendingSaleWriter;

namespace {

// Two calls with the same arguments give equal sales, time included, which the test of unchanged
// sales builds on. With lines = 2 the barcodes are B0 and B1; with 0 the item list is empty.
PendingSaleWriter::Sale saleOf(int lines, const QString &reference = QStringLiteral("POS-01-000001"))
{
    QVariantList items;
    for (int i = 0; i < lines; ++i)
        items.append(QVariantMap{{"barcode", QStringLiteral("B%1").arg(i)}, {"qty", 1.0}, {"price", 1000.0}});
    // The last two members start empty; tests that need a held sale or cart lines set them by name
    // afterwards.
    return PendingSaleWriter::Sale{7, QStringLiteral("Budi"), items, reference, QStringLiteral("2024-03-01T10:15:00"), {}, {}};
}

QJsonObject readSale(const QString &path)
{
    QFile file(path);
    // A file that can't be opened gives an empty object, and so does text that is not JSON.
    // Callers then fail on a value or a size instead of crashing.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

class TestPendingSaleWriter : public QObject
{
    Q_OBJECT
private slots:
    void writesTheSaleAsTheFileFormat()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pending_transaction_tab_1.json"));
        PendingSaleWriter writer;
        QSignalSpy finished(&writer, &PendingSaleWriter::writeFinished);
        writer.save(path, saleOf(2));
        writer.flush();
        // No event loop runs here, so the count holds only because flush() returns after the job
        // is done and its signal has arrived.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(1).toBool(), true);
        const QJsonObject sale = readSale(path);
        // QJsonObject returns its keys sorted, so the expected list is alphabetical. The exact
        // match also proves that an empty held sale adds no held_sale key.
        QCOMPARE(sale.keys(), (QStringList{"created_at", "customer_id", "customer_name", "items", "pos_reference"}));
        QCOMPARE(sale.value("created_at").toString(), QStringLiteral("2024-03-01T10:15:00"));
        QCOMPARE(sale.value("customer_id").toInt(), 7);
        QCOMPARE(sale.value("customer_name").toString(), QStringLiteral("Budi"));
        QCOMPARE(sale.value("items").toArray().size(), 2);
        QCOMPARE(sale.value("pos_reference").toString(), QStringLiteral("POS-01-000001"));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        // The mask drops the file type bits and leaves the permissions: read and write for the
        // owner, nothing for group and others.
        QCOMPARE(info.st_mode & 0777, mode_t(0600));

        // A payment the terminal approved travels with the sale.
        PendingSaleWriter::Sale held = saleOf(2);
        held.heldSale = QJsonObject{{"approval_code", "A1B2C3"}};
        writer.save(path, held);
        writer.flush();
        QCOMPARE(readSale(path).value("held_sale").toObject().value("approval_code").toString(), QStringLiteral("A1B2C3"));
    }

    // Many sales asked in a row: the jobs run in order, and the file ends with the last one.
    // A sale handed over as the cart's lines is written as their exported maps.
    void cartLinesAreExportedByTheWriter()
    {
        using Tillora::Services::Cashier::CartService;
        QTemporaryDir dir;
        CartService cart;
        cart.setTaxConfig(1, 11, 0, true);
        cart.addItem(QVariantMap{{"barcode", "A"}, {"name", "Air"}, {"sell_price", 4000.0}, {"id", 7}}, 2);
        cart.addRewardItem(QVariantMap{{"barcode", "VOUCHER_X"}, {"name", "Voucher"}, {"price", -1000.0}, {"coupon_id", 3}});
        // Starts without items, so the lines in lines.json can come from the snapshot alone.
        PendingSaleWriter::Sale asLines = saleOf(0);
        asLines.cart = cart.snapshot();
        PendingSaleWriter::Sale asMaps = saleOf(0);
        asMaps.items = cart.getItems();
        cart.clear(); // the writer has its own copy

        PendingSaleWriter writer;
        writer.save(dir.filePath(QStringLiteral("lines.json")), std::move(asLines));
        writer.save(dir.filePath(QStringLiteral("maps.json")), std::move(asMaps));
        writer.flush();
        const QJsonArray written = readSale(dir.filePath(QStringLiteral("lines.json"))).value("items").toArray();
        // Guards the comparison below, which two empty arrays would also pass: one line for the
        // product, one for the reward.
        QCOMPARE(written.size(), 2);
        QCOMPARE(written, readSale(dir.filePath(QStringLiteral("maps.json"))).value("items").toArray());
        QCOMPARE(written.at(0).toObject().value("qty").toDouble(), 2.0);
    }

    void theLastSaleAskedStays()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sale.json"));
        PendingSaleWriter writer;
        // Each sale has a different number of lines, so none counts as unchanged. Only the final
        // content is checked, not how many writes it took.
        for (int lines = 1; lines <= 50; ++lines)
            writer.save(path, saleOf(lines));
        writer.flush();
        QCOMPARE(readSale(path).value("items").toArray().size(), 50);

        // A removal after a write, and a write after a removal, keep their order.
        writer.save(path, saleOf(3));
        // There is no flush between the two calls, so both are queued together. Run the other way
        // round, they would leave the file in place.
        writer.remove(path);
        writer.flush();
        QVERIFY(!QFile::exists(path));
        // The file is already gone here, so this also shows that removing an absent file does not
        // hold up the save behind it.
        writer.remove(path);
        writer.save(path, saleOf(4));
        writer.flush();
        QCOMPARE(readSale(path).value("items").toArray().size(), 4);
    }

    // The same sale again is not written (its time alone changed); a sale
    // whose file vanished is written again.
    void anUnchangedSaleIsNotWrittenAgain()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sale.json"));
        PendingSaleWriter writer;
        QSignalSpy finished(&writer, &PendingSaleWriter::writeFinished);
        writer.save(path, saleOf(2));
        writer.flush();
        QFile marker(path);
        // Overwrites the file behind the writer's back: if the second save wrote anything, the
        // marker text would be lost.
        QVERIFY(marker.open(QIODevice::WriteOnly | QIODevice::Truncate));
        marker.write("marker");
        marker.close();
        PendingSaleWriter::Sale later = saleOf(2);
        later.createdAt = QStringLiteral("2024-03-01T10:16:00");
        writer.save(path, later);
        writer.flush();
        // Still 1: a skipped save sends no writeFinished, so a caller can't count on one signal
        // for each save().
        QCOMPARE(finished.size(), 1);
        QVERIFY(marker.open(QIODevice::ReadOnly));
        QCOMPARE(marker.readAll(), QByteArray("marker"));
        marker.close();

        QVERIFY(QFile::remove(path));
        writer.save(path, later);
        writer.flush();
        QCOMPARE(finished.size(), 2);
        QCOMPARE(readSale(path).value("created_at").toString(), QStringLiteral("2024-03-01T10:16:00"));
    }

    // A write that fails is reported with its reason and tried again with the next save.
    void failuresAreReportedAndRetried()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sale.json"));
        QVERIFY(QDir().mkpath(path)); // a folder where the file belongs
        PendingSaleWriter writer;
        QSignalSpy finished(&writer, &PendingSaleWriter::writeFinished);
        // The job can't put a file where a folder stands. The signal then carries the path, false
        // and a reason that is not empty.
        writer.save(path, saleOf(1));
        writer.flush();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(0).toString(), path);
        QCOMPARE(finished.first().at(1).toBool(), false);
        QVERIFY(!finished.first().at(2).toString().isEmpty());

        QVERIFY(QDir(path).removeRecursively());
        writer.save(path, saleOf(1));
        writer.flush();
        QCOMPARE(finished.size(), 2);
        QCOMPARE(finished.last().at(1).toBool(), true);
        QCOMPARE(readSale(path).value("items").toArray().size(), 1);
    }

    // Closing the tab destroys the writer: what was asked is written first.
    void destructionFinishesTheWork()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sale.json"));
        {
            // The inner scope ends the writer's life before the file is read, while the temporary
            // folder still exists. No flush() is called, so the destructor has to finish the
            // queued save.
            PendingSaleWriter writer;
            writer.save(path, saleOf(5));
        }
        QCOMPARE(readSale(path).value("items").toArray().size(), 5);
    }
};

// Runs the tests under a QCoreApplication, without a GUI. The moc include below is needed because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPendingSaleWriter)
#include "tst_pendingsalewriter.moc"
