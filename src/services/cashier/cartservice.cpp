#include "services/cashier/cartservice.h"

#include "utils/logger.h"

#include <QDebug>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace Tillora::Services::Cashier {

namespace {

const QString kBarcode = QStringLiteral("barcode");
const QString kRewardCode = QStringLiteral("reward_identifier_code");
const QString kIsRewardLine = QStringLiteral("is_reward_line");
const QString kTax = QStringLiteral("tax");
const QString kTaxId = QStringLiteral("tax_id");
const QString kUnitId = QStringLiteral("unit_id");
const QString kUnit = QStringLiteral("unit");
const QString kCouponId = QStringLiteral("coupon_id");
const QString kIsPaymentPromo = QStringLiteral("is_payment_promo");
const QString kRequiredMethod = QStringLiteral("required_payment_method_id");
const QString kDiscountFromPromo = QStringLiteral("discount_from_promo");
const QString kAppliedPromotions = QStringLiteral("applied_promotions");

// Keys of a reward line's data passed on to the sale when present.
const QStringList &rewardExportKeys()
{
    static const QStringList keys{QStringLiteral("reward_id"),
                                  QStringLiteral("discount_line_product_id"),
                                  QStringLiteral("reward_product_id"),
                                  kRewardCode,
                                  QStringLiteral("program_id"),
                                  kIsPaymentPromo,
                                  kRequiredMethod,
                                  kCouponId,
                                  QStringLiteral("points_cost")};
    return keys;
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
    if (std::fabs(m_sum) >= std::fabs(x))
        m_compensation += (m_sum - t) + x;
    else
        m_compensation += (x - t) + m_sum;
    m_sum = t;
}

CartService::Contribution CartService::contributionOf(const CartItemData &line)
{
    Contribution c;
    const double gross = line.qty * line.price;
    if (!line.isRewardLine) {
        c.subtotal = gross;
        c.discount = line.discount;
        c.taxableNet = std::max(0.0, gross - line.discount);
        c.taxableLines = c.taxableNet > 0 ? 1 : 0;
    } else if (line.price > 0) {
        c.subtotal = gross;
    } else if (line.price < 0) {
        c.discount = std::fabs(gross);
    }
    return c;
}

double CartService::netAmount(const CartItemData &line)
{
    return line.qty * line.price - line.discount;
}

void CartService::addContribution(const CartItemData &line, double sign)
{
    const Contribution c = contributionOf(line);
    m_subtotal.add(sign * c.subtotal);
    m_discount.add(sign * c.discount);
    m_taxableNet.add(sign * c.taxableNet);
    m_taxableLines += sign > 0 ? c.taxableLines : -c.taxableLines;
}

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
    const int existing = isReward
        ? findByBarcodeAndRewardCode(barcode, product.value(kRewardCode).toString())
        : findItemByBarcode(barcode);
    if (existing >= 0) {
        updateItem(existing, qty + m_items.at(existing).qty, -1, -1);
        return;
    }

    CartItemData line;
    line.data = product;
    line.qty = qty;
    line.price = product.value(QStringLiteral("sell_price")).toDouble();
    line.isRewardLine = isReward;
    line.data.insert(kUnitId, product.value(kUnitId).toInt());
    line.data.insert(kUnit, product.value(kUnit).toString());
    if (m_taxId > 0)
        line.data.insert(kTaxId, m_taxId);

    int position = static_cast<int>(m_items.size());
    if (!anchorBarcode.isEmpty()) {
        const QString anchorCode = product.value(QStringLiteral("anchor_reward_identifier")).toString();
        int anchor = anchorCode.isEmpty() ? -1 : findByBarcodeAndRewardCode(anchorBarcode, anchorCode);
        if (anchor < 0)
            anchor = findItemByBarcode(anchorBarcode);
        if (anchor >= 0)
            position = anchor + 1;
    }

    insertLine(position, line);
    // The stored "tax" is a snapshot for readers of the raw data; the
    // authoritative line tax is derived from the cart when read.
    m_items[position].data.insert(kTax, lineTax(m_items.at(position), calculateTotalTax(),
                                                m_taxableNet.value()));
    emit itemAdded(position);
    emit cartChanged();
    emitTotalsChanged();
}

