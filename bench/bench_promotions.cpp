// Cost of one promotion evaluation as a cashier tab runs it after every scan:
// the cart lookup (answered in memory), the index, the candidates, the rule
// checks and rewards, for carts of 50 and 500 lines against 20 and 200
// programs of a realistic mix.
#include "benchmain.h"
#include "config/configmanager.h"
#include "services/promotion/promotionapiservice.h"
#include "services/promotion/promotioncache.h"
#include "support/promotionbuilders.h"
#include "support/recordinghttpclient.h"
#include "utils/logger.h"

#include <QStandardPaths>

using Tillora::Config::ConfigManager;
using Tillora::Services::Cashier::PromotionCache;
using Tillora::Services::Promotion::PromotionApiService;
using Tillora::Utils::Logger;
using namespace Tillora::Test::Promo;

namespace {

constexpr int kFirstProduct = 1000;

QVariantList cartOf(int lines)
{
    QVariantList items;
    for (int i = 0; i < lines; ++i)
        items.append(line(kFirstProduct + i, 1 + i % 3, 1500.0 + (i % 97) * 250.0, {{"category_id", 10 + i % 7}}));
    return items;
}

double subtotalOf(const QVariantList &items)
{
    double sum = 0.0;
    for (const QVariant &item : items)
        sum += item.toMap().value("qty").toDouble() * item.toMap().value("price").toDouble();
    return sum;
}

// Products a program names: spread over the cart, some beyond it.
QVariantList productsFor(int program, int count, int lines)
{
    QVariantList ids;
    for (int k = 0; k < count; ++k)
        ids.append(kFirstProduct + (program * 7 + k * 13) % (lines + lines / 5 + 1));
    return ids;
}

// Ten kinds in turn, as a store configures them.
QVariantList programsFor(int count, int lines)
{
    QVariantList programs;
    for (int p = 0; p < count; ++p) {
        const int id = p + 1;
        const int rewardId = id * 10 + 1;
        const QVariantMap seq{{"sequence", 10 + p % 30}};
        switch (p % 10) {
        case 0: // whole order, with a minimum
            programs.append(program(id, {rule({{"minimum_amount", 100000}})},
                                    {discountReward(rewardId, "percent", 5, {{"discount_max_amount", 15000}})}, seq));
            break;
        case 1: // specific percent
        case 2:
            programs.append(program(id, {productRule(productsFor(p, 4, lines))},
                                    {productDiscount(rewardId, "percent", 10, productsFor(p, 4, lines))}, seq));
            break;
        case 3: // cheapest of a group, from 3 items
            programs.append(program(id, {productRule(productsFor(p, 6, lines), {{"minimum_qty", 3}})},
                                    {productDiscount(rewardId, "percent", 20, productsFor(p, 6, lines),
                                                     {{"discount_applicability", "cheapest"}})},
                                    seq));
            break;
        case 4: // stackable amount per unit
            programs.append(program(id, {productRule(productsFor(p, 2, lines))},
                                    {productDiscount(rewardId, "per_unit", 500, productsFor(p, 2, lines))},
                                    merged(seq, {{"is_stackable", true}})));
            break;
        case 5: { // buy 2 get 1 of the same product
            const QVariantList product = productsFor(p, 1, lines);
            programs.append(program(id, {productRule(product, {{"reward_point_mode", "unit"}, {"minimum_qty", 2}})},
                                    {productReward(rewardId, product.first().toInt(), 2, 0)},
                                    merged(seq, {{"program_type", "buy_x_get_y"}})));
            break;
        }
        case 6: // free gift with a product
            programs.append(program(id, {productRule(productsFor(p, 1, lines), {{"reward_point_mode", "order"}})},
                                    {productReward(rewardId, 5000 + p, 1, 0)}, seq));
            break;
        case 7: // loyalty points per Rupiah
            programs.append(program(id, {rule({{"reward_point_mode", "money"}, {"reward_point_amount", 0.001}})},
                                    {productReward(rewardId, 6000 + p, 500, 0)},
                                    merged(seq, {{"program_type", "loyalty"}})));
            break;
        case 8: // payment method
            programs.append(program(id, {rule({{"payment_method_ids", QVariantList{2, 3}}, {"minimum_amount", 50000}})},
                                    {discountReward(rewardId, "percent", 10, {{"discount_max_amount", 20000}})}, seq));
            break;
        case 9: // quota-limited amount per order, text id list
            programs.append(program(id, {rule({{"any_product", false}, {"product_ids_json", "[" + QString::number(kFirstProduct + p % lines) + "]"}})},
                                    {productDiscount(rewardId, "per_order", 2000, productsFor(p, 1, lines))},
                                    merged(seq, {{"limit_quantity", true}, {"remaining_qty", 40}})));
            break;
        }
    }
    return programs;
}

void evaluate(benchmark::State &state, Logger::LogLevel threshold)
{
    const int lines = int(state.range(0));
    const int programCount = int(state.range(1));
    Logger::instance()->setLogLevel(threshold);
    ConfigManager::instance()->setAccessToken(QStringLiteral("bench-token"));
    Tillora::Test::RecordingHttpClient http;
    answerWithPrograms(http, programsFor(programCount, lines));
    PromotionApiService service(nullptr, &http, ConfigManager::instance());
    PromotionCache cache(&service, nullptr);
    cache.setDateSource([] { return today(); });
    const QVariantList items = cartOf(lines);
    const double subtotal = subtotalOf(items);

    int applied = 0;
    for (auto _ : state) {
        const QVariantMap result = cache.evaluatePromotions(items, subtotal, 7);
        applied = result.value("applicable_promotions").toList().size();
        benchmark::DoNotOptimize(result);
        http.calls.clear();
    }
    state.counters["applied"] = applied;
    Logger::instance()->setLogLevel(Logger::Info);
}

void BM_Evaluate(benchmark::State &state)
{
    evaluate(state, Logger::Warning);
}

// The shipped threshold: every program and rule line goes to the log file.
void BM_EvaluateLogged(benchmark::State &state)
{
    evaluate(state, Logger::Info);
}

void sizes(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"lines", "programs"});
    for (const auto &[lines, programs] : {std::pair{50, 20}, {500, 20}, {50, 200}, {500, 200}})
        b->Args({lines, programs});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Evaluate)->Apply(sizes);
BENCHMARK(BM_EvaluateLogged)->Apply(sizes);

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

int main(int argc, char **argv)
{
    // Console lines would time the terminal; the log file (in the run's
    // throwaway folder) is still written.
    qInstallMessageHandler(quiet);
    return Tillora::Bench::runBenchmarks(argc, argv);
}
