#pragma once

#include "terminal-sim/commandframeterminal.h"

namespace TerminalSim {

// The BSI, Mandiri and BRI serial terminals: the command-frame link with
// each bank's answers ('|'-separated fields by type and sub-type). A sale or
// QRIS payment is charged when approved; a QRIS status inquiry answers with
// the last QRIS payment's amount; an echo and Mandiri's paper check answer
// "SUKSES" when approved, "TIDAK SUKSES" otherwise.
class FamilyTerminal : public CommandFrameTerminal
{
public:
    using CommandFrameTerminal::CommandFrameTerminal;

protected:
    // Card and QRIS answer fields, after the code.
    static QList<QByteArray> cardFields(qint64 amount, const RequestScript &script, int invoice);
    static QList<QByteArray> qrisFields(qint64 amount, const RequestScript &script, int invoice);
    void fillRecord(CommandFrameAnswer &answer, const CommandFrameRequest &request, qint64 amount, bool chargeable,
                    bool carriesCard, const RequestScript &script,
                    QString (*typeName)(char type, char subType)) const;
    CommandFrameAnswer earlierSaleAnswer(qint64 amount, const RequestScript &script) override;

    qint64 m_lastQrisAmount = 0;
};

class BsiTerminal final : public FamilyTerminal
{
public:
    explicit BsiTerminal(Engine *engine) : FamilyTerminal(engine, QStringLiteral("BSI")) {}

protected:
    CommandFrameAnswer answer(const CommandFrameRequest &request, const RequestScript &script) override;
};

// Mandiri's echo and paper check carry no code: the text is the answer.
class MandiriTerminal final : public FamilyTerminal
{
public:
    explicit MandiriTerminal(Engine *engine) : FamilyTerminal(engine, QStringLiteral("MANDIRI")) {}

protected:
    CommandFrameAnswer answer(const CommandFrameRequest &request, const RequestScript &script) override;
};

class BriTerminal final : public FamilyTerminal
{
public:
    explicit BriTerminal(Engine *engine) : FamilyTerminal(engine, QStringLiteral("BRI")) {}

protected:
    CommandFrameAnswer answer(const CommandFrameRequest &request, const RequestScript &script) override;
};

} // namespace TerminalSim
