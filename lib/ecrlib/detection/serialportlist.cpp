#include "ecrlib/detection/serialportlist.h"

#include <QSerialPortInfo>

namespace EcrLib::Detection {

QStringList systemSerialPorts()
{
    QStringList names;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos)
        names.append(info.portName());
    return names;
}

} // namespace EcrLib::Detection
