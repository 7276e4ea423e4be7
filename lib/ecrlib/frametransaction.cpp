/*
 * Carries out request and answer exchanges with a command-frame terminal, either queued to a
 * worker or directly on the calling thread. Both ways run through the same static exchange
 * routine, which sends, waits, sets aside answers that belong to earlier requests, and writes the
 * audit lines. The facade and the worker each have their own protocol object but share the
 * transport, so the direct way is open only while the link is still on the calling thread. What
 * differs between banks comes in through the functions of FrameBank.
 */
#include "ecrlib/frametransaction.h"

#include "ecrlib/ecrlogger.h"
#include "ecrlib/iecrtransport.h"

#include <QElapsedTimer>

namespace EcrLib {

namespace {

// Used for the worker's protocol and for the facade's, so that both run with the same limits.
void configure(CommandFrameProtocol &protocol, const EcrConfig &config)
{
    protocol.setAckTimeoutMs(config.ackTimeoutMs);
    protocol.setMaxRetries(config.maxRetries);
    protocol.setResponseTimeoutMs(config.responseTimeoutMs);
}

} // namespace

// --- worker ------------------------------------------------------------------

FrameTransactionWorker::FrameTransactionWorker(const FrameBank &bank, IEcrTransport *transport, QObject *parent)
    : TransactionWorker(parent), m_bank(bank), m_transport(transport), m_protocol(bank.makeProtocol())
{
    // Each protocol line goes two ways: out as the worker's signal and into the log under the
    // bank's tag.
    connect(m_protocol.get(), &CommandFrameProtocol::protocolLog, this, [this](const QString &text) {
        emit protocolLog(text);
        EcrLogger::instance()->logProtocol(m_bank.tag, text);
    });
}

void FrameTransactionWorker::setConfig(const EcrConfig &config)
{
    m_config = config;
    configure(*m_protocol, config);
}

// Sends once, then reads answers until one fits this request or the time runs out. A decline that
// can be read counts as success here: failure is left empty and the response code tells the
// outcome.
EcrTransactionResult FrameTransactionWorker::runExchange(const FrameBank &bank, IEcrTransport *transport,
                                                         CommandFrameProtocol &protocol,
                                                         const FrameRequest &request, bool sync, QString *failure,
                                                         const std::function<void(const QString &)> &log)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray answer;
    // Captures answer by reference, so the audit line shows the bytes held at the moment of
    // failure, or none. The asynchronous text carries no tag because executeTransaction puts it in
    // front.
    const auto fail = [&](const QString &asyncText, const QString &syncText) {
        // The synchronous path reports its own texts, tag included.
        const QString text = sync ? bank.tag + QStringLiteral(": ") + syncText : asyncText;
        EcrTransactionResult result;
        result.responseDescription = text;
        EcrLogger::instance()->logTransaction(bank.tag, QStringLiteral("UNKNOWN"), result, request.data, answer,
                                              clock.elapsed());
        *failure = text;
        return result;
    };

    if (!protocol.sendWithHandshake(transport, request.type, request.subType, request.data))
        return fail(QStringLiteral("Failed to send - no ACK"), QStringLiteral("Send failed"));

    const qint64 charged = bank.chargedAmount(request.type, request.subType, request.data);
    // Set once, outside the loop, so ignored answers do not extend the wait: with a 60 s limit and
    // a late answer after 20 s, 40 s remain.
    const QDeadlineTimer deadline(protocol.responseTimeoutMs());
    EcrTransactionResult result;
    QString unreadableAmount;
    for (;;) {
        char type = 0;
        char subType = 0;
        answer = protocol.receiveWithHandshake(transport, deadline, &type, &subType);
        if (answer.isEmpty())
            return fail(QStringLiteral("No response from EDC"), QStringLiteral("No response"));
        result = EcrTransactionResult();
        // unreadableAmount is not reset between rounds, so readAnswer must write it on each
        // success, with empty text when the amount was fine. Otherwise a bad amount in an ignored
        // answer would fail the next one.
        if (!bank.readAnswer(answer, type, subType, &result, &unreadableAmount))
            return fail(QStringLiteral("Failed to parse response"), QStringLiteral("Parse failed"));
        // A corrupt amount is no approval of any amount, nor a sign of an
        // earlier request: the outcome is unknown.
        if (type == request.type && !unreadableAmount.isEmpty())
            return fail(unreadableAmountText(unreadableAmount), unreadableAmountText(unreadableAmount));
        // Another type, or a charge of another (non-zero) amount: the late
        // answer of an earlier request. Acknowledged already (the terminal may
        // stop repeating it); recorded on its own line, never delivered.
        const bool earlier = type != request.type || (charged != 0 && result.amount != 0 && result.amount != charged);
        // For a charge of 50000, an answer of the same type with 45000 is set aside. One with
        // amount 0 is taken as the answer, because it gives nothing to compare.
        if (!earlier)
            break;
        // Audited from a copy and without request bytes, since the current request did not cause
        // this answer.
        EcrTransactionResult stale = result;
        stale.responseDescription = QStringLiteral("Answer of an earlier request: ") + stale.responseDescription;
        stale.rawResponse = answer;
        EcrLogger::instance()->logTransaction(bank.tag, bank.typeName(type, subType), stale, QByteArray(), answer,
                                              clock.elapsed());
        const QString note = QStringLiteral("%1 answer of an earlier request (%2, Rp%3) ignored; waiting for this one")
                                 .arg(bank.tag, bank.typeName(type, subType))
                                 .arg(result.amount);
        log(note);
        EcrLogger::instance()->logProtocol(bank.tag, note);
        answer.clear();
    }

