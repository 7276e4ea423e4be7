#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace EcrLib::Detection {

// The names of the serial ports present now ("ttyUSB0"), unfiltered. The
// program lists the system's ports; tests give their own list.
using PortLister = std::function<QStringList()>;
// What to open for a listed name. The program opens the name itself; tests
// point a name such as "ttyUSB0" at a pseudo-terminal.
using PortResolver = std::function<QString(const QString &portName)>;

// The system's serial ports, by name.
QStringList systemSerialPorts();

// The lister's names, or the system's when it is empty.
inline QStringList listPorts(const PortLister &lister) { return lister ? lister() : systemSerialPorts(); }
// The device to open for a name: the resolver's answer, or the name itself.
inline QString resolvePort(const PortResolver &resolver, const QString &portName)
{
    return resolver && !portName.isEmpty() ? resolver(portName) : portName;
}

} // namespace EcrLib::Detection
