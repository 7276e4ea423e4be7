// One printer poll as every PrintService runs it on the GUI thread every
// 3000 ms: the system's queues, lpstat, the USB buses, the serial ports.
// Measured with the stand-in lpstat (a shell script) and with lpstat missing.
#include "config/configmanager.h"
#include "services/print/printservice.h"
#include "support/printstandins.h"
#include "support/scriptedusbbackend.h"
#include "support/serialportstandin.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using Tillora::Config::ConfigManager;
using Tillora::Services::Print::PrintService;
using Tillora::Test::PrintStandIns;
using Tillora::Test::ScriptedUsbBackend;
using Tillora::Test::SerialPortStandIn;

namespace {

void BM_PrinterPoll(benchmark::State &state)
{
    const bool withLpstat = state.range(0) != 0;
    PrintStandIns tools;
    tools.hideSystemTools();
    tools.queues = {QStringLiteral("Kasir1"), QStringLiteral("Dapur")};
    if (withLpstat)
        tools.setLpstat(QStringLiteral("printer Kasir1 is idle.\nprinter Gudang is idle.\n"
                                       "system default destination: Kasir1\n"));
    ScriptedUsbBackend usb;
    usb.devices = {ScriptedUsbBackend::printer(0x04B8, 0x0E28, "TM-T82")};
    SerialPortStandIn serial;
    serial.ports = {SerialPortStandIn::builtIn(QStringLiteral("ttyS0")),
                    SerialPortStandIn::usb(QStringLiteral("ttyUSB0"), 0x0403, QStringLiteral("FT232R USB UART"))};
    PrintService service;
    for (auto _ : state) {
        const QStringList printers = service.getAvailablePrinters();
        benchmark::DoNotOptimize(printers);
    }
}

BENCHMARK(BM_PrinterPoll)->ArgName("lpstat")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Settings in a throwaway folder, never the user's.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("HOME", home.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Corvan"));
    QCoreApplication::setApplicationName(QStringLiteral("Tillora"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ConfigManager::destroy();
    return 0;
}
