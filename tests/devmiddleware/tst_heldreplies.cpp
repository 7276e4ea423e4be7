/*
 * Checks what happens to a sale when its reply is lost, late or a refusal, and how the server
 * treats a second sale under the same receipt number. sale() builds the basket, saleWith() changes
 * one field of it, post() and postBody() send it, and stored() counts what the server kept. One
 * fixture with one machine and session serves all tests, so each test and data row uses a receipt
 * number of its own.
 */
#include "support/middlewarefixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace Tillora::Test;
using Tillora::DevMiddleware::ScriptedReply;

namespace {
// initTestCase() registers these two ids with the server, and each sale refers to them.
constexpr int kMachine = 9801;
constexpr int kSession = 9811;
const QString kSolds = QStringLiteral("/api/v1/solds");
} // namespace

// A script that runs the real route and then holds back its reply: the sale
// is recorded although the client never hears it, and a resend of the same
// receipt number gets the stored sale back without recording a second one.
class TestHeldReplies : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MiddlewareFixture> m_fx;

    // The same number gives the same bytes each time, which makes a second post() a true repeat.
    // The amounts agree with each other: one item at 3500, total 3500, paid with 5000.
    QByteArray sale(const QString &number) const
    {
        const QJsonObject item{{"barcode", "8991037100073"}, {"name", "Mi Goreng"}, {"count", 1}, {"price", 3500},
                               {"total", 3500}, {"discount", 0}, {"final", 3500}, {"unit_id", 2}};
        const QJsonObject body{{"number", number}, {"user_id", m_fx->userId}, {"machine_id", kMachine},
                               {"session_id", kSession}, {"subtotal", 3500}, {"total", 3500}, {"payment_type", 1},
                               {"payment_method_id", 1}, {"payment", 5000}, {"customer_id", 0}, {"reward", 0},
                               {"additional_charge", 0}, {"allow_zero_stock", true}, {"items", QJsonArray{item}}};
        return QJsonDocument(body).toJson(QJsonDocument::Compact);
    }

    // The sale with one change: a top-level key, or "items.0.<key>".
    QByteArray saleWith(const QString &number, const QString &key, const QJsonValue &value) const
    {
        // Starts from the standard sale, so the result differs from it in the named field alone.
        // An empty key changes nothing.
        QJsonObject body = QJsonDocument::fromJson(sale(number)).object();
        if (key.startsWith(QLatin1String("items.0."))) {
            QJsonArray items = body.value("items").toArray();
            QJsonObject item = items.at(0).toObject();
            // "items.0." is 8 characters long, so "items.0.count" leaves "count".
            item.insert(key.mid(8), value);
            // item and items are copies; each has to be put back into its parent or the change is
            // lost.
            items.replace(0, item);
            body.insert("items", items);
        } else if (!key.isEmpty()) {
            // insert() replaces a key the sale has, such as total, and adds one it lacks, such as
            // card_number.
            body.insert(key, value);
        }
        return QJsonDocument(body).toJson(QJsonDocument::Compact);
    }

    Tillora::Models::ApiResponse postBody(const QByteArray &body, const QString &path = kSolds)
    {
        return m_fx->http.post(m_fx->server.url() + path, body,
                               {QStringLiteral("Authorization: Bearer ") + m_fx->token,
                                QStringLiteral("Content-Type: application/json")});
    }

    Tillora::Models::ApiResponse post(const QString &number, int timeoutMs = 30000)
    {
        // The client is shared by all tests, so a short timeout is set for this one request and
        // put back to 30 seconds afterwards.
        m_fx->http.setTimeout(timeoutMs);
        const auto reply = m_fx->http.post(m_fx->server.url() + kSolds, sale(number),
                                           {QStringLiteral("Authorization: Bearer ") + m_fx->token,
                                            QStringLiteral("Content-Type: application/json")});
        m_fx->http.setTimeout(30000);
        return reply;
    }

    // Reads the server's store directly, independent of any reply: 0 means never recorded, 2 would
    // mean a repeat was recorded as a second sale.
    int stored(const QString &number) const
    {
        int count = 0;
        for (const QJsonValue &v : m_fx->server.store().value(QStringLiteral("solds")).toArray())
            count += v.toObject().value(QStringLiteral("number")).toString() == number ? 1 : 0;
        return count;
    }

