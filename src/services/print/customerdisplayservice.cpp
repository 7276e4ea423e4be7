/*
 * Turns two texts into one fixed block of bytes and writes it to a serial port that is opened for
 * that single call. The test and welcome calls go through displayText(), which formats the lines
 * and hands them to sendToDisplay(); clearing goes to sendToDisplay() directly. No port is kept
 * between calls, and results are reported through signals, so a listener should expect two
 * displayFailed signals when a send started by displayText() fails.
 */
#include "services/print/customerdisplayservice.h"

#include "services/print/serialports.h"
#include "utils/logger.h"

#include <QSerialPort>
#include <QTime>

namespace Tillora::Services::Print {

namespace {

QByteArray displayLine(const QString &line)
{
    QByteArray bytes;
    bytes.reserve(CustomerDisplayService::LineWidth);
    // Counted in characters, so a surrogate pair is one "?" and never half a cell.
    for (auto it = line.cbegin(); it != line.cend() && bytes.size() < CustomerDisplayService::LineWidth; ++it) {
        char32_t ch = it->unicode();
        if (it->isHighSurrogate() && it + 1 != line.cend() && (it + 1)->isLowSurrogate()) {
            ch = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        }
        // Latin-1 codes equal the first 256 Unicode values, so U+00E9 goes out as byte E9 while
        // U+2026 becomes "?".
        bytes.append(ch <= 0xFF ? static_cast<char>(ch) : '?');
    }
    // Padding to the full width overwrites whatever a longer earlier text left in the row, and an
    // empty text gives 20 spaces.
    return bytes.leftJustified(CustomerDisplayService::LineWidth, ' ');
}

CustomerDisplayService::OpenedHook &openedHook()
{
    // One hook for the whole process, shared by the setter and sendToDisplay(). It starts empty,
    // which means no call is made.
    static CustomerDisplayService::OpenedHook hook;
    return hook;
}

} // namespace

void CustomerDisplayService::setOpenedHookForTesting(OpenedHook hook) { openedHook() = std::move(hook); }

CustomerDisplayService::CustomerDisplayService(QObject *parent)
    : QObject(parent)
{
}

QStringList CustomerDisplayService::getAvailableDevices() const
{
    QStringList names;
    for (const SerialPortEntry &port : SerialPorts::list())
        names.append(port.name);
    return names;
}

QByteArray CustomerDisplayService::formatDisplayCommand(const QString &line1, const QString &line2)
{
    return QByteArray("\x0C\x0B") + displayLine(line1) + QByteArray("\x0A\x0D") + displayLine(line2);
}

void CustomerDisplayService::displayText(const QString &portName, const QString &line1, const QString &line2)
{
    emit displayProgress(tr("Sending to display..."));
    if (sendToDisplay(portName, formatDisplayCommand(line1, line2)))
        emit displayCompleted();
    else
        emit displayFailed(tr("Failed to send data to display"));
}

void CustomerDisplayService::testDisplay(const QString &portName)
{
    // Listeners get two progress messages, this one and the one displayText() emits before it
    // sends.
    emit displayProgress(tr("Testing display..."));
    displayText(portName, QStringLiteral("DISPLAY TEST"), QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
}

void CustomerDisplayService::displayWelcome(const QString &portName, const QString &line1, const QString &line2)
{
    emit displayProgress(tr("Displaying welcome message..."));
    displayText(portName, line1, line2);
}

// The result is dropped: a failure still shows through displayFailed from the sending step, but
// success emits no signal.
void CustomerDisplayService::clearDisplay(const QString &portName) { sendToDisplay(portName, QByteArray(1, '\x0C')); }

bool CustomerDisplayService::sendToDisplay(const QString &portName, const QByteArray &data)
{
    Utils::Logger *log = Utils::Logger::instance();
    QSerialPort port;
    if (!SerialPorts::openForWriting(port, portName, QSerialPort::NoFlowControl)) {
        log->error(QStringLiteral("Failed to open serial port %1: %2").arg(portName, port.errorString()));
        emit displayFailed(tr("Failed to open serial port: %1").arg(port.errorString()));
        return false;
    }
    if (openedHook())
        openedHook()(portName);
    // write() only queues the bytes and returns how many it accepted, or -1. Anything but the full
    // size skips the wait and counts the whole block as stuck.
    const qint64 written = port.write(data);
    // Closing with bytes still queued would drop them while reporting success.
    const qint64 stuck = written == data.size() ? SerialPorts::waitUntilWritten(port, WriteStallMs) : data.size();
    port.close();
    if (written != data.size() || stuck > 0) {
        log->error(QStringLiteral("Failed to write all data to display"));
        emit displayFailed(tr("Failed to write data to display"));
        return false;
    }
    return true;
}

} // namespace Tillora::Services::Print
