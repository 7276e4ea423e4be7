/*
 * Turns a printer name and a byte stream into one blocking transfer, and turns printer scans into
 * a stored default printer. A job runs from printReceiptRaw, which reads the chunk settings, to
 * one of three senders that report back only success or failure. Scans arrive from the shared
 * poller, at once or by signal, and considerScan hands a changed list in m_last to
 * autodetectAndSetDefault. m_polling gates the poller's results, while pollPrinters goes around
 * it; stopPolling clears the flag and the poller's registration together.
 */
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
// Counted from the closing of lp's input, so the pauses between chunks do not use it up.
constexpr int kLpFinishChunkedMs = 180000;
constexpr int kUsbTimeoutMs = 5000;
constexpr int kUsbDotMatrixTimeoutMs = 20000;

// The function-local static is built at first use, so a test can set it before a service exists.
// An empty function selects the real system list.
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
    , m_poller(PrinterPoller::shared())
{
    static_assert(PollIntervalMs == PrinterPoller::IntervalMs, "one poll rhythm for every service");
    // The shared poller signals every service, also one that has halted, so the flag is checked
    // for each result.
    connect(m_poller.get(), &PrinterPoller::scanned, this, [this](const PrinterScan &scan) {
        if (m_polling)
            considerScan(scan);
    });
    // pollPrinters may have halted polling before this timer fires, hence the second look at the
    // flag. With this as context, the timer does nothing once the service is destroyed.
    QTimer::singleShot(FirstPollDelayMs, this, [this] {
        if (m_polling)
            requestPoll();
    });
}

// The poller's set holds bare service pointers, so this one must be withdrawn before its address
// is freed. The shared pointer is released only afterwards, with the members.
PrintService::~PrintService() { m_poller->setPolling(this, false); }

void PrintService::requestPoll()
{
    m_poller->setPolling(this, true);
    // considerScan can halt polling, which takes back the registration made just above.
    if (std::optional<PrinterScan> latest = m_poller->pollNow())
        considerScan(std::move(*latest));
}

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
    // With chunking off, lines stays 0, which makes the serial and lp senders send one piece, and
    // the USB timeout stays at 5 s. The 20 s timeout needs both chunking and the dot-matrix
    // setting.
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
    // "Serial: ttyS0" loses its 7-character prefix and then the blank, leaving "ttyS0". The USB
    // sender gets the whole name, because the product and ids in it select the device.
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
        // The counter moves only on a line feed, since || skips the increment for other bytes.
        // With 2 lines per chunk, "a\nb\nc\nd" is cut after index 3; the tail "c\nd" has 3 bytes
        // and is joined back on, so one chunk of 7 bytes results.
        if (data.at(i) != '\n' || ++lines < linesPerChunk)
            continue;
        chunks.append(data.mid(start, i + 1 - start));
        start = i + 1;
        lines = 0;
    }
    if (start < data.size()) {
        const QByteArray tail = data.mid(start);
        // A short job with no full chunk yet has nothing to join, so its tail becomes the only
        // chunk.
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
        // stuck is the number of bytes still queued when the wait ends. A short or failed write
        // skips the wait and counts the whole chunk as stuck. For a chunk of 100 bytes with 40
        // stuck the log says 60 of 100; a write that returned -1 is logged as 0.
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
        // No pause follows the last chunk; the settle time below takes its place.
        if (i + 1 < chunks.size() && delayMs > 0)
            QThread::msleep(static_cast<unsigned long>(delayMs));
    }
    // Lets the port drain before it is closed.
    QThread::msleep(kSettleMs);
    port.close();
    return true;
}

