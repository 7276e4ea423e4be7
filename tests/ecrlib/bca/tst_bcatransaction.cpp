/*
 * Runs whole transactions against a simulated terminal and checks what the program reports and
 * leaves behind. A test starts the rig, scripts the simulator, calls a transaction method and
 * waits for a completed or failed signal, since these exchanges run on a worker thread. It then
 * compares the outcome with the simulator's record of frames, handshake bytes and charges, and
 * with the audit and protocol logs. A script must be queued before the request it is meant for.
 * Two tests leave the transport on the test thread, for synchronous calls and connection logging.
 */
#include "ecrlib/bca/bcatransaction.h"
#include "ecrlib/ecrlogger.h"
#include "support/protocoltrace.h"
#include "support/transactionrig.h"
#include "terminal-sim/simulator.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using EcrLib::EcrConfig;
using EcrLib::EcrLogger;
using EcrLib::EcrTransactionResult;
using EcrLib::IEcrTransport;
using EcrLib::Bca::BcaTransaction;
using TerminalSim::RequestScript;
using TerminalSim::Simulator;

namespace {

const QByteArray TestCard = "4556737586899855";
constexpr int ResponseTimeoutMs = 2500;

// Derives only to fix the simulator to the bank whose transaction class is under test; the shared
// set-up comes from the base.
struct Rig : Tillora::Test::TransactionRig<BcaTransaction>
{
    Rig() : TransactionRig(Simulator::Bank::Bca) {}
};

} // namespace

class TestBcaTransaction : public QObject
{
    Q_OBJECT
private slots:
    void exchanges_data();
    void exchanges();
    void echoAndResultBytes();
    void queuedSalesRunInOrder();
    void lateAnswerIsReadOffBeforeTheNextRequest();
    void destructionWaitsForTheExchange();
    void synchronousOnlyBeforeTheHandOver();
    void connectAndDisconnectAreLogged();
};

