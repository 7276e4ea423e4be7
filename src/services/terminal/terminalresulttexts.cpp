#include "services/terminal/terminalresulttexts.h"

namespace Tillora::Services::Cashier {

namespace {

QString hexText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

QString ackText(quint8 byte)
{
    return byte == 0 ? QString() : QStringLiteral("%1").arg(uint(byte), 2, 16, QLatin1Char('0'));
}

} // namespace

TerminalResultTexts TerminalResultTexts::fromResult(const EcrLib::EcrTransactionResult &result)
{
    TerminalResultTexts texts;
    texts.approvalCode = result.approvalCode;
    texts.rrn = result.rrn;
    texts.cardholderName = result.cardholderName;
    texts.issuerId = result.issuerId;
    texts.terminalId = result.terminalId;
    texts.merchantId = result.merchantId;
    texts.batchNumber = result.batchNumber;
    texts.traceNumber = result.invoiceNumber;
    texts.rawRequest = hexText(result.rawRequest);
    texts.rawResponse = hexText(result.rawResponse);
    texts.wireRequest = hexText(result.wireRequest);
    texts.wireResponse = hexText(result.wireResponse);
    texts.ackFromEdc = ackText(result.ackFromEdc);
    texts.ackFromEcr = ackText(result.ackFromEcr);
    return texts;
}

bool isOwnTerminalReply(bool inFlight, bool insideOwnCall, const QString &pendingProfileId,
                        const QString &replyProfileId, bool isFailure)
{
    if (!inFlight)
        return false;
    if (isFailure && insideOwnCall)
        return true;
    return !replyProfileId.isEmpty() && replyProfileId == pendingProfileId;
}

} // namespace Tillora::Services::Cashier
