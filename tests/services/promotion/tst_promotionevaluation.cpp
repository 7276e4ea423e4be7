// Cart + programs -> evaluation result, with exact figures; the payment-method
// promotions; the fetch, its fallback and the demo store over real HTTP.
#include "config/configmanager.h"
#include "services/promotion/promotionapiservice.h"
#include "services/promotion/promotioncache.h"
#include "support/logcapture.h"
#include "support/promotionbuilders.h"
#include "support/promotionfixture.h"
#include "support/recordinghttpclient.h"
#include "support/scopedloglevel.h"
#include "utils/logger.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using Tillora::Config::ConfigManager;
using Tillora::Services::Cashier::PromotionCache;
using Tillora::Services::Promotion::PromotionApiService;
using namespace Tillora::Test;
using namespace Tillora::Test::Promo;

using Expected = QList<QPair<QString, QVariant>>;
// Lets the alias serve as a column type for QTest::addColumn and QFETCH. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Expected)

namespace {

// The value at a path such as "applicable_promotions/0/reward_line/qty";
// "programs" is the list of applied program ids. Invalid when absent.
QVariant valueAt(const QVariantMap &result, const QString &path)
{
    // Shorthand that collects the ids in the order of application, so a row can check which
    // programs applied and their order at once. A result without the list gives an empty list
    // here, not an invalid value.
    if (path == QLatin1String("programs")) {
        QVariantList ids;
        for (const QVariant &applied : result.value("applicable_promotions").toList())
            ids.append(applied.toMap().value("program_id").toInt());
        return ids;
    }
    // Each step replaces current with the part found below it: the result map, then the list, then
    // its entry 0, then reward_line, then qty.
    QVariant current = result;
    for (const QString &part : path.split('/')) {
        bool isIndex = false;
        const int index = part.toInt(&isIndex);
        // A part that reads as a number is taken as a list position, so a map key made of digits
        // can't be reached. Position 1 in a list of one entry gives an invalid value, which is how
        // rows state that there is no second entry.
        if (isIndex) {
            const QVariantList list = current.toList();
            if (index < 0 || index >= list.size())
                return {};
            current = list.at(index);
        } else {
            const QVariantMap map = current.toMap();
            // Tested with contains() because value() alone would not tell a missing key from one
            // that holds an invalid value. Something that isn't a map turns into an empty map here
            // and so counts as absent.
            if (!map.contains(part))
                return {};
            current = map.value(part);
        }
    }
    return current;
}

// Text and booleans are left out on purpose of the check: a "3" in the result must not pass where
// the number 3 is expected.
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Double:
    case QMetaType::LongLong:
        return true;
    default:
        return false;
    }
}

bool sameValue(const QVariant &actual, const QVariant &expected)
{
    // The expected side picks the comparison. Integers and doubles are interchangeable, so an
    // expected 2 accepts 2.0, and the tolerance absorbs rounding of amounts such as 10 percent of
    // a price.
    if (isNumber(expected))
        return isNumber(actual) && qAbs(actual.toDouble() - expected.toDouble()) < 1e-6;
    // Lists are compared by position and through their text, which lets a QStringList match a
    // QVariantList holding the same strings and an int 1 match a double 1.0.
    if (expected.typeId() == QMetaType::QVariantList || expected.typeId() == QMetaType::QStringList) {
        const QVariantList a = actual.toList();
        const QVariantList e = expected.toList();
        if (a.size() != e.size())
            return false;
        for (int i = 0; i < a.size(); ++i) {
            if (a.at(i).toString() != e.at(i).toString())
                return false;
        }
        return true;
    }
    // Whatever is left, such as text and booleans, has to agree in type too, since QVariant's own
    // comparison may convert between types.
    return actual.typeId() == expected.typeId() && actual == expected;
}

// Prints the type next to the value, so a failure caused by a type alone stays readable: int(3)
// against QString(3).
QString show(const QVariant &v)
{
    if (!v.isValid())
        return QStringLiteral("<absent>");
    if (v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList) {
        QStringList parts;
        for (const QVariant &e : v.toList())
            parts << e.toString();
        return "[" + parts.join(',') + "]";
    }
    return QStringLiteral("%1(%2)").arg(QString::fromLatin1(v.typeName()), v.toString());
}

// Checks the listed paths and ignores the rest of the result. A failed check leaves this helper
// and marks the test as failed, but the calling test function carries on with its next statement.
void verifyListed(const QVariantMap &result, const Expected &expected)
{
    for (const auto &[path, value] : expected) {
        const QVariant actual = valueAt(result, path);
        // An invalid expected value turns the check round: the path must then be absent. Rows use
        // this for keys that belong to another kind of discount.
        const bool ok = value.isValid() ? sameValue(actual, value) : !actual.isValid();
        QVERIFY2(ok, qPrintable(QStringLiteral("%1: got %2, expected %3").arg(path, show(actual), show(value))));
    }
}

// What every result must be, whatever the cart.
void verifyWellFormed(const QVariantMap &result)
{
    // keys() of a QVariantMap is sorted, so this list has to stay alphabetical. It is an exact
    // match: a new key in the result has to be added here. Results of the payment-method
    // evaluation carry more keys and are not passed to this helper.
    QCOMPARE(result.keys(), (QStringList{"applicable_promotions", "earned_points", "error", "has_member_only",
                                          "total_discount"}));
    QVERIFY(result.value("error").toString().isEmpty());
    // The total is added up again from the entries, so a discount that is capped in one place and
    // not in the other shows up.
    double sum = 0.0;
    for (const QVariant &applied : result.value("applicable_promotions").toList())
        sum += applied.toMap().value("discount_amount").toDouble();
    QVERIFY2(qAbs(result.value("total_discount").toDouble() - sum) < 1e-6, "total_discount is not the sum");
}

QVariantList cart(std::initializer_list<QVariantMap> lines)
{
    QVariantList list;
    for (const QVariantMap &l : lines)
        list.append(l);
    return list;
}

// Merged with a sequence in the rows below. Stackable programs run ahead of the others and share a
// product instead of claiming it for themselves.
const QVariantMap kStackable{{"is_stackable", true}};

} // namespace

class TestPromotionEvaluation : public QObject
{
    Q_OBJECT

    // The engine of one tab over an HTTP stand-in that answers the lookup.
    struct Engine
    {
        // The token goes into the process-wide configuration, because the service refuses to send
        // anything without one. The date source is pinned to the fixed test day, so the date rows
        // don't depend on the clock.
        Engine()
        {
            ConfigManager::instance()->setAccessToken(QStringLiteral("test-token"));
            cache.setDateSource(&Promo::today);
        }
        // The three members are built in the order of declaration and each needs the address of
        // the one before it, so http, service and cache must not be reordered. Destruction runs
        // the other way, which takes the cache down first.
        RecordingHttpClient http;
        PromotionApiService service{nullptr, &http, ConfigManager::instance()};
        PromotionCache cache{&service, nullptr};
    };

private slots:
    void initTestCase() { useApplicationIdentity(); }

