#include "ecrlib/websocketecrclient.h"
#include "support/closedport.h"
#include "support/testkeys.h"
#include "support/wirelesslink.h"
#include "terminal-sim/wirelessservice.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QtTest>

using EcrLib::WebSocketEcrClient;
using TerminalSim::WirelessEnvelope;
using TerminalSim::WirelessService;

class TestWebSocketEcrClient : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void frameIsSortedSignedAndKeyed();
    void emptyDataSignsTwoBytes();
    void rawSignaturesAreAccepted();
    void apiKeyModes_data();
    void apiKeyModes();
    void refusedOpens_data();
    void refusedOpens();
    void sendingWithoutLinkOrKey();
    void tlsWithTrustedCaConnects();
    void tlsWithUnknownCaIsRejected();
    void nothingIgnoresTlsErrors();
    void reconnectDelaysGrowAndStopAtClose();
    void successfulConnectionRestartsTheSeries();
    void inboundFrames_data();
    void inboundFrames();

private:
    bool connectTo(WebSocketEcrClient &client, const QString &url, const QByteArray &key = QByteArray());
    QByteArray m_key;
};

void TestWebSocketEcrClient::initTestCase()
{
    qRegisterMetaType<TerminalSim::WirelessEnvelope>();
    m_key = Tillora::Test::makeP256Key();
}

bool TestWebSocketEcrClient::connectTo(WebSocketEcrClient &client, const QString &url, const QByteArray &key)
{
    QSignalSpy connected(&client, &WebSocketEcrClient::connected);
    if (!client.open(url, QStringLiteral("K"), key.isNull() ? m_key : key))
        return false;
    return connected.wait(10000) && client.isOpen();
}

void TestWebSocketEcrClient::frameIsSortedSignedAndKeyed()
{
    WirelessService service;
    QVERIFY(Tillora::Test::startWirelessService(service, m_key, QStringLiteral("K")));
    WebSocketEcrClient client;
    QSignalSpy sent(&client, &WebSocketEcrClient::rawFrameSent);
    QVERIFY(connectTo(client, service.url().toString()));

    QSignalSpy received(&service, &WirelessService::envelopeReceived);
    const QString uid = client.sendMessage(QStringLiteral("PAIR_EDC"), {{QStringLiteral("edc_id"), QStringLiteral("EDC1")}});
    QVERIFY(received.wait(5000));
    const auto envelope = received.first().first().value<WirelessEnvelope>();
    QCOMPARE(envelope.uid, uid);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                .match(uid)
                .hasMatch());
    QVERIFY2(envelope.frame.startsWith(QStringLiteral(R"({"api_key":"K","data":{"edc_id":"EDC1"},"signature":")")),
             qPrintable(envelope.frame));
    QVERIFY(envelope.frame.endsWith(QStringLiteral(R"(","type":"PAIR_EDC","uid":")") + uid + QStringLiteral("\"}")));
    QCOMPARE(envelope.dataText, QStringLiteral(R"({"edc_id":"EDC1"})"));
    QCOMPARE(envelope.refusal, QString()); // five members, key and signature over that text all good

    // What listeners may record has the key blanked and the signed text as is.
    QCOMPARE(sent.size(), 1);
    QVERIFY(!sent.first().at(0).toString().contains(QStringLiteral("\"K\"")));
    QCOMPARE(sent.first().at(1).toString(), QStringLiteral(R"({"edc_id":"EDC1"})"));
}

void TestWebSocketEcrClient::emptyDataSignsTwoBytes()
{
    WirelessService service;
    QVERIFY(Tillora::Test::startWirelessService(service, m_key, QStringLiteral("K")));
    WebSocketEcrClient client;
    QVERIFY(connectTo(client, service.url().toString()));
    QSignalSpy received(&service, &WirelessService::envelopeReceived);
    QVERIFY(!client.sendMessage(QStringLiteral("PING_ME"), {}).isEmpty());
    QVERIFY(received.wait(5000));
    const auto envelope = received.first().first().value<WirelessEnvelope>();
    QCOMPARE(envelope.dataText, QStringLiteral("{}"));
    QCOMPARE(envelope.refusal, QString());
}

