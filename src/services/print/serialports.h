#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

class QSerialPort;

namespace Tillora::Services::Print {

// One serial port the system reports.
struct SerialPortEntry
{
    QString name;           // "ttyUSB0"
    QString systemLocation; // "/dev/ttyUSB0"
    bool hasVendorId = false; // only ports behind a USB adapter have one
    quint16 vendorId = 0;
    QString description;
};

// The system's serial ports. Pseudo-terminals never appear in the system's
// list, so tests replace it.
class SerialPorts
{
public:
    using Lister = std::function<QList<SerialPortEntry>()>;

    static QList<SerialPortEntry> list();
    // Replaces the system's list for the whole program (tests); an empty
    // function restores it.
    static void setListerForTesting(Lister lister);

    // Opens the port write-only at 9600 8N1 with the given flow control
    // (a QSerialPort::FlowControl); false with the port's error text set.
    static bool openForWriting(QSerialPort &port, const QString &portName, int flowControl);

    // Waits while queued bytes are still moving out, and only then: a wait
    // with nothing pending would sit out its whole time-out. Gives up after
    // stallMs without progress; returns the bytes still queued.
    static qint64 waitUntilWritten(QSerialPort &port, int stallMs);
};

} // namespace Tillora::Services::Print
