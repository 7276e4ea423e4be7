#pragma once

#include "network/ihttpclient.h"

namespace Tillora::Network::Interceptors {

// IHttpClient decorator that adds "Authorization: Bearer <token>" to every
// request it forwards. The inner client is not owned and must outlive it.
class AuthTokenInterceptor final : public Http::IHttpClient
{
public:
    explicit AuthTokenInterceptor(Http::IHttpClient *inner);
    ~AuthTokenInterceptor() override;

    Models::ApiResponse get(const QString &url, const QStringList &headers) override;
    Models::ApiResponse post(const QString &url, const QByteArray &body, const QStringList &headers) override;
    Models::ApiResponse postForBody(const QString &url, const QByteArray &body, const QStringList &headers) override;
    Models::ApiResponse postForBodyResendable(const QString &url, const QByteArray &body,
                                              const QStringList &headers) override;
    Models::ApiResponse postForm(const QString &url, const QVariantMap &form, const QStringList &headers) override;
    Models::ApiResponse deleteResource(const QString &url, const QStringList &headers) override;
    void setTimeout(int ms) override;

    void setAuthToken(const QString &token);
    void clearAuthToken();

    // The caller's headers with the first "Authorization:" one (any case)
    // replaced by the bearer header, or the bearer header appended; unchanged
    // while no token is set.
    QStringList injectAuthHeader(const QStringList &headers) const;

private:
    Http::IHttpClient *m_inner = nullptr;
    QString m_token;
};

} // namespace Tillora::Network::Interceptors