void TestWebSocketEcrClient::rawSignaturesAreAccepted()
{
    WirelessService service;
    QVERIFY(Tillora::Test::startWirelessService(service, m_key, QStringLiteral("K")));
    WebSocketEcrClient client;
    client.setSignatureFormat(EcrLib::EcrSignature::Raw);
    QVERIFY(connectTo(client, service.url().toString()));
    QSignalSpy received(&service, &WirelessService::envelopeReceived);
    client.sendMessage(QStringLiteral("REGISTER_POS"), {{QStringLiteral("mid"), QStringLiteral("M1")}});
    QVERIFY(received.wait(5000));
    const auto envelope = received.first().first().value<WirelessEnvelope>();
    QCOMPARE(QJsonDocument::fromJson(envelope.frame.toUtf8()).object().value(QLatin1String("signature")).toString().size(), 88);
    QCOMPARE(envelope.refusal, QString());

    // A service holding another public key refuses the same frame.
    service.setPosPublicKeyPem(Tillora::Test::publicKeyOf(Tillora::Test::makeP256Key()));
    QSignalSpy again(&service, &WirelessService::envelopeReceived);
    client.sendMessage(QStringLiteral("REGISTER_POS"), {{QStringLiteral("mid"), QStringLiteral("M1")}});
    QVERIFY(again.wait(5000));
    QCOMPARE(again.first().first().value<WirelessEnvelope>().refusal, QStringLiteral("invalid signature"));
}

void TestWebSocketEcrClient::apiKeyModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("key");
    QTest::newRow("always: registration") << int(WebSocketEcrClient::Always) << "REGISTER_POS" << "K";
    QTest::newRow("always: transaction") << int(WebSocketEcrClient::Always) << "SEND_TO_EDC" << "K";
    QTest::newRow("transactions only: registration") << int(WebSocketEcrClient::SendToEdcOnly) << "REGISTER_POS" << "";
    QTest::newRow("transactions only: transaction") << int(WebSocketEcrClient::SendToEdcOnly) << "SEND_TO_EDC" << "K";
    QTest::newRow("transactions only: lower-case type") << int(WebSocketEcrClient::SendToEdcOnly) << "send_to_edc" << "";
    QTest::newRow("unknown mode") << 5 << "SEND_TO_EDC" << "";
}

void TestWebSocketEcrClient::apiKeyModes()
{
    QFETCH(int, mode);
    QFETCH(QString, type);
    QFETCH(QString, key);
    WirelessService service;
    QVERIFY(Tillora::Test::startWirelessService(service, m_key, QStringLiteral("K")));
    WebSocketEcrClient client;
    client.setApiKeyMode(mode);
    QVERIFY(connectTo(client, service.url().toString()));
    QSignalSpy received(&service, &WirelessService::envelopeReceived);
    client.sendMessage(type, {{QStringLiteral("edc_id"), QStringLiteral("EDC1")}});
    QVERIFY(received.wait(5000));
    const auto envelope = received.first().first().value<WirelessEnvelope>();
    QCOMPARE(envelope.apiKey, key);
    QVERIFY(envelope.frame.contains(QStringLiteral("\"api_key\":\"%1\"").arg(key)));
}

void TestWebSocketEcrClient::refusedOpens_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << "" << "WebSocket URL is empty";
    QTest::newRow("plain ws to another host") << "ws://edc.example.com/ws" << "WebSocket URL must use wss://";
    QTest::newRow("http") << "http://127.0.0.1:1/" << "WebSocket URL must use wss://";
}

void TestWebSocketEcrClient::refusedOpens()
{
    QFETCH(QString, url);
    QFETCH(QString, error);
    WirelessService service;
    QVERIFY(Tillora::Test::startWirelessService(service, m_key, QStringLiteral("K")));
    WebSocketEcrClient client;
    QVERIFY(connectTo(client, service.url().toString()));
    QSignalSpy errors(&client, &WebSocketEcrClient::errorOccurred);
    QSignalSpy disconnected(&client, &WebSocketEcrClient::disconnected);
    QVERIFY(!client.open(url, QStringLiteral("K"), m_key));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().first().toString(), error);
    // The earlier link stays as it was.
    QVERIFY(client.isOpen());
    QCOMPARE(disconnected.size(), 0);
}

