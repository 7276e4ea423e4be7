/*
 * These tests drive the session service against a local middleware server that runs inside the
 * test process. A call goes from the service through the API and HTTP clients to that server, and
 * its outcome comes back as a loaded or failed signal before the call returns, so the spies are
 * read without waiting. The server's store supplies and receives the records, its journal shows
 * what was sent, and scripted replies stand in for errors. The access token is shared through the
 * ConfigManager singleton, so it has to be set before the calls and cleared after each test.
 */
#include "config/configmanager.h"
#include "devmiddleware/devmiddleware.h"
#include "network/apiclient.h"
#include "network/httpclient.h"
#include "services/session/sessionapiservice.h"
#include "support/logcapture.h"
#include "support/testenvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>
#include <functional>
#include <memory>

using Tillora::Config::ConfigManager;
using Tillora::DevMiddleware::ScriptedReply;
using Tillora::DevMiddleware::Server;
using Tillora::Models::Session;
using Tillora::Network::Api::ApiClient;
using Tillora::Network::Http::HttpClient;
using Tillora::Services::Session::SessionApiService;

namespace {

constexpr int CashierId = 9101;
constexpr int MachineA = 901; // has the open session 7001
constexpr int MachineB = 902; // has no open session
constexpr int OpenSessionId = 7001;
constexpr int ClosedSessionId = 7000;
constexpr int CashMethod = 1;
constexpr int QrisMethod = 4;
constexpr int VoucherMethod = 9;

// The source text of the message. The Indonesian wording appears only while a translator is
// installed, as indonesianTexts() does.
const char *NoToken = "No access token available. Please login first.";

// A body that is not a JSON object gives an empty object. Checks for a missing key would then pass
// by accident, so check a key that must be present as well.
QJsonObject jsonOf(const QByteArray &body) { return QJsonDocument::fromJson(body).object(); }

// The store a careful middleware would hold for these cases; written per test so
// the cases never depend on the demo data.
void seedStore(Server &server)
{
    // Taken by reference, so that the inserts below change the server's own store.
    QJsonObject &store = server.store();
    QJsonArray users = store.value(QStringLiteral("users")).toArray();
    users.append(QJsonObject{{"id", CashierId}, {"username", "wati"}, {"name", "Wati Susanti"},
                             {"is_active", true}, {"permission", "cashier"}});
    // The array read above is a copy, so the longer list has to be put back. Existing users are
    // kept here, whereas the tables below are replaced as a whole and hold just the rows written
    // here.
    store.insert(QStringLiteral("users"), users);
    store.insert(QStringLiteral("machines"),
                 QJsonArray{QJsonObject{{"id", MachineA}, {"name", "KASIR-A"}},
                            QJsonObject{{"id", MachineB}, {"name", "KASIR-B"}}});
    store.insert(QStringLiteral("payment_methods"),
                 QJsonArray{QJsonObject{{"id", CashMethod}, {"name", "Tunai"}, {"type", "cash"}, {"is_cash_count", true}},
                            QJsonObject{{"id", QrisMethod}, {"name", "QRIS BRI"}, {"type", "bank"}, {"is_cash_count", false}},
                            QJsonObject{{"id", VoucherMethod}, {"name", "Voucher"}, {"type", "voucher"}, {"is_cash_count", false}}});
    // One closed and one open session on the same machine, so a lookup of the current session has
    // to choose by state. The opening times are written once with "T" and once with a space, and
    // both forms have to be read.
    store.insert(QStringLiteral("sessions"),
                 QJsonArray{QJsonObject{{"id", ClosedSessionId}, {"machine_id", MachineA}, {"user_id", CashierId},
                                        {"opened_at", "2024-05-01T07:00:00"}, {"closed_at", "2024-05-01T15:00:00"},
                                        {"opening_balance", 200000}, {"closing_balance", 950000}, {"status", 1},
                                        {"transaction_count", 12}, {"transaction_total", 750000},
                                        {"theoretical_revenue", 950000}},
                            QJsonObject{{"id", OpenSessionId}, {"machine_id", MachineA}, {"user_id", CashierId},
                                        {"opened_at", "2024-05-02 07:00:00"}, {"opening_balance", 500000},
                                        {"status", 0}, {"notes", ""}}});
    // Empty tables let the tests count the movements and sales they create themselves, starting
    // from zero.
    store.insert(QStringLiteral("cash_movements"), QJsonArray{});
    store.insert(QStringLiteral("solds"), QJsonArray{});
}

void recordSales(Server &server)
{
    // cash 48,750 paid with 50,000; QRIS 120,000; split: voucher 25,000 + cash 30,000 for 52,300;
    // one sale of another session that must not count.
    const QJsonArray solds{
        QJsonObject{{"id", 1}, {"number", "A-0001"}, {"session_id", OpenSessionId}, {"machine_id", MachineA},
                    {"total", 48750}, {"payment", 50000}, {"payment_type", 1}, {"payment_method_id", CashMethod},
                    {"items", QJsonArray{QJsonObject{{"barcode", "899100"}, {"name", "Beras 5kg"}, {"count", 1.0}, {"final", 43750}},
                                         QJsonObject{{"barcode", "PARKIR-MTR"}, {"name", "Parkir Motor"}, {"count", 2.0}, {"final", 5000}}}}},
        QJsonObject{{"id", 2}, {"number", "A-0002"}, {"session_id", OpenSessionId}, {"machine_id", MachineA},
                    {"total", 120000}, {"payment", 120000}, {"payment_type", 2}, {"payment_method_id", QrisMethod},
                    {"items", QJsonArray{QJsonObject{{"barcode", "PARKIR-MTR"}, {"name", "Parkir Motor"}, {"count", 1.0}, {"final", 2500}}}}},
        QJsonObject{{"id", 3}, {"number", "A-0003"}, {"session_id", OpenSessionId}, {"machine_id", MachineA},
                    {"total", 52300}, {"payment", 55000}, {"payment_type", 2}, {"payment_method_id", VoucherMethod},
                    {"payment_lines", QJsonArray{QJsonObject{{"payment_method_id", VoucherMethod}, {"amount", 25000},
                                                             {"is_cash_count", false}, {"voucher_code", "VC-77"}, {"voucher_id", 77}},
                                                 QJsonObject{{"payment_method_id", CashMethod}, {"amount", 30000}, {"is_cash_count", true}}}},
                    {"items", QJsonArray{}}},
        QJsonObject{{"id", 4}, {"number", "B-0001"}, {"session_id", ClosedSessionId}, {"machine_id", MachineA},
                    {"total", 999999}, {"payment", 999999}, {"payment_type", 1}, {"payment_method_id", CashMethod}},
    };
    // Replaces the table instead of adding to it, so whatever was recorded earlier in the test is
    // gone. Call it before adding further sales.
    server.store().insert(QStringLiteral("solds"), solds);
}

// One service call, named for the tables below.
using Call = std::function<void(SessionApiService &)>;

// Lets data rows name a call by text, since test columns cannot easily hold a lambda. The first
// word of a name is significant: failureSignalOf() uses it to choose the signal to watch.
const QHash<QString, Call> &calls()
{
    // Built once, on first use. The lambdas capture nothing and receive the service as an
    // argument, so the table can outlive the service of any single test.
    static const QHash<QString, Call> table = {
        {"current machine A", [](SessionApiService &s) { s.getCurrentSession(MachineA); }},
        {"current machine 0", [](SessionApiService &s) { s.getCurrentSession(0); }},
        {"current machine -3", [](SessionApiService &s) { s.getCurrentSession(-3); }},
        {"get open", [](SessionApiService &s) { s.getSession(OpenSessionId); }},
        {"get 0", [](SessionApiService &s) { s.getSession(0); }},
        {"close open", [](SessionApiService &s) { s.closeSession(OpenSessionId, 100000, QString()); }},
        {"close 0", [](SessionApiService &s) { s.closeSession(0, 100000, QString()); }},
        {"cash in", [](SessionApiService &s) { s.createCashMovement(OpenSessionId, "in", 50000, "Modal"); }},
        {"cash IN capitals", [](SessionApiService &s) { s.createCashMovement(OpenSessionId, "IN", 50000, "Modal"); }},
        {"cash session 0 and bad type", [](SessionApiService &s) { s.createCashMovement(0, "IN", 50000, "x"); }},
        {"cash amount 0", [](SessionApiService &s) { s.createCashMovement(OpenSessionId, "out", 0, "x"); }},
        {"cash amount negative", [](SessionApiService &s) { s.createCashMovement(OpenSessionId, "out", -5, "x"); }},
        {"cash amount NaN", [](SessionApiService &s) { s.createCashMovement(OpenSessionId, "out", qQNaN(), "x"); }},
        {"open machine B", [](SessionApiService &s) { s.openSession(MachineB, 100000, QString()); }},
        {"open machine 0", [](SessionApiService &s) { s.openSession(0, 100000, QString()); }},
        {"open negative balance", [](SessionApiService &s) { s.openSession(MachineB, -1, QString()); }},
        {"movements open", [](SessionApiService &s) { s.getCashMovements(OpenSessionId); }},
        {"movements 0", [](SessionApiService &s) { s.getCashMovements(0); }},
    };
    return table;
}

// The failure signal of each operation, by the call's first word.
using FailureSignal = void (SessionApiService::*)(const QString &);
// Any name that fits none of the prefixes is treated as a "movements" call. A new kind of call in
// the table needs its own branch here, or its test would watch the wrong signal and count 0.
FailureSignal failureSignalOf(const QString &call)
{
    if (call.startsWith(QLatin1String("current")))
        return &SessionApiService::currentSessionLoadFailed;
    if (call.startsWith(QLatin1String("get")))
        return &SessionApiService::sessionLoadFailed;
    if (call.startsWith(QLatin1String("close")))
        return &SessionApiService::sessionCloseFailed;
    if (call.startsWith(QLatin1String("cash")))
        return &SessionApiService::cashMovementCreateFailed;
    if (call.startsWith(QLatin1String("open")))
        return &SessionApiService::sessionOpenFailed;
    return &SessionApiService::cashMovementsLoadFailed;
}

} // namespace

