/*
 * Carries a BNI request from the caller to a logged result. The facade serializes the request and
 * either queues the block for the worker or, while the link is still on the calling thread, runs
 * it at once. Both ways end in runExchange(), which sends, waits, skips late answers of earlier
 * requests and writes the audit line. Facade and worker each own a BniProtocol, so both have to be
 * given the configuration. An empty failure text means that a usable answer arrived, not that it
 * was an approval.
 */
#include "ecrlib/bni/bnitransaction.h"

#include "ecrlib/ecrlogger.h"
#include "ecrlib/framefields.h"
#include "ecrlib/iecrtransport.h"

#include <QElapsedTimer>

namespace EcrLib::Bni {

namespace {

const QString Bank = QStringLiteral("BNI");

bool isCharge(quint8 type)
{
    // For these types the request carries the amount to be paid, so the answer's amount can be
    // held against it.
    return type == 1 || type == 20; // sale, QRIS payment
}

// The answers whose amount says what was paid: charges and the QRIS check.
bool isPayment(quint8 type)
{
    // A QRIS check is sent with amount 0, so its amount is worth reading but cannot be compared
    // with the request.
    return isCharge(type) || type == 19;
}

// An answer that is not for this request: another transaction type, or for a
// charge a different (non-zero) amount. It is a late answer of an earlier one.
bool belongsToEarlierRequest(const QByteArray &request, const BniResponse &answer)
{
    const auto type = quint8(request[0]);
    if (answer.transactionType != type)
        return true;
    // After a sale of 25000 the request holds 000002500000, which parses back to 25000; an answer
    // of 10000 is then an earlier one. An amount of 0 says nothing either way and is accepted.
    return isCharge(type) && answer.amount != 0 && answer.amount != BniResponse::parseAmount(request.mid(1, 12));
}

// Used for the worker's protocol and for the facade's, so both paths run with the same time-outs
// and retries.
void configure(BniProtocol &protocol, const EcrConfig &config)
{
    protocol.setAckTimeoutMs(config.ackTimeoutMs);
    protocol.setMaxRetries(config.maxRetries);
    protocol.setResponseTimeoutMs(config.responseTimeoutMs);
}

} // namespace

// --- worker ------------------------------------------------------------------

BniTransactionWorker::BniTransactionWorker(IEcrTransport *transport, QObject *parent)
    : TransactionWorker(parent), m_transport(transport)
{
    // Each protocol line goes two ways: to listeners as a signal and to the log.
    connect(&m_protocol, &BniProtocol::protocolLog, this, [this](const QString &text) {
        emit protocolLog(text);
        EcrLogger::instance()->logProtocol(Bank, text);
    });
}

void BniTransactionWorker::setConfig(const EcrConfig &config)
{
    m_config = config;
    configure(m_protocol, config);
}

EcrTransactionResult BniTransactionWorker::runExchange(IEcrTransport *transport, BniProtocol &protocol,
                                                       const QByteArray &block, const QString &typeName,
                                                       QString *failure,
                                                       const std::function<void(const QString &)> &log)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray answer;
    // Every failure leaves through here, so each one gets its audit line. The captures are
    // references: the line shows the answer bytes held at the moment of the failure, or none when
    // nothing arrived.
    const auto fail = [&](const QString &text) {
        EcrTransactionResult result;
        result.responseDescription = text;
        EcrLogger::instance()->logTransaction(Bank, QStringLiteral("UNKNOWN"), result, block, answer,
                                              clock.elapsed());
        *failure = text;
        return result;
    };

    if (!protocol.sendWithHandshake(transport, block))
        return fail(QStringLiteral("Failed to send - no ACK"));

    // Starts after the acknowledgement and is shared by all passes of the loop, so late answers do
    // not lengthen the wait for the right one.
    const QDeadlineTimer deadline(protocol.responseTimeoutMs());
    BniResponse response;
    for (;;) {
        answer = protocol.receiveWithHandshake(transport, deadline);
        if (answer.isEmpty())
            return fail(QStringLiteral("No response from EDC"));
        // A fresh object for each pass, because parse() does not clear the unreadable amount of
        // the answer before.
        response = BniResponse();
        if (!response.parse(answer))
            return fail(QStringLiteral("Failed to parse response"));
        // A corrupt amount is no approval of any amount, nor a sign of an
        // earlier request: the outcome is unknown.
        if (response.transactionType == quint8(block[0]) && isPayment(response.transactionType)
            && !response.unreadableAmount.isEmpty())
            return fail(unreadableAmountText(response.unreadableAmount));
        // Has to come after the check for a corrupt amount.
        if (!belongsToEarlierRequest(block, response))
            break;
        // Acknowledged already (the terminal may stop repeating it); recorded
        // on its own line and never delivered as this request's outcome.
        EcrTransactionResult stale = response.toResult();
        stale.responseDescription = QStringLiteral("Answer of an earlier request: ") + stale.responseDescription;
        stale.rawResponse = answer;
        const QString staleType = transactionTypeName(response.transactionType);
        EcrLogger::instance()->logTransaction(Bank, staleType, stale, QByteArray(), answer, clock.elapsed());
        const QString note = QStringLiteral("BNI answer of an earlier request (%1, Rp%2) ignored; waiting for this one")
                                 .arg(staleType)
                                 .arg(response.amount);
        log(note);
        EcrLogger::instance()->logProtocol(Bank, note);
        answer.clear();
    }

