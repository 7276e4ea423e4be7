#include "devmiddleware/routes/routes.h"

#include "devmiddleware/devmiddleware.h"

#include <QJsonArray>

namespace Tillora::DevMiddleware {

void registerAllRoutes(Server &server)
{
    registerAuthRoutes(server);
    registerAccountRoutes(server);
    registerSettingsRoutes(server);
    registerItemRoutes(server);
    registerMemberRoutes(server);
    registerReceiptRoutes(server);
    registerVoucherRoutes(server);
    registerSaleRoutes(server);
    registerSessionRoutes(server);
    registerMasterDataRoutes(server);
    registerPosInfoRoutes(server);
    registerSystemRoutes(server);
}

std::optional<QJsonObject> openSessionForMachine(Server &server, int machineId)
{
    if (machineId <= 0)
        return std::nullopt;
    const QJsonArray sessions = server.store().value(QStringLiteral("sessions")).toArray();
    for (const QJsonValue &v : sessions) {
        const QJsonObject s = v.toObject();
        if (s.value(QStringLiteral("machine_id")).toInt() == machineId && s.value(QStringLiteral("status")).toInt(-1) == 0)
            return s;
    }
    return std::nullopt;
}

} // namespace Tillora::DevMiddleware
