#pragma once

#include <QByteArray>
#include <QMap>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

namespace Tillora::Network::Http {

// One outgoing request as HttpClient builds it. Headers are kept one value per
// exact name, in ascending name order. The time-out is carried only; the
// client's own time-out limits the wait.
class HttpRequest
{
public:
    static constexpr int DefaultTimeoutMs = 30000;

    HttpRequest();
    explicit HttpRequest(const QUrl &url);

    HttpRequest &setUrl(const QUrl &url);
    HttpRequest &setMethod(const QString &method);
    HttpRequest &setHeader(const QString &name, const QString &value);
    // "Name: value" strings, split at the first colon; strings without a name are skipped.
    HttpRequest &setHeaders(const QStringList &headers);
    HttpRequest &setBody(const QByteArray &body);
    // Indented JSON of the map, with "Content-Type: application/json".
    HttpRequest &setBody(const QVariantMap &json);
    // URL-encoded form in ascending key order, with the form content type.
    HttpRequest &setFormData(const QVariantMap &form);
    HttpRequest &setTimeout(int ms);
    // Safe to send twice (a GET, a DELETE, or a POST that records nothing): the
    // request may go on a kept connection. False for a POST unless said so.
    HttpRequest &setResendable(bool resendable);

    QUrl url() const { return m_url; }
    QString method() const { return m_method; }
    QMap<QString, QString> headers() const { return m_headers; }
    QByteArray body() const { return m_body; }
    int timeout() const { return m_timeoutMs; }
    bool resendable() const;

    QNetworkRequest toNetworkRequest() const;

    // Every byte but the unreserved ones percent-encoded, so "+", "&", "=" and
    // "%" in a key or value reach the server as typed.
    static QByteArray encodeForm(const QVariantMap &form);

private:
    QUrl m_url;
    QString m_method = QStringLiteral("GET");
    QMap<QString, QString> m_headers;
    QByteArray m_body;
    int m_timeoutMs = DefaultTimeoutMs;
    bool m_resendable = false;
};

} // namespace Tillora::Network::Http