    // Filled in only on this path; a failed exchange returns a result with just its text.
    result.rawRequest = request.data;
    result.rawResponse = answer;
    const QString auditType = sync ? QStringLiteral("Sync") : bank.typeName(request.type, request.subType);
    EcrLogger::instance()->logTransaction(bank.tag, auditType, result, request.data, answer, clock.elapsed());
    // Empty text is how executeTransaction recognises a completed exchange, so it must be cleared
    // here.
    failure->clear();
    return result;
}

void FrameTransactionWorker::executeTransaction(char type, char subType, const QByteArray &data)
{
    // Requests still queued at shutdown end here: nothing is sent and no outcome signal is
    // emitted.
    if (stopping())
        return;
    QElapsedTimer clock;
    clock.start();
    emit protocolLog(QStringLiteral("=== %1 Transaction Start ===").arg(m_bank.tag));
    EcrLogger::instance()->logProtocol(m_bank.tag, QStringLiteral("=== Transaction Start ==="));

    QString failure;
    const EcrTransactionResult result =
        runExchange(m_bank, m_transport, *m_protocol, FrameRequest(type, subType, data), false, &failure,
                    [this](const QString &text) { emit protocolLog(text); });
    // Past the stopping check, each request ends in exactly one of the two outcome signals.
    if (!failure.isEmpty()) {
        emit transactionFailed(m_bank.tag + QStringLiteral(": ") + failure);
        return;
    }
    emit protocolLog(QStringLiteral("=== %1 Complete: %2 (%3) [%4ms] ===")
                         .arg(m_bank.tag, result.responseCode, result.responseDescription)
                         .arg(clock.elapsed()));
    emit transactionCompleted(result);
}

// --- facade ------------------------------------------------------------------

FrameTransaction::FrameTransaction(const FrameBank &bank, IEcrTransport *transport, QObject *parent)
    : TerminalTransaction(bank.tag, transport, new FrameTransactionWorker(bank, transport), false, parent),
      m_bank(bank),
      m_protocol(bank.makeProtocol())
{
    // These are lines of the synchronous path; the worker's protocol is a separate object.
    connect(m_protocol.get(), &CommandFrameProtocol::protocolLog, this, &FrameTransaction::protocolLog);
}

void FrameTransaction::configureProtocol(const EcrConfig &config)
{
    // Reaches only the facade's protocol; the worker configures its own in setConfig.
    configure(*m_protocol, config);
}

void FrameTransaction::queue(const FrameRequest &request)
{
    // The slot is looked up by name at run time, so its name and argument types must match
    // executeTransaction exactly; a mismatch would compile and then fail to call. The arguments
    // are copied into the event, so request may go out of scope at once.
    QMetaObject::invokeMethod(worker(), "executeTransaction", Qt::QueuedConnection, Q_ARG(char, request.type),
                              Q_ARG(char, request.subType), Q_ARG(QByteArray, request.data));
}

bool FrameTransaction::accept(qint64 value, qint64 minValue, qint64 maxValue, const QString &what)
{
    if (value >= minValue && value <= maxValue)
        return true;
    // The refusal goes through refuse instead of a direct signal, so that it keeps its place among
    // the queued requests.
    refuse(QStringLiteral("%1: %2 out of range: %3").arg(m_bank.tag, what).arg(value));
    return false;
}

void FrameTransaction::queueCharge(const FrameRequest &request, qint64 amount, qint64 maxAmount)
{
    // The lower limit of 1 refuses a charge of 0, which runExchange would read as charging nothing
    // and so not compare with the answer.
    if (accept(amount, 1, maxAmount, QStringLiteral("Amount")))
        queue(request);
}

EcrTransactionResult FrameTransaction::runSync(const FrameRequest &request)
{
    // Checked before the protocol or transport is used, because the worker may be in the middle of
    // an exchange on the same link. The refusal has an empty response code and leaves no audit
    // line.
    if (!linkOnThisThread()) {
        EcrTransactionResult refused;
        refused.responseDescription = m_bank.tag
                                      + QStringLiteral(": Synchronous exchange refused: the terminal link "
                                                       "belongs to the worker thread");
        emit protocolLog(refused.responseDescription);
        return refused;
    }
    // Not looked at afterwards: the returned result already holds the same text as its
    // description.
    QString failure;
    return FrameTransactionWorker::runExchange(m_bank, transport(), *m_protocol, request, true, &failure,
                                               [this](const QString &text) { emit protocolLog(text); });
}

} // namespace EcrLib
