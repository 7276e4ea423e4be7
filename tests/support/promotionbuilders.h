#pragma once

// Small builders for loyalty programs, rules, rewards and cart lines as the
// middleware and the cart export shape them, and an HTTP stand-in that
// answers the cart lookup with a fixed program list. Shared by the
// evaluation tests and the promotion benchmark.

#include "models/apiresponse.h"
#include "support/recordinghttpclient.h"

#include <QDate>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace Tillora::Test::Promo {

// The date the evaluation tests run on.
inline QDate today()
{
    return QDate(2026, 12, 17);
}

inline QVariantMap merged(QVariantMap base, const QVariantMap &extra)
{
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

// An active rule for any product, no minimums, no payment methods.
inline QVariantMap rule(const QVariantMap &extra = {})
{
    return merged({{"active", true}, {"any_product", true}, {"minimum_amount", 0.0},
                   {"minimum_qty", 0}, {"payment_method_ids", QVariantList{}}},
                  extra);
}

// A rule naming products (any_product false).
inline QVariantMap productRule(const QVariantList &productIds, const QVariantMap &extra = {})
{
    return rule(merged({{"any_product", false}, {"product_ids", productIds}}, extra));
}

inline QVariantMap discountReward(int id, const QString &mode, double discount, const QVariantMap &extra = {})
{
    return merged({{"id", id}, {"active", true}, {"reward_type", "discount"}, {"discount_mode", mode},
                   {"discount", discount}, {"discount_max_amount", 0.0}, {"discount_applicability", "order"},
                   {"discount_line_product_id", 900 + id % 100}, {"description", QStringLiteral("Reward %1").arg(id)}},
                  extra);
}

// A discount on the listed products ("specific" unless extra says otherwise).
inline QVariantMap productDiscount(int id, const QString &mode, double discount, const QVariantList &productIds,
                                   const QVariantMap &extra = {})
{
    return discountReward(id, mode, discount,
                          merged({{"discount_applicability", "specific"}, {"discount_product_ids", productIds}}, extra));
}

inline QVariantMap productReward(int id, int rewardProductId, double requiredPoints, double price,
                                 const QVariantMap &extra = {})
{
    return merged({{"id", id}, {"active", true}, {"reward_type", "product"}, {"reward_product_id", rewardProductId},
                   {"reward_product_name", QStringLiteral("Product %1").arg(rewardProductId)},
                   {"reward_product_qty", 1}, {"required_points", requiredPoints}, {"reward_product_price", price},
                   {"discount_line_product_id", 950}, {"discount_line_product_name", "Free Product"}},
                  extra);
}

// An active, automatic point-of-sale program.
inline QVariantMap program(int id, const QVariantList &rules, const QVariantList &rewards, const QVariantMap &extra = {})
{
    return merged({{"id", id}, {"name", QStringLiteral("Program %1").arg(id)}, {"program_type", "promotion"},
                   {"trigger", "auto"}, {"active", true}, {"pos_ok", true}, {"is_stackable", false},
                   {"sequence", 10}, {"is_nominative", false}, {"limit_quantity", false}, {"date_from", "false"},
                   {"date_to", "false"}, {"rules", rules}, {"rewards", rewards}},
                  extra);
}

// A cart line as the cart exports it.
inline QVariantMap line(int productId, double qty, double price, const QVariantMap &extra = {})
{
    return merged({{"id", productId}, {"qty", qty}, {"price", price},
                   {"barcode", QStringLiteral("899%1").arg(productId, 4, 10, QLatin1Char('0'))},
                   {"name", QStringLiteral("Item %1").arg(productId)}},
                  extra);
}

inline QString barcodeOf(int productId)
{
    return line(productId, 1, 0).value("barcode").toString();
}

// Makes the recording client answer every request with the program list,
// as the middleware answers the cart lookup.
inline void answerWithPrograms(RecordingHttpClient &client, const QVariantList &programs)
{
    client.reply = Tillora::Models::ApiResponse(true, QString());
    client.reply.statusCode = 200;
    client.reply.data = QVariantMap{{"data", programs}};
}

} // namespace Tillora::Test::Promo