    // Each row gives the programs the lookup will answer with, the cart, its subtotal, the
    // customer (0 for none), the paths to check and the log lines that must appear. The subtotal
    // is passed separately and is not computed from the cart, so the two have to be kept in step
    // by hand.
    void evaluation_data()
    {
        QTest::addColumn<QVariantList>("programs");
        QTest::addColumn<QVariantList>("items");
        QTest::addColumn<double>("subtotal");
        QTest::addColumn<int>("customerId");
        QTest::addColumn<Expected>("expected");
        QTest::addColumn<QStringList>("logLines");

        // A rule with no change to the builder's defaults. As the log text of the first row shows,
        // it has no minimum and accepts any product.
        const QVariantList anyRule{rule()};

        // The base case: 10 percent of 100000 is 10000, booked as one reward line of quantity 1 at
        // -10000. A whole-order discount has no trigger barcode and leaves out the line-discount
        // key altogether.
        QTest::newRow("whole-order percent 10 on 100000")
            << QVariantList{program(1, anyRule, {discountReward(11, "percent", 10)})}
            << cart({line(7, 1, 100000)}) << 100000.0 << 0
            << Expected{{"programs", QVariantList{1}},
                        {"applicable_promotions/0/discount_amount", 10000.0},
                        {"applicable_promotions/0/qualifying_qty", 1.0},
                        {"applicable_promotions/0/discount_type", "percent"},
                        {"applicable_promotions/0/reward_type", "discount"},
                        {"applicable_promotions/0/apply_as_line_discount", QVariant()},
                        {"applicable_promotions/0/reward_line/qty", 1.0},
                        {"applicable_promotions/0/reward_line/price_unit", -10000.0},
                        {"applicable_promotions/0/reward_line/reward_identifier_code", "REWARD_1_11"},
                        {"applicable_promotions/0/reward_line/trigger_product_barcode", ""},
                        {"applicable_promotions/0/reward_line/is_order_based", true},
                        {"applicable_promotions/0/reward_line/discount_line_product_id", 911},
                        {"total_discount", 10000.0}}
            << QStringList{"  -> Rule conditions met: minAmount=0, minQty=0, anyProduct=1, qualifyingSubtotal=100000, "
                           "qualifyingQty=1"};

        // The effective remainder of 2 wins over the plain remainder of 9. The discount is scaled
        // to the units covered: 10 percent of 100000 is 10000, and 2 of 5 units give 4000. The
        // qualifying quantity still reports all 5.
        QTest::newRow("quota covers 2 of 5: 4000")
            << QVariantList{program(1, anyRule, {discountReward(11, "percent", 10)},
                                    {{"limit_quantity", true}, {"remaining_qty", 9}, {"effective_remaining_qty", 2}})}
            << cart({line(7, 5, 20000)}) << 100000.0 << 0
            << Expected{{"applicable_promotions/0/effective_qty", 2.0},
                        {"applicable_promotions/0/qualifying_qty", 5.0},
                        {"applicable_promotions/0/remaining_qty", 2.0},
                        {"applicable_promotions/0/discount_amount", 4000.0}}
            << QStringList{};

        // A remainder of 0 drops the program before its reward is looked at, so no entry with a
        // zero discount is left in the result.
        QTest::newRow("quota spent: skipped")
            << QVariantList{program(1, anyRule, {discountReward(11, "percent", 10)},
                                    {{"limit_quantity", true}, {"remaining_qty", 0}})}
            << cart({line(7, 5, 20000)}) << 100000.0 << 0 << Expected{{"programs", QVariantList{}}}
            << QStringList{"  -> SKIPPED: quantity cap reached (remaining=0)"};

        // A per-unit discount keeps its unit form in the reward line: 3 units at -1000, not one
        // unit at -3000.
        QTest::newRow("per_unit 1000 x 3")
            << QVariantList{program(1, anyRule, {discountReward(11, "per_unit", 1000)})}
            << cart({line(7, 3, 5000)}) << 15000.0 << 0
            << Expected{{"applicable_promotions/0/discount_amount", 3000.0},
                        {"applicable_promotions/0/reward_line/qty", 3.0},
                        {"applicable_promotions/0/reward_line/price_unit", -1000.0}}
            << QStringList{};

        // The cap breaks the unit form. Three units at -1000 would book 3000, so the line falls
        // back to one unit at -2500, and quantity times price still equals the discount.
        QTest::newRow("per_unit 1000 x 3 capped at 2500: one unit of -2500")
            << QVariantList{program(1, anyRule, {discountReward(11, "per_unit", 1000, {{"discount_max_amount", 2500}})})}
            << cart({line(7, 3, 5000)}) << 15000.0 << 0
            << Expected{{"applicable_promotions/0/discount_amount", 2500.0},
                        {"applicable_promotions/0/reward_line/qty", 1.0},
                        {"applicable_promotions/0/reward_line/price_unit", -2500.0}}
            << QStringList{};

        // 10 percent of 80000 is 8000, and the cap brings both the amount and the price of the
        // reward line down to 5000.
        QTest::newRow("cap 5000 of 8000")
            << QVariantList{program(1, anyRule, {discountReward(11, "percent", 10, {{"discount_max_amount", 5000}})})}
            << cart({line(7, 1, 80000)}) << 80000.0 << 0
            << Expected{{"applicable_promotions/0/discount_amount", 5000.0},
                        {"applicable_promotions/0/reward_line/price_unit", -5000.0}}
            << QStringList{};

        // The boundary of the row above: 8000 against a cap of 8000 passes through unchanged.
        QTest::newRow("cap equal to the amount")
            << QVariantList{program(1, anyRule, {discountReward(11, "percent", 10, {{"discount_max_amount", 8000}})})}
            << cart({line(7, 1, 80000)}) << 80000.0 << 0
            << Expected{{"applicable_promotions/0/discount_amount", 8000.0}} << QStringList{};

        // The amount and the claim use different sets of lines. Half of 3000 + 2000 gives 2500,
        // with both barcodes listed as triggers, yet product 8 alone is used up. Product 7 stays
        // free for the second program, 20 percent of 3000, which is 600, making 3100 in all.
        QTest::newRow("cheapest 50 claims product 8 only; specific 20 on 7 still applies")
            << QVariantList{program(1, anyRule, {productDiscount(11, "percent", 50, {7, 8}, {{"discount_applicability", "cheapest"}})},
                                    {{"sequence", 1}}),
                            program(2, anyRule, {productDiscount(21, "percent", 20, {7})}, {{"sequence", 2}})}
            << cart({line(7, 1, 3000), line(8, 1, 2000)}) << 5000.0 << 0
            << Expected{{"programs", QVariantList{1, 2}},
                        {"applicable_promotions/0/discount_amount", 2500.0},
                        {"applicable_promotions/0/apply_as_line_discount", true},
                        {"applicable_promotions/0/qualifying_subtotal", 5000.0},
                        {"applicable_promotions/0/trigger_product_barcodes", QStringList{barcodeOf(7), barcodeOf(8)}},
                        {"applicable_promotions/0/reward_line/is_order_based", false},
                        {"applicable_promotions/1/discount_amount", 600.0},
                        {"applicable_promotions/1/reward_line/trigger_product_barcode", barcodeOf(7)},
                        {"total_discount", 3100.0}}
            << QStringList{};

        // Both lines hold product 7 under different barcodes, so 20 percent is taken of 10000. The
        // claim is kept by product and not by line, which is why the second program finds nothing
        // on either barcode.
        QTest::newRow("specific percent claims: a second non-stackable on the product gives nothing")
            << QVariantList{program(1, anyRule, {productDiscount(11, "percent", 20, {7})}, {{"sequence", 1}}),
                            program(2, anyRule, {productDiscount(21, "percent", 20, {7})}, {{"sequence", 2}})}
            << cart({line(7, 1, 5000), line(7, 1, 5000, {{"barcode", "B2"}})}) << 10000.0 << 0
            << Expected{{"programs", QVariantList{1}},
                        {"applicable_promotions/0/discount_amount", 2000.0},
                        {"applicable_promotions/0/qualifying_subtotal", 10000.0},
                        {"applicable_promotions/0/trigger_product_barcodes", QStringList{barcodeOf(7), "B2"}}}
            << QStringList{};

        // The stackable program runs first in spite of its sequence of 90, and its 15000 lowers
        // what later rules measure: 60000 - 15000 = 45000, below 50000. Run the other way round,
        // the first program would have met its minimum.
        QTest::newRow("stackable per_order 15000 makes a later minimum 50000 fail on 60000")
            << QVariantList{program(1, {rule({{"minimum_amount", 50000}})}, {discountReward(11, "percent", 10)}),
                            program(2, anyRule, {productDiscount(21, "per_order", 15000, {7})},
                                    {{"is_stackable", true}, {"sequence", 90}})}
            << cart({line(7, 1, 60000)}) << 60000.0 << 0
            << Expected{{"programs", QVariantList{2}}, {"applicable_promotions/0/discount_amount", 15000.0}}
            << QStringList{"  -> Rule minAmount=50000 not met (qualifyingSubtotal=45000)"};

        // Five units earn 5 points, and at 2 points a claim that makes 2 claims with 1 point left
        // over. The reward has a price of 0, so the price of the trigger line is used: 2 x 12000 =
        // 24000.
        QTest::newRow("buy 5 at 12000, 2 points a claim: 2 free of the same product")
            << QVariantList{program(5, {productRule({7}, {{"reward_point_mode", "unit"}, {"reward_point_amount", 1}})},
                                    {productReward(51, 7, 2, 0)}, {{"program_type", "buy_x_get_y"}})}
            << cart({line(7, 5, 12000)}) << 60000.0 << 0
            << Expected{{"applicable_promotions/0/discount_amount", 24000.0},
                        {"applicable_promotions/0/discount_type", "product"},
                        {"applicable_promotions/0/reward_type", "product"},
                        {"applicable_promotions/0/reward_line/qty", 2},
                        {"applicable_promotions/0/reward_line/price_unit", -12000.0},
                        {"applicable_promotions/0/reward_line/reward_product_price", 12000.0},
                        {"applicable_promotions/0/reward_line/reward_identifier_code", "PRODUCT_REWARD_5_51"},
                        {"applicable_promotions/0/reward_line/is_same_product_reward", true},
                        {"applicable_promotions/0/reward_line/is_order_based", false},
                        {"applicable_promotions/0/reward_line/trigger_product_barcode", barcodeOf(7)}}
            << QStringList{"  -> Same-product reward: using trigger price 12000",
                           "Product Reward: APPLIED - Program 'Program 5', claimableQty=2, rewardPrice=12000, value=24000"};

        // The rules overlap on product 7, but its units earn points once. Four points at 2 a claim
        // give 2 free units worth 6000; adding up both rules would give 8 points and 4 free units.
        QTest::newRow("4 units under two matching rules, 2 points a claim: 2 free, not 4")
            << QVariantList{program(5, {productRule({7}, {{"reward_point_mode", "unit"}, {"reward_point_amount", 1}}),
                                        productRule({7, 8}, {{"reward_point_mode", "unit"}, {"reward_point_amount", 1}})},
                                    {productReward(51, 7, 2, 0)}, {{"program_type", "buy_x_get_y"}})}
            << cart({line(7, 4, 3000)}) << 12000.0 << 0
            << Expected{{"applicable_promotions/0/reward_line/qty", 2},
                        {"applicable_promotions/0/discount_amount", 6000.0}}
            << QStringList{};

        // Three claims of 2147483647 come to 6442450941, which doesn't fit in a 32-bit int. The
        // quantity is held at 1000000000 instead of wrapping to some other number.
        QTest::newRow("reward qty 2147483647 times 3 claims: bounded, no overflow")
            << QVariantList{program(5, {productRule({7}, {{"reward_point_mode", "unit"}, {"reward_point_amount", 1}})},
                                    {productReward(51, 7, 1, 0, {{"reward_product_qty", 2147483647}})},
                                    {{"program_type", "buy_x_get_y"}})}
            << cart({line(7, 3, 1000)}) << 3000.0 << 0
            << Expected{{"applicable_promotions/0/reward_line/qty", 1000000000}} << QStringList{};

        // A negative price marks the reward product as a discount in disguise: its absolute value
        // is taken as the amount, and the line counts as order-based because product 30 isn't a
        // product of the cart.
        QTest::newRow("product price -5000: a fixed discount of 5000")
            << QVariantList{program(6, {rule({{"reward_point_mode", "order"}, {"reward_point_amount", 1}})},
                                    {productReward(61, 30, 1, -5000)})}
            << cart({line(7, 1, 20000)}) << 20000.0 << 0
            << Expected{{"applicable_promotions/0/discount_amount", 5000.0},
                        {"applicable_promotions/0/reward_line/is_fixed_discount", true},
                        {"applicable_promotions/0/reward_line/price_unit", -5000.0},
                        {"applicable_promotions/0/reward_line/qty", 1},
                        {"applicable_promotions/0/reward_line/is_order_based", true},
                        {"applicable_promotions/0/reward_line/is_same_product_reward", false}}
            << QStringList{"  -> Fixed discount product detected: using absolute value 5000"};

        // Two units pay for one claim on product 7, and the claim takes the whole product. The 10
        // percent of the second program then has no line left to work on, so that program doesn't
        // appear with a zero.
        QTest::newRow("product reward claims its trigger: a later specific discount finds nothing")
            << QVariantList{program(5, {productRule({7}, {{"reward_point_mode", "unit"}})}, {productReward(51, 7, 2, 0)},
                                    {{"program_type", "buy_x_get_y"}, {"sequence", 1}}),
                            program(6, anyRule, {productDiscount(61, "percent", 10, {7})}, {{"sequence", 2}})}
            << cart({line(7, 2, 3000)}) << 6000.0 << 0
            << Expected{{"programs", QVariantList{5}}} << QStringList{};

        // Shared by the money rows below: 0.001 points for each unit of currency, so one point for
        // every 1000 spent.
        const QVariantMap loyaltyMoney{{"reward_point_mode", "money"}, {"reward_point_amount", 0.001}};
        // 123456 x 0.001 is 123.456, cut to whole points. The program earns without being listed
        // as applied, because loyalty programs give no automatic discount.
        QTest::newRow("money points 0.001 x 123456: 123")
            << QVariantList{program(1, {rule(loyaltyMoney)}, {}, {{"program_type", "loyalty"}})}
            << cart({line(7, 1, 123456)}) << 123456.0 << 0
            << Expected{{"earned_points", 123.0}, {"programs", QVariantList{}}}
            << QStringList{"  -> SKIPPED: loyalty program earns only, no auto discount"};

        // Withheld points don't raise has_member_only. A withheld discount does, as the
        // member-only row further down shows.
        QTest::newRow("member-only loyalty earns nothing without a member")
            << QVariantList{program(1, {rule(loyaltyMoney)}, {}, {{"program_type", "loyalty"}, {"is_nominative", true}})}
            << cart({line(7, 1, 123456)}) << 123456.0 << 0
            << Expected{{"earned_points", 0.0}, {"has_member_only", false}} << QStringList{};

        QTest::newRow("member-only loyalty earns with a member")
            << QVariantList{program(1, {rule(loyaltyMoney)}, {}, {{"program_type", "loyalty"}, {"is_nominative", true}})}
            << cart({line(7, 1, 123456)}) << 123456.0 << 12 << Expected{{"earned_points", 123.0}} << QStringList{};

        // Ten points for each unit, used with a rule for any product and with one bound to product
        // 7.
        const QVariantMap unitPoints{{"reward_point_mode", "unit"}, {"reward_point_amount", 10}};
        // 3 + 2 units give 50 points. The third line is a reward line of an earlier evaluation;
        // counting its unit would make it 60.
        QTest::newRow("unit points 10 x 5 units: 50")
            << QVariantList{program(1, {rule(unitPoints)}, {}, {{"program_type", "loyalty"}})}
            << cart({line(7, 3, 1000), line(8, 2, 1000), line(950, 1, -500, {{"is_reward_line", true}})}) << 5000.0 << 0
            << Expected{{"earned_points", 50.0}} << QStringList{};

        // The 2 units of product 8 fall outside the rule, which leaves 3 x 10.
        QTest::newRow("unit points 10 on product 7 only: 30")
            << QVariantList{program(1, {productRule({7}, unitPoints)}, {}, {{"program_type", "loyalty"}})}
            << cart({line(7, 3, 1000), line(8, 2, 1000)}) << 5000.0 << 0 << Expected{{"earned_points", 30.0}}
            << QStringList{};

        // 123456 stays below 200000, so the minimum guards the earning of points as it guards
        // discounts.
        QTest::newRow("loyalty minimum above the subtotal earns nothing")
            << QVariantList{program(1, {rule(merged(loyaltyMoney, {{"minimum_amount", 200000}}))}, {},
                                    {{"program_type", "loyalty"}})}
            << cart({line(7, 1, 123456)}) << 123456.0 << 0 << Expected{{"earned_points", 0.0}} << QStringList{};

        // Covers both forms in which the ids may arrive, a list and the text of a JSON array. Such
        // rules belong to the evaluation that knows the payment method; applying them here would
        // grant the discount before the customer has chosen how to pay.
        QTest::newRow("payment-method rule [3,5] skipped by the regular evaluation")
            << QVariantList{program(3, {rule({{"payment_method_ids", QVariantList{3, 5}}})}, {discountReward(31, "percent", 10)}),
                            program(4, {rule({{"payment_method_ids", "[3,5]"}})}, {discountReward(41, "percent", 10)})}
            << cart({line(7, 1, 200)}) << 200.0 << 0 << Expected{{"programs", QVariantList{}}, {"total_discount", 0.0}}
            << QStringList{"  -> Rule has payment method restriction (2 methods), SKIPPING in regular evaluation",
                           "  -> Rule payment_method_ids: type=QString, value=[3,5], parsed count=2"};

        // The comparison is made on the exact amount: 99.99 is not rounded up to 100.
        QTest::newRow("minimum 100 at 99.99: not met")
            << QVariantList{program(1, {rule({{"minimum_amount", 100}})}, {discountReward(11, "per_order", 10)})}
            << cart({line(7, 1, 99.99)}) << 99.99 << 0 << Expected{{"programs", QVariantList{}}}
            << QStringList{"  -> Rule minAmount=100 not met (qualifyingSubtotal=99.99)"};

        // The minimum is inclusive, so reaching it exactly is enough.
        QTest::newRow("minimum 100 at 100: met")
            << QVariantList{program(1, {rule({{"minimum_amount", 100}})}, {discountReward(11, "per_order", 10)})}
            << cart({line(7, 1, 100)}) << 100.0 << 0 << Expected{{"programs", QVariantList{1}}} << QStringList{};

        // Program 30 leads because it is stackable, although its sequence is 500. Program 20
        // follows for its minimum of 3 items, which counts for the order even though that rule is
        // inactive and is skipped when the conditions are tested. Programs 5 and 10 tie on items
        // and sequence, so the smaller id goes first.
        QTest::newRow("candidate order: stackable, most items needed, then sequence, then id")
            << QVariantList{program(10, {rule({{"minimum_qty", 1}})}, {discountReward(101, "per_order", 100)}, {{"sequence", 1}}),
                            program(5, {rule({{"minimum_qty", 1}})}, {discountReward(51, "per_order", 100)}, {{"sequence", 1}}),
                            program(20, {rule({{"minimum_qty", 3}, {"active", false}}), rule()},
                                    {discountReward(201, "per_order", 100)}, {{"sequence", 99}}),
                            program(30, anyRule, {discountReward(301, "per_order", 100)}, {{"is_stackable", true}, {"sequence", 500}})}
            << cart({line(7, 3, 1000)}) << 3000.0 << 0 << Expected{{"programs", QVariantList{30, 20, 5, 10}}}
            << QStringList{"  -> Rule inactive, skipping"};

        // The programs are supplied with 9 ahead of 4, so an order taken from the reply would fail
        // here.
        QTest::newRow("stackables of equal sequence: smaller id first")
            << QVariantList{program(9, anyRule, {discountReward(91, "per_order", 100)}, {{"is_stackable", true}}),
                            program(4, anyRule, {discountReward(41, "per_order", 100)}, {{"is_stackable", true}})}
            << cart({line(7, 1, 1000)}) << 1000.0 << 0 << Expected{{"programs", QVariantList{4, 9}}} << QStringList{};

        // The trigger is compared with its case. The program is already dropped while the index is
        // built, so it doesn't become a candidate at all.
        QTest::newRow("trigger Auto is not auto")
            << QVariantList{program(1, anyRule, {discountReward(11, "per_order", 100)}, {{"trigger", "Auto"}})}
            << cart({line(7, 1, 1000)}) << 1000.0 << 0 << Expected{{"programs", QVariantList{}}}
            << QStringList{"indexed 0 programs (skipped 1 inactive/non-auto, 0 expired)"};

        // Both ends of the period are inclusive and counted in days: ending today still applies,
        // starting tomorrow doesn't, and having ended yesterday drops the program. A false or an
        // empty text in a date field means no limit on that side.
        QTest::newRow("date_to today applies, date_from tomorrow skipped")
            << QVariantList{program(1, anyRule, {discountReward(11, "per_order", 100)}, {{"date_to", "2026-12-17"}}),
                            program(2, anyRule, {discountReward(21, "per_order", 100)}, {{"date_from", "2026-12-18"}}),
                            program(3, anyRule, {discountReward(31, "per_order", 100)}, {{"date_to", "2026-12-16"}}),
                            program(4, anyRule, {discountReward(41, "per_order", 100)}, {{"date_from", false}, {"date_to", ""}})}
            << cart({line(7, 1, 1000)}) << 1000.0 << 0 << Expected{{"programs", QVariantList{1, 4}}}
            << QStringList{"  -> SKIPPED: not yet active (date_from=2026-12-18, today=2026-12-17)"};

        // Product 99 isn't in the cart, so the first reward is worth nothing. The program isn't
        // given up for that: its rewards are tried in turn until one yields an amount.
        QTest::newRow("per_order on an absent product gives nothing; the next reward applies")
            << QVariantList{program(1, anyRule, {productDiscount(11, "per_order", 5000, {99}), discountReward(12, "per_order", 100)})}
            << cart({line(7, 1, 20000)}) << 20000.0 << 0
            << Expected{{"applicable_promotions/0/reward_line/reward_id", 12},
                        {"applicable_promotions/0/discount_amount", 100.0}}
            << QStringList{};

        // The claim made by the 10 percent also shuts out a discount of a different type, so
        // claims don't depend on how the amount is calculated.
        QTest::newRow("per_point on a claimed product gives nothing")
            << QVariantList{program(1, anyRule, {productDiscount(11, "percent", 10, {7})}, {{"sequence", 1}}),
                            program(2, anyRule, {productDiscount(21, "per_point", 500, {7})}, {{"sequence", 2}})}
            << cart({line(7, 1, 20000)}) << 20000.0 << 0 << Expected{{"programs", QVariantList{1}}} << QStringList{};

        // The limit is what the targeted product costs, 5000, and not the subtotal of 15000 that
        // would have had room for all 7500.
        QTest::newRow("per_order 7500 on a 5000 line: 5000")
            << QVariantList{program(1, anyRule, {productDiscount(11, "per_order", 7500, {7})})}
            << cart({line(7, 1, 5000), line(8, 1, 10000)}) << 15000.0 << 0
            << Expected{{"applicable_promotions/0/discount_amount", 5000.0},
                        {"applicable_promotions/0/reward_line/price_unit", -5000.0}}
            << QStringList{};

        // Stackable programs share the product, but not beyond its value: after 4000 of 5000 the
        // second one gets the remaining 1000.
        QTest::newRow("stacked 4000 + 4000 on 5000: 4000 + 1000")
            << QVariantList{program(1, anyRule, {productDiscount(11, "per_order", 4000, {7})}, merged(kStackable, {{"sequence", 1}})),
                            program(2, anyRule, {productDiscount(21, "per_order", 4000, {7})}, merged(kStackable, {{"sequence", 2}}))}
            << cart({line(7, 1, 5000)}) << 5000.0 << 0
            << Expected{{"applicable_promotions/0/discount_amount", 4000.0},
                        {"applicable_promotions/1/discount_amount", 1000.0},
                        {"total_discount", 5000.0}}
            << QStringList{};

        // The second base is 10000 - 1000 = 9000, so 10 percent gives 900 and not 1000. The
        // reported qualifying subtotal stays at the undiscounted 10000.
        QTest::newRow("stackable percent after a stackable 1000: base less 1000")
            << QVariantList{program(1, anyRule, {productDiscount(11, "per_order", 1000, {7})}, merged(kStackable, {{"sequence", 1}})),
                            program(2, anyRule, {productDiscount(21, "percent", 10, {7})}, merged(kStackable, {{"sequence", 2}}))}
            << cart({line(7, 2, 5000)}) << 10000.0 << 0
            << Expected{{"applicable_promotions/1/discount_amount", 900.0},
                        {"applicable_promotions/1/qualifying_subtotal", 10000.0}}
            << QStringList{};

        // 80 percent takes 8000 of 10000, which leaves 2000 for a discount that asks for 5000.
        // Without this limit the order total would fall below zero.
        QTest::newRow("two whole-order discounts never exceed the subtotal")
            << QVariantList{program(1, anyRule, {discountReward(11, "percent", 80)}, {{"sequence", 1}}),
                            program(2, anyRule, {discountReward(21, "per_order", 5000)}, {{"sequence", 2}})}
            << cart({line(7, 1, 10000)}) << 10000.0 << 0
            << Expected{{"applicable_promotions/1/discount_amount", 2000.0}, {"total_discount", 10000.0}}
            << QStringList{};

        // The flag tells the caller that a member would have got more, although nothing was
        // applied.
        QTest::newRow("member-only program held back without a member")
            << QVariantList{program(8, anyRule, {discountReward(81, "percent", 10)}, {{"is_nominative", true}})}
            << cart({line(7, 1, 10000)}) << 10000.0 << 0
            << Expected{{"programs", QVariantList{}}, {"has_member_only", true}}
            << QStringList{"  -> SKIPPED: member-only program needs a member"};

        // The same program with customer 3. Once it applies, nothing is held back, so the flag
        // goes down and the entry itself is marked as member-only.
        QTest::newRow("member-only program applied for a member")
            << QVariantList{program(8, anyRule, {discountReward(81, "percent", 10)}, {{"is_nominative", true}})}
            << cart({line(7, 1, 10000)}) << 10000.0 << 3
            << Expected{{"programs", QVariantList{8}}, {"has_member_only", false},
                        {"applicable_promotions/0/is_member_only", true}}
            << QStringList{};

        // A value that isn't recognised falls back to the whole order: 10 percent of 6000 + 4000
        // is 1000, in the form of an order discount.
        QTest::newRow("unknown applicability is a whole-order discount")
            << QVariantList{program(1, anyRule, {discountReward(11, "percent", 10, {{"discount_applicability", "category"}})})}
            << cart({line(7, 1, 6000), line(8, 1, 4000)}) << 10000.0 << 0
            << Expected{{"applicable_promotions/0/discount_amount", 1000.0},
                        {"applicable_promotions/0/apply_as_line_discount", QVariant()},
                        {"applicable_promotions/0/reward_line/is_order_based", true}}
            << QStringList{};

        // The opposite choice from the row above. A discount meant for certain products that names
        // none is dropped, since falling back to the whole order would discount goods it was not
        // meant for.
        QTest::newRow("specific without ids, category or tag is refused")
            << QVariantList{program(1, anyRule, {discountReward(11, "percent", 10, {{"discount_applicability", "specific"}})})}
            << cart({line(7, 1, 6000)}) << 6000.0 << 0 << Expected{{"programs", QVariantList{}}}
            << QStringList{"  -> SKIPPED program 1: applicability=specific but discount_product_ids/category/tag all "
                           "empty (likely archived product) — refusing to apply to whole order"};

        // Each discount finds its line by another key: category 4 gives 10 percent of 6000, and
        // tag 9, found among the tags 2 and 9, gives 10 percent of 4000. They touch different
        // products, so neither claim blocks the other.
        QTest::newRow("category- and tag-bound discounts match their lines")
            << QVariantList{program(1, anyRule, {discountReward(11, "percent", 10, {{"discount_applicability", "specific"},
                                                                                   {"discount_product_category_id", 4}})},
                                    {{"sequence", 1}}),
                            program(2, anyRule, {discountReward(21, "percent", 10, {{"discount_applicability", "specific"},
                                                                                   {"discount_product_tag_id", 9}})},
                                    {{"sequence", 2}})}
            << cart({line(7, 1, 6000, {{"category_id", 4}}), line(8, 1, 4000, {{"product_tag_ids", QVariantList{2, 9}}})})
            << 10000.0 << 0
            << Expected{{"applicable_promotions/0/discount_amount", 600.0},
                        {"applicable_promotions/1/discount_amount", 400.0}}
            << QStringList{};

        // The cart passed in may still hold the reward lines that were added last time. Counting
        // that one would raise the quantity from 1 to 2, and the program would qualify itself
        // through its own reward.
        QTest::newRow("reward lines of an earlier evaluation count for nothing")
            << QVariantList{program(1, {rule({{"minimum_qty", 2}})}, {discountReward(11, "per_order", 100)})}
            << cart({line(7, 1, 1000), line(950, 1, -100, {{"is_reward_line", true}})}) << 1000.0 << 0
            << Expected{{"programs", QVariantList{}}}
            << QStringList{"  -> Rule minQty=2 not met (qualifyingQty=1)"};
    }

