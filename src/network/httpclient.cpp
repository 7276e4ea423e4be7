/*
 * Turns a verb call such as get or postForm into a blocking round trip that ends in an
 * ApiResponse. buildRequest puts URL, method, headers and the current time-out into an
 * HttpRequest, the verb method adds its body or form, and waitForReply hands the request to the
 * wire. Transport failures become messages in waitForReply; a complete reply goes on to mapReply,
 * which works from status and bytes alone. A 2xx body that the caller asked to keep skips that
 * mapping. Between calls the client holds its time-out and the text of a TLS refusal.
 */
#include "network/httpclient.h"

#include "network/httprequest.h"
#include "network/httpwire.h"
#include "utils/jsonhelper.h"
#include "utils/logger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace Tillora::Network::Http {

using Models::ApiResponse;
using Utils::JsonHelper;
using Utils::Logger;

namespace {

// Common start of every verb method. Tolerant parsing lets QUrl repair small slips, such as a
// space in a path, which becomes %20, instead of rejecting the URL.
HttpRequest buildRequest(const QString &url, const QString &method, const QStringList &headers, int timeoutMs)
{
    HttpRequest request(QUrl(url, QUrl::TolerantMode));
    request.setMethod(method);
    request.setHeaders(headers);
    request.setTimeout(timeoutMs);
    return request;
}

} // namespace

// The wire is a QObject child of the client, so it is deleted with the client and needs no delete
// here.
HttpClient::HttpClient(QObject *parent) : QObject(parent), m_wire(new HttpWire(this)) {}

HttpClient::~HttpClient() = default;

// Each call copies the value as it starts, so a change made by a handler during a wait counts from
// the next call on.
void HttpClient::setTimeout(int ms) { m_timeoutMs = ms; }

ApiResponse HttpClient::get(const QString &url, const QStringList &headers)
{
    return waitForReply(buildRequest(url, QStringLiteral("GET"), headers, m_timeoutMs));
}

ApiResponse HttpClient::post(const QString &url, const QByteArray &body, const QStringList &headers)
{
    HttpRequest request = buildRequest(url, QStringLiteral("POST"), headers, m_timeoutMs);
    request.setBody(body);
    return waitForReply(request);
}

// Body::Kept hands the bytes of a non-empty 2xx reply back unparsed in result.body. Error statuses
// and empty replies are still mapped as for post.
ApiResponse HttpClient::postForBody(const QString &url, const QByteArray &body, const QStringList &headers)
{
    HttpRequest request = buildRequest(url, QStringLiteral("POST"), headers, m_timeoutMs);
    request.setBody(body);
    return waitForReply(request, Body::Kept);
}

// For a POST that records nothing on the server: the resendable mark allows a kept connection, on
// which the request may be sent twice. The other POST methods leave the mark off.
ApiResponse HttpClient::postForBodyResendable(const QString &url, const QByteArray &body, const QStringList &headers)
{
    HttpRequest request = buildRequest(url, QStringLiteral("POST"), headers, m_timeoutMs);
    request.setBody(body);
    request.setResendable(true);
    return waitForReply(request, Body::Kept);
}

ApiResponse HttpClient::postForm(const QString &url, const QVariantMap &form, const QStringList &headers)
{
    // Names only: the values (passwords) and the header values (tokens) stay out of the log.
    // Without user info or query, which could carry credentials.
    const QString shownUrl = QUrl(url, QUrl::TolerantMode).toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    Logger::instance()->info(QStringLiteral("HttpClient::postForm - URL: %1").arg(shownUrl));
    Logger::instance()->info(QStringLiteral("HttpClient::postForm - FormData keys: %1")
                                 .arg(QStringList(form.keys()).join(QStringLiteral(", "))));

    // The headers go in first and the form second, so the form's own Content-Type replaces one the
    // caller passed under the same spelling.
    HttpRequest request = buildRequest(url, QStringLiteral("POST"), headers, m_timeoutMs);
    request.setFormData(form);
    return waitForReply(request);
}

ApiResponse HttpClient::deleteResource(const QString &url, const QStringList &headers)
{
    return waitForReply(buildRequest(url, QStringLiteral("DELETE"), headers, m_timeoutMs));
}

// Fallback wording for a failed status whose body supplied no text of its own. jsonBody matters
// for 401 alone: it is true when the body was a JSON object without a usable message, false when
// it was no object at all. A status without its own case, say 418, reads "HTTP Error 418".
QString HttpClient::failureText(int statusCode, bool jsonBody)
{
    switch (statusCode) {
    case 401:
        return jsonBody ? tr("Authentication failed.") : tr("Username atau password salah.");
    case 403:
        return tr("Akses ditolak (403).");
    case 404:
        return tr("Endpoint tidak ditemukan (404). Periksa URL backend di Settings.");
    case 500:
        return tr("Server error (500). Hubungi administrator.");
    case 503:
        return tr("Server sedang maintenance (503).");
    default:
        return tr("HTTP Error %1").arg(statusCode);
    }
}