// A failed outcome does not mean that no money moved: in several rows the terminal charges
// although its answer is lost or unusable. That is why outcome and charges are separate columns.
void TestBcaTransaction::exchanges_data()
{
    QTest::addColumn<Simulator::Link>("link");
    QTest::addColumn<RequestScript>("script");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<QString>("outcome"); // response code when completed, else the failure text
    QTest::addColumn<int>("framesWritten");
    QTest::addColumn<QByteArray>("handshakesWritten");
    QTest::addColumn<QStringList>("audit"); // per line: TYPE|STATUS|AMOUNT|DESCRIPTION
    QTest::addColumn<int>("charges");
    QTest::addColumn<QStringList>("traces"); // among the protocol lines

    const auto tcp = Simulator::Link::Tcp;
    const QString sale = QStringLiteral("Sale (Debit/Credit)");
    const QString approved150 = sale + "|APPROVED|150000|Approved";
    // The two failure texts tell how far an exchange got: noAck when no try was acknowledged,
    // noAnswer when the request was taken but no valid answer followed. Both are audited as
    // UNKNOWN with amount 0, even if the sale was for 150000.
    const QString noAck = QStringLiteral("Failed to send request - no ACK from EDC");
    const QString noAnswer = QStringLiteral("No response from EDC");

    QTest::newRow("approve") << tcp << RequestScript::approve() << qint64(150000) << "00" << 1 << QByteArray("\x06")
                             << QStringList{approved150} << 1 << QStringList{"ACK received", "ACK sent - response valid"};
    QTest::newRow("approve on a pseudo-terminal")
        << Simulator::Link::Pty << RequestScript::approve(50) << qint64(150000) << "00" << 1 << QByteArray("\x06")
        << QStringList{approved150} << 1 << QStringList{"ACK received"};
    QTest::newRow("decline 51") << tcp << RequestScript::decline(QStringLiteral("51")) << qint64(150000) << "51" << 1
                                << QByteArray("\x06") << QStringList{sale + "|DECLINED|150000|Insufficient Funds"} << 0
                                << QStringList{};
    QTest::newRow("NAK three times then ACK")
        << tcp << RequestScript::nak(3) << qint64(150000) << "00" << 4 << QByteArray("\x06") << QStringList{approved150}
        << 1 << QStringList{"Retry 1/3", "Retry 2/3", "Retry 3/3", "ACK received"};
    // One write and three retries at 1000 ms each take about 4 s, within the 15 s that exchanges()
    // allows.
    QTest::newRow("silence") << tcp << RequestScript::silent() << qint64(150000) << noAck << 4 << QByteArray()
                             << QStringList{"UNKNOWN|DECLINED|0|" + noAck} << 0
                             << QStringList{"ACK/NAK timeout (1000ms)", "Send failed after 3 retries"};

    QTest::newRow("STX in place of ACK") << tcp << RequestScript::replaceAck('\x02') << qint64(150000) << noAck << 4
                                         << QByteArray() << QStringList{"UNKNOWN|DECLINED|0|" + noAck} << 0
                                         << QStringList{"Unexpected byte: 0x02", "Retry 3/3", "Send failed after 3 retries"};

    RequestScript nothing;
    nothing.answer = RequestScript::Answer::None;
    QTest::newRow("ACK then nothing") << tcp << nothing << qint64(150000) << noAnswer << 1 << QByteArray()
                                      << QStringList{"UNKNOWN|DECLINED|0|" + noAnswer} << 0
                                      << QStringList{"Response timeout - no STX received"};
    // The terminal charges here, yet the program can only report that no answer came: the failure
    // text is that of the row above, but the charge count is 1.
    RequestScript lost;
    lost.answer = RequestScript::Answer::ChargeAndLose;
    QTest::newRow("charged, answer lost") << tcp << lost << qint64(150000) << noAnswer << 1 << QByteArray()
                                          << QStringList{"UNKNOWN|DECLINED|0|" + noAnswer} << 1 << QStringList{};

    // The 205-byte answer leaves as 70, 70 and 65 bytes with two gaps of 500 ms. A pause must not
    // end the reception while the declared length is still unmet.
    RequestScript pieces;
    pieces.chunkSize = 70;
    pieces.chunkGapMs = 500;
    QTest::newRow("answer in pieces 500 ms apart") << tcp << pieces << qint64(150000) << "00" << 1 << QByteArray("\x06")
                                                   << QStringList{approved150} << 1
                                                   << QStringList{"RX Frame [205 bytes]: " + QString()};

    // After the request has been acknowledged, the 0x15 in the noise must not cause a resend,
    // hence one frame written. The two bytes behind the frame must not disturb the result either.
    RequestScript noisy;
    noisy.garbageBefore = QByteArray("\xff\x15zz", 4);
    noisy.bytesAfter = "\x03\x03";
    QTest::newRow("noise before and bytes after the frame")
        << tcp << noisy << qint64(150000) << "00" << 1 << QByteArray("\x06") << QStringList{approved150} << 1
        << QStringList{};

    // The program refuses the damaged frame with 0x15 and accepts the repeat with 0x06. The sale
    // itself is not sent again, so there is one request frame and one charge.
    RequestScript repeated;
    repeated.corruptCheckByte = true;
    QTest::newRow("corrupt then repeated") << tcp << repeated << qint64(150000) << "00" << 1 << QByteArray("\x15\x06")
                                           << QStringList{approved150} << 1
                                           << QStringList{"NAK sent - invalid frame", "ACK sent - response valid"};
    // Being a copy, this script keeps the corrupt check byte and only switches the repeat off.
    RequestScript notRepeated = repeated;
    notRepeated.repeatAfterNak = false;
    QTest::newRow("corrupt, no repeat") << tcp << notRepeated << qint64(150000) << noAnswer << 1 << QByteArray("\x15")
                                        << QStringList{"UNKNOWN|DECLINED|0|" + noAnswer} << 1
                                        << QStringList{"NAK sent - invalid frame"};
    RequestScript truncated;
    truncated.truncateTo = 120;
    truncated.repeatAfterNak = false;
    QTest::newRow("truncated answer") << tcp << truncated << qint64(150000) << noAnswer << 1 << QByteArray("\x15")
                                      << QStringList{"UNKNOWN|DECLINED|0|" + noAnswer} << 1
                                      << QStringList{"Incomplete response: have 120, need 205"};

    // The terminal first sends an answer for 150000, then the one for the requested 99000. Both
    // are acknowledged and both are audited, but a single result is reported, for 99000, and a
    // single charge is made.
    RequestScript earlier;
    earlier.earlierAnswerAmount = 150000;
    QTest::newRow("an earlier sale's answer first")
        << tcp << earlier << qint64(99000) << "00" << 1 << QByteArray("\x06\x06")
        << QStringList{sale + "|APPROVED|150000|Answer of an earlier request: Approved", sale + "|APPROVED|99000|Approved"}
        << 1 << QStringList{};

    // A refused amount never reaches the link: no frame, no handshake, no charge and no audit
    // line. Zero is refused in the same way as a negative amount.
    QTest::newRow("amount 10,000,000,000") << tcp << RequestScript::approve() << qint64(10000000000LL)
                                           << "Amount out of range: 10000000000" << 0 << QByteArray() << QStringList{}
                                           << 0 << QStringList{"Amount out of range: 10000000000"};
    QTest::newRow("amount -5000") << tcp << RequestScript::approve() << qint64(-5000) << "Amount out of range: -5000" << 0
                                  << QByteArray() << QStringList{} << 0 << QStringList{"Amount out of range: -5000"};
    QTest::newRow("amount 0") << tcp << RequestScript::approve() << qint64(0) << "Amount out of range: 0" << 0
                              << QByteArray() << QStringList{} << 0 << QStringList{};
}

