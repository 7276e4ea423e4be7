// The serial print route against a device that drains at the speed of a
// 9600 baud 8N1 line (960 bytes a second): a receipt of 6 KB in three chunks
// without pauses. The route should take the line's own time and not more:
// the figure is the time until the last byte arrived and the call returned,
// next to bytes x 10 / 9600 s.
#include "benchmain.h"
#include "config/configmanager.h"
#include "config/keys.h"
#include "config/settings.h"
#include "services/config/settingsservice.h"
#include "services/print/customerdisplayservice.h"
#include "services/print/printservice.h"
#include "support/pseudoterminal.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>

using Tillora::Config::ConfigManager;
using Tillora::Services::Config::SettingsService;
using Tillora::Services::Print::CustomerDisplayService;
using Tillora::Services::Print::PrintService;
using Tillora::Test::PseudoTerminal;
namespace Keys = Tillora::Config::Keys;

namespace {

constexpr int kLineBytesPerSecond = 960;
constexpr int kLines = 192; // 32-byte lines: 6144 bytes
constexpr int kLinesPerChunk = 64;

QByteArray receipt()
{
    QByteArray data;
    for (int i = 0; i < kLines; ++i)
        data += QByteArray(31, char('A' + i % 26)) + '\n';
    return data;
}

void BM_SerialReceiptAt9600(benchmark::State &state)
{
    auto *settings = ConfigManager::instance()->settings();
    settings->setValue(Keys::SETTINGS_ESCPOS_MECHANISM, QStringLiteral("thermal"));
    settings->setValue(Keys::SETTINGS_CHUNKED_PRINT_LINES, kLinesPerChunk);
    settings->setValue(Keys::SETTINGS_CHUNKED_PRINT_DELAY_MS, 0);
    SettingsService settingsService(ConfigManager::instance());
    const QByteArray data = receipt();
    const double lineSeconds = data.size() * 10.0 / 9600.0;

    double worst = 0;
    for (auto _ : state) {
        PseudoTerminal device;
        device.setReadRate(kLineBytesPerSecond);
        PrintService service;
        service.setSettingsService(&settingsService);
        QElapsedTimer timer;
        timer.start();
        service.printReceiptRaw(QStringLiteral("Serial: ") + device.slavePath(), data);
        const qint64 returnedMs = timer.elapsed();
        while (device.received().size() < data.size() && timer.elapsed() < 60000)
            QThread::msleep(2);
        const double seconds = std::max<qint64>(returnedMs, timer.elapsed()) / 1000.0;
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
        state.counters["returned_s"] = returnedMs / 1000.0;
    }
    state.counters["line_s"] = lineSeconds;
    state.counters["worst_over_line"] = worst / lineSeconds;
}

BENCHMARK(BM_SerialReceiptAt9600)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// One pole-display job (44 bytes: 46 ms on the line), timed until the last
// byte arrived and the call returned.
void BM_DisplayJobAt9600(benchmark::State &state)
{
    const QByteArray frame = CustomerDisplayService::formatDisplayCommand(QStringLiteral("Kopi susu"),
                                                                         QStringLiteral("Rp 12.500"));
    const double lineSeconds = frame.size() * 10.0 / 9600.0;
    for (auto _ : state) {
        PseudoTerminal device;
        device.setReadRate(kLineBytesPerSecond);
        CustomerDisplayService service;
        QElapsedTimer timer;
        timer.start();
        service.displayText(device.slavePath(), QStringLiteral("Kopi susu"), QStringLiteral("Rp 12.500"));
        const qint64 returnedMs = timer.elapsed();
        while (device.received().size() < frame.size() && timer.elapsed() < 10000)
            QThread::msleep(1);
        const double seconds = std::max<qint64>(returnedMs, timer.elapsed()) / 1000.0;
        state.SetIterationTime(seconds);
        state.counters["returned_s"] = returnedMs / 1000.0;
    }
    state.counters["line_s"] = lineSeconds;
}

BENCHMARK(BM_DisplayJobAt9600)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return Tillora::Bench::runBenchmarks(argc, argv); }
