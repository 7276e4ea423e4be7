#include "config/configmanager.h"
#include "config/keys.h"
#include "config/settings.h"
#include "services/config/settingsservice.h"
#include "services/print/printservice.h"
#include "support/escposdecoder.h"
#include "support/guistallprobe.h"
#include "support/logcapture.h"
#include "support/printstandins.h"
#include "support/pseudoterminal.h"
#include "support/scriptedusbbackend.h"
#include "support/serialportstandin.h"
#include "utils/logger.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include "support/testenvironment.h"
#include "utils/print/escpos.h"

#include <QElapsedTimer>
#include <QtTest>

#include <QFile>
#include <QSettings>

#include <memory>

using Tillora::Config::ConfigManager;
using Tillora::Services::Config::SettingsService;
using Tillora::Services::Print::PrintService;
using Tillora::Test::LogCapture;
using Tillora::Test::PrintStandIns;
using Tillora::Test::PseudoTerminal;
using Tillora::Test::ScriptedUsbBackend;
using Tillora::Test::SerialPortStandIn;
using Tillora::Utils::Print::EscPos;
namespace Keys = Tillora::Config::Keys;

namespace {

// Reads the printer name through a QSettings object of its own and not through ConfigManager. A
// missing key gives an empty string, which the polling rows use for "nothing stored".
QString storedOnDisk()
{
    QSettings onDisk(QStringLiteral("Corvan"), QStringLiteral("Tillora"));
    return onDisk.value(Keys::SETTINGS_PRINTER_NAME).toString();
}

// Writes through the ConfigManager that SettingsService is built on, so a value stored here is
// what a service with settings gets to see.
void store(const QString &key, const QVariant &value)
{
    ConfigManager::instance()->settings()->setValue(key, value);
}

// Lines of `width` bytes, the line feed included.
QByteArray lines(int count, int width = 10)
{
    // The letter changes from line to line and starts over after 26, so chunks sent in the wrong
    // order would not compare equal. With the default width, lines(2) is nine 'A's, a line feed,
    // nine 'B's and a line feed: 20 bytes.
    QByteArray data;
    for (int i = 0; i < count; ++i)
        data += QByteArray(width - 1, char('A' + i % 26)) + '\n';
    return data;
}

// Holds nothing that varies, such as a time, because tests call it once to print and again to
// compare with what the device received.
QByteArray receipt()
{
    return EscPos::init() + EscPos::alignCenter() + EscPos::textBold(true) + EscPos::text(QStringLiteral("TOKO MAJU\n"))
        + EscPos::textNormal() + EscPos::alignLeft() + EscPos::text(QStringLiteral("Kopi susu        12.500\n"))
        + EscPos::lineFeed(3) + EscPos::cutFullWithFeed(3);
}

// The signals of one print job, in the order they came.
struct JobSignals
{
    // All three signals write to one list, which keeps their order relative to each other;
    // separate spies would lose it. The lambdas hold the address of this object, so it must not be
    // copied or moved, and the service must not signal after it is gone. The tests declare it
    // after the service.
    explicit JobSignals(PrintService &service)
    {
        QObject::connect(&service, &PrintService::printProgress, &service,
                         [this](const QString &m) { order.append(QStringLiteral("progress: ") + m); });
        QObject::connect(&service, &PrintService::printCompleted, &service,
                         [this] { order.append(QStringLiteral("completed")); });
        QObject::connect(&service, &PrintService::printFailed, &service,
                         [this](const QString &e) { order.append(QStringLiteral("failed: ") + e); });
    }
    QStringList order;
};

// Tests compare the whole list, so a second completion or a failure after the completion would
// also be caught.
const QStringList kCompleted{QStringLiteral("progress: Sending to printer..."), QStringLiteral("completed")};
const QStringList kFailed{QStringLiteral("progress: Sending to printer..."),
                          QStringLiteral("failed: Failed to send data to printer")};

enum Lpstat { LpstatMissing, LpstatAnswers, LpstatFails };

// The printers around the program: queues and tools, the USB bus, the serial
// ports. Only the stand-in tools are on the search path.
struct PrinterBench
{
    // Without this a real lpstat on the machine running the tests could add its own queues and
    // upset the exact lists compared below.
    PrinterBench() { tools.hideSystemTools(); }
    PrintStandIns tools;
    ScriptedUsbBackend usb;
    SerialPortStandIn serial;
};

} // namespace

