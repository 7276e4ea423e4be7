#pragma once

#include "services/print/serialports.h"

#include <QList>

namespace Tillora::Test {

// The system's serial-port list, as the program sees it while this lives.
class SerialPortStandIn final
{
public:
    SerialPortStandIn();
    ~SerialPortStandIn();
    SerialPortStandIn(const SerialPortStandIn &) = delete;
    SerialPortStandIn &operator=(const SerialPortStandIn &) = delete;

    // A built-in port: no USB vendor id.
    static Services::Print::SerialPortEntry builtIn(const QString &name, const QString &description = QString());
    // A port behind a USB adapter of the given vendor.
    static Services::Print::SerialPortEntry usb(const QString &name, quint16 vendorId, const QString &description);

    QList<Services::Print::SerialPortEntry> ports;
};

} // namespace Tillora::Test
