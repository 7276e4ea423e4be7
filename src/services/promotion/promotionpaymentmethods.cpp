// Payment-method promotions of PromotionCache: rules that name payment
// methods hold only once the customer pays with one of them.
#include "services/promotion/promotioncache.h"

#include "services/promotion/promotionrules.h"
#include "utils/logger.h"

#include <algorithm>

using Tillora::Utils::Logger;

namespace Tillora::Services::Cashier {

using namespace PromotionRules;

namespace {

// Both flags must be set; a missing key reads as false, so a program that lacks either one is left
// out.
bool isActivePosProgram(const QVariantMap &program)
{
    return program.value(QStringLiteral("active")).toBool() && program.value(QStringLiteral("pos_ok")).toBool();
}

// Tells whether a rule of the program names the given method. An id of 0 or less asks a wider
// question: whether a rule names a method at all.
bool namesMethod(const QVariantMap &program, int paymentMethodId)
{
    for (const QVariant &rule : program.value(QStringLiteral("rules")).toList()) {
        if (!isMap(rule))
            continue;
        const QList<int> ids = PromotionCache::getPaymentMethodIdsFromRule(rule.toMap());
        // With ids 3 and 5 in a rule, method 5 matches, method 4 does not, and 0 matches because
        // the list is not empty.
        if (paymentMethodId <= 0 ? !ids.isEmpty() : ids.contains(paymentMethodId))
            return true;
    }
    return false;
}

// The amount of the first active discount reward ("percent" of the whole
// subtotal or "per_order", capped) that gives more than 0 within `left`.
bool paymentReward(const QVariantMap &program, double subtotal, double left, QVariantMap *reward, double *amount)
{
    // Rewards are tried in their stored order and the first usable one wins, even if a later one
    // would give more. When none fits, *reward and *amount are left as they were.
    for (const QVariant &element : program.value(QStringLiteral("rewards")).toList()) {
        if (!isMap(element))
            continue;
        const QVariantMap candidate = element.toMap();
        if (!candidate.value(QStringLiteral("active")).toBool()
            || candidate.value(QStringLiteral("reward_type")).toString() != QLatin1String("discount"))
            continue;
        const QString mode = candidate.value(QStringLiteral("discount_mode")).toString();
        const double discount = candidate.value(QStringLiteral("discount")).toDouble();
        double value;
        // Percent counts from the full subtotal, not from what other discounts leave: 10 percent
        // of 200 is 20, whatever has been taken off already.
        if (mode == QLatin1String("percent"))
            value = discount / 100.0 * subtotal;
        else if (mode == QLatin1String("per_order"))
            value = discount;
        else
            continue;
        // A missing or zero maximum means no cap. With a maximum of 15, a value of 20 becomes 15.
        const double maxAmount = candidate.value(QStringLiteral("discount_max_amount")).toDouble();
        if (maxAmount > 0.0 && maxAmount <= value)
            value = maxAmount;
        // The cap comes first, then the remaining amount: 15 with 12 left gives 12. If nothing is
        // left the value is not above 0, and the reward is passed over.
        value = std::min(value, left);
        if (value > 0.0) {
            *reward = candidate;
            *amount = value;
            return true;
        }
    }
    return false;
}

} // namespace

// The one place where a rule's payment methods are read, shared by the checks and the evaluation
// below, so they agree on which ids count. It needs no cache instance, which lets the free
// function namesMethod call it.
QList<int> PromotionCache::getPaymentMethodIdsFromRule(const QMap<QString, QVariant> &rule)
{
    // idValues reports through this which form the ids were stored in; here it only serves the
    // debug line.
    IdList::Form form = IdList::None;
    QList<int> ids = idValues(rule.value(QStringLiteral("payment_method_ids")), &form);
    // Ids of 0 or less are dropped, as callers use such values for "no method chosen". A rule left
    // with no ids counts as naming no method.
    ids.removeIf([](int id) { return id <= 0; });
    // Asked once per rule of every evaluation: a debug line.
    if (!ids.isEmpty() && Logger::instance()->isEnabled(Logger::Debug))
        Logger::instance()->debug(QStringLiteral("getPaymentMethodIdsFromRule: Found %1 payment method IDs from %2")
                                      .arg(ids.size())
                                      .arg(form == IdList::List ? QStringLiteral("QVariantList")
                                                                : QStringLiteral("JSON string")));
    return ids;
}

// A rule that names no method holds for every payment, even with none chosen yet. One that names 3
// and 5 holds for 5, but not for 4 or 0.
bool PromotionCache::ruleAppliesToPaymentMethod(const QMap<QString, QVariant> &rule, int paymentMethodId)
{
    const QList<int> ids = getPaymentMethodIdsFromRule(rule);
    if (ids.isEmpty())
        return true;
    return paymentMethodId > 0 && ids.contains(paymentMethodId);
}

// Passes 0 to namesMethod to ask for a method of whatever id, and stops at the first program that
// has one.
bool PromotionCache::hasPaymentMethodPromotions() const
{
    return std::any_of(m_promotions.cbegin(), m_promotions.cend(), [](const QVariant &element) {
        return isMap(element) && isActivePosProgram(element.toMap()) && namesMethod(element.toMap(), 0);
    });
}

// Gives whole programs in list order. Trigger, dates and customer are not looked at, so a program
// returned here may still yield no discount in evaluatePromotionsWithPaymentMethod.
QList<QVariant> PromotionCache::getPaymentMethodPromotions(int paymentMethodId) const
{
    QList<QVariant> programs;
    // Needed because namesMethod reads 0 or less as "some method", which would return every active
    // payment program instead of none.
    if (paymentMethodId <= 0)
        return programs;
    for (const QVariant &element : std::as_const(m_promotions)) {
        if (!isMap(element))
            continue;
        const QVariantMap program = element.toMap();
        if (isActivePosProgram(program) && namesMethod(program, paymentMethodId))
            programs.append(program);
    }
    return programs;
}

// Runs the regular evaluation first and adds payment discounts on top, in list order, within what
// remains of the subtotal. The regular result is kept and extended, with total_discount rewritten
// to cover both parts.
QMap<QString, QVariant> PromotionCache::evaluatePromotionsWithPaymentMethod(const QList<QVariant> &items,
                                                                            double subtotal, int customerId,
                                                                            int paymentMethodId) const
{
    QMap<QString, QVariant> result = evaluatePromotions(items, subtotal, customerId);
    const double regularDiscount = result.value(QStringLiteral("total_discount"), 0.0).toDouble();
    // Read once, so that all programs are checked against the same day even if midnight passes
    // during the loop.
    const QDate date = today();

    QVariantList entries;
    double sum = 0.0;
    for (const QVariant &element : std::as_const(m_promotions)) {
        if (!isMap(element))
            continue;
        const QVariantMap program = element.toMap();
        // Only automatic programs within their dates qualify; loyalty programs are left out
        // whatever their trigger.
        if (!isActivePosProgram(program) || program.value(QStringLiteral("trigger")).toString() != QLatin1String("auto")
            || program.value(QStringLiteral("program_type")).toString() == QLatin1String("loyalty")
            || checkDates(program, date) != Validity::Valid)
            continue;
        // A member program without a customer gives no discount, but the result is flagged so that
        // the caller can tell one was passed over.
        if (program.value(QStringLiteral("is_nominative")).toBool() && customerId <= 0) {
            result.insert(QStringLiteral("has_member_only"), true);
            continue;
        }

        // Rules are tried in order until one passes its checks and a reward gives an amount; a
        // rule that fails hands over to the next.
        for (const QVariant &ruleElement : program.value(QStringLiteral("rules")).toList()) {
            if (!isMap(ruleElement))
                continue;
            const QVariantMap rule = ruleElement.toMap();
            // A rule without method ids fails here too, since an empty list contains nothing. This
            // differs from ruleAppliesToPaymentMethod, which lets such a rule through.
            if (!rule.value(QStringLiteral("active")).toBool()
                || !getPaymentMethodIdsFromRule(rule).contains(paymentMethodId))
                continue;
            // The minimum is inclusive: with a minimum of 50, a subtotal of 50 passes and 49.99
            // does not. Zero or a missing value sets no minimum.
            const double minimumAmount = rule.value(QStringLiteral("minimum_amount")).toDouble();
            if (minimumAmount > 0.0 && subtotal < minimumAmount)
                continue;
            // Never more than the regular discounts and earlier entries left.
            const double left = subtotal - regularDiscount - sum;
            QVariantMap reward;
            double amount = 0.0;
            if (!paymentReward(program, subtotal, left, &reward, &amount))
                continue;

            const QVariant programId = program.value(QStringLiteral("id"), 0);
            const QVariant rewardId = reward.value(QStringLiteral("id"), 0);
            const QVariant lineProductId = reward.value(QStringLiteral("discount_line_product_id"), 0);
            // The discount as an order line: an amount of 20 becomes price_unit -20 with qty 1.
            // The code joins program and reward ids, so program 7 with reward 3 gives
            // PAYMENT_PROMO_7_3.
            const QVariantMap line{
                {QStringLiteral("is_reward_line"), true},
                {QStringLiteral("is_payment_promo"), true},
                {QStringLiteral("reward_id"), rewardId},
                {QStringLiteral("discount_line_product_id"), lineProductId},
                {QStringLiteral("discount_amount"), amount},
                {QStringLiteral("price_unit"), -amount},
                {QStringLiteral("qty"), 1.0},
                {QStringLiteral("required_payment_method_id"), paymentMethodId},
                {QStringLiteral("reward_identifier_code"),
                 QStringLiteral("PAYMENT_PROMO_%1_%2").arg(programId.toInt()).arg(rewardId.toInt())}};
            const QString name = program.value(QStringLiteral("name")).toString();
            // The amount and ids appear both in the entry and in its nested reward_line, so a
            // change to one has to be made in the other.
            entries.append(QVariantMap{{QStringLiteral("program_id"), programId},
                                       {QStringLiteral("program_name"), name},
                                       {QStringLiteral("discount_amount"), amount},
                                       {QStringLiteral("discount_type"), reward.value(QStringLiteral("discount_mode")).toString()},
                                       {QStringLiteral("reward_type"), QStringLiteral("discount")},
                                       {QStringLiteral("is_payment_promo"), true},
                                       {QStringLiteral("required_payment_method_id"), paymentMethodId},
                                       {QStringLiteral("reward_id"), rewardId},
                                       {QStringLiteral("discount_line_product_id"), lineProductId},
                                       {QStringLiteral("reward_line"), line}});
            // Lowers what the next program may take. With subtotal 100, regular discounts of 30
            // and a first entry of 50, 20 is left, so a per_order discount of 25 is cut to 20 and
            // the total reaches 100.
            sum += amount;
            Logger::instance()->info(QStringLiteral("Payment promo matched: program=%1, paymentMethod=%2, discount=%3")
                                         .arg(name)
                                         .arg(paymentMethodId)
                                         .arg(number(amount)));
            break; // one entry per program
        }
    }

    // The list and its sum are written even when nothing matched, as an empty list and 0, so
    // callers can read both without checking for the keys.
    result.insert(QStringLiteral("payment_promos"), entries);
    result.insert(QStringLiteral("payment_promo_discount"), sum);
    // Holds just the first entry; the full set is in payment_promos.
    if (!entries.isEmpty())
        result.insert(QStringLiteral("payment_promo"), entries.first());
    // Replaces the regular total instead of adding a second key; with no payment entries the value
    // stays the same.
    result.insert(QStringLiteral("total_discount"), regularDiscount + sum);
    return result;
}

} // namespace Tillora::Services::Cashier
