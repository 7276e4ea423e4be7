/*
 * Runs BniTransaction from end to end against a simulated terminal over TCP. Operations are queued
 * and carried out one at a time, each ending in either a completed or a failed signal, while
 * executeSync() returns its result directly. The tests compare what the caller gets with what the
 * simulator recorded (frames, handshake bytes, charges) and with the audit entries and protocol
 * lines. Scripts set the simulator's behaviour and must be in place before the request they are
 * meant for.
 */
#include "ecrlib/bni/bnitransaction.h"
#include "ecrlib/ecrlogger.h"
#include "support/protocoltrace.h"
#include "support/transactionrig.h"

#include <QElapsedTimer>
#include <QtTest>

using EcrLib::EcrLogger;
using EcrLib::EcrTransactionResult;
using EcrLib::Bni::BniRequest;
using EcrLib::Bni::BniTransaction;
using TerminalSim::RequestScript;
using TerminalSim::Simulator;

namespace {

const QByteArray TestCard = "4556737586899855";

// The transaction class and the simulated bank are chosen separately and have to match, so this
// ties the two together in one place.
struct Rig : Tillora::Test::TransactionRig<BniTransaction>
{
    Rig() : TransactionRig(Simulator::Bank::Bni) {}
};

// Flattens the audit entries to TYPE|STATUS|AMOUNT|DESCRIPTION so that rows can be compared as
// plain strings. The free text goes in last, so a percent sign in it cannot be taken for a
// placeholder. Connecting and disconnecting leave no line here.
QStringList auditLines()
{
    QStringList lines;
    for (const EcrLogger::AuditEntry &e : Tillora::Test::auditedExchanges())
        lines << QStringLiteral("%1|%2|%3|%4")
                     .arg(e.type, e.approved ? "APPROVED" : "DECLINED")
                     .arg(e.amount)
                     .arg(e.description);
    return lines;
}

} // namespace

class TestBniTransaction : public QObject
{
    Q_OBJECT
private slots:
    void sales_data();
    void sales();
    void operationsSendTheirBlocks();
    void queuedRequestsRunInOrder();
    void synchronousExchange();
    void connectAndDisconnectAreLogged();
};

