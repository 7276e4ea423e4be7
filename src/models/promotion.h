#pragma once

#include <QString>

namespace Tillora::Models {

// Typed records of a loyalty program, its rules and its rewards. Promotions
// travel as variant maps through the program; these exist for code that
// wants a typed view.
struct Promotion
{
    int id = 0;
    QString name;
    QString programType;
    bool active = false;

    Promotion() = default;
    Promotion(int promotionId, const QString &promotionName) : id(promotionId), name(promotionName) {}
};

struct PromotionRule
{
    int id = 0;
    int programId = 0;
    double minimumQty = 0.0;
    double minimumAmount = 0.0;
};

struct PromotionReward
{
    int id = 0;
    int programId = 0;
    QString rewardType;
    double discount = 0.0;
};

} // namespace Tillora::Models
