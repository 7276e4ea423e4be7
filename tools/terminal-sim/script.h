#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

namespace TerminalSim {

// How the simulated terminal treats one request of the program. A request
// starts with the first frame the terminal takes as new; re-sends of it
// count against the same script. Scripts are used in the order queued; when
// none is queued the simulator's default script serves.
struct RequestScript
{
    // Reply to the first frames of the request, one entry per frame received:
    // a byte to send (NAK 0x15, STX 0x02, ...) or Silence. After the list the
    // next frame is acknowledged and answered, unless acceptAfter is false:
    // then the request ends unanswered.
    static constexpr int Silence = -1;
    QList<int> handshakes;
    bool acceptAfter = true;
    // The accepted frame gets no ACK: the answer goes out at once, its STX
    // standing for the ACK (with Answer::None only that STX is sent). For the
    // firmware of the banks whose link takes that as an acknowledgement.
    bool stxForAck = false;

    // The answer: response code ("00" approves; "  " leaves it blank).
    QString responseCode = QStringLiteral("00");
    int answerDelayMs = 0; // after the ACK
    enum class Answer { Send, None, ChargeAndLose };
    Answer answer = Answer::Send;

    // Delivery faults of the first transmission of the answer.
    int chunkSize = 0; // 0: in one piece
    int chunkGapMs = 0;
    QByteArray garbageBefore;
    QByteArray bytesAfter;
    bool corruptCheckByte = false;
    int truncateTo = -1; // frame bytes sent; -1: all
    // After the program NAKs an answer, send it again (correct) or stay quiet.
    bool repeatAfterNak = true;
    // Before this request's answer, send the approved answer of an earlier
    // sale of this amount (when above 0), as a late terminal would.
    qint64 earlierAnswerAmount = 0;

    // Answer fields.
    QString cardNumber = QStringLiteral("4556737586899855");
    QString cashierCardNumber;
    // Size of a fixed-layout answer (BCA: 200, BNI: 300); shorter ones are faulty.
    int blockSize = -1; // -1: the bank's own size
    // Fields of a command-frame answer replacing the bank's own, code first
    // (joined with '|'); empty: the bank's own.
    QList<QByteArray> fields;
    // The answer's amount field exactly as sent (a fixed-layout answer pads
    // it right with blanks or cuts it to its width), as a broken terminal
    // would fill it; empty: the amount the request named.
    QByteArray amountField;

    static RequestScript approve(int delayMs = 0)
    {
        RequestScript s;
        s.answerDelayMs = delayMs;
        return s;
    }
    static RequestScript decline(const QString &code)
    {
        RequestScript s;
        s.responseCode = code;
        return s;
    }
    static RequestScript nak(int times)
    {
        RequestScript s;
        s.handshakes = QList<int>(times, 0x15);
        return s;
    }
    // Never acknowledges: `frames` frames are swallowed, then the request ends.
    static RequestScript silent(int frames = 4)
    {
        RequestScript s;
        s.handshakes = QList<int>(frames, Silence);
        s.acceptAfter = false;
        return s;
    }
    // Sends `byte` instead of ACK to `frames` frames, then the request ends.
    static RequestScript replaceAck(char byte, int frames = 4)
    {
        RequestScript s;
        s.handshakes = QList<int>(frames, int(quint8(byte)));
        s.acceptAfter = false;
        return s;
    }
};

} // namespace TerminalSim

Q_DECLARE_METATYPE(TerminalSim::RequestScript)
