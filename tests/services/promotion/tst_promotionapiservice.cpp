/*
 * Runs the promotion service against a scripted middleware server and checks what reached the
 * wire, what came back by return value or signal, and what was logged. The for-cart lookup returns
 * its list and sets a flag, while the other calls answer through signals that have already fired
 * when the call returns, so spies are created first and read straight after. A reply scripted on a
 * route replaces the demo store's answer there until the script is replaced or cleared. A fresh
 * fixture is built for each test and each data row, and the service pointer used throughout points
 * into it. Steps inside one test do share state, such as reservations, journal entries and spy
 * counts, so their order matters.
 */
#include "services/promotion/promotionapiservice.h"
#include "support/hostileserver.h"
#include "support/logcapture.h"
#include "support/promotionfixture.h"
#include "support/recordinghttpclient.h"
#include "utils/logger.h"
#include "network/apiclient.h"
#include "network/httpclient.h"
#include "support/testenvironment.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

using Tillora::DevMiddleware::ScriptedReply;
using Tillora::Models::ApiResponse;
using Tillora::Services::Promotion::PromotionApiService;
using namespace Tillora::Test;

namespace {

// Path only: it serves for scripting replies and for finding journal entries, and the server's
// url() goes in front where a full address is compared.
const QString kForCart = QStringLiteral("/api/v1/loyalty-programs/for-cart");
// Compared word for word with the text the service reports when no token is available, so a new
// wording there has to be copied here.
const QString kNoToken = QStringLiteral("No access token available. Please login first.");
using namespace Tillora::Test::DemoPromotions;

// One scripted step of the for-cart route: "200" (a list with program 77),
// an error status (body {"detail": "<status> skrip"}), or "timeout" (silence).
ScriptedReply step(const QString &name)
{
    // Only the fields a step needs are changed. The "200" and "timeout" steps leave the status at
    // its default.
    ScriptedReply r;
    if (name == QLatin1String("timeout")) {
        r.silent = true;
    } else if (name == QLatin1String("200")) {
        r.body = R"([{"id":77,"name":"Skrip","rules":[],"rewards":[]}])";
    } else {
        // toInt() gives 0 for text that is not a number, so any name other than "timeout" has to
        // be a numeric status. "404" becomes status 404 with the detail "404 skrip", the text the
        // retry tests later look for in the log.
        r.status = name.toInt();
        r.body = QStringLiteral(R"({"detail":"%1 skrip"})").arg(name).toUtf8();
    }
    return r;
}

// Builds a successful response by hand, so parsing and the recording client can be tested without
// a server.
ApiResponse okReply(const QVariantMap &data)
{
    ApiResponse r(true, QString());
    r.data = data;
    r.statusCode = 200;
    return r;
}

} // namespace

