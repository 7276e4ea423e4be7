/*
 * Fills the middleware's loyalty program list up to a wanted size with generated records. Each
 * round picks one of five kinds by its index, builds it with the promotion builders, converts it
 * to JSON, adds the ids the builders leave out and appends it. The finished list goes back into
 * the store once, at the end.
 */
#include "support/promotionset.h"

#include "devmiddleware/devmiddleware.h"
#include "support/promotionbuilders.h"

#include <QJsonArray>
#include <QJsonObject>

namespace Tillora::Test {

QList<int> addPromotionSet(DevMiddleware::Server &server, int total)
{
    using namespace Promo;
    constexpr int kFirstId = 2000;
    constexpr int kDemoItems = 62; // demo item ids 1..62
    constexpr int kOtherStoreItems = 200000; // products this store does not carry

    QJsonArray programs = server.store().value(QStringLiteral("loyalty_programs")).toArray();
    QList<int> added;
    // A list that already holds total programs or more gets nothing added. With 10 there and a
    // total of 200, i runs from 0 to 189 and the ids from 2000 to 2189.
    for (int i = 0; programs.size() < total; ++i) {
        const int id = kFirstId + i;
        const int rewardId = id * 10;
        const QVariantList demoItem{1 + i % kDemoItems};
        // Steps of three keep the pairs of different rounds apart: i = 3 gives 200009 and 200010,
        // i = 4 gives 200012 and 200013.
        const QVariantList otherItems{kOtherStoreItems + 3 * i, kOtherStoreItems + 3 * i + 1};
        const QVariantMap named{{"name", QStringLiteral("Promo Toko %1").arg(id)}, {"sequence", 60 + i % 40}};
        QVariantMap p;
        switch (i % 5) {
        case 0: // looked at for every cart
            // i is a multiple of five here, so the minimum rises by 5000 each time: 2500000,
            // 2505000 and so on.
            p = program(id, {rule({{"minimum_amount", 2500000.0 + 1000.0 * i}})},
                        {discountReward(rewardId, "percent", 5)}, named);
            break;
        case 1:
            p = program(id, {productRule(demoItem, {{"minimum_qty", 100}})},
                        {productDiscount(rewardId, "per_unit", 500, demoItem)}, named);
            break;
        case 2:
            p = program(id, {productRule(demoItem)}, {productDiscount(rewardId, "percent", 10, demoItem)},
                        merged(named, {{"date_from", "2025-01-01"}, {"date_to", "2025-12-31"}}));
            break;
        case 3:
            p = program(id, {productRule(otherItems)}, {productDiscount(rewardId, "percent", 15, otherItems)}, named);
            break;
        default:
            p = program(id, {productRule(otherItems, {{"minimum_qty", 2}})},
                        {productReward(rewardId, otherItems.first().toInt(), 0, 0)},
                        merged(named, {{"program_type", "buy_x_get_y"}}));
            break;
        }
        QJsonObject record = QJsonObject::fromVariantMap(p);
        // Ids on rules and rewards as the middleware sends them.
        QJsonArray rules = record.value(QStringLiteral("rules")).toArray();
        // Values taken out of a QJsonArray or QJsonObject are copies, so the changed rule is
        // written back into its array and the array into the record, and the reward likewise.
        // Program 2003 gets rule id 20031 beside its reward id 20030.
        QJsonObject firstRule = rules.first().toObject();
        firstRule.insert(QStringLiteral("id"), id * 10 + 1);
        firstRule.insert(QStringLiteral("program_id"), id);
        rules[0] = firstRule;
        record.insert(QStringLiteral("rules"), rules);
        QJsonArray rewards = record.value(QStringLiteral("rewards")).toArray();
        QJsonObject firstReward = rewards.first().toObject();
        firstReward.insert(QStringLiteral("program_id"), id);
        rewards[0] = firstReward;
        record.insert(QStringLiteral("rewards"), rewards);
        programs.append(record);
        added.append(id);
    }
    server.store().insert(QStringLiteral("loyalty_programs"), programs);
    return added;
}

} // namespace Tillora::Test
