// The client-side evaluation of one cashier tab's PromotionCache: fetch with
// fallback, product index, candidate order, program and rule checks, discount
// and product rewards, earned points and the result map.
#include "services/promotion/promotioncache.h"

#include "services/promotion/promotionapiservice.h"
#include "services/promotion/promotionrules.h"
#include "services/promotion/promotionspendledger.h"
#include "utils/logger.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <numeric>

using Tillora::Utils::Logger;

namespace Tillora::Services::Cashier {

using namespace PromotionRules;

namespace {

// Year, month and day are zero-padded and run from largest to smallest, so texts in this form sort
// like the dates themselves: "2024-03-09" is before "2024-03-10". rebuildProductIndex relies on
// that when it compares date_to with today as plain text.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

inline QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Lines per program, rule and reward: hundreds per scan, so debug only.
void detail(const QString &line)
{
    Logger::instance()->debug(line);
}

// Asks the logger anew at each call, while Evaluation reads the same setting once into
// m_logDetail. Both exist so that the string building for debug lines is skipped when nobody keeps
// them.
bool debugEnabled()
{
    return Logger::instance()->isEnabled(Logger::Debug);
}

// Floor for counts computed from money and points: a product of doubles such
// as 0.29 x 100 lands a hair below the whole number it stands for.
double floorCount(double value)
{
    // The tolerance is absolute: 28.999999999999996 plus 1e-9 floors to 29, while 28.99 still
    // floors to 28.
    return std::floor(value + 1e-9);
}

int toClaimCount(double value)
{
    // Written as a negated comparison so that NaN lands here too; NaN is not greater than 0 and
    // must not reach the int cast.
    if (!(value > 0.0))
        return 0;
    // The cap is applied while the value is still a double, because casting a double beyond the
    // int range is undefined.
    return int(std::min(floorCount(value), 1e9));
}

// Middleware counts are bounded before they become ints: a product of two
// such ints, or a cast of an out-of-range double, is undefined.
int boundedCount(double value)
{
    if (!(value > 0.0))
        return 0;
    // Unlike toClaimCount there is no rounding tolerance: the cast truncates, so a remaining
    // quantity of 2.9 allows 2 pieces.
    return int(std::min(value, 1e9));
}

// One cart line, read once per evaluation.
struct CartLine
{
    int position = 0; // in the items given (the ledger's position)
    int productId = 0;
    double qty = 0.0;
    double price = 0.0;
    QString barcode; // "barcode", else "code"
    QString plainBarcode; // "barcode" only: product rewards read no "code"
    int categoryId = 0;
    QVariantList tagIds;
};

// A rule's product condition.
struct ProductScope
{
    bool anyProduct = true;
    IdList products;

    // An empty id list qualifies every line even when anyProduct is false. selectRule spells out
    // the same condition in its everyLine flag so that it can use the line index; the two must
    // stay in step.
    bool qualifies(const CartLine &line) const
    {
        return anyProduct || products.ids.isEmpty() || products.ids.contains(line.productId);
    }
};

ProductScope productScopeOf(const QVariantMap &rule)
{
    // A rule without the "any_product" key is taken as covering any product.
    return {rule.value(QStringLiteral("any_product"), true).toBool(),
            readIdList(rule, QStringLiteral("product_ids_json"), QStringLiteral("product_ids"))};
}

// What the program checks read, kept for the rewards and the result.
struct Program
{
    QVariantMap map;
    // The id exactly as received goes back out as "program_id"; the int beside it serves the log
    // lines and the reward identifier codes.
    QVariant rawId;
    int id = 0;
    QString name;
    QString type;
    bool stackable = false;
    int sequence = 0;
    bool nominative = false;
    bool limitQuantity = false;
    // Carries weight only together with limitQuantity. passesProgramChecks turns away a limited
    // program with nothing remaining, so the reward methods see a value above 0 whenever the limit
    // is set.
    double remaining = 0.0;
};

// The sort key of one program, copied from the index's ProgramOrder. The position points into
// m_promotions and leads back to the program map after sorting.
struct Candidate
{
    int position = 0;
    bool stackable = false;
    int sequence = 0;
    int id = 0;
    int largestMinimumQty = 0;
};

// Stackable first; stackables by sequence, then id; the others by the
// largest rule minimum quantity (descending), then sequence, then id.
bool candidateBefore(const Candidate &a, const Candidate &b)
{
    // The order decides who gets a product, since an applied program can close products to later
    // ones. Stackables come first and ignore minimum quantities among themselves. Of two
    // non-stackables asking for 3 and 6 pieces, the one asking for 6 goes first and takes the
    // products before the smaller offer can. Programs equal in all keys compare as neither before
    // the other.
    if (a.stackable != b.stackable)
        return a.stackable;
    if (!a.stackable && a.largestMinimumQty != b.largestMinimumQty)
        return a.largestMinimumQty > b.largestMinimumQty;
    if (a.sequence != b.sequence)
        return a.sequence < b.sequence;
    return a.id < b.id;
}

// Turns a raw rule value into text for the debug lines. Lists need the detour through JSON because
// QVariant::toString gives an empty text for a variant list.
QString rawText(const QVariant &value)
{
    const int type = value.typeId();
    if (type == QMetaType::QVariantList || type == QMetaType::QStringList)
        return QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(value.toList())).toJson(QJsonDocument::Compact));
    return value.toString();
}

QString typeNameOf(const QVariant &value)
{
    return value.isValid() ? QString::fromLatin1(value.typeName()) : QString();
}

// The working state of one evaluatePromotions call. The constructor reads the cart, evaluate is
// then called once per candidate in sorted order, addEarnedPoints adds the loyalty points, and
// result and summary read the totals. Each applied program leaves traces in the claims, the stack
// spend, the ledger and the running total, and later programs are measured against them, so a
// different order of evaluate calls can give a different result.
class Evaluation
{
public:
    Evaluation(const QList<QVariant> &items, double subtotal, int customerId, const QDate &today)
        : m_items(items)
        , m_subtotal(subtotal)
        , m_customerId(customerId)
        , m_today(today)
        , m_ledger(items)
    {
        m_lines.reserve(items.size());
        for (int i = 0; i < items.size(); ++i) {
            const QVariant &element = items.at(i);
            // An element that is not a map is left out of the lines but still takes up its
            // position in the items.
            if (!isMap(element))
                continue;
            const QVariantMap line = element.toMap();
            // Reward lines from an earlier evaluation must not count as goods: their quantities
            // would help to meet a rule's minimum and their products would be looked up again.
            if (line.value(QStringLiteral("is_reward_line")).toBool())
                continue;
            CartLine cartLine;
            // The ledger is built from the full item list and is asked by this position, not by
            // the index into m_lines. With items A, a reward line and B, B has position 2 but
            // index 1 in m_lines.
            cartLine.position = i;
            cartLine.productId = PromotionSpendLedger::productId(line);
            cartLine.qty = firstPresent(line, {QStringLiteral("qty"), QStringLiteral("count")}).toDouble();
            cartLine.price = firstPresent(line, {QStringLiteral("price"), QStringLiteral("sellPrice")}).toDouble();
            cartLine.barcode = firstPresent(line, {QStringLiteral("barcode"), QStringLiteral("code")}).toString();
            cartLine.plainBarcode = line.value(QStringLiteral("barcode")).toString();
            cartLine.categoryId = line.value(QStringLiteral("category_id")).toInt();
            cartLine.tagIds = line.value(QStringLiteral("product_tag_ids")).toList();
            m_totalQty += cartLine.qty;
            // Must run before the append below: the current size is the index this line is about
            // to get. Because lines arrive in cart order, the indexes of each product are
            // ascending.
            m_linesOfProduct[cartLine.productId].append(int(m_lines.size()));
            m_lines.append(std::move(cartLine));
        }
    }

