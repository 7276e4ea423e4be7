#include "config/configmanager.h"
#include "config/keys.h"
#include "config/settings.h"
#include "services/config/settingsservice.h"
#include "services/print/printservice.h"
#include "support/escposdecoder.h"
#include "support/logcapture.h"
#include "support/printstandins.h"
#include "support/pseudoterminal.h"
#include "support/scriptedusbbackend.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include "support/testenvironment.h"
#include "utils/print/escpos.h"

#include <QElapsedTimer>
#include <QtTest>

#include <QFile>
#include <QSettings>

using Tillora::Config::ConfigManager;
using Tillora::Services::Config::SettingsService;
using Tillora::Services::Print::PrintService;
using Tillora::Test::LogCapture;
using Tillora::Test::PrintStandIns;
using Tillora::Test::PseudoTerminal;
using Tillora::Test::ScriptedUsbBackend;
using Tillora::Utils::Print::EscPos;
namespace Keys = Tillora::Config::Keys;

namespace {

QString storedOnDisk()
{
    QSettings onDisk(QStringLiteral("Corvan"), QStringLiteral("Tillora"));
    return onDisk.value(Keys::SETTINGS_PRINTER_NAME).toString();
}

void store(const QString &key, const QVariant &value)
{
    ConfigManager::instance()->settings()->setValue(key, value);
}

// Lines of `width` bytes, the line feed included.
QByteArray lines(int count, int width = 10)
{
    QByteArray data;
    for (int i = 0; i < count; ++i)
        data += QByteArray(width - 1, char('A' + i % 26)) + '\n';
    return data;
}

QByteArray receipt()
{
    return EscPos::init() + EscPos::alignCenter() + EscPos::textBold(true) + EscPos::text(QStringLiteral("TOKO MAJU\n"))
        + EscPos::textNormal() + EscPos::alignLeft() + EscPos::text(QStringLiteral("Kopi susu        12.500\n"))
        + EscPos::lineFeed(3) + EscPos::cutFullWithFeed(3);
}

// The signals of one print job, in the order they came.
struct JobSignals
{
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

const QStringList kCompleted{QStringLiteral("progress: Sending to printer..."), QStringLiteral("completed")};
const QStringList kFailed{QStringLiteral("progress: Sending to printer..."),
                          QStringLiteral("failed: Failed to send data to printer")};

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

    void cleanupTestCase() { ConfigManager::destroy(); }

    void chunkByLines_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("linesPerChunk");
        QTest::addColumn<QList<int>>("sizes");
        QTest::newRow("10 lines of 10 by 4: the 20-byte tail joins") << lines(10) << 4 << QList<int>{40, 60};
        QTest::newRow("10 lines of 20 by 4: the 40-byte tail is a chunk") << lines(10, 20) << 4 << QList<int>{80, 80, 40};
        QTest::newRow("exactly 2N lines: no tail") << lines(8) << 4 << QList<int>{40, 40};
        QTest::newRow("no line feed at all") << QByteArray(500, 'x') << 4 << QList<int>{500};
        QTest::newRow("N = 0: one chunk") << lines(10) << 0 << QList<int>{100};
        QTest::newRow("N negative: one chunk") << lines(10) << -3 << QList<int>{100};
        QTest::newRow("empty with N") << QByteArray() << 4 << QList<int>{};
        QTest::newRow("empty without N") << QByteArray() << 0 << QList<int>{};
        QTest::newRow("tail without final line feed, 32 bytes joins")
            << (lines(4) + QByteArray(32, 'z')) << 2 << QList<int>{20, 52};
        QTest::newRow("tail of 33 bytes stands alone") << (lines(4) + QByteArray(33, 'z')) << 2 << QList<int>{20, 20, 33};
        QTest::newRow("fewer lines than N, long") << lines(3, 20) << 4 << QList<int>{60};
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
        static const QRegularExpression line(
            QStringLiteral("Failed to write chunk 1/1 to serial port \\(wrote (\\d+) of 262144 bytes\\)"));
        const auto match = line.match(log.text());
        QVERIFY2(match.hasMatch(), qPrintable(log.text()));
        QVERIFY(match.captured(1).toLongLong() < 262144);
        QVERIFY2(took >= 3000 && took < 30000, qPrintable(QString::number(took)));
    }

    // Nothing left to send means no waiting: a three-chunk job to a device
    // that keeps up takes the settle time, not a time-out per chunk.
    void serialRouteDoesNotWaitWithNothingPending()
    {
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
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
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
        QVERIFY2(log.contains(QStringLiteral("ERROR: Failed to open serial port %1: ").arg(path)), qPrintable(log.text()));
        if (regularFile) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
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
        const qint64 start = device.elapsedMs();
        service.printReceiptRaw(QStringLiteral("Serial: ") + device.slavePath(), data);
        QVERIFY(device.elapsedMs() - start >= 400 + 200);
        QCOMPARE(job.order, kCompleted);
        QTRY_COMPARE(device.received(), data);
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
        QTest::newRow("only one default mark goes") << "Odd (Default) (Default)" << "Odd (Default)";
        QTest::newRow("shell characters stay one argument") << "q;touch pwned $(id)" << "q;touch pwned $(id)";
    }
    void cupsRoute()
    {
        QFETCH(QString, printer);
        QFETCH(QString, queue);
        PrintStandIns cups;
        cups.queues = {QStringLiteral("Other"), queue};
        cups.setLp();
        PrintService service;
        JobSignals job(service);
        LogCapture log;
        service.printReceiptRaw(printer, receipt());
        QCOMPARE(job.order, kCompleted);
        const auto jobs = cups.lpJobs();
        QCOMPARE(jobs.size(), 1);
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
        QTest::newRow("unknown queue") << "Dapur" << 0 << QString() << false << "ERROR: Printer not found: Dapur";
        QTest::newRow("queue names are case-sensitive") << "kasir_epson" << 0 << QString() << false
                                                        << "ERROR: Printer not found: kasir_epson";
        QTest::newRow("empty name") << "" << 0 << QString() << false << "ERROR: Printer not found: ";
        QTest::newRow("lower-case serial prefix is a queue name")
            << "serial: ttyUSB0" << 0 << QString() << false << "ERROR: Printer not found: serial: ttyUSB0";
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
        QCOMPARE(cups.lpJobs().last().data, data);
    }

