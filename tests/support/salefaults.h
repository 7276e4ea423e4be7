#pragma once

// The answers of a middleware that leaves a sale's outcome open, shared by
// the tests that submit sales: the sale recorded but its answer late (the
// client gives up first), the connection dropped with no reply, a 500 after
// the sale was stored, or the reply cut in half. And what a broken proxy in
// front of it answers after the sale was stored: a 2xx that is no stored
// sale (an HTML page, JSON cut off whole in its body, an empty list), a
// redirect the client does not follow, or its own error page for a 4xx.

#include "devmiddleware/devmiddleware.h"

#include <QString>

#include <optional>

namespace Tillora::Test {

// The client's time-out for the "timeout" fault: well below the reply's delay.
constexpr int SaleFaultClientTimeoutMs = 1500;

// The scripted reply of a fault ("timeout", "drop", "500", "cut", "html200",
// "cutjson201", "array200"; after recording, "redirect302" to https on the
// same host, "redirect303" to another origin, "redirect303same" within the
// origin, "proxy401", "proxy403",
// "proxy413" as a proxy's HTML page); nullopt for any other name (a fault the
// test stages itself).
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
    } else if (fault == QLatin1String("html200") || fault == QLatin1String("cutjson201")
               || fault == QLatin1String("array200")) {
        reply.runRoute = true;
        reply.replaceRouteAnswer = true;
        if (fault == QLatin1String("html200")) {
            reply.status = 200;
            reply.contentType = "text/html";
            reply.body = "<html>oops</html>";
        } else if (fault == QLatin1String("cutjson201")) {
            reply.status = 201; // whole as HTTP goes: only the JSON in it stops short
            reply.body = "{\"id\":1,\"number\":\"POS-";
        } else {
            reply.status = 200;
            reply.body = "[]";
        }
    } else if (fault == QLatin1String("redirect303same")) {
        // Followed, the 303 would fetch a page whose JSON 4xx reads as a refusal of the stored sale.
        reply.runRoute = true;
        reply.replaceRouteAnswer = true;
        reply.status = 303;
        reply.contentType = "text/html";
        reply.body = "<html><body>See other</body></html>";
        reply.headers = {{"Location", QByteArray("/api/v1/solds/unknown-page")}};
    } else if (fault == QLatin1String("redirect302") || fault == QLatin1String("redirect303")) {
        reply.runRoute = true;
        reply.replaceRouteAnswer = true;
        reply.status = fault == QLatin1String("redirect302") ? 302 : 303;
        reply.contentType = "text/html";
        reply.body = "<html><body>Moved</body></html>";
        reply.headers = {{"Location", fault == QLatin1String("redirect302")
                                          ? QByteArray("https://127.0.0.1/api/v1/solds")
                                          : QByteArray("http://kasir-portal.invalid/login")}};
    } else if (fault == QLatin1String("proxy401") || fault == QLatin1String("proxy403")
               || fault == QLatin1String("proxy413")) {
        reply.runRoute = true;
        reply.replaceRouteAnswer = true;
        reply.status = fault.mid(5).toInt();
        reply.contentType = "text/html";
        reply.body = "<html><head><title>Error</title></head><body><h1>" + QByteArray::number(reply.status)
                     + "</h1><hr>nginx</body></html>";
    } else {
        return std::nullopt;
    }
    return reply;
}

} // namespace Tillora::Test
