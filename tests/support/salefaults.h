#pragma once

// The answers of a middleware that leaves a sale's outcome open, shared by
// the tests that submit sales: the sale recorded but its answer late (the
// client gives up first), the connection dropped with no reply, a 500 after
// the sale was stored, or the reply cut in half.

#include "devmiddleware/devmiddleware.h"

#include <QString>

#include <optional>

namespace Tillora::Test {

// The client's time-out for the "timeout" fault: well below the reply's delay.
constexpr int SaleFaultClientTimeoutMs = 1500;

// The scripted reply of a fault ("timeout", "drop", "500", "cut"); nullopt for
// any other name (a fault the test stages itself).
inline std::optional<DevMiddleware::ScriptedReply> saleFaultReply(const QString &fault)
{
    DevMiddleware::ScriptedReply reply;
    reply.times = 1;
    if (fault == QLatin1String("timeout")) {
        reply.runRoute = true;
        reply.delayMs = 4000;
    } else if (fault == QLatin1String("drop")) {
        reply.dropConnection = true;
        reply.times = -1; // Qt may send it once more on a fresh connection
    } else if (fault == QLatin1String("500")) {
        reply.runRoute = true;
        reply.replaceRouteAnswer = true;
        reply.status = 500;
        reply.body = R"({"detail":"Internal Server Error"})";
    } else if (fault == QLatin1String("cut")) {
        reply.runRoute = true;
        reply.truncateBody = true;
    } else {
        return std::nullopt;
    }
    return reply;
}

} // namespace Tillora::Test
