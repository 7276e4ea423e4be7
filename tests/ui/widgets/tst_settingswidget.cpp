// The settings screen: every stored key loaded and saved, the characters-per-line
// choice and its mechanism reaction, the middleware loads (taxes, receipt
// template, identity and logo) with their fall-backs, and the frame's status line.
#include "config/configmanager.h"
#include "config/settings.h"
#include "core/application.h"
#include "devmiddleware/devmiddleware.h"
#include "models/session.h"
#include "services/config/settingsservice.h"
#include "services/session/sessionmanager.h"
#include "support/logcapture.h"
#include "support/namedchild.h"
#include "support/testenvironment.h"
#include "ui/dialogs/settingsdialog.h"
#include "ui/widgets/settingswidget.h"

#include <QTabBar>
#include <QTranslator>
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include <memory>

using Tillora::DevMiddleware::ScriptedReply;
using Tillora::DevMiddleware::Server;
using Tillora::Services::Config::SettingsService;
using Tillora::UI::Widgets::SettingsWidget;

namespace {

// The cases script replies on these paths and count the requests made to them, so each one has to
// equal the path the screen really asks for.
const QString AppSettingsPath = QStringLiteral("/api/v1/integration/app-settings");
const QString TaxesPath = QStringLiteral("/api/v1/taxes");
const QString TemplatePath = QStringLiteral("/api/v1/integration/receipt-template");
const QString LogoPath = QStringLiteral("/static/logo.png");

// Asked of the manager on each call, so no case holds on to the pointer across the shutdown
// between cases. The test class has a two-argument store() that hides this one, which is why code
// inside the class writes ::store().
Tillora::Config::Settings *store() { return Tillora::Config::ConfigManager::instance()->settings(); }

// The type defaults to JSON because most replies here are API answers; the logo cases pass
// image/png instead.
ScriptedReply reply(int status, const QByteArray &body, const QByteArray &type = "application/json")
{
    ScriptedReply r;
    r.status = status;
    r.body = body;
    r.contentType = type;
    return r;
}

// Asks a short-lived SettingsService for the directory instead of spelling out a path. init()
// deletes this directory with all its content, so it must not point at anything but the test's own
// data.
QString imagesDir() { return SettingsService(Tillora::Config::ConfigManager::instance()).getDataDirectory(); }

// What a widget shows, as text: the item data of a combo (its text for the
// three combos matched by text), a spin value, a check state, a field's text.
QString shown(QWidget *w)
{
    // The casts are tried in turn, and none of these classes derives from another, so their order
    // does not change the result.
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        // These three are compared by their visible text. For the other combos the item data is
        // what counts: languageCombo gives "id", not the language name on display.
        static const QStringList byText{QStringLiteral("printerCombo"), QStringLiteral("displayDeviceCombo"),
                                        QStringLiteral("fingerprintDeviceCombo")};
        // toString() turns numeric data into text, so an entry holding the int 42 compares equal
        // to "42" in the data table. A combo with nothing selected gives an empty string.
        return byText.contains(combo->objectName()) ? combo->currentText() : combo->currentData().toString();
    }
    if (auto *spin = qobject_cast<QSpinBox *>(w))
        return QString::number(spin->value());
    if (auto *check = qobject_cast<QCheckBox *>(w))
        return check->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->text();
    if (auto *text = qobject_cast<QPlainTextEdit *>(w))
        return text->toPlainText();
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    // Reached for an unsupported class and also for a null pointer, since qobject_cast of null is
    // null. The text matches no expected value, so the caller's comparison fails and shows it.
    return QStringLiteral("<unknown widget>");
}

// Sets a widget the way the cashier would.
void edit(QWidget *w, const QString &value)
{
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        // Visible text is tried first, then item data. "Kasir-80" would be found by text, while
        // "33" for the characters-per-line combo is found by the loop, through its data. The loop
        // stops at the first match because index is then no longer negative.
        int index = combo->findText(value);
        for (int i = 0; index < 0 && i < combo->count(); ++i) {
            if (combo->itemData(i).toString() == value)
                index = i;
        }
        // Without this check an unknown value would reach setCurrentIndex(-1) and clear the
        // selection. A failed check returns from this helper only; the calling test is marked as
        // failed but runs on.
        QVERIFY2(index >= 0, qPrintable(value));
        combo->setCurrentIndex(index);
    } else if (auto *spin = qobject_cast<QSpinBox *>(w)) {
        // Text that is not a number becomes 0, and the spin box then clamps the value to its own
        // range.
        spin->setValue(value.toInt());
    } else if (auto *check = qobject_cast<QCheckBox *>(w)) {
        // Any text other than exactly "true" unticks the box.
        check->setChecked(value == QLatin1String("true"));
    } else if (auto *line = qobject_cast<QLineEdit *>(w)) {
        line->setText(value);
    } else {
        // Multi-line fields and labels end here although shown() can read them, so the table rows
        // for such widgets must leave their edit column empty.
        QFAIL("widget cannot be edited");
    }
}

} // namespace

// Each case, and each row of a data-driven case, gets its own middleware server, emptied settings
// and a fresh login. The screen does its loading inside its constructor: the cases check the
// results straight afterwards without running the event loop. Stored values and scripted replies
// must therefore be in place before a SettingsWidget is created, as later ones would not be seen
// by that load.
class TestSettingsWidget : public QObject
{
    Q_OBJECT

    std::unique_ptr<Server> m_server;

    // Looks a widget up by its object name, so renaming an object in the screen breaks the cases
    // that use it. The default type serves shown() and edit(), which find out the class
    // themselves.
    template <typename W = QWidget> static W *child(SettingsWidget &screen, const char *name)
    {
        return Tillora::Test::namedChild<W>(screen, name);
    }

