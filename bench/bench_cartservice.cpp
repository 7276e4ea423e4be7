// Cost of the cart operations a cashier tab runs on every scan and every
// promotion evaluation, for carts of 50 to 500 lines. The per-line counter
// ("line") should stay flat as the cart grows.
#include "services/cashier/cartservice.h"

#include <QStringList>
#include <QVariantMap>

#include <benchmark/benchmark.h>

using Tillora::Services::Cashier::CartService;

namespace {

QVariantMap productMap(int i)
{
    // Shaped like an item reply of the middleware.
    return QVariantMap{{"id", 1000 + i},
                       {"barcode", QStringLiteral("8991234%1").arg(i, 6, 10, QLatin1Char('0'))},
                       {"name", QStringLiteral("Item number %1").arg(i)},
                       {"sell_price", 1500.0 + (i % 97) * 250.0},
                       {"stock", 40},
                       {"unit_id", 1},
                       {"unit", "PCS"},
                       {"category_id", 10 + i % 7},
                       {"allow_decimal_qty", false},
                       {"flag", ""}};
}

// The product maps as the lookup hands them over, made once: building them
// is the lookup's cost, not the cart's.
const QList<QVariantMap> &products(int lines)
{
    static QList<QVariantMap> made;
    while (made.size() < lines)
        made.append(productMap(static_cast<int>(made.size())));
    return made;
}

void buildCart(CartService &cart, int lines)
{
    const QList<QVariantMap> &maps = products(lines);
    cart.setTaxConfig(3, 11, 0, false);
    for (int i = 0; i < lines; ++i)
        cart.addItem(maps.at(i), 1 + i % 3);
}

void addRewardLines(CartService &cart)
{
    cart.addRewardItem({{"barcode", "DISCOUNT_41"}, {"price", -2500}, {"reward_identifier_code", "d41"},
                        {"program_id", 41}, {"reward_id", 7}});
    cart.addRewardItem({{"barcode", "REWARD_PRODUCT_42"}, {"price", 0}, {"reward_identifier_code", "p42"},
                        {"program_id", 42}, {"reward_product_id", 9}});
    cart.addRewardItem({{"barcode", "PAYMENT_PROMO_43_2"}, {"price", -1000}, {"reward_identifier_code", "pp43"},
                        {"is_payment_promo", true}, {"required_payment_method_id", 2}});
}

// Twenty promotions: whole-cart ones and ones restricted to a tenth of the products.
struct Promotion
{
    QStringList barcodes;
    double discount;
    bool stacked;
};

QList<Promotion> promotionsFor(int lines)
{
    QList<Promotion> promos;
    for (int p = 0; p < 20; ++p) {
        Promotion promo;
        if (p % 2 == 1) {
            for (int i = p; i < lines; i += 10)
                promo.barcodes << productMap(i).value("barcode").toString();
        }
        promo.discount = 500.0 + p * 125.0;
        promo.stacked = p % 3 == 0;
        promos << promo;
    }
    return promos;
}

void setLineCounters(benchmark::State &state, int lines)
{
    state.SetComplexityN(lines);
    state.counters["line"] = benchmark::Counter(lines, benchmark::Counter::kIsIterationInvariantRate
                                                           | benchmark::Counter::kInvert);
}

void BM_BuildCart(benchmark::State &state)
{
    const int lines = static_cast<int>(state.range(0));
    for (auto _ : state) {
        CartService cart;
        buildCart(cart, lines);
        benchmark::DoNotOptimize(cart.calculateTotal());
    }
    setLineCounters(state, lines);
}

void reevaluate(CartService &cart, const QList<Promotion> &promos)
{
    cart.removeRewardLines();
    cart.clearPromoDiscounts();
    for (int p = 0; p < promos.size(); ++p) {
        const Promotion &promo = promos.at(p);
        if (promo.stacked)
            cart.applyStackedPromoDiscount(promo.discount, 1e9, promo.barcodes, 40 + p, "Promo", "fixed",
                                           promo.discount, p, 0);
        else
            cart.applyPercentPromoDiscount(promo.discount, 1e9, promo.barcodes, 40 + p, "Promo", "percent",
                                           5, p, 2);
    }
    addRewardLines(cart);
}

void BM_ReevaluationCycle(benchmark::State &state)
{
    const int lines = static_cast<int>(state.range(0));
    CartService cart;
    buildCart(cart, lines);
    cart.addRewardItem({{"barcode", "VOUCHER_5"}, {"price", -10000}, {"coupon_id", 5}});
    const QList<Promotion> promos = promotionsFor(lines);
    addRewardLines(cart);
    for (auto _ : state) {
        reevaluate(cart, promos);
        benchmark::DoNotOptimize(cart.calculateTotal());
    }
    setLineCounters(state, lines);
}

// What a scan costs the cart end to end: a re-evaluation, then every line
// exported (for the pending file), with the promotion entries all new.
void BM_ReevaluateAndExport(benchmark::State &state)
{
    const int lines = static_cast<int>(state.range(0));
    CartService cart;
    buildCart(cart, lines);
    const QList<Promotion> promos = promotionsFor(lines);
    addRewardLines(cart);
    for (auto _ : state) {
        reevaluate(cart, promos);
        benchmark::DoNotOptimize(cart.getItems());
    }
    setLineCounters(state, lines);
}

void BM_ExportLines(benchmark::State &state)
{
    const int lines = static_cast<int>(state.range(0));
    CartService cart;
    buildCart(cart, lines);
    for (const Promotion &promo : promotionsFor(lines))
        cart.applyStackedPromoDiscount(promo.discount, 1e9, promo.barcodes, 1, "Promo", "fixed", 1, 1, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(cart.getItems());
    setLineCounters(state, lines);
}

// What the item table reads for one redrawn row (per itemUpdated), in the
// middle of a cart whose lines carry their promotions.
void BM_ReadOneRow(benchmark::State &state)
{
    const int lines = static_cast<int>(state.range(0));
    CartService cart;
    buildCart(cart, lines);
    for (const Promotion &promo : promotionsFor(lines))
        cart.applyStackedPromoDiscount(promo.discount, 1e9, promo.barcodes, 1, "Promo", "fixed", 1, 1, 0);
    const int row = lines / 2;
    for (auto _ : state)
        benchmark::DoNotOptimize(cart.getItemDataAt(row));
    state.SetComplexityN(lines);
}

// One scan into a full cart: the code is looked up and its line merged.
void BM_ScanIntoCart(benchmark::State &state)
{
    const int lines = static_cast<int>(state.range(0));
    CartService cart;
    buildCart(cart, lines);
    const QVariantMap last = products(lines).at(lines - 1);
    for (auto _ : state)
        cart.addItem(last, 1);
    state.SetComplexityN(lines);
}

void lineCounts(benchmark::internal::Benchmark *b)
{
    for (int n : {50, 100, 200, 500})
        b->Arg(n);
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_BuildCart)->Apply(lineCounts)->Complexity();
BENCHMARK(BM_ReevaluationCycle)->Apply(lineCounts)->Complexity();
BENCHMARK(BM_ExportLines)->Apply(lineCounts)->Complexity();
BENCHMARK(BM_ReevaluateAndExport)->Apply(lineCounts)->Complexity();
BENCHMARK(BM_ReadOneRow)->Apply(lineCounts)->Complexity();
BENCHMARK(BM_ScanIntoCart)->Apply(lineCounts)->Complexity();

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

int main(int argc, char **argv)
{
    // The cart's console debug lines would time the terminal, not the cart.
    qInstallMessageHandler(quiet);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
