// The settings screen's tools: test print, display test and its watchdog,
// push-channel test, fingerprint note, USB profile detection, the update
// check, logo choice and reset, template footer sync and the receipt preview.
#include "config/configmanager.h"
#include "config/settings.h"
#include "core/application.h"
#include "devmiddleware/devmiddleware.h"
#include "services/config/settingsservice.h"
#include "services/print/customerdisplayservice.h"
#include "services/print/printservice.h"
#include "services/print/receiptservice.h"
#include "services/print/receipttemplate.h"
#include "services/session/sessionmanager.h"
#include "services/websocket/websocketservice.h"
#include "support/modalresponder.h"
#include "support/namedchild.h"
#include "support/platformstandins.h"
#include "support/printstandins.h"
#include "support/pseudoterminal.h"
#include "support/testenvironment.h"
#include "ui/common/filechooser.h"
#include "ui/widgets/settingswidget.h"
#include "utils/print/escpostext.h"

#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <memory>

using Tillora::DevMiddleware::Server;
using Tillora::Test::ModalResponder;
using Tillora::UI::FileChooser;
using Tillora::UI::Widgets::SettingsWidget;

namespace {

// Fetched from the manager on each call, so no settings pointer is kept across the resets in
// init() and cleanup().
Tillora::Config::Settings *store() { return Tillora::Config::ConfigManager::instance()->settings(); }

// Tests use this to plant a setting. The sync follows the write at once, so the value is not left
// pending when the screen or a service reads it.
void storeValue(const QString &key, const QVariant &value)
{
    store()->setValue(key, value);
    store()->sync();
}

// Returned by reference so a test can assign the list. The lister installed in initTestCase()
// reads it when called, so tests here fill it before they build the screen.
QStringList &printerNames()
{
    static QStringList names;
    return names;
}

// Same arrangement as printerNames(), for the display devices. init() empties both lists, so an
// untouched list means that no device is found.
QStringList &displayNames()
{
    static QStringList names;
    return names;
}

} // namespace

// Each test, and each data row, runs between init() and cleanup() with reset settings, a new
// server and a new login. Screens are locals of the test functions, so they are destroyed before
// cleanup() takes down the application and the server.
class TestSettingsTools : public QObject
{
    Q_OBJECT

    std::unique_ptr<Server> m_server;

    // Widgets are reached by object name, because the screen's members are not open to the test.
    // Renaming a widget in the screen therefore breaks the tests that look it up here.
    template <typename W = QWidget> static W *child(SettingsWidget &screen, const char *name)
    {
        return Tillora::Test::namedChild<W>(screen, name);
    }
    // isHidden() reports the label's own hidden flag. isVisible() would not do: it is false for
    // any child of a window that is not shown, and no test here calls show(). A hidden label
    // counts as no message, even if it still holds old text.
    static QString errorText(SettingsWidget &screen)
    {
        auto *label = child<QLabel>(screen, "errorLabel");
        return label->isHidden() ? QString() : label->text();
    }
    // Works like errorText(), so comparing both with an empty string proves that neither message
    // is on display.
    static QString successText(SettingsWidget &screen)
    {
        auto *label = child<QLabel>(screen, "successLabel");
        return label->isHidden() ? QString() : label->text();
    }
    // The screen counts as working while its progress bar is not hidden. This again reads the
    // bar's own flag, since the screen is not shown.
    static bool busy(SettingsWidget &screen) { return !child<QProgressBar>(screen, "progressBar")->isHidden(); }

private slots:
    // The listers are installed once for the whole class. They capture nothing and return a copy
    // of the current list, so they remain valid from test to test while the lists change.
    void initTestCase()
    {
        Tillora::Test::useApplicationIdentity();
        SettingsWidget::setPrinterListerForTesting([] { return printerNames(); });
        SettingsWidget::setDisplayDeviceListerForTesting([] { return displayNames(); });
    }

    // The order matters: settings are reset before anything reads them, and the login needs a
    // running server. If the server does not start, QVERIFY fails init() and Qt Test does not run
    // the test function.
    void init()
    {
        Tillora::Test::resetSettings();
        printerNames().clear();
        displayNames().clear();
        // A new server for each row, so changed store entries, scripted replies and the request
        // log of one row do not reach the next.
        m_server = std::make_unique<Server>();
        QVERIFY(Tillora::Test::startMiddleware(*m_server));
        Tillora::Test::logInAs(*m_server, 1);
    }

