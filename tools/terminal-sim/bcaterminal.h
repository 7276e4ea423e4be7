#pragma once

#include "terminal-sim/engine.h"
#include "terminal-sim/script.h"

namespace TerminalSim {

// Fields of a simulated BCA answer.
struct BcaAnswer
{
    QString transType = QStringLiteral("01");
    qint64 amount = 0;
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
class BcaTerminal final : public ProtocolModule
{
public:
    explicit BcaTerminal(Engine *engine) : ProtocolModule(engine) {}
    void bytesReceived(const QByteArray &bytes) override;

private:
    void onFrame(const QByteArray &frame);
    void onHandshake(char byte);
    void accept(const QByteArray &message);
    void transmitNext();
    void transmit(const QByteArray &frame, bool withFaults);

    QByteArray m_rx;
    // The request in progress.
    bool m_active = false;
    bool m_accepted = false;
    int m_framesSeen = 0;
    RequestScript m_script;
    int m_generation = 0; // bumped per request: cancels what the last one scheduled
    int m_invoice = 0;
    // The answer on its way.
    QList<QByteArray> m_toSend; // frames still to transmit after the current one
    QByteArray m_sentFrame; // correct bytes of the frame last transmitted
    bool m_awaitingHandshake = false;
    int m_repeats = 0;
};

} // namespace TerminalSim
