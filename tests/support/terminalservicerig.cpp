/*
 * Brings up simulator, stored profile and service in that order: the profile needs the port the
 * started simulator listens on, and the service is created only once the profile is stored.
 */
#include "support/terminalservicerig.h"

#include "config/configmanager.h"
#include "support/testenvironment.h"

namespace Tillora::Test {

bool TerminalServiceRig::start(TerminalSim::Simulator::Bank bank)
{
    sim = std::make_unique<TerminalSim::Simulator>(bank);
    if (!sim->start(TerminalSim::Simulator::Link::Tcp))
        return false;
    storeTcpTerminals({{TerminalSim::Simulator::bankTag(bank), sim->tcpPort()}});
    service = std::make_unique<Services::Cashier::EdcService>(Config::ConfigManager::instance());
    service->setTimeouts(1000, 1500);
    return true;
}

} // namespace Tillora::Test
