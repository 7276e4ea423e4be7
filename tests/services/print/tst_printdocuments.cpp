// The documents the print service lays out itself, printed through stand-in
// printers and read back: the test page, the cash movement slip, the member
// redeem slip, and the HTML document print into a PDF.
#include "config/configmanager.h"
#include "config/keys.h"
#include "config/settings.h"
#include "services/config/settingsservice.h"
#include "services/print/printservice.h"
#include "services/print/receipttemplate.h"
#include "support/escposdecoder.h"
#include "support/receiptchecks.h"
#include "support/logcapture.h"
#include "support/printstandins.h"
#include "support/pseudoterminal.h"
#include "support/testenvironment.h"
#include "utils/print/escpos.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

using namespace Tillora;
using Services::Config::SettingsService;
using Services::Print::PrintService;
using Services::Print::ReceiptTemplate;
using Test::Align;
using Test::DecodedReceipt;
using Test::EscPosDecoder;
using Test::EscPosEvent;
using Test::LogCapture;
using Test::PrintStandIns;
using Test::PseudoTerminal;
using Utils::Print::EscPos;

namespace {

const QString Queue = QStringLiteral("Kasir-Struk");

// "now" printed in the given form, no more than two minutes from now.
void checkNow(const QString &text, const QString &format)
{
    // A text that doesn't fit the format gives an invalid date, so the layout is checked before
    // the time. The text carries no zone and is read as local time, like currentDateTime(). A
    // failed check returns from this helper alone: the calling test is marked failed but runs on.
    const QDateTime at = QDateTime::fromString(text, format);
    QVERIFY2(at.isValid(), qPrintable(text));
    QVERIFY2(qAbs(at.secsTo(QDateTime::currentDateTime())) < 120, qPrintable(text));
}

// Turns expected printer commands written as hex digits into bytes, so a test can hold a fixed
// sequence against the output without building it with the EscPos code under test.
QByteArray hex(const char *h) { return QByteArray::fromHex(h); }

} // namespace