    // Product ids above 0 of the non-reward lines, in cart order, each once.
    QList<int> cartProductIds() const
    {
        QList<int> ids;
        QSet<int> seen;
        for (const CartLine &line : m_lines) {
            if (line.productId > 0 && !seen.contains(line.productId)) {
                seen.insert(line.productId);
                ids.append(line.productId);
            }
        }
        return ids;
    }

    QDate today() const { return m_today; }
    void evaluate(const QVariantMap &programMap);
    void addEarnedPoints(const QList<QVariant> &programs);
    QVariantMap result() const;
    // The one line an evaluation leaves at info level: what was applied.
    QString summary(int candidates, int programs) const;

private:
    // Indexes into m_lines: of the given products (cart order), or of every line.
    QList<int> linesOf(const QSet<int> &productIds) const;
    QList<int> allLines() const;
    bool passesProgramChecks(Program &program);
    void selectRule(const Program &program);
    bool tryDiscountReward(const Program &program, const QVariantMap &reward, const QString &ruleTrigger);
    bool tryProductReward(const Program &program, const QVariantMap &reward, const QVariantMap &heldRule);

    // A reference, not a copy: the caller's list has to outlive this object. evaluatePromotions
    // keeps both within one call.
    const QList<QVariant> &m_items;
    const double m_subtotal;
    const int m_customerId;
    const QDate m_today;
    // Per-program and per-rule lines are only built when someone keeps them.
    const bool m_logDetail = Logger::instance()->isEnabled(Logger::Debug);
    QList<CartLine> m_lines; // non-reward lines in cart order
    QHash<int, QList<int>> m_linesOfProduct; // product id -> indexes into m_lines, ascending
    double m_totalQty = 0.0;
    // Answers what earlier discounts have left on cart lines. selectRule reads it for minimum
    // amounts and tryDiscountReward for its upper limit; tryDiscountReward is also what books into
    // it. Product rewards do not book here, they only raise m_totalDiscount.
    PromotionSpendLedger m_ledger;

    QVariantList m_applied;
    // The sum of the "discount_amount" values in m_applied, product rewards included. A
    // whole-order discount may take at most the subtotal less this.
    double m_totalDiscount = 0.0;
    double m_earnedPoints = 0.0;
    bool m_hasMemberOnly = false;
    // Products used up by an applied program: the targets of non-stackable product-bound discounts
    // and the trigger products of product rewards. Their lines are then passed over both as
    // discount targets and as triggers, whatever the later program is. selectRule does not look
    // here, so they still count towards a rule's minimums.
    QSet<int> m_claimed;
    // Products that already carry a stackable product-bound discount. They are closed to
    // non-stackable product-bound discounts but stay open to further stackable ones.
    QSet<int> m_stackDiscounted;
    // Product id to the amount stackable discounts have taken from it so far. The next stackable
    // discount on that product subtracts it from its base, so percentages compound instead of
    // adding up.
    QHash<int, double> m_stackSpend;
};

