/*
 * Exercises the sending and receiving halves of the BCA link protocol against a scripted
 * transport. A test queues timed replies, sends one request through the ACK handshake and, where
 * an answer matters, receives it with the same protocol object and transport. It then checks the
 * bytes written, the last handshake byte of either side and the protocol log. Replies have to be
 * queued before the call that writes, since a write releases the next one.
 */
#include "ecrlib/bca/bcamessage.h"
#include "ecrlib/bca/bcaprotocol.h"
#include "support/bcaanswers.h"
#include "support/protocoltrace.h"
#include "support/scriptedtransport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

using EcrLib::Bca::BcaProtocol;
using Tillora::Test::BcaAnswerFixture;
using Tillora::Test::ScriptedTransport;
using Reply = ScriptedTransport::Reply;

namespace {

const QByteArray Ack("\x06");
const QByteArray Nak("\x15");
// The literal is split because a hex escape takes in all the hex digits that follow: "\x0317"
// would be one escape, not byte 0x03 followed by "17".
const QByteArray Request("\x03" "17hello");

QStringList traces(const QSignalSpy &spy)
{
    return Tillora::Test::signalTexts(spy);
}

// Short waits so a silent terminal costs little test time.
void configure(BcaProtocol &p)
{
    // With three retries a request goes out at most four times, so a silent terminal costs about 4
    // x 100 ms. The 1500 ms bounds the wait for an answer and is the base of the time limit
    // checked in receive().
    p.setAckTimeoutMs(100);
    p.setMaxRetries(3);
    p.setResponseTimeoutMs(1500);
}

// Changes the last byte, the frame's check byte, and leaves the length as it was. XOR with a
// non-zero mask alters any value, so the result cannot match by chance: 0x7b becomes 0x21. The
// frame must not be empty.
QByteArray corrupt(QByteArray frame)
{
    frame[frame.size() - 1] = char(frame[frame.size() - 1] ^ 0x5A);
    return frame;
}

} // namespace

// Qt Test finds a test's table by name, so sendHandshakes and sendHandshakes_data must be renamed
// together, and likewise the receive pair.
class TestBcaProtocol : public QObject
{
    Q_OBJECT
private slots:
    void sendHandshakes_data();
    void sendHandshakes();
    void sendFailsWhenWritesFail();
    void bytesWaitingBeforeTheRequestAreReadOff();
    void receive_data();
    void receive();
    void bytesAfterTheFrameStayForLater();
    void piecesAreCollectedUntilComplete();
};

void TestBcaProtocol::sendHandshakes_data()
{
    QTest::addColumn<QList<QByteArray>>("replies"); // one per write; empty: silence
    QTest::addColumn<bool>("acknowledged");
    QTest::addColumn<int>("writes");
    QTest::addColumn<int>("ackFromEdc");
    QTest::addColumn<QStringList>("expectedTraces"); // in order, among the others

    QTest::newRow("ACK at once") << QList<QByteArray>{Ack} << true << 1 << 0x06 << QStringList{"ACK received"};
    QTest::newRow("NAK three times then ACK")
        << QList<QByteArray>{Nak, Nak, Nak, Ack} << true << 4 << 0x06
        << QStringList{"NAK received - retransmitting", "Retry 1/3", "Retry 2/3", "Retry 3/3", "ACK received"};
    // The recorded byte stays 0 when nothing came, whereas the next row, refused four times, ends
    // with 0x15.
    QTest::newRow("silence: four tries")
        << QList<QByteArray>{{}, {}, {}, {}} << false << 4 << 0
        << QStringList{"ACK/NAK timeout (100ms)", "Retry 3/3", "ACK/NAK timeout (100ms)", "Send failed after 3 retries"};
    QTest::newRow("NAK four times") << QList<QByteArray>{Nak, Nak, Nak, Nak} << false << 4 << 0x15
                                    << QStringList{"Send failed after 3 retries"};
    // A byte that is neither ACK nor NAK counts as a failed try: the first write is answered by
    // 0x02, the second by ACK, which makes two writes and one retry.
    QTest::newRow("STX instead of ACK is retried")
        << QList<QByteArray>{"\x02", Ack} << true << 2 << 0x06
        << QStringList{"Unexpected byte: 0x02", "Retry 1/3", "ACK received"};
}