void CartService::addRewardItem(const QVariantMap &reward)
{
    const QString barcode = reward.value(kBarcode).toString();
    if (barcode.isEmpty()) {
        warn(QStringLiteral("CartService: Cannot add reward item with empty barcode"));
        return;
    }
    const QString code = reward.value(kRewardCode).toString();
    if (!code.isEmpty() && m_rewardCodeCount.value(code) > 0) {
        warn(QStringLiteral("CartService: Reward item with same identifier already exists: ") + code);
        return;
    }

    CartItemData line;
    line.data = reward;
    line.data.insert(kIsRewardLine, true);
    line.data.insert(kCouponId, reward.value(kCouponId).toInt());
    line.data.insert(QStringLiteral("reward_id"), reward.value(QStringLiteral("reward_id")).toInt());
    line.data.insert(QStringLiteral("discount_line_product_id"),
                     reward.value(QStringLiteral("discount_line_product_id")).toInt());
    line.data.insert(QStringLiteral("points_cost"), reward.value(QStringLiteral("points_cost")).toDouble());
    line.data.insert(kRewardCode, code);
    line.qty = reward.contains(QStringLiteral("count")) ? reward.value(QStringLiteral("count")).toDouble() : 1.0;
    line.price = reward.value(QStringLiteral("price")).toDouble();
    line.isRewardLine = true;

    const int position = static_cast<int>(m_items.size());
    insertLine(position, line);
    // A voucher line's barcode carries the voucher code: name it by its coupon id only.
    const int couponId = line.data.value(kCouponId).toInt();
    qDebug() << "[CartService] Added reward item:" << (couponId > 0 ? QStringLiteral("voucher line") : barcode)
             << "price:" << line.price << "coupon_id:" << couponId;
    emit itemAdded(position);
    emit cartChanged();
    emitTotalsChanged();
}

void CartService::updateItem(int index, double qty, double price, double discount)
{
    if (index < 0 || index >= m_items.size())
        return;

    CartItemData &line = m_items[index];
    addContribution(line, -1.0);
    // -1 is the "keep" value callers pass; anything else that is not a
    // positive finite quantity is refused so a line can never turn negative.
    if (std::isfinite(qty) && qty > 0) {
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
    writeTaxId(index);

    emit itemUpdated(index);
    emit cartChanged();
    emitTotalsChanged();
}

void CartService::removeItem(int index)
{
    if (index < 0 || index >= m_items.size())
        return;

    const CartItemData &line = m_items.at(index);
    const QString code = line.data.value(kRewardCode).toString();
    if (!code.isEmpty() && --m_rewardCodeCount[code] <= 0)
        m_rewardCodeCount.remove(code);
    addContribution(line, -1.0);
    m_items.removeAt(index);
    if (m_items.isEmpty())
        recomputeSums(); // an empty cart is exactly zero, without rounding residue
    renumberFrom(index);
    m_indexDirty = true;

    emit itemRemoved(index);
    emit cartChanged();
    emitTotalsChanged();
}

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
    for (int i = static_cast<int>(m_items.size()) - 1; i >= 0; --i) {
        const CartItemData &line = m_items.at(i);
        if (line.isRewardLine && line.data.value(kCouponId).toInt() < 1)
            removeItem(i);
    }
}

void CartService::removeVoucherRewardLines()
{
    for (int i = static_cast<int>(m_items.size()) - 1; i >= 0; --i) {
        const CartItemData &line = m_items.at(i);
        if (line.isRewardLine && line.data.value(kCouponId).toInt() > 0) {
            qDebug() << "[CartService] Removing voucher reward line, coupon_id:" << line.data.value(kCouponId).toInt();
            removeItem(i);
        }
    }
}

void CartService::removePaymentPromoLines()
{
    for (int i = static_cast<int>(m_items.size()) - 1; i >= 0; --i) {
        const CartItemData &line = m_items.at(i);
        if (line.isRewardLine && line.data.value(kIsPaymentPromo).toBool()) {
            qDebug() << "[CartService] Removing payment promo reward line:" << line.data.value(kBarcode).toString();
            removeItem(i);
        }
    }
}

