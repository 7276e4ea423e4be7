#include "config/configmanager.h"
#include "devmiddleware/devmiddleware.h"
#include "network/httpclient.h"
#include "support/platformstandins.h"
#include "support/recordinghttpclient.h"
#include "services/system/debianversion.h"
#include "services/system/updateservice.h"
#include "services/system/versiongate.h"
#include "support/testenvironment.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using Tillora::Config::ConfigManager;
using Tillora::DevMiddleware::ScriptedReply;
using Tillora::DevMiddleware::Server;
using Tillora::Network::Http::HttpClient;
using Tillora::Services::System::DebianVersion;
using Tillora::Services::System::UpdateService;
using Tillora::Services::System::VersionGate;
using Tillora::Services::System::VersionInfo;

namespace {

// Stands for the version compiled into the program. Tests expect it as the installed version
// wherever apt-cache can't name one, so it must differ from the versions used in the apt-cache
// output.
const QString Built = QStringLiteral("2.0.0-b2ce72f");

// What "apt-cache policy tillora" prints on a machine with the repository configured.
QString policyOutput(const QString &installed, const QString &candidate)
{
    // The text ends in a newline, which the here-document scripts below rely on: they append END
    // straight after it, and the shell only ends the document at a line holding nothing else. The
    // version table repeats other version numbers, so a parser has to go by the two labels and not
    // by the first number it meets.
    return QStringLiteral("tillora:\n"
                          "  Installed: %1\n"
                          "  Candidate: %2\n"
                          "  Version table:\n"
                          "     2.0.1 500\n"
                          "        500 http://apt.corvan.example bookworm/main arm64 Packages\n"
                          " *** 1.0.600 100\n"
                          "        100 /var/lib/dpkg/status\n")
        .arg(installed, candidate);
}

// Row i of a spy is one emission and column 0 its first argument. The index isn't checked, so a
// test has to establish first that the signal came at least i + 1 times.
VersionInfo infoOf(const QSignalSpy &spy, int i = 0) { return spy.at(i).at(0).value<VersionInfo>(); }

} // namespace

class TestUpdateService : public QObject
{
    Q_OBJECT

    std::unique_ptr<Server> m_server;
    // Handed to the services as a raw pointer, so it has to outlive each service made in a test
    // body.
    std::unique_ptr<HttpClient> m_http;

    QJsonObject &updates() { return *new QJsonObject; }

private slots:
    void initTestCase()
    {
        Tillora::Test::useApplicationIdentity();
        // Registered before any spy exists, because QSignalSpy stores arguments as QVariant and
        // the record has to come back out of one unchanged.
        qRegisterMetaType<VersionInfo>();
        VersionGate::setCurrentVersionForTesting(Built);
    }

    // QtTest calls this before every test function and again for every data row, so a reply
    // scripted or a store changed in one row can't reach the next. If the server doesn't start,
    // QVERIFY returns here and the row's body is not run.
    void init()
    {
        m_server = std::make_unique<Server>();
        QVERIFY(Tillora::Test::startMiddleware(*m_server));
        m_http = std::make_unique<HttpClient>();
        // Without this a token left in the configuration would add an Authorization header, and
        // the address test expects no headers at all.
        ConfigManager::instance()->clearAccessToken();
    }

    // Also runs after a failed row. The client goes before the server it talks to, and the
    // singleton is destroyed last so that the next row begins with a new one. Resetting a pointer
    // that init never filled does nothing.
    void cleanup()
    {
        m_http.reset();
        m_server.reset();
        ConfigManager::destroy();
    }

    void cleanupTestCase() { VersionGate::setCurrentVersionForTesting(QString()); }

