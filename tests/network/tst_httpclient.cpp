/*
 * Drives the HTTP client through real sockets on the local machine and compares the result handed
 * to the caller with what the server sent, received, logged or counted. Most tests load a reply
 * into the development server or a raw byte-level server first, then make a blocking call, then
 * read the server's journal or connection count. That order matters, since a call returns only
 * once its answer or failure is known. The development server is replaced for every test row, so
 * journals and scripts start empty. The TLS tests also change the process-wide TLS defaults and
 * put them back.
 */
#include "devmiddleware/devmiddleware.h"
#include "network/httpclient.h"
#include "support/hostileserver.h"
#include "support/logcapture.h"
#include "support/testkeys.h"
#include "support/tlsserver.h"
#include "support/testenvironment.h"
#include "utils/logger.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTranslator>
#include <QtTest>

using Tillora::Models::ApiResponse;
using Tillora::Network::Http::HttpClient;
namespace Dev = Tillora::DevMiddleware;


// Builds expected maps through Qt's own JSON conversion, so nested objects and numbers get the
// variant types that conversion gives them. Text that fails to parse, or whose top level is not an
// object, yields an empty map and no error.
static QVariantMap jsonMap(const char *text)
{
    return QJsonDocument::fromJson(text).object().toVariantMap();
}

