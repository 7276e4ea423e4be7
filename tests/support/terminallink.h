#pragma once

#include "ecrlib/ecrconfig.h"
#include "ecrlib/iecrtransport.h"
#include "terminal-sim/simulator.h"

#include <memory>

namespace Tillora::Test {

// The connection record that reaches a running simulator over its link
// (127.0.0.1 and its port, or its pseudo-terminal as the serial port).
EcrLib::EcrConfig terminalConfig(const TerminalSim::Simulator &sim, TerminalSim::Simulator::Link link);

// A closed transport of the kind the link needs (TCP or serial).
std::unique_ptr<EcrLib::IEcrTransport> transportFor(TerminalSim::Simulator::Link link);

} // namespace Tillora::Test
