/*
 * Exercises PlainWebSocket, and WebSocketClient once, over real loopback connections. Qt's own
 * QWebSocketServer covers ordinary traffic, while ScriptedServer answers the handshake by hand so
 * that a test can pick the status, the accept value and the exact bytes that follow. Spies counts
 * the socket's callbacks, and the helpers build server frames and decode client ones. Everything
 * runs in one thread, so the QTRY macros must spin the event loop before either side makes
 * progress; settings on a ScriptedServer have to be in place before the client opens.
 */
#include "network/plainwebsocket.h"
#include "network/websocketclient.h"
#include "support/closedport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtEndian>
#include <QtTest>

#include <memory>

using Tillora::Network::WebSocket::PlainWebSocket;
using Tillora::Network::WebSocket::WebSocketClient;

namespace {

// A server frame (never masked), with the length form its size needs.
QByteArray serverFrame(quint8 first, const QByteArray &payload)
{
    // The first byte carries the final-fragment bit, the reserved bits and the opcode, so callers
    // can build invalid frames too: 0x81 is a complete text, 0x01 a text with more fragments to
    // come.
    QByteArray frame(1, char(first));
    if (payload.size() < 126) {
        frame.append(char(payload.size()));
    } else if (payload.size() <= 0xFFFF) {
        // 126 announces a 16-bit big-endian length: 300 bytes gives 126, 0x01, 0x2C.
        frame.append(char(126));
        char length[2];
        qToBigEndian<quint16>(quint16(payload.size()), length);
        frame.append(length, 2);
    } else {
        // 127 announces a 64-bit length, needed from 65536 bytes upward.
        frame.append(char(127));
        char length[8];
        qToBigEndian<quint64>(quint64(payload.size()), length);
        frame.append(length, 8);
    }
    return frame + payload;
}

// The payload of one client frame: it must be masked.
QByteArray unmasked(const QByteArray &frame, quint8 *opcode = nullptr)
{
    // The shortest masked frame is two header bytes plus a four-byte key. Below that the result is
    // empty and opcode is left untouched.
    if (frame.size() < 6)
        return {};
    if (opcode)
        *opcode = quint8(frame.at(0)) & 0x0F;
    // Returns a marker text instead of a payload, so a comparison fails with a readable reason.
    if (!(quint8(frame.at(1)) & 0x80))
        return "<not masked>";
    qint64 length = quint8(frame.at(1)) & 0x7F;
    int at = 2;
    if (length == 126) {
        length = qFromBigEndian<quint16>(frame.constData() + 2);
        at = 4;
    } else if (length == 127) {
        length = qint64(qFromBigEndian<quint64>(frame.constData() + 2));
        at = 10;
    }
    // The key follows the length field, so it starts at byte 2, 4 or 10 depending on the length
    // form.
    const QByteArray key = frame.mid(at, 4);
    QByteArray payload = frame.mid(at + 4, length);
    // XOR undoes itself, so applying the key again, repeated every four bytes, restores the
    // payload.
    for (int i = 0; i < payload.size(); ++i)
        payload[i] = char(payload.at(i) ^ key.at(i % 4));
    return payload;
}

// The text payloads among the client frames received.
QByteArrayList textsAtServer(QByteArray bytes)
{
    // bytes is a by-value copy that the loop consumes, so a test can poll this repeatedly while
    // the server's buffer keeps growing.
    QByteArrayList texts;
    while (bytes.size() >= 6) {
        quint8 opcode = 0;
        const QByteArray payload = unmasked(bytes, &opcode);
        const qint64 length = quint8(bytes.at(1)) & 0x7F; // short frames only here
        if (opcode == 0x1)
            texts.append(payload);
        // Steps over two header bytes, the four-byte key and the payload: 16 bytes for "still
        // here". Pongs and other frames are skipped the same way without being collected.
        bytes.remove(0, 6 + length);
    }
    return texts;
}

// A server that answers the handshake as told, then writes the given bytes.
class ScriptedServer final : public QObject
{
public:
    QTcpServer server;
    QPointer<QTcpSocket> peer;
    QByteArray request;
    QByteArray received;
    bool goodAccept = true;
    QByteArray status = "101 Switching Protocols";
    QByteArray afterHandshake;

