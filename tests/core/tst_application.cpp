/*
 * Drives the Application singleton through its life and judges it from outside: by the translated
 * text, the services found under QCoreApplication, the stored settings and the captured log.
 * init() and cleanup() both shut the application down, so a test begins with no instance and with
 * the previous settings file removed. Settings a test needs are written before initialize(), which
 * reads the stored language. Results are read back through a separate QSettings object on the same
 * organisation and application names. LogCapture takes over the process-wide message handler while
 * it lives, so that exact log lines and their order can be compared.
 */
#include "config/configmanager.h"
#include "config/keys.h"
#include "config/settings.h"
#include "core/application.h"
#include "services/terminal/edcservice.h"
#include "services/print/printservice.h"
#include "services/system/updateservice.h"
#include "services/websocket/websocketeventhandler.h"
#include "services/websocket/websocketservice.h"
#include "utils/logger.h"
#include "support/closedport.h"
#include "support/printstandins.h"
#include "support/scriptedusbbackend.h"
#include "support/serialportstandin.h"

#include <QtTest>

#include <QFile>
#include <QPointer>
#include <QSettings>

using Tillora::Config::ConfigManager;
using Tillora::Core::Application;
using Tillora::Services::Cashier::EdcService;
using Tillora::Services::Print::PrintService;
using Tillora::Utils::Logger;
using Tillora::Test::PrintStandIns;
using Tillora::Test::ScriptedUsbBackend;
using Tillora::Test::SerialPortStandIn;
namespace Keys = Tillora::Config::Keys;