QString HttpClient::invalidResponseText() { return tr("Invalid response from server"); }

QString HttpClient::tooLargeText() { return tr("Response too large"); }

QString HttpClient::timeoutText() { return tr("Request timeout"); }

QString HttpClient::tlsRefusalText(WireReply::TlsRefusal refusal)
{
    using R = WireReply::TlsRefusal;
    switch (refusal) {
    case R::UnknownIssuer:
        return tr("Secure connection refused: the server's certificate is not issued by a trusted authority.");
    case R::NameMismatch:
        return tr("Secure connection refused: the server's certificate is made out to another name than the server "
                  "address.");
    case R::Expired:
        return tr("Secure connection refused: the server's certificate has expired.");
    case R::NotYetValid:
        return tr("Secure connection refused: the server's certificate is not valid yet (check this computer's date "
                  "and time).");
    case R::Certificate:
        return tr("Secure connection refused: the server's certificate is not valid.");
    case R::Handshake:
    case R::None:
        break;
    }
    // Handshake and None arrive here, so the caller gets a non-empty text even when no certificate
    // reason is known.
    return tr("The secure connection (TLS) to the server failed.");
}

// Uses no client state, so it can be called without a wire or a running request. parseError is
// written for a 2xx only, and may be null.
ApiResponse HttpClient::mapReply(int statusCode, const QByteArray &body, bool emptyBodyAllowed, QString *parseError)
{
    ApiResponse result;
    result.statusCode = statusCode;

    // One parse for both shapes: a large array is not parsed twice.
    QJsonParseError error{};
    // An empty body is not parsed and leaves error at NoError, which is why the branches below
    // test for emptiness separately.
    const QJsonDocument doc = body.isEmpty() ? QJsonDocument() : QJsonDocument::fromJson(body, &error);

    if (statusCode >= 200 && statusCode <= 299) {
        if (doc.isObject()) {
            result.success = true;
            result.data = doc.object().toVariantMap();
        } else if (doc.isArray()) {
            result.success = true;
            // result.data is a map, so a top-level array is wrapped: the body [1,2] arrives as
            // {"data": [1,2]}. Even [] therefore gives non-empty data.
            result.data.insert(QStringLiteral("data"), doc.array().toVariantList());
        } else if (body.isEmpty() && emptyBodyAllowed) {
            // parseError is set although the call succeeds, so callers must judge by
            // result.success and not by whether parseError is empty.
            result.success = true;
            if (parseError)
                *parseError = QStringLiteral("empty body");
        } else {
            // An HTML page, a scalar, a cut or garbled body: nothing the caller can act on.
            result.message = invalidResponseText();
            if (parseError)
                *parseError = body.isEmpty() ? QStringLiteral("empty body")
                              : error.error != QJsonParseError::NoError ? error.errorString()
                                                                        : QStringLiteral("not an object or array");
        }
        return result;
    }

    // From here on the status is outside 200 to 299. An array, an HTML page or an empty body
    // carries no message fields, so the status alone picks the text.
    if (!doc.isObject()) {
        result.message = failureText(statusCode, false);
        return result;
    }
    // The fields of an error object are kept as well, so a caller can read more than the message.
    result.data = doc.object().toVariantMap();
    const QVariantMap &data = result.data;
    const auto text = [&data](const QString &key) {
        // An object or a list under the key reads as empty, not as its JSON text.
        const QVariant value = data.value(key);
        if (value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantList)
            return QString();
        return JsonHelper::getString(data, key);
    };
    const QString errorText = text(QStringLiteral("error"));
    const QString detail = text(QStringLiteral("detail"));
    const QString message = text(QStringLiteral("message"));
    // {"error": "Stock", "detail": "Only 2 left"} gives "Stock: Only 2 left"; "message" counts
    // only when both others are empty. Passing both texts to one arg() call replaces the markers
    // in a single pass, so a "%2" inside the error text stays as it is.
    if (!errorText.isEmpty() && !detail.isEmpty())
        result.message = QStringLiteral("%1: %2").arg(errorText, detail);
    else if (!errorText.isEmpty())
        result.message = errorText;
    else if (!detail.isEmpty())
        result.message = detail;
    else if (!message.isEmpty())
        result.message = message;
    else
        result.message = failureText(statusCode, true);
    return result;
}

