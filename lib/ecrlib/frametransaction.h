#pragma once

#include "ecrlib/commandframeprotocol.h"
#include "ecrlib/ecrconfig.h"
#include "ecrlib/ecrtransactionresult.h"
#include "ecrlib/framefields.h"
#include "ecrlib/terminaltransaction.h"

#include <functional>
#include <memory>

namespace EcrLib {

class IEcrTransport;

// What sets one bank of the command-frame family apart in the transaction
// pattern: its tag, its link, how it reads an answer and names a request,
// and which requests charge an amount.
struct FrameBank
{
    QString tag; // "BSI", "MANDIRI", "BRI": failure texts, trace and audit lines
    std::function<std::unique_ptr<CommandFrameProtocol>()> makeProtocol;
    // The answer's data read by the answer frame's type and sub-type; false
    // when it cannot be read. `unreadableAmount` gets an amount field that
    // held more than the bank's amount form (empty when none did).
    bool (*readAnswer)(const QByteArray &data, char type, char subType, EcrTransactionResult *result,
                       QString *unreadableAmount) = nullptr;
    QString (*typeName)(char type, char subType) = nullptr;
    // The amount a request charges, read from its data; 0 for one that
    // charges nothing.
    qint64 (*chargedAmount)(char type, char subType, const QByteArray &data) = nullptr;
};

// FrameBank::readAnswer for a bank response class (parse, then toResult).
template <class Response>
bool readAnswerAs(const QByteArray &data, char type, char subType, EcrTransactionResult *result,
                  QString *unreadableAmount)
{
    Response response;
    if (!response.parse(data, type, subType))
        return false;
    *result = response.toResult();
    *unreadableAmount = response.unreadableAmount;
    return true;
}

// Runs the exchanges of one family terminal on the worker thread: send with
// handshake, receive, read, audit, report. Lives on that thread; every use of
// the transport during an exchange happens here.
class FrameTransactionWorker final : public TransactionWorker
{
    Q_OBJECT
public:
    FrameTransactionWorker(const FrameBank &bank, IEcrTransport *transport, QObject *parent = nullptr);

    void setConfig(const EcrConfig &config) override;

    // One whole exchange on the calling thread; also the synchronous path of
    // the facade (`sync`: "<TAG>: Send failed" and the audit type "Sync").
    // On failure `failure` holds the text and the result only that text.
    // Writes the audit lines.
    static EcrTransactionResult runExchange(const FrameBank &bank, IEcrTransport *transport,
                                            CommandFrameProtocol &protocol, const FrameRequest &request,
                                            bool sync, QString *failure,
                                            const std::function<void(const QString &)> &log);

public slots:
    void executeTransaction(char type, char subType, const QByteArray &data);

private:
    FrameBank m_bank;
    IEcrTransport *m_transport; // not owned
    std::unique_ptr<CommandFrameProtocol> m_protocol;
    EcrConfig m_config;
};

// A connected terminal of the family (see TerminalTransaction for threads
// and ownership): the facade the bank classes (BsiTransaction,
// MandiriTransaction, BriTransaction) build their operations on. Each
// operation queues one exchange on the worker thread and returns at once;
// its outcome arrives as transactionCompleted (approved or declined: check
// result.success) or transactionFailed ("<TAG>: ..."), in the order the
// requests were queued. A charge whose amount does not fit its field is
// refused in its place before anything is written ("<TAG>: Amount out of
// range: %1").
//
// An answer of another type byte, or of a charge with another non-zero
// amount, belongs to an earlier request: it is acknowledged and audited on
// its own line, never delivered, and the wait goes on.
class FrameTransaction : public TerminalTransaction
{
    Q_OBJECT
public:
    using TerminalTransaction::bank;

protected:
    FrameTransaction(const FrameBank &bank, IEcrTransport *transport, QObject *parent);

    void configureProtocol(const EcrConfig &config) override;

    void queue(const FrameRequest &request);
    // True when minValue <= value <= maxValue; otherwise the request is
    // refused in its place in the queue ("<TAG>: <what> out of range: %1")
    // and false returned.
    bool accept(qint64 value, qint64 minValue, qint64 maxValue, const QString &what);
    // A charge of 1 to maxAmount Rupiah is queued, any other refused.
    void queueCharge(const FrameRequest &request, qint64 amount, qint64 maxAmount);
    // Runs on the calling thread; only while the transport still belongs to
    // it (before it was handed to the worker). Later it refuses with a failed
    // result and touches nothing.
    EcrTransactionResult runSync(const FrameRequest &request);

private:
    FrameBank m_bank;
    std::unique_ptr<CommandFrameProtocol> m_protocol; // the synchronous path only
};

} // namespace EcrLib
