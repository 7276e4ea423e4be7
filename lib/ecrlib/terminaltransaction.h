#pragma once

#include "ecrlib/ecrconfig.h"
#include "ecrlib/ecrtransactionresult.h"

#include <QObject>
#include <QThread>

#include <atomic>

namespace EcrLib {

class IEcrTransport;

// The part of a bank's worker every bank shares: the outcome signals, the
// refusal of a request the facade turned down, and the stop flag set while
// its facade is destroyed (requests not yet started are then dropped).
class TransactionWorker : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Copies the record and sets the worker protocol's time-outs and retries.
    virtual void setConfig(const EcrConfig &config) = 0;
    // Set from the facade's thread while it is being destroyed.
    void stop() { m_stopping = true; }
    bool stopping() const { return m_stopping; }

public slots:
    // Reports a request the facade refused before anything was written, in
    // queue order with the exchanges.
    void refuse(const QString &error);

signals:
    void transactionCompleted(const EcrLib::EcrTransactionResult &result);
    void transactionFailed(const QString &error);
    void protocolLog(const QString &text);

private:
    std::atomic<bool> m_stopping{false};
};

// The facade of one connected terminal, whatever the bank, held by the
// terminal service on the GUI thread. It owns the worker thread and the
// worker (a bank's TransactionWorker), reports the worker's outcomes as its
// own signals in request order and never blocks on an exchange, except in
// its destructor: that waits for the exchange in progress, drops queued ones
// and hands the transport back to the destroying thread, so its owner can
// close and delete it there. Does not own the transport: its owner moves it
// to workerThread() after a successful connect and deletes it after this.
class TerminalTransaction : public QObject
{
    Q_OBJECT
public:
    ~TerminalTransaction() override;

    // Before the first request: the facade's copy and, queued, the worker's.
    void setConfig(const EcrConfig &config);
    EcrConfig config() const { return m_config; }
    // Closes an open link, opens it with the record and reports the status;
    // connections and disconnections are audited for the bank.
    bool connectToTerminal();
    void disconnectFromTerminal();
    bool isConnected() const;
    QThread *workerThread() { return &m_thread; }

signals:
    void transactionCompleted(const EcrLib::EcrTransactionResult &result);
    void transactionFailed(const QString &error);
    void connectionStatusChanged(bool connected);
    void protocolLog(const QString &text);

protected:
    // `worker` is taken over (it lives on the worker thread from here on);
    // `traceConnections` adds "Connected to"/"Disconnected" trace lines.
    TerminalTransaction(const QString &bank, IEcrTransport *transport, TransactionWorker *worker,
                        bool traceConnections, QObject *parent);

    // Sets the facade's own protocol (the synchronous path) from the record.
    virtual void configureProtocol(const EcrConfig &config) = 0;

    // Queues one exchange: the worker's executeTransaction(block).
    void queueBlock(const QByteArray &block);
    // Traces `text` and reports it as a failure in its place in the queue.
    void refuse(const QString &text);
    // True while the transport still belongs to the calling thread (the
    // synchronous path may use it only then).
    bool linkOnThisThread() const;

    IEcrTransport *transport() const { return m_transport; }
    TransactionWorker *worker() const { return m_worker; }
    QString bank() const { return m_bank; }

private:
    QString m_bank;
    IEcrTransport *m_transport; // not owned
    EcrConfig m_config;
    bool m_traceConnections;
    QThread m_thread;
    TransactionWorker *m_worker; // lives on m_thread, deleted when it finishes
};

} // namespace EcrLib