void TestBcaTransaction::exchanges()
{
    QFETCH(Simulator::Link, link);
    QFETCH(RequestScript, script);
    QFETCH(qint64, amount);
    QFETCH(QString, outcome);
    QFETCH(int, framesWritten);
    QFETCH(QByteArray, handshakesWritten);
    QFETCH(QStringList, audit);
    QFETCH(int, charges);
    QFETCH(QStringList, traces);

    Rig rig;
    QVERIFY(rig.start(link));
    rig.sim.queueScript(script);
    rig.transaction->saleDebitCredit(amount);
    QTRY_COMPARE_WITH_TIMEOUT(rig.outcomes(), 1, 15000);

    // Response codes have two characters and the failure texts are longer, so the length tells
    // which signal to expect. A new row must keep to that.
    const bool completes = outcome.size() == 2;
    QCOMPARE(rig.completed->size(), completes ? 1 : 0);
    if (completes) {
        const auto result = rig.completed->at(0).at(0).value<EcrTransactionResult>();
        QCOMPARE(result.responseCode, outcome);
        QCOMPARE(result.success, outcome == QLatin1String("00"));
        QCOMPARE(result.amount, amount);
        QCOMPARE(result.cardNumber, QString::fromLatin1(TestCard));
    } else {
        QCOMPARE(rig.failed->at(0).at(0).toString(), outcome);
    }

    QCOMPARE(rig.sim.framesReceived().size(), framesWritten);
    // The result can be signalled before the simulator has read the closing ACK, so this
    // comparison retries for a while where its neighbours check once.
    QTRY_COMPARE(rig.sim.handshakesReceived(), handshakesWritten);
    QCOMPARE(rig.sim.chargeCount(), charges);

    QStringList lines;
    // The two-argument arg() fills %1 and %2 together. The description goes in last, so a percent
    // sign and digit inside it would not be taken for a placeholder.
    for (const EcrLogger::AuditEntry &e : rig.exchanges())
        lines << QStringLiteral("%1|%2|%3|%4").arg(e.type, e.approved ? "APPROVED" : "DECLINED").arg(e.amount).arg(e.description);
    QCOMPARE(lines, audit);

    const QString missing = Tillora::Test::missingPrefixesInOrder(rig.protocolLines, traces);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    QVERIFY(!rig.logsHoldTheCard());
}

void TestBcaTransaction::echoAndResultBytes()
{
    Rig rig;
    QVERIFY(rig.start(Simulator::Link::Tcp));
    // The two blanks go to the first request, the echo test, whose result must still read "00" and
    // count as a success. The sale behind it then runs on the simulator's default script.
    RequestScript blank;
    blank.responseCode = QStringLiteral("  ");
    rig.sim.queueScript(blank);
    rig.transaction->echoTest();
    rig.transaction->saleDebitCredit(150000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.completed->size(), 2, 10000);

    const auto echo = rig.completed->at(0).at(0).value<EcrTransactionResult>();
    QCOMPARE(echo.responseCode, QStringLiteral("00"));
    QVERIFY(echo.success);

    const auto sale = rig.completed->at(1).at(0).value<EcrTransactionResult>();
    QCOMPARE(sale.rawRequest, EcrLib::Bca::BcaRequest::saleDebitCredit(150000).serialize());
    // The frame puts 3 bytes before the message and 2 after it: 3 + 150 + 2 = 155 for the request,
    // 3 + 200 + 2 = 205 for the answer. Taking the middle from offset 3 therefore yields the bare
    // message.
    QCOMPARE(sale.wireRequest.size(), 155);
    QCOMPARE(sale.wireRequest.mid(3, 150), sale.rawRequest);
    QCOMPARE(sale.wireRequest, rig.sim.framesReceived().last());
    QCOMPARE(sale.rawResponse.size(), 200);
    QCOMPARE(sale.wireResponse.size(), 205);
    QCOMPARE(sale.wireResponse.mid(3, 200), sale.rawResponse);
    QCOMPARE(sale.ackFromEdc, quint8(0x06));
    QCOMPARE(sale.ackFromEcr, quint8(0x06));
    QCOMPARE(sale.approvalCode, QStringLiteral("A1B2C3"));
    QCOMPARE(sale.issuerDescription, QStringLiteral("Visa"));

    // Only the start line and frame-level lines reach the trace file.
    QFile trace(EcrLogger::instance()->debugLogPath());
    QVERIFY(trace.open(QIODevice::ReadOnly));
    const QByteArray text = trace.readAll();
    QCOMPARE(text.count("=== Transaction Start ==="), 2);
    QVERIFY(!text.contains("Transaction Complete"));
    QVERIFY(!text.contains("Response data"));
    QVERIFY(rig.protocolLines.contains(QStringLiteral("Response data [200 bytes]")));
    QVERIFY(std::any_of(rig.protocolLines.cbegin(), rig.protocolLines.cend(), [](const QString &l) {
        return l.startsWith(QStringLiteral("=== Transaction Complete: 00 (Approved) ["));
    }));
}

