/*
 * Sends real HTTP requests to a development server and checks its answers to two-factor setup,
 * login verification, machine reports and the fingerprint list. A test typically takes a token of
 * a chosen scope from tokenOf(), computes the current code with codeFor(), sends both through the
 * client and then looks into the server's store. Server and codeFor() read the same m_now, so a
 * test moves time by changing that one field. Server and client are built anew for each test and
 * data row.
 */
#include "devmiddleware/devmiddleware.h"
#include "devmiddleware/totp.h"
#include "models/apiresponse.h"
#include "network/httpclient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <memory>

using Tillora::DevMiddleware::Server;
using Tillora::Models::ApiResponse;
using Tillora::Network::Http::HttpClient;
namespace Totp = Tillora::DevMiddleware::Totp;

// The stand-in's account routes as a client meets them: scoped tokens for the
// two-factor steps, one use per code, manager roles, the machine report.
class TestAccountRoutes : public QObject
{
    Q_OBJECT

private:
    // Created in init() and destroyed in cleanup(), so neither pointer may be used outside a
    // running test.
    std::unique_ptr<Server> m_server;
    std::unique_ptr<HttpClient> m_http;
    // The time for both sides. It has to be moved before codeFor() is called if the code is meant
    // for the new moment.
    QDateTime m_now;

    // Expects a path without a leading slash: "users/me" becomes "/api/v1/users/me" on the
    // server's address.
    QString url(const QString &path) const { return m_server->url() + QStringLiteral("/api/v1/") + path; }
    // An empty token leaves the Authorization header out altogether, which is how the "without
    // token" rows are sent.
    static QStringList bearer(const QString &token, bool json = false)
    {
        QStringList h;
        if (json)
            h << QStringLiteral("Content-Type: application/json");
        if (!token.isEmpty())
            h << QStringLiteral("Authorization: Bearer %1").arg(token);
        return h;
    }
    // Issues tokens directly on the server, without a login, for user ids 1 to 3. A kind it does
    // not know, such as the empty string, gives an empty token.
    QString tokenOf(const QString &kind)
    {
        // A token issued without a scope is a full login; the two-factor steps get tokens limited
        // to one purpose.
        if (kind == QLatin1String("full"))
            return m_server->issueToken(1);
        if (kind == QLatin1String("full kasir3"))
            return m_server->issueToken(3);
        if (kind == QLatin1String("setup"))
            return m_server->issueToken(2, QStringLiteral("2fa_setup"));
        if (kind == QLatin1String("verify"))
            return m_server->issueToken(3, QStringLiteral("2fa_verify"));
        // Scope and user are the same as for "verify", so a refusal can only come from the
        // revocation.
        if (kind == QLatin1String("revoked")) {
            const QString t = m_server->issueToken(3, QStringLiteral("2fa_verify"));
            m_server->revokeToken(t);
            return t;
        }
        if (kind == QLatin1String("expired")) {
            const QString t = m_server->issueToken(3, QStringLiteral("2fa_verify"));
            // The token is issued first and the clock moved afterwards, by 9 * 3600 = 32400
            // seconds. The other way round it would be a new token at the later time. The change
            // to m_now lasts for the rest of the test.
            m_now = m_now.addSecs(9 * 3600);
            return t;
        }
        return QString();
    }
    QString secretOf(const QString &username) const
    {
        // The result is dereferenced unchecked, so the user name must exist in the store.
        return m_server->findUserByName(username)->value(QStringLiteral("two_factor_secret")).toString();
    }
    QString codeFor(const QString &username) const
    {
        // The code depends on the stored secret and on m_now, so it is right only for the time
        // step in which it is computed.
        return Totp::code(Totp::base32Decode(secretOf(username)), m_now.toSecsSinceEpoch());
    }
    static QByteArray codeBody(const QString &code)
    {
        return QJsonDocument(QJsonObject{{QStringLiteral("code"), code}}).toJson();
    }

private slots:
    void init()
    {
        m_server = std::make_unique<Server>();
        // Port 0 lets the system choose a free port; url() asks the server for the resulting
        // address.
        QVERIFY(m_server->listen(0));
        // The start time is a multiple of 30, so every test begins exactly at the start of a
        // 30-second code step.
        m_now = QDateTime::fromSecsSinceEpoch(1797897600, Qt::UTC);
        // The lambda captures this and reads m_now at each call, so later changes reach the server
        // without setting the clock again.
        m_server->setClock([this]() { return m_now; });
        m_http = std::make_unique<HttpClient>();
    }

    void cleanup()
    {
        // The client goes first, while the server it talks to still exists.
        m_http.reset();
        m_server.reset();
    }

    // The expected statuses follow a pattern: 401 for a missing, revoked or expired token or a
    // missing API key, 403 for a valid token of the wrong scope, 404 for an unknown machine, 422
    // for a body lacking a field, and 400 for a wrong code or a setup already done.
    void refusals_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");

