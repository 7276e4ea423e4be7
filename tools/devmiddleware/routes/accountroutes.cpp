// Two-factor setup and verification, manager verification, the machine report
// after login and the fingerprint list behind an API key.
#include "devmiddleware/devmiddleware.h"
#include "devmiddleware/qrcode.h"
#include "devmiddleware/routes/routes.h"
#include "devmiddleware/totp.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace Tillora::DevMiddleware {

namespace {

const QString Issuer = QStringLiteral("Tillora");
// These two texts have to match the scopes that the password login puts on its tokens. A full
// login carries an empty scope, which is why an empty QString() stands for it in the scope lists
// below.
const QString SetupScope = QStringLiteral("2fa_setup");
const QString VerifyScope = QStringLiteral("2fa_verify");

// Replaces the stored user record with what `change` makes of it.
template<typename Change>
void updateUser(Server &server, int userId, Change change)
{
    // toArray() gives a copy, so a change to it reaches the store only through the insert after
    // the loop.
    QJsonArray users = server.store().value(QStringLiteral("users")).toArray();
    for (int i = 0; i < users.size(); ++i) {
        QJsonObject u = users.at(i).toObject();
        // The first record with the id is changed and the loop ends there, so ids are taken to be
        // unique. When no record matches, the list is written back as it was and the caller is not
        // told.
        if (u.value(QStringLiteral("id")).toInt() == userId) {
            change(u);
            users[i] = u;
            break;
        }
    }
    server.store().insert(QStringLiteral("users"), users);
}

// The bearer's user when the token is valid and carries `scope`; else the refusal.
std::optional<QJsonObject> scopedUser(Server &server, const Request &r, const QStringList &scopes, Reply *refusal)
{
    // The checks run from the general to the specific: no token and unknown token are 401, a known
    // token at the wrong step is 403. *refusal is written only when nullopt is returned, so
    // callers must test the result first.
    const QString token = r.bearerToken();
    if (token.isEmpty()) {
        *refusal = Reply::detail(401, QStringLiteral("Not authenticated"));
        return std::nullopt;
    }
    const auto user = server.userForToken(token);
    if (!user) {
        *refusal = Reply::detail(401, QStringLiteral("Could not validate credentials"));
        return std::nullopt;
    }
    // An empty entry in scopes admits a full login, because a null and an empty QString compare
    // equal.
    if (!scopes.contains(server.tokenScope(token))) {
        *refusal = Reply::detail(403, QStringLiteral("Token not valid for this step"));
        return std::nullopt;
    }
    return user;
}

// The six-digit code of a JSON body, or a 422 in *refusal.
std::optional<QString> codeOf(const Request &r, Reply *refusal)
{
    const QVariantMap body = r.json();
    const QVariant code = body.value(QStringLiteral("code"));
    // Only text is taken, since a JSON number could not keep the leading zero of a code such as
    // "012345". Length and digits are not checked here; a malformed code is left to fail in
    // acceptCode.
    if (!body.contains(QStringLiteral("code")) || code.typeId() != QMetaType::QString) {
        *refusal = Reply::detail(422, QStringLiteral("Field 'code' is required"));
        return std::nullopt;
    }
    return code.toString().trimmed();
}

// A code is accepted once: a step at or before the last one used is a replay.
bool acceptCode(Server &server, const QJsonObject &user, const QString &secret, const QString &code)
{
    // The key is decoded once and then tried against the previous, the current and the next time
    // step, which tolerates a clock that is up to one step off. With the current step at 100 and
    // the last used step at 99, steps 100 and 101 are still open; once 101 is used, none of the
    // three is.
    const QByteArray key = Totp::base32Decode(secret);
    const qint64 now = server.now().toSecsSinceEpoch();
    // A user who has never used a code has no stored step. The default of -1 then leaves every
    // step from 0 on open.
    const qint64 lastStep = qint64(user.value(QStringLiteral("two_factor_last_step")).toDouble(-1));
    for (int offset = -1; offset <= 1; ++offset) {
        const qint64 step = now / Totp::StepSeconds + offset;
        if (step <= lastStep || step < 0)
            continue;
        // Each step is tested by its own start time, with 0 as the last argument, so the step that
        // matched is known and can be recorded. One wider check around the present would not tell
        // which step to block.
        if (Totp::verify(key, code, step * Totp::StepSeconds, 0)) {
            // Recording goes to the store, not to the caller's copy of the user, which still holds
            // the old step afterwards. The number is kept as a double because that is how JSON
            // holds numbers.
            updateUser(server, user.value(QStringLiteral("id")).toInt(),
                       [step](QJsonObject &u) { u.insert(QStringLiteral("two_factor_last_step"), double(step)); });
            return true;
        }
    }
    return false;
}

// Hands out the secret for an authenticator app without switching two-factor on; that happens in
// twoFactorVerifySetup once a code proves the app has it. Both a setup-only token and a full login
// may call this, while a token waiting for verification gets 403.
Reply twoFactorSetup(Server &server, const Request &r)
{
    Reply refusal;
    const auto user = scopedUser(server, r, {SetupScope, QString()}, &refusal);
    if (!user)
        return refusal;
    // This comes before the secret is read, so an account that already has two-factor enabled
    // never gets its secret back in a reply.
    if (user->value(QStringLiteral("two_factor_enabled")).toBool())
        return Reply::detail(400, QStringLiteral("Two-factor authentication is already enabled"));

    // A secret handed out before (and not yet confirmed) stays valid, so an
    // authenticator entry made from an earlier setup keeps working.
    QString secret = user->value(QStringLiteral("two_factor_secret")).toString();
    // A new secret is stored before the reply goes out, because the verify step reads it from the
    // user record and not from the request.
    if (secret.isEmpty()) {
        secret = Totp::generateSecret();
        updateUser(server, user->value(QStringLiteral("id")).toInt(),
                   [&secret](QJsonObject &u) { u.insert(QStringLiteral("two_factor_secret"), secret); });
    }
    // The secret leaves in three forms: as plain text, inside the URI, and as a QR image of that
    // same URI.
    const QString uri =
        Totp::provisioningUri(Issuer, user->value(QStringLiteral("username")).toString(), secret);
    return Reply::json(QJsonObject{{QStringLiteral("secret"), secret},
                                   {QStringLiteral("qr_code_image"), QrCode::encode(uri.toUtf8()).toDataUri()},
                                   {QStringLiteral("otpauth_uri"), uri}});
}

// Second half of the setup: a correct code for the stored secret enables two-factor. The enabled
// flag is tested before the code, so a repeated call is refused without using up a time step.
Reply twoFactorVerifySetup(Server &server, const Request &r)
{
    Reply refusal;
    const auto user = scopedUser(server, r, {SetupScope, QString()}, &refusal);
    if (!user)
        return refusal;
    const auto code = codeOf(r, &refusal);
    if (!code)
        return refusal;
    if (user->value(QStringLiteral("two_factor_enabled")).toBool())
        return Reply::detail(400, QStringLiteral("Two-factor authentication is already enabled"));
    // An empty secret means twoFactorSetup has not run for this user, so there is nothing to check
    // a code against.
    const QString secret = user->value(QStringLiteral("two_factor_secret")).toString();
    if (secret.isEmpty())
        return Reply::detail(400, QStringLiteral("Two-factor setup has not been started"));
    // acceptCode also records the step, so the code that finished the setup cannot be used again
    // for a login.
    if (!acceptCode(server, *user, secret, *code))
        return Reply::detail(400, QStringLiteral("Invalid two-factor code"));

    // updateUser reads the record afresh from the store, so the step that acceptCode has just
    // written is kept. Writing back the older *user would lose it.
    updateUser(server, user->value(QStringLiteral("id")).toInt(),
               [](QJsonObject &u) { u.insert(QStringLiteral("two_factor_enabled"), true); });
    // The password step's token becomes a full login: the client works on with it.
    server.setTokenScope(r.bearerToken(), QString());
    return Reply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Two-factor authentication enabled")},
                                   {QStringLiteral("two_factor_enabled"), true}});
}

