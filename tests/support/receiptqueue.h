#pragma once

// A receipt printer the real program sees through CUPS: a private scheduler
// (scripts/receipt-queue) with one raw queue, listening only on a socket in a
// temporary folder. A program started with environment() lists the queue as
// the system's (and its default) and prints to it with the real "lp"; every
// job's bytes are kept and read back with jobs(). Without cupsd and lp on the
// machine, toolsPresent() is false.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace Tillora::Test {

class ReceiptQueue final
{
public:
    explicit ReceiptQueue(const QString &queue = QStringLiteral("KasirPrinter"));
    ~ReceiptQueue();
    ReceiptQueue(const ReceiptQueue &) = delete;
    ReceiptQueue &operator=(const ReceiptQueue &) = delete;

    static bool toolsPresent();
    // Starts the scheduler and waits until it lists the queue.
    bool start(int timeoutMs = 15000);
    QString queue() const { return m_queue; }
    QString server() const; // what CUPS_SERVER names
    // The base environment with CUPS_SERVER pointed at this scheduler.
    QProcessEnvironment environment(QProcessEnvironment base) const;

    // A queue that does not accept jobs makes "lp" fail at once (a printer
    // out of order); true when the scheduler took the change.
    bool setAccepting(bool accepting);

    // Every job printed so far, oldest first.
    QList<QByteArray> jobs() const;
    // The scheduler's error log (why a job did not come out).
    QByteArray errorLog() const;

private:
    bool queueListed() const;

    QString m_queue;
    QTemporaryDir m_dir;
    QProcess m_scheduler;
};

} // namespace Tillora::Test
