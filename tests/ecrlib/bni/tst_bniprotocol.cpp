/*
 * Tests the framing and the ACK/NAK exchange of BniProtocol on a scripted link that answers each
 * write with the next queued reply. A request goes out through sendWithHandshake(), and
 * receiveWithHandshake() then has to be called on the same protocol object, because an STX taken
 * as acknowledgement during the send is the first byte of the answer. Outcomes are judged by the
 * returned block, the bytes written, the time taken and the lines sent through protocolLog.
 */
#include "ecrlib/bni/bnimessage.h"
#include "ecrlib/bni/bniprotocol.h"
#include "support/bnianswers.h"
#include "support/protocoltrace.h"
#include "support/scriptedtransport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

using EcrLib::Bni::BniProtocol;
using EcrLib::Bni::BniRequest;
using Tillora::Test::BniAnswerFixture;
using Tillora::Test::missingInOrder;
using Tillora::Test::ScriptedTransport;
using Tillora::Test::signalTexts;
using Reply = ScriptedTransport::Reply;

namespace {

const QByteArray Ack("\x06");
const QByteArray Nak("\x15");
const QByteArray Stx("\x02");
const QByteArray Card("4556737586899855");
// Long enough for the slowest scripted piece at 200 ms, and for telling an early return from a
// full wait despite timer jitter.
constexpr int ResponseMs = 1200;

// Three retries come on top of the first write, so a silent link sees four writes and gives up
// after about 400 ms.
void configure(BniProtocol &p)
{
    p.setAckTimeoutMs(100);
    p.setMaxRetries(3);
    p.setResponseTimeoutMs(ResponseMs);
}

// Uses the upper-case, space-separated form of the protocol's own dumps, so the result can be
// searched for in log lines.
QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// Works on a copy and changes just the check byte. XOR with a nonzero value is certain to give a
// different byte, while length, identifier and ETX stay valid, so the LRC test is what refuses the
// frame.
QByteArray corrupt(QByteArray frame)
{
    frame[frame.size() - 1] = char(frame[frame.size() - 1] ^ 0x5A);
    return frame;
}

} // namespace

class TestBniProtocol : public QObject
{
    Q_OBJECT
private slots:
    void parseFrame_data();
    void parseFrame();
    void sendHandshakes_data();
    void sendHandshakes();
    void receive_data();
    void receive();
    void bytesWaitingBeforeTheRequestAreReadOff();
};

// Each bad frame breaks one rule and names the log line it must cause. An empty line means that
// nothing may be logged, as for a good frame or one that does not begin with STX.
void TestBniProtocol::parseFrame_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("blockSize"); // -1: invalid
    QTest::addColumn<QString>("line");

    const QByteArray good = BniAnswerFixture().frame();
    QTest::newRow("306-byte answer") << good << 300 << QString();
    QTest::newRow("310-byte answer") << BniAnswerFixture().frame(304) << 304 << QString();
    // Six bytes are the envelope alone, with no block inside, which counts as too short.
    QTest::newRow("6 bytes") << good.left(6) << -1 << "BNI frame too short: 6 bytes";
    QTest::newRow("no STX, no line") << "\x15" + good.mid(1) << -1 << QString();
    // The literal is split because B, C and A are hex digits and would be read as part of the \x
    // escape. mid(4) drops the original STX and "BNI".
    QTest::newRow("identifier missing") << "\x02" "BCA" + good.mid(4) << -1 << "BNI identifier missing";
    // One byte more at the end moves ETX away from the last position but one, where it is looked
    // for.
    QTest::newRow("byte before the last not ETX") << good + "x" << -1 << "BNI ETX not found at expected position";
    // The good frame's last byte is the value computed over the contents, hence "expected"; the
    // altered byte is what was "got".
    QTest::newRow("LRC differs") << corrupt(good) << -1
                                 << QStringLiteral("BNI LRC mismatch: expected 0x%1, got 0x%2")
                                        .arg(quint8(good.back()), 2, 16, QLatin1Char('0'))
                                        .arg(quint8(corrupt(good).back()), 2, 16, QLatin1Char('0'));
}

void TestBniProtocol::parseFrame()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, blockSize);
    QFETCH(QString, line);
    BniProtocol protocol;
    QSignalSpy log(&protocol, &BniProtocol::protocolLog);
    // Starts as the opposite of the awaited result, so the test fails if parseFrame() leaves the
    // flag unset.
    bool ok = blockSize < 0;
    const QByteArray block = protocol.parseFrame(frame, &ok);
    QCOMPARE(ok, blockSize >= 0);
    QCOMPARE(int(block.size()), qMax(0, blockSize));
    if (ok)
        QCOMPARE(block, frame.mid(4, blockSize));
    QCOMPARE(signalTexts(log), line.isEmpty() ? QStringList() : QStringList{line});
}

