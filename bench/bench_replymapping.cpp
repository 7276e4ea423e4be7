// What mapping a reply costs the calling thread once the bytes are in: the
// largest body the HTTP client accepts (16 MiB) must parse well inside the
// call's 30 s time-out.
#include "network/httpclient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

using Tillora::Network::Http::HttpClient;

namespace {

// Item records like the middleware's search replies, up to about `bytes`.
QByteArray itemArray(qint64 bytes)
{
    QByteArray out("[");
    for (int i = 0; out.size() < bytes - 400; ++i) {
        const QJsonObject item{{"id", i},
                               {"barcode", QStringLiteral("899%1").arg(i, 10, 10, QLatin1Char('0'))},
                               {"name", QStringLiteral("Mi Goreng Rasa Original 85 g nomor %1").arg(i)},
                               {"sell_price", 3500.0 + i % 100},
                               {"stock", 240.0},
                               {"unit_id", 2},
                               {"category_id", 1},
                               {"allow_decimal_qty", false},
                               {"prices", QJsonArray{}}};
        if (i > 0)
            out += ',';
        out += QJsonDocument(item).toJson(QJsonDocument::Compact);
    }
    return out + ']';
}

void BM_MapItemArray(benchmark::State &state)
{
    const QByteArray body = itemArray(state.range(0));
    for (auto _ : state) {
        const auto result = HttpClient::mapReply(200, body, false);
        benchmark::DoNotOptimize(result.data);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
    state.counters["body_MiB"] = double(body.size()) / (1 << 20);
}
BENCHMARK(BM_MapItemArray)->Arg(1 << 20)->Arg(HttpClient::MaxReplyBytes)->Unit(benchmark::kMillisecond);

// A body the mapping refuses: invalid JSON of the largest size.
void BM_MapInvalidBody(benchmark::State &state)
{
    QByteArray body = itemArray(state.range(0));
    body.chop(1); // cut: no longer JSON
    for (auto _ : state) {
        const auto result = HttpClient::mapReply(200, body, false);
        benchmark::DoNotOptimize(result.message);
    }
}
BENCHMARK(BM_MapInvalidBody)->Arg(HttpClient::MaxReplyBytes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
