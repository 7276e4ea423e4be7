/*
 * Runs the terminal's side of a framed serial dialogue as a script dictates. Incoming bytes are
 * gathered into frames or taken as handshakes; a valid frame is refused, ignored or accepted by
 * the script, and an accepted one is planned by the bank's class, recorded and sent. An ACK
 * releases the next queued answer, and a NAK repeats the last one. Delayed work carries the
 * generation number of its request, so that a new request silently cancels what the old one still
 * had planned.
 */
#include "terminal-sim/scriptedterminal.h"

namespace TerminalSim {

void ScriptedTerminal::bytesReceived(const QByteArray &bytes)
{
    // A frame left unfinished for this long is dropped, as a terminal's
    // inter-character time-out does: what the program sends after a line
    // reset (another bank's probe, say) starts afresh.
    if (!m_rx.isEmpty() && m_lastByte.isValid() && m_lastByte.elapsed() > InterByteTimeoutMs)
        m_rx.clear();
    m_lastByte.start();
    for (const char b : bytes) {
        // Between frames, STX opens a new one and every other byte is a handshake. Inside a frame,
        // bytes equal to ACK or NAK are plain data.
        if (m_rx.isEmpty()) {
            if (b == STX) {
                m_rx += b;
            } else {
                m_engine->simulator()->recordHandshake(b);
                onHandshake(b);
            }
            continue;
        }
        m_rx += b;
        const int length = frameLength(m_rx);
        if (length > 0 && m_rx.size() >= length) {
            // The buffer is emptied before the frame is handled, so the next byte of the same
            // chunk starts afresh.
            const QByteArray frame = std::exchange(m_rx, QByteArray());
            m_engine->simulator()->recordFrame(frame);
            onFrame(frame);
        }
    }
}

void ScriptedTerminal::onFrame(const QByteArray &frame)
{
    bool ok = false;
    const QByteArray message = unframe(frame, &ok);
    // A damaged frame gets a NAK without using up a handshake entry or starting a request.
    if (!ok) {
        m_engine->write(QByteArray(1, NAK));
        return;
    }
    // Until a frame is accepted, further frames are re-sends under the same script; after that,
    // even an identical frame is a new request.
    if (!m_active || m_accepted) {
        // A new request: whatever the last one still had planned is dropped.
        ++m_generation;
        m_active = true;
        m_accepted = false;
        m_framesSeen = 0;
        m_awaitingHandshake = false;
        m_toSend.clear();
        m_script = m_engine->simulator()->takeScript();
    }
    // With nak(2), frames 0 and 1 get a NAK and frame 2 is accepted. With silent(4), frame 3 ends
    // the request, so a fifth frame takes a new script.
    const int index = m_framesSeen++;
    if (index < m_script.handshakes.size()) {
        const int reply = m_script.handshakes[index];
        if (reply != RequestScript::Silence)
            m_engine->write(QByteArray(1, char(reply)));
        if (index == m_script.handshakes.size() - 1 && !m_script.acceptAfter)
            m_active = false;
        return;
    }
    m_accepted = true;
    if (!m_script.stxForAck)
        m_engine->write(QByteArray(1, ACK));
    accept(message, m_script.stxForAck);
}

void ScriptedTerminal::accept(const QByteArray &message, bool stxForAck)
{
    const RequestScript &s = m_script;
    PlannedAnswer planned = plan(message, s);
    // ChargeAndLose still counts as charged: the sale went through and only its answer is lost.
    planned.record.charged =
        planned.chargeable && s.responseCode == QLatin1String("00") && s.answer != RequestScript::Answer::None;
    if (s.answer == RequestScript::Answer::None)
        planned.record.responseCode = QStringLiteral("(no answer)");
    m_engine->simulator()->recordRequest(planned.record);

    if (s.answer != RequestScript::Answer::Send) {
        // Firmware that answers with its STX in place of the ACK, then nothing.
        if (stxForAck)
            m_engine->write(QByteArray(1, STX));
        return;
    }
    m_toSend.clear();
    // The earlier sale's answer goes first; this request's own waits until that one is
    // acknowledged.
    if (!planned.earlierFrame.isEmpty())
        m_toSend << planned.earlierFrame;
    m_toSend << planned.frame;
    if (stxForAck) {
        // The answer itself is the acknowledgement: it goes out at once.
        transmitNext();
        return;
    }
    const int generation = m_generation;
    m_engine->after(s.answerDelayMs, [this, generation] {
        if (generation == m_generation && !m_toSend.isEmpty())
            transmitNext();
    });
}

void ScriptedTerminal::transmitNext()
{
    // Once the frame is taken out, an empty queue means it was the last, which is the request's
    // own answer.
    const QByteArray frame = m_toSend.takeFirst();
    // The faults belong to this request's own answer, not to an earlier one sent first.
    transmit(frame, m_toSend.isEmpty());
}

void ScriptedTerminal::transmit(const QByteArray &frame, bool withFaults)
{
    // Kept without faults, so a repeat after a NAK is correct.
    m_sentFrame = frame;
    m_repeats = 0;
    QByteArray bytes = frame;
    const RequestScript &s = m_script;
    if (withFaults) {
        // XOR with a value other than zero always changes the byte. This comes before the cut, so
        // a shortened frame may lose the changed byte; the garbage and trailing bytes are not
        // counted in truncateTo.
        if (s.corruptCheckByte)
            bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x5A);
        if (s.truncateTo >= 0)
            bytes.truncate(s.truncateTo);
        bytes = s.garbageBefore + bytes + s.bytesAfter;
    }
    QList<QPair<int, QByteArray>> pieces;
    if (s.chunkSize > 0) {
        // 20 bytes with chunkSize 8 and a gap of 50 go out as 8 at once, 8 after 50 ms and 4 after
        // another 50 ms.
        for (int i = 0; i < bytes.size(); i += s.chunkSize)
            pieces.append({i == 0 ? 0 : s.chunkGapMs, bytes.mid(i, s.chunkSize)});
    } else {
        pieces.append({0, bytes});
    }
    const int generation = m_generation;
    m_awaitingHandshake = true;
    m_engine->simulator()->recordAnswerSent();
    m_engine->sendPieces(pieces, [this, generation] { return generation == m_generation; });
}

void ScriptedTerminal::onHandshake(char byte)
{
    // Stray handshakes, such as a second ACK, must not release another answer.
    if (!m_awaitingHandshake)
        return;
    if (byte == ACK) {
        m_awaitingHandshake = false;
        if (!m_toSend.isEmpty()) {
            const int generation = m_generation;
            m_engine->after(m_script.answerDelayMs, [this, generation] {
                if (generation == m_generation && !m_toSend.isEmpty())
                    transmitNext();
            });
        }
        return;
    }
    if (byte == NAK) {
        // Allows five repeats of a frame; the sixth NAK ends the exchange, so a program that
        // always refuses cannot keep it going forever.
        if (!m_script.repeatAfterNak || ++m_repeats > 5) {
            m_awaitingHandshake = false;
            return;
        }
        // The repeat goes out whole and correct.
        const int generation = m_generation;
        m_engine->simulator()->recordAnswerSent();
        m_engine->sendPieces({{0, m_sentFrame}}, [this, generation] { return generation == m_generation; });
    }
}

} // namespace TerminalSim
