/*
 * Runs the cashier session calls against the middleware and reports each result as a signal. Every
 * request method follows the same path: read the token, check the arguments and the API client,
 * make the call, then emit either its success or its failure signal, exactly one per call. Closing
 * a session and creating a cash movement also go through verdictOf, because a lost answer there
 * does not mean that nothing happened. Their result is kept in m_lastCloseOutcome and
 * m_lastCashMovementOutcome, which are set before the signal goes out, so a directly connected
 * slot already finds the current value.
 */
#include "services/session/sessionapiservice.h"

#include "config/configmanager.h"
#include "models/apiresponse.h"
#include "models/middlewareanswer.h"
#include "network/httpclient.h"
#include "services/auth/loginrefusalwatch.h"
#include "network/apiclient.h"
#include "utils/logger.h"

namespace Tillora::Services::Session {

using Models::ApiResponse;
using Utils::Logger;

namespace {

// The movement types are compared exactly, case included, and sent on unchanged.
const QString CASH_IN = QStringLiteral("in");
const QString CASH_OUT = QStringLiteral("out");

// Wording for the log only: status 0 reads as open and every other value as closed.
QString statusText(const Models::Session &session)
{
    return session.status == 0 ? QStringLiteral("Open") : QStringLiteral("Closed");
}

// printf's %g: six significant digits.
QString general(double value) { return QString::number(value, 'g', 6); }

// What the answer to a call that records money says of it; only the
// middleware's own readable answer settles it either way.
enum class Verdict { Recorded, Refused, LoginRefused, Unknown };

// A 2xx that is no readable object (an empty body, a list) is turned into a
// failure: it is not the record the caller would act on.
Verdict verdictOf(ApiResponse &r)
{
    namespace Answer = Models::MiddlewareAnswer;
    Verdict verdict = Verdict::Unknown; // no answer, a redirect, a page: it may have gone through
    // The order matters: a readable object settles the call as recorded before any refusal is
    // considered, and a login refusal is told apart only within answers that already count as
    // refusals.
    if (Answer::isReadableObject(r))
        verdict = Verdict::Recorded;
    else if (Answer::isRefusal(r))
        verdict = Auth::LoginRefusalWatch::isLoginRefusal(r) ? Verdict::LoginRefused : Verdict::Refused;
    // Rewrites the caller's response in place, so after this call r.success can be true only with
    // Verdict::Recorded. The callers rely on that when they branch on r.success alone. The status
    // code is left as it was and still reaches the log.
    if (r.success && verdict != Verdict::Recorded) {
        r.success = false;
        r.message = Network::Http::HttpClient::invalidResponseText();
    }
    return verdict;
}

} // namespace

SessionApiService::SessionApiService(Network::Api::ApiClient *apiClient, Network::Http::IHttpClient *httpClient,
                                     Tillora::Config::ConfigManager *config, QObject *parent)
    : QObject(parent)
    , m_apiClient(apiClient)
    , m_httpClient(httpClient)
    , m_config(config)
{
    // The requests below go through m_apiClient; the HTTP client is stored but not called by them.
    Q_UNUSED(m_httpClient);
}

// Asked for anew on every request, so a changed token is picked up by the next call. A missing
// config gives an empty token, which the callers report as not being logged in.
QString SessionApiService::accessToken() const { return m_config ? m_config->getAccessToken() : QString(); }

// The checks run in a fixed order and the first that fails decides the message: without a token,
// an invalid machine id is not mentioned.
void SessionApiService::getCurrentSession(int machineId)
{
    const QString token = accessToken();
    if (token.isEmpty()) {
        emit currentSessionLoadFailed(tr("No access token available. Please login first."));
        return;
    }
    if (machineId < 1) {
        emit currentSessionLoadFailed(tr("Invalid machine ID. Please configure machine in settings."));
        return;
    }
    if (!m_apiClient) {
        emit currentSessionLoadFailed(tr("API client not available."));
        return;
    }
    const ApiResponse r = m_apiClient->getCurrentSession(token, machineId);
    if (r.success) {
        const Models::Session session = Models::Session::fromVariantMap(r.data);
        Logger::instance()->info(QStringLiteral("SessionApiService::getCurrentSession - Current session loaded: ID=%1, Status=%2")
                                     .arg(QString::number(session.id), statusText(session)));
        emit currentSessionLoaded(session);
        return;
    }
    if (r.statusCode == 404) {
        // The middleware answers 404 when the machine simply has no open session.
        Logger::instance()->info(QStringLiteral("SessionApiService::getCurrentSession - No open session found for this machine"));
        // Having no session is a successful result here, so receivers of currentSessionLoaded must
        // be ready for a default-constructed Session and not take the signal as proof that one is
        // open.
        emit currentSessionLoaded(Models::Session());
        return;
    }
    Logger::instance()->warning(
        QStringLiteral("SessionApiService::getCurrentSession - Failed to load current session: %1").arg(r.message));
    emit currentSessionLoadFailed(r.message);
}

void SessionApiService::getSession(int sessionId)
{
    const QString token = accessToken();
    if (token.isEmpty()) {
        emit sessionLoadFailed(tr("No access token available. Please login first."));
        return;
    }
    if (sessionId < 1) {
        emit sessionLoadFailed(tr("Invalid session ID."));
        return;
    }
    if (!m_apiClient) {
        emit sessionLoadFailed(tr("API client not available."));
        return;
    }
    const ApiResponse r = m_apiClient->getSession(token, sessionId);
    // No status code is singled out here: a 404 for a session asked for by id is a failure, unlike
    // in getCurrentSession.
    if (!r.success) {
        Logger::instance()->warning(QStringLiteral("SessionApiService::getSession - Failed to load session %1: %2")
                                        .arg(QString::number(sessionId), r.message));
        emit sessionLoadFailed(r.message);
        return;
    }
    const Models::Session session = Models::Session::fromVariantMap(r.data);
    Logger::instance()->info(QStringLiteral("SessionApiService::getSession - Session %1 loaded: Status=%2")
                                 .arg(QString::number(session.id), statusText(session)));
    emit sessionLoaded(session);
}

void SessionApiService::closeSession(int sessionId, double closingBalance, const QString &notes)
{
    // Reset before the first check, so that a call stopped by any of the checks below reports
    // NotSent and not the outcome of an earlier close.
    m_lastCloseOutcome = CloseOutcome::NotSent;
    const QString token = accessToken();
    if (token.isEmpty()) {
        emit sessionCloseFailed(tr("No access token available. Please login first."));
        return;
    }
    if (sessionId < 1) {
        emit sessionCloseFailed(tr("Invalid session ID."));
        return;
    }
    if (!m_apiClient) {
        emit sessionCloseFailed(tr("API client not available."));
        return;
    }
    // Not const, because verdictOf may turn a success without a readable record into a failure.
    ApiResponse r = m_apiClient->closeSession(token, sessionId, closingBalance, notes);
    switch (verdictOf(r)) {
    case Verdict::Recorded:
        m_lastCloseOutcome = CloseOutcome::Closed;
        break;
    case Verdict::Refused:
        m_lastCloseOutcome = CloseOutcome::Refused;
        break;
    case Verdict::LoginRefused:
        m_lastCloseOutcome = CloseOutcome::LoginRefused;
        break;
    // The session may be closed on the middleware although the failure signal follows. Keep this
    // apart from Refused, where the middleware's own answer settles that it was not.
    case Verdict::Unknown:
        m_lastCloseOutcome = CloseOutcome::Unknown;
        break;
    }
    if (!r.success) {
        // The message is filled in last, so a "%1" inside it is not taken for a placeholder by a
        // later arg(). A login refusal is logged as refused too; only the stored outcome tells the
        // two apart.
        Logger::instance()->warning(
            QStringLiteral("SessionApiService::closeSession - Failed to close session (HTTP %1, %2): %3")
                .arg(r.statusCode)
                .arg(m_lastCloseOutcome == CloseOutcome::Unknown ? QStringLiteral("outcome unknown")
                                                                   : QStringLiteral("refused"))
                .arg(r.message));
        emit sessionCloseFailed(r.message);
        return;
    }
    // Reached only with a readable object, so the session is built from the middleware's own
    // record and the stored outcome is Closed.
    const Models::Session session = Models::Session::fromVariantMap(r.data);
    Logger::instance()->info(
        QStringLiteral("SessionApiService::closeSession - Session closed successfully: ID=%1, Theoretical Revenue=%2")
            .arg(QString::number(session.id), general(session.theoreticalRevenue)));
    emit sessionClosed(session);
}

void SessionApiService::createCashMovement(int sessionId, const QString &type, double amount, const QString &reason)
{
    // As in closeSession, the outcome starts at NotSent, so a failure signal from the checks below
    // can be told from one that follows a request.
    m_lastCashMovementOutcome = MovementOutcome::NotSent;
    const QString token = accessToken();
    if (token.isEmpty()) {
        emit cashMovementCreateFailed(tr("No access token available. Please login first."));
        return;
    }
    if (sessionId < 1) {
        emit cashMovementCreateFailed(tr("Invalid session ID."));
        return;
    }
    if (type != CASH_IN && type != CASH_OUT) {
        emit cashMovementCreateFailed(tr("Invalid cash movement type."));
        return;
    }
    if (!(amount > 0)) { // also refuses NaN
        emit cashMovementCreateFailed(tr("Amount must be greater than 0."));
        return;
    }
    if (!m_apiClient) {
        emit cashMovementCreateFailed(tr("API client not available."));
        return;
    }
    // Only a truly empty reason is replaced; one made of spaces is sent as it is. The default
    // passes through tr(), so the text sent can follow the installed translation.
    const QString sentReason = reason.isEmpty() ? tr("Setoran Kasir") : reason;
    ApiResponse r = m_apiClient->createCashMovement(token, sessionId, type, amount, sentReason);
    switch (verdictOf(r)) {
    case Verdict::Recorded:
        m_lastCashMovementOutcome = MovementOutcome::Recorded;
        break;
    case Verdict::Refused:
        m_lastCashMovementOutcome = MovementOutcome::Refused;
        break;
    case Verdict::LoginRefused:
        m_lastCashMovementOutcome = MovementOutcome::LoginRefused;
        break;
    case Verdict::Unknown:
        // The money may already be on record, so sending the same movement again could enter it
        // twice. This outcome is what lets a caller treat the case differently from a refusal.
        m_lastCashMovementOutcome = MovementOutcome::Unsettled;
        break;
    }
    if (!r.success) {
        // Both texts go into a single arg() call, which fills the placeholders in one pass, so
        // percent signs in the message stay untouched.
        Logger::instance()->warning(
            QStringLiteral("SessionApiService::createCashMovement - Failed to create cash movement%1: %2")
                .arg(m_lastCashMovementOutcome == MovementOutcome::Unsettled
                         ? QStringLiteral(" (outcome unknown: it may have been recorded)")
                         : QString(),
                     r.message));
        emit cashMovementCreateFailed(r.message);
        return;
    }
    // The id is read for the log alone: if it is absent, 0 is logged and the movement is still
    // announced. The amount is shortened as well, 1234567 appearing as 1.23457e+06, while the
    // request carried the full value.
    Logger::instance()->info(
        QStringLiteral("SessionApiService::createCashMovement - Cash movement created: ID=%1, Type=%2, Amount=%3")
            .arg(QString::number(r.data.value(QStringLiteral("id")).toInt()), type, general(amount)));
    emit cashMovementCreated(r.data);
}

void SessionApiService::openSession(int machineId, double openingBalance, const QString &notes)
{
    const QString token = accessToken();
    if (token.isEmpty()) {
        emit sessionOpenFailed(tr("No access token available. Please login first."));
        return;
    }
    if (machineId < 1) {
        emit sessionOpenFailed(tr("Invalid machine ID. Please configure machine in settings."));
        return;
    }
    // Zero is allowed, since a drawer may start empty; a cash movement, by contrast, must be above
    // 0.
    if (openingBalance < 0) {
        emit sessionOpenFailed(tr("Opening balance must be greater than or equal to 0."));
        return;
    }
    if (!m_apiClient) {
        emit sessionOpenFailed(tr("API client not available."));
        return;
    }
    // The answer is not passed through verdictOf and no outcome is stored, so a failure here does
    // not tell a refusal from a lost answer.
    const ApiResponse r = m_apiClient->createSession(token, machineId, openingBalance, notes);
    if (!r.success) {
        Logger::instance()->warning(
            QStringLiteral("SessionApiService::openSession - Failed to open session: %1").arg(r.message));
        emit sessionOpenFailed(r.message);
        return;
    }
    const Models::Session session = Models::Session::fromVariantMap(r.data);
    Logger::instance()->info(QStringLiteral("SessionApiService::openSession - Session opened successfully: ID=%1, Machine=%2")
                                 .arg(QString::number(session.id), QString::number(session.machineId)));
    emit sessionOpened(session);
}

void SessionApiService::getCashMovements(int sessionId)
{
    const QString token = accessToken();
    if (token.isEmpty()) {
        emit cashMovementsLoadFailed(tr("No access token available. Please login first."));
        return;
    }
    if (sessionId < 1) {
        emit cashMovementsLoadFailed(tr("Invalid session ID."));
        return;
    }
    if (!m_apiClient) {
        emit cashMovementsLoadFailed(tr("API client not available."));
        return;
    }
    const ApiResponse r = m_apiClient->getCashMovements(token, sessionId);
    if (!r.success) {
        Logger::instance()->warning(
            QStringLiteral("SessionApiService::getCashMovements - Failed to load cash movements: %1").arg(r.message));
        emit cashMovementsLoadFailed(r.message);
        return;
    }
    QVariantList movements;
    // The list can come under either of two keys. The exact type check makes "data" count only
    // when it holds a list; anything else there falls through to "movements". If that holds no
    // list either, the result is an empty list, announced as loaded and not as a failure.
    const QVariant data = r.data.value(QStringLiteral("data"));
    if (data.typeId() == QMetaType::QVariantList) // a top-level array
        movements = data.toList();
    else
        movements = r.data.value(QStringLiteral("movements")).toList();
    Logger::instance()->info(QStringLiteral("SessionApiService::getCashMovements - Loaded %1 cash movements for session %2")
                                 .arg(QString::number(movements.size()), QString::number(sessionId)));
    emit cashMovementsLoaded(movements);
}

} // namespace Tillora::Services::Session
