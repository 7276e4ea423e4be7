/*
 * Blocking reads and writes on a QIODevice, for threads without a running event loop. Both reads
 * go through waitForData, which looks at the device's buffer before it waits, and both answer with
 * empty data for a closed device as well as for silence. writeAll reports failure as text, which
 * IEcrTransport::writeTo turns into the errorOccurred signal and a false result.
 */
#include "ecrlib/iodevicereads.h"

#include "ecrlib/iecrtransport.h"

#include <QDeadlineTimer>
#include <QIODevice>
#include <QString>

namespace EcrLib::Detail {

namespace {

constexpr int WriteTimeoutMs = 2000;

// Waits for data; true when some is buffered afterwards. A zero wait still
// picks up what the system already holds.
bool waitForData(QIODevice *device, int timeoutMs)
{
    if (device->bytesAvailable() > 0)
        return true;
    device->waitForReadyRead(qMax(0, timeoutMs));
    return device->bytesAvailable() > 0;
}

} // namespace

QByteArray readBurst(QIODevice *device, int timeoutMs)
{
    QByteArray data;
    if (!device->isOpen())
        return data;
    // Set before the first wait, so waiting and reading share one limit: a timeoutMs of 200 ends
    // the burst about 1200 ms after the call.
    const QDeadlineTimer hardStop(qMax(0, timeoutMs) + IEcrTransport::BurstOverrunMs);
    if (!waitForData(device, timeoutMs))
        return data;
    for (;;) {
        // Asking just for the room left keeps the result within the cap.
        data += device->read(IEcrTransport::MaxBurstBytes - data.size());
        if (data.size() >= IEcrTransport::MaxBurstBytes || hardStop.hasExpired())
            break;
        // Near the hard stop the quiet wait shrinks: with 20 ms left it waits 20, not 50.
        const int quiet = int(qMin<qint64>(IEcrTransport::BurstQuietMs, hardStop.remainingTime()));
        if (device->bytesAvailable() == 0 && (quiet <= 0 || !device->waitForReadyRead(quiet)))
            break;
    }
    return data;
}

QByteArray readOneByte(QIODevice *device, int timeoutMs)
{
    if (!device->isOpen() || !waitForData(device, timeoutMs))
        return QByteArray();
    return device->read(1);
}

QString writeAll(QIODevice *device, const QByteArray &bytes)
{
    const qint64 written = device->write(bytes);
    if (written != bytes.size())
        return QStringLiteral("Failed to write all bytes: wrote %1 of %2").arg(written).arg(bytes.size());
    const QDeadlineTimer deadline(WriteTimeoutMs);
    // One deadline covers the whole loop, since waitForBytesWritten may return with part still
    // queued.
    while (device->bytesToWrite() > 0) {
        if (deadline.hasExpired() || !device->waitForBytesWritten(int(deadline.remainingTime())))
            return QStringLiteral("Write timeout");
    }
    return QString();
}

} // namespace EcrLib::Detail

namespace EcrLib {

bool IEcrTransport::writeTo(QIODevice *device, bool linkOpen, const QString &notOpenText, const QByteArray &bytes)
{
    const QString error = linkOpen ? Detail::writeAll(device, bytes) : notOpenText;
    if (!error.isEmpty()) {
        emit errorOccurred(error);
        return false;
    }
    return true;
}

} // namespace EcrLib
