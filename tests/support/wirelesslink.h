#pragma once

#include <QByteArray>
#include <QString>

class QSslConfiguration;

namespace TerminalSim {
class WirelessService;
}

namespace Tillora::Test {

// Starts the simulated BRI wireless service on loopback (ws, or wss with
// `tls`), checking envelopes against the POS key `posPrivateKey` signs with
// and the API key given.
bool startWirelessService(TerminalSim::WirelessService &service, const QByteArray &posPrivateKey,
                          const QString &apiKey, const QSslConfiguration *tls = nullptr);

} // namespace Tillora::Test
