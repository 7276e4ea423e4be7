#pragma once

#include "models/paymentline.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QVariantList>

namespace Tillora::Models {

// The ordered tenders of one sale. Money checks that gate a submission
// compare whole Rupiah, never raw doubles.
class PaymentLines
{
    Q_DECLARE_TR_FUNCTIONS(Tillora::Models::PaymentLines)

public:
    PaymentLines() = default;

    void addPaymentLine(const PaymentLine &line);
    void clear();
    int count() const;
    // A default line (type "bank", fresh uuid) when the index is out of range.
    PaymentLine at(int index) const;
    // The caller passes an index inside 0..count()-1.
    PaymentLine &operator[](int index);
    void removePaymentLine(int index);
    void removePaymentLineByUuid(const QString &uuid);

    double totalAmount() const;
    double cashAmount() const;
    double bankAmount() const;
    int cashPaymentCount() const;
    bool hasCashPayment() const;
    double change(double orderTotal) const;
    bool isFullyPaid(double orderTotal) const; // in whole Rupiah
    int findByPaymentMethodId(int paymentMethodId) const;
    PaymentLine *findCashPayment();

    // Checks the lines against the order total, rule by rule; on the first
    // failure returns false and writes its text to *error (when not null).
    bool isValidForSubmit(double orderTotal, QString *error) const;

    QVariantList toVariantList() const;
    static PaymentLines fromVariantList(const QVariantList &list);

private:
    QList<PaymentLine> m_lines;
};

} // namespace Tillora::Models
