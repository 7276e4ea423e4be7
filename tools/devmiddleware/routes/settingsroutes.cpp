/*
 * Answers three GET routes from the server's store: two configuration sections sent as JSON, and
 * files kept there as base64 text. The store is read again on each request, so a changed section
 * shows in the next answer. None of the three handlers checks a token.
 */
#include "devmiddleware/devmiddleware.h"
#include "devmiddleware/routes/routes.h"

namespace Tillora::DevMiddleware {

namespace {

Reply section(Server &server, const QString &name)
{
    const QJsonValue v = server.store().value(name);
    // An absent section reads as undefined and also ends here; an empty object does not, and goes
    // out as JSON.
    if (!v.isObject())
        return Reply::detail(404, QStringLiteral("Not configured"));
    return Reply::json(v.toObject());
}

// Files of the store's "assets" section, e.g. the logo the app settings point at.
Reply asset(Server &server, const Request &r)
{
    // A missing level turns into an empty object, so an absent section and an unknown file name
    // both reach the 404 below.
    const QJsonObject file = server.store().value(QStringLiteral("assets")).toObject().value(r.params.value(QStringLiteral("file"))).toObject();
    if (file.isEmpty())
        return Reply::html(404, QByteArrayLiteral("<html><body><h1>404 Not Found</h1></body></html>"));
    Reply reply;
    reply.body = QByteArray::fromBase64(file.value(QStringLiteral("base64")).toString().toLatin1());
    reply.contentType = file.value(QStringLiteral("content_type")).toString(QStringLiteral("application/octet-stream")).toLatin1();
    return reply;
}

} // namespace

void registerSettingsRoutes(Server &server)
{
    // The handlers copy this pointer, so the server must outlive its routes.
    Server *s = &server;
    // Public: read at start-up before anyone logs in.
    server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/integration/app-settings"),
                 [s](const Request &) { return section(*s, QStringLiteral("app_settings")); });
    server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/integration/company-branch-settings"),
                 [s](const Request &) { return section(*s, QStringLiteral("company_branch_settings")); });
    server.route(QStringLiteral("GET"), QStringLiteral("/static/{file}"),
                 [s](const Request &r) { return asset(*s, r); });
}

} // namespace Tillora::DevMiddleware
