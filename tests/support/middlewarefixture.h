#pragma once

// The development middleware in-process on a loopback port, with the
// ConfigManager pointed at it and a logged-in token, plus the clients a
// cashier tab would own.

#include "config/configmanager.h"
#include "devmiddleware/devmiddleware.h"
#include "network/apiclient.h"
#include "network/httpclient.h"
#include "support/testenvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>

namespace Tillora::Test {

using Tillora::Config::ConfigManager;
using Tillora::DevMiddleware::JournalEntry;
using Tillora::DevMiddleware::Server;

class MiddlewareFixture
{
public:
    MiddlewareFixture()
    {
        QVERIFY2(startMiddleware(server), "development middleware did not start");
        const QJsonArray users = server.store().value(QStringLiteral("users")).toArray();
        userId = users.isEmpty() ? 1 : users.first().toObject().value(QStringLiteral("id")).toInt();
        token = logInAs(server, userId);
    }

    static ConfigManager *config() { return ConfigManager::instance(); }

    void logIn() { config()->setAccessToken(token); }
    void logOut() { config()->clearAccessToken(); }
    // Each test starts logged in, with no scripted replies and an empty journal.
    void startTest()
    {
        logIn();
        server.clearScripts();
        server.clearJournal();
    }

    // Appends records to a section of the store (an array section).
    void addRecords(const QString &section, const QList<QJsonObject> &records)
    {
        QJsonArray array = server.store().value(section).toArray();
        for (const QJsonObject &record : records)
            array.append(record);
        server.store().insert(section, array);
    }

    // A machine of its own with a session in the given status (0 open).
    void addMachineWithSession(int machineId, int sessionId, int status = 0)
    {
        addRecords(QStringLiteral("machines"),
                   {QJsonObject{{QStringLiteral("id"), machineId},
                                {QStringLiteral("name"), QStringLiteral("Kasir %1").arg(machineId)}}});
        addRecords(QStringLiteral("sessions"),
                   {QJsonObject{{QStringLiteral("id"), sessionId},
                                {QStringLiteral("machine_id"), machineId},
                                {QStringLiteral("user_id"), userId},
                                {QStringLiteral("status"), status}}});
    }

    QJsonObject record(const QString &section, const QString &key, const QJsonValue &value)
    {
        for (const QJsonValue &v : server.store().value(section).toArray()) {
            if (v.toObject().value(key) == value)
                return v.toObject();
        }
        return {};
    }

    QList<JournalEntry> requests(const QString &method, const QString &path) const
    {
        return server.requestsTo(method, path);
    }

    // One query item of a request as the middleware decoded it ("q", "limit", ...).
    static QString queryItem(const JournalEntry &entry, const QString &key)
    {
        return QUrlQuery(entry.query).queryItemValue(key, QUrl::FullyDecoded);
    }

    // A voucher as the back office keeps it: unused, active, valid until 2099.
    static QJsonObject voucherRecord(int id, int odooId, const QString &code, double balance)
    {
        return QJsonObject{{"id", id},
                           {"odoo_id", odooId},
                           {"code", code},
                           {"balance", balance},
                           {"original_balance", balance},
                           {"program_name", "Voucher Uji"},
                           {"program_id", 0},
                           {"expiration_date", "2099-12-31"},
                           {"active", true},
                           {"is_used", false},
                           {"used_at", QJsonValue::Null},
                           {"reward_id", 0},
                           {"discount_line_product_id", 0}};
    }

    static QVariantMap bodyOf(const JournalEntry &entry)
    {
        return QJsonDocument::fromJson(entry.body).object().toVariantMap();
    }

    // Header names of a request in the order they were sent, lower-cased.
    static QList<QByteArray> headerNames(const JournalEntry &entry)
    {
        QList<QByteArray> names;
        for (const auto &h : entry.headers)
            names.append(h.first.toLower());
        return names;
    }

    Server server;
    Tillora::Network::Http::HttpClient http;
    Tillora::Network::Api::ApiClient api{&http};
    int userId = 0;
    QString token;
};

} // namespace Tillora::Test
