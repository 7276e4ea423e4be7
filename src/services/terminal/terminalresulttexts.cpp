/*
 * Turns a terminal's result into plain texts, carries them to and from a payment line, and decides
 * whether a broadcast reply belongs to the waiting payment. fromResult fills the texts from a
 * result, with byte fields as hex. fromLine and writeTo walk the same kLineFields table, so both
 * directions cover the same fields.
 */
#include "services/terminal/terminalresulttexts.h"

#include <utility>

namespace Tillora::Services::Cashier {

namespace {

// Two lower-case digits per byte: 0x02 0x1F becomes "021f", and no bytes give an empty text.
QString hexText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// Zero stands for no byte and gives an empty text; 6 is padded to "06".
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
    // The trace text comes from the result's invoice number.
    texts.traceNumber = result.invoiceNumber;
    texts.rawRequest = hexText(result.rawRequest);
    texts.rawResponse = hexText(result.rawResponse);
    texts.wireRequest = hexText(result.wireRequest);
    texts.wireResponse = hexText(result.wireResponse);
    texts.ackFromEdc = ackText(result.ackFromEdc);
    texts.ackFromEcr = ackText(result.ackFromEcr);
    return texts;
}

namespace {

// Each text beside the payment-line field it travels in.
using Models::PaymentLine;
// A text without a row here is neither read back by fromLine nor stored by writeTo, and fromResult
// has to fill it separately.
const std::pair<QString TerminalResultTexts::*, QString PaymentLine::*> kLineFields[] = {
    {&TerminalResultTexts::approvalCode, &PaymentLine::approvalCode},
    {&TerminalResultTexts::rrn, &PaymentLine::rrn},
    {&TerminalResultTexts::cardholderName, &PaymentLine::cardholderName},
    {&TerminalResultTexts::issuerId, &PaymentLine::issuerId},
    {&TerminalResultTexts::terminalId, &PaymentLine::terminalId},
    {&TerminalResultTexts::merchantId, &PaymentLine::merchantId},
    {&TerminalResultTexts::batchNumber, &PaymentLine::batchNumber},
    {&TerminalResultTexts::traceNumber, &PaymentLine::traceNumber},
    {&TerminalResultTexts::rawRequest, &PaymentLine::edcRawRequest},
    {&TerminalResultTexts::rawResponse, &PaymentLine::edcRawResponse},
    {&TerminalResultTexts::wireRequest, &PaymentLine::edcWireRequest},
    {&TerminalResultTexts::wireResponse, &PaymentLine::edcWireResponse},
    {&TerminalResultTexts::ackFromEdc, &PaymentLine::edcAckFromEdc},
    {&TerminalResultTexts::ackFromEcr, &PaymentLine::edcAckFromEcr},
};

} // namespace

TerminalResultTexts TerminalResultTexts::fromLine(const Models::PaymentLine &line)
{
    TerminalResultTexts texts;
    for (const auto &[text, field] : kLineFields)
        texts.*text = line.*field;
    return texts;
}

void TerminalResultTexts::writeTo(Models::PaymentLine &line) const
{
    // Empty texts are written too, so they replace whatever the line held in these fields.
    for (const auto &[text, field] : kLineFields)
        line.*field = this->*text;
}

bool isOwnTerminalReply(bool inFlight, bool insideOwnCall, const QString &pendingProfileId,
                        const QString &replyProfileId, bool isFailure)
{
    if (!inFlight)
        return false;
    // A failure raised before the request call returns may carry an empty profile id, so inside
    // that call the id is not compared.
    if (isFailure && insideOwnCall)
        return true;
    // An empty id never matches, even when the pending one is empty as well. With "A" pending, a
    // reply from "B" is someone else's.
    return !replyProfileId.isEmpty() && replyProfileId == pendingProfileId;
}

} // namespace Tillora::Services::Cashier
