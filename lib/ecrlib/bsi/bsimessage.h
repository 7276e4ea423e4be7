#pragma once

#include "ecrlib/framefields.h"

#include <QByteArray>
#include <QString>

namespace EcrLib::Bsi {

// One BSI request: type, sub-type and the data the frame carries. Card
// amounts take 8 digits, QRIS amounts 12; traces and references are
// left-padded with '0' and cut to their width.
class BsiRequest : public FrameRequest
{
public:
    static constexpr int CardAmountWidth = 8;
    static constexpr int QrisAmountWidth = 12;

    using FrameRequest::FrameRequest;

    static BsiRequest sale(qint64 amount, qint64 secondAmount);
    static BsiRequest voidTransaction(const QString &trace);
    static BsiRequest settlement();
    static BsiRequest echoTest();
    static BsiRequest qrisPayment(qint64 amount, qint64 secondAmount);
    static BsiRequest qrisRefund(const QString &reference);
    static BsiRequest qrisLastTransaction();
    static BsiRequest qrisAnyTransaction(const QString &reference);

    static QByteArray formatAmount(qint64 amount, int width);
    static QByteArray formatAmount(qint64 amount) { return formatAmount(amount, CardAmountWidth); }
};

// A BSI answer: a two-character code, then '|'-separated fields read by the
// answer frame's type: ';' (echo) looks only at field 0, '3' (settlement)
// carries only the code, '<' takes the QRIS positions (8 fields or more),
// every other type the card positions (12 fields or more). Fewer fields keep
// only the code.
class BsiResponse : public FrameAnswer
{
public:
    static constexpr int QrisMinimumFields = 8;
    static constexpr int CardMinimumFields = 12;

    // False, leaving the response as it was, for empty data only.
    bool parse(const QByteArray &data, char type, char subType);
    QVariantMap toVariantMap() const { return toResult().toVariantMap(); }

    // Commas and blanks removed, then a whole number: "1,500,000" is 1500000,
    // "1.500.000" is 0.
    static qint64 parseAmount(const QString &text) { return FrameFields::parsePlainAmount(text); }

    // Read but not passed on.
    QString field4;
    QString field5;
    QString qrisField6;
    QString qrisField11;
    qint64 secondAmount = 0;

private:
    void readQris(const QStringList &fields);
    void readCard(const QStringList &fields);
};

// "Sale", "QRIS Payment", ...; "UNKNOWN (0X32 0X31)" for a pair without a name.
QString transactionTypeName(char type, char subType);

} // namespace EcrLib::Bsi
