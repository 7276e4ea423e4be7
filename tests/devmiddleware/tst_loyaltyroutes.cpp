/*
 * Runs the loyalty and promotion routes against a development server started for each test, with
 * real HTTP requests whose status and body are then checked. Requests go through call(), which
 * adds the address and the token; forCart(), reserve(), effectiveFor() and sell() build the bodies
 * on top of it. The quota tests follow one program's count from 38 downwards as sales spend it and
 * reservations hold it. The server takes its time from m_now, so a test moves the clock instead of
 * waiting. Table-driven tests take their rows from the function of the same name ending in _data.
 */
#include "devmiddleware/devmiddleware.h"
#include "models/apiresponse.h"
#include "network/httpclient.h"
#include "support/promotionfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <algorithm>
#include <memory>

using Tillora::DevMiddleware::Server;
using Tillora::Models::ApiResponse;
using Tillora::Network::Http::HttpClient;

namespace {
using namespace Tillora::Test::DemoPromotions;
using Tillora::Test::sortedIds;
const QString kCoffeeCan = QStringLiteral("8991074100777"); // item 11, the quota program's product

// Returns the first record with this id, or an empty map when there is none. Fields read from that
// empty map come out as 0 or false, so a lookup that misses does not fail by itself.
QVariantMap byId(const QVariantList &records, int id)
{
    for (const QVariant &r : records) {
        if (r.toMap().value("id").toInt() == id)
            return r.toMap();
    }
    return {};
}
} // namespace

// The loyalty-program and promotion-quota routes of the development
// middleware as the point of sale meets them.
class TestLoyaltyRoutes : public QObject
{
    Q_OBJECT

private:
    // Replaced for every test, so sales, reservations and tokens of one test do not reach the
    // next.
    std::unique_ptr<Server> m_server;
    std::unique_ptr<HttpClient> m_http;
    // Sent by call() as the bearer token. Tests may overwrite it, since init() issues a new one.
    QString m_token;
    // The server's idea of the current time, in UTC. The clock set in init() reads this member on
    // each call, so adding seconds here takes effect at once.
    QDateTime m_now;

    // The path goes in without a leading slash and may carry a query string.
    QString url(const QString &path) const { return m_server->url() + QStringLiteral("/api/v1/") + path; }
    QStringList headers(bool withToken = true) const
    {
        QStringList h{QStringLiteral("Content-Type: application/json")};
        if (withToken)
            h << QStringLiteral("Authorization: Bearer %1").arg(m_token);
        return h;
    }
    // Sends one request and returns the parsed answer whatever its status. A method other than GET
    // or DELETE goes out as POST, and the body is used for POST alone, so a table can hand the
    // same body to routes of each kind.
    ApiResponse call(const QString &method, const QString &path, const QByteArray &body = {}, bool withToken = true)
    {
        if (method == QLatin1String("GET"))
            return m_http->get(url(path), headers(withToken));
        if (method == QLatin1String("DELETE"))
            return m_http->deleteResource(url(path), headers(withToken));
        return m_http->post(url(path), body, headers(withToken));
    }
    // Keeps the type of each value: a number stays a JSON number and a string stays text. The rows
    // that send a quantity as text depend on this.
    static QByteArray json(const QVariantMap &map) { return QJsonDocument::fromVariant(map).toJson(); }
    // Returns the programs the route names for a cart. The status is not looked at, and an answer
    // without a "data" list gives an empty result, so tests about errors use call() instead.
    QVariantList forCart(const QVariantMap &body)
    {
        const ApiResponse r = call("POST", "loyalty-programs/for-cart", json(body));
        return r.data.value("data").toList();
    }
    // Asks for a hold on the quota program for one cart. The session and the machine have to
    // belong together, or the server answers 400. No hold time is sent, so the default of 600
    // seconds applies.
    ApiResponse reserve(double qty, const QString &cart)
    {
        return call("POST", "promotions/reserve",
                    json({{"program_id", kQuotaProgram}, {"reward_id", kQuotaReward}, {"session_id", kSession},
                          {"machine_id", kMachine}, {"qty", qty}, {"cart_identifier", cart}}));
    }
    // Effective remaining quota of the quota program as a cart sees it.
    double effectiveFor(const QString &cart = QString())
    {
        // Product 11 brings the quota program into the answer. Without a cart identifier every
        // live reservation counts against the figure; with one, the cart's own are left out.
        QVariantMap body{{"product_ids", QVariantList{11}}};
        if (!cart.isEmpty())
            body.insert("cart_identifier", cart);
        return byId(forCart(body), kQuotaProgram).value("effective_remaining_qty").toDouble();
    }
    // Records a sale of the quota product with the promotion applied to its line. The promotion
    // carries an amount but no units of its own, so the line's count is what the quota loses: 3
    // units take it from 38 to 35. The sale number also acts as the cart identifier, which is how
    // a sale finds the reservations made for it.
    ApiResponse sell(const QString &number, double units)
    {
        const QVariantMap line{{"barcode", kCoffeeCan}, {"name", "Kopi Susu Kaleng 240 ml"}, {"count", units},
                               {"price", 8500}, {"applied_promotions", QVariantList{QVariantMap{{"program_id", kQuotaProgram}, {"amount", 1500 * units}}}}};
        return call("POST", "solds",
                    json({{"number", number}, {"session_id", kSession}, {"machine_id", kMachine},
                          {"items", QVariantList{line}}, {"total", 8500 * units}, {"payment", 8500 * units},
                          {"allow_zero_stock", true}}));
    }

private slots:
    // Qt Test calls this before each test function and again before each data row, so every row
    // starts with the full quota of 38 and no reservations. If listening fails here, the test
    // function is not run.
    void init()
    {
        m_server = std::make_unique<Server>();
        QVERIFY(m_server->listen(0));
        m_now = QDateTime::currentDateTimeUtc();
        // The lambda reads m_now through this rather than copying it, which is what lets a test
        // move time after the server has started.
        m_server->setClock([this]() { return m_now; });
        m_http = std::make_unique<HttpClient>();
        m_token = m_server->issueToken(1);
    }

