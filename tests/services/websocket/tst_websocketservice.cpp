#include "config/configmanager.h"
#include "devmiddleware/devmiddleware.h"
#include "services/config/settingsservice.h"
#include "services/websocket/websocketservice.h"
#include "support/logcapture.h"
#include "support/testenvironment.h"

#include <QSignalSpy>
#include <QtTest>

using Tillora::Config::ConfigManager;
using Tillora::DevMiddleware::Server;
using Tillora::Services::Config::SettingsService;
using Tillora::Services::WebSocket::WebSocketService;
using Tillora::Test::LogCapture;

class TestWebSocketService : public QObject
{
    Q_OBJECT

    std::unique_ptr<Server> m_server;
    QString m_token;

    void setEnabled(bool enabled)
    {
        SettingsService settings(ConfigManager::instance());
        settings.saveWebSocketSettings(enabled);
    }

private slots:
    void initTestCase()
    {
        Tillora::Test::useApplicationIdentity();
    }

    void init()
    {
        m_server = std::make_unique<Server>();
        QVERIFY(Tillora::Test::startMiddleware(*m_server));
        m_token = Tillora::Test::logInAs(*m_server, 1);
        setEnabled(true);
    }

    void cleanup()
    {
        m_server.reset();
        ConfigManager::instance()->clearAccessToken();
    }

    void channelUrl_data()
    {
        QTest::addColumn<QString>("backendUrl");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("expected");
        QTest::newRow("http with port setting") << "http://pos.local" << 8000 << "ws://pos.local:8000/api/v1/ws/events";
        QTest::newRow("https keeps default port") << "https://pos.local" << 443 << "wss://pos.local:443/api/v1/ws/events";
        QTest::newRow("HTTPS in capitals") << "HTTPS://pos.local" << 8443 << "wss://pos.local:8443/api/v1/ws/events";
        QTest::newRow("base path with trailing slash, url port")
            << "http://pos.local:9000/api/v1/" << 0 << "ws://pos.local:9000/api/v1/ws/events";
        QTest::newRow("port setting overrides url port") << "http://pos.local:9000" << 8000 << "ws://pos.local:8000/api/v1/ws/events";
        QTest::newRow("host without scheme") << "pos.local" << 8000 << "ws://pos.local:8000/api/v1/ws/events";
        QTest::newRow("host and port without scheme") << "10.1.2.3:9000" << 0 << "ws://10.1.2.3:9000/api/v1/ws/events";
        QTest::newRow("base path") << "http://pos.local/pos" << 8000 << "ws://pos.local:8000/pos/ws/events";
        QTest::newRow("base path with slash") << "http://pos.local/pos/" << 8000 << "ws://pos.local:8000/pos/ws/events";
        QTest::newRow("no port anywhere") << "http://pos.local" << 0 << "ws://pos.local/api/v1/ws/events";
        QTest::newRow("user info and query dropped")
            << "http://user:secret@pos.local/pos?x=1#f" << 8000 << "ws://pos.local:8000/pos/ws/events";
    }
    void channelUrl()
    {
        QFETCH(QString, backendUrl);
        QFETCH(int, port);
        QFETCH(QString, expected);
        ConfigManager::instance()->setBackendUrl(backendUrl);
        ConfigManager::instance()->setBackendPort(port);
        WebSocketService service;
        QString url;
        service.constructWebSocketUrl(url);
        QCOMPARE(url, expected);
    }

    void emptyBackendUrlLeavesOutputUntouched()
    {
        ConfigManager::instance()->setBackendUrl(QString());
        WebSocketService service;
        QString url = QStringLiteral("unchanged");
        service.constructWebSocketUrl(url);
        QCOMPARE(url, QStringLiteral("unchanged"));
    }

