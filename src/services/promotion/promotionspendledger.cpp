#include "services/promotion/promotionspendledger.h"

namespace Tillora::Services::Cashier {

namespace {

using Line = QMap<QString, QVariant>;

// The value of the first key of the chain that is present, else an invalid variant.
QVariant firstPresent(const Line &line, std::initializer_list<QLatin1String> keys)
{
    for (const QLatin1String &key : keys) {
        const auto it = line.constFind(key);
        if (it != line.constEnd())
            return it.value();
    }
    return QVariant();
}

double quantity(const Line &line)
{
    return firstPresent(line, {QLatin1String("qty"), QLatin1String("count")}).toDouble();
}

double unitPrice(const Line &line)
{
    return firstPresent(line, {QLatin1String("price"), QLatin1String("sellPrice")}).toDouble();
}

double gross(const Line &line)
{
    return quantity(line) * unitPrice(line);
}

bool isRewardLine(const Line &line)
{
    return line.value(QStringLiteral("is_reward_line")).toBool();
}

bool isMap(const QVariant &element)
{
    return element.canConvert<QVariantMap>();
}

} // namespace

PromotionSpendLedger::PromotionSpendLedger(const QList<QVariant> &items)
{
    for (const QVariant &element : items) {
        if (!isMap(element))
            continue;
        const Line line = element.toMap();
        if (isRewardLine(line))
            continue;
        // Setting, not adding: lines sharing a key share one entry, and the
        // later line's opening discount stands.
        m_spent.insert(lineKey(line), openingDiscount(line));
    }
}

int PromotionSpendLedger::productId(const Line &line)
{
    return firstPresent(line, {QLatin1String("id"), QLatin1String("odoo_product_id"), QLatin1String("product_id")})
        .toInt();
}

QString PromotionSpendLedger::lineKey(const Line &line)
{
    const QString barcode = firstPresent(line, {QLatin1String("barcode"), QLatin1String("code")}).toString();
    if (!barcode.isEmpty())
        return QStringLiteral("barcode:") + barcode;
    const int id = productId(line);
    if (id > 0)
        return QStringLiteral("product:") + QString::number(id);
    return QStringLiteral("name:") + line.value(QStringLiteral("name")).toString();
}

double PromotionSpendLedger::openingDiscount(const Line &line)
{
    const double discount = qMax(0.0, line.value(QStringLiteral("discount")).toDouble());
    double fromPromotions = 0.0;
    for (const QVariant &applied : line.value(QStringLiteral("applied_promotions")).toList()) {
        if (!isMap(applied))
            continue;
        fromPromotions += qMax(0.0, applied.toMap().value(QStringLiteral("amount")).toDouble());
    }
    return qMax(0.0, discount - fromPromotions);
}

double PromotionSpendLedger::netSubtotal(const Line &line) const
{
    return qMax(0.0, gross(line) - m_spent.value(lineKey(line), 0.0));
}

void PromotionSpendLedger::applyDiscount(const QList<QVariant> &items, const QSet<int> &productIds, bool wholeOrder,
                                         double amount)
{
    if (!(amount > 0.0))
        return;

    QList<Line> eligible;
    double total = 0.0;
    for (const QVariant &element : items) {
        if (!isMap(element))
            continue;
        Line line = element.toMap();
        if (isRewardLine(line) || !(wholeOrder || productIds.contains(productId(line))))
            continue;
        total += qMax(0.0, gross(line));
        eligible.append(std::move(line));
    }
    if (!(total > 0.0))
        return;

    for (const Line &line : std::as_const(eligible))
        m_spent[lineKey(line)] += qMax(0.0, gross(line)) / total * amount;
}

} // namespace Tillora::Services::Cashier
