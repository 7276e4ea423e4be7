#pragma once

#include "terminal-sim/commandframeterminal.h"

#include <optional>

namespace TerminalSim {

// The BSI, Mandiri and BRI serial terminals: the command-frame link with
// each bank's answers ('|'-separated fields, the code right before the first
// field). A sale or QRIS payment is charged when approved; a QRIS status
// inquiry answers with the last approved QRIS payment's amount; an echo (and
// Mandiri's paper check) answers "SUKSES" when approved, "TIDAK SUKSES"
// otherwise. A bank module only says how it reads a request.
class FamilyTerminal : public CommandFrameTerminal
{
public:
    using CommandFrameTerminal::CommandFrameTerminal;

protected:
    enum class Kind { Echo, CodeOnly, Qris, Card };

    // ';' echo, '3' settlement (the code alone), '<' QRIS, the rest cards;
    // BRI reads its types its own way.
    virtual Kind kindOf(const CommandFrameRequest &request) const;
    // The amount of a charge (sale, instalment, QRIS payment); none for the rest.
    virtual std::optional<qint64> chargedAmount(const CommandFrameRequest &request) const = 0;
    virtual QString typeName(char type, char subType) const = 0;
    // The bank's own shape of an answer's fields (code included).
    virtual QList<QByteArray> shape(Kind kind, QList<QByteArray> fields) const
    {
        Q_UNUSED(kind)
        return fields;
    }

    CommandFrameAnswer answer(const CommandFrameRequest &request, const RequestScript &script) override;
    CommandFrameAnswer earlierSaleAnswer(qint64 amount, const RequestScript &script) override;

private:
    qint64 m_lastQrisAmount = 0;
};

class BsiTerminal final : public FamilyTerminal
{
public:
    explicit BsiTerminal(Engine *engine) : FamilyTerminal(engine, QStringLiteral("BSI")) {}

protected:
    std::optional<qint64> chargedAmount(const CommandFrameRequest &request) const override;
    QString typeName(char type, char subType) const override;
};

// Mandiri's echo and paper check carry no code (the text is the answer), its
// QRIS answers have 14 fields and its sale answers 18, the cardholder's name
// among the last two.
class MandiriTerminal final : public FamilyTerminal
{
public:
    explicit MandiriTerminal(Engine *engine) : FamilyTerminal(engine, QStringLiteral("MANDIRI")) {}

protected:
    std::optional<qint64> chargedAmount(const CommandFrameRequest &request) const override;
    QString typeName(char type, char subType) const override;
    QList<QByteArray> shape(Kind kind, QList<QByteArray> fields) const override;
};

// BRI's echo carries the code alone.
class BriTerminal final : public FamilyTerminal
{
public:
    explicit BriTerminal(Engine *engine) : FamilyTerminal(engine, QStringLiteral("BRI")) {}

protected:
    Kind kindOf(const CommandFrameRequest &request) const override;
    std::optional<qint64> chargedAmount(const CommandFrameRequest &request) const override;
    QString typeName(char type, char subType) const override;
};

} // namespace TerminalSim
