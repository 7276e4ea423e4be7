#pragma once

#include "network/ihttpclient.h"

#include <QObject>

class QNetworkAccessManager;
class QNetworkReply;

namespace Tillora::Network::Http {

// IHttpClient over QNetworkAccessManager. Each call waits in a nested event
// loop (all events of the thread keep being dispatched) until the reply or the
// time-out, then maps status and body to an ApiResponse. GUI thread only; one
// client serves calls one after another (a call made from a handler that runs
// during the wait completes first). Logs status, body length and top-level
// JSON keys only: bodies, header values and form values never reach the log.
class HttpClient final : public QObject, public IHttpClient
{
    Q_OBJECT
public:
    static constexpr int DefaultTimeoutMs = 30000;

    explicit HttpClient(QObject *parent = nullptr);
    ~HttpClient() override;

    Models::ApiResponse get(const QString &url, const QStringList &headers) override;
    Models::ApiResponse post(const QString &url, const QByteArray &body, const QStringList &headers) override;
    Models::ApiResponse postForm(const QString &url, const QVariantMap &form, const QStringList &headers) override;
    Models::ApiResponse deleteResource(const QString &url, const QStringList &headers) override;
    void setTimeout(int ms) override;

    int timeout() const { return m_timeoutMs; }

private:
    Models::ApiResponse waitForReply(QNetworkReply *reply);
    QString failureText(int statusCode, bool jsonBody) const;

    QNetworkAccessManager *m_manager = nullptr;
    int m_timeoutMs = DefaultTimeoutMs;
};

} // namespace Tillora::Network::Http