void TestBcaTransaction::queuedSalesRunInOrder()
{
    Rig rig;
    QVERIFY(rig.start(Simulator::Link::Tcp));
    rig.sim.setDefaultScript(RequestScript::approve(100));
    rig.transaction->saleDebitCredit(150000);
    rig.transaction->paymentQris(10000000000LL); // refused, yet reported in its place
    rig.transaction->saleDebitCredit(99000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.outcomes(), 3, 10000);
    QCOMPARE(rig.completed->size(), 2);
    QCOMPARE(rig.completed->at(0).at(0).value<EcrTransactionResult>().amount, qint64(150000));
    QCOMPARE(rig.completed->at(1).at(0).value<EcrTransactionResult>().amount, qint64(99000));
    QCOMPARE(rig.failed->size(), 1);
    // The second request went out only after the first one's answer was acknowledged.
    const QByteArray bytes = rig.sim.bytesReceived();
    // The two amounts differ, so the search cannot hit the first frame by mistake. The byte just
    // before the second frame must be the ACK for the first answer.
    const qsizetype secondFrame = bytes.indexOf(rig.sim.framesReceived().at(1));
    QCOMPARE(rig.sim.framesReceived().size(), 2);
    QCOMPARE(bytes.left(secondFrame).right(1), QByteArray("\x06"));
    QCOMPARE(rig.sim.chargeCount(), 2);
    // 150000 + 99000 = 249000; the refused payment adds neither a charge nor an audit entry.
    QCOMPARE(rig.sim.chargedTotal(), qint64(249000));
    QCOMPARE(rig.exchanges().size(), 2);
}

void TestBcaTransaction::lateAnswerIsReadOffBeforeTheNextRequest()
{
    Rig rig;
    QVERIFY(rig.start(Simulator::Link::Tcp));
    // The answer comes after 2500 + 500 = 3000 ms.
    rig.sim.queueScript(RequestScript::approve(ResponseTimeoutMs + 500)); // after the program gave up
    rig.transaction->saleDebitCredit(150000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.failed->size(), 1, 10000);
    QCOMPARE(rig.failed->at(0).at(0).toString(), QStringLiteral("No response from EDC"));
    // Without this wait the second sale could go out before the old bytes are there, and there
    // would be nothing to read off.
    QTRY_COMPARE_WITH_TIMEOUT(rig.sim.answersSent(), 1, 5000);

    rig.transaction->saleDebitCredit(99000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.completed->size(), 1, 10000);
    QCOMPARE(rig.completed->at(0).at(0).value<EcrTransactionResult>().amount, qint64(99000));
    QVERIFY(std::any_of(rig.protocolLines.cbegin(), rig.protocolLines.cend(), [](const QString &l) {
        return l.startsWith(QStringLiteral("Discarded 205 waiting bytes: 02 02 00 03 30 31"));
    }));
    // The terminal charged both; the program reported the first as failed,
    // which is what the cashier's status inquiry has to settle.
    QCOMPARE(rig.sim.chargeCount(), 2);
    // The discarded answer leaves no entry of its own, so the first sale stays UNKNOWN with amount
    // 0 although the terminal charged it.
    QStringList audit;
    for (const EcrLogger::AuditEntry &e : rig.exchanges())
        audit << QStringLiteral("%1 %2").arg(e.type).arg(e.amount);
    QCOMPARE(audit, QStringList({"UNKNOWN 0", "Sale (Debit/Credit) 99000"}));
    QVERIFY(!rig.logsHoldTheCard());
}