QList<int> Evaluation::linesOf(const QSet<int> &productIds) const
{
    QList<int> indexes;
    for (int id : productIds) {
        const auto it = m_linesOfProduct.constFind(id);
        if (it != m_linesOfProduct.constEnd())
            indexes.append(it.value());
    }
    // A QSet is walked in no dependable order, and callers rely on cart order for the first
    // barcode and for ties on price. No duplicates can occur, since a line is listed under one
    // product id only.
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

QList<int> Evaluation::allLines() const
{
    QList<int> indexes(m_lines.size());
    std::iota(indexes.begin(), indexes.end(), 0);
    return indexes;
}

void Evaluation::evaluate(const QVariantMap &programMap)
{
    Program program;
    program.map = programMap;
    if (!passesProgramChecks(program))
        return;
    selectRule(program);
}

// Fills the program's fields while checking them, so a rejected program may be only partly filled.
// Missing flags read as false, which means a program without "active" or "pos_ok" is skipped.
bool Evaluation::passesProgramChecks(Program &program)
{
    const QVariantMap &map = program.map;
    program.rawId = map.value(QStringLiteral("id"), 0);
    program.id = program.rawId.toInt();
    program.name = map.value(QStringLiteral("name")).toString();
    program.type = map.value(QStringLiteral("program_type")).toString();
    program.stackable = map.value(QStringLiteral("is_stackable")).toBool();
    program.sequence = map.value(QStringLiteral("sequence")).toInt();
    const bool active = map.value(QStringLiteral("active")).toBool();
    const bool posOk = map.value(QStringLiteral("pos_ok")).toBool();
    const QString trigger = map.value(QStringLiteral("trigger")).toString();
    if (m_logDetail)
        detail(QStringLiteral("Evaluating promotion: id=%1, name=%2, type=%3, active=%4, posOk=%5, trigger=%6")
                 .arg(QString::number(program.id), program.name, program.type, flag(active), flag(posOk), trigger));

    if (!active || !posOk || trigger != QLatin1String("auto")) {
        if (m_logDetail)
            detail(QStringLiteral("  -> SKIPPED: active=%1, posOk=%2, trigger=%3").arg(flag(active), flag(posOk), trigger));
        return false;
    }
    if (program.type == QLatin1String("gift_card") || program.type == QLatin1String("ewallet")) {
        if (m_logDetail)
            detail(QStringLiteral("  -> SKIPPED: program_type=%1 only redeems via explicit code").arg(program.type));
        return false;
    }
    // Loyalty programs give their points in addEarnedPoints, which walks the whole program list by
    // itself, so turning them away here loses nothing.
    if (program.type == QLatin1String("loyalty")) {
        if (m_logDetail)
            detail(QStringLiteral("  -> SKIPPED: loyalty program earns only, no auto discount"));
        return false;
    }
    program.nominative = map.value(QStringLiteral("is_nominative")).toBool();
    program.limitQuantity = map.value(QStringLiteral("limit_quantity")).toBool();
    program.remaining =
        firstPresent(map, {QStringLiteral("effective_remaining_qty"), QStringLiteral("remaining_qty")}).toDouble();
    // A limited program needs something left, and exactly 0 already counts as used up. Without the
    // limit flag the remaining number is ignored.
    if (program.limitQuantity && program.remaining <= 0.0) {
        if (m_logDetail)
            detail(QStringLiteral("  -> SKIPPED: quantity cap reached (remaining=%1)").arg(number(program.remaining)));
        return false;
    }
    // The product index drops only programs past their date_to. One whose date_from still lies
    // ahead is indexed and becomes a candidate, and it is this check that stops it.
    switch (checkDates(map, m_today)) {
    case Validity::NotYetActive:
        if (m_logDetail)
            detail(QStringLiteral("  -> SKIPPED: not yet active (date_from=%1, today=%2)")
                     .arg(map.value(QStringLiteral("date_from")).toString(), m_today.toString(kDateFormat)));
        return false;
    case Validity::Expired:
        if (m_logDetail)
            detail(QStringLiteral("  -> SKIPPED: expired (date_to=%1, today=%2)")
                     .arg(map.value(QStringLiteral("date_to")).toString(), m_today.toString(kDateFormat)));
        return false;
    case Validity::Valid:
        break;
    }
    // This check comes last so that the member flag is raised only for a program that passed all
    // the checks above and lacks nothing but a customer. The program's rules have not been looked
    // at by then, so the flag does not promise that the cart would have earned the discount.
    if (program.nominative && m_customerId <= 0) {
        if (m_logDetail)
            detail(QStringLiteral("  -> SKIPPED: member-only program needs a member"));
        m_hasMemberOnly = true;
        return false;
    }
    return true;
}

// Tries the rules in their given order. A rule that is inactive, bound to payment methods or short
// of its minimums passes the turn to the next. The first one that holds settles the program: its
// outcome stands even when no reward gives anything, and later rules are not tried. With rules for
// 6 and for 3 pieces listed in that order, a cart of 4 is decided by the second.
void Evaluation::selectRule(const Program &program)
{
    const QVariantList rules = program.map.value(QStringLiteral("rules")).toList();
    if (m_logDetail)
        detail(QStringLiteral("  -> Rules count: %1").arg(rules.size()));
    if (rules.isEmpty()) {
        if (m_logDetail)
            detail(QStringLiteral("  -> SKIPPED: No rules defined"));
        return;
    }

    for (const QVariant &element : rules) {
        if (!isMap(element))
            continue;
        const QVariantMap rule = element.toMap();
        if (!rule.value(QStringLiteral("active")).toBool()) {
            if (m_logDetail)
                detail(QStringLiteral("  -> Rule inactive, skipping"));
            continue;
        }
        const QVariant rawMethods = rule.value(QStringLiteral("payment_method_ids"));
        const QList<int> methods = PromotionCache::getPaymentMethodIdsFromRule(rule);
        if (m_logDetail)
            detail(QStringLiteral("  -> Rule payment_method_ids: type=%1, value=%2, parsed count=%3")
                     .arg(typeNameOf(rawMethods), rawText(rawMethods).left(100))
                     .arg(methods.size()));
        // The payment method is not known in this evaluation, so such a rule can neither hold nor
        // fail here. Only the rule is passed over; an unrestricted rule further down may still
        // carry the program.
        if (!methods.isEmpty()) {
            if (m_logDetail)
                detail(QStringLiteral("  -> Rule has payment method restriction (%1 methods), SKIPPING in regular evaluation")
                         .arg(methods.size()));
            continue;
        }

        const ProductScope scope = productScopeOf(rule);
        double qualifyingQty = 0.0;
        double qualifyingSubtotal = 0.0;
        QString firstBarcode;
        // A rule naming products only looks at their lines.
        const bool everyLine = scope.anyProduct || scope.products.ids.isEmpty();
        for (int index : everyLine ? allLines() : linesOf(scope.products.ids)) {
            const CartLine &line = m_lines.at(index);
            qualifyingQty += line.qty;
            // The amount counted is what earlier programs left on the line. If 20,000 has already
            // come off a line of 100,000, it brings 80,000, and a minimum of 90,000 is not met.
            qualifyingSubtotal += m_ledger.netSubtotalAt(line.position);
            if (firstBarcode.isEmpty())
                firstBarcode = line.barcode;
        }

        const double minimumAmount = rule.value(QStringLiteral("minimum_amount")).toDouble();
        const int minimumQty = rule.value(QStringLiteral("minimum_qty")).toInt();
        // Reaching the minimum exactly is enough, and a minimum of 0 or less sets no condition.
        if (minimumAmount > 0.0 && minimumAmount > qualifyingSubtotal) {
            if (m_logDetail)
                detail(QStringLiteral("  -> Rule minAmount=%1 not met (qualifyingSubtotal=%2)")
                         .arg(number(minimumAmount), number(qualifyingSubtotal)));
            continue;
        }
        if (minimumQty > 0 && qualifyingQty < minimumQty) {
            if (m_logDetail)
                detail(QStringLiteral("  -> Rule minQty=%1 not met (qualifyingQty=%2)").arg(minimumQty).arg(number(qualifyingQty)));
            continue;
        }
        QString ruleTrigger;
        // The trigger barcode is filled only for rules bound to products. For an any-product rule
        // it stays empty, which is how tryDiscountReward later recognises a whole-order discount
        // as order based.
        if (!scope.anyProduct) {
            // Needed for rules without a minimum: a program can be a candidate through another of
            // its rules, so this rule's own products may be missing from the cart. Without the
            // check such a rule would hold with a quantity of 0.
            if (!scope.products.ids.isEmpty() && qualifyingQty <= 0.0) {
                if (m_logDetail)
                    detail(QStringLiteral("  -> Rule NOT met: No matching products in cart"));
                continue;
            }
            ruleTrigger = firstBarcode;
        }

        if (m_logDetail)
            detail(QStringLiteral("  -> Rule conditions met: minAmount=%1, minQty=%2, anyProduct=%3, qualifyingSubtotal=%4, "
                                "qualifyingQty=%5")
                     .arg(number(minimumAmount))
                     .arg(minimumQty)
                     .arg(flag(scope.anyProduct), number(qualifyingSubtotal), number(qualifyingQty)));
        const QVariantList rewards = program.map.value(QStringLiteral("rewards")).toList();
        if (m_logDetail)
            detail(QStringLiteral("  -> Rewards count: %1").arg(rewards.size()));
        if (rewards.isEmpty()) {
            if (m_logDetail)
                detail(QStringLiteral("  -> SKIPPED: No rewards defined"));
            return;
        }
        // One reward per program: the first that gives something.
        for (const QVariant &rewardElement : rewards) {
            if (!isMap(rewardElement))
                continue;
            const QVariantMap reward = rewardElement.toMap();
            if (!reward.value(QStringLiteral("active")).toBool())
                continue;
            const QString type = reward.value(QStringLiteral("reward_type")).toString();
            if (type == QLatin1String("discount")) {
                // A reward that gives nothing returns false without having touched the shared
                // state, so the next reward in the list starts from the same situation. Reward
                // types other than the two handled here are passed over.
                if (tryDiscountReward(program, reward, ruleTrigger))
                    return;
            } else if (type == QLatin1String("product")) {
                if (tryProductReward(program, reward, rule))
                    return;
            }
        }
        return; // the program is decided by its first holding rule
    }
}

// The keys every applied promotion carries.
QVariantMap appliedBase(const Program &program)
{
    // Both reward kinds start from this map and add their own keys. The id and
    // "max_discounted_qty" are passed on as received, without conversion.
    return QVariantMap{{QStringLiteral("program_id"), program.rawId},
                       {QStringLiteral("program_name"), program.name},
                       {QStringLiteral("is_member_only"), program.nominative},
                       {QStringLiteral("limit_quantity"), program.limitQuantity},
                       {QStringLiteral("max_discounted_qty"),
                        program.map.value(QStringLiteral("max_discounted_qty"), 0.0)},
                       {QStringLiteral("remaining_qty"), program.remaining}};
}

// Works in four steps: gather the lines and their gross value, turn the mode into an amount, cut
// the amount to the reward's maximum and to what is left, then record the entry and update the
// shared state. Members are written only after the last "return false", so a refused reward leaves
// no trace.
bool Evaluation::tryDiscountReward(const Program &program, const QVariantMap &reward, const QString &ruleTrigger)
{
    const QString mode = reward.value(QStringLiteral("discount_mode")).toString();
    const double discount = reward.value(QStringLiteral("discount")).toDouble();
    const double maxAmount = reward.value(QStringLiteral("discount_max_amount")).toDouble();
    const QString applicabilityText = reward.value(QStringLiteral("discount_applicability"), QStringLiteral("order")).toString();
    // Any other applicability is a whole-order discount, everywhere.
    const bool cheapest = applicabilityText == QLatin1String("cheapest");
    const bool productBound = cheapest || applicabilityText == QLatin1String("specific");

    double base = 0.0;
    double qtyBasis = 0.0;
    QString triggerBarcode;
    QStringList barcodes;
    QList<int> discountedProducts; // in cart order, each once
    QSet<int> discountedSet;
    QList<int> discountedPositions;
    int cheapestProduct = 0;
    bool hasCheapest = false;
    double cheapestPrice = 0.0;

    if (productBound) {
        const IdList ids =
            readIdList(reward, QStringLiteral("discount_product_ids_json"), QStringLiteral("discount_product_ids"));
        const int category = reward.value(QStringLiteral("discount_product_category_id")).toInt();
        const int tag = reward.value(QStringLiteral("discount_product_tag_id")).toInt();
        if (ids.ids.isEmpty() && category <= 0 && tag <= 0) {
            Logger::instance()->warning(
                QStringLiteral("  -> SKIPPED program %1: applicability=%2 but discount_product_ids/category/tag all "
                               "empty (likely archived product) — refusing to apply to whole order")
                    .arg(QString::number(program.id), applicabilityText));
            return false;
        }
        // The three ways to name products are ranked, not combined: a list of ids wins over the
        // category, and the category over the tag. With category 5 and tag 7 both set, only the
        // category is compared.
        for (int index : ids.ids.isEmpty() ? allLines() : linesOf(ids.ids)) {
            const CartLine &line = m_lines.at(index);
            bool matches;
            if (!ids.ids.isEmpty())
                matches = true;
            else if (category > 0)
                matches = line.categoryId == category;
            else
                matches = std::any_of(line.tagIds.cbegin(), line.tagIds.cend(),
                                      [tag](const QVariant &t) { return t.toInt() == tag; });
            // Claimed products are out of reach for any discount. Products with a stackable
            // discount are closed to non-stackable programs only, which is what lets stackable
            // ones pile up.
            if (!matches || m_claimed.contains(line.productId)
                || (!program.stackable && m_stackDiscounted.contains(line.productId)))
                continue;
            // The gross value of the line, without regard to earlier discounts. Those come in
            // further down, through the stack spend for stackable programs and through the ledger
            // limit for all product-bound ones.
            base += line.price * line.qty;
            qtyBasis += line.qty;
            if (!line.barcode.isEmpty()) {
                barcodes.append(line.barcode);
                if (triggerBarcode.isEmpty())
                    triggerBarcode = line.barcode;
            }
            // A product on two cart lines is entered once here but has two positions. The products
            // share out the stack spend, whereas the positions say which lines limit the amount.
            if (!discountedSet.contains(line.productId)) {
                discountedSet.insert(line.productId);
                discountedProducts.append(line.productId);
            }
            discountedPositions.append(line.position);
            // The strict comparison keeps the first line in cart order when prices are equal.
            if (!hasCheapest || line.price < cheapestPrice) {
                hasCheapest = true;
                cheapestPrice = line.price;
                cheapestProduct = line.productId;
            }
        }
    } else {
        base = m_subtotal;
        qtyBasis = m_totalQty;
        triggerBarcode = ruleTrigger;
    }

    // The quantity the discount may still cover. With 10 pieces in the cart and 4 remaining it is
    // 4; without a limit it is the full quantity.
    double effectiveQty = qtyBasis;
    if (program.limitQuantity && program.remaining > 0.0 && qtyBasis > 0.0)
        effectiveQty = std::min(program.remaining, qtyBasis);

    double netBase = base;
    // Two stackable discounts of 10 % on a line of 100 give 10 and then 9, because the second
    // works on the 90 left. A whole-order discount has no product list, so nothing is subtracted
    // and it works on the full subtotal.
    if (program.stackable) {
        for (int product : std::as_const(discountedProducts))
            netBase -= m_stackSpend.value(product, 0.0);
        netBase = std::max(0.0, netBase);
    }

    double amount;
    const bool perUnit = mode == QLatin1String("per_unit");
    if (mode == QLatin1String("percent")) {
        // The discounted goods can differ in price, so a quantity limit scales the whole base in
        // proportion instead of choosing pieces. With 4 of 10 pieces covered, a base of 100,000
        // and 10 %, the amount is 0.4 x 100,000 x 0.1 = 4,000.
        if (program.limitQuantity && effectiveQty < qtyBasis && qtyBasis > 0.0)
            amount = ((effectiveQty / qtyBasis) * netBase) * (discount / 100.0);
        else
            amount = netBase * (discount / 100.0);
    } else if (mode == QLatin1String("per_order") || mode == QLatin1String("per_point")) {
        // A product-bound fixed amount with nothing left to discount gives nothing.
        if (productBound && discountedPositions.isEmpty())
            return false;
        amount = discount;
    } else if (perUnit) {
        amount = effectiveQty * discount;
    } else {
        // An unknown mode gives nothing, and selectRule goes on to the next reward.
        return false;
    }
    const double uncut = amount;
    // A maximum of 0 or less means no maximum.
    if (maxAmount > 0.0 && maxAmount <= amount)
        amount = maxAmount;
    // Never more than is left: of the order, or of the discounted lines.
    const double left = productBound ? m_ledger.netSubtotalOf(discountedPositions) : m_subtotal - m_totalDiscount;
    // With a subtotal of 50,000 and 45,000 already given, a whole-order discount of 10,000 is cut
    // to 5,000. The inner max keeps a negative remainder from turning the discount into a
    // surcharge.
    amount = std::min(amount, std::max(0.0, left));
    // Catches 0 and, through the negated comparison, a NaN amount as well. A program whose lines
    // have nothing left therefore adds no entry and claims no products.
    if (!(amount > 0.0))
        return false;

    // A per-unit line holds quantity x unit amount; once cut, one unit of the amount.
    const bool unitLine = perUnit && !(amount < uncut);
    const bool orderBased = !productBound && triggerBarcode.isEmpty();
    const QVariant rewardId = reward.value(QStringLiteral("id"), 0);
    // Quantity times "price_unit" always equals minus the discount amount. Three pieces at 2,000
    // each give 3 x -2,000. If the 6,000 is cut to 5,000, the line becomes 1 x -5,000, since 3 x
    // -2,000 would take too much.
    QVariantMap line{{QStringLiteral("is_reward_line"), true},
                     {QStringLiteral("reward_id"), rewardId},
                     {QStringLiteral("discount_line_product_id"),
                      reward.value(QStringLiteral("discount_line_product_id"), 0)},
                     {QStringLiteral("discount_amount"), amount},
                     {QStringLiteral("qty"), unitLine ? effectiveQty : 1.0},
                     {QStringLiteral("price_unit"), unitLine ? -discount : -amount},
                     {QStringLiteral("reward_identifier_code"),
                      QStringLiteral("REWARD_%1_%2").arg(program.id).arg(rewardId.toInt())},
                     {QStringLiteral("trigger_product_barcode"), triggerBarcode},
                     {QStringLiteral("trigger_product_barcodes"), barcodes},
                     {QStringLiteral("is_order_based"), orderBased}};

    QVariantMap applied = appliedBase(program);
    applied.insert(QStringLiteral("discount_amount"), amount);
    applied.insert(QStringLiteral("discount_type"), mode);
    applied.insert(QStringLiteral("description"), reward.value(QStringLiteral("description")).toString());
    applied.insert(QStringLiteral("is_stackable"), program.stackable);
    applied.insert(QStringLiteral("program_sequence"), program.sequence);
    applied.insert(QStringLiteral("reward_type"), QStringLiteral("discount"));
    applied.insert(QStringLiteral("qualifying_qty"), qtyBasis);
    applied.insert(QStringLiteral("effective_qty"), effectiveQty);
    applied.insert(QStringLiteral("reward_line"), line);
    // Only a percentage on named products carries these extra keys. "qualifying_subtotal" is the
    // gross base before earlier stackable discounts, so it can be larger than the value the
    // percentage was taken of.
    if (mode == QLatin1String("percent") && productBound) {
        applied.insert(QStringLiteral("apply_as_line_discount"), true);
        applied.insert(QStringLiteral("qualifying_subtotal"), base);
        applied.insert(QStringLiteral("trigger_product_barcodes"), barcodes);
    }
    m_applied.append(applied);

    // Records what later programs may no longer use. Non-stackable product-bound discounts claim
    // products, stackable ones are noted as stacked, and a whole-order discount does neither.
    if (!program.stackable) {
        if (cheapest) {
            if (cheapestProduct > 0)
                m_claimed.insert(cheapestProduct);
        } else if (productBound) {
            m_claimed.unite(discountedSet);
        }
    } else if (productBound) {
        m_stackDiscounted.unite(discountedSet);
        if (!discountedProducts.isEmpty() && base > 0.0) {
            // The amount is split evenly over the products, whatever their prices: 9,000 over
            // three products books 3,000 on each. The sum stays right for a later discount on the
            // same set of products.
            const double share = amount / double(discountedProducts.size());
            for (int product : std::as_const(discountedProducts))
                m_stackSpend[product] += share;
        }
    }
    // Booked so that later rules and product-bound limits see reduced line values. A whole-order
    // discount passes an empty product set and sets the flag instead.
    m_ledger.applyDiscount(discountedSet, !productBound, amount);
    m_totalDiscount += amount;
    return true;
}

// Turns the purchase into points and the points into pieces of the reward. Trigger products and
// quantity come from all active rules of the program, but the points per unit and the point mode
// come from the one rule that held. As with discounts, no member is changed before the last
// "return false".
bool Evaluation::tryProductReward(const Program &program, const QVariantMap &reward, const QVariantMap &heldRule)
{
    const int rewardProductId = reward.value(QStringLiteral("reward_product_id")).toInt();
    const QString rewardProductName = reward.value(QStringLiteral("reward_product_name")).toString();
    const int rewardProductQty = reward.value(QStringLiteral("reward_product_qty"), 1).toInt();
    const int discountLineProductId = reward.value(QStringLiteral("discount_line_product_id")).toInt();
    const double requiredPoints = reward.value(QStringLiteral("required_points"), 1.0).toDouble();
    const double listedPrice = reward.value(QStringLiteral("reward_product_price")).toDouble();
    // Without either product there is nothing a reward line could be booked on.
    if (discountLineProductId < 1 && rewardProductId < 1)
        return false;

    // Trigger lines: the lines qualifying under any active rule, each once.
    const bool debug = debugEnabled();
    QSet<int> triggerProducts;
    QStringList triggerBarcodes;
    QString triggerBarcode;
    double triggerPrice = 0.0;
    double triggerQty = 0.0;
    // One flag per cart line, shared by all rules. If one rule names product A and another covers
    // any product, a line with 2 pieces of A still adds 2 to the trigger quantity, not 4.
    QList<bool> counted(m_lines.size(), false);
    for (const QVariant &element : program.map.value(QStringLiteral("rules")).toList()) {
        if (!isMap(element))
            continue;
        const QVariantMap rule = element.toMap();
        if (!rule.value(QStringLiteral("active")).toBool())
            continue;
        const ProductScope scope = productScopeOf(rule);
        if (m_logDetail) {
            detail(QStringLiteral("Buy X Get Y DEBUG: Rule product_ids_json type=%1, value=%2")
                     .arg(typeNameOf(scope.products.raw), rawText(scope.products.raw)));
            if (scope.products.form == IdList::List)
                detail(QStringLiteral("Buy X Get Y DEBUG: Parsed as QVariantList, size=%1").arg(scope.products.ids.size()));
            else if (scope.products.form == IdList::Text)
                detail(QStringLiteral("Buy X Get Y DEBUG: Parsed as QString JSON, size=%1, ids=%2")
                         .arg(scope.products.ids.size())
                         .arg(scope.products.raw.toString()));
            detail(QStringLiteral("Buy X Get Y DEBUG: anyProduct=%1, ruleProductIds count=%2")
                     .arg(flag(scope.anyProduct))
                     .arg(scope.products.ids.size()));
        }

        for (int i = 0; i < m_lines.size(); ++i) {
            const CartLine &line = m_lines.at(i);
            const bool qualifies = scope.qualifies(line);
            if (debug)
                Logger::instance()->debug(
                    QStringLiteral("Buy X Get Y DEBUG: Cart item barcode=%1, id=%2, qty=%3, price=%4, qualifies=%5")
                        .arg(line.plainBarcode)
                        .arg(line.productId)
                        .arg(number(line.qty), number(line.price), flag(qualifies)));
            if (!qualifies)
                continue;
            // Pieces that already served another program must not trigger this one too. The line
            // may still have helped the rule to hold in selectRule, so the trigger quantity can be
            // smaller than the quantity that met the minimum, even 0.
            if (m_claimed.contains(line.productId)) {
                if (debug)
                    Logger::instance()->debug(
                        QStringLiteral("  -> Trigger product %1 already claimed, skipping").arg(line.productId));
                continue;
            }
            if (counted.at(i))
                continue;
            counted[i] = true;
            triggerProducts.insert(line.productId);
            // The dearest trigger line gives the price and the barcode, and the first one wins a
            // tie. A line priced 0 never gets in, so the price stays 0 when all triggers are free.
            if (line.price > triggerPrice) {
                triggerPrice = line.price;
                triggerBarcode = line.plainBarcode;
            }
            if (!triggerBarcodes.contains(line.plainBarcode))
                triggerBarcodes.append(line.plainBarcode);
            triggerQty += line.qty;
        }
    }

    // Points come from the rule that held.
    const double pointAmount = heldRule.value(QStringLiteral("reward_point_amount"), 1.0).toDouble();
    const QString pointMode = heldRule.value(QStringLiteral("reward_point_mode")).toString();
    if (debug) {
        Logger::instance()->debug(QStringLiteral("Buy X Get Y: Program '%1' (ID=%2) - Evaluating product reward")
                                      .arg(program.name)
                                      .arg(program.id));
        Logger::instance()->debug(QStringLiteral("  -> triggerProductQty=%1, triggerProductPrice=%2, rewardPointAmount=%3")
                                      .arg(number(triggerQty), number(triggerPrice), number(pointAmount)));
        Logger::instance()->debug(QStringLiteral("  -> rewardProductId=%1, requiredPoints=%2, rewardProductQty=%3")
                                      .arg(rewardProductId)
                                      .arg(number(requiredPoints))
                                      .arg(rewardProductQty));
    }

    // The required points are the divisor below, so 0 must not get through; a negative value on
    // either side would give a meaningless count.
    if (requiredPoints <= 0.0 || pointAmount <= 0.0) {
        Logger::instance()->debug(QStringLiteral("  -> Skipped: requiredPoints=%1, rewardPointAmount=%2")
                                      .arg(number(requiredPoints), number(pointAmount)));
        return false;
    }
    double earned;
    // Order mode gives the amount once, however many pieces are bought. Money mode multiplies it
    // by the subtotal as given, before discounts. Any other mode, including a missing one, counts
    // trigger pieces.
    if (pointMode == QLatin1String("order")) {
        earned = pointAmount;
        if (m_logDetail)
            detail(QStringLiteral("  -> Order mode: earnedPoints=%1 (rule conditions already met)").arg(number(earned)));
    } else if (pointMode == QLatin1String("money")) {
        earned = m_subtotal * pointAmount;
        if (m_logDetail)
            detail(QStringLiteral("  -> Money mode: subtotal=%1, rewardPointAmount=%2, earnedPoints=%3")
                     .arg(number(m_subtotal), number(pointAmount), number(earned)));
    } else {
        earned = triggerQty > 0.0 ? triggerQty * pointAmount : 0.0;
        if (m_logDetail)
            detail(QStringLiteral("  -> Unit mode: triggerProductQty=%1, rewardPointAmount=%2, earnedPoints=%3")
                     .arg(number(triggerQty), number(pointAmount), number(earned)));
    }
    if (!(earned > 0.0)) {
        if (m_logDetail)
            detail(QStringLiteral("  -> Skipped: no earned points"));
        return false;
    }
    // Whole claims are counted first and multiplied afterwards. Five points at 2 per claim make 2
    // claims, and with 3 pieces each that is 6 pieces, not the 7 that rounding 7.5 at the end
    // would give. The product is formed in double and bounded before it becomes an int.
    int claimable = boundedCount(double(toClaimCount(earned / requiredPoints)) * double(rewardProductQty));
    Logger::instance()->debug(QStringLiteral("  -> Product reward: earnedPoints=%1, requiredPoints=%2, "
                                             "rewardProductQty=%3, claimableQty=%4")
                                  .arg(number(earned), number(requiredPoints))
                                  .arg(rewardProductQty)
                                  .arg(claimable));
    // A limited program hands out at most what remains: 6 earned pieces with 4 remaining become 4.
    // If less than one whole piece remains, the result is 0 and the reward is refused below.
    if (claimable > 0 && program.limitQuantity)
        claimable = std::min(claimable, boundedCount(program.remaining));

    double rewardPrice = listedPrice;
    // A negative listed price marks a fixed discount: -5,000 is used as a value of 5,000 per piece
    // and the reward line is flagged accordingly.
    const bool fixedDiscount = listedPrice < 0.0;
    if (fixedDiscount) {
        rewardPrice = -listedPrice;
        if (m_logDetail)
            detail(QStringLiteral("  -> Fixed discount product detected: using absolute value %1").arg(number(rewardPrice)));
    }
    const QString zeroPriceLine = QStringLiteral("  -> Zero-price gift reward: FREE line at 0, no DISC line");
    bool sameProduct = false;
    if (rewardProductId < 1) {
        if (rewardPrice <= 0.0)
            if (m_logDetail)
                detail(zeroPriceLine);
    } else {
        sameProduct = triggerProducts.contains(rewardProductId);
        if (rewardPrice <= 0.0) {
            // When the reward is one of the products just bought and has no price of its own, the
            // highest trigger price stands in for it. Outside this case the reward keeps its price
            // of 0.
            if (program.type == QLatin1String("buy_x_get_y") && sameProduct && triggerPrice > 0.0) {
                rewardPrice = triggerPrice;
                if (m_logDetail)
                    detail(QStringLiteral("  -> Same-product reward: using trigger price %1").arg(number(triggerPrice)));
            } else {
                if (m_logDetail)
                    detail(zeroPriceLine);
            }
        }
    }
    // A reward price of 0 alone is no reason to refuse: as long as some trigger line has a price,
    // the gift is recorded with a discount value of 0. Only when both prices are 0 does the reward
    // give nothing.
    if (claimable < 1 || (rewardPrice <= 0.0 && triggerPrice <= 0.0))
        return false;

    // Two pieces at 15,000 make a discount of 30,000. The reward line below says the same as
    // quantity 2 at a unit price of -15,000.
    const double value = claimable * rewardPrice;
    if (m_logDetail)
        detail(QStringLiteral("Product Reward: APPLIED - Program '%1', claimableQty=%2, rewardPrice=%3, value=%4")
                 .arg(program.name)
                 .arg(claimable)
                 .arg(number(rewardPrice), number(value)));
    const QVariant rewardId = reward.value(QStringLiteral("id"), 0);
    const QVariantMap line{{QStringLiteral("is_reward_line"), true},
                           {QStringLiteral("reward_id"), rewardId},
                           {QStringLiteral("reward_product_id"), rewardProductId},
                           {QStringLiteral("reward_product_name"), rewardProductName},
                           {QStringLiteral("discount_line_product_id"), discountLineProductId},
                           {QStringLiteral("discount_line_product_name"),
                            reward.value(QStringLiteral("discount_line_product_name")).toString()},
                           {QStringLiteral("reward_product_price"), rewardPrice},
                           {QStringLiteral("price_unit"), -rewardPrice},
                           {QStringLiteral("qty"), claimable},
                           {QStringLiteral("reward_identifier_code"),
                            QStringLiteral("PRODUCT_REWARD_%1_%2").arg(program.id).arg(rewardId.toInt())},
                           {QStringLiteral("trigger_product_barcode"), triggerBarcode},
                           {QStringLiteral("trigger_product_barcodes"), triggerBarcodes},
                           {QStringLiteral("is_order_based"), program.type != QLatin1String("buy_x_get_y")},
                           {QStringLiteral("is_fixed_discount"), fixedDiscount},
                           {QStringLiteral("is_same_product_reward"), sameProduct}};
    QString description = reward.value(QStringLiteral("description")).toString();
    if (description.isEmpty())
        description = rewardProductName;
    QVariantMap applied = appliedBase(program);
    applied.insert(QStringLiteral("discount_amount"), value);
    applied.insert(QStringLiteral("discount_type"), QStringLiteral("product"));
    applied.insert(QStringLiteral("description"), description);
    applied.insert(QStringLiteral("reward_type"), QStringLiteral("product"));
    applied.insert(QStringLiteral("reward_line"), line);
    m_applied.append(applied);

    // The trigger products are claimed whether or not the program is stackable. The reward product
    // is claimed only if it was a trigger itself. Raising the total also lowers what later
    // whole-order discounts may take.
    m_claimed.unite(triggerProducts);
    m_totalDiscount += value;
    return true;
}

// Adds up the points of all loyalty rules that hold, across all loyalty programs; unlike in
// selectRule, the first match does not end the search. Amounts are based on the subtotal as given,
// so discounts applied earlier do not reduce the points.
void Evaluation::addEarnedPoints(const QList<QVariant> &programs)
{
    for (const QVariant &element : programs) {
        if (!isMap(element))
            continue;
        const QVariantMap program = element.toMap();
        if (!program.value(QStringLiteral("active")).toBool() || !program.value(QStringLiteral("pos_ok")).toBool()
            || program.value(QStringLiteral("program_type")).toString() != QLatin1String("loyalty"))
            continue;
        // A member program earns nothing without a customer. The member flag of the result is left
        // alone here.
        if (m_customerId <= 0 && program.value(QStringLiteral("is_nominative")).toBool())
            continue;
        for (const QVariant &ruleElement : program.value(QStringLiteral("rules")).toList()) {
            if (!isMap(ruleElement))
                continue;
            const QVariantMap rule = ruleElement.toMap();
            // A rule without an amount earns nothing here, as the missing value reads as 0. The
            // product reward takes 1 point in the same situation.
            const double amount = rule.value(QStringLiteral("reward_point_amount")).toDouble();
            if (!rule.value(QStringLiteral("active")).toBool() || !(amount > 0.0))
                continue;
            const double minimumAmount = rule.value(QStringLiteral("minimum_amount")).toDouble();
            const int minimumQty = rule.value(QStringLiteral("minimum_qty")).toInt();
            // Both minimums are measured on the whole cart, its subtotal and its total quantity,
            // even when the rule names products.
            if ((minimumAmount > 0.0 && minimumAmount > m_subtotal) || (minimumQty >= 1 && minimumQty > m_totalQty))
                continue;
            const QString mode = rule.value(QStringLiteral("reward_point_mode")).toString();
            if (mode == QLatin1String("money")) {
                // Only money points are rounded down to whole points, rule by rule: a subtotal of
                // 12,550 at 0.001 gives 12.55 and adds 12. The other modes keep fractions, so 3
                // pieces at 0.5 add 1.5. An unknown mode adds nothing.
                m_earnedPoints += floorCount(m_subtotal * amount);
            } else if (mode == QLatin1String("order")) {
                m_earnedPoints += amount;
            } else if (mode == QLatin1String("unit")) {
                // Per unit of the rule's products (every line when it names none).
                const ProductScope scope = productScopeOf(rule);
                double qty = 0.0;
                for (const CartLine &line : std::as_const(m_lines)) {
                    if (scope.qualifies(line))
                        qty += line.qty;
                }
                m_earnedPoints += amount * qty;
            }
        }
    }
}

QVariantMap Evaluation::result() const
{
    return QVariantMap{{QStringLiteral("applicable_promotions"), m_applied},
                       {QStringLiteral("total_discount"), m_totalDiscount},
                       {QStringLiteral("has_member_only"), m_hasMemberOnly},
                       {QStringLiteral("earned_points"), m_earnedPoints},
                       {QStringLiteral("error"), QVariant()}};
}

// A program adds at most one entry, so the applied count never exceeds the candidates. The line
// count covers all items given, reward lines included.
QString Evaluation::summary(int candidates, int programs) const
{
    QStringList applied;
    for (const QVariant &entry : m_applied) {
        const QVariantMap promo = entry.toMap();
        applied.append(QStringLiteral("%1 '%2' %3")
                           .arg(promo.value(QStringLiteral("program_id")).toString(),
                                promo.value(QStringLiteral("program_name")).toString(),
                                number(promo.value(QStringLiteral("discount_amount")).toDouble())));
    }
    return QStringLiteral("evaluatePromotions: %1 of %2 candidate(s) applied (%3 program(s) for %4 line(s), subtotal=%5), "
                          "total discount=%6, earned points=%7%8")
        .arg(m_applied.size())
        .arg(candidates)
        .arg(programs)
        .arg(m_items.size())
        .arg(number(m_subtotal), number(m_totalDiscount), number(m_earnedPoints),
             applied.isEmpty() ? QString() : QStringLiteral(": ") + applied.join(QStringLiteral(", ")));
}

} // namespace

