#include "ecrlib/serialportlister.h"

#include <QSerialPortInfo>

namespace EcrLib {

namespace {
SerialPortLister::Source &installed()
{
    static SerialPortLister::Source source;
    return source;
}
} // namespace

QList<SerialPortListing> SerialPortLister::ports()
{
    if (installed())
        return installed()();
    QList<SerialPortListing> ports;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos)
        ports.append({info.portName(), info.description(), info.systemLocation()});
    return ports;
}

QStringList SerialPortLister::names()
{
    QStringList names;
    for (const SerialPortListing &port : ports())
        names.append(port.name);
    return names;
}

QString SerialPortLister::systemLocation(const QString &name)
{
    for (const SerialPortListing &port : ports()) {
        if (port.name == name)
            return port.systemLocation;
    }
    return {};
}

void SerialPortLister::setSourceForTesting(Source source) { installed() = std::move(source); }

} // namespace EcrLib
