// One middleware call over HTTPS through a loopback relay that adds 25 ms
// each way (a 50 ms round trip, as to a middleware across a city link): what
// a TLS handshake adds to a call, and what a kept connection saves.
// Arguments: TLS version (12, 13), call (0 = a POST on a connection of its
// own, as the sale; 1 = the cart's promotion lookup POST; 2 = a GET, which
// uses a kept connection).
#include "benchmain.h"
#include "network/httpclient.h"
#include "support/delayrelay.h"
#include "support/testkeys.h"
#include "support/tlsserver.h"
#include "timedcalls.h"

#include <QSslConfiguration>

#include <benchmark/benchmark.h>

#include <vector>

using Tillora::Network::Http::HttpClient;
using Tillora::Test::TlsServer;

namespace {

constexpr int OneWayDelayMs = 25;

void BM_TlsCallThroughDelay(benchmark::State &state)
{
    const TlsServer::Version version = state.range(0) == 12 ? TlsServer::Version::Tls12 : TlsServer::Version::Tls13;
    const int call = int(state.range(1));

    const Tillora::Test::TestTls tls = Tillora::Test::makeTestTls();
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration withCa = saved;
    withCa.addCaCertificate(tls.ca);
    QSslConfiguration::setDefaultConfiguration(withCa);

    TlsServer server(tls.server, version);
    Tillora::Test::DelayRelay relay(server.port(), OneWayDelayMs);
    const QString url = QStringLiteral("https://127.0.0.1:%1/api/v1/loyalty-programs/for-cart").arg(relay.port());
    const QStringList headers{QStringLiteral("Authorization: Bearer bench-token"),
                              QStringLiteral("Content-Type: application/json")};
    const QByteArray body = R"({"product_ids":[101,102,103]})";

    HttpClient client;
    const auto once = [&] {
        switch (call) {
        case 0:
            return client.post(url, body, headers);
        case 1:
            return client.postForBodyResendable(url, body, headers);
        default:
            return client.get(url, headers);
        }
    };
    for (int i = 0; i < 3; ++i) {
        const auto r = once();
        if (!r.success) {
            state.SkipWithError(qPrintable(QStringLiteral("warm-up call failed: %1").arg(r.message)));
            QSslConfiguration::setDefaultConfiguration(saved);
            return;
        }
    }

    const int handshakesBefore = server.handshakeCount();
    const int resumedBefore = server.resumedCount();
    int failures = 0;
    const std::vector<double> samples =
        Tillora::Bench::timeCalls(state, [&] { failures += once().success ? 0 : 1; });
    state.counters["p50_ms"] = Tillora::Bench::percentile(samples, 0.50);
    state.counters["p95_ms"] = Tillora::Bench::percentile(samples, 0.95);
    state.counters["handshakes"] = server.handshakeCount() - handshakesBefore;
    state.counters["resumed"] = server.resumedCount() - resumedBefore;
    state.counters["failures"] = failures;
    QSslConfiguration::setDefaultConfiguration(saved);
}

} // namespace

BENCHMARK(BM_TlsCallThroughDelay)
    ->ArgNames({"tls", "call"})
    ->Args({12, 0})
    ->Args({12, 1})
    ->Args({12, 2})
    ->Args({13, 0})
    ->Args({13, 1})
    ->Args({13, 2})
    ->UseManualTime()
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return Tillora::Bench::runBenchmarks(argc, argv);
}
