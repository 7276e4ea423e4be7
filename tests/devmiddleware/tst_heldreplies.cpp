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

    Tillora::Models::ApiResponse post(const QString &number, int timeoutMs = 30000)
    {
        m_fx->http.setTimeout(timeoutMs);
        const auto reply = m_fx->http.post(m_fx->server.url() + kSolds, sale(number),
                                           {QStringLiteral("Authorization: Bearer ") + m_fx->token,
                                            QStringLiteral("Content-Type: application/json")});
        m_fx->http.setTimeout(30000);
        return reply;
    }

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
        held.dropConnection = mode == QLatin1String("drop");
        held.silent = mode == QLatin1String("silent");
        held.truncateBody = mode == QLatin1String("truncate");
        m_fx->server.script(QStringLiteral("POST"), kSolds, held);

        const auto lost = post(number, 500);
        QVERIFY(!lost.success);
        QCOMPARE(stored(number), 1);
        m_fx->server.clearScripts();

        const auto again = post(number);
        QVERIFY2(again.success, qPrintable(again.message));
        QCOMPARE(again.data.value(QStringLiteral("number")).toString(), number);
        QCOMPARE(stored(number), 1);
        const int id = again.data.value(QStringLiteral("id")).toInt();
        QVERIFY(id > 0);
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
        QSignalSpy finished(&m_fx->server, &Tillora::DevMiddleware::Server::requestFinished);
        QElapsedTimer clock;
        clock.start();
        const auto reply = post(number);
        QVERIFY(clock.elapsed() >= 250);
        QVERIFY2(reply.success, qPrintable(reply.message));
        QCOMPARE(reply.statusCode, 201);
        QCOMPARE(stored(number), 1);
        QCOMPARE(finished.size(), 1);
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
        const auto reply = m_fx->http.post(m_fx->server.url() + kSolds, sale(number),
                                           {QStringLiteral("Authorization: Bearer not-a-token"),
                                            QStringLiteral("Content-Type: application/json")});
        QVERIFY(!reply.success);
        QCOMPARE(reply.statusCode, 401);
        QCOMPARE(stored(number), 0);
    }
};

QTEST_GUILESS_MAIN(TestHeldReplies)
#include "tst_heldreplies.moc"