// One row per course a sale can take. An outcome of two characters is a response code and means
// the completed signal; anything longer is the text of the failed signal.
void TestBniTransaction::sales_data()
{
    QTest::addColumn<RequestScript>("script");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<QString>("outcome"); // response code when completed, else the failure text
    QTest::addColumn<int>("framesWritten");
    QTest::addColumn<QByteArray>("handshakesWritten");
    QTest::addColumn<QStringList>("audit"); // per line: TYPE|STATUS|AMOUNT|DESCRIPTION
    QTest::addColumn<int>("charges");
    QTest::addColumn<QStringList>("traces"); // prefixes, in order, among the protocol lines
    QTest::addColumn<bool>("waitsTheWholeTime");

    const QString approved = QStringLiteral("Sale|APPROVED|150000|Approved");
    const QString noAck = QStringLiteral("BNI: Failed to send - no ACK");
    const QString noAnswer = QStringLiteral("BNI: No response from EDC");
    const QString unreadable = QStringLiteral("BNI: Failed to parse response");

    QTest::newRow("approve") << RequestScript::approve() << qint64(150000) << "00" << 1 << QByteArray("\x06")
                             << QStringList{approved} << 1
                             << QStringList{"=== BNI Transaction Start ===", "BNI TX [206 bytes]: ", "BNI ACK received",
                                            "BNI RX [306 bytes]: ", "BNI ACK sent", "=== BNI Complete: 00 (Approved) ["}
                             << false;
    // A refusal by the bank is still a completed exchange: the answer is acknowledged, audited
    // with its amount and reported by the completed signal, but nothing is charged.
    QTest::newRow("decline P2") << RequestScript::decline("P2") << qint64(150000) << "P2" << 1 << QByteArray("\x06")
                                << QStringList{"Sale|DECLINED|150000|Insufficient Funds"} << 0
                                << QStringList{"=== BNI Complete: P2 (Insufficient Funds) ["} << false;
    RequestScript stx = RequestScript::approve(200);
    stx.stxForAck = true;
    QTest::newRow("STX for ACK completes without a second STX")
        << stx << qint64(150000) << "00" << 1 << QByteArray("\x06") << QStringList{approved} << 1
        << QStringList{"BNI STX received (firmware skipped ACK", "BNI RX [306 bytes]: ", "BNI ACK sent"} << false;
    // Copies the script above, STX included, and takes the answer away. With no readable answer
    // the audit entry has neither type nor amount, hence UNKNOWN and 0.
    RequestScript stxOnly = stx;
    stxOnly.answer = RequestScript::Answer::None;
    QTest::newRow("STX for ACK, then nothing")
        << stxOnly << qint64(150000) << noAnswer << 1 << QByteArray("\x15")
        << QStringList{"UNKNOWN|DECLINED|0|No response from EDC"} << 0
        << QStringList{"BNI RX [1 bytes]: 02", "BNI frame too short: 1 bytes", "BNI NAK sent - invalid frame"} << true;
    // The frame is valid and gets its ACK, but 250 bytes are too few for parse(). The simulator
    // has charged by then, so a failed signal does not prove that no money moved.
    RequestScript shortBlock;
    shortBlock.blockSize = 250;
    QTest::newRow("short block: the whole response time, then unreadable")
        << shortBlock << qint64(150000) << unreadable << 1 << QByteArray("\x06")
        << QStringList{"UNKNOWN|DECLINED|0|Failed to parse response"} << 1
        << QStringList{"BNI RX [256 bytes]: ", "BNI ACK sent"} << true;
    // One write and three retries make four frames. The response time never starts, because no
    // request was acknowledged.
    QTest::newRow("silence") << RequestScript::silent() << qint64(150000) << noAck << 4 << QByteArray()
                             << QStringList{"UNKNOWN|DECLINED|0|Failed to send - no ACK"} << 0
                             << QStringList{"BNI ACK timeout", "BNI Retry 3/3", "BNI send failed after retries"}
                             << false;
    // The NAK asks for the same answer again, not for a new sale, so there is one frame and one
    // charge.
    RequestScript corrupt;
    corrupt.corruptCheckByte = true;
    QTest::newRow("NAK, then the repeat") << corrupt << qint64(150000) << "00" << 1 << QByteArray("\x15\x06")
                                          << QStringList{approved} << 1
                                          << QStringList{"BNI LRC mismatch", "BNI NAK sent - invalid frame",
                                                         "BNI waiting for the repeated answer (1/3)", "BNI ACK sent"}
                                          << false;
    // An answer that does not fit the pending request is acknowledged, audited under its own
    // amount of 99000 and then passed over while waiting goes on. Two answers were accepted, hence
    // two ACK bytes, and the charge count covers just the new sale.
    RequestScript earlier;
    earlier.earlierAnswerAmount = 99000;
    QTest::newRow("an earlier sale's answer first")
        << earlier << qint64(150000) << "00" << 1 << QByteArray("\x06\x06")
        << QStringList{"Sale|APPROVED|99000|Answer of an earlier request: Approved", approved} << 1
        << QStringList{"BNI answer of an earlier request (Sale, Rp99000) ignored; waiting for this one"} << false;
    // The amount field has twelve digits, two of them decimals. 9999999999 times 100 just fits,
    // while 10000000000 would need thirteen. Refusal comes before anything is written, so there is
    // no frame, no audit entry and no charge.
    QTest::newRow("amount above 9,999,999,999")
        << RequestScript::approve() << qint64(10000000000LL) << "BNI: Amount out of range: 10000000000" << 0
        << QByteArray() << QStringList{} << 0 << QStringList{"BNI: Amount out of range: 10000000000"} << false;
    QTest::newRow("amount 0") << RequestScript::approve() << qint64(0) << "BNI: Amount out of range: 0" << 0
                              << QByteArray() << QStringList{} << 0 << QStringList{} << false;
    QTest::newRow("amount -1") << RequestScript::approve() << qint64(-1) << "BNI: Amount out of range: -1" << 0
                               << QByteArray() << QStringList{} << 0 << QStringList{} << false;
}

