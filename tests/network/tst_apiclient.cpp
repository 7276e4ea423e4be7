/*
 * Checks the API client from two sides: what it asks of the HTTP layer, and what really travels
 * over a socket. For the first, RecordingClient takes the place of the HTTP client, notes the
 * request and returns a prepared reply, so methods, paths, headers and bodies can be pinned
 * without a network. For the second, Middleware runs the development server, whose journal shows
 * what arrived. Both sides depend on ConfigManager, a singleton holding the backend address:
 * initTestCase() sets a fixed host, and a Middleware object redirects it while it lives. Downloads
 * are tested apart, since they don't pass through the injected client.
 */
#include "config/configmanager.h"
#include "devmiddleware/devmiddleware.h"
#include "models/loginrequest.h"
#include "network/apiclient.h"
#include "network/endpoints.h"
#include "network/httpclient.h"
#include "network/ihttpclient.h"
#include "support/hostileserver.h"
#include "support/testenvironment.h"
#include "utils/logger.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <functional>

using Tillora::Config::ConfigManager;
using Tillora::Models::ApiResponse;
using Tillora::Models::LoginRequest;
using Tillora::Network::Api::ApiClient;
using Tillora::Network::Api::Endpoints;
using Tillora::Network::Http::HttpClient;
using Tillora::Network::Http::IHttpClient;
namespace Dev = Tillora::DevMiddleware;

namespace {

// Records the one call an ApiClient method makes and answers with a set reply.
class RecordingClient final : public IHttpClient
{
public:
    // Counts the requests, so a method that sends two or none is noticed. The fields below hold
    // the latest request only.
    int calls = 0;
    QString op, url;
    QByteArray body;
    QVariantMap form;
    QStringList headers;
    // Returned by every call as it stands. Tests fill it in before calling, to steer what
    // ApiClient has to deal with.
    ApiResponse reply{true, QString()};

    ApiResponse get(const QString &u, const QStringList &h) override { return record("GET", u, h); }
    // The body is kept as raw bytes, so that its layout can be checked as well as its JSON.
    ApiResponse post(const QString &u, const QByteArray &b, const QStringList &h) override
    {
        body = b;
        return record("POST", u, h);
    }
    // The form is kept as a map because encoding it is left to the HTTP client. The name FORM
    // instead of POST lets a test tell the two ways of posting apart.
    ApiResponse postForm(const QString &u, const QVariantMap &f, const QStringList &h) override
    {
        form = f;
        return record("FORM", u, h);
    }
    ApiResponse deleteResource(const QString &u, const QStringList &h) override { return record("DELETE", u, h); }
    // Replies are given at once, so a time-out has nothing to act on.
    void setTimeout(int) override {}

private:
    // Neither body nor form is cleared here. A client that has posted keeps them through a later
    // GET, so use a new client for each case.
    ApiResponse record(const char *name, const QString &u, const QStringList &h)
    {
        ++calls;
        op = QString::fromLatin1(name);
        url = u;
        headers = h;
        return reply;
    }
};

} // namespace

// The development middleware on a loopback port, with the backend settings
// pointing at it for as long as it lives.
class Middleware
{
public:
    // Tests create this before their ApiClient, so the settings already name the server's port
    // when the first URL is made.
    Middleware()
    {
        QVERIFY(Tillora::Test::startMiddleware(server));
    }
    // Puts back the address that initTestCase() set. The recorded tests expect that host and port,
    // and would otherwise see the address of a server that has gone.
    ~Middleware()
    {
        ConfigManager::instance()->setBackendUrl(QStringLiteral("http://mw.local"));
        ConfigManager::instance()->setBackendPort(8000);
    }
    // Public because tests work on it directly: they edit its store, add routes, script replies
    // and read its journal.
    Dev::Server server;
};

using Call = std::function<ApiResponse(ApiClient &)>;
// A column that holds a function lets a row carry the call itself, so one test body serves methods
// with quite different parameters. As with any such macro it must stand at global scope, before
// addColumn<Call>().
Q_DECLARE_METATYPE(Call)

