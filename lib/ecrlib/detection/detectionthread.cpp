/*
 * Runs the bank probes on a worker thread and hands the link and the result back to the thread
 * that started them. The probes see the link through a wrapper that waits in short slices and
 * looks at a shared abort flag before each one. The destructor sets that flag and then waits for
 * the worker, which uses this object's members until it ends.
 */
#include "ecrlib/detection/detectionthread.h"

#include "ecrlib/iecrtransport.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

namespace EcrLib::Detection {

namespace {

// How long a probe's wait may go on after it was told to stop.
constexpr int kAbortSliceMs = 50;

// The link as the detector sees it on the worker: the real one, with every
// wait cut into short slices so that an abort ends the probes at once.
class AbortableLink final : public IEcrTransport
{
public:
    AbortableLink(IEcrTransport *link, const std::atomic_bool &abort)
        : m_link(link)
        , m_abort(abort)
    {
    }

    bool open(const EcrConfig &config) override { return m_link->open(config); }
    void close() override { m_link->close(); }
    bool isOpen() const override { return m_link->isOpen(); }
    // After an abort, sends and line resets fail at once, so a probe gives up at its next step.
    bool sendRaw(const QByteArray &bytes) override { return !m_abort && m_link->sendRaw(bytes); }
    QByteArray readRaw(int timeoutMs) override
    {
        return sliced(timeoutMs, [this](int ms) { return m_link->readRaw(ms); });
    }
    QByteArray readByte(int timeoutMs) override
    {
        return sliced(timeoutMs, [this](int ms) { return m_link->readByte(ms); });
    }
    bool resetLine() override { return !m_abort && m_link->resetLine(); }
    bool setBaudRate(int baud) override { return m_link->setBaudRate(baud); }

private:
    // Reads in steps of at most 50 ms until bytes arrive, the abort flag is set or the time is
    // used up: 120 ms on a silent link become about 50, 50 and 20 ms. An abort returns no bytes,
    // just as a time-out does.
    template<typename Read>
    QByteArray sliced(int timeoutMs, Read read)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            if (m_abort)
                return {};
            // A slice may overrun, so the rest is kept from going negative. A time-out of 0 still
            // makes one read.
            const int left = int(std::max<qint64>(0, timeoutMs - clock.elapsed()));
            const QByteArray bytes = read(std::min(left, kAbortSliceMs));
            if (!bytes.isEmpty() || left <= kAbortSliceMs)
                return bytes;
        }
    }

    IEcrTransport *m_link;
    const std::atomic_bool &m_abort;
};

} // namespace

DetectionThread::DetectionThread(IEcrTransport *transport, const EcrConfig &config, int probeTimeoutMs)
    : m_transport(transport)
    , m_config(config)
    , m_probeTimeoutMs(probeTimeoutMs)
{
}

DetectionThread::~DetectionThread()
{
    if (!m_thread)
        return;
    m_abort = true;
    m_thread->wait();
    delete m_thread;
}

bool DetectionThread::isRunning() const { return m_thread && m_thread->isRunning(); }

void DetectionThread::start(QObject *context, Progress progress, Finished finished)
{
    // The thread object is kept until destruction, so a second start is ignored even after the
    // first detection has finished.
    if (m_thread)
        return;
    QThread *home = QThread::currentThread();
    QObject *target = context;
    m_thread = QThread::create([this, home, target, progress = std::move(progress), finished = std::move(finished)] {
        IEcrTransport *link = m_transport;
        const bool opened = link->open(m_config);
        BankDetector::Result result;
        if (opened) {
            AbortableLink abortable(link, m_abort);
            BankDetector detector;
            detector.setProbeTimeoutMs(m_probeTimeoutMs);
            // The lambda runs on the worker and only queues the progress call for the context's
            // thread.
            QObject::connect(&detector, &BankDetector::detectionProgress, &detector,
                             [target, progress](const QString &step) {
                                 if (progress)
                                     QMetaObject::invokeMethod(target, [progress, step] { progress(step); },
                                                               Qt::QueuedConnection);
                             },
                             Qt::DirectConnection);
            result = detector.detect(&abortable);
            link->close();
        }
        // Qt lets an object be moved away only from the thread it lives in, so the worker itself
        // sends the link home, also when it did not open. This comes before the result is queued,
        // so the handler finds the link back on its own thread.
        link->moveToThread(home);
        if (finished)
            QMetaObject::invokeMethod(target, [finished, opened, result] { finished(opened, result); },
                                      Qt::QueuedConnection);
    });
    m_thread->setObjectName(QStringLiteral("bank-detection"));
    // Must happen on the link's present thread and before the worker starts using it.
    m_transport->moveToThread(m_thread);
    m_thread->start();
}

} // namespace EcrLib::Detection
