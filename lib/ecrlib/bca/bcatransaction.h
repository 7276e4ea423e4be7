#pragma once

#include "ecrlib/bca/bcamessage.h"
#include "ecrlib/bca/bcaprotocol.h"
#include "ecrlib/ecrconfig.h"
#include "ecrlib/ecrtransactionresult.h"
#include "ecrlib/terminaltransaction.h"

#include <functional>

namespace EcrLib {
class IEcrTransport;
}

namespace EcrLib::Bca {

// Runs BCA exchanges on the worker thread: send with handshake, receive,
// parse, build the result, audit it, report it. Lives on that thread; every
// use of the transport during an exchange happens here.
class BcaTransactionWorker final : public TransactionWorker
{
    Q_OBJECT
public:
    explicit BcaTransactionWorker(IEcrTransport *transport, QObject *parent = nullptr);

    void setConfig(const EcrConfig &config) override;

    // One whole exchange on the calling thread with the given protocol; also
    // the synchronous path of BcaTransaction. Emits nothing but trace lines
    // through the protocol; writes the audit line.
    static EcrTransactionResult runExchange(IEcrTransport *transport, BcaProtocol &protocol,
                                            const QByteArray &message, QString *failure,
                                            const std::function<void(const QString &)> &log);

public slots:
    void executeTransaction(const QByteArray &message);

private:
    IEcrTransport *m_transport; // not owned
    BcaProtocol m_protocol;
    EcrConfig m_config;
};

// A connected BCA terminal (see TerminalTransaction for threads and
// ownership; destruction waits for the exchange in progress, bounded by the
// send attempts and the response time-out). Each operation queues one
// exchange on the worker thread and returns at once; its outcome arrives
// later as transactionCompleted (approved or declined: check result.success)
// or transactionFailed (no usable answer), in the order the requests were
// queued.
class BcaTransaction final : public TerminalTransaction
{
    Q_OBJECT
public:
    // Largest amount a sale or QRIS payment may ask: 12 digits of cents.
    static constexpr qint64 MaxAmount = 9999999999LL;

    explicit BcaTransaction(IEcrTransport *transport, QObject *parent = nullptr);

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

protected:
    void configureProtocol(const EcrConfig &config) override;

private:
    void executeAmount(const BcaRequest &request, qint64 amount);

    BcaProtocol m_protocol; // the synchronous path only
};

} // namespace EcrLib::Bca
