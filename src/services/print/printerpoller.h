#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>

class QThread;

namespace Tillora::Services::Print {

// One look at the printers around the program.
struct PrinterScan
{
    QStringList names;
    // What may become the default on its own: USB printers and serial ports
    // of known printer vendors.
    QStringList choosable;
};

// Polls the printer list for the whole program: however many PrintService
// objects poll, lpstat and the USB and serial scans run at most once per
// IntervalMs, on a worker thread, and every service gets the result through
// scanned. The system's queue names are read on the poller's own thread
// before a scan goes out (the print-support plugin is not called from
// another thread).
//
// Shared by the PrintService objects alive (shared()) and gone with the last
// of them; its destructor stops a scan in flight and waits for its thread, so
// no thread outlives it and no result reaches a dead service.
class PrinterPoller final : public QObject
{
    Q_OBJECT
public:
    static constexpr int IntervalMs = 3000;

    static std::shared_ptr<PrinterPoller> shared();
    ~PrinterPoller() override;

    // A service starts or stops wanting polls; the timer runs while one does.
    void setPolling(const QObject *service, bool polling);
    // A poll due now: the latest result when a scan began less than an
    // interval ago; otherwise nothing, and the result of the scan in flight
    // (started now when none is) comes through scanned.
    std::optional<PrinterScan> pollNow();
    bool isScanning() const { return m_thread != nullptr; }

    // The blocking part of a scan, for any thread: lpstat, the USB buses and
    // the serial ports, listed after the given queue names, with the default
    // queue marked in front when unlisted. A set abort flag ends a waiting
    // lpstat at once.
    static PrinterScan scan(const QStringList &queues, const QString &defaultQueue,
                            const std::atomic_bool *abort = nullptr);

signals:
    void scanned(const Tillora::Services::Print::PrinterScan &scan);

private:
    PrinterPoller();
    void onTick();
    void startScan();
    void onScanFinished(const PrinterScan &scan);

    QTimer m_timer;
    QSet<const QObject *> m_polling;
    QElapsedTimer m_lastStart;
    std::optional<PrinterScan> m_latest;
    QThread *m_thread = nullptr;
    std::atomic_bool m_abort{false};
};

} // namespace Tillora::Services::Print
