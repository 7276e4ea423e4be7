#pragma once

#include "terminal-sim/scriptedterminal.h"

namespace TerminalSim {

// Fields of a simulated BNI answer block.
struct BniAnswer
{
    quint8 transactionType = 1;
    qint64 amount = 0;
    QByteArray amountField; // sent in place of the amount when not empty
    QString responseCode = QStringLiteral("00");
    QString terminalId = QStringLiteral("BNI00001");
    QString merchantId = QStringLiteral("000100200300400");
    QString batchNumber = QStringLiteral("000001");
    QString issuer = QStringLiteral("VISA");
    QString invoiceNumber = QStringLiteral("000001");
    QString cardNumber;
    QString cardholderName = QStringLiteral("TEST CARDHOLDER");
    QString date;
    QString time;
    QString approvalCode;
    QString rrn = QStringLiteral("000012345678");

    // The answer block (300 bytes unless `size` says otherwise).
    QByteArray block(int size = 300) const;
};

// The BNI terminal: 206-byte request frames, ACK (or the answer's STX in
// place of it), the answer block in its frame; a script's blockSize gives
// a faulty short block.
class BniTerminal final : public ScriptedTerminal
{
public:
    using ScriptedTerminal::ScriptedTerminal;

protected:
    int frameLength(const QByteArray &rx) const override;
    QByteArray unframe(const QByteArray &frame, bool *ok) const override;
    PlannedAnswer plan(const QByteArray &message, const RequestScript &script) override;
};

} // namespace TerminalSim