// Second step of a login for users with two-factor enabled. Only a token issued for this step is
// taken; even a full login is refused with 403.
Reply loginVerify2fa(Server &server, const Request &r)
{
    Reply refusal;
    const auto user = scopedUser(server, r, {VerifyScope}, &refusal);
    if (!user)
        return refusal;
    const auto code = codeOf(r, &refusal);
    if (!code)
        return refusal;
    const QString secret = user->value(QStringLiteral("two_factor_secret")).toString();
    // A missing secret gets the same answer as a wrong code. A failed try returns before the
    // revocation below, so the client can try again with the same temporary token.
    if (secret.isEmpty() || !acceptCode(server, *user, secret, *code))
        return Reply::detail(400, QStringLiteral("Invalid two-factor code"));

    // The temporary token is spent; the login goes on with a new, full one.
    server.revokeToken(r.bearerToken());
    const QString token = server.issueToken(user->value(QStringLiteral("id")).toInt());
    return Reply::json(QJsonObject{{QStringLiteral("access_token"), token},
                                   {QStringLiteral("token_type"), QStringLiteral("bearer")}});
}

// Checks another person's name and password for an approval at the till. Nobody is logged in by
// it: no token is issued, and the reply only says who was verified.
Reply verifyManager(Server &server, const Request &r)
{
    // startsWith lets a parameter such as "; charset=utf-8" follow the type, and toLower makes the
    // test independent of case.
    if (!r.header("Content-Type").toLower().startsWith("application/x-www-form-urlencoded"))
        return Reply::detail(415, QStringLiteral("Expected an application/x-www-form-urlencoded body"));
    const QMap<QString, QString> form = r.form();
    const auto user = server.findUserByName(form.value(QStringLiteral("username")));
    // An unknown name and a wrong password share one answer, so the reply does not tell which of
    // the two was wrong.
    if (!user || !Server::checkPassword(*user, form.value(QStringLiteral("password"))))
        return Reply::detail(401, QStringLiteral("Incorrect username or password"));
    // A record without the "active" field counts as active. The test follows the password check,
    // so only a caller with the right password learns that the account is inactive.
    if (!user->value(QStringLiteral("active")).toBool(true))
        return Reply::detail(403, QStringLiteral("Inactive user"));

    const QString role = user->value(QStringLiteral("permission")).toString();
    // Valid credentials with a lesser role are no error: the reply is ordinary JSON with
    // "verified" false, so clients must read that field and not rely on the status.
    if (role != QLatin1String("supervisor") && role != QLatin1String("admin")) {
        return Reply::json(QJsonObject{{QStringLiteral("verified"), false},
                                       {QStringLiteral("message"), QStringLiteral("User is not a supervisor or admin")}});
    }
    return Reply::json(QJsonObject{{QStringLiteral("verified"), true},
                                   {QStringLiteral("message"), QStringLiteral("Manager verified")},
                                   {QStringLiteral("user_id"), user->value(QStringLiteral("id"))},
                                   {QStringLiteral("name"), user->value(QStringLiteral("name"))},
                                   {QStringLiteral("permission"), role}});
}