// Each test gets a new server, client chain and service from init(). Only ConfigManager lives
// across tests, which is why the token is dropped again in cleanup().
class TestSessionApiService : public QObject
{
    Q_OBJECT

    std::unique_ptr<Server> m_server;
    // The API client and the service are built on raw pointers to the objects declared before
    // them, so the order of declaration and of the resets in cleanup() has to be kept.
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<SessionApiService> m_service;
    // The token of the current login, kept to compare it with the Authorization header, to revoke
    // it and to look for it in the log.
    QString m_token;

    // Counts only what the test itself caused, because init() clears the journal after the login.
    int requestCount() const { return m_server->journal().size(); }

private slots:
    void initTestCase()
    {
        Tillora::Test::useApplicationIdentity();
    }

    void init()
    {
        m_server = std::make_unique<Server>();
        QVERIFY(Tillora::Test::startMiddleware(*m_server));
        // Has to come before the login, because the cashier who logs in is added to the store
        // here.
        seedStore(*m_server);
        m_token = Tillora::Test::logInAs(*m_server, CashierId);
        QVERIFY(!m_token.isEmpty());
        m_http = std::make_unique<HttpClient>();
        m_api = std::make_unique<ApiClient>(m_http.get());
        // The service gets no token passed in; it works with the one ConfigManager holds, so
        // clearing it there is how the tests produce the logged-out state.
        m_service = std::make_unique<SessionApiService>(m_api.get(), m_http.get(), ConfigManager::instance());
        // Whatever the login left in the journal would otherwise be counted by tests that expect 0
        // or 1 requests.
        m_server->clearJournal();
    }

