/*
 * Sets the service up with the API key and the public half of the POS key before starting it.
 */
#include "wirelesslink.h"

#include "testkeys.h"
#include "terminal-sim/wirelessservice.h"

namespace Tillora::Test {

bool startWirelessService(TerminalSim::WirelessService &service, const QByteArray &posPrivateKey,
                          const QString &apiKey, const QSslConfiguration *tls)
{
    service.setApiKey(apiKey);
    service.setPosPublicKeyPem(publicKeyOf(posPrivateKey));
    return service.start(tls);
}

} // namespace Tillora::Test