// Keeps the latest report of each machine, together with who sent it and when. The machine has to
// exist in the store before the body is looked at.
Reply reportMachineInfo(Server &server, const Request &r)
{
    Reply refusal;
    const auto user = server.authorize(r, &refusal);
    if (!user)
        return refusal;
    bool ok = false;
    // A failed toInt() returns 0, the same value a machine record without an id yields. Testing ok
    // in the loop keeps a path such as "abc" from matching such a record; it ends in the 404.
    const int machineId = r.params.value(QStringLiteral("id")).toInt(&ok);
    bool known = false;
    const QJsonArray machines = server.store().value(QStringLiteral("machines")).toArray();
    for (const QJsonValue &m : machines)
        known = known || (ok && m.toObject().value(QStringLiteral("id")).toInt() == machineId);
    if (!known)
        return Reply::detail(404, QStringLiteral("Machine not found"));

    // A body that is not JSON, or not an object, becomes an empty object here and so fails the
    // field check with 422. An empty "settings" object passes.
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    if (!body.value(QStringLiteral("app_version")).isString() || !body.value(QStringLiteral("settings")).isObject())
        return Reply::detail(422, QStringLiteral("Fields 'app_version' (text) and 'settings' (object) are required"));

    // Reports are keyed by the machine id as text, since JSON object keys are strings. A new
    // report for machine 3 replaces the one under "3" and leaves the others alone.
    QJsonObject reports = server.store().value(QStringLiteral("machine_reports")).toObject();
    reports.insert(QString::number(machineId),
                   QJsonObject{{QStringLiteral("app_version"), body.value(QStringLiteral("app_version"))},
                               {QStringLiteral("settings"), body.value(QStringLiteral("settings"))},
                               {QStringLiteral("reported_by"), user->value(QStringLiteral("id"))},
                               {QStringLiteral("reported_at"), server.now().toString(Qt::ISODate)}});
    server.store().insert(QStringLiteral("machine_reports"), reports);
    return Reply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Machine info recorded")},
                                   {QStringLiteral("machine_id"), machineId}});
}