void CartService::removePaymentPromoLinesForMethod(int paymentMethodId)
{
    for (int i = static_cast<int>(m_items.size()) - 1; i >= 0; --i) {
        const CartItemData &line = m_items.at(i);
        if (line.isRewardLine && line.data.value(kIsPaymentPromo).toBool()
            && line.data.value(kRequiredMethod).toInt() == paymentMethodId) {
            qDebug() << "[CartService] Removing payment promo reward line for method" << paymentMethodId << ":"
                     << line.data.value(kBarcode).toString();
            removeItem(i);
        }
    }
}

// ---- promotion discounts ----------------------------------------------------------

void CartService::clearPromoDiscounts()
{
    for (int i = 0; i < m_items.size(); ++i) {
        CartItemData &line = m_items[i];
        if (line.isRewardLine || !line.data.value(kDiscountFromPromo).toBool())
            continue;
        line.data.remove(kDiscountFromPromo);
        line.data.remove(kAppliedPromotions);
        addContribution(line, -1.0);
        line.discount = 0.0;
        addContribution(line, 1.0);
        writeTaxId(i);
        emit itemUpdated(i);
        emit cartChanged();
        emitTotalsChanged();
    }
}

void CartService::applyPercentPromoDiscount(double discountAmount, double qualifyingSubtotal,
                                            const QStringList &productBarcodes, int programId,
                                            const QString &programName, const QString &discountType,
                                            double discountValue, int programSequence, double promoQty)
{
    applyPromoDiscount(false, discountAmount, qualifyingSubtotal, productBarcodes, programId, programName,
                       discountType, discountValue, programSequence, promoQty);
}

void CartService::applyStackedPromoDiscount(double discountAmount, double qualifyingSubtotal,
                                            const QStringList &productBarcodes, int programId,
                                            const QString &programName, const QString &discountType,
                                            double discountValue, int programSequence, double promoQty)
{
    applyPromoDiscount(true, discountAmount, qualifyingSubtotal, productBarcodes, programId, programName,
                       discountType, discountValue, programSequence, promoQty);
}

void CartService::applyPromoDiscount(bool recordWithoutProgram, double discountAmount, double qualifyingSubtotal,
                                     const QStringList &productBarcodes, int programId,
                                     const QString &programName, const QString &discountType,
                                     double discountValue, int programSequence, double promoQty)
{
    // Written as !(x > 0) so a NaN never gets spread onto the lines.
    if (!(qualifyingSubtotal > 0) || !(discountAmount > 0) || !std::isfinite(discountAmount) || m_items.isEmpty())
        return;

    struct QualifyingRow
    {
        int index;
        double base;
    };
    const QSet<QString> wanted(productBarcodes.cbegin(), productBarcodes.cend());
    QList<QualifyingRow> rows;
    rows.reserve(m_items.size());
    double sum = 0.0;
    for (int i = 0; i < m_items.size(); ++i) {
        const CartItemData &line = m_items.at(i);
        if (line.isRewardLine)
            continue;
        if (!wanted.isEmpty() && !wanted.contains(line.data.value(kBarcode).toString()))
            continue;
        const double base = line.qty * line.price;
        if (!(base > 0))
            continue;
        rows.append({i, base});
        sum += base;
    }
    if (rows.isEmpty() || !(sum > 0))
        return;

    const bool record = recordWithoutProgram || programId > 0;
    for (const QualifyingRow &row : std::as_const(rows)) {
        const double share = row.base / sum * discountAmount;
        updateItem(row.index, -1, -1, m_items.at(row.index).discount + share);

        QVariantMap &data = m_items[row.index].data;
        data.insert(kDiscountFromPromo, true);
        if (!record)
            continue;
        QVariantMap entry{{QStringLiteral("program_id"), programId},
                          {QStringLiteral("name"), programName},
                          {QStringLiteral("mode"), discountType},
                          {QStringLiteral("value"), discountValue},
                          {QStringLiteral("amount"), share},
                          {QStringLiteral("sequence"), programSequence}};
        if (promoQty > 0)
            entry.insert(QStringLiteral("qty"), row.base / sum * promoQty);
        // Take the list out of the map before appending, so the append does
        // not copy it.
        QVariant &slot = data[kAppliedPromotions];
        QVariantList applied = slot.toList();
        slot = QVariant();
        applied.append(entry);
        slot = QVariant(std::move(applied));
    }
}

