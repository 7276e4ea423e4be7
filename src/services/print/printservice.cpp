#include "services/print/printservice.h"

#include "config/configmanager.h"
#include "config/keys.h"
#include "config/settings.h"
#include "services/config/settingsservice.h"
#include "services/print/usbprinterservice.h"
#include "utils/logger.h"

#include <QPrinterInfo>
#include <QProcess>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QThread>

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

PrintService::QueueLister &queueLister()
{
    static PrintService::QueueLister lister;
    return lister;
}

Utils::Logger *log() { return Utils::Logger::instance(); }

} // namespace

PrintService::PrintService(QObject *parent)
    : QObject(parent)
{
    m_pollTimer.setInterval(PollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &PrintService::onPollPrinters);
    QTimer::singleShot(FirstPollDelayMs, this, [this] {
        if (!m_polling)
            return;
        onPollPrinters();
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

// Waits while queued bytes are still moving out, and only then: a wait with
// nothing pending would sit out its whole time-out. Gives up after
// kSerialWriteWaitMs without progress; returns the bytes still queued.
qint64 PrintService::waitUntilWritten(QSerialPort &port)
{
    port.flush();
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    qint64 pending = port.bytesToWrite();
    while (pending > 0) {
        const qint64 left = kSerialWriteWaitMs - sinceProgress.elapsed();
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

bool PrintService::sendToSerialPort(const QString &portName, const QByteArray &data, int linesPerChunk, int delayMs)
{
    QSerialPort port;
    port.setPortName(portName);
    port.setBaudRate(QSerialPort::Baud9600, QSerialPort::AllDirections);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::SoftwareControl);
    if (!port.open(QIODevice::WriteOnly)) {
        log()->error(QStringLiteral("Failed to open serial port %1: %2").arg(portName, port.errorString()));
        return false;
    }

    const QList<QByteArray> chunks = linesPerChunk > 0 ? chunkByLines(data, linesPerChunk) : QList<QByteArray>{data};
    for (int i = 0; i < chunks.size(); ++i) {
        const QByteArray &chunk = chunks.at(i);
        const qint64 written = port.write(chunk);
        const qint64 stuck = written == chunk.size() ? waitUntilWritten(port) : chunk.size();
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

void PrintService::setPrinterLister(PrinterLister lister) { m_lister = std::move(lister); }

bool PrintService::isPolling() const { return m_polling; }

QStringList PrintService::availablePrinters() const
{
    if (m_lister)
        return m_lister();
    // USB and serial enumeration arrive with the printer drivers.
    return {};
}

void PrintService::onPollPrinters()
{
    const QStringList printers = availablePrinters();
    if (printers == m_lastPrinters)
        return;
    m_lastPrinters = printers;
    autoSelectDefaultPrinter(printers);
}

void PrintService::autoSelectDefaultPrinter(const QStringList &printers)
{
    Tillora::Config::Settings *store = Tillora::Config::ConfigManager::instance()->settings();
    const QString stored = store->getValue(Tillora::Config::Keys::SETTINGS_PRINTER_NAME, QString()).toString();
    if (!stored.isEmpty() && printers.contains(stored)) {
        Utils::Logger::instance()->info(
            QStringLiteral("PrintService::autoSelectDefaultPrinter - Stored printer present: %1").arg(stored));
        stopPolling();
        return;
    }
    if (printers.isEmpty())
        return;

    // A USB printer is the usual receipt printer; a serial one only when no USB one is present.
    QString chosen;
    for (const QString &name : printers) {
        if (name.startsWith(QLatin1String("USB:"))) {
            chosen = name;
            break;
        }
    }
    if (chosen.isEmpty())
        chosen = printers.first();

    store->setValue(Tillora::Config::Keys::SETTINGS_PRINTER_NAME, chosen);
    store->sync();
    Utils::Logger::instance()->info(
        QStringLiteral("PrintService::autoSelectDefaultPrinter - Default printer auto-selected: %1").arg(chosen));
    stopPolling();
    emit defaultPrinterAutoSelected(chosen);
}

void PrintService::stopPolling()
{
    m_polling = false;
    m_pollTimer.stop();
}

} // namespace Tillora::Services::Print
