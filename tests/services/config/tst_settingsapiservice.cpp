/*
 * Checks how the settings service turns middleware replies about taxes, payment methods, machines,
 * the receipt template and app settings into signals. Before each test, init starts a fresh
 * in-process server, seeds its store, logs a cashier in and builds the client, api and service
 * layers on top; cleanup takes them down in reverse. A test then lets the seeded store answer or
 * scripts a raw reply for one path, calls the service and reads the signals at once, without
 * waiting. The access token sits in the ConfigManager singleton, which outlives each test, so
 * cleanup clears it.
 */
#include "config/configmanager.h"
#include "devmiddleware/devmiddleware.h"
#include "network/apiclient.h"
#include "network/httpclient.h"
#include "services/config/settingsapiservice.h"
#include "support/testenvironment.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>
#include <functional>
#include <memory>

using Tillora::Config::ConfigManager;
using Tillora::DevMiddleware::ScriptedReply;
using Tillora::DevMiddleware::Server;
using Tillora::Network::Api::ApiClient;
using Tillora::Network::Http::HttpClient;
using Tillora::Services::Config::SettingsApiService;

namespace {

// seedStore adds this user and init logs in as it, so both have to use the same id.
constexpr int CashierId = 9201;
constexpr int MachineA = 911;
constexpr int MachineB = 912;

// Fills the store with the data that the unscripted tests expect. Changing a value here means
// changing the expectations in those tests.
void seedStore(Server &server)
{
    // A reference to the server's own store, so the inserts below change what it answers.
    QJsonObject &store = server.store();
    // toArray gives a copy. The cashier is appended to the users already there, and the array then
    // has to be inserted again to take effect.
    QJsonArray users = store.value(QStringLiteral("users")).toArray();
    users.append(QJsonObject{{"id", CashierId}, {"username", "joko"}, {"name", "Joko"}, {"is_active", true}});
    store.insert(QStringLiteral("users"), users);
    store.insert(QStringLiteral("machines"),
                 QJsonArray{QJsonObject{{"id", MachineA}, {"name", "KASIR-A"}},
                            QJsonObject{{"id", MachineB}, {"name", "KASIR-B"}}});
    // The second tax leaves out amount_type and price_include so that taxesFromTheStore can check
    // the defaults filled in for them.
    store.insert(QStringLiteral("taxes"),
                 QJsonArray{QJsonObject{{"id", 1}, {"name", "PPN 11%"}, {"amount", 11}, {"amount_type", "percent"},
                                        {"price_include", true}},
                            QJsonObject{{"id", 2}, {"name", "PB1"}, {"amount", 10}}});
    // Points at the first tax. The "configured tax from the store" row expects this 1.
    store.insert(QStringLiteral("tax_settings"), QJsonObject{{"tax_id", 1}});
    // Tunai names no machines and is offered to both, while the two bank methods belong to one
    // machine each. Machine B therefore gets Tunai and Debit BCA, but not QRIS BRI.
    store.insert(QStringLiteral("payment_methods"),
                 QJsonArray{QJsonObject{{"id", 1}, {"name", "Tunai"}, {"type", "cash"}, {"is_cash_count", true}},
                            QJsonObject{{"id", 4}, {"name", "QRIS BRI"}, {"type", "bank"}, {"is_cash_count", false},
                                        {"machine_ids", QJsonArray{MachineA}}},
                            QJsonObject{{"id", 5}, {"name", "Debit BCA"}, {"type", "bank"}, {"is_cash_count", false},
                                        {"machine_ids", QJsonArray{MachineB}}}});
    store.insert(QStringLiteral("receipt_template"),
                 QJsonObject{{"chars_per_line", 48}, {"sections", QJsonArray{QJsonObject{{"name", "header"}}}}});
}

using Call = std::function<void(SettingsApiService &)>;
using FailureSignal = void (SettingsApiService::*)(const QString &);

// Pairs a service call with the signal that reports its failure, so one test body can cover
// several operations.
struct Operation
{
    Call call;
    // The failure signals in the table share one signature, a single text, which is why one
    // pointer type fits and the tests can read the text as the first argument.
    FailureSignal failed;
};

// Maps the names used in data rows to operations; the table is built on first use. Each entry also
// gets a "no token" row in refusedWithoutRequest, so only operations that need a login belong
// here, and loadAppSettings is left out. A name that is not in the table would yield an Operation
// with an empty call.
const QHash<QString, Operation> &operations()
{
    static const QHash<QString, Operation> table = {
        {"tax id", {[](SettingsApiService &s) { s.loadConfiguredTaxId(); }, &SettingsApiService::configuredTaxIdLoadFailed}},
        {"receipt template", {[](SettingsApiService &s) { s.loadReceiptTemplate(); }, &SettingsApiService::receiptTemplateLoadFailed}},
        {"taxes", {[](SettingsApiService &s) { s.loadTaxes(); }, &SettingsApiService::taxesLoadFailed}},
        {"payment methods", {[](SettingsApiService &s) { s.loadPaymentMethods(MachineA); }, &SettingsApiService::paymentMethodsLoadFailed}},
        {"payment methods of machine 0", {[](SettingsApiService &s) { s.loadPaymentMethods(0); }, &SettingsApiService::paymentMethodsLoadFailed}},
        {"machines", {[](SettingsApiService &s) { s.loadMachines(); }, &SettingsApiService::machinesLoadFailed}},
    };
    return table;
}

} // namespace