        // Only the "wrong code" row depends on this not being kasir2's current code. In the 401
        // and 403 rows the token is refused whatever the code.
        const QByteArray anyCode = codeBody(QStringLiteral("123456"));
        // A complete report, so the rows using it fail for their token or machine and not for
        // their content.
        const QByteArray report = R"({"app_version":"1.0","settings":{"backend/port":8000}})";
        QTest::newRow("setup without token") << "GET" << "two-factor/setup" << "" << QByteArray() << 401;
        QTest::newRow("setup with a verification token") << "GET" << "two-factor/setup" << "verify" << QByteArray() << 403;
        QTest::newRow("setup when already enabled") << "GET" << "two-factor/setup" << "full kasir3" << QByteArray() << 400;
        QTest::newRow("verify-setup without code") << "POST" << "two-factor/verify-setup" << "setup" << QByteArray("{}")
                                                   << 422;
        QTest::newRow("verify-setup with a wrong code") << "POST" << "two-factor/verify-setup" << "setup" << anyCode << 400;
        QTest::newRow("verify-2fa with a setup token") << "POST" << "login/verify-2fa" << "setup" << anyCode << 403;
        QTest::newRow("verify-2fa with a full token") << "POST" << "login/verify-2fa" << "full" << anyCode << 403;
        QTest::newRow("verify-2fa with a revoked token") << "POST" << "login/verify-2fa" << "revoked" << anyCode << 401;
        QTest::newRow("verify-2fa with an expired token") << "POST" << "login/verify-2fa" << "expired" << anyCode << 401;
        QTest::newRow("users/me with a verification token") << "GET" << "users/me" << "verify" << QByteArray() << 403;
        QTest::newRow("report without token") << "POST" << "machines/1/report-info" << "" << report << 401;
        QTest::newRow("report with a verification token") << "POST" << "machines/1/report-info" << "verify" << report
                                                          << 403;
        QTest::newRow("report for an unknown machine") << "POST" << "machines/99/report-info" << "full" << report << 404;
        QTest::newRow("report without settings") << "POST" << "machines/1/report-info" << "full"
                                                 << QByteArray(R"({"app_version":"1.0"})") << 422;
        // Even a full login does not open this list; it asks for an API key instead.
        QTest::newRow("fingerprints without API key") << "GET" << "fingerprints" << "full" << QByteArray() << 401;
    }
    void refusals()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, token);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // Must run before the request is built: for "expired" it also moves the clock the server
        // will read. GET rows ignore the body column.
        const QString bearerToken = tokenOf(token);
        const ApiResponse r = method == QLatin1String("GET") ? m_http->get(url(path), bearer(bearerToken))
                                                              : m_http->post(url(path), body, bearer(bearerToken, true));
        QVERIFY(!r.success);
        QCOMPARE(r.statusCode, status);
        QVERIFY(!r.message.isEmpty());
    }

    void setupHandsOutSecretAndQr()
    {
        const QString token = tokenOf(QStringLiteral("setup"));
        const ApiResponse r = m_http->get(url(QStringLiteral("two-factor/setup")), bearer(token));
        QVERIFY(r.success);
        const QString secret = r.data.value(QStringLiteral("secret")).toString();
        QCOMPARE(secret, secretOf(QStringLiteral("kasir2"))); // an unconfirmed secret stays the same
        QVERIFY(r.data.value(QStringLiteral("qr_code_image")).toString().startsWith(QStringLiteral("data:image/png;base64,")));
        QVERIFY(r.data.value(QStringLiteral("otpauth_uri")).toString().contains(QStringLiteral("secret=") + secret));

        // A user without a secret gets a fresh one, kept for the confirmation.
        QJsonArray users = m_server->store().value(QStringLiteral("users")).toArray();
        // The user is picked by position, so the next line checks the name; a reordered store then
        // fails here instead of changing somebody else.
        QJsonObject kasir2 = users.at(1).toObject();
        QCOMPARE(kasir2.value(QStringLiteral("username")).toString(), QStringLiteral("kasir2"));
        kasir2.remove(QStringLiteral("two_factor_secret"));
        // Qt's JSON values are copies, so the changed user goes back into the array and the array
        // back into the store. Leaving out either step would keep the old secret.
        users[1] = kasir2;
        m_server->store().insert(QStringLiteral("users"), users);
        const ApiResponse fresh = m_http->get(url(QStringLiteral("two-factor/setup")), bearer(token));
        const QString freshSecret = fresh.data.value(QStringLiteral("secret")).toString();
        // The secret is base32 text with 5 bits per character: 32 * 5 = 160 bits.
        QCOMPARE(freshSecret.size(), 32);
        QVERIFY(freshSecret != secret);
        // The route has to save the new secret, or the code the user enters next could not be
        // checked against it.
        QCOMPARE(secretOf(QStringLiteral("kasir2")), freshSecret);
    }

    // Confirming the setup does not hand out a new token: the same string is refused by users/me
    // before and accepted after, because the server lifts its limit.
    void setupConfirmationTurnsTheTokenIntoALogin()
    {
        const QString token = tokenOf(QStringLiteral("setup"));
        // The refusal beforehand shows that the later success comes from the confirmation.
        QCOMPARE(m_http->get(url(QStringLiteral("users/me")), bearer(token)).statusCode, 403);
        const ApiResponse r = m_http->post(url(QStringLiteral("two-factor/verify-setup")),
                                           codeBody(codeFor(QStringLiteral("kasir2"))), bearer(token, true));
        QVERIFY(r.success);
        QVERIFY(m_server->findUserByName(QStringLiteral("kasir2"))->value(QStringLiteral("two_factor_enabled")).toBool());
        const ApiResponse me = m_http->get(url(QStringLiteral("users/me")), bearer(token));
        QVERIFY(me.success);
        QCOMPARE(me.data.value(QStringLiteral("username")).toString(), QStringLiteral("kasir2"));
        // The user record in the store holds the secret, so the reply must leave it out.
        QVERIFY(!me.data.contains(QStringLiteral("two_factor_secret")));
    }

    // Unlike the setup confirmation, this step exchanges the temporary token for a different one
    // and ends the old one.
    void verificationSpendsTheTemporaryToken()
    {
        const QString temp = tokenOf(QStringLiteral("verify"));
        const ApiResponse r = m_http->post(url(QStringLiteral("login/verify-2fa")),
                                           codeBody(codeFor(QStringLiteral("kasir3"))), bearer(temp, true));
        QVERIFY(r.success);
        const QString full = r.data.value(QStringLiteral("access_token")).toString();
        QCOMPARE(full.size(), 64);
        QVERIFY(full != temp);
        // The temporary token no longer names a user, so it cannot be traded for a second login.
        QVERIFY(!m_server->userForToken(temp));
        // An empty scope marks a full login.
        QVERIFY(m_server->tokenScope(full).isEmpty());
        QVERIFY(m_http->get(url(QStringLiteral("users/me")), bearer(full)).success);
    }

    // The first use is 5 seconds into a step. Ten seconds on is second 15, still the same step and
    // the same code; thirty seconds on is second 35, the next step with a new code.
    void codeIsAcceptedOnce_data()
    {
        QTest::addColumn<qint64>("secondOffset"); // seconds after the first use
        QTest::addColumn<int>("secondStatus");
        QTest::newRow("same code again at once") << qint64(0) << 400;
        QTest::newRow("same code ten seconds on") << qint64(10) << 400;
        QTest::newRow("next step's code") << qint64(30) << 200;
    }
    void codeIsAcceptedOnce()
    {
        QFETCH(qint64, secondOffset);
        QFETCH(int, secondStatus);
        m_now = QDateTime::fromSecsSinceEpoch(1797897600 + 5, Qt::UTC);
        const QString code = codeFor(QStringLiteral("kasir3"));
        // Each attempt gets its own token, because a successful one spends it. With a shared token
        // the second attempt would fail for the token and say nothing about the code.
        QVERIFY(m_http->post(url(QStringLiteral("login/verify-2fa")), codeBody(code),
                             bearer(tokenOf(QStringLiteral("verify")), true))
                    .success);
        // The clock moves before the second code is computed, so codeFor() returns the old code
        // for 0 and 10 seconds and the following one for 30.
        m_now = m_now.addSecs(secondOffset);
        const ApiResponse again = m_http->post(url(QStringLiteral("login/verify-2fa")),
                                               codeBody(codeFor(QStringLiteral("kasir3"))),
                                               bearer(tokenOf(QStringLiteral("verify")), true));
        QCOMPARE(again.statusCode, secondStatus);
    }

    void machineReportIsKept()
    {
        const QByteArray report = R"({"app_version":"1.0.658-b2ce72f","settings":{"settings/printer_name":"P"}})";
        const ApiResponse r =
            m_http->post(url(QStringLiteral("machines/2/report-info")), report, bearer(tokenOf(QStringLiteral("full")), true));
        QVERIFY(r.success);
        // Reports are kept by machine id, as a string because JSON object keys are strings.
        const QJsonObject kept =
            m_server->store().value(QStringLiteral("machine_reports")).toObject().value(QStringLiteral("2")).toObject();
        QCOMPARE(kept.value(QStringLiteral("app_version")).toString(), QStringLiteral("1.0.658-b2ce72f"));
        // The id comes from the token, which tokenOf("full") issues for user 1; the report itself
        // names no user.
        QCOMPARE(kept.value(QStringLiteral("reported_by")).toInt(), 1);
        QCOMPARE(m_server->requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/machines/2/report-info")).size(), 1);
    }

    void demoApiKeyOpensTheFingerprintList()
    {
        // The demo store documents its key in DEMO_LOGINS.txt; only its digest is stored.
        const QByteArray storeText = QJsonDocument(m_server->store()).toJson();
        // The whole store is searched as text, so the plain key would be found in whichever field
        // it stood.
        QVERIFY(!storeText.contains("tillora-demo-api-key"));
        // No bearer token is sent: the key alone is enough for this route.
        const ApiResponse r = m_http->get(url(QStringLiteral("fingerprints")),
                                          {QStringLiteral("X-API-Key: tillora-demo-api-key")});
        QVERIFY(r.success);
        QCOMPARE(r.statusCode, 200);
    }
};

// Runs with a QCoreApplication, since nothing here needs a window.
QTEST_GUILESS_MAIN(TestAccountRoutes)
#include "tst_accountroutes.moc"
