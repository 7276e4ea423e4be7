#include "services/print/printservice.h"

#include "config/configmanager.h"
#include "config/keys.h"
#include "config/settings.h"
#include "services/config/settingsservice.h"
#include "services/print/serialports.h"
#include "services/print/usbprinterservice.h"
#include "utils/logger.h"

#include <QPrinterInfo>
#include <QProcess>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QThread>

#include <algorithm>

namespace Tillora::Services::Print {

namespace {

const QLatin1String kSerialPrefix("Serial:");
const QLatin1String kUsbPrefix("USB:");
const QLatin1String kDefaultMark(" (Default)");

// A tail this short is not worth a pause of its own.
constexpr int kTailJoinBytes = 32;
constexpr int kSettleMs = 200;
constexpr int kSerialWriteWaitMs = 3000;
constexpr int kLpStartMs = 3000;
constexpr int kLpWriteWaitMs = 3000;
constexpr int kLpFinishMs = 5000;
constexpr int kLpFinishChunkedMs = 180000;
constexpr int kUsbTimeoutMs = 5000;
constexpr int kUsbDotMatrixTimeoutMs = 20000;

constexpr int kLpstatWaitMs = 3000;

PrintService::QueueLister &queueLister()
{
    static PrintService::QueueLister lister;
    return lister;
}

PrintService::DefaultQueueLister &defaultQueueLister()
{
    static PrintService::DefaultQueueLister lister;
    return lister;
}

Utils::Logger *log() { return Utils::Logger::instance(); }

} // namespace

PrintService::PrintService(QObject *parent)
    : QObject(parent)
{
    m_pollTimer.setInterval(PollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &PrintService::pollPrinters);
    QTimer::singleShot(FirstPollDelayMs, this, [this] {
        if (!m_polling)
            return;
        pollPrinters();
        if (m_polling)
            m_pollTimer.start();
    });
}

PrintService::~PrintService() = default;

void PrintService::setSettingsService(Services::Config::SettingsService *settings) { m_settings = settings; }

QString PrintService::stripDefaultMark(const QString &printerName)
{
    return printerName.endsWith(kDefaultMark) ? printerName.chopped(kDefaultMark.size()) : printerName;
}

void PrintService::printReceiptRaw(const QString &printerName, const QByteArray &data)
{
    emit printProgress(tr("Sending to printer..."));

    int lines = 0;
    int delayMs = 0;
    int usbTimeoutMs = kUsbTimeoutMs;
    if (m_settings && m_settings->getChunkedPrintEnabled()) {
        if (m_settings->isDotMatrixPrinter()) {
            lines = m_settings->getChunkedPrintDotMatrixLines();
            delayMs = m_settings->getChunkedPrintDotMatrixDelayMs();
            usbTimeoutMs = kUsbDotMatrixTimeoutMs;
        } else {
            lines = m_settings->getChunkedPrintLines();
            delayMs = m_settings->getChunkedPrintDelayMs();
        }
    }

    const QString name = stripDefaultMark(printerName);
    bool ok = false;
    if (name.startsWith(kSerialPrefix))
        ok = sendToSerialPort(name.mid(kSerialPrefix.size()).trimmed(), data, lines, delayMs);
    else if (name.startsWith(kUsbPrefix))
        ok = UsbPrinterService::sendData(name, data, lines, delayMs, usbTimeoutMs);
    else
        ok = sendToPrinter(name, data, lines, delayMs);

    if (ok)
        emit printCompleted();
    else
        emit printFailed(tr("Failed to send data to printer"));
}

QList<QByteArray> PrintService::chunkByLines(const QByteArray &data, int linesPerChunk)
{
    if (data.isEmpty())
        return {};
    if (linesPerChunk <= 0)
        return {data};

    QList<QByteArray> chunks;
    qsizetype start = 0;
    int lines = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (data.at(i) != '\n' || ++lines < linesPerChunk)
            continue;
        chunks.append(data.mid(start, i + 1 - start));
        start = i + 1;
        lines = 0;
    }
    if (start < data.size()) {
        const QByteArray tail = data.mid(start);
        if (tail.size() <= kTailJoinBytes && !chunks.isEmpty())
            chunks.last().append(tail);
        else
            chunks.append(tail);
    }
    return chunks;
}

bool PrintService::sendToSerialPort(const QString &portName, const QByteArray &data, int linesPerChunk, int delayMs)
{
    QSerialPort port;
    if (!SerialPorts::openForWriting(port, portName, QSerialPort::SoftwareControl)) {
        log()->error(QStringLiteral("Failed to open serial port %1: %2").arg(portName, port.errorString()));
        return false;
    }

    const QList<QByteArray> chunks = linesPerChunk > 0 ? chunkByLines(data, linesPerChunk) : QList<QByteArray>{data};
    for (int i = 0; i < chunks.size(); ++i) {
        const QByteArray &chunk = chunks.at(i);
        const qint64 written = port.write(chunk);
        const qint64 stuck = written == chunk.size() ? SerialPorts::waitUntilWritten(port, kSerialWriteWaitMs) : chunk.size();
        if (written != chunk.size() || stuck > 0) {
            // Closing with bytes still queued would drop them while reporting success.
            log()->error(QStringLiteral("Failed to write chunk %1/%2 to serial port (wrote %3 of %4 bytes)")
                             .arg(i + 1)
                             .arg(chunks.size())
                             .arg(written == chunk.size() ? chunk.size() - stuck : qMax<qint64>(written, 0))
                             .arg(chunk.size()));
            port.close();
            return false;
        }
        if (i + 1 < chunks.size() && delayMs > 0)
            QThread::msleep(static_cast<unsigned long>(delayMs));
    }
    // Lets the port drain before it is closed.
    QThread::msleep(kSettleMs);
    port.close();
    return true;
}

