/*
 * Checks SettingsService, and at the end ConfigService, against the settings store reached through
 * the ConfigManager singleton. Many cases write through a setter and inspect the raw key, or write
 * the raw key and ask the getter, so that a limit can be pinned to the writing or the reading
 * side. The store, the current session and the image folder outlive a single case, so init()
 * empties them before each test and each data row; a test can then rely on an absent key meaning
 * the default. Data tables name a getter as text, and getters() turns that name into a call.
 */
#include "config/configmanager.h"
#include "config/settings.h"
#include "services/config/configservice.h"
#include "services/config/settingsservice.h"
#include "services/session/sessionmanager.h"
#include "support/logcapture.h"
#include "support/testenvironment.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <functional>

using Tillora::Config::ConfigManager;
using Tillora::Services::Config::ConfigService;
using Tillora::Services::Config::SettingsService;
using Tillora::Services::Session::SessionManager;

namespace {

using Getter = std::function<QVariant(const SettingsService &)>;

// Getter by name, so the tables below can name what they read.
const QHash<QString, Getter> &getters()
{
    // Built on the first call and shared afterwards. Each lambda wraps its result in a QVariant so
    // that strings, numbers and bools fit one signature. A name used in a data table must exist
    // here: QHash::value() answers an unknown name with an empty std::function, and calling that
    // throws.
    static const QHash<QString, Getter> table = {
        {"language", [](const SettingsService &s) { return QVariant(s.getLanguage()); }},
        {"dateFormat", [](const SettingsService &s) { return QVariant(s.getDateFormat()); }},
        {"timeFormat", [](const SettingsService &s) { return QVariant(s.getTimeFormat()); }},
        {"currencyFormat", [](const SettingsService &s) { return QVariant(s.getCurrencyFormat()); }},
        {"numberFormat", [](const SettingsService &s) { return QVariant(s.getNumberFormat()); }},
        {"printerName", [](const SettingsService &s) { return QVariant(s.getPrinterName()); }},
        {"paperWidth", [](const SettingsService &s) { return QVariant(s.getEscPosPaperWidth()); }},
        {"autoCut", [](const SettingsService &s) { return QVariant(s.getEscPosAutoCut()); }},
        {"printDensity", [](const SettingsService &s) { return QVariant(s.getEscPosPrintDensity()); }},
        {"charsPerLine", [](const SettingsService &s) { return QVariant(s.getEscPosCharsPerLine()); }},
        {"resolvedCharsPerLine", [](const SettingsService &s) { return QVariant(s.resolveCharsPerLine()); }},
        {"dotMatrix", [](const SettingsService &s) { return QVariant(s.isDotMatrixPrinter()); }},
        {"mechanism", [](const SettingsService &s) { return QVariant(s.getEscPosMechanism()); }},
        {"extraLineFeed", [](const SettingsService &s) { return QVariant(s.getEscPosExtraLineFeed()); }},
        {"compressedMode", [](const SettingsService &s) { return QVariant(s.getCompressedItemsMode()); }},
        {"chunkedEnabled", [](const SettingsService &s) { return QVariant(s.getChunkedPrintEnabled()); }},
        {"chunkLines", [](const SettingsService &s) { return QVariant(s.getChunkedPrintLines()); }},
        {"chunkDelay", [](const SettingsService &s) { return QVariant(s.getChunkedPrintDelayMs()); }},
        {"dmLines", [](const SettingsService &s) { return QVariant(s.getChunkedPrintDotMatrixLines()); }},
        {"dmDelay", [](const SettingsService &s) { return QVariant(s.getChunkedPrintDotMatrixDelayMs()); }},
        {"cashierPrinter", [](const SettingsService &s) { return QVariant(s.getCashierPrinter()); }},
        {"cashierDisplay", [](const SettingsService &s) { return QVariant(s.isCashierDisplayEnabled()); }},
        {"customerCopy", [](const SettingsService &s) { return QVariant(s.shouldPrintCustomerCopy()); }},
        {"merchantCopy", [](const SettingsService &s) { return QVariant(s.shouldPrintMerchantCopy()); }},
        {"autoPrint", [](const SettingsService &s) { return QVariant(s.shouldAutoPrintOnPayment()); }},
        {"footer", [](const SettingsService &s) { return QVariant(s.getReceiptFooterText()); }},
        {"displayDevice", [](const SettingsService &s) { return QVariant(s.getCustomerDisplayDevice()); }},
        {"displayLines", [](const SettingsService &s) { return QVariant(s.getCustomerDisplayLines()); }},
        {"displayChars", [](const SettingsService &s) { return QVariant(s.getCustomerDisplayCharsPerLine()); }},
        {"displayBrightness", [](const SettingsService &s) { return QVariant(s.getCustomerDisplayBrightness()); }},
        {"welcome1", [](const SettingsService &s) { return QVariant(s.getCustomerDisplayWelcomeLine1()); }},
        {"welcome2", [](const SettingsService &s) { return QVariant(s.getCustomerDisplayWelcomeLine2()); }},
        {"websocket", [](const SettingsService &s) { return QVariant(s.isWebSocketEnabled()); }},
        {"fingerprintDevice", [](const SettingsService &s) { return QVariant(s.getFingerprintDevice()); }},
        {"fingerprintUrl", [](const SettingsService &s) { return QVariant(s.getFingerprintBackendUrl()); }},
        {"appName", [](const SettingsService &s) { return QVariant(s.getAppName()); }},
        {"subtitle", [](const SettingsService &s) { return QVariant(s.getAppSubtitle()); }},
        {"taxId", [](const SettingsService &s) { return QVariant(s.getTaxId()); }},
        {"logoPath", [](const SettingsService &s) { return QVariant(s.getLogoPath()); }},
        {"companyName", [](const SettingsService &s) { return QVariant(s.getCompanyName()); }},
        {"machineId", [](const SettingsService &s) { return QVariant(s.getMachineId()); }},
        {"machineName", [](const SettingsService &s) { return QVariant(s.getMachineName()); }},
    };
    return table;
}


// Encodes a small one-colour image in memory, standing in for the logo bytes that the middleware
// delivers. Giving each logo its own colour lets a test tell which one ended up on disk.
QByteArray pngBytes(const QColor &colour)
{
    // A new QImage has uninitialised pixels, so fill() must come before saving. RGB32 carries no
    // transparency and PNG is lossless, which is why the tests can compare pixelColor() for exact
    // equality after decoding.
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage::save() needs a writable device, and the buffer has no file suffix to derive a format
    // from, so "PNG" is named explicitly.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Raw access to the same store that the services under test use. Writing here goes around the
// limits and normalising in the SettingsService setters, and reading here goes around those in its
// getters.
Tillora::Config::Settings *store() { return ConfigManager::instance()->settings(); }

} // namespace

// Qt Test runs the private slots as tests, in the order of declaration. A slot whose name ends in
// _data fills the table for the slot of the same name, which then runs once per row. A new test
// has to be declared under private slots to be found.
class TestSettingsService : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the first test.
    void initTestCase()
    {
        // Goes before anything touches the store or the data folder: QStandardPaths builds
        // AppDataLocation, which imagesFolderUnderAppData() compares against, from the
        // organisation and application names in force at the time of the call.
        Tillora::Test::useApplicationIdentity();
        m_log = std::make_unique<Tillora::Test::LogCapture>();
    }
    // Runs before each test and again before each data row, so a row cannot see what the previous
    // row stored.
    void init()
    {
        store()->clear();
        // Writes the emptied state out now, so that old values are not left in the settings file
        // for the on-disk check in groupedSavesWriteEveryKey().
        store()->sync();
        // A session left over from machineFromActiveSessionOnly() would change the machineId and
        // machineName defaults.
        SessionManager::instance()->clearSession();
        // Leftover images would change results: copying "logo.png" yields that very name when it
        // is free, but a time-stamped one when the file is already there.
        // applicationSaveCopiesLogo() expects the plain name first.
        QDir(SettingsService(ConfigManager::instance()).getDataDirectory()).removeRecursively();
        // Comes last, so messages logged by the steps above cannot satisfy a test that searches
        // the log.
        m_log->clear();
    }
    void cleanupTestCase()
    {
        // The capture is released here, ahead of the two singletons, instead of later together
        // with the test object.
        m_log.reset();
        SessionManager::destroy();
        ConfigManager::destroy();
    }

