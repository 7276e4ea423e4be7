/*
 * Checks how a token set on the interceptor changes the header list passed to the client it wraps,
 * and what a server then receives. The first two tests put a recording fake underneath and read
 * back the arguments that arrived there. The last one wraps HttpClient, sends a GET to a scripted
 * local server and reads that server's journal. In each test the inner client is a local declared
 * before the interceptor that is given its address, so it is destroyed after it.
 */
#include "devmiddleware/devmiddleware.h"
#include "network/authtokeninterceptor.h"
#include "network/httpclient.h"
#include "support/testenvironment.h"

#include <QtTest>

using Tillora::Models::ApiResponse;
using Tillora::Network::Http::IHttpClient;
using Tillora::Network::Http::HttpClient;
using Tillora::Network::Interceptors::AuthTokenInterceptor;
namespace Dev = Tillora::DevMiddleware;

namespace {

// Records what reaches the wrapped client.
class RecordingClient final : public IHttpClient
{
public:
    // Holds the latest request only, so a test has to compare these before it makes the next call.
    QString op, url;
    // Written by post() alone; a later get() leaves the old bytes in place.
    QByteArray body;
    QVariantMap form;
    QStringList headers;
    // Starts at -1 so that a forwarded value can be told from a setter that was never reached.
    int timeout = -1;

    ApiResponse get(const QString &u, const QStringList &h) override { return record("get", u, h); }
    ApiResponse post(const QString &u, const QByteArray &b, const QStringList &h) override
    {
        body = b;
        return record("post", u, h);
    }
    ApiResponse postForm(const QString &u, const QVariantMap &f, const QStringList &h) override
    {
        form = f;
        return record("postForm", u, h);
    }
    ApiResponse deleteResource(const QString &u, const QStringList &h) override { return record("delete", u, h); }
    void setTimeout(int ms) override { timeout = ms; }

private:
    // Common end of the four request methods; body and form are stored by their callers because
    // only one method carries each.
    ApiResponse record(const char *name, const QString &u, const QStringList &h)
    {
        op = QString::fromLatin1(name);
        url = u;
        headers = h;
        ApiResponse r(true, QStringLiteral("from inner"));
        // An unusual status and message, so a test can tell that the reply came back from here and
        // was not built by the interceptor.
        r.statusCode = 299;
        return r;
    }
};

} // namespace

