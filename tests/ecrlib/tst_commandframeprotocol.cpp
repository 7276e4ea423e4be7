/*
 * Drives the framed exchange of request and answer against a scripted link that plays the
 * terminal. Each write by the protocol draws the next queued reply, so replies must be queued in
 * the order of the requests, retries and NAKs they answer. A send waits for its ACK and repeats
 * the frame if none comes; a receive finds the frame, checks it and returns ACK or NAK. The checks
 * compare the returned data, the bytes written and the trace lines, which name the bank and must
 * not show a full card number.
 */
#include "ecrlib/bri/briprotocol.h"
#include "ecrlib/bsi/bsiprotocol.h"
#include "support/protocoltrace.h"
#include "support/scriptedtransport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

using EcrLib::CommandFrameProtocol;
using EcrLib::Bri::BriProtocol;
using EcrLib::Bsi::BsiProtocol;
using Tillora::Test::missingInOrder;
using Tillora::Test::ScriptedTransport;
using Tillora::Test::signalTexts;
using Reply = ScriptedTransport::Reply;

namespace {

const QByteArray Ack("\x06");
const QByteArray Nak("\x15");
const QByteArray Stx("\x02");
// Has to stay above CardAnswer, which is built from it at program start: objects at namespace
// scope are initialised in the order of their definitions.
const QByteArray Card("4556737586899855");
// A card answer: code, then '|' fields with the card number in field 3.
const QByteArray CardAnswer = "00|BSI00001|000885000123456|" + Card + "|VISA|000001";

// Short waits so a silent terminal costs little test time.
void configure(CommandFrameProtocol &p, int responseMs = 1200)
{
    // The retries come on top of the first try, so a frame is written up to four times and a
    // silent terminal costs a send about 400 ms.
    p.setAckTimeoutMs(100);
    p.setMaxRetries(3);
    p.setResponseTimeoutMs(responseMs);
}

// Gives the form the trace lines use, so that its result can be searched in them.
QByteArray hex(const QByteArray &bytes)
{
    return bytes.toHex(' ').toUpper();
}

} // namespace

class TestCommandFrameProtocol : public QObject
{
    Q_OBJECT
private slots:
    void buildFrame_data();
    void buildFrame();
    void parseFrame_data();
    void parseFrame();
    void bankTagInEveryLine();
    void sendHandshakes_data();
    void sendHandshakes();
    void sendWithoutTries();
    void bytesWaitingBeforeTheRequestAreReadOff();
    void receive_data();
    void receive();
    void answerCutAtItsCheckByte();
    void implicitAcknowledgement();
};

// A frame is STX, 0x01, type, sub-type, data, ETX and a check byte, so the smallest has six bytes.
// For the echo the check byte is 01 ^ 3B ^ 30 ^ 03 = 09; STX is left out.
void TestCommandFrameProtocol::buildFrame_data()
{
    QTest::addColumn<char>("type");
    QTest::addColumn<char>("subType");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("echo, no data") << ';' << '0' << QByteArray() << QByteArray::fromHex("02013B300309");
    QTest::newRow("settlement, no data") << '3' << '0' << QByteArray() << QByteArray::fromHex("020133300301");
    QTest::newRow("sale with 12 digits") << '1' << '0' << QByteArray("000000150000")
                                         << QByteArray::fromHex("02013130") + "000000150000"
                                                + QByteArray::fromHex("0307");
}

void TestCommandFrameProtocol::buildFrame()
{
    QFETCH(char, type);
    QFETCH(char, subType);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, frame);
    BsiProtocol protocol;
    QCOMPARE(hex(protocol.buildFrame(type, subType, data)), hex(frame));
    // mid(1, size - 2) drops STX and the check byte itself, which leaves the range the XOR runs
    // over.
    QCOMPARE(CommandFrameProtocol::calculateCrc(frame.mid(1, frame.size() - 2)), quint8(frame.back()));
    QCOMPARE(CommandFrameProtocol::calculateCrc({}), quint8(0));
}

