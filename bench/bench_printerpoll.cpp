// One printer poll as every PrintService runs it on the GUI thread every
// 3000 ms: the system's queues, lpstat, the USB buses, the serial ports.
// Measured with the stand-in lpstat (a shell script) and with lpstat missing.
#include "benchmain.h"
#include "services/print/printservice.h"
#include "support/printstandins.h"
#include "support/scriptedusbbackend.h"
#include "support/serialportstandin.h"


#include <benchmark/benchmark.h>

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

int main(int argc, char **argv) { return Tillora::Bench::runBenchmarks(argc, argv); }