// Sends the request and sorts the outcome: transport failures return from the switch with a
// message, and only a complete reply reaches the body handling below it.
ApiResponse HttpClient::waitForReply(const HttpRequest &request, Body use)
{
    // A handler that runs during the wait may destroy the client (and the
    // wire with it); nothing of it is touched then.
    QPointer<HttpClient> self(this);
    // Local copy, because a handler may call setTimeout during the wait; the log then still names
    // the limit this call ran with.
    const int timeoutMs = m_timeoutMs;
    // Cleared before the exchange so that a refusal from an earlier call is not reported for this
    // one.
    m_tlsRefusal.clear();
    WireReply reply = m_wire->exchange(request, MaxReplyBytes, timeoutMs);

    ApiResponse result;
    // Must come before any member is used again. The branch needs only locals and the static tr(),
    // so it works after the client is destroyed.
    if (!self || reply.outcome == WireReply::Outcome::Gone) {
        result.message = tr("HTTP Error %1").arg(0);
        return result;
    }
    const int statusCode = reply.status;
    switch (reply.outcome) {
    case WireReply::Outcome::TooLarge:
        result.message = tooLargeText();
        Logger::instance()->warning(
            QStringLiteral("HttpClient - Response larger than %1 bytes, aborted (%2)").arg(MaxReplyBytes).arg(reply.why));
        return result;
    case WireReply::Outcome::HeadTooLarge:
        result.message = tooLargeText();
        Logger::instance()->warning(QStringLiteral("HttpClient - Reply header block larger than %1 bytes, aborted")
                                        .arg(ReplyReader::MaxHeaderBytes));
        return result;
    case WireReply::Outcome::Timeout:
        result.message = timeoutText();
        Logger::instance()->warning(QStringLiteral("HttpClient - Request timeout after %1 ms").arg(timeoutMs));
        return result;
    case WireReply::Outcome::Broken:
        if (reply.tls != WireReply::TlsRefusal::None) {
            Logger::instance()->warning(QStringLiteral("HttpClient - No reply (%1)").arg(reply.why));
            // Kept in the member too, so that tlsRefusal() can tell this failure from other calls
            // that got no reply.
            result.message = m_tlsRefusal = tlsRefusalText(reply.tls);
            return result;
        }
        // No reply, or a status line followed by a reset or a cut body: nothing to act on.
        if (statusCode != 0)
            Logger::instance()->warning(QStringLiteral("HttpClient - Reply with status %1 broke off (%2)")
                                            .arg(statusCode)
                                            .arg(reply.why));
        else
            Logger::instance()->warning(QStringLiteral("HttpClient - No reply (%1)").arg(reply.why));
        // A status that did arrive goes to the log only: a 200 whose body was cut off is reported
        // as "HTTP Error 0", with result.statusCode left unset.
        result.message = tr("HTTP Error %1").arg(0);
        return result;
    case WireReply::Outcome::Undecodable:
        // A reply whose coded body cannot be undone: its bytes are not the reply.
        Logger::instance()->warning(
            QStringLiteral("HttpClient - Reply with status %1 could not be decoded (%2)").arg(statusCode).arg(reply.why));
        // Here the status is passed on, since the reply itself arrived. A 200 reads as an invalid
        // response, while a 404 keeps its usual text.
        result.statusCode = statusCode;
        result.message = statusCode >= 200 && statusCode <= 299 ? invalidResponseText() : failureText(statusCode, false);
        return result;
    case WireReply::Outcome::Complete:
    case WireReply::Outcome::Gone:
        break;
    }
    const QByteArray body = std::move(reply.body);
    const bool isGet = request.method() == QLatin1String("GET");

    Logger::instance()->info(
        QStringLiteral("HttpClient - Response status: %1, body length: %2").arg(statusCode).arg(body.size()));

    if (use == Body::Kept && statusCode >= 200 && statusCode <= 299 && !body.isEmpty()) {
        // The caller reads the bytes itself (and may skip reading what it read before).
        result.success = true;
        // data stays empty and the JSON is not checked: success here says only that the status was
        // 2xx and bytes came. An empty body falls through to mapReply even when the caller asked
        // for the bytes.
        result.statusCode = statusCode;
        result.body = body;
        return result;
    }

    // A GET always asks for a resource: only a 204 may come without one.
    const bool emptyBodyAllowed = !isGet || statusCode == 204;
    QString parseError;
    // A DELETE answered 200 with no body succeeds, a GET answered the same way fails as an invalid
    // response, and a GET answered 204 succeeds.
    result = mapReply(statusCode, body, emptyBodyAllowed, &parseError);
    if (result.success && !result.data.isEmpty()) {
        Logger::instance()->info(QStringLiteral("HttpClient - Parsed JSON keys: %1")
                                     .arg(QStringList(result.data.keys()).join(QStringLiteral(", "))));
    } else if (result.success) {
        // Reached by an allowed empty body and by the object {}, for which parseError is empty.
        // Both remain successes; only the log marks them.
        Logger::instance()->warning(
            QStringLiteral("HttpClient - Failed to parse JSON response (object or array): %1").arg(parseError));
    } else if (!parseError.isEmpty()) {
        // Covers a 2xx without usable data. Error statuses leave parseError empty, so a 404 is
        // logged by the status line above alone.
        Logger::instance()->warning(
            QStringLiteral("HttpClient - Invalid response with status %1: %2").arg(statusCode).arg(parseError));
    }
    return result;
}

} // namespace Tillora::Network::Http