// QtTest calls the private slots by itself. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row, with init() before and cleanup() after each row.
class TestPromotionApiService : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, ahead of the first init(), so the identity is set before any fixture is built.
    void initTestCase() { useApplicationIdentity(); }

    void init()
    {
        // The fixture has to exist before m_service is taken from it, since the service is one of
        // its members.
        m_fx = std::make_unique<PromotionFixture>();
        m_service = &m_fx->service;
    }

    // Destroys the service along with the fixture. m_service dangles from here until the next
    // init() sets it again.
    void cleanup() { m_fx.reset(); }

    void forCartRequestOnTheWire_data()
    {
        // The expected programs are listed in ascending order because the test compares them with
        // sortedIds(), not in the order of the reply.
        QTest::addColumn<QList<int>>("productIds");
        QTest::addColumn<int>("customerId");
        QTest::addColumn<int>("paymentMethodId");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<int>>("programs");

        // Demo programs for any product: 1 (loyalty), 2 (whole order), 9 (BCA Debit); 12 is inactive.
        QTest::newRow("one product, no member, no method")
            << QList<int>{13} << 0 << 0 << QByteArray(R"({"product_ids":[13]})") << QList<int>{1, 2, 7, 9};
        // 25 before 11 is deliberate: a service that sorted the product ids would send [11,25] and
        // fail the body check.
        QTest::newRow("member and method above 0 are sent, ids in order")
            << QList<int>{25, 11} << 3 << 2 << QByteArray(R"({"product_ids":[25,11],"customer_id":3,"payment_method_id":2})")
            << QList<int>{1, 2, 3, 9, 10};
        // Member and method are dropped independently: -5 removes customer_id while method 2 is
        // still sent.
        QTest::newRow("negative member left out") << QList<int>{37} << -5 << 2
                                                  << QByteArray(R"({"product_ids":[37],"payment_method_id":2})")
                                                  << QList<int>{1, 2, 9, 11};
        // An empty cart is still looked up and product_ids is still present. The method -1 is left
        // out just as 0 is in the first row.
        QTest::newRow("empty list as []") << QList<int>{} << 0 << -1 << QByteArray(R"({"product_ids":[]})")
                                          << QList<int>{1, 2, 9};
    }

    // Sends the same lookup twice, first through the real client to see what the server receives,
    // then through a recording client to see the exact strings the service hands over.
    void forCartRequestOnTheWire()
    {
        QFETCH(QList<int>, productIds);
        QFETCH(int, customerId);
        QFETCH(int, paymentMethodId);
        QFETCH(QByteArray, body);
        QFETCH(QList<int>, programs);

        // Starts as false, so the check below passes only if the call itself sets it.
        bool ok = false;
        const QVariantList list = m_service->loadPromotionsForCartSync(productIds, customerId, paymentMethodId, &ok);
        QVERIFY(ok);
        QCOMPARE(sortedIds(list), programs);
        for (const QVariant &p : list) {
            QVERIFY(p.toMap().contains("rules"));
            QVERIFY(p.toMap().contains("rewards"));
        }

        const QList<JournalEntry> sent = m_fx->requests("POST", kForCart);
        QCOMPARE(sent.size(), 1);
        // Compares bytes, which fixes the key order and the lack of spaces. A QJsonObject writes
        // its keys sorted, so customer_id would come before product_ids and the second row would
        // fail.
        QCOMPARE(sent.first().body, body);
        QCOMPARE(sent.first().header("Authorization"), "Bearer " + m_fx->token.toUtf8());
        QCOMPARE(sent.first().header("Content-Type"), QByteArray("application/json"));
        // indexOf() gives -1 for a missing name, which would count as coming first. The header
        // values checked above rule that out for Authorization.
        const QList<QByteArray> names = MiddlewareFixture::headerNames(sent.first());
        QVERIFY(names.indexOf("authorization") < names.indexOf("content-type"));

        // The strings handed to the HTTP layer, in their order.
        RecordingHttpClient recording;
        // An empty list under "data" counts as a good answer, so the lookup is not repeated and
        // one recorded call is expected.
        recording.reply = okReply({{"data", QVariantList{}}});
        // Only the HTTP client differs from the fixture's service. The call showing up in the
        // recording proves that the lookup uses this client directly and does not go through
        // ApiClient.
        PromotionApiService service(&m_fx->api, &recording, MiddlewareFixture::config());
        service.loadPromotionsForCartSync(productIds, customerId, paymentMethodId, &ok);
        QCOMPARE(recording.calls.size(), 1);
        QCOMPARE(recording.calls.first().url, m_fx->server.url() + kForCart);
        QCOMPARE(recording.calls.first().headers,
                 (QStringList{"Authorization: Bearer " + m_fx->token, "Content-Type: application/json"}));
        QCOMPARE(recording.calls.first().body, body);
    }

    // The lookup runs on every scan and records nothing: it goes on the kept
    // connection of the calls before it. The sale never does.
    void forCartGoesOnAKeptConnectionTheSaleNever()
    {
        // Each request gets the same 200 with an empty list and the connection stays open, so a
        // new connection can only be the client's choice.
        HostileReply reply = HostileReply::keptAlive(200, "[]");
        HostileServer server(reply);
        // The port is known only once the server exists, and the configuration has to point there
        // before the token is read and the first request goes out.
        pointConfigAt(server.port());
        Tillora::Network::Http::HttpClient http;
        Tillora::Network::Api::ApiClient api(&http);
        PromotionApiService service(&api, &http, MiddlewareFixture::config());
        const QString token = MiddlewareFixture::config()->getAccessToken();

        // Opens the first connection. The lookup after it has to reuse that one, so the count is
        // still 1.
        QVERIFY(api.getItemForCashier(token, QStringLiteral("ZT-KOPI-01")).statusCode == 200);
        bool ok = false;
        service.loadPromotionsForCartSync({1, 2}, 0, 0, &ok);
        QVERIFY(ok);
        QCOMPARE(server.connectionCount(), 1);
        // The sale opens connection 2 although an idle one is there. The next lookup adds none and
        // the second sale opens connection 3.
        api.createSold(token, {{QStringLiteral("number"), QStringLiteral("R-1")}});
        QCOMPARE(server.connectionCount(), 2);
        service.loadPromotionsForCartSync({1, 2}, 0, 0, &ok);
        QVERIFY(ok);
        api.createSold(token, {{QStringLiteral("number"), QStringLiteral("R-2")}});
        QCOMPARE(server.connectionCount(), 3);
        // Counts requests as well as connections: two of each kind arrived, so no sale or lookup
        // was sent twice or skipped.
        QCOMPARE(server.received().count("POST /api/v1/solds"), 2);
        QCOMPARE(server.received().count("POST /api/v1/loyalty-programs/for-cart"), 2);
    }

    void forCartRetriesOnce_data()
    {
        // steps is what the server answers in turn, and requests is how many of those are used. An
        // empty retryReason means no retry is logged, and an empty failure means the lookup
        // succeeded in the end.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QList<int>>("programs");
        QTest::addColumn<QString>("retryReason");
        QTest::addColumn<QString>("failure");

        QTest::newRow("200") << QStringList{"200"} << 1 << true << QList<int>{77} << QString() << QString();
        QTest::newRow("500 then 200") << QStringList{"500", "200"} << 2 << true << QList<int>{77} << "500 skrip"
                                      << QString();
        QTest::newRow("time-out then 200") << QStringList{"timeout", "200"} << 2 << true << QList<int>{77}
                                           << "Request timeout" << QString();
        // When both attempts fail, the first error is logged as the reason for the retry and the
        // second as the final failure.
        QTest::newRow("500 twice") << QStringList{"500", "500"} << 2 << false << QList<int>{} << "500 skrip"
                                   << "500 skrip";
        // A 404 is repeated too: the retry is not limited to server errors or time-outs.
        QTest::newRow("404 then time-out") << QStringList{"404", "timeout"} << 2 << false << QList<int>{}
                                           << "404 skrip" << "Request timeout";
        // The 200 in third place must stay unused. The final failure names the 401 of the second
        // attempt, not the 503 that caused the retry.
        QTest::newRow("503, 401, 200: never a third") << QStringList{"503", "401", "200"} << 2 << false
                                                      << QList<int>{} << "503 skrip" << "401 skrip";
    }

    void forCartRetriesOnce()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, requests);
        QFETCH(bool, ok);
        QFETCH(QList<int>, programs);
        QFETCH(QString, retryReason);
        QFETCH(QString, failure);

        QList<ScriptedReply> script;
        for (const QString &s : steps)
            script.append(step(s));
        // Each request takes the next step, so the first attempt and its retry can get different
        // answers.
        m_fx->server.scriptSequence("POST", kForCart, script);
        // A silent step ends only when this client limit runs out, so the value decides how long
        // the time-out rows take.
        m_fx->http.setTimeout(500);

        LogCapture log;
        // Starts as the opposite of the expected value, so a call that never writes the flag fails
        // in rows of either kind.
        bool flag = !ok;
        const QVariantList list = m_service->loadPromotionsForCartSync({13}, 0, 0, &flag);
        QCOMPARE(flag, ok);
        QCOMPARE(sortedIds(list), programs);
        QCOMPARE(m_fx->requests("POST", kForCart).size(), requests);
        // Both attempts carry the same request.
        for (const JournalEntry &e : m_fx->requests("POST", kForCart))
            QCOMPARE(e.body, QByteArray(R"({"product_ids":[13]})"));

        // The retry line appears once or not at all, and carries the error of the first attempt,
        // for example "500 skrip".
        QCOMPARE(log.count("retry sekali"), retryReason.isEmpty() ? 0 : 1);
        if (!retryReason.isEmpty())
            QVERIFY2(log.contains(QStringLiteral("loadPromotionsForCartSync gagal (%1), retry sekali").arg(retryReason)),
                     qPrintable(log.text()));
        // Written only when the last attempt has failed. A lookup rescued by its retry logs the
        // retry line and no failure.
        QCOMPARE(log.count("loadPromotionsForCartSync failed ("), failure.isEmpty() ? 0 : 1);
        if (!failure.isEmpty()) {
            // The elapsed time differs from run to run, so it is matched as digits. The failure
            // text is escaped so that it is taken literally within the pattern.
            const QRegularExpression line(
                QStringLiteral(R"(loadPromotionsForCartSync failed \(\d+ ms\): %1)").arg(QRegularExpression::escape(failure)));
            QVERIFY2(line.match(log.text()).hasMatch(), qPrintable(log.text()));
        }
    }

    // Covers three reasons to stop before sending: no token, no HTTP client and no settings. Each
    // has to return an empty list and clear the flag.
    void forCartWithoutLoginOrClientSendsNothing()
    {
        m_fx->logOut();
        LogCapture log;
        // Starts as true here, and again before the next two calls, so that each call has to clear
        // it.
        bool ok = true;
        QVERIFY(m_service->loadPromotionsForCartSync({13}, 0, 0, &ok).isEmpty());
        QVERIFY(!ok);
        QVERIFY(m_fx->server.journal().isEmpty());
        QVERIFY2(log.contains("loadPromotionsForCartSync: no access token"), qPrintable(log.text()));

        // Logged in again so that the missing client is the only thing left to stop the next call.
        m_fx->logIn();
        PromotionApiService noClient(&m_fx->api, nullptr, MiddlewareFixture::config());
        ok = true;
        QVERIFY(noClient.loadPromotionsForCartSync({13}, 0, 0, &ok).isEmpty());
        QVERIFY(!ok);
        QVERIFY(log.contains("loadPromotionsForCartSync: HTTP client not available"));

        PromotionApiService noSettings(&m_fx->api, &m_fx->http, nullptr);
        ok = true;
        QVERIFY(noSettings.loadPromotionsForCartSync({13}, 0, 0, &ok).isEmpty());
        QVERIFY(!ok);
        // The journal has collected since the start of the test, so this covers all three
        // refusals.
        QVERIFY(m_fx->server.journal().isEmpty());
        // The flag is optional.
        noSettings.loadPromotionsForCartSync({13}, 0, 0, nullptr);
        // The capture was opened before logIn(), so it includes the calls made while a real token
        // existed.
        QVERIFY(!log.contains(m_fx->token));
    }

    // Separates "no promotions" from "no usable answer". Both give an empty list, and only the
    // flag tells the caller which one it was.
    void forCartReplyWithoutAList_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("ok");

        QTest::newRow("proxy html page") << QByteArray("<html><body>Gateway login</body></html>")
                                         << QByteArray("text/html") << false;
        QTest::newRow("empty body") << QByteArray() << QByteArray("application/json") << false;
        QTest::newRow("cut JSON") << QByteArray(R"({"data":[{"id":1},)") << QByteArray("application/json") << false;
        QTest::newRow("empty object") << QByteArray("{}") << QByteArray("application/json") << false;
        // Valid JSON is not enough: without a list in it the lookup counts as failed.
        QTest::newRow("object without a list") << QByteArray(R"({"total":3})") << QByteArray("application/json")
                                               << false;
        QTest::newRow("empty top-level list") << QByteArray("[]") << QByteArray("application/json") << true;
        // The list does not have to be under "data": an empty one under "items" is also a valid
        // answer meaning no promotions.
        QTest::newRow("empty list under a key") << QByteArray(R"({"items":[]})") << QByteArray("application/json")
                                                << true;
    }

    void forCartReplyWithoutAList()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, ok);
        // The status is left at its default, so only the body and content type can make the lookup
        // fail.
        ScriptedReply r;
        r.body = body;
        r.contentType = contentType;
        m_fx->server.script("POST", kForCart, r);

        LogCapture log;
        bool flag = !ok;
        QVERIFY(m_service->loadPromotionsForCartSync({13}, 0, 0, &flag).isEmpty());
        QCOMPARE(flag, ok);
        // The middleware did answer: no retry either way.
        QCOMPARE(m_fx->requests("POST", kForCart).size(), 1);
        // An unusable body is logged as a failure at once, unlike an error status or a time-out,
        // which first gets a second attempt.
        QCOMPARE(log.count("loadPromotionsForCartSync failed ("), ok ? 0 : 1);
        QCOMPARE(log.count("retry sekali"), 0);
    }

    // Feeds ready-made responses straight to the parser, so the shapes do not depend on what the
    // HTTP layer would produce.
    void parseArrayResponse_data()
    {
        QTest::addColumn<ApiResponse>("response");
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<QString>("warning");

        const QVariantMap a{{"id", 1}};
        const QVariantMap b{{"id", 2}};
        QTest::newRow("top-level array") << okReply({{"data", QVariantList{a, b}}}) << QList<int>{1, 2} << QString();
        // 5, "x" and the null value are dropped while maps 1 and 2 keep their order. The "count"
        // beside the list has no effect.
        QTest::newRow("data with non-objects dropped")
            << okReply({{"data", QVariantList{a, 5, "x", QVariant(), b}}, {"count", 2}}) << QList<int>{1, 2} << QString();
        // Without "data", the list under "items" wins over the one under "rules", although the
        // caller asks for "rules". The result is program 1, not 2.
        QTest::newRow("no data: items before rules")
            << okReply({{"rules", QVariantList{b}}, {"items", QVariantList{a}}}) << QList<int>{1} << QString();
        // Once "data" is present it decides alone: as a map it gives an empty result, and the list
        // under "items" is not used instead.
        QTest::newRow("data not a list hides other lists")
            << okReply({{"data", QVariantMap{{"id", 3}}}, {"items", QVariantList{a}}}) << QList<int>{} << QString();
        QTest::newRow("only a number under total") << okReply({{"total", 4}}) << QList<int>{} << QString();
        QTest::newRow("empty data") << okReply({}) << QList<int>{} << QString();
        ApiResponse failed(false, QStringLiteral("Server error"));
        failed.statusCode = 500;
        // The data holds a usable list on purpose, to show that a failed response is never parsed.
        failed.data = {{"data", QVariantList{a}}};
        QTest::newRow("failed response") << failed << QList<int>{} << "Failed to load rules: Server error";
    }

    void parseArrayResponse()
    {
        QFETCH(ApiResponse, response);
        QFETCH(QList<int>, ids);
        QFETCH(QString, warning);
        LogCapture log;
        // The second argument names what was being loaded and turns up in the warning, as in
        // "Failed to load rules: Server error".
        const QVariantList list = m_service->parseArrayResponse(response, QStringLiteral("rules"));
        QList<int> got;
        for (const QVariant &v : list) {
            // Callers can rely on each entry being a map. The ids are then compared unsorted, so
            // the order of the reply has to survive.
            QCOMPARE(v.typeId(), QMetaType::QVariantMap);
            got.append(v.toMap().value("id").toInt());
        }
        QCOMPARE(got, ids);
        QCOMPARE(log.count("Failed to load"), warning.isEmpty() ? 0 : 1);
        if (!warning.isEmpty())
            QVERIFY2(log.contains(warning), qPrintable(log.text()));
    }

    void loadPromotionsPage()
    {
        // Both spies exist before the first call and live through the whole test, so their counts
        // add up: one page, then two, then three.
        QSignalSpy loaded(m_service, &PromotionApiService::promotionsLoaded);
        QSignalSpy failed(m_service, &PromotionApiService::promotionsLoadFailed);
        // Skipping 2 of the 11 active programs and taking 5 makes the page start at id 3. The
        // total reported stays 11, not the page size.
        m_service->loadPromotions(2, 5);
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(failed.count(), 0);
        const QVariantList page = loaded.first().at(0).toList();
        QCOMPARE(page.size(), 5);
        // Eleven active programs in the demo store (the twelfth is inactive).
        QCOMPARE(loaded.first().at(1).toInt(), 11);
        QCOMPARE(page.first().toMap().value("id").toInt(), 3);
        // Page entries come without rules; those are fetched per program by
        // loadPromotionDetails().
        QVERIFY(!page.first().toMap().contains("rules"));
        QCOMPARE(m_fx->requests("GET", "/api/v1/loyalty-programs").first().query,
                 QStringLiteral("skip=2&limit=5&activeOnly=true"));

        // A page without "count" reports 0, and only the maps of "data".
        ScriptedReply r;
        r.body = R"({"data":[{"id":4},"x",{"id":5}]})";
        m_fx->server.script("GET", "/api/v1/loyalty-programs", r);
        m_service->loadPromotions(0, 10);
        QCOMPARE(loaded.count(), 2);
        QCOMPARE(sortedIds(loaded.at(1).at(0).toList()), (QList<int>{4, 5}));
        QCOMPARE(loaded.at(1).at(1).toInt(), 0);

        // Replaces the script on the same route. The count is passed on even without a list,
        // giving an empty page with total 9.
        r.body = R"({"count":9})";
        m_fx->server.script("GET", "/api/v1/loyalty-programs", r);
        m_service->loadPromotions(0, 10);
        QCOMPARE(loaded.count(), 3);
        QVERIFY(loaded.at(2).at(0).toList().isEmpty());
        QCOMPARE(loaded.at(2).at(1).toInt(), 9);

        // The middleware refuses a bad page.
        m_fx->server.clearScripts();
        LogCapture log;
        m_service->loadPromotions(-1, 10);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("skip must be 0 or more and limit 1 or more"));
        QVERIFY(log.contains("Failed to load promotions: skip must be 0 or more and limit 1 or more"));
        // A refused page raises only the failure signal, so the number of loaded pages is still 3.
        QCOMPARE(loaded.count(), 3);
    }

    // Rules and rewards are two requests joined into one signal, so a failure in either half must
    // not hold back the other.
    void loadPromotionDetails()
    {
        QSignalSpy loaded(m_service, &PromotionApiService::promotionDetailsLoaded);
        QSignalSpy failed(m_service, &PromotionApiService::promotionDetailsLoadFailed);
        LogCapture log;
        m_service->loadPromotionDetails(3);
        QCOMPARE(loaded.count(), 1);
        // The first argument is the rules and the second the rewards; program 3 has one of each.
        QCOMPARE(sortedIds(loaded.first().at(0).toList()), QList<int>{301});
        QCOMPARE(sortedIds(loaded.first().at(1).toList()), QList<int>{3001});
        QVERIFY(log.contains("Loaded 1 rules for program 3"));
        QVERIFY(log.contains("Loaded 1 rewards for program 3"));

        // A failed rules request leaves the rules empty; the details still arrive.
        ScriptedReply broken;
        broken.status = 500;
        // Only the rules route is broken. The rewards still come from the demo store, which is why
        // 3001 arrives again below.
        m_fx->server.script("GET", "/api/v1/loyalty-programs/3/rules", broken);
        m_service->loadPromotionDetails(3);
        QCOMPARE(loaded.count(), 2);
        QVERIFY(loaded.at(1).at(0).toList().isEmpty());
        QCOMPARE(sortedIds(loaded.at(1).at(1).toList()), QList<int>{3001});
        QVERIFY(log.contains("Failed to load rules: "));
        // The failed half logs its warning and then also the usual line with a count of 0.
        QVERIFY(log.contains("Loaded 0 rules for program 3"));

        // An unknown program: both halves 404, both empty, still one answer.
        m_service->loadPromotionDetails(4040);
        QCOMPARE(loaded.count(), 3);
        QVERIFY(loaded.at(2).at(0).toList().isEmpty());
        QVERIFY(loaded.at(2).at(1).toList().isEmpty());
        QVERIFY(log.contains("Failed to load rewards: Loyalty program not found"));
        // Failed requests never raise this signal here; a missing login does, as the no-login
        // table shows.
        QCOMPARE(failed.count(), 0);
    }

    void evaluateOnTheMiddleware()
    {
        QSignalSpy evaluated(m_service, &PromotionApiService::promotionsEvaluated);
        // Three kinds of cart entry: a complete line, a line with only a barcode and "count", and
        // a text that is not a line at all.
        const QVariantList items{QVariantMap{{"barcode", "899A"}, {"name", "Kopi"}, {"price", 8500}, {"qty", 2}, {"final", 17000}},
                                 QVariantMap{{"barcode", "899B"}, {"count", 3}},
                                 "not a line"};
        m_service->evaluatePromotions(items, 42500, 0);
        QCOMPARE(evaluated.count(), 1);
        QCOMPARE(evaluated.first().first().toMap(),
                 (QVariantMap{{"applicable_promotions", QVariantList{}}, {"total_discount", 0.0}, {"has_member_only", false}}));
        const QVariantMap body = MiddlewareFixture::bodyOf(m_fx->requests("POST", "/api/v1/promotions/evaluate").first());
        QCOMPARE(body.value("total_amount").toDouble(), 42500.0);
        // Customer 0 means no member, so the key is left out instead of being sent as 0.
        QVERIFY(!body.contains("customer_id"));
        const QVariantList cart = body.value("cart").toList();
        // The text entry is dropped, leaving two lines.
        QCOMPARE(cart.size(), 2);
        QCOMPARE(cart.at(0).toMap(), (QVariantMap{{"barcode", "899A"}, {"name", "Kopi"}, {"price", 8500}, {"qty", 2},
                                                  {"final", 17000}}));
        // "count" stands in for the missing "qty", giving 3. Name and price fall back to "" and 0,
        // while "final" is sent only if the line has it.
        QCOMPARE(cart.at(1).toMap(), (QVariantMap{{"barcode", "899B"}, {"name", ""}, {"price", 0}, {"qty", 3}}));

        m_service->evaluatePromotions(items, 42500, 5);
        // The journal keeps the earlier evaluate request too, so this one is the last and not the
        // first.
        QCOMPARE(MiddlewareFixture::bodyOf(m_fx->requests("POST", "/api/v1/promotions/evaluate").last())
                     .value("customer_id").toInt(), 5);

        // Keys the reply lacks stay out of the result.
        ScriptedReply r;
        // The amount is sent as text to show that it is converted: "1500" reaches the signal as
        // the number 1500.
        r.body = R"({"total_discount":"1500"})";
        m_fx->server.script("POST", "/api/v1/promotions/evaluate", r);
        m_service->evaluatePromotions(items, 1, 0);
        QCOMPARE(evaluated.last().first().toMap(), (QVariantMap{{"total_discount", 1500.0}}));

        QSignalSpy failed(m_service, &PromotionApiService::promotionsEvaluateFailed);
        r.status = 503;
        r.body = R"({"detail":"sibuk"})";
        // The changed reply has to be scripted again, and the next evaluation then fails with the
        // detail text "sibuk".
        m_fx->server.script("POST", "/api/v1/promotions/evaluate", r);
        LogCapture log;
        m_service->evaluatePromotions(items, 1, 0);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("sibuk"));
        QVERIFY(log.contains("Failed to evaluate promotions: sibuk"));
    }

    // One running story over the quota program: each step depends on what the earlier ones
    // reserved or released, so inserting or moving a call changes the figures below it.
    void reservationsOnTheMiddleware()
    {
        QSignalSpy reserved(m_service, &PromotionApiService::qtyReserved);
        QSignalSpy released(m_service, &PromotionApiService::reservationReleased);
        QSignalSpy available(m_service, &PromotionApiService::availableQtyLoaded);
        LogCapture log;

        m_service->reserveQty(kQuotaProgram, kQuotaReward, kSession, kMachine, 30, "TRX-A");
        QCOMPARE(reserved.count(), 1);
        QCOMPARE(reserved.first().at(0).toBool(), true);
        // Kept so that this reservation can be released later, and then released a second time.
        const int first = reserved.first().at(1).toInt();
        QVERIFY(first > 0);
        QCOMPARE(reserved.first().at(2).toDouble(), 8.0); // 50 - 12 used - 30
        QCOMPARE(MiddlewareFixture::bodyOf(m_fx->requests("POST", "/api/v1/promotions/reserve").first()),
                 (QVariantMap{{"program_id", kQuotaProgram}, {"reward_id", kQuotaReward}, {"session_id", kSession},
                              {"machine_id", kMachine}, {"qty", 30}, {"cart_identifier", "TRX-A"}}));

        // Refused by the middleware with 200: the success path, without a warning.
        m_service->reserveQty(kQuotaProgram, kQuotaReward, kSession, kMachine, 9, "TRX-B");
        QCOMPARE(reserved.count(), 2);
        QCOMPARE(reserved.at(1).at(0).toBool(), false);
        QCOMPARE(reserved.at(1).at(1).toInt(), 0);
        QCOMPARE(reserved.at(1).at(2).toDouble(), 8.0);
        QCOMPARE(reserved.at(1).at(3).toString(), QStringLiteral("Kuota promo tidak cukup (tersisa 8)"));
        QVERIFY(!log.contains("Failed to reserve qty"));

        // A 200 whose body lacks the keys: their defaults.
        ScriptedReply bare;
        bare.body = R"({"message":"ditolak"})";
        m_fx->server.script("POST", "/api/v1/promotions/reserve", bare);
        m_service->reserveQty(kQuotaProgram, kQuotaReward, kSession, kMachine, 1, "TRX-B");
        QCOMPARE(reserved.at(2), (QVariantList{false, 0, 0.0, "ditolak"}));
        // Gives the route back to the demo store, which still holds the reservation of 30.
        m_fx->server.clearScripts();

        // An HTTP refusal: warning, then false, 0, 0 and its text.
        m_service->reserveQty(kQuotaProgram, kQuotaReward, kSession, 2, 1, "TRX-B");
        QCOMPARE(reserved.at(3), (QVariantList{false, 0, 0.0, "Sesi kasir tidak aktif"}));
        QVERIFY(log.contains("Failed to reserve qty: Sesi kasir tidak aktif"));

        m_service->getAvailableQty(kQuotaProgram);
        // The figures are 50 - 12 = 38 before reservations, 30 reserved and 8 left. The 30 shows
        // that none of the refused attempts reserved anything.
        QCOMPARE(available.last(), (QVariantList{kQuotaProgram, 38.0, 30.0, 8.0}));

        m_service->releaseReservation(first);
        QCOMPARE(released.last(), (QVariantList{true, 30.0, "Reservation released"}));
        // A reservation can be released only once. The second try reports false and 0, so the 30
        // is not given back twice.
        m_service->releaseReservation(first);
        QCOMPARE(released.last(), (QVariantList{false, 0.0, "Reservation not found"}));
        QVERIFY(log.contains("Failed to release reservation: Reservation not found"));

        // Two reservations share one cart identifier, and releasing the cart gives back both: 2 +
        // 3 = 5. The space and the slash in the identifier check that the request path still
        // reaches the right cart.
        m_service->reserveQty(kQuotaProgram, kQuotaReward, kSession, kMachine, 2, "TRX C/1");
        m_service->reserveQty(kQuotaProgram, kQuotaReward, kSession, kMachine, 3, "TRX C/1");
        m_service->releaseCartReservations("TRX C/1");
        QCOMPARE(released.last(), (QVariantList{true, 5.0, "Released 2 reservation(s)"}));
        QCOMPARE(m_fx->requests("DELETE", "/api/v1/promotions/reserve/cart/TRX C/1").size(), 1);

        ScriptedReply down;
        down.status = 500;
        m_fx->server.script("DELETE", "/api/v1/promotions/reserve/cart/TRX-D", down);
        m_service->releaseCartReservations("TRX-D");
        // Only the flag is checked here, because the scripted 500 carries no text of its own to
        // compare.
        QCOMPARE(released.last().at(0).toBool(), false);
        QVERIFY(log.contains("Failed to release cart reservations: "));

        m_service->getAvailableQty(kQuotaProgram);
        // With everything released, 0 is reserved and the full 38 is available again.
        QCOMPARE(available.last(), (QVariantList{kQuotaProgram, 38.0, 0.0, 38.0}));
        QVERIFY(!log.contains("Failed to get available qty"));
        m_service->getAvailableQty(4040);
        // The signal has no field for an error, so an unknown program gives its id with zeros and
        // the reason appears only in the log.
        QCOMPARE(available.last(), (QVariantList{4040, 0.0, 0.0, 0.0}));
        QVERIFY(log.contains("Failed to get available qty: Loyalty program not found"));
    }

    void withoutLoginNothingIsSent_data()
    {
        QTest::addColumn<QString>("operation");
        // The complete argument list expected from the signal, so the fallback values are checked
        // along with the text.
        QTest::addColumn<QVariantList>("answer");

        QTest::newRow("page") << "loadPromotions" << QVariantList{kNoToken};
        QTest::newRow("details") << "loadPromotionDetails" << QVariantList{kNoToken};
        QTest::newRow("evaluate") << "evaluatePromotions" << QVariantList{kNoToken};
        QTest::newRow("reserve") << "reserveQty" << QVariantList{false, 0, 0.0, kNoToken};
        QTest::newRow("release one") << "releaseReservation" << QVariantList{false, 0.0, kNoToken};
        QTest::newRow("release cart") << "releaseCartReservations" << QVariantList{false, 0.0, kNoToken};
        QTest::newRow("quota figures: zeros, no text") << "getAvailableQty" << QVariantList{10, 0.0, 0.0, 0.0};
    }

    void withoutLoginNothingIsSent()
    {
        QFETCH(QString, operation);
        QFETCH(QVariantList, answer);
        PromotionApiService *s = m_service;
        // Pairs each operation with the signal that reports its refusal. QMetaMethod lets the row
        // choose the signal at run time; both release calls report through the same one.
        const QHash<QString, std::pair<QMetaMethod, std::function<void()>>> calls{
            {"loadPromotions", {QMetaMethod::fromSignal(&PromotionApiService::promotionsLoadFailed), [s] { s->loadPromotions(0, 10); }}},
            {"loadPromotionDetails", {QMetaMethod::fromSignal(&PromotionApiService::promotionDetailsLoadFailed), [s] { s->loadPromotionDetails(3); }}},
            {"evaluatePromotions", {QMetaMethod::fromSignal(&PromotionApiService::promotionsEvaluateFailed), [s] { s->evaluatePromotions({}, 0, 0); }}},
            {"reserveQty", {QMetaMethod::fromSignal(&PromotionApiService::qtyReserved), [s] { s->reserveQty(10, 1, 101, 1, 1, "T"); }}},
            {"releaseReservation", {QMetaMethod::fromSignal(&PromotionApiService::reservationReleased), [s] { s->releaseReservation(1); }}},
            {"releaseCartReservations", {QMetaMethod::fromSignal(&PromotionApiService::reservationReleased), [s] { s->releaseCartReservations("T"); }}},
            {"getAvailableQty", {QMetaMethod::fromSignal(&PromotionApiService::availableQtyLoaded), [s] { s->getAvailableQty(10); }}},
        };
        // A misspelt name would make value() return an empty function, and calling that throws.
        // This check stops the row with a clear failure first.
        QVERIFY(calls.contains(operation));

        // Logging out comes before the call under test, and the journal check below then shows
        // that no request was made.
        m_fx->logOut();
        QSignalSpy spy(m_service, calls.value(operation).first);
        QSignalSpy anySuccess(m_service, &PromotionApiService::promotionsLoaded);
        LogCapture log;
        calls.value(operation).second();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first(), answer);
        QCOMPARE(anySuccess.count(), 0);
        QVERIFY(m_fx->server.journal().isEmpty());
        // A missing login is told to the caller through the signal and not logged as a warning.
        QCOMPARE(log.count("WARN"), 0);

        // No settings facade reads as no login too.
        PromotionApiService unconfigured(&m_fx->api, &m_fx->http, nullptr);
        QVERIFY(unconfigured.getAccessToken().isEmpty());
        m_fx->logIn();
        // The same service object had no token a moment ago, so it reads the token anew and does
        // not keep the one from its construction.
        QCOMPARE(m_service->getAccessToken(), m_fx->token);
    }

    void logHoldsNoTokenOrBody()
    {
        // Debug lets the most detailed lines into the capture, where a token or body would be most
        // likely to appear.
        Tillora::Utils::Logger::instance()->setLogLevel(Tillora::Utils::Logger::Debug);
        LogCapture log;
        ScriptedReply fail;
        fail.status = 500;
        // A sequence of one step: the first attempt gets the 500 and the retry reaches the demo
        // store. That puts the retry line in the log and still ends with ok true.
        m_fx->server.scriptSequence("POST", kForCart, {fail});
        bool ok = false;
        m_service->loadPromotionsForCartSync({13, 23}, 3, 2, &ok);
        QVERIFY(ok);
        m_service->loadPromotionsForCartSync({13}, 0, 0, &ok);
        // The barcode is a marker text, easy to find if any part of the cart were logged.
        m_service->evaluatePromotions({QVariantMap{{"barcode", "RAHASIA-BARCODE"}}}, 100, 0);
        m_service->reserveQty(kQuotaProgram, 1, kSession, kMachine, 1, "TRX-LOG");
        m_service->releaseCartReservations("TRX-LOG");
        // The logger is one shared instance, so the level would carry over into later tests. It is
        // set back before the checks because a failed check leaves the function at once.
        Tillora::Utils::Logger::instance()->setLogLevel(Tillora::Utils::Logger::Info);

        QVERIFY(log.contains("retry sekali"));
        // Product 13 without member or method gives programs 1, 2, 7 and 9, hence 4. Finding this
        // line and the retry line proves that the capture worked, which gives the absence checks
        // below their meaning.
        QVERIFY(log.contains("loadPromotionsForCartSync: 4 program(s) for 1 product id(s) (customer=0, pm=0) in "));
        QVERIFY(!log.contains(m_fx->token));
        // This name and "cart_identifier" further down are keys of the request bodies, so finding
        // either would mean that a body had been logged.
        QVERIFY(!log.contains("product_ids"));
        QVERIFY(!log.contains("RAHASIA-BARCODE"));
        QVERIFY(!log.contains("cart_identifier"));
    }

private:
    // Owns the server, the clients and the service for the current test row.
    std::unique_ptr<PromotionFixture> m_fx;
    // Not owned: it points at the service inside m_fx and must never be deleted or used after
    // cleanup().
    PromotionApiService *m_service = nullptr;
};

// Starts the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestPromotionApiService)
#include "tst_promotionapiservice.moc"
