#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace Tillora::Network::Http {

// One reply as HttpClient read it: status, whole body and raw headers (a
// repeated header keeps its last value).
class HttpResponse
{
public:
    HttpResponse();
    HttpResponse(int statusCode, const QByteArray &body, const QMap<QByteArray, QByteArray> &headers);

    int statusCode() const { return m_statusCode; }
    QByteArray body() const { return m_body; }
    QMap<QByteArray, QByteArray> headers() const { return m_headers; }

    bool isSuccess() const;
    bool isError() const;
    // Value of the first header, in name order, whose name matches ignoring case; null when absent.
    QString header(const QString &name) const;

private:
    int m_statusCode = 0;
    QByteArray m_body;
    QMap<QByteArray, QByteArray> m_headers;
};

} // namespace Tillora::Network::Http