void TestWebSocketEcrClient::sendingWithoutLinkOrKey()
{
    WebSocketEcrClient idle;
    QSignalSpy idleErrors(&idle, &WebSocketEcrClient::errorOccurred);
    QCOMPARE(idle.sendMessage(QStringLiteral("REGISTER_POS"), {}), QString());
    QCOMPARE(idleErrors.first().first().toString(), QStringLiteral("WebSocket not connected"));

    WirelessService service;
    QVERIFY(Tillora::Test::startWirelessService(service, m_key, QString()));
    WebSocketEcrClient client;
    QVERIFY(connectTo(client, service.url().toString(), "-----BEGIN PRIVATE KEY-----\nbroken\n-----END PRIVATE KEY-----\n"));
    QSignalSpy errors(&client, &WebSocketEcrClient::errorOccurred);
    QSignalSpy received(&service, &WirelessService::envelopeReceived);
    QCOMPARE(client.sendMessage(QStringLiteral("REGISTER_POS"), {}), QString());
    QVERIFY(errors.first().first().toString().startsWith(QStringLiteral("ES256 signing failed: PEM_read_bio_PrivateKey failed: ")));
    QVERIFY(!errors.first().first().toString().contains(QStringLiteral("broken")));

    QSignalSpy disconnected(&client, &WebSocketEcrClient::disconnected);
    QSignalSpy scheduled(&client, &WebSocketEcrClient::reconnectScheduled);
    client.close();
    QTRY_COMPARE_WITH_TIMEOUT(int(disconnected.size()), 1, 5000);
    QCOMPARE(scheduled.size(), 0);
    QCOMPARE(client.sendMessage(QStringLiteral("REGISTER_POS"), {}), QString());
    QCOMPARE(errors.last().first().toString(), QStringLiteral("WebSocket not connected"));
    QCOMPARE(received.size(), 0);
}

void TestWebSocketEcrClient::tlsWithTrustedCaConnects()
{
    const Tillora::Test::TestTls tls = Tillora::Test::makeTestTls();
    WirelessService service;
    QVERIFY(Tillora::Test::startWirelessService(service, m_key, QStringLiteral("K"), &tls.server));
    QVERIFY(service.url().toString().startsWith(QStringLiteral("wss://localhost:")));

    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = before;
    trusting.addCaCertificate(tls.ca);
    QSslConfiguration::setDefaultConfiguration(trusting);
    WebSocketEcrClient client;
    QSignalSpy errors(&client, &WebSocketEcrClient::errorOccurred);
    const bool up = connectTo(client, service.url().toString());
    QSslConfiguration::setDefaultConfiguration(before);
    QVERIFY2(up, qPrintable(errors.isEmpty() ? QString() : errors.first().first().toString()));

    QSignalSpy received(&service, &WirelessService::envelopeReceived);
    client.sendMessage(QStringLiteral("REGISTER_POS"), {{QStringLiteral("mid"), QStringLiteral("M1")}});
    QVERIFY(received.wait(5000));
    QCOMPARE(received.first().first().value<WirelessEnvelope>().refusal, QString());
}

void TestWebSocketEcrClient::tlsWithUnknownCaIsRejected()
{
    const Tillora::Test::TestTls tls = Tillora::Test::makeTestTls();
    WirelessService service;
    QVERIFY(service.start(&tls.server));
    WebSocketEcrClient client;
    client.setReconnectDelays(50, 100);
    QSignalSpy connected(&client, &WebSocketEcrClient::connected);
    QSignalSpy errors(&client, &WebSocketEcrClient::errorOccurred);
    QSignalSpy scheduled(&client, &WebSocketEcrClient::reconnectScheduled);
    QVERIFY(client.open(service.url().toString(), QStringLiteral("K"), m_key));
    // Every attempt is rejected again; none ever connects.
    QTRY_VERIFY_WITH_TIMEOUT(scheduled.size() >= 3, 20000);
    client.close();
    QCOMPARE(connected.size(), 0);
    QStringList rejections;
    for (const QList<QVariant> &e : std::as_const(errors)) {
        if (e.first().toString().startsWith(QStringLiteral("TLS handshake rejected: ")))
            rejections.append(e.first().toString());
    }
    QVERIFY(rejections.size() >= 3);
    QVERIFY2(rejections.first().size() > QStringLiteral("TLS handshake rejected: ").size(), qPrintable(rejections.first()));
    QCOMPARE(service.received().size(), 0);
}

