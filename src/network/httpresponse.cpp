/*
 * Classifies a finished reply by status range and looks up headers by scanning the whole map,
 * because its QByteArray keys compare with case.
 */
#include "network/httpresponse.h"

namespace Tillora::Network::Http {

HttpResponse::HttpResponse() = default;

HttpResponse::HttpResponse(int statusCode, const QByteArray &body, const QMap<QByteArray, QByteArray> &headers)
    : m_statusCode(statusCode), m_body(body), m_headers(headers)
{
}

bool HttpResponse::isSuccess() const { return m_statusCode >= 200 && m_statusCode <= 299; }

// A 304 is neither success nor error, and so is the status 0 of a default-constructed reply.
bool HttpResponse::isError() const { return m_statusCode >= 400; }

QString HttpResponse::header(const QString &name) const
{
    for (auto it = m_headers.constBegin(); it != m_headers.constEnd(); ++it) {
        if (QString::fromUtf8(it.key()).compare(name, Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(it.value());
    }
    return QString();
}

} // namespace Tillora::Network::Http
