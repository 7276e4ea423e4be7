#include "ecrlib/bri/britransaction.h"
#include "ecrlib/bsi/bsitransaction.h"
#include "ecrlib/mandiri/mandiritransaction.h"
#include "support/protocoltrace.h"
#include "support/transactionrig.h"

#include <QtTest>

using EcrLib::EcrLogger;
using EcrLib::EcrTransactionResult;
using EcrLib::Bri::BriTransaction;
using EcrLib::Bsi::BsiTransaction;
using EcrLib::Mandiri::MandiriTransaction;
using TerminalSim::RequestScript;
using TerminalSim::Simulator;
using Tillora::Test::TransactionRig;

namespace {

const QByteArray TestCard = "4556737586899855";

enum class Op { Sale, Qris, Echo, Paper };

template <class T>
void request(T &t, Op op, qint64 amount)
{
    switch (op) {
    case Op::Sale:
        if constexpr (std::is_same_v<T, MandiriTransaction>)
            t.sale(amount, 0);
        else
            t.sale(amount);
        break;
    case Op::Qris:
        t.qrisPayment(amount);
        break;
    case Op::Echo:
        t.echoTest();
        break;
    case Op::Paper:
        if constexpr (std::is_same_v<T, MandiriTransaction>)
            t.checkPaper();
        break;
    }
}

struct Expected
{
    QString outcome; // response code when completed, else the failure text
    int framesWritten;
    QByteArray handshakesWritten;
    int charges;
    QStringList audit; // per line: TYPE|STATUS|AMOUNT|DESCRIPTION
    QStringList traces; // among the protocol lines, in order
};

template <class T>
void exchange(Simulator::Bank bank, const RequestScript &script, Op op, qint64 amount, const Expected &e)
{
    TransactionRig<T> rig(bank);
    QVERIFY(rig.start(Simulator::Link::Tcp));
    rig.sim.queueScript(script);
    request(*rig.transaction, op, amount);
    QTRY_COMPARE_WITH_TIMEOUT(rig.outcomes(), 1, 15000);

    const bool completes = e.outcome.size() == 2;
    QCOMPARE(rig.completed->size(), completes ? 1 : 0);
    if (completes) {
        const auto result = rig.completed->at(0).at(0).template value<EcrTransactionResult>();
        QCOMPARE(result.responseCode, e.outcome);
        QCOMPARE(result.success, e.outcome == QLatin1String("00"));
        if (op == Op::Sale || op == Op::Qris) {
            QCOMPARE(result.amount, amount);
            QCOMPARE(result.cardNumber, QString::fromLatin1(TestCard));
        }
    } else {
        QCOMPARE(rig.failed->at(0).at(0).toString(), e.outcome);
    }
    QCOMPARE(rig.sim.framesReceived().size(), e.framesWritten);
    QTRY_COMPARE(rig.sim.handshakesReceived(), e.handshakesWritten);
    QCOMPARE(rig.sim.chargeCount(), e.charges);

    QStringList lines;
    for (const EcrLogger::AuditEntry &a : rig.exchanges())
        lines << QStringLiteral("%1|%2|%3|%4")
                     .arg(a.type, a.approved ? "APPROVED" : "DECLINED")
                     .arg(a.amount)
                     .arg(a.description);
    QCOMPARE(lines, e.audit);

    const QString missing = Tillora::Test::missingPrefixesInOrder(rig.protocolLines, e.traces);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    QVERIFY(!rig.logsHoldTheCard(TestCard));
}

} // namespace

Q_DECLARE_METATYPE(Op)

class TestFamilyTransactions : public QObject
{
    Q_OBJECT
private slots:
    void exchanges_data();
    void exchanges();
    void lateAnswerIsReadOffBeforeTheNextRequest();
};