    // One row per getter, named after the getter itself, so a failure report points straight at
    // the setting.
    void defaults_data()
    {
        QTest::addColumn<QString>("getter");
        // A QVariant column lets one table hold text, numbers and flags side by side.
        QTest::addColumn<QVariant>("expected");
        // Some defaults depend on others: charsPerLine is 0, meaning no explicit value, and
        // resolvedCharsPerLine then follows from the paper width, so 80 gives 48. machineId and
        // machineName come from the session, which init() has cleared, and not from a stored key.
        const QList<QPair<const char *, QVariant>> rows = {
            {"language", QStringLiteral("id")},
            {"dateFormat", QStringLiteral("dd/MM/yyyy")},
            {"timeFormat", QStringLiteral("24h")},
            {"currencyFormat", QStringLiteral("Rp #,##0")},
            {"numberFormat", QStringLiteral("#,##0")},
            {"printerName", QString()},
            {"paperWidth", 80},
            {"autoCut", true},
            {"printDensity", 3},
            {"charsPerLine", 0},
            {"resolvedCharsPerLine", 48},
            {"dotMatrix", false},
            {"mechanism", QString()},
            {"extraLineFeed", 0},
            {"compressedMode", QStringLiteral("auto")},
            {"chunkedEnabled", true},
            {"chunkLines", 50},
            {"chunkDelay", 1000},
            {"dmLines", 15},
            {"dmDelay", 2500},
            {"cashierPrinter", QString()},
            {"cashierDisplay", false},
            {"customerCopy", true},
            {"merchantCopy", true},
            {"autoPrint", false},
            {"footer", QString()},
            {"displayDevice", QString()},
            {"displayLines", 2},
            {"displayChars", 20},
            {"displayBrightness", 100},
            {"welcome1", QString()},
            {"welcome2", QString()},
            {"websocket", true},
            {"fingerprintDevice", QString()},
            {"fingerprintUrl", QString()},
            {"appName", QString()},
            {"subtitle", QString()},
            {"taxId", 0},
            {"logoPath", QString()},
            {"companyName", QString()},
            {"machineId", 0},
            {"machineName", QString()},
        };
        for (const auto &row : rows)
            QTest::newRow(row.first) << QString::fromLatin1(row.first) << row.second;
    }
    void defaults()
    {
        QFETCH(QString, getter);
        QFETCH(QVariant, expected);
        // Fails with a readable message on a misspelt name; without it the lookup below would
        // return an empty function and throw.
        QVERIFY(getters().contains(getter));
        // init() has just cleared the store, so no key is present and the getter has to fall back.
        const SettingsService service(ConfigManager::instance());
        QCOMPARE(getters().value(getter)(service), expected);
        // without a store every getter still answers its default
        const SettingsService detached(nullptr);
        QCOMPARE(getters().value(getter)(detached), expected);
    }