// NAK and silence both lead to a repeat of the frame, while ACK and STX end the send at once. An
// unknown byte is logged and does not count as an acknowledgement; three silent retries after it
// make four writes.
void TestBniProtocol::sendHandshakes_data()
{
    QTest::addColumn<QList<QByteArray>>("replies"); // one per write; empty: silence
    QTest::addColumn<bool>("acknowledged");
    QTest::addColumn<int>("writes");
    QTest::addColumn<QStringList>("expectedTraces");

    QTest::newRow("ACK") << QList<QByteArray>{Ack} << true << 1 << QStringList{"BNI ACK received"};
    QTest::newRow("NAK then ACK") << QList<QByteArray>{Nak, Ack} << true << 2
                                  << QStringList{"BNI NAK received", "BNI Retry 1/3", "BNI ACK received"};
    QTest::newRow("STX: implicit acknowledgement")
        << QList<QByteArray>{Stx} << true << 1
        << QStringList{"BNI STX received (firmware skipped ACK — treating as implicit ACK)"};
    QTest::newRow("other byte, then silence")
        << QList<QByteArray>{"\x7f", {}, {}, {}} << false << 4
        << QStringList{"BNI unexpected handshake byte: 0x7f", "BNI ACK timeout", "BNI send failed after retries"};
}