void TestFamilyTransactions::exchanges_data()
{
    QTest::addColumn<QString>("bank");
    QTest::addColumn<RequestScript>("script");
    QTest::addColumn<Op>("op");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("framesWritten");
    QTest::addColumn<QByteArray>("handshakesWritten");
    QTest::addColumn<int>("charges");
    QTest::addColumn<QStringList>("audit");
    QTest::addColumn<QStringList>("traces");

    const QByteArray ack("\x06");
    RequestScript corrupt;
    corrupt.corruptCheckByte = true;
    RequestScript corruptNoRepeat = corrupt;
    corruptNoRepeat.repeatAfterNak = false;
    RequestScript earlier;
    earlier.earlierAnswerAmount = 150000;
    RequestScript stxForAck;
    stxForAck.stxForAck = true;

    for (const QString &bank : {QStringLiteral("BSI"), QStringLiteral("MANDIRI"), QStringLiteral("BRI")}) {
        const auto row = [&bank](const char *name) -> QTestData & { return QTest::newRow(qPrintable(bank + ": " + name)); };
        const QString tag = bank + ": ";
        const QString noAnswer = tag + "No response from EDC";
        const QString unknownNoAnswer = "UNKNOWN|DECLINED|0|No response from EDC";
        const QString saleApproved = "Sale|APPROVED|150000|Approved";

        row("approve") << bank << RequestScript::approve() << Op::Sale << qint64(150000) << "00" << 1 << ack << 1
                       << QStringList{saleApproved}
                       << QStringList{"=== " + bank + " Transaction Start ===", bank + " ACK received",
                                      bank + " ACK sent", "=== " + bank + " Complete: 00 (Approved) ["};
        row("qris approve") << bank << RequestScript::approve() << Op::Qris << qint64(250000) << "00" << 1 << ack << 1
                            << QStringList{"QRIS Payment|APPROVED|250000|Approved"} << QStringList{};
        row("decline 51") << bank << RequestScript::decline("51") << Op::Sale << qint64(150000) << "51" << 1 << ack
                          << 0 << QStringList{"Sale|DECLINED|150000|Insufficient Funds"} << QStringList{};
        row("corrupt answer, repeated") << bank << corrupt << Op::Sale << qint64(150000) << "00" << 1
                                        << QByteArray("\x15\x06") << 1 << QStringList{saleApproved}
                                        << QStringList{bank + " CRC mismatch", bank + " NAK sent", bank + " ACK sent"};
        row("corrupt answer, not repeated") << bank << corruptNoRepeat << Op::Sale << qint64(150000) << noAnswer << 1
                                            << QByteArray("\x15") << 1 << QStringList{unknownNoAnswer}
                                            << QStringList{bank + " NAK sent"};
        row("an earlier sale's answer first")
            << bank << earlier << Op::Sale << qint64(99000) << "00" << 1 << QByteArray("\x06\x06") << 1
            << QStringList{"Sale|APPROVED|150000|Answer of an earlier request: Approved",
                           "Sale|APPROVED|99000|Approved"}
            << QStringList{bank + " answer of an earlier request (Sale, Rp150000) ignored"};
        row("qris after an earlier sale's answer: another type byte")
            << bank << earlier << Op::Qris << qint64(150000) << "00" << 1 << QByteArray("\x06\x06") << 1
            << QStringList{"Sale|APPROVED|150000|Answer of an earlier request: Approved",
                           "QRIS Payment|APPROVED|150000|Approved"}
            << QStringList{};
        row("amount 0 refused") << bank << RequestScript::approve() << Op::Sale << qint64(0)
                                << tag + "Amount out of range: 0" << 0 << QByteArray() << 0 << QStringList{}
                                << QStringList{tag + "Amount out of range: 0"};
        row("qris above 12 digits refused")
            << bank << RequestScript::approve() << Op::Qris << qint64(1000000000000LL)
            << tag + "Amount out of range: 1000000000000" << 0 << QByteArray() << 0 << QStringList{} << QStringList{};
    }

    QTest::newRow("BSI: card sale above 8 digits refused")
        << "BSI" << RequestScript::approve() << Op::Sale << qint64(100000000)
        << "BSI: Amount out of range: 100000000" << 0 << QByteArray() << 0 << QStringList{} << QStringList{};
    QTest::newRow("BSI: echo approved") << "BSI" << RequestScript::approve() << Op::Echo << qint64(0) << "00" << 1
                                        << ack << 0 << QStringList{"Echo Test|APPROVED|0|Approved"} << QStringList{};
    QTest::newRow("BSI: echo TIDAK SUKSES keeps its code")
        << "BSI" << RequestScript::decline("05") << Op::Echo << qint64(0) << "05" << 1 << ack << 0
        << QStringList{"Echo Test|DECLINED|0|Do Not Honor"} << QStringList{};
    QTest::newRow("MANDIRI: echo TIDAK SUKSES is GE")
        << "MANDIRI" << RequestScript::decline("05") << Op::Echo << qint64(0) << "GE" << 1 << ack << 0
        << QStringList{"Echo Test|DECLINED|0|Declined (GE)"} << QStringList{};
    QTest::newRow("MANDIRI: paper check SUKSES") << "MANDIRI" << RequestScript::approve() << Op::Paper << qint64(0)
                                                 << "00" << 1 << ack << 0
                                                 << QStringList{"Check Paper|APPROVED|0|Approved"} << QStringList{};
    QTest::newRow("MANDIRI: paper check TIDAK SUKSES")
        << "MANDIRI" << RequestScript::decline("05") << Op::Paper << qint64(0) << "GE" << 1 << ack << 0
        << QStringList{"Check Paper|DECLINED|0|Declined (GE)"} << QStringList{};
    QTest::newRow("MANDIRI: STX in place of ACK")
        << "MANDIRI" << stxForAck << Op::Sale << qint64(150000) << "00" << 1 << ack << 1
        << QStringList{"Sale|APPROVED|150000|Approved"}
        << QStringList{"MANDIRI STX received (firmware skipped ACK — treating as implicit ACK)", "MANDIRI ACK sent"};
    QTest::newRow("MANDIRI: 0x41 in place of ACK, then ACK")
        << "MANDIRI" << [] {
               RequestScript s;
               s.handshakes = {0x41};
               return s;
           }() << Op::Sale << qint64(150000)
        << "00" << 2 << ack << 1 << QStringList{"Sale|APPROVED|150000|Approved"}
        << QStringList{"MANDIRI unexpected handshake byte: 0x41", "MANDIRI Retry 1/3", "MANDIRI ACK received"};
    QTest::newRow("BSI: STX in place of ACK is no acknowledgement")
        << "BSI" << RequestScript::replaceAck('\x02') << Op::Sale << qint64(150000) << "BSI: Failed to send - no ACK"
        << 4 << QByteArray() << 0 << QStringList{"UNKNOWN|DECLINED|0|Failed to send - no ACK"}
        << QStringList{"BSI Retry 3/3", "BSI send failed after retries"};
    QTest::newRow("BRI: echo SUKSES is not approved")
        << "BRI" << [] {
               RequestScript s;
               s.fields = {"SUKSES"};
               return s;
           }() << Op::Echo << qint64(0)
        << "SU" << 1 << ack << 0 << QStringList{"Echo Test|DECLINED|0|Declined (SU)"} << QStringList{};
}