// A port nothing listens on: taken from the system, then given back.
static quint16 closedPort()
{
    // Port 0 asks the system for any free port. Nothing reserves the number after this function
    // returns, so callers use it at once.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before close(), because a server that is not listening reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// QtTest finds the private slots through the meta-object and runs them in order of declaration. A
// slot ending in _data supplies the rows for the slot of the same name, and init() and cleanup()
// surround each row, not just each function.
class TestHttpClient : public QObject
{
    Q_OBJECT
private:
    // Non-null only between init() and cleanup(). url() dereferences it unchecked, so it can be
    // used inside a test body but not in a _data slot, which runs before init() has made a server.
    Dev::Server *m_server = nullptr;
    // Joined by plain concatenation, so the path has to bring its own leading slash.
    QString url(const QString &path) const { return m_server->url() + path; }

private slots:
    // Runs once, ahead of the first init(), so the identity is set before any client or server of
    // these tests exists.
    void initTestCase()
    {
        Tillora::Test::useApplicationIdentity();
    }

    // A new server per row is what lets tests compare absolute request counts: nothing scripted or
    // recorded by an earlier row is left. If listen() fails here, QtTest does not run the test
    // body for that row.
    void init()
    {
        m_server = new Dev::Server(this);
        QVERIFY(m_server->listen());
    }

    void cleanup()
    {
        // Deleted by hand although the test object is its parent: otherwise the server of each
        // finished row would stay alive until the whole run ends. QtTest calls cleanup() after a
        // failed row too.
        delete m_server;
        m_server = nullptr;
    }

    // Status and body of a reply to the result the caller sees.
    void statusAndBodyToResult_data()
    {
        // Status, body and contentType describe the scripted reply; the columns after them, up to
        // data, are the expected result. The setup value "late" is used as well, for a reply that
        // comes after the time-out.
        QTest::addColumn<QString>("setup"); // "script", "closed port" or "silent"
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("statusCode");
        QTest::addColumn<QVariantMap>("data");
        // True demands the JSON parse warning, and the row fails without it. False asserts nothing
        // about warnings.
        QTest::addColumn<bool>("warns");

        const QByteArray json("application/json");
        const QByteArray html("text/html");
        const QByteArray page("<html><body><h1>401 Unauthorized</h1></body></html>");
        const QString s("script");
        // The status goes in twice, as what the server sends and as what the caller must see. Rows
        // where the two mean different things, such as no reply at all, are therefore written out
        // in full further down.
        auto row = [&](const char *name, int status, const QByteArray &body, const QByteArray &type, bool success,
                       const QString &message, const QVariantMap &data, bool warns = false) {
            QTest::newRow(name) << s << status << body << type << success << message << status << data << warns;
        };

        // A 401 whose body is no JSON object is worded as a wrong user name or password. As soon
        // as there is an object, even an empty one, the general "Authentication failed." is
        // expected instead.
        row("401 with html body", 401, page, html, false, "Username atau password salah.", {});
        row("401 with empty body", 401, "", "", false, "Username atau password salah.", {});
        row("401 with empty json object", 401, "{}", json, false, "Authentication failed.", {});
        // A text from the server wins over the fixed text for the status, and the parsed object is
        // handed over in data even though the call failed.
        row("404 with detail", 404, R"({"detail":"Item not found"})", json, false, "Item not found",
            jsonMap(R"({"detail":"Item not found"})"));
        row("404 with html body", 404, "<html>nope</html>", html, false,
            "Endpoint tidak ditemukan (404). Periksa URL backend di Settings.", {});
        // Order of precedence for error texts: error and detail together are joined with a colon,
        // giving "invalid_client: Only POS clients", and message is then left out. It still
        // arrives in data, which holds the whole object.
        row("400 with error and detail ignores message", 400,
            R"({"error":"invalid_client","detail":"Only POS clients","message":"ignored"})", json, false,
            "invalid_client: Only POS clients",
            jsonMap(R"({"error":"invalid_client","detail":"Only POS clients","message":"ignored"})"));
        row("400 with error only", 400, R"({"error":"bad_request"})", json, false, "bad_request",
            jsonMap(R"({"error":"bad_request"})"));
        // An empty error counts as absent, so there is no leading ": " and detail stands alone.
        // Only without a usable error or detail does message get its turn, as in the 409 row.
        row("400 with empty error, detail wins over message", 400, R"({"error":"","detail":"d","message":"m"})",
            json, false, "d", jsonMap(R"({"error":"","detail":"d","message":"m"})"));
        row("409 with message only", 409, R"({"message":"Receipt already used"})", json, false,
            "Receipt already used", jsonMap(R"({"message":"Receipt already used"})"));
        // A detail that is an object or a list is not a text, so the message falls back to the
        // status while the structure remains available in data. Validation errors with field
        // positions arrive in this shape.
        row("422 with object detail", 422, R"({"detail":{"loc":"body"}})", json, false, "HTTP Error 422",
            jsonMap(R"({"detail":{"loc":"body"}})"));
        row("422 with list detail", 422, R"({"detail":[{"msg":"field required"}]})", json, false, "HTTP Error 422",
            jsonMap(R"({"detail":[{"msg":"field required"}]})"));
        // With no text in the object the fixed wording for 403 applies, the same as for an HTML
        // body. Statuses without a wording of their own, such as 418 and 422, end as "HTTP Error"
        // and the number.
        row("403 with json without texts", 403, R"({"code":7})", json, false, "Akses ditolak (403).",
            jsonMap(R"({"code":7})"));
        row("403 with html body", 403, "<p>forbidden</p>", html, false, "Akses ditolak (403).", {});
        row("500 with html body", 500, "<h1>Internal Server Error</h1>", html, false,
            "Server error (500). Hubungi administrator.", {});
        // Unlike for 401, an empty object makes no difference here: the wording is the one the
        // HTML body gets.
        row("500 with empty json object", 500, "{}", json, false, "Server error (500). Hubungi administrator.",
            QVariantMap{});
        row("503 with empty body", 503, "", "", false, "Server sedang maintenance (503).", {});
        row("unlisted status 418", 418, "I'm a teapot", "text/plain", false, "HTTP Error 418", {});
        // An array in an error reply is dropped, so data is empty. Under a 2xx status the same
        // bytes are kept, as the array row for 200 shows.
        row("error status with json array body", 400, "[1,2]", json, false, "HTTP Error 400", {});
        row("200 with json object", 200, R"({"id":7,"name":"Kopi"})", json, true, "",
            jsonMap(R"({"id":7,"name":"Kopi"})"));
        // The result's data is a map, so a top-level array needs a key to live under: [1,2]
        // arrives as data["data"] holding 1 and 2.
        row("200 with json array arrives under data", 200, "[1,2]", json, true, "",
            QVariantMap{{"data", QVariantList{1, 2}}});
        row("201 with array of objects", 201, R"([{"id":1},{"id":2}])", json, true, "",
            QVariantMap{{"data", QVariantList{QVariantMap{{"id", 1}}, QVariantMap{{"id", 2}}}}});
        // Success with nothing to parse. A 204 has no body by definition, so the empty body is
        // accepted even for a GET, where an empty 200 is refused; the parse warning is expected
        // all the same.
        row("204 with empty body", 204, "", "", true, "", {}, true);
        // A 2xx status alone does not make a success: the body must be an object or an array. The
        // status stays at 200 in these failures, which tells the caller that a server did answer.
        row("200 with plain text is no reply", 200, "OK", "text/plain", false, "Invalid response from server", {});
        row("200 with json scalar is no reply", 200, "42", json, false, "Invalid response from server", {});
        row("200 with json null is no reply", 200, "null", json, false, "Invalid response from server", {});
        row("200 with empty body to a GET is no reply", 200, "", "", false, "Invalid response from server", {});

        // With no HTTP reply there is no status, so statusCode is 0 and the text is built from
        // that 0.
        QTest::newRow("closed port") << "closed port" << 0 << QByteArray() << QByteArray() << false << "HTTP Error 0"
                                     << 0 << QVariantMap() << false;
        QTest::newRow("reply later than the time-out is never seen")
            << "late" << 0 << QByteArray() << QByteArray() << false << "Request timeout" << 0 << QVariantMap() << false;
        QTest::newRow("silent route with short time-out") << "silent" << 0 << QByteArray() << QByteArray() << false
                                                          << "Request timeout" << 0 << QVariantMap() << false;
    }
    void statusAndBodyToResult()
    {
        QFETCH(QString, setup);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, success);
        QFETCH(QString, message);
        QFETCH(int, statusCode);
        QFETCH(QVariantMap, data);
        QFETCH(bool, warns);

        const QString path = QStringLiteral("/api/v1/probe");
        QString target = url(path);
        HttpClient client;
        // Has to stay well below the 1500 ms delay scripted below, so that the time-out is certain
        // to come first in the "late" row.
        constexpr int shortTimeoutMs = 400;
        if (setup == QLatin1String("script")) {
            Dev::ScriptedReply reply;
            reply.status = status;
            reply.body = body;
            reply.contentType = contentType;
            m_server->script(QStringLiteral("GET"), path, reply);
        } else if (setup == QLatin1String("closed port")) {
            // The literal address matches the LocalHost address that closedPort() probed.
            target = QStringLiteral("http://127.0.0.1:%1%2").arg(closedPort()).arg(path);
        } else {
            // Both time-out rows share this branch and differ only in the silent flag. The body is
            // valid JSON, so a client that waited too long would report a success and fail the row
            // visibly.
            Dev::ScriptedReply reply;
            reply.silent = setup == QLatin1String("silent");
            reply.delayMs = 1500;
            reply.body = R"({"id":1})";
            m_server->script(QStringLiteral("GET"), path, reply);
            client.setTimeout(shortTimeoutMs);
        }
        // Has to be registered before the call. QtTest then fails the row if the warning never
        // comes, so this is a requirement and not just a way to quiet the output.
        if (warns)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Failed to parse JSON response")));

        QElapsedTimer elapsed;
        elapsed.start();
        const ApiResponse result = client.get(target, {});

        QCOMPARE(result.success, success);
        QCOMPARE(result.message, message);
        QCOMPARE(result.statusCode, statusCode);
        QCOMPARE(result.data, data);
        // Qt's coarse timers may be off by 5 percent, which is 20 ms of 400, so anything from 380
        // ms counts as having waited. The upper limit of 5400 ms only rules out a hang on a slow
        // machine. The single recorded request shows that a time-out is not followed by a second
        // attempt.
        if (setup == QLatin1String("silent") || setup == QLatin1String("late")) {
            QVERIFY2(elapsed.elapsed() >= shortTimeoutMs - 20, qPrintable(QString::number(elapsed.elapsed())));
            QVERIFY2(elapsed.elapsed() < shortTimeoutMs + 5000, qPrintable(QString::number(elapsed.elapsed())));
            QCOMPARE(m_server->requestsTo(QStringLiteral("GET"), path).size(), 1);
        }
        if (setup == QLatin1String("late")) {
            // The aborted request is gone by the time the late reply is ready.
            QSignalSpy finished(m_server, &Dev::Server::requestFinished);
            // The client gave up at about 400 ms and the server is due at 1500 ms, so the signal
            // is still to come when the spy is attached.
            QVERIFY(finished.wait(5000));
            QCOMPARE(finished.first().at(2).toInt(), 0);
        }
    }

    // Messages are translated while the call runs, not when they are read: both calls must lie
    // between installing and removing the translator, yet the comparisons after the removal still
    // see Indonesian.
    void indonesianTexts()
    {
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/i18n/Tillora_id_ID.qm")));
        QCoreApplication::installTranslator(&translator);
        Dev::ScriptedReply reply;
        reply.status = 401;
        reply.body = "{}";
        m_server->script(QStringLiteral("GET"), QStringLiteral("/api/v1/probe"), reply);
        HttpClient client;
        const ApiResponse refused = client.get(url(QStringLiteral("/api/v1/probe")), {});
        const ApiResponse unreachable =
            client.get(QStringLiteral("http://127.0.0.1:%1/api/v1/probe").arg(closedPort()), {});
        QCoreApplication::removeTranslator(&translator);
        // The English counterparts are "Authentication failed." and "HTTP Error 0". The second
        // shows that the number is placed by the translation, not appended to a fixed prefix.
        QCOMPARE(refused.message, QStringLiteral("Autentikasi gagal."));
        QCOMPARE(unreachable.message, QStringLiteral("Error HTTP 0"));
    }

    // postForm logs the URL without user info or query, and the field names only.
    void formLogShowsNoCredentials()
    {
        // A default scripted reply is enough here, since the test is about the log and only needs
        // the call to succeed.
        m_server->script(QStringLiteral("POST"), QStringLiteral("/api/v1/probe"), Dev::ScriptedReply{});
        HttpClient client;
        QUrl target(url(QStringLiteral("/api/v1/probe")));
        // Two places in a URL that can carry credentials. The call gets the full URL, while the
        // log line checked below must hold the same address with both parts removed.
        target.setUserInfo(QStringLiteral("svc:URL-SECRET-1"));
        target.setQuery(QStringLiteral("token=URL-SECRET-2"));
        QVERIFY(client.postForm(target.toString(), {{"pin", "FORM-SECRET-3"}}, {}).success);
        const QString log = Tillora::Test::todaysLog();
        QVERIFY(log.contains(QStringLiteral("HttpClient::postForm - URL: %1").arg(url(QStringLiteral("/api/v1/probe")))));
        QVERIFY(log.contains(QStringLiteral("HttpClient::postForm - FormData keys: pin")));
        // The markers differ from each other, and QVERIFY2 prints the one it found, so a failure
        // names the part that leaked.
        for (const char *secret : {"URL-SECRET-1", "URL-SECRET-2", "FORM-SECRET-3"})
            QVERIFY2(!log.contains(QLatin1String(secret)), secret);
    }

    // post, postForm and deleteResource go through the same mapping as get.
    void everyVerbMapsTheSame()
    {
        const QString path = QStringLiteral("/api/v1/probe");
        const QByteArray body = R"({"detail":"Sesi sudah ditutup"})";
        // The POST script has to answer two calls, post and postForm; DELETE gets its own.
        for (const QString &method : {QStringLiteral("POST"), QStringLiteral("DELETE")}) {
            Dev::ScriptedReply reply;
            reply.status = 409;
            reply.body = body;
            m_server->script(method, path, reply);
        }
        HttpClient client;
        // Elements of a braced list are evaluated from left to right, so the requests go out in
        // the order written. The journal checks below rely on that.
        const QList<ApiResponse> results{client.post(url(path), "{}", {}),
                                         client.postForm(url(path), {{"a", "b"}}, {}),
                                         client.deleteResource(url(path), {})};
        for (const ApiResponse &r : results) {
            QVERIFY(!r.success);
            QCOMPARE(r.statusCode, 409);
            QCOMPARE(r.message, QStringLiteral("Sesi sudah ditutup"));
        }
        const QList<Dev::JournalEntry> journal = m_server->journal();
        // Three calls, three requests: a 409 is an answer and is not sent again.
        QCOMPARE(journal.size(), 3);
        QCOMPARE(journal.at(0).method, QStringLiteral("POST"));
        QCOMPARE(journal.at(1).method, QStringLiteral("POST"));
        QCOMPARE(journal.at(2).method, QStringLiteral("DELETE"));
    }

    // postForBody hands a 2xx reply over as its bytes, unread; every other
    // reply comes as post would give it.
    void postForBodyKeepsOnlyGoodBodies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // True: the bytes come back untouched. False: the result must equal that of post for the
        // same reply.
        QTest::addColumn<bool>("kept");

        QTest::newRow("200 with a JSON array: its bytes") << 200 << QByteArray(R"([{"id":5}])") << true;
        QTest::newRow("201 with a JSON object: its bytes") << 201 << QByteArray(R"({"data":[]})") << true;
        // An empty 2xx body leaves no bytes to hand over, so it takes the same route as the error
        // replies, although its status is good.
        QTest::newRow("200 with an empty body: mapped") << 200 << QByteArray() << false;
        QTest::newRow("409 with a detail: mapped") << 409 << QByteArray(R"({"detail":"Sesi sudah ditutup"})") << false;
        QTest::newRow("500 with an HTML page: mapped") << 500 << QByteArray("<html>down</html>") << false;
    }
    void postForBodyKeepsOnlyGoodBodies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, kept);
        const QString path = QStringLiteral("/api/v1/probe");
        Dev::ScriptedReply reply;
        reply.status = status;
        reply.body = body;
        m_server->script(QStringLiteral("POST"), path, reply);

        HttpClient client;
        // Two requests to the same scripted reply. The second goes through post and serves as the
        // reference, so the rows need no expected texts of their own.
        const ApiResponse raw = client.postForBody(url(path), "{}", {});
        const ApiResponse mapped = client.post(url(path), "{}", {});
        QCOMPARE(raw.statusCode, status);
        QCOMPARE(raw.body, kept ? body : QByteArray());
        // Data and message stay empty because the body has not been parsed. Feeding the kept bytes
        // to mapReply afterwards must give the same data as post gave, so delaying the parsing
        // loses nothing.
        if (kept) {
            QVERIFY(raw.success);
            QVERIFY(raw.data.isEmpty());
            QVERIFY(raw.message.isEmpty());
            QCOMPARE(HttpClient::mapReply(status, raw.body, true).data, mapped.data);
        } else {
            QCOMPARE(raw.success, mapped.success);
            QCOMPARE(raw.message, mapped.message);
            QCOMPARE(raw.data, mapped.data);
        }
        QCOMPARE(m_server->journal().size(), 2);
        // Entry 0 belongs to postForBody, which was called first; its request body must leave
        // unchanged.
        QCOMPARE(m_server->journal().at(0).body, QByteArray("{}"));
    }

    // Callers pass headers as "Name: value" strings. The list below mixes repeated names, stray
    // blanks, lines without a name or colon, a line break inside a value and a false length, and
    // the request has to arrive intact regardless.
    void headersAndBodiesOnTheWire()
    {
        const QString path = QStringLiteral("/api/v1/probe");
        m_server->script(QStringLiteral("POST"), path, Dev::ScriptedReply{});
        HttpClient client;
        // Indentation, inner blanks and the final line break show that the body is sent byte for
        // byte and is not parsed and written again as JSON.
        const QByteArray body("{\n    \"a\": \"x y\"\n}\n");
        client.post(url(path), body,
                    {QStringLiteral("X-Twice: first"), QStringLiteral("X-Twice: second"),
                     QStringLiteral("X-Url :  http://a:1/b  "), QStringLiteral("no colon"), QStringLiteral(":x"),
                     QStringLiteral("X-Split: a\r\nX-Injected: 1"), QStringLiteral("Content-Length: 1"),
                     QStringLiteral("Content-Type: application/json")});
        // value(0) gives a default entry if nothing arrived, so a missing request shows up as a
        // failed comparison and not as an out-of-range access.
        const Dev::JournalEntry sent = m_server->requestsTo(QStringLiteral("POST"), path).value(0);
        QCOMPARE(sent.body, body);
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(sent.header("X-Url"), QByteArray("http://a:1/b"));
        // A line break in a value would start a header of its own; the length is the body's.
        QVERIFY(sent.header("X-Split").isEmpty());
        QVERIFY(sent.header("X-Injected").isEmpty());
        // The body is 19 bytes long, so the server must see 19 and not the 1 the caller passed. A
        // length of 1 would make the server read the other 18 bytes as the start of the next
        // request.
        QCOMPARE(sent.header("Content-Length"), QByteArray::number(body.size()));
        // Counted over the raw list, because looking a header up by name would not reveal a second
        // one. The later value replaces the earlier, leaving one header with "second".
        int twice = 0;
        for (const auto &h : sent.headers) {
            if (h.first.compare("X-Twice", Qt::CaseInsensitive) == 0) {
                ++twice;
                QCOMPARE(h.second, QByteArray("second"));
            }
        }
        QCOMPARE(twice, 1);
    }

    // Form fields leave in name order, fully encoded, and a form-reading server
    // gets every character back; the form content type replaces the caller's.
    void formOnTheWire()
    {
        const QString path = QStringLiteral("/api/v1/echo-form");
        // The handler decodes the form on the server side and sends the fields back as JSON, so
        // comparing the result with the input covers encoding and decoding together.
        m_server->route(QStringLiteral("POST"), path, [](const Dev::Request &r) {
            QVariantMap echoed;
            const QMap<QString, QString> form = r.form();
            for (auto it = form.cbegin(); it != form.cend(); ++it)
                echoed.insert(it.key(), it.value());
            return Dev::Reply::json(echoed);
        });
        // The values hold the characters that have a meaning in a form body: blank, plus,
        // ampersand, equals and percent, one of the keys included. QVariantMap sorts by key, which
        // is why "a&b=c" leaves first although it is written last.
        const QVariantMap form{{"username", "kasir 1"}, {"password", "p+w d&=%"}, {"a&b=c", "+"}};
        HttpClient client;
        const ApiResponse result = client.postForm(url(path), form, {QStringLiteral("Content-Type: text/plain")});
        QVERIFY(result.success);
        QCOMPARE(result.data, form);
        const Dev::JournalEntry sent = m_server->requestsTo(QStringLiteral("POST"), path).value(0);
        // A blank becomes %20 and a plus becomes %2B. A form reader turns a bare plus into a
        // blank, so an unencoded one would change the password: "p+w d&=%" has to travel as
        // p%2Bw%20d%26%3D%25.
        QCOMPARE(sent.body, QByteArray("a%26b%3Dc=%2B&password=p%2Bw%20d%26%3D%25&username=kasir%201"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    }

    // While a call waits, the thread's events run; a call made from such a
    // handler completes before the outer one returns.
    void nestedCallCompletesFirst()
    {
        Dev::ScriptedReply slow;
        // Long enough for the inner call, started at about 20 ms, to finish well before the outer
        // reply is due.
        slow.delayMs = 800;
        slow.body = R"({"which":"outer"})";
        m_server->script(QStringLiteral("GET"), QStringLiteral("/api/v1/slow"), slow);
        Dev::ScriptedReply fast;
        fast.body = R"({"which":"inner"})";
        m_server->script(QStringLiteral("GET"), QStringLiteral("/api/v1/fast"), fast);

        HttpClient client;
        QStringList order;
        // The timer can only fire while the outer get below waits, since nothing else in this test
        // runs the event loop. The references it captures are to locals that outlive that wait.
        QTimer::singleShot(20, this, [&] {
            const ApiResponse inner = client.get(url(QStringLiteral("/api/v1/fast")), {});
            order << inner.data.value(QStringLiteral("which")).toString();
        });
        const ApiResponse outer = client.get(url(QStringLiteral("/api/v1/slow")), {});
        order << outer.data.value(QStringLiteral("which")).toString();
        // The outer call cannot return while the inner one is still on the stack above it, so
        // "inner" is appended first.
        QCOMPARE(order, (QStringList{"inner", "outer"}));
    }

    // A handler that runs during the wait may destroy the client; the call
    // then returns a failure instead of touching freed objects.
    void clientDestroyedWhileWaiting()
    {
        Dev::ScriptedReply silent;
        silent.silent = true;
        m_server->script(QStringLiteral("GET"), QStringLiteral("/api/v1/hang"), silent);
        // A plain pointer, because the timer below takes over the deletion. An owning pointer here
        // would delete the client a second time.
        auto *client = new HttpClient;
        QTimer::singleShot(50, this, [client] { delete client; });
        QElapsedTimer elapsed;
        elapsed.start();
        // The client is gone by the time this returns, so from here on only the returned result, a
        // value of its own, may be used.
        const ApiResponse result = client->get(url(QStringLiteral("/api/v1/hang")), {});
        QVERIFY(!result.success);
        QCOMPARE(result.statusCode, 0);
        // The call should end soon after the deletion at 50 ms. The limit is wide because it only
        // has to tell that from a call that hangs on the silent server.
        QVERIFY(elapsed.elapsed() < 10000);
    }

    // The log gets status, length and top-level keys, never bodies or header values.
    void logHoldsNoBodiesOrHeaderValues()
    {
        Dev::ScriptedReply reply;
        // Holds a secret at the top level and an ordinary name one level down, so the log checks
        // cover both depths.
        reply.body = R"({"access_token":"REPLY-SECRET-77","user":{"name":"Ayu"}})";
        m_server->script(QStringLiteral("POST"), QStringLiteral("/api/v1/probe"), reply);
        HttpClient client;
        const ApiResponse result = client.post(url(QStringLiteral("/api/v1/probe")), R"({"pin":"BODY-SECRET-55"})",
                                               {QStringLiteral("Authorization: Bearer HEADER-SECRET-66")});
        QVERIFY(result.success);
        const QString log = Tillora::Test::todaysLog();
        QVERIFY(log.contains(QStringLiteral("HttpClient - Response status: 200, body length: %1")
                                 .arg(reply.body.size())));
        // Keys of the top level only: "user" is listed, but the "name" inside it is not.
        QVERIFY(log.contains(QStringLiteral("HttpClient - Parsed JSON keys: access_token, user")));
        // Three sources are covered: reply body, request body and header. "Ayu" stands for
        // harmless-looking data that must stay out of the log as well.
        for (const char *secret : {"REPLY-SECRET-77", "BODY-SECRET-55", "HEADER-SECRET-66", "Ayu"})
            QVERIFY2(!log.contains(QLatin1String(secret)), secret);
    }

    // A status line followed by a reset or a cut body is a failure, with no
    // status and no data, never the status it began with.
    void brokenRepliesFail_data()
    {
        QTest::addColumn<QByteArray>("reply");
        // The enum travels as an int, so it needs no meta-type registration of its own, and is
        // cast back in the test.
        QTest::addColumn<int>("end");
        QTest::addColumn<bool>("success");
        QTest::addColumn<int>("statusCode");
        QTest::addColumn<QString>("message");
        using End = Tillora::Test::HostileReply::End;
        // The reference row: {"a": 1} is exactly the 8 bytes announced. It shows that the raw
        // server and the client work together, so the failures below come from the damage and not
        // from the setup.
        QTest::newRow("complete reply then close is a success")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 8\r\n"
                          "Connection: close\r\n\r\n{\"a\": 1}")
            << int(End::Close) << true << 200 << QString();
        // 8 of 100 announced bytes arrive. They happen to be valid JSON, so only the length check
        // can tell that the reply is incomplete; parsing alone would report a success.
        QTest::newRow("200 with truncated body then close")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"a\": 1}")
            << int(End::Close) << false << 0 << "HTTP Error 0";
        QTest::newRow("200 with truncated body then reset")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"a\": 1}")
            << int(End::Reset) << false << 0 << "HTTP Error 0";
        // The 500 is discarded too: 9 of 50 bytes arrived, so this is reported as a broken
        // transfer and not as the server's own error answer.
        QTest::newRow("500 with truncated body then reset")
            << QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 50\r\n\r\n{\"detail\"")
            << int(End::Reset) << false << 0 << "HTTP Error 0";
        // A body that runs to the close ends only with an orderly close: a reset may have cut it anywhere.
        QTest::newRow("200 until the close, then close")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"a\": 1}") << int(End::Close)
            << true << 200 << QString();
        QTest::newRow("200 until the close, then reset")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"a\": 1}") << int(End::Reset)
            << false << 0 << "HTTP Error 0";
        QTest::newRow("500 with truncated body then close")
            << QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 50\r\n\r\n{\"detail\"")
            << int(End::Close) << false << 0 << "HTTP Error 0";
    }
    void brokenRepliesFail()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, end);
        QFETCH(bool, success);
        QFETCH(int, statusCode);
        QFETCH(QString, message);
        Tillora::Test::HostileReply script;
        script.head = reply;
        script.end = Tillora::Test::HostileReply::End(end);
        Tillora::Test::HostileServer server(script);
        HttpClient client;
        // Far longer than these exchanges take, so a row cannot end as "Request timeout" and hide
        // the failure it is meant to show.
        client.setTimeout(10000);
        const ApiResponse result = client.get(server.url(), {});
        QCOMPARE(result.success, success);
        QCOMPARE(result.statusCode, statusCode);
        QCOMPARE(result.message, message);
        if (!success)
            QVERIFY(result.data.isEmpty());
    }

    // A misbehaving server in front of the client: every row ends as the
    // failure it is, within the time-out plus a second, and costs bounded memory.
    void hostileServer_data()
    {
        using Tillora::Test::HostileReply;
        QTest::addColumn<QString>("method");
        QTest::addColumn<HostileReply>("reply");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("statusCode");

        // 64 KiB per repetition, so the endless bodies reach any limit within few writes.
        const QByteArray chunk(64 * 1024, 'x');
        HostileReply endless;
        // The body opens like a JSON array and has neither a length nor an end, so the size
        // received is the only thing that can stop it.
        endless.head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n[";
        endless.repeat = chunk;
        HostileReply endlessChunked;
        endlessChunked.head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
        // A chunk starts with its size in hexadecimal: 65536 bytes are announced as "10000".
        endlessChunked.repeat = QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
        HostileReply twentyMegabytes;
        twentyMegabytes.head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 20000000\r\n\r\n";
        twentyMegabytes.repeat = chunk;
        HostileReply lengthShorterThanBody;
        // The first 10 bytes are {"id": 1, with the blank after the comma, which is cut-off JSON.
        // The rest lies outside the reply. The framing is in order, so the status 200 is kept and
        // the content is what gets refused.
        lengthShorterThanBody.head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 10\r\n\r\n"
                                     "{\"id\": 1, \"number\": \"R-1\"}";
        // The length is spelled out because the fourth byte is zero and would end a C string: 4
        // escaped bytes and 19 letters make 23.
        HostileReply brokenGzip = HostileReply::http(200, QByteArray("\x1f\x8b\x08\x00garbage-not-deflate", 23),
                                                     "application/json", "Content-Encoding: gzip\r\n");
        HostileReply badChunkSize;
        // "zz" is no hexadecimal number, so the client cannot know where the chunk ends, although
        // readable JSON follows.
        badChunkSize.head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                            "zz\r\n{\"id\": 1}\r\n0\r\n\r\n";
        HostileReply silent;
        silent.silent = true;
        HostileReply endlessHeaders;
        endlessHeaders.head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        // Each line is 1009 bytes, so the limit of 65536 is passed during the 65th. No single line
        // is remarkable; the sum is.
        endlessHeaders.repeat = "X-Pad: " + QByteArray(1000, 'a') + "\r\n";
        HostileReply endlessHeaderLine;
        // The line never ends, so a check made only when a line is complete would never run.
        endlessHeaderLine.head = "HTTP/1.1 200 OK\r\nX-Pad: ";
        endlessHeaderLine.repeat = chunk;
        HostileReply endlessInterim;
        endlessInterim.head = "HTTP/1.1 100 Continue\r\n\r\n";
        // Each interim reply is a complete header block of just 27 bytes. A limit that started
        // anew with each block would never be reached, so the bytes have to be added up across
        // them.
        endlessInterim.repeat = QByteArray("HTTP/1.1 102 Processing\r\n\r\n").repeated(1000);
        HostileReply endlessTrailers;
        // The 9-byte body and the closing zero chunk have arrived, so the JSON is complete, but
        // the reply is not finished until its trailers end. It is expected to fail and not to be
        // accepted early.
        endlessTrailers.head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                               "9\r\n{\"id\": 1}\r\n0\r\n";
        endlessTrailers.repeat = "X-Trailer: " + QByteArray(1000, 'b') + "\r\n";
        // Just under the bound: a real (if verbose) server.
        const QByteArray bigHead = QByteArray("X-Pad: ") + QByteArray(60 * 1024, 'c') + "\r\n";
        HostileReply conflictingLengths;
        // The body has 9 bytes, matching the first length. The reply is refused nonetheless, since
        // the two lengths disagree about where it ends.
        conflictingLengths.head = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\nContent-Length: 10\r\n\r\n{\"id\": 1}";
        HostileReply chunkedWithTrailers;
        // Two chunks of 4 and 5 bytes, {"id and ": 1}, join to {"id": 1}. The chunk extension and
        // the trailer are legal and have to be skipped without reaching the body.
        chunkedWithTrailers.head = "HTTP/1.1 201 Created\r\nTransfer-Encoding: chunked\r\n\r\n"
                                   "4;ext=1\r\n{\"id\r\n5\r\n\": 1}\r\n0\r\nX-Checksum: 1\r\n\r\n";
        // zlib stream ("deflate"): qCompress's own four-byte length prefix cut off.
        HostileReply deflated = HostileReply::http(200, qCompress(QByteArray(R"({"id": 7})")).mid(4),
                                                   "application/json", "Content-Encoding: deflate\r\n");
        // gzip (made by the system tool, as a server's would be) as a transfer coding, then chunked.
        QProcess gzip;
        gzip.start(QStringLiteral("gzip"), {QStringLiteral("-c")});
        gzip.write(R"({"id": 8})");
        // End of input for gzip: without it the program keeps waiting for more, and
        // waitForFinished() runs into its own time-out.
        gzip.closeWriteChannel();
        gzip.waitForFinished();
        const QByteArray packed = gzip.readAllStandardOutput();
        HostileReply gzipChunked;
        // Compressed first and chunked second, so the client has to undo the two in reverse: join
        // the chunks, then unpack. The size given is that of the packed bytes.
        gzipChunked.head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"
                           + QByteArray::number(packed.size(), 16) + "\r\n" + packed + "\r\n0\r\n\r\n";
        // 20 MB of zeros in a few kilobytes: the decoded size is bounded too.
        HostileReply bomb = HostileReply::http(200, qCompress(QByteArray(20'000'000, '0'), 9).mid(4),
                                               "application/json", "Content-Encoding: deflate\r\n");

        const QString tooLarge("Response too large");
        const QString invalid("Invalid response from server");
        // Status 0 although each of these replies began with 200: an aborted reply counts as no
        // reply at all.
        QTest::newRow("endless body") << "POST" << endless << false << tooLarge << 0;
        QTest::newRow("endless chunked body") << "POST" << endlessChunked << false << tooLarge << 0;
        QTest::newRow("20 MB body") << "POST" << twentyMegabytes << false << tooLarge << 0;
        QTest::newRow("html page with 200")
            << "POST" << HostileReply::http(200, "<html><body>Welcome to nginx!</body></html>", "text/html") << false
            << invalid << 200;
        QTest::newRow("empty 200 to a GET, which expects json")
            << "GET" << HostileReply::http(200, "") << false << invalid << 200;
        // The same bytes that fail a GET are a success for a POST, where the status already says
        // that the request was carried out.
        QTest::newRow("empty 200 to a post that needs no body") << "POST" << HostileReply::http(200, "") << true
                                                                << QString() << 200;
        QTest::newRow("json scalar") << "POST" << HostileReply::http(200, "\"stored\"") << false << invalid << 200;
        QTest::newRow("content-length shorter than the body") << "POST" << lengthShorterThanBody << false << invalid
                                                               << 200;
        // Compare with the bad chunk size: here the transfer itself was complete, so the status
        // stays 200 and only the content is invalid.
        QTest::newRow("broken gzip body") << "POST" << brokenGzip << false << invalid << 200;
        // Broken framing: whatever came before it is no reply to act on.
        QTest::newRow("bad chunk size") << "GET" << badChunkSize << false << "HTTP Error 0" << 0;
        QTest::newRow("conflicting content lengths") << "POST" << conflictingLengths << false << "HTTP Error 0" << 0;
        QTest::newRow("endless header block") << "GET" << endlessHeaders << false << tooLarge << 0;
        QTest::newRow("one endless header line") << "POST" << endlessHeaderLine << false << tooLarge << 0;
        QTest::newRow("endless interim replies") << "POST" << endlessInterim << false << tooLarge << 0;
        QTest::newRow("endless chunk trailers") << "GET" << endlessTrailers << false << tooLarge << 0;
        QTest::newRow("deflate bomb") << "GET" << bomb << false << tooLarge << 0;
        // 60 KiB of padding makes a line of 61449 bytes, which leaves about 4000 for the other
        // headers below the 65536 limit.
        QTest::newRow("60 KiB header block")
            << "GET" << HostileReply::http(200, R"({"id": 1})", "application/json", bigHead) << true << QString() << 200;
        QTest::newRow("chunked body with extension and trailer") << "POST" << chunkedWithTrailers << true << QString()
                                                                  << 201;
        QTest::newRow("deflate body") << "GET" << deflated << true << QString() << 200;
        QTest::newRow("gzip transfer coding under chunked") << "GET" << gzipChunked << true << QString() << 200;
        // The reply is an empty stand-by: its Location needs the port of a second server, which
        // exists only once the test body runs.
        QTest::newRow("307 to another port") << "POST" << HostileReply() << false << "HTTP Error 307" << 307;
        QTest::newRow("silent server") << "POST" << silent << false << "Request timeout" << 0;
    }
    void hostileServer()
    {
        using Tillora::Test::HostileReply;
        using Tillora::Test::HostileServer;
        using Tillora::Test::ProcessMemory;
        QFETCH(QString, method);
        QFETCH(HostileReply, reply);
        QFETCH(bool, success);
        QFETCH(QString, message);
        QFETCH(int, statusCode);

        // Same host but another port, and thus another origin. It would gladly answer with 201, so
        // a redirect followed by mistake shows up as a success and as a connection.
        HostileServer elsewhere(HostileReply::http(201, R"({"id": 99})"));
        if (QByteArray(QTest::currentDataTag()).startsWith("307")) {
            reply = HostileReply::http(307, "", "",
                                       "Location: " + elsewhere.url(QStringLiteral("/api/v1/solds")).toUtf8() + "\r\n");
        }
        // Built after the 307 reply has been filled in, since the server is given its script on
        // construction.
        HostileServer server(reply);
        const QByteArray sale = R"({"number": "R-000123", "total": 15000})";
        const QStringList headers{QStringLiteral("Content-Type: application/json"),
                                  QStringLiteral("Authorization: Bearer SALE-TOKEN-SECRET")};

        constexpr int timeoutMs = 3000;
        HttpClient client;
        client.setTimeout(timeoutMs);
        Tillora::Test::LogCapture log;
        // The peak is reset and the baseline taken once servers and replies exist, so building the
        // large replies does not count towards the growth measured.
        QVERIFY(ProcessMemory::resetPeak());
        const qint64 before = ProcessMemory::residentKiB();
        QElapsedTimer elapsed;
        elapsed.start();
        const ApiResponse result = method == QLatin1String("GET") ? client.get(server.url(), headers)
                                                                  : client.post(server.url(), sale, headers);
        // Time and peak are read right after the call, before comparisons and log searches can add
        // to either.
        const qint64 tookMs = elapsed.elapsed();
        const qint64 growthKiB = ProcessMemory::peakKiB() - before;

        QCOMPARE(result.success, success);
        QCOMPARE(result.message, message);
        QCOMPARE(result.statusCode, statusCode);
        if (!success)
            QVERIFY(result.data.isEmpty());
        // At most 4000 ms in total. It applies to the endless rows too: a server that keeps
        // sending must not be able to stretch the time-out.
        QVERIFY2(tookMs < timeoutMs + 1000, qPrintable(QStringLiteral("%1 ms").arg(tookMs)));
        // Measured for the whole process, so the limit of 64 MiB leaves room for buffers beside
        // the client's own.
        QVERIFY2(growthKiB < 64 * 1024, qPrintable(QStringLiteral("peak grew by %1 KiB").arg(growthKiB)));
        // The log names the cause, once.
        const bool headerBound = message == QLatin1String("Response too large")
                                 && QByteArray(QTest::currentDataTag()).contains("endless")
                                 && !QByteArray(QTest::currentDataTag()).contains("body");
        // Four rows hit the header limit: header block, single header line, interim replies and
        // chunk trailers. Their tags contain "endless" but not "body", which is what the condition
        // tests. Elsewhere the line must be absent.
        QCOMPARE(log.count(QStringLiteral("Reply header block larger than 65536 bytes, aborted")), headerBound ? 1 : 0);
        // One connection even where the reply broke off or timed out: none of these failures leads
        // to another attempt.
        QCOMPARE(server.connectionCount(), 1);
        // Nothing, neither the token nor the sale, reaches another origin.
        QCOMPARE(elsewhere.connectionCount(), 0);
        QVERIFY(elsewhere.received().isEmpty());
    }

    // A redirect within the origin is still followed.
    void sameOriginRedirectIsFollowed()
    {
        Dev::ScriptedReply target;
        target.body = R"({"id":5})";
        m_server->script(QStringLiteral("GET"), QStringLiteral("/api/v1/moved"), target);
        m_server->route(QStringLiteral("GET"), QStringLiteral("/api/v1/old"), [this](const Dev::Request &) {
            Dev::Reply moved = Dev::Reply::empty(307);
            // An absolute address with the host and port of the original request, so the origin is
            // the same although the URL is spelled out in full.
            moved.headers.append({"Location", url(QStringLiteral("/api/v1/moved")).toUtf8()});
            return moved;
        });
        HttpClient client;
        const ApiResponse result = client.get(url(QStringLiteral("/api/v1/old")), {QStringLiteral("Authorization: Bearer T")});
        QVERIFY(result.success);
        QCOMPARE(result.data.value(QStringLiteral("id")).toInt(), 5);
        // The caller's headers go along to the new path. Within the origin this is wanted, because
        // the moved resource needs the same authorization.
        QCOMPARE(m_server->requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/moved")).value(0).header("Authorization"),
                 QByteArray("Bearer T"));
    }

    // A POST that records something may be recorded before a 301, 302 or 303
    // (the usual answer after storing): the page it points to cannot say so,
    // so the 3xx is the answer and the page is never asked. A 307 or 308 (not
    // carried out, send it there as it is) is followed with the same body; a
    // POST that only reads, and a GET, follow every redirect.
    void redirectFollowedOnlyWhenSafeToSendTwice_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("followed");
        for (const int status : {301, 302, 303, 307, 308}) {
            const QByteArray code = QByteArray::number(status);
            // 301, 302 and 303 expect false, 307 and 308 expect true. The resendable call expects
            // true for each of the five.
            QTest::newRow(("recording POST, " + code).constData()) << "post" << status << (status >= 307);
            QTest::newRow(("resendable POST, " + code).constData()) << "resendable" << status << true;
        }
        QTest::newRow("GET, 303") << "get" << 303 << true;
    }
    void redirectFollowedOnlyWhenSafeToSendTwice()
    {
        QFETCH(QString, call);
        QFETCH(int, status);
        QFETCH(bool, followed);
        const QString movedPath = QStringLiteral("/api/v1/moved-page");
        Dev::ScriptedReply refusal;
        // The target refuses on purpose, so the final status tells what happened: 405 means the
        // redirect was followed, a 3xx that it was not.
        refusal.status = 405;
        refusal.body = R"({"detail":"Method Not Allowed"})";
        refusal.times = -1;
        // Works out the method of the followed request. 307 and 308 keep it; 303 turns it into
        // GET, and so do 301 and 302 for a POST. A resendable POST with 302 therefore arrives as
        // GET, with 308 as POST.
        const bool keepsMethod = status == 307 || status == 308 || (status != 303 && call == QLatin1String("get"));
        const QString movedMethod = keepsMethod && call != QLatin1String("get") ? QStringLiteral("POST")
                                                                                 : QStringLiteral("GET");
        m_server->script(movedMethod, movedPath, refusal);
        const QString method = call == QLatin1String("get") ? QStringLiteral("GET") : QStringLiteral("POST");
        m_server->route(method, QStringLiteral("/api/v1/recorded"), [status, movedPath](const Dev::Request &) {
            Dev::Reply moved = Dev::Reply::empty(status);
            // Only a path, without scheme or host, so the client has to resolve it against the
            // address it called.
            moved.headers.append({"Location", movedPath.toUtf8()});
            return moved;
        });
        HttpClient client;
        const QString target = url(QStringLiteral("/api/v1/recorded"));
        const QByteArray body = R"({"number": "R-000777"})";
        const ApiResponse result = call == QLatin1String("get")          ? client.get(target, {})
                                   : call == QLatin1String("resendable") ? client.postForBodyResendable(target, body, {})
                                                                         : client.post(target, body, {});
        QVERIFY(!result.success);
        QCOMPARE(result.statusCode, followed ? 405 : status);
        // Counted for the expected method only, so a request sent on with the wrong method is not
        // counted and fails the row.
        QCOMPARE(m_server->requestsTo(movedMethod, movedPath).size(), followed ? 1 : 0);
    }

    // A connection is used again for the next GET; a POST (a sale) always
    // opens its own, since a kept connection may be closing under it; a kept
    // connection the server closed while it sat idle (its keep-alive time-out)
    // is not used again.
    void keptConnectionIsUsedAgainAndRenewed()
    {
        using Tillora::Test::HostileReply;
        HostileReply reply = HostileReply::keptAlive(200, R"({"id": 1})");
        Tillora::Test::HostileServer server(reply);
        HttpClient client;
        client.setTimeout(5000);
        // Three calls and one connection: the second and third GET go out on the one the first
        // left open.
        for (int i = 0; i < 3; ++i)
            QVERIFY(client.get(server.url(), {}).success);
        QCOMPARE(server.connectionCount(), 1);

        // The idle connection is available, yet the count rises to 2. The request count of 1 shows
        // that the sale was sent once, not tried on the old connection and then repeated.
        const ApiResponse sale = client.post(server.url(), R"({"number": "R-1"})", {});
        QVERIFY2(sale.success, qPrintable(sale.message));
        QCOMPARE(server.connectionCount(), 2);
        QCOMPARE(server.received().count("POST /api/v1/probe"), 1);

        // Back to reuse: the GET takes a connection that is already open, so the count stays at 2.
        QVERIFY(client.get(server.url(), {}).success);
        QCOMPARE(server.connectionCount(), 2);
        // Closes what is idle on the server's side. The next GET must notice and open a third
        // connection, with the caller seeing nothing but a success.
        server.closeConnections();
        const ApiResponse afterClose = client.get(server.url(), {});
        QVERIFY2(afterClose.success, qPrintable(afterClose.message));
        QCOMPARE(server.connectionCount(), 3);
    }

    // A POST that records nothing (the cart's promotion lookup) may go on a
    // kept connection; one that records something (a sale) never does.
    void resendablePostUsesAKeptConnection()
    {
        using Tillora::Test::HostileReply;
        HostileReply reply = HostileReply::keptAlive(200, R"({"id": 1})");
        Tillora::Test::HostileServer server(reply);
        HttpClient client;
        client.setTimeout(5000);
        // Leaves a kept connection behind, without which the reuse checked next could not happen.
        QVERIFY(client.get(server.url(), {}).success);
        QVERIFY(client.postForBodyResendable(server.url(), R"({"product_ids":[1]})", {}).success);
        QCOMPARE(server.connectionCount(), 1);
        QVERIFY(client.post(server.url(), R"({"number": "R-1"})", {}).success);
        QCOMPARE(server.connectionCount(), 2);
        // The resendable call reuses a connection and leaves the count at 2; postForBody opens its
        // own and makes it 3. The two differ in nothing the server can see but this.
        QVERIFY(client.postForBodyResendable(server.url(), R"({"product_ids":[1]})", {}).success);
        QVERIFY(client.postForBody(server.url(), R"({"number": "R-2"})", {}).success);
        QCOMPARE(server.connectionCount(), 3);
        // Two resendable calls, one post and one postForBody, each sent exactly once.
        QCOMPARE(server.received().count("POST /api/v1/probe"), 4);
    }

    // A new TLS connection to the origin resumes the last session instead of
    // a full handshake: every sale pays for its own connection, not for a
    // certificate check and the extra round trips.
    void tlsSessionIsResumed_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("TLS 1.2") << int(Tillora::Test::TlsServer::Version::Tls12);
        QTest::newRow("TLS 1.3") << int(Tillora::Test::TlsServer::Version::Tls13);
    }
    void tlsSessionIsResumed()
    {
        QFETCH(int, version);
        // Without a TLS library in the Qt build the row is skipped, not failed.
        if (!QSslSocket::supportsSsl())
            QSKIP("no TLS backend");
        const Tillora::Test::TestTls tls = Tillora::Test::makeTestTls();
        const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
        // The default configuration belongs to the whole process. The guard restores it on every
        // way out, including the early return of a failed check, so later tests do not inherit the
        // test authority.
        const auto restore = qScopeGuard([&saved] { QSslConfiguration::setDefaultConfiguration(saved); });
        QSslConfiguration withCa = saved;
        // Makes the test certificate verifiable. It is set before the client is created and
        // connects, so its connections can pick it up.
        withCa.addCaCertificate(tls.ca);
        QSslConfiguration::setDefaultConfiguration(withCa);
        Tillora::Test::TlsServer server(tls.server, Tillora::Test::TlsServer::Version(version));

        HttpClient client;
        client.setTimeout(10000);
        for (int i = 0; i < 3; ++i) {
            const ApiResponse sale = client.post(server.url(), R"({"number": "R-1"})", {});
            QVERIFY2(sale.success, qPrintable(sale.message));
        }
        // Each POST opens a connection and each connection makes a handshake. The first has no
        // session to resume, so 2 of the 3 are resumed.
        QCOMPARE(server.connectionCount(), 3);
        QCOMPARE(server.handshakeCount(), 3);
        QCOMPARE(server.resumedCount(), 2);
        // Another client holds no session of this one.
        HttpClient other;
        other.setTimeout(10000);
        QVERIFY(other.post(server.url(), "{}", {}).success);
        // A full handshake again, so the count stays at 2: sessions belong to one client and are
        // not shared through the process.
        QCOMPARE(server.resumedCount(), 2);
    }

    // A server that answers one request a connection and leaves it open: a
    // POST sent on the kept connection would get no answer at all.
    void postNeverGoesOnAKeptConnection()
    {
        using Tillora::Test::HostileReply;
        HostileReply reply = HostileReply::http(201, R"({"id": 1, "number": "R-1"})");
        // Leaves the connection open after the answer, so from outside it looks ready for another
        // request.
        reply.end = HostileReply::End::Hold;
        Tillora::Test::HostileServer server(reply);
        HttpClient client;
        client.setTimeout(3000);
        QVERIFY(client.get(server.url(), {}).success);
        // Reusing the open connection would make this wait the full 3000 ms and fail; success and
        // a second connection are expected instead.
        const ApiResponse sale = client.post(server.url(), R"({"number": "R-1"})", {});
        QVERIFY2(sale.success, qPrintable(sale.message));
        QCOMPARE(server.connectionCount(), 2);
    }

    // Bytes that come on a kept connection while it waits (a second answer
    // to a request already answered) are nobody's reply: that connection is
    // closed, and the next GET gets its own answer.
    void strayAnswerIsNeverTheNextReply_data()
    {
        QTest::addColumn<bool>("sameWrite"); // the stray answer came with the first one
        QTest::newRow("stray answer after the reply") << false;
        QTest::newRow("stray answer in the same write") << true;
    }
    void strayAnswerIsNeverTheNextReply()
    {
        using Tillora::Test::HostileReply;
        QFETCH(bool, sameWrite);
        // The head of these replies is the complete answer, body included, so it can be joined
        // with others as plain bytes. The ids 1, 99 and 2 tell which answer a call was given.
        const QByteArray first = HostileReply::http(200, R"({"id": 1})").head;
        const QByteArray stray = HostileReply::http(200, R"({"id": 99})").head;
        const QByteArray second = HostileReply::http(200, R"({"id": 2})").head;
        HostileReply reply;
        reply.everyRequest = true;
        reply.end = HostileReply::End::Hold;
        if (sameWrite) {
            // The stray answer follows the first directly, so it may already be in the client's
            // buffer when the first reply is complete. In the other branch it is sent separately.
            reply.answers = {first + stray, second};
        } else {
            reply.answers = {first, second};
            reply.strayAfterFirst = stray;
        }
        Tillora::Test::HostileServer server(reply);
        HttpClient client;
        client.setTimeout(5000);
        QCOMPARE(client.get(server.url(), {}).data.value(QStringLiteral("id")).toInt(), 1);
        // Waits, with the event loop running, until the stray bytes have been written. Otherwise
        // the next request could go out before them and the row would pass or fail by chance. The
        // sum is the same for both rows.
        QTRY_COMPARE(server.bytesSent(), qint64(first.size() + stray.size()));
        const ApiResponse next = client.get(server.url(), {});
        QVERIFY2(next.success, qPrintable(next.message));
        // 99 here would mean the leftover bytes were taken for the reply.
        QCOMPARE(next.data.value(QStringLiteral("id")).toInt(), 2);
        QCOMPARE(server.connectionCount(), 2);
    }

    // A kept connection that fails before any byte of its reply (closed
    // under the request, or answered with the 408 a server writes to an idle
    // connection it drops) costs one retry, on a new connection: never on
    // the next kept one, which may be just as dead.
    void keptConnectionFailureRetriesOnANewConnection_data()
    {
        QTest::addColumn<QString>("method");
        // Sent by the server when it drops a kept connection at its next request. Empty means it
        // closes without a word.
        QTest::addColumn<QByteArray>("lastWords");
        QTest::addColumn<bool>("success");
        QTest::addColumn<int>("statusCode");
        QTest::addColumn<int>("connections");

        const QByteArray idleClose("HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
        // 3 connections: the two dead ones and the new one for the retry.
        QTest::newRow("GET, two dead kept connections") << "GET" << QByteArray() << true << 200 << 3;
        QTest::newRow("DELETE, two dead kept connections") << "DELETE" << QByteArray() << true << 200 << 3;
        QTest::newRow("GET, idle-close 408 on a kept connection") << "GET" << idleClose << true << 200 << 3;
        QTest::newRow("DELETE, idle-close 408 on a kept connection") << "DELETE" << idleClose << true << 200 << 3;
        QTest::newRow("resendable POST, two dead kept connections") << "POST" << QByteArray() << true << 200 << 3;
        QTest::newRow("resendable POST, idle-close 408 on a kept connection") << "POST" << idleClose << true << 200 << 3;
    }
    void keptConnectionFailureRetriesOnANewConnection()
    {
        using Tillora::Test::HostileReply;
        QFETCH(QString, method);
        QFETCH(QByteArray, lastWords);
        QFETCH(bool, success);
        QFETCH(int, statusCode);
        QFETCH(int, connections);

        HostileReply reply = HostileReply::keptAlive(200, R"({"id": 1})");
        // After its first answer a connection is useless, though the client has no way to tell
        // until it tries.
        reply.requestsPerConnection = 1;
        reply.lastWords = lastWords;
        Tillora::Test::HostileServer server(reply);
        HttpClient client;
        client.setTimeout(5000);
        // Two kept connections, each of which the server will drop at its next request.
        QVERIFY(client.get(server.url(), {}).success);
        // A POST is used because it opens its own connection; a second GET would have gone out on
        // the first one. Both stay open afterwards, giving the client two kept connections to
        // choose from.
        QVERIFY(client.post(server.url(), "{}", {}).success);
        QCOMPARE(server.connectionCount(), 2);

        // Only calls that may use a kept connection can meet this failure, so the POST rows take
        // the resendable variant; post would open a new connection from the start.
        const ApiResponse result = method == QLatin1String("GET")      ? client.get(server.url(), {})
                                   : method == QLatin1String("DELETE") ? client.deleteResource(server.url(), {})
                                                                       : client.postForBodyResendable(server.url(), "{}", {});
        QVERIFY2(result.success == success, qPrintable(result.message));
        QCOMPARE(result.statusCode, statusCode);
        // A retry on the other kept connection would leave this at 2.
        QCOMPARE(server.connectionCount(), connections);
    }

    // A 408 on a connection of its own is the server's answer, not a dead
    // connection: it is not sent again.
    void timeoutAnswerOnANewConnectionIsTheAnswer()
    {
        using Tillora::Test::HostileReply;
        // The same status as the idle-close rows, but on the first connection of a new client,
        // where it cannot be a leftover of an idle period.
        HostileReply reply = HostileReply::keptAlive(408, "");
        Tillora::Test::HostileServer server(reply);
        HttpClient client;
        client.setTimeout(5000);
        const ApiResponse result = client.get(server.url(), {});
        QVERIFY(!result.success);
        QCOMPARE(result.statusCode, 408);
        QCOMPARE(result.message, QStringLiteral("HTTP Error 408"));
        QCOMPARE(server.received().count("GET /api/v1/probe"), 1);
    }

    // HTTPS trusts what the system trusts. A refused certificate gets
    // nothing, not even the request line, and the caller and the log learn
    // why (in the screen's language for the caller).
    void httpsTrustsTheSystemStore_data()
    {
        QTest::addColumn<QString>("certificate"); // "good", "unknown issuer", "name mismatch", "expired"
        // Also decides the branch taken: an empty message means the connection is expected to
        // succeed.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("indonesian");
        QTest::addColumn<QString>("logged");
        QTest::newRow("issuer trusted") << "good" << QString() << QString() << QString();
        QTest::newRow("issuer unknown")
            << "unknown issuer"
            << "Secure connection refused: the server's certificate is not issued by a trusted authority."
            << "Koneksi aman ditolak: sertifikat server tidak diterbitkan oleh otoritas yang dipercaya."
            << "TLS refused: certificate from an unknown issuer";
        QTest::newRow("name mismatch")
            << "name mismatch"
            << "Secure connection refused: the server's certificate is made out to another name than the server "
               "address."
            << "Koneksi aman ditolak: sertifikat server dibuat untuk nama lain, bukan untuk alamat server ini."
            << "TLS refused: certificate for another host name";
        QTest::newRow("expired") << "expired" << "Secure connection refused: the server's certificate has expired."
                                 << "Koneksi aman ditolak: sertifikat server sudah kedaluwarsa."
                                 << "TLS refused: certificate expired";
    }
    void httpsTrustsTheSystemStore()
    {
        QFETCH(QString, certificate);
        QFETCH(QString, message);
        QFETCH(QString, indonesian);
        QFETCH(QString, logged);
        if (!QSslSocket::supportsSsl())
            QSKIP("no TLS backend");
        Tillora::Test::TestTlsOptions options;
        // The certificate is otherwise in order and its issuer is trusted below. The client
        // connects to localhost, so the name is all that differs.
        if (certificate == QLatin1String("name mismatch")) {
            options.commonName = "pos.other.example";
            options.subjectAltName = "DNS:pos.other.example";
        }
        options.expired = certificate == QLatin1String("expired");
        const Tillora::Test::TestTls tls = Tillora::Test::makeTestTls(options);
        const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
        const auto restore = qScopeGuard([&saved] { QSslConfiguration::setDefaultConfiguration(saved); });
        // The issuer is left out of the trusted set in one row only. In the others it is trusted,
        // so the wrong name or the expiry is the single reason for a refusal.
        if (certificate != QLatin1String("unknown issuer")) {
            QSslConfiguration withCa = saved;
            withCa.addCaCertificate(tls.ca);
            QSslConfiguration::setDefaultConfiguration(withCa);
        }
        QSslServer server;
        server.setSslConfiguration(tls.server);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        // Collects the decrypted bytes that reach the server over the whole row, both calls
        // included, and so shows whether anything was sent after a refusal.
        QByteArray received;
        connect(&server, &QTcpServer::pendingConnectionAvailable, this, [&server, &received] {
            QTcpSocket *socket = server.nextPendingConnection();
            connect(socket, &QIODevice::readyRead, socket, [socket, &received] {
                // A request may arrive in several pieces, so the answer waits for the blank line
                // that ends the headers. A GET has no body, so nothing can follow it.
                received += socket->readAll();
                if (received.endsWith("\r\n\r\n"))
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 9\r\n\r\n"
                                  "{\"id\": 3}");
            });
        });

        Tillora::Test::LogCapture log;
        HttpClient client;
        client.setTimeout(10000);
        // The name and not the numeric address, because the certificate is checked against the
        // host in the URL.
        const QString url = QStringLiteral("https://localhost:%1/api/v1/probe").arg(server.serverPort());
        const ApiResponse result = client.get(url, {QStringLiteral("Authorization: Bearer TLS-TOKEN")});
        if (message.isEmpty()) {
            QVERIFY2(result.success, qPrintable(result.message));
            QCOMPARE(result.data.value(QStringLiteral("id")).toInt(), 3);
            QVERIFY(received.contains("Authorization: Bearer TLS-TOKEN"));
            QVERIFY(client.tlsRefusal().isEmpty());
            return;
        }
        QVERIFY(!result.success);
        QCOMPARE(result.statusCode, 0);
        QCOMPARE(result.message, message);
        // The reason stays available from the client after the call, in the same words as the
        // result's message.
        QCOMPARE(client.tlsRefusal(), message);
        QVERIFY2(log.contains(logged), qPrintable(log.text()));
        // The general line would hide the cause, so only the specific one may be logged.
        QVERIFY(!log.contains(QStringLiteral("connection closed without a reply")));

        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/i18n/Tillora_id_ID.qm")));
        QCoreApplication::installTranslator(&translator);
        // The same client is refused a second time, now with the translator installed, so the text
        // must be made anew in the current language and not taken from the first refusal.
        const ApiResponse again = client.get(url, {});
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(again.message, indonesian);
        // Checked after both calls: neither the request line nor the authorization header was sent
        // over the refused connections.
        QVERIFY(received.isEmpty());
    }
};

// Runs with a core application only, which provides the event loop that sockets and timers need
// without requiring a display. The include below it is needed because the class with Q_OBJECT is
// defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
