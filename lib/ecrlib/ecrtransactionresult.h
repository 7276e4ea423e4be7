#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace EcrLib {

// Outcome of one terminal exchange, whatever the bank. The bank response
// converts its answer into it, the worker thread adds the raw and wire bytes
// and the handshake bytes, and it crosses to the GUI thread by value in
// queued signals. Money is whole Rupiah.
//
// `success` is true exactly when the response code is "00": a terminal
// decline is a completed result with success false, not a failure.
struct EcrTransactionResult
{
    bool success = false;
    QString responseCode;
    QString responseDescription; // on a library-side failure: the failure text
    QString approvalCode;
    QString rrn;
    QString cardNumber; // as the terminal returned it; mask before logging
    QString cardholderName;
    QString merchantId;
    QString terminalId;
    QString invoiceNumber;
    QString batchNumber;
    QString issuerId;
    QString issuerDescription;
    qint64 amount = 0;
    qint64 otherAmount = 0;
    QString date;
    QString time;
    bool isOffline = false;
    QString panCashierCard;
    QString transactionId;
    QByteArray rawRequest; // message as built, before framing
    QByteArray rawResponse; // answer message after unframing
    QByteArray wireRequest; // last frame exactly as written
    QByteArray wireResponse; // every byte gathered for the answer frame
    quint8 ackFromEdc = 0; // terminal's handshake byte to our last frame; 0 when none
    quint8 ackFromEcr = 0; // our handshake byte after the answer; 0 when none
    QString edcProfileId;

    // One entry per field under its snake_case key ("response_code", ...):
    // byte arrays as lower-case hex, handshake bytes as two hex digits or "".
    QVariantMap toVariantMap() const;

    // Registers the type for queued signals under "EcrLib::EcrTransactionResult".
    // Safe to call any number of times from any thread.
    static void registerMetaType();
};

} // namespace EcrLib

Q_DECLARE_METATYPE(EcrLib::EcrTransactionResult)