class TestAuthTokenInterceptor : public QObject
{
    Q_OBJECT
private slots:
    void injectAuthHeader_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("sent");
        const QString bearer = QStringLiteral("Authorization: Bearer tok-1");
        const QString json = QStringLiteral("Content-Type: application/json");
        // With no token, even an Authorization header supplied by the caller has to survive as it
        // is.
        QTest::newRow("empty token passes headers unchanged")
            << QString() << QStringList{json, QStringLiteral("Authorization: Basic x")}
            << QStringList{json, QStringLiteral("Authorization: Basic x")};
        QTest::newRow("no authorization header appends the bearer")
            << "tok-1" << QStringList{json} << QStringList{json, bearer};
        QTest::newRow("empty list gets the bearer") << "tok-1" << QStringList{} << QStringList{bearer};
        // The name is matched without regard to case, and the new entry takes index 0, where the
        // old one stood, with the usual spelling of the name.
        QTest::newRow("lower-case header with another scheme replaced in place")
            << "tok-1" << QStringList{QStringLiteral("authorization: Basic abc"), json} << QStringList{bearer, json};
        QTest::newRow("old bearer replaced")
            << "tok-1" << QStringList{json, QStringLiteral("Authorization: Bearer old")} << QStringList{json, bearer};
        // Guards against a plain substring search, which would find "Authorization" inside this
        // name and overwrite it.
        QTest::newRow("prefixed custom header left alone, bearer appended")
            << "tok-1" << QStringList{QStringLiteral("X-Authorization: keep")}
            << QStringList{QStringLiteral("X-Authorization: keep"), bearer};
        // Replacement stops at the first match, so the list still has two entries afterwards.
        QTest::newRow("only the first of two authorization headers replaced")
            << "tok-1" << QStringList{QStringLiteral("Authorization: a"), QStringLiteral("AUTHORIZATION: b")}
            << QStringList{bearer, QStringLiteral("AUTHORIZATION: b")};
    }
    void injectAuthHeader()
    {
        QFETCH(QString, token);
        QFETCH(QStringList, given);
        QFETCH(QStringList, sent);
        RecordingClient inner;
        AuthTokenInterceptor interceptor(&inner);
        interceptor.setAuthToken(token);
        // Kept to show that the result is a separate list and the caller's own one is not edited.
        const QStringList callerCopy = given;
        QCOMPARE(interceptor.injectAuthHeader(given), sent);
        QCOMPARE(given, callerCopy);
    }

    void forwardsEveryCallWithTheBearer()
    {
        RecordingClient inner;
        AuthTokenInterceptor interceptor(&inner);
        interceptor.setAuthToken(QStringLiteral("tok-2"));
        // The calls below pass empty header lists, so the bearer must be the sole entry each time.
        const QStringList expected{QStringLiteral("Authorization: Bearer tok-2")};

        ApiResponse r = interceptor.get(QStringLiteral("http://h/a"), {});
        QCOMPARE(inner.op, QStringLiteral("get"));
        QCOMPARE(inner.url, QStringLiteral("http://h/a"));
        QCOMPARE(inner.headers, expected);
        QCOMPARE(r.message, QStringLiteral("from inner"));
        QCOMPARE(r.statusCode, 299);

        interceptor.post(QStringLiteral("http://h/b"), "raw", {});
        QCOMPARE(inner.op, QStringLiteral("post"));
        QCOMPARE(inner.body, QByteArray("raw"));
        QCOMPARE(inner.headers, expected);

        interceptor.postForm(QStringLiteral("http://h/c"), {{QStringLiteral("k"), 1}}, {});
        QCOMPARE(inner.op, QStringLiteral("postForm"));
        QCOMPARE(inner.form.value(QStringLiteral("k")).toInt(), 1);
        QCOMPARE(inner.headers, expected);

        interceptor.deleteResource(QStringLiteral("http://h/d"), {});
        QCOMPARE(inner.op, QStringLiteral("delete"));
        QCOMPARE(inner.headers, expected);

        interceptor.setTimeout(1234);
        QCOMPARE(inner.timeout, 1234);

        // After clearing, the caller's list goes through as it is, like the empty token row above.
        interceptor.clearAuthToken();
        interceptor.get(QStringLiteral("http://h/e"), {QStringLiteral("A: b")});
        QCOMPARE(inner.headers, QStringList{QStringLiteral("A: b")});
    }

    // Over a real client: one Authorization header with the bearer, the
    // prefixed custom header untouched.
    void bearerOnTheWire()
    {
        Tillora::Test::useApplicationIdentity();
        Dev::Server server;
        QVERIFY(server.listen());
        const QString path = QStringLiteral("/api/v1/integration/receipt-template");
        Dev::ScriptedReply reply;
        reply.body = "{}";
        // Scripted before the request is sent, so the reply is ready when the GET arrives.
        server.script(QStringLiteral("GET"), path, reply);
        HttpClient http;
        AuthTokenInterceptor interceptor(&http);
        interceptor.setAuthToken(QStringLiteral("tok-9"));
        const ApiResponse result = interceptor.get(
            server.url() + path, {QStringLiteral("authorization: Basic abc"), QStringLiteral("X-Authorization: keep")});
        QVERIFY(result.success);

        // With an empty journal, value(0) yields a default entry, and the comparisons below fail
        // instead of reading out of range.
        const Dev::JournalEntry sent = server.requestsTo(QStringLiteral("GET"), path).value(0);
        // Collects every match, so comparing with a one-element list catches a missing header as
        // well as a duplicate.
        QList<QByteArray> authorization;
        for (const auto &h : sent.headers) {
            if (h.first.compare("Authorization", Qt::CaseInsensitive) == 0)
                authorization << h.second;
        }
        QCOMPARE(authorization, QList<QByteArray>{"Bearer tok-9"});
        QCOMPARE(sent.header("X-Authorization"), QByteArray("keep"));
    }
};

QTEST_GUILESS_MAIN(TestAuthTokenInterceptor)
#include "tst_authtokeninterceptor.moc"