// Qt Test runs each private slot as a test, once per row of the matching _data slot. init() comes
// before each run, so a printer name or template stored by one row is gone in the next.
class TestPrintDocuments : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Test::useApplicationIdentity(); }
    void init() { Test::resetSettings(); }
    // The PDF target is set through a static function and so outlives any single PrintService. Qt
    // Test calls cleanup() after a failed test too, so the path of one document test can't leak
    // into the next test.
    void cleanup() { PrintService::setDocumentPdfOutputForTesting(QString()); }

    // --- Test page ----------------------------------------------------------

    void testPageWithoutSettings()
    {
        PseudoTerminal device;
        QVERIFY(device.isOpen());
        const QString printer = QStringLiteral("Serial: ") + device.slavePath();
        PrintService service;
        QSignalSpy progress(&service, &PrintService::printProgress);
        QSignalSpy completed(&service, &PrintService::printCompleted);
        // With no settings service the page has to come from built-in defaults, which the texts
        // below pin down: 48 characters per line, '=' for the main rules, a feed of five lines and
        // a cut.
        service.testPrint(printer, nullptr);
        // value() returns an empty default when the index is out of range, so a missing signal
        // shows up as a failed comparison and not as an out-of-range access.
        QCOMPARE(progress.value(0).value(0).toString(), QStringLiteral("Preparing test print..."));
        QCOMPARE(completed.count(), 1);
        // The bytes arrive through the terminal after testPrint() has returned, so the test waits
        // for the tail of the job, the line feed command and the cut. Reading earlier could decode
        // half a page.
        QTRY_VERIFY(device.received().endsWith(hex("1b64051d5600")));
        const QByteArray bytes = device.received();
        const DecodedReceipt r = Test::decodeClean(bytes);
        const QStringList texts = r.texts();
        QCOMPARE(texts.mid(0, 6), (QStringList{"CV. Delvantra", "Venmira Satu", QString(48, '='), "TEST PRINT",
                                               QString(48, '='), "Printer: " + printer}));
        checkNow(texts.at(6).mid(6), "yyyy-MM-dd hh:mm:ss");
        QVERIFY(texts.at(6).startsWith("Date: "));
        // The five empty strings at the end are the five lines fed before the cut. They decode as
        // blank lines, so another feed count would change this list.
        QCOMPARE(texts.mid(7),
                 (QStringList{"Paper Width: 80mm (48 chars)", QString(48, '-'), "", "This is a test print.",
                              "If you can read this, your", "printer is working correctly.", "", QString(48, '='),
                              "", "", "", "", ""}));
        QVERIFY(r.lines.at(0).style.doubleHeight() && r.lines.at(0).style.doubleWidth());
        QVERIFY(!r.lines.at(1).style.doubleHeight());
        QCOMPARE(r.lines.at(3).align, Align::Center);
        QCOMPARE(r.lines.at(5).align, Align::Left);
        QVERIFY(bytes.startsWith(EscPos::init()));
    }

    void testPageRules_data()
    {
        QTest::addColumn<QString>("separatorChar");
        QTest::addColumn<bool>("autoCut");
        QTest::addColumn<QChar>("main");
        // The stored separator changes the three main rules and leaves the thin '-' rule alone,
        // which the test looks for in every row.
        QTest::newRow("stored '*' draws the main rules") << "*" << true << QChar('*');
        QTest::newRow("empty separator falls back to '='") << "" << true << QChar('=');
        QTest::newRow("auto-cut off: no cut") << "=" << false << QChar('=');
    }
    void testPageRules()
    {
        QFETCH(QString, separatorChar);
        QFETCH(bool, autoCut);
        QFETCH(QChar, main);
        // Starts from the default template and changes two fields, so the JSON stored below is
        // complete and the service reads it back through its own settings path. The feed of 3
        // differs from the 5 seen without settings, which proves that the stored value is used.
        ReceiptTemplate t = ReceiptTemplate::getDefault();
        t.separatorChar = separatorChar;
        t.lineFeedBeforeCut = 3;
        Test::storeSetting(Config::Keys::SETTINGS_RECEIPT_TEMPLATE, QJsonDocument(t.toJson()).toJson(QJsonDocument::Compact));
        Test::storeSetting(Config::Keys::SETTINGS_ESCPOS_AUTO_CUT, autoCut);
        Test::storeSetting(Config::Keys::SETTINGS_ESCPOS_CHARS_PER_LINE, 42);
        Test::storeSetting("application/company_name", "PT Sumber Rejeki");

        PrintStandIns cups;
        cups.queues = {Queue};
        cups.setLp();
        PrintService service;
        SettingsService settings(Config::ConfigManager::instance());
        service.testPrint(Queue, &settings);
        QCOMPARE(cups.lpJobs().size(), 1);
        const QByteArray bytes = cups.lpJobs().first().data;
        const DecodedReceipt r = Test::decodeClean(bytes, 42);
        QCOMPARE(r.texts().first(), QStringLiteral("PT Sumber Rejeki"));
        // The title stands at index 3, between the rules at 2 and 4. A third main rule closes the
        // page and is followed by three blank lines, one for each line of lineFeedBeforeCut.
        QCOMPARE(r.texts().at(2), QString(42, main));
        QCOMPARE(r.texts().at(4), QString(42, main));
        QCOMPARE(r.texts().mid(r.texts().size() - 4), (QStringList{QString(42, main), "", "", ""}));
        QVERIFY(r.texts().contains(QString(42, '-')));
        QVERIFY(r.texts().contains("Paper Width: 80mm (42 chars)"));
        // With auto-cut on, the job ends in the feed command 1b6403 followed by the cut 1d5600.
        // With it off, the feed is still sent and becomes the last thing in the job. Checking both
        // endings rules out a cut that is merely moved.
        QCOMPARE(bytes.endsWith(hex("1b64031d5600")), autoCut);
        QCOMPARE(bytes.endsWith(hex("1b6403")), !autoCut);
    }

    // --- Cash movement slip -------------------------------------------------

    void cashSlipAmount_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        // Amounts are rounded to whole rupiah before the dots are placed: 999.6 becomes 1000 and
        // then 1.000. Placing the dots first would miss the new thousand. The minus sign goes
        // between "Rp " and the digits.
        QTest::newRow("-999.6 with a minus sign") << -999.6 << "Jumlah: Rp -1.000";
        QTest::newRow("999.6 rounds up") << 999.6 << "Jumlah: Rp 1.000";
        QTest::newRow("999 stays") << 999.0 << "Jumlah: Rp 999";
        QTest::newRow("one and a half million") << 1500000.0 << "Jumlah: Rp 1.500.000";
    }
    void cashSlipAmount()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        Test::storeSetting(Config::Keys::SETTINGS_PRINTER_NAME, Queue);
        PrintStandIns cups;
        cups.queues = {Queue};
        cups.setLp();
        PrintService service;
        QSignalSpy completed(&service, &PrintService::printCompleted);
        service.printCashMovementReceipt("CM-0007", "out", amount, "Beli galon", "Kas Keluar");
        const auto jobs = cups.lpJobs();
        // One call prints two copies. They must be the same byte for byte, time stamp included,
        // and each copy reports its own completion.
        QCOMPARE(jobs.size(), 2);
        QCOMPARE(jobs.at(0).data, jobs.at(1).data);
        QCOMPARE(completed.count(), 2);
        const QByteArray bytes = jobs.first().data;
        const DecodedReceipt r = Test::decodeClean(bytes);
        const QStringList texts = r.texts();
        QCOMPARE(texts.mid(0, 3), (QStringList{"Kas Keluar", QString(48, '='), "No: CM-0007"}));
        QVERIFY(texts.at(3).startsWith("Waktu: "));
        checkNow(texts.at(3).mid(7), "dd/MM/yyyy hh:mm:ss");
        QCOMPARE(texts.mid(4),
                 (QStringList{"", text, "", "Keterangan: Beli galon", "", QString(48, '-'), "Terima kasih", "", ""}));
        // The amount at double size, then back to normal.
        const QByteArray amountBytes = text.toUtf8();
        // Searches backwards from the amount for the double-size command and wants it after
        // "Waktu", so the time line itself stays small. The return to normal must start one byte
        // past the amount, right after its line feed. A missing command gives -1 and fails either
        // check.
        const int at = int(bytes.indexOf(amountBytes));
        QVERIFY(bytes.lastIndexOf(hex("1d2111"), at) > bytes.indexOf("Waktu"));
        QVERIFY(bytes.indexOf(EscPos::textNormal(), at) == at + amountBytes.size() + 1);
        QVERIFY(r.lines.at(5).style.doubleHeight() && r.lines.at(5).style.doubleWidth());
        // The first of the three line feeds ends "Terima kasih"; the other two are the blank lines
        // at the end of the list above.
        QVERIFY(bytes.endsWith(hex("0a0a0a1d5600")));
    }

    void cashSlipWithoutPrinter()
    {
        PrintStandIns cups;
        cups.queues = {Queue};
        cups.setLp();
        PrintService service;
        // The queue exists and lp would accept the job, so the missing printer name is the sole
        // reason to fail. It is noticed once for the whole slip, not per copy: one signal and one
        // log line, though two copies were due.
        QSignalSpy failed(&service, &PrintService::printFailed);
        LogCapture log;
        service.printCashMovementReceipt("CM-1", "in", 50000, "Modal", "Kas Masuk");
        QVERIFY(cups.lpJobs().isEmpty());
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("Receipt printer not configured"));
        QCOMPARE(log.count("No receipt printer configured for cash movement receipt"), 1);
    }

    // The second copy goes out even when the first one failed.
    void cashSlipSecondCopyAfterFailure()
    {
        Test::storeSetting(Config::Keys::SETTINGS_PRINTER_NAME, Queue);
        PrintStandIns cups;
        cups.queues = {Queue};
        cups.setLp(1, "printer on fire");
        PrintService service;
        QSignalSpy failed(&service, &PrintService::printFailed);
        service.printCashMovementReceipt("CM-2", "in", 1000, "x", "Kas Masuk");
        QCOMPARE(cups.lpJobs().size(), 2);
        QCOMPARE(failed.count(), 2);
    }

    // --- Member redeem slip -------------------------------------------------

    void redeemSlip_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("withBarcode");
        // The braces matter: in ESC/POS CODE128 data a '{' introduces a code set selection, so a
        // literal one has to be escaped. The test compares the decoded content with the plain
        // code, which fails if the escaping is missing or shows in the result.
        QTest::newRow("shopping voucher with its code as a barcode")
            << "VOUCHER BELANJA"
            << QStringList{"Member : Budi Santoso", "Nilai  : Rp 25.000", "Kode   : VB-2024-{A7}",
                           "Sisa point: 1.250"}
            << "VB-2024-{A7}" << true;
        QTest::newRow("gift") << "HADIAH MEMBER"
                              << QStringList{"Member : Budi Santoso", "No     : RD-0009", "Hadiah : Payung x1",
                                             "Point  : -500", "Sisa point: 750"}
                              << "" << false;
        QTest::newRow("lottery, one line per coupon")
            << "KUPON UNDIAN"
            << QStringList{"Member : Budi Santoso", "Undian : Undian Lebaran", "Nomor undian:", "  LB-0001",
                           "  LB-0002", "Point  : -200", "Sisa point: 50"}
            << "" << false;
        QTest::newRow("no lines") << "VOUCHER BELANJA" << QStringList{} << "" << false;
        // The ESC/POS barcode command for CODE128 gives its data length in one byte, 255 at most,
        // so 260 characters can't be sent. The text line with the code must still be printed.
        QTest::newRow("code too long for a barcode: the slip without it")
            << "VOUCHER BELANJA" << QStringList{"Kode   : " + QString(260, 'K')} << QString(260, 'K') << false;
    }
    void redeemSlip()
    {
        QFETCH(QString, title);
        QFETCH(QStringList, lines);
        QFETCH(QString, code);
        QFETCH(bool, withBarcode);
        Test::storeSetting(Config::Keys::SETTINGS_PRINTER_NAME, Queue);
        PrintStandIns cups;
        cups.queues = {Queue};
        cups.setLp();
        PrintService service;
        service.printMemberRedeemSlip(title, lines, code);
        QCOMPARE(cups.lpJobs().size(), 1);
        const QByteArray bytes = cups.lpJobs().first().data;
        // The long code makes a text line of 9 + 260 = 269 characters, which can't pass for a
        // 48-column line, so that row is decoded with width 0 instead of 48.
        const DecodedReceipt r = Test::decodeClean(bytes, code.size() > 48 ? 0 : 48);
        const QStringList texts = r.texts();
        const QStringList head = QStringList{title, QString(48, '=')} + lines + QStringList{""};
        QCOMPARE(texts.mid(0, head.size()), head);
        // The barcode takes one entry of its own in the decoded lines. For the voucher the head is
        // title, rule, four lines and a blank, 7 entries, so the thin rule is at index 8. Without
        // a barcode it follows the head directly.
        const int rest = int(head.size()) + (withBarcode ? 1 : 0);
        QCOMPARE(texts.at(rest), QString(48, '-'));
        checkNow(texts.at(rest + 1), "dd/MM/yyyy hh:mm:ss");
        QVERIFY(bytes.endsWith(EscPos::feedLines(3) + EscPos::cutFullWithFeed(80)));
        QVERIFY(r.lines.at(0).style.doubleWidth());
        const auto barcodes = r.barcodes();
        QCOMPARE(barcodes.size(), withBarcode ? 1 : 0);
        if (withBarcode) {
            QCOMPARE(barcodes.first().symbology, QStringLiteral("CODE128"));
            QCOMPARE(barcodes.first().content, code);
            QCOMPARE(barcodes.first().height, 60);
            QCOMPARE(barcodes.first().moduleWidth, 2);
            QCOMPARE(barcodes.first().hri, 2);
        } else {
            QVERIFY(!bytes.contains(hex("1d68"))); // no barcode settings either
            QVERIFY(!bytes.contains(hex("1d6b")));
        }
        // Chosen by the start of the row's name, so renaming that row would silently drop the
        // picture. Unless the environment variable names a file to keep, the image lands in a
        // temporary folder that is removed at the end of this block.
        if (QByteArray(QTest::currentDataTag()).startsWith("shopping")) {
            QTemporaryDir dir;
            const QString env = qEnvironmentVariable("TILLORA_RECEIPT_PNG");
            QVERIFY(EscPosDecoder::savePng(r, 48, env.isEmpty() ? dir.filePath("redeem.png") : env));
        }
    }

    void redeemSlipWithoutPrinter()
    {
        PrintStandIns cups;
        cups.queues = {Queue};
        cups.setLp();
        PrintService service;
        QSignalSpy failed(&service, &PrintService::printFailed);
        LogCapture log;
        service.printMemberRedeemSlip("HADIAH MEMBER", {"Member : A"}, QString());
        QVERIFY(cups.lpJobs().isEmpty());
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("Receipt printer not configured"));
        // Unlike the cash movement slip, this one reports a missing printer through the signal
        // alone and writes nothing to the log.
        QVERIFY(log.lines().isEmpty());
    }

    // --- Document print -----------------------------------------------------

    void documentIntoPdf()
    {
        QTemporaryDir dir;
        const QString env = qEnvironmentVariable("TILLORA_DOCUMENT_PDF");
        const QString pdf = env.isEmpty() ? dir.filePath("document.pdf") : env;
        PrintService::setDocumentPdfOutputForTesting(pdf);
        PrintService service;
        QSignalSpy completed(&service, &PrintService::printCompleted);
        QSignalSpy failed(&service, &PrintService::printFailed);
        service.printReceiptStandard("Kasir", "<h2 align=center>Toko Venmira</h2><p>Kopi Susu 2 x 4.500</p>"
                                              "<p><b>Total Rp 9.000</b></p>");
        QCOMPARE(failed.count(), 0);
        QCOMPARE(completed.count(), 1);
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The page size is read as plain text from the file. 80 mm / 25.4 * 72 gives 226.77
        // points, and the rounded 227 is accepted as well. The height isn't compared.
        const QByteArray content = file.readAll();
        QVERIFY(content.startsWith("%PDF"));
        // 80 x 297 mm in points.
        QVERIFY2(content.contains("/MediaBox [0 0 226.77") || content.contains("/MediaBox [0 0 227"),
                 content.left(2000).constData());
    }

    void documentFailure()
    {
        // The folder doesn't exist, so the PDF can't be created. The job must then end in one
        // failure signal and no completion.
        PrintService::setDocumentPdfOutputForTesting(QStringLiteral("/nonexistent-dir/x/document.pdf"));
        PrintService service;
        QSignalSpy completed(&service, &PrintService::printCompleted);
        QSignalSpy failed(&service, &PrintService::printFailed);
        service.printReceiptStandard("Kasir", "<p>x</p>");
        QCOMPARE(completed.count(), 0);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("Failed to send data to printer"));
    }
};

// Starts the tests with a full application object rather than the guiless one, because laying out
// HTML and drawing the receipt picture need Qt's fonts and painting.
QTEST_MAIN(TestPrintDocuments)
#include "tst_printdocuments.moc"