    // The chooser and the display runner are emptied first: the functions that tests install
    // capture local variables by reference, which no longer exist once the test function has
    // returned.
    void cleanup()
    {
        FileChooser::setChooserForTesting({});
        SettingsWidget::setDisplayTestRunnerForTesting({});
        Tillora::Services::Session::SessionManager::instance()->clearSession();
        // The application goes down while the server still exists, so its push channel and other
        // clients do not outlive the server they talk to.
        Tillora::Core::Application::shutdown();
        m_server.reset();
        Tillora::Test::resetSettings();
    }

    // --- Test print ------------------------------------------------------

    void testPrint_data()
    {
        QTest::addColumn<QStringList>("printers");
        QTest::addColumn<int>("lpExit");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("success");
        QTest::addColumn<int>("jobs");
        QTest::newRow("printed") << QStringList{"Kasir-80"} << 0 << "" << "Test print completed successfully" << 1;
        // One job is still expected here: lp was called and received the data, and failed only by
        // its exit code.
        QTest::newRow("print failed") << QStringList{"Kasir-80"} << 1 << "Test print failed: Failed to send data to printer"
                                      << "" << 1;
        // With an empty printer list there is nothing to select, so the test print must stop
        // before lp is called.
        QTest::newRow("no printer chosen") << QStringList{} << 0 << "Please select a printer first" << "" << 0;
    }
    void testPrint()
    {
        QFETCH(QStringList, printers);
        QFETCH(int, lpExit);
        QFETCH(QString, error);
        QFETCH(QString, success);
        QFETCH(int, jobs);
        // Declared before the screen, so it is destroyed after it and lp stays replaced for the
        // screen's whole life.
        Tillora::Test::PrintStandIns standIns;
        standIns.queues = printers;
        // The message of lp is set only for a failing exit code. The expected error text does not
        // contain it: the screen shows its own general wording.
        standIns.setLp(lpExit, lpExit ? QStringLiteral("lp: printer is stopped") : QString());
        printerNames() = printers;
        // The stored printer is another one: the test page goes to the chosen one.
        storeValue(QStringLiteral("settings/printer_name"), QStringLiteral("Gudang"));
        SettingsWidget screen;
        child<QPushButton>(screen, "testPrintButton")->click();
        QCOMPARE(errorText(screen), error);
        QCOMPARE(successText(screen), success);
        // Read straight after the click without waiting, so the test print has to finish within
        // the click. Success, failure and refusal must all leave the screen usable again.
        QVERIFY(!busy(screen));
        QVERIFY(child<QPushButton>(screen, "saveButton")->isEnabled());
        QCOMPARE(standIns.lpJobs().size(), jobs);
        if (jobs > 0) {
            QVERIFY(standIns.lpJobs().first().arguments.contains(QStringLiteral("Kasir-80")));
            QVERIFY(!standIns.lpJobs().first().data.isEmpty());
        }
        // Choosing a printer for the test page must not store it: the setting keeps its old value
        // until the user saves.
        QCOMPARE(store()->getValue(QStringLiteral("settings/printer_name")).toString(), QStringLiteral("Gudang"));
    }

    // --- Display test ----------------------------------------------------

    void displayTestOnAPseudoTerminal()
    {
        // The screen is given the slave side as its display device, and received() returns what
        // was written to it. This exercises real device output without hardware.
        Tillora::Test::PseudoTerminal device;
        QVERIFY(device.isOpen());
        displayNames() = {device.slavePath()};
        SettingsWidget screen;
        child<QPushButton>(screen, "testDisplayButton")->click();
        QCOMPARE(successText(screen), QStringLiteral("Display test completed successfully"));
        QVERIFY(!busy(screen));
        // Polled, unlike the success text above, because the bytes travel through the terminal and
        // may be readable a little later than the click returns.
        QTRY_VERIFY(device.received().contains("DISPLAY TEST"));
    }

