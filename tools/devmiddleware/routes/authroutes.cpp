/*
 * Answers password login, logout and the question of who is logged in. A login checks the form,
 * the client type, the password and the active flag in that order, then issues a token whose scope
 * says whether a two-factor step is still due. That scope is the link to the two-factor routes,
 * which accept the token only for the step it names. Logout revokes the token in the server, where
 * later requests look it up.
 */
#include "devmiddleware/devmiddleware.h"
#include "devmiddleware/routes/routes.h"

#include <QJsonArray>

namespace Tillora::DevMiddleware {

namespace {

// FastAPI-style validation error: "detail" is a list, not a text.
Reply missingFields(const QStringList &fields)
{
    // A missing password, for example, gives one entry with "loc" set to ["body", "password"].
    QJsonArray detail;
    for (const QString &f : fields) {
        detail.append(QJsonObject{{QStringLiteral("loc"), QJsonArray{QStringLiteral("body"), f}},
                                  {QStringLiteral("msg"), QStringLiteral("field required")},
                                  {QStringLiteral("type"), QStringLiteral("value_error.missing")}});
    }
    return Reply::json(QJsonObject{{QStringLiteral("detail"), detail}}, 422);
}

Reply login(Server &server, const Request &r)
{
    if (!r.header("Content-Type").toLower().startsWith("application/x-www-form-urlencoded"))
        return Reply::detail(415, QStringLiteral("Expected an application/x-www-form-urlencoded body"));
    const QMap<QString, QString> form = r.form();
    // Both fields are checked before answering, so a client learns of all missing ones at once.
    // Only presence counts: an empty username passes here and is left to the credential check.
    QStringList missing;
    if (!form.contains(QStringLiteral("username")))
        missing << QStringLiteral("username");
    if (!form.contains(QStringLiteral("password")))
        missing << QStringLiteral("password");
    if (!missing.isEmpty())
        return missingFields(missing);
    if (r.header("X-Client-Type") != "pos")
        return Reply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("invalid_client")},
                                       {QStringLiteral("detail"), QStringLiteral("Only POS clients may log in here")}},
                           400);

    const auto user = server.findUserByName(form.value(QStringLiteral("username")));
    // Same answer, and the same hashing work, for an unknown user and a wrong password.
    static const QJsonObject unknownUser{{QStringLiteral("password"), Server::hashPassword(QStringLiteral("unknown user"))}};
    // The check has to run before user is tested. Putting it behind !user would skip the hashing
    // for unknown names and make that answer come back sooner.
    const bool passwordOk = Server::checkPassword(user ? *user : unknownUser, form.value(QStringLiteral("password")));
    if (!user || !passwordOk)
        return Reply::detail(401, QStringLiteral("Incorrect username or password"));
    if (!user->value(QStringLiteral("active")).toBool(true))
        return Reply::detail(403, QStringLiteral("Inactive user"));

    const int userId = user->value(QStringLiteral("id")).toInt();
    const bool enabled2fa = user->value(QStringLiteral("two_factor_enabled")).toBool();
    // Enabled wins over required: a user with both flags goes to verification. Required alone
    // leads to the setup, and neither gives an empty scope, which is a full login.
    const bool requiresSetup = !enabled2fa && user->value(QStringLiteral("two_factor_required")).toBool();
    const bool requiresVerification = enabled2fa;
    const QString scope = requiresSetup ? QStringLiteral("2fa_setup")
        : requiresVerification           ? QStringLiteral("2fa_verify")
                                         : QString();
    const QString token = server.issueToken(userId, scope);

    QJsonObject reply{{QStringLiteral("access_token"), token},
                      {QStringLiteral("token_type"), QStringLiteral("bearer")},
                      {QStringLiteral("requires_2fa_setup"), requiresSetup},
                      {QStringLiteral("requires_2fa_verification"), requiresVerification},
                      {QStringLiteral("user"), Server::publicUser(*user)}};
    // The "session" key is part of every successful reply, with null when the user's machine has
    // no open session, so clients need not test for its presence.
    const auto session = openSessionForMachine(server, user->value(QStringLiteral("machine_id")).toInt());
    reply.insert(QStringLiteral("session"), session ? QJsonValue(*session) : QJsonValue(QJsonValue::Null));
    return Reply::json(reply);
}

// The token is looked up directly and its scope is not tested, so a login still waiting for its
// two-factor step can be given up as well.
Reply logout(Server &server, const Request &r)
{
    const QString token = r.bearerToken();
    if (token.isEmpty())
        return Reply::detail(401, QStringLiteral("Not authenticated"));
    if (!server.userForToken(token))
        return Reply::detail(401, QStringLiteral("Could not validate credentials"));
    server.revokeToken(token);
    return Reply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Successfully logged out")}});
}

// Sends the record through publicUser, as login does, so both replies describe a user in the same
// shape.
Reply currentUser(Server &server, const Request &r)
{
    Reply refusal;
    const auto user = server.authorize(r, &refusal);
    if (!user)
        return refusal;
    return Reply::json(Server::publicUser(*user));
}

} // namespace

// The handlers hold a plain pointer to the server and must not outlive it.
void registerAuthRoutes(Server &server)
{
    Server *s = &server;
    server.route(QStringLiteral("POST"), QStringLiteral("/api/v1/login/access-token"),
                 [s](const Request &r) { return login(*s, r); });
    server.route(QStringLiteral("POST"), QStringLiteral("/api/v1/login/logout"),
                 [s](const Request &r) { return logout(*s, r); });
    server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/users/me"),
                 [s](const Request &r) { return currentUser(*s, r); });
}

} // namespace Tillora::DevMiddleware