QStringList PrintService::printQueueNames()
{
    if (queueLister())
        return queueLister()();
    return QPrinterInfo::availablePrinterNames();
}

void PrintService::setQueueListerForTesting(QueueLister lister) { queueLister() = std::move(lister); }

void PrintService::setDefaultQueueListerForTesting(DefaultQueueLister lister)
{
    defaultQueueLister() = std::move(lister);
}

bool PrintService::sendToPrinter(const QString &queueName, const QByteArray &data, int linesPerChunk, int delayMs)
{
    const int finishMs = linesPerChunk <= 0 ? kLpFinishMs : kLpFinishChunkedMs;
    // Only a queue the system knows: the name goes to lp as one argument and
    // never through a shell.
    if (queueName.isEmpty() || !printQueueNames().contains(queueName)) {
        log()->error(QStringLiteral("Printer not found: %1").arg(queueName));
        return false;
    }

    QProcess lp;
    lp.start(QStringLiteral("lp"),
             {QStringLiteral("-d"), queueName, QStringLiteral("-o"), QStringLiteral("raw"), QStringLiteral("-")});
    if (!lp.waitForStarted(kLpStartMs)) {
        log()->error(QStringLiteral("Failed to start lp command for printer: %1").arg(queueName));
        return false;
    }

    if (linesPerChunk <= 0 || delayMs < 0) {
        lp.write(data);
    } else {
        const QList<QByteArray> chunks = chunkByLines(data, linesPerChunk);
        for (int i = 0; i < chunks.size(); ++i) {
            lp.write(chunks.at(i));
            lp.waitForBytesWritten(kLpWriteWaitMs);
            if (delayMs != 0 && i + 1 < chunks.size())
                QThread::msleep(static_cast<unsigned long>(delayMs));
        }
    }
    lp.closeWriteChannel();

    if (!lp.waitForFinished(finishMs)) {
        log()->error(QStringLiteral("lp command timed out for printer: %1").arg(queueName));
        lp.kill();
        lp.waitForFinished(kLpStartMs);
        return false;
    }
    if (lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0) {
        log()->error(QStringLiteral("lp command failed for printer %1: %2")
                         .arg(queueName, QString::fromUtf8(lp.readAllStandardError()).trimmed()));
        return false;
    }
    log()->info(QStringLiteral("Successfully sent ESC/POS raw data to printer: %1").arg(queueName));
    return true;
}

bool PrintService::isPolling() const { return m_polling; }

QString PrintService::getDefaultPrinter() const
{
    if (defaultQueueLister())
        return defaultQueueLister()();
    return QPrinterInfo::defaultPrinterName();
}

// Queue names from "lpstat -p -d". The C locale keeps its "printer <name> ..."
// lines readable whatever language the system speaks; no shell is involved.
QStringList PrintService::lpstatQueues()
{
    QProcess lpstat;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    lpstat.setProcessEnvironment(env);
    lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-p"), QStringLiteral("-d")});
    if (!lpstat.waitForStarted(kLpstatWaitMs))
        return {};
    if (!lpstat.waitForFinished(kLpstatWaitMs)) {
        log()->warning(QStringLiteral("lpstat command timed out"));
        lpstat.kill();
        lpstat.waitForFinished(kLpstatWaitMs);
        return {};
    }
    if (lpstat.exitStatus() != QProcess::NormalExit || lpstat.exitCode() != 0) {
        log()->warning(QStringLiteral("lpstat command failed: %1")
                           .arg(QString::fromLocal8Bit(lpstat.readAllStandardError()).trimmed()));
        return {};
    }
    QStringList queues;
    const QStringList lines = QString::fromLocal8Bit(lpstat.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        // "printer <queue> is idle. ..." (a word that merely begins with
        // "printer" names no queue)
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() >= 2 && parts.first() == QLatin1String("printer"))
            queues.append(parts.at(1));
    }
    return queues;
}

