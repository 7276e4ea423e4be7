/*
 * Builds the data part of BSI requests and reads the data part of answers. The request builders
 * pair a type and sub-type with fixed-width fields laid end to end, whereas an answer is a
 * two-character code followed by '|'-separated text. parse() takes off the code, splits the rest
 * and lets the type choose between readQris() and readCard(), which fill the fields by position.
 */
#include "ecrlib/bsi/bsimessage.h"

namespace EcrLib::Bsi {

using FrameFields::at;

BsiRequest BsiRequest::sale(qint64 amount, qint64 secondAmount)
{
    // Both amounts are 8 digits with nothing between them: 1500 and 0 give "0000150000000000". The
    // widths alone tell where the second one starts.
    return {'1', '0', formatAmount(amount, CardAmountWidth) + formatAmount(secondAmount, CardAmountWidth)};
}

BsiRequest BsiRequest::voidTransaction(const QString &trace)
{
    return {'2', '0', FrameFields::padded(trace, 6)};
}

BsiRequest BsiRequest::settlement()
{
    return {'3', '0', QByteArray()};
}

BsiRequest BsiRequest::echoTest()
{
    return {';', '0', QByteArray()};
}

BsiRequest BsiRequest::qrisPayment(qint64 amount, qint64 secondAmount)
{
    return {'<', '0', formatAmount(amount, QrisAmountWidth) + formatAmount(secondAmount, QrisAmountWidth)};
}

BsiRequest BsiRequest::qrisRefund(const QString &reference)
{
    return {'<', '1', FrameFields::padded(reference, 12)};
}

BsiRequest BsiRequest::qrisLastTransaction()
{
    return {'<', '2', QByteArray()};
}

BsiRequest BsiRequest::qrisAnyTransaction(const QString &reference)
{
    return {'<', '3', FrameFields::padded(reference, 12)};
}

QByteArray BsiRequest::formatAmount(qint64 amount, int width)
{
    return FrameFields::digits(amount, width);
}

bool BsiResponse::parse(const QByteArray &data, char type, char subType)
{
    Q_UNUSED(subType)
    if (data.isEmpty())
        return false;
    QByteArray text;
    // A single byte is too short for a code: responseCode keeps the value it had and the text
    // stays empty.
    if (data.size() >= 2) {
        responseCode = QString::fromLatin1(data.left(2));
        text = data.mid(2);
    }
    // No bar separates the code from field 0, so "00SUKSES" has "SUKSES" as its field 0.
    const QStringList fields = FrameFields::split(text);
    switch (type) {
    // The echo text outranks the code just read: "SUKSES" sets "00" whatever the first two bytes
    // were, and other text leaves that code in place.
    case ';':
        // Only a plain "SUKSES" approves: "TIDAK SUKSES" ("not successful")
        // contains the word too and must stay a failure.
        if (at(fields, 0) == QLatin1String("SUKSES"))
            responseCode = QStringLiteral("00");
        break;
    case '3':
        break;
    case '<':
        if (fields.size() >= QrisMinimumFields)
            readQris(fields);
        break;
    default:
        if (fields.size() >= CardMinimumFields)
            readCard(fields);
        break;
    }
    return true;
}

void BsiResponse::readQris(const QStringList &fields)
{
    readQrisPositions(fields);
    field4 = at(fields, 4);
    field5 = at(fields, 5);
    qrisField6 = at(fields, 6);
    qrisField11 = at(fields, 11);
    // Eight fields are enough to get here, so each amount needs its own size check before at() on
    // the list. A missing amount keeps its earlier value.
    if (fields.size() > 13) {
        amount = parseAmount(fields.at(13));
        // The number alone cannot tell a real 0 from text such as "1.500.000", which also parses
        // to 0, so the raw field and its isPlainAmount() result are handed on as well.
        checkAmountField(fields.at(13), FrameFields::isPlainAmount(fields.at(13)));
    }
    if (fields.size() > 14)
        secondAmount = parseAmount(fields.at(14));
    if (fields.size() > 15)
        otherAmount = parseAmount(fields.at(15));
}

void BsiResponse::readCard(const QStringList &fields)
{
    readCardPositions(fields);
    field4 = at(fields, 4);
    field5 = at(fields, 5);
    // Card amounts sit one position earlier than in a QRIS answer. The minimum of 12 fields ends
    // at index 11, so even the first amount may be absent.
    if (fields.size() > 12) {
        amount = parseAmount(fields.at(12));
        checkAmountField(fields.at(12), FrameFields::isPlainAmount(fields.at(12)));
    }
    if (fields.size() > 13)
        secondAmount = parseAmount(fields.at(13));
    if (fields.size() > 14)
        otherAmount = parseAmount(fields.at(14));
}

QString transactionTypeName(char type, char subType)
{
    static const FrameFields::TypeName names[] = {
        {'1', '0', "Sale"},
        {'1', '4', "Manual Sale"},
        {'2', '0', "Void"},
        {'3', '0', "Settlement"},
        {'4', '0', "Card Info"},
        {';', '0', "Echo Test"},
        {';', '2', "Check Paper"},
        {'<', '0', "QRIS Payment"},
        {'<', '1', "QRIS Refund"},
        {'<', '2', "QRIS Last Transaction"},
        {'<', '3', "QRIS Any Transaction"},
    };
    return FrameFields::typeName(names, type, subType);
}

} // namespace EcrLib::Bsi
