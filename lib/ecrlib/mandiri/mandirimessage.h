#pragma once

#include "ecrlib/framefields.h"

#include <QByteArray>
#include <QString>

namespace EcrLib::Mandiri {

// One Mandiri request: type, sub-type and the data the frame carries.
// Amounts are 12 digits; a sale sends its second amount only when above 0.
// Traces and references are left-padded with '0' and cut to their width.
class MandiriRequest : public FrameRequest
{
public:
    static constexpr int AmountWidth = 12;

    using FrameRequest::FrameRequest;

    static MandiriRequest sale(qint64 amount, qint64 secondAmount);
    static MandiriRequest offlineSale(qint64 amount, qint64 secondAmount);
    static MandiriRequest refund(qint64 amount);
    static MandiriRequest manualSale(qint64 amount, qint64 secondAmount);
    static MandiriRequest tipAdjust(qint64 amount, qint64 secondAmount);
    static MandiriRequest cashAdvance(qint64 amount, qint64 secondAmount);
    static MandiriRequest voidTransaction(const QString &trace);
    static MandiriRequest settlement();
    static MandiriRequest cardInfo();
    static MandiriRequest echoTest();
    static MandiriRequest resendLast();
    static MandiriRequest checkPaper();
    static MandiriRequest qrisPayment(qint64 amount, qint64 secondAmount);
    static MandiriRequest qrisRefund(const QString &reference);
    static MandiriRequest qrisLastTransaction();
    static MandiriRequest qrisAnyTransaction(const QString &reference);
    static MandiriRequest linkAjaGenerate(qint64 amount);
    static MandiriRequest linkAjaLastTransaction();
    static MandiriRequest linkAjaAnyTransaction(const QString &reference);

    static QByteArray formatAmount(qint64 amount);
    static QByteArray formatTrace(const QString &text, int width) { return FrameFields::padded(text, width); }
    static QByteArray formatRef(const QString &text, int width) { return formatTrace(text, width); }
};

// A Mandiri answer. Echo-like answers (type ';') are all field text and set
// their own code; every other type begins with a two-character code. The
// fields ('|'-separated) are read by one of four readers chosen by the
// answer frame's type and sub-type: sale-like (13 fields or more), QRIS-like
// ('<', 14 or more), LinkAja-like ('<' '4' to '6', 12 or more) and echo-like.
// Settlement answers carry only the code.
class MandiriResponse : public FrameAnswer
{
public:
    static constexpr int SaleMinimumFields = 13;
    static constexpr int QrisMinimumFields = 14;
    static constexpr int LinkAjaMinimumFields = 12;

    // False, leaving the response as it was, for empty data only.
    bool parse(const QByteArray &data, char type, char subType);
    // The cardholder name falls back to the QRIS one, the cashier-card PAN to
    // its fallback field.
    EcrTransactionResult toResult() const;
    QVariantMap toVariantMap() const { return toResult().toVariantMap(); }

    // Only the digits count ("Rp 150.000" and "1.500.000" read as numbers);
    // 0 when none remain or the number does not fit.
    static qint64 parseAmount(const QString &text);
    // True for digits with dots, commas and blanks between them, after an
    // optional "Rp" (an empty field carries no amount).
    static bool isReadableAmount(const QString &text);

    void parseSaleLike(const QStringList &fields);
    void parseQrisLike(const QStringList &fields);
    void parseLinkAjaLike(const QStringList &fields);
    void parseEchoLike(const QStringList &fields);

    QString qrisCardholderName;
    QString panCashierCard;
    QString panCashierCardFallback;
};

// "Sale", "Powerbuy 6 Months", ...; "UNKNOWN (0X35 0X30)" for the rest.
QString transactionTypeName(char type, char subType);

} // namespace EcrLib::Mandiri
