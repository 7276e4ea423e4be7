// Loading and saving the stored receipt template: every load reads the
// stored text afresh, unusable text falls back to the default layout with the
// warnings the IT person looks for, and a save writes one line of JSON.
#include "config/configmanager.h"
#include "config/keys.h"
#include "config/settings.h"
#include "services/config/settingsservice.h"
#include "services/print/receipttemplate.h"
#include "support/logcapture.h"
#include "support/testenvironment.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

using namespace Tillora;
using Services::Config::SettingsService;
using Services::Print::ReceiptTemplate;
using Services::Print::ReceiptTemplateManager;
using Test::LogCapture;

namespace {

// Tests write through the settings object of the same ConfigManager instance that the
// SettingsService objects below are built on, so a stored text reaches the next load.
Config::Settings *store() { return Config::ConfigManager::instance()->settings(); }

// Puts raw text under the template key without passing through saveTemplate, so broken or partial
// JSON can be stored too. The sync() call hands the value to permanent storage before the test
// goes on.
void storeText(const QString &text)
{
    store()->setValue(Config::Keys::SETTINGS_RECEIPT_TEMPLATE, text);
    store()->sync();
}

// Reads the value back through a QSettings object of its own instead of through store(). The two
// names must match the application's identity; otherwise value() finds nothing and toString()
// gives an empty string.
QString storedOnDisk()
{
    QSettings onDisk(QStringLiteral("Corvan"), QStringLiteral("Tillora"));
    return onDisk.value(Config::Keys::SETTINGS_RECEIPT_TEMPLATE).toString();
}

// The manager's log lines as "LEVEL: message", without time stamp or quoting.
QStringList templateLogLines(const LogCapture &log)
{
    // The capture starts at the level and stops before the next double quote, so a time stamp in
    // front and a closing quote behind both drop off. The level must stand directly before ":
    // ReceiptTemplateManager".
    static const QRegularExpression entry(
        QStringLiteral("((?:DEBUG|INFO|WARN|ERROR): ReceiptTemplateManager[^\"]*)"));
    QStringList out;
    for (const QString &line : log.lines()) {
        // Lines without a match are skipped, so messages from other components do not disturb the
        // counts and comparisons in the tests.
        const QRegularExpressionMatch m = entry.match(line);
        if (m.hasMatch())
            out.append(m.captured(1));
    }
    return out;
}

} // namespace

