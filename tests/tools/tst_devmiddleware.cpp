/*
 * Tests the development middleware as a client meets it. init() starts a Server on a free port
 * with a few extra routes, and send() makes one HTTP request and returns the outcome as an
 * HttpResult. Server and client live in the test's process, so waiting is done through the event
 * loop. Cases steer the server with scripted replies, tokens, a settable clock and changes to its
 * store, then check the answers and the journal. Two cases start the built executable as a
 * separate process instead. Demo passwords are read from DEMO_LOGINS.txt.
 */
#include "devmiddleware/devmiddleware.h"
#include "support/logcapture.h"

#include <QtTest>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>

using namespace Tillora::DevMiddleware;

namespace {

// A finished reply copied out, so it can be used after the QNetworkReply is gone. status stays 0
// when no HTTP status arrived, and json is empty when the body is not a JSON object.
struct HttpResult {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QJsonObject json;
    // send() stores the names in lower case, so the case of the name asked for does not matter. A
    // missing header gives an empty array, the same as an empty value.
    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    QHash<QByteArray, QByteArray> headers;
};

QMap<QString, QString> demoLogins()
{
    // "  user  password  Name, role ..." lines of DEMO_LOGINS.txt
    QMap<QString, QString> out;
    QFile f(QStringLiteral(TILLORA_SOURCE_DIR "/tools/devmiddleware/DEMO_LOGINS.txt"));
    // An unreadable file gives an empty map, so callers check the size or the name they need
    // before relying on it.
    if (!f.open(QIODevice::ReadOnly))
        return out;
    // Matches an indented line with two words followed by text that holds a comma: "  user  word
    // Name, role" gives "user" and "word". Headings and lines without the comma fall through.
    static const QRegularExpression line(QStringLiteral("^\\s+(\\S+)\\s+(\\S+)\\s+\\S.*,"));
    for (const QByteArray &l : f.readAll().split('\n')) {
        const auto m = line.match(QString::fromUtf8(l));
        // A line about a two-factor secret can have the same shape, and would add a false account
        // or replace a real password in the map.
        if (m.hasMatch() && !l.contains("two-factor secret"))
            out.insert(m.captured(1), m.captured(2));
    }
    return out;
}

QByteArray formBody(const QString &user, const QString &password)
{
    // Both values are encoded, since a raw "&", "=" or "+" would change what the form says: "p+w"
    // has to travel as "p%2Bw".
    return "username=" + QUrl::toPercentEncoding(user) + "&password=" + QUrl::toPercentEncoding(password);
}

} // namespace

class TestDevMiddleware : public QObject
{
    Q_OBJECT

private:
    Server *m_server = nullptr;
    QNetworkAccessManager *m_nam = nullptr;

    // Sends one request and waits up to ten seconds for its end while the event loop runs. A
    // network error does not fail the test here; it is returned in error, for the cases that
    // expect one. With a transferTimeoutMs of 0 no limit is set on the request itself.
    HttpResult send(const QByteArray &method, const QByteArray &rawPathAndQuery,
                    const QList<QPair<QByteArray, QByteArray>> &headers = {}, const QByteArray &body = {},
                    int transferTimeoutMs = 0)
    {
        // The path is taken as already encoded, so an escape such as %2F reaches the server as
        // written and is not read as a slash on the way.
        QNetworkRequest req(QUrl::fromEncoded(m_server->url().toUtf8() + rawPathAndQuery, QUrl::StrictMode));
        for (const auto &h : headers)
            req.setRawHeader(h.first, h.second);
        if (transferTimeoutMs > 0)
            req.setTransferTimeout(transferTimeoutMs);
        QNetworkReply *reply = m_nam->sendCustomRequest(req, method, body);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // Waiting for a signal that has already been sent would use up the whole ten seconds.
        if (!reply->isFinished())
            finished.wait(10000);
        HttpResult r;
        r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        r.error = reply->error();
        // An aborted reply can be closed already, and a closed device cannot be read.
        if (reply->isOpen())
            r.body = reply->readAll();
        for (const auto &h : reply->rawHeaderPairs())
            r.headers.insert(h.first.toLower(), h.second);
        r.json = QJsonDocument::fromJson(r.body).object();
        reply->deleteLater();
        return r;
    }

    HttpResult login(const QString &user, const QString &password)
    {
        return send("POST", "/api/v1/login/access-token",
                    {{"Content-Type", "application/x-www-form-urlencoded"}, {"X-Client-Type", "pos"}},
                    formBody(user, password));
    }

private slots:
    // Runs before each test and each of its data rows, so routes, scripts, tokens and the journal
    // never carry over. Port 0 lets the system pick a free port, which port() then reports.
    void init()
    {
        m_server = new Server;
        QVERIFY(m_server->listen(0));
        QVERIFY(m_server->port() > 0);
        m_nam = new QNetworkAccessManager;
        // An echo route for the routing cases.
        m_server->route(QStringLiteral("GET"), QStringLiteral("/t/items/{code}/cashier"), [](const Request &r) {
            return Reply::json(QVariantMap{{QStringLiteral("code"), r.params.value(QStringLiteral("code"))},
                                           {QStringLiteral("path"), r.path}});
        });
        // The route with a parameter is registered before the literal one. If the first match won,
        // /t/sessions/current would answer "by id", so routingPrefersLiteralSegments() cannot pass
        // by the order of registration.
        m_server->route(QStringLiteral("GET"), QStringLiteral("/t/sessions/{id}"),
                        [](const Request &) { return Reply::json(QVariantMap{{QStringLiteral("which"), QStringLiteral("by id")}}); });
        m_server->route(QStringLiteral("GET"), QStringLiteral("/t/sessions/current"),
                        [](const Request &) { return Reply::json(QVariantMap{{QStringLiteral("which"), QStringLiteral("current")}}); });
    }

    // Some tests delete one of these objects themselves and leave a new one or null behind;
    // deleting null does nothing. The client goes first, while the server is still there.
    void cleanup()
    {
        delete m_nam;
        m_nam = nullptr;
        delete m_server;
        m_server = nullptr;
    }

    void routingDecodesEachSegment_data()
    {
        QTest::addColumn<QByteArray>("rawCode");
        QTest::addColumn<QString>("code");
        QTest::newRow("plain code") << QByteArray("8991234500017") << QStringLiteral("8991234500017");
        // The path has to be split into segments before it is decoded. Decoded first, AB%2FC would
        // become two segments and the route would no longer match.
        QTest::newRow("encoded slash stays in the segment") << QByteArray("AB%2FC") << QStringLiteral("AB/C");
        QTest::newRow("encoded question mark") << QByteArray("A%3FB") << QStringLiteral("A?B");
        QTest::newRow("encoded hash") << QByteArray("A%23B") << QStringLiteral("A#B");
        QTest::newRow("encoded percent") << QByteArray("50%25") << QStringLiteral("50%");
        // In a path a plus is just a plus; it stands for a space only in form data.
        QTest::newRow("space and plus") << QByteArray("a%20b+c") << QStringLiteral("a b+c");
        QTest::newRow("utf-8") << QByteArray("kopi%E2%98%95") << QStringLiteral("kopi\u2615");
    }

