// Cost of the cart grid of a cashier tab: filling it, updating one row, a
// clear-and-refill (what every promotion evaluation triggers), and one scan as
// the tab shows it (the last row's highlight moved, a row appended, scrolled
// to the bottom, the visible rows painted). The grid is shown on the offscreen
// platform, and posted layout work is run inside the timing.
#include "ui/widgets/cashier/itemtable.h"

#include <QApplication>
#include <QTableWidget>
#include <QVariantMap>

#include <benchmark/benchmark.h>

#include <memory>

using Tillora::UI::Widgets::Cashier::ItemTable;

namespace {

QVariantMap lineMap(int i)
{
    // Shaped like a completed cart line of the tab.
    return QVariantMap{{"barcode", QStringLiteral("8991234%1").arg(i, 6, 10, QLatin1Char('0'))},
                       {"name", QStringLiteral("Item number %1").arg(i)},
                       {"sell_price", 1500.0 + (i % 97) * 250.0},
                       {"unit", "PCS"},
                       {"tax", 148.65},
                       {"is_reward_line", false}};
}

void addLine(ItemTable &table, int i, int row = -1)
{
    const QVariantMap line = lineMap(i);
    // Every tenth line a reward line, so all row looks are in the mix.
    const bool reward = i % 10 == 9;
    table.addItem(line, 1 + i % 3, reward ? -500.0 : line.value("sell_price").toDouble(), 0.0, 148.65, line, reward,
                  row);
}

std::unique_ptr<ItemTable> shownTable()
{
    auto table = std::make_unique<ItemTable>();
    table->resize(1000, 600);
    table->show();
    table->updateColumnWidths();
    QCoreApplication::processEvents();
    return table;
}

void fill(ItemTable &table, int rows)
{
    for (int i = 0; i < rows; ++i)
        addLine(table, i);
}

void BM_AppendRows(benchmark::State &state)
{
    const int rows = int(state.range(0));
    auto table = shownTable();
    for (auto _ : state) {
        state.PauseTiming();
        table->clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        fill(*table, rows);
        QCoreApplication::processEvents();
    }
    state.counters["row"] = benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
    state.SetComplexityN(rows);
}

void BM_UpdateOneRow(benchmark::State &state)
{
    const int rows = int(state.range(0));
    auto table = shownTable();
    fill(*table, rows);
    // The updated row is on screen, as after a second scan of the last item.
    QCoreApplication::processEvents();
    table->scrollToBottom();
    QCoreApplication::processEvents();
    double qty = 1.0;
    for (auto _ : state) {
        qty = qty > 5.0 ? 1.0 : qty + 1.0;
        table->updateItem(rows - 2, qty, 2500.0, 0.0, 247.75);
        QCoreApplication::processEvents();
    }
    state.SetComplexityN(rows);
}

void BM_ClearAndRefill(benchmark::State &state)
{
    const int rows = int(state.range(0));
    auto table = shownTable();
    fill(*table, rows);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        table->clear();
        fill(*table, rows);
        table->highlightRow(rows - 1);
        QCoreApplication::processEvents();
    }
    state.SetComplexityN(rows);
}

// One new item scanned into a cart of `rows` lines, up to the painted screen.
void BM_ScanShown(benchmark::State &state)
{
    const int rows = int(state.range(0));
    auto table = shownTable();
    fill(*table, rows);
    table->highlightRow(rows - 1);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        table->restoreRowStyle(table->rowCount() - 1);
        addLine(*table, rows);
        table->highlightRow(table->rowCount() - 1);
        // The tab scrolls from a 0 ms timer, after the grid's posted layout.
        QCoreApplication::processEvents();
        table->scrollToBottom();
        QCoreApplication::processEvents();

        state.PauseTiming();
        table->removeItem(table->rowCount() - 1);
        table->highlightRow(table->rowCount() - 1);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetComplexityN(rows);
}

void rowCounts(benchmark::internal::Benchmark *b)
{
    for (int n : {50, 500})
        b->Arg(n);
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_AppendRows)->Apply(rowCounts);
BENCHMARK(BM_UpdateOneRow)->Apply(rowCounts);
BENCHMARK(BM_ClearAndRefill)->Apply(rowCounts);
BENCHMARK(BM_ScanShown)->Apply(rowCounts);

} // namespace

int main(int argc, char **argv)
{
    // Widgets need a platform; the benchmark measures the grid, not a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
