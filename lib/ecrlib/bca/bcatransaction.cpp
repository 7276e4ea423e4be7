/*
 * Runs one request against the terminal and turns the answer into a transaction result. The
 * asynchronous path serializes the request, queues it and reports through the worker's signals;
 * the synchronous path blocks and returns the result. Both meet in runExchange(), which sends the
 * message, waits for an answer that matches it and logs the outcome. Worker and facade each have
 * their own BcaProtocol, so captured bytes and pending input are not shared between the two paths.
 */
#include "ecrlib/bca/bcatransaction.h"

#include "ecrlib/ecrlogger.h"
#include "ecrlib/framefields.h"
#include "ecrlib/iecrtransport.h"

#include <QElapsedTimer>

namespace EcrLib::Bca {

namespace {

const QString Bank = QStringLiteral("BCA");

// For these types the amount in the answer is compared with the amount requested.
bool isChargingType(const QString &type)
{
    return type == QLatin1String("01") || type == QLatin1String("13") || type == QLatin1String("31");
}

// The answers whose amount says what was paid: charges and the QRIS inquiry.
bool isPaymentType(const QString &type)
{
    return isChargingType(type) || type == QLatin1String("32");
}

// An answer that is not for this request: another transaction type, or for a
// charge a different (non-zero) amount. It is a late answer of an earlier one.
bool belongsToEarlierRequest(const QByteArray &request, const BcaResponse &answer)
{
    // Byte 0 is skipped: the type is at 1 to 2 and the amount, in cents, at 3 to 14. A request
    // holding "01" and "000005000000" asks for Rp50000, so an "01" answer of Rp20000 belongs to an
    // earlier sale.
    const QString type = QString::fromLatin1(request.mid(1, 2)).trimmed();
    if (answer.transType != type)
        return true;
    // A zero amount cannot tell two charges apart, so such an answer is accepted on its type
    // alone.
    return isChargingType(type) && answer.amount != 0
           && answer.amount != BcaResponse::parseAmount(request.mid(3, 12));
}

// Shared by worker and facade so that both protocol objects run with the same timeouts and retry
// count.
void configure(BcaProtocol &protocol, const EcrConfig &config)
{
    protocol.setAckTimeoutMs(config.ackTimeoutMs);
    protocol.setMaxRetries(config.maxRetries);
    protocol.setResponseTimeoutMs(config.responseTimeoutMs);
}

} // namespace

// --- worker ------------------------------------------------------------------

BcaTransactionWorker::BcaTransactionWorker(IEcrTransport *transport, QObject *parent)
    : TransactionWorker(parent), m_transport(transport)
{
    connect(&m_protocol, &BcaProtocol::protocolLog, this, [this](const QString &text) {
        emit protocolLog(text);
        EcrLogger::instance()->logProtocol(Bank, text);
    });
}

void BcaTransactionWorker::setConfig(const EcrConfig &config)
{
    m_config = config;
    configure(m_protocol, config);
}

// An empty *failure means a matching answer was read, which may still be a decline; the response
// code tells. On failure the result carries only a description, and the attempt is logged with
// whatever answer had arrived.
EcrTransactionResult BcaTransactionWorker::runExchange(IEcrTransport *transport, BcaProtocol &protocol,
                                                       const QByteArray &message, QString *failure,
                                                       const std::function<void(const QString &)> &log)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray answer;
    const auto fail = [&](const QString &text) {
        EcrTransactionResult result;
        result.responseDescription = text;
        EcrLogger::instance()->logTransaction(Bank, QStringLiteral("UNKNOWN"), result, message, answer,
                                              clock.elapsed());
        *failure = text;
        return result;
    };

    if (!protocol.sendWithHandshake(transport, message))
        return fail(QStringLiteral("Failed to send request - no ACK from EDC"));

    // One deadline, started after the ACK, covers all the answers read below, so a run of late
    // ones cannot extend the wait.
    const QDeadlineTimer deadline(protocol.responseTimeoutMs());
    BcaResponse response;
    for (;;) {
        answer = protocol.receiveWithHandshake(transport, deadline);
        if (answer.isEmpty())
            return fail(QStringLiteral("No response from EDC"));
        log(QStringLiteral("Response data [%1 bytes]").arg(answer.size()));
        // Starts from defaults each round, so no field of an ignored answer survives into the next
        // one.
        response = BcaResponse();
        if (!response.parse(answer))
            return fail(QStringLiteral("Failed to parse EDC response"));
        // A corrupt amount is no approval of any amount, nor a sign of an
        // earlier request: the answer is unreadable and the outcome unknown.
        if (response.transType == QString::fromLatin1(message.mid(1, 2)).trimmed()
            && isPaymentType(response.transType) && !response.unreadableAmount.isEmpty())
            return fail(unreadableAmountText(response.unreadableAmount));
        if (!belongsToEarlierRequest(message, response))
            break;
        // Acknowledged already (the terminal may stop repeating it); recorded
        // on its own line and never delivered as this request's outcome.
        EcrTransactionResult stale = response.toResult();
        stale.responseDescription =
            QStringLiteral("Answer of an earlier request: ") + stale.responseDescription;
        stale.rawResponse = answer;
        // Logged with an empty request, because the message being sent now did not cause this
        // answer.
        EcrLogger::instance()->logTransaction(Bank, transactionTypeName(response.transType), stale,
                                              QByteArray(), answer, clock.elapsed());
        const QString note = QStringLiteral("Answer of an earlier request (%1, Rp%2) ignored; waiting for this one")
                                 .arg(transactionTypeName(response.transType))
                                 .arg(response.amount);
        log(note);
        EcrLogger::instance()->logProtocol(Bank, note);
        // If the wait then times out, fail() logs no answer instead of recording the earlier one
        // against this request.
        answer.clear();
    }

