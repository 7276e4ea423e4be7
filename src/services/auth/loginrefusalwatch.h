#pragma once

#include "network/ihttpclient.h"

#include <QObject>

namespace Tillora::Services::Auth {

// Passes every call on to the client it wraps, unchanged, and says when the
// middleware refused the call's login: a middleware that restarted or a login
// that expired answers every call so, and the screen can then name the cause
// once instead of each call's own "Could not validate credentials".
// The wrapped client is not owned and must outlive the watch.
class LoginRefusalWatch final : public QObject, public Network::Http::IHttpClient
{
    Q_OBJECT
public:
    explicit LoginRefusalWatch(Network::Http::IHttpClient *inner, QObject *parent = nullptr);

    // A 401, or a refusal whose text says the login is not (or no longer) valid.
    // "expired" alone counts only on a 403: a voucher or a message may expire too.
    static bool isLoginRefusal(const Models::ApiResponse &response);

    Models::ApiResponse get(const QString &url, const QStringList &headers) override;
    Models::ApiResponse post(const QString &url, const QByteArray &body, const QStringList &headers) override;
    Models::ApiResponse postForBody(const QString &url, const QByteArray &body, const QStringList &headers) override;
    Models::ApiResponse postForBodyResendable(const QString &url, const QByteArray &body,
                                              const QStringList &headers) override;
    Models::ApiResponse postForm(const QString &url, const QVariantMap &form, const QStringList &headers) override;
    Models::ApiResponse deleteResource(const QString &url, const QStringList &headers) override;
    void setTimeout(int ms) override;

signals:
    // Emitted before the call returns, so before its caller reports the failure.
    void loginRefused(const QString &message);

private:
    Models::ApiResponse watched(const Models::ApiResponse &response);

    Network::Http::IHttpClient *m_inner = nullptr;
};

} // namespace Tillora::Services::Auth
