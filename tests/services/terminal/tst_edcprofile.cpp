/*
 * Checks how terminal profiles travel between EdcProfile records and the single settings value
 * that holds them as a JSON list. A case either saves through EdcService and inspects the raw text
 * with storeFile(), or puts raw text there first and then creates a service, which reads the list
 * at construction. The cases share one settings store, so init() resets it before each of them,
 * and text meant to be read must be written before the service exists.
 */
#include "config/configmanager.h"
#include "config/keys.h"
#include "config/settings.h"
#include "services/terminal/edcprofile.h"
#include "services/terminal/edcservice.h"
#include "support/logcapture.h"
#include "support/testenvironment.h"

#include <QtTest>

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>

using Tillora::Config::ConfigManager;
using Tillora::Services::Cashier::EdcProfile;
using Tillora::Services::Cashier::EdcService;
namespace Keys = Tillora::Config::Keys;

namespace {

// Opens the store by name, past ConfigManager, so a check sees what was written and not what the
// service remembers. QSettings objects on one location in the same process see each other's
// changes at once. The class cannot be copied; the return works because the object is built
// directly in the caller's place.
QSettings storeFile() { return QSettings(QStringLiteral("Corvan"), QStringLiteral("Tillora")); }

// Leaves baud unset, so its stored object must carry the record's default of 115200.
EdcProfile wireless()
{
    EdcProfile p;
    p.id = QStringLiteral("3f2b1c9e-0000-4000-8000-00000000000a");
    p.name = QStringLiteral("BRI Kasir 1");
    p.bank = QStringLiteral("BRI");
    p.connection = QStringLiteral("wireless");
    p.ws_url = QStringLiteral("wss://edc.example.invalid/ws");
    p.api_key = QStringLiteral("k-Secret-123");
    p.private_key_path = QStringLiteral("/etc/tillora/bri.pem");
    p.mid = QStringLiteral("000123");
    p.pos_serial = QStringLiteral("POS9");
    p.edc_id = QStringLiteral("EDC-77");
    return p;
}

// The quotes in the name must be escaped in the stored JSON, and the lower-case bank must come
// back unchanged.
EdcProfile serial()
{
    EdcProfile p;
    p.id = QStringLiteral("3f2b1c9e-0000-4000-8000-00000000000b");
    p.name = QStringLiteral("BCA \"kasir\" 2");
    p.bank = QStringLiteral("bca");
    p.connection = QStringLiteral("serial");
    p.port = QStringLiteral("ttyUSB0");
    p.baud = 9600;
    return p;
}

} // namespace

