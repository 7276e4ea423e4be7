#pragma once

#include "models/apiresponse.h"

#include <QMetaType>
#include <QVariant>

namespace Tillora::Models {

// What a reply to a call that records money says of it. Only the
// middleware's own readable answer settles whether the call was recorded: a
// proxy's page, a redirect that was not followed, a cut or empty body, a 5xx
// or no reply at all leave it open.
namespace MiddlewareAnswer {

// The middleware's JSON error object: it names the fault in "detail" (its
// usual shape, a text or a list of field errors) or in "error".
inline bool isOwnError(const ApiResponse &response)
{
    return !response.success
           && (response.data.contains(QStringLiteral("detail")) || response.data.contains(QStringLiteral("error")));
}

// A refusal: a 4xx (a time-out aside) carrying the middleware's own JSON
// error. The call was not recorded.
inline bool isRefusal(const ApiResponse &response)
{
    return response.statusCode >= 400 && response.statusCode <= 499 && response.statusCode != 408
           && isOwnError(response);
}

// A 2xx whose body is a JSON object with something in it (an array reply
// arrives as its list under the single key "data" and is no object).
inline bool isReadableObject(const ApiResponse &response)
{
    if (!response.success || response.data.isEmpty())
        return false;
    return !(response.data.size() == 1 && response.data.contains(QStringLiteral("data"))
             && response.data.value(QStringLiteral("data")).typeId() == QMetaType::QVariantList);
}

} // namespace MiddlewareAnswer

} // namespace Tillora::Models
