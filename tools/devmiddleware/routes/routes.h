#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace Tillora::DevMiddleware {

class Server;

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

// Shared helpers for route handlers.
// The open session (status 0) of a machine, if the store holds one.
std::optional<QJsonObject> openSessionForMachine(Server &server, int machineId);
// Whether `key` is one of the store's active API keys (kept as SHA-256 digests).
bool apiKeyValid(Server &server, const QByteArray &key);

} // namespace Tillora::DevMiddleware
