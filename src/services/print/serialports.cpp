/*
 * Lists serial ports and works on a port object the caller owns: it opens that port for output,
 * then waits a bounded time for queued bytes to leave. Listing goes to a replacement function
 * shared by the whole program when one is set, otherwise to Qt's own enumeration. The caller opens
 * the port, queues its data itself and then waits; a result above zero is the number of bytes that
 * never left the queue.
 */
#include "services/print/serialports.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QSerialPortInfo>

namespace Tillora::Services::Print {

namespace {

SerialPorts::Lister &testLister()
{
    // Built on first use, so it can be set or read at any point of start-up.
    static SerialPorts::Lister lister;
    return lister;
}

} // namespace

QList<SerialPortEntry> SerialPorts::list()
{
    if (testLister())
        return testLister()();
    QList<SerialPortEntry> ports;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos) {
        SerialPortEntry entry;
        entry.name = info.portName();
        entry.systemLocation = info.systemLocation();
        entry.hasVendorId = info.hasVendorIdentifier();
        entry.vendorId = info.vendorIdentifier();
        entry.description = info.description();
        ports.append(entry);
    }
    return ports;
}

void SerialPorts::setListerForTesting(Lister lister) { testLister() = std::move(lister); }

bool SerialPorts::openForWriting(QSerialPort &port, const QString &portName, int flowControl)
{
    port.setPortName(portName);
    port.setBaudRate(QSerialPort::Baud9600, QSerialPort::AllDirections);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(static_cast<QSerialPort::FlowControl>(flowControl));
    return port.open(QIODevice::WriteOnly);
}

qint64 SerialPorts::waitUntilWritten(QSerialPort &port, int stallMs)
{
    port.flush();
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    qint64 pending = port.bytesToWrite();
    while (pending > 0) {
        // The limit applies to each stall, not to the whole wait: with stallMs 1000, a byte
        // leaving at 900 ms restarts the clock and allows another full 1000 ms.
        const qint64 left = stallMs - sinceProgress.elapsed();
        if (left <= 0)
            break;
        port.waitForBytesWritten(static_cast<int>(left));
        const qint64 now = port.bytesToWrite();
        if (now < pending)
            sinceProgress.restart();
        pending = now;
    }
    return pending;
}

} // namespace Tillora::Services::Print