class TestEdcProfile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Tillora::Test::useApplicationIdentity(); }
    void init() { Tillora::Test::resetSettings(); }
    void cleanupTestCase() { ConfigManager::destroy(); }

    void savedListReadsBackEqualCompactAndOrdered()
    {
        EdcProfile tcp;
        tcp.id = EdcService::generateProfileId();
        tcp.name = QStringLiteral("EDC BCA Demo");
        tcp.bank = QStringLiteral("BCA");
        tcp.connection = QStringLiteral("tcp");
        tcp.tcp_host = QStringLiteral("127.0.0.1");
        tcp.tcp_port = 47001;
        // The serial profile stands in the middle on purpose: its stored object then has a comma
        // on both sides, which the check on the raw text below relies on.
        const QList<EdcProfile> list{wireless(), serial(), tcp};

        EdcService service(ConfigManager::instance());
        service.saveProfiles(list);
        QCOMPARE(service.profiles(), list);
        QCOMPARE(service.allProfiles(), list);
        // A generated id is lower-case hex in groups of 8-4-4-4-12, without the braces that
        // QUuid::toString() adds by default.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                    .match(tcp.id)
                    .hasMatch());

        const QString stored = storeFile().value(Keys::SETTINGS_EDC_PROFILES).toString();
        // Compact, every key in code-point order, numbers as numbers, unused fields empty.
        const QString expectedSerial = QStringLiteral(
            "{\"api_key\":\"\",\"bank\":\"bca\",\"baud\":9600,\"connection\":\"serial\",\"edc_id\":\"\","
            "\"id\":\"3f2b1c9e-0000-4000-8000-00000000000b\",\"mid\":\"\",\"name\":\"BCA \\\"kasir\\\" 2\","
            "\"port\":\"ttyUSB0\",\"pos_serial\":\"\",\"private_key_path\":\"\",\"tcp_host\":\"\","
            "\"tcp_port\":0,\"ws_url\":\"\"}");
        QVERIFY2(stored.contains(QLatin1Char(',') + expectedSerial + QLatin1Char(',')), qPrintable(stored));
        QVERIFY(stored.startsWith(QStringLiteral(R"([{"api_key":"k-Secret-123","bank":"BRI","baud":115200,)")));
        QVERIFY(!stored.contains(QLatin1Char('\n')));

        // A second service reads the same list at start.
        EdcService again(ConfigManager::instance());
        QCOMPARE(again.allProfiles(), list);
        QCOMPARE(again.profileCount(), 3);
    }

    void storedTextReads_data()
    {
        // The three list columns run in parallel: entry i of each describes the i-th profile that
        // should be read.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QList<int>>("bauds");
        QTest::addColumn<QStringList>("connections");
        QTest::newRow("nothing stored") << QVariant() << QStringList() << QList<int>() << QStringList();
        QTest::newRow("empty array") << QVariant("[]") << QStringList() << QList<int>() << QStringList();
        // Valid JSON that is not an array counts as no profiles, just like text that does not
        // parse.
        QTest::newRow("an object") << QVariant(R"({"id":"x","bank":"BCA"})") << QStringList() << QList<int>()
                                   << QStringList();
        QTest::newRow("a number") << QVariant("5") << QStringList() << QList<int>() << QStringList();
        QTest::newRow("broken json") << QVariant("[{") << QStringList() << QList<int>() << QStringList();
        // The bare 5 is skipped without ending the list, so "y" becomes index 1. Neither object
        // has a baud, hence 115200 twice, and "x" has no connection, hence serial.
        QTest::newRow("object, number, object: two profiles, serial at 115200")
            << QVariant(R"([{"id":"x","bank":"BCA"},5,{"id":"y","bank":"BRI","connection":"tcp","tcp_port":"8080"}])")
            << QStringList{"x", "y"} << QList<int>{115200, 115200} << QStringList{"serial", "tcp"};
        QTest::newRow("baud as text") << QVariant(R"([{"id":"x","bank":"BCA","baud":"9600"}])") << QStringList{"x"}
                                      << QList<int>{9600} << QStringList{"serial"};
        // The default of 115200 stands in only for a missing key. A baud that is present but not
        // numeric reads as 0.
        QTest::newRow("baud not a number") << QVariant(R"([{"id":"x","bank":"BCA","baud":"fast"}])")
                                           << QStringList{"x"} << QList<int>{0} << QStringList{"serial"};
        // An empty connection that is present stays empty; only a missing key becomes "serial".
        QTest::newRow("id as a number becomes text") << QVariant(R"([{"id":17,"bank":"BCA","connection":""}])")
                                                     << QStringList{"17"} << QList<int>{115200} << QStringList{""};
    }
    void storedTextReads()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, ids);
        QFETCH(QList<int>, bauds);
        QFETCH(QStringList, connections);
        // An invalid QVariant stands for a key that was never written, so the store is left as
        // init() made it.
        if (stored.isValid())
            storeFile().setValue(Keys::SETTINGS_EDC_PROFILES, stored);
        EdcService service(ConfigManager::instance());
        const QList<EdcProfile> read = service.profiles();
        // The sizes are compared first because QCOMPARE leaves the function on a mismatch, which
        // keeps at(i) below within both lists.
        QCOMPARE(read.size(), ids.size());
        for (int i = 0; i < read.size(); ++i) {
            QCOMPARE(read.at(i).id, ids.at(i));
            QCOMPARE(read.at(i).baud, bauds.at(i));
            QCOMPARE(read.at(i).connection, connections.at(i));
        }
        QCOMPARE(service.allProfiles(), read);
        // Two ids occur only in the mixed row, where the port is stored as the text "8080" and
        // must be read as a number.
        if (ids.size() == 2)
            QCOMPARE(read.at(1).tcp_port, 8080);
    }

    void lookupsThatMissGiveTheEmptyProfile()
    {
        storeFile().setValue(Keys::SETTINGS_EDC_PROFILES, R"([{"id":"x","bank":"BCA"}])");
        EdcService service(ConfigManager::instance());
        // The request path is the only way in: a miss answers with the given id.
        QSignalSpy failed(&service, &EdcService::paymentFailed);
        service.requestPaymentWithProfile(QStringLiteral("X"), 1000, false); // ids are case-sensitive
        service.testEdcProfile(QString());
        // No event loop ran since the two calls, so both failures were emitted before the calls
        // returned.
        QCOMPARE(failed.size(), 2);
        QCOMPARE(failed.at(0).at(1).toString(), QStringLiteral("EDC profile not found: X"));
        // With an empty id there is nothing to name, so the message ends without the colon and id.
        QCOMPARE(failed.at(1).at(0).toString(), QString());
        QCOMPARE(failed.at(1).at(1).toString(), QStringLiteral("EDC profile not found"));

        const EdcProfile none = service.resolveProfileForPaymentMethod(QString());
        QVERIFY(none.id.isEmpty() && none.bank.isEmpty());
        QCOMPARE(none.baud, 115200);
        QCOMPARE(none.tcp_port, 0);
        QCOMPARE(none.connection, QString()); // a new record, unlike a stored object without the key
    }

    void enabledFollowsTheStoredSwitch()
    {
        EdcService service(ConfigManager::instance());
        QVERIFY(!service.isEnabled());
        // The same service object must see this change, so the switch cannot be a value kept from
        // construction.
        ConfigManager::instance()->settings()->setValue(Keys::SETTINGS_EDC_ENABLED, true);
        QVERIFY(service.isEnabled());
    }

    // A list nobody can read is reported (never its content) and kept aside
    // once before the next save replaces it.
    void unreadableListIsKeptAsideBeforeTheNextSave()
    {
        // The closing brace and bracket are missing, so the text does not parse, yet it holds a
        // key that must not reach the log.
        const QString broken = QStringLiteral(R"([{"id":"x","bank":"BCA","api_key":"k-Secret-123")");
        storeFile().setValue(Keys::SETTINGS_EDC_PROFILES, broken);
        // The capture has to exist before the service, because the warning is logged during
        // construction.
        Tillora::Test::LogCapture capture;
        EdcService service(ConfigManager::instance());
        QVERIFY(capture.contains(QStringLiteral("Stored terminal profiles are unreadable")));
        QVERIFY(!capture.contains(QStringLiteral("k-Secret-123")));
        QVERIFY(service.allProfiles().isEmpty());

        service.saveProfiles({serial()});
        QCOMPARE(storeFile().value(Keys::SETTINGS_EDC_PROFILES_UNREADABLE).toString(), broken);
        service.saveProfiles({wireless()}); // the list is readable now: the copy stays as it was
        QCOMPARE(storeFile().value(Keys::SETTINGS_EDC_PROFILES_UNREADABLE).toString(), broken);
        QVERIFY(!capture.contains(QStringLiteral("k-Secret-123")));
        QVERIFY(!Tillora::Test::logText().contains("k-Secret-123"));
    }

    void settingsFileStaysOwnerOnlyAfterSaving()
    {
        EdcService service(ConfigManager::instance());
        service.saveProfiles({wireless()});
        const QFile::Permissions perms = QFile::permissions(Tillora::Test::settingsFilePath());
        // Masks out the owner bits and expects an empty set, so a single group or other permission
        // fails the check.
        QCOMPARE(perms & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther
                          | QFile::ExeGroup),
                 QFile::Permissions());
        QVERIFY(perms & QFile::ReadOwner);
        QVERIFY(perms & QFile::WriteOwner);
    }
};

// Runs the class under QCoreApplication, without a display. The .moc include below is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestEdcProfile)
#include "tst_edcprofile.moc"