    const qint64 duration = clock.elapsed();
    EcrTransactionResult result = response.toResult();
    result.rawRequest = message;
    result.rawResponse = answer;
    // Wire bytes and handshake bytes are copied out now, since the next send clears them in the
    // protocol object.
    result.wireRequest = protocol.wireRequest();
    result.wireResponse = protocol.wireResponse();
    result.ackFromEdc = protocol.ackFromEdc();
    result.ackFromEcr = protocol.ackFromEcr();
    EcrLogger::instance()->logTransaction(Bank, transactionTypeName(response.transType), result, message,
                                          answer, duration);
    // Clears any text the caller left in the string, because both callers read an empty string as
    // success.
    failure->clear();
    return result;
}

// Emits either transactionFailed or transactionCompleted for a message. The exception is a worker
// already stopping, which returns before anything is sent and emits neither.
void BcaTransactionWorker::executeTransaction(const QByteArray &message)
{
    if (stopping())
        return;
    const QString start = QStringLiteral("=== Transaction Start ===");
    emit protocolLog(start);
    EcrLogger::instance()->logProtocol(Bank, start);

    QElapsedTimer clock;
    clock.start();
    QString failure;
    const EcrTransactionResult result = runExchange(
        m_transport, m_protocol, message, &failure, [this](const QString &text) { emit protocolLog(text); });
    // A decline does not come this way: it is a completed transaction with its own response code.
    if (!failure.isEmpty()) {
        emit transactionFailed(failure);
        return;
    }
    emit protocolLog(QStringLiteral("=== Transaction Complete: %1 (%2) [%3ms] ===")
                         .arg(result.responseCode, result.responseDescription)
                         .arg(clock.elapsed()));
    emit transactionCompleted(result);
}

// --- facade ------------------------------------------------------------------

BcaTransaction::BcaTransaction(IEcrTransport *transport, QObject *parent)
    : TerminalTransaction(Bank, transport, new BcaTransactionWorker(transport), true, parent)
{
    // This is the facade's own protocol object, used by executeSync(); the worker relays the
    // traces of its own.
    connect(&m_protocol, &BcaProtocol::protocolLog, this, &BcaTransaction::protocolLog);
}

void BcaTransaction::configureProtocol(const EcrConfig &config)
{
    configure(m_protocol, config);
}

// The request is turned into bytes here, so the queued block does not depend on the caller's
// object.
void BcaTransaction::executeAsync(const BcaRequest &request)
{
    queueBlock(request.serialize());
}

EcrTransactionResult BcaTransaction::executeSync(const BcaRequest &request)
{
    // Two threads reading the same link would take each other's bytes, so the call is refused
    // before anything is sent. The refusal is an ordinary result with only a description set.
    if (!linkOnThisThread()) {
        EcrTransactionResult refused;
        refused.responseDescription =
            QStringLiteral("Synchronous exchange refused: the terminal link belongs to the worker thread");
        emit protocolLog(refused.responseDescription);
        return refused;
    }
    const QString start = QStringLiteral("=== Sync Transaction Start ===");
    emit protocolLog(start);
    EcrLogger::instance()->logProtocol(Bank, start);
    QElapsedTimer clock;
    clock.start();
    QString failure;
    EcrTransactionResult result =
        BcaTransactionWorker::runExchange(transport(), m_protocol, request.serialize(), &failure,
                                          [this](const QString &text) { emit protocolLog(text); });
    // The description already holds the failure text, so the result goes back as it is, without
    // the completion trace.
    if (!failure.isEmpty())
        return result;
    emit protocolLog(QStringLiteral("=== Sync Transaction Complete: %1 (%2) [%3ms] ===")
                         .arg(result.responseCode, result.responseDescription)
                         .arg(clock.elapsed()));
    return result;
}

// Expects the amount the request was built with. Zero and negative values are refused, MaxAmount
// itself is accepted, and a refused request is never queued.
void BcaTransaction::executeAmount(const BcaRequest &request, qint64 amount)
{
    if (amount <= 0 || amount > MaxAmount) {
        refuse(QStringLiteral("Amount out of range: %1").arg(amount));
        return;
    }
    executeAsync(request);
}

void BcaTransaction::saleDebitCredit(qint64 amount)
{
    executeAmount(BcaRequest::saleDebitCredit(amount), amount);
}

void BcaTransaction::saleContactless(qint64 amount)
{
    executeAmount(BcaRequest::saleContactless(amount), amount);
}

void BcaTransaction::paymentQris(qint64 amount)
{
    executeAmount(BcaRequest::paymentQris(amount), amount);
}

// There is no amount to check, so the request skips executeAmount(). The answer is matched by type
// alone, yet an unreadable amount in it still fails the exchange.
void BcaTransaction::inquiryQris(const QString &reference)
{
    executeAsync(BcaRequest::inquiryQris(reference));
}

void BcaTransaction::voidTransaction(const QString &invoiceNumber)
{
    executeAsync(BcaRequest::voidTransaction(invoiceNumber));
}

void BcaTransaction::settlement()
{
    executeAsync(BcaRequest::settlement());
}

// Takes the same path as a payment, so the outcome comes through signals and not as a return
// value.
void BcaTransaction::echoTest()
{
    executeAsync(BcaRequest::echoTest());
}

} // namespace EcrLib::Bca