// The backend settings' connection test: public (no bearer), the key alone decides.
Reply apiKeyTest(Server &server, const Request &r)
{
    // An empty key comes back as Unknown, so a missing and a wrong key share the 401 at the end.
    // An inactive key gets its own 403, which lets the settings screen tell the two cases apart.
    switch (apiKeyState(server, r.header("X-API-Key"))) {
    case ApiKeyState::Active:
        return Reply::json(QJsonObject{{QStringLiteral("valid"), true}, {QStringLiteral("message"), QStringLiteral("API key is valid")}});
    case ApiKeyState::Inactive:
        return Reply::detail(403, QStringLiteral("API key is inactive"));
    case ApiKeyState::Unknown:
        break;
    }
    return Reply::detail(401, QStringLiteral("Invalid or missing API key"));
}

Reply fingerprints(Server &server, const Request &r)
{
    // Unlike the connection test, this makes no difference between an inactive and an unknown key.
    if (!apiKeyValid(server, r.header("X-API-Key")))
        return Reply::detail(401, QStringLiteral("Invalid or missing API key"));
    return Reply::jsonArray(server.store().value(QStringLiteral("fingerprints")).toArray());
}

} // namespace

// Looks a key up by its SHA-256 digest and reports whether it is active, inactive or unknown.
ApiKeyState apiKeyState(Server &server, const QByteArray &key)
{
    if (key.isEmpty())
        return ApiKeyState::Unknown;
    // Only digests are stored; compare digests of equal length in constant time.
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
    ApiKeyState state = ApiKeyState::Unknown;
    const QJsonArray keys = server.store().value(QStringLiteral("api_keys")).toArray();
    for (const QJsonValue &v : keys) {
        const QJsonObject k = v.toObject();
        // The stored digest must be lower-case hex, as toHex() writes it, because the bytes are
        // compared as they are.
        const QByteArray stored = k.value(QStringLiteral("sha256")).toString().toLatin1();
        // This also keeps the loop below from reading past the end of a shorter stored value.
        if (stored.size() != digest.size())
            continue;
        // The differences of all bytes are gathered with OR and tested once at the end, so the
        // loop never stops early. Equal bytes add 0; 'a' against 'b' adds 3, and no later byte can
        // clear it.
        unsigned char diff = 0;
        for (int i = 0; i < digest.size(); ++i)
            diff |= static_cast<unsigned char>(digest[i] ^ stored[i]);
        if (diff != 0)
            continue;
        if (k.value(QStringLiteral("active")).toBool(true))
            return ApiKeyState::Active;
        // The search goes on after an inactive match, because the same digest may be listed again
        // as active, and an active entry wins.
        state = ApiKeyState::Inactive;
    }
    return state;
}

// An inactive key counts as not valid, just like an unknown one.
bool apiKeyValid(Server &server, const QByteArray &key)
{
    return apiKeyState(server, key) == ApiKeyState::Active;
}

// The handlers keep a plain pointer to the server, so they must not run after it is gone.
void registerAccountRoutes(Server &server)
{
    Server *s = &server;
    server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/api-keys/test"),
                 [s](const Request &r) { return apiKeyTest(*s, r); });
    server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/two-factor/setup"),
                 [s](const Request &r) { return twoFactorSetup(*s, r); });
    server.route(QStringLiteral("POST"), QStringLiteral("/api/v1/two-factor/verify-setup"),
                 [s](const Request &r) { return twoFactorVerifySetup(*s, r); });
    server.route(QStringLiteral("POST"), QStringLiteral("/api/v1/login/verify-2fa"),
                 [s](const Request &r) { return loginVerify2fa(*s, r); });
    server.route(QStringLiteral("POST"), QStringLiteral("/api/v1/auth/verify-manager"),
                 [s](const Request &r) { return verifyManager(*s, r); });
    server.route(QStringLiteral("POST"), QStringLiteral("/api/v1/machines/{id}/report-info"),
                 [s](const Request &r) { return reportMachineInfo(*s, r); });
    server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/fingerprints"),
                 [s](const Request &r) { return fingerprints(*s, r); });
}

} // namespace Tillora::DevMiddleware
