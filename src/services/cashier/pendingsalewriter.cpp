/*
 * Moves pending-sale writes and removals from the caller to a worker thread through a queue.
 * save() and remove() add jobs under the mutex and wake run(), which takes them one by one and
 * carries them out unlocked in perform(); write results travel back as queued calls to this
 * object's thread. m_jobs, m_busy and m_stop are shared under the mutex, while m_lastPath and
 * m_lastWritten belong to the worker alone and need no lock.
 */
#include "services/cashier/pendingsalewriter.h"

#include "utils/durablefile.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>

namespace Tillora::Services::Cashier {

namespace {

// Leaves out created_at, so perform() can see that two sales differ in nothing but their time. A
// cart snapshot, when there is one, wins over items.
QJsonObject saleObject(const PendingSaleWriter::Sale &sale)
{
    QJsonObject object{
        {QStringLiteral("customer_id"), sale.customerId},
        {QStringLiteral("customer_name"), sale.customerName},
        {QStringLiteral("items"), QJsonArray::fromVariantList(sale.cart ? sale.cart->items() : sale.items)},
        {QStringLiteral("pos_reference"), sale.posReference},
    };
    if (!sale.heldSale.isEmpty())
        object.insert(QStringLiteral("held_sale"), sale.heldSale);
    return object;
}

} // namespace

// The thread starts here at once; m_thread is declared last in the class so that the mutex and
// queue it uses already exist.
PendingSaleWriter::PendingSaleWriter(QObject *parent)
    : QObject(parent), m_thread([this] { run(); })
{
}

// Results still waiting for delivery are dropped with the object; call flush() first if they
// matter.
PendingSaleWriter::~PendingSaleWriter()
{
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void PendingSaleWriter::save(const QString &path, Sale sale)
{
    {
        std::lock_guard lock(m_mutex);
        // A sale not yet started is out of date: the newer one takes its place.
        if (!m_jobs.empty() && !m_jobs.back().remove && m_jobs.back().path == path)
            m_jobs.back().sale = std::move(sale);
        else
            m_jobs.push_back(Job{false, path, std::move(sale)});
    }
    m_wake.notify_one();
}

// A waiting save of the same file is dropped as pointless, but the removal is queued even so,
// because an earlier write may have left the file on disk.
void PendingSaleWriter::remove(const QString &path)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_jobs.empty() && !m_jobs.back().remove && m_jobs.back().path == path)
            m_jobs.pop_back();
        m_jobs.push_back(Job{true, path, {}});
    }
    m_wake.notify_one();
}

void PendingSaleWriter::flush()
{
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
    }
    // The results of those jobs are posted to this object: hand them out now.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void PendingSaleWriter::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            if (m_jobs.empty())
                return; // stopping, nothing left
            // Taking the job and setting m_busy happen under one lock; otherwise flush() could
            // find the queue empty while this job is still unwritten.
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_busy = true;
        }
        perform(job);
        {
            std::lock_guard lock(m_mutex);
            m_busy = false;
        }
        m_idle.notify_all();
    }
}

void PendingSaleWriter::perform(const Job &job)
{
    if (job.remove) {
        QFile::remove(job.path);
        if (job.path == m_lastPath)
            m_lastWritten = QJsonObject();
        return;
    }
    const QJsonObject object = saleObject(job.sale);
    // The file is checked too, so a sale deleted from outside is written again even when
    // unchanged.
    if (job.path == m_lastPath && object == m_lastWritten && QFile::exists(job.path))
        return;
    QJsonObject withTime = object;
    withTime.insert(QStringLiteral("created_at"), job.sale.createdAt);
    QString error;
    const bool ok = Utils::writeFileDurably(job.path, QJsonDocument(withTime).toJson(QJsonDocument::Indented), &error);
    // Remembered only after success, so saving the same sale again after a failure tries the disk
    // again.
    if (ok) {
        m_lastPath = job.path;
        m_lastWritten = object;
    }
    QMetaObject::invokeMethod(
        this, [this, path = job.path, ok, error] { emit writeFinished(path, ok, error); }, Qt::QueuedConnection);
}

} // namespace Tillora::Services::Cashier