// Valid rows must have type '3' and sub-type '0', which the test assumes. Length is judged before
// the ETX, and the ETX before the check byte. These failures each have a trace line; a missing STX
// has none.
void TestCommandFrameProtocol::parseFrame_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("line"); // the trace line; empty: none

    const QByteArray settlement = BsiProtocol().buildFrame('3', '0', "00");
    QTest::newRow("settlement answer") << settlement << true << QByteArray("00") << QString();
    QTest::newRow("5 bytes is too short") << settlement.left(5) << false << QByteArray()
                                          << "BSI frame too short: 5 bytes";
    QTest::newRow("no STX, no line") << "\x15" + settlement.mid(1) << false << QByteArray() << QString();
    // The check byte is the one right after the ETX, not the last one in the buffer.
    QTest::newRow("bytes after the check byte ignored")
        << settlement + "XYZ" << true << QByteArray("00") << QString();
    // XOR of 01 '3' '0' "01" ETX is 0: the missing check byte counts as 0x00.
    QTest::newRow("missing check byte counts as 0x00")
        << QByteArray::fromHex("0201333030310" "3") << true << QByteArray("01") << QString();
    QTest::newRow("missing check byte that is not 0x00")
        << QByteArray::fromHex("020133303030" "03") << false << QByteArray()
        << "BSI CRC mismatch: expected 0x01, got 0x00";
    // The first four bytes are the head, so an ETX at offset 3 stands in the place of the sub-type
    // and does not end a frame. With five bytes the length check speaks first; the sixth byte of
    // the next row gets past it.
    QTest::newRow("ETX at offset 3 only") << QByteArray::fromHex("0201330341") << false << QByteArray()
                                           << "BSI frame too short: 5 bytes";
    QTest::newRow("last ETX at offset 3") << QByteArray::fromHex("020133034142") << false << QByteArray()
                                           << "BSI ETX not found";
    QTest::newRow("no ETX at all") << QByteArray::fromHex("02013330414243") << false << QByteArray()
                                    << "BSI ETX not found";
    QByteArray wrong = settlement;
    wrong[wrong.size() - 1] = char(0x5B);
    QTest::newRow("check byte differs") << wrong << false << QByteArray()
                                        << QStringLiteral("BSI CRC mismatch: expected 0x%1, got 0x5b")
                                               .arg(quint8(settlement.back()), 2, 16, QLatin1Char('0'));
}

void TestCommandFrameProtocol::parseFrame()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, valid);
    QFETCH(QByteArray, data);
    QFETCH(QString, line);

    BsiProtocol protocol;
    QSignalSpy log(&protocol, &BsiProtocol::protocolLog);
    // Starts as the opposite of the expected outcome, so a parser that does not write ok fails the
    // test. The markers x and y likewise show that type and sub-type stay untouched when a frame
    // is refused.
    bool ok = !valid;
    char type = 'x';
    char subType = 'y';
    QCOMPARE(protocol.parseFrame(frame, &type, &subType, &ok), data);
    QCOMPARE(ok, valid);
    QCOMPARE(type, valid ? '3' : 'x');
    QCOMPARE(subType, valid ? '0' : 'y');
    QCOMPARE(signalTexts(log), line.isEmpty() ? QStringList() : QStringList{line});
    // Every out argument may be absent.
    QCOMPARE(protocol.parseFrame(frame), data);
}

// One NAK, then ACK and answer: this takes the exchange through a retry, so the tag is checked on
// lines from both sending and receiving.
void TestCommandFrameProtocol::bankTagInEveryLine()
{
    BriProtocol bri;
    configure(bri);
    QSignalSpy log(&bri, &BriProtocol::protocolLog);
    ScriptedTransport link;
    link.queueReply({{5, Nak}});
    link.queueReply({{5, Ack}, {10, bri.buildFrame(';', '0', "00")}});
    QVERIFY(bri.sendWithHandshake(&link, ';', '0', {}));
    QCOMPARE(bri.receiveWithHandshake(&link), QByteArray("00"));
    const QStringList lines = signalTexts(log);
    QCOMPARE(lines.first(), QStringLiteral("BRI TX [6 bytes]: 02 01 3B 30 03 09"));
    QVERIFY2(missingInOrder(lines, {"BRI NAK received", "BRI Retry 1/3", "BRI ACK received", "BRI ACK sent"})
                 .isEmpty(),
             qPrintable(lines.join(" | ")));
    for (const QString &line : lines)
        QVERIFY2(line.startsWith(QLatin1String("BRI ")), qPrintable(line));
}

