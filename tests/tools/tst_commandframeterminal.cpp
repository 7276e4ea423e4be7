/*
 * Runs the command-frame terminal simulator over TCP with a minimal bank and talks to it through
 * CommandFrameProtocol, so both ends of the handshake are checked against each other. init()
 * builds a fresh simulator and opens a link to it. A test queues a script, sends a request and
 * receives the answer, then compares what the simulator recorded: handshakes, frames, requests and
 * charges. The script has to be queued before the request goes out.
 */
#include "ecrlib/bsi/bsiprotocol.h"
#include "support/terminallink.h"
#include "terminal-sim/commandframeterminal.h"

#include <QtTest>

using EcrLib::CommandFrameProtocol;
using TerminalSim::CommandFrameAnswer;
using TerminalSim::CommandFrameRequest;
using TerminalSim::CommandFrameTerminal;
using TerminalSim::RequestScript;
using TerminalSim::Simulator;

namespace {

// A bank module as small as the core allows: '1' is a sale with a 12-digit
// amount, ';' an echo; every answer echoes the request's type and sub-type.
class ExampleBank final : public CommandFrameTerminal
{
public:
    explicit ExampleBank(TerminalSim::Engine *engine) : CommandFrameTerminal(engine, QStringLiteral("TEST")) {}

protected:
    CommandFrameAnswer answer(const CommandFrameRequest &request, const RequestScript &script) override
    {
        CommandFrameAnswer a;
        a.type = request.type;
        a.subType = request.subType;
        a.record.type = QString(QLatin1Char(request.type));
        if (request.type == '1') {
            // Set for a declined sale too: response code 51 still expects a charge count of 0, so
            // this flag alone does not make a charge.
            a.chargeable = true;
            a.record.typeName = QStringLiteral("Sale");
            // The first 12 characters are the amount with leading zeros: "000000150000" gives
            // 150000.
            a.record.amount = request.data.left(12).toLongLong();
            a.fields = {script.responseCode.toLatin1(), "T0000001", "M00000000000001", script.cardNumber.toLatin1(),
                        request.data.left(12)};
        } else {
            a.record.typeName = QStringLiteral("Echo");
            a.fields = {script.responseCode.toLatin1()};
        }
        return a;
    }
    // Builds the earlier sale through answer(), so it has the same fields as a current one. The
    // response code is forced to 00 on a copy, which leaves the caller's script as it was.
    CommandFrameAnswer earlierSaleAnswer(qint64 amount, const RequestScript &script) override
    {
        CommandFrameRequest sale;
        sale.type = '1';
        sale.subType = '0';
        // Pads to the 12 digits answer() cuts out: 99000 becomes "000000099000".
        sale.data = QByteArray::number(amount).rightJustified(12, '0');
        RequestScript approved = script;
        approved.responseCode = QStringLiteral("00");
        return answer(sale, approved);
    }
};

const QByteArray SaleData("000000150000");

} // namespace

class TestCommandFrameTerminal : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void exchanges_data();
    void exchanges();
    void answerFieldsFromTheScript();

private:
    std::unique_ptr<Simulator> m_sim;
    std::unique_ptr<EcrLib::IEcrTransport> m_link;
};

void TestCommandFrameTerminal::init()
{
    // The bank needs the engine of the simulator that runs it, so it is made by this function and
    // not handed over ready.
    m_sim = std::make_unique<Simulator>(
        [](TerminalSim::Engine *engine) { return std::make_unique<ExampleBank>(engine); });
    QVERIFY(m_sim->start(Simulator::Link::Tcp));
    m_link = Tillora::Test::transportFor(Simulator::Link::Tcp);
    QVERIFY(m_link->open(Tillora::Test::terminalConfig(*m_sim, Simulator::Link::Tcp)));
}

void TestCommandFrameTerminal::cleanup()
{
    // The link is closed first, while the terminal at its other end still exists.
    m_link.reset();
    m_sim.reset();
}

