// The start-up synchronisation of app, company and template data, and the
// push-channel reactions with the channel switched off, against the development
// middleware with scripted replies.
#include "config/configmanager.h"
#include "config/keys.h"
#include "config/settings.h"
#include "core/application.h"
#include "devmiddleware/devmiddleware.h"
#include "services/auth/authmanager.h"
#include "services/system/updateservice.h"
#include "services/websocket/websocketservice.h"
#include "support/logcapture.h"
#include "support/testenvironment.h"

#include <QtTest>

using namespace Tillora;
using DevMiddleware::ScriptedReply;
using DevMiddleware::Server;
using Test::LogCapture;

namespace {

// These paths serve both to script a reply and to count the requests that arrived, so the two
// cannot drift apart.
const QString AppSettingsPath = QStringLiteral("/api/v1/integration/app-settings");
const QString CompanyPath = QStringLiteral("/api/v1/integration/company-branch-settings");
const QString TemplatePath = QStringLiteral("/api/v1/integration/receipt-template");
const QString LogoPath = QStringLiteral("/static/logo.png");

// The order matters in one place: the tests treat the first key, the company name, separately from
// the other five.
const QStringList CompanyKeys = {
    QStringLiteral("application/company_name"),    QStringLiteral("application/branch_name"),
    QStringLiteral("application/company_npwp"),    QStringLiteral("application/company_address"),
    QStringLiteral("application/branch_address"), QStringLiteral("application/branch_phone")};

// Sets just status and body; the remaining members of the reply keep their defaults.
ScriptedReply reply(int status, const QByteArray &body)
{
    ScriptedReply r;
    r.status = status;
    r.body = body;
    return r;
}

// Fetched on each call because shutdown() between tests destroys the ConfigManager, so a kept
// pointer would dangle.
Config::Settings *store() { return Config::ConfigManager::instance()->settings(); }

} // namespace

