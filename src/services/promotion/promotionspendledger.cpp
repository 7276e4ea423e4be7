/*
 * Keeps a running total of discount per line key and answers how much of a line's gross is left
 * after it. The constructor opens one entry per key and remembers, for each position, the entry,
 * product id and gross; applyDiscount then adds to the entries and the netSubtotal methods
 * subtract them. Both ways of working, by line map and by position, share m_amounts, so a discount
 * applied through one is seen by the other. Results therefore depend on which discounts were
 * applied before the question is asked.
 */
#include "services/promotion/promotionspendledger.h"

#include "services/promotion/promotionrules.h"

namespace Tillora::Services::Cashier {

namespace {

using Line = QMap<QString, QVariant>;
using PromotionRules::firstPresent;
using PromotionRules::isMap;

double quantity(const Line &line)
{
    return firstPresent(line, {QStringLiteral("qty"), QStringLiteral("count")}).toDouble();
}

double unitPrice(const Line &line)
{
    return firstPresent(line, {QStringLiteral("price"), QStringLiteral("sellPrice")}).toDouble();
}

double gross(const Line &line)
{
    return quantity(line) * unitPrice(line);
}

bool isRewardLine(const Line &line)
{
    return line.value(QStringLiteral("is_reward_line")).toBool();
}

} // namespace

PromotionSpendLedger::PromotionSpendLedger(const QList<QVariant> &items)
{
    // Sized up front so that slots stay aligned with the positions in items; an element skipped
    // below keeps its default slot with entry -1.
    m_lines.resize(items.size());
    for (int i = 0; i < items.size(); ++i) {
        const QVariant &element = items.at(i);
        if (!isMap(element))
            continue;
        const Line line = element.toMap();
        if (isRewardLine(line))
            continue;
        // Setting, not adding: lines sharing a key share one entry, and the
        // later line's opening discount stands.
        const int entry = entryFor(lineKey(line));
        m_amounts[entry] = openingDiscount(line);
        m_lines[i] = LineSlot{entry, productId(line), gross(line)};
    }
}

int PromotionSpendLedger::entryFor(const QString &key)
{
    const auto it = m_entryOfKey.constFind(key);
    if (it != m_entryOfKey.constEnd())
        return it.value();
    // Entries are only appended, so an index stored in a LineSlot or in m_entryOfKey stays valid
    // for the ledger's lifetime.
    m_amounts.append(0.0);
    m_entryOfKey.insert(key, int(m_amounts.size() - 1));
    return int(m_amounts.size() - 1);
}

int PromotionSpendLedger::productId(const Line &line)
{
    return firstPresent(line, {QStringLiteral("id"), QStringLiteral("odoo_product_id"), QStringLiteral("product_id")})
        .toInt();
}

QString PromotionSpendLedger::lineKey(const Line &line)
{
    const QString barcode = firstPresent(line, {QStringLiteral("barcode"), QStringLiteral("code")}).toString();
    if (!barcode.isEmpty())
        return QStringLiteral("barcode:") + barcode;
    const int id = productId(line);
    if (id > 0)
        return QStringLiteral("product:") + QString::number(id);
    // Lines without barcode, positive id or name all end up under the bare key "name:" and share
    // one entry.
    return QStringLiteral("name:") + line.value(QStringLiteral("name")).toString();
}

double PromotionSpendLedger::openingDiscount(const Line &line)
{
    const double discount = qMax(0.0, line.value(QStringLiteral("discount")).toDouble());
    double fromPromotions = 0.0;
    for (const QVariant &applied : line.value(QStringLiteral("applied_promotions")).toList()) {
        if (!isMap(applied))
            continue;
        // Each amount is floored on its own, so a negative one cannot raise the result. A discount
        // of 5000 with applied amounts 2000 and 1000 opens at 2000.
        fromPromotions += qMax(0.0, applied.toMap().value(QStringLiteral("amount")).toDouble());
    }
    return qMax(0.0, discount - fromPromotions);
}

double PromotionSpendLedger::netSubtotal(const Line &line) const
{
    const auto it = m_entryOfKey.constFind(lineKey(line));
    const double spent = it == m_entryOfKey.constEnd() ? 0.0 : m_amounts.at(it.value());
    return qMax(0.0, gross(line) - spent);
}

void PromotionSpendLedger::applyDiscount(const QList<QVariant> &items, const QSet<int> &productIds, bool wholeOrder,
                                         double amount)
{
    // Written as a negation so that NaN is turned away along with 0 and negative amounts.
    if (!(amount > 0.0))
        return;

    // The shares need the full total first, so the eligible lines are collected in one pass and
    // credited in a second.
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
    // Without a positive total there is nothing to share by, and the division below would be by
    // zero.
    if (!(total > 0.0))
        return;

    // Grosses of 30000 and 10000 split an amount of 8000 into 6000 and 2000. A line whose key is
    // new to the ledger gets its entry here.
    for (const Line &line : std::as_const(eligible))
        m_amounts[entryFor(lineKey(line))] += qMax(0.0, gross(line)) / total * amount;
}

double PromotionSpendLedger::netSubtotalAt(int position) const
{
    if (position < 0 || position >= m_lines.size() || m_lines.at(position).entry < 0)
        return 0.0;
    const LineSlot &line = m_lines.at(position);
    return qMax(0.0, line.gross - m_amounts.at(line.entry));
}

double PromotionSpendLedger::netSubtotalOf(const QList<int> &positions) const
{
    // Gross per entry first, so an entry shared by two lines is taken off once.
    QHash<int, double> grossOfEntry;
    for (int position : positions) {
        if (position < 0 || position >= m_lines.size() || m_lines.at(position).entry < 0)
            continue;
        const LineSlot &line = m_lines.at(position);
        // Two lines of 10000 sharing an entry that holds 3000 give 20000 - 3000 = 17000. Positions
        // must be distinct, as each occurrence adds its gross again.
        grossOfEntry[line.entry] += qMax(0.0, line.gross);
    }
    double left = 0.0;
    for (auto it = grossOfEntry.constBegin(); it != grossOfEntry.constEnd(); ++it)
        left += qMax(0.0, it.value() - m_amounts.at(it.key()));
    return left;
}

void PromotionSpendLedger::applyDiscount(const QSet<int> &productIds, bool wholeOrder, double amount)
{
    if (!(amount > 0.0))
        return;
    double total = 0.0;
    for (const LineSlot &line : std::as_const(m_lines)) {
        if (line.entry >= 0 && (wholeOrder || productIds.contains(line.productId)))
            total += qMax(0.0, line.gross);
    }
    if (!(total > 0.0))
        return;
    // Shares follow the gross stored at construction, not what is left, so earlier discounts do
    // not shift the split of later ones.
    for (const LineSlot &line : std::as_const(m_lines)) {
        if (line.entry >= 0 && (wholeOrder || productIds.contains(line.productId)))
            m_amounts[line.entry] += qMax(0.0, line.gross) / total * amount;
    }
}

} // namespace Tillora::Services::Cashier
