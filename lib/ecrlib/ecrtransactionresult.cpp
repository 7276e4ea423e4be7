/*
 * Flattens a finished exchange into a string-keyed map and registers the result type with Qt's
 * meta-object system. The map is a detached copy: bytes become Latin-1 hex text, and amounts stay
 * 64-bit integers. Registration must come before the first queued signal that carries the type by
 * name.
 */
#include "ecrlib/ecrtransactionresult.h"

namespace EcrLib {

namespace {

// Zero stands for no handshake byte and gives empty text, so a real 0x00 could not be told apart.
// Going through a one-byte array keeps the leading zero: 0x06 gives "06", not "6".
QString hexByte(quint8 byte)
{
    return byte == 0 ? QString() : QString::fromLatin1(QByteArray(1, char(byte)).toHex());
}

} // namespace

QVariantMap EcrTransactionResult::toVariantMap() const
{
    QVariantMap map;
    map.insert(QStringLiteral("success"), success);
    map.insert(QStringLiteral("response_code"), responseCode);
    map.insert(QStringLiteral("response_description"), responseDescription);
    map.insert(QStringLiteral("approval_code"), approvalCode);
    map.insert(QStringLiteral("rrn"), rrn);
    map.insert(QStringLiteral("card_number"), cardNumber);
    map.insert(QStringLiteral("cardholder_name"), cardholderName);
    map.insert(QStringLiteral("merchant_id"), merchantId);
    map.insert(QStringLiteral("terminal_id"), terminalId);
    map.insert(QStringLiteral("invoice_number"), invoiceNumber);
    map.insert(QStringLiteral("batch_number"), batchNumber);
    map.insert(QStringLiteral("issuer_id"), issuerId);
    map.insert(QStringLiteral("issuer_description"), issuerDescription);
    // The explicit qint64 fixes the stored type, so readers of the map get a 64-bit integer on
    // every platform.
    map.insert(QStringLiteral("amount"), QVariant::fromValue<qint64>(amount));
    map.insert(QStringLiteral("other_amount"), QVariant::fromValue<qint64>(otherAmount));
    map.insert(QStringLiteral("date"), date);
    map.insert(QStringLiteral("time"), time);
    map.insert(QStringLiteral("is_offline"), isOffline);
    map.insert(QStringLiteral("pan_cashier_card"), panCashierCard);
    map.insert(QStringLiteral("transaction_id"), transactionId);
    // An empty array gives empty text, so the key is present even when nothing was exchanged.
    map.insert(QStringLiteral("raw_request"), QString::fromLatin1(rawRequest.toHex()));
    map.insert(QStringLiteral("raw_response"), QString::fromLatin1(rawResponse.toHex()));
    map.insert(QStringLiteral("wire_request"), QString::fromLatin1(wireRequest.toHex()));
    map.insert(QStringLiteral("wire_response"), QString::fromLatin1(wireResponse.toHex()));
    map.insert(QStringLiteral("ack_from_edc"), hexByte(ackFromEdc));
    map.insert(QStringLiteral("ack_from_ecr"), hexByte(ackFromEcr));
    map.insert(QStringLiteral("edc_profile_id"), edcProfileId);
    return map;
}

void EcrTransactionResult::registerMetaType()
{
    qRegisterMetaType<EcrTransactionResult>("EcrLib::EcrTransactionResult");
}

} // namespace EcrLib
