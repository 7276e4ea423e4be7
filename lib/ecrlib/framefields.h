#pragma once

#include "ecrlib/ecrtransactionresult.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>

namespace EcrLib {

// One request of the command-frame terminals: type, sub-type and the data
// the frame carries (the protocol frames it). The bank request classes add
// their builders.
struct FrameRequest
{
    FrameRequest() = default;
    FrameRequest(char type, char subType, const QByteArray &data) : type(type), subType(subType), data(data) {}

    QByteArray serializeData() const { return data; }

    char type = '1';
    char subType = '0';
    QByteArray data;
};

// The fields every answer of the command-frame terminals (BSI, Mandiri, BRI)
// can carry, and their common conversion into a result. The bank responses
// add their own kept fields and reading rules on top.
struct FrameAnswer
{
    QString responseCode; // the first two bytes, untrimmed
    QString terminalId;
    QString merchantId;
    QString issuer; // goes to both issuer_id and issuer_description
    QString cardNumber; // as the terminal sent it; mask before logging
    QString batchNumber;
    QString invoiceNumber;
    QString date;
    QString time;
    QString rrn;
    QString approvalCode;
    qint64 amount = 0;
    qint64 otherAmount = 0;
    QString cardholderName;
    // The amount field as received when it held more than the bank's amount
    // form allows (then `amount` is 0 and says nothing); empty otherwise.
    QString unreadableAmount;

    // Keeps the field as unreadable when it is not `readable`.
    void checkAmountField(const QString &field, bool readable)
    {
        if (!readable && unreadableAmount.isEmpty())
            unreadableAmount = field;
    }

    // The positions the family's answers share. Card answers: terminal id,
    // merchant id, issuer, card number (0 to 3), batch, invoice, date, time,
    // RRN and approval code (6 to 11).
    void readCardPositions(const QStringList &fields);
    // QRIS answers: 0 to 3 as for cards, RRN, date, time and cardholder name
    // (7 to 10) and the approval code (12); a position beyond the last field
    // reads as empty text.
    void readQrisPositions(const QStringList &fields);

    // The shared ISO 8583 text of the code, else "Declined (<code>)", empty
    // for an empty code.
    QString responseDescription() const;
    // success exactly for "00"; every field above copied.
    EcrTransactionResult toResult() const;
};

// The failure of an answer whose amount field holds anything but digits and
// the protocol's own padding (every bank, not only this family): no approval
// of any amount can be read from it. Control characters are shown as '.'.
QString unreadableAmountText(const QString &field);

namespace FrameFields {

QString unknownTypeName(char type, char subType);

// Whole Rupiah as decimal digits, left-padded with '0' to the width. Never
// shortened: a value with more digits keeps them all (the facades refuse
// such amounts before anything is built).
QByteArray digits(qint64 value, int width);
// Latin-1 text left-padded with '0' to the width and cut to its first width
// characters (traces and references).
QByteArray padded(const QString &text, int width);
// Splits Latin-1 field text at '|', keeping empty fields.
QStringList split(const QByteArray &text);
// The trimmed field at the position, empty beyond the last one.
QString at(const QStringList &fields, int position);
// One row of a bank's transaction-kind names; AnySubType matches every
// sub-type. The first matching row in table order wins.
struct TypeName
{
    static constexpr char AnySubType = '\0';
    char type;
    char subType;
    const char *name;
};
// The name of the first matching row, else "UNKNOWN (0X35 0X30)" (type and
// sub-type as hex, upper-cased).
template <std::size_t N>
QString typeName(const TypeName (&table)[N], char type, char subType)
{
    for (const TypeName &row : table) {
        if (row.type == type && (row.subType == subType || row.subType == TypeName::AnySubType))
            return QString::fromLatin1(row.name);
    }
    return unknownTypeName(type, subType);
}
// Amount as BSI and BRI send it: commas and blanks removed, then a signed
// decimal number; 0 when the rest is no number ("1.500.000" reads 0).
qint64 parsePlainAmount(const QString &text);
// True for a field that holds digits, commas and blanks only (BSI, BRI) and
// whose number fits; a field of commas and blanks carries no amount.
bool isPlainAmount(const QString &text);

} // namespace FrameFields

} // namespace EcrLib
