/*
 * Collects the parts of a request through chained setters and turns the URL and headers into a
 * QNetworkRequest. The body setters that take a map also set the Content-Type, so the order of
 * calls decides which value stands: the last one written under a name wins.
 */
#include "network/httprequest.h"

#include "utils/jsonhelper.h"

namespace Tillora::Network::Http {

HttpRequest::HttpRequest() = default;

HttpRequest::HttpRequest(const QUrl &url) : m_url(url) {}

HttpRequest &HttpRequest::setUrl(const QUrl &url)
{
    m_url = url;
    return *this;
}

HttpRequest &HttpRequest::setMethod(const QString &method)
{
    m_method = method;
    return *this;
}

HttpRequest &HttpRequest::setHeader(const QString &name, const QString &value)
{
    m_headers.insert(name, value);
    return *this;
}

// Adds to the headers already present. "X-Ref: a:b" gives the name "X-Ref" and the value "a:b"; ":
// x" and text without a colon are skipped.
HttpRequest &HttpRequest::setHeaders(const QStringList &headers)
{
    for (const QString &header : headers) {
        const int colon = header.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        const QString name = header.left(colon).trimmed();
        if (name.isEmpty())
            continue;
        m_headers.insert(name, header.mid(colon + 1).trimmed());
    }
    return *this;
}

// Sets no Content-Type, unlike the map overload, so the caller's headers must name it.
HttpRequest &HttpRequest::setBody(const QByteArray &body)
{
    m_body = body;
    return *this;
}

HttpRequest &HttpRequest::setBody(const QVariantMap &json)
{
    m_body = Utils::JsonHelper::toJson(json);
    m_headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    return *this;
}

// {"a b": "1+1"} becomes a%20b=1%2B1, with a space as %20 and not "+". An empty map gives an empty
// body.
QByteArray HttpRequest::encodeForm(const QVariantMap &form)
{
    QByteArray encoded;
    for (auto it = form.constBegin(); it != form.constEnd(); ++it) {
        if (!encoded.isEmpty())
            encoded += '&';
        encoded += QUrl::toPercentEncoding(it.key());
        encoded += '=';
        encoded += QUrl::toPercentEncoding(it.value().toString());
    }
    return encoded;
}

HttpRequest &HttpRequest::setFormData(const QVariantMap &form)
{
    m_body = encodeForm(form);
    m_headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded"));
    return *this;
}

HttpRequest &HttpRequest::setTimeout(int ms)
{
    m_timeoutMs = ms;
    return *this;
}

HttpRequest &HttpRequest::setResendable(bool resendable)
{
    m_resendable = resendable;
    return *this;
}

// The method is compared case-sensitively, so "get" would count as not resendable unless marked.
bool HttpRequest::resendable() const
{
    return m_resendable || m_method == QLatin1String("GET") || m_method == QLatin1String("HEAD")
           || m_method == QLatin1String("DELETE");
}

// Carries URL and headers only; whoever sends it must take method, body and time-out from this
// object.
QNetworkRequest HttpRequest::toNetworkRequest() const
{
    QNetworkRequest request(m_url);
    for (auto it = m_headers.constBegin(); it != m_headers.constEnd(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    return request;
}

} // namespace Tillora::Network::Http
