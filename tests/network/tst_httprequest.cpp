/*
 * Checks how HttpRequest turns header lines, form fields and JSON maps into headers and body
 * bytes, and how HttpResponse classifies status codes and looks up headers. Nothing is sent: each
 * test builds objects in memory, calls the setters and compares the getters with literal values. A
 * slot whose name ends in _data fills a table, and Qt Test runs its partner once per row, with
 * QFETCH reading the columns by name.
 */
#include "network/httprequest.h"
#include "network/httpresponse.h"

#include <QtTest>

using Tillora::Network::Http::HttpRequest;
using Tillora::Network::Http::HttpResponse;

class TestHttpRequest : public QObject
{
    Q_OBJECT
private slots:
    void setHeaders_data()
    {
        // Each given entry is one raw header line; names and values are matched by index, so a
        // dropped line leaves both lists empty.
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("value keeps everything after the first colon")
            << QStringList{QStringLiteral("X-Url: http://a:1/b")} << QStringList{"X-Url"} << QStringList{"http://a:1/b"};
        QTest::newRow("white space trimmed")
            << QStringList{QStringLiteral("  X-A  :   v 1  ")} << QStringList{"X-A"} << QStringList{"v 1"};
        QTest::newRow("no colon dropped") << QStringList{QStringLiteral("garbage")} << QStringList{} << QStringList{};
        QTest::newRow("leading colon dropped") << QStringList{QStringLiteral(":x")} << QStringList{} << QStringList{};
        QTest::newRow("same name twice keeps the later value")
            << QStringList{QStringLiteral("X-A: 1"), QStringLiteral("X-A: 2")} << QStringList{"X-A"} << QStringList{"2"};
        // Trimming also takes the space after Bearer, so the header stays with the bare value
        // Bearer.
        QTest::newRow("empty value kept")
            << QStringList{QStringLiteral("Authorization: Bearer ")} << QStringList{"Authorization"} << QStringList{"Bearer"};
    }
    void setHeaders()
    {
        QFETCH(QStringList, given);
        QFETCH(QStringList, names);
        QFETCH(QStringList, values);
        HttpRequest request(QUrl(QStringLiteral("http://h/")));
        request.setHeaders(given);
        QCOMPARE(request.headers().keys(), names);
        QCOMPARE(request.headers().values(), values);
        const QNetworkRequest net = request.toNetworkRequest();
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(net.rawHeader(names.at(i).toUtf8()), values.at(i).toUtf8());
        QCOMPARE(net.url(), QUrl(QStringLiteral("http://h/")));
    }

    // Every reserved character in keys and values survives the form encoding.
    void formEncoding_data()
    {
        QTest::addColumn<QVariantMap>("form");
        QTest::addColumn<QByteArray>("body");
        // QVariantMap iterates in key order, so password comes out first although it is inserted
        // second.
        QTest::newRow("fields in ascending name order")
            << QVariantMap{{"username", "kasir"}, {"password", "x"}} << QByteArray("password=x&username=kasir");
        // A form decoder reads a literal + as a space, so the plus must become %2B; the space
        // itself becomes %20.
        QTest::newRow("plus, space, ampersand, equals, percent")
            << QVariantMap{{"password", "p+w d&=%"}} << QByteArray("password=p%2Bw%20d%26%3D%25");
        QTest::newRow("reserved characters in a key")
            << QVariantMap{{"a&b=c", "1"}} << QByteArray("a%26b%3Dc=1");
        QTest::newRow("non-ascii as utf-8") << QVariantMap{{"n", QStringLiteral("\u00e9")}} << QByteArray("n=%C3%A9");
        QTest::newRow("number converted to text") << QVariantMap{{"n", 42}} << QByteArray("n=42");
        QTest::newRow("empty form") << QVariantMap{} << QByteArray();
    }
    void formEncoding()
    {
        QFETCH(QVariantMap, form);
        QFETCH(QByteArray, body);
        HttpRequest request;
        // Content-Type is set beforehand so that the last check proves setFormData replaces it.
        request.setHeaders({QStringLiteral("Content-Type: text/plain")}).setFormData(form);
        QCOMPARE(request.body(), body);
        QCOMPARE(request.headers().value(QStringLiteral("Content-Type")),
                 QStringLiteral("application/x-www-form-urlencoded"));
    }

    void jsonBodyAndDefaults()
    {
        HttpRequest request;
        QCOMPARE(request.method(), QStringLiteral("GET"));
        QCOMPARE(request.timeout(), 30000);
        QVERIFY(request.body().isEmpty());
        // b is inserted before a, yet a is written first because the map sorts its keys.
        request.setMethod(QStringLiteral("POST")).setBody(QVariantMap{{"b", 1}, {"a", "x"}}).setTimeout(5);
        QCOMPARE(request.body(), QByteArray("{\n    \"a\": \"x\",\n    \"b\": 1\n}\n"));
        QCOMPARE(request.headers().value(QStringLiteral("Content-Type")), QStringLiteral("application/json"));
        QCOMPARE(request.timeout(), 5);
    }

    void response()
    {
        // The lookups below use a different case from the stored names, so they pass only if case
        // is ignored.
        const HttpResponse ok(204, QByteArray(), {{"Content-Type", "text/html"}, {"x-id", "7"}});
        QVERIFY(ok.isSuccess());
        QVERIFY(!ok.isError());
        QCOMPARE(ok.header(QStringLiteral("content-type")), QStringLiteral("text/html"));
        QCOMPARE(ok.header(QStringLiteral("X-ID")), QStringLiteral("7"));
        QVERIFY(ok.header(QStringLiteral("missing")).isNull());
        // A redirect counts as neither success nor error, so isError is not simply the opposite of
        // isSuccess.
        QVERIFY(!HttpResponse(302, {}, {}).isSuccess());
        QVERIFY(!HttpResponse(302, {}, {}).isError());
        QVERIFY(HttpResponse(400, {}, {}).isError());
        QVERIFY(!HttpResponse().isSuccess());
        QCOMPARE(HttpResponse().statusCode(), 0);
    }
};

// Supplies a main with a QCoreApplication and no GUI. The moc output is included below because the
// Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestHttpRequest)
#include "tst_httprequest.moc"