// One reply is used up per write, so the number of replies and the writes column go together. An
// ACK ends the tries; NAK, silence and other bytes lead to the next one until the retries run out.
void TestCommandFrameProtocol::sendHandshakes_data()
{
    QTest::addColumn<QList<QByteArray>>("replies"); // one per write; empty: silence
    QTest::addColumn<bool>("acknowledged");
    QTest::addColumn<int>("writes");
    QTest::addColumn<QStringList>("expectedTraces"); // in order, among the others

    QTest::newRow("ACK at once") << QList<QByteArray>{Ack} << true << 1 << QStringList{"BSI ACK received"};
    QTest::newRow("NAK three times then ACK")
        << QList<QByteArray>{Nak, Nak, Nak, Ack} << true << 4
        << QStringList{"BSI NAK received", "BSI Retry 1/3", "BSI Retry 2/3", "BSI Retry 3/3", "BSI ACK received"};
    QTest::newRow("silence: four tries")
        << QList<QByteArray>{{}, {}, {}, {}} << false << 4
        << QStringList{"BSI ACK timeout", "BSI Retry 3/3", "BSI ACK timeout", "BSI send failed after retries"};
    // This protocol does not take an STX for the ACK; the variant that does has its own test at
    // the end.
    QTest::newRow("STX is no acknowledgement: written again")
        << QList<QByteArray>{Stx, Ack} << true << 2 << QStringList{"BSI Retry 1/3", "BSI ACK received"};
    QTest::newRow("other bytes four times") << QList<QByteArray>{"A", "B", "C", "D"} << false << 4
                                            << QStringList{"BSI send failed after retries"};
}

void TestCommandFrameProtocol::sendHandshakes()
{
    QFETCH(QList<QByteArray>, replies);
    QFETCH(bool, acknowledged);
    QFETCH(int, writes);
    QFETCH(QStringList, expectedTraces);

    ScriptedTransport link;
    // Silence is queued as an empty reply, which holds its place and keeps later replies in step
    // with the writes.
    for (const QByteArray &reply : replies)
        link.queueReply(reply.isEmpty() ? Reply{} : Reply{{5, reply}});
    BsiProtocol protocol;
    configure(protocol);
    QSignalSpy log(&protocol, &BsiProtocol::protocolLog);

    QCOMPARE(protocol.sendWithHandshake(&link, '1', '0', "000000150000"), acknowledged);
    const QByteArray frame = protocol.buildFrame('1', '0', "000000150000");
    // A retry repeats the same bytes, so the expected list is the one frame, as many times as
    // writes are due.
    QCOMPARE(link.writes(), QList<QByteArray>(writes, frame));
    QVERIFY(!protocol.implicitAck());
    const QStringList lines = signalTexts(log);
    QCOMPARE(lines.first(), QStringLiteral("BSI TX [18 bytes]: %1").arg(QString::fromLatin1(hex(frame))));
    const QString missing = missingInOrder(lines, expectedTraces);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    // A handshake byte other than ACK, NAK or nothing leaves no line of its own.
    QVERIFY(!lines.join('\n').contains(QLatin1String("unexpected")));
}

void TestCommandFrameProtocol::sendWithoutTries()
{
    ScriptedTransport link;
    link.queueReply({{5, Ack}});
    BsiProtocol protocol;
    configure(protocol);
    // A limit of 0 would still allow the first try; -1 leaves none at all. Nothing is written, the
    // queued ACK stays unused, and the send fails.
    protocol.setMaxRetries(-1);
    QSignalSpy log(&protocol, &BsiProtocol::protocolLog);
    QVERIFY(!protocol.sendWithHandshake(&link, ';', '0', {}));
    QVERIFY(link.writes().isEmpty());
    QCOMPARE(signalTexts(log).last(), QStringLiteral("BSI send failed after retries"));

    // Writes that fail: each try goes on without a line of its own.
    protocol.setMaxRetries(0);
    link.setWritesFail(true);
    log.clear();
    QVERIFY(!protocol.sendWithHandshake(&link, ';', '0', {}));
    // Two lines cover the whole send; a line for the failed write would be a third.
    QCOMPARE(signalTexts(log).size(), 2);
}