void TestBcaProtocol::sendHandshakes()
{
    QFETCH(QList<QByteArray>, replies);
    QFETCH(bool, acknowledged);
    QFETCH(int, writes);
    QFETCH(int, ackFromEdc);
    QFETCH(QStringList, expectedTraces);

    ScriptedTransport link;
    // An empty reply still takes its place in the queue, as a Reply without pieces, so the later
    // replies stay matched to their writes.
    for (const QByteArray &reply : replies)
        link.queueReply(reply.isEmpty() ? Reply{} : Reply{{5, reply}});
    BcaProtocol protocol;
    configure(protocol);
    QSignalSpy log(&protocol, &BcaProtocol::protocolLog);

    QCOMPARE(protocol.sendWithHandshake(&link, Request), acknowledged);
    const QByteArray frame = protocol.buildFrame(Request);
    // The expected list holds the same frame once per try, so this checks both the number of tries
    // and that a retry repeats identical bytes.
    QCOMPARE(link.writes(), QList<QByteArray>(writes, frame));
    QCOMPARE(protocol.wireRequest(), frame);
    QCOMPARE(int(protocol.ackFromEdc()), ackFromEdc);

    const QStringList lines = traces(log);
    QCOMPARE(lines.first(), QStringLiteral("TX Frame [%1 bytes]: %2")
                                .arg(frame.size())
                                .arg(QString::fromLatin1(frame.toHex(' ').toUpper())));
    const QString missing = Tillora::Test::missingInOrder(lines, expectedTraces);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    QCOMPARE(lines.count(QStringLiteral("Retry 1/3")), writes > 1 ? 1 : 0);
}

void TestBcaProtocol::sendFailsWhenWritesFail()
{
    ScriptedTransport link;
    link.setWritesFail(true);
    BcaProtocol protocol;
    configure(protocol);
    QSignalSpy log(&protocol, &BcaProtocol::protocolLog);
    QVERIFY(!protocol.sendWithHandshake(&link, Request));
    // count() compares whole lines, so "Send failed after 3 retries" would not be included. The
    // first try plus three retries give 4.
    QCOMPARE(traces(log).count(QStringLiteral("Send failed")), 4);
    QCOMPARE(protocol.ackFromEdc(), quint8(0));
}

void TestBcaProtocol::bytesWaitingBeforeTheRequestAreReadOff()
{
    // A late answer of an earlier sale (with its card number) and a stray ACK.
    BcaProtocol protocol;
    configure(protocol);
    const QByteArray old = protocol.buildFrame(BcaAnswerFixture().message());
    ScriptedTransport link;
    // The old frame's 205 bytes and the single ACK make the 206 in the log line below. Were the
    // leading 0x02 taken for the reply to the new request, a retry would follow and there would be
    // a second write.
    link.preload(old + Ack);
    link.queueReply({{5, Ack}});
    QSignalSpy log(&protocol, &BcaProtocol::protocolLog);
    QVERIFY(protocol.sendWithHandshake(&link, Request));
    QCOMPARE(link.writes().size(), 1);
    const QStringList lines = traces(log);
    QVERIFY(lines.first().startsWith(QStringLiteral("Discarded 206 waiting bytes: 02 02 00 03 30 31")));
    // Card digits appear in the log as hex, so the search text is converted the same way. The
    // first six and last four digits stay readable; asterisks replace the six between.
    QVERIFY(!lines.join(QLatin1Char('\n')).contains(QByteArray("4556737586899855").toHex(' ').toUpper()));
    QVERIFY(lines.join(QLatin1Char('\n')).contains(QByteArray("455673******9855").toHex(' ').toUpper()));
}

void TestBcaProtocol::receive_data()
{
    QTest::addColumn<Reply>("reply"); // after the ACK (the handshake writes)
    QTest::addColumn<bool>("received");
    QTest::addColumn<QList<QByteArray>>("handshakes"); // written by the program
    QTest::addColumn<QStringList>("expectedTraces");

    BcaProtocol p;
    const QByteArray answer = BcaAnswerFixture().message();
    const QByteArray frame = p.buildFrame(answer);

    QTest::newRow("valid answer") << Reply{{10, frame}} << true << QList<QByteArray>{Ack}
                                  << QStringList{"ACK sent - response valid"};
    QTest::newRow("noise before STX is dropped") << Reply{{10, "\x15\xff garbage" + frame}} << true
                                                 << QList<QByteArray>{Ack} << QStringList{"ACK sent - response valid"};
    // The empty second piece is a marker, not data: receive() removes it and queues an intact
    // frame, which the program's NAK releases.
    QTest::newRow("corrupt then repeated") << Reply{{10, corrupt(frame)}, {0, {}}} << true
                                           << QList<QByteArray>{Nak, Ack}
                                           << QStringList{"NAK sent - invalid frame", "Waiting for the repeated answer (1/3)",
                                                          "ACK sent - response valid"};
    // corrupt() turns the check byte 0x7b into 0x21, hence the two numbers. They belong to this
    // fixture message and may change with it.
    QTest::newRow("corrupt and no repeat") << Reply{{10, corrupt(frame)}} << false << QList<QByteArray>{Nak}
                                           << QStringList{"LRC mismatch: expected 0x7b, got 0x21",
                                                          "NAK sent - invalid frame",
                                                          "Response timeout - no STX received"};
    QTest::newRow("truncated answer") << Reply{{10, frame.left(120)}} << false << QList<QByteArray>{Nak}
                                      << QStringList{"Incomplete response: have 120, need 205"};
    QTest::newRow("nothing") << Reply{} << false << QList<QByteArray>{}
                             << QStringList{"Response timeout - no STX received"};
    // With no length known, no handshake byte is written, whereas 120 of 205 bytes draw a NAK.
    QTest::newRow("STX alone") << Reply{{10, "\x02"}} << false << QList<QByteArray>{}
                               << QStringList{"Incomplete length bytes"};
}

