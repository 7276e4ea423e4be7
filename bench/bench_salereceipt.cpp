// Cost of building a sale receipt (default template, 48 characters) for
// sales of 50 and 500 lines: the cashier waits for it after every payment,
// so a 500-line receipt must stay well under 5 ms and grow about linearly.
#include "config/configmanager.h"
#include "services/config/settingsservice.h"
#include "services/print/receiptservice.h"
#include "services/print/receipttemplate.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QVariantMap>

#include <benchmark/benchmark.h>

using Tillora::Services::Config::SettingsService;
using Tillora::Services::Print::ReceiptService;
using Tillora::Services::Print::ReceiptTemplate;

namespace {

QVariantMap sold(int lines)
{
    QVariantList items;
    for (int i = 0; i < lines; ++i) {
        QVariantMap item{{"name", QStringLiteral("Item number %1 with a name of some length").arg(i)},
                         {"qty", double(1 + i % 3)},
                         {"price", 1500.0 + (i % 97) * 250.0},
                         {"total", (1 + i % 3) * (1500.0 + (i % 97) * 250.0)},
                         {"barcode", QStringLiteral("8991234%1").arg(i, 6, 10, QLatin1Char('0'))}};
        if (i % 10 == 0)
            item.insert("discount", 500.0);
        if (i % 25 == 0)
            item.insert("note", "tanpa gula");
        items.append(item);
    }
    return {{"number", "POS1-000001"}, {"created_at", "2024-03-05T14:07:09Z"}, {"items", items}};
}

void BM_SaleReceipt(benchmark::State &state)
{
    const int lines = int(state.range(0));
    const QVariantMap s = sold(lines);
    // Fixed round amounts, not sums over the lines, so the payment input is identical for both
    // sizes.
    const QVariantMap payment{{"cashier_name", "Sari"}, {"subtotal", 1e7}, {"tax", 9e5}, {"total", 9.9e6},
                              {"payment_type", 1}, {"payment_amount", 1e7}, {"payment_method_name", "Cash"}};
    const QVariantMap customer{{"id", 7}, {"number", "M-7"}, {"name", "Budi"}, {"points_earned", 99.0},
                               {"points_balance", 1200.0}};
    // Template, settings and input maps are made once outside the loop; only the building of the
    // receipt is timed.
    const ReceiptTemplate t = ReceiptTemplate::getDefault();
    SettingsService settings(Tillora::Config::ConfigManager::instance());
    for (auto _ : state) {
        QByteArray bytes = ReceiptService::generateReceiptWithTemplate(s, payment, customer, t, &settings, false);
        benchmark::DoNotOptimize(bytes);
    }
    // Inverting the rate turns lines per second into time per line: 1000 receipts of 500 lines in
    // 2 s are 250000 lines a second, shown as 4 us. It is set after the loop, when iterations()
    // holds the full count.
    state.counters["line"] = benchmark::Counter(double(state.iterations()) * lines,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetComplexityN(lines);
}
// Complexity() fits a growth curve through the N values given to SetComplexityN, so it needs more
// than one size.
BENCHMARK(BM_SaleReceipt)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond)->Complexity();

} // namespace

int main(int argc, char **argv)
{
    // The settings store goes to a throwaway folder, never the user's own.
    QTemporaryDir home;
    // Must come before anything opens the settings; the benchmark first reaches
    // ConfigManager::instance() further down. The folder is deleted when main returns.
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Corvan");
    QCoreApplication::setApplicationName("Tillora");
    // Takes the library's own flags out of argv; whatever is left counts as unrecognized and ends
    // the program with 1 before a benchmark runs.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
