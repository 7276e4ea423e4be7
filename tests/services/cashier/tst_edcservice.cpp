/*
 * Checks that the card terminal service loads its profiles, prepares its log folder and watches
 * the serial ports, while it refuses payment requests through a signal. Profiles are read from the
 * settings when the service is constructed, so each test writes them first and then builds a
 * service of its own. The port tests replace the list of system ports with a lambda, which makes
 * plugging and unplugging a matter of changing a string list.
 */
#include "config/configmanager.h"
#include "config/keys.h"
#include "services/cashier/edcservice.h"
#include "support/testenvironment.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

using Tillora::Config::ConfigManager;
using Tillora::Services::Cashier::EdcService;
namespace Keys = Tillora::Config::Keys;

class TestEdcService : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Tillora::Test::useApplicationIdentity();
    }

    // Runs before each data row too, so profiles stored by one row cannot show up in the row that
    // expects none.
    void init()
    {
        Tillora::Test::resetSettings();
    }

    // The configuration manager is a shared instance used by several tests, so it is taken down
    // once, after the last of them.
    void cleanupTestCase() { ConfigManager::destroy(); }

    // Until it drives terminals the service turns the payment screens' terminal
    // controls off and refuses every request at once, before the call returns.
    void answersNotEnabledToThePaymentScreens()
    {
        // The stored profile would suit the method by name and bank. The refusals below therefore
        // come from the service itself and not from missing settings. The temporary QSettings
        // object is gone at the end of the statement, which writes the value out before the
        // service is built.
        QSettings(QStringLiteral("Corvan"), QStringLiteral("Tillora"))
            .setValue(Keys::SETTINGS_EDC_PROFILES, R"([{"id":"p1","name":"BCA","bank":"BCA"}])");
        EdcService service(ConfigManager::instance());
        QVERIFY(!service.isEnabled());
        QVERIFY(!service.resolveProfileForPaymentMethod(QStringLiteral("Debit BCA")).isUsable());
        QVERIFY(service.resolvedBankForPaymentMethod(QStringLiteral("Debit BCA")).isEmpty());
        QVERIFY(!service.isEdcConnectedForPaymentMethod(QStringLiteral("Debit BCA")));
        QVERIFY(!service.hasUnresolvedPayment(QStringLiteral("p1")));

        QSignalSpy failed(&service, &EdcService::paymentFailed);
        QSignalSpy completed(&service, &EdcService::paymentCompleted);
        // The failure must already be in the spy when the call returns. Its first argument is the
        // profile id, which is empty here because no profile was resolved for the method.
        service.requestPaymentForMethod(QStringLiteral("Debit BCA"), 47300, false);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QString());
        QCOMPARE(failed.at(0).at(1).toString(),
                 QStringLiteral("No EDC terminal configured for payment method: Debit BCA"));
        // This request names a profile directly, so the id is handed back in the signal even
        // though the profile is reported as not found.
        service.inquiryQrisOnProfile(QStringLiteral("p1"), QStringLiteral("123"));
        QCOMPARE(failed.size(), 2);
        QCOMPARE(failed.at(1).at(0).toString(), QStringLiteral("p1"));
        QCOMPARE(failed.at(1).at(1).toString(), QStringLiteral("EDC profile not found: p1"));
        QCOMPARE(completed.size(), 0);
    }

    // Broken or wrongly shaped settings must give zero profiles and must not stop the service from
    // being constructed. The two entries of the valid row have no id and still count.
    void constructionPreparesLogsAndProfiles_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("profiles");
        QTest::newRow("nothing stored") << QVariant() << 0;
        QTest::newRow("two profiles") << QVariant(R"([{"name":"BCA","bank":"BCA"},{"name":"BRI","bank":"BRI"}])") << 2;
        QTest::newRow("empty array") << QVariant("[]") << 0;
        QTest::newRow("unreadable text") << QVariant("[{") << 0;
        QTest::newRow("object instead of array") << QVariant(R"({"name":"BCA"})") << 0;
    }
    void constructionPreparesLogsAndProfiles()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, profiles);
        // An invalid variant leaves the key unset, which is a different case from storing an empty
        // list.
        if (stored.isValid())
            QSettings(QStringLiteral("Corvan"), QStringLiteral("Tillora")).setValue(Keys::SETTINGS_EDC_PROFILES, stored);
        const QString folder =
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/ecr_logs");
        // Removed first, so that finding the folder afterwards proves the constructor made it.
        QDir(folder).removeRecursively();

        EdcService service(ConfigManager::instance());
        QCOMPARE(service.logFolder(), folder);
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(service.profileCount(), profiles);
        // Polling begins with construction; no separate start call is needed.
        QVERIFY(service.isPolling());
        QCOMPARE(EdcService::PortPollIntervalMs, 2000);
    }

    // A name counts as a terminal port only if it begins with one of the known prefixes, in
    // exactly this spelling. The last two rows pin down the case and the position.
    void terminalPortNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("terminal");
        QTest::newRow("USB serial adapter") << "ttyUSB0" << true;
        QTest::newRow("CDC ACM device") << "ttyACM3" << true;
        QTest::newRow("macOS usbmodem") << "cu.usbmodem14101" << true;
        QTest::newRow("macOS usbserial") << "cu.usbserial-A50285BI" << true;
        QTest::newRow("macOS CH340") << "cu.wchusbserial1410" << true;
        QTest::newRow("macOS CP210x") << "cu.SLAB_USBtoUART" << true;
        QTest::newRow("built-in UART") << "ttyS0" << false;
        QTest::newRow("pseudo terminal") << "pts/3" << false;
        QTest::newRow("lower-case prefix") << "ttyusb0" << false;
        QTest::newRow("prefix not at the start") << "xttyUSB0" << false;
    }
    void terminalPortNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, terminal);
        QCOMPARE(EdcService::isTerminalPortName(name), terminal);
    }

    // Each poll compares the filtered port list with the one before and signals only when they
    // differ.
    void pollReportsPortChanges()
    {
        EdcService service(ConfigManager::instance());
        QStringList present{QStringLiteral("ttyS0"), QStringLiteral("ttyUSB1")};
        // The lambda holds a reference to the list, so later changes to it are seen by the next
        // poll without setting the lister again.
        service.setPortLister([&present] { return present; });
        QSignalSpy changed(&service, &EdcService::serialPortsChanged);

        service.pollSerialPorts();
        // The built-in ttyS0 is filtered out, so it neither appears in the list nor counts as a
        // change.
        QCOMPARE(service.serialPorts(), QStringList{QStringLiteral("ttyUSB1")});
        QCOMPARE(changed.size(), 1);
        service.pollSerialPorts(); // nothing changed
        QCOMPARE(changed.size(), 1);

        // Plugged in while running: the timer finds it on its own.
        present << QStringLiteral("ttyACM0");
        // Waits up to 4000 ms, one interval of 2000 plus a margin, and runs the event loop
        // meanwhile so that the timer can fire.
        QVERIFY(changed.wait(EdcService::PortPollIntervalMs + 2000));
        // ttyACM0 was added last but comes first, so the list is kept sorted.
        QCOMPARE(service.serialPorts(), (QStringList{QStringLiteral("ttyACM0"), QStringLiteral("ttyUSB1")}));
        present.clear();
        service.pollSerialPorts();
        QCOMPARE(service.serialPorts(), QStringList());
        // One signal each for the first poll, the port found by the timer and the emptied list.
        QCOMPARE(changed.size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestEdcService)
#include "tst_edcservice.moc"