// Bytes that wait before a request belong to an older exchange. Left there, the stray ACK could
// pass for the one to this request, and the old sale for the answer to the echo.
void TestCommandFrameProtocol::bytesWaitingBeforeTheRequestAreReadOff()
{
    BsiProtocol protocol;
    configure(protocol);
    ScriptedTransport link;
    // A late answer of an earlier sale and a stray ACK, before this request.
    const QByteArray old = protocol.buildFrame('1', '0', CardAnswer);
    link.preload(old + Ack);
    link.queueReply({{5, Ack}, {10, protocol.buildFrame(';', '0', "00")}});
    QSignalSpy log(&protocol, &BsiProtocol::protocolLog);
    QVERIFY(protocol.sendWithHandshake(&link, ';', '0', {}));
    QCOMPARE(protocol.receiveWithHandshake(&link), QByteArray("00"));
    const QString all = signalTexts(log).join('\n');
    // The count is the old frame plus the one stray ACK. Discarded bytes are traced as well, so
    // they need the same masking as an answer.
    QVERIFY(signalTexts(log).first().startsWith(QStringLiteral("BSI Discarded %1 waiting bytes: 02 01 31 30")
                                                    .arg(old.size() + 1)));
    QVERIFY(!all.contains(QString::fromLatin1(hex(Card))));
    QVERIFY(all.contains(QString::fromLatin1(hex("455673******9855"))));
}

// A NAK is a write and draws the next entry of repeats, so a row needs one repeat for each NAK
// that is to be answered. An answer that arrives whole but fails its check draws a NAK; one that
// stays incomplete draws none.
void TestCommandFrameProtocol::receive_data()
{
    QTest::addColumn<Reply>("reply"); // after the ACK, timed from the request
    QTest::addColumn<QList<QByteArray>>("repeats"); // sent after each of the program's NAKs
    QTest::addColumn<QByteArray>("data"); // empty: the receive fails
    QTest::addColumn<QList<QByteArray>>("handshakes"); // written by the program
    QTest::addColumn<QStringList>("expectedTraces");

    const BsiProtocol p;
    const QByteArray frame = p.buildFrame('1', '0', CardAnswer);
    QByteArray corrupt = frame;
    corrupt[corrupt.size() - 1] = char(corrupt.back() ^ 0x5A);
    const QString mismatch = QStringLiteral("BSI CRC mismatch: expected 0x%1, got 0x%2")
                                 .arg(quint8(frame.back()), 2, 16, QLatin1Char('0'))
                                 .arg(quint8(corrupt.back()), 2, 16, QLatin1Char('0'));
    // A 0x03 inside the data: the frame is cut after the byte that follows it.
    QByteArray inner = frame;
    // Index 10 lies inside the data. The 0x03 there passes for the ETX and the '0' at index 11 for
    // the check byte. The XOR up to that point is 0x27, not 0x30, so the piece of 12 bytes is
    // refused.
    inner[10] = 0x03;

    QTest::newRow("valid answer") << Reply{{10, frame}} << QList<QByteArray>{} << CardAnswer
                                  << QList<QByteArray>{Ack} << QStringList{"BSI ACK sent"};
    // The receiver skips to the STX, even past a 0x15, and stops after the check byte, so neither
    // the noise nor the tail reaches the data.
    QTest::newRow("noise before STX, bytes after the check byte")
        << Reply{{10, "\x15\xff noise" + frame + "tail"}} << QList<QByteArray>{} << CardAnswer
        << QList<QByteArray>{Ack} << QStringList{"BSI ACK sent"};
    // Pauses inside a frame do not end it: the pieces are collected, and the trace shows one line
    // with the full size.
    QTest::newRow("in pieces") << Reply{{10, frame.left(3)}, {200, frame.mid(3, 20)}, {200, frame.mid(23)}}
                               << QList<QByteArray>{} << CardAnswer << QList<QByteArray>{Ack}
                               << QStringList{QStringLiteral("BSI RX [%1 bytes]: ").arg(frame.size()), "BSI ACK sent"};
    QTest::newRow("corrupt, then the repeat")
        << Reply{{10, corrupt}} << QList<QByteArray>{frame} << CardAnswer << QList<QByteArray>{Nak, Ack}
        << QStringList{mismatch, "BSI NAK sent", "BSI waiting for the repeated answer (1/3)", "BSI ACK sent"};
    QTest::newRow("corrupt, no repeat") << Reply{{10, corrupt}} << QList<QByteArray>{} << QByteArray()
                                        << QList<QByteArray>{Nak}
                                        << QStringList{mismatch, "BSI NAK sent", "BSI response timeout"};
    // The first answer and its three repeats each draw a NAK, hence four. After the last one the
    // receive gives up without waiting again.
    QTest::newRow("corrupt four times: three repeats waited for")
        << Reply{{10, corrupt}} << QList<QByteArray>{corrupt, corrupt, corrupt} << QByteArray()
        << QList<QByteArray>{Nak, Nak, Nak, Nak}
        << QStringList{"BSI waiting for the repeated answer (3/3)", "BSI NAK sent"};
    QTest::newRow("ETX inside the data cuts the frame and draws a NAK")
        << Reply{{10, inner}} << QList<QByteArray>{frame} << CardAnswer << QList<QByteArray>{Nak, Ack}
        << QStringList{QStringLiteral("BSI RX [12 bytes]: %1").arg(QString::fromLatin1(hex(inner.left(12)))),
                       "BSI NAK sent", "BSI ACK sent"};
    // The ETX came but nothing followed it. Without a check byte the frame counts as incomplete,
    // not as wrong, and gets no handshake.
    QTest::newRow("check byte never comes: no NAK")
        << Reply{{10, frame.left(frame.size() - 1)}} << QList<QByteArray>{} << QByteArray()
        << QList<QByteArray>{}
        << QStringList{QStringLiteral("BSI RX [%1 bytes]: ").arg(frame.size() - 1), "BSI incomplete response"};
    QTest::newRow("nothing") << Reply{} << QList<QByteArray>{} << QByteArray() << QList<QByteArray>{}
                             << QStringList{"BSI response timeout"};
    // These 5001 bytes hold no ETX. The size limit keeps a terminal that does not stop from
    // filling the buffer without end.
    QTest::newRow("endless answer past 4 KiB is incomplete")
        << Reply{{10, Stx + QByteArray(5000, 'x')}} << QList<QByteArray>{} << QByteArray()
        << QList<QByteArray>{} << QStringList{"BSI incomplete response"};
}