    const qint64 duration = clock.elapsed();
    EcrTransactionResult result = response.toResult();
    result.rawRequest = block;
    result.rawResponse = answer;
    EcrLogger::instance()->logTransaction(
        Bank, typeName.isEmpty() ? transactionTypeName(response.transactionType) : typeName, result, block, answer,
        duration);
    // Also reached for a declined payment; the caller tells the two apart by result.success.
    failure->clear();
    return result;
}

void BniTransactionWorker::executeTransaction(const QByteArray &block)
{
    // A block still queued when the worker is stopping is dropped before anything is sent, with no
    // completed or failed signal.
    if (stopping())
        return;
    emit protocolLog(QStringLiteral("=== BNI Transaction Start ==="));
    EcrLogger::instance()->logProtocol(Bank, QStringLiteral("=== Transaction Start ==="));

    QElapsedTimer clock;
    clock.start();
    QString failure;
    // The empty type name makes the audit line take the name from the answer's type. The callback
    // only emits, since runExchange() writes the same note to the log itself.
    const EcrTransactionResult result = runExchange(m_transport, m_protocol, block, QString(), &failure,
                                                    [this](const QString &text) { emit protocolLog(text); });
    // The result is not passed on in this case; listeners get the text alone.
    if (!failure.isEmpty()) {
        emit transactionFailed(QStringLiteral("BNI: ") + failure);
        return;
    }
    emit protocolLog(QStringLiteral("=== BNI Complete: %1 (%2) [%3ms] ===")
                         .arg(result.responseCode, result.responseDescription)
                         .arg(clock.elapsed()));
    emit transactionCompleted(result);
}

// --- facade ------------------------------------------------------------------

BniTransaction::BniTransaction(IEcrTransport *transport, QObject *parent)
    : TerminalTransaction(Bank, transport, new BniTransactionWorker(transport), false, parent)
{
    // Trace lines of the facade's own protocol, which executeSync() uses; the worker connects its
    // protocol separately.
    connect(&m_protocol, &BniProtocol::protocolLog, this, &BniTransaction::protocolLog);
}

void BniTransaction::configureProtocol(const EcrConfig &config)
{
    configure(m_protocol, config);
}

void BniTransaction::executeAsync(const BniRequest &request)
{
    // Serialized on the calling thread, so later changes to the request do not reach the queued
    // block. The amount is not checked here; executeAmount() does that for the charges.
    queueBlock(request.serialize());
}

EcrTransactionResult BniTransaction::executeSync(const BniRequest &request)
{
    // Comes before any use of the link, because two threads must not read and write it at once.
    if (!linkOnThisThread()) {
        EcrTransactionResult refused;
        refused.responseDescription =
            QStringLiteral("BNI: Synchronous exchange refused: the terminal link belongs to the worker thread");
        return refused;
    }
    QString failure;
    // "Sync" stands in the audit line in place of the transaction type. The empty callback drops
    // the notes on earlier answers, which still reach the log.
    EcrTransactionResult result = BniTransactionWorker::runExchange(
        transport(), m_protocol, request.serialize(), QStringLiteral("Sync"), &failure, [](const QString &) {});
    // Matches the opening words of the texts set in runExchange(), so a change of wording there
    // has to be repeated here. The audit line is already written and keeps the detailed text.
    if (failure.startsWith(QLatin1String("Failed to send")))
        result.responseDescription = QStringLiteral("BNI: Send failed");
    else if (failure.startsWith(QLatin1String("No response")))
        result.responseDescription = QStringLiteral("BNI: No response");
    else if (!failure.isEmpty())
        result.responseDescription = QStringLiteral("BNI: Parse failed");
    return result;
}

void BniTransaction::executeAmount(const BniRequest &request)
{
    // The upper limit keeps the hundredths within 12 digits: 9999999999 * 100 is 999999999900,
    // while one Rupiah more needs 13 digits and would be cut to a tenth of its value.
    if (request.amount <= 0 || request.amount > BniRequest::MaxAmount) {
        refuse(QStringLiteral("BNI: Amount out of range: %1").arg(request.amount));
        return;
    }
    executeAsync(request);
}

void BniTransaction::sale(qint64 amount)
{
    executeAmount(BniRequest::sale(amount));
}

void BniTransaction::generateAndCheckQris(qint64 amount)
{
    executeAmount(BniRequest::generateAndCheckQris(amount));
}

void BniTransaction::checkPaymentQris(const QString &reference)
{
    // Goes past executeAmount(), which would refuse the amount of 0 that this request carries;
    // void, settlement and echo test do the same.
    executeAsync(BniRequest::checkQris(reference));
}

void BniTransaction::voidTransaction(const QString &invoiceNumber)
{
    executeAsync(BniRequest::voidTransaction(invoiceNumber));
}

void BniTransaction::settlement()
{
    executeAsync(BniRequest::settlement());
}

void BniTransaction::echoTest()
{
    executeAsync(BniRequest::echoTest());
}

} // namespace EcrLib::Bni