class TestSettingsApiService : public QObject
{
    Q_OBJECT

    std::unique_ptr<Server> m_server;
    // Each layer is built on a plain pointer to the one below, so they are declared from the
    // bottom up and destroyed from the top down.
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<SettingsApiService> m_service;
    // The token of the current test's login, compared with the Authorization header and revoked in
    // the last test.
    QString m_token;

    // Makes the server answer a GET on this path with the given status and raw body instead of
    // using its store. This is how malformed and failing replies are produced.
    void script(const QString &path, int status, const QByteArray &body)
    {
        ScriptedReply reply;
        reply.status = status;
        reply.body = body;
        m_server->script(QStringLiteral("GET"), path, reply);
    }

private slots:
    void initTestCase()
    {
        Tillora::Test::useApplicationIdentity();
    }

    // Gives each test and each data row its own server and login, so changes to the store or a
    // revoked token do not carry over.
    void init()
    {
        m_server = std::make_unique<Server>();
        // If the server does not start, this check fails init and the test function is not run.
        QVERIFY(Tillora::Test::startMiddleware(*m_server));
        seedStore(*m_server);
        // Has to follow seedStore, which creates the user that logs in.
        m_token = Tillora::Test::logInAs(*m_server, CashierId);
        m_http = std::make_unique<HttpClient>();
        m_api = std::make_unique<ApiClient>(m_http.get());
        m_service = std::make_unique<SettingsApiService>(m_api.get(), ConfigManager::instance());
        // Comes last, so that nothing recorded during set-up is counted as a request by the test.
        m_server->clearJournal();
    }

    // Takes the layers down from the top, so none is left pointing at one already destroyed. reset
    // does nothing on an empty pointer, so this also works after an init that stopped early.
    void cleanup()
    {
        m_service.reset();
        m_api.reset();
        m_http.reset();
        m_server.reset();
        // The singleton stays alive between tests; without this, the token of a server that is
        // gone would remain in it.
        ConfigManager::instance()->clearAccessToken();
    }

    // Runs once after the last test, when no service holds the singleton's pointer any more.
    void cleanupTestCase() { ConfigManager::destroy(); }