    // Each row gives a value to set and the value expected under the raw key. Extra line feed is
    // held to 0..30, chunk lines to 10..200 and chunk delay to 0..5000; characters per line has no
    // such limit in this table.
    void limitsOnWrite_data()
    {
        QTest::addColumn<QString>("setter");
        QTest::addColumn<int>("input");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("stored");
        QTest::newRow("extra line feed 45 stores 30") << "extraLineFeed" << 45 << "settings/escpos_extra_line_feed" << 30;
        QTest::newRow("extra line feed -1 stores 0") << "extraLineFeed" << -1 << "settings/escpos_extra_line_feed" << 0;
        // A value exactly on the upper bound is kept, so the limit is inclusive.
        QTest::newRow("extra line feed 30 kept") << "extraLineFeed" << 30 << "settings/escpos_extra_line_feed" << 30;
        QTest::newRow("chunk lines 3 stores 10") << "chunkLines" << 3 << "settings/chunked_print_lines" << 10;
        QTest::newRow("chunk lines 500 stores 200") << "chunkLines" << 500 << "settings/chunked_print_lines" << 200;
        QTest::newRow("chunk lines 75 kept") << "chunkLines" << 75 << "settings/chunked_print_lines" << 75;
        QTest::newRow("chunk delay -5 stores 0") << "chunkDelay" << -5 << "settings/chunked_print_delay_ms" << 0;
        QTest::newRow("chunk delay 9000 stores 5000") << "chunkDelay" << 9000 << "settings/chunked_print_delay_ms" << 5000;
        QTest::newRow("chars per line stored as given") << "charsPerLine" << 42 << "settings/escpos_chars_per_line" << 42;
    }
    void limitsOnWrite()
    {
        QFETCH(QString, setter);
        QFETCH(int, input);
        QFETCH(QString, key);
        QFETCH(int, stored);
        SettingsService service(ConfigManager::instance());
        // The spy has to exist before the setter runs, since it records just the signals emitted
        // after its construction.
        QSignalSpy saved(&service, &SettingsService::settingsSaved);
        // The last branch takes whatever name is left. A row for a further setter needs its own
        // branch here, or it would silently call setEscPosCharsPerLine().
        if (setter == QLatin1String("extraLineFeed"))
            service.setEscPosExtraLineFeed(input);
        else if (setter == QLatin1String("chunkLines"))
            service.setChunkedPrintLines(input);
        else if (setter == QLatin1String("chunkDelay"))
            service.setChunkedPrintDelayMs(input);
        else
            service.setEscPosCharsPerLine(input);
        // Reads the raw key and not the getter. The getters apply limits too, as limitsOnRead()
        // shows, so a getter could hide a setter that stored 45 unchanged.
        QCOMPARE(store()->getValue(key).toInt(), stored);
        // The signal is expected once even when the value was limited, as in the row that turns 45
        // into 30.
        QCOMPARE(saved.count(), 1);
    }