void TestBniTransaction::sales()
{
    QFETCH(RequestScript, script);
    QFETCH(qint64, amount);
    QFETCH(QString, outcome);
    QFETCH(int, framesWritten);
    QFETCH(QByteArray, handshakesWritten);
    QFETCH(QStringList, audit);
    QFETCH(int, charges);
    QFETCH(QStringList, traces);
    QFETCH(bool, waitsTheWholeTime);

    Rig rig;
    QVERIFY(rig.start(Simulator::Link::Tcp));
    rig.sim.queueScript(script);
    QElapsedTimer clock;
    clock.start();
    rig.transaction->sale(amount);
    // sale() just queues the request, so the test keeps the event loop running until a completed
    // or failed signal has been counted.
    QTRY_COMPARE_WITH_TIMEOUT(rig.outcomes(), 1, 20000);
    const qint64 elapsed = clock.elapsed();
    const bool completes = outcome.size() == 2;
    // Failures that are not meant to use up the response time get no time check, since retries and
    // refusals take their own time.
    if (waitsTheWholeTime)
        QVERIFY2(elapsed >= Rig::ResponseTimeoutMs, qPrintable(QString::number(elapsed)));
    else if (completes)
        QVERIFY2(elapsed < Rig::ResponseTimeoutMs, qPrintable(QString::number(elapsed)));

    QCOMPARE(rig.completed->size(), completes ? 1 : 0);
    if (completes) {
        const auto result = rig.completed->at(0).at(0).value<EcrTransactionResult>();
        QCOMPARE(result.responseCode, outcome);
        QCOMPARE(result.success, outcome == QLatin1String("00"));
        QCOMPARE(result.amount, amount);
        QCOMPARE(result.cardNumber, QString::fromLatin1(TestCard));
        QCOMPARE(result.issuerId, QStringLiteral("VISA"));
        // The raw fields hold the bare blocks, 200 bytes for the request and 300 for the answer,
        // without STX, identifier or check byte.
        QCOMPARE(result.rawRequest, BniRequest::sale(amount).serialize());
        QCOMPARE(result.rawResponse.size(), 300);
        QVERIFY(result.wireRequest.isEmpty() && result.wireResponse.isEmpty());
        QCOMPARE(result.ackFromEdc, quint8(0));
    } else {
        QCOMPARE(rig.failed->at(0).at(0).toString(), outcome);
    }

    QCOMPARE(rig.sim.framesReceived().size(), framesWritten);
    // Waits, because the signal can reach the test before the last handshake byte has reached the
    // simulator.
    QTRY_COMPARE(rig.sim.handshakesReceived(), handshakesWritten);
    QCOMPARE(rig.sim.chargeCount(), charges);
    QCOMPARE(auditLines(), audit);

    const QString missing = Tillora::Test::missingPrefixesInOrder(rig.protocolLines, traces);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    // The caller receives the full card number, so the logs are searched separately to make sure
    // it stays out of them.
    QVERIFY(!rig.logsHoldTheCard());
}