    // The detail text "down" is the part that the expected log lines in eachLoadFallsBack_data()
    // repeat.
    void failLoad(const QString &path) { m_server->script(QStringLiteral("GET"), path, reply(503, R"({"detail":"down"})")); }

    // Prepares a setting before a screen is built. The sync() writes it out at once, so the screen
    // does not depend on a pending write.
    void store(const QString &key, const QVariant &value)
    {
        ::store()->setValue(key, value);
        ::store()->sync();
    }

private slots:
    // Runs once, before the first case. The fake listers replace the machine's real devices for
    // the whole run, and their first entries, "Kasir-58" and "ttyS0", are what the combos show
    // when nothing is stored.
    void initTestCase()
    {
        Tillora::Test::useApplicationIdentity();
        SettingsWidget::setPrinterListerForTesting([] { return QStringList{"Kasir-58", "Kasir-80"}; });
        SettingsWidget::setDisplayDeviceListerForTesting([] { return QStringList{"ttyS0", "ttyUSB0"}; });
    }

    // Runs before every case and every data row. If the server cannot start, the check here fails
    // and the test body is skipped.
    void init()
    {
        Tillora::Test::resetSettings();
        // A logo cached by an earlier case would otherwise still be on disk, and the logo cases
        // look at exactly which files exist.
        QDir(imagesDir()).removeRecursively();
        m_server = std::make_unique<Server>();
        QVERIFY(Tillora::Test::startMiddleware(*m_server));
        Tillora::Test::logInAs(*m_server, 1);
    }

    // Also runs after a failed case, so nothing set up by one case reaches the next.
    void cleanup()
    {
        // The session manager is a shared instance: a session set by machineFromSession() would
        // otherwise show up in the machine combo of later cases.
        Tillora::Services::Session::SessionManager::instance()->clearSession();
        m_server.reset();
        Tillora::Core::Application::shutdown();
        Tillora::Test::resetSettings();
    }

    // Each row describes a round trip for one key: what the widget shows with an empty store, what
    // it shows once the value is stored, an optional edit, and the text found under the key after
    // saving. A row without an edit shows that opening and saving alone keeps or normalises the
    // value.
    void everyStoredKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("widget"); // empty: the key has no widget
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("defaultShown");
        QTest::addColumn<QString>("loadedShown");
        QTest::addColumn<QString>("editTo"); // empty: left as loaded
        QTest::addColumn<QString>("written");

