#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace Tillora::DevMiddleware {

class Server;
struct Reply;
struct Request;

// One function per area; registerAllRoutes calls each of them.
void registerAllRoutes(Server &server);
void registerAuthRoutes(Server &server);
void registerAccountRoutes(Server &server);
void registerSettingsRoutes(Server &server);
void registerItemRoutes(Server &server);
void registerMemberRoutes(Server &server);
void registerReceiptRoutes(Server &server);
void registerVoucherRoutes(Server &server);
void registerSaleRoutes(Server &server);
void registerSessionRoutes(Server &server);
void registerMasterDataRoutes(Server &server);
void registerPosInfoRoutes(Server &server);
void registerSystemRoutes(Server &server);
void registerLoyaltyRoutes(Server &server);

// Shared helpers for route handlers.
// The open session (status 0) of a machine, if the store holds one.
std::optional<QJsonObject> openSessionForMachine(Server &server, int machineId);
// What the store's API keys (kept as SHA-256 digests) say of `key`.
enum class ApiKeyState { Unknown, Active, Inactive };
ApiKeyState apiKeyState(Server &server, const QByteArray &key);
// Whether `key` is one of the store's active API keys.
bool apiKeyValid(Server &server, const QByteArray &key);

// The "skip" (default 0) and "limit" (default 20) query items of a list request.
struct Paging
{
    int skip = 0;
    int limit = 20;
};
// nullopt with a 422 refusal when they are no whole numbers or out of range.
std::optional<Paging> pagingOf(const Request &r, Reply *refusal);
// The records the page asks for; never more than 100 at a time.
QJsonArray pageOf(const QJsonArray &records, const Paging &paging);

} // namespace Tillora::DevMiddleware
