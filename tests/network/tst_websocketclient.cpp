/*
 * Drives a real WebSocket client against a middleware server running in the same process on the
 * loopback address. A new server and token are made for every test and every data row, and the
 * tests act on either end: they send texts, drop connections or destroy the server. Results are
 * read from signal spies and the captured log, so a spy has to exist before the action whose
 * signal it should catch. Short timings set on the client keep reconnect tests fast, and their
 * waits are computed from the same step.
 */
#include "devmiddleware/devmiddleware.h"
#include "network/websocketclient.h"
#include "support/logcapture.h"
#include "support/testenvironment.h"

#include <QSignalSpy>
#include <QtTest>

using Tillora::DevMiddleware::Server;
using Tillora::Network::WebSocket::WebSocketClient;
using Tillora::Test::LogCapture;

namespace {
// Attempt n waits n steps, so five attempts wait 40 + 80 + 120 + 160 + 200 = 600 ms in total.
constexpr int Step = 40; // reconnect step in tests instead of 5000 ms
}

class TestWebSocketClient : public QObject
{
    Q_OBJECT

    std::unique_ptr<Server> m_server;
    // Issued by the current server in init(). Some tests also search the log for it, because the
    // token must not be written there.
    QString m_token;

    QString channelUrl() const
    {
        // The port is asked for on each call, since every test has its own server.
        return QStringLiteral("ws://127.0.0.1:%1/api/v1/ws/events").arg(m_server->port());
    }

    // Returns once both ends agree that the connection stands; the server may count it slightly
    // after the client reports it. A failed check in here marks the test as failed but leaves only
    // this helper.
    void connectClient(WebSocketClient &client)
    {
        QSignalSpy connected(&client, &WebSocketClient::connected);
        QVERIFY(client.connect(channelUrl(), m_token));
        QVERIFY(connected.wait(5000));
        QTRY_COMPARE(m_server->connectionCount(), 1);
    }

private slots:
    void initTestCase()
    {
        Tillora::Test::useApplicationIdentity();
    }

    // QtTest calls this before each test and each data row, so connections and tokens do not carry
    // over.
    void init()
    {
        m_server = std::make_unique<Server>();
        QVERIFY(m_server->listen());
        m_token = m_server->issueToken(1);
    }

    // Clients are local to the tests and already gone at this point. Resetting again is harmless
    // for tests that destroyed the server themselves.
    void cleanup() { m_server.reset(); }

