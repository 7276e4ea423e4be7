#pragma once

#include "ecrlib/ecrtransactionresult.h"
#include "models/paymentline.h"

#include <QString>

namespace Tillora::Services::Cashier {

// The fourteen texts a sale keeps of an approved terminal result: byte
// arrays as lower-case hex, handshake bytes as two hex digits ("" for none),
// the trace number from the result's invoice number.
struct TerminalResultTexts
{
    QString approvalCode;
    QString rrn;
    QString cardholderName;
    QString issuerId;
    QString terminalId;
    QString merchantId;
    QString batchNumber;
    QString traceNumber;
    QString rawRequest;
    QString rawResponse;
    QString wireRequest;
    QString wireResponse;
    QString ackFromEdc;
    QString ackFromEcr;

    static TerminalResultTexts fromResult(const EcrLib::EcrTransactionResult &result);
    // The texts a payment line carries, and back: a kept line is shown as it was approved.
    static TerminalResultTexts fromLine(const Models::PaymentLine &line);
    void writeTo(Models::PaymentLine &line) const;
    void clear() { *this = TerminalResultTexts(); }
};

// Terminal replies are broadcast to every payment screen. A screen takes one
// only while its own request is in flight and only when the reply names the
// profile it asked; a failure emitted inside its own request call (before the
// call returned) is its own whatever profile it names.
bool isOwnTerminalReply(bool inFlight, bool insideOwnCall, const QString &pendingProfileId,
                        const QString &replyProfileId, bool isFailure);

// An approval for an amount other than the one asked is not the sale's
// payment; an approval that names no amount (0) is taken as asked.
inline bool approvedAmountDiffers(const EcrLib::EcrTransactionResult &result, qint64 requested)
{
    return result.amount > 0 && result.amount != requested;
}

} // namespace Tillora::Services::Cashier
