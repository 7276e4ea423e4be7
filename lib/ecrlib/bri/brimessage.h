#pragma once

#include "ecrlib/framefields.h"

#include <QByteArray>
#include <QString>

namespace EcrLib::Bri {

// One BRI serial request: type, sub-type and the data the frame carries.
// Amounts are 12 digits and always come in pairs (the second as zeros when
// 0); an instalment adds the plan (4 characters) and the tenor (2 digits).
class BriRequest : public FrameRequest
{
public:
    static constexpr int AmountWidth = 12;
    static constexpr char QrisType = 0x22; // the double-quote character

    using FrameRequest::FrameRequest;

    static BriRequest sale(qint64 amount, qint64 secondAmount);
    static BriRequest saleInstallment(qint64 amount, const QString &plan, int tenor, qint64 secondAmount);
    static BriRequest voidTransaction(const QString &trace);
    static BriRequest settlement();
    static BriRequest qrisPayment(qint64 amount, qint64 secondAmount);
    static BriRequest qrisCheckStatus(const QString &reference);
    static BriRequest echoTest();
    static BriRequest checkConnection();
    static BriRequest getLastTransaction();
    static BriRequest getAnyTransaction(const QString &reference);

    static QByteArray formatAmount(qint64 amount, int width);
    static QByteArray formatAmount(qint64 amount) { return formatAmount(amount, AmountWidth); }
};

// A BRI serial answer: a two-character code for every type, then
// '|'-separated fields. Settlement, echo and check-connection answers carry
// only the code (an answer beginning "SUKSES" has the code "SU"); QRIS
// answers (type 0x22) take the QRIS positions from 8 fields on, every other
// type the card positions from 12 fields on.
class BriResponse : public FrameAnswer
{
public:
    static constexpr int QrisMinimumFields = 8;
    static constexpr int CardMinimumFields = 12;

    // False for empty data only.
    bool parse(const QByteArray &data, char type, char subType);
    QVariantMap toVariantMap() const { return toResult().toVariantMap(); }

    // Commas and blanks removed, then a whole number; "1.500.000" is 0.
    static qint64 parseAmount(const QString &text) { return FrameFields::parsePlainAmount(text); }

private:
    void readQris(const QStringList &fields);
    void readCard(const QStringList &fields);
};

// "Sale", "QRIS Check Status", ...; "UNKNOWN (0X32 0X31)" for the rest.
QString transactionTypeName(char type, char subType);

} // namespace EcrLib::Bri