QStringList PrintService::systemQueueNames()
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
    if (queueName.isEmpty() || !systemQueueNames().contains(queueName)) {
        log()->error(QStringLiteral("Printer not found: %1").arg(queueName));
        return false;
    }

    QProcess lp;
    // The final "-" makes lp read the job from its standard input, and "raw" keeps CUPS filters
    // from converting the ESC/POS bytes.
    lp.start(QStringLiteral("lp"),
             {QStringLiteral("-d"), queueName, QStringLiteral("-o"), QStringLiteral("raw"), QStringLiteral("-")});
    if (!lp.waitForStarted(kLpStartMs)) {
        log()->error(QStringLiteral("Failed to start lp command for printer: %1").arg(queueName));
        return false;
    }

    // write only queues bytes inside QProcess. A job in one piece is therefore moved to lp during
    // waitForFinished below, while the chunked branch must wait for each chunk before it sleeps,
    // or the pauses would separate nothing.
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
    // lp reads until its input ends, so without this it would wait until the time limit. Qt closes
    // the channel only after the queued bytes are written.
    lp.closeWriteChannel();

    if (!lp.waitForFinished(finishMs)) {
        log()->error(QStringLiteral("lp command timed out for printer: %1").arg(queueName));
        lp.kill();
        // kill does not wait for the process to end; this does, so that it is normally gone before
        // the QProcess object is destroyed.
        lp.waitForFinished(kLpStartMs);
        return false;
    }
    // The exit code has a meaning only after a normal exit, so a crash is tested first. Success
    // means that lp accepted the job, not that paper came out.
    if (lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0) {
        log()->error(QStringLiteral("lp command failed for printer %1: %2")
                         .arg(queueName, QString::fromUtf8(lp.readAllStandardError()).trimmed()));
        return false;
    }
    log()->info(QStringLiteral("Successfully sent ESC/POS raw data to printer: %1").arg(queueName));
    return true;
}

bool PrintService::isPolling() const { return m_polling; }

QString PrintService::systemDefaultQueue()
{
    if (defaultQueueLister())
        return defaultQueueLister()();
    return QPrinterInfo::defaultPrinterName();
}

QString PrintService::getDefaultPrinter() const { return systemDefaultQueue(); }

// Runs the whole scan on the calling thread and without an abort flag, so getAvailablePrinters and
// pollPrinters block until lpstat and the device scans are done.
PrinterScan PrintService::scan() const { return PrinterPoller::scan(systemQueueNames(), systemDefaultQueue()); }

QStringList PrintService::getAvailablePrinters() const { return scan().names; }

bool PrintService::hasPrinter(const QString &printerName) const
{
    const QString name = stripDefaultMark(printerName);
    if (name.startsWith(kSerialPrefix)) {
        const QString port = name.mid(kSerialPrefix.size()).trimmed();
        const QList<SerialPortEntry> ports = SerialPorts::list();
        return std::any_of(ports.cbegin(), ports.cend(), [&port](const SerialPortEntry &entry) {
            // A port matches by short name or by full path, such as "ttyUSB0" or "/dev/ttyUSB0". A
            // bare "Serial:" names no port and must not match an entry with an empty field.
            return !port.isEmpty() && (entry.name == port || entry.systemLocation == port);
        });
    }
    if (name.startsWith(kUsbPrefix))
        return UsbPrinterService::hasUsbPrinter(name);
    // This is the test sendToPrinter makes before it starts lp, so a queue that only lpstat lists
    // counts as absent here.
    return !name.isEmpty() && systemQueueNames().contains(name);
}

void PrintService::rescanPrinters()
{
    log()->info(QStringLiteral("PrintService::rescanPrinters: resuming poll"));
    // Emptying the last list makes the next non-empty scan count as changed even if the same
    // printers are there; otherwise considerScan would ignore it.
    m_last = PrinterScan();
    m_polling = true;
    m_poller->setPolling(this, true);
    // Deferred to the event loop, so the caller returns before a result is considered or a printer
    // is announced. The answer may be a stored scan up to one interval old.
    QTimer::singleShot(0, this, [this] {
        if (m_polling)
            requestPoll();
    });
}

void PrintService::pollPrinters() { considerScan(scan()); }

void PrintService::considerScan(PrinterScan now)
{
    // Only the names are compared, order included. An empty first scan equals the empty m_last and
    // is ignored. While the list stays the same the stored setting is not read again, so clearing
    // it has no effect until the list changes or rescanPrinters runs.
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
        // Stored and synced before the signal, so a slot that reads the setting finds the new
        // name.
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
    // Only a USB or serial name that is in the list halts polling. A stored queue name leaves it
    // running, as does a device that is switched off, but neither is replaced. The mark is removed
    // first because the stored name may carry it.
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
    m_poller->setPolling(this, false);
}

} // namespace Tillora::Services::Print
