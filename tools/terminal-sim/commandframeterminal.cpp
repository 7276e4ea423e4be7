/*
 * Common part of terminals whose frames carry two command bytes and fields parted by '|'.
 * unframe() checks a request and keeps its command bytes in members, and plan() reads them from
 * there, so plan() must follow a successful unframe() of the same request. The reply fields come
 * from answer() unless the script lists its own.
 */
#include "terminal-sim/commandframeterminal.h"

#include "ecrlib/commandframeprotocol.h"

using EcrLib::CommandFrameProtocol;

namespace TerminalSim {

CommandFrameTerminal::CommandFrameTerminal(Engine *engine, const QString &bank)
    : ScriptedTerminal(engine), m_bank(bank)
{
}

QByteArray CommandFrameTerminal::frame(char type, char subType, const QByteArray &data)
{
    return CommandFrameProtocol(QString(), CommandFrameProtocol::StxAsAck::Refused).buildFrame(type, subType, data);
}

QByteArray CommandFrameTerminal::joinFields(const QList<QByteArray> &fields)
{
    QByteArray data;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        // Empty fields keep their separators: A, nothing and B become "A||B".
        if (i > 0)
            data += '|';
        data += fields[i];
    }
    return data;
}

int CommandFrameTerminal::frameLength(const QByteArray &rx) const
{
    // Requests carry digits and text: the first ETX from offset 4 ends the data.
    const int etx = int(rx.indexOf(CommandFrameProtocol::ETX, 4));
    // The two extra bytes are ETX and the checksum; ETX at index 10 means 12 bytes. 0 means no ETX
    // yet.
    return etx < 0 ? 0 : etx + 2;
}

QByteArray CommandFrameTerminal::unframe(const QByteArray &frame, bool *ok) const
{
    *ok = false;
    // Six bytes is a frame with no data: four in front, then ETX and the checksum.
    if (frame.size() < 6 || frame[1] != CommandFrameProtocol::SOH)
        return QByteArray();
    const int etx = int(frame.size()) - 2;
    // The checksum covers SOH up to and including ETX, not the first byte.
    if (frame[etx] != CommandFrameProtocol::ETX
        || CommandFrameProtocol::calculateCrc(frame.mid(1, etx)) != quint8(frame.back()))
        return QByteArray();
    // Set only after the checks, so a rejected frame leaves the previous command in place.
    m_lastType = frame[2];
    m_lastSubType = frame[3];
    *ok = true;
    return frame.mid(4, etx - 4);
}

PlannedAnswer CommandFrameTerminal::plan(const QByteArray &message, const RequestScript &script)
{
    CommandFrameRequest request;
    request.type = m_lastType;
    request.subType = m_lastSubType;
    request.data = message;
    CommandFrameAnswer own = answer(request, script);
    // Scripted fields replace only the data; the command bytes and the record stay as answer() set
    // them.
    if (!script.fields.isEmpty())
        own.fields = script.fields;
    own.record.bank = m_bank;
    own.record.responseCode = script.responseCode;

    PlannedAnswer planned;
    planned.record = own.record;
    planned.chargeable = own.chargeable;
    planned.frame = frame(own.type, own.subType, joinFields(own.fields));
    if (script.earlierAnswerAmount > 0) {
        const CommandFrameAnswer earlier = earlierSaleAnswer(script.earlierAnswerAmount, script);
        planned.earlierFrame = frame(earlier.type, earlier.subType, joinFields(earlier.fields));
    }
    return planned;
}

} // namespace TerminalSim
