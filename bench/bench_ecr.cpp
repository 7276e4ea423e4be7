// Cost of the card-terminal paths (BCA, BNI and the command-frame link of
// BSI, Mandiri and BRI): building and checking frames, reading an answer into
// a result, masking card numbers for the logs, and one whole approved sale
// through the worker thread and the terminal simulator on loopback TCP (real
// time; the simulator answers at once).
#include "ecrlib/bca/bcamessage.h"
#include "ecrlib/bca/bcaprotocol.h"
#include "ecrlib/bca/bcatransaction.h"
#include "ecrlib/bni/bnimessage.h"
#include "ecrlib/bni/bniprotocol.h"
#include "ecrlib/bni/bnitransaction.h"
#include "ecrlib/bsi/bsiprotocol.h"
#include "ecrlib/mandiri/mandirimessage.h"
#include "ecrlib/mandiri/mandiritransaction.h"
#include "ecrlib/cardfields.h"
#include "ecrlib/ecrlogger.h"
#include "ecrlib/tcptransport.h"
#include "terminal-sim/bcaterminal.h"
#include "terminal-sim/bniterminal.h"
#include "terminal-sim/simulator.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <functional>

using namespace EcrLib;
using namespace EcrLib::Bca;
using EcrLib::Bni::BniProtocol;
using EcrLib::Bni::BniRequest;
using EcrLib::Bni::BniResponse;
using EcrLib::Bni::BniTransaction;

namespace {

// One approved answer shared by the BCA parse, result and dump benchmarks. The simulator's own
// answer type lays out the fields, so the benchmarks read the same message form the simulated
// terminal sends.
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
        // The request is created and serialized inside the loop, so the figure covers all three
        // steps from amount to finished frame, not the framing alone.
        QByteArray frame = protocol.buildFrame(BcaRequest::saleDebitCredit(150000).serialize());
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_BcaBuildSaleFrame);

void BM_BcaParseAnswerFrame(benchmark::State &state)
{
    const BcaProtocol protocol;
    // Built once before the loop, so that only parseFrame() is timed.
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
        // A fresh response each pass, so no field is carried over from the pass before; its
        // construction counts in the time, as does the conversion to a result.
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
        // Masking works on the raw bytes and has to come first: once dumped, the card number would
        // already stand in the text, its leading digit 4 as hex 34.
        QString dump = EcrLogger::hexDump(maskWireCardFields(frame));
        benchmark::DoNotOptimize(dump);
    }
}
BENCHMARK(BM_MaskedFrameDump);

// The same sale as approvedAnswer(), with equal amount, card, approval code and time, so the BCA
// and BNI figures compare like with like. Only the date differs in form: six digits, 261217, where
// BCA has 20261217.
QByteArray approvedBniBlock()
{
    TerminalSim::BniAnswer answer;
    answer.amount = 150000;
    answer.cardNumber = QStringLiteral("4556737586899855");
    answer.approvalCode = QStringLiteral("A1B2C3");
    answer.date = QStringLiteral("261217");
    answer.time = QStringLiteral("143015");
    return answer.block();
}

