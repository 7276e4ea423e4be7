#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariant>

namespace Tillora::Services::Cashier {

// What one promotion evaluation has already taken from each cart line: first
// the line's own (manual) discount, then every discount reward it applies. A
// later program's minimum spend is tested against what is left, so two
// programs never count the same Rupiah. Built per evaluation and dropped with
// it; it never changes the cart lines.
//
// Key chains ("barcode" else "code", "id" else "odoo_product_id" else
// "product_id", "qty" else "count", "price" else "sellPrice") are read by
// presence: the first key present wins, whatever it holds. Every amount
// answered is floored at 0. Reward lines never enter the ledger.
//
// The lines given to the constructor are read once; the *At operations work
// on them by their position in that list (no map look-ups), which is what the
// evaluation uses in its inner loops.
class PromotionSpendLedger
{
public:
    explicit PromotionSpendLedger(const QList<QVariant> &items);

    static int productId(const QMap<QString, QVariant> &line);
    // "barcode:<code>", else "product:<id>" (id above 0), else "name:<name>".
    static QString lineKey(const QMap<QString, QVariant> &line);
    // The line's discount less the promotion amounts already spread onto it.
    static double openingDiscount(const QMap<QString, QVariant> &line);

    // Gross (qty x price) less what the ledger holds for the line's key.
    double netSubtotal(const QMap<QString, QVariant> &line) const;
    // Spreads `amount` over the eligible lines (every non-reward line when
    // wholeOrder, else those whose product id is in productIds) by their
    // share of the gross.
    void applyDiscount(const QList<QVariant> &items, const QSet<int> &productIds, bool wholeOrder, double amount);

    // The same over the constructor's lines, by position; a position that is
    // not a non-reward line answers 0.
    double netSubtotalAt(int position) const;
    // What is left on the given lines together; lines sharing a key count
    // their entry once.
    double netSubtotalOf(const QList<int> &positions) const;
    void applyDiscount(const QSet<int> &productIds, bool wholeOrder, double amount);

private:
    struct LineSlot
    {
        int entry = -1; // index into m_amounts; -1: not a ledger line
        int productId = 0;
        double gross = 0.0;
    };
    int entryFor(const QString &key);

    QHash<QString, int> m_entryOfKey;
    QList<double> m_amounts;
    QList<LineSlot> m_lines; // one per constructor element
};

} // namespace Tillora::Services::Cashier
