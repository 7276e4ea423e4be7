// Blocking HttpClient round trips against the development middleware on
// loopback: what one middleware call costs the calling (GUI) thread.
// Arguments: reply kind (0 = small JSON object, 1 = 256 KiB JSON array,
// 2 = the cashier item route with a bearer, 3 = POST of a small JSON body),
// middleware thread (0 = the caller's thread, its work counts; 1 = a thread
// of its own), client (0 = one client for all calls, 1 = a new one per call).
#include "benchmain.h"
#include "middlewarethread.h"
#include "devmiddleware/devmiddleware.h"
#include "network/httpclient.h"
#include "timedcalls.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QThread>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

using Tillora::DevMiddleware::Reply;
using Tillora::DevMiddleware::Request;
using Tillora::DevMiddleware::Server;
using Tillora::Network::Http::HttpClient;

namespace {

// Rows differ in id, barcode and name, so the reply is not one record repeated. The barcode pads i
// to ten digits after 899: i = 42 gives 8990000000042. Prices run from 3500 to 3599 and start over
// every 100 rows.
QJsonArray bigArray()
{
    QJsonArray a;
    for (int i = 0; i < 1300; ++i)
        a.append(QJsonObject{{"id", i},
                             {"barcode", QStringLiteral("899%1").arg(i, 10, 10, QLatin1Char('0'))},
                             {"name", QStringLiteral("Mi Goreng Rasa Original 85 g nomor %1").arg(i)},
                             {"sell_price", 3500.0 + i % 100},
                             {"stock", 240.0},
                             {"unit_id", 2}});
    return a;
}

// Returns a server that is already listening, its bench routes added beforehand. A failed listen
// ends the process in qFatal, so callers need no check. Also handed to MiddlewareThread as the
// factory for the threaded runs.
std::unique_ptr<Server> startServer()
{
    auto server = std::make_unique<Server>();
    server->setJournalEnabled(false);
    server->route(QStringLiteral("GET"), QStringLiteral("/bench/small"),
                  [](const Request &) { return Reply::json(QJsonObject{{"ok", true}, {"n", 1}}); });
    // Built once and captured by value: requests do not pay for filling the array, and the handler
    // outlives this function, so a reference to the local would dangle.
    const QJsonArray big = bigArray();
    server->route(QStringLiteral("GET"), QStringLiteral("/bench/big"),
                  [big](const Request &) { return Reply::jsonArray(big); });
    server->route(QStringLiteral("POST"), QStringLiteral("/bench/echo"),
                  [](const Request &) { return Reply::json(QJsonObject{{"ok", true}}); });
    if (!server->listen(0))
        qFatal("development middleware did not start");
    return server;
}


// The parts of a request that depend on the server, worked out before timing starts. Each header
// is one whole "Name: value" string.
struct Target
{
    QString url;
    QStringList headers;
};

// Call it once the server listens, as the URLs start from its address. Kind 2 uses the first user
// and first item of the store, so both lists need an entry. A kind outside 0 to 3 gives an empty
// URL.
Target targetOf(Server &server, int kind)
{
    Target t;
    switch (kind) {
    case 0: t.url = server.url() + QStringLiteral("/bench/small"); break;
    case 1: t.url = server.url() + QStringLiteral("/bench/big"); break;
    case 2: {
        const QJsonArray users = server.store().value(QStringLiteral("users")).toArray();
        const int userId = users.first().toObject().value("id").toInt();
        const QJsonArray items = server.store().value(QStringLiteral("items")).toArray();
        const QString code = items.first().toObject().value("barcode").toString();
        t.url = server.url() + QStringLiteral("/api/v1/items/%1/cashier").arg(code);
        t.headers << QStringLiteral("Authorization: Bearer %1").arg(server.issueToken(userId));
        break;
    }
    case 3:
        t.url = server.url() + QStringLiteral("/bench/echo");
        t.headers << QStringLiteral("Content-Type: application/json");
        break;
    }
    return t;
}

void BM_HttpRoundTrip(benchmark::State &state)
{
    const int kind = int(state.range(0));
    const bool ownThread = state.range(1) != 0;
    const bool freshClient = state.range(2) != 0;

    // One of the two is filled per run. Both are declared before the shared client, so the client
    // is destroyed first, while its server still exists.
    std::unique_ptr<Server> local;
    std::unique_ptr<Tillora::Bench::MiddlewareThread> remote;
    Target target;
    if (ownThread) {
        remote = std::make_unique<Tillora::Bench::MiddlewareThread>(startServer);
        // The lambda fills target by reference and the calls below read it, so run has to finish
        // the lambda before it returns.
        remote->run([&](Server &s) { target = targetOf(s, kind); });
    } else {
        local = startServer();
        target = targetOf(*local, kind);
    }
    const QByteArray postBody = R"({"items":[{"id":1,"qty":2}],"total":7000})";

    auto call = [&](HttpClient &client) {
        return kind == 3 ? client.post(target.url, postBody, target.headers) : client.get(target.url, target.headers);
    };

    auto shared = std::make_unique<HttpClient>();
    // Warm-up: first connection, lazy initialisation.
    for (int i = 0; i < 20; ++i) {
        const auto r = call(*shared);
        if (!r.success) {
            // Stopping before timeCalls keeps a broken setup from being reported as a set of very
            // quick calls.
            state.SkipWithError(qPrintable(QStringLiteral("warm-up call failed: %1 %2").arg(r.statusCode).arg(r.message)));
            return;
        }
    }

    int failures = 0;
    const std::vector<double> samples = Tillora::Bench::timeCalls(state, [&] {
        // The new client is created and destroyed inside the timed callable, so its set-up and
        // tear-down count; the warm-up above only exercised the shared one.
        if (freshClient) {
            HttpClient client;
            failures += call(client).success ? 0 : 1;
        } else {
            failures += call(*shared).success ? 0 : 1;
        }
    });
    state.counters["p50_ms"] = Tillora::Bench::percentile(samples, 0.50);
    // Of 1000 samples, about 50 lie above p95 and about 10 above p99. Failed calls stay among the
    // samples, so read these figures together with the failures counter.
    state.counters["p95_ms"] = Tillora::Bench::percentile(samples, 0.95);
    state.counters["p99_ms"] = Tillora::Bench::percentile(samples, 0.99);
    state.counters["failures"] = failures;
}

} // namespace

// The last set, {0, 1, 1}, differs from {0, 1, 0} only in the client, so the gap between them is
// the cost of a new one per call.
BENCHMARK(BM_HttpRoundTrip)
    ->ArgNames({"kind", "mwthread", "fresh"})
    ->Args({0, 0, 0})
    ->Args({0, 1, 0})
    ->Args({1, 0, 0})
    ->Args({1, 1, 0})
    ->Args({2, 0, 0})
    ->Args({2, 1, 0})
    ->Args({3, 0, 0})
    ->Args({3, 1, 0})
    ->Args({0, 1, 1})
    ->UseManualTime()
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    return Tillora::Bench::runBenchmarks(argc, argv);
}
