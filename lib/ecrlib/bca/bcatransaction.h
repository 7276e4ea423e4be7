#pragma once

#include "ecrlib/bca/bcamessage.h"
#include "ecrlib/bca/bcaprotocol.h"
#include "ecrlib/ecrconfig.h"
#include "ecrlib/ecrtransactionresult.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>

namespace EcrLib {
class IEcrTransport;
}

namespace EcrLib::Bca {

// Runs BCA exchanges on the worker thread: send with handshake, receive,
// parse, build the result, audit it, report it. Lives on that thread; every
// use of the transport during an exchange happens here.
class BcaTransactionWorker final : public QObject
{
    Q_OBJECT
public:
    explicit BcaTransactionWorker(IEcrTransport *transport, QObject *parent = nullptr);

    void setConfig(const EcrConfig &config);
    // Set from the owner's thread while it is being destroyed: requests not
    // yet started are dropped.
    void stop() { m_stopping = true; }

    // One whole exchange on the calling thread with the given protocol; also
    // the synchronous path of BcaTransaction. Emits nothing but trace lines
    // through the protocol; writes the audit line.
    static EcrTransactionResult runExchange(IEcrTransport *transport, BcaProtocol &protocol,
                                            const QByteArray &message, QString *failure,
                                            const std::function<void(const QString &)> &log);

public slots:
    void executeTransaction(const QByteArray &message);
    // Reports a request the facade refused before anything was written, in
    // queue order with the exchanges.
    void refuse(const QString &error);

signals:
    void transactionCompleted(const EcrLib::EcrTransactionResult &result);
    void transactionFailed(const QString &error);
    void protocolLog(const QString &text);

private:
    IEcrTransport *m_transport; // not owned
    BcaProtocol m_protocol;
    EcrConfig m_config;
    std::atomic<bool> m_stopping{false};
};

// A connected BCA terminal, held by the terminal service on the GUI thread.
// Each operation queues one exchange on the worker thread and returns at once;
// its outcome arrives later as transactionCompleted (approved or declined:
// check result.success) or transactionFailed (no usable answer), in the order
// the requests were queued. Does not own the transport: its owner moves it to
// workerThread() after a successful connect and deletes it after this object.
// Destruction waits for an exchange in progress (it is bounded by the send
// attempts and the response time-out), drops queued ones and hands the
// transport back to the destroying thread.
class BcaTransaction final : public QObject
{
    Q_OBJECT
public:
    // Largest amount a sale or QRIS payment may ask: 12 digits of cents.
    static constexpr qint64 MaxAmount = 9999999999LL;

    explicit BcaTransaction(IEcrTransport *transport, QObject *parent = nullptr);
    ~BcaTransaction() override;

    void setConfig(const EcrConfig &config);
    EcrConfig config() const { return m_config; }
    bool connectToTerminal();
    void disconnectFromTerminal();
    bool isConnected() const;
    QThread *workerThread() { return &m_thread; }

    void executeAsync(const BcaRequest &request);
    // Runs on the calling thread; only while the transport still belongs to
    // it (before it was handed to the worker). Later it refuses with a failed
    // result and touches nothing.
    EcrTransactionResult executeSync(const BcaRequest &request);

    void saleDebitCredit(qint64 amount);
    void saleContactless(qint64 amount);
    void paymentQris(qint64 amount);
    void inquiryQris(const QString &reference);
    void voidTransaction(const QString &invoiceNumber);
    void settlement();
    void echoTest();

signals:
    void transactionCompleted(const EcrLib::EcrTransactionResult &result);
    void transactionFailed(const QString &error);
    void connectionStatusChanged(bool connected);
    void protocolLog(const QString &text);

private:
    void executeAmount(const BcaRequest &request, qint64 amount);

    IEcrTransport *m_transport; // not owned
    BcaProtocol m_protocol; // the synchronous path only
    EcrConfig m_config;
    QThread m_thread;
    BcaTransactionWorker *m_worker; // lives on m_thread, deleted when it finishes
};

} // namespace EcrLib::Bca
