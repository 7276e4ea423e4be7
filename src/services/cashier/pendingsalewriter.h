#pragma once

#include "services/cashier/cartservice.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace Tillora::Services::Cashier {

// Writes one tab's pending-sale file on a thread of its own, so the scan that
// changed the sale does not wait for the JSON and the disk.
//
// Jobs run one at a time in the order asked; a sale still waiting is replaced
// by a newer one (only the latest sale matters, and it is written after
// everything asked before it). Each write is durable (Utils::writeFileDurably:
// temporary file, fsync, rename, folder fsync, mode 0600) and is skipped when
// the sale is the one last written and the file is still there. flush()
// blocks until every job asked so far is done and then delivers their
// results (writeFinished) on the calling thread. Owned by the tab's Sale; the
// GUI thread is the only caller.
class PendingSaleWriter final : public QObject
{
    Q_OBJECT
public:
    struct Sale
    {
        int customerId = 0;
        QString customerName;
        QVariantList items; // the cart's exported lines (implicitly shared, read only)
        QString posReference;
        QString createdAt;
        QJsonObject heldSale; // a terminal-approved payment not yet submitted; empty: none
        // Instead of items: the cart's own lines, exported on the writer thread.
        std::optional<Services::Cashier::CartService::Snapshot> cart;
    };

    explicit PendingSaleWriter(QObject *parent = nullptr);
    ~PendingSaleWriter() override; // finishes what was asked, then stops the thread

    void save(const QString &path, Sale sale);
    // Removes the file, after the writes asked before.
    void remove(const QString &path);
    void flush();

signals:
    // On the GUI thread, once per write that was tried (skipped ones report nothing).
    void writeFinished(const QString &path, bool ok, const QString &error);

private:
    struct Job
    {
        bool remove = false;
        QString path;
        Sale sale;
    };
    void run();
    void perform(const Job &job);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    bool m_stop = false;
    // Worker-thread state: the last sale on disk, without its time.
    QString m_lastPath;
    QJsonObject m_lastWritten; // compared as it is: the sale is serialized once, for the file
    std::thread m_thread;
};

} // namespace Tillora::Services::Cashier
