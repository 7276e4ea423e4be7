#pragma once

#include "ecrlib/bni/bnimessage.h"
#include "ecrlib/bni/bniprotocol.h"
#include "ecrlib/ecrconfig.h"
#include "ecrlib/ecrtransactionresult.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>

namespace EcrLib {
class IEcrTransport;
}

namespace EcrLib::Bni {

// Runs BNI exchanges on the worker thread: send with handshake, receive,
// parse, build the result, audit it, report it. Lives on that thread.
class BniTransactionWorker final : public QObject
{
    Q_OBJECT
public:
    explicit BniTransactionWorker(IEcrTransport *transport, QObject *parent = nullptr);

    void setConfig(const EcrConfig &config);
    // Set from the owner's thread while it is being destroyed: requests not
    // yet started are dropped.
    void stop() { m_stopping = true; }

    // One whole exchange on the calling thread with the given protocol. On
    // failure `failure` names the step that failed (without the "BNI: "
    // prefix) and the audit line of type "UNKNOWN" is written; on success
    // the audit line takes `typeName` or, when empty, the answer's type name.
    static EcrTransactionResult runExchange(IEcrTransport *transport, BniProtocol &protocol,
                                            const QByteArray &block, const QString &typeName,
                                            QString *failure, const std::function<void(const QString &)> &log);

public slots:
    void executeTransaction(const QByteArray &block);
    // Reports a request the facade refused before anything was written, in
    // queue order with the exchanges.
    void refuse(const QString &error);

signals:
    void transactionCompleted(const EcrLib::EcrTransactionResult &result);
    void transactionFailed(const QString &error);
    void protocolLog(const QString &text);

private:
    IEcrTransport *m_transport; // not owned
    BniProtocol m_protocol;
    EcrConfig m_config;
    std::atomic<bool> m_stopping{false};
};

// A connected BNI terminal, held by the terminal service on the GUI thread.
// Each operation queues one exchange on the worker thread and returns at
// once; its outcome arrives later as transactionCompleted (approved or
// declined: check result.success) or transactionFailed ("BNI: ..."), in the
// order the requests were queued. Does not own the transport: its owner moves
// it to workerThread() after a successful connect and deletes it after this
// object. Destruction waits for an exchange in progress, drops queued ones
// and hands the transport back to the destroying thread.
//
// An answer of another transaction type, or of a sale or QRIS payment with
// another non-zero amount, belongs to an earlier request: it is acknowledged
// and audited on its own line, never delivered, and the wait goes on.
class BniTransaction final : public QObject
{
    Q_OBJECT
public:
    explicit BniTransaction(IEcrTransport *transport, QObject *parent = nullptr);
    ~BniTransaction() override;

    void setConfig(const EcrConfig &config);
    EcrConfig config() const { return m_config; }
    bool connectToTerminal();
    void disconnectFromTerminal();
    bool isConnected() const;
    QThread *workerThread() { return &m_thread; }

    void executeAsync(const BniRequest &request);
    // Runs on the calling thread; only while the transport still belongs to
    // it (before it was handed to the worker). Later it refuses with a failed
    // result and touches nothing.
    EcrTransactionResult executeSync(const BniRequest &request);

    // Amounts of 0 or less or above BniRequest::MaxAmount are refused
    // before anything is written ("BNI: Amount out of range: %1").
    void sale(qint64 amount);
    void generateAndCheckQris(qint64 amount);
    void checkPaymentQris(const QString &reference);
    void voidTransaction(const QString &invoiceNumber);
    void settlement();
    void echoTest();

signals:
    void transactionCompleted(const EcrLib::EcrTransactionResult &result);
    void transactionFailed(const QString &error);
    void connectionStatusChanged(bool connected);
    void protocolLog(const QString &text);

private:
    void executeAmount(const BniRequest &request);

    IEcrTransport *m_transport; // not owned
    BniProtocol m_protocol; // the synchronous path only
    EcrConfig m_config;
    QThread m_thread;
    BniTransactionWorker *m_worker; // lives on m_thread, deleted when it finishes
};

} // namespace EcrLib::Bni
