#pragma once

#include "terminal-sim/scriptedterminal.h"

namespace TerminalSim {

// One request of the command-frame family as the terminal reads it.
struct CommandFrameRequest
{
    char type = 0;
    char subType = 0;
    QByteArray data;
};

// What a bank answers: the frame's type and sub-type and the '|'-separated
// fields of its data (response code first), with the record of the request.
struct CommandFrameAnswer
{
    char type = 0;
    char subType = 0;
    QList<QByteArray> fields;
    RequestRecord record; // `charged` is filled in from the script
    bool chargeable = false;
};

// The terminal side of the command-frame link (BSI, Mandiri, BRI serial):
// frames of STX, 0x01, type, sub-type, data, ETX and an XOR check byte; ACK,
// or the answer's STX in place of it when the script says so. A bank module
// derives from it and only says what each type and sub-type answers.
class CommandFrameTerminal : public ScriptedTerminal
{
public:
    CommandFrameTerminal(Engine *engine, const QString &bank);

    QString bank() const { return m_bank; }

    static QByteArray frame(char type, char subType, const QByteArray &data);
    // The data joined from fields with '|'.
    static QByteArray joinFields(const QList<QByteArray> &fields);

protected:
    // The answer to a request (script.responseCode is the code to give,
    // script.cardNumber the card; script.fields, when set, replace the
    // answer's fields).
    virtual CommandFrameAnswer answer(const CommandFrameRequest &request, const RequestScript &script) = 0;
    // The approved answer of an earlier sale of `amount`, sent before this
    // request's own when the script asks for it.
    virtual CommandFrameAnswer earlierSaleAnswer(qint64 amount, const RequestScript &script) = 0;

    int frameLength(const QByteArray &rx) const override;
    QByteArray unframe(const QByteArray &frame, bool *ok) const override;
    PlannedAnswer plan(const QByteArray &message, const RequestScript &script) override;

private:
    QString m_bank;
    mutable char m_lastType = 0; // type and sub-type of the frame last unframed
    mutable char m_lastSubType = 0;
};

} // namespace TerminalSim