class TestPrintService : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Tillora::Test::useApplicationIdentity();
    }

    void init()
    {
        Tillora::Test::resetSettings();
    }

    // Runs once after the last test. Settings are reset between tests, but the ConfigManager
    // object itself is kept, since SettingsService objects are built on the one returned by
    // instance().
    void cleanupTestCase() { ConfigManager::destroy(); }

    void chunkByLines_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("linesPerChunk");
        QTest::addColumn<QList<int>>("sizes");
        // A chunk closes after every fourth line feed, giving 40 and 40 bytes with 20 left over. A
        // remainder of up to 32 bytes is added to the last chunk, so the sizes are 40 and 60. In
        // the next row 40 bytes remain, too many to join.
        QTest::newRow("10 lines of 10 by 4: the 20-byte tail joins") << lines(10) << 4 << QList<int>{40, 60};
        QTest::newRow("10 lines of 20 by 4: the 40-byte tail is a chunk") << lines(10, 20) << 4 << QList<int>{80, 80, 40};
        QTest::newRow("exactly 2N lines: no tail") << lines(8) << 4 << QList<int>{40, 40};
        QTest::newRow("no line feed at all") << QByteArray(500, 'x') << 4 << QList<int>{500};
        QTest::newRow("N = 0: one chunk") << lines(10) << 0 << QList<int>{100};
        QTest::newRow("N negative: one chunk") << lines(10) << -3 << QList<int>{100};
        // Empty data gives no chunks at all, not one empty chunk, even where N = 0 would otherwise
        // mean one piece.
        QTest::newRow("empty with N") << QByteArray() << 4 << QList<int>{};
        QTest::newRow("empty without N") << QByteArray() << 0 << QList<int>{};
        // Two chunks of 20 bytes are followed by 32 loose bytes, the largest remainder that still
        // joins: 20 + 32 = 52. The next row has one byte more and gets a third chunk.
        QTest::newRow("tail without final line feed, 32 bytes joins")
            << (lines(4) + QByteArray(32, 'z')) << 2 << QList<int>{20, 52};
        QTest::newRow("tail of 33 bytes stands alone") << (lines(4) + QByteArray(33, 'z')) << 2 << QList<int>{20, 20, 33};
        // Four lines are never reached, so no full chunk exists for the remainder to join, and the
        // 60 bytes form a chunk of their own.
        QTest::newRow("fewer lines than N, long") << lines(3, 20) << 4 << QList<int>{60};
        // The last chunk is a single line feed. It is far below 32 bytes but stays separate,
        // because it is a complete chunk of one line and not a remainder.
        QTest::newRow("N = 1: every line") << QByteArray("a\nb\n\n") << 1 << QList<int>{2, 2, 1};
    }
    void chunkByLines()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, linesPerChunk);
        QFETCH(QList<int>, sizes);
        const QList<QByteArray> chunks = PrintService::chunkByLines(data, linesPerChunk);
        QList<int> got;
        for (const QByteArray &chunk : chunks)
            got.append(int(chunk.size()));
        QCOMPARE(got, sizes);
        // The sizes alone wouldn't show swapped or changed bytes. Joined again, the chunks must
        // give exactly the input.
        QCOMPARE(chunks.join(), data);
    }

    void serialRoute_data()
    {
        QTest::addColumn<QString>("form"); // %1 is the device path
        QTest::newRow("no space after the colon") << "Serial:%1";
        QTest::newRow("spaces around the port") << "Serial:   %1  ";
        QTest::newRow("with the default mark") << "Serial: %1 (Default)";
    }
    void serialRoute()
    {
        QFETCH(QString, form);
        PseudoTerminal device;
        QVERIFY(device.isOpen());
        PrintService service;
        JobSignals job(service);
        LogCapture log;
        service.printReceiptRaw(form.arg(device.slavePath()), receipt());
        QCOMPARE(job.order, kCompleted);
        // The job counts as completed once it is written, but the reading end of the terminal may
        // lag behind, so the comparison is retried until the bytes are there.
        QTRY_COMPARE(device.received(), receipt());
        const auto decoded = Tillora::Test::EscPosDecoder::decode(device.received(), 48);
        QVERIFY2(decoded.problems.isEmpty(), qPrintable(decoded.problems.join('\n')));
        QCOMPARE(decoded.nonBlankTexts().first(), QStringLiteral("TOKO MAJU"));
    }

    // A device that stops taking bytes fails the job after the wait without
    // progress, instead of closing over queued bytes and reporting success.
    void serialRouteFailsWhenTheDeviceStopsReading()
    {
        PseudoTerminal device;
        // From here on the device takes no more bytes, so the terminal's buffers fill up and the
        // write stalls partway through.
        device.setReadRate(-1);
        PrintService service;
        JobSignals job(service);
        LogCapture log;
        const QByteArray data(256 * 1024, 'x'); // more than the terminal's buffers hold
        QElapsedTimer timer;
        timer.start();
        service.printReceiptRaw(QStringLiteral("Serial: ") + device.slavePath(), data);
        const qint64 took = timer.elapsed();
        device.setReadRate(0);
        QCOMPARE(job.order, kFailed);
        // No settings service is set, so the data goes as one piece, hence chunk 1/1. 256 * 1024
        // is the 262144 in the message. How much was written depends on the system's buffers, so
        // that number is captured and merely has to be smaller than the total.
        static const QRegularExpression line(
            QStringLiteral("Failed to write chunk 1/1 to serial port \\(wrote (\\d+) of 262144 bytes\\)"));
        const auto match = line.match(log.text());
        QVERIFY2(match.hasMatch(), qPrintable(log.text()));
        QVERIFY(match.captured(1).toLongLong() < 262144);
        // The lower bound proves that the 3 s without progress were waited out. The upper bound
        // shows that the job gives up instead of hanging.
        QVERIFY2(took >= 3000 && took < 30000, qPrintable(QString::number(took)));
    }

    // Nothing left to send means no waiting: a three-chunk job to a device
    // that keeps up takes the settle time, not a time-out per chunk.
    void serialRouteDoesNotWaitWithNothingPending()
    {
        // The mechanism is set because dot-matrix printers take their line count and delay from
        // other keys. With thermal these two values apply, and 30 lines by 10 make three chunks of
        // 100 bytes.
        store(Keys::SETTINGS_ESCPOS_MECHANISM, QStringLiteral("thermal"));
        store(Keys::SETTINGS_CHUNKED_PRINT_LINES, 10);
        store(Keys::SETTINGS_CHUNKED_PRINT_DELAY_MS, 0);
        SettingsService settings(ConfigManager::instance());
        PseudoTerminal device;
        PrintService service;
        service.setSettingsService(&settings);
        JobSignals job(service);
        const QByteArray data = lines(30);
        QElapsedTimer timer;
        timer.start();
        service.printReceiptRaw(QStringLiteral("Serial: ") + device.slavePath(), data);
        // Three chunks each waiting out the 3 s write wait would take 9 s; the
        // bound leaves a loaded machine room without hiding that.
        QVERIFY2(timer.elapsed() < 6000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(job.order, kCompleted);
        QTRY_COMPARE(device.received(), data);
    }

    void serialRouteFailsToOpen_data()
    {
        QTest::addColumn<bool>("regularFile");
        QTest::newRow("no such port") << false;
        QTest::newRow("a plain file is no port and stays untouched") << true;
    }
    void serialRouteFailsToOpen()
    {
        QFETCH(bool, regularFile);
        QTemporaryDir dir;
        const QString path = regularFile ? dir.filePath(QStringLiteral("settings.conf")) : QStringLiteral("/dev/tillora-no-such-port");
        if (regularFile) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep me\n");
        }
        PrintService service;
        JobSignals job(service);
        LogCapture log;
        service.printReceiptRaw(QStringLiteral("Serial: ") + path, receipt());
        QCOMPARE(job.order, kFailed);
        // The line is checked up to the colon, because the reason that follows comes from the
        // failed open and differs between the two rows.
        QVERIFY2(log.contains(QStringLiteral("ERROR: Failed to open serial port %1: ").arg(path)), qPrintable(log.text()));
        if (regularFile) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Opening the path as a port must neither truncate the file nor write the receipt into
            // it.
            QCOMPARE(file.readAll(), QByteArray("keep me\n"));
        }
    }

    // The pause between chunks is really there: the second chunk cannot
    // arrive before the pause after the first has passed.
    void serialRoutePausesBetweenChunks()
    {
        store(Keys::SETTINGS_ESCPOS_MECHANISM, QStringLiteral("thermal"));
        store(Keys::SETTINGS_CHUNKED_PRINT_LINES, 10);
        store(Keys::SETTINGS_CHUNKED_PRINT_DELAY_MS, 400);
        SettingsService settings(ConfigManager::instance());
        PseudoTerminal device;
        PrintService service;
        service.setSettingsService(&settings);
        JobSignals job(service);
        const QByteArray data = lines(20);
        // The start is taken from the device's own clock, since the arrival times it records are
        // compared with it below.
        const qint64 start = device.elapsedMs();
        service.printReceiptRaw(QStringLiteral("Serial: ") + device.slavePath(), data);
        // The sum is the 400 ms pause between the two chunks plus the 200 ms settle time after the
        // last one.
        QVERIFY(device.elapsedMs() - start >= 400 + 200);
        QCOMPARE(job.order, kCompleted);
        QTRY_COMPARE(device.received(), data);
        // Twenty lines of 10 bytes make two chunks of 100. Reads at the device needn't match the
        // chunks, so the bytes are added up: the arrival that takes the sum past 100 holds byte
        // 101, the first of the second chunk.
        qsizetype seen = 0;
        for (const auto &a : device.arrivals()) {
            seen += a.bytes.size();
            if (seen > 100) { // holds the first byte of the second chunk
                QVERIFY2(a.atMs - start >= 400, qPrintable(QString::number(a.atMs - start)));
                break;
            }
        }
    }

    void cupsRoute_data()
    {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<QString>("queue");
        QTest::newRow("queue name") << "Kasir_EPSON" << "Kasir_EPSON";
        QTest::newRow("with the default mark") << "Kasir_EPSON (Default)" << "Kasir_EPSON";
        // One trailing mark is removed, not all of them, so a queue whose real name ends in
        // "(Default)" can still be reached through its marked form.
        QTest::newRow("only one default mark goes") << "Odd (Default) (Default)" << "Odd (Default)";
        // The name has a semicolon, a space and a command substitution. It must reach lp as one
        // unchanged argument, which holds as long as lp is started directly with an argument list
        // and not through a shell.
        QTest::newRow("shell characters stay one argument") << "q;touch pwned $(id)" << "q;touch pwned $(id)";
    }
    void cupsRoute()
    {
        QFETCH(QString, printer);
        QFETCH(QString, queue);
        PrintStandIns cups;
        // The wanted queue is second in the list, so picking the first one instead of searching by
        // name would fail.
        cups.queues = {QStringLiteral("Other"), queue};
        cups.setLp();
        PrintService service;
        JobSignals job(service);
        LogCapture log;
        service.printReceiptRaw(printer, receipt());
        QCOMPARE(job.order, kCompleted);
        const auto jobs = cups.lpJobs();
        QCOMPARE(jobs.size(), 1);
        // "-o raw" tells CUPS to pass the bytes on without converting them, and the final "-"
        // makes lp read the job from standard input. Without raw, the printer commands could be
        // treated as a document to be formatted.
        QCOMPARE(jobs.first().arguments, QStringList({"-d", queue, "-o", "raw", "-"}));
        QCOMPARE(jobs.first().data, receipt());
        QVERIFY(log.contains(QStringLiteral("INFO: Successfully sent ESC/POS raw data to printer: ") + queue));
    }

    void cupsRouteFailures_data()
    {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<int>("lpExit"); // -1: no lp at all
        QTest::addColumn<QString>("lpError");
        QTest::addColumn<bool>("lpRuns");
        QTest::addColumn<QString>("logLine");
        // lp would succeed here with exit code 0, but it is never started: the name is first
        // looked up among the known queues and the job fails there.
        QTest::newRow("unknown queue") << "Dapur" << 0 << QString() << false << "ERROR: Printer not found: Dapur";
        QTest::newRow("queue names are case-sensitive") << "kasir_epson" << 0 << QString() << false
                                                        << "ERROR: Printer not found: kasir_epson";
        QTest::newRow("empty name") << "" << 0 << QString() << false << "ERROR: Printer not found: ";
        QTest::newRow("lower-case serial prefix is a queue name")
            << "serial: ttyUSB0" << 0 << QString() << false << "ERROR: Printer not found: serial: ttyUSB0";
        // Here the lookup succeeds and lp runs, so a job is recorded although it failed. The text
        // lp wrote as its error has to turn up in the log line.
        QTest::newRow("lp refuses") << "Kasir_EPSON" << 1 << "lp: The printer or class does not exist." << true
                                    << "ERROR: lp command failed for printer Kasir_EPSON: lp: The printer or class does not exist.";
        QTest::newRow("lp missing") << "Kasir_EPSON" << -1 << QString() << false
                                    << "ERROR: Failed to start lp command for printer: Kasir_EPSON";
    }
    void cupsRouteFailures()
    {
        QFETCH(QString, printer);
        QFETCH(int, lpExit);
        QFETCH(QString, lpError);
        QFETCH(bool, lpRuns);
        QFETCH(QString, logLine);
        PrintStandIns cups;
        cups.queues = {QStringLiteral("Kasir_EPSON")};
        // For -1 no lp is installed, and hiding the system's tools keeps a real one from being
        // found instead. The queue is still known, so the failure comes from starting lp and not
        // from the lookup.
        if (lpExit >= 0)
            cups.setLp(lpExit, lpError);
        cups.hideSystemTools();
        PrintService service;
        JobSignals job(service);
        LogCapture log;
        service.printReceiptRaw(printer, receipt());
        QCOMPARE(job.order, kFailed);
        QVERIFY2(log.contains(logLine), qPrintable(log.text()));
        QCOMPARE(cups.lpJobs().size(), lpRuns ? 1 : 0);
    }

    // Without chunking lp gets 5 s to finish; a chunked job may take minutes.
    void cupsRouteTimeOut()
    {
        PrintStandIns cups;
        cups.queues = {QStringLiteral("Kasir_EPSON")};
        // This lp needs 6 s, just over the 5 s limit. The same slow lp serves both halves of the
        // test, so the different results come from the chunking alone.
        cups.setLp(0, QString(), 6);
        {
            PrintService service;
            JobSignals job(service);
            LogCapture log;
            service.printReceiptRaw(QStringLiteral("Kasir_EPSON"), receipt());
            QCOMPARE(job.order, kFailed);
            QVERIFY(log.contains(QStringLiteral("ERROR: lp command timed out for printer: Kasir_EPSON")));
        }
        store(Keys::SETTINGS_ESCPOS_MECHANISM, QStringLiteral("thermal"));
        store(Keys::SETTINGS_CHUNKED_PRINT_LINES, 10);
        store(Keys::SETTINGS_CHUNKED_PRINT_DELAY_MS, 0);
        SettingsService settings(ConfigManager::instance());
        PrintService service;
        service.setSettingsService(&settings);
        JobSignals job(service);
        const QByteArray data = lines(25);
        service.printReceiptRaw(QStringLiteral("Kasir_EPSON"), data);
        QCOMPARE(job.order, kCompleted);
        // Looks at the last job, because the run that timed out may have left a record of its own
        // before this one.
        QCOMPARE(cups.lpJobs().last().data, data);
    }

    // Which chunking each printer kind gets, seen on the USB route where
    // every transfer, pause and time-out is visible.
    void chunkParameters_data()
    {
        // The job is always 60 lines of 10 bytes, 600 in all. "offered" lists the size of each USB
        // transfer, "pauses" the waits in milliseconds and "timeoutMs" the limit given to each
        // transfer. The final pause of 200 is the settle time after the last chunk and appears in
        // every row.
        QTest::addColumn<bool>("withSettings");
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QList<int>>("offered");
        QTest::addColumn<QList<int>>("pauses");
        QTest::addColumn<int>("timeoutMs");
        const QString mech = Keys::SETTINGS_ESCPOS_MECHANISM;
        // The stored mechanism has no effect here, since a service without settings doesn't chunk.
        // The job also keeps the 5000 ms limit of an unchunked one.
        QTest::newRow("no settings service: one piece, even for dot-matrix")
            << false << QVariantMap{{mech, "dotmatrix"}} << QList<int>{600} << QList<int>{200} << 5000;
        QTest::newRow("chunking off") << true << QVariantMap{{mech, "thermal"}, {Keys::SETTINGS_CHUNKED_PRINT_ENABLED, false}}
                                      << QList<int>{600} << QList<int>{200} << 5000;
        // The first 50 lines make 500 bytes. The remaining 100 are more than 32, so they become a
        // second transfer, with the 1000 ms pause between the two.
        QTest::newRow("thermal defaults: 50 lines, 1000 ms")
            << true << QVariantMap{{mech, "thermal"}} << QList<int>{500, 100} << QList<int>{1000, 200} << 5000;
        // 60 lines by 15 make four transfers of 150 bytes, with three pauses between them and the
        // settle time at the end.
        QTest::newRow("dot-matrix defaults: 15 lines, 2500 ms, 20 s")
            << true << QVariantMap{{mech, "dotmatrix"}} << QList<int>{150, 150, 150, 150} << QList<int>{2500, 2500, 2500, 200}
            << 20000;
        // With the mechanism on auto, the 33 characters per line mark the printer as dot-matrix,
        // so the dot-matrix keys and the 20 s limit apply. Thirty lines per chunk give 300 and
        // 300, and a delay of 0 leaves no pause between them.
        QTest::newRow("dot-matrix by its 33 characters")
            << true << QVariantMap{{mech, "auto"}, {Keys::SETTINGS_ESCPOS_CHARS_PER_LINE, 33}, {Keys::SETTINGS_CHUNKED_PRINT_DM_LINES, 30},
                                   {Keys::SETTINGS_CHUNKED_PRINT_DM_DELAY_MS, 0}}
            << QList<int>{300, 300} << QList<int>{200} << 20000;
        QTest::newRow("thermal, clamped to 200 lines")
            << true << QVariantMap{{mech, "thermal"}, {Keys::SETTINGS_CHUNKED_PRINT_LINES, 1000}, {Keys::SETTINGS_CHUNKED_PRINT_DELAY_MS, 10}}
            << QList<int>{600} << QList<int>{200} << 5000;
    }
    void chunkParameters()
    {
        QFETCH(bool, withSettings);
        QFETCH(QVariantMap, stored);
        QFETCH(QList<int>, offered);
        QFETCH(QList<int>, pauses);
        QFETCH(int, timeoutMs);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            store(it.key(), it.value());
        SettingsService settings(ConfigManager::instance());
        ScriptedUsbBackend usb;
        usb.devices = {ScriptedUsbBackend::printer(0x04B8, 0x0E15, "TM-U220")};
        PrintService service;
        // Setting the service is what turns chunking on. The first row leaves it out although a
        // mechanism is stored.
        if (withSettings)
            service.setSettingsService(&settings);
        JobSignals job(service);
        const QByteArray data = lines(60);
        service.printReceiptRaw(QStringLiteral("USB: TM-U220 (0x04b8:0x0e15) (Default)"), data);
        QCOMPARE(job.order, kCompleted);
        QCOMPARE(usb.devices[0].received, data);
        QCOMPARE(usb.devices[0].offered, offered);
        QCOMPARE(usb.pauses, pauses);
        for (const QString &call : usb.devices[0].calls.filter(QStringLiteral("bulk")))
            QVERIFY2(call.endsWith(QStringLiteral(" %1ms").arg(timeoutMs)), qPrintable(call));
    }

    void usbRouteFailureIsReported()
    {
        ScriptedUsbBackend usb;
        PrintService service;
        JobSignals job(service);
        LogCapture log;
        service.printReceiptRaw(QStringLiteral("USB: TM-T82 (0x04b8:0x0e28)"), EscPos::openDrawer(0));
        QCOMPARE(job.order, kFailed);
        QVERIFY(log.contains(QStringLiteral("USB printer not found or no write endpoint: VendorID=0x04b8, ProductID=0x0e28")));
    }

    // The drawer kick travels like any document.
    void drawerKickReachesThePrinter()
    {
        ScriptedUsbBackend usb;
        usb.devices = {ScriptedUsbBackend::printer(0x04B8, 0x0E28, "TM-T82")};
        PrintService service;
        JobSignals job(service);
        service.printReceiptRaw(QStringLiteral("USB: TM-T82 (0x04b8:0x0e28)"), EscPos::openDrawer(0));
        QCOMPARE(job.order, kCompleted);
        const auto decoded = Tillora::Test::EscPosDecoder::decode(usb.devices[0].received);
        QCOMPARE(decoded.eventsOf(Tillora::Test::EscPosEvent::Drawer).size(), 1);
        QCOMPARE(decoded.events.first().value, 0);
        // Opening the drawer must not print anything or move the paper by a line.
        QVERIFY(decoded.lines.isEmpty());
    }

    void availablePrinters_data()
    {
        QTest::addColumn<QStringList>("queues");
        QTest::addColumn<QString>("defaultQueue");
        QTest::addColumn<int>("lpstat"); // LpstatMissing, LpstatAnswers, LpstatFails
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("logLines");

        // The order is part of the contract: queues known to Qt, queues added by lpstat, USB
        // printers, then serial ports. Rows pick from this list by index, so all.mid(3) is the USB
        // printer and both serial ports.
        const QStringList all{"Kasir1",
                              "Dapur",
                              "Gudang",
                              "USB: TM-T82 (0x04b8:0x0e28)",
                              "Serial: ttyS0",
                              "Serial: ttyUSB1"};
        // Three queues are counted in the log, but the one with an empty name doesn't reach the
        // result. Together with Gudang, the USB printer and two of the three serial ports that
        // makes 2 + 1 + 1 + 2 = 6.
        QTest::newRow("every source; the listed default queue gets no mark")
            << QStringList{"Kasir1", "", "Dapur"} << "Kasir1" << int(LpstatAnswers) << all
            << QStringList{"DEBUG: Found 3 printer(s) via QPrinterInfo",
                           "DEBUG:   - Printer from lpstat: Gudang",
                           "DEBUG: Found 1 additional printer(s) via lpstat",
                           "DEBUG:   - USB Printer: USB: TM-T82 (0x04b8:0x0e28)",
                           "DEBUG: Found 3 serial port(s)",
                           "DEBUG:   - Serial port: ttyS0 - Unknown",
                           "DEBUG:   - Skipping serial port ttyUSB0 (VID 0x0403, not a printer vendor): FT232R USB UART",
                           "DEBUG:   - Serial port: ttyUSB1 - TM-T20 serial",
                           "DEBUG: Total printers found: 6"};
        QTest::newRow("default queue only lpstat knows: no mark")
            << QStringList{"Kasir1"} << "Gudang" << int(LpstatAnswers) << all.mid(0, 1) + all.mid(2) << QStringList{};
        // A default queue that no source lists would otherwise be missing, so it is added in
        // front. It counts towards the total: PDF, Kasir1, one USB printer and two serial ports
        // make 5.
        QTest::newRow("unlisted default queue goes in front with the mark")
            << QStringList{"Kasir1"} << "PDF" << int(LpstatMissing)
            << QStringList{"PDF (Default)", "Kasir1", all.at(3), all.at(4), all.at(5)}
            << QStringList{"DEBUG: Default printer: PDF", "DEBUG: Total printers found: 5"};
        QTest::newRow("lpstat fails: adds nothing")
            << QStringList{"Kasir1"} << "" << int(LpstatFails) << QStringList{"Kasir1", all.at(3), all.at(4), all.at(5)}
            << QStringList{"WARN: lpstat command failed: lpstat: scheduler not responding"};
        QTest::newRow("lpstat missing: adds nothing")
            << QStringList{} << "" << int(LpstatMissing) << all.mid(3) << QStringList{"DEBUG: Found 0 additional printer(s) via lpstat"};
    }
    void availablePrinters()
    {
        QFETCH(QStringList, queues);
        QFETCH(QString, defaultQueue);
        QFETCH(int, lpstat);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, logLines);
        PrinterBench bench;
        bench.tools.queues = queues;
        bench.tools.defaultQueue = defaultQueue;
        // Each line tests the parsing: Kasir1 is already known, Gudang comes twice but is added
        // once, "printerless" begins like a printer line without being one, and the last line
        // names the default and not a further queue.
        const QString answer = QStringLiteral("printer Kasir1 is idle.  enabled since Thu 17 Dec 2026\n"
                                              "printer Gudang is idle.  enabled since Thu 17 Dec 2026\n"
                                              "printer Gudang is idle.  enabled since Thu 17 Dec 2026\n"
                                              "printerless line\n"
                                              "system default destination: Kasir1\n");
        if (lpstat == LpstatAnswers)
            bench.tools.setLpstat(answer);
        else if (lpstat == LpstatFails)
            bench.tools.setLpstat(answer, 1, QStringLiteral("lpstat: scheduler not responding"));
        bench.usb.devices = {ScriptedUsbBackend::printer(0x04B8, 0x0E28, "TM-T82")};
        bench.serial.ports = {SerialPortStandIn::builtIn(QStringLiteral("ttyS0")),
                              SerialPortStandIn::usb(QStringLiteral("ttyUSB0"), 0x0403, QStringLiteral("FT232R USB UART")),
                              SerialPortStandIn::usb(QStringLiteral("ttyUSB1"), 0x04B8, QStringLiteral("TM-T20 serial"))};
        // Most of the expected lines are written at debug level and would not be logged at a
        // higher one.
        Tillora::Utils::Logger::instance()->setLogLevel(Tillora::Utils::Logger::Debug);
        PrintService service;
        LogCapture log;
        QCOMPARE(service.getAvailablePrinters(), expected);
        const QStringList got = log.lines();
        for (const QString &line : logLines)
            QVERIFY2(!got.filter(line).isEmpty(), qPrintable(line + QStringLiteral("\nnot in:\n") + got.join('\n')));
        if (lpstat == LpstatAnswers)
            QCOMPARE(bench.tools.lpstatRuns(), (QList<QStringList>{{"-p", "-d"}}));
    }

    // A failing lpstat fails the same way at every poll: its warning is
    // written once, and again only after the outcome changed.
    void lpstatWarningOnlyWhenItsOutcomeChanges()
    {
        PrinterBench bench;
        PrintService service;
        LogCapture log;
        const QString down = QStringLiteral("lpstat: Scheduler is not running (outcome test)");
        const QString refused = QStringLiteral("lpstat: Forbidden (outcome test)");
        // Traced through: the first failure warns, the second is silent, the success resets, the
        // fourth run warns again, the fifth warns because its text is new, and the sixth is
        // silent. That makes three warnings, two for the first text and one for the second.
        const QList<QPair<int, QString>> runs{{1, down}, {1, down}, {0, QString()}, {1, down}, {1, refused}, {1, refused}};
        for (const auto &run : runs) {
            bench.tools.setLpstat(QString(), run.first, run.second);
            service.getAvailablePrinters();
        }
        // Staying silent must not come from skipping the command: lpstat has run all six times.
        QCOMPARE(bench.tools.lpstatRuns().size(), runs.size());
        QCOMPARE(log.count(QStringLiteral("lpstat command failed: ")), 3);
        QCOMPARE(log.count(QStringLiteral("WARN: lpstat command failed: ") + down), 2); // before and after the success
        QCOMPARE(log.count(QStringLiteral("WARN: lpstat command failed: ") + refused), 1);
    }

    // A translated lpstat says "Drucker" where the program looks for "printer".
    void lpstatReadInAnyLanguage()
    {
        PrinterBench bench;
        bench.tools.setLocalizedLpstat(QStringLiteral("printer Gudang is idle.  enabled since Thu 17 Dec 2026\n"),
                                       QStringLiteral("Drucker Gudang ist im Leerlauf.  Aktiviert seit Do 17 Dez 2026\n"));
        // A variable that was not set comes back as a null array, one set to nothing as an empty
        // array. The restore below relies on this to unset the first and put back the second.
        const QByteArray oldAll = qgetenv("LC_ALL");
        const QByteArray oldLang = qgetenv("LANG");
        qputenv("LC_ALL", "de_DE.UTF-8");
        qputenv("LANG", "de_DE.UTF-8");
        PrintService service;
        const QStringList printers = service.getAvailablePrinters();
        // Restored before the comparison, because a failing QCOMPARE leaves the function at once
        // and would leave the German locale in place for the tests after it.
        oldAll.isNull() ? qunsetenv("LC_ALL") : qputenv("LC_ALL", oldAll);
        oldLang.isNull() ? qunsetenv("LANG") : qputenv("LANG", oldLang);
        QCOMPARE(printers, QStringList{QStringLiteral("Gudang")});
    }

    void hasPrinter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("present");
        QTest::newRow("serial port by name") << "Serial: ttyS0" << true;
        // A port may be named by its short name or its device path, and both must find the same
        // port.
        QTest::newRow("serial port by path, no space") << "Serial:/dev/ttyS0" << true;
        QTest::newRow("serial port with the default mark") << "Serial: ttyS0 (Default)" << true;
        QTest::newRow("serial port absent") << "Serial: ttyS9" << false;
        QTest::newRow("serial without a port") << "Serial: " << false;
        QTest::newRow("USB: same ids, the listed product name") << "USB: TM-T82 (0x04b8:0x0e28)" << true;
        // The ids identify a USB printer. The product name may differ and the hex digits may be in
        // either case, but in the row with product id 0x0e29 the same name doesn't help.
        QTest::newRow("USB: same ids, another product name") << "USB: Printer (0x04B8:0x0E28)" << true;
        QTest::newRow("USB: same ids with the default mark") << "USB: TM-T82 (0x04b8:0x0e28) (Default)" << true;
        QTest::newRow("USB: other product id") << "USB: TM-T82 (0x04b8:0x0e29)" << false;
        QTest::newRow("queue") << "Kasir1" << true;
        QTest::newRow("queue with the default mark") << "Kasir1 (Default)" << true;
        QTest::newRow("queue names are case-sensitive") << "kasir1" << false;
        QTest::newRow("unknown queue") << "Gudang" << false;
        QTest::newRow("empty name") << "" << false;
    }
    void hasPrinter()
    {
        QFETCH(QString, name);
        QFETCH(bool, present);
        PrinterBench bench;
        bench.tools.queues = {QStringLiteral("Kasir1")};
        bench.usb.devices = {ScriptedUsbBackend::printer(0x04B8, 0x0E28, "TM-T82")};
        bench.serial.ports = {SerialPortStandIn::builtIn(QStringLiteral("ttyS0"))};
        PrintService service;
        QCOMPARE(service.hasPrinter(name), present);
    }

    // What the first poll that sees a changed list does, by starting state.
    void firstChangedPoll_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("queues");
        QTest::addColumn<bool>("usbPrinter"); // a TM-U220, 04B8:0E15
        QTest::addColumn<QString>("serial");  // "", "built-in", "printer vendor"
        QTest::addColumn<QString>("storedAfter");
        QTest::addColumn<bool>("halted");
        QTest::addColumn<QStringList>("logLines");

        const QString usb = QStringLiteral("USB: TM-U220 (0x04b8:0x0e15)");
        QTest::newRow("no printers: nothing logged, polling goes on")
            << QString() << QStringList{} << false << "" << QString() << false << QStringList{};
        // The queue, the USB printer and the built-in port make the 3 printers in the log. The USB
        // printer is chosen over the queue, stored, and polling stops.
        QTest::newRow("nothing stored, USB printer: chosen")
            << QString() << QStringList{"Kasir1"} << true << "built-in" << usb << true
            << QStringList{"INFO: PrintService::pollPrinters — 3 printer(s) available",
                           "INFO: PrintService::autodetectAndSetDefault: default printer auto-selected: " + usb,
                           "INFO: PrintService: default printer assigned; polling halted."};
        QTest::newRow("nothing stored, serial port of a printer vendor: chosen")
            << QString() << QStringList{} << false << "printer vendor" << "Serial: ttyUSB1" << true
            << QStringList{"INFO: PrintService::autodetectAndSetDefault: default printer auto-selected: Serial: ttyUSB1"};
        QTest::newRow("stored USB printer present: healthy, nothing written")
            << usb << QStringList{} << true << "" << usb << true
            << QStringList{"INFO: PrintService: default printer healthy ('" + usb
                           + "'); polling halted. Will resume on rescan."};
        QTest::newRow("stored serial printer present: healthy")
            << "Serial: ttyS0" << QStringList{} << false << "built-in" << "Serial: ttyS0" << true
            << QStringList{"INFO: PrintService: default printer healthy ('Serial: ttyS0'); polling halted. Will resume on rescan."};
        // A stored choice isn't replaced by a printer that appears later. Polling also goes on,
        // since it stops here for USB and serial printers that are present, not for a queue.
        QTest::newRow("stored queue, a USB printer appears: queue kept")
            << "Kasir1" << QStringList{"Kasir1"} << true << "" << "Kasir1" << false
            << QStringList{"INFO: PrintService::pollPrinters — 2 printer(s) available"};
        QTest::newRow("stored USB printer absent: kept")
            << "USB: TM-T82 (0x04b8:0x0e28)" << QStringList{"Kasir1"} << false << "printer vendor"
            << "USB: TM-T82 (0x04b8:0x0e28)" << false << QStringList{};
        QTest::newRow("stored name, no raw printer at all: not cleared")
            << "Kasir1" << QStringList{"Kasir1", "Dapur"} << false << "" << "Kasir1" << false << QStringList{};
        // A built-in port is listed as available but is not chosen by itself, unlike the USB
        // serial port with a printer vendor's id above.
        QTest::newRow("only a built-in serial port, nothing stored: none chosen")
            << QString() << QStringList{} << false << "built-in" << QString() << false << QStringList{};
    }
    void firstChangedPoll()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, queues);
        QFETCH(bool, usbPrinter);
        QFETCH(QString, serial);
        QFETCH(QString, storedAfter);
        QFETCH(bool, halted);
        QFETCH(QStringList, logLines);
        // For rows without a stored printer the key stays absent altogether. The value is written
        // before the service is created, so its first poll already finds it.
        if (!stored.isEmpty())
            QSettings(QStringLiteral("Corvan"), QStringLiteral("Tillora")).setValue(Keys::SETTINGS_PRINTER_NAME, stored);
        PrinterBench bench;
        bench.tools.queues = queues;
        if (usbPrinter)
            bench.usb.devices = {ScriptedUsbBackend::printer(0x04B8, 0x0E15, "TM-U220")};
        if (serial == QLatin1String("built-in"))
            bench.serial.ports = {SerialPortStandIn::builtIn(QStringLiteral("ttyS0"))};
        else if (serial == QLatin1String("printer vendor"))
            bench.serial.ports = {SerialPortStandIn::usb(QStringLiteral("ttyUSB1"), 0x0519, QStringLiteral("Star serial"))};

        PrintService service;
        QString onDiskAtSignal;
        // Reads the settings while the signal is being delivered. Reading them after the poll
        // couldn't tell whether the name was stored before or after the announcement.
        connect(&service, &PrintService::defaultPrinterAutoSelected, this,
                [&onDiskAtSignal] { onDiskAtSignal = storedOnDisk(); });
        QSignalSpy chosen(&service, &PrintService::defaultPrinterAutoSelected);
        LogCapture log;
        service.pollPrinters();

        QCOMPARE(storedOnDisk(), storedAfter);
        // The signal is due exactly when a printer was chosen: nothing was stored before and
        // something is afterwards. A stored printer that is found healthy is not announced.
        const bool announced = stored.isEmpty() && !storedAfter.isEmpty();
        QCOMPARE(chosen.size(), announced ? 1 : 0);
        if (announced) {
            QCOMPARE(chosen.first().first().toString(), storedAfter);
            // Stored and synced before anyone hears of it.
            QCOMPARE(onDiskAtSignal, storedAfter);
        }
        QCOMPARE(service.isPolling(), !halted);
        const QStringList got = log.lines().filter(QStringLiteral("PrintService"));
        if (logLines.isEmpty() && queues.isEmpty() && !usbPrinter && serial.isEmpty())
            QVERIFY2(got.isEmpty(), qPrintable(got.join('\n')));
        for (const QString &line : logLines)
            QVERIFY2(!got.filter(line).isEmpty(), qPrintable(line + QStringLiteral("\nnot in:\n") + got.join('\n')));

        // An unchanged list is not considered again.
        log.clear();
        // The second poll sees the same list as the first and must not write a single PrintService
        // line, whether or not the first one halted polling.
        service.pollPrinters();
        QVERIFY2(log.lines().filter(QStringLiteral("PrintService")).isEmpty(), qPrintable(log.text()));
    }

    void rescanResumesHaltedPoll()
    {
        const QString stored = QStringLiteral("USB: TM-U220 (0x04b8:0x0e15)");
        QSettings(QStringLiteral("Corvan"), QStringLiteral("Tillora")).setValue(Keys::SETTINGS_PRINTER_NAME, stored);
        PrinterBench bench;
        bench.usb.devices = {ScriptedUsbBackend::printer(0x04B8, 0x0E15, "TM-U220")};
        PrintService service;
        LogCapture log;
        service.pollPrinters();
        QVERIFY(!service.isPolling());
        // The first poll found the stored printer and halted. A second "healthy" line within 2 s
        // shows that the rescan starts a poll soon, without sitting out the 3 s interval, and that
        // polling then halts again.
        service.rescanPrinters();
        QVERIFY(service.isPolling());
        QVERIFY(log.contains(QStringLiteral("INFO: PrintService::rescanPrinters: resuming poll")));
        // The remembered list was forgotten: the same printers are considered again.
        QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("default printer healthy")), 2, 2000);
        QVERIFY(!service.isPolling());
    }

    // The timer: first poll 100 ms after construction, then every 3000 ms.
    void keepsPollingUntilAPrinterAppears()
    {
        PrinterBench bench;
        PrintService service;
        LogCapture log;
        QSignalSpy spy(&service, &PrintService::defaultPrinterAutoSelected);
        // Waits until one poll has ended with no printers before the device is plugged in. The
        // printer can then be found only by a later, repeated poll.
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("Total printers found: 0")), 1000);
        QVERIFY(service.isPolling());
        bench.usb.devices = {ScriptedUsbBackend::printer(0x1504, 0x0006, "SRP-350")};
        QVERIFY(spy.wait(PrintService::PollIntervalMs + 2000));
        QCOMPARE(storedOnDisk(), QStringLiteral("USB: SRP-350 (0x1504:0x0006)"));
        QVERIFY(!service.isPolling());
    }

    // The program's own service and a cashier tab's poll together: lpstat
    // runs once per interval for both, off this thread (a slow lpstat does
    // not hold the screen), and its unchanged failure is written once.
    void oneQuietPollForTheWholeProgram()
    {
        PrinterBench bench;
        const QString failure = QStringLiteral("lpstat: Scheduler is not running (poll test)");
        // lpstat fails with exit code 1 after taking a second, long enough for a scan on this
        // thread to show up in the stall probe.
        bench.tools.setLpstat(QString(), 1, failure, 1);
        LogCapture log;
        PrintService program;
        PrintService tab;
        Tillora::Test::GuiStallProbe probe;
        QElapsedTimer clock;
        clock.start();

        // With a shared scan, the runs start at about 0.1, 3.1 and 6.1 s, so the third can't come
        // before two intervals have passed, less 200 ms of tolerance. Two services scanning
        // separately would reach three runs about one interval earlier.
        QTRY_VERIFY_WITH_TIMEOUT(bench.tools.lpstatRuns().size() >= 3, 3 * PrintService::PollIntervalMs + 3000);
        const qint64 thirdRunMs = clock.elapsed();
        QVERIFY2(thirdRunMs >= 2 * PrintService::PollIntervalMs - 200, qPrintable(QString::number(thirdRunMs)));
        // Generous for a loaded sanitized build; the benchmark holds the real bound.
        QVERIFY2(probe.longestStallMs() < 250, qPrintable(QString::number(probe.longestStallMs())));
        QCOMPARE(log.count(QStringLiteral("lpstat command failed: ") + failure), 1);
        QVERIFY(program.isPolling());
        QVERIFY(tab.isPolling());
    }

    // The last service going while lpstat still runs cuts the scan short:
    // quitting does not sit out lpstat, and no scan thread outlives the services.
    void lastServiceGoingCutsAScanShort()
    {
        PrinterBench bench;
        bench.tools.setLpstat(QString(), 0, QString(), 5);
        // Held by pointer so that the destruction can be started and timed at a chosen moment.
        auto service = std::make_unique<PrintService>();
        // The service must go while lpstat is running. Destroying it before the scan has started
        // would leave nothing to cut short, and the time measured would prove nothing.
        QTRY_COMPARE_WITH_TIMEOUT(bench.tools.lpstatRuns().size(), 1, 2000);
        QElapsedTimer clock;
        clock.start();
        service.reset();
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    }

    // A service made while another one's scan is fresh polls from it at once,
    // and a printer found that way is chosen as by a poll of its own.
    void newServiceConsidersTheSharedScan()
    {
        PrinterBench bench;
        bench.tools.setLpstat(QString());
        bench.usb.devices = {ScriptedUsbBackend::printer(0x04B8, 0x0E15, "TM-U220")};
        PrintService program;
        QSignalSpy programChose(&program, &PrintService::defaultPrinterAutoSelected);
        QVERIFY(programChose.wait(2000));
        // The first service has stored the USB printer by now. Without clearing it, the second one
        // would find a healthy default and have nothing to choose or announce.
        store(Keys::SETTINGS_PRINTER_NAME, QString()); // as if the cashier cleared it

        PrintService tab;
        QSignalSpy tabChose(&tab, &PrintService::defaultPrinterAutoSelected);
        // One second is less than the polling interval, so the second service can't have waited
        // for a regular scan. The single lpstat run checked at the end confirms that it used the
        // result of the first.
        QVERIFY(tabChose.wait(1000));
        QCOMPARE(tabChose.first().first().toString(), QStringLiteral("USB: TM-U220 (0x04b8:0x0e15)"));
        QVERIFY(!tab.isPolling());
        QCOMPARE(bench.tools.lpstatRuns().size(), 1);
    }
};

// Runs with a core application and no GUI, so these tests need no display. The generated moc code
// is included afterwards because the test class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestPrintService)
#include "tst_printservice.moc"
