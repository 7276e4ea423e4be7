#pragma once

#include "models/cartitem.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <vector>

namespace Tillora::Services::Cashier {

// The cart of one transaction tab: ordered lines, the store's tax
// configuration and the arithmetic of subtotal, discount, tax and total.
// Never talks to the middleware and never rounds money. Every change is
// reported by signals (see the table in each method); a slot may read the
// cart while it is being notified. GUI thread only; the tab owns it.
//
// Tax: the cart owes the tax rule applied once to max(0, subtotal - discount)
// (in fixed mode the fixed amount once), and nothing when no normal line has
// a positive net amount. A normal line's tax is its share of that cart tax in
// proportion to its net amount (qty x price - discount), so the exported line
// totals add up to the cart total; reward lines carry no tax.
class CartService final : public QObject
{
    Q_OBJECT

public:
    // A promotion spread onto a line: its share of the discount and what the
    // program was, exported as one map of the line's "applied_promotions".
    struct AppliedPromotion
    {
        int programId = 0;
        QString name;
        QString mode;
        double value = 0.0;
        double amount = 0.0;
        int sequence = 0;
        double qty = 0.0;
        bool hasQty = false;
    };

    // One line. qty, price and discount are authoritative. data is the map the
    // line was made from, shared with the caller and never changed; the keys
    // the cart writes (unit, reward ids, tax, tax id, promotion mark and
    // entries) are kept typed and laid over data only when a reader asks, so
    // adding a line copies no map and a promotion cycle allocates none.
    struct CartItemData
    {
        QVariantMap data;
        double qty = 0.0;
        double price = 0.0;    // negative on voucher and payment-promotion lines
        double discount = 0.0; // on the whole line, not per unit
        int index = 0;         // position in the list, kept current
        bool isRewardLine = false;

        // Read from data once, when the line is made.
        bool addedAsReward = false; // by addRewardItem: the reward keys are written
        QString barcode;
        QString name;
        QString rewardCode;
        int unitId = 0;
        QString unit;
        int couponId = 0;
        int rewardId = 0;
        int discountLineProductId = 0;
        double pointsCost = 0.0;
        bool isPaymentPromo = false;
        int requiredPaymentMethodId = 0;
        bool hasTaxKey = false;

        int writtenTaxId = 0;            // the cart's tax id once written (replaces data's)
        bool hasPromoMark = false;       // "discount_from_promo" present
        bool promoMark = false;          // its value
        bool hasAppliedKey = false;      // "applied_promotions" present
        QVariantList arrivedPromotions;  // entries the map arrived with
        std::vector<AppliedPromotion> promotions; // spread by this cart, in order
        mutable QVariantList exportedPromotions;  // built on first read after a change
        mutable bool exportedPromotionsValid = false;

        // Keys the export copies from data as they are; data never changes,
        // so they are looked up once, on the first export.
        struct PassOn
        {
            QVariant id, categoryId, productTagIds, taxId;
            bool hasId = false, hasCategoryId = false, hasProductTagIds = false, hasTaxId = false;
        };
        mutable PassOn passOn;
        mutable bool passOnRead = false;

        // data with the written keys laid over it, for getItemDataAt.
        mutable QVariantMap view;
        mutable int viewTaxId = 0;
        mutable bool viewReady = false;
    };

    // The lines and the cart figures their maps depend on, copied out of the
    // cart (no data shared with it that either side writes), so items() can
    // run on another thread: the pending-sale writer exports a scan's cart on
    // its own thread and the scan path exports it once, for the promotions.
    struct Snapshot
    {
        QList<CartItemData> lines;
        double cartTax = 0.0;
        double taxableNet = 0.0;
        bool pricesIncludeTax = true;
        int taxId = 0;

        // What getItems() answered when the copy was taken.
        QVariantList items() const;
    };

    explicit CartService(QObject *parent = nullptr);

    // Emits itemAdded, cartChanged, totalsChanged (new line) or itemUpdated,
    // cartChanged, totalsChanged (merged by barcode). A quantity that is not
    // a finite number above 0 is refused with a warning and nothing changes.
    void addItem(const QVariantMap &product, double qty, const QString &anchorBarcode = QString());
    // The line bound (LineQuantity::check) on the line addItem(product, qty) would leave: a line
    // it merges into is checked with the quantity it holds added and at the price it keeps. The
    // quantity the line would hold goes to lineQty. Checks only; the cart does not change.
    int checkAddition(const QVariantMap &product, double qty, double *lineQty = nullptr) const;
    void addRewardItem(const QVariantMap &reward);
    // A negative price or discount keeps the field, and so does the quantity
    // -1; any other quantity that is not a finite number above 0 is refused
    // (logged) while the price and discount still apply.
    void updateItem(int index, double qty, double price, double discount);
    void removeItem(int index);
    void clear();

    void removeRewardLines();        // promotion and payment-promotion lines; voucher lines stay
    void removeVoucherRewardLines(); // lines with a coupon id
    void removePaymentPromoLines();
    void removePaymentPromoLinesForMethod(int paymentMethodId);