// Queues five operations without waiting in between and checks that they arrive in the order of
// the calls, with the same blocks as the BniRequest builders give.
void TestBniTransaction::operationsSendTheirBlocks()
{
    Rig rig;
    QVERIFY(rig.start(Simulator::Link::Tcp));
    rig.transaction->generateAndCheckQris(250000);
    rig.transaction->checkPaymentQris(QStringLiteral("QR12345678"));
    rig.transaction->echoTest();
    rig.transaction->settlement();
    rig.transaction->voidTransaction(QStringLiteral("123"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.completed->size(), 5, 15000);

    const QList<QByteArray> frames = rig.sim.framesReceived();
    QCOMPARE(frames.size(), 5);
    const QList<BniRequest> sent{BniRequest::generateAndCheckQris(250000), BniRequest::checkQris("QR12345678"),
                                 BniRequest::echoTest(), BniRequest::settlement(), BniRequest::voidTransaction("123")};
    // Skips STX and "BNI" in front, so the block starts at 4; positions in the frame below are
    // block offsets plus 4. The channel at 36 is found at 40, and the reference at 19 is found at
    // 23.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(frames[i].mid(4, 200), sent[i].serialize());
    QCOMPARE(frames[0].mid(4, 13), QByteArray("\x14" "000025000000"));
    QCOMPARE(frames[0][40], '\x06');
    QCOMPARE(frames[1].mid(23, 16), QByteArray("000000QR12345678"));
    // Of the five operations, the QRIS payment alone moves money; checking, echo, settlement and
    // void add no charge.
    QCOMPARE(rig.sim.chargeCount(), 1);
    QCOMPARE(rig.sim.chargedTotal(), qint64(250000));

    QStringList types;
    for (const EcrLogger::AuditEntry &e : rig.exchanges())
        types << e.type;
    QCOMPARE(types, QStringList({"Generate + Check QRIS", "Check Payment QRIS", "Echo Test", "Settlement", "Void"}));
}

// A refused request must neither block the queue nor disturb the exchanges around it. It reaches
// the caller through the failed signal, while the two sales complete in order.
void TestBniTransaction::queuedRequestsRunInOrder()
{
    Rig rig;
    QVERIFY(rig.start(Simulator::Link::Tcp));
    rig.sim.setDefaultScript(RequestScript::approve(100));
    rig.transaction->sale(150000);
    rig.transaction->generateAndCheckQris(0); // refused, yet reported in its place
    rig.transaction->sale(99000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.outcomes(), 3, 10000);
    QCOMPARE(rig.completed->size(), 2);
    QCOMPARE(rig.completed->at(0).at(0).value<EcrTransactionResult>().amount, qint64(150000));
    QCOMPARE(rig.completed->at(1).at(0).value<EcrTransactionResult>().amount, qint64(99000));
    QCOMPARE(rig.failed->at(0).at(0).toString(), QStringLiteral("BNI: Amount out of range: 0"));
    const QByteArray bytes = rig.sim.bytesReceived();
    // The refused request sent nothing, so the second frame is the 99000 sale. The byte just
    // before it has to be the ACK of the first answer, which shows that one exchange is finished
    // before the next begins.
    QCOMPARE(bytes.left(bytes.indexOf(rig.sim.framesReceived().at(1))).right(1), QByteArray("\x06"));
    QCOMPARE(rig.sim.chargeCount(), 2);
    QCOMPARE(rig.sim.chargedTotal(), qint64(249000));
}

// executeSync() works on the calling thread and therefore needs the transport to live there. Its
// results come back as return values, and the audit type is "Sync" whatever the request was.
void TestBniTransaction::synchronousExchange()
{
    Rig rig;
    QVERIFY(rig.start(Simulator::Link::Tcp, false));
    const EcrTransactionResult result = rig.transaction->executeSync(BniRequest::echoTest());
    QVERIFY(result.success);
    QCOMPARE(auditLines(), QStringList{"Sync|APPROVED|0|Approved"});

    rig.sim.queueScript(RequestScript::silent());
    const EcrTransactionResult failed = rig.transaction->executeSync(BniRequest::echoTest());
    QCOMPARE(failed.responseDescription, QStringLiteral("BNI: Send failed"));

    // Once the transport belongs to the worker thread, a synchronous call is refused before it
    // writes anything.
    rig.transport->moveToThread(rig.transaction->workerThread());
    const EcrTransactionResult refused = rig.transaction->executeSync(BniRequest::settlement());
    QVERIFY(!refused.success);
    // One frame for the first echo test and four for the unanswered one; the refused settlement
    // adds none.
    QCOMPARE(rig.sim.framesReceived().size(), 5);
    QCOMPARE(rig.outcomes(), 0);
}

// Opening and closing the link each leave one audit entry and no protocol line. The full history
// of the day is read here because auditLines() leaves such entries out.
void TestBniTransaction::connectAndDisconnectAreLogged()
{
    Rig rig;
    QVERIFY(rig.start(Simulator::Link::Tcp, false));
    QVERIFY(rig.transaction->isConnected());
    QVERIFY(rig.protocolLines.isEmpty());
    rig.transaction->disconnectFromTerminal();
    QVERIFY(!rig.transaction->isConnected());
    const QList<EcrLogger::AuditEntry> entries = EcrLogger::instance()->getAuditHistory(QDate::currentDate());
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].bank, QStringLiteral("BNI"));
    QCOMPARE(entries[1].type, QStringLiteral("DISCONNECT"));
}

QTEST_GUILESS_MAIN(TestBniTransaction)
#include "tst_bnitransaction.moc"