    void startReceiveAndStop()
    {
        LogCapture log;
        WebSocketService service;
        QSignalSpy status(&service, &WebSocketService::connectionStatusChanged);
        QSignalSpy events(&service, &WebSocketService::eventReceived);
        service.initialize();
        service.startListening();
        QTRY_VERIFY(service.isConnected());
        QCOMPARE(status.last().at(0).toBool(), true);

        m_server->pushEvent({{QStringLiteral("data"), QVariantMap{{QStringLiteral("x"), 1}}}}); // no type: dropped
        m_server->pushEvent({{QStringLiteral("type"), QString()}});                              // empty type: dropped
        m_server->pushEvent({{QStringLiteral("type"), QStringLiteral("pos.info")},
                             {QStringLiteral("data"), QVariantMap{{QStringLiteral("title"), QStringLiteral("Promo")}}}});
        QVERIFY(events.wait(5000));
        QCOMPARE(events.count(), 1);
        QCOMPARE(events.at(0).at(0).toString(), QStringLiteral("pos.info"));
        QCOMPARE(events.at(0).at(1).toMap().value(QStringLiteral("data")).toMap().value(QStringLiteral("title")).toString(),
                 QStringLiteral("Promo"));

        service.startListening();
        QVERIFY(log.contains(QStringLiteral("WebSocketService: Already connected")));

        service.stopListening();
        QTRY_VERIFY(!service.isConnected());
        QTRY_COMPARE(status.last().at(0).toBool(), false);
        QTRY_COMPARE(m_server->connectionCount(), 0);
        QVERIFY(log.contains(QStringLiteral("WebSocketService: Starting connection to ws://127.0.0.1:%1/api/v1/ws/events")
                                 .arg(m_server->port())));
        QVERIFY(!log.contains(m_token));
    }

    void refusals_data()
    {
        QTest::addColumn<bool>("tokenHeld");
        QTest::addColumn<QString>("backendUrl");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("no token") << false << "http://127.0.0.1" << "WebSocketService: No valid token available, cannot connect";
        QTest::newRow("no backend url") << true << "" << "WebSocketService: Cannot construct WebSocket URL";
    }
    void refusals()
    {
        QFETCH(bool, tokenHeld);
        QFETCH(QString, backendUrl);
        QFETCH(QString, logLine);
        if (!tokenHeld)
            ConfigManager::instance()->clearAccessToken();
        ConfigManager::instance()->setBackendUrl(backendUrl);
        LogCapture log;
        WebSocketService service;
        QSignalSpy status(&service, &WebSocketService::connectionStatusChanged);
        service.startListening();
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.at(0).at(0).toBool(), false);
        QVERIFY(log.contains(logLine));
        QCOMPARE(m_server->connectionCount(), 0);
    }

    void enabledFlagIsReadAtInitialize()
    {
        setEnabled(false);
        LogCapture log;
        WebSocketService service;
        QSignalSpy status(&service, &WebSocketService::connectionStatusChanged);
        service.initialize();
        QVERIFY(!service.isEnabled());
        setEnabled(true);
        service.startListening();
        QVERIFY(log.contains(QStringLiteral("WebSocketService: Not enabled, skipping start")));
        QCOMPARE(status.count(), 0);

        // Refreshed by loadSettings: a start now connects, and turning the
        // setting off is noticed on that start (the next one is refused).
        service.loadSettings();
        setEnabled(false);
        service.startListening();
        QTRY_VERIFY(service.isConnected());
        QVERIFY(!service.isEnabled());
    }

    void logoutDuringReconnectWaitEndsTheChannel()
    {
        LogCapture log;
        WebSocketService service;
        service.setClientTiming({30000, 200});
        service.startListening();
        QTRY_VERIFY(service.isConnected());

        m_server->dropConnections();
        QTRY_VERIFY(log.contains(QStringLiteral("Scheduling reconnect attempt 1/5")));
        QVERIFY(!service.isConnected());

        service.stopListening(); // what logout does
        QSignalSpy serverConnected(m_server.get(), &Server::webSocketConnected);
        QVERIFY(!serverConnected.wait(600));
        QVERIFY(!log.contains(QStringLiteral("WebSocketClient: Attempting to reconnect...")));
        QCOMPARE(m_server->connectionCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestWebSocketService)
#include "tst_websocketservice.moc"