void TestBcaProtocol::receive()
{
    QFETCH(Reply, reply);
    QFETCH(bool, received);
    QFETCH(QList<QByteArray>, handshakes);
    QFETCH(QStringList, expectedTraces);

    BcaProtocol protocol;
    configure(protocol);
    const QByteArray frame = protocol.buildFrame(BcaAnswerFixture().message());
    ScriptedTransport link;
    // An empty piece marks "repeat the answer correctly after the program's NAK".
    const bool repeat = !reply.isEmpty() && reply.last().bytes.isEmpty();
    if (repeat)
        reply.removeLast();
    link.queueReply(Reply{{1, Ack}} + reply); // ACK, then the answer, timed from the request
    if (repeat)
        link.queueReply({{20, frame}});
    QVERIFY(protocol.sendWithHandshake(&link, Request));
    QSignalSpy log(&protocol, &BcaProtocol::protocolLog);

    QElapsedTimer clock;
    clock.start();
    const QByteArray message = protocol.receiveWithHandshake(&link);
    QCOMPARE(!message.isEmpty(), received);
    if (received)
        QCOMPARE(message, BcaAnswerFixture().message());
    QVERIFY(clock.elapsed() < 1500 + 1000);
    // The first write is the request frame. What follows are handshake bytes, the last of which
    // ackFromEcr() must report, or 0 when none was written.
    QCOMPARE(link.writes().mid(1), handshakes);
    QCOMPARE(int(protocol.ackFromEcr()), handshakes.isEmpty() ? 0 : int(quint8(handshakes.last()[0])));
    if (received)
        QCOMPARE(protocol.wireResponse(), frame);

    const QStringList lines = traces(log);
    const QString missing = Tillora::Test::missingInOrder(lines, expectedTraces);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    for (const QString &line : lines)
        QVERIFY(!line.contains(QByteArray("4556737586899855").toHex(' ').toUpper()));
}

void TestBcaProtocol::bytesAfterTheFrameStayForLater()
{
    BcaProtocol protocol;
    configure(protocol);
    const QByteArray frame = protocol.buildFrame(BcaAnswerFixture().message());
    ScriptedTransport link;
    // The five extra bytes arrive in one piece with the frame, so the receiver has to stop at the
    // length the frame declares, not at the end of the data.
    link.queueReply({{1, Ack}, {10, frame + "\x03tail"}});
    QVERIFY(protocol.sendWithHandshake(&link, Request));
    QCOMPARE(protocol.receiveWithHandshake(&link), BcaAnswerFixture().message());
    QCOMPARE(protocol.wireResponse(), frame); // never past the declared frame

    // The next request reads the rest off before it goes out.
    QSignalSpy log(&protocol, &BcaProtocol::protocolLog);
    link.queueReply({{1, Ack}});
    QVERIFY(protocol.sendWithHandshake(&link, Request));
    QCOMPARE(traces(log).first(), QStringLiteral("Discarded 5 waiting bytes: 03 74 61 69 6C"));
}

void TestBcaProtocol::piecesAreCollectedUntilComplete()
{
    BcaProtocol protocol;
    configure(protocol);
    const QByteArray frame = protocol.buildFrame(BcaAnswerFixture().message());
    // The cuts leave 2, 100 and 103 bytes. The first piece ends in the middle of the length field,
    // and the whole takes about 410 ms, inside the 1500 ms wait.
    ScriptedTransport link;
    // Pieces 200 ms apart: each ends a burst (50 ms quiet), the loop goes on.
    link.queueReply({{1, Ack}, {10, frame.left(2)}, {200, frame.mid(2, 100)}, {200, frame.mid(102)}});
    QVERIFY(protocol.sendWithHandshake(&link, Request));
    QSignalSpy log(&protocol, &BcaProtocol::protocolLog);
    QCOMPARE(protocol.receiveWithHandshake(&link), BcaAnswerFixture().message());
    QVERIFY(traces(log).contains(QStringLiteral("RX Frame [205 bytes]: %1")
                                     .arg(QString::fromLatin1(EcrLib::Bca::maskWireCardFields(frame).toHex(' ').toUpper()))));
}

QTEST_GUILESS_MAIN(TestBcaProtocol)
#include "tst_bcaprotocol.moc"
