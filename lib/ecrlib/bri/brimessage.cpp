/*
 * Builds the data part of each BRI request and reads the bytes of an answer back into named
 * fields. The builders join fixed-width pieces in wire order, so a sale of 5000 becomes
 * "000000005000" followed by twelve zeros. Parsing takes the two-character code first, then picks
 * the field layout from the type and sub-type the caller passes in, not from the answer itself.
 */
#include "ecrlib/bri/brimessage.h"

namespace EcrLib::Bri {

using FrameFields::at;

BriRequest BriRequest::sale(qint64 amount, qint64 secondAmount)
{
    return {'1', '0', formatAmount(amount) + formatAmount(secondAmount)};
}

BriRequest BriRequest::saleInstallment(qint64 amount, const QString &plan, int tenor, qint64 secondAmount)
{
    return {'1', '1',
            formatAmount(amount) + formatAmount(secondAmount) + FrameFields::padded(plan, 4)
                + FrameFields::digits(tenor, 2)};
}

BriRequest BriRequest::voidTransaction(const QString &trace)
{
    return {'2', '0', FrameFields::padded(trace, 6)};
}

BriRequest BriRequest::settlement()
{
    return {'3', '0', QByteArray()};
}

BriRequest BriRequest::qrisPayment(qint64 amount, qint64 secondAmount)
{
    return {QrisType, '8', formatAmount(amount) + formatAmount(secondAmount)};
}

BriRequest BriRequest::qrisCheckStatus(const QString &reference)
{
    return {QrisType, '9', FrameFields::padded(reference, 12)};
}

BriRequest BriRequest::echoTest()
{
    return {';', '0', QByteArray()};
}

BriRequest BriRequest::checkConnection()
{
    return {';', '3', QByteArray()};
}

BriRequest BriRequest::getLastTransaction()
{
    return {';', '5', QByteArray()};
}

BriRequest BriRequest::getAnyTransaction(const QString &reference)
{
    return {';', '6', FrameFields::padded(reference, 12)};
}

QByteArray BriRequest::formatAmount(qint64 amount, int width)
{
    return FrameFields::digits(amount, width);
}

// True means only that there was data. A one-byte answer leaves responseCode as it was, and a text
// with too few fields leaves the amounts as they were.
bool BriResponse::parse(const QByteArray &data, char type, char subType)
{
    if (data.isEmpty())
        return false;
    QByteArray text;
    if (data.size() >= 2) {
        responseCode = QString::fromLatin1(data.left(2));
        text = data.mid(2);
    }
    if (type == '3' || (type == ';' && (subType == '0' || subType == '3')))
        return true;
    const QStringList fields = FrameFields::split(text);
    // QRIS answers are read from 8 fields on although their amounts sit at positions 13 and 15, so
    // readQris fetches them through at() instead of indexing the list.
    if (type == BriRequest::QrisType) {
        if (fields.size() >= QrisMinimumFields)
            readQris(fields);
    } else if (fields.size() >= CardMinimumFields) {
        readCard(fields);
    }
    return true;
}

void BriResponse::readQris(const QStringList &fields)
{
    readQrisPositions(fields);
    amount = parseAmount(at(fields, 13));
    // The raw text is checked as well because parseAmount gives 0 for "1.500.000", which the
    // number alone cannot tell from a real zero.
    checkAmountField(at(fields, 13), FrameFields::isPlainAmount(at(fields, 13)));
    otherAmount = parseAmount(at(fields, 15));
}

void BriResponse::readCard(const QStringList &fields)
{
    readCardPositions(fields);
    // Twelve fields end at index 11, so the shortest card answer has no amount: index 12 needs 13
    // fields and index 14 needs 15.
    if (fields.size() > 12) {
        amount = parseAmount(fields.at(12));
        checkAmountField(fields.at(12), FrameFields::isPlainAmount(fields.at(12)));
    }
    if (fields.size() > 14)
        otherAmount = parseAmount(fields.at(14));
}

// A request type without a row here gets the UNKNOWN form of the name.
QString transactionTypeName(char type, char subType)
{
    static const FrameFields::TypeName names[] = {
        {'1', '0', "Sale"},
        {'1', '1', "Sale Installment"},
        {'2', '0', "Void"},
        {'3', '0', "Settlement"},
        {BriRequest::QrisType, '8', "QRIS Payment"},
        {BriRequest::QrisType, '9', "QRIS Check Status"},
        {';', '0', "Echo Test"},
        {';', '3', "Check Connection"},
        {';', '5', "Get Last Transaction"},
        {';', '6', "Get Any Transaction"},
    };
    return FrameFields::typeName(names, type, subType);
}

} // namespace EcrLib::Bri
