// libFuzzer target over what the program reads from the middleware: the
// reply mapping of the HTTP client (status and body to the caller's result)
// and the JSON entry points the services read replies with.
#include "models/cartitem.h"
#include "models/paymentline.h"
#include "models/session.h"
#include "models/tax.h"
#include "network/httpclient.h"
#include "utils/exceptions.h"
#include "utils/jsonhelper.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

using Tillora::Network::Http::HttpClient;
using Tillora::Utils::JsonHelper;

namespace {

// Statuses the mapping treats differently, and a few it does not know.
constexpr int kStatuses[] = {200, 201, 204, 299, 301, 307, 400, 401, 403, 404, 409, 418, 422, 500, 503, 0, 100, 600};

void readEverywhere(const QVariantMap &map)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        JsonHelper::getString(map, it.key());
        JsonHelper::getInt(map, it.key());
        JsonHelper::getInt64(map, it.key());
        JsonHelper::getDouble(map, it.key());
        JsonHelper::getBool(map, it.key());
    }
    Tillora::Models::Session::fromVariantMap(map);
    Tillora::Models::CartItem::fromVariantMap(map);
    Tillora::Models::PaymentLine::fromVariantMap(map);
    Tillora::Models::Tax::fromVariantMap(map);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Qt's string and JSON code wants an application object for nothing here,
    // but translation lookups (the failure texts) go through it.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int status = kStatuses[data[0] % (sizeof(kStatuses) / sizeof(kStatuses[0]))];
    const bool emptyBodyAllowed = data[1] & 1;
    const QByteArray body(reinterpret_cast<const char *>(data) + 2, qsizetype(size - 2));

    QString parseError;
    const Tillora::Models::ApiResponse result = HttpClient::mapReply(status, body, emptyBodyAllowed, &parseError);
    // What the mapping promises whatever the bytes.
    if (result.statusCode != status)
        __builtin_trap();
    if (result.success && (status < 200 || status > 299))
        __builtin_trap();
    if (!result.success && result.message.isEmpty())
        __builtin_trap();
    readEverywhere(result.data);

    try {
        readEverywhere(JsonHelper::parseJson(body));
    } catch (const Tillora::Utils::NetworkException &) {
    }
    try {
        for (const QVariant &entry : JsonHelper::parseJsonArray(body))
            readEverywhere(entry.toMap());
    } catch (const Tillora::Utils::NetworkException &) {
    }
    return 0;
}