private slots:
    void initTestCase()
    {
        useApplicationIdentity();
        m_fx = std::make_unique<MiddlewareFixture>();
        // Has to come before the first sale, which names this machine and session.
        m_fx->addMachineWithSession(kMachine, kSession);
    }
    void init() { m_fx->startTest(); }

    void recordedThenReplyHeldBack_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("connection dropped") << "drop";
        QTest::newRow("reply never sent") << "silent";
        QTest::newRow("reply cut in half") << "truncate";
    }
    void recordedThenReplyHeldBack()
    {
        QFETCH(QString, mode);
        const QString number = QStringLiteral("R-HELD-%1").arg(mode);
        ScriptedReply held;
        held.runRoute = true; // until cleared: the client's own resend of a dropped request is held back too
        // The row's mode switches on exactly one of the three ways to lose the reply, while
        // runRoute stays on for all of them.
        held.dropConnection = mode == QLatin1String("drop");
        held.silent = mode == QLatin1String("silent");
        held.truncateBody = mode == QLatin1String("truncate");
        m_fx->server.script(QStringLiteral("POST"), kSolds, held);

        // In the "silent" row nothing ever arrives, so the client has to give up by itself; 500 ms
        // keeps that short.
        const auto lost = post(number, 500);
        QVERIFY(!lost.success);
        // The client heard nothing, yet the sale is there, and once only, even if the client
        // itself sent a dropped request again.
        QCOMPARE(stored(number), 1);
        // Without this the resend below would be held back as well.
        m_fx->server.clearScripts();

        const auto again = post(number);
        QVERIFY2(again.success, qPrintable(again.message));
        QCOMPARE(again.data.value(QStringLiteral("number")).toString(), number);
        QCOMPARE(stored(number), 1);
        const int id = again.data.value(QStringLiteral("id")).toInt();
        // toInt() gives 0 for a missing id, so this keeps two replies without an id from counting
        // as equal.
        QVERIFY(id > 0);
        // A third sending returns the same id too, so the answer to a repeat does not depend on
        // how often it is sent.
        QCOMPARE(post(number).data.value(QStringLiteral("id")).toInt(), id);
        QCOMPARE(stored(number), 1);
    }

    void delayedReplyArrivesAfterTheRouteRan()
    {
        const QString number = QStringLiteral("R-HELD-delay");
        ScriptedReply slow;
        slow.runRoute = true;
        slow.delayMs = 300;
        m_fx->server.script(QStringLiteral("POST"), kSolds, slow);
        // Connected before the request, so the signal of the delayed reply cannot be missed.
        QSignalSpy finished(&m_fx->server, &Tillora::DevMiddleware::Server::requestFinished);
        QElapsedTimer clock;
        clock.start();
        const auto reply = post(number);
        // The limit is 50 ms below the delay of 300 ms, leaving room for timers that fire slightly
        // early.
        QVERIFY(clock.elapsed() >= 250);
        QVERIFY2(reply.success, qPrintable(reply.message));
        QCOMPARE(reply.statusCode, 201);
        QCOMPARE(stored(number), 1);
        // One finished request means the client waited out the delay and did not send the sale
        // again.
        QCOMPARE(finished.size(), 1);
        // The third signal argument is the status: the script delays the route's own 201 and does
        // not replace it.
        QCOMPARE(finished.first().at(2).toInt(), 201);
    }

    void routeRefusalIsHeldBackToo()
    {
        // The route's own answer goes out late: a wrong token is refused and nothing is stored.
        ScriptedReply slow;
        slow.runRoute = true;
        slow.delayMs = 50;
        m_fx->server.script(QStringLiteral("POST"), kSolds, slow);
        const QString number = QStringLiteral("R-HELD-refused");
        // Sent directly, because post() would add the fixture's valid token.
        const auto reply = m_fx->http.post(m_fx->server.url() + kSolds, sale(number),
                                           {QStringLiteral("Authorization: Bearer not-a-token"),
                                            QStringLiteral("Content-Type: application/json")});
        QVERIFY(!reply.success);
        QCOMPARE(reply.statusCode, 401);
        QCOMPARE(stored(number), 0);
    }

    // A receipt number names one sale: its repeat gets the stored sale back,
    // another basket under it is refused and the stored sale stays as it was.
    void repeatOfAStoredNumber_data()
    {
        // Each row changes one field of the repeat. A status of 200 means it counts as the same
        // sale, 409 that it is taken for a different one.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("status");
        QTest::newRow("the same sale") << QString() << QJsonValue() << 200;
        // The first sale carries no card number at all, so this row shows that the field is left
        // out of the comparison.
        QTest::newRow("the same sale, card number masked on resend") << "card_number" << QJsonValue("411111******1111")
                                                                   << 200;
        QTest::newRow("another total") << "total" << QJsonValue(1000) << 409;
        QTest::newRow("another payment") << "payment" << QJsonValue(20000) << 409;
        QTest::newRow("another quantity") << "items.0.count" << QJsonValue(2) << 409;
        QTest::newRow("another item") << "items.0.barcode" << QJsonValue("8991037100080") << 409;
        QTest::newRow("another member") << "customer_id" << QJsonValue(7) << 409;
    }
    void repeatOfAStoredNumber()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(int, status);
        // The row name becomes part of the number, so no row meets a sale stored by another.
        const QString number = QStringLiteral("R-REPEAT-%1").arg(QString::fromLatin1(QTest::currentDataTag()));
        const auto first = post(number);
        QVERIFY2(first.success, qPrintable(first.message));
        const int id = first.data.value(QStringLiteral("id")).toInt();

        // The first sale went out unchanged; only this second one carries the row's change.
        const auto again = postBody(saleWith(number, key, value));
        QCOMPARE(again.statusCode, status);
        if (status == 200) {
            QCOMPARE(again.data.value(QStringLiteral("id")).toInt(), id);
        } else {
            QCOMPARE(again.message, QStringLiteral("Receipt number already used by another sale"));
        }
        QCOMPARE(stored(number), 1);
        // Checks the content as well as the count: after the row that sends a total of 1000 the
        // stored sale must still say 3500.
        QCOMPARE(m_fx->record(QStringLiteral("solds"), QStringLiteral("number"), number).value("total").toDouble(),
                 3500.0);
    }

    // The number of a stored sale is never given back, also one this store never handed out.
    void numberOfAStoredSaleIsNotReleased()
    {
        const QString number = QStringLiteral("R-NEVER-HANDED-OUT");
        QVERIFY(post(number).success);
        // The number is refused with 409 because a sale uses it, although it was never given out
        // by the server.
        const auto release = postBody(QJsonDocument(QJsonObject{{"pos_reference", number}}).toJson(),
                                      QStringLiteral("/api/v1/receipts/release-number"));
        QCOMPARE(release.statusCode, 409);
        QVERIFY2(release.message.contains(QStringLiteral("already used by a sale")), qPrintable(release.message));
        // The counterpart: a number that has no sale and was never given out is unknown, hence 404
        // and not 409.
        const auto unknown = postBody(QJsonDocument(QJsonObject{{"pos_reference", "R-NO-SALE"}}).toJson(),
                                      QStringLiteral("/api/v1/receipts/release-number"));
        QCOMPARE(unknown.statusCode, 404);
    }
};

// The tests need an event loop for the network but no windows, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestHeldReplies)
#include "tst_heldreplies.moc"