    void cleanup()
    {
        // Torn down in the reverse order of creation, so that no object is left with a pointer to
        // one that is already destroyed.
        m_service.reset();
        m_api.reset();
        m_http.reset();
        m_server.reset();
        // The singleton survives the test, and the token belongs to a server that no longer
        // exists.
        ConfigManager::instance()->clearAccessToken();
    }

    // Runs after the last cleanup(), which still needs the instance.
    void cleanupTestCase() { ConfigManager::destroy(); }

    void refusedBeforeAnyRequest_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<QString>("message");
        // Adds a row without a token for each of the 18 calls, including those with bad arguments.
        // The expected text is the same for all of them, so the token check has to come before any
        // check of the arguments.
        for (const QString &call : calls().keys()) {
            QTest::addRow("no token: %s", qPrintable(call)) << call << false << QString::fromLatin1(NoToken);
        }
        const QString machine = QStringLiteral("Invalid machine ID. Please configure machine in settings.");
        const QString session = QStringLiteral("Invalid session ID.");
        QTest::newRow("current session of machine 0") << "current machine 0" << true << machine;
        QTest::newRow("current session of machine -3") << "current machine -3" << true << machine;
        QTest::newRow("get session 0") << "get 0" << true << session;
        QTest::newRow("close session 0") << "close 0" << true << session;
        QTest::newRow("cash movement type in capitals") << "cash IN capitals" << true << "Invalid cash movement type.";
        // Both arguments are wrong here, and the message shows which check runs first.
        QTest::newRow("session id checked before the type") << "cash session 0 and bad type" << true << session;
        QTest::newRow("cash amount 0") << "cash amount 0" << true << "Amount must be greater than 0.";
        QTest::newRow("cash amount negative") << "cash amount negative" << true << "Amount must be greater than 0.";
        // Comparisons with NaN are false, so a test written as "amount <= 0" would let it through.
        // The check has to ask whether the amount is greater than 0 and refuse otherwise.
        QTest::newRow("cash amount not a number") << "cash amount NaN" << true << "Amount must be greater than 0.";
        QTest::newRow("open on machine 0") << "open machine 0" << true << machine;
        QTest::newRow("open with negative balance") << "open negative balance" << true
                                                    << "Opening balance must be greater than or equal to 0.";
        QTest::newRow("movements of session 0") << "movements 0" << true << session;
    }
    void refusedBeforeAnyRequest()
    {
        QFETCH(QString, call);
        QFETCH(bool, withToken);
        QFETCH(QString, message);
        if (!withToken)
            ConfigManager::instance()->clearAccessToken();
        QSignalSpy failed(m_service.get(), failureSignalOf(call));
        // An invalid spy would simply record nothing, and the failure below would then point at
        // the service instead of the signal choice.
        QVERIFY(failed.isValid());
        calls().value(call)(*m_service);
        // Checked directly after the call: a refusal is signalled from inside it, exactly once,
        // and the journal stays empty.
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), message);
        QCOMPARE(requestCount(), 0);
    }

    // One call for each kind of text is enough here, since refusedBeforeAnyRequest() already
    // covers which check answers which call.
    void indonesianTexts_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<QString>("message");
        QTest::newRow("no token") << "get open" << false << "Tidak ada access token. Silakan login terlebih dahulu.";
        QTest::newRow("machine id") << "current machine 0" << true
                                    << "ID Mesin tidak valid. Silakan konfigurasi mesin di pengaturan.";
        QTest::newRow("session id") << "close 0" << true << "ID Sesi tidak valid.";
        QTest::newRow("opening balance") << "open negative balance" << true
                                         << "Saldo awal harus lebih besar dari atau sama dengan 0.";
        QTest::newRow("movement type") << "cash IN capitals" << true << "Jenis pergerakan kas tidak valid.";
    }
    void indonesianTexts()
    {
        QFETCH(QString, call);
        QFETCH(bool, withToken);
        QFETCH(QString, message);
        QTranslator translator;
        // Loading is verified because a missing translation file would leave the English source
        // texts in place and make the failure look like a wrong wording.
        QVERIFY(translator.load(QStringLiteral(":/i18n/Tillora_id_ID.qm")));
        QCoreApplication::installTranslator(&translator);
        if (!withToken)
            ConfigManager::instance()->clearAccessToken();
        QSignalSpy failed(m_service.get(), failureSignalOf(call));
        calls().value(call)(*m_service);
        // The message is turned into text when the signal is emitted, so the spy already holds the
        // Indonesian wording. Removing the translator before the comparisons keeps later tests in
        // English even when one of them fails.
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), message);
    }

    void currentSessionLoaded()
    {
        QSignalSpy loaded(m_service.get(), &SessionApiService::currentSessionLoaded);
        QSignalSpy failed(m_service.get(), &SessionApiService::currentSessionLoadFailed);
        m_service->getCurrentSession(MachineA);
        QCOMPARE(failed.count(), 0);
        // The request has gone out and been answered inside the call, which is why the count is 1
        // without running an event loop here.
        QCOMPARE(loaded.count(), 1);

        const auto requests = m_server->journal();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QStringLiteral("GET"));
        QCOMPARE(requests[0].path, QStringLiteral("/api/v1/sessions/current"));
        QCOMPARE(requests[0].query, QStringLiteral("machine_id=%1").arg(MachineA));
        QCOMPARE(requests[0].header("Authorization"), QByteArray("Bearer ") + m_token.toUtf8());

        const Session s = loaded.at(0).at(0).value<Session>();
        QCOMPARE(s.id, OpenSessionId);
        QCOMPARE(s.machineId, MachineA);
        // The seeded session row holds only the ids of machine and user. Both names have to come
        // from the other tables by way of the server's reply.
        QCOMPARE(s.machineName, QStringLiteral("KASIR-A"));
        QCOMPARE(s.userId, CashierId);
        QCOMPARE(s.userName, QStringLiteral("Wati Susanti"));
        QCOMPARE(s.userUsername, QStringLiteral("wati"));
        QCOMPARE(s.status, 0);
        QCOMPARE(s.openingBalance, 500000.0);
        // The stored text "2024-05-02 07:00:00" has a space instead of "T" and no zone, and is
        // read as local time.
        QCOMPARE(s.openedAt, QDateTime(QDate(2024, 5, 2), QTime(7, 0)));
    }

    // A machine without an open session is a normal answer: the loaded signal carries a Session
    // whose ids are all 0. Receivers have to test id for 0 before treating it as an open session.
    void noOpenSessionIsNotAFailure()
    {
        QSignalSpy loaded(m_service.get(), &SessionApiService::currentSessionLoaded);
        QSignalSpy failed(m_service.get(), &SessionApiService::currentSessionLoadFailed);
        m_service->getCurrentSession(MachineB);
        QCOMPARE(m_server->requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/sessions/current")).size(), 1);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(loaded.count(), 1);
        const Session s = loaded.at(0).at(0).value<Session>();
        QCOMPARE(s.id, 0);
        QCOMPARE(s.machineId, 0);
        QCOMPARE(s.userId, 0);
    }

    // The detail text from the server is preferred. When the body is empty or is not JSON, the
    // message is a general one chosen by the status code.
    void currentSessionRefusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("500 with detail") << 500 << QByteArray(R"({"detail":"database unavailable"})")
                                         << "database unavailable";
        QTest::newRow("500 without body") << 500 << QByteArray() << "Server error (500). Hubungi administrator.";
        QTest::newRow("503 html page") << 503 << QByteArray("<html>maintenance</html>") << "Server sedang maintenance (503).";
        QTest::newRow("403") << 403 << QByteArray(R"({"detail":"Machine not assigned to this user"})")
                             << "Machine not assigned to this user";
    }
    void currentSessionRefusals()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        ScriptedReply reply;
        reply.status = status;
        reply.body = body;
        // The content type follows the body, so the maintenance page arrives labelled as HTML, as
        // it would from a web server.
        if (body.startsWith('<'))
            reply.contentType = "text/html";
        m_server->script(QStringLiteral("GET"), QStringLiteral("/api/v1/sessions/current"), reply);
        QSignalSpy loaded(m_service.get(), &SessionApiService::currentSessionLoaded);
        QSignalSpy failed(m_service.get(), &SessionApiService::currentSessionLoadFailed);
        m_service->getCurrentSession(MachineA);
        QCOMPARE(loaded.count(), 0);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), message);
    }

    void revokedTokenIsRefused()
    {
        // Only the server forgets the token; the client still holds it. The local check therefore
        // passes, one request is sent, and the refusal comes from the server.
        m_server->revokeToken(m_token);
        QSignalSpy failed(m_service.get(), &SessionApiService::currentSessionLoadFailed);
        m_service->getCurrentSession(MachineA);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Could not validate credentials"));
        QCOMPARE(requestCount(), 1);
    }

    void tokenNeverLogged()
    {
        QStringList messages;
        {
            // The capture lasts only for this block. The lines are copied out before it ends, so
            // that the checks below do not add to what they examine.
            Tillora::Test::LogCapture log;
            recordSales(*m_server);
            m_service->getCurrentSession(MachineA);
            m_service->getCurrentSession(MachineB);
            m_service->getSession(OpenSessionId);
            m_service->createCashMovement(OpenSessionId, QStringLiteral("in"), 1000, QString());
            m_service->getCashMovements(OpenSessionId);
            m_service->closeSession(OpenSessionId, 1000, QStringLiteral("ok"));
            // Closing the same session again takes the refused path, so the search also covers
            // what is logged on an error.
            m_service->closeSession(OpenSessionId, 1000, QStringLiteral("again"));
            messages = log.lines();
        }
        // Seven calls were made, so at least seven lines are expected. Without this the loop could
        // pass on an empty log.
        QVERIFY(messages.size() >= 7);
        for (const QString &line : messages)
            QVERIFY2(!line.contains(m_token), qPrintable(line));
        QVERIFY(messages.join('\n').contains(QStringLiteral("No open session found for this machine")));
    }

    void getSession()
    {
        QSignalSpy loaded(m_service.get(), &SessionApiService::sessionLoaded);
        QSignalSpy failed(m_service.get(), &SessionApiService::sessionLoadFailed);
        m_service->getSession(ClosedSessionId);
        QCOMPARE(m_server->requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/sessions/%1").arg(ClosedSessionId)).size(), 1);
        QCOMPARE(loaded.count(), 1);
        const Session s = loaded.at(0).at(0).value<Session>();
        QCOMPARE(s.id, ClosedSessionId);
        QCOMPARE(s.status, 1);
        QCOMPARE(s.closingBalance, 950000.0);
        // The count is a 64-bit field, and QCOMPARE needs both sides to have the same type, hence
        // the explicit qint64.
        QCOMPARE(s.transactionCount, qint64(12));
        QCOMPARE(s.closedAt, QDateTime(QDate(2024, 5, 1), QTime(15, 0)));

        // 4242 is not among the seeded sessions. The request is sent, because the id is positive,
        // and the server's own message is passed on.
        m_service->getSession(4242);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Session not found"));
    }

    void closeComputesFiguresFromRecordedSales()
    {
        recordSales(*m_server);
        // Recorded through the service instead of written into the store, so the closing figures
        // also depend on movements that really passed through the middleware.
        m_service->createCashMovement(OpenSessionId, QStringLiteral("in"), 100000, QStringLiteral("Tambah modal"));
        m_service->createCashMovement(OpenSessionId, QStringLiteral("out"), 20000, QStringLiteral("Beli galon"));
        m_server->clearJournal();

        QSignalSpy closed(m_service.get(), &SessionApiService::sessionClosed);
        QSignalSpy failed(m_service.get(), &SessionApiService::sessionCloseFailed);
        // The counted balance is passed on as given and does not affect the calculated one:
        // 688,100 is stored although the drawer works out at 656,100.
        m_service->closeSession(OpenSessionId, 688100, QStringLiteral("Selisih 0"));
        QCOMPARE(failed.count(), 0);
        QCOMPARE(closed.count(), 1);

        const auto requests = m_server->requestsTo(QStringLiteral("POST"),
                                                   QStringLiteral("/api/v1/sessions/%1/close").arg(OpenSessionId));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].header("Content-Type"), QByteArray("application/json"));
        const QJsonObject body = jsonOf(requests[0].body);
        QCOMPARE(body.value("closing_balance").toDouble(), 688100.0);
        QCOMPARE(body.value("notes").toString(), QStringLiteral("Selisih 0"));

        const Session s = closed.at(0).at(0).value<Session>();
        QCOMPARE(s.id, OpenSessionId);
        QCOMPARE(s.status, 1);
        QVERIFY(s.closedAt.isValid());
        QCOMPARE(s.closingBalance, 688100.0);
        QCOMPARE(s.transactionCount, qint64(3));
        // The sale of 999,999 belongs to the other session on the same machine. It would show in
        // the count, in this total and in the cash figures if sales were picked by machine.
        QCOMPARE(s.transactionTotal, 48750.0 + 120000.0 + 52300.0);
        QCOMPARE(s.totalRounding, 50.0); // 48,750 is taken as 48,800 in cash
        // drawer: opening 500,000 + cash 48,800 + 27,300 (30,000 less 2,700 change) + 100,000 in - 20,000 out
        QCOMPARE(s.theoreticalRevenue, 656100.0);

        // One summary per payment method used, expected in the order cash, QRIS, voucher. The
        // checks below go by index and so depend on that order.
        QCOMPARE(s.paymentSummaries.size(), 3);
        QCOMPARE(s.paymentSummaries[0].paymentMethodName, QStringLiteral("Tunai"));
        QCOMPARE(s.paymentSummaries[0].paymentMethodType, QStringLiteral("cash"));
        // The split sale was paid with 55,000 for 52,300. The change of 2,700 comes out of the
        // cash part, 30,000 - 2,700 = 27,300, while the voucher part keeps its full 25,000.
        QCOMPARE(s.paymentSummaries[0].totalAmount, 48800.0 + 27300.0);
        // The split sale counts once under cash and once under voucher, so the counts of the
        // summaries add up to 4 for 3 sales.
        QCOMPARE(s.paymentSummaries[0].transactionCount, qint64(2));
        QCOMPARE(s.paymentSummaries[1].paymentMethodName, QStringLiteral("QRIS BRI"));
        QCOMPARE(s.paymentSummaries[1].totalAmount, 120000.0);
        QCOMPARE(s.paymentSummaries[2].paymentMethodType, QStringLiteral("voucher"));
        QCOMPARE(s.paymentSummaries[2].totalAmount, 25000.0);

        QVERIFY(s.hasSalesBreakdown);
        QCOMPARE(s.salesTotalCount, qint64(3));
        QCOMPARE(s.voucherCount, qint64(1));
        QCOMPARE(s.voucherAmount, 25000.0);
        // Lines with the parking barcode from two sales are merged into one row: count 2 + 1 = 3
        // and amount 5,000 + 2,500 = 7,500. The rice line does not appear.
        QCOMPARE(s.parkirRows.size(), 1);
        QCOMPARE(s.parkirRows[0].name, QStringLiteral("Parkir Motor"));
        QCOMPARE(s.parkirRows[0].count, qint64(3));
        QCOMPARE(s.parkirRows[0].amount, 7500.0);

        // closed now: no current session for the machine, and a second close is refused
        QSignalSpy current(m_service.get(), &SessionApiService::currentSessionLoaded);
        m_service->getCurrentSession(MachineA);
        QCOMPARE(current.at(0).at(0).value<Session>().id, 0);
        // The client does not remember that it closed this session, so the request is sent again
        // and the server refuses it.
        m_service->closeSession(OpenSessionId, 1, QString());
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Session is already closed"));
    }

    void closeCountsSalesSubmittedThroughTheSaleRoute()
    {
        // sales as the cashier submits them, recorded by the middleware's own sale route
        auto sale = [](const QString &number, double total, double payment, int method, const QVariantList &lines) {
            // The single item carries the whole total as a parking line, so the parking amount has
            // to equal the sum of the sales. The payment type is 1 for cash and 2 for any other
            // main method.
            QVariantMap m{{"number", number}, {"user_id", CashierId}, {"machine_id", MachineA},
                          {"session_id", OpenSessionId}, {"subtotal", total}, {"total", total},
                          {"payment_type", method == CashMethod ? 1 : 2}, {"payment_method_id", method},
                          {"payment", payment}, {"customer_id", 0}, {"reward", 0}, {"additional_charge", 0.0},
                          {"allow_zero_stock", true},
                          {"items", QVariantList{QVariantMap{{"barcode", "PARKIR-MBL"}, {"name", "Parkir Mobil"},
                                                             {"count", 1.0}, {"price", total}, {"total", total},
                                                             {"discount", 0.0}, {"final", total}, {"unit_id", 1}}}}};
            // A sale with one payment method has no payment_lines key at all. Its amount then has
            // to be taken from total and payment.
            if (!lines.isEmpty())
                m.insert("payment_lines", lines);
            return m;
        };
        QCOMPARE(m_api->createSold(m_token, sale("S-1", 10000, 10000, CashMethod, {})).success, true);
        // 5,000 by QRIS and 10,000 in cash make 15,000 for a sale of 12,000. The change of 3,000
        // leaves 7,000 of cash in the drawer.
        const QVariantList split{QVariantMap{{"payment_method_id", QrisMethod}, {"amount", 5000.0}, {"is_cash_count", false}},
                                 QVariantMap{{"payment_method_id", CashMethod}, {"amount", 10000.0}, {"is_cash_count", true}}};
        QCOMPARE(m_api->createSold(m_token, sale("S-2", 12000, 15000, QrisMethod, split)).success, true);

        QSignalSpy closed(m_service.get(), &SessionApiService::sessionClosed);
        m_service->closeSession(OpenSessionId, 517000, QString());
        QCOMPARE(closed.count(), 1);
        const Session s = closed.at(0).at(0).value<Session>();
        QCOMPARE(s.transactionCount, qint64(2));
        QCOMPARE(s.transactionTotal, 22000.0);
        // 500,000 opening + 10,000 cash + 7,000 cash of the split (3,000 change back)
        QCOMPARE(s.theoreticalRevenue, 517000.0);
        QCOMPARE(s.paymentSummaries.size(), 2);
        // Cash comes to 10,000 from the first sale and 7,000 from the split one, although the main
        // method of the split sale is QRIS.
        QCOMPARE(s.paymentSummaries[0].totalAmount, 17000.0);
        QCOMPARE(s.paymentSummaries[1].totalAmount, 5000.0);
        QCOMPARE(s.parkirRows.size(), 1);
        QCOMPARE(s.parkirRows[0].count, qint64(2));
        // The two sales add 10,000 and 12,000, the full totals, however they were paid.
        QCOMPARE(s.parkirRows[0].amount, 22000.0);

        // the closed session takes no more sales
        QCOMPARE(m_api->createSold(m_token, sale("S-3", 1000, 1000, CashMethod, {})).message,
                 QStringLiteral("Session is closed"));
    }

    void closeCountsVoucherCartLines()
    {
        // Next to the voucher tender of the split sale, a voucher taken as a cart line, as the
        // cashier tab takes one: both are the session's vouchers.
        recordSales(*m_server);
        // Reads a copy of the list written by recordSales(), which is why the longer list has to
        // be inserted again below.
        QJsonArray solds = m_server->store().value(QStringLiteral("solds")).toArray();
        // The goods cost 30,000 and the voucher line takes off 25,000, which leaves the total of
        // 5,000. The sale has no payment_lines, so the voucher can only be recognised from its
        // cart line.
        solds.append(QJsonObject{
            {"id", 5}, {"number", "A-0004"}, {"session_id", OpenSessionId}, {"machine_id", MachineA},
            {"total", 5000}, {"payment", 5000}, {"payment_type", 1}, {"payment_method_id", CashMethod},
            {"items", QJsonArray{QJsonObject{{"barcode", "899100"}, {"name", "Beras 5kg"}, {"count", 1.0}, {"final", 30000}},
                                 QJsonObject{{"barcode", "VOUCHER_VC-88_1797541742170"},
                                             {"name", "Voucher Payment - VC-88"}, {"count", 1.0}, {"price", -25000},
                                             {"total", -25000}, {"final", -25000}, {"is_reward_line", true},
                                             {"coupon_id", 88}}}}});
        m_server->store().insert(QStringLiteral("solds"), solds);

        QSignalSpy closed(m_service.get(), &SessionApiService::sessionClosed);
        m_service->closeSession(OpenSessionId, 600000, QString());
        QCOMPARE(closed.count(), 1);
        const Session s = closed.at(0).at(0).value<Session>();
        QCOMPARE(s.transactionCount, qint64(4));
        // One voucher as a tender and one as a cart line. The cart line has the negative value
        // -25,000 and has to be added as a positive amount: 25,000 + 25,000 = 50,000.
        QCOMPARE(s.voucherCount, qint64(2));
        QCOMPARE(s.voucherAmount, 50000.0);
        QCOMPARE(s.parkirRows.size(), 1); // the voucher line is no parking row
    }

    void closeSendsNegativeBalanceAndNoEmptyNotes()
    {
        QSignalSpy closed(m_service.get(), &SessionApiService::sessionClosed);
        // A negative closing balance is allowed and reaches the server unchanged, unlike a
        // negative opening balance, which is refused before any request.
        m_service->closeSession(OpenSessionId, -2500, QString());
        const auto requests = m_server->journal();
        QCOMPARE(requests.size(), 1);
        const QJsonObject body = jsonOf(requests[0].body);
        QCOMPARE(body.value("closing_balance").toDouble(), -2500.0);
        // Empty notes are left out of the body instead of being sent as an empty text. The balance
        // check above makes sure that the body was read at all.
        QVERIFY(!body.contains("notes"));
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.at(0).at(0).value<Session>().closingBalance, -2500.0);
    }

    void cashMovement_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("sentReason");
        QTest::newRow("cash in with reason") << "in" << 150000.0 << "Tambah modal" << "Tambah modal";
        // The half unit shows that the amount is sent and stored without rounding.
        QTest::newRow("cash out with reason") << "out" << 20000.5 << "Beli galon" << "Beli galon";
        // An empty reason is replaced before sending, so the server receives the fixed default
        // text and not an empty one. The amount of 1 lies just above the refused 0.
        QTest::newRow("empty reason sends the default") << "in" << 1.0 << "" << "Setoran Kasir";
    }
    void cashMovement()
    {
        QFETCH(QString, type);
        QFETCH(double, amount);
        QFETCH(QString, reason);
        QFETCH(QString, sentReason);
        QSignalSpy created(m_service.get(), &SessionApiService::cashMovementCreated);
        QSignalSpy failed(m_service.get(), &SessionApiService::cashMovementCreateFailed);
        m_service->createCashMovement(OpenSessionId, type, amount, reason);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(created.count(), 1);

        const auto requests = m_server->requestsTo(
            QStringLiteral("POST"), QStringLiteral("/api/v1/sessions/%1/cash-movements").arg(OpenSessionId));
        QCOMPARE(requests.size(), 1);
        const QJsonObject body = jsonOf(requests[0].body);
        QCOMPARE(body.value("type").toString(), type);
        QCOMPARE(body.value("amount").toDouble(), amount);
        QCOMPARE(body.value("reason").toString(), sentReason);

        const QVariantMap reply = created.at(0).at(0).toMap();
        QVERIFY(reply.value("id").toInt() > 0);
        QCOMPARE(reply.value("type").toString(), type);
        // The reply is handed on as a map, so the values checked here are those the server
        // confirmed and not the arguments of the call.
        QCOMPARE(reply.value("amount").toDouble(), amount);
        // stored at the middleware
        const QJsonArray stored = m_server->store().value("cash_movements").toArray();
        // The store started with no movements, so one row means that the call was recorded once
        // and was not repeated.
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].toObject().value("session_id").toInt(), OpenSessionId);
    }

    void cashMovementOnClosedSessionIsRefused()
    {
        QSignalSpy failed(m_service.get(), &SessionApiService::cashMovementCreateFailed);
        m_service->createCashMovement(ClosedSessionId, QStringLiteral("out"), 1000, QString());
        // Only the server knows that the session is closed. The arguments pass the local checks,
        // one request goes out, and the refusal leaves the table empty.
        QCOMPARE(requestCount(), 1);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Session is closed"));
        QVERIFY(m_server->store().value("cash_movements").toArray().isEmpty());
    }

    // The list may come as a bare array or inside an object under "movements". An object with
    // neither list counts as an empty result and still ends in the loaded signal, not in a
    // failure.
    void cashMovementsListed_data()
    {
        QTest::addColumn<QByteArray>("scripted");
        QTest::addColumn<int>("entries");
        QTest::newRow("recorded movements as a top-level array") << QByteArray() << 3;
        QTest::newRow("object with a movements list") << QByteArray(R"({"movements":[{"id":1},{"id":2}]})") << 2;
        QTest::newRow("object without data or movements") << QByteArray(R"({"total":0})") << 0;
    }
    void cashMovementsListed()
    {
        QFETCH(QByteArray, scripted);
        QFETCH(int, entries);
        // Three movements are recorded in each row, so the expected 2 and 0 of the scripted rows
        // can only come from the scripted reply.
        for (int i = 0; i < 3; ++i)
            m_service->createCashMovement(OpenSessionId, QStringLiteral("in"), 1000 + i, QString());
        const QString path = QStringLiteral("/api/v1/sessions/%1/cash-movements").arg(OpenSessionId);
        // Empty bytes mean that nothing is scripted and the server's own route answers with the
        // recorded movements.
        if (!scripted.isEmpty()) {
            ScriptedReply reply;
            reply.body = scripted;
            m_server->script(QStringLiteral("GET"), path, reply);
        }
        QSignalSpy loaded(m_service.get(), &SessionApiService::cashMovementsLoaded);
        m_service->getCashMovements(OpenSessionId);
        // The movements were posted to this same path, so the method has to be part of the filter,
        // otherwise 4 requests would be counted.
        QCOMPARE(m_server->requestsTo(QStringLiteral("GET"), path).size(), 1);
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(loaded.at(0).at(0).toList().size(), entries);
    }

    void openSession()
    {
        QSignalSpy opened(m_service.get(), &SessionApiService::sessionOpened);
        QSignalSpy failed(m_service.get(), &SessionApiService::sessionOpenFailed);
        m_service->openSession(MachineB, 300000, QStringLiteral("shift sore"));
        QCOMPARE(opened.count(), 1);
        // Opening posts to the collection path without an id, since the server assigns one. The
        // reply therefore has to carry an id above 0.
        const auto requests = m_server->requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/sessions"));
        QCOMPARE(requests.size(), 1);
        const QJsonObject body = jsonOf(requests[0].body);
        QCOMPARE(body.value("machine_id").toInt(), MachineB);
        QCOMPARE(body.value("opening_balance").toDouble(), 300000.0);
        QCOMPARE(body.value("notes").toString(), QStringLiteral("shift sore"));
        const Session s = opened.at(0).at(0).value<Session>();
        QVERIFY(s.id > 0);
        QCOMPARE(s.machineId, MachineB);
        // openSession() is given no user. The session belongs to the cashier whose token was sent.
        QCOMPARE(s.userId, CashierId);
        QCOMPARE(s.status, 0);

        // the machine now has its open session; a second one is refused
        m_service->openSession(MachineB, 1, QString());
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Machine already has an open session"));
    }

    void timeoutReportsRequestTimeout()
    {
        ScriptedReply silent;
        // The server takes the request and never answers, so only the client's own timeout can end
        // the call.
        silent.silent = true;
        m_server->script(QStringLiteral("GET"), QStringLiteral("/api/v1/sessions/%1").arg(OpenSessionId), silent);
        // Has to be set before the call, because getSession() does not return until the request
        // has ended in one way or the other.
        m_http->setTimeout(300);
        QSignalSpy failed(m_service.get(), &SessionApiService::sessionLoadFailed);
        m_service->getSession(OpenSessionId);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Request timeout"));
    }
};

// The guiless main creates the QCoreApplication that network requests, timeouts and translators
// depend on, and it needs no display.
QTEST_GUILESS_MAIN(TestSessionApiService)
#include "tst_sessionapiservice.moc"