PrintService::Scan PrintService::scan() const
{
    Scan result;
    QStringList &names = result.names;

    const QStringList queues = printQueueNames();
    log()->debug(QStringLiteral("Found %1 printer(s) via QPrinterInfo").arg(queues.size()));
    for (const QString &queue : queues) {
        if (queue.isEmpty())
            continue;
        names.append(queue);
        log()->debug(QStringLiteral("  - Printer: %1").arg(queue));
    }

    int added = 0;
    for (const QString &queue : lpstatQueues()) {
        if (names.contains(queue))
            continue;
        names.append(queue);
        ++added;
        log()->debug(QStringLiteral("  - Printer from lpstat: %1").arg(queue));
    }
    log()->debug(QStringLiteral("Found %1 additional printer(s) via lpstat").arg(added));

    const QStringList usb = UsbPrinterService::getUsbPrinterNames();
    for (const QString &name : usb) {
        result.choosable.append(name);
        if (names.contains(name))
            continue;
        names.append(name);
        log()->debug(QStringLiteral("  - USB Printer: %1").arg(name));
    }
    log()->debug(QStringLiteral("Found %1 USB printer(s) via libusb").arg(usb.size()));

    const QList<SerialPortEntry> ports = SerialPorts::list();
    log()->debug(QStringLiteral("Found %1 serial port(s)").arg(ports.size()));
    for (const SerialPortEntry &port : ports) {
        const QString description = port.description.isEmpty() ? QStringLiteral("Unknown") : port.description;
        if (port.hasVendorId && !UsbPrinterService::isKnownThermalPrinterVendor(port.vendorId)) {
            log()->debug(QStringLiteral("  - Skipping serial port %1 (VID 0x%2, not a printer vendor): %3")
                             .arg(port.name)
                             .arg(port.vendorId, 4, 16, QLatin1Char('0'))
                             .arg(description));
            continue;
        }
        const QString name = QStringLiteral("Serial: ") + port.name;
        names.append(name);
        if (port.hasVendorId)
            result.choosable.append(name);
        log()->debug(QStringLiteral("  - Serial port: %1 - %2").arg(port.name, description));
    }

    const QString defaultQueue = getDefaultPrinter();
    if (!defaultQueue.isEmpty() && !names.contains(defaultQueue)) {
        names.prepend(defaultQueue + kDefaultMark);
        log()->debug(QStringLiteral("Default printer: %1").arg(defaultQueue));
    }
    log()->debug(QStringLiteral("Total printers found: %1").arg(names.size()));
    return result;
}

QStringList PrintService::getAvailablePrinters() const { return scan().names; }

bool PrintService::hasPrinter(const QString &printerName) const
{
    const QString name = stripDefaultMark(printerName);
    if (name.startsWith(kSerialPrefix)) {
        const QString port = name.mid(kSerialPrefix.size()).trimmed();
        const QList<SerialPortEntry> ports = SerialPorts::list();
        return std::any_of(ports.cbegin(), ports.cend(), [&port](const SerialPortEntry &entry) {
            return !port.isEmpty() && (entry.name == port || entry.systemLocation == port);
        });
    }
    if (name.startsWith(kUsbPrefix))
        return UsbPrinterService::hasUsbPrinter(name);
    return !name.isEmpty() && printQueueNames().contains(name);
}

void PrintService::rescanPrinters()
{
    log()->info(QStringLiteral("PrintService::rescanPrinters: resuming poll"));
    m_last = Scan();
    m_polling = true;
    if (!m_pollTimer.isActive())
        m_pollTimer.start();
    QTimer::singleShot(0, this, [this] {
        if (m_polling)
            pollPrinters();
    });
}

void PrintService::pollPrinters()
{
    Scan now = scan();
    if (now.names == m_last.names)
        return;
    m_last = std::move(now);
    log()->info(QStringLiteral("PrintService::pollPrinters — %1 printer(s) available").arg(m_last.names.size()));
    autodetectAndSetDefault();
}

// A stored name is the cashier's or the IT person's choice (or an earlier
// automatic one) and is never replaced: a CUPS queue may work fine, and a
// switched-off USB printer comes back.
void PrintService::autodetectAndSetDefault()
{
    Tillora::Config::Settings *store = Tillora::Config::ConfigManager::instance()->settings();
    const QString stored = store->getValue(Tillora::Config::Keys::SETTINGS_PRINTER_NAME, QString()).toString();

    if (stored.isEmpty()) {
        if (m_last.choosable.isEmpty())
            return;
        const QString chosen = m_last.choosable.first();
        store->setValue(Tillora::Config::Keys::SETTINGS_PRINTER_NAME, chosen);
        store->sync();
        log()->info(QStringLiteral("PrintService::autodetectAndSetDefault: default printer auto-selected: %1").arg(chosen));
        emit defaultPrinterAutoSelected(chosen);
        if (m_polling) {
            stopPolling();
            log()->info(QStringLiteral("PrintService: default printer assigned; polling halted."));
        }
        return;
    }

    const QString name = stripDefaultMark(stored);
    const bool raw = name.startsWith(kUsbPrefix) || name.startsWith(kSerialPrefix);
    if (raw && m_last.names.contains(name)) {
        if (m_polling) {
            stopPolling();
            log()->info(QStringLiteral("PrintService: default printer healthy ('%1'); polling halted. Will resume on rescan.")
                            .arg(stored));
        }
    }
}

void PrintService::stopPolling()
{
    m_polling = false;
    m_pollTimer.stop();
}

} // namespace Tillora::Services::Print
