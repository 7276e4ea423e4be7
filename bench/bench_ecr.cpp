// Cost of the BCA card-terminal path: building and checking frames, reading
// an answer into a result, masking card numbers for the logs, and one whole
// approved sale through the worker thread and the terminal simulator on
// loopback TCP (real time; the simulator answers at once).
#include "ecrlib/bca/bcamessage.h"
#include "ecrlib/bca/bcaprotocol.h"
#include "ecrlib/bca/bcatransaction.h"
#include "ecrlib/ecrlogger.h"
#include "ecrlib/tcptransport.h"
#include "terminal-sim/bcaterminal.h"
#include "terminal-sim/simulator.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

using namespace EcrLib;
using namespace EcrLib::Bca;

namespace {

QByteArray approvedAnswer()
{
    TerminalSim::BcaAnswer answer;
    answer.amount = 150000;
    answer.cardNumber = QStringLiteral("4556737586899855");
    answer.approvalCode = QStringLiteral("A1B2C3");
    answer.date = QStringLiteral("20261217");
    answer.time = QStringLiteral("143015");
    return answer.message();
}

void BM_BcaBuildSaleFrame(benchmark::State &state)
{
    const BcaProtocol protocol;
    for (auto _ : state) {
        QByteArray frame = protocol.buildFrame(BcaRequest::saleDebitCredit(150000).serialize());
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_BcaBuildSaleFrame);

void BM_BcaParseAnswerFrame(benchmark::State &state)
{
    const BcaProtocol protocol;
    const QByteArray frame = protocol.buildFrame(approvedAnswer());
    for (auto _ : state) {
        bool ok = false;
        QByteArray message = protocol.parseFrame(frame, &ok);
        benchmark::DoNotOptimize(message);
    }
}
BENCHMARK(BM_BcaParseAnswerFrame);

void BM_BcaAnswerToResult(benchmark::State &state)
{
    const QByteArray message = approvedAnswer();
    for (auto _ : state) {
        BcaResponse response;
        response.parse(message);
        EcrTransactionResult result = response.toResult();
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_BcaAnswerToResult);

void BM_MaskCardNumber(benchmark::State &state)
{
    const QString card = QStringLiteral("4556737586899855");
    for (auto _ : state) {
        QString masked = EcrLogger::maskCardNumber(card);
        benchmark::DoNotOptimize(masked);
    }
}
BENCHMARK(BM_MaskCardNumber);

// What every RX frame dump pays: mask the card fields of a 205-byte frame, then hex it.
void BM_MaskedFrameDump(benchmark::State &state)
{
    const QByteArray frame = BcaProtocol().buildFrame(approvedAnswer());
    for (auto _ : state) {
        QString dump = EcrLogger::hexDump(maskWireCardFields(frame));
        benchmark::DoNotOptimize(dump);
    }
}
BENCHMARK(BM_MaskedFrameDump);

void BM_BcaSaleRoundTrip(benchmark::State &state)
{
    QTemporaryDir logs;
    EcrLogger::instance()->setLogDirectory(logs.path());
    EcrLogger::instance()->setDebugEnabled(true);

    TerminalSim::Simulator sim(TerminalSim::Simulator::Bank::Bca);
    if (!sim.start(TerminalSim::Simulator::Link::Tcp)) {
        state.SkipWithError("simulator did not start");
        return;
    }
    TcpTransport transport;
    BcaTransaction transaction(&transport);
    EcrConfig config;
    config.connectionType = EcrConfig::Tcp;
    config.tcpHost = QStringLiteral("127.0.0.1");
    config.tcpPort = sim.tcpPort();
    transaction.setConfig(config);
    if (!transaction.connectToTerminal()) {
        state.SkipWithError("no connection");
        return;
    }
    transport.moveToThread(transaction.workerThread());

    QEventLoop loop;
    bool approved = true;
    QObject::connect(&transaction, &BcaTransaction::transactionCompleted, &loop,
                     [&](const EcrTransactionResult &r) {
                         approved = approved && r.success;
                         loop.quit();
                     });
    QObject::connect(&transaction, &BcaTransaction::transactionFailed, &loop, [&] {
        approved = false;
        loop.quit();
    });
    for (auto _ : state) {
        transaction.saleDebitCredit(150000);
        loop.exec();
    }
    if (!approved)
        state.SkipWithError("a sale was not approved");
    state.counters["charges"] = sim.chargeCount();
}
BENCHMARK(BM_BcaSaleRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
