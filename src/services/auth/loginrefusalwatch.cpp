/*
 * Wraps an HTTP client and watches its replies for signs that the middleware no longer accepts the
 * login. Each request is passed to the inner client, and its reply runs through watched(), which
 * emits loginRefused when it matches and hands the reply back unchanged.
 */
#include "services/auth/loginrefusalwatch.h"

#include "utils/logger.h"

namespace Tillora::Services::Auth {

using Models::ApiResponse;

// The inner client is used without a null check, so it must be valid for as long as requests are
// made.
LoginRefusalWatch::LoginRefusalWatch(Network::Http::IHttpClient *inner, QObject *parent)
    : QObject(parent)
    , m_inner(inner)
{
}

// A 401 counts by itself, another 4xx needs a matching message. For example, a 400 with "Invalid
// token" is a refusal, a 500 with the same text is not.
bool LoginRefusalWatch::isLoginRefusal(const ApiResponse &response)
{
    if (response.success)
        return false;
    if (response.statusCode == 401)
        return true;
    if (response.statusCode < 400 || response.statusCode > 499)
        return false;
    static const QStringList markers = {QStringLiteral("Could not validate"), QStringLiteral("Invalid token"),
                                        QStringLiteral("Not authenticated")};
    for (const QString &marker : markers) {
        if (response.message.contains(marker, Qt::CaseInsensitive))
            return true;
    }
    // "expired" is too common a word for every 4xx: a 400 about an expired item must not count as
    // a lost login, so it is accepted with 403 only.
    return response.statusCode == 403 && response.message.contains(QStringLiteral("expired"), Qt::CaseInsensitive);
}

// The signal goes out before the reply is returned, so directly connected slots run before the
// caller sees the failure.
ApiResponse LoginRefusalWatch::watched(const ApiResponse &response)
{
    if (isLoginRefusal(response)) {
        Utils::Logger::instance()->warning(
            QStringLiteral("LoginRefusalWatch::watched - the middleware refused the login (HTTP %1: %2)")
                .arg(response.statusCode)
                .arg(response.message));
        emit loginRefused(response.message);
    }
    return response;
}

ApiResponse LoginRefusalWatch::get(const QString &url, const QStringList &headers)
{
    return watched(m_inner->get(url, headers));
}

ApiResponse LoginRefusalWatch::post(const QString &url, const QByteArray &body, const QStringList &headers)
{
    return watched(m_inner->post(url, body, headers));
}

ApiResponse LoginRefusalWatch::postForBody(const QString &url, const QByteArray &body, const QStringList &headers)
{
    return watched(m_inner->postForBody(url, body, headers));
}

ApiResponse LoginRefusalWatch::postForBodyResendable(const QString &url, const QByteArray &body,
                                                     const QStringList &headers)
{
    return watched(m_inner->postForBodyResendable(url, body, headers));
}

ApiResponse LoginRefusalWatch::postForm(const QString &url, const QVariantMap &form, const QStringList &headers)
{
    return watched(m_inner->postForm(url, form, headers));
}

ApiResponse LoginRefusalWatch::deleteResource(const QString &url, const QStringList &headers)
{
    return watched(m_inner->deleteResource(url, headers));
}

// Changes the inner client itself, so it also applies to requests others send through that client
// directly.
void LoginRefusalWatch::setTimeout(int ms)
{
    m_inner->setTimeout(ms);
}

} // namespace Tillora::Services::Auth