void TestCommandFrameProtocol::receive()
{
    QFETCH(Reply, reply);
    QFETCH(QList<QByteArray>, repeats);
    QFETCH(QByteArray, data);
    QFETCH(QList<QByteArray>, handshakes);
    QFETCH(QStringList, expectedTraces);

    BsiProtocol protocol;
    configure(protocol);
    ScriptedTransport link;
    // The ACK goes in front of the reply because both answer the single request write. The repeats
    // are queued behind it for the NAKs.
    link.queueReply(Reply{{1, Ack}} + reply);
    for (const QByteArray &repeat : repeats)
        link.queueReply({{20, repeat}});
    QVERIFY(protocol.sendWithHandshake(&link, '1', '0', "000000150000"));
    // Created after the send, so that it holds the lines of the receive alone.
    QSignalSpy log(&protocol, &BsiProtocol::protocolLog);

    QElapsedTimer clock;
    clock.start();
    char type = 'x';
    char subType = 'y';
    QCOMPARE(protocol.receiveWithHandshake(&link, &type, &subType), data);
    QCOMPARE(type, data.isEmpty() ? 'x' : '1');
    QCOMPARE(subType, data.isEmpty() ? 'y' : '0');
    // A receive, repeats included, has to end within the response timeout of 1200 ms plus a
    // margin.
    QVERIFY(clock.elapsed() < 1200 + 1500);
    QCOMPARE(link.writes().mid(1), handshakes);

    const QStringList lines = signalTexts(log);
    const QString missing = Tillora::Test::missingPrefixesInOrder(lines, expectedTraces);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    const QString all = lines.join('\n');
    // The returned data is complete while the trace is masked. The mask itself is looked for only
    // after an accepted answer, since some failing rows carry no card number.
    QVERIFY(!all.contains(QString::fromLatin1(hex(Card))));
    if (!data.isEmpty())
        QVERIFY(all.contains(QString::fromLatin1(hex("|455673******9855|"))));
}

