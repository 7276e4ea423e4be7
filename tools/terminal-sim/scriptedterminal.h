#pragma once

#include "terminal-sim/engine.h"
#include "terminal-sim/script.h"

#include <QElapsedTimer>

namespace TerminalSim {

// What a bank module makes of one accepted request.
struct PlannedAnswer
{
    RequestRecord record; // `charged` is filled in from the script
    bool chargeable = false; // a sale or payment: charged when approved
    QByteArray frame; // this request's answer frame
    QByteArray earlierFrame; // sent first when the script asks for an earlier answer
};

// The terminal side every framed bank shares: frames in, the script's
// handshakes (ACK, NAK, silence, another byte, or the answer's STX in place
// of the ACK), the answer with its delivery faults, repeats after the
// program's NAK, and an earlier request's answer first. A bank module says
// where a frame ends, what is inside it and what to answer.
class ScriptedTerminal : public ProtocolModule
{
public:
    static constexpr char STX = 0x02;
    static constexpr char ACK = 0x06;
    static constexpr char NAK = 0x15;

    // An unfinished frame is dropped once the line was quiet this long.
    static constexpr int InterByteTimeoutMs = 500;

    using ProtocolModule::ProtocolModule;
    void bytesReceived(const QByteArray &bytes) override;

protected:
    // Length of the frame that starts at rx[0] (an STX), 0 while incomplete.
    virtual int frameLength(const QByteArray &rx) const = 0;
    // The message of a valid frame; ok false for a corrupt one.
    virtual QByteArray unframe(const QByteArray &frame, bool *ok) const = 0;
    virtual PlannedAnswer plan(const QByteArray &message, const RequestScript &script) = 0;

    int nextInvoice() { return ++m_invoice; }

private:
    void onFrame(const QByteArray &frame);
    void onHandshake(char byte);
    void accept(const QByteArray &message, bool stxForAck);
    void transmitNext();
    void transmit(const QByteArray &frame, bool withFaults);

    QByteArray m_rx;
    QElapsedTimer m_lastByte; // arrival of the last request byte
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