class TestApiClient : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Tillora::Test::useApplicationIdentity();
        // Gives the recorded tests a known URL prefix. Nothing is sent to this host, because the
        // tests that expect it use RecordingClient.
        ConfigManager::instance()->setBackendUrl(QStringLiteral("http://mw.local"));
        ConfigManager::instance()->setBackendPort(8000);
    }
    // Left to the very end because every Middleware writes to the singleton when it is destroyed.
    void cleanupTestCase() { ConfigManager::destroy(); }

    // A row is one ApiClient call and the request it must cause. The path leaves out the host and
    // API prefix, which calls() puts in front. Bodies list their keys alphabetically because
    // QJsonObject keeps them sorted.
    void calls_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QByteArray>("body"); // compact JSON of the sent body, or empty

        // The first list belongs to requests without a JSON body, the second to those with one.
        // calls() compares whole lists, so the order counts: Content-Type comes before
        // Authorization.
        const QStringList b{QStringLiteral("Authorization: Bearer T")};
        const QStringList jb{QStringLiteral("Content-Type: application/json"), QStringLiteral("Authorization: Bearer T")};
        const QString t = QStringLiteral("T");
        // The body may be left out, as in the GET and DELETE rows and for logout, whose headers
        // name no content type.
        auto row = [](const char *name, Call c, const char *op, const char *path, const QStringList &h,
                      const QByteArray &body = QByteArray()) {
            QTest::newRow(name) << c << QString::fromLatin1(op) << QString::fromLatin1(path) << h << body;
        };
        row("logout", [t](ApiClient &a) { return a.logout(t); }, "POST", "login/logout", b);
        // Code and token are both strings, so swapping them would still compile. The row tells
        // them apart by where they end up, the code in the body and the token in the header. The
        // other calls with a token take it first.
        row("verify2FA takes the code first",
            [](ApiClient &a) { return a.verify2FA(QStringLiteral("123456"), QStringLiteral("T")); }, "POST",
            "login/verify-2fa", jb, R"({"code":"123456"})");
        row("verifyAndEnable2FA takes the code first",
            [](ApiClient &a) { return a.verifyAndEnable2FA(QStringLiteral("654321"), QStringLiteral("T")); }, "POST",
            "two-factor/verify-setup", jb, R"({"code":"654321"})");
        row("get2FASetup", [t](ApiClient &a) { return a.get2FASetup(t); }, "GET", "two-factor/setup", b);
        row("getCurrentUser", [t](ApiClient &a) { return a.getCurrentUser(t); }, "GET", "users/me", b);
        // The machine id goes into the path and is not repeated in the body; the settings map is
        // nested whole under its own key.
        row("reportMachineInfo",
            [t](ApiClient &a) { return a.reportMachineInfo(t, 3, QStringLiteral("2.0.0"), {{"lang", "id"}}); }, "POST",
            "machines/3/report-info", jb, R"({"app_version":"2.0.0","settings":{"lang":"id"}})");
        // Same path as getAppSettings further down. The public form differs only in sending no
        // token, so it can be used before anyone has logged in.
        row("getAppSettingsPublic sends no headers", [](ApiClient &a) { return a.getAppSettingsPublic(); }, "GET",
            "integration/app-settings", {});
        row("getCompanyBranchSettingsPublic sends no headers",
            [](ApiClient &a) { return a.getCompanyBranchSettingsPublic(); }, "GET",
            "integration/company-branch-settings", {});
        row("getAppSettings", [t](ApiClient &a) { return a.getAppSettings(t); }, "GET", "integration/app-settings", b);
        row("getTaxes", [t](ApiClient &a) { return a.getTaxes(t); }, "GET", "taxes", b);
        row("getTaxSettings", [t](ApiClient &a) { return a.getTaxSettings(t); }, "GET", "integration/tax-settings", b);
        row("getReceiptTemplate", [t](ApiClient &a) { return a.getReceiptTemplate(t); }, "GET",
            "integration/receipt-template", b);
        row("getMachines", [t](ApiClient &a) { return a.getMachines(t); }, "GET", "machines", b);
        row("getPaymentMethods", [t](ApiClient &a) { return a.getPaymentMethods(t, 2); }, "GET",
            "payment_methods?machine_id=2", b);
        row("createSession with notes",
            [t](ApiClient &a) { return a.createSession(t, 2, 150000.5, QStringLiteral("pagi")); }, "POST", "sessions",
            jb, R"({"machine_id":2,"notes":"pagi","opening_balance":150000.5})");
        // An empty note leaves the key out instead of sending an empty text, while a balance of 0
        // is still sent, since zero is a real opening balance.
        row("createSession without notes sends no notes key",
            [t](ApiClient &a) { return a.createSession(t, 2, 0, QString()); }, "POST", "sessions", jb,
            R"({"machine_id":2,"opening_balance":0})");
        row("closeSession without notes sends no notes key",
            [t](ApiClient &a) { return a.closeSession(t, 5, 250000, QString()); }, "POST", "sessions/5/close", jb,
            R"({"closing_balance":250000})");
        row("closeSession with notes", [t](ApiClient &a) { return a.closeSession(t, 5, 1, QStringLiteral("n")); },
            "POST", "sessions/5/close", jb, R"({"closing_balance":1,"notes":"n"})");
        row("getCurrentSession", [t](ApiClient &a) { return a.getCurrentSession(t, 2); }, "GET",
            "sessions/current?machine_id=2", b);
        row("getSession", [t](ApiClient &a) { return a.getSession(t, 5); }, "GET", "sessions/5", b);
        row("createCashMovement with a reason",
            [t](ApiClient &a) { return a.createCashMovement(t, 5, QStringLiteral("in"), 50000, QStringLiteral("modal")); },
            "POST", "sessions/5/cash-movements", jb, R"({"amount":50000,"reason":"modal","type":"in"})");
        // Unlike an empty note, an empty reason is not dropped: the key goes out with a default
        // text.
        row("createCashMovement empty reason is Setoran Kasir",
            [t](ApiClient &a) { return a.createCashMovement(t, 5, QStringLiteral("out"), 20000, QString()); }, "POST",
            "sessions/5/cash-movements", jb, R"({"amount":20000,"reason":"Setoran Kasir","type":"out"})");
        row("getCashMovements", [t](ApiClient &a) { return a.getCashMovements(t, 5); }, "GET",
            "sessions/5/cash-movements", b);
        // Nothing is added, renamed or left out, and the nested list becomes a JSON array.
        row("createSold sends the map unchanged",
            [t](ApiClient &a) { return a.createSold(t, {{"number", "R-1"}, {"lines", QVariantList{1, 2}}}); }, "POST",
            "solds", jb, R"({"lines":[1,2],"number":"R-1"})");
        row("getSold", [t](ApiClient &a) { return a.getSold(t, 81); }, "GET", "solds/81", b);
        // The slash becomes %2F so that the code stays one path segment. Sent raw, it would split
        // in two and no longer fit the route.
        row("getItemForCashier encodes the code",
            [t](ApiClient &a) { return a.getItemForCashier(t, QStringLiteral("AB/C")); }, "GET", "items/AB%2FC/cashier", b);
        row("searchItems", [t](ApiClient &a) { return a.searchItems(t, QStringLiteral("mie"), 0, 20); }, "GET",
            "items/search?q=mie&skip=0&limit=20", b);
        row("getMember", [t](ApiClient &a) { return a.getMember(t, 4); }, "GET", "members/4", b);
        row("searchMembers", [t](ApiClient &a) { return a.searchMembers(t, QStringLiteral("budi"), 10, 5); }, "GET",
            "members/search?q=budi&skip=10&limit=5", b);
        // The last argument is false here and leaves no trace in the query.
        row("getPosInfoMessages", [t](ApiClient &a) { return a.getPosInfoMessages(t, 0, 10, true, false); }, "GET",
            "pos-info-messages?skip=0&limit=10&active_only=true", b);
        // activeOnly=true is sent although the caller passes only skip and limit. Mind the
        // spelling, which differs from active_only in the row above.
        row("getPromotions", [t](ApiClient &a) { return a.getPromotions(t, 0, 100); }, "GET",
            "loyalty-programs?skip=0&limit=100&activeOnly=true", b);
        row("getPromotionRules", [t](ApiClient &a) { return a.getPromotionRules(t, 12); }, "GET",
            "loyalty-programs/12/rules", b);
        row("getPromotionRewards", [t](ApiClient &a) { return a.getPromotionRewards(t, 12); }, "GET",
            "loyalty-programs/12/rewards", b);
        row("evaluatePromotions", [t](ApiClient &a) { return a.evaluatePromotions(t, {{"subtotal", 1000}}); }, "POST",
            "promotions/evaluate", jb, R"({"subtotal":1000})");
        row("postPromotionsReserve", [t](ApiClient &a) { return a.postPromotionsReserve(t, {{"cart_key", "k"}}); },
            "POST", "promotions/reserve", jb, R"({"cart_key":"k"})");
        row("deletePromotionsReserve", [t](ApiClient &a) { return a.deletePromotionsReserve(t, 44); }, "DELETE",
            "promotions/reserve/44", b);
        // A cart key is free text and is encoded like an item code. In a path a space must be %20,
        // because a + there would mean a plus sign.
        row("deletePromotionsReserveCart", [t](ApiClient &a) { return a.deletePromotionsReserveCart(t, "tab 1"); },
            "DELETE", "promotions/reserve/cart/tab%201", b);
        row("getPromotionsAvailableQty", [t](ApiClient &a) { return a.getPromotionsAvailableQty(t, 9); }, "GET",
            "promotions/available-qty/9", b);
        row("empty token still sends the header", [](ApiClient &a) { return a.getTaxes(QString()); }, "GET", "taxes",
            QStringList{QStringLiteral("Authorization: Bearer ")});
    }
    void calls()
    {
        QFETCH(Call, call);
        QFETCH(QString, op);
        QFETCH(QString, path);
        QFETCH(QStringList, headers);
        QFETCH(QByteArray, body);

        RecordingClient http;
        // An unusual status, a message and an extra key: if ApiClient built a new reply instead of
        // passing this one on, one of the checks at the end would fail.
        http.reply.statusCode = 201;
        http.reply.message = QStringLiteral("as it comes");
        http.reply.data = {{"id", 1}, {"extra", "kept"}};
        ApiClient api(&http);
        const ApiResponse result = call(api);

        // Exactly one request, so nothing is retried or fetched on the side.
        QCOMPARE(http.calls, 1);
        QCOMPARE(http.op, op);
        // Host and port come from the settings at the time of the test, so an address left behind
        // by an earlier test would show here.
        QCOMPARE(http.url, QStringLiteral("http://mw.local:8000/api/v1/") + path);
        QCOMPARE(http.headers, headers);
        if (op == QLatin1String("POST")) {
            // Parsing the body and writing it out in compact form takes whitespace out of the
            // comparison; the layout is checked separately below.
            const QJsonDocument doc = QJsonDocument::fromJson(http.body);
            QCOMPARE(body.isEmpty() ? QByteArray() : doc.toJson(QJsonDocument::Compact), body);
            if (!body.isEmpty()) // indented, one member per line
                QVERIFY(http.body.contains("\n    \""));
        }
        QCOMPARE(result.statusCode, 201);
        QCOMPARE(result.message, QStringLiteral("as it comes"));
        QCOMPARE(result.data, http.reply.data);
    }

    // The password is made of characters that have a meaning in a form. They must still be raw in
    // the map, because the HTTP client encodes them later and encoding here would do it twice.
    void manager_verification_is_a_form_without_token()
    {
        RecordingClient http;
        ApiClient api(&http);
        api.verifyManager(LoginRequest(QStringLiteral("spv"), QStringLiteral("p+w d&=%")));
        QCOMPARE(http.op, QStringLiteral("FORM"));
        QCOMPARE(http.url, QStringLiteral("http://mw.local:8000/api/v1/auth/verify-manager"));
        QCOMPARE(http.headers, QStringList{QStringLiteral("Content-Type: application/x-www-form-urlencoded")});
        QCOMPARE(http.form, (QVariantMap{{"username", "spv"}, {"password", "p+w d&=%"}}));
    }

    // login() doesn't pass a good reply on but builds a new map: four keys that are present in
    // every case, with defaults where the reply lacks them, and session only when it has a value.
    // Anything else, such as the user object, is dropped.
    void loginReshapesTheReply_data()
    {
        QTest::addColumn<QVariantMap>("reply");
        QTest::addColumn<QVariantMap>("expected");
        const QVariantMap session{{"id", 5}, {"machine_id", 2}};
        QTest::newRow("extra keys dropped, session kept")
            << QVariantMap{{"access_token", "tok"}, {"token_type", "bearer"}, {"user", QVariantMap{{"id", 1}}},
                           {"requires_2fa_setup", false}, {"requires_2fa_verification", true}, {"session", session}}
            << QVariantMap{{"access_token", "tok"}, {"token_type", "bearer"}, {"requires_2fa_setup", false},
                           {"requires_2fa_verification", true}, {"session", session}};
        // A JSON null arrives as a QVariant holding nullptr, which is valid and yet null. Testing
        // only for the key or with isValid() would keep it.
        QTest::newRow("null session dropped, missing type is bearer")
            << QVariantMap{{"access_token", "tok"}, {"session", QVariant::fromValue(nullptr)}}
            << QVariantMap{{"access_token", "tok"}, {"token_type", "bearer"}, {"requires_2fa_setup", false},
                           {"requires_2fa_verification", false}};
        // Such a reply still counts as a success, with an empty access_token. A caller therefore
        // has to look at the token and not at success alone.
        QTest::newRow("empty reply gives the four keys")
            << QVariantMap{}
            << QVariantMap{{"access_token", ""}, {"token_type", "bearer"}, {"requires_2fa_setup", false},
                           {"requires_2fa_verification", false}};
    }
    void loginReshapesTheReply()
    {
        QFETCH(QVariantMap, reply);
        QFETCH(QVariantMap, expected);
        RecordingClient http;
        http.reply = ApiResponse(true, QString());
        http.reply.statusCode = 200;
        http.reply.data = reply;
        ApiClient api(&http);
        const ApiResponse result = api.login(LoginRequest(QStringLiteral("kasir"), QStringLiteral("rahasia")));

        QCOMPARE(http.op, QStringLiteral("FORM"));
        QCOMPARE(http.url, QStringLiteral("http://mw.local:8000/api/v1/login/access-token"));
        // There is no Authorization header, as no token exists yet. The second header tells the
        // server which kind of client is logging in.
        QCOMPARE(http.headers, (QStringList{QStringLiteral("Content-Type: application/x-www-form-urlencoded"),
                                            QStringLiteral("X-Client-Type: pos")}));
        QCOMPARE(http.form, (QVariantMap{{"username", "kasir"}, {"password", "rahasia"}}));
        QVERIFY(result.success);
        QCOMPARE(result.statusCode, 200);
        QCOMPARE(result.data, expected);
    }

    // Only good replies are reshaped. On failure the server's detail stays in data, and no token
    // keys with default values appear beside it.
    void failedLoginComesBackUnchanged()
    {
        RecordingClient http;
        http.reply = ApiResponse(false, QStringLiteral("Incorrect username or password"));
        http.reply.statusCode = 401;
        http.reply.data = {{"detail", "Incorrect username or password"}};
        ApiClient api(&http);
        const ApiResponse result = api.login(LoginRequest(QStringLiteral("kasir"), QStringLiteral("salah")));
        QVERIFY(!result.success);
        QCOMPARE(result.statusCode, 401);
        QCOMPARE(result.message, QStringLiteral("Incorrect username or password"));
        QCOMPARE(result.data, http.reply.data);
    }

    // Gives the header's value only; the name Authorization and the colon are added where the
    // header line is put together.
    void buildAuthHeader()
    {
        RecordingClient http;
        ApiClient api(&http);
        QCOMPARE(api.buildAuthHeader(QStringLiteral("abc")), QStringLiteral("Bearer abc"));
    }

    // The login request exactly as it leaves: method, path, headers, encoded
    // body; the middleware checks the password, so it arrived intact. Neither
    // the password nor the token reaches the log.
    void loginOnTheWire()
    {
        Middleware mw;
        const QString password = QStringLiteral("p+w d&=%");
        // The user is changed before the first request. The new password needs escaping and is
        // stored as a hash, so the login succeeds only if the server decodes exactly the same
        // text.
        QJsonArray users = mw.server.store().value(QStringLiteral("users")).toArray();
        for (int i = 0; i < users.size(); ++i) {
            QJsonObject user = users.at(i).toObject();
            if (user.value(QStringLiteral("username")).toString() == QLatin1String("kasir1")) {
                user.insert(QStringLiteral("password"), Dev::Server::hashPassword(password, 1000));
                // toArray() and toObject() return copies, so the changed user must be put back
                // into the array, and the array into the store below. Without either step the old
                // password would stay in force.
                users[i] = user;
            }
        }
        mw.server.store().insert(QStringLiteral("users"), users);

        HttpClient http;
        ApiClient api(&http);
        const ApiResponse result = api.login(LoginRequest(QStringLiteral("kasir1"), password));
        QVERIFY2(result.success, qPrintable(result.message));
        QCOMPARE(result.statusCode, 200);
        const QString token = result.data.value(QStringLiteral("access_token")).toString();
        QVERIFY(!token.isEmpty());
        QVERIFY(!result.data.contains(QStringLiteral("user")));

        const QList<Dev::JournalEntry> sent =
            mw.server.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/login/access-token"));
        QCOMPARE(sent.size(), 1);
        const Dev::JournalEntry &login = sent.first();
        // An empty query shows that the credentials travel in the body and not in the URL.
        QVERIFY(login.query.isEmpty());
        QCOMPARE(login.header("X-Client-Type"), QByteArray("pos"));
        QCOMPARE(login.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        // Not even an empty Authorization header may go out with a login. Header names are
        // compared without regard to case, as HTTP treats them.
        for (const auto &h : login.headers)
            QVERIFY2(h.first.compare("Authorization", Qt::CaseInsensitive) != 0, h.first.constData());
        // The password comes first because the form is a sorted map. The + must become %2B, since
        // a form decoder reads a bare + as a space; the space itself goes out as %20.
        QCOMPARE(login.body, QByteArray("password=p%2Bw%20d%26%3D%25&username=kasir1"));

        // The token works, and still appears nowhere in the log.
        const ApiResponse me = api.getCurrentUser(token);
        QVERIFY2(me.success, qPrintable(me.message));
        // value(0) gives a default entry when the list is empty, so a request that never came
        // shows up as a failed comparison and not as a read past the end.
        QCOMPARE(mw.server.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/users/me")).value(0).header(
                     "Authorization"),
                 QByteArray("Bearer " + token.toUtf8()));

        // The checks for text that must be there come first. They prove that the log was written
        // and covers this login; on an empty log the checks for absence would pass without meaning
        // anything.
        const QString log = Tillora::Test::todaysLog();
        QVERIFY(log.contains(QStringLiteral("HttpClient::postForm - FormData keys: password, username")));
        QVERIFY(log.contains(QStringLiteral("HttpClient::postForm - URL: %1").arg(mw.server.url())));
        QVERIFY(!log.contains(password));
        // A logged request body would hold the password in its encoded form, which the search for
        // the raw text can't find.
        QVERIFY(!log.contains(QStringLiteral("p%2Bw")));
        QVERIFY(!log.contains(token));
    }

    void failedLoginOnTheWire()
    {
        Middleware mw;
        HttpClient http;
        ApiClient api(&http);
        const ApiResponse result = api.login(LoginRequest(QStringLiteral("kasir1"), QStringLiteral("wrong")));
        QVERIFY(!result.success);
        QCOMPARE(result.statusCode, 401);
        QCOMPARE(result.message, QStringLiteral("Incorrect username or password"));
        // The message is the same text as the reply's detail, so the user gets the server's own
        // reason.
        QCOMPARE(result.data.value(QStringLiteral("detail")).toString(), result.message);
        // A rejected password has to stay out of the log too. The search covers the whole log of
        // the day, so keep this word out of anything the other tests log.
        QVERIFY(!Tillora::Test::todaysLog().contains(QStringLiteral("wrong")));
    }

    // Codes from outside reach the route as one segment, unchanged.
    void textSegmentsOnTheWire_data()
    {
        // These characters have a job in a URL: a slash splits the path, a question mark starts
        // the query, a hash starts the fragment and a percent sign starts an escape.
        QTest::addColumn<QString>("code");
        QTest::newRow("slash") << "AB/C";
        QTest::newRow("question mark") << "A?skip=1";
        QTest::newRow("hash") << "A#B";
        QTest::newRow("percent") << "50%";
        // This text looks encoded already. Its percent sign must be encoded once more, to %25, or
        // the server would decode the code to a/b.
        QTest::newRow("encoded slash text") << "a%2Fb";
        // Left raw, the dots would climb out of the items path and lead to another route.
        QTest::newRow("dot-dot path") << "../../users/me";
        QTest::newRow("space and plus") << "a b+c";
    }
    void textSegmentsOnTheWire()
    {
        QFETCH(QString, code);
        Middleware mw;
        // Both calls that put free text in a path are covered. The server hands back the code as
        // it decoded it, so comparing it with the input tests the whole way there and back.
        for (const QString &pattern : {QStringLiteral("/api/v1/items/{code}/cashier"),
                                       QStringLiteral("/api/v1/promotions/reserve/cart/{code}")}) {
            const QString method = pattern.contains(QLatin1String("items")) ? QStringLiteral("GET")
                                                                            : QStringLiteral("DELETE");
            mw.server.route(method, pattern, [](const Dev::Request &r) {
                return Dev::Reply::json(QVariantMap{{"code", r.params.value(QStringLiteral("code"))}});
            });
        }
        HttpClient http;
        ApiClient api(&http);
        const ApiResponse item = api.getItemForCashier(QStringLiteral("T"), code);
        QVERIFY2(item.success, qPrintable(item.message));
        QCOMPARE(item.data.value(QStringLiteral("code")).toString(), code);
        const ApiResponse cart = api.deletePromotionsReserveCart(QStringLiteral("T"), code);
        QVERIFY2(cart.success, qPrintable(cart.message));
        QCOMPARE(cart.data.value(QStringLiteral("code")).toString(), code);
        // With its question mark left raw, A?skip=1 would show up here as a query.
        for (const Dev::JournalEntry &e : mw.server.journal())
            QVERIFY2(e.query.isEmpty(), qPrintable(e.query));
    }

    // An empty code leaves no segment to address, and dots can't be protected by encoding, because
    // %2E means the same as a dot and such segments are removed from a path. The client must fail
    // before sending, and a status of 0 says that no HTTP answer was received.
    void unaddressableCodeMakesNoRequest()
    {
        Middleware mw;
        HttpClient http;
        ApiClient api(&http);
        for (const QString &code : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
            const ApiResponse result = api.getItemForCashier(QStringLiteral("T"), code);
            QVERIFY(!result.success);
            QCOMPARE(result.statusCode, 0);
        }
        // The server is running and keeps a journal of requests, so an empty journal shows that
        // none of the three codes led to one.
        QVERIFY(mw.server.journal().isEmpty());
    }

    // Left raw, the & would end the value, the # would cut off the rest of the URL and the + could
    // be read back as a space. Only the request matters here, so the reply is ignored.
    void searchTextOnTheWire()
    {
        Middleware mw;
        HttpClient http;
        ApiClient api(&http);
        api.searchItems(QStringLiteral("T"), QStringLiteral("a+b &c=1#"), 0, 20);
        const QList<Dev::JournalEntry> journal = mw.server.journal();
        QCOMPARE(journal.size(), 1);
        QCOMPARE(journal.first().path, QStringLiteral("/api/v1/items/search"));
        QCOMPARE(journal.first().query, QStringLiteral("q=a%2Bb%20%26c%3D1%23&skip=0&limit=20"));
    }

    // The test sets a limit of 4096 bytes: a body of that size is delivered, and one byte more
    // gives nothing rather than a cut-off image. Whatever goes wrong, the caller sees the same
    // empty result.
    void downloadFile_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("200 image delivered") << 200 << 3000 << false << true;
        QTest::newRow("exactly at the limit delivered") << 200 << 4096 << false << true;
        QTest::newRow("404 gives empty bytes") << 404 << 20 << false << false;
        QTest::newRow("500 gives empty bytes") << 500 << 20 << false << false;
        QTest::newRow("over the limit gives empty bytes") << 200 << 4097 << false << false;
        // The server accepts the request and never answers, so only the time-out of 400 ms can end
        // the wait.
        QTest::newRow("no answer within the time-out gives empty bytes") << 200 << 10 << true << false;
    }
    void downloadFile()
    {
        QFETCH(int, status);
        QFETCH(int, size);
        QFETCH(bool, silent);
        QFETCH(bool, delivered);
        Middleware mw;
        QByteArray bytes(size, Qt::Uninitialized);
        // char(i * 7) repeats after 256 steps, and because 7 is odd it passes through all 256 byte
        // values in the 3000-byte row. Zeros and line ends are among them, so any treatment of the
        // image as text would show.
        for (int i = 0; i < size; ++i)
            bytes[i] = char(i * 7);
        Dev::ScriptedReply reply;
        reply.status = status;
        reply.body = bytes;
        reply.contentType = "image/png";
        reply.silent = silent;
        mw.server.script(QStringLiteral("GET"), QStringLiteral("/static/logo.png"), reply);

        HttpClient http;
        ApiClient api(&http);
        // Small values keep the bodies short and the silent row quick.
        api.setDownloadLimit(4096);
        api.setDownloadTimeout(400);
        QElapsedTimer elapsed;
        elapsed.start();
        // downloadLogo() turns the server-relative path into a full URL from the current settings,
        // which is how the request finds its way to this server.
        const QByteArray got = api.downloadFile(Endpoints::downloadLogo(QStringLiteral("/static/logo.png")));
        QCOMPARE(got, delivered ? bytes : QByteArray());
        // Far above the 400 ms time-out, so a slow machine still passes, yet low enough to catch a
        // download that hangs.
        QVERIFY(elapsed.elapsed() < 5000);
        const QList<Dev::JournalEntry> sent = mw.server.journal();
        // One request even in the failing rows, so a download is not retried. It is given no token
        // and must send none.
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent.first().header("Authorization").isEmpty());
    }

    // A logo server that never ends its header block is cut off at the bound,
    // not at the time-out; a logo moved to another host is still fetched.
    void downloadFromAMisbehavingServer_data()
    {
        // The two rows want opposite things from the client: give up early on an answer that never
        // ends, but keep going when the answer points somewhere else.
        QTest::addColumn<bool>("endlessHeaders");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("endless header block gives empty bytes at once") << true << false;
        QTest::newRow("redirect to another host is followed") << false << true;
    }
    void downloadFromAMisbehavingServer()
    {
        using Tillora::Test::HostileReply;
        using Tillora::Test::HostileServer;
        QFETCH(bool, endlessHeaders);
        QFETCH(bool, delivered);
        // The length counts each escape as one byte: 8 up to the last newline and 4 for the word
        // after it.
        const QByteArray logo("\x89PNG\r\n\x1a\nlogo", 12);
        // Created for both rows, so that the count at the end can also show that the endless row
        // never contacted it.
        HostileServer elsewhere(HostileReply::http(200, logo, "image/png"));
        HostileReply reply;
        if (endlessHeaders) {
            reply.head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n";
            // Each repeat is one more header line of 1009 bytes. The blank line that ends a header
            // block never comes, so a limit on the body alone would not stop this reply.
            reply.repeat = "X-Pad: " + QByteArray(1000, 'a') + "\r\n";
        } else {
            // The first server holds no image, only the address of the second, so the bytes can
            // arrive only if the redirect is followed.
            reply = HostileReply::http(302, "", "",
                                       "Location: " + elsewhere.url(QStringLiteral("/cdn/logo.png")).toUtf8() + "\r\n");
        }
        HostileServer server(reply);

        // Here just to construct the ApiClient. downloadFile() makes its own request, which is why
        // an image arrives although this client's reply holds no data.
        RecordingClient http;
        ApiClient api(&http);
        // Set to twice the 5000 ms checked below. The endless row can pass only if the bound on
        // the headers ends it, because the time-out would come too late.
        api.setDownloadTimeout(10000);
        QElapsedTimer elapsed;
        elapsed.start();
        const QByteArray got = api.downloadFile(server.url(QStringLiteral("/static/logo.png")));
        QCOMPARE(got, delivered ? logo : QByteArray());
        QVERIFY2(elapsed.elapsed() < 5000, qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(elsewhere.connectionCount(), delivered ? 1 : 0);
    }

    // An empty URL gives the same empty bytes as a failed download, so a caller without a logo
    // needs no branch of its own.
    void downloadOfEmptyUrlMakesNoRequest()
    {
        RecordingClient http;
        ApiClient api(&http);
        QVERIFY(api.downloadFile(QString()).isEmpty());
        QCOMPARE(http.calls, 0);
    }
};

// QCoreApplication supplies the event loop that the sockets and the local servers depend on,
// without needing a display.
QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_apiclient.moc"