    // Runs after a failed test as well. The client goes first, while the server it talked to still
    // exists.
    void cleanup()
    {
        m_http.reset();
        m_server.reset();
    }

    // One row for each route. On a new server no reservation 1 exists, so a 401 on that row rather
    // than a 404 shows that the token is checked before the record is looked up.
    void everyRouteChecksTheToken_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("list") << "GET" << "loyalty-programs";
        QTest::newRow("rules") << "GET" << "loyalty-programs/3/rules";
        QTest::newRow("rewards") << "GET" << "loyalty-programs/3/rewards";
        QTest::newRow("for cart") << "POST" << "loyalty-programs/for-cart";
        QTest::newRow("reserve") << "POST" << "promotions/reserve";
        QTest::newRow("release one") << "DELETE" << "promotions/reserve/1";
        QTest::newRow("release cart") << "DELETE" << "promotions/reserve/cart/TRX-1";
        QTest::newRow("quota figures") << "GET" << "promotions/available-qty/10";
        QTest::newRow("evaluate") << "POST" << "promotions/evaluate";
    }

    // Tries three kinds of missing permission in turn: no header, a token that was never issued,
    // and one that was issued and then revoked. The body is not a valid reservation, so on that
    // route 401 instead of 422 also shows that the token comes before the body check.
    void everyRouteChecksTheToken()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        const QByteArray body = R"({"product_ids":[11]})";
        QCOMPARE(call(method, path, body, false).statusCode, 401);
        m_token = QStringLiteral("not-a-token");
        QCOMPARE(call(method, path, body).statusCode, 401);
        // A separate token is issued so that the refusal can only come from the revocation, not
        // from a malformed or unknown token.
        const QString revoked = m_server->issueToken(1);
        m_server->revokeToken(revoked);
        m_token = revoked;
        QCOMPARE(call(method, path, body).statusCode, 401);
    }

    // The count column is the number of programs that pass the filter, not the size of the page.
    // In the rows with status 422 the count and the ids are placeholders that the test does not
    // read.
    void programPages_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("ids");

        QTest::newRow("active only, first page") << "skip=0&limit=3&activeOnly=true" << 200 << 11 << QList<int>{1, 2, 3};
        // Skipping 10 of the 12 programs leaves 11 and 12, fewer than the limit of 5, while the
        // count stays 12.
        QTest::newRow("all programs count the inactive one") << "skip=10&limit=5&activeOnly=false" << 200 << 12
                                                             << QList<int>{11, 12};
        QTest::newRow("last active page") << "skip=10&limit=5&activeOnly=true" << 200 << 11 << QList<int>{11};
        // A skip beyond the last program is an empty page and not an error. The row leaves out
        // activeOnly and still counts 12, so inactive programs are included by default.
        QTest::newRow("past the end") << "skip=40&limit=5" << 200 << 12 << QList<int>{};
        QTest::newRow("negative skip") << "skip=-1&limit=5" << 422 << 0 << QList<int>{};
        QTest::newRow("limit not a number") << "skip=0&limit=abc" << 422 << 0 << QList<int>{};
        QTest::newRow("zero limit") << "limit=0" << 422 << 0 << QList<int>{};
        QTest::newRow("activeOnly neither true nor false") << "activeOnly=maybe" << 422 << 0 << QList<int>{};
    }

    void programPages()
    {
        QFETCH(QString, query);
        QFETCH(int, status);
        const ApiResponse r = call("GET", "loyalty-programs?" + query);
        QCOMPARE(r.statusCode, status);
        // A refused query has to carry a "detail" entry, and the client has to turn the answer
        // into a message that is not empty.
        if (status != 200) {
            QVERIFY(r.data.contains("detail"));
            QVERIFY(!r.message.isEmpty());
            return;
        }
        QTEST(r.data.value("count").toInt(), "count");
        const QVariantList page = r.data.value("data").toList();
        QTEST(sortedIds(page), "ids");
        // The list gives programs without their rules and rewards, which have routes of their own.
        // The for-cart route differs here, as it sends both along.
        for (const QVariant &p : page) {
            QVERIFY(!p.toMap().contains("rules"));
            QVERIFY(!p.toMap().contains("rewards"));
            QVERIFY(p.toMap().contains("name"));
        }
    }

    void rulesAndRewardsAreTopLevelArrays()
    {
        const ApiResponse rules = call("GET", "loyalty-programs/6/rules");
        QCOMPARE(rules.statusCode, 200);
        QCOMPARE(sortedIds(rules.data.value("data").toList()), QList<int>{601});
        QCOMPARE(rules.data.keys(), QStringList{"data"}); // the array itself, stored under "data" by the client
        const ApiResponse rewards = call("GET", "loyalty-programs/6/rewards");
        QCOMPARE(sortedIds(rewards.data.value("data").toList()), QList<int>{6001});
        // An id that is not a number gets the same 404 as an unknown one, not the 422 that a bad
        // query value gets.
        QCOMPARE(call("GET", "loyalty-programs/999/rules").statusCode, 404);
        QCOMPARE(call("GET", "loyalty-programs/abc/rewards").statusCode, 404);
        QCOMPARE(call("GET", "loyalty-programs/999/rewards").message, QStringLiteral("Loyalty program not found"));
    }

    void forCartNamesOnlyProgramsOfTheProducts_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QList<int>>("ids");

        // 1 (loyalty), 2 (whole order) and 9 (BCA Debit) apply to any product; 12 is inactive.
        QTest::newRow("coffee powder: free tea gift") << QByteArray(R"({"product_ids":[13]})") << 200
                                                      << QList<int>{1, 2, 7, 9};
        QTest::newRow("instant noodles: buy 2 get 1") << QByteArray(R"({"product_ids":[1],"customer_id":1})") << 200
                                                      << QList<int>{1, 2, 6, 9};
        QTest::newRow("several products") << QByteArray(R"({"product_ids":[26,31,17],"payment_method_id":2})") << 200
                                          << QList<int>{1, 2, 4, 5, 8, 9};
        // Program 11 also counts as active in programPages, so its end date takes it out of
        // neither list. Only the active flag does that, as the next row shows with program 12.
        QTest::newRow("expired program is still named") << QByteArray(R"({"product_ids":[37]})") << 200
                                                        << QList<int>{1, 2, 9, 11};
        QTest::newRow("inactive program is not") << QByteArray(R"({"product_ids":[15]})") << 200
                                                 << QList<int>{1, 2, 9};
        // An empty list is a valid request and gives the programs that apply to any product.
        // Leaving the key out is refused, as the row after it shows.
        QTest::newRow("empty list: programs for any product") << QByteArray(R"({"product_ids":[]})") << 200
                                                              << QList<int>{1, 2, 9};
        QTest::newRow("no product_ids") << QByteArray(R"({"customer_id":1})") << 422 << QList<int>{};
        QTest::newRow("product_ids not a list") << QByteArray(R"({"product_ids":"13"})") << 422 << QList<int>{};
        // Product ids must be whole JSON numbers: text that reads as a number and a fraction are
        // both refused rather than converted.
        QTest::newRow("text element") << QByteArray(R"({"product_ids":["13"]})") << 422 << QList<int>{};
        QTest::newRow("fraction element") << QByteArray(R"({"product_ids":[13.5]})") << 422 << QList<int>{};
        QTest::newRow("customer not a number") << QByteArray(R"({"product_ids":[13],"customer_id":"1"})") << 422
                                               << QList<int>{};
        QTest::newRow("not JSON") << QByteArray("product_ids=13") << 422 << QList<int>{};
    }

    void forCartNamesOnlyProgramsOfTheProducts()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const ApiResponse r = call("POST", "loyalty-programs/for-cart", body);
        QCOMPARE(r.statusCode, status);
        if (status != 200) {
            QVERIFY(!r.data.value("detail").toString().isEmpty());
            return;
        }
        const QVariantList programs = r.data.value("data").toList();
        QTEST(sortedIds(programs), "ids");
        // Each program named for a cart brings at least one rule and one reward with it.
        for (const QVariant &p : programs) {
            QVERIFY(!p.toMap().value("rules").toList().isEmpty());
            QVERIFY(!p.toMap().value("rewards").toList().isEmpty());
        }
    }

    // Every program, rule and reward of the demo store carries the keys the
    // engine, the promotions page and its detail dialog read.
    void demoProgramsCarryEveryKeyTheClientReads()
    {
        const QStringList programKeys{"id", "name", "program_type", "trigger", "active", "pos_ok", "is_nominative",
                                      "is_stackable", "sequence", "limit_quantity", "max_discounted_qty",
                                      "date_from", "date_to", "limit_usage", "max_usage", "total_order_count",
                                      "rules", "rewards"};
        const QStringList ruleKeys{"active", "payment_method_ids", "any_product", "product_ids_json", "product_ids",
                                   "minimum_amount", "minimum_qty", "reward_point_mode", "reward_point_amount",
                                   "code", "mode", "product_names", "product_category_name", "product_tag_name"};
        const QStringList rewardKeys{"active", "reward_type", "id", "description", "discount_mode", "discount",
                                     "discount_max_amount", "discount_applicability", "discount_product_ids_json",
                                     "discount_product_ids", "discount_product_category_id", "discount_product_tag_id",
                                     "discount_line_product_id", "discount_line_product_name", "discount_product_names",
                                     "reward_product_id", "reward_product_name", "reward_product_qty",
                                     "required_points", "reward_product_price"};
        // Reads the store directly instead of going through a route, so keys that the routes add
        // or leave out play no part in this check.
        const QJsonArray programs = m_server->store().value("loyalty_programs").toArray();
        QVERIFY(programs.size() >= 12);
        // Gathers the kinds of program, rule and reward met in the loops below. It is compared
        // with a fixed list at the end, so demo data that loses the last example of a kind fails
        // the test.
        QSet<QString> kinds;
        for (const QJsonValue &v : programs) {
            const QJsonObject p = v.toObject();
            // Only the presence of a key is required. A key holding null or an empty value passes.
            for (const QString &key : programKeys)
                QVERIFY2(p.contains(key), qPrintable(QStringLiteral("program %1 lacks %2").arg(p.value("id").toInt()).arg(key)));
            for (const QJsonValue &rule : p.value("rules").toArray()) {
                for (const QString &key : ruleKeys)
                    QVERIFY2(rule.toObject().contains(key), qPrintable(key));
                if (!rule.toObject().value("payment_method_ids").toArray().isEmpty())
                    kinds.insert("payment method");
            }
            for (const QJsonValue &reward : p.value("rewards").toArray()) {
                for (const QString &key : rewardKeys)
                    QVERIFY2(reward.toObject().contains(key), qPrintable(key));
                // Joins the reward type and what it applies to, so a type of "discount" with
                // "specific" becomes "discount specific", one of the names expected below.
                kinds.insert(reward.toObject().value("reward_type").toString() + " "
                             + reward.toObject().value("discount_applicability").toString());
            }
            kinds.insert(p.value("program_type").toString());
            if (p.value("is_nominative").toBool())
                kinds.insert("member only");
            if (p.value("is_stackable").toBool())
                kinds.insert("stackable");
            if (!p.value("active").toBool())
                kinds.insert("inactive");
            // Compares the text of the end date and not the clock. If the demo program gets
            // another date, this line has to change with it.
            if (p.value("date_to").toString() == "2026-08-31")
                kinds.insert("expired");
        }
        // On failure the message is the kind that no program, rule or reward supplied.
        for (const char *kind : {"loyalty", "buy_x_get_y", "payment method", "member only", "stackable", "inactive",
                                    "expired", "discount order", "discount specific", "discount cheapest", "product order"})
            QVERIFY2(kinds.contains(QLatin1String(kind)), kind);
        // The technical products of the discount lines exist and are not for sale.
        const QJsonArray items = m_server->store().value("items").toArray();
        for (const QJsonValue &v : programs) {
            for (const QJsonValue &reward : v.toObject().value("rewards").toArray()) {
                const int id = reward.toObject().value("discount_line_product_id").toInt();
                // A reward without a discount line product reads as 0 here, whether the value is 0
                // or null, and has no item to look for.
                if (id == 0)
                    continue;
                const auto item = std::find_if(items.begin(), items.end(),
                                               [id](const QJsonValue &i) { return i.toObject().value("id").toInt() == id; });
                // Has to come before the next line: when it fails it leaves the function, so the
                // end iterator is not dereferenced.
                QVERIFY2(item != items.end(), qPrintable(QString::number(id)));
                QVERIFY((*item).toObject().value("code").toString().startsWith("PROD-"));
            }
        }
    }

    // Tells the two figures apart: remaining_qty falls with sales alone, effective_remaining_qty
    // also with what other carts hold. Selling 3 takes both from 38 to 35; a hold of 5 for TRX-A
    // then lowers only the effective one to 30. TRX-A itself still sees 35, while TRX-B sees 30.
    void quotaSpentBySalesAndHeldByOtherCarts()
    {
        QVariantMap program = byId(forCart({{"product_ids", QVariantList{11}}}), kQuotaProgram);
        QCOMPARE(program.value("limit_quantity").toBool(), true);
        QCOMPARE(program.value("remaining_qty").toDouble(), 38.0);
        QCOMPARE(program.value("effective_remaining_qty").toDouble(), 38.0);
        // A program without a quota carries neither figure.
        QVERIFY(!byId(forCart({{"product_ids", QVariantList{11}}}), 2).contains("remaining_qty"));

        // A recorded sale spends it.
        QCOMPARE(sell("TRX-SOLD-1", 3).statusCode, 201);
        program = byId(forCart({{"product_ids", QVariantList{11}}}), kQuotaProgram);
        QCOMPARE(program.value("remaining_qty").toDouble(), 35.0);
        QCOMPARE(program.value("effective_remaining_qty").toDouble(), 35.0);

        // Another cart's reservation holds part of the rest; a cart's own does not count against it.
        QVERIFY(reserve(5, "TRX-A").data.value("success").toBool());
        program = byId(forCart({{"product_ids", QVariantList{11}}}), kQuotaProgram);
        QCOMPARE(program.value("remaining_qty").toDouble(), 35.0);
        QCOMPARE(program.value("effective_remaining_qty").toDouble(), 30.0);
        QCOMPARE(effectiveFor("TRX-A"), 35.0);
        QCOMPARE(effectiveFor("TRX-B"), 30.0);

        // The same state on the route for a single program: 35 left after sales, minus 5 reserved,
        // gives 30.
        const ApiResponse figures = call("GET", "promotions/available-qty/10");
        QCOMPARE(figures.data.value("base_remaining_qty").toDouble(), 35.0);
        QCOMPARE(figures.data.value("total_reserved").toDouble(), 5.0);
        QCOMPARE(figures.data.value("effective_remaining_qty").toDouble(), 30.0);
        QCOMPARE(call("GET", "promotions/available-qty/4040").statusCode, 404);
        QCOMPARE(call("GET", "promotions/available-qty/2").data.value("limit_quantity").toBool(), false);
    }

    // A middleware counts a program's use from the sale's lines, whether or not
    // the sale names its programs in "used_program_ids" (a single payment does not).
    void saleSpendsTheQuotaByItsLines_data()
    {
        QTest::addColumn<QVariantList>("rewardLines");
        QTest::addColumn<QVariantList>("applied"); // on the can's line of 5 units
        QTest::addColumn<QVariantList>("usedProgramIds");
        QTest::addColumn<double>("remaining"); // of 38

        // Builds a reward line of 3 units for the quota reward. An entry in extra replaces the
        // default of the same key, so a row spells out only what differs.
        const auto discountLine = [](const QVariantMap &extra) {
            QVariantMap line{{"barcode", "DISCOUNT_909"}, {"name", "Discount: Flash Sale"}, {"count", 3},
                             {"price", -1500}, {"is_reward_line", true}, {"reward_id", kQuotaReward},
                             {"discount_line_product_id", 909}};
            for (auto it = extra.cbegin(); it != extra.cend(); ++it)
                line.insert(it.key(), it.value());
            return QVariant(line);
        };
        // The line has no program id, so the server has to find the program through the reward.
        // Its 3 units leave 38 - 3 = 35.
        QTest::newRow("reward line as the program sends it (reward id only)")
            << QVariantList{discountLine({})} << QVariantList{} << QVariantList{} << 35.0;
        // A reward id of 0 leaves the program id as the only usable link to the program.
        QTest::newRow("reward line with its program id")
            << QVariantList{discountLine({{"program_id", kQuotaProgram}, {"reward_id", 0}})} << QVariantList{}
            << QVariantList{} << 35.0;
        // Naming the program as well adds no further use: the result is 35, not 34.
        QTest::newRow("reward line and used_program_ids: counted once")
            << QVariantList{discountLine({})} << QVariantList{} << QVariantList{kQuotaProgram} << 35.0;
        // Both lines have 3 units and the same reward id, and differ only in their identifier
        // code. They spend 3 units together, not 6, so 35 remain and not 32.
        QTest::newRow("two lines of one reward count once")
            << QVariantList{discountLine({{"reward_identifier_code", "REWARD_10_10001_PRODUCT"}}),
                            discountLine({{"reward_identifier_code", "REWARD_10_10001_DISCOUNT"}})}
            << QVariantList{} << QVariantList{} << 35.0;
        // The promotion's own qty of 2 goes before the 5 units of the line: 38 - 2 = 36.
        QTest::newRow("applied promotion counts its own units")
            << QVariantList{} << QVariantList{QVariantMap{{"program_id", kQuotaProgram}, {"amount", 3000}, {"qty", 2}}}
            << QVariantList{} << 36.0;
        // With no qty on the promotion, the 5 units of the line are spent: 38 - 5 = 33. Naming the
        // program as well does not add a sixth.
        QTest::newRow("applied promotion without units counts the line")
            << QVariantList{} << QVariantList{QVariantMap{{"program_id", kQuotaProgram}, {"amount", 7500}}}
            << QVariantList{kQuotaProgram} << 33.0;
        // Without any line to count from, the name alone is worth one unit: 38 - 1 = 37.
        QTest::newRow("only named in used_program_ids: one use")
            << QVariantList{} << QVariantList{} << QVariantList{kQuotaProgram} << 37.0;
        QTest::newRow("no promotion: nothing spent") << QVariantList{} << QVariantList{} << QVariantList{} << 38.0;
    }
    void saleSpendsTheQuotaByItsLines()
    {
        QFETCH(QVariantList, rewardLines);
        QFETCH(QVariantList, applied);
        QFETCH(QVariantList, usedProgramIds);
        QFETCH(double, remaining);
        QVariantMap can{{"barcode", kCoffeeCan}, {"name", "Kopi Susu Kaleng 240 ml"}, {"count", 5}, {"price", 8500}};
        // Optional keys are added only when the row has a value, so the server also meets sales
        // that lack the key altogether and not just ones with an empty list.
        if (!applied.isEmpty())
            can.insert("applied_promotions", applied);
        QVariantList items{can};
        items += rewardLines;
        QVariantMap sale{{"number", "TRX-LINES-1"}, {"session_id", kSession}, {"machine_id", kMachine},
                         {"items", items}, {"total", 42500}, {"payment", 42500}, {"allow_zero_stock", true}};
        if (!usedProgramIds.isEmpty())
            sale.insert("used_program_ids", usedProgramIds);
        // The sale must be accepted first, since a refused one would leave the quota at 38 and
        // make the figure below misleading.
        QCOMPARE(call("POST", "solds", json(sale)).statusCode, 201);
        QCOMPARE(byId(forCart({{"product_ids", QVariantList{11}}}), kQuotaProgram).value("remaining_qty").toDouble(),
                 remaining);
    }

    // Walks the quota down to nothing and checks who may still sell. Of 38, TRX-A holds 30, so 8
    // are free: a request for 9 fails and one for exactly 8 succeeds, leaving 0 for everybody
    // else.
    void reservationBeyondTheQuotaIsRefused()
    {
        const ApiResponse held = reserve(30, "TRX-A");
        QCOMPARE(held.statusCode, 200);
        QCOMPARE(held.data.value("success").toBool(), true);
        QVERIFY(held.data.value("reservation_id").toInt() > 0);
        QCOMPARE(held.data.value("available_qty").toDouble(), 8.0);

        // A reservation refused for lack of quota is an ordinary answer with status 200. Callers
        // have to read "success", and available_qty tells them how much they could still ask for.
        const ApiResponse refused = reserve(9, "TRX-B");
        QCOMPARE(refused.statusCode, 200);
        QCOMPARE(refused.data.value("success").toBool(), false);
        QCOMPARE(refused.data.value("message").toString(), QStringLiteral("Kuota promo tidak cukup (tersisa 8)"));
        QCOMPARE(refused.data.value("available_qty").toDouble(), 8.0);
        QVERIFY(reserve(8, "TRX-B").data.value("success").toBool());
        QCOMPARE(effectiveFor(), 0.0);

        // The sale of another cart cannot take what the reservations hold.
        const ApiResponse blocked = sell("TRX-C", 1);
        QCOMPARE(blocked.statusCode, 409);
        QCOMPARE(blocked.data.value("error").toString(), QStringLiteral("promo_limit_exceeded"));
        // The holder's sale may, and consumes its reservation.
        QCOMPARE(sell("TRX-A", 30).statusCode, 201);
        QCOMPARE(call("GET", "promotions/available-qty/10").data.value("total_reserved").toDouble(), 8.0);
        QCOMPARE(byId(forCart({{"product_ids", QVariantList{11}}}), kQuotaProgram).value("remaining_qty").toDouble(), 8.0);
        QCOMPARE(call("DELETE", "promotions/reserve/cart/TRX-A").data.value("released_qty").toDouble(), 0.0);
    }

    // Covers the ways a hold ends without a sale: released by its id, released with its whole
    // cart, or lapsed with time. A cart may have several holds at once; here 4, 6 and 3 are
    // reserved, which leaves 38 - 13 = 25.
    void reservationsAreReleasedAndLapse()
    {
        const int first = reserve(4, "TRX-A").data.value("reservation_id").toInt();
        const int second = reserve(6, "TRX-A").data.value("reservation_id").toInt();
        reserve(3, "TRX-B");
        QVERIFY(first > 0 && second > first);
        QCOMPARE(effectiveFor(), 25.0);

        ApiResponse r = call("DELETE", QStringLiteral("promotions/reserve/%1").arg(first));
        QCOMPARE(r.data.value("success").toBool(), true);
        QCOMPARE(r.data.value("released_qty").toDouble(), 4.0);
        // Releasing the same id twice gives 404 and frees nothing more, so the figure goes from 25
        // to 29 once.
        QCOMPARE(call("DELETE", QStringLiteral("promotions/reserve/%1").arg(first)).statusCode, 404);
        QCOMPARE(effectiveFor(), 29.0);

        // Only the hold of 6 is left for this cart, so one reservation is released and 29 rises to
        // 35.
        r = call("DELETE", "promotions/reserve/cart/TRX-A");
        QCOMPARE(r.data.value("success").toBool(), true);
        QCOMPARE(r.data.value("released_qty").toDouble(), 6.0);
        QCOMPARE(r.data.value("message").toString(), QStringLiteral("Released 1 reservation(s)"));
        QCOMPARE(effectiveFor(), 35.0);
        // A new reservation never takes an id that was handed out before.
        QVERIFY(reserve(1, "TRX-C").data.value("reservation_id").toInt() > second);

        // Reservations lapse after their hold time (600 s unless asked otherwise).
        m_now = m_now.addSecs(599);
        QCOMPARE(effectiveFor(), 34.0);
        m_now = m_now.addSecs(2);
        QCOMPARE(effectiveFor(), 38.0);
        // A lapsed hold is not released again. For a cart with nothing held, the answer is a
        // quantity of 0.
        QCOMPARE(call("DELETE", "promotions/reserve/cart/TRX-B").data.value("released_qty").toDouble(), 0.0);

        // Sent through call() because reserve() has no parameter for the hold time. With 30
        // seconds asked for, the 2 units are free again after 31.
        const ApiResponse shortHold = call("POST", "promotions/reserve",
                                           json({{"program_id", kQuotaProgram}, {"reward_id", kQuotaReward}, {"session_id", kSession},
                                                 {"machine_id", kMachine}, {"qty", 2}, {"cart_identifier", "TRX-D"},
                                                 {"timeout_seconds", 30}}));
        QVERIFY(shortHold.data.value("success").toBool());
        QCOMPARE(effectiveFor(), 36.0);
        m_now = m_now.addSecs(31);
        QCOMPARE(effectiveFor(), 38.0);
    }

    // Each row changes one field of a valid request, so the status can be put down to that field:
    // 422 for a missing or malformed value, 400 for a session that does not fit the machine, 404
    // for an unknown program.
    void reservationRequestsAreChecked_data()
    {
        QTest::addColumn<QVariantMap>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("success");

        const QVariantMap good{{"program_id", kQuotaProgram}, {"reward_id", kQuotaReward}, {"session_id", kSession},
                               {"machine_id", kMachine}, {"qty", 1}, {"cart_identifier", "TRX-1"}};
        // Returns a copy of the valid body with one key changed. An invalid QVariant means that
        // the key is removed, which is how a row tests a missing field.
        const auto with = [good](const QString &key, const QVariant &value) {
            QVariantMap b = good;
            if (value.isValid())
                b.insert(key, value);
            else
                b.remove(key);
            return b;
        };
        QTest::newRow("well formed") << good << 200 << true;
        QTest::newRow("no cart identifier") << with("cart_identifier", QVariant()) << 422 << false;
        QTest::newRow("blank cart identifier") << with("cart_identifier", "  ") << 422 << false;
        QTest::newRow("zero qty") << with("qty", 0) << 422 << false;
        QTest::newRow("qty as text") << with("qty", "2") << 422 << false;
        QTest::newRow("no program") << with("program_id", QVariant()) << 422 << false;
        QTest::newRow("session of another machine") << with("machine_id", 2) << 400 << false;
        QTest::newRow("unknown program") << with("program_id", 4040) << 404 << false;
        // A program without a limit has nothing to hold, so the request succeeds and the
        // reservation id is 0. Callers must not take 0 for an id they can release.
        QTest::newRow("program without quota needs none") << with("program_id", 3) << 200 << true;
    }

    void reservationRequestsAreChecked()
    {
        QFETCH(QVariantMap, body);
        const ApiResponse r = call("POST", "promotions/reserve", json(body));
        QTEST(r.statusCode, "status");
        QTEST(r.data.value("success").toBool(), "success");
        // Applies to the row for program 3 only; the other rows have a different program id or
        // none.
        if (body.value("program_id") == 3)
            QCOMPARE(r.data.value("reservation_id").toInt(), 0);
    }

    // The route gives an empty result for this request. Comparing the whole map means that an
    // additional key in the answer fails too. The body has to be a JSON object, so an array is
    // refused with 422.
    void evaluateIsAStandIn()
    {
        const ApiResponse r = call("POST", "promotions/evaluate", R"({"total_amount":10000,"cart":[]})");
        QCOMPARE(r.statusCode, 200);
        QCOMPARE(r.data, (QVariantMap{{"applicable_promotions", QVariantList{}}, {"total_discount", 0},
                                      {"has_member_only", false}}));
        QCOMPARE(call("POST", "promotions/evaluate", "[1,2]").statusCode, 422);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestLoyaltyRoutes)
#include "tst_loyaltyroutes.moc"