    void evaluation()
    {
        QFETCH(QVariantList, programs);
        QFETCH(QVariantList, items);
        QFETCH(double, subtotal);
        QFETCH(int, customerId);
        QFETCH(Expected, expected);
        QFETCH(QStringList, logLines);

        // Built anew for each row, so the fallback list and the index of one row can't serve
        // another.
        Engine engine;
        answerWithPrograms(engine.http, programs);
        LogCapture log;
        // Declared outside the block so that it outlives the raised log level, which ends with the
        // block.
        QVariantMap result;
        {
            // The per-program lines are debug lines.
            ScopedLogLevel debug(Tillora::Utils::Logger::Debug);
            result = engine.cache.evaluatePromotions(items, subtotal, customerId);
        }
        verifyWellFormed(result);
        // Runs after the general shape check, so the paths below are read from a result that has
        // all its keys.
        verifyListed(result, expected);
        for (const QString &expectedLine : logLines)
            QVERIFY2(log.contains(expectedLine), qPrintable(expectedLine + "\n--- log:\n" + log.text()));

        // Nothing of one evaluation leaks into the next.
        QCOMPARE(engine.cache.evaluatePromotions(items, subtotal, customerId), result);
        // One lookup for each evaluation: the second run asks the middleware again and doesn't
        // answer from memory.
        QCOMPARE(engine.http.calls.size(), 2);
    }

