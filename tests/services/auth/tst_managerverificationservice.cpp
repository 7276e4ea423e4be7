/*
 * Runs ManagerVerificationService end to end: an HttpClient carries an ApiClient, which posts to a
 * Server listening in the same process, and signal spies record the outcome. The whole chain is
 * rebuilt around each test, so scripted replies and recorded requests start empty. The checks read
 * the spies and the server's request list right after verifyManager returns, without spinning an
 * event loop, so they depend on the call having emitted its result by then.
 */
#include "devmiddleware/devmiddleware.h"
#include "network/apiclient.h"
#include "network/httpclient.h"
#include "services/auth/managerverificationservice.h"
#include "support/testenvironment.h"

#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>
#include <memory>

using Tillora::DevMiddleware::ScriptedReply;
using Tillora::DevMiddleware::Server;
using Tillora::Network::Api::ApiClient;
using Tillora::Network::Http::HttpClient;
using Tillora::Services::Auth::ManagerVerificationService;

// Manager approval against the development middleware: only supervisors and
// admins are confirmed, and the texts shown are the service's own.
class TestManagerVerificationService : public QObject
{
    Q_OBJECT

private:
    // Declared in dependency order, because the ApiClient is built from the raw pointer of m_http.
    // Implicit destruction runs in reverse, so it matches the order used in cleanup.
    std::unique_ptr<Server> m_server;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<ApiClient> m_api;
    const QString VerifyPath = QStringLiteral("/api/v1/auth/verify-manager");

private slots:
    void initTestCase()
    {
        Tillora::Test::useApplicationIdentity();
    }

    void init()
    {
        // Qt Test runs init before each data row as well as before each plain test, which is why
        // the exact request counts in verify can be compared with 0 or 1.
        m_server = std::make_unique<Server>();
        QVERIFY(Tillora::Test::startMiddleware(*m_server));
        m_http = std::make_unique<HttpClient>();
        m_api = std::make_unique<ApiClient>(m_http.get());
    }

    void cleanup()
    {
        // Users go before what they use: the ApiClient first, then the HttpClient it points to,
        // then the server. Resetting an empty pointer does nothing.
        m_api.reset();
        m_http.reset();
        m_server.reset();
    }

    void verify_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("scriptStatus"); // 0: the real route answers
        QTest::addColumn<QByteArray>("scriptBody");
        QTest::addColumn<bool>("verified");
        QTest::addColumn<QString>("error");
        // Posts that reached VerifyPath. A 0 shows that the input was turned down before the
        // network was touched.
        QTest::addColumn<int>("requests");

