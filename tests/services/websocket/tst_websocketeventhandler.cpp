#include "services/websocket/websocketeventhandler.h"
#include "support/testenvironment.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

using Tillora::Services::WebSocket::WebSocketEventHandler;

namespace {
QVariantMap message(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).toVariant().toMap();
}
} // namespace

class TestWebSocketEventHandler : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Tillora::Test::useApplicationIdentity();
    }

    // Which signal a message ends in, and with what first argument.
    void routing_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("argument");

        QTest::newRow("database update of members")
            << QByteArray(R"({"type":"database.update","data":{"table":"members"}})") << "database" << "members";
        QTest::newRow("database update of loyalty_programs")
            << QByteArray(R"({"type":"database.update","data":{"table":"loyalty_programs"}})") << "database" << "loyalty_programs";
        QTest::newRow("database update of an irrelevant table is ignored")
            << QByteArray(R"({"type":"database.update","data":{"table":"products"}})") << "none" << "";
        QTest::newRow("database update table compared case-sensitively")
            << QByteArray(R"({"type":"database.update","data":{"table":"Members"}})") << "none" << "";
        QTest::newRow("database update without table")
            << QByteArray(R"({"type":"database.update","data":{}})") << "unhandled" << "database.update";
        QTest::newRow("model promotion")
            << QByteArray(R"({"type":"masterdata.update","data":{"model":"promotion"}})") << "masterdata" << "promotion";
        QTest::newRow("model loyalty.program becomes promotion")
            << QByteArray(R"({"type":"masterdata.update","data":{"model":"loyalty.program"}})") << "masterdata" << "promotion";
        QTest::newRow("model loyalty.rule gives its last part")
            << QByteArray(R"({"type":"masterdata.update","data":{"model":"loyalty.rule"}})") << "masterdata" << "rule";
        QTest::newRow("model product.template gives template")
            << QByteArray(R"({"type":"masterdata.update","data":{"model":"product.template"}})") << "masterdata" << "template";
        QTest::newRow("model receipt_template kept whole")
            << QByteArray(R"({"type":"masterdata.update","data":{"model":"receipt_template"}})") << "masterdata" << "receipt_template";
        QTest::newRow("no model, type masterdata.update")
            << QByteArray(R"({"type":"masterdata.update","data":{}})") << "masterdata" << "update";
        QTest::newRow("no model, type masterdata.product.updated")
            << QByteArray(R"({"type":"masterdata.product.updated"})") << "masterdata" << "product";
        QTest::newRow("md. prefix with loyalty.program")
            << QByteArray(R"({"type":"md.loyalty.program"})") << "masterdata" << "promotion";
        QTest::newRow("master_data. prefix with loyalty.reward")
            << QByteArray(R"({"type":"master_data.loyalty.reward"})") << "masterdata" << "loyalty";
        QTest::newRow("md.pos.info counts as master data")
            << QByteArray(R"({"type":"md.pos.info"})") << "masterdata" << "pos";
        QTest::newRow("type exactly md without model")
            << QByteArray(R"({"type":"md","data":{}})") << "unhandled" << "masterdata.update";
        QTest::newRow("type exactly masterdata without model")
            << QByteArray(R"({"type":"masterdata"})") << "unhandled" << "masterdata.update";
        QTest::newRow("MD.product in capitals is unhandled")
            << QByteArray(R"({"type":"MD.product"})") << "unhandled" << "MD.product";
        QTest::newRow("masterdataX.y is unhandled")
            << QByteArray(R"({"type":"masterdataX.y"})") << "unhandled" << "masterdataX.y";
        QTest::newRow("pos.info")
            << QByteArray(R"({"type":"pos.info","data":{"title":"Promo","body":"Diskon","ttl_ms":20000}})") << "posinfo" << "Promo";
        QTest::newRow("pos.info without text is dropped")
            << QByteArray(R"({"type":"pos.info","data":{"title":"  ","body":""}})") << "none" << "";
        QTest::newRow("unknown type")
            << QByteArray(R"({"type":"sale.created","data":{}})") << "unhandled" << "sale.created";
    }
    void routing()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, signal);
        QFETCH(QString, argument);

        WebSocketEventHandler handler;
        QSignalSpy masterdata(&handler, &WebSocketEventHandler::masterdataUpdated);
        QSignalSpy database(&handler, &WebSocketEventHandler::databaseUpdated);
        QSignalSpy posInfo(&handler, &WebSocketEventHandler::posInfoReceived);
        QSignalSpy unhandled(&handler, &WebSocketEventHandler::unhandledEvent);

        const QVariantMap msg = message(json);
        handler.handleEvent(msg.value(QStringLiteral("type")).toString(), msg);

        const int total = masterdata.count() + database.count() + posInfo.count() + unhandled.count();
        if (signal == QLatin1String("none")) {
            QCOMPARE(total, 0);
            return;
        }
        QCOMPARE(total, 1);
        QSignalSpy *spy = signal == QLatin1String("masterdata") ? &masterdata
                        : signal == QLatin1String("database")   ? &database
                        : signal == QLatin1String("posinfo")    ? &posInfo
                                                                : &unhandled;
        QCOMPARE(spy->count(), 1);
        QCOMPARE(spy->at(0).at(0).toString(), argument);
        if (signal == QLatin1String("masterdata") || signal == QLatin1String("database"))
            QCOMPARE(spy->at(0).at(1).toMap(), msg.value(QStringLiteral("data")).toMap());
        if (signal == QLatin1String("unhandled"))
            QCOMPARE(spy->at(0).at(1).toMap(), msg);
    }

    void posInfoFields_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("ttl");
        QTest::newRow("ttl absent gives 7000")
            << QByteArray(R"({"data":{"title":"A","body":"B"}})") << "A" << "B" << 7000;
        QTest::newRow("ttl not clamped here")
            << QByteArray(R"({"data":{"title":"A","body":"B","ttl_ms":500}})") << "A" << "B" << 500;
        QTest::newRow("negative ttl counts as absent")
            << QByteArray(R"({"data":{"title":"A","body":"B","ttl_ms":-5000}})") << "A" << "B" << 7000;
        QTest::newRow("most negative ttl counts as absent")
            << QByteArray(R"({"data":{"title":"A","body":"B","ttl_ms":-2147483648}})") << "A" << "B" << 7000;
        QTest::newRow("zero ttl kept for the feed to clamp")
            << QByteArray(R"({"data":{"title":"A","body":"B","ttl_ms":0}})") << "A" << "B" << 0;
        QTest::newRow("blank title with body kept unchanged")
            << QByteArray(R"({"data":{"title":"   ","body":" Beli 2 "}})") << "   " << " Beli 2 " << 7000;
    }
    void posInfoFields()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(int, ttl);
        WebSocketEventHandler handler;
        QSignalSpy posInfo(&handler, &WebSocketEventHandler::posInfoReceived);
        handler.handleEvent(QStringLiteral("pos.info"), message(json));
        QCOMPARE(posInfo.count(), 1);
        QCOMPARE(posInfo.at(0).at(0).toString(), title);
        QCOMPARE(posInfo.at(0).at(1).toString(), body);
        QCOMPARE(posInfo.at(0).at(2).toInt(), ttl);
    }
};

QTEST_GUILESS_MAIN(TestWebSocketEventHandler)
#include "tst_websocketeventhandler.moc"