    void displayTestFails_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("error");
        QTest::newRow("port cannot be opened") << "/nonexistent/ttyPOLE"
                                               << "Display test failed: Failed to send data to display";
        QTest::newRow("no port chosen") << "" << "Please select a display device first";
    }
    void displayTestFails()
    {
        QFETCH(QString, port);
        QFETCH(QString, error);
        // An empty port leaves the device list empty, so the row tests a screen with nothing to
        // select rather than a device with an empty name.
        if (!port.isEmpty())
            displayNames() = {port};
        SettingsWidget screen;
        child<QPushButton>(screen, "testDisplayButton")->click();
        QCOMPARE(errorText(screen), error);
        QVERIFY(!busy(screen));
    }

    // Covers a display test that starts but gives no result. Only the screen's own timer can end
    // it, and it must then unlock the screen and remove the display service.
    void silentDisplayEndsByTheWatchdog()
    {
        displayNames() = {QStringLiteral("ttyPOLE")};
        int runs = 0;
        SettingsWidget::setDisplayTestRunnerForTesting(
            [&runs](Tillora::Services::Print::CustomerDisplayService &, const QString &port) {
                // A failed QCOMPARE returns from this lambda only. The counter then stays at 0, so
                // the check of runs after the click stops the test function as well.
                QCOMPARE(port, QStringLiteral("ttyPOLE"));
                ++runs; // never reports
            });
        SettingsWidget screen;
        QElapsedTimer clock;
        clock.start();
        child<QPushButton>(screen, "testDisplayButton")->click();
        QCOMPARE(runs, 1);
        // The runner has returned without a result, so the screen must still be waiting and saving
        // must be locked.
        QVERIFY(busy(screen));
        QVERIFY(!child<QPushButton>(screen, "saveButton")->isEnabled());
        // Together with the next check this sets a window: the wait must end between 2800 and 6000
        // ms after the click. Without the lower bound, a screen that gave up at once would pass
        // too.
        QTRY_VERIFY_WITH_TIMEOUT(!busy(screen), 6000);
        QVERIFY2(clock.elapsed() >= 2800, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(errorText(screen),
                 QStringLiteral("Display test timed out. Please check if display device is connected and try again."));
        QVERIFY(child<QPushButton>(screen, "saveButton")->isEnabled());
        // The service is a child of the screen and must be gone after the timeout, or a late
        // result could still reach the screen. Polled, because it may be deleted only when the
        // event loop runs.
        QTRY_VERIFY(!screen.findChild<Tillora::Services::Print::CustomerDisplayService *>());
    }

    // --- Push channel ----------------------------------------------------

    void pushChannelTest_data()
    {
        // stored is the saved setting and onScreen the checkbox, which may differ until a save.
        // waits tells whether the test takes its 2 s or is refused at once.
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("onScreen");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("success");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("waits");
        QTest::newRow("connected") << true << true << "" << "WebSocket connection test successful" << "Connected" << true;
        // The checkbox decides: although the setting is stored as on, unticking it is enough for
        // the test to be refused without a wait.
        QTest::newRow("switched off on the screen") << true << false << "WebSocket is disabled. Please enable it first."
                                                    << "" << "Disconnected" << false;
        QTest::newRow("on screen, stored off: fails after 2 s")
            << false << true << "WebSocket connection test failed. Please check your backend URL and authentication." << ""
            << "Disconnected" << true;
    }
    void pushChannelTest()
    {
        QFETCH(bool, stored);
        QFETCH(bool, onScreen);
        QFETCH(QString, error);
        QFETCH(QString, success);
        QFETCH(QString, status);
        QFETCH(bool, waits);
        // Both settings have to be stored before initialize(), which sets up the services from
        // them.
        storeValue(QStringLiteral("settings/websocket_enabled"), stored);
        storeValue(QStringLiteral("settings/language"), QStringLiteral("en")); // initialize loads it
        Tillora::Core::Application::instance()->initialize();
        SettingsWidget screen;
        auto *label = child<QLabel>(screen, "webSocketStatusLabel");
        QCOMPARE(label->text(), QStringLiteral("Disconnected"));
        // Changed on the screen without saving, which is what lets the checkbox and the stored
        // setting disagree.
        child<QCheckBox>(screen, "webSocketEnabledCheck")->setChecked(onScreen);
        if (stored) {
            // Connected before the click: the test reads the state 2 s later, and a loaded
            // machine may need longer than that for the first connection.
            auto *channel = Tillora::Core::Application::instance()->webSocketService();
            channel->startListening();
            QTRY_VERIFY_WITH_TIMEOUT(channel->isConnected(), 10000);
            // In the switched-off row the channel is connected and then stopped, so the label has
            // to return to "Disconnected" after a real connection.
            if (!onScreen)
                channel->stopListening();
            // The server must hold a connection exactly when the checkbox is on. Polled, because
            // the server notices an opened or closed connection later than the client does.
            QTRY_COMPARE_WITH_TIMEOUT(m_server->connectionCount() > 0, onScreen, 10000);
        }
        QElapsedTimer clock;
        clock.start();
        child<QPushButton>(screen, "testWebSocketButton")->click();
        // Checked right after the click: a refusal is already finished, while a real test has to
        // show the progress bar.
        QCOMPARE(busy(screen), waits);
        QTRY_VERIFY_WITH_TIMEOUT(!busy(screen), 5000);
        // Works in both directions: a real test must take at least 1800 ms and a refusal must take
        // less. A coarse 2000 ms timer may fire 5 % early, at 1900 ms, which still passes.
        QCOMPARE(clock.elapsed() >= 1800, waits);
        QCOMPARE(errorText(screen), error);
        QCOMPARE(successText(screen), success);
        QCOMPARE(label->text(), status);
        // The colour has to agree with the text, so a label with new text and an old style fails.
        QVERIFY(label->styleSheet().contains(status == QLatin1String("Connected") ? QStringLiteral("#10b981")
                                                                                   : QStringLiteral("#757575")));
        // The server's own count confirms the label, so the screen cannot pass by showing a state
        // that does not exist.
        QCOMPARE(m_server->connectionCount() > 0, status == QLatin1String("Connected"));
    }

    // With no device check available, the button must not report success. The explanation goes to
    // the error label, and the success label stays empty.
    void fingerprintTestClaimsNothing()
    {
        SettingsWidget screen;
        child<QPushButton>(screen, "testFingerprintButton")->click();
        QCOMPARE(successText(screen), QString());
        QCOMPARE(errorText(screen), QStringLiteral("No fingerprint device check is available: no device was contacted."));
    }

    // --- USB profile detection -------------------------------------------

    void detection_data()
    {
        // printer is the text of the list entry. USB entries carry the vendor and product ids in
        // parentheses, and detection depends on these.
        QTest::addColumn<QString>("printer");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("success");
        QTest::addColumn<QString>("entry"); // the characters-per-line entry afterwards
        // The entry names only the model, while the message also gives the maker, the printer type
        // and the width. Those come from the profile found for 0x04b8:0x0e15, which also selects
        // the 33-character entry.
        QTest::newRow("known 33-character model")
            << "USB: TM-U220 (0x04b8:0x0e15)" << ""
            << QString::fromUtf8("Printer dikenali: Epson TM-U220 (dot-matrix) — 33 chars/line. Klik Save untuk simpan.")
            << "Dot-Matrix Narrow (33 chars)";
        QTest::newRow("known 42-character model, upper-case ids")
            << "USB: SRP-275 (0x1504:0x0006)" << ""
            << QString::fromUtf8("Printer dikenali: Bixolon SRP-275 (dot-matrix) — 42 chars/line. Klik Save untuk simpan.")
            << "Bixolon-style (42 chars)";
        // 0x0A5F must appear as 0x0a5f, and 0x000B as 0x000b with its leading zeros. An unknown id
        // leaves the width as it was.
        QTest::newRow("unknown ids as four lower-case digits")
            << "USB: Label (0x0A5F:0x000B)" << "Printer tidak ada di database (0x0a5f:0x000b). Set chars/line manual." << ""
            << "Thermal 80mm (48 chars)";
        QTest::newRow("serial printer refused with its name")
            << "Serial: ttyUSB0" << "Auto-detect hanya untuk printer USB. Pilihan saat ini: Serial: ttyUSB0" << ""
            << "Thermal 80mm (48 chars)";
        QTest::newRow("queue refused with its name")
            << "Kasir-80" << "Auto-detect hanya untuk printer USB. Pilihan saat ini: Kasir-80" << ""
            << "Thermal 80mm (48 chars)";
        QTest::newRow("no printer") << "" << "Pilih printer dulu sebelum auto-detect." << "" << "Thermal 80mm (48 chars)";
    }
    void detection()
    {
        QFETCH(QString, printer);
        QFETCH(QString, error);
        QFETCH(QString, success);
        QFETCH(QString, entry);
        if (!printer.isEmpty())
            printerNames() = {printer};
        SettingsWidget screen;
        auto *custom = child<QSpinBox>(screen, "customCharsPerLineSpin");
        auto *combo = child<QComboBox>(screen, "charsPerLineCombo");
        // Start from "Custom…" so a found width visibly hides the spin box.
        combo->setCurrentIndex(combo->findData(-1));
        // Entries are found by their data, the number of characters, and not by their position.
        // The rows without a match expect this 48 to be still selected after the click.
        combo->setCurrentIndex(combo->findData(48));
        child<QPushButton>(screen, "detectPrinterButton")->click();
        QCOMPARE(errorText(screen), error);
        QCOMPARE(successText(screen), success);
        QCOMPARE(combo->currentText(), entry);
        QVERIFY(custom->isHidden());
        // Nothing stored until the save.
        QVERIFY(!store()->contains(QStringLiteral("settings/escpos_chars_per_line")));
    }

    // --- Update check ----------------------------------------------------

    void updateCheckFillsTheLabels()
    {
        PlatformStandIns platform;
        platform.addAptCache(QStringLiteral("/bin/cat <<'END'\ntillora:\n  Installed: 1.0.600\n  Candidate: 1.0.658\n"
                                            "  Version table:\nEND\n"));
        // toObject() returns a copy, so the changed object has to be inserted into the server's
        // store again below.
        QJsonObject system = m_server->store().value(QStringLiteral("system")).toObject();
        system.insert(QStringLiteral("check_updates"),
                      QJsonObject{{"middleware", QJsonObject{{"installed", "1.4.3-1"}, {"candidate", ""}, {"update_available", false}}},
                                  {"tillora", QJsonObject{{"candidate", "1.0.658"}}}});
        m_server->store().insert(QStringLiteral("system"), system);
        storeValue(QStringLiteral("settings/language"), QStringLiteral("en"));
        Tillora::Core::Application::instance()->initialize();
        SettingsWidget screen;
        QCoreApplication::processEvents(); // the check queued by the constructor
        auto *button = child<QPushButton>(screen, "checkUpdatesButton");
        // The constructor's own check has to be over first: click() does nothing on a disabled
        // button, and the checks below would then see the results of the earlier run.
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 5000);
        // Overwrites the result of the first check, so finding 1.0.658 again proves that the
        // clicked check filled the label.
        child<QLabel>(screen, "appAvailableVersionLabel")->setText(QStringLiteral("x"));

        QElapsedTimer clock;
        clock.start();
        button->click();
        // The labels are filled by the time click() returns, but the button stays disabled with
        // its busy text for at least 2800 ms, as measured below.
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("Memeriksa..."));
        QCOMPARE(child<QLabel>(screen, "appInstalledVersionLabel")->text(), QStringLiteral("1.0.600"));
        QCOMPARE(child<QLabel>(screen, "appAvailableVersionLabel")->text(), QStringLiteral("1.0.658"));
        QCOMPARE(child<QLabel>(screen, "appUpdateStatusLabel")->text(), QStringLiteral("Update tersedia"));
        QVERIFY(child<QLabel>(screen, "appUpdateStatusLabel")->styleSheet().contains(QStringLiteral("#E65100")));
        QCOMPARE(child<QLabel>(screen, "middlewareInstalledVersionLabel")->text(), QStringLiteral("1.4.3-1"));
        // An empty candidate is shown as a placeholder text, and with update_available false the
        // status still reads as up to date.
        QCOMPARE(child<QLabel>(screen, "middlewareAvailableVersionLabel")->text(), QStringLiteral("(tidak ada)"));
        QCOMPARE(child<QLabel>(screen, "middlewareUpdateStatusLabel")->text(), QStringLiteral("Up to date"));
        // The time of the check cannot be known in advance, so only its format is tested: text
        // that is not a valid HH:mm:ss time gives an invalid QTime.
        QVERIFY(QTime::fromString(child<QLabel>(screen, "lastUpdateCheckLabel")->text(), QStringLiteral("HH:mm:ss")).isValid());
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 5000);
        QVERIFY(clock.elapsed() >= 2800); // coarse timers may fire 5 % early
        QCOMPARE(button->text(), QStringLiteral("Periksa Update Sekarang"));
    }

    // --- Logo ------------------------------------------------------------

    void logoChosenThenSaved()
    {
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("toko.png"));
        // The 4:1 shape is chosen for the size check below: the preview must shrink 400 x 100 to
        // 200 x 50, which halves both sides and keeps the proportions.
        QImage image(400, 100, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(png));
        // The name ends in .png although the content is plain text, so the file can be refused
        // only by trying to load it, not by its extension.
        const QString text = dir.filePath(QStringLiteral("notes.png"));
        QFile notes(text);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not a picture");
        notes.close();

        // One answer for each upload, in order: cancelled, not an image, a real image. takeFirst()
        // needs a non-empty list, so a further upload needs a further answer here.
        QStringList answers{QString(), text, png};
        QStringList titles;
        QStringList filters;
        FileChooser::setChooserForTesting([&](QWidget *, const QString &title, const QString &, const QString &filter) {
            titles << title;
            filters << filter;
            return answers.takeFirst();
        });
        m_server->script(QStringLiteral("GET"), QStringLiteral("/api/v1/integration/app-settings"),
                         Tillora::DevMiddleware::ScriptedReply{503, R"({"detail":"down"})", "application/json"});
        SettingsWidget screen;
        auto *preview = child<QLabel>(screen, "logoPreview");
        const QString before = preview->text();
        // An empty path means that the user cancelled. That is no error, and the preview must stay
        // as it was.
        screen.onLogoUploadClicked(); // cancelled
        QCOMPARE(preview->text(), before);
        QCOMPARE(errorText(screen), QString());
        screen.onLogoUploadClicked(); // not an image
        QCOMPARE(errorText(screen), QStringLiteral("Failed to load image file. Please select a valid image file."));
        // A good image must also clear the error left by the failed attempt before it.
        screen.onLogoUploadClicked();
        QCOMPARE(errorText(screen), QString());
        QVERIFY(!preview->pixmap().isNull());
        QCOMPARE(preview->pixmap().size(), QSize(200, 50));
        QCOMPARE(titles, QStringList(3, QStringLiteral("Select Logo Image")));
        QCOMPARE(filters.first(), QStringLiteral("Image Files (*.png *.jpg *.jpeg *.bmp *.gif *.svg);;All Files (*)"));
        QVERIFY(!store()->contains(QStringLiteral("application/logo_path"))); // stored only by the save

        child<QPushButton>(screen, "saveButton")->click();
        // Only the file name is stored, without the directory that the chooser returned.
        QCOMPARE(store()->getValue(QStringLiteral("application/logo_path")).toString(), QStringLiteral("toko.png"));

        // The reset changes the preview at once, but the setting is emptied by the save that
        // follows. The last comparison accepts an empty value as well as a removed key, since both
        // read as an empty string.
        screen.onLogoResetClicked();
        QCOMPARE(preview->text(), QStringLiteral("No logo"));
        QVERIFY(preview->pixmap().isNull());
        child<QPushButton>(screen, "saveButton")->click();
        QCOMPARE(store()->getValue(QStringLiteral("application/logo_path")).toString(), QString());
    }

    // --- Template footer sync --------------------------------------------

    void templateSync_data()
    {
        QTest::addColumn<QVariant>("templateBody"); // invalid: the route fails
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
        QTest::newRow("footer synced")
            << QVariant(QJsonObject{{"footer_text", "Terima kasih\nSelamat belanja kembali"}, {"charWidth", 48}})
            << "Sync Template Success" << "Receipt footer text synced successfully from middleware."
            << QVariant("Terima kasih\nSelamat belanja kembali");
        // An empty footer is a valid value and must replace the old one. It differs from the last
        // row, where the field is missing and nothing is stored.
        QTest::newRow("empty footer synced") << QVariant(QJsonObject{{"footer_text", ""}}) << "Sync Template Success"
                                             << "Receipt footer text synced successfully from middleware." << QVariant("");
        // The word "down" is the detail field of the scripted 503 reply, so the server's reason
        // must reach the user.
        QTest::newRow("request failed") << QVariant() << "Sync Template Failed"
                                        << "Failed to fetch template from middleware.\n\nError: down" << QVariant();
        QTest::newRow("no template") << QVariant(QJsonValue(QJsonValue::Null)) << "Sync Template Failed"
                                     << "Invalid response from middleware - missing 'template' field." << QVariant();
        QTest::newRow("no footer_text") << QVariant(QJsonObject{{"charWidth", 32}}) << "Sync Template Failed"
                                        << "Template does not contain 'footer_text' field." << QVariant();
    }
    void templateSync()
    {
        QFETCH(QVariant, templateBody);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QVariant, stored);
        const QString path = QStringLiteral("/api/v1/integration/receipt-template");
        SettingsWidget screen;
        // The invalid case has to be tested first: an invalid QVariant converts to a default
        // QJsonValue, which is null too, and would be taken for the "no template" row.
        if (!templateBody.isValid())
            m_server->script(QStringLiteral("GET"), path,
                             Tillora::DevMiddleware::ScriptedReply{503, R"({"detail":"down"})", "application/json"});
        else if (templateBody.value<QJsonValue>().isNull())
            m_server->store().remove(QStringLiteral("receipt_template"));
        else
            m_server->store().insert(QStringLiteral("receipt_template"), templateBody.toJsonObject());
        // A known old footer: a successful sync must replace it and a failed one must leave it in
        // place.
        storeValue(QStringLiteral("settings/receipt_footer_text"), QStringLiteral("lama"));
        const QString storedTemplate = store()->getValue(QStringLiteral("settings/receipt_template")).toString();
        // Counted before the click, so requests made while the screen was being built do not
        // matter and the click must add exactly one.
        const int requestsBefore = m_server->requestsTo(QStringLiteral("GET"), path).size();

        // Prepared before the click, because the message box is modal and something has to press
        // its button while it is open.
        ModalResponder responder;
        responder.pressButton(QStringLiteral("OK"));
        child<QPushButton>(screen, "syncTemplateButton")->click();
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, title);
        QCOMPARE(responder.last().text, text);
        QCOMPARE(responder.last().icon, stored.isValid() ? QMessageBox::Information : QMessageBox::Warning);
        QVERIFY(child<QPushButton>(screen, "syncTemplateButton")->isEnabled());
        QVERIFY(!busy(screen));
        const auto requests = m_server->requestsTo(QStringLiteral("GET"), path);
        QCOMPARE(requests.size(), requestsBefore + 1);
        // The template request must carry the session's token, which exists because init() logged
        // in.
        QVERIFY(requests.last().header("authorization").startsWith("Bearer "));

        const QString footer = store()->getValue(QStringLiteral("settings/receipt_footer_text")).toString();
        auto *label = child<QLabel>(screen, "templateStatusLabel");
        if (stored.isValid()) {
            QCOMPARE(footer, stored.toString());
            QCOMPARE(label->text(), stored.toString());
            QVERIFY(label->styleSheet().contains(QStringLiteral("#212121")));
        } else {
            QCOMPARE(footer, QStringLiteral("lama"));
        }
        // Only the footer is taken: the stored template stays as it was.
        QCOMPARE(store()->getValue(QStringLiteral("settings/receipt_template")).toString(), storedTemplate);
    }

    // --- Receipt preview -------------------------------------------------

    void previewWidth_data()
    {
        // The expected widths follow 8 pixels per character plus 100: 48 gives 484 and 80 gives
        // 740. For 32 the sum is 356, so the minimum of 450 applies.
        QTest::addColumn<int>("chars");
        QTest::addColumn<int>("width");
        QTest::newRow("32 characters: at least 450") << 32 << 450;
        QTest::newRow("48 characters") << 48 << 484;
        QTest::newRow("80 characters") << 80 << 740;
    }
    void previewWidth()
    {
        QFETCH(int, chars);
        QFETCH(int, width);
        SettingsWidget screen;
        // Starts from the built-in layout and replaces only the width, so the rows differ in
        // nothing else. It is stored after the screen was built, so a preview using a template
        // read at construction would fail.
        QJsonObject layout = Tillora::Services::Print::ReceiptTemplate::getDefault().toJson();
        layout.insert(QStringLiteral("charWidth"), chars);
        storeValue(QStringLiteral("settings/receipt_template"),
                   QString::fromUtf8(QJsonDocument(layout).toJson(QJsonDocument::Compact)));
        storeValue(QStringLiteral("settings/escpos_chars_per_line"), 20); // plays no part
        QSize minimum;
        QString text;
        // Starts negative, so the check below fails if the dialog was never measured.
        int spare = -1; // room left beside the widest line
        ModalResponder responder;
        // Everything is measured while the dialog is open, because its widgets may be gone after
        // it closes. accept() then ends it without a button press.
        responder.run([&](QWidget *modal) {
            minimum = modal->minimumSize();
            auto *view = modal->findChild<QPlainTextEdit *>();
            text = view->toPlainText();
            int widest = 0;
            for (const QString &line : text.split(QLatin1Char('\n')))
                widest = std::max(widest, view->fontMetrics().horizontalAdvance(line));
            // The document margin lies on both sides of the text, so it is subtracted twice. A
            // margin of 4, for example, takes 8 pixels from the viewport before the widest line is
            // compared.
            spare = view->viewport()->width() - 2 * int(view->document()->documentMargin()) - widest;
            static_cast<QDialog *>(modal)->accept();
        });
        child<QPushButton>(screen, "previewTemplateButton")->click();
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("Receipt Preview"));
        QCOMPARE(minimum, QSize(width, 650));
        // No horizontal scroll bar: the dialog opens wide enough for every character.
        QVERIFY2(spare >= 0, qPrintable(QString::number(spare)));
        QVERIFY(text.contains(QStringLiteral("TRX-001")));
        QVERIFY(text.contains(QStringLiteral("Sample Product 2")));
        // A trailing line break would show as an empty line at the end of the preview.
        QVERIFY(!text.endsWith(QLatin1Char('\n')));
        // Laid out at the template's width, not the printer setting's.
        QVERIFY(text.split(QLatin1Char('\n')).contains(QString(chars, QLatin1Char('='))));
    }

    // An empty stored template is not an error: unlike the broken ones in
    // previewRefusesBadTemplates(), it opens the preview with the built-in layout.
    void previewOfAnEmptyTemplateIsTheBuiltInOne()
    {
        SettingsWidget screen;
        storeValue(QStringLiteral("settings/receipt_template"), QString());
        QString text;
        ModalResponder responder;
        responder.run([&](QWidget *modal) {
            text = modal->findChild<QPlainTextEdit *>()->toPlainText();
            static_cast<QDialog *>(modal)->accept();
        });
        child<QPushButton>(screen, "previewTemplateButton")->click();
        QVERIFY(responder.waitForShown(1));
        // Same text as the built-in layout gives for a sale of the same lines.
        QVERIFY(text.contains(QStringLiteral("Sample Product 1 (Disc 10%)")));
        // Either the customer's code or the name is enough, so the test does not depend on which
        // of them the layout prints.
        QVERIFY(text.contains(QStringLiteral("CUST-001")) || text.contains(QStringLiteral("Sample Customer")));
        // Printer commands start with the escape character, so none may be left in text meant for
        // the screen.
        QVERIFY(!text.contains(QStringLiteral("\x1b")));
        // The closed dialog must not stay behind as a child of the screen, or each preview would
        // add another. Polled, because its deletion may wait for the event loop.
        QTRY_VERIFY(!screen.findChild<QDialog *>(QStringLiteral("receiptPreviewDialog")));
    }

    void previewRefusesBadTemplates_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("parserText");
        // The expected error texts are taken from Qt's own parser instead of being written out, so
        // they stay right if Qt words them differently.
        QJsonParseError error;
        QJsonDocument::fromJson("{\"charWidth\": 32,", &error);
        QTest::newRow("invalid JSON") << "{\"charWidth\": 32," << error.errorString();
        // This call overwrites error. A list is valid JSON, so the parser reports no error and its
        // text for that case is expected in the message: the template is refused for not being an
        // object.
        QJsonDocument::fromJson("[1,2]", &error);
        QTest::newRow("a JSON list") << "[1,2]" << error.errorString();
    }
    void previewRefusesBadTemplates()
    {
        QFETCH(QString, stored);
        QFETCH(QString, parserText);
        SettingsWidget screen;
        // Stored after the screen is built, so the bad text is met by the preview and not while
        // the screen is being constructed.
        storeValue(QStringLiteral("settings/receipt_template"), stored);
        ModalResponder responder;
        responder.pressButton(QStringLiteral("OK"));
        child<QPushButton>(screen, "previewTemplateButton")->click();
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("Preview Receipt"));
        QCOMPARE(responder.last().text,
                 QStringLiteral("Invalid JSON template. Please configure template in middleware frontend.\n\nError: %1").arg(parserText));
    }
};

// Creates the QApplication that widgets need and runs the private slots as tests. The moc output
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSettingsTools)
#include "tst_settingstools.moc"