void TestWebSocketEcrClient::nothingIgnoresTlsErrors()
{
    // A certificate error is never waved through anywhere in the program.
    for (const char *folder : {"/lib", "/src"}) {
        QDirIterator it(QStringLiteral(TILLORA_SOURCE_DIR) + QLatin1String(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(!file.readAll().contains("ignoreSslErrors"), qPrintable(file.fileName()));
        }
    }
}

void TestWebSocketEcrClient::reconnectDelaysGrowAndStopAtClose()
{
    WebSocketEcrClient client;
    client.setReconnectDelays(40, 240); // 5, 10, 20, 30 s scaled
    QSignalSpy scheduled(&client, &WebSocketEcrClient::reconnectScheduled);
    QSignalSpy disconnected(&client, &WebSocketEcrClient::disconnected);
    QVERIFY(client.open(QStringLiteral("ws://127.0.0.1:%1").arg(Tillora::Test::closedLoopbackPort()),
                        QStringLiteral("K"), m_key));
    QTRY_VERIFY_WITH_TIMEOUT(scheduled.size() >= 6, 20000);
    client.close();
    QList<int> delays;
    for (int i = 0; i < 6; ++i)
        delays.append(scheduled.at(i).first().toInt());
    QCOMPARE(delays, (QList<int>{40, 80, 160, 240, 240, 240}));
    QCOMPARE(disconnected.size(), scheduled.size()); // one per failed attempt
    const int after = int(scheduled.size());
    QVERIFY(!scheduled.wait(600)); // nothing after close()
    QCOMPARE(int(scheduled.size()), after);
}

void TestWebSocketEcrClient::successfulConnectionRestartsTheSeries()
{
    WirelessService service;
    QVERIFY(Tillora::Test::startWirelessService(service, m_key, QString()));
    WebSocketEcrClient client;
    client.setReconnectDelays(40, 240);
    QSignalSpy scheduled(&client, &WebSocketEcrClient::reconnectScheduled);
    QSignalSpy connected(&client, &WebSocketEcrClient::connected);
    QVERIFY(connectTo(client, service.url().toString()));
    for (int round = 0; round < 3; ++round) {
        service.dropLinks();
        QTRY_COMPARE_WITH_TIMEOUT(int(connected.size()), round + 2, 10000);
    }
    QCOMPARE(int(scheduled.size()), 3);
    for (const QList<QVariant> &s : std::as_const(scheduled))
        QCOMPARE(s.first().toInt(), 40);
}

void TestWebSocketEcrClient::inboundFrames_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("error"); // prefix; empty when delivered
    QTest::addColumn<bool>("raw"); // rawFrameReceived emitted
    QTest::newRow("array") << "[1,2]" << "Malformed inbound JSON: " << true;
    QTest::newRow("not JSON") << "hello" << "Malformed inbound JSON: " << true;
    QTest::newRow("type only") << R"({"type":"HELLO"})" << "" << true;
    QTest::newRow("over 64 KiB") << QStringLiteral(R"({"type":"X","data":{"pad":"%1"}})").arg(QString(70000, QLatin1Char('a')))
                                 << "Inbound frame of " << false;
}

void TestWebSocketEcrClient::inboundFrames()
{
    QFETCH(QString, frame);
    QFETCH(QString, error);
    QFETCH(bool, raw);
    WirelessService service;
    QVERIFY(service.start());
    WebSocketEcrClient client;
    QVERIFY(connectTo(client, service.url().toString()));
    QSignalSpy messages(&client, &WebSocketEcrClient::messageReceived);
    QSignalSpy errors(&client, &WebSocketEcrClient::errorOccurred);
    QSignalSpy raws(&client, &WebSocketEcrClient::rawFrameReceived);
    service.sendRaw(frame);
    service.sendRaw(QStringLiteral(R"({"uid":"u2","type":"AFTER","data":{"a":1}})"));
    QTRY_COMPARE_WITH_TIMEOUT(int(messages.size()) + int(errors.size()), error.isEmpty() ? 2 : 2, 5000);
    QCOMPARE(raws.size(), raw ? 2 : 1);
    if (error.isEmpty()) {
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.first().at(0).toString(), QString());
        QCOMPARE(messages.first().at(1).toString(), QStringLiteral("HELLO"));
        QCOMPARE(messages.first().at(2).value<QJsonObject>(), QJsonObject());
    } else {
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().first().toString().startsWith(error), qPrintable(errors.first().first().toString()));
        QCOMPARE(messages.size(), 1); // the next frame still arrives
    }
    QCOMPARE(messages.last().at(1).toString(), QStringLiteral("AFTER"));
    QVERIFY(client.isOpen());
}

QTEST_GUILESS_MAIN(TestWebSocketEcrClient)
#include "tst_websocketecrclient.moc"
