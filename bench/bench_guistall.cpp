// The longest time the GUI thread went without processing events while the
// program's background work runs (GuiStallProbe: a 2 ms precise timer, the
// widest gap between two ticks), in Release:
//  - IdleHousekeeping: an idle cashier screen for the given seconds, on a PC
//    without a CUPS scheduler (the system's own lpstat, which then fails): a
//    cashier tab shown at 1366x768 against the development middleware
//    in-process (with its own PrintService, clock and autosave), the
//    program's PrintService and the card-terminal service polling the
//    system's serial ports.
//    Also counted: lpstat warnings written to the log. The first second
//    (one-time start-up work) is reported apart from the rest.
//  - GuiThreadParts: what of that work still runs on the GUI thread, one call
//    each: the system's print queues and default queue (read before a printer
//    scan goes out), and the serial-port list of the card-terminal poll.
//  - SilentPortProbe: a pseudo-terminal that answers nothing appears as
//    ttyUSB0 and discovery probes it; measured from the plug until the probe
//    has given up.
#include "benchmain.h"
#include "config/configmanager.h"
#include "devmiddleware/devmiddleware.h"
#include "services/session/sessionmanager.h"
#include "ui/widgets/cashier/cashierwidget.h"
#include "services/terminal/edcservice.h"
#include "services/print/printservice.h"
#include "support/guistallprobe.h"
#include "support/logcapture.h"
#include "support/pluggedports.h"
#include "support/pseudoterminal.h"

#include "ecrlib/detection/serialportlist.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QPrinterInfo>
#include <QTimer>

#include <benchmark/benchmark.h>

using Tillora::Config::ConfigManager;
using Tillora::DevMiddleware::Server;
using Tillora::UI::Widgets::CashierWidget;
using Tillora::Services::Cashier::EdcService;
using Tillora::Services::Print::PrintService;
using Tillora::Test::GuiStallProbe;

namespace {

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The middleware a logged-in cashier tab talks to, and the tab's session.
std::unique_ptr<Server> startMiddleware()
{
    auto server = std::make_unique<Server>();
    if (!server->listen(0))
        qFatal("development middleware did not start");
    const int userId = server->store().value(QStringLiteral("users")).toArray().first().toObject().value("id").toInt();
    auto *config = ConfigManager::instance();
    config->setBackendUrl(QStringLiteral("http://127.0.0.1"));
    config->setBackendPort(server->port());
    config->setAccessToken(server->issueToken(userId));
    Tillora::Services::Session::SessionManager::instance()->setCurrentSession(
        Tillora::Models::Session(101, 1, userId, QDateTime::currentDateTime(), 0));
    return server;
}

void BM_IdleHousekeeping(benchmark::State &state)
{
    const int seconds = int(state.range(0));
    for (auto _ : state) {
        Tillora::Test::LogCapture log;
        const std::unique_ptr<Server> middleware = startMiddleware();
        EdcService terminals(ConfigManager::instance());
        PrintService program;
        CashierWidget tab(nullptr, 1);
        tab.resize(1366, 768);
        tab.show();
        GuiStallProbe probe;
        // The first second holds one-time work (the print-support plugin loads
        // at the first queue lookup); its stall is reported apart.
        runFor(1000);
        state.counters["first_second_stall_ms"] = double(probe.longestStallMs());
        probe.reset();
        runFor(seconds * 1000 - 1000);
        state.counters["longest_stall_ms"] = double(probe.longestStallMs());
        state.counters["lpstat_warnings"] = log.count(QStringLiteral("lpstat command"));
    }
}

void BM_GuiThreadParts(benchmark::State &state)
{
    const bool printQueues = state.range(0) == 0;
    for (auto _ : state) {
        if (printQueues) {
            benchmark::DoNotOptimize(QPrinterInfo::availablePrinterNames());
            benchmark::DoNotOptimize(QPrinterInfo::defaultPrinterName());
        } else {
            benchmark::DoNotOptimize(EcrLib::Detection::listPorts({}));
        }
    }
}

void BM_SilentPortProbe(benchmark::State &state)
{
    for (auto _ : state) {
        Tillora::Test::PseudoTerminal silent;
        Tillora::Test::PluggedPorts ports;
        EdcService terminals(ConfigManager::instance());
        terminals.setPortResolver(ports.resolver());
        terminals.setPortLister(ports.lister());
        QEventLoop loop;
        QObject::connect(&terminals, &EdcService::profileStatusChanged, &loop,
                         [&loop](const QString &, EdcService::Status status) {
                             if (status == EdcService::Disconnected)
                                 loop.quit();
                         });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        GuiStallProbe probe;
        QElapsedTimer clock;
        clock.start();
        ports.plug(QStringLiteral("ttyUSB0"), silent.slavePath());
        loop.exec();
        state.counters["longest_stall_ms"] = double(probe.longestStallMs());
        state.counters["probe_ms"] = double(clock.elapsed());
    }
}

BENCHMARK(BM_IdleHousekeeping)->ArgName("seconds")->Arg(60)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuiThreadParts)->ArgName("part")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SilentPortProbe)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return Tillora::Bench::runBenchmarks<QApplication>(argc, argv,
                                                       [] { Tillora::Services::Session::SessionManager::destroy(); });
}
