/*
 * Takes a free loopback port from the system, closes it again, and stores it as the backend port
 * in the settings.
 */
#include "support/closedport.h"

#include <QHostAddress>
#include <QSettings>
#include <QTcpServer>

namespace Tillora::Test {

quint16 closedLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before close(), after which serverPort() returns 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void pointBackendAtClosedPort()
{
    QSettings settings(QStringLiteral("Corvan"), QStringLiteral("Tillora"));
    settings.setValue(QStringLiteral("backend/url"), QStringLiteral("http://127.0.0.1"));
    settings.setValue(QStringLiteral("backend/port"), closedLoopbackPort());
    settings.sync();
}

} // namespace Tillora::Test
