#pragma once

#include "network/httpwire.h"
#include "network/ihttpclient.h"

#include <QObject>

namespace Tillora::Network::Http {

class HttpRequest;
class HttpWire;

// IHttpClient over HttpWire. Each call waits in a nested event
// loop (all events of the thread keep being dispatched) until the reply or the
// time-out, then maps status and body to an ApiResponse. GUI thread only; one
// client serves calls one after another (a call made from a handler that runs
// during the wait completes first). Logs status, body length and top-level
// JSON keys only: bodies, header values and form values never reach the log.
//
// A reply is trusted only as far as it is sound: redirects stay on the
// request's origin (the bearer token and a body never go elsewhere), a reply
// is read to at most MaxReplyBytes (headers included, the header block itself
// to 64 KiB) and then aborted, and a
// 2xx whose body is not a JSON object or array fails as "Invalid response
// from server" instead of passing as a success with empty data.
class HttpClient final : public QObject, public IHttpClient
{
    Q_OBJECT
public:
    static constexpr int DefaultTimeoutMs = 30000;
    static constexpr qint64 MaxReplyBytes = 16 * 1024 * 1024;

    explicit HttpClient(QObject *parent = nullptr);
    ~HttpClient() override;

    Models::ApiResponse get(const QString &url, const QStringList &headers) override;
    Models::ApiResponse post(const QString &url, const QByteArray &body, const QStringList &headers) override;
    Models::ApiResponse postForBody(const QString &url, const QByteArray &body, const QStringList &headers) override;
    Models::ApiResponse postForBodyResendable(const QString &url, const QByteArray &body,
                                              const QStringList &headers) override;
    Models::ApiResponse postForm(const QString &url, const QVariantMap &form, const QStringList &headers) override;
    Models::ApiResponse deleteResource(const QString &url, const QStringList &headers) override;
    void setTimeout(int ms) override;

    int timeout() const { return m_timeoutMs; }

    // The result of a complete reply with this status and body. A 2xx with an
    // empty body is a success only when emptyBodyAllowed (a 204, or a call
    // that needs no body); *parseError gets why a 2xx body gave no data.
    static Models::ApiResponse mapReply(int statusCode, const QByteArray &body, bool emptyBodyAllowed,
                                        QString *parseError = nullptr);
    static QString invalidResponseText();
    static QString tooLargeText();
    // The message of a call that got no reply within its time-out.
    static QString timeoutText();
    // The message of a call whose TLS handshake refused the server, naming why.
    static QString tlsRefusalText(WireReply::TlsRefusal refusal);
    // That message when the last call ended so, else empty.
    QString tlsRefusal() const { return m_tlsRefusal; }

private:
    enum class Body { Mapped, Kept };
    Models::ApiResponse waitForReply(const HttpRequest &request, Body use = Body::Mapped);
    static QString failureText(int statusCode, bool jsonBody);

    HttpWire *m_wire = nullptr;
    int m_timeoutMs = DefaultTimeoutMs;
    QString m_tlsRefusal;
};

} // namespace Tillora::Network::Http
