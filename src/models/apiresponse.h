#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace Tillora::Models {

// Result of every middleware call. A default-constructed one reads as a
// failure with status 0, so a result nobody filled never counts as success.
struct ApiResponse
{
    bool success = false;
    QString message;
    QVariantMap data;   // a top-level JSON array arrives under "data"
    int statusCode = 0; // 0: no reply came or the wait timed out
    // The bytes of a 2xx reply, for a caller that reads them itself
    // (IHttpClient::postForBody); data stays empty then.
    QByteArray body;

    ApiResponse() = default;
    ApiResponse(bool ok, const QString &text) : success(ok), message(text) {}
};

} // namespace Tillora::Models

Q_DECLARE_METATYPE(Tillora::Models::ApiResponse)