void TestFamilyTransactions::exchanges()
{
    QFETCH(QString, bank);
    QFETCH(RequestScript, script);
    QFETCH(Op, op);
    QFETCH(qint64, amount);
    QFETCH(QString, outcome);
    QFETCH(int, framesWritten);
    QFETCH(QByteArray, handshakesWritten);
    QFETCH(int, charges);
    QFETCH(QStringList, audit);
    QFETCH(QStringList, traces);
    const Expected e{outcome, framesWritten, handshakesWritten, charges, audit, traces};
    if (bank == QLatin1String("BSI"))
        exchange<BsiTransaction>(Simulator::Bank::Bsi, script, op, amount, e);
    else if (bank == QLatin1String("MANDIRI"))
        exchange<MandiriTransaction>(Simulator::Bank::Mandiri, script, op, amount, e);
    else
        exchange<BriTransaction>(Simulator::Bank::Bri, script, op, amount, e);
}

// A Mandiri answer that comes after the program gave up is read off before
// the next request goes out: its STX is not taken for that request's
// implicit acknowledgement, nor the frame for its answer.
void TestFamilyTransactions::lateAnswerIsReadOffBeforeTheNextRequest()
{
    TransactionRig<MandiriTransaction> rig(Simulator::Bank::Mandiri);
    QVERIFY(rig.start(Simulator::Link::Tcp));
    rig.sim.queueScript(RequestScript::approve(TransactionRig<MandiriTransaction>::ResponseTimeoutMs + 500));
    rig.transaction->sale(150000, 0);
    QTRY_COMPARE_WITH_TIMEOUT(rig.failed->size(), 1, 10000);
    QCOMPARE(rig.failed->at(0).at(0).toString(), QStringLiteral("MANDIRI: No response from EDC"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.sim.answersSent(), 1, 5000);

    rig.transaction->sale(99000, 0);
    QTRY_COMPARE_WITH_TIMEOUT(rig.outcomes(), 2, 10000);
    QCOMPARE(rig.completed->size(), 1);
    QCOMPARE(rig.completed->at(0).at(0).value<EcrTransactionResult>().amount, qint64(99000));
    QVERIFY(std::any_of(rig.protocolLines.cbegin(), rig.protocolLines.cend(),
                        [](const QString &l) { return l.startsWith(QStringLiteral("MANDIRI Discarded")); }));
    QCOMPARE(rig.sim.chargeCount(), 2);
    QVERIFY(!rig.logsHoldTheCard(TestCard));
}

QTEST_GUILESS_MAIN(TestFamilyTransactions)
#include "tst_familytransactions.moc"