void TestCommandFrameTerminal::exchanges_data()
{
    QTest::addColumn<RequestScript>("script");
    QTest::addColumn<bool>("implicitVariant"); // the link variant that takes an STX for the ACK
    QTest::addColumn<QByteArray>("expectedData");
    QTest::addColumn<QByteArray>("handshakesFromProgram");
    QTest::addColumn<int>("charges");

    const QByteArray approved = "00|T0000001|M00000000000001|4556737586899855|" + SaleData;
    QTest::newRow("approve") << RequestScript::approve() << false << approved << QByteArray("\x06") << 1;
    QTest::newRow("decline 51") << RequestScript::decline("51") << false
                                << "51|T0000001|M00000000000001|4556737586899855|" + SaleData << QByteArray("\x06")
                                << 0;
    // The frame is sent three times in all, but the sale is charged once and the program
    // acknowledges once.
    QTest::newRow("NAK twice, then the answer") << RequestScript::nak(2) << false << approved << QByteArray("\x06")
                                                << 1;
    RequestScript corrupt = RequestScript::approve();
    corrupt.corruptCheckByte = true;
    // The program answers the damaged frame with NAK (0x15) and the repeat with ACK (0x06). The
    // repeat must not charge again.
    QTest::newRow("corrupt answer, repeat after the NAK") << corrupt << false << approved << QByteArray("\x15\x06")
                                                          << 1;
    RequestScript stx = RequestScript::approve(300);
    stx.stxForAck = true;
    QTest::newRow("STX for ACK, answer at once") << stx << true << approved << QByteArray("\x06") << 1;
}

void TestCommandFrameTerminal::exchanges()
{
    QFETCH(RequestScript, script);
    QFETCH(bool, implicitVariant);
    QFETCH(QByteArray, expectedData);
    QFETCH(QByteArray, handshakesFromProgram);
    QFETCH(int, charges);

    m_sim->queueScript(script);
    CommandFrameProtocol protocol(QStringLiteral("TEST"), implicitVariant ? CommandFrameProtocol::StxAsAck::Implicit
                                                                          : CommandFrameProtocol::StxAsAck::Refused);
    protocol.setAckTimeoutMs(1000);
    protocol.setResponseTimeoutMs(5000);
    QVERIFY(protocol.sendWithHandshake(m_link.get(), '1', '0', SaleData));
    QCOMPARE(protocol.implicitAck(), implicitVariant);
    char type = 0;
    char subType = 0;
    QCOMPARE(protocol.receiveWithHandshake(m_link.get(), &type, &subType), expectedData);
    QCOMPARE(type, '1');
    QCOMPARE(subType, '0');
    // The program's last ACK may still be on its way when receiveWithHandshake() returns, so this
    // comparison retries.
    QTRY_COMPARE(m_sim->handshakesReceived(), handshakesFromProgram);
    QCOMPARE(m_sim->chargeCount(), charges);
    // A repeat after a NAK must be the same bytes as the first send.
    const QByteArray frame = protocol.buildFrame('1', '0', SaleData);
    for (const QByteArray &received : m_sim->framesReceived())
        QCOMPARE(received, frame);
    // Repeated frames count as one request.
    QCOMPARE(m_sim->requests().size(), 1);
    QCOMPARE(m_sim->requests().first().bank, QStringLiteral("TEST"));
    QCOMPARE(m_sim->requests().first().amount, 150000);
}

void TestCommandFrameTerminal::answerFieldsFromTheScript()
{
    // Scripted fields replace the bank's own; an earlier sale's answer comes first.
    RequestScript script = RequestScript::approve();
    // The fields are joined with "|" and a bar inside a field is not escaped, so these five give
    // "00||||x|y".
    script.fields = {"00", "", "", "", "x|y"};
    script.earlierAnswerAmount = 99000;
    m_sim->queueScript(script);
    CommandFrameProtocol protocol(QStringLiteral("TEST"), CommandFrameProtocol::StxAsAck::Refused);
    protocol.setResponseTimeoutMs(5000);
    QVERIFY(protocol.sendWithHandshake(m_link.get(), ';', '0', {}));
    // One request brings two answers here, and each is acknowledged by its own receive call. This
    // first one is the earlier sale of 99000.
    QCOMPARE(protocol.receiveWithHandshake(m_link.get()),
             QByteArray("00|T0000001|M00000000000001|4556737586899855|000000099000"));
    char type = 0;
    QCOMPARE(protocol.receiveWithHandshake(m_link.get(), &type, nullptr), QByteArray("00||||x|y"));
    QCOMPARE(type, ';');
    QCOMPARE(m_sim->answersSent(), 2);
    // Neither the echo nor the repeated earlier sale counts as a charge.
    QCOMPARE(m_sim->chargeCount(), 0);
}

QTEST_GUILESS_MAIN(TestCommandFrameTerminal)
#include "tst_commandframeterminal.moc"
