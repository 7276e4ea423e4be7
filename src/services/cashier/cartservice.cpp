/*
 * Holds the cart's lines as typed records and derives subtotal, discount, tax and total from
 * running sums instead of walking the lines for each figure. A change to a line takes its old
 * contribution out of the sums, edits it and adds the new one back, before the line, cart and
 * totals signals go out. Barcode lookups use hashes that follow changes at the end of the list and
 * are rebuilt on the next lookup after other changes. Tax is worked out for the whole cart and
 * then shared over the normal lines. The QVariant maps for readers are built on demand, with
 * reusable parts cached inside the line.
 */
#include "services/cashier/cartservice.h"

#include "services/cashier/linequantity.h"

#include "utils/logger.h"

#include <QDebug>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>

namespace Tillora::Services::Cashier {

namespace {

// Key names of the maps that lines are read from and exported to, spelled once so that both
// directions agree.
const QString kBarcode = QStringLiteral("barcode");
const QString kRewardCode = QStringLiteral("reward_identifier_code");
const QString kIsRewardLine = QStringLiteral("is_reward_line");
const QString kTax = QStringLiteral("tax");
const QString kTaxId = QStringLiteral("tax_id");
const QString kUnitId = QStringLiteral("unit_id");
const QString kVoucherCode = QStringLiteral("voucher_code");
const QString kUnit = QStringLiteral("unit");
const QString kCouponId = QStringLiteral("coupon_id");
const QString kIsPaymentPromo = QStringLiteral("is_payment_promo");
const QString kRequiredMethod = QStringLiteral("required_payment_method_id");
const QString kDiscountFromPromo = QStringLiteral("discount_from_promo");
const QString kAppliedPromotions = QStringLiteral("applied_promotions");
const QString kName = QStringLiteral("name");
const QString kSellPrice = QStringLiteral("sell_price");
const QString kRewardId = QStringLiteral("reward_id");
const QString kDiscountLineProductId = QStringLiteral("discount_line_product_id");
const QString kPointsCost = QStringLiteral("points_cost");
const QString kId = QStringLiteral("id");
const QString kCategoryId = QStringLiteral("category_id");
const QString kProductTagIds = QStringLiteral("product_tag_ids");
const QString kRewardProductId = QStringLiteral("reward_product_id");
const QString kProgramId = QStringLiteral("program_id");
const QString kQty = QStringLiteral("qty");

// Records a position only for a key not seen yet: lookups find the first line.
template <typename Key>
void keepFirst(QHash<Key, int> &index, const Key &key, int position)
{
    if (!index.contains(key))
        index.insert(key, position);
}

void warn(const QString &message)
{
    Utils::Logger::instance()->warning(message);
}

} // namespace

// ---- running sums ----------------------------------------------------------

void CartService::RunningSum::add(double x)
{
    // Neumaier's variant of Kahan summation: also exact when x outweighs the sum.
    const double t = m_sum + x;
    // The larger operand leads the subtraction, which recovers what rounding cut from the smaller
    // one. With a sum of 1e16 and x = 1, t stays 1e16, and (m_sum - t) + x puts the lost 1 into
    // m_compensation.
    if (std::fabs(m_sum) >= std::fabs(x))
        m_compensation += (m_sum - t) + x;
    else
        m_compensation += (x - t) + m_sum;
    m_sum = t;
}

// Splits a line into the amounts it adds to the cart's sums. A normal line gives its gross and its
// discount. A reward line counts by the sign of its price: at qty 1, a price of -5000 adds 5000 to
// the discount, a price of 5000 adds to the subtotal, and zero adds nothing. A reward line's own
// discount field is not counted, and reward lines never enter the taxable net.
CartService::Contribution CartService::contributionOf(const CartItemData &line)
{
    Contribution c;
    const double gross = line.qty * line.price;
    if (!line.isRewardLine) {
        c.subtotal = gross;
        c.discount = line.discount;
        // Floored per line, so an over-discounted line cannot shrink the taxable net of the
        // others: gross 10000 with discount 12000 gives 0 and is not counted as a taxable line.
        // Subtotal and discount above keep their full values.
        c.taxableNet = std::max(0.0, gross - line.discount);
        c.taxableLines = c.taxableNet > 0 ? 1 : 0;
    } else if (line.price > 0) {
        c.subtotal = gross;
    } else if (line.price < 0) {
        c.discount = std::fabs(gross);
    }
    return c;
}

// Not floored, because a reward line with a negative price must stay negative; callers clamp it
// for normal lines.
double CartService::netAmount(const CartItemData &line)
{
    return line.qty * line.price - line.discount;
}

// Adds a line to the sums with sign 1 and takes it out with sign -1. The removal must see the line
// exactly as it was when added, so callers subtract before they edit a field and add again
// afterwards; otherwise the sums drift away from the lines.
void CartService::addContribution(const CartItemData &line, double sign)
{
    const Contribution c = contributionOf(line);
    m_subtotal.add(sign * c.subtotal);
    m_discount.add(sign * c.discount);
    m_taxableNet.add(sign * c.taxableNet);
    m_taxableLines += sign > 0 ? c.taxableLines : -c.taxableLines;
}

// Rebuilds the sums from the lines, which also drops any rounding residue left by earlier
// additions and removals.
void CartService::recomputeSums()
{
    m_subtotal.reset();
    m_discount.reset();
    m_taxableNet.reset();
    m_taxableLines = 0;
    for (const CartItemData &line : std::as_const(m_items))
        addContribution(line, 1.0);
}

// ---- construction and line changes -------------------------------------------

CartService::CartService(QObject *parent) : QObject(parent) {}

// Copies the map's fields into a typed line; absent keys become 0, false or empty. Quantity, price
// and written tax id are left to the caller, because the two ways of adding read them differently.
// addedAsReward is true only for addRewardItem(), so a reward line that came through addItem() has
// isRewardLine set and addedAsReward unset, and the exports treat the two differently.
CartService::CartItemData CartService::makeLine(const QVariantMap &data, bool isRewardLine, bool addedAsReward)
{
    CartItemData line;
    line.data = data;
    line.isRewardLine = isRewardLine;
    line.addedAsReward = addedAsReward;
    line.barcode = data.value(kBarcode).toString();
    line.name = data.value(kName).toString();
    line.rewardCode = data.value(kRewardCode).toString();
    line.unitId = data.value(kUnitId).toInt();
    line.unit = data.value(kUnit).toString();
    // Only reward lines are ever asked for these; a scanned product skips
    // the lookups.
    if (isRewardLine) {
        line.couponId = data.value(kCouponId).toInt();
        line.rewardId = data.value(kRewardId).toInt();
        line.discountLineProductId = data.value(kDiscountLineProductId).toInt();
        line.pointsCost = data.value(kPointsCost).toDouble();
        line.isPaymentPromo = data.value(kIsPaymentPromo).toBool();
        line.requiredPaymentMethodId = data.value(kRequiredMethod).toInt();
    }
    // Matters only for lines from addRewardItem(): getItemDataAt() writes the tax for other lines
    // in any case.
    line.hasTaxKey = addedAsReward && data.contains(kTax);
    // Promotion keys a map may arrive with stay until the cart takes its
    // promotions back.
    const auto mark = data.constFind(kDiscountFromPromo);
    if (mark != data.constEnd()) {
        line.hasPromoMark = true;
        line.promoMark = mark.value().toBool();
    }
    const auto applied = data.constFind(kAppliedPromotions);
    if (applied != data.constEnd()) {
        line.hasAppliedKey = true;
        line.arrivedPromotions = applied.value().toList();
    }
    return line;
}

// Adds a product, or raises the quantity of the line it merges with. A new line goes to the end,
// or directly below the anchor line when one is named and found. Refused input is logged and
// changes nothing, and no signal is emitted for it.
void CartService::addItem(const QVariantMap &product, double qty, const QString &anchorBarcode)
{
    const QString barcode = product.value(kBarcode).toString();
    if (barcode.isEmpty()) {
        warn(QStringLiteral("CartService: Cannot add item with empty barcode"));
        return;
    }
    // A zero or negative line would act as an unapproved refund.
    if (!std::isfinite(qty) || qty <= 0) {
        warn(QStringLiteral("CartService::addItem - Refused quantity %1 for %2").arg(qty).arg(barcode));
        return;
    }

    const bool isReward = product.value(kIsRewardLine).toBool();
    const int existing = mergeTarget(product);
    if (existing >= 0) {
        // The two -1 values keep the line's price and discount, so the price in the new map is
        // ignored on a merge. Adding 3 to a line of 2 sets its quantity to 5.
        updateItem(existing, qty + m_items.at(existing).qty, -1, -1);
        return;
    }

    CartItemData line = makeLine(product, isReward, false);
    line.qty = qty;
    line.price = product.value(kSellPrice).toDouble();
    line.writtenTaxId = m_taxId > 0 ? m_taxId : 0;

    // The end of the list is the default and also the fallback for an anchor that is not found. An
    // anchor at row 1 gives position 2 and moves the later rows down by one.
    int position = static_cast<int>(m_items.size());
    if (!anchorBarcode.isEmpty()) {
        const QString anchorCode = product.value(QStringLiteral("anchor_reward_identifier")).toString();
        // Lines can share a barcode and differ in reward code, so the exact pair is tried first;
        // the first line with the barcode is the second choice.
        int anchor = anchorCode.isEmpty() ? -1 : findByBarcodeAndRewardCode(anchorBarcode, anchorCode);
        if (anchor < 0)
            anchor = findItemByBarcode(anchorBarcode);
        if (anchor >= 0)
            position = anchor + 1;
    }

    // List, sums and numbering are complete before the first signal, so a slot that reads the cart
    // sees the new line and matching totals.
    insertLine(position, std::move(line));
    emit itemAdded(position);
    emit cartChanged();
    emitTotalsChanged();
}

// Finds the line an addition would join, or -1. Reward products must match in barcode and reward
// code, others in barcode alone. addItem() and checkAddition() both ask here, so the check looks
// at the same line that the addition will change.
int CartService::mergeTarget(const QVariantMap &product) const
{
    const QString barcode = product.value(kBarcode).toString();
    return product.value(kIsRewardLine).toBool()
        ? findByBarcodeAndRewardCode(barcode, product.value(kRewardCode).toString())
        : findItemByBarcode(barcode);
}

// Tests an addition without making it and returns a LineQuantity result. lineQty, when given,
// receives the resulting quantity even if the answer is a refusal: 3 added to a line of 2 reports
// 5.
int CartService::checkAddition(const QVariantMap &product, double qty, double *lineQty) const
{
    const int existing = mergeTarget(product);
    const CartItemData *line = lineAt(existing);
    const double after = line ? line->qty + qty : qty;
    if (lineQty)
        *lineQty = after;
    // A quantity refused on its own stays refused, whatever the line holds.
    if (const int problem = LineQuantity::check(qty); problem != LineQuantity::Fine)
        return problem;
    // A merge keeps the existing line's price, so the check uses that price and takes the map's
    // sell_price only for a new line.
    return LineQuantity::check(after, line ? line->price : product.value(kSellPrice).toDouble());
}

// Appends a reward line with the price its map carries, which may be negative to act as a
// discount. Unlike addItem() it never merges: a reward code already in the cart is refused, while
// lines without a code are not compared.
void CartService::addRewardItem(const QVariantMap &reward)
{
    const QString barcode = reward.value(kBarcode).toString();
    if (barcode.isEmpty()) {
        warn(QStringLiteral("CartService: Cannot add reward item with empty barcode"));
        return;
    }
    const QString code = reward.value(kRewardCode).toString();
    // value() gives 0 for an unknown code without inserting it, so asking leaves no entry behind
    // in the hash.
    if (!code.isEmpty() && m_rewardCodeCount.value(code) > 0) {
        warn(QStringLiteral("CartService: Reward item with same identifier already exists: ") + code);
        return;
    }

    CartItemData line = makeLine(reward, true, true);
    // Rewards bring their quantity under "count"; without that key the line stands for one piece.
    line.qty = reward.contains(QStringLiteral("count")) ? reward.value(QStringLiteral("count")).toDouble() : 1.0;
    line.price = reward.value(QStringLiteral("price")).toDouble();
    // The line is moved away by insertLine(), so the figures for the debug output are copied
    // first.
    const double price = line.price;
    const int couponId = line.couponId;

    const int position = static_cast<int>(m_items.size());
    insertLine(position, std::move(line));
    // A voucher line's barcode carries the voucher code: name it by its coupon id only.
    qDebug() << "[CartService] Added reward item:" << (couponId > 0 ? QStringLiteral("voucher line") : barcode)
             << "price:" << price << "coupon_id:" << couponId;
    emit itemAdded(position);
    emit cartChanged();
    emitTotalsChanged();
}

// Changes quantity, price and discount together, each kept when -1 is passed. Any negative price
// or discount is kept silently, and a non-finite value is kept with a warning. Zero is a valid
// price or discount but not a valid quantity. An index out of range does nothing and emits
// nothing.
void CartService::updateItem(int index, double qty, double price, double discount)
{
    if (index < 0 || index >= m_items.size())
        return;

    CartItemData &line = m_items[index];
    // Must come before the first edit, while the line still holds the values that were added to
    // the sums.
    addContribution(line, -1.0);
    // -1 is the "keep" value callers pass; anything else that is not a
    // positive finite quantity is refused so a line can never turn negative.
    if (std::isfinite(qty) && qty > 0) {
        // Only the line's own fields change here; discounts that promotions spread earlier are not
        // worked out again for the new quantity.
        line.qty = qty;
    } else if (qty != -1.0) {
        warn(QStringLiteral("CartService::updateItem - Refused quantity %1 for line %2; kept %3")
                 .arg(qty).arg(index).arg(line.qty));
    }
    if (std::isfinite(price) && price >= 0)
        line.price = price;
    else if (!std::isfinite(price))
        warn(QStringLiteral("CartService::updateItem - Refused price %1 for line %2").arg(price).arg(index));
    if (std::isfinite(discount) && discount >= 0)
        line.discount = discount;
    else if (!std::isfinite(discount))
        warn(QStringLiteral("CartService::updateItem - Refused discount %1 for line %2").arg(discount).arg(index));
    addContribution(line, 1.0);
    // Stamps the cart's tax id even when the three values are all kept. Without a cart tax the
    // line holds on to the id it already has.
    if (m_taxId > 0)
        line.writtenTaxId = m_taxId;
    emitLineUpdated(index);
}

// Replaces the discount and keeps the sums in step, without a range check and without signals. The
// index must be valid, and callers follow up with emitLineUpdated(). It is separate from that call
// so they can finish the line's state before slots run.
void CartService::setDiscount(int index, double discount)
{
    CartItemData &line = m_items[index];
    addContribution(line, -1.0);
    line.discount = discount;
    addContribution(line, 1.0);
    if (m_taxId > 0)
        line.writtenTaxId = m_taxId;
}

void CartService::emitLineUpdated(int index)
{
    emit itemUpdated(index);
    emit cartChanged();
    emitTotalsChanged();
}

// Takes one line out along with its share of the sums, the reward code count and the lookups. The
// emitted index is the row the line had before removal.
void CartService::removeItem(int index)
{
    if (index < 0 || index >= m_items.size())
        return;

    // line and code refer into the list, so the work that reads them has to be done before
    // removeAt().
    const CartItemData &line = m_items.at(index);
    const QString &code = line.rewardCode;
    // The entry goes once its count reaches zero, which lets addRewardItem() accept the same
    // reward code again.
    if (!code.isEmpty() && --m_rewardCodeCount[code] <= 0)
        m_rewardCodeCount.remove(code);
    addContribution(line, -1.0);
    // Dropping the last line keeps the lookups valid (the usual case: reward
    // lines taken back before a new evaluation); any other removal shifts them.
    if (index == m_items.size() - 1 && !m_indexDirty)
        unindexLast(line, index);
    else
        m_indexDirty = true;
    m_items.removeAt(index);
    if (m_items.isEmpty())
        recomputeSums(); // an empty cart is exactly zero, without rounding residue
    // The line that moved up into this row is the first one whose stored index is wrong.
    renumberFrom(index);

    emit itemRemoved(index);
    emit cartChanged();
    emitTotalsChanged();
}

// Empties the cart without an itemRemoved for each line, so listeners that track rows must reload
// on cartChanged. Empty hashes match an empty list, which is why the index counts as current. The
// tax settings stay.
void CartService::clear()
{
    m_items.clear();
    m_firstByBarcode.clear();
    m_firstByBarcodeAndCode.clear();
    m_rewardCodeCount.clear();
    m_indexDirty = false;
    recomputeSums();
    emit cartChanged();
    emitTotalsChanged();
}

// ---- reward-line removal ----------------------------------------------------------

void CartService::removeRewardLines()
{
    // Walks from the end because a removal shifts only later rows, which have been visited
    // already. Voucher lines, known by a coupon id above 0, stay; payment promotion lines without
    // a coupon id go too. Each removal emits its own signals.
    for (int i = static_cast<int>(m_items.size()) - 1; i >= 0; --i) {
        const CartItemData &line = m_items.at(i);
        if (line.isRewardLine && line.couponId < 1)
            removeItem(i);
    }
}

void CartService::removeVoucherRewardLines()
{
    // The counterpart of removeRewardLines(): between them the two cover the reward lines, split
    // by coupon id. It also runs backwards so that removals do not skip rows.
    for (int i = static_cast<int>(m_items.size()) - 1; i >= 0; --i) {
        const CartItemData &line = m_items.at(i);
        if (line.isRewardLine && line.couponId > 0) {
            // The coupon id is logged instead of the barcode, which for these lines contains the
            // voucher code.
            qDebug() << "[CartService] Removing voucher reward line, coupon_id:" << line.couponId;
            removeItem(i);
        }
    }
}

void CartService::removePaymentPromoLines()
{
    // The coupon id plays no part here, so a payment promotion line goes whether or not it came
    // from a voucher.
    for (int i = static_cast<int>(m_items.size()) - 1; i >= 0; --i) {
        const CartItemData &line = m_items.at(i);
        if (line.isRewardLine && line.isPaymentPromo) {
            qDebug() << "[CartService] Removing payment promo reward line:" << line.barcode;
            removeItem(i);
        }
    }
}

void CartService::removePaymentPromoLinesForMethod(int paymentMethodId)
{
    for (int i = static_cast<int>(m_items.size()) - 1; i >= 0; --i) {
        const CartItemData &line = m_items.at(i);
        // Lines tied to another payment method stay. makeLine() reads the method id for reward
        // lines only, and 0 stands for a map that named none.
        if (line.isRewardLine && line.isPaymentPromo && line.requiredPaymentMethodId == paymentMethodId) {
            qDebug() << "[CartService] Removing payment promo reward line for method" << paymentMethodId << ":"
                     << line.barcode;
            removeItem(i);
        }
    }
}

// ---- promotion discounts ----------------------------------------------------------

void CartService::clearPromoDiscounts()
{
    // Takes promotions back from normal lines whose mark is true, including a mark that arrived in
    // the product map. The line's whole discount goes to zero, not just the promotion's share.
    // Reward lines are left to the removal methods.
    for (int i = 0; i < m_items.size(); ++i) {
        CartItemData &line = m_items[i];
        if (line.isRewardLine || !line.promoMark)
            continue;
        line.hasPromoMark = false;
        line.promoMark = false;
        line.hasAppliedKey = false;
        line.arrivedPromotions.clear();
        line.promotions.clear(); // keeps its capacity for the next evaluation
        line.exportedPromotionsValid = false;
        // Promotion state and discount are both reset before the signals, so a slot never reads a
        // zero discount beside old promotions. The line reference is not used afterwards, since a
        // slot may change the list.
        setDiscount(i, 0.0);
        emitLineUpdated(i);
    }
}

// Spreads the discount and marks the lines for any programId, but adds an applied_promotions entry
// only when programId is above 0.
void CartService::applyPercentPromoDiscount(double discountAmount, double qualifyingSubtotal,
                                            const QStringList &productBarcodes, int programId,
                                            const QString &programName, const QString &discountType,
                                            double discountValue, int programSequence, double promoQty)
{
    applyPromoDiscount(false, discountAmount, qualifyingSubtotal, productBarcodes, programId, programName,
                       discountType, discountValue, programSequence, promoQty);
}

// Spreads in the same way as applyPercentPromoDiscount() but adds the entry even when programId is
// 0 or less.
void CartService::applyStackedPromoDiscount(double discountAmount, double qualifyingSubtotal,
                                            const QStringList &productBarcodes, int programId,
                                            const QString &programName, const QString &discountType,
                                            double discountValue, int programSequence, double promoQty)
{
    applyPromoDiscount(true, discountAmount, qualifyingSubtotal, productBarcodes, programId, programName,
                       discountType, discountValue, programSequence, promoQty);
}

// Shares one discount over the qualifying normal lines in proportion to their gross. Lines of
// 30000 and 10000 with a discount of 4000 get 3000 and 1000. An empty barcode list means that
// every normal line with a positive gross qualifies. qualifyingSubtotal only decides whether to go
// on; the division uses the sum found here, so the shares add up to the discount apart from
// rounding.
void CartService::applyPromoDiscount(bool recordWithoutProgram, double discountAmount, double qualifyingSubtotal,
                                     const QStringList &productBarcodes, int programId,
                                     const QString &programName, const QString &discountType,
                                     double discountValue, int programSequence, double promoQty)
{
    // Written as !(x > 0) so a NaN never gets spread onto the lines.
    if (!(qualifyingSubtotal > 0) || !(discountAmount > 0) || !std::isfinite(discountAmount) || m_items.isEmpty())
        return;

    // One hash of the listed codes per spread; the lines' codes are typed.
    const QSet<QString> wanted(productBarcodes.cbegin(), productBarcodes.cend());
    // Rows and their gross are fixed before the first signal, so the shares rest on one consistent
    // sum even though slots run between the lines.
    struct QualifyingRow
    {
        int index;
        double base;
    };
    std::vector<QualifyingRow> rows;
    rows.reserve(static_cast<size_t>(m_items.size()));
    double sum = 0.0;
    for (int i = 0; i < m_items.size(); ++i) {
        const CartItemData &line = m_items.at(i);
        if (line.isRewardLine)
            continue;
        if (!wanted.isEmpty() && !wanted.contains(line.barcode))
            continue;
        // Gross before discounts, so promotions applied one after another are divided on the same
        // basis whatever earlier ones took off.
        const double base = line.qty * line.price;
        if (!(base > 0))
            continue;
        rows.push_back({i, base});
        sum += base;
    }
    if (rows.empty() || !(sum > 0))
        return;

    const bool record = recordWithoutProgram || programId > 0;
    for (const QualifyingRow &row : rows) {
        if (row.index >= m_items.size())
            break; // a slot changed the cart under us
        const double share = row.base / sum * discountAmount;
        // Adds to the discount already on the line, which is how several promotions stack up.
        setDiscount(row.index, m_items.at(row.index).discount + share);
        // The line's signals go out before its promotion keys are written.
        emitLineUpdated(row.index);
        if (row.index >= m_items.size())
            break;

        // Fetched anew after the signals, because a slot may have altered the list and left an
        // earlier reference dangling.
        CartItemData &line = m_items[row.index];
        line.hasPromoMark = true;
        line.promoMark = true;
        if (!record)
            continue;
        AppliedPromotion entry;
        entry.programId = programId;
        entry.name = programName;
        entry.mode = discountType;
        entry.value = discountValue;
        entry.amount = share;
        entry.sequence = programSequence;
        // The promotion quantity is split like the money: with promoQty 2, a line holding 30000 of
        // 40000 gets 1.5. Without a positive quantity hasQty stays unset and the export leaves the
        // key out.
        if (promoQty > 0) {
            entry.qty = row.base / sum * promoQty;
            entry.hasQty = true;
        }
        line.promotions.push_back(std::move(entry));
        line.hasAppliedKey = true;
        // A slot of the signals above may have read the line and cached its list without this
        // entry, so the cache is dropped after the entry is added.
        line.exportedPromotionsValid = false;
    }
}

// ---- tax ---------------------------------------------------------------------

void CartService::setTaxConfig(int taxId, double rate, int mode, bool pricesIncludeTax)
{
    // Takes effect for the whole cart at once and announces new totals only; itemUpdated and
    // cartChanged are not emitted.
    m_taxId = taxId;
    m_taxRate = rate;
    m_taxMode = mode;
    m_pricesIncludeTax = pricesIncludeTax;
    // A taxId of 0 or less ends the taxation but leaves the ids already written on the lines. A
    // positive one overwrites them all, which also makes viewOf() rebuild its maps.
    if (taxId > 0) {
        for (CartItemData &line : m_items)
            line.writtenTaxId = taxId;
    }
    emitTotalsChanged();
}

// Gives the tax on one amount. In mode 0 the rate is a percentage: at rate 11 an amount of 100000
// without tax gives 11000, and 111000 with tax included also gives 11000, the part contained in
// it. Without a tax id, a positive rate or a positive amount, the result is 0.
double CartService::calculateItemTax(double amount) const
{
    if (m_taxId <= 0 || !(m_taxRate > 0) || !(amount > 0))
        return 0.0;
    switch (m_taxMode) {
    case 0:
        return m_pricesIncludeTax ? amount * m_taxRate / (100.0 + m_taxRate) : amount * m_taxRate / 100.0;
    case 1:
        // In this mode the rate is itself the tax, the same for any positive amount, and
        // pricesIncludeTax does not alter it.
        return m_taxRate;
    default:
        return 0.0;
    }
}

// Gives a line its part of the cart's tax by its part of the taxable net. Nets of 60000 and 40000
// share a tax of 11000 as 6600 and 4400. A fixed tax is divided in the same way. Reward lines get
// 0.
double CartService::lineTax(const CartItemData &line, double cartTax, double taxableNet)
{
    if (line.isRewardLine || !(cartTax > 0) || !(taxableNet > 0))
        return 0.0;
    // The same floor as in contributionOf(), so the nets add up to taxableNet and the line taxes
    // to the cart's tax, apart from rounding.
    const double net = std::max(0.0, netAmount(line));
    return net / taxableNet * cartTax;
}

// ---- figures -----------------------------------------------------------------

double CartService::calculateSubtotal() const
{
    return m_subtotal.value();
}

double CartService::calculateTotalDiscount() const
{
    return m_discount.value();
}

// Includes reward lines: those with a negative price lower it through the discount sum, and those
// with a positive price raise it.
double CartService::calculateAmount() const
{
    return calculateSubtotal() - calculateTotalDiscount();
}

double CartService::calculateTotalTax() const
{
    // Nothing taxable (no normal line with a positive net, or discounts
    // eating the subtotal down to less than half a Rupiah): no tax, in fixed
    // mode too. The half Rupiah keeps summation residue from ever raising a
    // fixed tax on a cart that owes nothing.
    const double amount = calculateAmount();
    // The taxable net ignores reward lines, so the amount needs its own test: a 10000 line with a
    // -10000 reward line still has a taxable net of 10000 while the amount is 0.
    if (m_taxableLines <= 0 || !(m_taxableNet.value() > 0) || !(amount >= 0.5))
        return 0.0;
    // Taxes the amount after reward lines, not the taxable net, so a discount carried by a reward
    // line lowers a percentage tax.
    return calculateItemTax(amount);
}

double CartService::calculateTotal() const
{
    const double amount = calculateAmount();
    // Tax inside the prices is already part of the amount; adding it again would charge it twice.
    // At rate 11, 111000 with tax included stays 111000, while 100000 without it becomes 111000.
    return m_pricesIncludeTax ? amount : amount + calculateTotalTax();
}

void CartService::emitTotalsChanged()
{
    emit totalsChanged(calculateSubtotal(), calculateTotalDiscount(), calculateTotalTax(), calculateTotal());
}

// ---- readers -----------------------------------------------------------------

const CartService::CartItemData::PassOn &CartService::passOnOf(const CartItemData &line)
{
    // Reads the pass-through keys once and caches them in the line. The cache stays right because
    // line.data is not changed after makeLine(); code that edits it must reset passOnRead. The has
    // flags tell an absent key from one that holds an empty value.
    if (!line.passOnRead) {
        const auto read = [&line](const QString &key, QVariant &value, bool &has) {
            const auto it = line.data.constFind(key);
            has = it != line.data.constEnd();
            if (has)
                value = it.value();
        };
        CartItemData::PassOn &p = line.passOn;
        read(kId, p.id, p.hasId);
        read(kCategoryId, p.categoryId, p.hasCategoryId);
        read(kProductTagIds, p.productTagIds, p.hasProductTagIds);
        read(kTaxId, p.taxId, p.hasTaxId);
        line.passOnRead = true;
    }
    return line.passOn;
}

QVariantList CartService::getItems() const
{
    return exportLines(m_items, calculateTotalTax(), m_taxableNet.value(), m_pricesIncludeTax, m_taxId);
}

// Copies the lines with the figures the export depends on, so Snapshot::items() gives what
// getItems() would have given at this moment, whatever happens to the cart later.
CartService::Snapshot CartService::snapshot() const
{
    Snapshot copy;
    copy.lines = m_items;
    // Line by line, so the lazily made maps the export writes into a line
    // are the copy's own.
    copy.lines.detach();
    copy.cartTax = calculateTotalTax();
    copy.taxableNet = m_taxableNet.value();
    copy.pricesIncludeTax = m_pricesIncludeTax;
    copy.taxId = m_taxId;
    return copy;
}

QVariantList CartService::Snapshot::items() const
{
    return exportLines(lines, cartTax, taxableNet, pricesIncludeTax, taxId);
}

// Builds one map per line from the typed fields, the passed-on keys and the tax share. It is
// static and takes the cart's figures as arguments, which lets the live cart and a snapshot use
// the same code.
QVariantList CartService::exportLines(const QList<CartItemData> &lines, double cartTax, double taxableNet,
                                      bool pricesIncludeTax, int taxId)
{
    static const QString kCount = QStringLiteral("count");
    static const QString kPrice = QStringLiteral("price");
    static const QString kDiscount = QStringLiteral("discount");
    static const QString kTotal = QStringLiteral("total");
    static const QString kFinal = QStringLiteral("final");
    static const QString kTaxPriceInclude = QStringLiteral("tax_price_include");

    QVariantList items;
    items.reserve(lines.size());
    for (const CartItemData &line : lines) {
        const QVariantMap &data = line.data;
        const double tax = lineTax(line, cartTax, taxableNet);
        // A normal line's total is floored at 0 and gains its tax when prices exclude it: net
        // 60000 with a tax share of 6600 gives 66600. A reward line keeps its signed net, so a
        // discount line shows a negative total.
        double total = netAmount(line);
        if (!line.isRewardLine) {
            total = std::max(0.0, total);
            if (!pricesIncludeTax)
                total += tax;
        }
        const bool reward = line.isRewardLine;
        // Lines from addRewardItem() export their typed reward fields even if the map lacked the
        // keys. Reward lines from addItem() export just those their map contained.
        const bool written = line.addedAsReward;

        // Keys go in in their sorted order, so each insert lands at the end
        // of the tree without a search.
        std::map<QString, QVariant> map;
        // A hint does not replace an existing key, and it saves the search only while the calls
        // follow the key order. A new key belongs at its sorted place in the sequence below.
        const auto put = [&map](const QString &key, QVariant value) {
            map.emplace_hint(map.end(), key, std::move(value));
        };
        const auto copy = [&map, &data](const QString &key) {
            const auto it = data.constFind(key);
            if (it != data.constEnd())
                map.emplace_hint(map.end(), key, it.value());
        };

        const CartItemData::PassOn &passOn = passOnOf(line);
        const QVariantList &applied = appliedPromotionsOf(line);
        if (!applied.isEmpty())
            put(kAppliedPromotions, applied);
        put(kBarcode, line.barcode);
        if (passOn.hasCategoryId)
            put(kCategoryId, passOn.categoryId);
        put(kCount, line.qty);
        if (reward)
            written ? put(kCouponId, line.couponId) : copy(kCouponId);
        put(kDiscount, line.discount);
        if (reward)
            written ? put(kDiscountLineProductId, line.discountLineProductId) : copy(kDiscountLineProductId);
        put(kFinal, total);
        if (passOn.hasId)
            put(kId, passOn.id);
        if (reward) {
            copy(kIsPaymentPromo);
            put(kIsRewardLine, true);
        }
        put(kName, line.name);
        if (reward)
            written ? put(kPointsCost, line.pointsCost) : copy(kPointsCost);
        put(kPrice, line.price);
        if (passOn.hasProductTagIds)
            put(kProductTagIds, passOn.productTagIds);
        if (reward)
            copy(kProgramId);
        put(kQty, line.qty);
        if (reward) {
            copy(kRequiredMethod);
            written ? put(kRewardId, line.rewardId) : copy(kRewardId);
            written ? put(kRewardCode, line.rewardCode) : copy(kRewardCode);
            copy(kRewardProductId);
        }
        put(kTax, tax);
        // The id written by the cart wins; failing that, the one that arrived with the line is
        // used.
        if (line.writtenTaxId > 0) {
            put(kTaxId, line.writtenTaxId);
        } else {
            if (passOn.hasTaxId)
                put(kTaxId, passOn.taxId);
            // A normal line whose own id is missing or not positive takes the cart's.
            // insert_or_assign is needed because an id of 0 may have been put just above, and
            // put() would leave that in place.
            if (!reward && (!passOn.hasTaxId || passOn.taxId.toInt() <= 0) && taxId > 0)
                map.insert_or_assign(kTaxId, QVariant(taxId));
        }
        put(kTaxPriceInclude, pricesIncludeTax);
        put(kTotal, total);
        put(kUnitId, line.unitId);
        if (reward)
            copy(kVoucherCode); // a voucher line names its code: release and the sale need it whole
        items.append(QVariant(QVariantMap(std::move(map))));
    }
    return items;
}

// Lists the promotions a line arrived with, followed by those the cart applied, as maps. The list
// is cached until applyPromoDiscount() or clearPromoDiscounts() marks it invalid; other code that
// changes the promotions must do the same.
const QVariantList &CartService::appliedPromotionsOf(const CartItemData &line)
{
    if (!line.exportedPromotionsValid) {
        QVariantList list = line.arrivedPromotions;
        list.reserve(list.size() + static_cast<qsizetype>(line.promotions.size()));
        for (const AppliedPromotion &p : line.promotions) {
            std::map<QString, QVariant> entry;
            // As in exportLines(), the calls below follow the sorted order of the keys.
            const auto put = [&entry](const QString &key, QVariant value) {
                entry.emplace_hint(entry.end(), key, std::move(value));
            };
            static const QString kAmount = QStringLiteral("amount");
            static const QString kMode = QStringLiteral("mode");
            static const QString kSequence = QStringLiteral("sequence");
            static const QString kValue = QStringLiteral("value");
            put(kAmount, p.amount);
            put(kMode, p.mode);
            put(kName, p.name);
            put(kProgramId, p.programId);
            if (p.hasQty)
                put(kQty, p.qty);
            put(kSequence, p.sequence);
            put(kValue, p.value);
            list.append(QVariant(QVariantMap(std::move(entry))));
        }
        line.exportedPromotions = std::move(list);
        line.exportedPromotionsValid = true;
    }
    return line.exportedPromotions;
}

const QVariantMap &CartService::viewOf(const CartItemData &line)
{
    // data with the keys written once laid over it; made on the first read
    // (and again when the cart's tax id changes), so adding a line copies
    // no map and each later read costs one copy and one insert.
    if (!line.viewReady || line.viewTaxId != line.writtenTaxId) {
        QVariantMap view = line.data;
        // Lines from addRewardItem() get their reward fields written in. The others, including
        // reward lines from addItem(), get unit_id and unit, as 0 and empty text if the map had
        // none.
        if (line.addedAsReward) {
            view.insert(kIsRewardLine, true);
            view.insert(kCouponId, line.couponId);
            view.insert(kRewardId, line.rewardId);
            view.insert(kDiscountLineProductId, line.discountLineProductId);
            view.insert(kPointsCost, line.pointsCost);
            view.insert(kRewardCode, line.rewardCode);
        } else {
            view.insert(kUnitId, line.unitId);
            view.insert(kUnit, line.unit);
        }
        if (line.writtenTaxId > 0)
            view.insert(kTaxId, line.writtenTaxId);
        // The promotion keys follow the line's state when read.
        if (view.contains(kDiscountFromPromo))
            view.remove(kDiscountFromPromo);
        if (view.contains(kAppliedPromotions))
            view.remove(kAppliedPromotions);
        line.view = std::move(view);
        line.viewTaxId = line.writtenTaxId;
        line.viewReady = true;
    }
    return line.view;
}

// Returns the line's map with its current tax and promotion state, or an empty map for an index
// out of range.
QVariantMap CartService::getItemDataAt(int index) const
{
    if (index < 0 || index >= m_items.size())
        return QVariantMap();
    const CartItemData &line = m_items.at(index);
    // Works on a copy, so the values added below do not enter the cached view. The tax has to be
    // computed on each read, since a change to another line can alter this line's share.
    QVariantMap data = viewOf(line);
    // A line added as a product always carries its tax; a reward line only
    // when its map came with the key.
    if (!line.addedAsReward || line.hasTaxKey)
        data.insert(kTax, lineTax(line, calculateTotalTax(), m_taxableNet.value()));
    if (line.hasPromoMark)
        data.insert(kDiscountFromPromo, line.promoMark);
    if (line.hasAppliedKey)
        data.insert(kAppliedPromotions, appliedPromotionsOf(line));
    return data;
}

// The same figure getItemDataAt() stores under "tax", without building a map.
double CartService::lineTaxAt(int index) const
{
    if (index < 0 || index >= m_items.size())
        return 0.0;
    return lineTax(m_items.at(index), calculateTotalTax(), m_taxableNet.value());
}

Models::CartItem CartService::getItemAt(int index) const
{
    if (index < 0 || index >= m_items.size())
        return Models::CartItem();
    const CartItemData &line = m_items.at(index);
    Models::CartItem item;
    item.barcode = line.barcode;
    item.name = line.name;
    item.qty = line.qty;
    item.price = line.price;
    item.discount = line.discount;
    item.unitId = line.unitId;
    item.unit = line.unit;
    // Falls back to the id in the line's own map, and to 0 if that has none; the cart's current
    // tax id is not consulted here.
    item.taxId = line.writtenTaxId > 0 ? line.writtenTaxId : line.data.value(kTaxId).toInt();
    // Comes last because the total depends on the fields filled in above.
    item.calculateTotal();
    return item;
}

// Returns the row of the first line with this barcode, reward lines included, or -1. The row is
// good only until the cart changes.
int CartService::findItemByBarcode(const QString &barcode) const
{
    ensureIndex();
    return m_firstByBarcode.value(barcode, -1);
}

bool CartService::hasPaymentPromoLines() const
{
    return std::any_of(m_items.cbegin(), m_items.cend(), [](const CartItemData &line) {
        return line.isRewardLine && line.isPaymentPromo;
    });
}

// ---- list bookkeeping --------------------------------------------------------

void CartService::insertLine(int position, CartItemData &&line)
{
    // Has to be decided before the insertion, which changes the size.
    const bool append = position == m_items.size();
    // The sums and the reward code count read the line, so both come before it is moved into the
    // list.
    addContribution(line, 1.0);
    if (!line.rewardCode.isEmpty())
        ++m_rewardCodeCount[line.rewardCode];
    m_items.insert(position, std::move(line));
    renumberFrom(position);
    // An append leaves existing rows where they are, so a current index needs one more entry. An
    // insertion further up shifts rows and marks the index for a rebuild, and an index already
    // marked stays so.
    if (append && !m_indexDirty)
        indexAppended(m_items.at(position), position);
    else
        m_indexDirty = true;
}

// Restores the rule that each line's stored index equals its row; rows before position have not
// moved.
void CartService::renumberFrom(int position)
{
    for (int i = position; i < m_items.size(); ++i)
        m_items[i].index = i;
}

// Valid only for a line at the end: any other line with the same key stands earlier, so
// keepFirst() rightly leaves that entry alone.
void CartService::indexAppended(const CartItemData &line, int position)
{
    keepFirst(m_firstByBarcode, line.barcode, position);
    keepFirst(m_firstByBarcodeAndCode, PairKey{line.barcode, line.rewardCode}, position);
}

void CartService::unindexLast(const CartItemData &line, int position)
{
    // An earlier line with the same key stays the first one; only a key that
    // pointed at this line goes.
    const auto it = m_firstByBarcode.find(line.barcode);
    // If the entry points at the last line, no earlier line has this barcode, so it can be erased
    // without searching for a successor.
    if (it != m_firstByBarcode.end() && it.value() == position)
        m_firstByBarcode.erase(it);
    const auto pair = m_firstByBarcodeAndCode.find(PairKey{line.barcode, line.rewardCode});
    if (pair != m_firstByBarcodeAndCode.end() && pair.value() == position)
        m_firstByBarcodeAndCode.erase(pair);
}

// Rebuilds both hashes if a change left them out of date, so a run of removals costs one rebuild
// at the next lookup rather than one each. It can run in const readers, so the hashes act as a
// cache and not as cart state.
void CartService::ensureIndex() const
{
    if (!m_indexDirty)
        return;
    m_firstByBarcode.clear();
    m_firstByBarcodeAndCode.clear();
    // Going forward through the rows lets keepFirst() settle on the lowest row for each key.
    for (int i = 0; i < m_items.size(); ++i) {
        const CartItemData &line = m_items.at(i);
        keepFirst(m_firstByBarcode, line.barcode, i);
        keepFirst(m_firstByBarcodeAndCode, PairKey{line.barcode, line.rewardCode}, i);
    }
    m_indexDirty = false;
}

// Returns the first row where both parts match, or -1. An empty reward code is compared like any
// other and finds a line that has none.
int CartService::findByBarcodeAndRewardCode(const QString &barcode, const QString &rewardCode) const
{
    ensureIndex();
    return m_firstByBarcodeAndCode.value(PairKey{barcode, rewardCode}, -1);
}

} // namespace Tillora::Services::Cashier