// ---- tax ---------------------------------------------------------------------

void CartService::setTaxConfig(int taxId, double rate, int mode, bool pricesIncludeTax)
{
    m_taxId = taxId;
    m_taxRate = rate;
    m_taxMode = mode;
    m_pricesIncludeTax = pricesIncludeTax;
    for (int i = 0; i < m_items.size(); ++i)
        writeTaxId(i);
    emitTotalsChanged();
}

double CartService::calculateItemTax(double amount) const
{
    if (m_taxId <= 0 || !(m_taxRate > 0) || !(amount > 0))
        return 0.0;
    switch (m_taxMode) {
    case 0:
        return m_pricesIncludeTax ? amount * m_taxRate / (100.0 + m_taxRate) : amount * m_taxRate / 100.0;
    case 1:
        return m_taxRate;
    default:
        return 0.0;
    }
}

void CartService::writeTaxId(int index)
{
    if (m_taxId <= 0)
        return;
    QVariantMap &data = m_items[index].data;
    const auto it = data.find(kTaxId);
    if (it == data.end())
        data.insert(kTaxId, m_taxId);
    else if (it->typeId() != QMetaType::Int || it->toInt() != m_taxId)
        *it = m_taxId;
}

double CartService::lineTax(const CartItemData &line, double cartTax, double taxableNet) const
{
    if (line.isRewardLine || !(cartTax > 0) || !(taxableNet > 0))
        return 0.0;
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
    if (m_taxableLines <= 0 || !(m_taxableNet.value() > 0) || !(amount >= 0.5))
        return 0.0;
    return calculateItemTax(amount);
}

double CartService::calculateTotal() const
{
    const double amount = calculateAmount();
    return m_pricesIncludeTax ? amount : amount + calculateTotalTax();
}

void CartService::emitTotalsChanged()
{
    emit totalsChanged(calculateSubtotal(), calculateTotalDiscount(), calculateTotalTax(), calculateTotal());
}

// ---- readers -----------------------------------------------------------------

QVariantList CartService::getItems() const
{
    const double cartTax = calculateTotalTax();
    const double taxableNet = m_taxableNet.value();
    QVariantList items;
    items.reserve(m_items.size());
    for (const CartItemData &line : m_items) {
        const QVariantMap &data = line.data;
        const double tax = lineTax(line, cartTax, taxableNet);
        double total = netAmount(line);
        if (!line.isRewardLine) {
            total = std::max(0.0, total);
            if (!m_pricesIncludeTax)
                total += tax;
        }

        QVariantMap map;
        map.insert(kBarcode, data.value(kBarcode).toString());
        map.insert(QStringLiteral("name"), data.value(QStringLiteral("name")).toString());
        map.insert(QStringLiteral("qty"), line.qty);
        map.insert(QStringLiteral("count"), line.qty);
        map.insert(QStringLiteral("price"), line.price);
        map.insert(QStringLiteral("discount"), line.discount);
        map.insert(QStringLiteral("total"), total);
        map.insert(QStringLiteral("final"), total);
        map.insert(kTax, tax);
        map.insert(QStringLiteral("tax_price_include"), m_pricesIncludeTax);
        map.insert(kUnitId, data.value(kUnitId).toInt());
        for (const QString &key : {QStringLiteral("id"), QStringLiteral("category_id"),
                                   QStringLiteral("product_tag_ids")}) {
            const auto it = data.constFind(key);
            if (it != data.constEnd())
                map.insert(key, it.value());
        }

        const auto taxIt = data.constFind(kTaxId);
        const bool copiedTaxId = taxIt != data.constEnd();
        if (copiedTaxId)
            map.insert(kTaxId, taxIt.value());
        if (!line.isRewardLine && (!copiedTaxId || taxIt.value().toInt() <= 0) && m_taxId > 0)
            map.insert(kTaxId, m_taxId);

        const auto promoIt = data.constFind(kAppliedPromotions);
        if (promoIt != data.constEnd() && !promoIt.value().toList().isEmpty())
            map.insert(kAppliedPromotions, promoIt.value());

        if (line.isRewardLine) {
            map.insert(kIsRewardLine, true);
            for (const QString &key : rewardExportKeys()) {
                const auto it = data.constFind(key);
                if (it != data.constEnd())
                    map.insert(key, it.value());
            }
        }
        items.append(map);
    }
    return items;
}

