#pragma once

#include "models/customer.h"
#include "models/paymentlines.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace Tillora::Services::Cashier {

class CartService;
struct SaleSubmission;

// How one sale is paid and what is kept of it once the middleware has
// recorded it: the payment figures the receipt and the change read, the
// totals the sale went out with, the excess of a negative total owed back
// to the customer, and the completion's state. Held by the Sale; the tab
// runs the dialogs and the boxes and hands the results in.
//
// Easy to get wrong: a single payment keeps the tax taken before its dialog,
// a split one the fresh tax; and a negative total is sent as 0 with the
// excess kept as change (saleChange), which the split and single rules add.
class SalePayment
{
public:
    // What the completion keeps as this tab's last sale (and Ctrl+P reprints).
    struct LastSale
    {
        QVariantMap sold;       // the middleware's sale map as it came
        QVariantMap payment;    // the payment figures, the totals and the cashier
        QVariantMap customer;   // empty without a member
        QVariantList bonusItems; // the cart's free products: "name", "qty", "price"
    };

    // The payment opens on the cart total: a negative one is owed back.
    void open(double cartTotal);
    // One payment from the single dialog (the line as it would be sent), with
    // the figures taken before the dialog.
    void paySingle(const Models::PaymentLine &line, double additionalCharge, double subtotal, double tax,
                   double total);
    // Payment lines from the split dialog and the change it worked out; the
    // additional charge is what the voucher lines carry as service fees.
    void paySplit(const Models::PaymentLines &lines, double splitChange);
    // A kept sale resent as it was kept (the cart's tax as it is now).
    void resend(const SaleSubmission &kept, double tax, double splitChange);
    // The cart counted again just before sending: the total sent (never
    // below 0); what a negative total leaves is owed back.
    double refreshTotals(double subtotal, double total);
    void setTax(double tax) { m_tax = tax; }
    // Nothing owed back any more (the vouchers went, or the sale is done).
    void clearSaleChange() { m_saleChange = 0.0; }

    int type() const { return m_type; } // 1 cash, 2 any other method
    int methodId() const { return m_methodId; }
    const QString &cardNumber() const { return m_cardNumber; }
    const QString &rrn() const { return m_rrn; }
    double amount() const { return m_amount; }
    double additionalCharge() const { return m_additionalCharge; }
    const QVariantList &lines() const { return m_lines; }
    double subtotal() const { return m_subtotal; }
    double tax() const { return m_tax; }
    double total() const { return m_total; }
    double saleChange() const { return m_saleChange; }
    double splitChange() const { return m_splitChange; }

    // Cash when any payment line counts as cash, else when the type says so.
    bool isCash() const;
    // The change told after the sale (SaleMoney::changeAfterSale).
    double changeAfterSale() const;

    // The payment map of an original receipt (the method name is the tab's).
    QVariantMap receiptPayment(bool taxIncluded, const QString &cashierName) const;
    // The recorded sale as it is kept for reprinting: the payment figures,
    // the member (with the points the middleware reported) and the cart's
    // free products.
    LastSale lastSale(const QVariantMap &sold, const CartService &cart, const Models::Customer &member,
                      bool taxIncluded, const QString &cashierName) const;

    // An abandon found the number used and resends the kept sale to see whose it is.
    bool isAbandoning() const { return m_abandoning; }
    void setAbandoning(bool abandoning) { m_abandoning = abandoning; }
    // A recorded sale is being completed: nothing of it is saved as pending any more.
    bool isCompleting() const { return m_completing; }
    void setCompleting(bool completing) { m_completing = completing; }

private:
    int m_type = 1;
    int m_methodId = 0;
    QString m_cardNumber;
    QString m_rrn;
    double m_amount = 0.0;
    double m_additionalCharge = 0.0;
    QVariantList m_lines;
    double m_subtotal = 0.0;
    double m_tax = 0.0;
    double m_total = 0.0;
    double m_saleChange = 0.0;
    double m_splitChange = 0.0;
    bool m_abandoning = false;
    bool m_completing = false;
};

} // namespace Tillora::Services::Cashier
