/*
 * Provides a simulated terminal whose answers always carry the type and sub-type fixed at
 * construction, whatever was asked, plus a factory that lets a simulator create it.
 */
#include "support/familyechoterminal.h"

namespace Tillora::Test {

using TerminalSim::CommandFrameAnswer;
using TerminalSim::CommandFrameRequest;
using TerminalSim::RequestScript;

FamilyEchoTerminal::FamilyEchoTerminal(TerminalSim::Engine *engine, char type, char subType)
    : CommandFrameTerminal(engine, QStringLiteral("FAMILY")), m_type(type), m_subType(subType)
{
}

CommandFrameAnswer FamilyEchoTerminal::answer(const CommandFrameRequest &request, const RequestScript &script)
{
    CommandFrameAnswer a;
    a.type = m_type;
    a.subType = m_subType;
    // The request's type goes only into the record; the answer itself keeps the fixed one.
    a.record.type = QString(QLatin1Char(request.type));
    a.record.typeName = QStringLiteral("Echo");
    a.fields = {script.responseCode.toLatin1()};
    return a;
}

CommandFrameAnswer FamilyEchoTerminal::earlierSaleAnswer(qint64 amount, const RequestScript &script)
{
    Q_UNUSED(amount)
    return answer(CommandFrameRequest(), script);
}

TerminalSim::Simulator::ModuleFactory familyEchoTerminal(char type, char subType)
{
    // Both characters are captured by value, so the factory stays valid after this call returns.
    return [type, subType](TerminalSim::Engine *engine) {
        return std::make_unique<FamilyEchoTerminal>(engine, type, subType);
    };
}

} // namespace Tillora::Test
