/*
 * Gives tests the two halves of a terminal connection, settings and transport; pass both functions
 * the same link, or the settings describe a different connection than the transport opens.
 */
#include "support/terminallink.h"

#include "ecrlib/serialtransport.h"
#include "ecrlib/tcptransport.h"

namespace Tillora::Test {

EcrLib::EcrConfig terminalConfig(const TerminalSim::Simulator &sim, TerminalSim::Simulator::Link link)
{
    EcrLib::EcrConfig config;
    if (link == TerminalSim::Simulator::Link::Tcp) {
        config.connectionType = EcrLib::EcrConfig::Tcp;
        config.tcpHost = QStringLiteral("127.0.0.1");
        config.tcpPort = sim.tcpPort();
    } else {
        // Only the port name is set here; the connection type keeps EcrConfig's default.
        config.portName = sim.ptyPath();
    }
    return config;
}

std::unique_ptr<EcrLib::IEcrTransport> transportFor(TerminalSim::Simulator::Link link)
{
    if (link == TerminalSim::Simulator::Link::Tcp)
        return std::make_unique<EcrLib::TcpTransport>();
    return std::make_unique<EcrLib::SerialTransport>();
}

} // namespace Tillora::Test
