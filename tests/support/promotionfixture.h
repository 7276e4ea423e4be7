#pragma once

// The development middleware with its demo loyalty programs, logged in, and
// the promotion service a cashier tab would own over the fixture's clients.

#include "services/promotion/promotionapiservice.h"
#include "support/middlewarefixture.h"

#include <QList>
#include <QVariant>

#include <algorithm>

namespace Tillora::Test {

// Demo store facts the promotion tests lean on.
namespace DemoPromotions {
constexpr int kSession = 101; // open on machine 1
constexpr int kMachine = 1;
constexpr int kQuotaProgram = 10; // "promotion_limits": limit 50, 12 used; product 11
constexpr int kQuotaReward = 10001;
} // namespace DemoPromotions

// The "id" of each record, sorted.
inline QList<int> sortedIds(const QVariantList &records)
{
    QList<int> ids;
    for (const QVariant &r : records)
        ids.append(r.toMap().value(QStringLiteral("id")).toInt());
    std::sort(ids.begin(), ids.end());
    return ids;
}

class PromotionFixture : public MiddlewareFixture
{
public:
    PromotionFixture() { startTest(); }

    Tillora::Services::Promotion::PromotionApiService service{&api, &http, config()};
};

} // namespace Tillora::Test
