/*
 * Checks how JsonHelper reads values from parsed JSON, how it reports input it can't use and how
 * it writes JSON back, and that a NetworkException survives being cloned and rethrown. The getter
 * tests read the map that reply() parses and pass a default unlike the value a present key should
 * give, so the result shows which path was taken. The rule they hold: the default stands in for an
 * absent key only, while a key that is present with null gives the type's zero or empty value.
 */
#include "utils/exceptions.h"
#include "utils/jsonhelper.h"

#include <QtTest>

#include <QJsonDocument>

using Tillora::Utils::JsonHelper;
using Tillora::Utils::NetworkException;

namespace {

// A map as the HTTP client hands it over: parsed from a reply body.
QVariantMap reply()
{
    // The value of "big" is above 2147483647, so it only comes through whole if it is never
    // squeezed into a 32-bit int.
    return JsonHelper::parseJson(R"({"text12": "12", "word": "abc", "null": null, "num": 12, "real": 2.5,
                                     "yes": true, "no": false, "big": 9000000000, "neg": -3})");
}

} // namespace

class TestJsonHelper : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once before getInt() and then runs getInt() for each row; column names
    // and types must match the QFETCH lines there.
    void getInt_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("expected");
        QTest::newRow("missing key gives the default") << "absent" << 7;
        QTest::newRow("null gives 0") << "null" << 0;
        QTest::newRow("text that is not a number gives 0") << "word" << 0;
        QTest::newRow("text 12 gives 12") << "text12" << 12;
        QTest::newRow("number") << "num" << 12;
        QTest::newRow("negative") << "neg" << -3;
        QTest::newRow("true gives 1") << "yes" << 1;
        // Guards against taking a false value for a missing one: the default would show up as 7.
        QTest::newRow("false gives 0, not the default") << "no" << 0;
    }
    void getInt()
    {
        QFETCH(QString, key);
        QFETCH(int, expected);
        QCOMPARE(JsonHelper::getInt(reply(), key, 7), expected);
    }

    void getString_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing key gives the default") << "absent" << "dflt";
        // QString comparison treats a null string and an empty one as equal, so this row accepts
        // either.
        QTest::newRow("null gives empty text") << "null" << "";
        QTest::newRow("number gives its decimal form") << "num" << "12";
        QTest::newRow("text") << "word" << "abc";
        QTest::newRow("true gives true") << "yes" << "true";
    }
    void getString()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const QString value = JsonHelper::getString(reply(), key, QStringLiteral("dflt"));
        QCOMPARE(value, expected);
    }

    void getOtherTypes()
    {
        const QVariantMap map = reply();
        QCOMPARE(JsonHelper::getDouble(map, QStringLiteral("absent"), 1.5), 1.5);
        QCOMPARE(JsonHelper::getDouble(map, QStringLiteral("null"), 1.5), 0.0);
        QCOMPARE(JsonHelper::getDouble(map, QStringLiteral("real"), 1.5), 2.5);
        QCOMPARE(JsonHelper::getDouble(map, QStringLiteral("text12"), 1.5), 12.0);
        QCOMPARE(JsonHelper::getBool(map, QStringLiteral("absent"), true), true);
        QCOMPARE(JsonHelper::getBool(map, QStringLiteral("null"), true), false);
        QCOMPARE(JsonHelper::getBool(map, QStringLiteral("yes"), false), true);
        QCOMPARE(JsonHelper::getBool(map, QStringLiteral("no"), true), false);
        // 9000000000 needs 64 bits.
        QCOMPARE(JsonHelper::getInt64(map, QStringLiteral("big"), 1), Q_INT64_C(9000000000));
        QCOMPARE(JsonHelper::getInt64(map, QStringLiteral("absent"), 5), Q_INT64_C(5));
        // An empty map behaves like any map that lacks the key.
        QCOMPARE(JsonHelper::getInt(QVariantMap(), QStringLiteral("id"), 4), 4);
    }

    void parseErrors_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("asArray");
        QTest::addColumn<QString>("message");
        // Asks Qt itself for its wording on empty input, so these two rows hold whatever text the
        // Qt in use gives. The other parse errors are compared with fixed text.
        const QString emptyDocError = [] {
            QJsonParseError e;
            QJsonDocument::fromJson(QByteArray(), &e);
            return QStringLiteral("JSON parse error: %1").arg(e.errorString());
        }();
        QTest::newRow("empty input, object") << QByteArray() << false << emptyDocError;
        QTest::newRow("empty input, array") << QByteArray() << true << emptyDocError;
        // Valid JSON of the wrong outer type has its own message, without the "JSON parse error"
        // prefix.
        QTest::newRow("array where an object is wanted") << QByteArray("[1,2]") << false << "JSON document is not an object";
        QTest::newRow("object where an array is wanted") << QByteArray("{\"a\":1}") << true << "JSON document is not an array";
        QTest::newRow("html error page")
            << QByteArray("<html>502 Bad Gateway</html>") << false << "JSON parse error: illegal value";
        QTest::newRow("truncated object") << QByteArray("{\"a\":") << false << "JSON parse error: unterminated object";
    }
    void parseErrors()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, asArray);
        QFETCH(QString, message);
        // Only NetworkException is caught, so an exception of another type leaves the function and
        // fails the test.
        try {
            if (asArray)
                JsonHelper::parseJsonArray(bytes);
            else
                JsonHelper::parseJson(bytes);
            QFAIL("no exception");
        } catch (const NetworkException &e) {
            QCOMPARE(e.message(), message);
        }
    }

    void parsesObjectsAndArrays()
    {
        QCOMPARE(JsonHelper::parseJson(" {\"b\": [1, \"x\"]} ").value(QStringLiteral("b")).toList().size(), 2);
        const QVariantList list = JsonHelper::parseJsonArray(R"([{"id": 1}, {"id": 2}])");
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(1).toMap().value(QStringLiteral("id")).toInt(), 2);
    }

    void toJsonIsIndentedAndSorted()
    {
        // The keys go in as username, amount, lines; QVariantMap orders them by key, which is why
        // the text below starts with amount. The closing line break is part of the expected bytes.
        const QVariantMap body{{QStringLiteral("username"), QStringLiteral("kasir")},
                               {QStringLiteral("amount"), 15000.5},
                               {QStringLiteral("lines"), QVariantList{QVariantMap{{QStringLiteral("qty"), 2}}}}};
        QCOMPARE(JsonHelper::toJson(body),
                 QByteArray("{\n"
                            "    \"amount\": 15000.5,\n"
                            "    \"lines\": [\n"
                            "        {\n"
                            "            \"qty\": 2\n"
                            "        }\n"
                            "    ],\n"
                            "    \"username\": \"kasir\"\n"
                            "}\n"));
    }

    void exceptionsKeepTypeAndMessage()
    {
        const NetworkException original(QStringLiteral("JSON document is not an array"));
        // clone() hands over a new object that the caller owns. Qt uses clone() and raise() to
        // carry exceptions between threads, so both must keep the real type: the cast fails if
        // only a QException was copied, and the catch below misses if raise() throws the base
        // class.
        std::unique_ptr<QException> copy(original.clone());
        QVERIFY(dynamic_cast<NetworkException *>(copy.get()) != nullptr);
        try {
            copy->raise();
            QFAIL("raise did not throw");
        } catch (const NetworkException &e) {
            QCOMPARE(e.message(), original.message());
        }
    }
};

// Runs the tests on a QCoreApplication, without a GUI. The moc include after it is needed because
// a class with Q_OBJECT is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestJsonHelper)
#include "tst_jsonhelper.moc"