// Each test puts a text in the settings or saves a template, then compares the loaded template,
// the stored text or the log lines with what is expected. The settings are the state that the
// manager, the helpers and the SettingsService share, so init() resets them before each test
// function and data row.
class TestReceiptTemplateManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Test::useApplicationIdentity(); }
    void init() { Test::resetSettings(); }

    void loadStoredText_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("charWidth");
        // A warning that ends in ": " is matched as a prefix, because the parser's reason follows
        // it; other warnings must match in full.
        QTest::addColumn<QString>("warning"); // empty: no log line at all

        // The stored flag separates a key that is missing from a key that holds an empty text.
        // Both must give width 48 without a log line.
        QTest::newRow("nothing stored: default, silently") << false << QString() << 48 << QString();
        QTest::newRow("empty text: default, silently") << true << QString() << 48 << QString();
        // "[]" is valid JSON and so gets past the parser; it is refused for not being an object,
        // which has a warning of its own.
        QTest::newRow("array: not an object")
            << true << "[]" << 48 << "WARN: ReceiptTemplateManager: Template JSON is not an object";
        QTest::newRow("cut-off object: parse error")
            << true << "{" << 48 << "WARN: ReceiptTemplateManager: Failed to parse template JSON: ";
        QTest::newRow("garbage: parse error")
            << true << "<html>502 Bad Gateway</html>" << 48
            << "WARN: ReceiptTemplateManager: Failed to parse template JSON: ";
        QTest::newRow("object: read") << true << R"({"charWidth":42})" << 42 << QString();
    }
    void loadStoredText()
    {
        QFETCH(bool, stored);
        QFETCH(QString, text);
        QFETCH(int, charWidth);
        QFETCH(QString, warning);
        if (stored)
            storeText(text);
        SettingsService settings(Config::ConfigManager::instance());

        LogCapture log;
        const ReceiptTemplate t = ReceiptTemplateManager::loadTemplate(&settings);

        QCOMPARE(t.charWidth, charWidth);
        // Starting from the default and changing the width alone makes the comparison cover the
        // other fields too: {"charWidth":42} must leave them at their default values.
        ReceiptTemplate expected = ReceiptTemplate::getDefault();
        expected.charWidth = charWidth;
        QVERIFY(t == expected);
        const QStringList lines = templateLogLines(log);
        if (warning.isEmpty()) {
            QVERIFY2(lines.isEmpty(), qPrintable(lines.join('\n')));
        } else {
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().startsWith(warning), qPrintable(lines.first()));
            // A parse warning carries the parser's reason after the fixed text.
            if (warning.endsWith(QLatin1String(": ")))
                QVERIFY2(lines.first().size() > warning.size(), qPrintable(lines.first()));
            else
                QCOMPARE(lines.first(), warning);
        }
    }

    // Nothing is cached: a template stored between two documents lays out the second.
    void everyLoadReadsTheStoreAfresh()
    {
        // One service object serves the three loads, so a template remembered from an earlier load
        // would show up as a wrong footer in a later one.
        SettingsService settings(Config::ConfigManager::instance());
        storeText(QStringLiteral(R"({"sections":{"footer":{"format":"Terima kasih","align":"center"}}})"));
        QCOMPARE(ReceiptTemplateManager::loadTemplate(&settings).footer.format, QStringLiteral("Terima kasih"));

        storeText(QStringLiteral(R"({"sections":{"footer":{"format":"Selamat belanja","enabled":false}}})"));
        const ReceiptTemplate second = ReceiptTemplateManager::loadTemplate(&settings);
        QCOMPARE(second.footer.format, QStringLiteral("Selamat belanja"));
        QVERIFY(!second.footer.enabled);

        // With the key gone the load must return to the default, not to the last template it read.
        store()->remove(Config::Keys::SETTINGS_RECEIPT_TEMPLATE);
        QVERIFY(ReceiptTemplateManager::loadTemplate(&settings) == ReceiptTemplate::getDefault());
    }

    void saveWritesOneCompactLine()
    {
        SettingsService settings(Config::ConfigManager::instance());
        ReceiptTemplate t = ReceiptTemplate::getDefault();
        t.charWidth = 32;
        t.total.doubleHeight = true;
        // The no-break space takes two bytes in UTF-8, so the byte comparison below also checks
        // that the text survives encoding and storage.
        t.footer.format = QStringLiteral("Terima kasih\u00a0& sampai jumpa");

        LogCapture log;
        ReceiptTemplateManager::saveTemplate(t, &settings);

        QCOMPARE(templateLogLines(log), QStringList{"INFO: ReceiptTemplateManager: Template saved successfully"});
        // On disk at once (synced), as one line of compact JSON.
        const QString text = storedOnDisk();
        QVERIFY(!text.isEmpty());
        QVERIFY(!text.contains(QLatin1Char('\n')));
        QCOMPARE(text.toUtf8(), QJsonDocument(t.toJson()).toJson(QJsonDocument::Compact));
        QVERIFY(ReceiptTemplateManager::loadTemplate(&settings) == t);
    }

    // Reset writes the whole default template out as JSON rather than removing the key. The
    // partial text stored first makes sure that there is something to replace.
    void resetStoresTheDefault()
    {
        SettingsService settings(Config::ConfigManager::instance());
        storeText(QStringLiteral(R"({"charWidth":42,"sections":{"total":{}}})"));
        ReceiptTemplateManager::resetToDefault(&settings);
        QCOMPARE(storedOnDisk().toUtf8(), QJsonDocument(ReceiptTemplate::getDefault().toJson()).toJson(QJsonDocument::Compact));
        QVERIFY(ReceiptTemplateManager::loadTemplate(&settings) == ReceiptTemplate::getDefault());
    }

    // A null service must not crash or touch the stored text. The stored width of 42 shows that
    // load really returns the default, and the three log lines must come in call order: load,
    // save, reset.
    void withoutSettingsService()
    {
        storeText(QStringLiteral(R"({"charWidth":42})"));
        LogCapture log;

        QVERIFY(ReceiptTemplateManager::loadTemplate(nullptr) == ReceiptTemplate::getDefault());
        ReceiptTemplate t;
        t.charWidth = 32;
        ReceiptTemplateManager::saveTemplate(t, nullptr);
        ReceiptTemplateManager::resetToDefault(nullptr);

        QCOMPARE(templateLogLines(log),
                 QStringList({"WARN: ReceiptTemplateManager: SettingsService is null, using default template",
                              "WARN: ReceiptTemplateManager: Cannot save template, SettingsService is null",
                              "WARN: ReceiptTemplateManager: Cannot save template, SettingsService is null"}));
        QCOMPARE(storedOnDisk(), QStringLiteral(R"({"charWidth":42})"));
    }
};

// This main creates a QCoreApplication, which is enough here because nothing is drawn.
QTEST_GUILESS_MAIN(TestReceiptTemplateManager)
#include "tst_receipttemplatemanager.moc"
