#pragma once

#include "terminal-sim/scriptedterminal.h"

namespace TerminalSim {

// Fields of a simulated BCA answer.
struct BcaAnswer
{
    QString transType = QStringLiteral("01");
    qint64 amount = 0;
    QByteArray amountField; // sent in place of the amount when not empty
    QString responseCode = QStringLiteral("00");
    QString cardNumber;
    QString approvalCode;
    QString rrn = QStringLiteral("000012345678");
    QString date;
    QString time;
    QString merchantId = QStringLiteral("000885000123456");
    QString terminalId = QStringLiteral("BCA00001");
    QString cardholderName = QStringLiteral("TEST CARDHOLDER");
    QString cashierCardNumber;
    QString invoiceNumber = QStringLiteral("000001");
    QString batchNumber = QStringLiteral("000001");
    QString issuerId = QStringLiteral("01");

    // The 200-byte answer message (unframed).
    QByteArray message() const;
};

// The BCA terminal: takes framed requests, answers ACK/NAK and the answer
// frame as the current script says.
class BcaTerminal final : public ScriptedTerminal
{
public:
    using ScriptedTerminal::ScriptedTerminal;

protected:
    int frameLength(const QByteArray &rx) const override;
    QByteArray unframe(const QByteArray &frame, bool *ok) const override;
    PlannedAnswer plan(const QByteArray &message, const RequestScript &script) override;
};

} // namespace TerminalSim
