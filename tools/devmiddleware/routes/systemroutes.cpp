/*
 * Answers two version queries from objects nested in the store's "system" section. Both handlers
 * go through systemSection() and treat an empty object as not configured, one with 404 and the
 * other with 503.
 */
#include "devmiddleware/devmiddleware.h"
#include "devmiddleware/routes/routes.h"

namespace Tillora::DevMiddleware {

namespace {

QJsonObject systemSection(Server &server, const QString &name)
{
    // A missing section, a missing name and a value that is not an object all come back as an
    // empty object, which is why the callers test isEmpty().
    return server.store().value(QStringLiteral("system")).toObject().value(name).toObject();
}

} // namespace

void registerSystemRoutes(Server &server)
{
    Server *s = &server;
    // Public: the program asks before anyone has logged in.
    server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/utils/pos-version"), [s](const Request &) {
        const QJsonObject versions = systemSection(*s, QStringLiteral("pos_version"));
        if (versions.isEmpty())
            return Reply::detail(404, QStringLiteral("Not configured"));
        return Reply::json(versions);
    });
    // Version information is public, but a bearer that is offered must be valid.
    server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/system/check-updates"), [s](const Request &r) {
        if (!r.header("Authorization").isEmpty()) {
            Reply refusal;
            // On failure authorize() leaves the reply to send in refusal.
            if (!s->authorize(r, &refusal))
                return refusal;
        }
        const QJsonObject updates = systemSection(*s, QStringLiteral("check_updates"));
        if (updates.isEmpty())
            return Reply::detail(503, QStringLiteral("Package information unavailable"));
        return Reply::json(updates);
    });
}

} // namespace Tillora::DevMiddleware