    ScriptedServer()
    {
        // Port 0 lets the system choose a free port; url() reads it back, so listening has to come
        // first.
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            peer = server.nextPendingConnection();
            connect(peer, &QTcpSocket::readyRead, this, [this] {
                const QByteArray bytes = peer->readAll();
                // The request may arrive in pieces, so it is gathered until the blank line that
                // ends the headers. Reads after that one go to received, which therefore holds
                // only client frames.
                if (!request.contains("\r\n\r\n")) {
                    request += bytes;
                    if (request.contains("\r\n\r\n"))
                        answer();
                    return;
                }
                received += bytes;
            });
        });
    }
    void answer()
    {
        QByteArray key;
        for (const QByteArray &line : request.split('\n')) {
            // Header names ignore case but the key does not, so only the comparison is lowered. 18
            // is the length of the prefix with its colon, and trimming also removes the carriage
            // return left by splitting on newlines.
            if (line.toLower().startsWith("sec-websocket-key:"))
                key = line.mid(18).trimmed();
        }
        // The fixed alternative does not depend on the key the client sent, so it serves as the
        // wrong answer.
        const QByteArray accept = goodAccept ? PlainWebSocket::acceptFor(key) : QByteArray("bm90IHRoZSBrZXk=");
        // afterHandshake goes out in the same write as the response, so the client may get its
        // first frames in the same read as the headers.
        peer->write("HTTP/1.1 " + status + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: "
                    + accept + "\r\n\r\n" + afterHandshake);
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/ws/events?token=abc").arg(server.serverPort())); }
};

// Records what a PlainWebSocket reports. The callbacks capture this, so the object must stay where
// it was built, and it has to be attached before open() to see every event.
struct Spies
{
    explicit Spies(PlainWebSocket &socket)
    {
        socket.onConnected = [this] { ++connected; };
        socket.onDisconnected = [this] { ++disconnected; };
        socket.onText = [this](const QString &text) { texts.append(text); };
        socket.onError = [this](QAbstractSocket::SocketError error) { errors.append(error); };
    }
    int connected = 0;
    int disconnected = 0;
    QStringList texts;
    QList<QAbstractSocket::SocketError> errors;
};

} // namespace

