#pragma once

#include "ecrlib/bni/bnimessage.h"
#include "ecrlib/bni/bniprotocol.h"
#include "ecrlib/ecrconfig.h"
#include "ecrlib/ecrtransactionresult.h"
#include "ecrlib/terminaltransaction.h"

#include <functional>

namespace EcrLib {
class IEcrTransport;
}

namespace EcrLib::Bni {

// Runs BNI exchanges on the worker thread: send with handshake, receive,
// parse, build the result, audit it, report it. Lives on that thread.
class BniTransactionWorker final : public TransactionWorker
{
    Q_OBJECT
public:
    explicit BniTransactionWorker(IEcrTransport *transport, QObject *parent = nullptr);

    void setConfig(const EcrConfig &config) override;

    // One whole exchange on the calling thread with the given protocol. On
    // failure `failure` names the step that failed (without the "BNI: "
    // prefix) and the audit line of type "UNKNOWN" is written; on success
    // the audit line takes `typeName` or, when empty, the answer's type name.
    static EcrTransactionResult runExchange(IEcrTransport *transport, BniProtocol &protocol,
                                            const QByteArray &block, const QString &typeName,
                                            QString *failure, const std::function<void(const QString &)> &log);

public slots:
    void executeTransaction(const QByteArray &block);

private:
    IEcrTransport *m_transport; // not owned
    BniProtocol m_protocol;
    EcrConfig m_config;
};

// A connected BNI terminal (see TerminalTransaction for threads and
// ownership). Each operation queues one exchange on the worker thread and
// returns at once; its outcome arrives later as transactionCompleted
// (approved or declined: check result.success) or transactionFailed
// ("BNI: ..."), in the order the requests were queued.
//
// An answer of another transaction type, or of a sale or QRIS payment with
// another non-zero amount, belongs to an earlier request: it is acknowledged
// and audited on its own line, never delivered, and the wait goes on.
class BniTransaction final : public TerminalTransaction
{
    Q_OBJECT
public:
    explicit BniTransaction(IEcrTransport *transport, QObject *parent = nullptr);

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

protected:
    void configureProtocol(const EcrConfig &config) override;

private:
    void executeAmount(const BniRequest &request);

    BniProtocol m_protocol; // the synchronous path only
};

} // namespace EcrLib::Bni