QVariantMap CartService::getItemDataAt(int index) const
{
    if (index < 0 || index >= m_items.size())
        return QVariantMap();
    const CartItemData &line = m_items.at(index);
    QVariantMap data = line.data;
    if (!line.isRewardLine || data.contains(kTax))
        data.insert(kTax, lineTax(line, calculateTotalTax(), m_taxableNet.value()));
    return data;
}

Models::CartItem CartService::getItemAt(int index) const
{
    if (index < 0 || index >= m_items.size())
        return Models::CartItem();
    const CartItemData &line = m_items.at(index);
    Models::CartItem item;
    item.barcode = line.data.value(kBarcode).toString();
    item.name = line.data.value(QStringLiteral("name")).toString();
    item.qty = line.qty;
    item.price = line.price;
    item.discount = line.discount;
    item.unitId = line.data.value(kUnitId).toInt();
    item.unit = line.data.value(kUnit).toString();
    item.taxId = line.data.value(kTaxId).toInt();
    item.calculateTotal();
    return item;
}

int CartService::findItemByBarcode(const QString &barcode) const
{
    ensureIndex();
    return m_firstByBarcode.value(barcode, -1);
}

bool CartService::hasPaymentPromoLines() const
{
    return std::any_of(m_items.cbegin(), m_items.cend(), [](const CartItemData &line) {
        return line.isRewardLine && line.data.value(kIsPaymentPromo).toBool();
    });
}

// ---- list bookkeeping --------------------------------------------------------

void CartService::insertLine(int position, const CartItemData &line)
{
    const bool append = position == m_items.size();
    m_items.insert(position, line);
    renumberFrom(position);
    addContribution(line, 1.0);
    const QString code = line.data.value(kRewardCode).toString();
    if (!code.isEmpty())
        ++m_rewardCodeCount[code];
    if (append && !m_indexDirty)
        indexAppended(m_items.at(position), position);
    else
        m_indexDirty = true;
}

void CartService::renumberFrom(int position)
{
    for (int i = position; i < m_items.size(); ++i)
        m_items[i].index = i;
}

QString CartService::pairKey(const QString &barcode, const QString &rewardCode)
{
    // The unit separator never occurs in item codes.
    return barcode + QChar(0x1f) + rewardCode;
}

void CartService::indexAppended(const CartItemData &line, int position)
{
    const QString barcode = line.data.value(kBarcode).toString();
    m_firstByBarcode.insert(barcode, m_firstByBarcode.value(barcode, position));
    const QString key = pairKey(barcode, line.data.value(kRewardCode).toString());
    m_firstByBarcodeAndCode.insert(key, m_firstByBarcodeAndCode.value(key, position));
}

void CartService::ensureIndex() const
{
    if (!m_indexDirty)
        return;
    m_firstByBarcode.clear();
    m_firstByBarcodeAndCode.clear();
    for (int i = 0; i < m_items.size(); ++i) {
        const CartItemData &line = m_items.at(i);
        const QString barcode = line.data.value(kBarcode).toString();
        m_firstByBarcode.insert(barcode, m_firstByBarcode.value(barcode, i));
        const QString key = pairKey(barcode, line.data.value(kRewardCode).toString());
        m_firstByBarcodeAndCode.insert(key, m_firstByBarcodeAndCode.value(key, i));
    }
    m_indexDirty = false;
}

int CartService::findByBarcodeAndRewardCode(const QString &barcode, const QString &rewardCode) const
{
    ensureIndex();
    return m_firstByBarcodeAndCode.value(pairKey(barcode, rewardCode), -1);
}

} // namespace Tillora::Services::Cashier