class TestPlainWebSocket : public QObject
{
    Q_OBJECT

private slots:
    // A plain channel leaves the TLS library unloaded. Runs first: Qt's own
    // server in a later case loads it.
    void plainChannelLoadsNoTls()
    {
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        // Checked before any client exists, so a library that was already mapped is not blamed on
        // the plain channel.
        if (maps.readAll().contains("libssl"))
            QSKIP("TLS already loaded in this process");
        ScriptedServer server;
        server.afterHandshake = serverFrame(0x81, R"({"type":"pos.info"})");
        WebSocketClient client;
        QSignalSpy messages(&client, &WebSocketClient::messageReceived);
        // The query is stripped from the address because the token is passed as its own argument.
        QVERIFY(client.connect(server.url().toString(QUrl::RemoveQuery), QStringLiteral("abc")));
        QVERIFY(messages.wait(5000));
        QVERIFY(client.isConnected());
        // Rewinding makes the next read list the current mappings, taken while the connection is
        // still up.
        maps.seek(0);
        QVERIFY(!maps.readAll().contains("libssl"));
        client.disconnect();
    }
    // Against Qt's own server: the handshake, both directions, long messages
    // (16- and 64-bit lengths, fragments), ping and the server's close.
    void talksToAWebSocketServer()
    {
        QWebSocketServer server(QStringLiteral("test"), QWebSocketServer::NonSecureMode);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QPointer<QWebSocket> peer;
        QStringList atServer;
        QByteArrayList pongs;
        connect(&server, &QWebSocketServer::newConnection, this, [&] {
            peer = server.nextPendingConnection();
            peer->setParent(&server); // the caller owns what the server hands over
            connect(peer, &QWebSocket::textMessageReceived, this, [&](const QString &t) { atServer.append(t); });
            connect(peer, &QWebSocket::pong, this, [&](quint64, const QByteArray &p) { pongs.append(p); });
        });
        PlainWebSocket socket;
        Spies spies(socket);
        // The token holds an encoded plus. The query check below fails if the client decodes it to
        // + on the way.
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/ws/events?token=a%2Bb").arg(server.serverPort())));
        QTRY_COMPARE(spies.connected, 1);
        QVERIFY(socket.isOpen());
        QTRY_VERIFY(peer);
        QCOMPARE(peer->requestUrl().query(QUrl::FullyEncoded), QStringLiteral("token=a%2Bb"));

        const QString shortText = QStringLiteral("ping");
        // 303 characters but 306 bytes in UTF-8, since the last two take two and three bytes. The
        // frame length must count bytes, and it needs the 16-bit form.
        const QString medium = QString(300, QLatin1Char('m')) + QStringLiteral(" \u00e9\u20ac");
        const QString large = QString(200000, QLatin1Char('L'));
        for (const QString &text : {shortText, medium, large})
            socket.sendText(text);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QTRY_COMPARE(atServer, (QStringList{shortText, medium, large}));
        // 200000 bytes at 65536 per frame makes four frames, and each full one already needs the
        // 64-bit length.
        peer->setOutgoingFrameSize(65536); // the large one comes in fragments
        for (const QString &text : {shortText, medium, large})
            peer->sendTextMessage(text);
        QTRY_COMPARE(spies.texts, (QStringList{shortText, medium, large}));

        peer->ping("are you there");
        QTRY_COMPARE(pongs, (QByteArrayList{"are you there"}));

        // A close begun by the server must end in one disconnection and no error.
        peer->close(QWebSocketProtocol::CloseCodeGoingAway);
        QTRY_COMPARE(spies.disconnected, 1);
        QVERIFY(!socket.isOpen());
        QVERIFY(spies.errors.isEmpty());
    }

    // What the server sends after the handshake, and whether the connection survives it.
    void serverFrames_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("survives");

