#pragma once

#include "services/terminal/edcservice.h"
#include "terminal-sim/simulator.h"

#include <memory>

namespace Tillora::Test {

// One simulated terminal on loopback TCP, stored as the only terminal
// profile (id "11111111-1111-4111-8111-111111111111", see storeTcpTerminals),
// and a terminal service over the process-wide settings with short waits.
struct TerminalServiceRig
{
    static inline const QString ProfileId = QStringLiteral("11111111-1111-4111-8111-111111111111");

    std::unique_ptr<TerminalSim::Simulator> sim;
    std::unique_ptr<Services::Cashier::EdcService> service;

    bool start(TerminalSim::Simulator::Bank bank);
    // The service first: it closes its links before the terminal goes.
    void reset()
    {
        service.reset();
        sim.reset();
    }
};

} // namespace Tillora::Test
