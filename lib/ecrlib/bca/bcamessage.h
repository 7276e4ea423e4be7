#pragma once

#include "ecrlib/ecrtransactionresult.h"

#include <QByteArray>
#include <QString>

namespace EcrLib::Bca {

// The fixed 150-byte BCA request. Text fields are padded right with spaces,
// numbers left with '0'; a value longer than its field keeps its first
// characters. Amounts are whole Rupiah, sent in cents.
class BcaRequest
{
public:
    static constexpr int MessageSize = 150;
    // Card-number field of a request.
    static constexpr int PanOffset = 27;
    static constexpr int PanWidth = 19;

    QByteArray serialize() const;

    static BcaRequest saleDebitCredit(qint64 amount);
    static BcaRequest saleContactless(qint64 amount);
    static BcaRequest paymentQris(qint64 amount);
    static BcaRequest inquiryQris(const QString &reference);
    static BcaRequest voidTransaction(const QString &invoiceNumber);
    static BcaRequest settlement();
    static BcaRequest echoTest();

    static QByteArray formatAmount(qint64 amount);
    static QByteArray padLeft(const QByteArray &bytes, int width, char fill);
    static QByteArray padRight(const QByteArray &bytes, int width, char fill);

    void setTransType(const QString &v) { m_transType = v; }
    void setAmount(qint64 v) { m_amount = v; }
    void setOtherAmount(qint64 v) { m_otherAmount = v; }
    void setPan(const QString &v) { m_pan = v; }
    void setExpiryDate(const QString &v) { m_expiryDate = v; }
    void setCancelReason(const QString &v) { m_cancelReason = v; }
    void setInvoiceNumber(const QString &v) { m_invoiceNumber = v; }
    void setAuthCode(const QString &v) { m_authCode = v; }
    void setInstallmentFlag(char v) { m_installmentFlag = v; }
    void setRedeemFlag(char v) { m_redeemFlag = v; }
    void setDccFlag(char v) { m_dccFlag = v; }
    void setReffNumber(const QString &v) { m_reffNumber = v; }
    void setOriginalDate(const QString &v)
    {
        m_originalDate = v;
        m_fullOriginalDate = v.size() == 8;
    }

    QString transType() const { return m_transType; }
    qint64 amount() const { return m_amount; }
    qint64 otherAmount() const { return m_otherAmount; }
    QString reffNumber() const { return m_reffNumber; }
    QString invoiceNumber() const { return m_invoiceNumber; }

private:
    QString m_transType = QStringLiteral("01");
    qint64 m_amount = 0;
    qint64 m_otherAmount = 0;
    QString m_pan;
    QString m_expiryDate;
    QString m_cancelReason = QStringLiteral("00");
    QString m_invoiceNumber = QStringLiteral("000000");
    QString m_authCode;
    char m_installmentFlag = ' ';
    char m_redeemFlag = ' ';
    char m_dccFlag = 'N';
    QString m_reffNumber;
    QString m_originalDate;
    bool m_fullOriginalDate = false;
};

// The terminal's answer (at least 200 bytes), read at fixed offsets. The
// approval code is 9 characters for the QRIS types "31", "32" and "35" (and
// every later field moves 3 on), else 6.
class BcaResponse
{
public:
    static constexpr int MinimumSize = 200;
    static constexpr int PanOffset = 27;
    static constexpr int PanWidth = 19;
    static constexpr int CashierCardWidth = 16;

    // False, leaving the defaults, for fewer than 200 bytes.
    bool parse(const QByteArray &message);
    EcrTransactionResult toResult() const;
    QVariantMap toVariantMap() const { return toResult().toVariantMap(); }

    // Whole Rupiah from a cents field; 0 when it is not a number.
    static qint64 parseAmount(const QByteArray &bytes);
    // True for a field of digits, blanks around them allowed (an all-blank
    // field carries no amount).
    static bool isReadableAmount(const QByteArray &bytes);
    static QString trimField(const QByteArray &bytes);
    // Offset of the date field (the "i" the later fields count from).
    static int dateOffset(const QString &transType);
    static int dateOffset(const QByteArray &message);
    // Offset of the cashier-card (or QR reference) number.
    static int cashierCardOffset(const QByteArray &message) { return dateOffset(message) + 64; }

    QString transType;
    qint64 amount = 0;
    // The amount field as received when it held anything but digits (then
    // `amount` is 0 and says nothing); empty otherwise.
    QString unreadableAmount;
    qint64 otherAmount = 0;
    QString pan;
    QString expiryDate;
    QString responseCode;
    QString rrn;
    QString approvalCode;
    QString date;
    QString time;
    QString merchantId;
    QString terminalId;
    bool offline = false;
    QString cardholderName;
    QString panCashierCard;
    QString invoiceNumber;
    QString batchNumber;
    QString issuerId;
    char flag1 = 'N';
    char flag2 = 'N';
    char flag3 = 'N';
    qint64 extraAmount = 0;
    char lastFlag = 'N';
};

// Readable texts: the BCA code table, then the shared ISO table, then
// "Declined (<code>)".
QString responseCodeDescription(const QString &code);
// "Unknown (<id>)" for an id outside the table.
QString issuerIdDescription(const QString &id);
// "Unknown (<code>)" for a type outside the table.
QString transactionTypeName(const QString &code);

// The message with its card-number fields masked (request: offset 27; answer:
// offset 27 and the cashier-card number).
QByteArray maskCardFields(const QByteArray &message);
// Wire bytes with the card fields of every frame in them masked.
QByteArray maskWireCardFields(const QByteArray &bytes);

} // namespace EcrLib::Bca