    // Which chunking each printer kind gets, seen on the USB route where
    // every transfer, pause and time-out is visible.
    void chunkParameters_data()
    {
        QTest::addColumn<bool>("withSettings");
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QList<int>>("offered");
        QTest::addColumn<QList<int>>("pauses");
        QTest::addColumn<int>("timeoutMs");
        const QString mech = Keys::SETTINGS_ESCPOS_MECHANISM;
        QTest::newRow("no settings service: one piece, even for dot-matrix")
            << false << QVariantMap{{mech, "dotmatrix"}} << QList<int>{600} << QList<int>{200} << 5000;
        QTest::newRow("chunking off") << true << QVariantMap{{mech, "thermal"}, {Keys::SETTINGS_CHUNKED_PRINT_ENABLED, false}}
                                      << QList<int>{600} << QList<int>{200} << 5000;
        QTest::newRow("thermal defaults: 50 lines, 1000 ms")
            << true << QVariantMap{{mech, "thermal"}} << QList<int>{500, 100} << QList<int>{1000, 200} << 5000;
        QTest::newRow("dot-matrix defaults: 15 lines, 2500 ms, 20 s")
            << true << QVariantMap{{mech, "dotmatrix"}} << QList<int>{150, 150, 150, 150} << QList<int>{2500, 2500, 2500, 200}
            << 20000;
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
        QVERIFY(decoded.lines.isEmpty());
    }

    void autoSelect_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("nothing stored: the USB printer over a serial one")
            << QString() << QStringList{"Serial: /dev/ttyS0", "USB: TM-T82 (0x04b8:0x0e11)"} << "USB: TM-T82 (0x04b8:0x0e11)";
        QTest::newRow("nothing stored: only a serial printer")
            << QString() << QStringList{"Serial: /dev/ttyS1"} << "Serial: /dev/ttyS1";
        QTest::newRow("stored printer gone: another one is chosen")
            << "USB: Old (0x0001:0x0002)" << QStringList{"USB: XP-80C (0x0fe6:0x811e)"} << "USB: XP-80C (0x0fe6:0x811e)";
    }
    void autoSelect()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, present);
        QFETCH(QString, chosen);
        if (!stored.isEmpty())
            QSettings(QStringLiteral("Corvan"), QStringLiteral("Tillora")).setValue(Keys::SETTINGS_PRINTER_NAME, stored);

        PrintService service;
        int lists = 0;
        service.setPrinterLister([&present, &lists] { ++lists; return present; });
        QString onDiskAtSignal;
        connect(&service, &PrintService::defaultPrinterAutoSelected, this,
                [&onDiskAtSignal] { onDiskAtSignal = storedOnDisk(); });
        QSignalSpy spy(&service, &PrintService::defaultPrinterAutoSelected);
        QVERIFY(spy.wait(2000));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().toString(), chosen);
        // Stored and synced before anyone hears of it.
        QCOMPARE(onDiskAtSignal, chosen);
        // Polling has stopped: the timer is off, no further list is taken.
        QVERIFY(!service.isPolling());
        QCOMPARE(lists, 1);
    }

    void storedPrinterPresentStopsPolling()
    {
        const QString stored = QStringLiteral("USB: TM-T20 (0x04b8:0x0e03)");
        QSettings(QStringLiteral("Corvan"), QStringLiteral("Tillora")).setValue(Keys::SETTINGS_PRINTER_NAME, stored);
        PrintService service;
        service.setPrinterLister([stored] { return QStringList{QStringLiteral("Serial: /dev/ttyS0"), stored}; });
        QSignalSpy spy(&service, &PrintService::defaultPrinterAutoSelected);
        QTRY_VERIFY_WITH_TIMEOUT(!service.isPolling(), 2000);
        QCOMPARE(spy.size(), 0);
        QCOMPARE(storedOnDisk(), stored);
    }

    void keepsPollingUntilAPrinterAppears()
    {
        PrintService service;
        QStringList present;
        int lists = 0;
        service.setPrinterLister([&present, &lists] { ++lists; return present; });
        QSignalSpy spy(&service, &PrintService::defaultPrinterAutoSelected);
        // First poll after 100 ms, the next one 3000 ms later.
        QTRY_COMPARE_WITH_TIMEOUT(lists, 1, 1000);
        QVERIFY(service.isPolling());
        QCOMPARE(spy.size(), 0);
        present = QStringList{QStringLiteral("USB: SRP-350 (0x1504:0x0006)")};
        QVERIFY(spy.wait(PrintService::PollIntervalMs + 2000));
        QCOMPARE(lists, 2);
        QCOMPARE(storedOnDisk(), present.first());
    }
};

QTEST_GUILESS_MAIN(TestPrintService)
#include "tst_printservice.moc"
