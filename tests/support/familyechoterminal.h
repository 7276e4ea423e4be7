#pragma once

#include "terminal-sim/commandframeterminal.h"
#include "terminal-sim/simulator.h"

namespace Tillora::Test {

// A terminal of the command-frame family that answers every request with the
// given type and sub-type and the script's fields (else just its code): for
// the answers no bank module gives, such as an implausible echo answer.
class FamilyEchoTerminal final : public TerminalSim::CommandFrameTerminal
{
public:
    FamilyEchoTerminal(TerminalSim::Engine *engine, char type, char subType);

protected:
    TerminalSim::CommandFrameAnswer answer(const TerminalSim::CommandFrameRequest &request,
                                           const TerminalSim::RequestScript &script) override;
    TerminalSim::CommandFrameAnswer earlierSaleAnswer(qint64 amount, const TerminalSim::RequestScript &script) override;

private:
    char m_type;
    char m_subType;
};

TerminalSim::Simulator::ModuleFactory familyEchoTerminal(char type = ';', char subType = '0');

} // namespace Tillora::Test
