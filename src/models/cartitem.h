#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace Tillora::Models {

// One cart line as a typed record. The cart keeps its lines as maps; this is
// the form handed out when a caller wants a single line. The record keeps
// total and finalAmount at max(0, price x qty - totalDiscount()); whoever
// writes price, qty, discount or appliedPromotions directly calls
// calculateTotal() afterwards.
struct CartItem
{
    int id = 0;
    QString barcode;
    QString name;
    double price = 0.0;
    double qty = 0.0;
    int unitId = 0;
    QString unit;
    double discount = 0.0; // counts only while no promotion is applied
    double total = 0.0;
    double finalAmount = 0.0; // same as total, travels as "final"
    int taxId = 0;
    QVariantMap promotionApplied;
    QVariantList appliedPromotions;
    QString note;

    CartItem() = default;
    CartItem(const QString &barcode, const QString &name, double price, double qty, int unitId,
             const QString &unit);

    // Sum of the applied promotions' "amount" when any is applied, else discount.
    double totalDiscount() const;
    void calculateTotal();
    void appendAppliedPromotion(int programId, const QString &name, const QString &mode, double value,
                                double amount, int sequence);

    QVariantMap toVariantMap() const;
    static CartItem fromVariantMap(const QVariantMap &map);
};

} // namespace Tillora::Models