void PromotionCache::setDateSource(DateSource source)
{
    m_dateSource = std::move(source);
}

QDate PromotionCache::today() const
{
    return m_dateSource ? m_dateSource() : QDate::currentDate();
}

// Builds the lookup from scratch. Programs are referred to by their position in m_promotions, so
// the index fits exactly the list it was built from and is useless for any other order of the same
// programs.
void PromotionCache::rebuildProductIndex() const
{
    QElapsedTimer timer;
    timer.start();
    m_productIndex.clear();
    m_globalPrograms.clear();
    m_programOrder.clear();
    // The copy shares its data with m_promotions, which lets evaluatePromotions detect a change by
    // comparing the shared block instead of the contents. Holding it also keeps that block alive,
    // so a new list cannot turn up in the same memory and pass for the old one.
    m_indexedPromotions = m_promotions;
    // Expiry is worked into the index, so it is tied to this day and has to be rebuilt on the next
    // even when the list stays the same.
    m_indexedDay = today();
    const QString todayText = m_indexedDay.toString(kDateFormat);

    int indexed = 0;
    int skippedInactive = 0;
    int skippedExpired = 0;
    for (int position = 0; position < m_promotions.size(); ++position) {
        const QVariant &element = m_promotions.at(position);
        if (!isMap(element))
            continue;
        const QVariantMap program = element.toMap();
        if (!program.value(QStringLiteral("active")).toBool() || !program.value(QStringLiteral("pos_ok")).toBool()
            || program.value(QStringLiteral("trigger")).toString() != QLatin1String("auto")) {
            ++skippedInactive;
            continue;
        }
        const QString dateTo = program.value(QStringLiteral("date_to")).toString();
        // An empty date or the text "false" means no end date. The last day itself is still valid:
        // "2024-05-31" is not less than "2024-05-31".
        if (!dateTo.isEmpty() && dateTo != QLatin1String("false") && dateTo < todayText) {
            ++skippedExpired;
            continue;
        }
        bool anyProduct = false;
        QSet<int> productIds;
        ProgramOrder order;
        order.stackable = program.value(QStringLiteral("is_stackable")).toBool();
        order.sequence = program.value(QStringLiteral("sequence")).toInt();
        order.id = program.value(QStringLiteral("id")).toInt();
        for (const QVariant &ruleElement : program.value(QStringLiteral("rules")).toList()) {
            if (!isMap(ruleElement))
                continue;
            const QVariantMap rule = ruleElement.toMap();
            // Every rule counts for the order, active or not.
            order.largestMinimumQty = std::max(order.largestMinimumQty, rule.value(QStringLiteral("minimum_qty")).toInt());
            if (!rule.value(QStringLiteral("active")).toBool())
                continue;
            // A missing key reads as false here, so the product list decides where the program is
            // filed.
            if (rule.value(QStringLiteral("any_product"), false).toBool())
                anyProduct = true;
            else
                productIds.unite(readIdList(rule, QStringLiteral("product_ids_json"), QStringLiteral("product_ids")).ids);
        }
        m_programOrder.insert(position, order);
        // A program is filed as global if one active rule covers any product, or if no active rule
        // names a product. It is then left out of the product index altogether, even if other
        // rules name products, because the global list already makes it a candidate for every
        // cart.
        if (anyProduct || productIds.isEmpty()) {
            m_globalPrograms.append(position);
        } else {
            // Ids are gathered in a set over all rules, so a position appears at most once under
            // each product.
            for (int id : std::as_const(productIds))
                m_productIndex[id].append(position);
        }
        ++indexed;
    }
    if (debugEnabled())
        detail(QStringLiteral("PromotionCache::rebuildProductIndex — indexed %1 programs (skipped %2 inactive/non-auto, %3 "
                               "expired) across %4 product_ids + %5 global, took %6 ms")
                 .arg(indexed)
                 .arg(skippedInactive)
                 .arg(skippedExpired)
                 .arg(m_productIndex.size())
                 .arg(m_globalPrograms.size())
                 .arg(timer.elapsed()));
}