    // The counterpart of limitsOnWrite(): the store already holds an out-of-range value, as a
    // hand-edited settings file might, and the getter has to bring it into range. The dot-matrix
    // keys have their own ranges, 5..100 lines and 0..8000 ms.
    void limitsOnRead_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("raw");
        QTest::addColumn<QString>("getter");
        QTest::addColumn<int>("expected");
        // The explicit QVariant is needed because Qt Test requires the streamed type to match the
        // column type; a bare 1000 would be an int.
        QTest::newRow("dm lines 1000 reads 100") << "settings/chunked_print_dm_lines" << QVariant(1000) << "dmLines" << 100;
        QTest::newRow("dm lines 1 reads 5") << "settings/chunked_print_dm_lines" << QVariant(1) << "dmLines" << 5;
        QTest::newRow("dm delay 20000 reads 8000") << "settings/chunked_print_dm_delay_ms" << QVariant(20000) << "dmDelay" << 8000;
        QTest::newRow("dm delay -1 reads 0") << "settings/chunked_print_dm_delay_ms" << QVariant(-1) << "dmDelay" << 0;
        QTest::newRow("extra line feed 99 reads 30") << "settings/escpos_extra_line_feed" << QVariant(99) << "extraLineFeed" << 30;
        QTest::newRow("chunk lines 2 reads 10") << "settings/chunked_print_lines" << QVariant(2) << "chunkLines" << 10;
        QTest::newRow("chunk delay 6000 reads 5000") << "settings/chunked_print_delay_ms" << QVariant(6000) << "chunkDelay" << 5000;
        // The text converts to 0, which is then raised to the lower bound of 10. The default of 50
        // is for an absent key, not for an unreadable one.
        QTest::newRow("text that is no number reads 0, then limited") << "settings/chunked_print_lines" << QVariant("banyak") << "chunkLines" << 10;
        QTest::newRow("number stored as text") << "settings/escpos_paper_width" << QVariant("58") << "paperWidth" << 58;
    }
    void limitsOnRead()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, raw);
        QFETCH(QString, getter);
        QFETCH(int, expected);
        // Written directly, because the setter would have limited the value before it reached the
        // store.
        store()->setValue(key, raw);
        store()->sync();
        const SettingsService service(ConfigManager::instance());
        QCOMPARE(getters().value(getter)(service).toInt(), expected);
    }

    // Widths from 1 to 58 give 32 characters and 59 to 80 give 48. The wider rows agree with three
    // fifths of the width, rounded down: 100 gives 60, 134 gives 80 (from 80.4) and 135 gives 81.
    // Zero and negative widths end up at 48, the same as the default width of 80.
    void paperWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("charsPerLine");
        QTest::addColumn<bool>("dotMatrix");
        QTest::newRow("58 gives 32") << 58 << 32 << false;
        QTest::newRow("59 gives 48") << 59 << 48 << false;
        QTest::newRow("80 gives 48") << 80 << 48 << false;
        QTest::newRow("81 gives 48") << 81 << 48 << false;
        QTest::newRow("100 gives 60") << 100 << 60 << false;
        // Dot-matrix is inferred from the resolved character count and not from the width: 134
        // resolves to 80, which counts as dot-matrix. One unit more resolves to 81, which does
        // not.
        QTest::newRow("134 gives 80, dot-matrix") << 134 << 80 << true;
        QTest::newRow("135 gives 81, not dot-matrix") << 135 << 81 << false;
        QTest::newRow("0 gives 48") << 0 << 48 << false;
        QTest::newRow("negative gives 48") << -10 << 48 << false;
        QTest::newRow("1 gives 32") << 1 << 32 << false;
    }
    void paperWidth()
    {
        QFETCH(int, width);
        QFETCH(int, charsPerLine);
        QFETCH(bool, dotMatrix);
        SettingsService service(ConfigManager::instance());
        // No explicit character count is in force, so the paper width decides the result.
        service.savePrinterSettings(QStringLiteral("USB: TM-T82 (0x04b8:0x0202)"), width, true, 3, 0);
        // The width comes back exactly as saved, even 0 or -10; the fallback for such values shows
        // up in resolveCharsPerLine() instead.
        QCOMPARE(service.getEscPosPaperWidth(), width);
        QCOMPARE(service.resolveCharsPerLine(), charsPerLine);
        QCOMPARE(service.isDotMatrixPrinter(), dotMatrix);
    }

    // The mechanism decides when it is exactly "thermal" or "dotmatrix"; with any other text
    // listed here, including the empty one, the character count decides. Counts of 33, 42 and 80
    // point to dot-matrix, 48 does not.
    void dotMatrixDetection_data()
    {
        QTest::addColumn<int>("charsPerLine");
        QTest::addColumn<QString>("mechanism");
        QTest::addColumn<bool>("dotMatrix");
        QTest::newRow("42 chars, no mechanism") << 42 << "" << true;
        QTest::newRow("33 chars, no mechanism") << 33 << "" << true;
        QTest::newRow("80 chars, no mechanism") << 80 << "" << true;
        QTest::newRow("48 chars, no mechanism") << 48 << "" << false;
        // 42 alone would mean dot-matrix, as the first row shows, so the mechanism visibly wins.
        // The next row proves the same in the other direction with 48.
        QTest::newRow("42 chars, thermal") << 42 << "thermal" << false;
        QTest::newRow("48 chars, dotmatrix") << 48 << "dotmatrix" << true;
        // The comparison is case-sensitive, so "DotMatrix" is treated as unknown. This row and the
        // next differ just in the count, and the answer changes with it.
        QTest::newRow("42 chars, DotMatrix falls back to chars") << 42 << "DotMatrix" << true;
        QTest::newRow("48 chars, DotMatrix falls back to chars") << 48 << "DotMatrix" << false;
        QTest::newRow("42 chars, Thermal falls back to chars") << 42 << "Thermal" << true;
    }
    void dotMatrixDetection()
    {
        QFETCH(int, charsPerLine);
        QFETCH(QString, mechanism);
        QFETCH(bool, dotMatrix);
        SettingsService service(ConfigManager::instance());
        service.setEscPosCharsPerLine(charsPerLine);
        service.setEscPosMechanism(mechanism);
        // An explicit count overrides the paper width: the width is at its default of 80 here,
        // which would give 48, yet 42 stays 42.
        QCOMPARE(service.resolveCharsPerLine(), charsPerLine);
        QCOMPARE(service.isDotMatrixPrinter(), dotMatrix);
    }

    // The setter ignores case but does not trim, and stores "auto" for anything other than "on" or
    // "off". In the rows that store "on" or "off", templateWants is the opposite of the expected
    // result, which shows that the stored mode overrules the template.
    void compressedMode_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("templateWants");
        QTest::addColumn<bool>("resolved");
        QTest::newRow("ON upper case stores on") << "ON" << "on" << false << true;
        QTest::newRow("Off mixed case stores off") << "Off" << "off" << true << false;
        QTest::newRow("off overrides template") << "off" << "off" << true << false;
        QTest::newRow("yes stores auto") << "yes" << "auto" << true << true;
        QTest::newRow("empty stores auto") << "" << "auto" << false << false;
        QTest::newRow("AUTO stores auto, template decides") << "AUTO" << "auto" << true << true;
        QTest::newRow("padded on is not on") << " on" << "auto" << false << false;
    }
    void compressedMode()
    {
        QFETCH(QString, input);
        QFETCH(QString, stored);
        QFETCH(bool, templateWants);
        QFETCH(bool, resolved);
        SettingsService service(ConfigManager::instance());
        service.setCompressedItemsMode(input);
        // The raw key is checked besides the getter, to show that normalising happens on the way
        // in and is not left to reading.
        QCOMPARE(store()->getValue(QStringLiteral("settings/escpos_compressed_items")).toString(), stored);
        QCOMPARE(service.getCompressedItemsMode(), stored);
        QCOMPARE(service.resolveCompressedItems(templateWants), resolved);
    }

    // setCompressedItemsMode() would turn "ON" into "on", so the value goes straight into the
    // store. Both template answers are tried, since one alone could not tell following the
    // template from a fixed result.
    void resolveCompressedWithOddStoredMode()
    {
        // a mode written by other means with other capitals leaves the choice to the template
        store()->setValue(QStringLiteral("settings/escpos_compressed_items"), QStringLiteral("ON"));
        const SettingsService service(ConfigManager::instance());
        QCOMPARE(service.resolveCompressedItems(false), false);
        QCOMPARE(service.resolveCompressedItems(true), true);
    }

    // Gives values that differ from the defaults, so a key that was not written would show up as
    // its default when read back.
    void groupedSavesWriteEveryKey()
    {
        SettingsService service(ConfigManager::instance());
        // Created before the saves, so the checks below also show that a service does not hold on
        // to values read at construction.
        SettingsService other(ConfigManager::instance());
        QSignalSpy saved(&service, &SettingsService::settingsSaved);
        service.saveLocaleSettings(QStringLiteral("en"), QStringLiteral("yyyy-MM-dd"), QStringLiteral("12h"),
                                   QStringLiteral("IDR #,##0"), QStringLiteral("#.##0"));
        // The flags are customer copy, merchant copy and automatic printing, in that order, as the
        // checks on the other object confirm.
        service.saveReceiptSettings(QStringLiteral("Serial: ttyUSB0"), false, true, true, QStringLiteral("Terima kasih"));
        service.saveCustomerDisplaySettings(QStringLiteral("/dev/ttyUSB1"), 4, 40, 60, QStringLiteral("Selamat"),
                                            QStringLiteral("Datang"));
        service.saveWebSocketSettings(false);
        service.saveFingerprintSettings(QStringLiteral("DigitalPersona USB Reader"), QStringLiteral("http://127.0.0.1:9000"));
        // Five grouped saves, one signal each, however many keys a group writes.
        QCOMPARE(saved.count(), 5);
        // a second object over the same manager sees the values at once
        QCOMPARE(other.getLanguage(), QStringLiteral("en"));
        QCOMPARE(other.getDateFormat(), QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(other.getTimeFormat(), QStringLiteral("12h"));
        QCOMPARE(other.getCurrencyFormat(), QStringLiteral("IDR #,##0"));
        QCOMPARE(other.getNumberFormat(), QStringLiteral("#.##0"));
        // The single name given to saveReceiptSettings() has to come back from both printer
        // getters.
        QCOMPARE(other.getPrinterName(), QStringLiteral("Serial: ttyUSB0"));
        QCOMPARE(other.getCashierPrinter(), QStringLiteral("Serial: ttyUSB0"));
        QCOMPARE(other.shouldPrintCustomerCopy(), false);
        QCOMPARE(other.shouldPrintMerchantCopy(), true);
        QCOMPARE(other.shouldAutoPrintOnPayment(), true);
        QCOMPARE(other.getReceiptFooterText(), QStringLiteral("Terima kasih"));
        QCOMPARE(other.getCustomerDisplayDevice(), QStringLiteral("/dev/ttyUSB1"));
        QCOMPARE(other.getCustomerDisplayLines(), 4);
        QCOMPARE(other.getCustomerDisplayCharsPerLine(), 40);
        QCOMPARE(other.getCustomerDisplayBrightness(), 60);
        QCOMPARE(other.getCustomerDisplayWelcomeLine1(), QStringLiteral("Selamat"));
        QCOMPARE(other.getCustomerDisplayWelcomeLine2(), QStringLiteral("Datang"));
        QCOMPARE(other.isWebSocketEnabled(), false);
        QCOMPARE(other.getFingerprintDevice(), QStringLiteral("DigitalPersona USB Reader"));
        QCOMPARE(other.getFingerprintBackendUrl(), QStringLiteral("http://127.0.0.1:9000"));

        // stored on disk: a fresh QSettings over the same file reads them
        QSettings onDisk(QStringLiteral("Corvan"), QStringLiteral("Tillora"));
        // The organisation and application names above must be those of the application's own
        // store. With other names this object would open different settings, and the missing key
        // would read as 0 instead of 4.
        QCOMPARE(onDisk.value(QStringLiteral("settings/customer_display_lines")).toInt(), 4);
        QCOMPARE(onDisk.value(QStringLiteral("settings/websocket_enabled")).toBool(), false);
    }

    // getCashierPrinter() falls back to the general printer name while its own key is absent. The
    // same service object is asked before and after the second write, so the answer has to be
    // looked up on each call.
    void cashierPrinterPrefersItsOwnKey()
    {
        store()->setValue(QStringLiteral("settings/printer_name"), QStringLiteral("Kasir-A"));
        const SettingsService service(ConfigManager::instance());
        QCOMPARE(service.getCashierPrinter(), QStringLiteral("Kasir-A"));
        store()->setValue(QStringLiteral("settings/cashier_printer"), QStringLiteral("Kasir-B"));
        QCOMPARE(service.getCashierPrinter(), QStringLiteral("Kasir-B"));
    }

    // These writers store their values without emitting settingsSaved, unlike the grouped saves.
    // Code that waits for the signal will not hear about a change made through them.
    void settersThatStayQuiet()
    {
        SettingsService service(ConfigManager::instance());
        QSignalSpy saved(&service, &SettingsService::settingsSaved);
        service.setReceiptFooterText(QStringLiteral("Barang yang sudah dibeli tidak dapat dikembalikan"));
        service.setTaxId(7);
        service.cacheCompanyBranchSettings(QStringLiteral("PT Maju"), QStringLiteral("Cabang Depok"),
                                           QStringLiteral("01.234.567.8-901.000"), QStringLiteral("Jl. Raya 1"),
                                           QStringLiteral("Jl. Margonda 2"), QStringLiteral("021-555"));
        QCOMPARE(saved.count(), 0);
        QCOMPARE(service.getTaxId(), 7);
        QCOMPARE(service.getReceiptFooterText(), QStringLiteral("Barang yang sudah dibeli tidak dapat dikembalikan"));
        QCOMPARE(service.getCompanyName(), QStringLiteral("PT Maju"));
        QCOMPARE(service.getBranchName(), QStringLiteral("Cabang Depok"));
        QCOMPARE(service.getCompanyNpwp(), QStringLiteral("01.234.567.8-901.000"));
        QCOMPARE(service.getCompanyAddress(), QStringLiteral("Jl. Raya 1"));
        QCOMPARE(service.getBranchAddress(), QStringLiteral("Jl. Margonda 2"));
        QCOMPARE(service.getBranchPhone(), QStringLiteral("021-555"));
        // The log line gives lengths in place of the two addresses: "Jl. Raya 1" has 10 characters
        // and "Jl. Margonda 2" has 14, hence 10/14. Changing either address above means changing
        // these numbers too.
        QVERIFY(m_log->text().contains(QStringLiteral(
            "SettingsService::cacheCompanyBranchSettings: company=PT Maju, branch=Cabang Depok, "
            "npwp=01.234.567.8-901.000, addrLen=10/14, phone=021-555")));
    }

    // A service built on a null manager has to accept writes quietly, and without a signal, since
    // nothing was saved.
    void withoutStoreNothingIsWrittenOrAnnounced()
    {
        SettingsService detached(nullptr);
        QSignalSpy saved(&detached, &SettingsService::settingsSaved);
        detached.setEscPosExtraLineFeed(5);
        detached.saveWebSocketSettings(false);
        detached.cacheAppSettingsFromMiddleware(QStringLiteral("Toko"), QString(), QString(), QByteArray());
        QCOMPARE(saved.count(), 0);
        // Looks in the singleton's store, to show that the detached service does not fall back to
        // it behind the caller's back.
        QVERIFY(!store()->contains(QStringLiteral("settings/escpos_extra_line_feed")));
        QVERIFY(!store()->contains(QStringLiteral("application/name")));
    }

    // Machine id and name come from the current session, and count just when that session has a
    // user.
    void machineFromActiveSessionOnly()
    {
        const SettingsService service(ConfigManager::instance());
        Tillora::Models::Session s;
        s.id = 5;
        s.machineId = 3;
        s.machineName = QStringLiteral("KASIR-03");
        // The machine fields are already filled in, so the empty answers below can be due to
        // nothing but the missing user.
        s.userId = 0;
        SessionManager::instance()->setCurrentSession(s);
        QCOMPARE(service.getMachineId(), 0);
        QCOMPARE(service.getMachineName(), QString());
        s.userId = 9;
        s.status = 1; // a closed status does not matter here
        // Set again after the change, so the session manager is given the session with its user.
        SessionManager::instance()->setCurrentSession(s);
        QCOMPARE(service.getMachineId(), 3);
        QCOMPARE(service.getMachineName(), QStringLiteral("KASIR-03"));
    }

    // Subtitle and address are stored together under one key, joined by a line break when both are
    // present. With one of them empty no stray break may remain.
    void middlewareSubtitle_data()
    {
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("stored");
        QTest::newRow("address alone without a leading break") << "" << "Jl. Merdeka 10" << "Jl. Merdeka 10";
        QTest::newRow("subtitle then address") << "Minimarket" << "Jl. Merdeka 10" << "Minimarket\nJl. Merdeka 10";
        QTest::newRow("subtitle alone") << "Minimarket" << "" << "Minimarket";
        QTest::newRow("both empty overwrite") << "" << "" << "";
    }
    void middlewareSubtitle()
    {
        QFETCH(QString, subtitle);
        QFETCH(QString, address);
        QFETCH(QString, stored);
        // Seeded so that the row with both parts empty proves an overwrite; on an absent key an
        // empty result would show nothing.
        store()->setValue(QStringLiteral("application/subtitle"), QStringLiteral("old"));
        // This logo path is read back raw below. Asking getLogoPath() would not do, since a path
        // to a file that does not exist resolves to an empty string.
        store()->setValue(QStringLiteral("application/logo_path"), QStringLiteral("/keep/me.png"));
        SettingsService service(ConfigManager::instance());
        QSignalSpy saved(&service, &SettingsService::settingsSaved);
        service.cacheAppSettingsFromMiddleware(QStringLiteral("Toko Makmur"), subtitle, address, QByteArray());
        QCOMPARE(saved.count(), 1);
        QCOMPARE(service.getAppName(), QStringLiteral("Toko Makmur"));
        QCOMPARE(service.getAppSubtitle(), stored);
        // Both getters answer the same joined text, so a caller of getAddress() gets the subtitle
        // along with it.
        QCOMPARE(service.getAddress(), stored);
        // no logo bytes: the logo setting is left alone
        QCOMPARE(store()->getValue(QStringLiteral("application/logo_path")).toString(), QStringLiteral("/keep/me.png"));
    }

    // Middleware logos go to one fixed file name, so each new logo replaces the last. Logos chosen
    // by path are different: a second copy of the same name gets a time stamp, as
    // applicationSaveCopiesLogo() shows.
    void middlewareLogoIsCached()
    {
        SettingsService service(ConfigManager::instance());
        service.cacheAppSettingsFromMiddleware(QStringLiteral("Toko"), QString(), QString(), pngBytes(Qt::red));
        // The store holds the bare file name; getLogoPath() joins it with the data directory at
        // reading time.
        QCOMPARE(store()->getValue(QStringLiteral("application/logo_path")).toString(), QStringLiteral("cached_logo.png"));
        const QString path = service.getLogoPath();
        QCOMPARE(path, QDir(service.getDataDirectory()).filePath(QStringLiteral("cached_logo.png")));
        QCOMPARE(QImage(path).pixelColor(0, 0), QColor(Qt::red));

        // a newer logo replaces the earlier file
        service.cacheAppSettingsFromMiddleware(QStringLiteral("Toko"), QString(), QString(), pngBytes(Qt::blue));
        // The path is the same as before, so the colour is what proves that the file was
        // rewritten.
        QCOMPARE(QImage(service.getLogoPath()).pixelColor(0, 0), QColor(Qt::blue));
    }

    // Bytes that are no image, such as an error page sent in place of the logo, must not cost the
    // user the logo already cached.
    void undecodableMiddlewareLogoKeepsThePreviousOne()
    {
        SettingsService service(ConfigManager::instance());
        service.cacheAppSettingsFromMiddleware(QStringLiteral("Toko"), QString(), QString(), pngBytes(Qt::green));
        const QString cached = service.getLogoPath();
        // Guards the comparison further down: had the first logo failed, two empty paths would
        // compare equal.
        QVERIFY(!cached.isEmpty());

        // Created after the first call, so the count covers just the call with the broken logo.
        QSignalSpy saved(&service, &SettingsService::settingsSaved);
        service.cacheAppSettingsFromMiddleware(QStringLiteral("Toko Baru"), QString(), QString(),
                                               QByteArray("<html>502 Bad Gateway</html>"));
        // The failure is limited to the logo. The new name is still stored and the signal still
        // sent.
        QCOMPARE(saved.count(), 1);
        QCOMPARE(service.getAppName(), QStringLiteral("Toko Baru"));
        QCOMPARE(service.getLogoPath(), cached);
        QCOMPARE(QImage(cached).pixelColor(0, 0), QColor(Qt::green)); // file not overwritten
        QVERIFY(m_log->text().contains(
            QStringLiteral("SettingsService::cacheAppSettingsFromMiddleware: Failed to load logo from data")));
    }

    // Follows three saves in a row on the same service: a first copy, a second copy whose name is
    // already taken, and the removal of the logo. The order matters, because the second save needs
    // the file left by the first.
    void applicationSaveCopiesLogo()
    {
        QTemporaryDir source;
        const QString logo = source.filePath(QStringLiteral("logo.png"));
        // The pixels are left unset on purpose of simplicity; this test looks at names and
        // existence, not at colours.
        QVERIFY(QImage(2, 2, QImage::Format_RGB32).save(logo, "PNG"));

        SettingsService service(ConfigManager::instance());
        QSignalSpy saved(&service, &SettingsService::settingsSaved);
        service.saveApplicationSettings(QStringLiteral("Toko"), QStringLiteral("Cabang"), 4, 99, logo,
                                        QStringLiteral("KASIR-99"));
        QCOMPARE(saved.count(), 1);
        QCOMPARE(service.getTaxId(), 4);
        // As with the cached logo, the bare file name is stored while getLogoPath() answers the
        // full path.
        QCOMPARE(store()->getValue(QStringLiteral("application/logo_path")).toString(), QStringLiteral("logo.png"));
        QCOMPARE(service.getLogoPath(), QDir(service.getDataDirectory()).filePath(QStringLiteral("logo.png")));
        // machine id and name are not stored
        const QStringList keys = store()->allKeys();
        // Covers each key in the store, so it also catches a machine value saved under an
        // unexpected name. 99 and "KASIR-99" were passed in above, yet must leave no key behind.
        for (const QString &key : keys)
            QVERIFY2(!key.contains(QStringLiteral("machine")), qPrintable(key));

        // the same name again is copied under a time-stamped name
        service.saveApplicationSettings(QStringLiteral("Toko"), QStringLiteral("Cabang"), 4, 0, logo, QString());
        const QString second = store()->getValue(QStringLiteral("application/logo_path")).toString();
        // The stamp is eight digits, an underscore and six digits, placed between base name and
        // suffix. The exact digits depend on the clock, so the test matches the shape.
        QVERIFY2(QRegularExpression(QStringLiteral("^logo_\\d{8}_\\d{6}\\.png$")).match(second).hasMatch(),
                 qPrintable(second));
        QVERIFY(QFileInfo::exists(QDir(service.getDataDirectory()).filePath(second)));

        // an empty logo path removes the logo
        service.saveApplicationSettings(QStringLiteral("Toko"), QString(), 0, 0, QString(), QString());
        QCOMPARE(service.getLogoPath(), QString());
    }

    // Uses a logo file without a suffix to pin down how names are put together: a free name is
    // kept as it is, while a taken one becomes base name, stamp, dot and suffix, so an empty
    // suffix leaves the dot at the end.
    void copyWithoutSuffixEndsWithDot()
    {
        QTemporaryDir source;
        const QString logo = source.filePath(QStringLiteral("logo"));
        // The format is named explicitly, as there is no suffix for Qt to derive it from.
        QVERIFY(QImage(2, 2, QImage::Format_RGB32).save(logo, "PNG"));
        const SettingsService service(ConfigManager::instance());
        QCOMPARE(service.copyLogoToDataDirectory(logo), QStringLiteral("logo"));
        const QString second = service.copyLogoToDataDirectory(logo);
        QVERIFY2(QRegularExpression(QStringLiteral("^logo_\\d{8}_\\d{6}\\.$")).match(second).hasMatch(), qPrintable(second));
        // A source that does not exist and an empty path both answer an empty name.
        QCOMPARE(service.copyLogoToDataDirectory(source.filePath(QStringLiteral("missing.png"))), QString());
        QCOMPARE(service.copyLogoToDataDirectory(QString()), QString());
    }

    // Two ways for a chosen logo to be unusable: the file exists but holds plain text, or there is
    // no file at all. Both must end the same way.
    void logoThatIsNoImageKeepsThePreviousSetting_data()
    {
        QTest::addColumn<bool>("createFile");
        QTest::newRow("text file named .png") << true;
        QTest::newRow("file that does not exist") << false;
    }
    void logoThatIsNoImageKeepsThePreviousSetting()
    {
        QFETCH(bool, createFile);
        QTemporaryDir source;
        const QString bogus = source.filePath(QStringLiteral("struk.png"));
        if (createFile) {
            // The file is closed, and its text flushed, when this block ends, so the service below
            // reads the complete content.
            QFile file(bogus);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("bukan gambar");
        }
        store()->setValue(QStringLiteral("application/logo_path"), QStringLiteral("previous.png"));
        SettingsService service(ConfigManager::instance());
        // An unusable path keeps the old logo, whereas an empty one removes it; see the last save
        // in applicationSaveCopiesLogo().
        service.saveApplicationSettings(QStringLiteral("Toko"), QString(), 0, 0, bogus, QString());
        QCOMPARE(store()->getValue(QStringLiteral("application/logo_path")).toString(), QStringLiteral("previous.png"));
        QCOMPARE(service.getAppName(), QStringLiteral("Toko"));
        // The rejected file must not be left in the data directory either.
        QVERIFY(!QFileInfo::exists(QDir(service.getDataDirectory()).filePath(QStringLiteral("struk.png"))));
    }

    // Follows a stored logo path to a usable file. Relative names are looked up in the data
    // directory, absolute ones are taken as they are, and whatever does not exist gives an empty
    // string.
    void logoResolution()
    {
        const SettingsService service(ConfigManager::instance());
        store()->setValue(QStringLiteral("application/logo_path"), QStringLiteral("gone.png"));
        QCOMPARE(service.getLogoPath(), QString());
        // Built the same way as the service is expected to build it, because the log message has
        // to contain the resolved path and not just the stored name.
        const QString joined = QDir(service.getDataDirectory()).filePath(QStringLiteral("gone.png"));
        QVERIFY(m_log->text().contains(QStringLiteral(
            "SettingsService::getAbsoluteLogoPath: Relative path does not exist: gone.png (resolved to: %1)").arg(joined)));

        QTemporaryDir dir;
        const QString absolute = dir.filePath(QStringLiteral("abs.png"));
        QVERIFY(QImage(1, 1, QImage::Format_RGB32).save(absolute, "PNG"));
        // An existing absolute path comes back unchanged, although it lies outside the data
        // directory.
        QCOMPARE(service.getAbsoluteLogoPath(absolute), absolute);
        QCOMPARE(service.getAbsoluteLogoPath(dir.filePath(QStringLiteral("nope.png"))), QString());
        QCOMPARE(service.getAbsoluteLogoPath(QString()), QString());
    }

    // init() has removed this folder, so finding it afterwards shows that getDataDirectory()
    // creates it on demand.
    void imagesFolderUnderAppData()
    {
        const SettingsService service(ConfigManager::instance());
        const QString images = service.getDataDirectory();
        QCOMPARE(images, QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                             .filePath(QStringLiteral("images")));
        QVERIFY(QFileInfo(images).isDir());
    }

    // Both parts have to be acceptable. An address without a scheme fails even with a good port,
    // and 70000 fails because TCP ports end at 65535; port 0 is refused as well.
    void configService_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("valid");
        QTest::newRow("valid url and port") << "http://192.168.1.5" << 8000 << true;
        QTest::newRow("valid url, port 0") << "http://192.168.1.5" << 0 << false;
        QTest::newRow("invalid url, good port") << "192.168.1.5" << 8000 << false;
        QTest::newRow("invalid url, bad port") << "nope" << 0 << false;
        QTest::newRow("port above range") << "https://pos.example.id" << 70000 << false;
    }
    void configService()
    {
        QFETCH(QString, url);
        QFETCH(int, port);
        QFETCH(bool, valid);
        ConfigService service(ConfigManager::instance());
        // Judges the arguments alone, before anything is stored in this row.
        QCOMPARE(service.validateBackendConfig(url, port), valid);

        QSignalSpy changed(&service, &ConfigService::configChanged);
        service.setBackendUrl(QStringLiteral("http://10.0.0.2"));
        service.setBackendPort(9001);
        // Each of the two setters announces its change separately.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(service.getBackendUrl(), QStringLiteral("http://10.0.0.2"));
        QCOMPARE(service.getBackendPort(), 9001);
        // Read from the manager too, to show that the service passes the value on and does not
        // merely keep its own copy.
        QCOMPARE(ConfigManager::instance()->getBackendPort(), 9001);
    }

private:
    // Empty until initTestCase() creates it; init() clears its text between tests, so a test sees
    // just its own messages.
    std::unique_ptr<Tillora::Test::LogCapture> m_log;
};

// Runs without a graphical application object, so the tests need no display. QImage works in that
// setting; QPixmap would not.
QTEST_GUILESS_MAIN(TestSettingsService)
#include "tst_settingsservice.moc"