        const QString notConfigured = QStringLiteral("Not configured");
        QTest::newRow("application name") << "application/name" << "appNameEdit" << QVariant("Toko A") << notConfigured
                                          << "Toko A" << "" << "Toko A";
        QTest::newRow("application subtitle") << "application/subtitle" << "appSubtitleEdit" << QVariant("Sub\nJl. B")
                                              << notConfigured << "Sub\nJl. B" << "" << "Sub\nJl. B";
        // 0 is the data of the entry for no tax, which is what an unset key selects.
        QTest::newRow("tax id") << "application/tax_id" << "taxCombo" << QVariant(1) << "0" << "1" << "" << "1";
        QTest::newRow("language") << "settings/language" << "languageCombo" << QVariant("en") << "id" << "en" << "id" << "id";
        QTest::newRow("date format") << "settings/date_format" << "dateFormatCombo" << QVariant("yyyy-MM-dd")
                                     << "dd/MM/yyyy" << "yyyy-MM-dd" << "MM/dd/yyyy" << "MM/dd/yyyy";
        QTest::newRow("time format") << "settings/time_format" << "timeFormatCombo" << QVariant("12h") << "24h" << "12h"
                                     << "" << "12h";
        QTest::newRow("currency format") << "settings/currency_format" << "currencyFormatCombo" << QVariant("$#,##0.00")
                                         << "Rp #,##0" << "$#,##0.00" << "" << "$#,##0.00";
        QTest::newRow("number format") << "settings/number_format" << "numberFormatCombo" << QVariant("#.##0") << "#,##0"
                                       << "#.##0" << "" << "#.##0";
        QTest::newRow("printer name") << "settings/printer_name" << "printerCombo" << QVariant("Kasir-80") << "Kasir-58"
                                      << "Kasir-80" << "" << "Kasir-80";
        // Loads one width and saves another: 42 is shown after loading, then 33 is chosen and has
        // to replace it in the store.
        QTest::newRow("chars per line") << "settings/escpos_chars_per_line" << "charsPerLineCombo" << QVariant(42) << "48"
                                        << "42" << "33" << "33";
        // No character count is stored here, so the screen derives it from the paper: 58 mm gives
        // 32 characters. Saving goes the other way, and as 32 is below 33 the width is written as
        // 58 again.
        QTest::newRow("paper width 58 derives 32, written 58 below 33")
            << "settings/escpos_paper_width" << "charsPerLineCombo" << QVariant(58) << "48" << "32" << "" << "58";
        // Starts like the row above, but choosing 33 reaches the limit, so the stored 58 turns
        // into 80. The paper width has no widget of its own; it follows the characters-per-line
        // choice.
        QTest::newRow("paper width written 80 from 33 chars")
            << "settings/escpos_paper_width" << "charsPerLineCombo" << QVariant(58) << "48" << "32" << "33" << "80";
        // Booleans are compared as the words "true" and "false", which is what both shown() and
        // the stored value's toString() yield.
        QTest::newRow("auto cut") << "settings/escpos_auto_cut" << "autoCutCheck" << QVariant(false) << "true" << "false"
                                  << "" << "false";
        QTest::newRow("print density") << "settings/escpos_print_density" << "printDensitySpin" << QVariant(5) << "3"
                                       << "5" << "1" << "1";
        QTest::newRow("compressed items") << "settings/escpos_compressed_items" << "itemsFontCombo" << QVariant("off")
                                          << "auto" << "off" << "on" << "on";
        // The stored value is matched with its case: "ON" is not "on", so it falls back to "auto",
        // and saving then overwrites the unknown spelling.
        QTest::newRow("compressed items in capitals shows and writes auto")
            << "settings/escpos_compressed_items" << "itemsFontCombo" << QVariant("ON") << "auto" << "auto" << "" << "auto";
        // The empty default is the data of the automatic entry, not a missing selection.
        QTest::newRow("mechanism") << "settings/escpos_mechanism" << "mechanismCombo" << QVariant("dotmatrix") << ""
                                   << "dotmatrix" << "thermal" << "thermal";
        // The spin box stops at 30, so the stored 99 is shown as 30 and saving writes the clamped
        // value back.
        QTest::newRow("extra line feed clamped") << "settings/escpos_extra_line_feed" << "extraLineFeedSpin" << QVariant(99)
                                                 << "0" << "30" << "" << "30";
        QTest::newRow("customer copy") << "settings/print_customer_copy" << "printCustomerCopyCheck" << QVariant(false)
                                       << "true" << "false" << "" << "false";
        QTest::newRow("merchant copy") << "settings/print_merchant_copy" << "printMerchantCopyCheck" << QVariant(false)
                                       << "true" << "false" << "" << "false";
        QTest::newRow("auto print") << "settings/auto_print_on_payment" << "autoPrintOnPaymentCheck" << QVariant(true)
                                    << "false" << "true" << "" << "true";
        // The footer is only displayed in a label and cannot be edited here. Saving still writes
        // the key, so both lines and the break between them have to come through unchanged.
        QTest::newRow("footer text written back unchanged")
            << "settings/receipt_footer_text" << "templateStatusLabel" << QVariant("Terima kasih\nSampai jumpa")
            << "Not synced yet - Click 'Sync Template from Middleware'" << "Terima kasih\nSampai jumpa" << ""
            << "Terima kasih\nSampai jumpa";
        QTest::newRow("display device") << "settings/customer_display_device" << "displayDeviceCombo" << QVariant("ttyUSB0")
                                        << "ttyS0" << "ttyUSB0" << "" << "ttyUSB0";
        QTest::newRow("display lines") << "settings/customer_display_lines" << "displayLinesSpin" << QVariant(4) << "2"
                                       << "4" << "" << "4";
        QTest::newRow("display width") << "settings/customer_display_chars_per_line" << "displayCharsPerLineSpin"
                                       << QVariant(40) << "20" << "40" << "" << "40";
        QTest::newRow("display brightness") << "settings/customer_display_brightness" << "displayBrightnessSpin"
                                            << QVariant(50) << "100" << "50" << "" << "50";
        QTest::newRow("welcome line 1") << "settings/customer_display_welcome_line1" << "welcomeLine1Edit"
                                        << QVariant("Selamat datang") << "" << "Selamat datang" << "" << "Selamat datang";
        QTest::newRow("welcome line 2") << "settings/customer_display_welcome_line2" << "welcomeLine2Edit"
                                        << QVariant("di toko kami") << "" << "di toko kami" << "Halo" << "Halo";
        QTest::newRow("websocket") << "settings/websocket_enabled" << "webSocketEnabledCheck" << QVariant(false) << "true"
                                   << "false" << "" << "false";
        // Matched by visible text, since this combo is one of the three listed in shown().
        QTest::newRow("fingerprint device") << "settings/fingerprint_device" << "fingerprintDeviceCombo"
                                            << QVariant("Fingerprint Scanner (USB)") << "DigitalPersona USB Reader"
                                            << "Fingerprint Scanner (USB)" << "" << "Fingerprint Scanner (USB)";
        // With no widget named, both display checks are skipped. Saving empties the key whatever
        // was stored, here a full URL, but leaves the key itself in the store.
        QTest::newRow("fingerprint backend url written empty")
            << "settings/fingerprint_backend_url" << "" << QVariant("http://10.0.0.9:8080") << "" << "" << "" << "";
    }
    void everyStoredKey()
    {
        QFETCH(QString, key);
        QFETCH(QString, widget);
        QFETCH(QVariant, stored);
        QFETCH(QString, defaultShown);
        QFETCH(QString, loadedShown);
        QFETCH(QString, editTo);
        QFETCH(QString, written);
        // The stored identity is what the screen shows, not the middleware's.
        failLoad(AppSettingsPath);
        // Held in a local variable because the constData() pointers passed on below are valid only
        // as long as this array lives.
        const QByteArray name = widget.toLatin1();

        // The first screen sees the store before the value is written. Its own scope destroys it
        // before the second screen is built, so two screens are never alive together.
        if (!widget.isEmpty()) {
            SettingsWidget empty;
            QCOMPARE(shown(child(empty, name.constData())), defaultShown);
        }

        // Written only now, after the defaults were checked; any earlier and the first screen
        // would load it as well.
        store(key, stored);
        SettingsWidget screen;
        if (!widget.isEmpty()) {
            QCOMPARE(shown(child(screen, name.constData())), loadedShown);
            if (!editTo.isEmpty())
                edit(child(screen, name.constData()), editTo);
        }
        // Attached after loading and editing, so the count of 1 belongs to the save alone.
        QSignalSpy changed(&screen, &SettingsWidget::settingsChanged);
        child<QPushButton>(screen, "saveButton")->click();
        QCOMPARE(changed.count(), 1);
        // Compared as text so that one column can serve ints, booleans and strings: a stored 42
        // reads as "42".
        QCOMPARE(::store()->getValue(key).toString(), written);
        // A missing key would also read as an empty string, so the comparison above cannot prove
        // that the key was written when the expected text is empty, as in the backend URL row.
        QVERIFY(::store()->contains(key));
    }

    // Placeholders are never field content: an empty store saves empty names.
    void placeholdersAreNeverSaved()
    {
        failLoad(AppSettingsPath);
        SettingsWidget screen;
        // The words are the field's actual text, not a Qt placeholder. A save that simply copied
        // text() would store "Not configured" as the shop's name.
        QCOMPARE(child<QLineEdit>(screen, "appNameEdit")->text(), QStringLiteral("Not configured"));
        child<QPushButton>(screen, "saveButton")->click();
        QCOMPARE(::store()->getValue(QStringLiteral("application/name")).toString(), QString());
        QCOMPARE(::store()->getValue(QStringLiteral("application/subtitle")).toString(), QString());
    }

    // A count of 0 means that the paper width decides: 58 mm gives 32 characters, and the other
    // widths tried, 80, 0 and 120, give 48. A non-zero count wins over the width, so 42 with 58 mm
    // stays 42.
    void charsPerLineLoaded_data()
    {
        QTest::addColumn<int>("chars");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("custom"); // 0: spin box hidden
        QTest::newRow("0 with 58 mm") << 0 << 58 << "Thermal 58mm (32 chars)" << 0;
        QTest::newRow("0 with 80 mm") << 0 << 80 << "Thermal 80mm (48 chars)" << 0;
        QTest::newRow("0 with 0 mm") << 0 << 0 << "Thermal 80mm (48 chars)" << 0;
        QTest::newRow("0 with 120 mm") << 0 << 120 << "Thermal 80mm (48 chars)" << 0;
        QTest::newRow("42 whatever the width") << 42 << 58 << "Bixolon-style (42 chars)" << 0;
        // No entry of the combo stands for 40, so the custom entry is selected and the spin box
        // carries the number.
        QTest::newRow("40 is custom") << 40 << 80 << QString::fromUtf8("Custom…") << 40;
    }
    void charsPerLineLoaded()
    {
        QFETCH(int, chars);
        QFETCH(int, width);
        QFETCH(QString, entry);
        QFETCH(int, custom);
        store(QStringLiteral("settings/escpos_chars_per_line"), chars);
        store(QStringLiteral("settings/escpos_paper_width"), width);
        SettingsWidget screen;
        QCOMPARE(child<QComboBox>(screen, "charsPerLineCombo")->currentText(), entry);
        auto *spin = child<QSpinBox>(screen, "customCharsPerLineSpin");
        // isHidden() is used because the screen is never shown here, so isVisible() would be false
        // for every child. isHidden() reports just whether the widget itself was hidden.
        QCOMPARE(!spin->isHidden(), custom > 0);
        if (custom > 0)
            QCOMPARE(spin->value(), custom);
    }

    // Entry -1 is the custom one and takes its count from the spin box; custom 0 means the spin
    // box is left alone. The written width depends only on the count: 30 and 32 give 58, while 33
    // and 80 give 80.
    void charsPerLineSaved_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("custom");
        QTest::addColumn<int>("chars");
        QTest::addColumn<int>("width");
        QTest::newRow("custom 30") << -1 << 30 << 30 << 58;
        QTest::newRow("custom 33") << -1 << 33 << 33 << 80;
        QTest::newRow("dot-matrix narrow 33") << 33 << 0 << 33 << 80;
        QTest::newRow("thermal 32") << 32 << 0 << 32 << 58;
        QTest::newRow("wide 80") << 80 << 0 << 80 << 80;
    }
    void charsPerLineSaved()
    {
        QFETCH(int, entry);
        QFETCH(int, custom);
        QFETCH(int, chars);
        QFETCH(int, width);
        SettingsWidget screen;
        auto *combo = child<QComboBox>(screen, "charsPerLineCombo");
        // The -1 of the custom rows is item data to look for, not an index. findData() also
        // returns -1 when it finds nothing, which would clear the selection instead of choosing
        // the custom entry.
        combo->setCurrentIndex(combo->findData(entry));
        if (custom > 0)
            child<QSpinBox>(screen, "customCharsPerLineSpin")->setValue(custom);
        child<QPushButton>(screen, "saveButton")->click();
        QCOMPARE(::store()->getValue(QStringLiteral("settings/escpos_chars_per_line")).toInt(), chars);
        QCOMPARE(::store()->getValue(QStringLiteral("settings/escpos_paper_width")).toInt(), width);
    }

    // The width sets the mechanism only while that is still automatic, shown as "". After 80 has
    // made it "dotmatrix", choosing 32 no longer changes it. The custom entry leaves it automatic,
    // so choosing 48 after custom can still turn it into "thermal".
    void mechanismFollowsWidthOnlyOnAuto_data()
    {
        QTest::addColumn<QString>("mechanism"); // before the changes
        QTest::addColumn<QList<int>>("choices");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("customShown");
        QTest::newRow("auto then wide 80: dot-matrix") << "" << QList<int>{80} << "dotmatrix" << false;
        QTest::newRow("auto then 80 then 32: stays dot-matrix") << "" << QList<int>{80, 32} << "dotmatrix" << false;
        QTest::newRow("auto then 32: thermal") << "" << QList<int>{32} << "thermal" << false;
        QTest::newRow("thermal then 80: stays thermal") << "thermal" << QList<int>{80} << "thermal" << false;
        QTest::newRow("auto then custom: stays auto") << "" << QList<int>{-1} << "" << true;
        QTest::newRow("custom then 48: spin hidden again") << "" << QList<int>{-1, 48} << "thermal" << false;
    }
    void mechanismFollowsWidthOnlyOnAuto()
    {
        QFETCH(QString, mechanism);
        QFETCH(QList<int>, choices);
        QFETCH(QString, expected);
        QFETCH(bool, customShown);
        // Starting from 42, which no row chooses, makes every choice a real change of index.
        // Selecting the current entry again would emit no signal and so test nothing.
        store(QStringLiteral("settings/escpos_chars_per_line"), 42);
        store(QStringLiteral("settings/escpos_mechanism"), mechanism);
        SettingsWidget screen;
        auto *mech = child<QComboBox>(screen, "mechanismCombo");
        // For the rows with an empty mechanism this also shows that loading a width does not set
        // off the reaction meant for the user's own choice.
        QCOMPARE(mech->currentData().toString(), mechanism); // the stored mechanism wins over the width
        auto *combo = child<QComboBox>(screen, "charsPerLineCombo");
        // The choices are applied in order to the same screen, so a later one meets the mechanism
        // left by the one before.
        for (int c : choices)
            combo->setCurrentIndex(combo->findData(c));
        QCOMPARE(mech->currentData().toString(), expected);
        QCOMPARE(!child<QSpinBox>(screen, "customCharsPerLineSpin")->isHidden(), customShown);
    }

    void taxesOfferedWithStoredSelected()
    {
        // This is a copy of the served array; the additions reach the server only through the
        // insert() further down.
        QJsonArray taxes = m_server->store().value(QStringLiteral("taxes")).toArray();
        taxes.append(QJsonObject{{"id", 7}, {"name", "PPN 12%"}, {"amount", 12.0}});
        // This entry with id 0 and the next one with an empty name must not be offered. Id 0 would
        // also collide with the data of the no-tax entry.
        taxes.append(QJsonObject{{"id", 0}, {"name", "broken"}});
        taxes.append(QJsonObject{{"id", 8}, {"name", ""}});
        m_server->store().insert(QStringLiteral("taxes"), taxes);
        store(QStringLiteral("application/tax_id"), 7);
        SettingsWidget screen;
        auto *combo = child<QComboBox>(screen, "taxCombo");
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        // Comparing the whole list fixes the order as well: the no-tax entry first, then the
        // served taxes in the order they were served.
        QCOMPARE(texts, (QStringList{"No Tax", "PPN 11%", "PPN 12%"}));
        QCOMPARE(combo->currentData().toInt(), 7);
    }

    // Building the screen is enough to store the template; nothing is clicked. The parsed
    // comparison checks the content and the final byte comparison checks the compact form.
    void templateStoredCompact()
    {
        SettingsWidget screen;
        const QString stored = ::store()->getValue(QStringLiteral("settings/receipt_template")).toString();
        QVERIFY(!stored.isEmpty());
        QVERIFY(!stored.contains(QLatin1Char('\n')));
        const QJsonObject served = m_server->store().value(QStringLiteral("receipt_template")).toObject();
        QCOMPARE(QJsonDocument::fromJson(stored.toUtf8()).object(), served);
        QCOMPARE(stored.toUtf8(), QJsonDocument(served).toJson(QJsonDocument::Compact));
    }

    // The line break is put in only when both parts have text, so a missing part leaves no empty
    // line.
    void subtitleAndAddressJoined_data()
    {
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("joined");
        QTest::newRow("both") << "Minimarket" << "Jl. A 1" << "Minimarket\nJl. A 1";
        QTest::newRow("subtitle only") << "Minimarket" << "" << "Minimarket";
        QTest::newRow("address only") << "" << "Jl. A 1" << "Jl. A 1";
    }
    void subtitleAndAddressJoined()
    {
        QFETCH(QString, subtitle);
        QFETCH(QString, address);
        QFETCH(QString, joined);
        // The body names no logo, which is why the preview is expected to say that none is
        // configured.
        const QJsonObject body{{"app_name", "Toko B"}, {"app_subtitle", subtitle}, {"address", address}};
        m_server->script(QStringLiteral("GET"), AppSettingsPath, reply(200, QJsonDocument(body).toJson()));
        SettingsWidget screen;
        QCOMPARE(child<QPlainTextEdit>(screen, "appSubtitleEdit")->toPlainText(), joined);
        // No save was clicked: a successful load writes the name and the joined subtitle to the
        // store by itself.
        QCOMPARE(::store()->getValue(QStringLiteral("application/subtitle")).toString(), joined);
        QCOMPARE(::store()->getValue(QStringLiteral("application/name")).toString(), QStringLiteral("Toko B"));
        QCOMPARE(child<QLabel>(screen, "logoPreview")->text(), QStringLiteral("No logo configured"));
    }

    // The cached logo is stored by its bare name, and saving twice neither copies it nor moves the key.
    void logoCachedAndKeptOverSaves()
    {
        SettingsWidget screen;
        // One screen fetches the logo exactly once. The saves that follow work from the cached
        // file.
        QCOMPARE(m_server->requestsTo(QStringLiteral("GET"), LogoPath).size(), 1);
        QCOMPARE(::store()->getValue(QStringLiteral("application/logo_path")).toString(), QStringLiteral("cached_logo.png"));
        QVERIFY(!child<QLabel>(screen, "logoPreview")->pixmap().isNull());
        child<QPushButton>(screen, "saveButton")->click();
        child<QPushButton>(screen, "saveButton")->click();
        QCOMPARE(::store()->getValue(QStringLiteral("application/logo_path")).toString(), QStringLiteral("cached_logo.png"));
        // Listing the directory would reveal a second copy under another name, which looking for
        // the cached file alone would miss.
        QCOMPARE(QDir(imagesDir()).entryList(QDir::Files), QStringList{QStringLiteral("cached_logo.png")});
    }

    // The first row answers 200 but with HTML, the second with 404. They get different messages,
    // one for bytes that do not decode and one for a download that failed.
    void logoThatIsNoImageChangesNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("not an image") << 200 << QByteArray("<html>no</html>") << "Failed to load logo";
        QTest::newRow("not found") << 404 << QByteArray() << "Failed to download logo";
    }
    void logoThatIsNoImageChangesNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        // Stored beforehand so that the case can tell a key left alone from one that was cleared.
        store(QStringLiteral("application/logo_path"), QStringLiteral("old.png"));
        // The reply claims to be a PNG even when its body is HTML, so the rejection has to come
        // from the content and not from the declared type.
        m_server->script(QStringLiteral("GET"), LogoPath, reply(status, body, "image/png"));
        SettingsWidget screen;
        QCOMPARE(child<QLabel>(screen, "logoPreview")->text(), text);
        QCOMPARE(::store()->getValue(QStringLiteral("application/logo_path")).toString(), QStringLiteral("old.png"));
        // The rejected bytes must not stay behind in the cache file either.
        QVERIFY(!QFileInfo::exists(QDir(imagesDir()).filePath(QStringLiteral("cached_logo.png"))));
    }

    // Each row breaks one request and leaves the other two working, so the checks show both the
    // fall-back and that the failure does not spread. The template failure is expected at INFO
    // level, the other two at WARN.
    void eachLoadFallsBack_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("warning");
        QTest::newRow("taxes") << TaxesPath << "WARN: Failed to load taxes: down";
        QTest::newRow("template") << TemplatePath << "INFO: Receipt template sync skipped: down (using local/default)";
        QTest::newRow("identity") << AppSettingsPath << "WARN: Failed to load app settings from middleware: down";
    }
    void eachLoadFallsBack()
    {
        QFETCH(QString, failing);
        QFETCH(QString, warning);
        store(QStringLiteral("application/tax_id"), 5); // not in the middleware's list
        store(QStringLiteral("application/name"), QStringLiteral("Toko Lama"));
        store(QStringLiteral("settings/receipt_template"), QStringLiteral("{\"old\":true}"));
        failLoad(failing);
        // Has to exist before the screen, because the messages are logged while it is being
        // constructed.
        Tillora::Test::LogCapture log;
        SettingsWidget screen;
        QVERIFY2(log.contains(warning), qPrintable(log.text()));

        auto *tax = child<QComboBox>(screen, "taxCombo");
        // With the list loaded, tax 5 is known to be absent and the selection drops to 0. With the
        // list unavailable nothing can be said about 5, so it stays selected.
        const bool taxesFailed = failing == TaxesPath;
        // Unknown stored tax: kept (and written back) only while the list is unknown.
        QCOMPARE(tax->currentData().toInt(), taxesFailed ? 5 : 0);
        // Compares two booleans: the old template must survive exactly when its own request fails,
        // and must have been replaced in the other two rows.
        QCOMPARE(::store()->getValue(QStringLiteral("settings/receipt_template")).toString() == QLatin1String("{\"old\":true}"),
                 failing == TemplatePath);
        QCOMPARE(child<QLineEdit>(screen, "appNameEdit")->text(),
                 failing == AppSettingsPath ? QStringLiteral("Toko Lama") : QStringLiteral("Toko Sumber Rejeki"));
        // The other tabs load from the store regardless.
        QCOMPARE(child<QComboBox>(screen, "languageCombo")->currentData().toString(), QStringLiteral("id"));

        // Saving makes the selection final: the stored 5 becomes 0 when the list was loaded, and
        // stays 5 when it was not.
        child<QPushButton>(screen, "saveButton")->click();
        QCOMPARE(::store()->getValue(QStringLiteral("application/tax_id")).toInt(), taxesFailed ? 5 : 0);
    }

    void noTokenStillLoadsIdentity()
    {
        // init() has logged in, so the token has to be taken away again before the screen is
        // built.
        Tillora::Config::ConfigManager::instance()->clearAccessToken();
        store(QStringLiteral("application/tax_id"), 1);
        Tillora::Test::LogCapture log;
        SettingsWidget screen;
        QVERIFY(log.contains(QStringLiteral("Failed to load taxes: No access token available. Please login first.")));
        // The identity still arrives from the middleware, so that request does not depend on the
        // token as the tax request does.
        QCOMPARE(child<QLineEdit>(screen, "appNameEdit")->text(), QStringLiteral("Toko Sumber Rejeki"));
        QCOMPARE(child<QComboBox>(screen, "taxCombo")->currentData().toInt(), 1);
        // The missing token is noticed before anything is sent, so the server sees no tax request
        // at all. The stored tax 1 is kept, as after a failed load.
        QCOMPARE(m_server->requestsTo(QStringLiteral("GET"), TaxesPath).size(), 0);
    }

    void machineFromSession_data()
    {
        QTest::addColumn<int>("sessionId");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("data");
        QTest::newRow("no session") << 0 << "No active session" << 0;
        QTest::newRow("open session") << 9 << "Kasir Depan (ID: 3)" << 3;
    }
    void machineFromSession()
    {
        QFETCH(int, sessionId);
        QFETCH(QString, text);
        QFETCH(int, data);
        if (sessionId > 0) {
            // The 3 is the number that comes back in the combo, both in its text "(ID: 3)" and as
            // its data. The name is set separately on the next line.
            Tillora::Models::Session session(sessionId, 3, 1, QDateTime::currentDateTime(), 0.0);
            session.machineName = QStringLiteral("Kasir Depan");
            Tillora::Services::Session::SessionManager::instance()->setCurrentSession(session);
        }
        // Built after the session is set, since the combo is filled from whatever session exists
        // at this point.
        SettingsWidget screen;
        auto *machine = child<QComboBox>(screen, "machineCombo");
        QCOMPARE(machine->count(), 1);
        QCOMPARE(machine->currentText(), text);
        QCOMPARE(machine->currentData().toInt(), data);
        // The combo only displays the session's machine, so it is disabled even when it has an
        // entry.
        QVERIFY(!machine->isEnabled());
    }

    // The error and success labels exclude each other: setting one hides the other, and changing
    // the tab hides both.
    void statusLine()
    {
        SettingsWidget screen;
        auto *error = child<QLabel>(screen, "errorLabel");
        auto *success = child<QLabel>(screen, "successLabel");
        auto *tabs = child<QTabWidget>(screen, "tabWidget");
        QCOMPARE(tabs->count(), 8);
        QCOMPARE(tabs->currentIndex(), 0);

        child<QPushButton>(screen, "refreshPrintersButton")->click();
        QVERIFY(!success->isHidden());
        QCOMPARE(success->text(), QStringLiteral("Printer list refreshed"));
        screen.setError(QStringLiteral("x"));
        QVERIFY(!error->isHidden());
        QVERIFY(success->isHidden());
        screen.setSuccess(QStringLiteral("y"));
        QVERIFY(error->isHidden());
        QVERIFY(!success->isHidden());
        // The move from tab 0 to tab 4 is a real change, which the tab widget needs in order to
        // signal it.
        tabs->setCurrentIndex(4);
        QVERIFY(error->isHidden());
        QVERIFY(success->isHidden());
    }

    void loadingGreysOnlySave()
    {
        SettingsWidget screen;
        auto *bar = child<QProgressBar>(screen, "progressBar");
        auto *save = child<QPushButton>(screen, "saveButton");
        QVERIFY(bar->isHidden());
        screen.setLoading(true);
        QVERIFY(!bar->isHidden());
        // With its minimum also at 0, a maximum of 0 makes the bar a busy indicator with no
        // percentage.
        QCOMPARE(bar->maximum(), 0);
        QVERIFY(!save->isEnabled());
        // Loading blocks the save button only. The button's name is passed as the failure message,
        // so a failing turn of the loop can be identified.
        for (const char *other : {"testPrintButton", "testDisplayButton", "refreshPrintersButton", "testWebSocketButton"})
            QVERIFY2(child<QPushButton>(screen, other)->isEnabled(), other);
        screen.setLoading(false);
        QVERIFY(bar->isHidden());
        QVERIFY(save->isEnabled());
    }

    void oneVersionCheckQueuedWithUpdateService_data()
    {
        QTest::addColumn<bool>("withService");
        QTest::newRow("update service") << true;
        QTest::newRow("no update service") << false;
    }
    void oneVersionCheckQueuedWithUpdateService()
    {
        QFETCH(bool, withService);
        // Initialising has to come before the screen is built. The row without it shows that the
        // screen also works when that step never happened.
        if (withService) {
            store(QStringLiteral("settings/language"), QStringLiteral("en")); // initialize loads it
            Tillora::Core::Application::instance()->initialize();
        }
        SettingsWidget screen;
        auto *last = child<QLabel>(screen, "lastUpdateCheckLabel");
        QCOMPARE(last->text(), QStringLiteral("Belum pernah")); // nothing ran inside the constructor
        // Delivers what the constructor queued. Before this call the label must still show its
        // initial text, which proves the check did not run during construction.
        QCoreApplication::processEvents();
        if (withService) {
            QVERIFY(last->text() != QLatin1String("Belum pernah"));
            QVERIFY(!child<QPushButton>(screen, "checkUpdatesButton")->isEnabled());
            // A lone dash is the status label's resting text. With the service it has to give way
            // to a real status; without it, it stays.
            QVERIFY(child<QLabel>(screen, "appUpdateStatusLabel")->text() != QStringLiteral("\u2014"));
        } else {
            QCOMPARE(last->text(), QStringLiteral("Belum pernah"));
            QCOMPARE(child<QLabel>(screen, "appUpdateStatusLabel")->text(), QStringLiteral("\u2014"));
        }
    }

    // Saving is not skipped when nothing has changed: each click emits the signal, and the button
    // is enabled again afterwards.
    void savingTwiceEmitsTwice()
    {
        SettingsWidget screen;
        QSignalSpy changed(&screen, &SettingsWidget::settingsChanged);
        child<QPushButton>(screen, "saveButton")->click();
        child<QPushButton>(screen, "saveButton")->click();
        QCOMPARE(changed.count(), 2);
        QCOMPARE(child<QLabel>(screen, "successLabel")->text(), QStringLiteral("All settings saved successfully"));
        QVERIFY(child<QPushButton>(screen, "saveButton")->isEnabled());
    }

    // Every tab shows its whole label beside its icon, in Indonesian too, on
    // a 1024 px screen: the tabs that do not fit are behind the bar's arrows.
    void tabLabelsAreWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("allInView");
        QTest::newRow("1024 px: the bar scrolls") << 1024 << false;
        QTest::newRow("1366 px: every tab in view") << 1366 << true;
    }
    void tabLabelsAreWhole()
    {
        QFETCH(int, width);
        QFETCH(bool, allInView);
        QTranslator translator;
        // Were the translation missing, the English labels would be measured instead, so a failed
        // load has to stop the case.
        QVERIFY(translator.load(QStringLiteral(":/i18n/Tillora_id_ID.qm")));
        QCoreApplication::installTranslator(&translator);
        // Failed checks return early from the function, so the removal is tied to the scope. Being
        // declared after the translator, the guard runs before the translator is destroyed.
        const auto untranslate = qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });
        // Created after the translator is installed, so that the labels are translated from the
        // start.
        SettingsWidget screen;
        screen.resize(width, 700);
        screen.show();
        // The tab rectangles can be relied on only once the window is on screen and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTabBar *bar = screen.findChild<QTabWidget *>()->tabBar();
        QCOMPARE(bar->tabText(0), QStringLiteral("Aplikasi"));
        for (int i = 0; i < bar->count(); ++i) {
            // Every tab is measured while selected, since selection makes its label semi-bold and
            // therefore wider.
            bar->setCurrentIndex(i);
            // The label in the tabs' style (13 px, semi-bold when selected), the icon and 12 px padding each side.
            QFont font = bar->font();
            font.setPixelSize(13);
            font.setWeight(QFont::DemiBold);
            // A doubled ampersand in a tab text is drawn as a single one, so it is reduced before
            // measuring; otherwise the needed width would come out too large.
            const QString label = bar->tabText(i).replace(QStringLiteral("&&"), QStringLiteral("&"));
            // Label, icon if there is one, and both paddings: a 60 px label with a 16 px icon
            // needs 60 + 16 + 24 = 100 px.
            const int needed = QFontMetrics(font).horizontalAdvance(label)
                               + (bar->tabIcon(i).isNull() ? 0 : bar->iconSize().width()) + 2 * 12;
            QVERIFY2(bar->tabRect(i).width() >= needed,
                     qPrintable(QStringLiteral("%1: %2 px of %3").arg(bar->tabText(i)).arg(bar->tabRect(i).width()).arg(needed)));
        }
        // Goes back to the first tab so that the bar is scrolled to its start. Only then does the
        // last tab's right edge lying inside the bar mean that all of them fit.
        bar->setCurrentIndex(0);
        if (allInView)
            QVERIFY2(bar->tabRect(bar->count() - 1).right() < bar->width(),
                     qPrintable(QStringLiteral("%1 of %2").arg(bar->tabRect(bar->count() - 1).right()).arg(bar->width())));
    }

    // The save button says "(Ctrl+S)": the key saves from a field of any tab.
    void ctrlSSaves()
    {
        SettingsWidget screen;
        screen.show();
        // Shortcuts work only in the active window, so being exposed is not enough here.
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        QSignalSpy changed(&screen, &SettingsWidget::settingsChanged);
        auto *combo = child<QComboBox>(screen, "charsPerLineCombo");
        // Changed from the default, so that the stored 80 can only come from this save.
        combo->setCurrentIndex(combo->findData(80));
        // The combo can take the keyboard focus only while its page is the current one.
        screen.findChild<QTabWidget *>()->setCurrentIndex(2);
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_S, Qt::ControlModifier);
        // Exactly one signal: the key must reach the save even though the combo has the focus, and
        // must not save twice.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(::store()->getValue(QStringLiteral("settings/escpos_chars_per_line")).toInt(), 80);
    }

    // Saving another language takes effect at once: the title of the open dialog changes from
    // English to Indonesian without it being built again.
    void dialogEscapeAcceptsAndSaveReloadsLanguage()
    {
        store(QStringLiteral("settings/language"), QStringLiteral("en"));
        Tillora::UI::Dialogs::SettingsDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Settings"));
        auto *screen = dialog.settingsWidget();
        edit(child(*screen, "languageCombo"), QStringLiteral("id"));
        child<QPushButton>(*screen, "saveButton")->click();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Pengaturan"));
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        // Escape would normally reject a dialog. Here it has to accept, and as a fresh dialog's
        // result is 0, the accepted value can only come from the key.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The translation belongs to the whole application and not to the dialog, so English is
        // loaded again for the cases that follow.
        Tillora::Core::Application::instance()->loadTranslation(QStringLiteral("en"));
    }

    void widgetRanges_data()
    {
        QTest::addColumn<QString>("spin");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::newRow("density") << "printDensitySpin" << 1 << 5;
        QTest::newRow("extra feed") << "extraLineFeedSpin" << 0 << 30;
        QTest::newRow("custom width") << "customCharsPerLineSpin" << 20 << 80;
        QTest::newRow("display lines") << "displayLinesSpin" << 1 << 4;
        QTest::newRow("display width") << "displayCharsPerLineSpin" << 10 << 40;
        QTest::newRow("brightness") << "displayBrightnessSpin" << 0 << 100;
    }
    // Tries one step outside each end of the range. For brightness, -1 has to become 0 and 101 has
    // to become 100.
    void widgetRanges()
    {
        QFETCH(QString, spin);
        QFETCH(int, min);
        QFETCH(int, max);
        SettingsWidget screen;
        auto *box = child<QSpinBox>(screen, spin.toLatin1().constData());
        box->setValue(min - 1);
        QCOMPARE(box->value(), min);
        box->setValue(max + 1);
        QCOMPARE(box->value(), max);
        auto *line = child<QLineEdit>(screen, "welcomeLine1Edit");
        // The welcome line's limit does not depend on the row: 21 characters are cut to 20, even
        // when the text is set from code.
        line->setText(QString(21, QLatin1Char('x')));
        QCOMPARE(line->text().size(), 20);
    }
};

// Provides main() with the application object that widgets need. The .moc include below is
// required because a class with Q_OBJECT is defined in this source file rather than in a header.
QTEST_MAIN(TestSettingsWidget)
#include "tst_settingswidget.moc"
