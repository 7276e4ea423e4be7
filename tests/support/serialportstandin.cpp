/*
 * Replaces the serial-port lister with one that returns this object's public list, and builds
 * entries for it.
 */
#include "support/serialportstandin.h"

namespace Tillora::Test {

using Services::Print::SerialPortEntry;
using Services::Print::SerialPorts;

SerialPortStandIn::SerialPortStandIn()
{
    // The list is read at each call, so later changes to ports are seen. The lister holds this
    // object's address, so the destructor must remove it.
    SerialPorts::setListerForTesting([this] { return ports; });
}

SerialPortStandIn::~SerialPortStandIn() { SerialPorts::setListerForTesting({}); }

SerialPortEntry SerialPortStandIn::builtIn(const QString &name, const QString &description)
{
    SerialPortEntry entry;
    entry.name = name;
    entry.systemLocation = QStringLiteral("/dev/") + name;
    entry.description = description;
    return entry;
}

SerialPortEntry SerialPortStandIn::usb(const QString &name, quint16 vendorId, const QString &description)
{
    SerialPortEntry entry = builtIn(name, description);
    entry.hasVendorId = true;
    entry.vendorId = vendorId;
    return entry;
}

} // namespace Tillora::Test