class TestAppSync : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Test::useApplicationIdentity(); }

    void init()
    {
        // The old services go first, so that none of them holds or writes the settings while they
        // are being reset.
        Core::Application::shutdown();
        Test::resetSettings();
    }

    void cleanup() { Core::Application::shutdown(); }

    // Logged in throughout, so a template request that should not follow would be sent.
    void appSettingsSync_data()
    {
        QTest::addColumn<QByteArray>("appReply"); // empty: the store's own
        QTest::addColumn<int>("appStatus");
        QTest::addColumn<QByteArray>("companyReply");
        QTest::addColumn<int>("companyStatus");
        QTest::addColumn<int>("logoRequests");
        QTest::addColumn<int>("companyRequests");
        QTest::addColumn<int>("templateRequests");
        QTest::addColumn<QString>("appName");       // stored "application/name" afterwards
        QTest::addColumn<QString>("companyName");   // stored "application/company_name" afterwards
        QTest::addColumn<QString>("expectedWarning");

        // Empty bodies leave the server's own data in place. The three follow-up requests are each
        // expected once, and both names are replaced by the served ones.
        QTest::newRow("everything delivered: logo, company and template")
            << QByteArray() << 200 << QByteArray() << 200 << 1 << 1 << 1 << "Toko Sumber Rejeki"
            << "PT Sumber Rejeki Sejahtera" << QString();
        QTest::newRow("no logo_url: nothing downloaded, name still cached")
            << QByteArray(R"({"app_name":"Toko Baru","app_subtitle":"Sub","address":"Jl. A"})") << 200
            << QByteArray() << 200 << 0 << 1 << 1 << "Toko Baru" << "PT Sumber Rejeki Sejahtera" << QString();
        // The first request decides about the rest: after a 503 neither logo, company nor template
        // may be asked for, and the old names stay. The "detail" text of the reply ends up in the
        // warning.
        QTest::newRow("app settings fail: no company and no template request")
            << QByteArray(R"({"detail":"down"})") << 503 << QByteArray() << 200 << 0 << 0 << 0 << "Old shop"
            << "Old company" << "Application::syncAppSettingsFromMiddleware - Failed to load settings: down";
        // One empty name is enough to reject the whole reply, although the other five values are
        // filled. Writing part of it would mix old and new company data in the cache.
        QTest::newRow("empty branch: none of the six keys written, both values named")
            << QByteArray() << 200
            << QByteArray(R"({"company_name":"PT Baru","branch_name":"","npwp":"9","company_address":"x",)"
                          R"("branch_address":"y","branch_phone":"1"})")
            << 200 << 1 << 1 << 1 << "Toko Sumber Rejeki" << "Old company"
            << "Application::syncAppSettingsFromMiddleware - Middleware returned empty company/branch "
               "(company='PT Baru', branch='') — keeping previous QSettings cache";
        // Unlike a failure of the app settings, a failed company request does not stop the
        // sequence: the template is still requested once.
        QTest::newRow("company fetch fails: cache kept, template still synced")
            << QByteArray() << 200 << QByteArray(R"({"detail":"boom"})") << 500 << 1 << 1 << 1
            << "Toko Sumber Rejeki" << "Old company"
            << "Application::syncAppSettingsFromMiddleware - Company/branch fetch failed: boom — keeping "
               "previous QSettings cache, NOT writing hardcoded fallback";
    }
    void appSettingsSync()
    {
        QFETCH(QByteArray, appReply);
        QFETCH(int, appStatus);
        QFETCH(QByteArray, companyReply);
        QFETCH(int, companyStatus);
        QFETCH(int, logoRequests);
        QFETCH(int, companyRequests);
        QFETCH(int, templateRequests);
        QFETCH(QString, appName);
        QFETCH(QString, companyName);
        QFETCH(QString, expectedWarning);

        Server server;
        QVERIFY(Test::startMiddleware(server));
        Test::logInAs(server, 1);
        // Old values are planted so that a kept cache can be told from one that was never filled
        // or was overwritten with a default.
        store()->setValue(QStringLiteral("application/name"), QStringLiteral("Old shop"));
        for (const QString &key : CompanyKeys)
            store()->setValue(key, key == CompanyKeys.first() ? QStringLiteral("Old company") : QStringLiteral("old"));
        store()->sync();
        // The status column has an effect only together with a body; with an empty body nothing is
        // scripted.
        if (!appReply.isEmpty())
            server.script(QStringLiteral("GET"), AppSettingsPath, reply(appStatus, appReply));
        if (!companyReply.isEmpty())
            server.script(QStringLiteral("GET"), CompanyPath, reply(companyStatus, companyReply));

        LogCapture log;
        // The requests are counted directly after this call, so it must return only when the logo,
        // company and template steps have finished.
        Core::Application::instance()->syncAppSettingsFromMiddleware();

        QCOMPARE(server.requestsTo(QStringLiteral("GET"), AppSettingsPath).size(), 1);
        QCOMPARE(server.requestsTo(QStringLiteral("GET"), LogoPath).size(), logoRequests);
        QCOMPARE(server.requestsTo(QStringLiteral("GET"), CompanyPath).size(), companyRequests);
        QCOMPARE(server.requestsTo(QStringLiteral("GET"), TemplatePath).size(), templateRequests);
        QCOMPARE(store()->getValue(QStringLiteral("application/name")).toString(), appName);
        QCOMPARE(store()->getValue(CompanyKeys.first()).toString(), companyName);
        // When the company name was kept, the other five keys must be untouched too. This catches
        // a reply that is written key by key before it is checked.
        if (companyName == QLatin1String("Old company")) {
            for (const QString &key : CompanyKeys.mid(1))
                QCOMPARE(store()->getValue(key).toString(), QStringLiteral("old"));
        }
        if (!expectedWarning.isEmpty())
            QVERIFY2(log.contains(QStringLiteral("WARN: ") + expectedWarning), qPrintable(log.text()));
    }

    void templateSync_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expectedLog");

        // The stored text is a new serialization and not the received bytes: "b","a" becomes
        // "a","b" and "y","x" becomes "x","y". Arrays keep their order, and é stays a plain
        // character.
        QTest::newRow("stored compact, members sorted")
            << true << 200 << QByteArray(R"({"template":{"b":1,"a":{"y":"é","x":[1,2]}}})") << 1
            << QString::fromUtf8(R"({"a":{"x":[1,2],"y":"é"},"b":1})")
            << "INFO: Application::syncReceiptTemplateFromMiddleware - Template synced successfully";
        QTest::newRow("empty template object keeps the stored one")
            << true << 200 << QByteArray(R"({"template":{}})") << 1 << "{\"old\":true}"
            << "WARN: Application::syncReceiptTemplateFromMiddleware - Empty template data";
        QTest::newRow("template that is not an object keeps the stored one")
            << true << 200 << QByteArray(R"({"template":"text"})") << 1 << "{\"old\":true}"
            << "WARN: Application::syncReceiptTemplateFromMiddleware - Empty template data";
        QTest::newRow("failure keeps the stored one")
            << true << 404 << QByteArray(R"({"detail":"No template"})") << 1 << "{\"old\":true}"
            << "WARN: Application::syncReceiptTemplateFromMiddleware - Failed to sync: No template";
        // A usable template is scripted here on purpose: if the request were sent despite the
        // missing token, the count and the stored value would both change.
        QTest::newRow("no token: nothing sent")
            << false << 200 << QByteArray(R"({"template":{"a":1}})") << 0 << "{\"old\":true}"
            << "WARN: Application::syncReceiptTemplateFromMiddleware - No access token, skipping sync";
    }
    void templateSync()
    {
        QFETCH(bool, loggedIn);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, requests);
        QFETCH(QString, stored);
        QFETCH(QString, expectedLog);

        Server server;
        QVERIFY(Test::startMiddleware(server));
        const QString token = loggedIn ? Test::logInAs(server, 1) : QString();
        // Stored in the same compact form as a real template, so an unchanged value is recognised
        // by plain string comparison.
        store()->setValue(Config::Keys::SETTINGS_RECEIPT_TEMPLATE, QStringLiteral("{\"old\":true}"));
        store()->sync();
        server.script(QStringLiteral("GET"), TemplatePath, reply(status, body));

        LogCapture log;
        Core::Application::instance()->syncReceiptTemplateFromMiddleware();

        const auto sent = server.requestsTo(QStringLiteral("GET"), TemplatePath);
        QCOMPARE(sent.size(), requests);
        // The guard keeps first() away from an empty list in the row without a login. Otherwise
        // the header must carry exactly the token that the login returned.
        if (requests > 0)
            QCOMPARE(sent.first().header("Authorization"), QByteArray("Bearer ") + token.toUtf8());
        QSettings onDisk(QStringLiteral("Corvan"), QStringLiteral("Tillora"));
        QCOMPARE(onDisk.value(Config::Keys::SETTINGS_RECEIPT_TEMPLATE).toString(), stored);
        QVERIFY2(log.contains(expectedLog), qPrintable(log.text()));
    }

    // With the push channel switched off a login still starts the update check (once the login returned),
    // and the logout still stops the (idle) channel.
    void loginWithPushChannelOff()
    {
        Server server;
        QVERIFY(Test::startMiddleware(server));
        // Must be stored before initialize(), so that the application already finds the channel
        // switched off when it sets up its services.
        store()->setValue(Config::Keys::SETTINGS_WEBSOCKET_ENABLED, false);
        store()->sync();
        Core::Application *app = Core::Application::instance();
        app->initialize();
        Services::Auth::AuthManager *auth = Services::Auth::AuthManager::instance();
        // Gives a logged-out starting point. It comes before the capture, so a stop message caused
        // by this logout is not counted at the end.
        auth->logout();

        LogCapture log;
        QSignalSpy authenticated(auth, &Services::Auth::AuthManager::authenticated);
        auth->login(QStringLiteral("kasir1"), QStringLiteral("kasir1-demo"));
        // The count is checked without waiting: login() must have emitted the signal by the time
        // it returns.
        QCOMPARE(authenticated.count(), 1);
        // The check waits for apt-cache and the middleware: it runs after the login, not inside it.
        QVERIFY(!app->updateService()->isPeriodicCheckActive());
        // Runs the event loop until the deferred start has happened, or fails at the macro's
        // timeout.
        QTRY_VERIFY(app->updateService()->isPeriodicCheckActive());
        // Six hours in milliseconds: 6 × 60 × 60 × 1000 = 21600000.
        QCOMPARE(app->updateService()->periodicIntervalMs(), 21600000);
        // These checks come after the event loop has run, so a channel start that was merely
        // postponed would have had the chance to show up.
        QVERIFY(!log.contains(QStringLiteral("Starting WebSocket after successful login")));
        QVERIFY(!app->webSocketService()->isConnected());
        QCOMPARE(server.connectionCount(), 0);

        auth->logout();
        // Exactly one line is expected: the stop runs even though the channel was never started,
        // and it must not run twice for one logout.
        QCOMPARE(log.count(QStringLiteral("INFO: Stopping WebSocket after logout")), 1);
    }
};

// A QApplication: initialize() creates the icon font.
QTEST_MAIN(TestAppSync)
#include "tst_appsync.moc"
