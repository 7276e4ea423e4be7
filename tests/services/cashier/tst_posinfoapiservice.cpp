/*
 * Runs the service that loads cashier info messages against a local test server and checks the
 * request it sends and the signal it answers with. init() starts a new server and logs in before
 * each test or data row, and cleanup() undoes both, so scripts and journals don't carry over. The
 * access token lives in the shared ConfigManager instance, which the service reads too. Replies
 * come from the server's demo data or from a scripted reply set before the call.
 */
#include "config/configmanager.h"
#include "devmiddleware/devmiddleware.h"
#include "network/apiclient.h"
#include "network/httpclient.h"
#include "services/cashier/posinfoapiservice.h"
#include "support/testenvironment.h"

#include <QSignalSpy>
#include <QtTest>

using Tillora::Config::ConfigManager;
using Tillora::DevMiddleware::ScriptedReply;
using Tillora::DevMiddleware::Server;
using Tillora::Network::Api::ApiClient;
using Tillora::Network::Http::HttpClient;
using Tillora::Services::Cashier::PosInfoApiService;

class TestPosInfoApiService : public QObject
{
    Q_OBJECT

    std::unique_ptr<Server> m_server;

private slots:
    void initTestCase()
    {
        Tillora::Test::useApplicationIdentity();
    }

    void init()
    {
        m_server = std::make_unique<Server>();
        QVERIFY(Tillora::Test::startMiddleware(*m_server));
        Tillora::Test::logInAs(*m_server, 1);
    }

    void cleanup()
    {
        // The server goes with its scripts and journal, but ConfigManager is a singleton that
        // outlives the test, so its token has to be cleared by hand.
        m_server.reset();
        ConfigManager::instance()->clearAccessToken();
    }

    void loadsActiveUnexpiredMessages()
    {
        HttpClient http;
        ApiClient api(&http);
        PosInfoApiService service(&api, ConfigManager::instance());
        QSignalSpy loaded(&service, &PosInfoApiService::messagesLoaded);
        service.loadActiveMessages(0, 20);
        QCOMPARE(loaded.count(), 1); // synchronous

        const auto requests = m_server->requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/pos-info-messages"));
        QCOMPARE(requests.size(), 1);
        // Compared as raw text, so the order of the parameters counts as well as their values.
        QCOMPARE(requests.at(0).query, QStringLiteral("skip=0&limit=20&active_only=true"));
        QVERIFY(requests.at(0).header("Authorization").startsWith("Bearer "));

        const QVariantList items = loaded.at(0).at(0).toList();
        QCOMPARE(items.size(), 2); // the demo store also holds an expired and an inactive one
        const QVariantMap first = items.at(0).toMap();
        // The exact key list shows that the service passes on these three fields and drops
        // whatever else a message holds.
        QCOMPARE(first.keys(), (QStringList{"body", "title", "ttl_ms"}));
        QCOMPARE(first.value("title").toString(), QStringLiteral("Promo Kopi Kapal Api"));
        QCOMPARE(first.value("ttl_ms").toInt(), 30000);
        QCOMPARE(items.at(1).toMap().value("title").toString(), QString());
    }

    void replyShapes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("count");
        // Compared only when count is above 0; the 0 in the rows without messages is a filler.
        QTest::addColumn<int>("firstTtl");
        QTest::newRow("ttl absent gives 7000") << QByteArray(R"([{"title":"A","body":"B"}])") << 1 << 7000;
        QTest::newRow("elements that are not objects skipped") << QByteArray(R"([1,"x",{"title":"A","ttl_ms":20000}])") << 1 << 20000;
        // A body of the wrong shape is no failure: messagesLoaded still comes, with an empty list.
        QTest::newRow("object without data list") << QByteArray(R"({"items":[]})") << 0 << 0;
        QTest::newRow("data not a list") << QByteArray(R"({"data":"none"})") << 0 << 0;
    }
    void replyShapes()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, count);
        QFETCH(int, firstTtl);
        ScriptedReply reply;
        reply.body = body;
        m_server->script(QStringLiteral("GET"), QStringLiteral("/api/v1/pos-info-messages"), reply);
        HttpClient http;
        ApiClient api(&http);
        PosInfoApiService service(&api, ConfigManager::instance());
        QSignalSpy loaded(&service, &PosInfoApiService::messagesLoaded);
        service.loadActiveMessages(0, 10);
        // Each row expects one messagesLoaded, whatever the body. For the second row the number
        // and the string are skipped, which leaves one message with its own 20000.
        QCOMPARE(loaded.count(), 1);
        const QVariantList items = loaded.at(0).at(0).toList();
        QCOMPARE(items.size(), count);
        if (count > 0)
            QCOMPARE(items.at(0).toMap().value("ttl_ms").toInt(), firstTtl);
    }

    void failures()
    {
        HttpClient http;
        ApiClient api(&http);
        PosInfoApiService service(&api, ConfigManager::instance());
        QSignalSpy failed(&service, &PosInfoApiService::messagesLoadFailed);

        ScriptedReply reply;
        reply.status = 503;
        reply.body = R"({"detail":"Maintenance"})";
        m_server->script(QStringLiteral("GET"), QStringLiteral("/api/v1/pos-info-messages"), reply);
        service.loadActiveMessages(0, 10);
        QCOMPARE(failed.count(), 1);
        // The text is taken from the "detail" field of the error body.
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Maintenance"));

        ConfigManager::instance()->clearAccessToken();
        // The journal still holds the request answered with 503, so it must be emptied before the
        // check that nothing was sent.
        m_server->clearJournal();
        service.loadActiveMessages(0, 10);
        // The same spy sees both failures, so the count goes on from 1 to 2.
        QCOMPARE(failed.count(), 2);
        QCOMPARE(failed.at(1).at(0).toString(), QStringLiteral("No access token available. Please login first."));
        QVERIFY(m_server->journal().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPosInfoApiService)
#include "tst_posinfoapiservice.moc"
