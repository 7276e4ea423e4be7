/*
 * Looks for printers in the background on behalf of services that have switched polling on, and
 * keeps the latest result for quick answers. A timer tick or pollNow() starts a scan on a worker
 * thread, which hands its result back as a queued call; onScanFinished() then stores it and emits
 * scanned. Both starters check isScanning() first, so scans do not overlap. The members are used
 * on the poller's own thread, apart from the abort flag, which the worker reads while it waits for
 * lpstat.
 */
#include "services/print/printerpoller.h"

#include "services/print/printservice.h"
#include "services/print/serialports.h"
#include "services/print/usbprinterservice.h"
#include "utils/logger.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <QThread>

namespace Tillora::Services::Print {

namespace {

// Limits three waits separately: for lpstat to start, for it to finish, and for it to go away
// after a kill.
constexpr int kLpstatWaitMs = 3000;
// How often a waiting lpstat looks at the abort flag.
constexpr int kAbortSliceMs = 50;
const QLatin1String kDefaultMark(" (Default)");

Utils::Logger *log() { return Utils::Logger::instance(); }

// A failing lpstat (no scheduler on a store PC that prints over USB) fails
// the same way at every poll: its warning is written again only when the
// outcome changed.
void lpstatOutcome(const QString &warning)
{
    // The last outcome belongs to the whole process and is written from scan threads, hence the
    // lock.
    static QMutex mutex;
    static QString last;
    const QMutexLocker locker(&mutex);
    if (warning == last)
        return;
    // An empty warning is remembered too, so a failure that returns after a good run is logged
    // again.
    last = warning;
    if (!warning.isEmpty())
        log()->warning(warning);
}

bool aborted(const std::atomic_bool *abort) { return abort && abort->load(); }

// Queue names from "lpstat -p -d". The C locale keeps its "printer <name> ..."
// lines readable whatever language the system speaks; no shell is involved.
QStringList lpstatQueues(const std::atomic_bool *abort)
{
    QProcess lpstat;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    lpstat.setProcessEnvironment(env);
    lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-p"), QStringLiteral("-d")});
    // A machine on which lpstat cannot be started counts as having no queues to add, and no
    // warning is written.
    if (!lpstat.waitForStarted(kLpstatWaitMs)) {
        lpstatOutcome(QString());
        return {};
    }
    QElapsedTimer clock;
    clock.start();
    bool finished = false;
    // Waiting in short slices lets an abort take effect within about 50 ms. The slice shrinks near
    // the limit: after 2980 ms the next wait is 20 ms.
    while (!finished && !aborted(abort) && clock.elapsed() < kLpstatWaitMs)
        finished = lpstat.waitForFinished(int(qMin<qint64>(kAbortSliceMs, kLpstatWaitMs - clock.elapsed())));
    if (!finished) {
        // An abort is not a fault of lpstat, so it leaves the remembered outcome alone.
        if (!aborted(abort))
            lpstatOutcome(QStringLiteral("lpstat command timed out"));
        lpstat.kill();
        // Gives the killed process time to end before the QProcess object is destroyed.
        lpstat.waitForFinished(kLpstatWaitMs);
        return {};
    }
    if (lpstat.exitStatus() != QProcess::NormalExit || lpstat.exitCode() != 0) {
        lpstatOutcome(QStringLiteral("lpstat command failed: %1")
                          .arg(QString::fromLocal8Bit(lpstat.readAllStandardError()).trimmed()));
        return {};
    }
    lpstatOutcome(QString());
    QStringList queues;
    const QStringList lines =
        QString::fromLocal8Bit(lpstat.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        // "printer <queue> is idle. ..." (a word that merely begins with
        // "printer" names no queue)
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // "printer POS58 is idle." yields POS58. The line that -d adds, "system default
        // destination: POS58", starts with another word and is passed over.
        if (parts.size() >= 2 && parts.first() == QLatin1String("printer"))
            queues.append(parts.at(1));
    }
    return queues;
}

} // namespace

std::shared_ptr<PrinterPoller> PrinterPoller::shared()
{
    // A weak reference, so the poller lives only as long as a caller holds it; the next call after
    // the last release creates a new one.
    static std::weak_ptr<PrinterPoller> current;
    std::shared_ptr<PrinterPoller> poller = current.lock();
    if (!poller) {
        poller = std::shared_ptr<PrinterPoller>(new PrinterPoller);
        current = poller;
    }
    return poller;
}

PrinterPoller::PrinterPoller()
{
    // Precise: a coarse timer may fire early, and lpstat must not run more
    // often than once per interval.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(IntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &PrinterPoller::onTick);
}

PrinterPoller::~PrinterPoller()
{
    m_timer.stop();
    if (m_thread) {
        // The flag has to be set before the wait, or a hanging lpstat would hold the destructor
        // for its full timeout. The worker reads this member, so it must be finished before the
        // object goes. The USB and serial steps do not look at the flag and run to their end.
        m_abort = true;
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
}

// The service pointer serves only as a key and is not dereferenced here. The timer runs while at
// least one service is registered, and a service joining later does not restart the interval.
void PrinterPoller::setPolling(const QObject *service, bool polling)
{
    if (polling) {
        m_polling.insert(service);
        if (!m_timer.isActive())
            m_timer.start();
    } else {
        m_polling.remove(service);
        if (m_polling.isEmpty())
            m_timer.stop();
    }
}

// An empty result means that a scan is running or has just been started, and its result will
// arrive through scanned. A value is returned only when the last scan is recent enough to be used
// again.
std::optional<PrinterScan> PrinterPoller::pollNow()
{
    if (isScanning())
        return std::nullopt;
    // Age counts from the start of the last scan, not from its end. isValid() comes first because
    // elapsed() has no meaning on a timer that was never started.
    if (m_latest && m_lastStart.isValid() && m_lastStart.elapsed() < IntervalMs)
        return m_latest;
    startScan();
    return std::nullopt;
}

void PrinterPoller::onTick()
{
    if (m_polling.isEmpty()) {
        m_timer.stop();
        return;
    }
    // A tick that falls into a running scan is dropped, not made up for later.
    if (!isScanning())
        startScan();
}

// Must be called only when no scan is running, because m_thread is overwritten without a check.
void PrinterPoller::startScan()
{
    // The next tick is a whole interval after this scan began.
    if (!m_polling.isEmpty())
        m_timer.start();
    m_lastStart.start();
    // The queue names are read here on the calling thread and copied into the worker.
    const QStringList queues = PrintService::systemQueueNames();
    const QString defaultQueue = PrintService::systemDefaultQueue();
    m_thread = QThread::create([this, queues, defaultQueue] {
        const PrinterScan result = scan(queues, defaultQueue, &m_abort);
        // Discarded with the poller if it is going: its destructor waits for
        // this thread, and a deleted object's posted calls are dropped.
        QMetaObject::invokeMethod(this, [this, result] { onScanFinished(result); }, Qt::QueuedConnection);
    });
    m_thread->setObjectName(QStringLiteral("printer-poll"));
    m_thread->start(QThread::LowPriority);
}

void PrinterPoller::onScanFinished(const PrinterScan &result)
{
    if (m_thread) {
        // The queued call can arrive while the worker is still returning from its function, and a
        // QThread must not be deleted before it has finished.
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    // Stored before the signal, so a slot that asks the poller again does not see the previous
    // result.
    m_latest = result;
    emit scanned(result);
}

// Collects names in a fixed order: system queues, extra lpstat queues, USB printers, serial ports.
// names holds everything found, while choosable holds just the USB printers and the serial ports
// with a known printer vendor.
PrinterScan PrinterPoller::scan(const QStringList &queues, const QString &defaultQueue, const std::atomic_bool *abort)
{
    PrinterScan result;
    QStringList &names = result.names;

    log()->debug(QStringLiteral("Found %1 printer(s) via QPrinterInfo").arg(queues.size()));
    for (const QString &queue : queues) {
        if (queue.isEmpty())
            continue;
        names.append(queue);
        log()->debug(QStringLiteral("  - Printer: %1").arg(queue));
    }

    int added = 0;
    for (const QString &queue : lpstatQueues(abort)) {
        // lpstat often reports queues that Qt has already listed; only new ones are added and
        // counted.
        if (names.contains(queue))
            continue;
        names.append(queue);
        ++added;
        log()->debug(QStringLiteral("  - Printer from lpstat: %1").arg(queue));
    }
    log()->debug(QStringLiteral("Found %1 additional printer(s) via lpstat").arg(added));

    const QStringList usb = UsbPrinterService::getUsbPrinterNames();
    for (const QString &name : usb) {
        // Comes before the duplicate check, so a USB name that is already listed as a queue is
        // still choosable.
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
        // A vendor ID that belongs to no known printer maker rules the port out. A port without an
        // ID could be anything, so it is listed but not made choosable.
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

    // A default queue that is already listed keeps its place and gets no mark. One that was not
    // found goes to the front, for example as "POS58 (Default)".
    if (!defaultQueue.isEmpty() && !names.contains(defaultQueue)) {
        names.prepend(defaultQueue + kDefaultMark);
        log()->debug(QStringLiteral("Default printer: %1").arg(defaultQueue));
    }
    log()->debug(QStringLiteral("Total printers found: %1").arg(names.size()));
    return result;
}

} // namespace Tillora::Services::Print
