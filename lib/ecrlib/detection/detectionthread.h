#pragma once

#include "ecrlib/detection/bankdetector.h"
#include "ecrlib/ecrconfig.h"

#include <QObject>

#include <atomic>
#include <functional>

class QThread;

namespace EcrLib {
class IEcrTransport;
}

namespace EcrLib::Detection {

// Runs one bank detection on a thread of its own, so the caller's thread
// keeps taking events meanwhile. The link (closed, borrowed, living on the
// caller's thread) goes to the worker, is opened there, probed and closed,
// and comes back to the caller's thread before the result is reported.
//
// Progress and the result arrive as queued calls on the context object's
// thread; the context must outlive this object (queued calls still waiting
// when it goes are dropped with it). Destroying this object
// while detection runs cuts the probes short and waits for the thread: no
// thread outlives it, and the link is back home and closed.
class DetectionThread final
{
public:
    using Progress = std::function<void(const QString &tryingBank)>;
    // opened: false when the link did not open (nothing was probed).
    using Finished = std::function<void(bool opened, const BankDetector::Result &result)>;

    DetectionThread(IEcrTransport *transport, const EcrConfig &config,
                    int probeTimeoutMs = BankDetector::DefaultProbeTimeoutMs);
    ~DetectionThread();
    DetectionThread(const DetectionThread &) = delete;
    DetectionThread &operator=(const DetectionThread &) = delete;

    void start(QObject *context, Progress progress, Finished finished);
    bool isRunning() const;

private:
    IEcrTransport *m_transport;
    EcrConfig m_config;
    int m_probeTimeoutMs;
    QThread *m_thread = nullptr;
    std::atomic_bool m_abort{false};
};

} // namespace EcrLib::Detection
