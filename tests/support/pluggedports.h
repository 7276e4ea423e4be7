#pragma once

#include "ecrlib/detection/serialportlist.h"

#include <QMap>
#include <QString>

namespace Tillora::Test {

// Serial ports a test plugs in and pulls out, for code that lists ports and
// opens them by name through a lister and a resolver (the terminal service,
// the port watcher). A plugged name such as "ttyUSB0" opens the device given
// (a pseudo-terminal); without one it opens a path that does not exist. Must
// outlive whatever holds its lister or resolver.
class PluggedPorts final
{
public:
    static QString missingDevice(const QString &name) { return QStringLiteral("/nonexistent/") + name; }

    void plug(const QString &name, const QString &device = QString())
    {
        m_ports.insert(name, device.isEmpty() ? missingDevice(name) : device);
    }
    void unplug(const QString &name) { m_ports.remove(name); }
    void unplugAll() { m_ports.clear(); }

    EcrLib::Detection::PortLister lister()
    {
        return [this] {
            ++m_listings;
            return m_ports.keys();
        };
    }
    // A name not plugged now opens a path that does not exist.
    EcrLib::Detection::PortResolver resolver()
    {
        return [this](const QString &name) { return m_ports.value(name, missingDevice(name)); };
    }
    // How often the lister was asked.
    int listings() const { return m_listings; }

private:
    QMap<QString, QString> m_ports;
    int m_listings = 0;
};

} // namespace Tillora::Test