    void refusesEmptyUrlOrToken_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("token");
        QTest::newRow("empty url") << QString() << "abc";
        // The address is well formed, so only the missing token can cause the refusal.
        QTest::newRow("empty token") << "ws://127.0.0.1:1/api/v1/ws/events" << QString();
    }
    void refusesEmptyUrlOrToken()
    {
        QFETCH(QString, url);
        QFETCH(QString, token);
        WebSocketClient client;
        QSignalSpy errors(&client, &WebSocketClient::errorOccurred);
        QVERIFY(!client.connect(url, token));
        // Checked without waiting: the error must be emitted before connect() returns.
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("URL or token is required"));
    }

    void keepAlive()
    {
        LogCapture log;
        WebSocketClient client;
        // The first value is the keep-alive interval in ms, the second the reconnect step. At 60
        // ms a ping arrives well within the wait below.
        client.setTiming({60, Step});
        QSignalSpy messages(&client, &WebSocketClient::messageReceived);
        QSignalSpy serverTexts(m_server.get(), &Server::webSocketTextReceived);
        connectClient(client);
        QVERIFY(client.isConnected());

        // Our own keep-alive is a text "ping".
        QVERIFY(serverTexts.wait(5000));
        QCOMPARE(serverTexts.at(0).at(0).toString(), QStringLiteral("ping"));

        // The server's "ping" is answered with "pong" and is not a message.
        client.setTiming({30000, Step});
        serverTexts.clear();
        m_server->sendPing();
        QTRY_VERIFY(serverTexts.count() >= 1);
        // Searches all recorded texts, since a keep-alive sent just before the change may still
        // arrive after the clear.
        QVERIFY(std::any_of(serverTexts.cbegin(), serverTexts.cend(),
                            [](const QList<QVariant> &args) { return args.at(0).toString() == QLatin1String("pong"); }));
        // The event is sent last on the same connection. When it arrives, the server's "ping" and
        // "pong" have been handled, and a count of 1 shows that neither became a message.
        m_server->sendText(QStringLiteral("pong"));
        m_server->pushEvent({{QStringLiteral("type"), QStringLiteral("pos.info")}});
        QVERIFY(messages.wait(5000));
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(0).toMap().value(QStringLiteral("type")).toString(), QStringLiteral("pos.info"));

        QVERIFY(!log.contains(m_token));
    }

    void malformedTextIsDropped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("warned");
        // Only the exact lower-case text is a keep-alive; this one goes on to the JSON parser and
        // fails there.
        QTest::newRow("PING in capitals is not the keep-alive") << "PING" << true;
        QTest::newRow("JSON array") << "[1,2]" << true;
        // Valid JSON, hence no warning, but with nothing in it to report.
        QTest::newRow("empty object emits nothing") << "{}" << false;
        QTest::newRow("broken JSON") << "{\"type\":" << true;
    }
    void malformedTextIsDropped()
    {
        QFETCH(QString, text);
        QFETCH(bool, warned);
        WebSocketClient client;
        connectClient(client);
        QSignalSpy messages(&client, &WebSocketClient::messageReceived);
        LogCapture log;
        m_server->sendText(text);
        // A valid message sent after it proves the bad one was processed and dropped.
        m_server->pushEvent({{QStringLiteral("type"), QStringLiteral("marker")}});
        QVERIFY(messages.wait(5000));
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(0).toMap().value(QStringLiteral("type")).toString(), QStringLiteral("marker"));
        // Compares in both directions: the warning must appear for bad text and must be absent for
        // the empty object.
        QCOMPARE(log.contains(QStringLiteral("WebSocketClient: Failed to parse message:")), warned);
        QVERIFY(client.isConnected());
    }

    // A push message far above any real event is never collected: it is
    // dropped with one warning and the channel comes back for the next one.
    void oversizedMessageIsDropped_data()
    {
        QTest::addColumn<int>("bodyBytes");
        QTest::addColumn<bool>("delivered");
        // 900 * 1024 = 921600 bytes, which leaves room for the JSON around the body below the
        // limit of 1048576.
        QTest::newRow("info of 900 KiB delivered") << 900 * 1024 << true;
        // The body alone is 1048576 bytes, so the JSON around it pushes the message over the
        // limit.
        QTest::newRow("info just past 1 MiB dropped") << 1024 * 1024 << false;
        QTest::newRow("info of 5 MiB dropped") << 5 * 1024 * 1024 << false;
    }
    void oversizedMessageIsDropped()
    {
        QFETCH(int, bodyBytes);
        QFETCH(bool, delivered);
        WebSocketClient client;
        client.setTiming({30000, Step});
        connectClient(client);
        QSignalSpy messages(&client, &WebSocketClient::messageReceived);
        // Created after the first connection, so the signal it records is the reconnect.
        QSignalSpy connected(&client, &WebSocketClient::connected);
        LogCapture log;
        m_server->pushEvent({{QStringLiteral("type"), QStringLiteral("pos.info")},
                             {QStringLiteral("data"), QVariantMap{{QStringLiteral("title"), QStringLiteral("Promo")},
                                                                  {QStringLiteral("body"), QString(bodyBytes, QLatin1Char('x'))}}}});
        if (!delivered) {
            // The marker must wait for the new connection, as the old one is closed together with
            // the oversized message.
            QVERIFY(connected.wait(5000)); // closed (1009) and reconnected
            QTRY_COMPARE(m_server->connectionCount(), 1);
        }
        m_server->pushEvent({{QStringLiteral("type"), QStringLiteral("marker")}});
        // Waits for the marker itself, not for one signal, because in the delivered case the large
        // event arrives first.
        QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty()
                                     && messages.constLast().at(0).toMap().value(QStringLiteral("type")) == QStringLiteral("marker"),
                                 5000);
        QCOMPARE(messages.count(), delivered ? 2 : 1);
        if (delivered)
            QCOMPARE(messages.at(0).at(0).toMap().value(QStringLiteral("type")).toString(), QStringLiteral("pos.info"));
        QCOMPARE(log.count(QStringLiteral("WebSocketClient: A message larger than 1048576 bytes was dropped")),
                 delivered ? 0 : 1);
        QVERIFY(client.isConnected());
    }

    void secondConnectWhileConnectedIsRefused()
    {
        WebSocketClient client;
        connectClient(client);
        LogCapture log;
        // A different token makes no difference: while connected, the call is refused and the
        // existing connection stays.
        QVERIFY(!client.connect(channelUrl(), QStringLiteral("other-token")));
        QVERIFY(log.contains(QStringLiteral("WebSocketClient: Already connected")));
        QVERIFY(client.isConnected());
    }

    void reconnectsFiveTimesThenGivesUp()
    {
        LogCapture log;
        WebSocketClient client;
        client.setTiming({30000, Step});
        connectClient(client);
        QSignalSpy errors(&client, &WebSocketClient::errorOccurred);
        // Spied on only after connecting, so the first entry is the loss of the connection.
        QSignalSpy status(&client, &WebSocketClient::connectionStatusChanged);

        m_server.reset(); // the middleware goes away: every reconnect is refused

        // Counts only the final error, so errors reported for single refused attempts do not
        // disturb the result.
        const auto gaveUp = [&errors] {
            return std::count_if(errors.cbegin(), errors.cend(), [](const QList<QVariant> &args) {
                return args.at(0).toString() == QLatin1String("Failed to reconnect after 5 attempts");
            });
        };
        QTRY_COMPARE_WITH_TIMEOUT(gaveUp(), 1, 10000);
        for (int attempt = 1; attempt <= 5; ++attempt) {
            // The delay grows with the attempt number: attempt 3 must be logged with 3 * 40 = 120
            // ms.
            QVERIFY2(log.contains(QStringLiteral("WebSocketClient: Scheduling reconnect attempt %1/5 in %2ms")
                                      .arg(attempt).arg(attempt * Step)),
                     qPrintable(log.text()));
        }
        QCOMPARE(log.count(QStringLiteral("WebSocketClient: Attempting to reconnect...")), 5);
        QCOMPARE(log.count(QStringLiteral("WebSocketClient: Max reconnect attempts reached")), 1);
        QVERIFY(!status.isEmpty());
        QCOMPARE(status.first().at(0).toBool(), false);

        // Given up: nothing more happens.
        const int linesBefore = log.lines().size();
        // 8 steps are 320 ms, longer than the 240 ms a sixth attempt would wait if the delays went
        // on growing. The wait has to time out without a signal.
        QVERIFY(!status.wait(8 * Step));
        QCOMPARE(gaveUp(), 1);
        QCOMPARE(log.count(QStringLiteral("WebSocketClient: Attempting to reconnect...")), 5);
        QCOMPARE(log.lines().size(), linesBefore);
        QVERIFY(!log.contains(m_token));
    }

    void successfulReconnectResetsCounter()
    {
        LogCapture log;
        WebSocketClient client;
        client.setTiming({30000, Step});
        connectClient(client);
        QSignalSpy connected(&client, &WebSocketClient::connected);

        // Closes the connections but keeps the server listening, so the first attempt can succeed.
        m_server->dropConnections();
        QVERIFY(connected.wait(5000)); // attempt 1 reaches the still running middleware
        QCOMPARE(client.reconnectAttempts(), 0);
        m_server->dropConnections();
        QVERIFY(connected.wait(5000));
        // Both drops must start counting at 1. Without the reset, the second one would be logged
        // as attempt 2/5.
        QCOMPARE(log.count(QStringLiteral("Scheduling reconnect attempt 1/5")), 2);
        QVERIFY(!log.contains(QStringLiteral("attempt 2/5")));
    }

    void disconnectClosesWithoutReconnecting()
    {
        LogCapture log;
        WebSocketClient client;
        client.setTiming({30000, Step});
        connectClient(client);
        QSignalSpy disconnected(&client, &WebSocketClient::disconnected);
        QSignalSpy status(&client, &WebSocketClient::connectionStatusChanged);

        client.disconnect();
        // The state changes at once, while the disconnected signal may follow later from the event
        // loop, hence the QTRY check below.
        QVERIFY(!client.isConnected());
        QTRY_COMPARE(disconnected.count(), 1);
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.at(0).at(0).toBool(), false);
        QTRY_COMPARE(m_server->connectionCount(), 0);

        QSignalSpy serverConnected(m_server.get(), &Server::webSocketConnected);
        // A reconnect would be due after one step of 40 ms; 160 ms without a new connection shows
        // that none was planned.
        QVERIFY(!serverConnected.wait(4 * Step));
        QVERIFY(!log.contains(QStringLiteral("Scheduling reconnect attempt")));
    }

    void disconnectEndsReconnecting()
    {
        LogCapture log;
        WebSocketClient client;
        // A step of 200 ms leaves time to call disconnect() before attempt 1 starts.
        client.setTiming({30000, Step * 5});
        connectClient(client);
        QSignalSpy disconnected(&client, &WebSocketClient::disconnected);

        m_server.reset();
        QVERIFY(disconnected.wait(5000));
        QVERIFY(log.contains(QStringLiteral("Scheduling reconnect attempt 1/5")));

        client.disconnect(); // logout while waiting for attempt 1
        // 480 ms go well past the 200 ms at which attempt 1 was due. No second disconnected signal
        // may come either, as the connection was already lost.
        QVERIFY(!disconnected.wait(Step * 12));
        QVERIFY(!log.contains(QStringLiteral("WebSocketClient: Attempting to reconnect...")));
        QCOMPARE(client.reconnectAttempts(), 0);
    }
};

// Runs the tests with a QCoreApplication, whose event loop the sockets, timers and spies need, and
// without a display.
QTEST_GUILESS_MAIN(TestWebSocketClient)
#include "tst_websocketclient.moc"
