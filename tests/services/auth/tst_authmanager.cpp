/*
 * Drives an AuthManager against a middleware server on a local port and compares both ends:
 * signals, token and session on the client, requests and tokens on the server. Each test gets a
 * new server and manager, but ConfigManager and SessionManager are singletons that outlive them,
 * so token and session are cleared around each test. Server and tests share one fixed clock, which
 * lets a test compute the code the server expects. Results are checked right after each call, so
 * the manager must have finished its requests and emitted its signals before a call returns.
 */
#include "config/configmanager.h"
#include "config/settings.h"
#include "devmiddleware/devmiddleware.h"
#include "devmiddleware/totp.h"
#include "services/auth/authmanager.h"
#include "services/auth/authservice.h"
#include "services/session/sessionmanager.h"
#include "support/testenvironment.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using Tillora::Config::ConfigManager;
using Tillora::DevMiddleware::ScriptedReply;
using Tillora::DevMiddleware::Server;
using Tillora::Services::Auth::AuthManager;
using Tillora::Services::Auth::AuthService;
using Tillora::Services::Session::SessionManager;
namespace Totp = Tillora::DevMiddleware::Totp;

namespace {
// The texts are compared in full, so a change of wording in the login code has to be repeated
// here. This one belongs to a reply whose session names no usable machine.
const QString NoMachine =
    QStringLiteral("Invalid session data: No machine assigned. Please contact administrator.");
// Expected when the server no longer accepts the temporary token of a two-factor step, whatever
// text it sends along.
const QString Expired = QStringLiteral("Session expired. Please login again.");
// Expected when the temporary token is empty, which is decided without asking the server.
const QString InvalidSession = QStringLiteral("Invalid session. Please login again.");
// Expected when the server reports success but sends no usable token.
const QString InvalidReply = QStringLiteral("Invalid login response");
const QString LoginPath = QStringLiteral("/api/v1/login/access-token");
const QString VerifyPath = QStringLiteral("/api/v1/login/verify-2fa");
const QString MePath = QStringLiteral("/api/v1/users/me");

QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
} // namespace

// The login against the development middleware: password step, both two-factor
// flows, the session hand-over, the machine report and the current user.
class TestAuthManager : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Server> m_server;
    AuthManager *m_auth = nullptr;
    // The server's clock and codeFor() both read this member, so they can't drift apart while a
    // test runs.
    QDateTime m_now;

    // Computes the time-based code from the shared secret and the fixed time, as an authenticator
    // app would. offsetSeconds moves the time for which the code is made.
    QString codeFor(const QString &secret, qint64 offsetSeconds = 0) const
    {
        return Totp::code(Totp::base32Decode(secret), m_now.toSecsSinceEpoch() + offsetSeconds);
    }
    // Reads the secret straight from the server's user record. The result of the search is used
    // unchecked, so the user must exist on the server.
    QString storedSecret(const QString &username) const
    {
        return m_server->findUserByName(username)->value(QStringLiteral("two_factor_secret")).toString();
    }
    int requestCount(const QString &method, const QString &path) const
    {
        return int(m_server->requestsTo(method, path).size());
    }