        QTest::newRow("two texts in one read") << serverFrame(0x81, "a") + serverFrame(0x81, "b") << QStringList{"a", "b"}
                                               << true;
        // 0x01 opens the text, 0x89 is a complete ping and 0x80 is the final continuation. The
        // ping must not disturb the half-built message.
        QTest::newRow("text in two fragments with a ping between")
            << serverFrame(0x01, "hel") + serverFrame(0x89, "p") + serverFrame(0x80, "lo") << QStringList{"hello"} << true;
        QTest::newRow("binary message ignored") << serverFrame(0x82, "\x01\x02") + serverFrame(0x81, "t")
                                                << QStringList{"t"} << true;
        // The second byte is the mask bit plus length 1, followed by a zero key. The explicit size
        // is needed because a plain C string would end at the first zero byte.
        QTest::newRow("masked frame from the server")
            << QByteArray("\x81\x81\x00\x00\x00\x00x", 7) << QStringList{} << false;
        QTest::newRow("reserved bit set") << serverFrame(0xC1, "x") << QStringList{} << false;
        QTest::newRow("continuation without a start") << serverFrame(0x80, "x") << QStringList{} << false;
        QTest::newRow("fragmented ping") << serverFrame(0x09, "x") << QStringList{} << false;
        QTest::newRow("unknown opcode") << serverFrame(0x83, "x") << QStringList{} << false;
        // Only a header is sent, announcing 0x01000000 (16777216) bytes, so the client has to
        // refuse on the declared length without waiting for the payload.
        QTest::newRow("message over the size bound")
            << QByteArray("\x81\x7F\x00\x00\x00\x00\x01\x00\x00\x00", 10) << QStringList{} << false;
    }
    void serverFrames()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, texts);
        QFETCH(bool, survives);
        ScriptedServer server;
        server.afterHandshake = bytes;
        PlainWebSocket socket;
        Spies spies(socket);
        socket.open(server.url());
        // Expected for the failing rows too: the handshake is valid and only the frames after it
        // are at fault.
        QTRY_COMPARE(spies.connected, 1);
        if (survives) {
            QTRY_COMPARE(spies.texts, texts);
            // A text that reaches the server proves the connection still works, which a missing
            // disconnection alone would not.
            socket.sendText(QStringLiteral("still here"));
            QTRY_VERIFY(textsAtServer(server.received).contains("still here"));
            QCOMPARE(spies.disconnected, 0);
        } else {
            QTRY_COMPARE(spies.disconnected, 1);
            QCOMPARE(spies.texts, texts);
            QCOMPARE(spies.errors.size(), 1);
        }
    }

    // Frames the client writes are masked, and a ping is answered with its payload.
    void clientFramesAreMasked()
    {
        ScriptedServer server;
        server.afterHandshake = serverFrame(0x89, "hb");
        PlainWebSocket socket;
        Spies spies(socket);
        socket.open(server.url());
        QTRY_COMPARE(spies.connected, 1);
        QTRY_VERIFY(!server.received.isEmpty());
        quint8 opcode = 0;
        QCOMPARE(unmasked(server.received, &opcode), QByteArray("hb"));
        QCOMPARE(opcode, quint8(0xA));
        QVERIFY(server.request.startsWith("GET /api/v1/ws/events?token=abc HTTP/1.1\r\n"));
        QVERIFY(server.request.contains("Sec-WebSocket-Version: 13\r\n"));

        // Emptied so that the next frame decoded is the close and not the earlier pong.
        server.received.clear();
        socket.close();
        QTRY_VERIFY(!server.received.isEmpty());
        QCOMPARE(unmasked(server.received, &opcode), QByteArray("\x03\xE8", 2)); // 1000
        QCOMPARE(opcode, quint8(0x8));
        // ScriptedServer never answers the close frame, so the client must finish the
        // disconnection by itself.
        QTRY_COMPARE(spies.disconnected, 1);
        QVERIFY(spies.errors.isEmpty());
    }

    // An attempt that fails reports an error, then one disconnection, never a connection.
    void failedAttempts_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<bool>("goodAccept");
        QTest::newRow("404 instead of the upgrade") << QByteArray("404 Not Found") << true;
        QTest::newRow("wrong accept key") << QByteArray("101 Switching Protocols") << false;
        // The empty status is a marker: the test then points the URL at another port and the
        // scripted server is not contacted.
        QTest::newRow("nobody listening") << QByteArray() << true;
    }
    void failedAttempts()
    {
        QFETCH(QByteArray, status);
        QFETCH(bool, goodAccept);
        ScriptedServer server;
        server.status = status;
        server.goodAccept = goodAccept;
        QUrl url = server.url();
        if (status.isEmpty())
            url.setPort(Tillora::Test::closedLoopbackPort());
        PlainWebSocket socket;
        Spies spies(socket);
        socket.open(url);
        // The disconnection is reported last, so once it is seen the other counts can be checked
        // without waiting.
        QTRY_COMPARE(spies.disconnected, 1);
        QCOMPARE(spies.connected, 0);
        QCOMPARE(spies.errors.size(), 1);
        // All three rows expect the same code, even the two where the TCP connection succeeds and
        // only the handshake is turned down.
        QCOMPARE(spies.errors.first(), QAbstractSocket::ConnectionRefusedError);
    }

};

QTEST_GUILESS_MAIN(TestPlainWebSocket)
#include "tst_plainwebsocket.moc"