    void clearPromoDiscounts();
    // Spread one promotion's discount over the qualifying lines in proportion
    // to qty x price. The percent variant records the applied-promotion entry
    // only for a program id above 0, the stacked one always.
    void applyPercentPromoDiscount(double discountAmount, double qualifyingSubtotal,
                                   const QStringList &productBarcodes, int programId,
                                   const QString &programName, const QString &discountType,
                                   double discountValue, int programSequence, double promoQty);
    void applyStackedPromoDiscount(double discountAmount, double qualifyingSubtotal,
                                   const QStringList &productBarcodes, int programId,
                                   const QString &programName, const QString &discountType,
                                   double discountValue, int programSequence, double promoQty);

    // mode 0: percent of the amount; 1: a fixed amount per cart; other: none.
    void setTaxConfig(int taxId, double rate, int mode, bool pricesIncludeTax);

    // The cart line maps, one per line in order.
    QVariantList getItems() const;
    Snapshot snapshot() const;
    QVariantMap getItemDataAt(int index) const;
    Models::CartItem getItemAt(int index) const;
    int findItemByBarcode(const QString &barcode) const;
    // The line's share of the cart tax, as its map's "tax" says (0 out of range).
    double lineTaxAt(int index) const;
    bool hasPaymentPromoLines() const;
    // Number of lines, reward lines included.
    int itemCount() const { return int(m_items.size()); }
    bool pricesIncludeTax() const { return m_pricesIncludeTax; }
    // The typed line (null out of range), for readers that need no map.
    const CartItemData *lineAt(int index) const
    {
        return index >= 0 && index < m_items.size() ? &m_items.at(index) : nullptr;
    }

    double calculateSubtotal() const;
    double calculateTotalDiscount() const;
    double calculateTotalTax() const;
    double calculateAmount() const;
    double calculateTotal() const;
    // The tax rule alone for an amount (0 for an amount of 0 or below).
    double calculateItemTax(double amount) const;

signals:
    void cartChanged();
    void itemAdded(int row);
    void itemRemoved(int row);
    void itemUpdated(int row);
    void totalsChanged(double subtotal, double discount, double tax, double total);

private:
    // Compensated running sum, so totals stay O(1) per change without drift.
    class RunningSum
    {
    public:
        void add(double x);
        double value() const { return m_sum + m_compensation; }
        void reset() { m_sum = m_compensation = 0.0; }

    private:
        double m_sum = 0.0;
        double m_compensation = 0.0;
    };

    struct Contribution
    {
        double subtotal = 0.0;
        double discount = 0.0;
        double taxableNet = 0.0;
        int taxableLines = 0; // a normal line with a positive net amount
    };

    // The line addItem merges the product into; -1: it makes a new line.
    int mergeTarget(const QVariantMap &product) const;
    static Contribution contributionOf(const CartItemData &line);
    static double netAmount(const CartItemData &line);
    void addContribution(const CartItemData &line, double sign);
    void recomputeSums();

    void applyPromoDiscount(bool recordWithoutProgram, double discountAmount, double qualifyingSubtotal,
                            const QStringList &productBarcodes, int programId, const QString &programName,
                            const QString &discountType, double discountValue, int programSequence,
                            double promoQty);
    void insertLine(int position, CartItemData &&line);
    void renumberFrom(int position);
    static double lineTax(const CartItemData &line, double cartTax, double taxableNet);
    static QVariantList exportLines(const QList<CartItemData> &lines, double cartTax, double taxableNet,
                                    bool pricesIncludeTax, int taxId);
    void emitTotalsChanged();

    static CartItemData makeLine(const QVariantMap &data, bool isRewardLine, bool addedAsReward);
    static const QVariantList &appliedPromotionsOf(const CartItemData &line);
    static const CartItemData::PassOn &passOnOf(const CartItemData &line);
    static const QVariantMap &viewOf(const CartItemData &line);
    void setDiscount(int index, double discount);
    void emitLineUpdated(int index);

    // Lookups by barcode and reward identifier without scanning the cart.
    struct PairKey
    {
        QString barcode;
        QString rewardCode;
        bool operator==(const PairKey &other) const
        {
            return barcode == other.barcode && rewardCode == other.rewardCode;
        }
    };
    friend size_t qHash(const PairKey &key, size_t seed) noexcept
    {
        return qHashMulti(seed, key.barcode, key.rewardCode);
    }
    void indexAppended(const CartItemData &line, int position);
    void unindexLast(const CartItemData &line, int position);
    void ensureIndex() const;
    int findByBarcodeAndRewardCode(const QString &barcode, const QString &rewardCode) const;

    QList<CartItemData> m_items;
    int m_taxId = 0;
    double m_taxRate = 0.0;
    int m_taxMode = 0;
    bool m_pricesIncludeTax = true;

    RunningSum m_subtotal;
    RunningSum m_discount;
    RunningSum m_taxableNet;
    int m_taxableLines = 0; // exact, so "nothing taxable" never hinges on rounding

    mutable QHash<QString, int> m_firstByBarcode;
    mutable QHash<PairKey, int> m_firstByBarcodeAndCode;
    mutable bool m_indexDirty = false;
    QHash<QString, int> m_rewardCodeCount; // lines per non-empty "reward_identifier_code"
};

} // namespace Tillora::Services::Cashier
