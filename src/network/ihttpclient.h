#pragma once

#include "models/apiresponse.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace Tillora::Network::Http {

// Blocking HTTP seam every middleware call goes through. Each call returns only
// when the reply is in or the time-out has passed, and always as an
// ApiResponse: no exception and no Qt network object reaches the caller.
// A header string is "Name: value".
class IHttpClient
{
public:
    virtual ~IHttpClient() = default;

    virtual Models::ApiResponse get(const QString &url, const QStringList &headers) = 0;
    // Sends the body unchanged and adds no content type of its own.
    virtual Models::ApiResponse post(const QString &url, const QByteArray &body, const QStringList &headers) = 0;
    // As post, for a caller that reads a large reply itself: a 2xx reply
    // comes as its bytes in ApiResponse::body, not turned into data (any
    // other reply as post gives it). A client that cannot do that maps the
    // reply as post does.
    virtual Models::ApiResponse postForBody(const QString &url, const QByteArray &body, const QStringList &headers)
    {
        return post(url, body, headers);
    }
    // As postForBody, for a POST that is safe to send twice because it
    // records nothing (the cart's promotion lookup): it may go on a kept
    // connection, and is sent once more on a new one when that connection
    // fails before any byte of the reply. A POST that records something (a
    // sale, a cash movement) uses post or postForBody: a connection of its own.
    virtual Models::ApiResponse postForBodyResendable(const QString &url, const QByteArray &body,
                                                      const QStringList &headers)
    {
        return postForBody(url, body, headers);
    }
    // Sends the form URL-encoded.
    virtual Models::ApiResponse postForm(const QString &url, const QVariantMap &form, const QStringList &headers) = 0;
    virtual Models::ApiResponse deleteResource(const QString &url, const QStringList &headers) = 0;
    // Time-out of the following calls, in milliseconds.
    virtual void setTimeout(int ms) = 0;
};

} // namespace Tillora::Network::Http