    // The value comes from the middleware in more than one form, and anything that isn't a usable
    // list has to end as no ids, not as an error.
    void paymentMethodIds_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QList<int>>("ids");

        QTest::newRow("list of numbers") << QVariant(QVariantList{3, 5}) << QList<int>{3, 5};
        QTest::newRow("text of a JSON array") << QVariant("[3,5]") << QList<int>{3, 5};
        // In a native list a text that reads as a number is converted and "x" is dropped. The
        // result keeps the order of the input and the repeated 3.
        QTest::newRow("list with texts, duplicates kept") << QVariant(QVariantList{"3", 5, "x", 3}) << QList<int>{3, 5, 3};
        // Stricter than the list above: inside JSON text a quoted 4 is not a number and is left
        // out.
        QTest::newRow("text array with a text element") << QVariant("[3, \"4\"]") << QList<int>{3};
        QTest::newRow("text []") << QVariant("[]") << QList<int>{};
        QTest::newRow("empty text") << QVariant("") << QList<int>{};
        QTest::newRow("false") << QVariant(false) << QList<int>{};
        // A single number is not taken as a list of one.
        QTest::newRow("a number") << QVariant(3) << QList<int>{};
        QTest::newRow("not JSON") << QVariant("3,5") << QList<int>{};
        // Ids have to be positive, so a list that holds nothing else counts as empty.
        QTest::newRow("0 and -1") << QVariant(QVariantList{0, -1}) << QList<int>{};
        QTest::newRow("absent") << QVariant() << QList<int>{};
    }

    void paymentMethodIds()
    {
        QFETCH(QVariant, value);
        QFETCH(QList<int>, ids);
        QVariantMap r = rule();
        // An absent value means that the key itself is gone, whatever rule() puts there, and not
        // that the key holds an invalid value.
        if (value.isValid())
            r.insert("payment_method_ids", value);
        else
            r.remove("payment_method_ids");
        LogCapture log;
        {
            ScopedLogLevel debug(Tillora::Utils::Logger::Debug);
            QCOMPARE(PromotionCache::getPaymentMethodIdsFromRule(r), ids);
        }
        const QString form = value.typeId() == QMetaType::QString ? "JSON string" : "QVariantList";
        // The log line is written when ids were found, so an unrestricted rule adds nothing to the
        // log.
        QCOMPARE(log.count("getPaymentMethodIdsFromRule: Found"), ids.isEmpty() ? 0 : 1);
        if (!ids.isEmpty())
            QVERIFY(log.contains(QStringLiteral("getPaymentMethodIdsFromRule: Found %1 payment method IDs from %2")
                                     .arg(ids.size())
                                     .arg(form)));
        // No ids means no restriction, so the rule fits any method. Unusable input such as "3,5"
        // therefore leaves the rule open to all methods.
        QCOMPARE(PromotionCache::ruleAppliesToPaymentMethod(r, 5), ids.isEmpty() || ids.contains(5));
        // Method 0 stands for no method here: it passes an unrestricted rule and fails every
        // restricted one of these rows.
        QCOMPARE(PromotionCache::ruleAppliesToPaymentMethod(r, 0), ids.isEmpty());
    }

    // Like the rows of the regular evaluation, with the chosen payment method added. No log column
    // is needed, because the test itself looks for the match line.
    void paymentPromotions_data()
    {
        QTest::addColumn<QVariantList>("programs");
        QTest::addColumn<QVariantList>("items");
        QTest::addColumn<double>("subtotal");
        QTest::addColumn<int>("customerId");
        QTest::addColumn<int>("method");
        QTest::addColumn<Expected>("expected");

        // Builds a rule bound to the given methods. They are passed as a QVariant, so a row can
        // choose between the list and its JSON text, and extra adds conditions such as a minimum.
        const auto paid = [](const QVariant &methods, const QVariantMap &extra = {}) {
            return rule(merged({{"payment_method_ids", methods}}, extra));
        };
        const QVariantMap capped{{"discount_max_amount", 15}};
        const QVariantList items = cart({line(7, 1, 200)});

        // 10 percent of 200 is 20, cut to the cap of 15. The payment discount stands in a list of
        // its own and in the single payment_promo entry, while the list of regular programs stays
        // empty. The total includes it.
        QTest::newRow("ids [3,5], 10 % of 200 capped at 15")
            << QVariantList{program(3, {paid(QVariantList{3, 5})}, {discountReward(31, "percent", 10, capped)})} << items
            << 200.0 << 0 << 3
            << Expected{{"payment_promo_discount", 15.0},
                        {"total_discount", 15.0},
                        {"payment_promo/program_id", 3},
                        {"payment_promo/reward_id", 31},
                        {"payment_promo/discount_line_product_id", 931},
                        {"payment_promo/program_name", "Program 3"},
                        {"payment_promo/discount_type", "percent"},
                        {"payment_promo/is_payment_promo", true},
                        {"payment_promo/required_payment_method_id", 3},
                        {"payment_promo/reward_line/reward_identifier_code", "PAYMENT_PROMO_3_31"},
                        {"payment_promo/reward_line/price_unit", -15.0},
                        {"payment_promo/reward_line/qty", 1.0},
                        {"payment_promos/1", QVariant()},
                        {"programs", QVariantList{}}};

        // The entry names the method that was paid with, 5, and not the first one in the rule.
        QTest::newRow("ids as the text \"[3,5]\", method 5")
            << QVariantList{program(3, {paid("[3,5]")}, {discountReward(31, "percent", 10, capped)})} << items << 200.0
            << 0 << 5 << Expected{{"payment_promo_discount", 15.0}, {"payment_promo/required_payment_method_id", 5}};

        // Without a match the list is empty and the amount is 0, but the single payment_promo
        // entry is left out altogether. The regular 20 still makes up the total.
        QTest::newRow("another method: nothing, total stays the regular one")
            << QVariantList{program(3, {paid(QVariantList{3, 5})}, {discountReward(31, "percent", 10, capped)}),
                            program(4, {rule()}, {discountReward(41, "per_order", 20)})}
            << items << 200.0 << 0 << 4
            << Expected{{"payment_promos", QVariantList{}}, {"payment_promo_discount", 0.0}, {"payment_promo", QVariant()},
                        {"total_discount", 20.0}};

        // The minimum uses the same exact comparison as in the regular evaluation.
        QTest::newRow("minimum 100 at 99.99: nothing")
            << QVariantList{program(3, {paid(QVariantList{3}, {{"minimum_amount", 100}})}, {discountReward(31, "percent", 10)})}
            << cart({line(7, 1, 99.99)}) << 99.99 << 0 << 3 << Expected{{"payment_promo_discount", 0.0}};

        QTest::newRow("minimum 100 at 100: 10")
            << QVariantList{program(3, {paid(QVariantList{3}, {{"minimum_amount", 100}})}, {discountReward(31, "percent", 10)})}
            << cart({line(7, 1, 100)}) << 100.0 << 0 << 3 << Expected{{"payment_promo_discount", 10.0}};

        // The percentage is taken of the full subtotal: half of 200 is 100. The regular discount
        // has already used 120, so the amount is cut to the 80 that is left. A percentage of the
        // remainder would have given 40.
        QTest::newRow("percent 50 after a regular 60 % on 200: 80")
            << QVariantList{program(1, {rule()}, {discountReward(11, "percent", 60)}),
                            program(3, {paid(QVariantList{3})}, {discountReward(31, "percent", 50)})}
            << items << 200.0 << 0 << 3
            << Expected{{"payment_promo_discount", 80.0}, {"total_discount", 200.0}, {"programs", QVariantList{1}}};

        // Both rules match, one through a list and one through text, yet the program is counted
        // once. Twice would give 40.
        QTest::newRow("two rules naming the method: one entry")
            << QVariantList{program(3, {paid(QVariantList{3}), paid("[3]")}, {discountReward(31, "per_order", 20)})}
            << items << 200.0 << 0 << 3
            << Expected{{"payment_promo_discount", 20.0}, {"payment_promos/0/discount_amount", 20.0},
                        {"payment_promos/1", QVariant()}};

        // The room left is carried from program to program: 200 - 150 leaves 50 for the second.
        QTest::newRow("two programs: the second gets what is left")
            << QVariantList{program(3, {paid(QVariantList{3})}, {discountReward(31, "per_order", 150)}),
                            program(4, {paid(QVariantList{3})}, {discountReward(41, "per_order", 150)})}
            << items << 200.0 << 0 << 3
            << Expected{{"payment_promos/0/discount_amount", 150.0}, {"payment_promos/1/discount_amount", 50.0},
                        {"total_discount", 200.0}};

        // Rewards are tried in order until one gives an amount. Reward 31 has a type that is
        // passed over here, reward 32 is worth 0, and reward 33 gives 25.
        QTest::newRow("per_unit passed over, next discount reward taken")
            << QVariantList{program(3, {paid(QVariantList{3})},
                                    {discountReward(31, "per_unit", 10), discountReward(32, "per_order", 0),
                                     discountReward(33, "per_order", 25)})}
            << items << 200.0 << 0 << 3 << Expected{{"payment_promo/reward_id", 33}, {"payment_promo_discount", 25.0}};

        // Only program 6 is left. Its type is not the one that is excluded, and its last day is
        // today, which still counts.
        QTest::newRow("loyalty, inactive, expired and not-yet programs give none")
            << QVariantList{program(1, {paid(QVariantList{3})}, {discountReward(11, "per_order", 10)}, {{"program_type", "loyalty"}}),
                            program(2, {paid(QVariantList{3})}, {discountReward(21, "per_order", 10)}, {{"active", false}}),
                            program(4, {paid(QVariantList{3})}, {discountReward(41, "per_order", 10)}, {{"date_to", "2026-12-16"}}),
                            program(5, {paid(QVariantList{3})}, {discountReward(51, "per_order", 10)}, {{"date_from", "2026-12-18"}}),
                            program(6, {paid(QVariantList{3})}, {discountReward(61, "per_order", 10)}, {{"program_type", "gift_card"}, {"date_to", "2026-12-17"}})}
            << items << 200.0 << 0 << 3 << Expected{{"payment_promos/0/program_id", 6}, {"payment_promos/1", QVariant()}};

        // A payment promotion that is held back raises the same flag as a regular one.
        QTest::newRow("member-only payment promotion needs a member")
            << QVariantList{program(3, {paid(QVariantList{3})}, {discountReward(31, "per_order", 20)}, {{"is_nominative", true}})}
            << items << 200.0 << 0 << 3 << Expected{{"payment_promo_discount", 0.0}, {"has_member_only", true}};
    }

    void paymentPromotions()
    {
        QFETCH(QVariantList, programs);
        QFETCH(QVariantList, items);
        QFETCH(double, subtotal);
        QFETCH(int, customerId);
        QFETCH(int, method);
        QFETCH(Expected, expected);

        Engine engine;
        answerWithPrograms(engine.http, programs);
        LogCapture log;
        // The call runs the regular evaluation too, so the result holds both parts, and the total
        // is checked as their sum.
        const QVariantMap result = engine.cache.evaluatePromotionsWithPaymentMethod(items, subtotal, customerId, method);
        verifyListed(result, expected);
        const double paymentSum = result.value("payment_promo_discount").toDouble();
        double entries = 0.0;
        for (const QVariant &entry : result.value("payment_promos").toList())
            entries += entry.toMap().value("discount_amount").toDouble();
        // The reported payment discount has to be what its entries add up to; the caller books the
        // entries one by one.
        QVERIFY(qAbs(entries - paymentSum) < 1e-6);
        // Regular and payment discounts together may use up the subtotal but not go past it. The
        // margin is for rounding of doubles.
        QVERIFY(result.value("total_discount").toDouble() <= subtotal + 1e-6);
        QVERIFY(result.value("error").toString().isEmpty());
        // No log level is raised in this test, so the match has to be reported at the default
        // level.
        if (paymentSum > 0)
            QVERIFY(log.contains(QStringLiteral("Payment promo matched: program=")));
        QCOMPARE(engine.cache.evaluatePromotionsWithPaymentMethod(items, subtotal, customerId, method), result);
    }

    void paymentMethodPromotionLists()
    {
        Engine engine;
        // Both rules name method 3, and the second has a minimum that no cart here reaches. The
        // program is listed all the same, and once: these lists tell which programs are tied to a
        // method, not which would apply now.
        const QVariantMap twoRules = program(3, {rule({{"payment_method_ids", QVariantList{3}}, {"active", false}}),
                                                 rule({{"payment_method_ids", "[3,5]"}, {"minimum_amount", 1e9}})},
                                             {discountReward(31, "percent", 10)});
        // Names method 3 as well, but isn't meant for the point of sale, so it must not count in
        // any of the checks below.
        const QVariantMap offPos = program(4, {rule({{"payment_method_ids", QVariantList{3}}})}, {}, {{"pos_ok", false}});
        const QVariantMap plain = program(5, {rule()}, {discountReward(51, "percent", 10)});
        answerWithPrograms(engine.http, {plain, offPos});
        // Before the first evaluation nothing has been fetched. Scripting the reply alone changes
        // nothing, because these queries read the list held by the cache and send no request.
        QVERIFY(!engine.cache.hasPaymentMethodPromotions());
        engine.cache.evaluatePromotions(cart({line(7, 1, 100)}), 100, 0);
        QVERIFY(!engine.cache.hasPaymentMethodPromotions());
        QVERIFY(engine.cache.getPaymentMethodPromotions(3).isEmpty());

        // The new reply replaces the programs held from the first one, and the next evaluation is
        // what brings it in.
        answerWithPrograms(engine.http, {plain, twoRules, offPos});
        engine.cache.evaluatePromotions(cart({line(7, 1, 100)}), 100, 0);
        QVERIFY(engine.cache.hasPaymentMethodPromotions());
        QCOMPARE(engine.cache.getPaymentMethodPromotions(3), (QVariantList{twoRules}));
        QCOMPARE(engine.cache.getPaymentMethodPromotions(5), (QVariantList{twoRules}));
        QVERIFY(engine.cache.getPaymentMethodPromotions(4).isEmpty());
        // 0 and negative ids don't match anything, not even when programs with payment methods are
        // present.
        QVERIFY(engine.cache.getPaymentMethodPromotions(0).isEmpty());
        QVERIFY(engine.cache.getPaymentMethodPromotions(-3).isEmpty());
    }

    void productIndexNarrowsTheCandidates()
    {
        Engine engine;
        // Indexed under 7 (no "any_product": false in the index, true in the rule test).
        QVariantMap named = program(1, {rule({{"product_ids", QVariantList{7}}})}, {discountReward(11, "per_order", 10)});
        // The key is removed from the builder's rule because its absence is read in two ways. The
        // index takes it as false and files the program under product 7; the rule test takes it as
        // true and accepts any product.
        named["rules"] = QVariantList{[] {
            QVariantMap r = rule({{"product_ids", QVariantList{7}}});
            r.remove("any_product");
            return r;
        }()};
        const QVariantMap other = program(2, {productRule({8})}, {discountReward(21, "per_order", 10)});
        const QVariantMap global = program(3, {rule()}, {discountReward(31, "per_order", 10)});
        // Expired and inactive programs would match product 7, so their absence from the
        // candidates comes from the filter at indexing and not from the cart.
        const QVariantMap expired = program(4, {productRule({7})}, {}, {{"date_to", "2026-01-01"}});
        const QVariantMap inactive = program(5, {productRule({7})}, {}, {{"active", false}});
        answerWithPrograms(engine.http, {named, other, global, expired, inactive});

        LogCapture log;
        QVariantMap result;
        {
            ScopedLogLevel debug(Tillora::Utils::Logger::Debug);
            // The cart holds product 7 alone. Of the three indexed programs that selects number 1
            // through the product and number 3 as global; number 2 is filed under product 8.
            result = engine.cache.evaluatePromotions(cart({line(7, 2, 100)}), 200, 0);
        }
        QVERIFY2(log.contains("PromotionCache::rebuildProductIndex — indexed 3 programs (skipped 1 inactive/non-auto, 1 "
                              "expired) across 2 product_ids + 1 global"),
                 qPrintable(log.text()));
        QVERIFY(log.contains("evaluatePromotions: candidate count = 2 (from 1 cart product_ids; full cache = 5)"));
        QVERIFY(log.contains("evaluatePromotions: cartItems=1, subtotal=200, customerId=0, cachedPromotions=5"));
        // Left out of the candidates, program 2 isn't tested and rejected: it isn't looked at.
        // That is the work the index saves.
        QVERIFY(!log.contains("Evaluating promotion: id=2,"));
        QCOMPARE(valueAt(result, "programs"), (QVariant(QVariantList{1, 3})));
        // The body names the cart's products once each, reward lines left out.
        engine.cache.evaluatePromotions(
            cart({line(7, 2, 100), line(8, 1, 100), line(7, 1, 100, {{"barcode", "X"}}),
                  line(950, 1, -10, {{"is_reward_line", true}})}),
            300, 4);
        // Compared as bytes, so the order of the ids and of the keys matters. Product 7 stands on
        // two lines and is sent once, and the customer is named because its id isn't 0.
        QCOMPARE(engine.http.calls.last().body, QByteArray("{\"product_ids\":[7,8],\"customer_id\":4}"));
    }

    // At the default threshold an evaluation leaves one info line, saying
    // what it applied; what it thought of each program, rule and line is debug.
    void perProgramLinesAreDebugOnly()
    {
        Engine engine;
        answerWithPrograms(
            engine.http,
            {program(1, {rule()}, {discountReward(11, "per_order", 500)}, {{"name", "Hemat Lima Ratus"}}),
             program(2, {rule()}, {discountReward(21, "percent", 10)}, {{"active", false}}),
             program(3, {rule({{"payment_method_ids", QVariantList{4}}})}, {discountReward(31, "percent", 5)}),
             program(4, {rule({{"minimum_qty", 99}})}, {discountReward(41, "percent", 5)}),
             program(5, {productRule({7}, {{"reward_point_mode", "unit"}})}, {productReward(51, 7, 2, 0)},
                     {{"program_type", "buy_x_get_y"}}),
             program(6, {rule({{"reward_point_amount", 1}, {"reward_point_mode", "order"}})}, {},
                     {{"program_type", "loyalty"}})});
        // Four units at 1000 and one more make 5000. Program 1 takes 500, and program 5 turns 4
        // points into 2 free units worth 2000, together 2500. Program 2 is inactive, which is why
        // 6 programs give 5 candidates.
        const QVariantList items = cart({line(7, 4, 1000), line(8, 1, 1000)});
        LogCapture log;
        const QVariantMap atInfo = engine.cache.evaluatePromotions(items, 5000, 0);
        // Filters by level, so warnings or lines of another level would not be counted as the
        // summary.
        const QStringList infoLines = log.lines().filter(QStringLiteral(" INFO: "));
        QVERIFY2(infoLines.size() == 1, qPrintable(log.text()));
        QVERIFY2(infoLines.first().contains(QStringLiteral("evaluatePromotions: 2 of 5 candidate(s) applied (6 program(s) "
                                                           "for 2 line(s), subtotal=5000), total discount=2500, earned "
                                                           "points=1: 1 'Hemat Lima Ratus' 500, 5 'Program 5' 2000")),
                 qPrintable(infoLines.first()));
        // Fragments of the detailed lines, each of which would show that a per-program message had
        // been raised to the default level.
        for (const char *perProgram : {"Evaluating promotion", "SKIPPED", "Rule ", "Rules count", "Rewards count",
                                       "Buy X Get Y DEBUG", "Product Reward: APPLIED", "getPaymentMethodIdsFromRule",
                                       "rebuildProductIndex", "candidate count", "cartItems="})
            QVERIFY2(!log.contains(QLatin1String(perProgram)), perProgram);

        // At debug they are all there, and the result is the same.
        log.clear();
        QVariantMap atDebug;
        {
            ScopedLogLevel debug(Tillora::Utils::Logger::Debug);
            atDebug = engine.cache.evaluatePromotions(items, 5000, 0);
        }
        // Raising the log level must not change the outcome, so no work may depend on a message
        // being written.
        QCOMPARE(atDebug, atInfo);
        // These texts are decoded as UTF-8 because one of them contains a long dash; as Latin-1 it
        // would not match the log.
        for (const char *line : {"Evaluating promotion: id=4,", "  -> SKIPPED: loyalty program earns only, no auto discount",
                                 "  -> Rule has payment method restriction (1 methods)",
                                 "  -> Rule minQty=99 not met (qualifyingQty=5)",
                                 "Buy X Get Y DEBUG: Rule product_ids_json type=QVariantList, value=[7]",
                                 "Buy X Get Y DEBUG: Cart item barcode=8990007, id=7, qty=4, price=1000, qualifies=1",
                                 "Product Reward: APPLIED - Program 'Program 5'",
                                 "PromotionCache::rebuildProductIndex — indexed 5 programs (skipped 1 inactive/non-auto"})
            QVERIFY2(log.contains(QString::fromUtf8(line)), qPrintable(QString::fromUtf8(line) + "\n--- log:\n" + log.text()));
    }

    // Over real HTTP against the development middleware and its demo programs.
    // Each evaluation asks the middleware; a reply the same as the last is
    // not read again and the index built from it stands, while a changed
    // program or a new day is read and indexed anew. Over real HTTP.
    void unchangedReplyIsNotReadOrIndexedAgain()
    {
        PromotionFixture fx;
        PromotionCache cache(&fx.service, nullptr);
        QDate day = Promo::today();
        // The lambda holds a reference to day, so moving the variable forward below is enough to
        // change the day the cache sees.
        cache.setDateSource([&day] { return day; });
        const QVariantList oil = cart({line(26, 2, 36500)});
        const QString forCart = QStringLiteral("/api/v1/loyalty-programs/for-cart");
        // Counts index builds through their log line, which is a debug line. The level therefore
        // has to stay raised for the whole test and not for one call.
        const auto indexBuilds = [](const LogCapture &log) { return log.count(QStringLiteral("indexed ")); };
        ScopedLogLevel debug(Tillora::Utils::Logger::Debug);
        LogCapture log;

        const QVariantMap first = cache.evaluatePromotions(oil, 73000, 0);
        // Two bottles bring 4000, the figure that the changed program is measured against further
        // down.
        QCOMPARE(first.value("total_discount").toDouble(), 4000.0);
        QCOMPARE(indexBuilds(log), 1);
        const QVariantMap again = cache.evaluatePromotions(oil, 73000, 0);
        // The second evaluation did ask the middleware. Only the parsing and the indexing were
        // saved, so a changed promotion can't be missed.
        QCOMPARE(fx.requests("POST", forCart).size(), 2);
        QCOMPARE(again, first);
        QCOMPARE(indexBuilds(log), 1);
        QCOMPARE(log.count(QStringLiteral("loadPromotionsForCartSync: reply unchanged")), 1);

        // The middleware's program changed: read, indexed and applied as it is now.
        QJsonArray programs = fx.server.store().value(QStringLiteral("loyalty_programs")).toArray();
        for (int i = 0; i < programs.size(); ++i) {
            // QJsonObject and QJsonArray are values, so each level read here is a copy. The
            // changed reward has to be put back into its rewards, then into the program, the array
            // and the store; leaving out one of these steps would leave the server's data as it
            // was.
            QJsonObject program = programs.at(i).toObject();
            if (program.value(QStringLiteral("id")).toInt() != 5)
                continue;
            QJsonArray rewards = program.value(QStringLiteral("rewards")).toArray();
            QJsonObject reward = rewards.at(0).toObject();
            reward.insert(QStringLiteral("discount"), 3000.0);
            rewards.replace(0, reward);
            program.insert(QStringLiteral("rewards"), rewards);
            programs.replace(i, program);
        }
        fx.server.store().insert(QStringLiteral("loyalty_programs"), programs);
        const QVariantMap changed = cache.evaluatePromotions(oil, 73000, 0);
        // The reward now gives 3000 for a unit, so two units bring 6000.
        QCOMPARE(changed.value("total_discount").toDouble(), 6000.0);
        QCOMPARE(indexBuilds(log), 2);

        // The same reply on the next day: the index is made for that day.
        day = day.addDays(1);
        QCOMPARE(cache.evaluatePromotions(oil, 73000, 0), changed);
        // The reply didn't change but the day did. The index leaves out programs by date, so one
        // built yesterday could keep an expired program or lack a new one.
        QCOMPARE(indexBuilds(log), 3);

        // A failed lookup falls back to the list of the last good one, unchanged too.
        fx.server.script("POST", forCart, {503, R"({"detail":"busy"})"});
        QCOMPARE(cache.evaluatePromotions(oil, 73000, 0), changed);
        // The fallback is the same list on the same day, so the index built for it still fits and
        // no fourth one is made.
        QCOMPARE(indexBuilds(log), 3);
    }

    void fetchFallsBackToTheLastGoodList()
    {
        PromotionFixture fx;
        PromotionCache cache(&fx.service, nullptr);
        cache.setDateSource(&Promo::today);
        // The signal tells the user interface that the promotions shown may be out of date; it is
        // counted through the whole test.
        QSignalSpy degraded(&cache, &PromotionCache::promoFetchDegraded);
        const QVariantList oil = cart({line(26, 2, 36500)});
        const QString forCart = QStringLiteral("/api/v1/loyalty-programs/for-cart");

        // No good list yet: a failure evaluates nothing.
        fx.server.script("POST", forCart, {500, R"({"detail":"down"})"});
        LogCapture log;
        QVariantMap result = cache.evaluatePromotions(oil, 73000, 0);
        // With no earlier list the sale isn't blocked: the evaluation returns an ordinary result
        // in which no program is applied.
        QCOMPARE(valueAt(result, "programs"), QVariant(QVariantList{}));
        QCOMPARE(degraded.count(), 1);
        QVERIFY(log.contains("evaluatePromotions: fetch promo GAGAL, pakai hasil terakhir (0 program). Promo bisa tidak akurat."));

        // A scripted answer stays in force until it is cleared. From here on the demo programs are
        // served again.
        fx.server.clearScripts();
        result = cache.evaluatePromotions(oil, 73000, 0);
        QCOMPARE(valueAt(result, "programs"), QVariant(QVariantList{5}));
        QCOMPARE(result.value("total_discount").toDouble(), 4000.0);
        // Kept as the reference for the later steps: the fallback has to bring back exactly this
        // list.
        const QVariantList good = cache.getCachedPromotions();
        QVERIFY(!good.isEmpty());
        QCOMPARE(degraded.count(), 1);

        // Both attempts fail: the last list is applied, warned about once.
        fx.server.clearJournal();
        fx.server.script("POST", forCart, {503, R"({"detail":"busy"})"});
        log.clear();
        const QVariantMap fallback = cache.evaluatePromotions(oil, 73000, 0);
        // One evaluation makes two requests, so a single hiccup of the middleware doesn't lead to
        // the fallback.
        QCOMPARE(fx.requests("POST", forCart).size(), 2);
        QCOMPARE(fallback, result);
        // One signal for each degraded evaluation and not for each failed attempt: two requests
        // failed, and the count went from 1 to 2.
        QCOMPARE(degraded.count(), 2);
        QCOMPARE(log.count("fetch promo GAGAL"), 1);
        QVERIFY(log.contains(QStringLiteral("pakai hasil terakhir (%1 program)").arg(good.size())));
        QCOMPARE(cache.getCachedPromotions(), good);

        // Reward lines only: no request, an empty current list, the fallback kept.
        fx.server.clearJournal();
        // There is no product to ask about, so the current list is emptied without a lookup. The
        // fallback is stored apart from it and must survive, or a failure on the next cart would
        // find nothing to fall back to.
        result = cache.evaluatePromotions(cart({line(902, 1, -4000, {{"is_reward_line", true}})}), 0, 0);
        QVERIFY(fx.server.journal().isEmpty());
        QVERIFY(cache.getCachedPromotions().isEmpty());
        QCOMPARE(valueAt(result, "programs"), QVariant(QVariantList{}));
        cache.evaluatePromotions(oil, 73000, 0);
        // The failing script is still in force, as clearing the journal doesn't remove it. The
        // list therefore comes from the fallback and not from a new reply.
        QCOMPARE(cache.getCachedPromotions(), good);
        // The evaluation of reward lines alone adds nothing to the count, because a lookup that
        // isn't made can't fail.
        QCOMPARE(degraded.count(), 3);
    }

    void demoStoreCart()
    {
        PromotionFixture fx;
        PromotionCache cache(&fx.service, nullptr);
        cache.setDateSource(&Promo::today);
        // Mi goreng x3, cooking oil x2, rice, canned coffee x2, milk.
        const QVariantList items = cart({line(1, 3, 3500), line(26, 2, 36500), line(23, 1, 74500), line(11, 2, 8500),
                                         line(17, 1, 19500)});
        // The five line totals come to 194500, the base of the whole-order figures below.
        const double subtotal = 10500 + 73000 + 74500 + 17000 + 19500;

        // Customer 0 is a sale without a member. Program 8 is held back, which is why the flag is
        // raised and no points are earned, while the other five apply.
        QVariantMap result = cache.evaluatePromotions(items, subtotal, 0);
        verifyWellFormed(result);
        // Oil (stackable) first; buy 2 get 1 needs the most items; then by sequence.
        verifyListed(result, {{"programs", QVariantList{5, 6, 10, 3, 2}},
                              {"applicable_promotions/0/discount_amount", 4000.0},
                              {"applicable_promotions/1/reward_line/qty", 1},
                              {"applicable_promotions/1/discount_amount", 3500.0},
                              {"applicable_promotions/1/reward_line/is_same_product_reward", true},
                              {"applicable_promotions/2/discount_amount", 3000.0},
                              {"applicable_promotions/2/remaining_qty", 38.0},
                              {"applicable_promotions/3/discount_amount", 7450.0},
                              {"applicable_promotions/4/discount_amount", 9725.0},
                              {"has_member_only", true},
                              {"earned_points", 0.0}});

        // A member: the dairy discount and the store's loyalty points.
        result = cache.evaluatePromotions(items, subtotal, 1);
        verifyListed(result, {{"programs", QVariantList{5, 6, 10, 3, 8, 2}},
                              {"applicable_promotions/4/discount_amount", 1950.0},
                              {"has_member_only", false},
                              {"earned_points", 194.0}});

        // BCA Debit (method 2): 10 % of the subtotal, within its Rp 20.000 cap.
        QVERIFY(!cache.getPaymentMethodPromotions(2).isEmpty());
        // Kept below its cap: a tenth of 194500 is 19450. The regular discounts of 29625 leave far
        // more room than that, so the remaining subtotal doesn't limit it either.
        result = cache.evaluatePromotionsWithPaymentMethod(items, subtotal, 1, 2);
        verifyListed(result, {{"payment_promo/program_id", 9},
                              {"payment_promo_discount", 19450.0},
                              {"payment_promo/reward_line/reward_identifier_code", "PAYMENT_PROMO_9_9001"}});
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestPromotionEvaluation)
#include "tst_promotionevaluation.moc"