void TestBniProtocol::sendHandshakes()
{
    QFETCH(QList<QByteArray>, replies);
    QFETCH(bool, acknowledged);
    QFETCH(int, writes);
    QFETCH(QStringList, expectedTraces);

    ScriptedTransport link;
    for (const QByteArray &reply : replies)
        link.queueReply(reply.isEmpty() ? Reply{} : Reply{{5, reply}});
    BniProtocol protocol;
    configure(protocol);
    QSignalSpy log(&protocol, &BniProtocol::protocolLog);
    const QByteArray block = BniRequest::sale(150000).serialize();
    QCOMPARE(protocol.sendWithHandshake(&link, block), acknowledged);
    // A retry must send the very same bytes, so the recorded writes are compared with one frame
    // repeated as often as writes are expected.
    const QByteArray frame = protocol.buildFrame(block);
    QCOMPARE(link.writes(), QList<QByteArray>(writes, frame));
    const QStringList lines = signalTexts(log);
    QCOMPARE(lines.first(), QStringLiteral("BNI TX [206 bytes]: %1").arg(hex(frame)));
    const QString missing = missingInOrder(lines, expectedTraces);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

// The rows fall into three groups: complete answers, which return early; frames that are short or
// missing, which use up the response time; and bad frames, which are answered with NAK and may be
// repeated.
void TestBniProtocol::receive_data()
{
    QTest::addColumn<QByteArray>("handshake"); // the terminal's reply to the request
    QTest::addColumn<Reply>("reply"); // then, timed from the request
    QTest::addColumn<QList<QByteArray>>("repeats"); // after each of the program's NAKs
    QTest::addColumn<int>("blockSize"); // -1: the receive fails
    QTest::addColumn<QByteArray>("written"); // handshake bytes the program wrote
    QTest::addColumn<bool>("waitsTheWholeTime");
    QTest::addColumn<QStringList>("expectedTraces");

    const QByteArray frame = BniAnswerFixture().frame();
    QTest::newRow("answer after ACK")
        << Ack << Reply{{20, frame}} << QList<QByteArray>{} << 300 << Ack << false << QStringList{"BNI ACK sent"};
    // Bytes ahead of STX are dropped and the pieces joined, so the logged length is 306 and not
    // 308.
    QTest::newRow("noise, then the answer in pieces")
        << Ack << Reply{{20, "zz" + frame.left(100)}, {200, frame.mid(100)}} << QList<QByteArray>{} << 300 << Ack
        << false << QStringList{"BNI RX [306 bytes]: ", "BNI ACK sent"};
    // The STX used up by the send has to be put back in front: 1 + 305 bytes make the full 306.
    QTest::newRow("STX for ACK: the rest without a second STX")
        << Stx << Reply{{30, frame.mid(1)}} << QList<QByteArray>{} << 300 << Ack << false
        << QStringList{"BNI RX [306 bytes]: ", "BNI ACK sent"};
    // The kept STX alone is treated as a broken frame once time runs out, so NAK is written. With
    // no bytes received at all, as in the row "nothing", no handshake byte is written.
    QTest::newRow("STX for ACK, then nothing")
        << Stx << Reply{} << QList<QByteArray>{} << -1 << Nak << true
        << QStringList{"BNI RX [1 bytes]: 02", "BNI frame too short: 1 bytes", "BNI NAK sent - invalid frame"};
    // 256 bytes are fewer than a normal answer, so the receiver goes on waiting for more. When the
    // time is up the frame proves valid and is acknowledged; whether the block is long enough is
    // left to BniResponse::parse().
    QTest::newRow("short block: the whole response time, then accepted")
        << Ack << Reply{{20, BniAnswerFixture().frame(250)}} << QList<QByteArray>{} << 250 << Ack << true
        << QStringList{"BNI RX [256 bytes]: ", "BNI ACK sent"};
    QTest::newRow("310-byte answer") << Ack << Reply{{20, BniAnswerFixture().frame(304)}} << QList<QByteArray>{}
                                     << 304 << Ack << false << QStringList{"BNI ACK sent"};
    // The bad frame costs a NAK, the repeat earns an ACK, and both bytes must appear in that
    // order.
    QTest::newRow("corrupt, then the repeat")
        << Ack << Reply{{20, corrupt(frame)}} << QList<QByteArray>{frame} << 300 << Nak + Ack << false
        << QStringList{"BNI NAK sent - invalid frame", "BNI waiting for the repeated answer (1/3)", "BNI ACK sent"};
    QTest::newRow("corrupt, no repeat") << Ack << Reply{{20, corrupt(frame)}} << QList<QByteArray>{} << -1 << Nak
                                        << true << QStringList{"BNI NAK sent - invalid frame", "BNI response timeout"};
    QTest::newRow("nothing") << Ack << Reply{} << QList<QByteArray>{} << -1 << QByteArray() << true
                             << QStringList{"BNI response timeout"};
    // STX plus 5000 bytes with no valid frame exceeds the receive limit. The data is given up and
    // answered with NAK, and the rest of the response time passes without a usable answer.
    QTest::newRow("more than 4 KiB") << Ack << Reply{{20, Stx + QByteArray(5000, 'x')}} << QList<QByteArray>{} << -1
                                     << Nak << true
                                     << QStringList{"BNI answer too long: 5001 bytes", "BNI NAK sent - invalid frame",
                                                    "BNI response timeout"};
}

void TestBniProtocol::receive()
{
    QFETCH(QByteArray, handshake);
    QFETCH(Reply, reply);
    QFETCH(QList<QByteArray>, repeats);
    QFETCH(int, blockSize);
    QFETCH(QByteArray, written);
    QFETCH(bool, waitsTheWholeTime);
    QFETCH(QStringList, expectedTraces);

    BniProtocol protocol;
    configure(protocol);
    ScriptedTransport link;
    // Handshake and answer belong to one reply, so both delays count from the request: ACK arrives
    // after 5 ms, the answer after 20 ms, not 25.
    link.queueReply(Reply{{5, handshake}} + reply);
    // A write uses up one queued reply, so a repeat is released by the NAK that asks for it.
    for (const QByteArray &repeat : repeats)
        link.queueReply({{20, repeat}});
    QVERIFY(protocol.sendWithHandshake(&link, BniRequest::sale(150000).serialize()));
    // Attached after the send, so the log holds nothing but lines from receiving.
    QSignalSpy log(&protocol, &BniProtocol::protocolLog);

    QElapsedTimer clock;
    clock.start();
    const QByteArray block = protocol.receiveWithHandshake(&link);
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(int(block.size()), qMax(0, blockSize));
    if (blockSize > 0)
        QCOMPARE(block, BniAnswerFixture().block(blockSize));
    // A full wait may fall 50 ms short because of timer tolerance, while an early return must be
    // at least 200 ms under the limit. The gap between the two bounds keeps the cases apart.
    QVERIFY2(waitsTheWholeTime ? elapsed >= ResponseMs - 50 : elapsed < ResponseMs - 200,
             qPrintable(QString::number(elapsed)));
    QVERIFY(elapsed < ResponseMs + 2500);
    QByteArray handshakes;
    // Skips the request itself; what remains are the single ACK and NAK bytes.
    for (const QByteArray &w : link.writes().mid(1))
        handshakes += w;
    QCOMPARE(handshakes, written);

    const QStringList lines = signalTexts(log);
    const QString missing = Tillora::Test::missingPrefixesInOrder(lines, expectedTraces);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    // A timeout line in a row that does not list it is a failure, which the ordered search above
    // would not notice.
    QVERIFY(!lines.contains(QStringLiteral("BNI response timeout")) || expectedTraces.contains("BNI response timeout"));
    // The card field is masked in every dump.
    const QString all = lines.join('\n');
    QVERIFY(!all.contains(hex(Card)));
    // The card field is 19 characters wide: six digits, six stars, four digits and three blanks.
    // Masking keeps the length, so the dump still lines up with the block.
    if (blockSize >= 300)
        QVERIFY(all.contains(hex("455673******9855   ")));
}

// An answer left over from before would be taken for the reply to this request, so the send
// empties the link first. Old and new frame are identical here, which is why the log line has to
// prove that the old one was dropped.
void TestBniProtocol::bytesWaitingBeforeTheRequestAreReadOff()
{
    BniProtocol protocol;
    configure(protocol);
    ScriptedTransport link;
    const QByteArray old = BniAnswerFixture().frame();
    link.preload(old);
    link.queueReply({{5, Ack}, {20, BniAnswerFixture().frame()}});
    QSignalSpy log(&protocol, &BniProtocol::protocolLog);
    QVERIFY(protocol.sendWithHandshake(&link, BniRequest::echoTest().serialize()));
    QCOMPARE(protocol.receiveWithHandshake(&link).size(), 300);
    const QStringList lines = signalTexts(log);
    QVERIFY(lines.at(1).startsWith(QStringLiteral("BNI Discarded 306 waiting bytes: 02 42 4E 49 01")));
    // The dump of discarded bytes holds a card number too and must be masked like the others.
    QVERIFY(!lines.join('\n').contains(hex(Card)));
}

QTEST_GUILESS_MAIN(TestBniProtocol)
#include "tst_bniprotocol.moc"
