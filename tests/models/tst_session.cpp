/*
 * Checks how a cashier session is read from the middleware's JSON, from an empty reply to a
 * complete one. Apart from the first and last tests, the input is JSON text that fromJson() turns
 * into a QVariantMap for Session::fromVariantMap(), so values arrive with the types Qt's JSON
 * parser gives them. The tables concentrate on awkward input: dates in several forms, numbers sent
 * as text, and members that are null, missing or of the wrong kind. Reading must carry on in all
 * of these and leave a null date, a zero or an empty list. The last test sends a Session through
 * QVariant and back.
 */
#include "models/session.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using Tillora::Models::Session;

namespace {

// Sessions arrive as JSON from the middleware; parse the fixture the same way the HTTP client does.
QVariantMap fromJson(const char *json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    // A fixture that doesn't parse ends the whole run. Its empty map would otherwise pass for an
    // empty session, and the rows that expect nulls or zeros would succeed for the wrong reason.
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s", json);
    // object() is empty when the document holds an array, so a fixture needs an object at its top
    // level.
    return doc.object().toVariantMap();
}

} // namespace

class TestSession : public QObject
{
    Q_OBJECT
private slots:
    // An empty map is not an error. hasSalesBreakdown has to be false here, since it is what tells
    // a reply without a breakdown from one whose figures are all zero.
    void emptyMapGivesEmptySession()
    {
        const Session s = Session::fromVariantMap({});
        QCOMPARE(s.id, 0);
        QCOMPARE(s.machineId, 0);
        QCOMPARE(s.userId, 0);
        QVERIFY(s.machineName.isEmpty());
        QVERIFY(s.openedAt.isNull());
        QVERIFY(s.closedAt.isNull());
        QCOMPARE(s.openingBalance, 0.0);
        QCOMPARE(s.status, 0);
        QCOMPARE(s.syncedToOdoo, false);
        QCOMPARE(s.transactionCount, qint64(0));
        QVERIFY(s.paymentSummaries.isEmpty());
        QVERIFY(s.parkirRows.isEmpty());
        QCOMPARE(s.hasSalesBreakdown, false);
    }

    // Text without a zone is taken as local time, text with Z or an offset as that exact instant:
    // 08:30 at +07:00 is 01:30 UTC, the same moment as in the Z row.
    void dateForms_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QDateTime>("opened");

