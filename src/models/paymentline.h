#pragma once

#include <QString>
#include <QVariantMap>

namespace Tillora::Models {

// One tender of a sale: cash, a card or QRIS payment on a bank terminal, or a
// voucher. Lines are told apart within a list by their uuid, which a copy keeps.
struct PaymentLine
{
    int paymentMethodId = 0;
    QString paymentMethodName;
    QString paymentType = QStringLiteral("bank"); // "cash", "bank" or "voucher", compared exactly
    double amount = 0.0;
    QString cardNumber;
    QString responseCode;
    bool isCashCount = false;
    QString uuid = newUuid();
    QString voucherCode;
    int voucherId = 0;
    double serviceFee = 0.0;
    // Card-terminal result of the payment.
    QString approvalCode;
    QString rrn;
    QString cardholderName;
    QString issuerId;
    QString terminalId;
    QString merchantId;
    QString batchNumber;
    QString traceNumber;
    QString edcRawRequest;
    QString edcRawResponse;
    QString edcWireRequest;
    QString edcWireResponse;
    QString edcAckFromEdc;
    QString edcAckFromEcr;

    PaymentLine() = default;
    PaymentLine(int methodId, const QString &methodName, const QString &type, double lineAmount,
                bool cashCount);

    bool isCash() const;
    bool isBank() const;
    bool isVoucher() const;

    QVariantMap toVariantMap() const;
    static PaymentLine fromVariantMap(const QVariantMap &map);

    // A fresh random UUID: 36 lower-case characters, no braces.
    static QString newUuid();
};

} // namespace Tillora::Models