void TestCommandFrameProtocol::answerCutAtItsCheckByte()
{
    // An earlier answer and this one in one burst: the first comes back, the
    // second stays for the next receive of the exchange.
    BsiProtocol protocol;
    configure(protocol);
    ScriptedTransport link;
    // This answer has type '1' although the request below is of type '3'. The receive does not
    // compare the two, so a caller has to look at the type it gets.
    const QByteArray first = protocol.buildFrame('1', '0', "00|a|b|c");
    const QByteArray second = protocol.buildFrame('3', '0', "00");
    link.queueReply({{1, Ack}, {10, first + second}});
    QVERIFY(protocol.sendWithHandshake(&link, '3', '0', {}));
    QSignalSpy log(&protocol, &BsiProtocol::protocolLog);
    QCOMPARE(protocol.receiveWithHandshake(&link), QByteArray("00|a|b|c"));
    QVERIFY(signalTexts(log).contains(
        QStringLiteral("BSI RX [%1 bytes]: %2").arg(first.size()).arg(QString::fromLatin1(hex(first)))));
    char type = 0;
    // Finds the second frame without a new request. Either out pointer may be null on its own, and
    // each frame gets its own ACK.
    QCOMPARE(protocol.receiveWithHandshake(&link, &type, nullptr), QByteArray("00"));
    QCOMPARE(type, '3');
    QCOMPARE(link.writes().mid(1), (QList<QByteArray>{Ack, Ack}));
}

void TestCommandFrameProtocol::implicitAcknowledgement()
{
    // The variant that takes an STX for the ACK keeps it as the answer's start.
    CommandFrameProtocol protocol(QStringLiteral("MANDIRI"), CommandFrameProtocol::StxAsAck::Implicit);
    configure(protocol, 600);
    const QByteArray frame = protocol.buildFrame('1', '0', CardAnswer);
    ScriptedTransport link;
    // The STX arrives alone, in the place of the ACK. The handshake has already read it by the
    // time the receive starts, so it must be kept for the receive, or the frame would have no
    // start.
    link.queueReply({{5, frame.left(1)}, {30, frame.mid(1)}});
    QSignalSpy log(&protocol, &CommandFrameProtocol::protocolLog);
    QVERIFY(protocol.sendWithHandshake(&link, '1', '0', "000000150000"));
    QVERIFY(protocol.implicitAck());
    QCOMPARE(protocol.receiveWithHandshake(&link), CardAnswer);
    QVERIFY(signalTexts(log).contains(
        QStringLiteral("MANDIRI STX received (firmware skipped ACK — treating as implicit ACK)")));
    QVERIFY(!signalTexts(log).contains(QStringLiteral("MANDIRI response timeout")));

    // An STX and then nothing: incomplete, no NAK. Other bytes are traced.
    link.queueReply({{5, "A"}});
    link.queueReply({{5, Stx}});
    log.clear();
    QVERIFY(protocol.sendWithHandshake(&link, '1', '0', "000000150000"));
    QVERIFY(protocol.receiveWithHandshake(&link).isEmpty());
    const QString missing = missingInOrder(signalTexts(log), {"MANDIRI unexpected handshake byte: 0x41",
                                                              "MANDIRI RX [1 bytes]: 02",
                                                              "MANDIRI incomplete response"});
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    const QByteArray request = protocol.buildFrame('1', '0', "000000150000");
    // mid(2) skips the request and the ACK of the first exchange. What remains is the request
    // written twice, the second time because the A was no acknowledgement.
    QCOMPARE(link.writes().mid(2), (QList<QByteArray>{request, request})); // no NAK

    // The next send clears the flag.
    link.queueReply({{5, Ack}});
    QVERIFY(protocol.sendWithHandshake(&link, ';', '0', {}));
    QVERIFY(!protocol.implicitAck());
}

QTEST_GUILESS_MAIN(TestCommandFrameProtocol)
#include "tst_commandframeprotocol.moc"