void BM_BniBuildSaleFrame(benchmark::State &state)
{
    const BniProtocol protocol;
    for (auto _ : state) {
        QByteArray frame = protocol.buildFrame(BniRequest::sale(150000).serialize());
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_BniBuildSaleFrame);

void BM_BniParseAnswerFrame(benchmark::State &state)
{
    const BniProtocol protocol;
    const QByteArray frame = protocol.buildFrame(approvedBniBlock());
    for (auto _ : state) {
        bool ok = false;
        QByteArray block = protocol.parseFrame(frame, &ok);
        benchmark::DoNotOptimize(block);
    }
}
BENCHMARK(BM_BniParseAnswerFrame);

void BM_BniAnswerToResult(benchmark::State &state)
{
    const QByteArray block = approvedBniBlock();
    for (auto _ : state) {
        BniResponse response;
        response.parse(block);
        EcrTransactionResult result = response.toResult();
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_BniAnswerToResult);

void BM_BniMaskedFrameDump(benchmark::State &state)
{
    const QByteArray frame = BniProtocol().buildFrame(approvedBniBlock());
    for (auto _ : state) {
        QString dump = EcrLogger::hexDump(CardFields::maskWire(QStringLiteral("BNI"), frame));
        benchmark::DoNotOptimize(dump);
    }
}
BENCHMARK(BM_BniMaskedFrameDump);

// Thirteen fields separated by bars, with none after the last; the two literals join into one
// string. The amount is padded to twelve digits, so 150000 is written 000000150000.
const QByteArray FamilyAnswer = "00|BSI00001|000885000123456|4556737586899855|VISA|000045|000123|261217|143015|"
                                "000012345678|A1B2C3|000000150000|000000000000";

void BM_CommandFrameBuildSale(benchmark::State &state)
{
    const EcrLib::Bsi::BsiProtocol protocol;
    for (auto _ : state) {
        // The data is a ready literal, so unlike the BCA and BNI build benchmarks this one times
        // no request serialization. Its 18 characters are the amount padded to twelve digits,
        // 000000150000, followed by 000123.
        QByteArray frame = protocol.buildFrame('1', '0', "000000150000000123");
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_CommandFrameBuildSale);

void BM_CommandFrameParseAnswer(benchmark::State &state)
{
    const EcrLib::Bsi::BsiProtocol protocol;
    const QByteArray frame = protocol.buildFrame('1', '0', FamilyAnswer);
    for (auto _ : state) {
        char type = 0;
        char subType = 0;
        bool ok = false;
        // The type and subtype come back through the pointers, apart from the data, so the frame
        // built with '1' and '0' is taken apart into three values.
        QByteArray data = protocol.parseFrame(frame, &type, &subType, &ok);
        benchmark::DoNotOptimize(data);
    }
}
BENCHMARK(BM_CommandFrameParseAnswer);

void BM_CommandFrameMaskedDump(benchmark::State &state)
{
    const QByteArray frame = EcrLib::Bsi::BsiProtocol().buildFrame('1', '0', FamilyAnswer);
    for (auto _ : state) {
        QString dump = EcrLogger::hexDump(CardFields::maskWire(QStringLiteral("BSI"), frame));
        benchmark::DoNotOptimize(dump);
    }
}
BENCHMARK(BM_CommandFrameMaskedDump);

// An approved Mandiri sale answer of 18 fields, the cardholder's name in field 16.
const QByteArray MandiriSaleAnswer = "00SIM00001|000100200300400|VISA|4556737586899855|||000001|000045|20261217|"
                                     "143015|000012345678|A1B2C3|150000|0|0||TEST CARDHOLDER|";

void BM_MandiriAnswerToResult(benchmark::State &state)
{
    for (auto _ : state) {
        EcrLib::Mandiri::MandiriResponse response;
        // No frame is parsed here, so the type and subtype that a frame would carry are passed by
        // hand.
        response.parse(MandiriSaleAnswer, '1', '0');
        EcrTransactionResult result = response.toResult();
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_MandiriAnswerToResult);

// One approved sale through the worker thread and the simulator; T is the
// bank's transaction object, `sale` its sale operation.
template <typename T, typename Sale>
void saleRoundTrip(benchmark::State &state, TerminalSim::Simulator::Bank bank, Sale sale)
{
    // Declared first and so destroyed last: the directory outlives the simulator, the transport
    // and the transaction. The logger is shared by the whole process, so each run points it at a
    // directory of its own.
    QTemporaryDir logs;
    EcrLogger::instance()->setLogDirectory(logs.path());
    EcrLogger::instance()->setDebugEnabled(true);

    TerminalSim::Simulator sim(bank);
    if (!sim.start(TerminalSim::Simulator::Link::Tcp)) {
        state.SkipWithError("simulator did not start");
        return;
    }
    // The transaction keeps working through this pointer, so the transport is declared before it
    // and destroyed after it.
    TcpTransport transport;
    T transaction(&transport);
    EcrConfig config;
    config.connectionType = EcrConfig::Tcp;
    config.tcpHost = QStringLiteral("127.0.0.1");
    // The port is asked of the running simulator, so start() has to come before this.
    config.tcpPort = sim.tcpPort();
    transaction.setConfig(config);
    // Connecting happens once, outside the loop, and is not part of the sale time.
    if (!transaction.connectToTerminal()) {
        state.SkipWithError("no connection");
        return;
    }
    // Qt lets an object be pushed to another thread only from the thread it lives in, so the move
    // is made here, after connecting and before the first sale.
    transport.moveToThread(transaction.workerThread());

    QEventLoop loop;
    bool approved = true;
    // With the loop as context, the lambdas run in this thread even when the worker emits the
    // signal. So `approved` needs no lock, and a queued answer waits for exec() instead of calling
    // quit() too early, which would have no effect.
    QObject::connect(&transaction, &T::transactionCompleted, &loop, [&](const EcrTransactionResult &r) {
        // Once false it stays false: if the third of ten sales is declined, seven later approvals
        // do not hide it.
        approved = approved && r.success;
        loop.quit();
    });
    // A failure must end the wait too, since no timeout would otherwise leave the loop.
    QObject::connect(&transaction, &T::transactionFailed, &loop, [&] {
        approved = false;
        loop.quit();
    });
    for (auto _ : state) {
        // std::invoke accepts both forms of `sale`: the member function pointers of BCA and BNI
        // and the Mandiri lambda.
        std::invoke(sale, transaction, qint64(150000));
        loop.exec();
    }
    if (!approved)
        state.SkipWithError("a sale was not approved");
    // The total for this run, not a rate, since each run starts its own simulator; read it beside
    // the iteration count.
    state.counters["charges"] = sim.chargeCount();
}

void BM_BcaSaleRoundTrip(benchmark::State &state)
{
    saleRoundTrip<BcaTransaction>(state, TerminalSim::Simulator::Bank::Bca, &BcaTransaction::saleDebitCredit);
}
// Real time, because the worker thread does its part while this thread waits in the event loop,
// and this thread's CPU time would leave that out.
BENCHMARK(BM_BcaSaleRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BniSaleRoundTrip(benchmark::State &state)
{
    saleRoundTrip<BniTransaction>(state, TerminalSim::Simulator::Bank::Bni, &BniTransaction::sale);
}
BENCHMARK(BM_BniSaleRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_MandiriSaleRoundTrip(benchmark::State &state)
{
    using EcrLib::Mandiri::MandiriTransaction;
    // Mandiri's sale takes a second argument, which the lambda fills with 0 because
    // saleRoundTrip() passes only the amount.
    saleRoundTrip<MandiriTransaction>(state, TerminalSim::Simulator::Bank::Mandiri,
                                      [](MandiriTransaction &t, qint64 amount) { t.sale(amount, 0); });
}
BENCHMARK(BM_MandiriSaleRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The event loops and queued signals of the round trips need the application object, so it
    // exists before any benchmark runs.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
