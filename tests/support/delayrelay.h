#pragma once

// A loopback TCP relay that holds every byte for a fixed time each way, as a
// link with that much latency would: for measuring what round trips cost.
// Runs in a thread of its own.

#include <QObject>
#include <QString>

class QThread;

namespace Tillora::Test {

class DelayRelayWorker;

class DelayRelay final : public QObject
{
    Q_OBJECT
public:
    // Forwards 127.0.0.1:port() to 127.0.0.1:targetPort, each direction oneWayMs late.
    DelayRelay(quint16 targetPort, int oneWayMs, QObject *parent = nullptr);
    ~DelayRelay() override;

    quint16 port() const;
    int connectionCount() const;

private:
    QThread *m_thread = nullptr;
    DelayRelayWorker *m_worker = nullptr;
};

} // namespace Tillora::Test