namespace {

const char *kContext = "Tillora::UI::Windows::MainWindow";
// Serves as lookup key and as expected result: QCoreApplication::translate() returns the source
// text when no installed translator has an entry for it. Seeing this text therefore means that no
// Indonesian catalogue is active.
const char *kWaiting = "Not authenticated";
const QString kWaitingId = QStringLiteral("Belum login");

// Logger lines as they reach the console, reduced to "LEVEL: message".
class LogCapture
{
public:
    // Clearing here matters because the list is static and still holds the lines of the previous
    // capture. The handler does not forward messages, so nothing reaches the earlier handler until
    // the destructor puts it back. Captures must end in reverse order of creation, which scoped
    // locals guarantee.
    LogCapture()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    QStringList lines() const { return s_lines; }
    bool has(const QString &line) const { return s_lines.contains(line); }
    int indexOf(const QString &line) const { return int(s_lines.indexOf(line)); }
    void clear() { s_lines.clear(); }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &msg)
    {
        // Logger streams "[yyyy-MM-dd HH:mm:ss] LEVEL: text" as one quoted string.
        QString text = msg;
        // The surrounding quotes and the escaped inner quotes come from QDebug streaming a
        // QString. They are removed first, since the bracket test below looks at the first
        // character.
        if (text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
            text = text.mid(1, text.size() - 2).replace(QStringLiteral("\\\""), QStringLiteral("\""));
        // In "[yyyy-MM-dd HH:mm:ss] INFO: x" the closing bracket is at index 20, so mid(22) leaves
        // "INFO: x". A message without a leading bracket, such as one from Qt itself, is kept
        // whole.
        const int close = int(text.indexOf(QStringLiteral("] ")));
        s_lines.append(text.startsWith(QLatin1Char('[')) && close > 0 ? text.mid(close + 2) : text);
    }
    // Static because a Qt message handler is a plain function pointer and receives no object to
    // store lines in.
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

// Translates anew on each call, so the result reflects the translators installed at that moment.
QString waitingText()
{
    return QCoreApplication::translate(kContext, kWaiting);
}

// Asks QSettings for the path instead of building it, because the location depends on the platform
// and on the user's configuration directory.
QString settingsPath()
{
    return QSettings(QStringLiteral("Corvan"), QStringLiteral("Tillora")).fileName();
}

} // namespace

// QtTest runs initTestCase() once, and init() and cleanup() around each test function, repeated
// for each data row. Rows therefore cannot pass settings or a live Application on to one another.
class TestApplication : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A default-constructed QSettings finds its store by these two names. They equal the names
        // passed explicitly in the tests, so both forms reach the same settings.
        QCoreApplication::setOrganizationName(QStringLiteral("Corvan"));
        QCoreApplication::setApplicationName(QStringLiteral("Tillora"));
    }

    void init()
    {
        // The shutdown comes first so that no living service can write old values back after the
        // file is removed. The backend address is set last, so the removal cannot erase anything
        // that call stores.
        Application::shutdown();
        QFile::remove(settingsPath());
        Tillora::Test::pointBackendAtClosedPort();
    }

    void cleanup()
    {
        // QtTest calls this after a failed test too, so the catalogue copied by the fallback test
        // does not stay beside the executable and influence later runs.
        Application::shutdown();
        QFile::remove(QCoreApplication::applicationDirPath() + QStringLiteral("/Tillora_zz_ZZ.qm"));
    }

    void accessorsEmptyBeforeInitialize()
    {
        // instance() creates the object on first use, but the services appear only with
        // initialize(). The getters must therefore answer null before that, and again on the new
        // instance that follows destroy().
        Application *app = Application::instance();
        QCOMPARE(Application::instance(), app);
        QVERIFY(app->awesome() == nullptr);
        QVERIFY(app->webSocketService() == nullptr);
        QVERIFY(app->webSocketEventHandler() == nullptr);
        QVERIFY(app->edcService() == nullptr);
        QVERIFY(app->updateService() == nullptr);
        QVERIFY(app->parent() == nullptr);
        Application::destroy();
        Application::destroy(); // without an instance: nothing happens
        QVERIFY(Application::instance()->edcService() == nullptr);
    }

    void loadTranslation_data()
    {
        QTest::addColumn<QString>("language");
        // The whole list is compared, so an additional, missing or reordered log line fails the
        // row.
        QTest::addColumn<QStringList>("expectedLog");
        QTest::addColumn<QString>("expectedText");
        const QString appDir = QCoreApplication::applicationDirPath();
        QTest::newRow("id installs the Indonesian catalogue from the resources")
            << "id"
            << QStringList{"INFO: Loading translation for language: id",
                           "INFO: Trying to load translation from resource: :/i18n/Tillora_id_ID.qm",
                           "INFO: [OK] Translation loaded successfully from resource: :/i18n/Tillora_id_ID.qm"}
            << kWaitingId;
        // Only the short form "id" is mapped to a locale name. This row arrives at the same
        // catalogue file with the name taken as given.
        QTest::newRow("id_ID is used as the locale name unchanged")
            << "id_ID"
            << QStringList{"INFO: Loading translation for language: id_ID",
                           "INFO: Trying to load translation from resource: :/i18n/Tillora_id_ID.qm",
                           "INFO: [OK] Translation loaded successfully from resource: :/i18n/Tillora_id_ID.qm"}
            << kWaitingId;
        QTest::newRow("en skips")
            << "en"
            << QStringList{"INFO: Loading translation for language: en",
                           "INFO: Skipping translation load (English or empty)"}
            << kWaiting;
        QTest::newRow("empty skips")
            << ""
            << QStringList{"INFO: Loading translation for language: ",
                           "INFO: Skipping translation load (English or empty)"}
            << kWaiting;
        // The check for English is case-sensitive, so "EN" goes through the full search: first the
        // resource, then the directory of the executable. Both fail, and the last warning names
        // both paths.
        QTest::newRow("EN is not English and has no catalogue")
            << "EN"
            << QStringList{"INFO: Loading translation for language: EN",
                           "INFO: Trying to load translation from resource: :/i18n/Tillora_EN.qm",
                           "WARN: Failed to load from resource: :/i18n/Tillora_EN.qm",
                           QStringLiteral("INFO: Trying to load translation from file: %1/Tillora_EN.qm").arg(appDir),
                           QStringLiteral("WARN: [FAIL] Failed to load translation for language: EN (tried: "
                                          ":/i18n/Tillora_EN.qm and %1/Tillora_EN.qm)").arg(appDir)}
            << kWaiting;
    }
    void loadTranslation()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, expectedLog);
        QFETCH(QString, expectedText);
        Application *app = Application::instance();
        // Start from an installed Indonesian catalogue: every call replaces it.
        app->loadTranslation(QStringLiteral("id"));
        QCOMPARE(waitingText(), kWaitingId);

        // Capturing starts after the preparatory load, whose own lines would otherwise come first
        // in the exact comparison.
        LogCapture log;
        app->loadTranslation(language);
        QCOMPARE(log.lines(), expectedLog);
        // With Indonesian installed beforehand, the source text here shows that the old translator
        // was removed. Without that start, a skipped load would look the same as a leftover one.
        QCOMPARE(waitingText(), expectedText);
    }

    void switchingLanguagesReplacesTheTranslator()
    {
        Application *app = Application::instance();
        app->loadTranslation(QStringLiteral("id"));
        QCOMPARE(waitingText(), kWaitingId);
        app->loadTranslation(QStringLiteral("en"));
        QCOMPARE(waitingText(), QString::fromLatin1(kWaiting));
        app->loadTranslation(QStringLiteral("id"));
        // The second load of the same language checks for a translator left installed: if the
        // first stayed behind, the text would still be Indonesian after destroy().
        app->loadTranslation(QStringLiteral("id"));
        QCOMPARE(waitingText(), kWaitingId);
        // Destroying the application removes its translator.
        Application::destroy();
        QCOMPARE(waitingText(), QString::fromLatin1(kWaiting));
    }

    void catalogueNextToExecutableIsTheFallback()
    {
        const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/Tillora_zz_ZZ.qm");
        // QFile::copy() refuses to overwrite, so a file left by an interrupted run would make the
        // next check fail.
        QFile::remove(path);
        QVERIFY(QFile::copy(QStringLiteral(":/i18n/Tillora_id_ID.qm"), path));
        LogCapture log;
        // No resource carries this locale name, which forces the loader on to the file. The file
        // holds the Indonesian texts, so the usual expected string proves that it was really
        // installed.
        Application::instance()->loadTranslation(QStringLiteral("zz_ZZ"));
        QVERIFY(log.has(QStringLiteral("WARN: Failed to load from resource: :/i18n/Tillora_zz_ZZ.qm")));
        QVERIFY(log.has(QStringLiteral("INFO: [OK] Translation loaded successfully from file: %1").arg(path)));
        QCOMPARE(waitingText(), kWaitingId);
    }

    void initializeLoadsStoredLanguageAndCreatesServices_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("expectedText");
        // An invalid QVariant means that the key is not written at all, which tests the default
        // language and not an empty stored one.
        QTest::newRow("nothing stored: Indonesian") << QVariant() << kWaitingId;
        QTest::newRow("en stored") << QVariant(QStringLiteral("en")) << QString::fromLatin1(kWaiting);
    }
    void initializeLoadsStoredLanguageAndCreatesServices()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, expectedText);
        if (stored.isValid()) {
            // The inner scope matters: the QSettings destructor writes pending changes out before
            // the application starts reading.
            QSettings s(QStringLiteral("Corvan"), QStringLiteral("Tillora"));
            s.setValue(Keys::SETTINGS_LANGUAGE, stored);
        }
        LogCapture log;
        Application *app = Application::instance();
        app->initialize();
        QCOMPARE(waitingText(), expectedText);

        QVERIFY(app->edcService() != nullptr);
        // The services are children of QCoreApplication and not of Application. This is also why
        // the print service can be found by searching the object tree below.
        QCOMPARE(app->edcService()->parent(), QCoreApplication::instance());
        const QList<PrintService *> printServices = QCoreApplication::instance()->findChildren<PrintService *>();
        QCOMPARE(printServices.size(), 1);
        QVERIFY(app->awesome() != nullptr);
        QVERIFY(app->updateService() != nullptr);
        QVERIFY(app->webSocketService() != nullptr);
        QVERIFY(app->webSocketEventHandler() != nullptr);
        QCOMPARE(app->webSocketService()->parent(), QCoreApplication::instance());

        // indexOf() gives -1 for a line that was not logged. Because the chain below starts at
        // loading >= 0 and must rise strictly, a missing line at any position fails as well as a
        // wrong order.
        const int loading = log.indexOf(QStringLiteral("INFO: Loading translation for language: %1")
                                            .arg(stored.isValid() ? stored.toString() : QStringLiteral("id")));
        const int edc = log.indexOf(QStringLiteral("INFO: EDC Service initialized"));
        const int update = log.indexOf(QStringLiteral("INFO: Update Service initialized"));
        const int print = log.indexOf(QStringLiteral("INFO: Print Service initialized"));
        const int done = log.indexOf(QStringLiteral("INFO: Application initialized"));
        QVERIFY2(loading >= 0 && loading < edc && edc < update && update < print && print < done,
                 qPrintable(log.lines().join('\n')));
    }

    void printerAutoSelectSetsWidth_data()
    {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<QVariant>("storedWidth");
        // Zero stands for no stored width, since the test reads the key with 0 as its default.
        QTest::addColumn<int>("expectedWidth");
        QTest::addColumn<QString>("expectedLog");
        QTest::newRow("known 80 mm model stores its width")
            << "USB: TM-T82 (0x04b8:0x0e28)" << QVariant() << 48
            << "INFO: Printer autodetect: USB: TM-T82 (0x04b8:0x0e28) → 48 chars/line (matched profile Epson TM-T82)";
        // A stored 0 counts as not set, so the model's 33 replaces it; the 42 in the next row is a
        // real choice and stays. The capital hex digits check that the ids are matched by value
        // and not by spelling.
        QTest::newRow("known dot-matrix model, capital hex")
            << "USB: TM-U220 (0x04B8:0x0E15)" << QVariant(0) << 33
            << "INFO: Printer autodetect: USB: TM-U220 (0x04B8:0x0E15) → 33 chars/line (matched profile Epson TM-U220 (dot-matrix))";
        QTest::newRow("width set by hand wins")
            << "USB: TM-T82 (0x04b8:0x0e28)" << QVariant(42) << 42
            << "INFO: Printer autodetect: USB: TM-T82 (0x04b8:0x0e28) — leaving manual chars-per-line override (42) intact";
        // The log repeats the printer's name as received and then adds the parsed ids in lower
        // case, so 0x1A2B appears a second time as 0x1a2b. No width is written.
        QTest::newRow("unknown model keeps the paper-width rule")
            << "USB: Generic (0x1A2B:0x00FF)" << QVariant() << 0
            << "INFO: Printer autodetect: USB: Generic (0x1A2B:0x00FF) (0x1a2b:0x00ff) not in profile DB; falling back to mm-based char width";
        QTest::newRow("serial printer changes nothing") << "Serial: /dev/ttyS0" << QVariant() << 0 << QString();
    }
    void printerAutoSelectSetsWidth()
    {
        QFETCH(QString, printer);
        QFETCH(QVariant, storedWidth);
        QFETCH(int, expectedWidth);
        QFETCH(QString, expectedLog);
        if (storedWidth.isValid()) {
            QSettings s(QStringLiteral("Corvan"), QStringLiteral("Tillora"));
            s.setValue(Keys::SETTINGS_ESCPOS_CHARS_PER_LINE, storedWidth);
        }
        // No printer around: the application's own poll chooses nothing.
        PrintStandIns tools;
        tools.hideSystemTools();
        ScriptedUsbBackend usb;
        SerialPortStandIn serial;
        Application::instance()->initialize();
        PrintService *print = QCoreApplication::instance()->findChild<PrintService *>();
        QVERIFY(print);
        LogCapture log;
        // Emitting the service's signal from outside runs the application's reaction without a
        // real device. The results are checked without returning to the event loop, so the
        // reaction has to finish within the emit.
        emit print->defaultPrinterAutoSelected(printer);

        QSettings onDisk(QStringLiteral("Corvan"), QStringLiteral("Tillora"));
        QCOMPARE(onDisk.value(Keys::SETTINGS_ESCPOS_CHARS_PER_LINE, 0).toInt(), expectedWidth);
        const QStringList autodetect = log.lines().filter(QStringLiteral("Printer autodetect"));
        // For the serial row the expected list is empty: the reaction must not log an autodetect
        // line at all.
        QCOMPARE(autodetect, expectedLog.isEmpty() ? QStringList() : QStringList{expectedLog});
    }

    // The application's own poll finds a dot-matrix printer with nothing
    // stored: the printer is stored and its width follows, unless set by hand.
    void polledPrinterSetsWidth_data()
    {
        QTest::addColumn<QVariant>("storedWidth");
        QTest::addColumn<int>("expectedWidth");
        // Holds just a fragment of the line, unlike the previous test, and is looked up with
        // filter().
        QTest::addColumn<QString>("expectedLog");
        QTest::newRow("no width set: the model's") << QVariant() << 33 << "→ 33 chars/line (matched profile Epson TM-U220 (dot-matrix))";
        QTest::newRow("width set by hand") << QVariant(40) << 40 << "leaving manual chars-per-line override (40) intact";
    }
    void polledPrinterSetsWidth()
    {
        QFETCH(QVariant, storedWidth);
        QFETCH(int, expectedWidth);
        QFETCH(QString, expectedLog);
        if (storedWidth.isValid())
            QSettings(QStringLiteral("Corvan"), QStringLiteral("Tillora")).setValue(Keys::SETTINGS_ESCPOS_CHARS_PER_LINE, storedWidth);
        PrintStandIns tools;
        tools.hideSystemTools();
        ScriptedUsbBackend usb;
        // The ids are scripted as numbers, and the stored name must show them as four lower-case
        // hex digits: 0x04B8 and 0x0E15 become "(0x04b8:0x0e15)".
        usb.devices = {ScriptedUsbBackend::printer(0x04B8, 0x0E15, "TM-U220")};
        SerialPortStandIn serial;
        // A serial port is offered as well, so the test also shows that the USB printer is the one
        // chosen.
        serial.ports = {SerialPortStandIn::builtIn(QStringLiteral("ttyS0"))};
        LogCapture log;
        Application::instance()->initialize();
        PrintService *print = QCoreApplication::instance()->findChild<PrintService *>();
        QVERIFY(print);
        // The spy can be attached after initialize() because the choice is announced later, from
        // the event loop that wait() runs. An announcement made inside initialize() would be
        // missed and the wait would time out.
        QSignalSpy chosen(print, &PrintService::defaultPrinterAutoSelected);
        QVERIFY(chosen.wait(5000));
        QCOMPARE(chosen.first().first().toString(), QStringLiteral("USB: TM-U220 (0x04b8:0x0e15)"));
        QSettings onDisk(QStringLiteral("Corvan"), QStringLiteral("Tillora"));
        QCOMPARE(onDisk.value(Keys::SETTINGS_PRINTER_NAME).toString(), QStringLiteral("USB: TM-U220 (0x04b8:0x0e15)"));
        QCOMPARE(onDisk.value(Keys::SETTINGS_ESCPOS_CHARS_PER_LINE, 0).toInt(), expectedWidth);
        // One line in total: the choice must be handled once, although the poll could have run
        // repeatedly.
        QCOMPARE(log.lines().filter(QStringLiteral("Printer autodetect")).size(), 1);
        QVERIFY2(!log.lines().filter(expectedLog).isEmpty(), qPrintable(log.lines().join(QLatin1Char('\n'))));
        QVERIFY(!print->isPolling());
    }

    // Every long-lived service that holds the settings store is deleted
    // before the store; the logger goes last.
    void quitCleanUpOrder()
    {
        Application *app = Application::instance();
        app->initialize();
        // Kept as a pointer because the callbacks must reach this very object. Calling instance()
        // during shutdown could create a new store and hide a wrong order.
        ConfigManager *config = ConfigManager::instance();
        // QPointer turns null when its object is deleted, which lets the test ask about both
        // services after shutdown without touching freed memory.
        QPointer<EdcService> edc = app->edcService();
        QPointer<PrintService> print = QCoreApplication::instance()->findChild<PrintService *>();
        QVERIFY(edc && print);

        QStringList order;
        // Reading the store from inside the destruction: a use after free under
        // AddressSanitizer if ConfigManager were gone already.
        auto touchStore = [&order, config](const QString &who) {
            order << who + QLatin1Char(':') + config->getBackendUrl();
        };
        // destroyed is emitted from the QObject destructor, when the service's own part is already
        // gone. The callback therefore uses nothing of the service, just the store.
        connect(edc, &QObject::destroyed, this, [touchStore] { touchStore(QStringLiteral("edc")); });
        connect(print, &QObject::destroyed, this, [touchStore] { touchStore(QStringLiteral("print")); });

        // A clock only the logger of this run has: lines written after
        // Logger::destroy() would land in a file of the real date instead.
        // (Tomorrow, so the clean-up's two-day cut-off keeps the new file.)
        const QDateTime fixed = QDateTime::currentDateTime().addDays(1);
        Logger::instance()->setClock([fixed] { return fixed; });

        Application::shutdown();

        QVERIFY(edc.isNull());
        QVERIFY(print.isNull());
        // The list proves two things at once: print is deleted before edc, and the store still
        // answered with its address both times.
        QCOMPARE(order, (QStringList{QStringLiteral("print:http://127.0.0.1"), QStringLiteral("edc:http://127.0.0.1")}));

        QFile runLog(Logger::logFileName(fixed.date().toString(QStringLiteral("yyyy-MM-dd"))));
        QVERIFY(runLog.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(runLog.readAll());
        const int edcStopped = int(text.indexOf(QStringLiteral("EdcService::~EdcService")));
        const int usbReleased = int(text.indexOf(QStringLiteral("] INFO: USB Printer Service destroyed")));
        // Both lines are in the file of the shifted date, so the logger with the test's clock was
        // still alive when they were written. The USB line must follow the one from the EdcService
        // destructor.
        QVERIFY2(edcStopped > 0 && usbReleased > edcStopped, qPrintable(text));

        // Logger::destroy() ran: a new logger has the real clock again.
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        // Today's file is removed first, so its existence afterwards can only come from the line
        // written next.
        QFile::remove(Logger::logFileName(today));
        Logger::instance()->info(QStringLiteral("TestApplication - after quit"));
        QVERIFY(QFile::exists(Logger::logFileName(today)));

        // The singletons start empty again.
        QVERIFY(Application::instance()->edcService() == nullptr);
        QCOMPARE(ConfigManager::instance()->getAccessToken(), QString());
    }

    void shutdownWithoutInitializeIsSafe()
    {
        // Covers three states: no instance, an instance that was never initialized, and a second
        // shutdown directly after the first.
        Application::shutdown();
        Application::instance();
        Application::shutdown();
        Application::shutdown();
    }
};

// A QApplication: the icon font registers its fonts with the GUI font database.
QTEST_MAIN(TestApplication)
#include "tst_application.moc"