void TestBcaTransaction::destructionWaitsForTheExchange()
{
    Rig rig;
    QVERIFY(rig.start(Simulator::Link::Tcp));
    rig.sim.setDefaultScript(RequestScript::approve(800));
    int delivered = 0;
    QObject receiver;
    connect(rig.transaction.get(), &BcaTransaction::transactionCompleted, &receiver, [&] { ++delivered; });
    rig.transaction->saleDebitCredit(150000);
    rig.transaction->saleDebitCredit(99000); // queued behind: dropped
    // The first request must have reached the terminal by now. Destroying the transaction earlier
    // could drop that sale too, instead of waiting for it.
    QTRY_COMPARE(rig.sim.framesReceived().size(), 1);

    QElapsedTimer clock;
    clock.start();
    rig.transaction.reset();
    // The bound is 500 ms rather than 800 because part of the answer delay has already passed when
    // the clock starts.
    QVERIFY2(clock.elapsed() >= 500, qPrintable(QString::number(clock.elapsed())));
    // The exchange finished (charged, audited); the queued sale never went out.
    QCOMPARE(rig.sim.chargeCount(), 1);
    QCOMPARE(rig.exchanges().size(), 1);
    // Gives a queued signal the chance to arrive. The receiver still exists, so a delivery after
    // the transaction's end would be counted.
    QCoreApplication::processEvents();
    QCOMPARE(delivered, 0);
    QCOMPARE(rig.sim.framesReceived().size(), 1);
    // The transport is back on this thread, still usable by its owner.
    QCOMPARE(rig.transport->thread(), QThread::currentThread());
    QVERIFY(rig.transport->isOpen());
    rig.transport->close();
}

void TestBcaTransaction::synchronousOnlyBeforeTheHandOver()
{
    Rig rig;
    // Passing false leaves the transport on this thread, where executeSync() can use it. The
    // moveToThread() below depends on that too, as Qt lets an object be moved only from the thread
    // it lives in.
    QVERIFY(rig.start(Simulator::Link::Tcp, false));
    const EcrTransactionResult result = rig.transaction->executeSync(EcrLib::Bca::BcaRequest::settlement());
    QVERIFY(result.success);
    QCOMPARE(rig.sim.framesReceived().size(), 1);
    QVERIFY(rig.protocolLines.contains(QStringLiteral("=== Sync Transaction Start ===")));

    rig.transport->moveToThread(rig.transaction->workerThread());
    // With the transport on the worker thread the call is turned down before anything is sent, so
    // the frame and audit counts stay at one. A synchronous call hands back its result and emits
    // neither signal.
    const EcrTransactionResult refused = rig.transaction->executeSync(EcrLib::Bca::BcaRequest::settlement());
    QVERIFY(!refused.success);
    QVERIFY(refused.responseDescription.startsWith(QStringLiteral("Synchronous exchange refused")));
    QCOMPARE(rig.sim.framesReceived().size(), 1);
    QCOMPARE(rig.exchanges().size(), 1);
    QCOMPARE(rig.completed->size() + rig.failed->size(), 0);
}

void TestBcaTransaction::connectAndDisconnectAreLogged()
{
    Rig rig;
    QVERIFY(rig.start(Simulator::Link::Tcp, false));
    // contains() compares whole entries, so nothing follows "Connected to " in this set-up. The
    // audit text below shows the same empty name as two spaces in a row.
    QVERIFY(rig.protocolLines.contains(QStringLiteral("Connected to ")));
    QVERIFY(rig.transaction->isConnected());
    rig.transaction->disconnectFromTerminal();
    QVERIFY(!rig.transaction->isConnected());
    QCOMPARE(rig.protocolLines.last(), QStringLiteral("Disconnected"));
    const QList<EcrLogger::AuditEntry> entries = EcrLogger::instance()->getAuditHistory(QDate::currentDate());
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].description, QStringLiteral("CONNECTED to  @ 115200 baud"));
    QCOMPARE(entries[1].type, QStringLiteral("DISCONNECT"));

    // A failed connect only reports the status.
    BcaTransaction other(rig.transport.get());
    QSignalSpy otherStatus(&other, &BcaTransaction::connectionStatusChanged);
    EcrConfig closed;
    closed.connectionType = EcrConfig::Tcp;
    closed.tcpHost = QStringLiteral("127.0.0.1");
    closed.tcpPort = 1; // privileged, never listened on by the tests
    other.setConfig(closed);
    QVERIFY(!other.connectToTerminal());
    QCOMPARE(otherStatus.size(), 1);
    QCOMPARE(otherStatus.at(0).at(0).toBool(), false);
}

QTEST_GUILESS_MAIN(TestBcaTransaction)
#include "tst_bcatransaction.moc"
