/*
 * Runs the member search, detail and redemption routes against a development server started for
 * each test, with real HTTP requests. All of them go through call(), which adds the address and
 * the bearer token. Redemptions change a member's points in the server, so the tests read the
 * detail route afterwards to see what was really spent.
 */
#include "devmiddleware/devmiddleware.h"
#include "models/apiresponse.h"
#include "network/httpclient.h"

#include <QtTest>

#include <memory>

using Tillora::DevMiddleware::Server;
using Tillora::Models::ApiResponse;
using Tillora::Network::Http::HttpClient;

// The member routes of the development middleware as a cashier tab meets
// them: the search, the member's detail and the redemptions, each behind the token.
class TestMemberRoutes : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Server> m_server;
    std::unique_ptr<HttpClient> m_http;
    // Sent with each request unless the test asks for none; tests may overwrite it, since init()
    // issues a new one.
    QString m_token;

    // Sends a GET, or a POST for any other method name, and returns the answer whatever its
    // status. The body is used for POST alone.
    ApiResponse call(const QString &method, const QString &path, const QByteArray &body = {}, bool withToken = true)
    {
        QStringList headers{QStringLiteral("Content-Type: application/json")};
        if (withToken)
            headers << QStringLiteral("Authorization: Bearer %1").arg(m_token);
        const QString url = m_server->url() + QStringLiteral("/api/v1/") + path;
        return method == QLatin1String("GET") ? m_http->get(url, headers) : m_http->post(url, body, headers);
    }

private slots:
    // Runs before each test function and each data row, so points spent in one test are back in
    // the next.
    void init()
    {
        m_server = std::make_unique<Server>();
        QVERIFY(m_server->listen(0));
        m_http = std::make_unique<HttpClient>();
        m_token = m_server->issueToken(1);
    }
    void cleanup()
    {
        m_http.reset();
        m_server.reset();
    }

    void everyRouteChecksTheToken_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("search") << "GET" << "members/search?q=Siti";
        QTest::newRow("detail") << "GET" << "members/1";
        QTest::newRow("catalogue") << "GET" << "members/1/redeem-catalog";
        QTest::newRow("voucher") << "POST" << "members/1/redeem/voucher";
        QTest::newRow("gift") << "POST" << "members/1/redeem/gift";
        QTest::newRow("lottery") << "POST" << "members/1/redeem/lottery";
    }
    void everyRouteChecksTheToken()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        // Holds the fields of all three redemptions at once, so one body serves every POST row.
        const QByteArray body = R"({"amount":100,"gift_id":1,"lottery_id":1,"qty":1})";
        QCOMPARE(call(method, path, body, false).statusCode, 401);
        m_token = QStringLiteral("not-a-token");
        QCOMPARE(call(method, path, body).statusCode, 401);
        const QString revoked = m_server->issueToken(1);
        m_server->revokeToken(revoked);
        m_token = revoked;
        QCOMPARE(call(method, path, body).statusCode, 401);
        // Nothing was spent by the refused calls.
        m_token = m_server->issueToken(1);
        QCOMPARE(call("GET", "members/1").data.value("loyalty_points").toDouble(), 1250.0);
    }

    void memberDetail_data()
    {
        // The id is text so that rows can send values that are not numbers. Each unusable id gets
        // the same 404 as an unknown member.
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("hasCard");
        QTest::newRow("member with a loyalty card") << "1" << 200 << "Siti Rahmawati" << true;
        QTest::newRow("member without a card has no card keys") << "8" << 200 << "Lina Marlina" << false;
        QTest::newRow("unknown member") << "999" << 404 << "" << false;
        QTest::newRow("id 0") << "0" << 404 << "" << false;
        QTest::newRow("negative id") << "-1" << 404 << "" << false;
        QTest::newRow("id that is no number") << "abc" << 404 << "" << false;
    }
    void memberDetail()
    {
        QFETCH(QString, id);
        QFETCH(int, status);
        QFETCH(QString, name);
        QFETCH(bool, hasCard);
        const ApiResponse r = call("GET", "members/" + id);
        QCOMPARE(r.statusCode, status);
        if (status != 200) {
            QCOMPARE(r.data.value("detail").toString(), QStringLiteral("Member not found"));
            return;
        }
        QCOMPARE(r.data.value("id").toString(), id);
        QCOMPARE(r.data.value("name").toString(), name);
        // The three card keys come together or not at all: a member without a card lacks the keys
        // rather than having them empty.
        for (const char *key : {"loyalty_card_id", "loyalty_card_code", "loyalty_program_id"})
            QCOMPARE(r.data.contains(key), hasCard);
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<int>("count");
        QTest::newRow("part of a name, any case") << "q=rahma" << 200 << QList<int>{1} << 1;
        QTest::newRow("member number") << "q=M0004" << 200 << QList<int>{4} << 1;
        QTest::newRow("phone") << "q=081398760008" << 200 << QList<int>{8} << 1;
        QTest::newRow("card code") << "q=MBR0002" << 200 << QList<int>{2} << 1;
        // Eight members match. Passing over the first two and taking two gives 3 and 4, while the
        // count stays 8.
        QTest::newRow("paged: the count is of every match") << "q=M000&skip=2&limit=2" << 200 << QList<int>{3, 4} << 8;
        QTest::newRow("nothing found") << "q=zzzz" << 200 << QList<int>{} << 0;
        QTest::newRow("negative skip") << "q=M&skip=-1" << 422 << QList<int>{} << 0;
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(int, status);
        const ApiResponse r = call("GET", "members/search?" + query);
        QCOMPARE(r.statusCode, status);
        if (status != 200)
            return;
        // Keeps the order of the answer, so the rows fix the order of the hits as well as their
        // ids.
        QList<int> ids;
        for (const QVariant &hit : r.data.value("data").toList())
            ids << hit.toMap().value("id").toInt();
        QTEST(ids, "ids");
        QTEST(r.data.value("count").toInt(), "count");
    }

    // The first voucher leaves member 2 with 20 points, in the redemption's answer and in the
    // detail alike. The same request again is refused with 400 and the balance stays at 20, so a
    // refused redemption takes nothing.
    void redemptionSpendsThePointsTheDetailShows()
    {
        const ApiResponse r = call("POST", "members/2/redeem/voucher", R"({"amount":300})");
        QCOMPARE(r.statusCode, 200);
        QCOMPARE(r.data.value("new_balance").toDouble(), 20.0);
        QCOMPARE(call("GET", "members/2").data.value("loyalty_points").toDouble(), 20.0);
        const ApiResponse refused = call("POST", "members/2/redeem/voucher", R"({"amount":300})");
        QCOMPARE(refused.statusCode, 400);
        QCOMPARE(call("GET", "members/2").data.value("loyalty_points").toDouble(), 20.0);
    }
};

// Unlike the guiless variant, this macro picks the application class by the Qt modules the test is
// built with.
QTEST_MAIN(TestMemberRoutes)
#include "tst_memberroutes.moc"