// Reads the cart, fetches the programs, rebuilds the index if needed, picks and sorts the
// candidates and runs them through one Evaluation. The method is const but replaces the mutable
// program list, so getters working on that list see the programs of the latest cart.
QMap<QString, QVariant> PromotionCache::evaluatePromotions(const QList<QVariant> &items, double subtotal,
                                                           int customerId) const
{
    // Each cart line is read once, here.
    Evaluation evaluation(items, subtotal, customerId, today());
    const QList<int> cartProductIds = evaluation.cartProductIds();

    // Without a service or without a product id above 0 there is nothing to ask for. The
    // evaluation then goes on with an empty program list and still returns a full result.
    if (m_apiService && !cartProductIds.isEmpty()) {
        bool ok = true;
        QList<QVariant> fetched = m_apiService->loadPromotionsForCartSync(cartProductIds, customerId, 0, &ok);
        if (ok) {
            // Both lists end up sharing the same data, so keeping the fallback costs no second
            // copy of the programs.
            m_promotions = fetched;
            m_lastGoodPromotions = std::move(fetched);
        } else {
            // Before the first successful fetch the fallback is empty, and the cart simply gets no
            // promotions. When fetches keep failing, the list stays the same shared one and the
            // index is not rebuilt.
            m_promotions = m_lastGoodPromotions;
            Logger::instance()->warning(
                QStringLiteral("evaluatePromotions: fetch promo GAGAL, pakai hasil terakhir (%1 program). Promo bisa "
                               "tidak akurat.")
                    .arg(m_lastGoodPromotions.size()));
            emit promoFetchDegraded();
        }
    } else {
        // Only the current list is dropped. The last good one survives an empty cart and remains
        // available if a later fetch fails.
        m_promotions.clear();
    }
    // The same list on the same day: the index and the programs' order stand.
    if (!m_promotions.isSharedWith(m_indexedPromotions) || m_indexedDay != evaluation.today())
        rebuildProductIndex();
    if (debugEnabled())
        detail(QStringLiteral("evaluatePromotions: cartItems=%1, subtotal=%2, customerId=%3, cachedPromotions=%4")
                 .arg(items.size())
                 .arg(number(subtotal))
                 .arg(customerId)
                 .arg(m_promotions.size()));

    // Candidates: the programs naming a cart product, plus those for any product.
    QList<bool> taken(m_promotions.size(), false);
    QList<Candidate> candidates;
    // Adds a program once, however often it is found. A program naming products 5 and 7 is listed
    // under both, and a cart holding both must not evaluate it twice. The entry check ensures that
    // only programs the index accepted become candidates.
    const auto take = [&](int position) {
        if (position < 0 || position >= m_promotions.size() || taken.at(position))
            return;
        taken[position] = true;
        const auto order = m_programOrder.constFind(position);
        if (order == m_programOrder.constEnd())
            return;
        Candidate candidate;
        candidate.position = position;
        candidate.stackable = order->stackable;
        candidate.sequence = order->sequence;
        candidate.id = order->id;
        candidate.largestMinimumQty = order->largestMinimumQty;
        candidates.append(candidate);
    };
    for (int id : std::as_const(cartProductIds)) {
        const auto it = m_productIndex.constFind(id);
        if (it == m_productIndex.constEnd())
            continue;
        for (int position : it.value())
            take(position);
    }
    for (int position : std::as_const(m_globalPrograms))
        take(position);
    if (debugEnabled())
        detail(QStringLiteral("evaluatePromotions: candidate count = %1 (from %2 cart product_ids; full cache = %3)")
                 .arg(candidates.size())
                 .arg(cartProductIds.size())
                 .arg(m_promotions.size()));

    // Positions first, so the order never depends on the index's hash order.
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate &a, const Candidate &b) { return a.position < b.position; });
    // Stable on purpose: programs that candidateBefore cannot tell apart, such as two with the
    // same id and sequence, keep the list order set by the sort above. Equal input thus gives
    // equal results on each run.
    std::stable_sort(candidates.begin(), candidates.end(), candidateBefore);

    // Strictly one after another, since each program is judged by what the ones before it have
    // claimed and discounted.
    for (const Candidate &candidate : std::as_const(candidates))
        evaluation.evaluate(m_promotions.at(candidate.position).toMap());
    // Gets the full list instead of the candidates, because a loyalty program can earn points
    // without naming a product in the cart.
    evaluation.addEarnedPoints(m_promotions);
    Logger::instance()->info(evaluation.summary(int(candidates.size()), int(m_promotions.size())));
    return evaluation.result();
}

} // namespace Tillora::Services::Cashier