        QTest::newRow("supervisor verified") << "spv1" << "spv1-demo" << 0 << QByteArray() << true << "" << 1;
        QTest::newRow("admin verified") << "admin" << "admin-demo" << 0 << QByteArray() << true << "" << 1;
        // The login itself is correct, so one request goes out; the refusal comes from the
        // account's role, not from the password.
        QTest::newRow("cashier refused") << "kasir1" << "kasir1-demo" << 0 << QByteArray() << false
                                         << "Manager verification not confirmed" << 1;
        QTest::newRow("wrong password gives the server's text")
            << "spv1" << "not-it" << 0 << QByteArray() << false << "Incorrect username or password" << 1;
        QTest::newRow("empty password, no request")
            << "spv1" << "" << 0 << QByteArray() << false << "Username and password are required" << 0;
        QTest::newRow("empty username, no request")
            << "" << "spv1-demo" << 0 << QByteArray() << false << "Username and password are required" << 0;
        // Status 200 alone confirms nothing: the body must also carry a true 'verified'.
        QTest::newRow("reply without 'verified' is a refusal")
            << "spv1" << "spv1-demo" << 200 << QByteArray(R"({"message":"ok"})") << false
            << "Manager verification not confirmed" << 1;
        // The reply's "Locked" is dropped for the service's fixed text, unlike the wrong-password
        // row, where the server's text comes through.
        QTest::newRow("'verified' false with a text of its own")
            << "spv1" << "spv1-demo" << 200 << QByteArray(R"({"verified":false,"message":"Locked"})") << false
            << "Manager verification not confirmed" << 1;
    }

    void verify()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(int, scriptStatus);
        QFETCH(QByteArray, scriptBody);
        QFETCH(bool, verified);
        QFETCH(QString, error);
        QFETCH(int, requests);

        if (scriptStatus)
            m_server->script(QStringLiteral("POST"), VerifyPath, ScriptedReply{scriptStatus, scriptBody});
        ManagerVerificationService service(m_api.get());
        QSignalSpy success(&service, &ManagerVerificationService::verificationSuccess);
        QSignalSpy failure(&service, &ManagerVerificationService::verificationFailed);

        service.verifyManager(username, password, QStringLiteral("Clear cart"));

        QCOMPARE(int(m_server->requestsTo(QStringLiteral("POST"), VerifyPath).size()), requests);
        // Exactly one of the two signals fires per call, so the counts mirror each other.
        QCOMPARE(success.count(), verified ? 1 : 0);
        QCOMPARE(failure.count(), verified ? 0 : 1);
        if (verified) {
            // For these accounts the first two arguments both equal the username that was sent;
            // the third hands back the action text unchanged.
            QCOMPARE(success.first().at(0).toString(), username);
            QCOMPARE(success.first().at(1).toString(), username);
            QCOMPARE(success.first().at(2).toString(), QStringLiteral("Clear cart"));
        } else {
            QCOMPARE(failure.first().at(0).toString(), error);
            QCOMPARE(failure.first().at(1).toString(), QStringLiteral("Clear cart"));
        }
        // The guard is needed because every text contains the empty string, so the negated check
        // would fail on the empty-password row.
        if (!password.isEmpty())
            QVERIFY(!Tillora::Test::logText().contains(password.toUtf8()));
    }

    void cashierTokenPlaysNoPart()
    {
        // The check is the manager's own form post: no bearer goes with it.
        ManagerVerificationService service(m_api.get());
        service.verifyManager(QStringLiteral("spv1"), QStringLiteral("spv1-demo"), QStringLiteral("Void item"));
        const auto sent = m_server->requestsTo(QStringLiteral("POST"), VerifyPath);
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent.first().header("Authorization").isEmpty());
        // Compared by prefix, so a charset parameter after the media type is accepted.
        QVERIFY(sent.first().header("Content-Type").startsWith("application/x-www-form-urlencoded"));
    }

    void indonesianTexts_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("shown");
        // The empty password stops at the input check, while the second row uses the cashier's
        // correct password to reach the role refusal. Together they cover both texts the service
        // words itself.
        QTest::newRow("missing credentials are translated") << "" << "Nama pengguna dan kata sandi wajib diisi";
        QTest::newRow("not confirmed is translated") << "kasir1-demo" << "Verifikasi manager tidak dikonfirmasi";
    }
    void indonesianTexts()
    {
        QFETCH(QString, password);
        QFETCH(QString, shown);
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/i18n/Tillora_id_ID.qm")));
        QCoreApplication::installTranslator(&translator);
        ManagerVerificationService service(m_api.get());
        QSignalSpy failure(&service, &ManagerVerificationService::verificationFailed);
        service.verifyManager(QStringLiteral("kasir1"), password, QStringLiteral("Void item"));
        // Removed before the comparisons, since a failing QCOMPARE returns at once. The spy
        // already holds the translated text, so removal does not affect it.
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(failure.count(), 1);
        QCOMPARE(failure.first().first().toString(), shown);
    }

    void withoutApiClient()
    {
        // The credentials are ones that verify elsewhere, which leaves the null client as the sole
        // reason for failure. The action text is still reported back.
        ManagerVerificationService service(nullptr);
        QSignalSpy failure(&service, &ManagerVerificationService::verificationFailed);
        service.verifyManager(QStringLiteral("spv1"), QStringLiteral("spv1-demo"), QStringLiteral("Quit"));
        QCOMPARE(failure.count(), 1);
        QCOMPARE(failure.first().at(0).toString(), QStringLiteral("Service not available"));
        QCOMPARE(failure.first().at(1).toString(), QStringLiteral("Quit"));
    }
};

// Creates a QCoreApplication without a GUI, which is enough for translators, signals and sockets.
QTEST_GUILESS_MAIN(TestManagerVerificationService)
#include "tst_managerverificationservice.moc"