private slots:
    void initTestCase()
    {
        // Runs before the first init(), so the identity is set before a test touches the
        // configuration.
        Tillora::Test::useApplicationIdentity();
    }

    void init()
    {
        m_server = std::make_unique<Server>();
        // Port 0 lets the system choose a free one. The real number is known only after this call,
        // which is why the configuration is pointed at the server further down.
        QVERIFY(m_server->listen(0));
        // A fixed clock makes the two-factor codes of the tests deterministic.
        m_now = QDateTime::fromSecsSinceEpoch(1797897600, Qt::UTC);
        // The function is called for the time whenever the server needs it and reads m_now at that
        // moment, not a copy made here.
        m_server->setClock([this]() { return m_now; });
        Tillora::Test::pointConfigAt(m_server->port());
        SessionManager::instance()->clearSession();
        m_auth = new AuthManager();
    }

    // QtTest also calls this after a failed test, so an early return doesn't leave a token or
    // session for the next one. The manager goes first, while the server it talks to still exists.
    void cleanup()
    {
        delete m_auth;
        m_auth = nullptr;
        m_server.reset();
        ConfigManager::instance()->clearAccessToken();
        SessionManager::instance()->clearSession();
    }

    void loginWithOpenSession()
    {
        ConfigManager *config = ConfigManager::instance();
        // The settings planted here fall into two groups: keys and a user name that must not leave
        // the machine, and a printer name that the report should contain.
        config->setBackendApiKey(QStringLiteral("api-key-never-sent"));
        config->setBackendAppId(QStringLiteral("app-id-never-sent"));
        config->settings()->setValue(QStringLiteral("auth/username"), QStringLiteral("left-over"));
        config->settings()->setValue(QStringLiteral("settings/printer_name"), QStringLiteral("Serial: /dev/ttyS0"));
        // This value is JSON stored as text, with a secret inside it. Filtering the settings by
        // their own names isn't enough; the report has to drop the inner api_key and keep the
        // rest.
        config->settings()->setValue(
            QStringLiteral("settings/edc_profiles"),
            QStringLiteral(R"([{"name":"BCA","api_key":"terminal-secret-key","host":"10.0.0.9"}])"));
        config->settings()->sync();

        // The spies have to exist before login(), because the signals are emitted during that
        // call.
        QSignalSpy authenticated(m_auth, &AuthManager::authenticated);
        QSignalSpy failed(m_auth, &AuthManager::authenticationFailed);
        QSignalSpy sessionChanged(SessionManager::instance(), &SessionManager::sessionChanged);

        m_auth->login(QStringLiteral("kasir1"), QStringLiteral("kasir1-demo"));

        QCOMPARE(failed.count(), 0);
        QCOMPARE(authenticated.count(), 1);
        QVERIFY(m_auth->isAuthenticated());
        const QString token = config->getAccessToken();
        QVERIFY(!token.isEmpty());
        // Asks the server whose token it is, so a token that is merely non-empty doesn't pass.
        QCOMPARE(m_server->userForToken(token)->value(QStringLiteral("username")).toString(), QStringLiteral("kasir1"));

        // The reply's session is the one held.
        QCOMPARE(sessionChanged.count(), 1);
        const auto &session = SessionManager::instance()->currentSession();
        QVERIFY(SessionManager::instance()->hasActiveSession());
        QCOMPARE(session.id, 101);
        QCOMPARE(session.machineId, 1);
        QCOMPARE(session.machineName, QStringLiteral("Kasir 1"));

        // The machine report went out with the bearer token and a redacted dump.
        const auto reports = m_server->requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/machines/1/report-info"));
        // One report per login, and it must already carry the new token, so the token has to be
        // stored before the report is sent.
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.first().header("Authorization"), QByteArray("Bearer ") + token.toLatin1());
        const QJsonObject report = QJsonDocument::fromJson(reports.first().body).object();
        QCOMPARE(report.value(QStringLiteral("app_version")).toString(), AuthService::MachineReportVersion);
        const QJsonObject settings = report.value(QStringLiteral("settings")).toObject();
        QCOMPARE(settings.value(QStringLiteral("settings/printer_name")).toString(), QStringLiteral("Serial: /dev/ttyS0"));
        QCOMPARE(settings.value(QStringLiteral("backend/port")).toInt(), int(m_server->port()));
        // Checks the names first; the searches in the raw body below also catch a secret that
        // turns up under another name or inside a nested value.
        QVERIFY(!settings.contains(QStringLiteral("backend/api_key")));
        QVERIFY(!settings.contains(QStringLiteral("backend/app_id")));
        QVERIFY(!settings.contains(QStringLiteral("auth/username")));
        QVERIFY(!reports.first().body.contains("api-key-never-sent"));
        QVERIFY(!reports.first().body.contains("app-id-never-sent"));
        QVERIFY(!reports.first().body.contains("terminal-secret-key"));
        // The host is still there, so only the secret was taken out and the profile was not
        // dropped as a whole.
        QVERIFY(settings.value(QStringLiteral("settings/edc_profiles")).toString().contains(QStringLiteral("10.0.0.9")));

        // Then the current user, after the report.
        const auto journal = m_server->journal();
        // The journal holds the whole exchange in order. Its size is compared first, which also
        // guards the three at() calls.
        QCOMPARE(journal.size(), 3);
        QCOMPARE(journal.at(0).path, LoginPath);
        QCOMPARE(journal.at(1).path, QStringLiteral("/api/v1/machines/1/report-info"));
        QCOMPARE(journal.at(2).path, MePath);
        QCOMPARE(journal.at(2).header("Authorization"), QByteArray("Bearer ") + token.toLatin1());
        const auto &user = m_auth->currentUser();
        QCOMPARE(user.id, 1);
        QCOMPARE(user.username, QStringLiteral("kasir1"));
        QCOMPARE(user.name, QStringLiteral("Ayu Kartika"));
        // Equal to the session id above only by the choice of data; the two are separate values.
        QCOMPARE(user.employeeId, 101);
        QCOMPARE(user.permission, QStringLiteral("cashier"));
        QVERIFY(!user.twoFactorEnabled);

        // Neither the token nor the password is on disk.
        QVERIFY(!Tillora::Test::settingsFileText().isEmpty());
        // The check above that the text isn't empty matters, since a search in an empty text would
        // find no token and pass.
        QVERIFY(!Tillora::Test::settingsFileText().contains(token.toLatin1()));
        const QByteArray log = Tillora::Test::logText();
        // The names of the reply's fields are logged, their values are not. Finding this line also
        // shows that the log was really read, which gives the two searches after it their meaning.
        QVERIFY(log.contains("Login: Response keys: access_token, requires_2fa_setup"));
        QVERIFY(!log.contains(token.toLatin1()));
        QVERIFY(!log.contains("kasir1-demo"));
    }

    void loginWithoutSessionSkipsTheReport()
    {
        QSignalSpy authenticated(m_auth, &AuthManager::authenticated);
        QSignalSpy sessionChanged(SessionManager::instance(), &SessionManager::sessionChanged);
        m_auth->login(QStringLiteral("admin"), QStringLiteral("admin-demo"));
        QCOMPARE(authenticated.count(), 1);
        // A reply without a session is no error: the login succeeds, the held session isn't
        // touched, and without a machine there is nothing to report.
        QCOMPARE(sessionChanged.count(), 0);
        QVERIFY(!SessionManager::instance()->hasActiveSession());
        QCOMPARE(m_auth->currentUser().permission, QStringLiteral("admin"));
        QVERIFY(m_auth->currentUser().isSuperuser);
        QCOMPARE(m_server->journal().size(), 2); // login and users/me, no report
        const QByteArray log = Tillora::Test::logText();
        QVERIFY(log.contains("Login: No session data in response - user might be admin"));
        QVERIFY(log.contains("reportMachineInfo: skip"));
    }

    void failedMachineReportDoesNotStopTheLogin()
    {
        // The report is a side task of the login. Status 500 for it leaves a line in the log, and
        // the user is logged in all the same.
        m_server->script(QStringLiteral("POST"), QStringLiteral("/api/v1/machines/1/report-info"),
                         ScriptedReply{500, "{}"});
        QSignalSpy authenticated(m_auth, &AuthManager::authenticated);
        m_auth->login(QStringLiteral("kasir1"), QStringLiteral("kasir1-demo"));
        QCOMPARE(authenticated.count(), 1);
        QVERIFY(m_auth->isAuthenticated());
        QVERIFY(Tillora::Test::logText().contains("reportMachineInfo: failed (machine 1, status 500)"));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        // Empty means that the server answers by itself; otherwise the next two columns give the
        // status and body it sends for this path.
        QTest::addColumn<QString>("scriptPath");
        QTest::addColumn<int>("scriptStatus");
        QTest::addColumn<QByteArray>("scriptBody");
        // "right" is replaced by the code that is valid at the fixed time; other text is sent as a
        // wrong code.
        QTest::addColumn<QString>("verifyCode"); // empty: no two-factor step
        QTest::addColumn<bool>("revokeTempToken");
        QTest::addColumn<bool>("emptyTempToken");
        QTest::addColumn<QString>("expected");

        // The flags of an ordinary reply that asks for no second factor. Each reply built on it
        // has one thing wrong, so a refusal can be traced to that.
        const QJsonObject okFlags{{"token_type", "bearer"},
                                  {"requires_2fa_setup", false},
                                  {"requires_2fa_verification", false}};
        // The token is good and the session is an object, so only the machine id of 0 can cause
        // the refusal.
        QJsonObject machineZero = okFlags;
        machineZero.insert("access_token", "tok-machine-zero");
        machineZero.insert("session", QJsonObject{{"id", 5}, {"machine_id", 0}, {"user_id", 3}});
        QJsonObject textSession = okFlags;
        textSession.insert("access_token", "tok-text-session");
        textSession.insert("session", "Kasir 1");
        // The reverse case: a complete session with machine 1, but an empty token.
        QJsonObject emptyToken = okFlags;
        emptyToken.insert("access_token", "");
        emptyToken.insert("session", QJsonObject{{"id", 101}, {"machine_id", 1}, {"user_id", 1}});
        // The temporary token travels in access_token, so asking for a code without that field
        // leaves nothing to verify with.
        QJsonObject twoFactorNoToken{{"requires_2fa_verification", true}};

        QTest::newRow("session with machine id 0")
            << "kasir1" << "kasir1-demo" << LoginPath << 200 << json(machineZero) << "" << false << false << NoMachine;
        QTest::newRow("session that is not an object")
            << "kasir1" << "kasir1-demo" << LoginPath << 200 << json(textSession) << "" << false << false << NoMachine;
        QTest::newRow("wrong password") << "kasir1" << "kasir1-wrong" << "" << 0 << QByteArray() << "" << false << false
                                        << "Incorrect username or password";
        // The same text as for a wrong password, so the message doesn't reveal whether the account
        // exists.
        QTest::newRow("unknown user") << "nobody" << "kasir1-demo" << "" << 0 << QByteArray() << "" << false << false
                                      << "Incorrect username or password";
        QTest::newRow("empty access token")
            << "kasir1" << "kasir1-demo" << LoginPath << 200 << json(emptyToken) << "" << false << false << InvalidReply;
        QTest::newRow("two-factor asked without a token") << "kasir1" << "kasir1-demo" << LoginPath << 200
                                                          << json(twoFactorNoToken) << "" << false << false
                                                          << InvalidReply;
        QTest::newRow("2fa: wrong code") << "kasir3" << "kasir3-demo" << "" << 0 << QByteArray() << "000000" << false
                                         << false << "Invalid two-factor code";
        QTest::newRow("2fa: temporary token revoked (401)") << "kasir3" << "kasir3-demo" << "" << 0 << QByteArray()
                                                            << "right" << true << false << Expired;
        // In this step status 401 outweighs the server's own text: "Code rejected" isn't shown.
        QTest::newRow("2fa: 401 with a text of its own")
            << "kasir3" << "kasir3-demo" << VerifyPath << 401 << QByteArray(R"({"detail":"Code rejected"})") << "right"
            << false << false << Expired;
        // Here the status is only 400 and the text decides. The capitals show that the comparison
        // ignores case.
        QTest::newRow("2fa: 400 detail 'Token EXPIRED'")
            << "kasir3" << "kasir3-demo" << VerifyPath << 400 << QByteArray(R"({"detail":"Token EXPIRED"})") << "right"
            << false << false << Expired;
        // Status 200 alone isn't enough; the reply must bring the final token.
        QTest::newRow("2fa: reply without access token")
            << "kasir3" << "kasir3-demo" << VerifyPath << 200 << QByteArray(R"({"token_type":"bearer"})") << "right"
            << false << false << InvalidReply;
        QTest::newRow("2fa: empty temporary token, no request") << "kasir3" << "kasir3-demo" << "" << 0 << QByteArray()
                                                                << "right" << false << true << InvalidSession;
    }

    void refusals()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QString, scriptPath);
        QFETCH(int, scriptStatus);
        QFETCH(QByteArray, scriptBody);
        QFETCH(QString, verifyCode);
        QFETCH(bool, revokeTempToken);
        QFETCH(bool, emptyTempToken);
        QFETCH(QString, expected);

        if (!scriptPath.isEmpty())
            m_server->script(QStringLiteral("POST"), scriptPath, ScriptedReply{scriptStatus, scriptBody});
        QSignalSpy authenticated(m_auth, &AuthManager::authenticated);
        QSignalSpy failed(m_auth, &AuthManager::authenticationFailed);
        QSignalSpy verification(m_auth, &AuthManager::requires2FAVerification);

        m_auth->login(username, password);
        // The password step must succeed before the code is tried, so a failure counted at the end
        // can only come from the second step.
        if (!verifyCode.isEmpty()) {
            QCOMPARE(failed.count(), 0);
            QCOMPARE(verification.count(), 1);
            const QString tempToken = verification.first().first().toString();
            QVERIFY(!tempToken.isEmpty());
            if (revokeTempToken)
                m_server->revokeToken(tempToken);
            // A fixed wrong code could happen to be the valid one. If "000000" equals the computed
            // code, "111111" is sent instead, so the row stays a wrong-code case.
            const QString code = verifyCode == QLatin1String("right") ? codeFor(storedSecret(username))
                : (verifyCode == codeFor(storedSecret(username)) ? QStringLiteral("111111") : verifyCode);
            m_auth->verify2FA(code, emptyTempToken ? QString() : tempToken);
        }

        QCOMPARE(authenticated.count(), 0);
        // Exactly one failure: a refusal that is signalled twice would show as 2 here.
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), expected);
        QVERIFY(!m_auth->isAuthenticated());
        QVERIFY(!SessionManager::instance()->hasActiveSession());
        // A refused login must stop at once, without asking for the user and without a machine
        // report. Machines 1 and 2 are those of kasir1 and kasir3, the accounts with a machine in
        // these rows.
        QCOMPARE(requestCount(QStringLiteral("GET"), MePath), 0);
        QCOMPARE(requestCount(QStringLiteral("POST"), QStringLiteral("/api/v1/machines/1/report-info"))
                     + requestCount(QStringLiteral("POST"), QStringLiteral("/api/v1/machines/2/report-info")),
                 0);
        // The password step did send a request, so only the verification path can be expected to
        // be empty.
        if (emptyTempToken)
            QCOMPARE(requestCount(QStringLiteral("POST"), VerifyPath), 0);
    }

    void twoFactorSetupEndToEnd()
    {
        QSignalSpy setupAsked(m_auth, &AuthManager::requires2FASetup);
        QSignalSpy qrCode(m_auth, &AuthManager::twoFactorSetupQRCode);
        QSignalSpy authenticated(m_auth, &AuthManager::authenticated);
        QSignalSpy failed(m_auth, &AuthManager::authenticationFailed);
        // The manager owns its service as a child object. Listening to the service directly shows
        // what it hands over before the manager passes it on.
        auto *service = m_auth->findChild<AuthService *>();
        QVERIFY(service);
        QSignalSpy setupData(service, &AuthService::twoFactorSetupSuccess);

        m_auth->login(QStringLiteral("kasir2"), QStringLiteral("kasir2-demo"));
        QCOMPARE(setupAsked.count(), 1);
        QCOMPARE(authenticated.count(), 0);
        QVERIFY(!m_auth->isAuthenticated());
        const QString tempToken = setupAsked.first().first().toString();
        QVERIFY(!tempToken.isEmpty());

        m_auth->setup2FA(tempToken);
        QCOMPARE(setupData.count(), 1);
        // The number of signal arguments is checked, so adding the secret as a second one would
        // fail.
        QCOMPARE(setupData.first().size(), 1); // the image only, never the secret
        const QString qr = setupData.first().at(0).toString();
        // The secret the middleware handed out (the test's authenticator app).
        const QString secret = storedSecret(QStringLiteral("kasir2"));
        // 32 base32 characters of 5 bits each are 160 bits, the 20 bytes compared in the next
        // line.
        QCOMPARE(secret.size(), 32);
        QCOMPARE(Totp::base32Decode(secret).size(), 20);
        QVERIFY(qr.startsWith(QStringLiteral("data:image/png;base64,")));
        // The prefix "data:image/png;base64," is 22 characters long. What follows is decoded, and
        // its first bytes must be the PNG signature.
        QVERIFY(QByteArray::fromBase64(qr.mid(22).toLatin1()).startsWith("\x89PNG"));
        // The screen gets the image only.
        QCOMPARE(qrCode.count(), 1);
        QCOMPARE(qrCode.first().first().toString(), qr);

        // A wrong first code is refused and reaches the screen; the step stays open.
        const QString code = codeFor(secret);
        // The right code is computed beforehand so that the wrong one is sure to differ. It
        // remains valid for the second try because the clock stands still.
        m_auth->verifyAndEnable2FA(code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000"),
                                   tempToken);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("Invalid two-factor code"));
        QCOMPARE(authenticated.count(), 0);

        m_auth->verifyAndEnable2FA(code, tempToken);
        // Still the one failure from the wrong code; the spy keeps counting over both tries.
        QCOMPARE(failed.count(), 1);
        QCOMPARE(authenticated.count(), 1);
        // The password step's token is the login token from now on.
        QCOMPARE(ConfigManager::instance()->getAccessToken(), tempToken);
        // The same token has changed its standing on the server: its scope is empty now that the
        // second factor is active.
        QVERIFY(m_server->tokenScope(tempToken).isEmpty());
        QCOMPARE(m_auth->currentUser().username, QStringLiteral("kasir2"));
        QVERIFY(m_auth->currentUser().twoFactorEnabled);

        const QByteArray log = Tillora::Test::logText();
        QVERIFY(!log.contains(secret.toLatin1()));
        QVERIFY(!log.contains(tempToken.toLatin1()));
        QVERIFY(!Tillora::Test::settingsFileText().contains(secret.toLatin1()));

        // From now on the account asks for a code at every login.
        QSignalSpy verification(m_auth, &AuthManager::requires2FAVerification);
        // The new spy was made after the first login, so the count of 1 below belongs to this
        // second login alone. The account now goes to the code step instead of setup.
        m_auth->logout();
        m_auth->login(QStringLiteral("kasir2"), QStringLiteral("kasir2-demo"));
        QCOMPARE(verification.count(), 1);
    }

    void twoFactorSetupRefusals_data()
    {
        // Decides which call is tested and how far the test goes first: "activation" needs a
        // completed setup, "setup" only the password step.
        QTest::addColumn<QString>("step"); // "setup" or "activation"
        QTest::addColumn<QString>("scriptPath");
        QTest::addColumn<int>("scriptStatus");
        QTest::addColumn<QByteArray>("scriptBody");
        QTest::addColumn<bool>("revokeTempToken");
        QTest::addColumn<bool>("emptyTempToken");
        QTest::addColumn<QString>("expected");

        const QString setupPath = QStringLiteral("/api/v1/two-factor/setup");
        const QString activationPath = QStringLiteral("/api/v1/two-factor/verify-setup");
        QTest::newRow("setup with a revoked token (401)")
            << "setup" << "" << 0 << QByteArray() << true << false << Expired;
        // Neither the status nor the text speaks of an expired token, so the server's own words
        // are passed on.
        QTest::newRow("setup refused with a text of its own")
            << "setup" << setupPath << 503 << QByteArray(R"({"detail":"Setup unavailable"})") << false << false
            << "Setup unavailable";
        QTest::newRow("setup without token, no request")
            << "setup" << "" << 0 << QByteArray() << false << true << InvalidSession;
        QTest::newRow("activation with a revoked token (401)")
            << "activation" << "" << 0 << QByteArray() << true << false << Expired;
        // The second wording that counts as an expired token, again with status 400.
        QTest::newRow("activation 400 'could not validate credentials'")
            << "activation" << activationPath << 400 << QByteArray(R"({"detail":"could not validate credentials"})")
            << false << false << Expired;
        QTest::newRow("activation without token, no request")
            << "activation" << "" << 0 << QByteArray() << false << true << InvalidSession;
    }
    void twoFactorSetupRefusals()
    {
        QFETCH(QString, step);
        QFETCH(QString, scriptPath);
        QFETCH(int, scriptStatus);
        QFETCH(QByteArray, scriptBody);
        QFETCH(bool, revokeTempToken);
        QFETCH(bool, emptyTempToken);
        QFETCH(QString, expected);

        QSignalSpy setupAsked(m_auth, &AuthManager::requires2FASetup);
        QSignalSpy authenticated(m_auth, &AuthManager::authenticated);
        QSignalSpy failed(m_auth, &AuthManager::authenticationFailed);
        m_auth->login(QStringLiteral("kasir2"), QStringLiteral("kasir2-demo"));
        QCOMPARE(setupAsked.count(), 1);
        const QString tempToken = setupAsked.first().first().toString();
        // Activation needs a secret on the server, and this call creates it. It has to run before
        // the scripted reply and the revocation below, which are meant for the step under test.
        if (step == QLatin1String("activation"))
            m_auth->setup2FA(tempToken);
        QCOMPARE(failed.count(), 0);
        // Setup is a GET request and activation a POST; with the wrong method the scripted reply
        // would not belong to the request being tested.
        if (!scriptPath.isEmpty())
            m_server->script(step == QLatin1String("setup") ? QStringLiteral("GET") : QStringLiteral("POST"), scriptPath,
                             ScriptedReply{scriptStatus, scriptBody});
        if (revokeTempToken)
            m_server->revokeToken(tempToken);
        // From here on the journal shows only the requests of the step under test, without those
        // of the password step and the preparation.
        m_server->clearJournal();

        const QString token = emptyTempToken ? QString() : tempToken;
        if (step == QLatin1String("setup"))
            m_auth->setup2FA(token);
        else
            m_auth->verifyAndEnable2FA(codeFor(storedSecret(QStringLiteral("kasir2"))), token);

        // A refused setup reaches the screen as an authentication failure.
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), expected);
        QCOMPARE(authenticated.count(), 0);
        QVERIFY(!m_auth->isAuthenticated());
        // Covers both cases in one comparison: with an empty token the journal must be empty,
        // otherwise it must hold a request.
        QCOMPARE(m_server->journal().isEmpty(), emptyTempToken);
    }

    void twoFactorVerificationEndToEnd()
    {
        QSignalSpy verification(m_auth, &AuthManager::requires2FAVerification);
        QSignalSpy authenticated(m_auth, &AuthManager::authenticated);
        QSignalSpy failed(m_auth, &AuthManager::authenticationFailed);

        m_auth->login(QStringLiteral("kasir3"), QStringLiteral("kasir3-demo"));
        QCOMPARE(verification.count(), 1);
        const QString tempToken = verification.first().first().toString();
        // The reply's session waits for the second factor.
        QVERIFY(!SessionManager::instance()->hasActiveSession());
        // Only the password request so far: the machine report and the request for the user also
        // wait for the code.
        QCOMPARE(m_server->journal().size(), 1);

        m_auth->verify2FA(codeFor(storedSecret(QStringLiteral("kasir3"))), tempToken);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(authenticated.count(), 1);
        const QString token = ConfigManager::instance()->getAccessToken();
        QVERIFY(!token.isEmpty());
        // Unlike in the setup flow, where the temporary token becomes the login token,
        // verification returns a new one.
        QVERIFY(token != tempToken);
        QVERIFY(!m_server->userForToken(tempToken)); // spent
        // The session came with the password reply and is taken over only now, with kasir3's
        // machine 2.
        QCOMPARE(SessionManager::instance()->currentSession().id, 102);
        QCOMPARE(SessionManager::instance()->currentSession().machineId, 2);
        const auto reports = m_server->requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/machines/2/report-info"));
        QCOMPARE(reports.size(), 1);
        // Sent with the new token, so the report follows the exchange of tokens.
        QCOMPARE(reports.first().header("Authorization"), QByteArray("Bearer ") + token.toLatin1());
        QCOMPARE(m_auth->currentUser().username, QStringLiteral("kasir3"));
    }

    void abandonedTwoFactorLeavesNoSession()
    {
        QSignalSpy verification(m_auth, &AuthManager::requires2FAVerification);
        m_auth->login(QStringLiteral("kasir3"), QStringLiteral("kasir3-demo"));
        QCOMPARE(verification.count(), 1);
        QVERIFY(!SessionManager::instance()->hasActiveSession());

        // Another cashier logs in instead: their own session, not the abandoned one.
        QSignalSpy authenticated(m_auth, &AuthManager::authenticated);
        m_auth->login(QStringLiteral("kasir1"), QStringLiteral("kasir1-demo"));
        QCOMPARE(authenticated.count(), 1);
        // 101 is the session of kasir1. A held-back session that wasn't dropped would show up here
        // as 102, that of kasir3.
        QCOMPARE(SessionManager::instance()->currentSession().id, 101);
    }

    void currentUserRefusal_data()
    {
        QTest::addColumn<int>("status");
        // Status 401 and 403 mean that the server rejects this user, so the login is undone. For
        // 500 and 404 the login stands without the user's details.
        QTest::addColumn<bool>("loginHolds");
        QTest::newRow("401 fails the login") << 401 << false;
        QTest::newRow("403 fails the login") << 403 << false;
        QTest::newRow("500 stays lenient") << 500 << true;
        QTest::newRow("404 stays lenient") << 404 << true;
    }
    void currentUserRefusal()
    {
        QFETCH(int, status);
        QFETCH(bool, loginHolds);
        m_server->script(QStringLiteral("GET"), MePath, ScriptedReply{status, R"({"detail":"No user for you"})"});
        QSignalSpy authenticated(m_auth, &AuthManager::authenticated);
        QSignalSpy failed(m_auth, &AuthManager::authenticationFailed);

        m_auth->login(QStringLiteral("kasir1"), QStringLiteral("kasir1-demo"));
        QCOMPARE(authenticated.count(), loginHolds ? 1 : 0);
        QCOMPARE(failed.count(), loginHolds ? 0 : 1);
        QCOMPARE(m_auth->isAuthenticated(), loginHolds);
        // The session had already been taken over when the user was requested, so a refusal has to
        // clear it again.
        QCOMPARE(SessionManager::instance()->hasActiveSession(), loginHolds);
        // Holds in all four rows: a login that is kept also has no user data, and the id stays 0.
        QCOMPARE(m_auth->currentUser().id, 0);
        if (!loginHolds) {
            // Here the server's text is shown even for 401, unlike in the two-factor steps, which
            // replace it with their own.
            QCOMPARE(failed.first().first().toString(), QStringLiteral("No user for you"));
            QVERIFY(ConfigManager::instance()->getAccessToken().isEmpty());
        }
        if (status == 403) // the token is given back to the server
            QCOMPARE(requestCount(QStringLiteral("POST"), QStringLiteral("/api/v1/login/logout")), 1);
    }

    void logoutRevokesAndForgets()
    {
        QSignalSpy loggedOut(m_auth, &AuthManager::loggedOut);
        m_auth->logout(); // nothing held: nothing sent
        // The signal is emitted even when nobody was logged in, so a listener can rely on it after
        // each call.
        QCOMPARE(loggedOut.count(), 1);
        QCOMPARE(requestCount(QStringLiteral("POST"), QStringLiteral("/api/v1/login/logout")), 0);

        m_auth->login(QStringLiteral("kasir1"), QStringLiteral("kasir1-demo"));
        // Copied before logout(), so the server can be asked about the token afterwards.
        const QString token = ConfigManager::instance()->getAccessToken();
        QVERIFY(m_server->userForToken(token));
        m_auth->logout();
        // The spy has also counted the empty logout at the start.
        QCOMPARE(loggedOut.count(), 2);
        QVERIFY(!m_server->userForToken(token));
        QVERIFY(!m_auth->isAuthenticated());
        QCOMPARE(m_auth->currentUser().id, 0);
        QVERIFY(m_auth->currentUser().username.isEmpty());
    }

    void emptyTemporaryTokenNeverReachesTheServer_data()
    {
        QTest::addColumn<bool>("setup");
        QTest::newRow("verify2FA") << false;
        QTest::newRow("verifyAndEnable2FA") << true;
    }
    void emptyTemporaryTokenNeverReachesTheServer()
    {
        // No login comes first, so the journal is empty from the start and one stray request would
        // be seen. The code itself doesn't matter, because the missing token is noticed before it
        // is used.
        QFETCH(bool, setup);
        QSignalSpy failed(m_auth, &AuthManager::authenticationFailed);
        if (setup)
            m_auth->verifyAndEnable2FA(QStringLiteral("123456"), QString());
        else
            m_auth->verify2FA(QStringLiteral("123456"), QString());
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), InvalidSession);
        QVERIFY(m_server->journal().isEmpty());
    }

    void singletonLifecycle()
    {
        // Separate from the manager that init() made. The pointer is no longer valid after
        // destroy(), so nothing below uses it.
        AuthManager *a = AuthManager::instance();
        QCOMPARE(AuthManager::instance(), a);
        QVERIFY(!a->isAuthenticated());
        AuthManager::destroy();
        AuthManager::destroy(); // harmless without an instance
    }
};

QTEST_GUILESS_MAIN(TestAuthManager)
#include "tst_authmanager.moc"
