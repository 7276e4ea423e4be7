// Store configuration the checkout reads: taxes and the tax used for sales,
// machines, payment methods per machine and the receipt template.
//
// Store sections used: "taxes", "tax_settings", "machines", "payment_methods"
// (each with "machine_ids"; none means every machine), "receipt_template".

#include "devmiddleware/devmiddleware.h"
#include "devmiddleware/routes/routes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

namespace Tillora::DevMiddleware {

namespace {

// Copies one array section of the store into a list of maps. A section that is missing or is not
// an array gives an empty list, and an entry that is not an object becomes an empty map instead of
// being skipped.
QVariantList listOf(Server &server, const QString &name)
{
    QVariantList out;
    for (const QJsonValue &v : server.store().value(name).toArray())
        out.append(v.toObject().toVariantMap());
    return out;
}

Reply taxes(Server &server, const Request &request)
{
    Reply refusal;
    if (!server.authorize(request, &refusal))
        return refusal;
    return Reply::jsonArray(listOf(server, QStringLiteral("taxes")));
}

Reply taxSettings(Server &server, const Request &request)
{
    Reply refusal;
    if (!server.authorize(request, &refusal))
        return refusal;
    // A missing section or "tax_id" falls through to 0, so the reply has the key in either case.
    const QJsonObject settings = server.store().value(QStringLiteral("tax_settings")).toObject();
    QVariantMap reply;
    reply.insert(QStringLiteral("tax_id"), settings.value(QStringLiteral("tax_id")).toInt());
    return Reply::json(reply);
}

Reply machines(Server &server, const Request &request)
{
    Reply refusal;
    if (!server.authorize(request, &refusal))
        return refusal;
    return Reply::jsonArray(listOf(server, QStringLiteral("machines")));
}

Reply paymentMethods(Server &server, const Request &request)
{
    Reply refusal;
    if (!server.authorize(request, &refusal))
        return refusal;
    bool ok = false;
    // A missing parameter reads as empty text, which fails the conversion just as "abc" does, so
    // both get the 422 along with 0 and negative numbers.
    const int machineId = request.query.queryItemValue(QStringLiteral("machine_id")).toInt(&ok);
    if (!ok || machineId <= 0)
        return Reply::detail(422, QStringLiteral("machine_id must be a positive integer"));
    bool known = false;
    // A machine without a numeric id reads as 0, which cannot match because machineId is positive
    // here.
    for (const QJsonValue &v : server.store().value(QStringLiteral("machines")).toArray())
        known = known || v.toObject().value(QStringLiteral("id")).toInt() == machineId;
    if (!known)
        return Reply::detail(404, QStringLiteral("Machine not found"));

    QVariantList out;
    for (const QJsonValue &v : server.store().value(QStringLiteral("payment_methods")).toArray()) {
        QJsonObject method = v.toObject();
        // take() hands over the list and removes it from this copy, so the reply does not carry
        // "machine_ids" while the store keeps it.
        const QJsonValue machineIds = method.take(QStringLiteral("machine_ids"));
        // Without an array the method starts out as accepted. With [1, 3] it starts as refused and
        // machine 3 turns it on at the second id; an empty array has no id to do so, so that
        // method is left out.
        bool forMachine = !machineIds.isArray();
        for (const QJsonValue &id : machineIds.toArray())
            forMachine = forMachine || id.toInt() == machineId;
        if (forMachine)
            out.append(method.toVariantMap());
    }
    return Reply::jsonArray(out);
}

Reply receiptTemplate(Server &server, const Request &request)
{
    Reply refusal;
    if (!server.authorize(request, &refusal))
        return refusal;
    const QJsonValue stored = server.store().value(QStringLiteral("receipt_template"));
    QVariantMap reply;
    // The key is sent even when no template object is stored; its value is then an invalid
    // QVariant, so a client has to handle an empty template.
    reply.insert(QStringLiteral("template"), stored.isObject() ? QVariant(stored.toObject().toVariantMap()) : QVariant());
    return Reply::json(reply);
}

} // namespace

void registerMasterDataRoutes(Server &server)
{
    // The handlers hold this pointer and not a copy, so the server has to outlive every call to
    // them.
    Server *s = &server;
    server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/taxes"), [s](const Request &r) { return taxes(*s, r); });
    server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/integration/tax-settings"),
                 [s](const Request &r) { return taxSettings(*s, r); });
    server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/machines"),
                 [s](const Request &r) { return machines(*s, r); });
    server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/payment_methods"),
                 [s](const Request &r) { return paymentMethods(*s, r); });
    server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/integration/receipt-template"),
                 [s](const Request &r) { return receiptTemplate(*s, r); });
}

} // namespace Tillora::DevMiddleware
