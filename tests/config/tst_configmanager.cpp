#include "config/configmanager.h"
#include "config/keys.h"
#include "config/qsettingsadapter.h"
#include "config/settings.h"
#include "support/testenvironment.h"

#include <QtTest>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

using Tillora::Config::ConfigManager;
namespace Keys = Tillora::Config::Keys;

namespace {

using Tillora::Test::settingsFilePath;
using Tillora::Test::settingsFileText;

QFileDevice::Permissions filePermissions()
{
    return QFile::permissions(settingsFilePath())
        & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
           | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
           | QFileDevice::ExeOther);
}

// Stored texts written with ' for " so the rows stay readable.
QString q(const char *text)
{
    return QString::fromUtf8(text).replace(QLatin1Char('\''), QLatin1Char('"'));
}

const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Writes keys as an older version (or the user) would have left them.
void seed(const QVariantMap &values)
{
    QSettings s(QStringLiteral("Corvan"), QStringLiteral("Tillora"));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        s.setValue(it.key(), it.value());
    s.sync();
}

} // namespace

class TestConfigManager : public QObject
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

    void cleanup() { ConfigManager::destroy(); }

    void freshStoreGetsOnlyBackendDefaults()
    {
        QVERIFY(!QFile::exists(settingsFilePath()));
        ConfigManager *config = ConfigManager::instance();
        QVERIFY(QFile::exists(settingsFilePath()));
        QCOMPARE(filePermissions(), kOwnerOnly);
        QSettings onDisk(QStringLiteral("Corvan"), QStringLiteral("Tillora"));
        QCOMPARE(onDisk.allKeys(), (QStringList{QStringLiteral("backend/port"), QStringLiteral("backend/url")}));
        QCOMPARE(onDisk.value(QStringLiteral("backend/url")).toString(), QStringLiteral("http://127.0.0.1"));
        QCOMPARE(onDisk.value(QStringLiteral("backend/port")).toInt(), 8000);
        QCOMPARE(config->getBackendUrl(), QStringLiteral("http://127.0.0.1"));
        QCOMPARE(config->getBackendPort(), 8000);
        QCOMPARE(config->getBackendAppId(), QString());
        QCOMPARE(config->getBackendApiKey(), QString());
    }

    void defaultsOnlyForAbsentKeys()
    {
        seed({{QStringLiteral("backend/port"), 80}});
        ConfigManager *config = ConfigManager::instance();
        QCOMPARE(config->getBackendPort(), 80);
        QCOMPARE(config->getBackendUrl(), QStringLiteral("http://127.0.0.1"));
        ConfigManager::destroy();
        QSettings onDisk(QStringLiteral("Corvan"), QStringLiteral("Tillora"));
        QCOMPARE(onDisk.value(QStringLiteral("backend/port")).toInt(), 80);
    }

    void nonNumericPortReadsZero()
    {
        seed({{QStringLiteral("backend/port"), QStringLiteral("eighty")}});
        QCOMPARE(ConfigManager::instance()->getBackendPort(), 0);
    }

    void settersSyncAndKeepOwnerOnly_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("url") << "backend/url" << "http://10.0.0.5";
        QTest::newRow("port") << "backend/port" << "8069";
        QTest::newRow("app id") << "backend/app_id" << "till-07";
        QTest::newRow("api key") << "backend/api_key" << "k-7f3a";
    }
    void settersSyncAndKeepOwnerOnly()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        // A file left readable by others by an older version is mended.
        seed({{QStringLiteral("settings/language"), QStringLiteral("id")}});
        QVERIFY(QFile::setPermissions(settingsFilePath(), kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        ConfigManager *config = ConfigManager::instance();
        QCOMPARE(filePermissions(), kOwnerOnly);
        QVERIFY(QFile::setPermissions(settingsFilePath(), kOwnerOnly | QFileDevice::ReadOther));

        if (key == Keys::BACKEND_URL)
            config->setBackendUrl(value);
        else if (key == Keys::BACKEND_PORT)
            config->setBackendPort(value.toInt());
        else if (key == Keys::BACKEND_APP_ID)
            config->setBackendAppId(value);
        else
            config->setBackendApiKey(value);

        // On disk when the setter returns, without destroying the manager.
        QSettings onDisk(QStringLiteral("Corvan"), QStringLiteral("Tillora"));
        QCOMPARE(onDisk.value(key).toString(), value);
        QCOMPARE(filePermissions(), kOwnerOnly);
        if (key == Keys::BACKEND_PORT)
            QCOMPARE(onDisk.value(key).typeId(), QMetaType::Int);
    }

    void tokenLivesInMemoryOnly()
    {
        ConfigManager *config = ConfigManager::instance();
        QVERIFY(!config->isAuthenticated());
        config->setAccessToken(QStringLiteral("tok-5b1e9c"));
        QCOMPARE(config->getAccessToken(), QStringLiteral("tok-5b1e9c"));
        QVERIFY(config->isAuthenticated());
        config->setBackendUrl(QStringLiteral("http://10.0.0.9")); // forces a write of the file
        config->settings()->sync();
        QVERIFY(!settingsFileText().contains("tok-5b1e9c"));
        ConfigManager::destroy();
        QVERIFY(!settingsFileText().contains("tok-5b1e9c"));
        // A new process (manager) starts without a token.
        QCOMPARE(ConfigManager::instance()->getAccessToken(), QString());
    }

    void storedOldTokenIsNeverReadAndClearRemovesAuthKeys()
    {
        seed({{QStringLiteral("auth/access_token"), QStringLiteral("old-tok")},
              {QStringLiteral("auth/refresh_token"), QStringLiteral("old-refresh")},
              {QStringLiteral("auth/user_id"), 7},
              {QStringLiteral("auth/username"), QStringLiteral("kasir1")},
              {QStringLiteral("auth/other"), QStringLiteral("kept")},
              {QStringLiteral("settings/language"), QStringLiteral("en")}});
        ConfigManager *config = ConfigManager::instance();
        QCOMPARE(config->getAccessToken(), QString());
        config->setAccessToken(QStringLiteral("tok-new"));
        config->clearAccessToken();
        QCOMPARE(config->getAccessToken(), QString());
        QVERIFY(!config->isAuthenticated());
        QSettings onDisk(QStringLiteral("Corvan"), QStringLiteral("Tillora"));
        QCOMPARE(onDisk.childKeys().size(), 0);
        onDisk.beginGroup(QStringLiteral("auth"));
        QCOMPARE(onDisk.childKeys(), QStringList{QStringLiteral("other")});
        onDisk.endGroup();
        QCOMPARE(onDisk.value(QStringLiteral("settings/language")).toString(), QStringLiteral("en"));
        QVERIFY(!settingsFileText().contains("old-tok"));
        QVERIFY(!settingsFileText().contains("kasir1"));
        QCOMPARE(filePermissions(), kOwnerOnly);
    }

    void dumpLeavesOutProtectedKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("dumped");
        QTest::newRow("auth group") << "auth/access_token" << false;
        QTest::newRow("auth group in capitals") << "AUTH/Access_Token" << false;
        QTest::newRow("auth group mixed case") << "Auth/username" << false;
        QTest::newRow("api key") << "backend/api_key" << false;
        QTest::newRow("api key prefix") << "backend/api_key_backup" << false;
        QTest::newRow("api key in capitals") << "Backend/API_KEY" << false;
        QTest::newRow("app id") << "backend/app_id" << false;
        QTest::newRow("app id prefix") << "backend/app_id2" << false;
        QTest::newRow("backend url kept") << "backend/url" << true;
        QTest::newRow("backend port kept") << "backend/port" << true;
        QTest::newRow("settings kept") << "settings/printer_name" << true;
        QTest::newRow("authentic is not auth/") << "authentic/flag" << true;
    }
    void dumpLeavesOutProtectedKeys()
    {
        QFETCH(QString, key);
        QFETCH(bool, dumped);
        seed({{key, QStringLiteral("v-%1").arg(key)}});
        const QJsonObject dump = ConfigManager::instance()->dumpAllSettings();
        QCOMPARE(dump.contains(key), dumped);
        if (dumped && key != Keys::BACKEND_URL && key != Keys::BACKEND_PORT)
            QCOMPARE(dump.value(key).toString(), QStringLiteral("v-%1").arg(key));
        if (!dumped)
            QVERIFY(!QJsonDocument(dump).toJson().contains(QStringLiteral("v-%1").arg(key).toUtf8()));
    }

    void dumpStripsTerminalProfileSecrets()
    {
        const QJsonArray profiles = {
            QJsonObject{{QStringLiteral("name"), QStringLiteral("BRI wireless")},
                        {QStringLiteral("bank"), QStringLiteral("BRI")},
                        {QStringLiteral("api_key"), QStringLiteral("bri-secret")},
                        {QStringLiteral("private_key_path"), QStringLiteral("/home/k/key.pem")}},
            QJsonObject{{QStringLiteral("name"), QStringLiteral("BCA serial")},
                        {QStringLiteral("bank"), QStringLiteral("BCA")},
                        {QStringLiteral("port"), QStringLiteral("ttyUSB0")}},
        };
        seed({{Keys::SETTINGS_EDC_PROFILES,
               QString::fromUtf8(QJsonDocument(profiles).toJson(QJsonDocument::Compact))}});
        const QJsonObject dump = ConfigManager::instance()->dumpAllSettings();
        const QJsonDocument dumped = QJsonDocument::fromJson(dump.value(Keys::SETTINGS_EDC_PROFILES).toString().toUtf8());
        QVERIFY(dumped.isArray());
        const QJsonArray out = dumped.array();
        QCOMPARE(out.size(), 2);
        QCOMPARE(out.at(0).toObject(),
                 (QJsonObject{{QStringLiteral("name"), QStringLiteral("BRI wireless")}, {QStringLiteral("bank"), QStringLiteral("BRI")}}));
        QCOMPARE(out.at(1).toObject(), profiles.at(1).toObject());
        QVERIFY(!QJsonDocument(dump).toJson().contains("bri-secret"));
        QVERIFY(!QJsonDocument(dump).toJson().contains("key.pem"));
        // The stored value itself is untouched.
        QVERIFY(ConfigManager::instance()->settings()->getValue(Keys::SETTINGS_EDC_PROFILES).toString().contains(QStringLiteral("bri-secret")));
    }

    void dumpMasksSecretsInUnreadableProfiles_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("kept"); // a harmless part that must survive
        QTest::newRow("list cut off after the secrets")
            << Keys::SETTINGS_EDC_PROFILES
            << q("[{'name':'BRI wireless','api_key':'bri-secret','private_key_path':'/home/k/key.pem'") << "BRI wireless";
        QTest::newRow("trailing comma")
            << Keys::SETTINGS_EDC_PROFILES << q("[{'api_key': 'bri-secret', 'name':'BRI'},]") << "BRI";
        QTest::newRow("secret value cut off") << Keys::SETTINGS_EDC_PROFILES << q("[{'name':'BRI','api_key':'bri-sec")
                                              << "BRI";
        QTest::newRow("capitals and spaces")
            << Keys::SETTINGS_EDC_PROFILES << q("[{ 'API_KEY' : 'bri-secret' , 'Private_Key_Path':'/home/k/key.pem' }")
            << "[{";
        QTest::newRow("escaped quote inside the secret")
            << Keys::SETTINGS_EDC_PROFILES << q("[{'api_key':'bri\\'-secret','name':'BRI'}") << "BRI";
        QTest::newRow("list escaped inside another text")
            << Keys::SETTINGS_EDC_PROFILES << q("{'copy':'[{\\'api_key\\':\\'bri-secret\\',\\'name\\':\\'BRI\\'}]',") << "copy";
        QTest::newRow("bare key=value") << Keys::SETTINGS_EDC_PROFILES << "api_key=bri-secret;name=BRI" << "name=BRI";
        QTest::newRow("parsed list under another key")
            << QStringLiteral("settings/edc_profiles_backup")
            << q("[{'name':'BRI','private_key_path':'/home/k/key.pem','api_key':'bri-secret'}]") << "BRI";
    }
    void dumpMasksSecretsInUnreadableProfiles()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, kept);
        seed({{key, stored}, {Keys::SETTINGS_EDC_PROFILES_UNREADABLE, stored}});
        const QJsonObject dump = ConfigManager::instance()->dumpAllSettings();
        const QByteArray sent = QJsonDocument(dump).toJson();
        QVERIFY2(!sent.contains("bri-s"), sent.constData());
        QVERIFY2(!sent.contains("key.pem"), sent.constData());
        QVERIFY2(!sent.contains("-secret"), sent.constData());
        QVERIFY(dump.value(key).toString().contains(kept));
        // the aside copy is whatever was stored: it never goes out at all
        QVERIFY(!dump.contains(Keys::SETTINGS_EDC_PROFILES_UNREADABLE));
    }

    void dumpMasksUserInfoInUrls_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("backend url with user and password")
            << Keys::BACKEND_URL << "https://kasir:rahasia@mw.toko.test:8443/api"
            << "https://***@mw.toko.test:8443/api";
        QTest::newRow("fingerprint url with user only")
            << Keys::SETTINGS_FINGERPRINT_BACKEND_URL << "http://rahasia@127.0.0.1:5000/"
            << "http://***@127.0.0.1:5000/";
        QTest::newRow("password holding an @")
            << Keys::BACKEND_URL << "http://kasir:rah@sia@127.0.0.1" << "http://***@127.0.0.1";
        QTest::newRow("url inside a stored JSON list")
            << Keys::SETTINGS_EDC_PROFILES << q("[{'name':'BRI','ws_url':'wss://pos:rahasia@10.0.0.5:9000/ws'}]")
            << q("[{'name':'BRI','ws_url':'wss://***@10.0.0.5:9000/ws'}]");
        QTest::newRow("url inside a JSON list that also names a key")
            << Keys::SETTINGS_EDC_PROFILES
            << q("[{'api_key':'k','name':'BRI','ws_url':'wss://pos:rahasia@10.0.0.5:9000/ws'}]")
            << q("[{'name':'BRI','ws_url':'wss://***@10.0.0.5:9000/ws'}]");
        QTest::newRow("url without user info kept") << Keys::BACKEND_URL << "https://mw.toko.test:8443/api"
                                                     << "https://mw.toko.test:8443/api";
        QTest::newRow("an @ in the path is not user info")
            << Keys::BACKEND_URL << "https://mw.toko.test/u/kasir@toko" << "https://mw.toko.test/u/kasir@toko";
        QTest::newRow("an e-mail address is no url")
            << QStringLiteral("settings/store_email") << "kasir:rahasia@toko.test" << "kasir:rahasia@toko.test";
    }
    void dumpMasksUserInfoInUrls()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        seed({{key, stored}});
        const QJsonObject dump = ConfigManager::instance()->dumpAllSettings();
        QCOMPARE(dump.value(key).toString(), expected);
        if (expected != stored)
            QVERIFY2(!QJsonDocument(dump).toJson().contains("rahasia"), QJsonDocument(dump).toJson().constData());
        // The stored value itself is untouched.
        QCOMPARE(ConfigManager::instance()->settings()->getValue(key).toString(), stored);
    }

    void dumpKeepsUnreadableTextWithoutSecrets()
    {
        seed({{Keys::SETTINGS_EDC_PROFILES, QStringLiteral("not json")}});
        QCOMPARE(ConfigManager::instance()->dumpAllSettings().value(Keys::SETTINGS_EDC_PROFILES).toString(),
                 QStringLiteral("not json"));
    }

    void destroyWithoutInstanceIsHarmless()
    {
        ConfigManager::destroy();
        ConfigManager::destroy();
        QVERIFY(ConfigManager::instance() != nullptr);
    }

    void adapterWritesPendingChangesWhenDeleted()
    {
        {
            Tillora::Config::QSettingsAdapter adapter;
            adapter.setValue(QStringLiteral("settings/language"), QStringLiteral("id"));
            QVERIFY(adapter.contains(QStringLiteral("settings/language")));
        }
        QSettings onDisk(QStringLiteral("Corvan"), QStringLiteral("Tillora"));
        QCOMPARE(onDisk.value(QStringLiteral("settings/language")).toString(), QStringLiteral("id"));
        QCOMPARE(filePermissions(), kOwnerOnly);
    }
};

QTEST_GUILESS_MAIN(TestConfigManager)
#include "tst_configmanager.moc"