        // Built without a zone, so it means local time on the machine running the test, just as
        // the text in the two rows that use it does.
        const QDateTime local(QDate(2024, 5, 1), QTime(8, 30, 0));
        QTest::newRow("iso without zone") << QByteArray(R"({"opened_at":"2024-05-01T08:30:00"})") << local;
        QTest::newRow("space separated") << QByteArray(R"({"opened_at":"2024-05-01 08:30:00"})") << local;
        // The fraction .250 must arrive as 250 milliseconds; a parser that dropped it would give
        // the value of the next row and fail here.
        QTest::newRow("iso with millis and Z")
            << QByteArray(R"({"opened_at":"2024-05-01T01:30:00.250Z"})")
            << QDateTime(QDate(2024, 5, 1), QTime(1, 30, 0, 250), Qt::UTC);
        QTest::newRow("iso with Z") << QByteArray(R"({"opened_at":"2024-05-01T01:30:00Z"})")
                                    << QDateTime(QDate(2024, 5, 1), QTime(1, 30, 0), Qt::UTC);
        QTest::newRow("iso with offset") << QByteArray(R"({"opened_at":"2024-05-01T08:30:00+07:00"})")
                                         << QDateTime(QDate(2024, 5, 1), QTime(1, 30, 0), Qt::UTC);
        QTest::newRow("empty text stays null") << QByteArray(R"({"opened_at":""})") << QDateTime();
        QTest::newRow("garbage stays null") << QByteArray(R"({"opened_at":"kemarin sore"})") << QDateTime();
        QTest::newRow("null stays null") << QByteArray(R"({"opened_at":null})") << QDateTime();
        QTest::newRow("missing stays null") << QByteArray(R"({})") << QDateTime();
        // A bare number is not taken as seconds since the epoch; the date stays null.
        QTest::newRow("number stays null") << QByteArray(R"({"opened_at":1714552200})") << QDateTime();
    }
    void dateForms()
    {
        QFETCH(QByteArray, json);
        QFETCH(QDateTime, opened);
        const Session s = Session::fromVariantMap(fromJson(json.constData()));
        // Null is compared apart from the value. The values are then compared in UTC, so it
        // doesn't matter which zone or offset the parser kept.
        QCOMPARE(s.openedAt.isNull(), opened.isNull());
        if (!opened.isNull())
            QCOMPARE(s.openedAt.toUTC(), opened.toUTC());

        // closed_at takes the same road
        QByteArray closedJson = json;
        // The same fixture is reused under the other key. No opened_at is left in it, which lets
        // the last check show that a closing time doesn't end up in openedAt.
        closedJson.replace("opened_at", "closed_at");
        const Session c = Session::fromVariantMap(fromJson(closedJson.constData()));
        QCOMPARE(c.closedAt.isNull(), opened.isNull());
        if (!opened.isNull())
            QCOMPARE(c.closedAt.toUTC(), opened.toUTC());
        QVERIFY(c.openedAt.isNull());
    }

    // Text holding a number reads like the number, while null, a missing key and unreadable text
    // give zero without any error. A zero in a Session can therefore be a real zero or a value
    // that couldn't be used.
    void numbers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<double>("openingBalance");
        QTest::addColumn<qint64>("transactionCount");
        QTest::addColumn<double>("theoreticalRevenue");
        QTest::addColumn<int>("id");

        QTest::newRow("plain numbers")
            << QByteArray(R"({"id":7,"opening_balance":250000,"transaction_count":12,"theoretical_revenue":1500000})")
            << 250000.0 << qint64(12) << 1500000.0 << 7;
        QTest::newRow("numbers sent as text")
            << QByteArray(R"({"id":"7","opening_balance":"12.50","transaction_count":"12","theoretical_revenue":"99.5"})")
            << 12.5 << qint64(12) << 99.5 << 7;
        QTest::newRow("nulls give zero")
            << QByteArray(R"({"id":null,"opening_balance":null,"transaction_count":null,"theoretical_revenue":null})")
            << 0.0 << qint64(0) << 0.0 << 0;
        QTest::newRow("missing keys give zero") << QByteArray(R"({})") << 0.0 << qint64(0) << 0.0 << 0;
        // The currency prefix and the grouping dot are not stripped: Rp 5.000 gives 0, not 5000.
        QTest::newRow("unreadable text gives zero")
            << QByteArray(R"({"id":"abc","opening_balance":"Rp 5.000","transaction_count":"banyak"})")
            << 0.0 << qint64(0) << 0.0 << 0;
        // An int ends at 2147483647, so reading this count through toInt() would lose it.
        QTest::newRow("count above 32 bits arrives whole")
            << QByteArray(R"({"transaction_count":3000000000})") << 0.0 << qint64(3000000000LL) << 0.0 << 0;
        // 9007199254740993 is 2^53 + 1, the first whole number a double can't hold. As text it
        // must be converted straight to a 64-bit integer; by way of a double it would come out as
        // 9007199254740992.
        QTest::newRow("count above 32 bits as text")
            << QByteArray(R"({"transaction_count":"9007199254740993"})") << 0.0 << qint64(9007199254740993LL)
            << 0.0 << 0;
    }
    void numbers()
    {
        QFETCH(QByteArray, json);
        QFETCH(double, openingBalance);
        QFETCH(qint64, transactionCount);
        QFETCH(double, theoreticalRevenue);
        QFETCH(int, id);
        const Session s = Session::fromVariantMap(fromJson(json.constData()));
        QCOMPARE(s.openingBalance, openingBalance);
        QCOMPARE(s.transactionCount, transactionCount);
        QCOMPARE(s.theoreticalRevenue, theoreticalRevenue);
        QCOMPARE(s.id, id);
    }

    // The figures fit together: 500000 opening balance plus 175500 in transactions gives 675500,
    // and the payments of 125500 and 50000 add up to 175500. The first row of numbers_data has a
    // revenue that doesn't follow from its balance, which shows that the field is read and not
    // worked out.
    void fullMiddlewareReply()
    {
        const Session s = Session::fromVariantMap(fromJson(R"({
            "id": 41, "machine_id": 3, "machine_name": "KASIR-03",
            "user_id": 9, "user_name": "Sri Wahyuni", "user_username": "sri",
            "opened_at": "2024-05-01T08:00:00", "opening_balance": 500000,
            "closed_at": null, "closing_balance": null, "notes": "shift pagi",
            "status": 1, "synced_to_odoo": true,
            "transaction_count": 2, "transaction_total": 175500.0, "total_rounding": 300,
            "theoretical_revenue": 675500,
            "payment_summaries": [
                {"payment_method_id": 1, "payment_method_name": "Tunai", "payment_method_type": "cash",
                 "total_amount": 125500, "transaction_count": 1},
                {"payment_method_id": 4, "payment_method_name": "QRIS BRI", "payment_method_type": "bank",
                 "total_amount": "50000", "transaction_count": "1"},
                "not an object"
            ],
            "sales_breakdown": {"total_count": 2, "total_amount": 175500, "voucher_count": 1,
                                "voucher_amount": 10000,
                                "parkir": [{"name": "Parkir Motor", "count": 3, "amount": 6000},
                                           {"name": "Parkir Mobil", "count": "1", "amount": "5000"}]}
        })"));
        QCOMPARE(s.id, 41);
        QCOMPARE(s.machineId, 3);
        QCOMPARE(s.machineName, QStringLiteral("KASIR-03"));
        QCOMPARE(s.userId, 9);
        QCOMPARE(s.userName, QStringLiteral("Sri Wahyuni"));
        QCOMPARE(s.userUsername, QStringLiteral("sri"));
        QCOMPARE(s.openedAt, QDateTime(QDate(2024, 5, 1), QTime(8, 0)));
        QVERIFY(s.closedAt.isNull());
        // A null balance reads as 0.0, the same as a session closed with nothing in the drawer.
        // The null closedAt is what sets the two apart.
        QCOMPARE(s.closingBalance, 0.0);
        QCOMPARE(s.notes, QStringLiteral("shift pagi"));
        QCOMPARE(s.status, 1);
        QVERIFY(s.syncedToOdoo);
        QCOMPARE(s.transactionTotal, 175500.0);
        QCOMPARE(s.totalRounding, 300.0);
        QCOMPARE(s.theoreticalRevenue, 675500.0);

        // Three elements go in and three entries come out, so an entry's index is also its index
        // in the reply.
        QCOMPARE(s.paymentSummaries.size(), 3);
        QCOMPARE(s.paymentSummaries[0].paymentMethodId, 1);
        QCOMPARE(s.paymentSummaries[0].paymentMethodName, QStringLiteral("Tunai"));
        QCOMPARE(s.paymentSummaries[0].paymentMethodType, QStringLiteral("cash"));
        QCOMPARE(s.paymentSummaries[0].totalAmount, 125500.0);
        QCOMPARE(s.paymentSummaries[1].paymentMethodId, 4);
        // Amount and count are text in this entry, and nested values are converted just like those
        // at the top level.
        QCOMPARE(s.paymentSummaries[1].totalAmount, 50000.0);
        QCOMPARE(s.paymentSummaries[1].transactionCount, qint64(1));
        // an element that is not an object still yields an (empty) entry
        QCOMPARE(s.paymentSummaries[2].paymentMethodId, 0);
        QVERIFY(s.paymentSummaries[2].paymentMethodName.isEmpty());

        // The breakdown is flattened: its members become fields of the Session itself, and its
        // parkir array becomes parkirRows, in the order sent.
        QVERIFY(s.hasSalesBreakdown);
        QCOMPARE(s.salesTotalCount, qint64(2));
        QCOMPARE(s.salesTotalAmount, 175500.0);
        QCOMPARE(s.voucherCount, qint64(1));
        QCOMPARE(s.voucherAmount, 10000.0);
        QCOMPARE(s.parkirRows.size(), 2);
        QCOMPARE(s.parkirRows[0].name, QStringLiteral("Parkir Motor"));
        QCOMPARE(s.parkirRows[0].count, qint64(3));
        QCOMPARE(s.parkirRows[0].amount, 6000.0);
        QCOMPARE(s.parkirRows[1].count, qint64(1));
        QCOMPARE(s.parkirRows[1].amount, 5000.0);
    }

    // hasSalesBreakdown follows the presence of the key and not its content: null, a text and an
    // empty object all set it. Code that sees true must still expect zeros and empty rows.
    void breakdown_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("hasBreakdown");
        QTest::addColumn<int>("summaries");
        QTest::addColumn<int>("parkir");
        QTest::newRow("no breakdown member") << QByteArray(R"({"id":1})") << false << 0 << 0;
        QTest::newRow("empty breakdown object") << QByteArray(R"({"sales_breakdown":{}})") << true << 0 << 0;
        QTest::newRow("null breakdown still counts") << QByteArray(R"({"sales_breakdown":null})") << true << 0 << 0;
        QTest::newRow("breakdown that is a text") << QByteArray(R"({"sales_breakdown":"x"})") << true << 0 << 0;
        QTest::newRow("empty summaries list") << QByteArray(R"({"payment_summaries":[]})") << false << 0 << 0;
        QTest::newRow("null summaries") << QByteArray(R"({"payment_summaries":null})") << false << 0 << 0;
        QTest::newRow("parkir null") << QByteArray(R"({"sales_breakdown":{"parkir":null}})") << true << 0 << 0;
        // The ids are sent as 2 and then 1 to show that entries keep the order of the reply and
        // are not sorted.
        QTest::newRow("two summaries in order")
            << QByteArray(R"({"payment_summaries":[{"payment_method_id":2},{"payment_method_id":1}]})") << false << 2
            << 0;
    }
    void breakdown()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, hasBreakdown);
        QFETCH(int, summaries);
        QFETCH(int, parkir);
        const Session s = Session::fromVariantMap(fromJson(json.constData()));
        QCOMPARE(s.hasSalesBreakdown, hasBreakdown);
        QCOMPARE(s.paymentSummaries.size(), summaries);
        QCOMPARE(s.parkirRows.size(), parkir);
        // No row sends sales figures, so these are zero throughout, also where the breakdown is
        // null or a text.
        QCOMPARE(s.salesTotalCount, qint64(0));
        QCOMPARE(s.voucherAmount, 0.0);
        // Guards the indexing below, as the lists of the other rows are empty.
        if (summaries == 2) {
            QCOMPARE(s.paymentSummaries[0].paymentMethodId, 2);
            QCOMPARE(s.paymentSummaries[1].paymentMethodId, 1);
        }
    }

    // A queued connection copies its arguments into an event through the metatype system, so the
    // type has to be known there and come through a copy with its fields intact.
    void travelsAsQueuedSignalArgument()
    {
        // The three ids differ from each other, so two arguments stored the wrong way round would
        // show.
        Session s(5, 2, 3, QDateTime(QDate(2024, 1, 2), QTime(7, 0)), 100000.0);
        // This lookup comes before the first QVariant::fromValue() of the test, which could
        // register the type by itself and hide that nothing else had done so.
        QVERIFY(QMetaType::fromName("Tillora::Models::Session").isValid());
        const QVariant v = QVariant::fromValue(s);
        const Session back = v.value<Session>();
        QCOMPARE(back.id, 5);
        QCOMPARE(back.machineId, 2);
        QCOMPARE(back.userId, 3);
        QCOMPARE(back.openingBalance, 100000.0);
    }
};

// No widgets are involved, so a QCoreApplication is enough and the test can run without a display.
QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
