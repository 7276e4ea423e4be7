/*
 * Works out a cart line's discount and total, and converts the line to and from its map form. The
 * constructor, appendAppliedPromotion and fromVariantMap all end up in calculateTotal, which asks
 * totalDiscount for the reduction, so total and finalAmount follow from price, qty and the
 * discounts. The totals in a map are written for its readers only: fromVariantMap recomputes them
 * instead of reading them.
 */
#include "models/cartitem.h"

#include <algorithm>

namespace Tillora::Models {

CartItem::CartItem(const QString &barcode_, const QString &name_, double price_, double qty_, int unitId_,
                   const QString &unit_)
    : barcode(barcode_), name(name_), price(price_), qty(qty_), unitId(unitId_), unit(unit_)
{
    calculateTotal();
}

double CartItem::totalDiscount() const
{
    // The two kinds of discount are not added up: a discount of 500 with promotions of 1000 and
    // 2000 gives 3000, not 3500.
    if (appliedPromotions.isEmpty())
        return discount;
    double sum = 0.0;
    for (const QVariant &entry : appliedPromotions) {
        // An entry that is no map adds nothing, but its presence in the list still switches off
        // the plain discount.
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        sum += entry.toMap().value(QStringLiteral("amount")).toDouble();
    }
    return sum;
}

void CartItem::calculateTotal()
{
    // The floor stops a large discount from making the line negative: 3 x 2000 less 1000 gives
    // 5000, less 7000 gives 0. Nothing is rounded here.
    total = std::max(0.0, price * qty - totalDiscount());
    finalAmount = total;
}

// Only amount lowers the total, and it is taken off the whole line, not each unit. mode and value
// are just recorded, so the caller must have worked amount out already.
void CartItem::appendAppliedPromotion(int programId, const QString &programName, const QString &mode,
                                      double value, double amount, int sequence)
{
    QVariantMap entry;
    entry.insert(QStringLiteral("program_id"), programId);
    entry.insert(QStringLiteral("name"), programName);
    entry.insert(QStringLiteral("mode"), mode);
    entry.insert(QStringLiteral("value"), value);
    entry.insert(QStringLiteral("amount"), amount);
    entry.insert(QStringLiteral("sequence"), sequence);
    appliedPromotions.append(entry);
    calculateTotal();
}

QVariantMap CartItem::toVariantMap() const
{
    QVariantMap map;
    map.insert(QStringLiteral("id"), id);
    map.insert(QStringLiteral("barcode"), barcode);
    map.insert(QStringLiteral("name"), name);
    map.insert(QStringLiteral("price"), price);
    map.insert(QStringLiteral("qty"), qty);
    // The same quantity under a second key, which fromVariantMap reads only when "qty" is absent.
    map.insert(QStringLiteral("count"), qty);
    map.insert(QStringLiteral("unit_id"), unitId);
    map.insert(QStringLiteral("unit"), unit);
    // Written as the effective discount so a reader without the promotion
    // list still sees what the line was reduced by.
    map.insert(QStringLiteral("discount"), totalDiscount());
    map.insert(QStringLiteral("total"), total);
    map.insert(QStringLiteral("final"), finalAmount);
    map.insert(QStringLiteral("tax_id"), taxId);
    if (!promotionApplied.isEmpty())
        map.insert(QStringLiteral("promotion_applied"), promotionApplied);
    if (!appliedPromotions.isEmpty())
        map.insert(QStringLiteral("applied_promotions"), appliedPromotions);
    if (!note.isEmpty())
        map.insert(QStringLiteral("note"), note);
    return map;
}

CartItem CartItem::fromVariantMap(const QVariantMap &map)
{
    CartItem item;
    item.id = map.value(QStringLiteral("id")).toInt();
    item.barcode = map.value(QStringLiteral("barcode")).toString();
    item.name = map.value(QStringLiteral("name")).toString();
    item.price = map.value(QStringLiteral("price")).toDouble();
    // Tests for the key, not for a non-zero value, so a stored qty of 0 stays 0 even beside a
    // "count" of 2.
    if (map.contains(QStringLiteral("qty")))
        item.qty = map.value(QStringLiteral("qty")).toDouble();
    else
        item.qty = map.value(QStringLiteral("count")).toDouble();
    item.unitId = map.value(QStringLiteral("unit_id")).toInt();
    item.unit = map.value(QStringLiteral("unit")).toString();
    // For a line with promotions this is already their sum. It is not taken off twice, because
    // totalDiscount ignores it once the promotion list below is filled.
    item.discount = map.value(QStringLiteral("discount")).toDouble();
    item.taxId = map.value(QStringLiteral("tax_id")).toInt();
    if (map.contains(QStringLiteral("promotion_applied")))
        item.promotionApplied = map.value(QStringLiteral("promotion_applied")).toMap();
    if (map.contains(QStringLiteral("applied_promotions")))
        item.appliedPromotions = map.value(QStringLiteral("applied_promotions")).toList();
    item.calculateTotal();
    if (map.contains(QStringLiteral("note")))
        item.note = map.value(QStringLiteral("note")).toString();
    item.calculateTotal();
    return item;
}

} // namespace Tillora::Models