    void debianOrdering_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        QTest::newRow("equal") << "1.0.658" << "1.0.658" << 0;
        // Runs of digits compare as numbers: 10 is above 9, although the text "10" sorts before
        // "9".
        QTest::newRow("numeric, not textual") << "1.0.10" << "1.0.9" << 1;
        QTest::newRow("leading zeros do not count") << "1.01" << "1.1" << 0;
        QTest::newRow("longer is newer") << "1.0.1" << "1.0" << 1;
        // The number before the colon is compared first, so epoch 1 wins before 0.9 and 2.0 are
        // looked at. The next row shows that a version without a colon has epoch 0.
        QTest::newRow("epoch beats everything") << "1:0.9" << "2.0" << 1;
        QTest::newRow("missing epoch is 0") << "0:2.0" << "2.0" << 0;
        QTest::newRow("higher epoch") << "2:1.0" << "1:9.9" << 1;
        // A tilde sorts below even the end of the string, which puts 2.0.0~rc1 before 2.0.0. A
        // second tilde goes lower still, so 1.0~~a comes before 1.0~a.
        QTest::newRow("tilde before the end") << "2.0.0~rc1" << "2.0.0" << -1;
        QTest::newRow("double tilde before single") << "1.0~~a" << "1.0~a" << -1;
        QTest::newRow("tilde before the end of a revision") << "1.0-1~bpo1" << "1.0-1" << -1;
        QTest::newRow("letters before other characters") << "1.0a" << "1.0+" << -1;
        QTest::newRow("plus suffix after the end") << "1.0+b1" << "1.0" << 1;
        QTest::newRow("revision decides") << "1.0-2" << "1.0-10" << -1;
        QTest::newRow("missing revision equals 0") << "1.0" << "1.0-0" << 0;
        QTest::newRow("upstream before revision") << "1.1-1" << "1.0-9" << 1;
        // Only the last hyphen splits: both sides have upstream 2.0.0-rc1, and revision 1 against
        // 2 decides. With a single hyphen, as in the next row, rc1 itself becomes the revision and
        // ranks after a version that has none.
        QTest::newRow("hyphen inside upstream, last one starts the revision") << "2.0.0-rc1-1" << "2.0.0-rc1-2" << -1;
        QTest::newRow("rc as revision is after no revision") << "2.0.0-rc1" << "2.0.0" << 1;
        QTest::newRow("capital letters before small") << "1.0A" << "1.0a" << -1;
        // The last part has 20 digits and doesn't fit in 64 bits, so converting it to an integer
        // would overflow. The two values differ in the final digit only.
        QTest::newRow("huge numbers compare by digits") << "1.99999999999999999999" << "1.99999999999999999998" << 1;
    }
    void debianOrdering()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        // Reduces the result to -1, 0 or 1, so the comparison may return any positive or negative
        // number.
        const auto sgn = [](int v) { return (v > 0) - (v < 0); };
        QCOMPARE(sgn(DebianVersion::compare(a, b)), sign);
        // Swapping the arguments must flip the sign. This catches a rule applied to one side only,
        // and for equal versions it expects 0 both ways.
        QCOMPARE(sgn(DebianVersion::compare(b, a)), -sign);
    }

    void devBuild_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("dev");
        QTest::newRow("0.0.0-dev") << "0.0.0-dev" << true;
        // Either of two marks is enough: a version starting with 0.0.0, or one ending in exactly
        // "-dev". So 2.0-dev1 is no dev build, because the text goes on after the mark.
        QTest::newRow("0.0.0 prefix") << "0.0.0.5" << true;
        QTest::newRow("any -dev suffix") << "2.1.0-dev" << true;
        QTest::newRow("suffix is case-sensitive") << "2.1.0-DEV" << false;
        QTest::newRow("packaged build") << "1.0.658-b2ce72f" << false;
        QTest::newRow("dev in the middle") << "2.0-dev1" << false;
    }
    void devBuild()
    {
        QFETCH(QString, version);
        QFETCH(bool, dev);
        QCOMPARE(UpdateService::isDevBuild(version), dev);
    }

    void parsePolicy_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<bool>("update");
        QTest::newRow("newer candidate") << policyOutput("1.0.600", "1.0.658") << "1.0.600" << "1.0.658" << true;
        // The parser hands "(none)" through as it was printed and only withholds the update flag.
        // Putting the build version in its place happens later, in the check itself, as the
        // aptCheck rows show.
        QTest::newRow("not installed") << policyOutput("(none)", "1.0.658") << "(none)" << "1.0.658" << false;
        QTest::newRow("no candidate") << policyOutput("1.0.600", "(none)") << "1.0.600" << "(none)" << false;
        QTest::newRow("same version") << policyOutput("1.0.658", "1.0.658") << "1.0.658" << "1.0.658" << false;
        QTest::newRow("lower candidate is no update") << policyOutput("1.0.700", "1.0.658") << "1.0.700" << "1.0.658" << false;
        // 2.0.1 is higher than 2.0.0-dev, so version order alone would offer an update. The dev
        // build rule has to overrule it.
        QTest::newRow("dev build never updates") << policyOutput("2.0.0-dev", "2.0.1") << "2.0.0-dev" << "2.0.1" << false;
        QTest::newRow("0.0.0 build never updates") << policyOutput("0.0.0+local", "2.0.1") << "0.0.0+local" << "2.0.1" << false;
        QTest::newRow("release candidate before the release") << policyOutput("2.0.0~rc1", "2.0.0") << "2.0.0~rc1" << "2.0.0" << true;
        QTest::newRow("release is newer than its rc revision") << policyOutput("2.0.0-rc1", "2.0.0-rc1") << "2.0.0-rc1" << "2.0.0-rc1" << false;
        // Epoch 1 lifts 1.9.0 above 2.0.0, whose epoch is 0. The next row is the reverse: an
        // installed 1:1.0 stays above a candidate 9.0.
        QTest::newRow("epoch makes the candidate newer") << policyOutput("2.0.0", "1:1.9.0") << "2.0.0" << "1:1.9.0" << true;
        QTest::newRow("epoch of installed wins") << policyOutput("1:1.0", "9.0") << "1:1.0" << "9.0" << false;
        QTest::newRow("empty output") << QString() << QString() << QString() << false;
        QTest::newRow("unknown package")
            << "N: Unable to locate package tillora\n" << QString() << QString() << false;
        // Two candidate lines follow each other and the second replaces the first, giving 1.2. A
        // carriage return left on the value would make the comparison with "1.2" fail.
        QTest::newRow("later line wins, crlf and tabs trimmed")
            << "tillora:\r\n\tInstalled: 1.0\r\n\tCandidate: 1.1\r\n\tCandidate: 1.2\r\n" << "1.0" << "1.2" << true;
        QTest::newRow("labels are case-sensitive") << "  installed: 1.0\n  candidate: 2.0\n" << QString() << QString() << false;
    }
    void parsePolicy()
    {
        QFETCH(QString, output);
        QFETCH(QString, installed);
        QFETCH(QString, candidate);
        QFETCH(bool, update);
        const VersionInfo info = UpdateService::parseAptCachePolicy(output, QStringLiteral("tillora"));
        QCOMPARE(info.packageName, QStringLiteral("tillora"));
        QCOMPARE(info.installedVersion, installed);
        QCOMPARE(info.candidateVersion, candidate);
        QCOMPARE(info.updateAvailable, update);
    }

    void constructedRecords()
    {
        // No check is run here, so these are the values a caller sees before the first answer: the
        // build version stands as installed, no update is offered and no timer runs.
        UpdateService service(ConfigManager::instance(), nullptr, m_http.get());
        QCOMPARE(service.tilloraInfo().packageName, QStringLiteral("tillora"));
        QCOMPARE(service.tilloraInfo().installedVersion, Built);
        QCOMPARE(service.builtInVersion(), Built);
        QVERIFY(!service.tilloraInfo().updateAvailable);
        QCOMPARE(service.middlewareInfo().packageName, QStringLiteral("corvan-middleware"));
        QVERIFY(!service.isPeriodicCheckActive());
    }

    // apt-cache is a stand-in on the search path.
    void aptCheck_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<bool>("update");
        QTest::newRow("installed and newer candidate")
            << QStringLiteral("cat <<'END'\n%1END\n").arg(policyOutput("1.0.600", "1.0.658")) << "1.0.600" << "1.0.658" << true;
        // The candidate from apt-cache is kept while the installed version is replaced by the
        // build's. No update results, since 2.0.0-b2ce72f is above 1.0.658.
        QTest::newRow("not installed reports the build version")
            << QStringLiteral("cat <<'END'\n%1END\n").arg(policyOutput("(none)", "1.0.658")) << Built << "1.0.658" << false;
        QTest::newRow("unknown package reports the build version")
            << QStringLiteral("echo 'N: Unable to locate package tillora'\n") << Built << QString() << false;
        // A failing exit still counts as a finished check: a record with the build version and an
        // empty candidate is signalled, and checkFailed stays silent. Only a missing or hanging
        // apt-cache is reported as a failure.
        QTest::newRow("non-zero exit falls back to the build version")
            << QStringLiteral("echo 'E: Could not open lock file'\nexit 100\n") << Built << QString() << false;
    }
    void aptCheck()
    {
        QFETCH(QString, script);
        QFETCH(QString, installed);
        QFETCH(QString, candidate);
        QFETCH(bool, update);
        PlatformStandIns platform;
        // cat is given its full path so that the script doesn't depend on the search path to find
        // it.
        platform.addAptCache(script.replace(QStringLiteral("cat <<"), QStringLiteral("/bin/cat <<")));
        UpdateService service(ConfigManager::instance(), nullptr, m_http.get());
        QSignalSpy checked(&service, &UpdateService::tilloraVersionChecked);
        QSignalSpy failed(&service, &UpdateService::checkFailed);
        // The signal counts are read straight after the call without running the event loop, so
        // this check has to finish and signal before it returns.
        service.checkLocalTillora();
        QCOMPARE(failed.count(), 0);
        QCOMPARE(checked.count(), 1);
        const VersionInfo info = infoOf(checked);
        QCOMPARE(info.packageName, QStringLiteral("tillora"));
        QCOMPARE(info.installedVersion, installed);
        QCOMPARE(info.candidateVersion, candidate);
        QCOMPARE(info.updateAvailable, update);
        // Run directly, in the C locale so the labels are English.
        QCOMPARE(platform.recorded(QStringLiteral("apt-cache")), QStringLiteral("[policy]\n[tillora]\nLC_ALL=C LANG=C\n---\n"));
    }

    void aptMissingOrSlow_data()
    {
        QTest::addColumn<bool>("present");
        // Both rows must end in the same message: a program that can't be started is reported with
        // the time-out text as well.
        QTest::newRow("apt-cache missing") << false;
        QTest::newRow("apt-cache hangs") << true;
    }
    void aptMissingOrSlow()
    {
        QFETCH(bool, present);
        PlatformStandIns platform;
        // exec replaces the shell with sleep, so the process the service started is the sleeping
        // one itself and stopping it leaves no child behind. Thirty seconds is far more than the
        // test allows.
        if (present)
            platform.addAptCache(QStringLiteral("exec /bin/sleep 30\n"));
        UpdateService service(ConfigManager::instance(), nullptr, m_http.get());
        service.checkLocalTillora(); // a first, good record stays untouched by the failure
        const VersionInfo before = service.tilloraInfo();
        // The spies are attached after the first call, so the counts below belong to the second
        // one alone.
        QSignalSpy checked(&service, &UpdateService::tilloraVersionChecked);
        QSignalSpy failed(&service, &UpdateService::checkFailed);
        LogCapture log;
        QElapsedTimer clock;
        clock.start();
        service.checkLocalTillora();
        // Only an upper bound, as the row without apt-cache may fail at once. The extra 3000 ms
        // leave room for stopping the process on a slow machine.
        QVERIFY(clock.elapsed() < UpdateService::AptTimeoutMs + 3000);
        QCOMPARE(checked.count(), 0);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("tillora"));
        QCOMPARE(failed.at(0).at(1).toString(), QStringLiteral("apt-cache policy tillora timed out"));
        QVERIFY(log.contains(QStringLiteral("apt-cache policy tillora timed out")));
        QCOMPARE(service.tilloraInfo().installedVersion, before.installedVersion);
    }

    void middlewareCheck_data()
    {
        QTest::addColumn<QString>("localInstalled");
        QTest::addColumn<QVariantMap>("tillora");
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<bool>("update");
        QTest::newRow("newer candidate") << "1.0.600" << QVariantMap{{"candidate", "1.0.658"}} << "1.0.658" << true;
        QTest::newRow("older candidate is no update") << "1.0.700" << QVariantMap{{"candidate", "1.0.658"}} << "1.0.658" << false;
        QTest::newRow("same candidate") << "1.0.658" << QVariantMap{{"candidate", "1.0.658"}} << "1.0.658" << false;
        // With no candidate in the reply, the 1.0.610 that apt-cache gave stays in the record, and
        // being above 1.0.600 it is still an update. In the other rows the middleware's candidate
        // replaces it.
        QTest::newRow("no candidate leaves the record") << "1.0.600" << QVariantMap{} << "1.0.610" << true;
        // The candidate is taken over even for a dev build; only the update flag is held back.
        QTest::newRow("dev build never updates") << "0.0.0-dev" << QVariantMap{{"candidate", "2.0.0"}} << "2.0.0" << false;
    }
    void middlewareCheck()
    {
        QFETCH(QString, localInstalled);
        QFETCH(QVariantMap, tillora);
        QFETCH(QString, candidate);
        QFETCH(bool, update);
        PlatformStandIns platform;
        platform.addAptCache(QStringLiteral("/bin/cat <<'END'\n%1END\n").arg(policyOutput(localInstalled, QStringLiteral("1.0.610"))));
        // toObject returns a copy, so the changed object has to be inserted into the store again
        // or the server would go on answering with the old one.
        QJsonObject system = m_server->store().value(QStringLiteral("system")).toObject();
        system.insert(QStringLiteral("check_updates"),
                      QJsonObject{{"middleware", QJsonObject{{"installed", "1.4.2-1"}, {"candidate", "1.4.3-1"}, {"update_available", true}}},
                                  {"tillora", QJsonObject::fromVariantMap(tillora)}});
        m_server->store().insert(QStringLiteral("system"), system);

        UpdateService service(ConfigManager::instance(), nullptr, m_http.get());
        // Puts the installed version into the record first, because the reply's tillora part
        // carries only a candidate. The spies come afterwards, so the first emission they hold is
        // the one made by the middleware check.
        service.checkLocalTillora();
        QSignalSpy local(&service, &UpdateService::tilloraVersionChecked);
        QSignalSpy middleware(&service, &UpdateService::middlewareVersionChecked);
        QList<QString> order;
        // Two spies can count signals but not tell which came first. Appending to one shared list
        // from both signals records the order between them.
        connect(&service, &UpdateService::middlewareVersionChecked, this, [&order]() { order << "middleware"; });
        connect(&service, &UpdateService::tilloraVersionChecked, this, [&order]() { order << "tillora"; });
        service.checkMiddleware();
        QCOMPARE(order, (QList<QString>{"middleware", "tillora"}));
        const VersionInfo mw = infoOf(middleware);
        QCOMPARE(mw.packageName, QStringLiteral("corvan-middleware"));
        QCOMPARE(mw.installedVersion, QStringLiteral("1.4.2-1"));
        QCOMPARE(mw.candidateVersion, QStringLiteral("1.4.3-1"));
        // Here the reply states update_available itself. For the program's own record it sends no
        // such flag, so that one has to follow from comparing the installed version with the
        // candidate.
        QVERIFY(mw.updateAvailable);
        const VersionInfo own = infoOf(local);
        QCOMPARE(own.installedVersion, localInstalled);
        QCOMPARE(own.candidateVersion, candidate);
        QCOMPARE(own.updateAvailable, update);
    }

    void middlewareCheckAddress_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("address");
        QTest::newRow("port 8000") << "http://mw.toko.example" << 8000 << "http://mw.toko.example:8000/api/v1/system/check-updates";
        // A port is left out only where it is the default of its scheme: 80 for http, 443 for
        // https.
        QTest::newRow("port 80 on http is left out") << "http://mw.toko.example" << 80 << "http://mw.toko.example/api/v1/system/check-updates";
        QTest::newRow("port 443 on https is left out") << "https://mw.toko.example" << 443 << "https://mw.toko.example/api/v1/system/check-updates";
        QTest::newRow("trailing slash removed before the port") << "http://mw.toko.example/" << 8000 << "http://mw.toko.example:8000/api/v1/system/check-updates";
        QTest::newRow("trailing slash without a port") << "http://mw.toko.example/" << 80 << "http://mw.toko.example/api/v1/system/check-updates";
    }
    void middlewareCheckAddress()
    {
        QFETCH(QString, url);
        QFETCH(int, port);
        QFETCH(QString, address);
        ConfigManager::instance()->setBackendUrl(url);
        ConfigManager::instance()->setBackendPort(port);
        // Records the call instead of sending it, so the made-up host names are never looked up.
        Tillora::Test::RecordingHttpClient http;
        http.reply.data = {{"middleware", QVariantMap{}}};
        UpdateService service(ConfigManager::instance(), nullptr, &http);
        service.checkMiddleware();
        QCOMPARE(http.calls.size(), 1);
        QCOMPARE(http.calls.at(0).url, address);
        QCOMPARE(http.calls.at(0).headers, QStringList());
    }

    void middlewareCheckBearerAndRefusal()
    {
        // The token belongs to the first user in the seeded store. The server has to know it, or
        // already the first check below would be refused.
        const QString token = m_server->issueToken(m_server->store().value("users").toArray().first().toObject().value("id").toInt());
        ConfigManager::instance()->setAccessToken(token);
        UpdateService service(ConfigManager::instance(), nullptr, m_http.get());
        QSignalSpy middleware(&service, &UpdateService::middlewareVersionChecked);
        QSignalSpy failed(&service, &UpdateService::checkFailed);
        service.checkMiddleware();
        QCOMPARE(middleware.count(), 1);
        const auto requests = m_server->requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/system/check-updates"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).header("Authorization"), QByteArray("Bearer ") + token.toUtf8());

        // A revoked token is refused: the failure carries the server's text and the records stay.
        m_server->revokeToken(token);
        LogCapture log;
        service.checkMiddleware();
        // Still 1 from the first call: a refused request signals a failure and no record.
        QCOMPARE(middleware.count(), 1);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("corvan-middleware"));
        QCOMPARE(failed.at(0).at(1).toString(), QStringLiteral("GET /system/check-updates failed: Could not validate credentials"));
        // This value came with the first, accepted reply, so it shows that the refusal didn't
        // clear the stored record.
        QCOMPARE(service.middlewareInfo().installedVersion, QStringLiteral("1.4.2-1"));
        QVERIFY(!log.contains(token));
    }

    void middlewareCheckFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        // The text after the prefix comes from the reply's detail field if the body has one. The
        // HTML row has none, so a message built from the status code takes its place.
        QTest::newRow("503 with detail") << 503 << QByteArray(R"({"detail":"apt lock held"})")
                                         << "GET /system/check-updates failed: apt lock held";
        QTest::newRow("500 html") << 500 << QByteArray("<html>oops</html>")
                                  << "GET /system/check-updates failed: Server error (500). Hubungi administrator.";
    }
    void middlewareCheckFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        ScriptedReply reply;
        reply.status = status;
        reply.body = body;
        if (!body.startsWith('{'))
            reply.contentType = "text/html";
        m_server->script(QStringLiteral("GET"), QStringLiteral("/api/v1/system/check-updates"), reply);
        UpdateService service(ConfigManager::instance(), nullptr, m_http.get());
        QSignalSpy local(&service, &UpdateService::tilloraVersionChecked);
        QSignalSpy failed(&service, &UpdateService::checkFailed);
        service.checkMiddleware();
        // A successful middleware check signals the program's own record too. A failed one must
        // not, or listeners would take the old record for a new result.
        QCOMPARE(local.count(), 0);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(1).toString(), error);
    }

    void middlewareCheckWithoutBackendUrl()
    {
        ConfigManager::instance()->setBackendUrl(QString());
        Tillora::Test::RecordingHttpClient http;
        UpdateService service(ConfigManager::instance(), nullptr, &http);
        QSignalSpy local(&service, &UpdateService::tilloraVersionChecked);
        QSignalSpy failed(&service, &UpdateService::checkFailed);
        LogCapture log;
        service.checkMiddleware();
        QCOMPARE(http.calls.size(), 0);
        // Neither count can be negative, so a sum of 0 means both are 0: a missing URL is neither
        // a result nor a failure, only a line in the log.
        QCOMPARE(local.count() + failed.count(), 0);
        QVERIFY(log.contains(QStringLiteral("backend URL not configured, skipping")));

        UpdateService withoutClient(ConfigManager::instance(), nullptr, nullptr);
        // The URL is filled in again so that the missing client is the only thing lacking when the
        // call is made.
        ConfigManager::instance()->setBackendUrl(QStringLiteral("http://127.0.0.1"));
        withoutClient.checkMiddleware(); // returns silently
    }

    void backgroundCheckDoesNotWaitForAptCache_data()
    {
        QTest::addColumn<QString>("aptCache"); // empty: no apt-cache at all
        QTest::addColumn<QString>("failure");  // empty: the record is checked
        QTest::newRow("apt-cache answers after a second")
            << QStringLiteral("/bin/sleep 1\n/bin/cat <<'END'\n%1END\n").arg(policyOutput("1.0.600", "1.0.658"))
            << QString();
        QTest::newRow("apt-cache hangs past the time-out")
            << QStringLiteral("exec /bin/sleep 30\n") << QStringLiteral("apt-cache policy tillora timed out");
        QTest::newRow("apt-cache missing") << QString() << QStringLiteral("apt-cache policy tillora timed out");
    }
    void backgroundCheckDoesNotWaitForAptCache()
    {
        QFETCH(QString, aptCache);
        QFETCH(QString, failure);
        PlatformStandIns platform;
        if (!aptCache.isEmpty())
            platform.addAptCache(aptCache);
        UpdateService service(ConfigManager::instance(), nullptr, m_http.get());
        QSignalSpy local(&service, &UpdateService::tilloraVersionChecked);
        QSignalSpy middleware(&service, &UpdateService::middlewareVersionChecked);
        QSignalSpy failed(&service, &UpdateService::checkFailed);
        QElapsedTimer clock;
        clock.start();
        // 21600000 ms are six hours, so the timer can't fire during the test and all signals
        // counted below come from the first round.
        service.startBackgroundChecks(21600000);
        // The slowest script answers after a second and the hanging one not at all, so returning
        // within 500 ms is possible only if the call doesn't wait for apt-cache.
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(service.isPeriodicCheckActive());
        QCOMPARE(service.periodicIntervalMs(), 21600000);
        QCOMPARE(middleware.count(), 0); // it follows apt-cache

        // Runs the event loop until the middleware has answered. A hanging apt-cache first uses up
        // its whole time-out, hence the limit of that time plus 5000 ms. It also shows that the
        // middleware is asked even when apt-cache failed.
        QTRY_COMPARE_WITH_TIMEOUT(middleware.count(), 1, UpdateService::AptTimeoutMs + 5000);
        QVERIFY(!service.isBackgroundCheckRunning());
        if (failure.isEmpty()) {
            QCOMPARE(failed.count(), 0);
            QCOMPARE(local.count(), 2); // apt-cache's record, then the middleware's view of it
            // The first emission is apt-cache's own record. The later one may carry another
            // candidate, since the middleware's reply can replace it.
            const VersionInfo info = local.first().at(0).value<VersionInfo>();
            QCOMPARE(info.installedVersion, QStringLiteral("1.0.600"));
            QCOMPARE(info.candidateVersion, QStringLiteral("1.0.658"));
        } else {
            QCOMPARE(failed.count(), 1);
            QCOMPARE(failed.first().at(0).toString(), QStringLiteral("tillora"));
            QCOMPARE(failed.first().at(1).toString(), failure);
            QCOMPARE(local.count(), 1); // the middleware's view only
        }
    }

    void periodicCheck()
    {
        PlatformStandIns platform;
        platform.addAptCache(QStringLiteral("/bin/cat <<'END'\n%1END\n").arg(policyOutput("1.0.600", "1.0.658")));
        UpdateService service(ConfigManager::instance(), nullptr, m_http.get());
        QSignalSpy local(&service, &UpdateService::tilloraVersionChecked);
        QSignalSpy middleware(&service, &UpdateService::middlewareVersionChecked);
        // Unlike the background start, this one runs both checks before it returns, which is why
        // the counts can be read without an event loop. Each round signals the own record twice,
        // once for each check.
        service.startPeriodicCheck(21600000);
        // Both checks ran at once.
        QCOMPARE(local.count(), 2);
        QCOMPARE(middleware.count(), 1);
        QVERIFY(service.isPeriodicCheckActive());
        QCOMPARE(service.periodicIntervalMs(), 21600000);
        // A short interval: the timer runs both checks again.
        service.startPeriodicCheck(50);
        QCOMPARE(middleware.count(), 2);
        QTRY_VERIFY(middleware.count() >= 3);
        // With three rounds there are six own records. The ratio is compared, not a fixed number,
        // because further rounds may have run before the wait ended.
        QCOMPARE(local.count(), 2 * middleware.count());
    }
};

// A core application is enough: the timers, processes and network need an event loop but no
// display.
QTEST_GUILESS_MAIN(TestUpdateService)
#include "tst_updateservice.moc"
