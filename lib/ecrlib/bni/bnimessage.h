#pragma once

#include "ecrlib/ecrtransactionresult.h"

#include <QByteArray>
#include <QString>

namespace EcrLib::Bni {

// The fixed 200-byte BNI request: the transaction type as a raw byte, the
// amount in hundredths (12 digits), invoice and reference numbers left-padded
// with '0', the flag '0', the channel byte and blanks. A value longer than its
// field keeps its first characters. Amounts are whole Rupiah.
class BniRequest
{
public:
    static constexpr int BlockSize = 200;
    // Largest amount that fits the 12 digits of hundredths.
    static constexpr qint64 MaxAmount = 9999999999LL;

    static constexpr quint8 ChannelNone = 0x00;
    static constexpr quint8 ChannelPrepaid = 0x04;
    static constexpr quint8 ChannelLinkAja = 0x05;
    static constexpr quint8 ChannelQris = 0x06;

    quint8 transactionType = 1;
    qint64 amount = 0;
    QString invoiceNumber;
    QString referenceNumber;
    char flag = '0';
    quint8 channel = ChannelNone;

    QByteArray serialize() const;

    static BniRequest sale(qint64 amount);
    static BniRequest voidTransaction(const QString &invoiceNumber);
    static BniRequest paymentTapCash(qint64 amount);
    static BniRequest debitTopUpPrepaid(qint64 amount);
    static BniRequest cashTopUpPrepaid(qint64 amount);
    static BniRequest balanceInquiryPrepaid();
    static BniRequest loyaltyEnquiry();
    static BniRequest loyaltyRedemption(qint64 amount);
    static BniRequest generateLinkAja(qint64 amount);
    static BniRequest checkLinkAja(const QString &reference);
    static BniRequest generateAndCheckLinkAja(qint64 amount);
    static BniRequest settlement();
    static BniRequest inquiryPoint();
    static BniRequest partialRedemption(qint64 amount);
    static BniRequest fullRedemption(qint64 amount);
    static BniRequest smartSpending(qint64 amount);
    static BniRequest echoTest();
    static BniRequest generateQris(qint64 amount);
    static BniRequest checkQris(const QString &reference);
    static BniRequest generateAndCheckQris(qint64 amount);

    static QByteArray padLeftNumeric(qint64 value, int width);
    static QByteArray padLeftStr(const QByteArray &bytes, int width, char fill);
    static QByteArray padRightStr(const QByteArray &bytes, int width, char fill);
};

// The terminal's answer block (300 bytes or more), read at fixed offsets.
// Texts are trimmed except the response code; amounts come in hundredths and
// are kept in whole Rupiah.
class BniResponse
{
public:
    static constexpr int MinimumSize = 300;
    static constexpr int CardOffset = 82;
    static constexpr int CardWidth = 19;

    // False, leaving the response unchanged, for fewer than 300 bytes.
    bool parse(const QByteArray &block);
    EcrTransactionResult toResult() const;
    QString responseDescription() const;
    QVariantMap toVariantMap() const { return toResult().toVariantMap(); }

    // Whole Rupiah from a hundredths field ('.' and ',' removed); 0 when not a number.
    static qint64 parseAmount(const QByteArray &bytes);
    // True for a field of digits with '.' and ',' between and blanks around
    // them (an all-blank field carries no amount).
    static bool isReadableAmount(const QByteArray &bytes);
    static QString trimField(const QByteArray &bytes);

    quint8 transactionType = 0;
    QString terminalId;
    QString merchantId;
    QString batchNumber;
    QString issuer;
    QString text45;
    QString invoiceNumber;
    QString text57;
    qint64 amount = 0;
    // The amount field (offset 58) as received when it held anything else
    // (then `amount` is 0 and says nothing); empty otherwise.
    QString unreadableAmount;
    qint64 otherAmount = 0;
    QString cardNumber;
    QString cardholderName;
    QString date;
    QString time;
    QString approvalCode;
    QString responseCode;
    QString rrn;
    QString text159;
    qint64 amount175 = 0;
    QString text187;
    QString text206;
    QString text212;
    qint64 amount222 = 0;
    qint64 amount234 = 0;
};

// The BNI code table, then the shared ISO table, then "Declined (<code>)".
QString responseCodeDescription(const QString &code);
// Names of types 1 to 20; any other "UNKNOWN (0X2A)".
QString transactionTypeName(quint8 type);

} // namespace EcrLib::Bni
