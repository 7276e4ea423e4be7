/*
 * Wraps another HTTP client and puts the stored token into the headers of each request before
 * passing it on. URLs, bodies and replies go through unchanged. The token is read at the time of
 * the call, so setting or clearing it affects the next request and needs no new client.
 */
#include "network/authtokeninterceptor.h"

namespace Tillora::Network::Interceptors {

using Models::ApiResponse;

AuthTokenInterceptor::AuthTokenInterceptor(Http::IHttpClient *inner) : m_inner(inner) {}

AuthTokenInterceptor::~AuthTokenInterceptor() = default;

ApiResponse AuthTokenInterceptor::get(const QString &url, const QStringList &headers)
{
    return m_inner->get(url, injectAuthHeader(headers));
}

ApiResponse AuthTokenInterceptor::post(const QString &url, const QByteArray &body, const QStringList &headers)
{
    return m_inner->post(url, body, injectAuthHeader(headers));
}

ApiResponse AuthTokenInterceptor::postForBody(const QString &url, const QByteArray &body, const QStringList &headers)
{
    return m_inner->postForBody(url, body, injectAuthHeader(headers));
}

ApiResponse AuthTokenInterceptor::postForBodyResendable(const QString &url, const QByteArray &body,
                                                        const QStringList &headers)
{
    return m_inner->postForBodyResendable(url, body, injectAuthHeader(headers));
}

ApiResponse AuthTokenInterceptor::postForm(const QString &url, const QVariantMap &form, const QStringList &headers)
{
    return m_inner->postForm(url, form, injectAuthHeader(headers));
}

ApiResponse AuthTokenInterceptor::deleteResource(const QString &url, const QStringList &headers)
{
    return m_inner->deleteResource(url, injectAuthHeader(headers));
}

// The time-out is kept by the inner client, so this changes it for anyone else sharing that
// client.
void AuthTokenInterceptor::setTimeout(int ms) { m_inner->setTimeout(ms); }

// Setting an empty token has the same effect as clearAuthToken.
void AuthTokenInterceptor::setAuthToken(const QString &token) { m_token = token; }

void AuthTokenInterceptor::clearAuthToken() { m_token.clear(); }

QStringList AuthTokenInterceptor::injectAuthHeader(const QStringList &headers) const
{
    if (m_token.isEmpty())
        return headers;
    const QString bearer = QStringLiteral("Authorization: Bearer %1").arg(m_token);
    QStringList result = headers;
    for (QString &header : result) {
        // Replaces the line in place, so the stored token wins over one the caller passed and the
        // header order is kept. With token "new", {"authorization: Bearer old", "Accept: x"}
        // becomes {"Authorization: Bearer new", "Accept: x"}.
        if (header.startsWith(QLatin1String("Authorization:"), Qt::CaseInsensitive)) {
            header = bearer;
            return result;
        }
    }
    result.append(bearer);
    return result;
}

} // namespace Tillora::Network::Interceptors