    // Lists calls that the service has to refuse on its own, before any request is made.
    void refusedWithoutRequest_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<QString>("message");
        const QString noToken = QStringLiteral("No access token available. Please login first.");
        // Covers the whole table, including operations added later. The rows follow hash order, so
        // their sequence is not fixed.
        for (const QString &name : operations().keys())
            QTest::addRow("no token: %s", qPrintable(name)) << name << false << noToken;
        // The same operation without a token reports the missing token, so the token is checked
        // before the machine id.
        QTest::newRow("payment methods of machine 0 with a token")
            << "payment methods of machine 0" << true << "Machine ID is required to load payment methods.";
    }
    // Expects one failure signal with the right text and an empty journal.
    void refusedWithoutRequest()
    {
        QFETCH(QString, operation);
        QFETCH(bool, withToken);
        QFETCH(QString, message);
        // init has already logged in, so the rows without a token have to undo that first.
        if (!withToken)
            ConfigManager::instance()->clearAccessToken();
        const Operation op = operations().value(operation);
        QSignalSpy failed(m_service.get(), op.failed);
        op.call(*m_service);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), message);
        QVERIFY(m_server->journal().isEmpty());
    }

    // A taxId of 0 stands for the failure signal, since 0 is never reported as a configured tax.
    void configuredTaxId_data()
    {
        QTest::addColumn<QByteArray>("scripted"); // empty: the seeded store answers
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("taxId");           // 0: the failure signal
        QTest::addColumn<QString>("message");
        QTest::newRow("configured tax from the store") << QByteArray() << 200 << 1 << QString();
        QTest::newRow("tax_id 7") << QByteArray(R"({"tax_id":7})") << 200 << 7 << QString();
        // A reply with tax_id 0 is a proper answer with no tax chosen. It is reported as a failure
        // with an empty text, just like a reply without the field.
        QTest::newRow("tax_id 0 fails with an empty text") << QByteArray(R"({"tax_id":0})") << 200 << 0 << QString();
        QTest::newRow("no tax_id fails with an empty text") << QByteArray(R"({})") << 200 << 0 << QString();
        // A number sent as text is converted, so "3" arrives as 3.
        QTest::newRow("tax_id as text") << QByteArray(R"({"tax_id":"3"})") << 200 << 3 << QString();
        // When a body has both error and detail, the two are joined with a colon.
        QTest::newRow("server error text") << QByteArray(R"({"error":"odoo","detail":"sync failed"})") << 502 << 0
                                           << "odoo: sync failed";
    }
    // Checks the request in each row, then expects exactly one of the two signals.
    void configuredTaxId()
    {
        QFETCH(QByteArray, scripted);
        QFETCH(int, status);
        QFETCH(int, taxId);
        QFETCH(QString, message);
        const QString path = QStringLiteral("/api/v1/integration/tax-settings");
        // With nothing scripted, the seeded tax setting answers.
        if (!scripted.isEmpty())
            script(path, status, scripted);
        QSignalSpy loaded(m_service.get(), &SettingsApiService::configuredTaxIdLoaded);
        QSignalSpy failed(m_service.get(), &SettingsApiService::configuredTaxIdLoadFailed);
        m_service->loadConfiguredTaxId();
        const auto requests = m_server->requestsTo(QStringLiteral("GET"), path);
        // Exactly one request, so the 502 row also shows that a failed load is not repeated.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].header("Authorization"), QByteArray("Bearer ") + m_token.toUtf8());
        if (taxId > 0) {
            QCOMPARE(failed.count(), 0);
            QCOMPARE(loaded.count(), 1);
            QCOMPARE(loaded.at(0).at(0).toInt(), taxId);
        } else {
            QCOMPARE(loaded.count(), 0);
            QCOMPARE(failed.count(), 1);
            QCOMPARE(failed.at(0).at(0).toString(), message);
        }
    }

    // Reads both seeded taxes back, one complete and one that relies on defaults.
    void taxesFromTheStore()
    {
        QSignalSpy loaded(m_service.get(), &SettingsApiService::taxesLoaded);
        m_service->loadTaxes();
        const auto requests = m_server->requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/taxes"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].header("Authorization"), QByteArray("Bearer ") + m_token.toUtf8());
        QCOMPARE(loaded.count(), 1);
        const QVariantList taxes = loaded.at(0).at(0).toList();
        QCOMPARE(taxes.size(), 2);
        const QVariantMap ppn = taxes[0].toMap();
        QCOMPARE(ppn.value("id").toInt(), 1);
        QCOMPARE(ppn.value("name").toString(), QStringLiteral("PPN 11%"));
        QCOMPARE(ppn.value("amount").toDouble(), 11.0);
        QCOMPARE(ppn.value("price_include").toBool(), true);
        const QVariantMap pb1 = taxes[1].toMap();
        QCOMPARE(pb1.value("amount_type").toString(), QStringLiteral("percent")); // absent: percent
        // Comparing with QVariant(false) instead of calling toBool also fails if the key is
        // missing, since toBool would give false for that too.
        QCOMPARE(pb1.value("price_include"), QVariant(false));                   // absent: false
    }

    // One bad entry must not spoil the list. Of the five entries, the one with an empty name, the
    // one with id 0 and the bare number 5 are dropped, which leaves ids 1 and 3.
    void taxesMalformedEntriesSkipped()
    {
        script(QStringLiteral("/api/v1/taxes"), 200,
               R"([{"id":1,"name":"PPN","amount":"11"},{"id":2,"name":""},{"id":0,"name":"Nol"},5,
                   {"id":3,"name":"Tanpa jumlah"}])");
        QSignalSpy loaded(m_service.get(), &SettingsApiService::taxesLoaded);
        m_service->loadTaxes();
        const QVariantList taxes = loaded.at(0).at(0).toList();
        QCOMPARE(taxes.size(), 2);
        // a text amount is passed on unchanged
        QCOMPARE(taxes[0].toMap().value("amount"), QVariant(QStringLiteral("11")));
        QCOMPARE(taxes[0].toMap().value("amount_type").toString(), QStringLiteral("percent"));
        // Id 3 came without an amount and is kept with 0.0.
        QCOMPARE(taxes[1].toMap().value("amount"), QVariant(0.0));
    }

    // The three operations that expect an array as the top level of the reply.
    void listRepliesThatAreNoLists_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        QTest::newRow("taxes object") << "taxes" << "/api/v1/taxes";
        QTest::newRow("machines object") << "machines" << "/api/v1/machines";
        QTest::newRow("payment methods object") << "payment methods" << "/api/v1/payment_methods";
    }
    // An object in place of the array gives an empty list through the normal loaded signal.
    void listRepliesThatAreNoLists()
    {
        QFETCH(QString, operation);
        QFETCH(QString, path);
        // The object holds a well-formed entry under items, to show that the service does not
        // search inside it for a list.
        script(path, 200, R"({"data":"nope","items":[{"id":1,"name":"x"}]})");
        // Starts with a marker, so the final comparison passes only if a loaded signal really
        // delivered an empty list.
        QVariantList received{QStringLiteral("untouched")};
        auto keep = [&received](const QVariantList &list) { received = list; };
        // All three signals feed the same lambda, so the test needs no separate branch for each
        // operation.
        connect(m_service.get(), &SettingsApiService::taxesLoaded, this, keep);
        connect(m_service.get(), &SettingsApiService::machinesLoaded, this, keep);
        connect(m_service.get(), &SettingsApiService::paymentMethodsLoaded, this, keep);
        operations().value(operation).call(*m_service);
        QCOMPARE(received, QVariantList());
    }

    // Checks that the machine id goes out as a query parameter and that the reply is limited to
    // that machine.
    void paymentMethodsOfOneMachine()
    {
        QSignalSpy loaded(m_service.get(), &SettingsApiService::paymentMethodsLoaded);
        m_service->loadPaymentMethods(MachineB);
        const auto requests = m_server->requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/payment_methods"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].query, QStringLiteral("machine_id=%1").arg(MachineB));
        const QVariantList methods = loaded.at(0).at(0).toList();
        // Tunai is open to all machines and Debit BCA is tied to B. QRIS BRI is tied to A and must
        // be absent.
        QCOMPARE(methods.size(), 2);
        QCOMPARE(methods[0].toMap().value("name").toString(), QStringLiteral("Tunai"));
        QCOMPARE(methods[0].toMap().value("is_cash_count").toBool(), true);
        QCOMPARE(methods[1].toMap().value("name").toString(), QStringLiteral("Debit BCA"));
    }

    // Id 4040 is not zero, so it passes the service's own check; the text expected here is the
    // middleware's answer.
    void paymentMethodsOfUnknownMachine()
    {
        QSignalSpy failed(m_service.get(), &SettingsApiService::paymentMethodsLoadFailed);
        m_service->loadPaymentMethods(4040);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Machine not found"));
    }

    // Adds two unusable machines to the store, one with id 0 and one with an empty name, and
    // expects only the two seeded ones back.
    void machines()
    {
        QJsonArray machines = m_server->store().value("machines").toArray();
        machines.append(QJsonObject{{"id", 0}, {"name", "rusak"}});
        machines.append(QJsonObject{{"id", 913}, {"name", ""}});
        // The array above is a copy, so the extended version has to be put back into the store.
        m_server->store().insert("machines", machines);
        QSignalSpy loaded(m_service.get(), &SettingsApiService::machinesLoaded);
        m_service->loadMachines();
        QCOMPARE(m_server->requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/machines")).size(), 1);
        const QVariantList list = loaded.at(0).at(0).toList();
        QCOMPARE(list.size(), 2);
        // Whole maps are compared, so a machine is passed on with id and name and nothing else.
        QCOMPARE(list[0].toMap(), (QVariantMap{{"id", MachineA}, {"name", "KASIR-A"}}));
        QCOMPARE(list[1].toMap(), (QVariantMap{{"id", MachineB}, {"name", "KASIR-B"}}));
    }

    // A template object without content counts as not configured, the same as null.
    void receiptTemplate_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("stored template") << QJsonValue(QJsonObject{{"chars_per_line", 42}}) << true;
        QTest::newRow("null template") << QJsonValue(QJsonValue::Null) << false;
        QTest::newRow("empty template") << QJsonValue(QJsonObject{}) << false;
    }
    void receiptTemplate()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(bool, loaded);
        // Replaces the seeded template of 48 characters per line, so reading 42 later shows that
        // the row's own value came through.
        m_server->store().insert(QStringLiteral("receipt_template"), stored);
        QSignalSpy ok(m_service.get(), &SettingsApiService::receiptTemplateLoaded);
        QSignalSpy failed(m_service.get(), &SettingsApiService::receiptTemplateLoadFailed);
        m_service->loadReceiptTemplate();
        const auto requests = m_server->requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/integration/receipt-template"));
        // The request goes out in each row; that no template exists is known only from the reply.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].header("Authorization"), QByteArray("Bearer ") + m_token.toUtf8());
        if (loaded) {
            QCOMPARE(ok.count(), 1);
            QCOMPARE(ok.at(0).at(0).toMap().value("chars_per_line").toInt(), 42);
        } else {
            QCOMPARE(failed.count(), 1);
            QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("No template configured"));
        }
    }

    // App settings can be loaded before anyone logs in, so a missing token must neither block the
    // request nor produce an Authorization header.
    void appSettingsNeedNoLogin()
    {
        ConfigManager::instance()->clearAccessToken();
        // The reply lacks two of the known fields and has one unknown field.
        script(QStringLiteral("/api/v1/integration/app-settings"), 200,
               R"({"app_name":"Toko Makmur","address":"Jl. Merdeka 10","extra":1})");
        QSignalSpy loaded(m_service.get(), &SettingsApiService::appSettingsLoaded);
        m_service->loadAppSettings();
        const auto requests = m_server->requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/integration/app-settings"));
        QCOMPARE(requests.size(), 1);
        QVERIFY(requests[0].header("Authorization").isEmpty());
        QCOMPARE(loaded.count(), 1);
        // Missing fields are filled with empty text and the unknown extra is dropped, so the
        // result has these four keys whatever the reply holds.
        const QVariantMap expected{{"app_name", "Toko Makmur"}, {"app_subtitle", ""}, {"address", "Jl. Merdeka 10"},
                                   {"logo_url", ""}};
        QCOMPARE(loaded.at(0).at(0).toMap(), expected);
    }

    // The same load with a login and no script, answered by the middleware itself.
    void appSettingsFromTheMiddleware()
    {
        QSignalSpy loaded(m_service.get(), &SettingsApiService::appSettingsLoaded);
        QSignalSpy failed(m_service.get(), &SettingsApiService::appSettingsLoadFailed);
        m_service->loadAppSettings();
        QCOMPARE(failed.count(), 0);
        QCOMPARE(loaded.count(), 1);
        // A QVariantMap keeps its keys sorted, hence the alphabetical order.
        QCOMPARE(loaded.at(0).at(0).toMap().keys(),
                 (QStringList{"address", "app_name", "app_subtitle", "logo_url"}));
        // seedStore sets no app name, so this asks only for some text and not for a certain one.
        QVERIFY(!loaded.at(0).at(0).toMap().value("app_name").toString().isEmpty());
    }

    // Shows where the error text comes from: a detail or message in the body if there is one,
    // otherwise a fixed text chosen by status.
    void failuresCarryTheMappedText_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("taxes: detail") << "taxes" << "/api/v1/taxes" << 500 << QByteArray(R"({"detail":"db down"})") << "db down";
        QTest::newRow("machines: message") << "machines" << "/api/v1/machines" << 400
                                           << QByteArray(R"({"message":"bad request"})") << "bad request";
        // The body is HTML, not JSON, so there is no message to read and status 503 supplies the
        // text.
        QTest::newRow("template: 503 page") << "receipt template" << "/api/v1/integration/receipt-template" << 503
                                            << QByteArray("<html/>") << "Server sedang maintenance (503).";
        QTest::newRow("payment methods: 403") << "payment methods" << "/api/v1/payment_methods" << 403 << QByteArray()
                                              << "Akses ditolak (403).";
    }
    // Uses the operation table to pick both the call and the failure signal to watch.
    void failuresCarryTheMappedText()
    {
        QFETCH(QString, operation);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        script(path, status, body);
        const Operation op = operations().value(operation);
        QSignalSpy failed(m_service.get(), op.failed);
        op.call(*m_service);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), message);
    }

    // Unlike the rows without a token, the client still holds one here and cannot tell that it is
    // no longer valid. The refusal has to reach the caller as a failure with some text; the
    // wording is left open.
    void revokedLoginIsRefused()
    {
        m_server->revokeToken(m_token);
        QSignalSpy failed(m_service.get(), &SettingsApiService::taxesLoadFailed);
        m_service->loadTaxes();
        QCOMPARE(failed.count(), 1);
        QVERIFY(!failed.at(0).at(0).toString().isEmpty());
    }
};

// Only a core application is started, as nothing here needs a GUI. The .moc include below supplies
// the meta-object code for the class defined in this source file.
QTEST_GUILESS_MAIN(TestSettingsApiService)
#include "tst_settingsapiservice.moc"