    void routingDecodesEachSegment()
    {
        QFETCH(QByteArray, rawCode);
        QFETCH(QString, code);
        const HttpResult r = send("GET", "/t/items/" + rawCode + "/cashier");
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json.value(QStringLiteral("code")).toString(), code);
        QCOMPARE(r.json.value(QStringLiteral("path")).toString(), QStringLiteral("/t/items/%1/cashier").arg(code));
        // The journal is searched by the decoded path, so it must hold what the route saw: for
        // AB%2FC that is /t/items/AB/C/cashier.
        QCOMPARE(m_server->requestsTo(QStringLiteral("GET"), QStringLiteral("/t/items/%1/cashier").arg(code)).size(), 1);
    }

    void routingKeepsDotSegments_data()
    {
        QTest::addColumn<QByteArray>("rawPath");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // The escaped dots arrive as an ordinary segment value: they are decoded only after the
        // route has been chosen, and so never act as a step up.
        QTest::newRow("encoded dot dot is a code") << QByteArray("/t/items/%2E%2E/cashier") << 200 << QStringLiteral("..");
        QTest::newRow("encoded dot is a code") << QByteArray("/t/items/%2e/cashier") << 200 << QStringLiteral(".");
        // Resolved, this would be /t/items/x/cashier and answer 200. Left as sent it has two
        // segments too many for the route.
        QTest::newRow("raw dot dot is not resolved") << QByteArray("/t/items/x/../x/cashier") << 404 << QString();
        // Resolved, this would reach users/me, which answers 401 without a token, so the 404
        // proves that the path was left alone.
        QTest::newRow("raw dot dot cannot reach another route") << QByteArray("/api/v1/items/../users/me") << 404 << QString();
    }

    void routingKeepsDotSegments()
    {
        // Sent over a bare socket: the network access manager would resolve dot segments itself.
        QFETCH(QByteArray, rawPath);
        QFETCH(int, status);
        QFETCH(QString, code);
        QTcpSocket socket;
        QSignalSpy connected(&socket, &QTcpSocket::connected);
        socket.connectToHost(QHostAddress::LocalHost, m_server->port());
        QVERIFY(connected.wait());
        socket.write("GET " + rawPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        QByteArray response;
        QSignalSpy readyRead(&socket, &QTcpSocket::readyRead);
        // Reads until the blank line is followed by "{" and the data so far ends in "}". That
        // finds the end of the body because these routes answer with flat objects, which have one
        // closing brace.
        while (!response.contains("\r\n\r\n{") || !response.endsWith('}')) {
            // Data that is already buffered does not announce itself again, so the wait is only
            // for an empty buffer.
            if (socket.bytesAvailable() == 0)
                QVERIFY(readyRead.wait());
            response += socket.readAll();
        }
        QVERIFY2(response.startsWith("HTTP/1.1 " + QByteArray::number(status)), response.constData());
        // Skips the four characters of the blank line to get from the headers to the body.
        const QJsonObject body = QJsonDocument::fromJson(response.mid(response.indexOf("\r\n\r\n") + 4)).object();
        if (status == 200)
            QCOMPARE(body.value(QStringLiteral("code")).toString(), code);
        else
            QCOMPARE(body.value(QStringLiteral("detail")).toString(), QStringLiteral("Not Found"));
    }

    void routingRefusesWhatItDoesNotKnow_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QByteArray>("allow");
        QTest::newRow("unknown path") << QByteArray("GET") << QByteArray("/api/v1/nothing") << 404 << "Not Found" << QByteArray();
        // The counterpart of the encoded slash: a raw one starts a new segment, so the path is one
        // segment too long for the route.
        QTest::newRow("raw slash makes another path") << QByteArray("GET") << QByteArray("/t/items/AB/C/cashier") << 404 << "Not Found" << QByteArray();
        QTest::newRow("empty segment does not capture") << QByteArray("GET") << QByteArray("/t/items//cashier") << 404 << "Not Found" << QByteArray();
        // A known path asked with the wrong method gives 405 and names the method that works in
        // Allow. An unknown path gives 404, and for those rows the Allow header is expected to be
        // absent.
        QTest::newRow("wrong method") << QByteArray("POST") << QByteArray("/api/v1/users/me") << 405 << "Method Not Allowed" << QByteArray("GET");
        QTest::newRow("delete on login") << QByteArray("DELETE") << QByteArray("/api/v1/login/access-token") << 405 << "Method Not Allowed" << QByteArray("POST");
    }

    void routingRefusesWhatItDoesNotKnow()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        QFETCH(QString, detail);
        QFETCH(QByteArray, allow);
        const HttpResult r = send(method, path);
        QCOMPARE(r.status, status);
        QCOMPARE(r.json.value(QStringLiteral("detail")).toString(), detail);
        QCOMPARE(r.header("Allow"), allow);
    }

    void routingPrefersLiteralSegments()
    {
        QCOMPARE(send("GET", "/t/sessions/current").json.value(QStringLiteral("which")).toString(), QStringLiteral("current"));
        QCOMPARE(send("GET", "/t/sessions/7").json.value(QStringLiteral("which")).toString(), QStringLiteral("by id"));
    }

    void scriptOverridesStatusBodyAndContentType_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("error over a real route") << "/api/v1/integration/app-settings" << 503
                                                 << QByteArray(R"({"error":"maintenance"})") << QByteArray("application/json");
        QTest::newRow("html page") << "/api/v1/users/me" << 401 << QByteArray("<html><body>Unauthorized</body></html>")
                                   << QByteArray("text/html");
        // An empty body goes out with no content type at all, so both columns are empty.
        QTest::newRow("empty 204") << "/api/v1/integration/app-settings" << 204 << QByteArray() << QByteArray();
        // A script does not need a route behind it: here it makes a path answer that has none.
        QTest::newRow("unknown path answered") << "/api/v1/utils/pos-version" << 200
                                               << QByteArray(R"([1,2])") << QByteArray("application/json");
        QTest::newRow("encoded path") << "/api/v1/items/AB/C/cashier" << 418 << QByteArray("{}") << QByteArray("application/json");
    }

    void scriptOverridesStatusBodyAndContentType()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        ScriptedReply s;
        s.status = status;
        s.body = body;
        s.contentType = contentType;
        m_server->script(QStringLiteral("GET"), path, s);
        // The script is stored under the decoded path, but the request has to carry the code's
        // slash as %2F. toEncoded() leaves slashes as they are, so that one is replaced by hand;
        // the other rows do not contain "AB/C" and pass unchanged.
        const QByteArray raw = QUrl(path).toEncoded().replace("AB/C", "AB%2FC");
        const HttpResult r = send("GET", raw);
        QCOMPARE(r.status, status);
        QCOMPARE(r.body, body);
        QCOMPARE(r.header("Content-Type"), contentType);
        // Another method on the same path is not scripted.
        QVERIFY(send("PUT", raw).status != status);
    }

    void scriptTimesThenTheRouteAgain()
    {
        ScriptedReply s;
        s.status = 500;
        s.body = R"({"detail":"boom"})";
        // The script answers two requests and then steps aside, so the third one reaches the
        // route, whose settings hold a real app_name.
        s.times = 2;
        m_server->script(QStringLiteral("GET"), QStringLiteral("/api/v1/integration/app-settings"), s);
        QCOMPARE(send("GET", "/api/v1/integration/app-settings").status, 500);
        QCOMPARE(send("GET", "/api/v1/integration/app-settings").status, 500);
        const HttpResult third = send("GET", "/api/v1/integration/app-settings");
        QCOMPARE(third.status, 200);
        QVERIFY(!third.json.value(QStringLiteral("app_name")).toString().isEmpty());

        // With -1 the script does not run out: it still answers the third time and goes only with
        // clearScripts().
        s.times = -1;
        m_server->script(QStringLiteral("GET"), QStringLiteral("/api/v1/integration/app-settings"), s);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(send("GET", "/api/v1/integration/app-settings").status, 500);
        m_server->clearScripts();
        QCOMPARE(send("GET", "/api/v1/integration/app-settings").status, 200);
    }

    void scriptDelayAnswersLater()
    {
        // No status is set, so this case also pins the default of 200.
        ScriptedReply s;
        s.body = R"({"ok":true})";
        s.delayMs = 400;
        m_server->script(QStringLiteral("GET"), QStringLiteral("/slow"), s);
        QElapsedTimer t;
        t.start();
        const HttpResult r = send("GET", "/slow");
        // Only the lower bound is checked, since a busy machine may make the reply later but the
        // script must not let it out sooner than 400 ms.
        QVERIFY2(t.elapsed() >= 400, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json.value(QStringLiteral("ok")).toBool(), true);
    }

    void scriptDelayOutlivedByTheClient()
    {
        // The client gives up before the delayed reply is due: nothing may crash, and the
        // server keeps serving.
        ScriptedReply s;
        s.delayMs = 300;
        m_server->script(QStringLiteral("GET"), QStringLiteral("/slow"), s);
        // The client stops after 100 ms while the reply is due at 300 ms, so no status has arrived
        // and the request ends with an error.
        const HttpResult r = send("GET", "/slow", {}, {}, 100);
        QCOMPARE(r.status, 0);
        QVERIFY(r.error != QNetworkReply::NoError);
        // Set up as soon as send() has given up, before the event loop runs again, so the signal
        // for the late reply cannot slip by.
        QSignalSpy finished(m_server, &Server::requestFinished);
        delete m_nam; // closes the connection
        m_nam = new QNetworkAccessManager;
        QVERIFY(finished.wait(5000)); // the delayed reply comes due after its client has gone
        // The third argument of the signal is the status; it is 0 because the reply had no client
        // left to go to.
        QCOMPARE(finished.first().at(2).toInt(), 0);
        QCOMPARE(send("GET", "/api/v1/integration/app-settings").status, 200);
    }

    void scriptReplacesTheAnswerOfTheRouteThatRan()
    {
        // The route does its work (a counter here); the script's error goes out instead of its answer.
        int ran = 0;
        m_server->route(QStringLiteral("POST"), QStringLiteral("/t/commit"), [&ran](const Request &) {
            ++ran;
            return Reply::json(QVariantMap{{QStringLiteral("success"), true}});
        });
        ScriptedReply s;
        s.status = 502;
        s.body = R"({"error":"lost"})";
        // The two flags work together: runRoute lets the handler run and have its effect, and
        // replaceRouteAnswer decides whose answer the client gets. The counter shows the first,
        // the status the second.
        s.runRoute = true;
        s.replaceRouteAnswer = true;
        s.times = 1;
        m_server->script(QStringLiteral("POST"), QStringLiteral("/t/commit"), s);
        const HttpResult r = send("POST", "/t/commit", {}, "{}");
        QCOMPARE(r.status, 502);
        QCOMPARE(r.json.value(QStringLiteral("error")).toString(), QStringLiteral("lost"));
        QCOMPARE(ran, 1);

        // Without replaceRouteAnswer the route's own answer goes out.
        s.replaceRouteAnswer = false;
        // The first script was used up by its single use, so only this one applies. Its 502 and
        // its body stay unused while the route runs again, which takes the counter from 1 to 2.
        m_server->script(QStringLiteral("POST"), QStringLiteral("/t/commit"), s);
        const HttpResult own = send("POST", "/t/commit", {}, "{}");
        QCOMPARE(own.status, 200);
        QCOMPARE(own.json.value(QStringLiteral("success")).toBool(), true);
        QCOMPARE(ran, 2);
    }

    void scriptSilentNeverAnswers()
    {
        ScriptedReply s;
        s.silent = true;
        m_server->script(QStringLiteral("POST"), QStringLiteral("/api/v1/login/access-token"), s);
        // The 300 ms limit ends the request from the client's side, which is why it shows as
        // cancelled. Without a limit, send() would wait its full ten seconds.
        const HttpResult r = send("POST", "/api/v1/login/access-token", {{"X-Client-Type", "pos"}}, "x=1", 300);
        QCOMPARE(r.status, 0);
        QCOMPARE(r.error, QNetworkReply::OperationCanceledError);
        // The request is in the journal although it was never answered, so a test can still see
        // that it arrived.
        QCOMPARE(m_server->requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/login/access-token")).size(), 1);
        // Other routes still answer while one request hangs.
        QCOMPARE(send("GET", "/api/v1/integration/app-settings").status, 200);
    }

    void scriptNetworkFaults_data()
    {
        QTest::addColumn<bool>("truncate");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("status");
        // The status line and headers go out before the cut, so the client knows the status and
        // still ends with an error.
        QTest::newRow("truncated body keeps its status") << true << 0 << 200;
        QTest::newRow("truncated body after a delay") << true << 100 << 200;
        QTest::newRow("connection dropped without reply") << false << 0 << 0;
        QTest::newRow("connection dropped after a delay") << false << 100 << 0;
    }

    void scriptNetworkFaults()
    {
        QFETCH(bool, truncate);
        QFETCH(int, delayMs);
        QFETCH(int, status);
        ScriptedReply s;
        s.body = R"({"access_token":"abcdefghijklmnopqrstuvwxyz","token_type":"bearer"})";
        s.truncateBody = truncate;
        // Each row turns on exactly one of the two faults: a cut inside the body, or a connection
        // closed with no reply at all.
        s.dropConnection = !truncate;
        s.delayMs = delayMs;
        m_server->script(QStringLiteral("GET"), QStringLiteral("/fault"), s);
        const HttpResult r = send("GET", "/fault");
        QCOMPARE(r.status, status);
        QVERIFY(r.error != QNetworkReply::NoError);
        // Holds for both faults: a cut body is shorter than the scripted one, and a dropped
        // connection leaves an empty one.
        QVERIFY(r.body.size() < s.body.size());
        // The server goes on serving.
        QCOMPARE(send("GET", "/api/v1/integration/app-settings").status, 200);
    }

    // The route runs and records; the fault hits its answer only (a reply lost on the way back).
    void cashMovementRecordedWhenItsAnswerIsLost_data()
    {
        QTest::addColumn<bool>("truncate");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("answer cut off") << true << 0;
        QTest::newRow("answer later than the client waits") << false << 1000;
    }
    // Sends a cash movement whose answer gets lost, then a second one, and uses the receipt
    // numbers to prove that the first was recorded exactly once.
    void cashMovementRecordedWhenItsAnswerIsLost()
    {
        QFETCH(bool, truncate);
        QFETCH(int, delayMs);
        const QString token = m_server->issueToken(1);
        const QList<QPair<QByteArray, QByteArray>> auth{{"Authorization", "Bearer " + token.toUtf8()},
                                                        {"Content-Type", "application/json"}};
        ScriptedReply lost;
        // Without this the script would answer in place of the route and nothing would be
        // recorded.
        lost.runRoute = true;
        lost.truncateBody = truncate;
        lost.delayMs = delayMs;
        lost.status = 418; // not used: the route answers
        lost.times = 1;
        const QString path = QStringLiteral("/api/v1/sessions/101/cash-movements");
        m_server->script(QStringLiteral("POST"), path, lost);
        // The client's limit is a fifth of the delay: 1000 ms of delay gives 200 ms of patience.
        // In the row without a delay it is 0, which means no limit, and there the error comes from
        // the cut body.
        const HttpResult r =
            send("POST", path.toUtf8(), auth, R"({"type":"out","amount":50000,"reason":"Beli galon"})", delayMs / 5);
        QVERIFY(r.error != QNetworkReply::NoError);
        // A cut body still brings the route's 200, while a client that gave up first has seen no
        // status. The scripted 418 must not appear in either row.
        QVERIFY(r.status == 0 || r.status == 200);
        // Recorded once, numbered per session; the next one answers normally with the next number.
        const HttpResult next = send("POST", path.toUtf8(), auth, R"({"type":"in","amount":1000,"reason":"Modal"})");
        QCOMPARE(next.status, 200);
        // Session 101, second movement. A lost first movement would give 0001 here, and one
        // recorded twice would give 0003.
        QCOMPARE(next.json.value("receipt_number").toString(), QStringLiteral("CM-101-0002"));
        const HttpResult list = send("GET", path.toUtf8(), auth);
        const QJsonArray movements = QJsonDocument::fromJson(list.body).array();
        QCOMPARE(movements.size(), 2);
        QCOMPARE(movements.first().toObject().value("receipt_number").toString(), QStringLiteral("CM-101-0001"));
        QCOMPARE(movements.first().toObject().value("reason").toString(), QStringLiteral("Beli galon"));
    }

    // Deletes the server while it still owes answers. The two HTTP requests and the push
    // connection must all end on the client's side, and the deletion itself must not wait for the
    // 60 second reply.
    void stoppingWithRepliesOutstanding()
    {
        // A silent reply, a delayed one and an open push connection are all cut when the
        // server goes away; the clients see a closed connection.
        ScriptedReply silent;
        silent.silent = true;
        m_server->script(QStringLiteral("GET"), QStringLiteral("/hang"), silent);
        ScriptedReply slow;
        slow.delayMs = 60000;
        m_server->script(QStringLiteral("GET"), QStringLiteral("/slow"), slow);
        QNetworkReply *hang = m_nam->get(QNetworkRequest(QUrl(m_server->url() + QStringLiteral("/hang"))));
        QNetworkReply *late = m_nam->get(QNetworkRequest(QUrl(m_server->url() + QStringLiteral("/slow"))));
        QWebSocket ws;
        QSignalSpy wsClosed(&ws, &QWebSocket::disconnected);
        ws.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/ws/events?token=%2").arg(m_server->port()).arg(m_server->issueToken(1))));
        // Three journal entries are the two GET requests and the opening of the web socket.
        // Waiting for them makes sure that everything has reached the server before it is deleted.
        QTRY_COMPARE(m_server->journal().size(), 3);
        QTRY_COMPARE(m_server->connectionCount(), 1);
        // The spies have to exist before the server is deleted, because the closing may be noticed
        // at once.
        QSignalSpy hangDone(hang, &QNetworkReply::finished);
        QSignalSpy lateDone(late, &QNetworkReply::finished);
        delete m_server;
        m_server = nullptr;
        // The signal may have come already. Then the count is above zero, and waiting for another
        // one would time out.
        QVERIFY(hangDone.count() || hangDone.wait());
        QVERIFY(lateDone.count() || lateDone.wait());
        QVERIFY(hang->error() != QNetworkReply::NoError);
        QVERIFY(late->error() != QNetworkReply::NoError);
        QVERIFY(wsClosed.count() || wsClosed.wait());
        // The replies belong to the network manager, so they are deleted here before cleanup()
        // deletes it.
        delete hang;
        delete late;
    }

    void executableServesTheDataFileAndLogsNoSecrets()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("store.json"));
        // The program is given a copy, so the file in the source tree stays as it is whatever the
        // program writes.
        QVERIFY(QFile::copy(QStringLiteral(TILLORA_SOURCE_DIR "/tools/devmiddleware/demo-store.json"), data));
        QProcess mw;
        mw.setProgram(QStringLiteral(TILLORA_TOOLS_BIN_DIR "/devmiddleware/tillora-devmiddleware"));
        // With port 0 the test cannot know the port beforehand and has to take it from the line
        // the program prints.
        mw.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), data});
        mw.start();
        QVERIFY(mw.waitForStarted());
        QByteArray err;
        static const QRegularExpression listening(QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)"));
        QSignalSpy readyErr(&mw, &QProcess::readyReadStandardError);
        // The output may arrive in pieces, so err collects it until the announcement can be
        // matched. It goes on collecting to the end of the test, because the last checks search
        // the whole output.
        while (!listening.match(QString::fromUtf8(err)).hasMatch()) {
            QVERIFY2(readyErr.wait(10000), err.constData());
            err += mw.readAllStandardError();
        }
        const QString base = listening.match(QString::fromUtf8(err)).captured(1);

        const QString password = demoLogins().value(QStringLiteral("kasir1"));
        QNetworkRequest req(QUrl(base + QStringLiteral("/api/v1/login/access-token")));
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        req.setRawHeader("X-Client-Type", "pos");
        QNetworkReply *reply = m_nam->post(req, formBody(QStringLiteral("kasir1"), password));
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        const QString token = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("access_token")).toString();
        delete reply;
        QVERIFY(!token.isEmpty());

        err += mw.readAllStandardError();
        // The log line may arrive after the HTTP reply. Waiting for it makes sure the login has
        // been logged before the output is searched for the password and the token.
        while (!err.contains("POST /api/v1/login/access-token 200")) {
            QVERIFY2(readyErr.wait(10000), err.constData());
            err += mw.readAllStandardError();
        }
        mw.terminate();
        QVERIFY(mw.waitForFinished());
        // Picks up what the program wrote while it was ending, so the search below covers that
        // too.
        err += mw.readAllStandardError();
        QVERIFY(!err.contains(password.toUtf8()));
        QVERIFY(!err.contains(token.toUtf8()));
    }

    void executableRefusesBadOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("port out of range") << QStringList{QStringLiteral("--port"), QStringLiteral("70000")};
        QTest::newRow("port not a number") << QStringList{QStringLiteral("--port"), QStringLiteral("eighty")};
        // Port 0 is given in this row and the next, so that a port in use cannot be the reason for
        // the failure.
        QTest::newRow("bad host") << QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--host"), QStringLiteral("not-an-ip")};
        QTest::newRow("missing data file") << QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), QStringLiteral("/nonexistent/store.json")};
    }

    void executableRefusesBadOptions()
    {
        QFETCH(QStringList, args);
        QProcess mw;
        mw.start(QStringLiteral(TILLORA_TOOLS_BIN_DIR "/devmiddleware/tillora-devmiddleware"), args);
        // A program that took the bad option would go on serving and fail here after 20 seconds,
        // so the wait checks the refusal as much as the exit code does.
        QVERIFY(mw.waitForFinished(20000));
        QVERIFY(mw.exitCode() != 0);
    }

    void journalKeepsRequestsAsSent()
    {
        const QByteArray body("username=a%2Bb&password=p%2Bw+d%26%3D%25");
        send("POST", "/api/v1/login/access-token?x=1&y=a%20b",
             {{"Content-Type", "application/x-www-form-urlencoded"}, {"X-Client-Type", "pos"}, {"X-Custom", "v: with colon"},
              {"X-Zeta", "1"}, {"X-Alpha", "2"}},
             body);
        send("GET", "/api/v1/integration/app-settings");
        const QList<JournalEntry> all = m_server->journal();
        QCOMPARE(all.size(), 2);
        const JournalEntry &e = all.first();
        QCOMPARE(e.method, QStringLiteral("POST"));
        QCOMPARE(e.path, QStringLiteral("/api/v1/login/access-token"));
        // The query is kept as sent, with %20 still encoded, whereas the path is compared in
        // decoded form elsewhere.
        QCOMPARE(e.query, QStringLiteral("x=1&y=a%20b"));
        QCOMPARE(e.body, body);
        QCOMPARE(e.header("x-client-type"), QByteArray("pos"));
        // Only the first colon separates the name from the value; a later one belongs to the
        // value.
        QCOMPARE(e.header("X-CUSTOM"), QByteArray("v: with colon"));
        QCOMPARE(e.header("Authorization"), QByteArray());
        // Counts the entries by name without regard to case, so a header stored twice, once as
        // sent and once in lower case, would be found.
        int clientTypeHeaders = 0;
        for (const auto &h : e.headers)
            clientTypeHeaders += h.first.compare("X-Client-Type", Qt::CaseInsensitive) == 0;
        QCOMPARE(clientTypeHeaders, 1);
        // X-Zeta was sent before X-Alpha, so a journal that sorted its headers would fail here.
        // Headers the client adds by itself are left out by the prefix.
        QStringList order;
        for (const auto &h : e.headers) {
            if (h.first.startsWith("X-"))
                order << QString::fromLatin1(h.first);
        }
        QCOMPARE(order, (QStringList{QStringLiteral("X-Client-Type"), QStringLiteral("X-Custom"), QStringLiteral("X-Zeta"), QStringLiteral("X-Alpha")}));

        // The method is given in lower case on purpose: the search ignores its case. The next line
        // shows that the method still counts, as the same path with POST finds nothing.
        QCOMPARE(m_server->requestsTo(QStringLiteral("get"), QStringLiteral("/api/v1/integration/app-settings")).size(), 1);
        QCOMPARE(m_server->requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/integration/app-settings")).size(), 0);
        m_server->clearJournal();
        QVERIFY(m_server->journal().isEmpty());
    }

    void formDecodingFollowsTheFormEncoding()
    {
        Request r;
        // The content type carries a charset parameter and a lower-case name, and must still be
        // recognised as a form.
        r.headers = {{"content-type", "application/x-www-form-urlencoded; charset=utf-8"}};
        r.body = "password=p%2Bw+d%26%3D%25&username=kasir%C3%A9&empty=&flag";
        const QMap<QString, QString> f = r.form();
        // The raw plus becomes a space before the escapes are decoded: "p%2Bw+d" gives "p+w d".
        // The other way round, the plus that came from %2B would turn into a space as well.
        QCOMPARE(f.value(QStringLiteral("password")), QStringLiteral("p+w d&=%"));
        QCOMPARE(f.value(QStringLiteral("username")), QStringLiteral("kasir\u00e9"));
        QVERIFY(f.contains(QStringLiteral("empty")));
        // A name without "=" is still a field, with an empty value, and so is one with nothing
        // after the "=".
        QVERIFY(f.contains(QStringLiteral("flag")));
        // The body is unchanged here; the content type alone decides that it is not read as a
        // form.
        r.headers = {{"Content-Type", "application/json"}};
        QVERIFY(r.form().isEmpty());
    }

    void bearerTokenParsing_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("token");
        QTest::newRow("bearer") << QByteArray("Bearer abc") << QStringLiteral("abc");
        QTest::newRow("scheme in lower case") << QByteArray("bearer abc") << QStringLiteral("abc");
        QTest::newRow("extra spaces") << QByteArray("  Bearer   abc  ") << QStringLiteral("abc");
        QTest::newRow("other scheme") << QByteArray("Basic abc") << QString();
        // A header with no token after the scheme counts as having none, the same as another
        // scheme or an empty header.
        QTest::newRow("scheme alone") << QByteArray("Bearer") << QString();
        QTest::newRow("empty") << QByteArray() << QString();
    }

    void bearerTokenParsing()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, token);
        Request r;
        r.headers = {{"authorization", value}};
        QCOMPARE(r.bearerToken(), token);
    }

    void tokensIssueRevokeAndExpire()
    {
        QDateTime clock = QDateTime(QDate(2026, 12, 17), QTime(8, 0), Qt::UTC);
        // The function reads the local variable by reference, so setting clock below moves the
        // server's time without any waiting.
        m_server->setClock([&clock] { return clock; });
        m_server->setTokenLifetime(3600);

        const QString a = m_server->issueToken(1);
        const QString b = m_server->issueToken(1);
        // The token is 64 lower-case hex digits. Two tokens for the same user differ, so each
        // login can be revoked by itself.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(a).hasMatch());
        QVERIFY(a != b);
        QCOMPARE(m_server->userForToken(a)->value(QStringLiteral("username")).toString(), QStringLiteral("kasir1"));
        QVERIFY(!m_server->userForToken(QStringLiteral("deadbeef")));
        QVERIFY(!m_server->userForToken(QString()));
        // A token can be issued for an id that is not in the store, but it leads to no user and is
        // worth nothing.
        QVERIFY(!m_server->userForToken(m_server->issueToken(9999))); // no such user

        m_server->revokeToken(a);
        QVERIFY(!m_server->userForToken(a));
        QVERIFY(m_server->userForToken(b)); // revoking one leaves the other

        // The lifetime is 3600 seconds and its end is exclusive: at 3599 the token still works, at
        // exactly 3600 it does not.
        clock = clock.addSecs(3599);
        QVERIFY(m_server->userForToken(b));
        clock = clock.addSecs(1);
        QVERIFY(!m_server->userForToken(b));
    }

    void authorizeRefusesEveryBadBearer_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("detail");
        QTest::newRow("valid token") << "valid" << 200 << QString();
        QTest::newRow("no header") << "none" << 401 << "Not authenticated";
        QTest::newRow("unknown token") << "unknown" << 401 << "Could not validate credentials";
        QTest::newRow("revoked token") << "revoked" << 401 << "Could not validate credentials";
        QTest::newRow("expired token") << "expired" << 401 << "Could not validate credentials";
        // This token is known and current, only not enough yet, so the answer is 403 and not the
        // 401 of the other refusals.
        QTest::newRow("two-factor step token") << "2fa" << 403 << "Two-factor authentication required";
    }

    void authorizeRefusesEveryBadBearer()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(QString, detail);
        QDateTime clock = QDateTime::currentDateTimeUtc();
        m_server->setClock([&clock] { return clock; });
        // The second argument marks a token that is good for the two-factor step only; an empty
        // one makes a full token.
        QString token = m_server->issueToken(2, kind == QLatin1String("2fa") ? QStringLiteral("2fa_verify") : QString());
        // Has the length and the digits of a real token, so it is refused for being unknown and
        // not for its form.
        if (kind == QLatin1String("unknown"))
            token = QString(64, QLatin1Char('a'));
        if (kind == QLatin1String("revoked"))
            m_server->revokeToken(token);
        // Two days go past the default lifetime, which this test leaves as it is. The clock moves
        // only after the token was issued, or the token would just start later.
        if (kind == QLatin1String("expired"))
            clock = clock.addDays(2);
        QList<QPair<QByteArray, QByteArray>> headers;
        if (kind != QLatin1String("none"))
            headers.append({"Authorization", "Bearer " + token.toLatin1()});
        const HttpResult r = send("GET", "/api/v1/users/me", headers);
        QCOMPARE(r.status, status);
        if (status == 200) {
            QCOMPARE(r.json.value(QStringLiteral("id")).toInt(), 2);
            // The user record in the store holds these fields, so the route has to take them out
            // before it answers.
            QVERIFY(!r.json.contains(QStringLiteral("password")));
            QVERIFY(!r.json.contains(QStringLiteral("two_factor_secret")));
        } else {
            QCOMPARE(r.json.value(QStringLiteral("detail")).toString(), detail);
        }
    }

    void loginWithTheDemoAccounts_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("setup");
        QTest::addColumn<bool>("verification");
        QTest::addColumn<int>("sessionId");
        // The number is the id of the open session expected in the reply; 0 means that the session
        // must be null.
        QTest::newRow("cashier with open session") << "kasir1" << false << false << 101;
        QTest::newRow("cashier who must set up two-factor") << "kasir2" << true << false << 0;
        QTest::newRow("cashier who must verify two-factor") << "kasir3" << false << true << 102;
        QTest::newRow("supervisor without machine") << "spv1" << false << false << 0;
        QTest::newRow("admin without machine") << "admin" << false << false << 0;
    }

    void loginWithTheDemoAccounts()
    {
        QFETCH(QString, user);
        QFETCH(bool, setup);
        QFETCH(bool, verification);
        QFETCH(int, sessionId);
        const QMap<QString, QString> logins = demoLogins();
        QVERIFY2(logins.contains(user), "DEMO_LOGINS.txt lists every demo account");
        const HttpResult r = login(user, logins.value(user));
        QCOMPARE(r.status, 200);
        const QString token = r.json.value(QStringLiteral("access_token")).toString();
        QCOMPARE(token.size(), 64);
        QCOMPARE(r.json.value(QStringLiteral("token_type")).toString(), QStringLiteral("bearer"));
        QCOMPARE(r.json.value(QStringLiteral("requires_2fa_setup")).toBool(), setup);
        QCOMPARE(r.json.value(QStringLiteral("requires_2fa_verification")).toBool(), verification);
        // The key has to be there for every account. For one without a session its value is null,
        // which is not the same as a missing key.
        QVERIFY(r.json.contains(QStringLiteral("session")));
        if (sessionId > 0) {
            const QJsonObject s = r.json.value(QStringLiteral("session")).toObject();
            QCOMPARE(s.value(QStringLiteral("id")).toInt(), sessionId);
            QVERIFY(s.value(QStringLiteral("machine_id")).toInt() > 0);
            QVERIFY(s.value(QStringLiteral("user_id")).toInt() > 0);
            // 0 is the expected status, and toInt() alone would also give 0 for a missing one. The
            // default of -1 tells the two apart.
            QCOMPARE(s.value(QStringLiteral("status")).toInt(-1), 0);
        } else {
            QVERIFY(r.json.value(QStringLiteral("session")).isNull());
        }
        // The raw text is searched, so the fields would be found at any depth and not only at the
        // top. The quotes keep other names that contain the word from matching.
        QVERIFY(!r.body.contains("\"password\""));
        QVERIFY(!r.body.contains("two_factor_secret"));

        // The token reaches users/me only when no two-factor step is pending.
        const HttpResult me = send("GET", "/api/v1/users/me", {{"Authorization", "Bearer " + token.toLatin1()}});
        QCOMPARE(me.status, (setup || verification) ? 403 : 200);
    }

    void loginRefusals_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("clientType");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("detail");
        const QByteArray form("application/x-www-form-urlencoded");
        QTest::newRow("wrong password") << formBody(QStringLiteral("kasir1"), QStringLiteral("salah")) << QByteArray("pos") << form << 401 << "Incorrect username or password";
        // The same status and text as for a wrong password, so the answer does not tell whether
        // the user exists.
        QTest::newRow("unknown user gets the same answer") << formBody(QStringLiteral("nobody"), QStringLiteral("x")) << QByteArray("pos") << form << 401 << "Incorrect username or password";
        QTest::newRow("empty password") << formBody(QStringLiteral("kasir1"), QString()) << QByteArray("pos") << form << 401 << "Incorrect username or password";
        QTest::newRow("password differing in case") << formBody(QStringLiteral("kasir1"), QStringLiteral("KASIR1-DEMO")) << QByteArray("pos") << form << 401 << "Incorrect username or password";
        // A missing field is a malformed form and gives 422, while the empty password above is a
        // complete form with a wrong value and gives 401. The detail is then a list, so this row
        // has no text to compare.
        QTest::newRow("missing password field") << QByteArray("username=kasir1") << QByteArray("pos") << form << 422 << QString();
        QTest::newRow("no client type") << formBody(QStringLiteral("kasir1"), QStringLiteral("kasir1-demo")) << QByteArray() << form << 400 << "Only POS clients may log in here";
        // The user and password are right here and in the row above; only the kind of request is
        // refused.
        QTest::newRow("json instead of a form") << QByteArray(R"({"username":"kasir1","password":"kasir1-demo"})") << QByteArray("pos") << QByteArray("application/json") << 415 << "Expected an application/x-www-form-urlencoded body";
    }

    void loginRefusals()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, clientType);
        QFETCH(QByteArray, contentType);
        QFETCH(int, status);
        QFETCH(QString, detail);
        QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", contentType}};
        // An empty value stands for no header at all, so the header is left out and not sent
        // empty.
        if (!clientType.isEmpty())
            headers.append({"X-Client-Type", clientType});
        const HttpResult r = send("POST", "/api/v1/login/access-token", headers, body);
        QCOMPARE(r.status, status);
        QVERIFY(!r.json.contains(QStringLiteral("access_token")));
        if (status == 422)
            QVERIFY(r.json.value(QStringLiteral("detail")).isArray()); // not a text
        else
            QCOMPARE(r.json.value(QStringLiteral("detail")).toString(), detail);
    }

    void loginWithReservedCharactersInThePassword()
    {
        const QString password = QStringLiteral("p+w d&=%");
        // Qt's JSON arrays and objects are values, so the changed user has to be put back into the
        // array and the array back into the store. The first user must be kasir1, the name used to
        // log in below.
        QJsonArray users = m_server->store().value(QStringLiteral("users")).toArray();
        QJsonObject u = users.first().toObject();
        u.insert(QStringLiteral("password"), Server::hashPassword(password, 1000));
        users.replace(0, u);
        m_server->store().insert(QStringLiteral("users"), users);
        QCOMPARE(login(QStringLiteral("kasir1"), password).status, 200);
        // A "+" sent raw reads as a space in a form body, so an unencoded password fails.
        const HttpResult raw = send("POST", "/api/v1/login/access-token",
                                    {{"Content-Type", "application/x-www-form-urlencoded"}, {"X-Client-Type", "pos"}},
                                    "username=kasir1&password=p+w%20d%26%3D%25");
        QCOMPARE(raw.status, 401);
    }

    void logoutRevokesTheToken()
    {
        const QString token = login(QStringLiteral("kasir1"), demoLogins().value(QStringLiteral("kasir1"))).json.value(QStringLiteral("access_token")).toString();
        const QByteArray bearer = "Bearer " + token.toLatin1();
        QCOMPARE(send("GET", "/api/v1/users/me", {{"Authorization", bearer}}).status, 200);
        const HttpResult out = send("POST", "/api/v1/login/logout", {{"Authorization", bearer}});
        QCOMPARE(out.status, 200);
        QCOMPARE(send("GET", "/api/v1/users/me", {{"Authorization", bearer}}).status, 401);
        // A revoked token cannot log out a second time; it gets the same 401 as a request with no
        // token.
        QCOMPARE(send("POST", "/api/v1/login/logout", {{"Authorization", bearer}}).status, 401);
        QCOMPARE(send("POST", "/api/v1/login/logout").status, 401);
    }

    void passwordsAreNeverStoredOrLoggedInClear()
    {
        const QMap<QString, QString> logins = demoLogins();
        // An unreadable or changed list would give fewer names, and the loop below would pass
        // after checking little or nothing.
        QCOMPARE(logins.size(), 5);
        QFile f(QStringLiteral(TILLORA_SOURCE_DIR "/tools/devmiddleware/demo-store.json"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray storeText = f.readAll();
        for (auto it = logins.cbegin(); it != logins.cend(); ++it) {
            QVERIFY2(!storeText.contains(it.value().toUtf8()), qPrintable(it.key()));
            const auto user = m_server->findUserByName(it.key());
            QVERIFY(user);
            const QJsonObject p = user->value(QStringLiteral("password")).toObject();
            QCOMPARE(p.value(QStringLiteral("algorithm")).toString(), QStringLiteral("pbkdf2_sha256"));
            QVERIFY(p.value(QStringLiteral("iterations")).toInt() >= 10000);
            // The salt is stored as hex text, so 16 bytes are 32 digits.
            QCOMPARE(QByteArray::fromHex(p.value(QStringLiteral("salt")).toString().toLatin1()).size(), 16);
            QVERIFY(Server::checkPassword(*user, it.value()));
        }

        Tillora::Test::LogCapture capture;
        m_server->setRequestLogging(true);
        const QString password = logins.value(QStringLiteral("kasir1"));
        const HttpResult r = login(QStringLiteral("kasir1"), password);
        const QString token = r.json.value(QStringLiteral("access_token")).toString();
        // The token is sent in the query as well as in the header. The log line expected below has
        // the status right after the path, so the query must be left out of it.
        send("GET", "/api/v1/users/me?token=" + token.toLatin1(), {{"Authorization", "Bearer " + token.toLatin1()}});
        // A failed login is logged as well, and the password that was tried must not show up there
        // either.
        login(QStringLiteral("kasir1"), QStringLiteral("wrong-secret-pw"));
        const QStringList captured = capture.lines();

        QVERIFY(!token.isEmpty());
        const QString log = captured.join(QLatin1Char('\n'));
        // The log must hold the requests at all; without these two checks an empty log would pass
        // the searches below.
        QVERIFY2(log.contains(QStringLiteral("POST /api/v1/login/access-token 200")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("GET /api/v1/users/me 200")), qPrintable(log));
        QVERIFY(!log.contains(password));
        QVERIFY(!log.contains(QStringLiteral("wrong-secret-pw")));
        QVERIFY(!log.contains(token));
    }

    void hashedPasswordsAreSalted()
    {
        const QJsonObject a = Server::hashPassword(QStringLiteral("same"), 1000);
        const QJsonObject b = Server::hashPassword(QStringLiteral("same"), 1000);
        // The same password gets a new salt each time, so the two hashes differ and equal
        // passwords cannot be seen in the store.
        QVERIFY(a.value(QStringLiteral("salt")) != b.value(QStringLiteral("salt")));
        QVERIFY(a.value(QStringLiteral("hash")) != b.value(QStringLiteral("hash")));
        QVERIFY(Server::checkPassword(QJsonObject{{QStringLiteral("password"), a}}, QStringLiteral("same")));
        QVERIFY(!Server::checkPassword(QJsonObject{{QStringLiteral("password"), a}}, QStringLiteral("Same")));
        // A user without a password entry cannot log in, not even with an empty password.
        QVERIFY(!Server::checkPassword(QJsonObject{}, QString()));
    }

    void publicSettingsAndLogo()
    {
        const HttpResult app = send("GET", "/api/v1/integration/app-settings");
        QCOMPARE(app.status, 200);
        for (const char *key : {"app_name", "app_subtitle", "address", "logo_url"})
            QVERIFY2(!app.json.value(QLatin1String(key)).toString().isEmpty(), key);
        const HttpResult company = send("GET", "/api/v1/integration/company-branch-settings");
        QCOMPARE(company.status, 200);
        for (const char *key : {"company_name", "branch_name", "npwp", "company_address", "branch_address", "branch_phone"})
            QVERIFY2(!company.json.value(QLatin1String(key)).toString().isEmpty(), key);

        // The logo path is appended to the base URL as it stands.
        const QString logoUrl = app.json.value(QStringLiteral("logo_url")).toString();
        // The path must start with a slash because it is joined to a base URL that has none at its
        // end.
        QVERIFY(logoUrl.startsWith(QLatin1Char('/')));
        const HttpResult logo = send("GET", logoUrl.toUtf8());
        QCOMPARE(logo.status, 200);
        QCOMPARE(logo.header("Content-Type"), QByteArray("image/png"));
        // The eight bytes that open a PNG file; the content type alone would not show that the
        // picture was really sent.
        QVERIFY(logo.body.startsWith("\x89PNG\r\n\x1a\n"));
        // A missing file under /static/ is a plain 404.
        QCOMPARE(send("GET", "/static/missing.png").status, 404);
    }

    void demoStoreHoldsValidItems()
    {
        const QJsonArray items = m_server->store().value(QStringLiteral("items")).toArray();
        QVERIFY(items.size() >= 50);
        QSet<QString> barcodes;
        for (const QJsonValue &v : items) {
            const QString code = v.toObject().value(QStringLiteral("barcode")).toString();
            QVERIFY2(QRegularExpression(QStringLiteral("^899\\d{10}$")).match(code).hasMatch(), qPrintable(code));
            // Works out the EAN-13 check digit: the first twelve digits are weighted 1, 3, 1, 3
            // and so on, and the last digit fills the sum up to a multiple of ten. For
            // 899000000000 the sum is 8 + 27 + 9 = 44, so the digit is 6. The outer % 10 turns a
            // 10 into 0 when the sum already ends in 0.
            int sum = 0;
            for (int i = 0; i < 12; ++i)
                sum += code.at(i).digitValue() * (i % 2 ? 3 : 1);
            QCOMPARE(code.at(12).digitValue(), (10 - sum % 10) % 10);
            // A barcode used twice would make a lookup by code ambiguous.
            QVERIFY(!barcodes.contains(code));
            barcodes.insert(code);
            QVERIFY(v.toObject().value(QStringLiteral("sell_price")).toDouble() > 0);
        }
    }

    void loadStoreReplacesOrKeeps()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"app_settings":{"app_name":"Toko Lain"}})");
        f.close();
        QVERIFY(m_server->loadStore(path));
        QCOMPARE(send("GET", "/api/v1/integration/app-settings").json.value(QStringLiteral("app_name")).toString(), QStringLiteral("Toko Lain"));
        // The new file has no company settings, so the route finds none: a load replaces the whole
        // store and does not merge into the old one.
        QCOMPARE(send("GET", "/api/v1/integration/company-branch-settings").status, 404);

        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("not json");
        f.close();
        QVERIFY(!m_server->loadStore(path));
        QVERIFY(!m_server->loadStore(dir.filePath(QStringLiteral("missing.json"))));
        // After two failed loads the store is still the one from the last good file, so a broken
        // file does not leave the server empty.
        QCOMPARE(send("GET", "/api/v1/integration/app-settings").json.value(QStringLiteral("app_name")).toString(), QStringLiteral("Toko Lain"));
    }

    void pushChannelAcceptsOnlyValidTokens_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("valid token") << "/api/v1/ws/events" << "valid" << true;
        // Another prefix in front of /ws/events is accepted too, whereas the right prefix with
        // another ending is not.
        QTest::newRow("base path form") << "/mw/ws/events" << "valid" << true;
        QTest::newRow("no token") << "/api/v1/ws/events" << "none" << false;
        QTest::newRow("revoked token") << "/api/v1/ws/events" << "revoked" << false;
        QTest::newRow("two-factor step token") << "/api/v1/ws/events" << "2fa" << false;
        QTest::newRow("other path") << "/api/v1/other" << "valid" << false;
        QTest::newRow("refusing") << "/api/v1/ws/events" << "refuse" << false;
    }

    void pushChannelAcceptsOnlyValidTokens()
    {
        QFETCH(QString, path);
        QFETCH(QString, kind);
        QFETCH(bool, accepted);
        const QString token = m_server->issueToken(1, kind == QLatin1String("2fa") ? QStringLiteral("2fa_setup") : QString());
        if (kind == QLatin1String("revoked"))
            m_server->revokeToken(token);
        // Set for each row, on only in the "refuse" one, whose token is valid: there the refusal
        // comes from this switch alone.
        m_server->setRefuseConnections(kind == QLatin1String("refuse"));
        QUrl url(QStringLiteral("ws://127.0.0.1:%1%2").arg(m_server->port()).arg(path));
        if (kind != QLatin1String("none"))
            url.setQuery(QStringLiteral("token=") + token);
        QWebSocket client;
        QSignalSpy disconnected(&client, &QWebSocket::disconnected);
        QSignalSpy received(&client, &QWebSocket::textMessageReceived);
        QSignalSpy serverGot(m_server, &Server::webSocketTextReceived);
        client.open(url);
        if (accepted) {
            // The event goes only to clients the server has already counted, so the push has to
            // wait for the connection to be registered.
            QTRY_COMPARE(m_server->connectionCount(), 1);
            m_server->pushEvent(QVariantMap{{QStringLiteral("type"), QStringLiteral("pos.info")}});
            QVERIFY(received.wait());
            QCOMPARE(QJsonDocument::fromJson(received.first().first().toString().toUtf8()).object().value(QStringLiteral("type")).toString(),
                     QStringLiteral("pos.info"));
            client.sendTextMessage(QStringLiteral("hello"));
            QVERIFY(serverGot.wait());
            QCOMPARE(serverGot.first().first().toString(), QStringLiteral("hello"));
            m_server->dropConnections();
            QVERIFY(disconnected.wait());
            QTRY_COMPARE(m_server->connectionCount(), 0);
        } else {
            QVERIFY(disconnected.wait());
            QCOMPARE(m_server->connectionCount(), 0);
            // A refused client is told so by a close with the policy code (1008), so it can tell a
            // refusal from a broken connection. It was never counted as connected.
            QCOMPARE(client.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
        }
    }

    // The development push route hands a typed JSON event to every connected client.
    void devPushRoute_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("typed event delivered") << QByteArray(R"({"type":"pos.info","data":{"title":"Promo"}})") << 200;
        QTest::newRow("event without type refused") << QByteArray(R"({"data":{}})") << 422;
        QTest::newRow("not JSON refused") << QByteArray("hello") << 422;
        // The body is a valid event, so only the switched-off route can be the reason for the 404.
        QTest::newRow("route off (served off loopback)") << QByteArray(R"({"type":"pos.info"})") << 404;
    }
    void devPushRoute()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QWebSocket client;
        QSignalSpy received(&client, &QWebSocket::textMessageReceived);
        client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/ws/events?token=%2")
                             .arg(m_server->port())
                             .arg(m_server->issueToken(1))));
        QTRY_COMPARE(m_server->connectionCount(), 1);
        // The row expecting 404 is the one that needs the route off, so the expected status also
        // works the switch.
        m_server->setDevPushEnabled(status != 404);

        const HttpResult r = send("POST", "/dev/push", {{"Content-Type", "application/json"}}, body);
        QCOMPARE(r.status, status);
        if (status == 200) {
            // The number of clients the event went to; one is connected here.
            QCOMPARE(r.json.value(QStringLiteral("delivered")).toInt(), 1);
            QTRY_COMPARE(received.count(), 1);
            // The body is parsed and written again in compact form before comparing, so spacing
            // and the order of keys in the request play no part.
            QCOMPARE(received.first().first().toString().toUtf8(), QJsonDocument::fromJson(body).toJson(QJsonDocument::Compact));
        } else {
            // Here the wait is meant to run out: 200 ms without a message count as nothing
            // delivered.
            QVERIFY(!received.wait(200));
            QCOMPARE(received.count(), 0);
        }
    }
};

// No widgets are used, so a QCoreApplication is enough and the tests run without a display.
QTEST_GUILESS_MAIN(TestDevMiddleware)
#include "tst_devmiddleware.moc"
