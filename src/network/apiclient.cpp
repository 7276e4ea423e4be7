/*
 * Translates middleware operations into HTTP requests: Endpoints supplies the URL, the helpers
 * here build the header lines, and the client given at construction sends the request. Calls with
 * a JSON body pass through postJson, credential checks are sent as forms, and reads and deletions
 * carry their arguments in the URL. Replies go back to the caller as received, except that login
 * reduces a successful one to a fixed set of keys. downloadFile takes a separate path: it opens
 * its own HttpWire exchange, with its own time-out and size limit, and returns raw bytes instead
 * of an ApiResponse.
 */
#include "network/apiclient.h"

#include "network/endpoints.h"
#include "network/httpclient.h"
#include "network/httprequest.h"
#include "network/httpwire.h"
#include "network/ihttpclient.h"
#include "models/loginresponse.h"
#include "utils/jsonhelper.h"

#include <QUrl>

namespace Tillora::Network::Api {

using Models::ApiResponse;
using Utils::JsonHelper;

namespace {
// Headers are passed around as complete "Name: value" lines, so these constants include the header
// name.
const QString ContentTypeJson = QStringLiteral("Content-Type: application/json");
const QString ContentTypeForm = QStringLiteral("Content-Type: application/x-www-form-urlencoded");
} // namespace

// httpClient is dereferenced without a null check by the request methods, so it must be a real
// object. The time-out set here applies to downloadFile and does not change the one used by
// httpClient.
ApiClient::ApiClient(Http::IHttpClient *httpClient, QObject *parent)
    : QObject(parent), m_http(httpClient), m_downloadTimeoutMs(Http::HttpClient::DefaultTimeoutMs)
{
}

// Returns the header value without its name, for example "Bearer abc" for the token "abc";
// bearer() adds the "Authorization: " part.
QString ApiClient::buildAuthHeader(const QString &token) const { return QStringLiteral("Bearer %1").arg(token); }

QStringList ApiClient::bearer(const QString &token) const
{
    return {QStringLiteral("Authorization: %1").arg(buildAuthHeader(token))};
}

// The content type comes first and the authorization line second, for requests that have a JSON
// body.
QStringList ApiClient::jsonBearer(const QString &token) const
{
    return QStringList{ContentTypeJson} + bearer(token);
}

// Common route of the authenticated calls that send a map: the body is serialised and labelled as
// JSON in one place, so the two cannot disagree.
ApiResponse ApiClient::postJson(const QString &url, const QString &token, const QVariantMap &body)
{
    return m_http->post(url, JsonHelper::toJson(body), jsonBearer(token));
}

// Sends the credentials as a form, without a token since none exists yet. A successful reply may
// still ask for a second step, so the caller has to look at the two 2FA flags before treating the
// login as finished.
ApiResponse ApiClient::login(const Models::LoginRequest &request)
{
    const QVariantMap form{{QStringLiteral("username"), request.username},
                           {QStringLiteral("password"), request.password}};
    ApiResponse response = m_http->postForm(Endpoints::login(), form,
                                            {ContentTypeForm, QStringLiteral("X-Client-Type: pos")});
    // A failed reply is returned untouched, so the caller sees the error details the HTTP client
    // filled in.
    if (!response.success)
        return response;

    Models::LoginResponse login;
    login.accessToken = JsonHelper::getString(response.data, QStringLiteral("access_token"));
    // A reply without a token type is treated as a bearer token.
    login.tokenType = JsonHelper::getString(response.data, QStringLiteral("token_type"), QStringLiteral("bearer"));
    login.requires2faSetup = JsonHelper::getBool(response.data, QStringLiteral("requires_2fa_setup"));
    login.requires2faVerification = JsonHelper::getBool(response.data, QStringLiteral("requires_2fa_verification"));

    // These four keys are present after every successful login, with defaults where the reply had
    // none. Other keys of the reply are dropped, so a new field must be added here before callers
    // can read it.
    QVariantMap data{{QStringLiteral("access_token"), login.accessToken},
                     {QStringLiteral("token_type"), login.tokenType},
                     {QStringLiteral("requires_2fa_setup"), login.requires2faSetup},
                     {QStringLiteral("requires_2fa_verification"), login.requires2faVerification}};
    // The session is copied only when the reply has a non-null one, so finding the key in the
    // result means that a session value came with the login.
    const QVariant session = response.data.value(QStringLiteral("session"));
    if (response.data.contains(QStringLiteral("session")) && !session.isNull())
        data.insert(QStringLiteral("session"), session);
    // Replaces the data alone; the other members of the response stay as the HTTP client set them.
    response.data = data;
    return response;
}

// The token to be ended travels in the header; the body is empty, so no content type is sent.
ApiResponse ApiClient::logout(const QString &token)
{
    return m_http->post(Endpoints::logout(), QByteArray(), bearer(token));
}

// Confirms a code during login. verifyAndEnable2FA sends the same body to the setup endpoint
// instead, so the two are not interchangeable.
ApiResponse ApiClient::verify2FA(const QString &code, const QString &token)
{
    return postJson(Endpoints::verify2FA(), token, {{QStringLiteral("code"), code}});
}

ApiResponse ApiClient::verifyAndEnable2FA(const QString &code, const QString &token)
{
    return postJson(Endpoints::twoFactorVerifySetup(), token, {{QStringLiteral("code"), code}});
}

ApiResponse ApiClient::get2FASetup(const QString &token) { return m_http->get(Endpoints::twoFactorSetup(), bearer(token)); }

ApiResponse ApiClient::getCurrentUser(const QString &token)
{
    return m_http->get(Endpoints::getCurrentUser(), bearer(token));
}

// Sends the same form as login but without the client type header, and returns the reply without
// reshaping it. No token is passed for the cashier, and none is read from the reply here.
ApiResponse ApiClient::verifyManager(const Models::LoginRequest &request)
{
    const QVariantMap form{{QStringLiteral("username"), request.username},
                           {QStringLiteral("password"), request.password}};
    return m_http->postForm(Endpoints::verifyManager(), form, {ContentTypeForm});
}

// The machine is named in the URL; the settings map is nested under its own key, so its entries
// cannot collide with app_version.
ApiResponse ApiClient::reportMachineInfo(const QString &token, int machineId, const QString &appVersion,
                                         const QVariantMap &settings)
{
    return postJson(Endpoints::reportMachineInfo(machineId), token,
                    {{QStringLiteral("app_version"), appVersion}, {QStringLiteral("settings"), settings}});
}

// Requests the same URL as getAppSettings but passes no headers, so it can be called before a
// login.
ApiResponse ApiClient::getAppSettingsPublic() { return m_http->get(Endpoints::getAppSettings(), {}); }

ApiResponse ApiClient::getCompanyBranchSettingsPublic()
{
    return m_http->get(Endpoints::getCompanyBranchSettings(), {});
}

ApiResponse ApiClient::getAppSettings(const QString &token) { return m_http->get(Endpoints::getAppSettings(), bearer(token)); }
ApiResponse ApiClient::getTaxes(const QString &token) { return m_http->get(Endpoints::getTaxes(), bearer(token)); }
ApiResponse ApiClient::getTaxSettings(const QString &token) { return m_http->get(Endpoints::getTaxSettings(), bearer(token)); }
ApiResponse ApiClient::getReceiptTemplate(const QString &token)
{
    return m_http->get(Endpoints::getReceiptTemplate(), bearer(token));
}
ApiResponse ApiClient::getMachines(const QString &token) { return m_http->get(Endpoints::getMachines(), bearer(token)); }
ApiResponse ApiClient::getPaymentMethods(const QString &token, int machineId)
{
    return m_http->get(Endpoints::getPaymentMethods(machineId), bearer(token));
}

// Empty notes are left out of the body rather than sent as an empty string; closeSession does the
// same.
ApiResponse ApiClient::createSession(const QString &token, int machineId, double openingBalance, const QString &notes)
{
    QVariantMap body{{QStringLiteral("machine_id"), machineId}, {QStringLiteral("opening_balance"), openingBalance}};
    if (!notes.isEmpty())
        body.insert(QStringLiteral("notes"), notes);
    return postJson(Endpoints::createSession(), token, body);
}

// The session id goes into the URL, so the body holds just the closing balance and any notes.
ApiResponse ApiClient::closeSession(const QString &token, int sessionId, double closingBalance, const QString &notes)
{
    QVariantMap body{{QStringLiteral("closing_balance"), closingBalance}};
    if (!notes.isEmpty())
        body.insert(QStringLiteral("notes"), notes);
    return postJson(Endpoints::closeSession(sessionId), token, body);
}

ApiResponse ApiClient::getCurrentSession(const QString &token, int machineId)
{
    return m_http->get(Endpoints::getCurrentSession(machineId), bearer(token));
}

ApiResponse ApiClient::getSession(const QString &token, int sessionId)
{
    return m_http->get(Endpoints::getSession(sessionId), bearer(token));
}

// The type and amount are forwarded unchecked, so the caller must supply values the middleware
// accepts. An empty reason is replaced by a fixed text, whatever the type, so the request carries
// a reason in either case.
ApiResponse ApiClient::createCashMovement(const QString &token, int sessionId, const QString &type, double amount,
                                          const QString &reason)
{
    const QVariantMap body{{QStringLiteral("type"), type},
                           {QStringLiteral("amount"), amount},
                           {QStringLiteral("reason"), reason.isEmpty() ? QStringLiteral("Setoran Kasir") : reason}};
    return postJson(Endpoints::createCashMovement(sessionId), token, body);
}

ApiResponse ApiClient::getCashMovements(const QString &token, int sessionId)
{
    return m_http->get(Endpoints::getCashMovements(sessionId), bearer(token));
}

// The sale is serialised as given; its keys and totals must be complete before this call.
ApiResponse ApiClient::createSold(const QString &token, const QVariantMap &sold)
{
    return postJson(Endpoints::createSold(), token, sold);
}

ApiResponse ApiClient::getSold(const QString &token, int soldId)
{
    return m_http->get(Endpoints::getSold(soldId), bearer(token));
}

// The code becomes a path segment, which Endpoints encodes. It gives an empty URL for an empty
// code, "." or "..", and that URL is handed to the client unchanged.
ApiResponse ApiClient::getItemForCashier(const QString &token, const QString &itemCode)
{
    return m_http->get(Endpoints::getItemForCashier(itemCode), bearer(token));
}

// The search text is passed raw because Endpoints does the encoding; encoding it here as well
// would encode it twice.
ApiResponse ApiClient::searchItems(const QString &token, const QString &search, int skip, int limit)
{
    return m_http->get(Endpoints::searchItems(search, skip, limit), bearer(token));
}

ApiResponse ApiClient::getMember(const QString &token, int memberId)
{
    return m_http->get(Endpoints::getMember(memberId), bearer(token));
}

ApiResponse ApiClient::searchMembers(const QString &token, const QString &search, int skip, int limit)
{
    return m_http->get(Endpoints::searchMembers(search, skip, limit), bearer(token));
}

ApiResponse ApiClient::getPosInfoMessages(const QString &token, int skip, int limit, bool activeOnly,
                                          bool includeExpired)
{
    return m_http->get(Endpoints::getPosInfoMessages(skip, limit, activeOnly, includeExpired), bearer(token));
}

ApiResponse ApiClient::getPromotions(const QString &token, int skip, int limit)
{
    return m_http->get(Endpoints::getPromotions(skip, limit), bearer(token));
}

ApiResponse ApiClient::getPromotionRules(const QString &token, int programId)
{
    return m_http->get(Endpoints::getPromotionRules(programId), bearer(token));
}

ApiResponse ApiClient::getPromotionRewards(const QString &token, int programId)
{
    return m_http->get(Endpoints::getPromotionRewards(programId), bearer(token));
}

ApiResponse ApiClient::evaluatePromotions(const QString &token, const QVariantMap &request)
{
    return postJson(Endpoints::evaluatePromotions(), token, request);
}

ApiResponse ApiClient::postPromotionsReserve(const QString &token, const QVariantMap &reservation)
{
    return postJson(Endpoints::postPromotionsReserve(), token, reservation);
}

// Releases one reservation by its id, whereas deletePromotionsReserveCart addresses reservations
// by the cart key. Neither sends a body.
ApiResponse ApiClient::deletePromotionsReserve(const QString &token, int reservationId)
{
    return m_http->deleteResource(Endpoints::deletePromotionsReserve(reservationId), bearer(token));
}

ApiResponse ApiClient::deletePromotionsReserveCart(const QString &token, const QString &cartKey)
{
    return m_http->deleteResource(Endpoints::deletePromotionsReserveCart(cartKey), bearer(token));
}

ApiResponse ApiClient::getPromotionsAvailableQty(const QString &token, int programId)
{
    return m_http->get(Endpoints::getPromotionsAvailableQty(programId), bearer(token));
}

// Works without m_http, so the request carries no token and passes through no decorator around
// that client. An empty file and a failed download both come back as an empty array, so callers
// cannot tell them apart.
QByteArray ApiClient::downloadFile(const QString &url)
{
    if (url.isEmpty())
        return QByteArray();
    // Read as it arrives and cut off past the limit, the header block included.
    Http::HttpWire wire;
    // The wire's limit covers headers and body together, hence the allowance for the header block.
    // With the default limit that is 10485760 bytes plus MaxHeaderBytes; without the extra, a file
    // just under the limit could be cut off because of its headers.
    const Http::WireReply reply =
        wire.exchange(Http::HttpRequest(QUrl(url, QUrl::TolerantMode)), m_downloadLimitBytes + Http::ReplyReader::MaxHeaderBytes,
                      m_downloadTimeoutMs, Http::HttpWire::Redirects::NoDowngrade);
    // The body is measured again because short headers leave part of their allowance unused, which
    // would let a body slightly over the limit through. Partial replies and statuses outside 200
    // to 299 are dropped too.
    if (reply.outcome != Http::WireReply::Outcome::Complete || reply.status < 200 || reply.status > 299
        || reply.body.size() > m_downloadLimitBytes)
        return QByteArray();
    return reply.body;
}

} // namespace Tillora::Network::Api
