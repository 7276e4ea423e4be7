/*
 * Exercises the receipt number service against a middleware fixture: numbers are reserved per
 * machine, given back, refused once a sale holds them, and failed in several ways. One fixture and
 * one service serve the whole run, and the fixture is restarted before each test and data row.
 * Signal spies are read straight after each call without spinning an event loop, so the tests rely
 * on the service emitting its signals before the call returns. Scripted replies replace the
 * middleware's own answer where a particular status or body is wanted, and one test swaps in a
 * recording client to compare headers and bodies exactly.
 */
#include "support/middlewarefixture.h"
#include "support/recordinghttpclient.h"
#include "utils/jsonhelper.h"
#include "services/cashier/cashierapiservice.h"
#include "services/cashier/receiptnumberapiservice.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using Tillora::Services::Cashier::CashierApiService;
using Tillora::Services::Cashier::LoyaltyPointsEarned;
using Tillora::Services::Cashier::ReceiptNumberApiService;
using ReceiptNumber = ReceiptNumberApiService::ReceiptNumber;
using namespace Tillora::Test;

namespace {
// The rows of failures_data() repeat this id as the text "9701", so changing it here means
// changing it there as well.
constexpr int kMachineA = 9701;
constexpr int kMachineB = 9702;
constexpr int kSessionA = 9711;
constexpr int kSessionB = 9712;
} // namespace

class TestReceiptNumberApiService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useApplicationIdentity();
        m_fx = std::make_unique<MiddlewareFixture>();
        // The service is handed the address of the fixture's HTTP client, so the fixture has to
        // exist first.
        m_service = std::make_unique<ReceiptNumberApiService>(&m_fx->http, MiddlewareFixture::config());
        m_fx->addMachineWithSession(kMachineA, kSessionA);
        m_fx->addMachineWithSession(kMachineB, kSessionB);
    }

    void cleanupTestCase()
    {
        // The service goes before the fixture because it was built on a pointer to the fixture's
        // client.
        m_service.reset();
        m_fx.reset();
    }

    // QtTest calls this before each test function and each data row. The exact request counts and
    // the empty-journal checks below depend on starting from a journal without earlier requests.
    void init() { m_fx->startTest(); }

    void numbersInSequencePerMachine()
    {
        const ReceiptNumber a1 = reserve(kMachineA);
        const ReceiptNumber a2 = reserve(kMachineA);
        const ReceiptNumber b1 = reserve(kMachineB);
        QVERIFY(!a1.posReference.isEmpty());
        // Machine A is compared relatively because other tests also draw numbers from it. Machine
        // B can be compared with a plain 1, since this is the one place that reserves from it.
        QCOMPARE(a2.sequenceNumber, a1.sequenceNumber + 1);
        QCOMPARE(b1.sequenceNumber, 1);
        QVERIFY(a1.posReference != a2.posReference);
        QVERIFY(!a1.trackingNumber.isEmpty());
        QVERIFY(!a1.deviceIdentifier.isEmpty());
        QVERIFY(a1.deviceIdentifier != b1.deviceIdentifier);

        const QList<JournalEntry> sent = m_fx->requests("POST", "/api/v1/receipts/next-number");
        QCOMPARE(sent.size(), 3);
        QCOMPARE(MiddlewareFixture::bodyOf(sent.first()), (QVariantMap{{"machine_id", kMachineA}}));
        const QList<QByteArray> names = MiddlewareFixture::headerNames(sent.first());
        QVERIFY(names.contains("authorization"));
        // indexOf() gives -1 for an absent name, which would sort before any position. The
        // contains() check above is what keeps an absent authorization header from passing this
        // comparison.
        QVERIFY(names.indexOf("authorization") < names.indexOf("content-type"));
        QCOMPARE(sent.first().header("Authorization"), QByteArray("Bearer ") + m_fx->token.toUtf8());
        QCOMPARE(sent.first().header("Content-Type"), QByteArray("application/json"));
    }

    void releasedNumberComesBackFirst()
    {
        const ReceiptNumber held = reserve(kMachineA);
        // The second reservation turns the first number into a gap. Without it, giving back the
        // latest number could not be told apart from simply stepping the sequence back.
        const ReceiptNumber next = reserve(kMachineA);
        QSignalSpy released(m_service.get(), &ReceiptNumberApiService::numberReleased);
        m_service->releaseNumber(held.posReference);
        QCOMPARE(released.count(), 1);
        QCOMPARE(MiddlewareFixture::bodyOf(m_fx->requests("POST", "/api/v1/receipts/release-number").last()),
                 (QVariantMap{{"pos_reference", held.posReference}}));

        // The gap is filled before the sequence moves on.
        const ReceiptNumber again = reserve(kMachineA);
        QCOMPARE(again.posReference, held.posReference);
        // With held = 5 and next = 6, releasing 5 makes the following reservation return 5 again,
        // and the one after it returns 7.
        QCOMPARE(reserve(kMachineA).sequenceNumber, next.sequenceNumber + 1);
    }

    void numberUsedBySaleCannotBeReleased()
    {
        const ReceiptNumber number = reserve(kMachineA);
        CashierApiService cashier(&m_fx->api, &m_fx->http, MiddlewareFixture::config());
        QSignalSpy created(&cashier, &CashierApiService::soldCreated);
        const QVariantMap line{{"barcode", "T-RCPT"}, {"name", "Air"}, {"qty", 1}, {"price", 3000.0},
                               {"total", 3000.0}};
        // The sale carries the reserved number as its reference, which is what ties the number to
        // a recorded sale and makes the release below fail.
        cashier.createSold({line}, m_fx->userId, kMachineA, kSessionA, 3000.0, 3000.0, 1, 1, 3000.0, 0, 0, 0.0, 0,
                           number.posReference, true, QString(), QString(), LoyaltyPointsEarned{});
        // A precondition for the rest: if the sale were not created, the number would still be
        // free and the release would have no reason to be refused.
        QCOMPARE(created.count(), 1);

        QSignalSpy failed(m_service.get(), &ReceiptNumberApiService::requestFailed);
        QSignalSpy released(m_service.get(), &ReceiptNumberApiService::numberReleased);
        m_service->releaseNumber(number.posReference);
        QCOMPARE(released.count(), 0);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(),
                 QStringLiteral("Receipt number %1 is already used by a sale").arg(number.posReference));
        // A refused release must not put the number back as a gap, or the next customer would be
        // given the number of a recorded sale.
        QVERIFY(reserve(kMachineA).posReference != number.posReference);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("call"); // "reserve" or "release"
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<QByteArray>("scriptedBody"); // non-empty: the reserve reply
        // Read only when scriptedBody is non-empty; the rows with 0 let the middleware's route
        // choose the status.
        QTest::addColumn<int>("scriptedStatus");
        QTest::addColumn<QString>("text");
        // False for calls the service refuses by itself, before any request leaves.
        QTest::addColumn<bool>("sent");

        const QString noToken = QStringLiteral("No access token available. Please login first.");
        // Both faults are present here, an empty number and no token, so the text shows which
        // check comes first.
        QTest::newRow("empty number refused before the token check")
            << "release" << QString() << false << QByteArray() << 0 << "pos_reference cannot be empty" << false;
        QTest::newRow("release without token") << "release" << "X-1" << false << QByteArray() << 0 << noToken << false;
        QTest::newRow("reserve without token") << "reserve" << "9701" << false << QByteArray() << 0 << noToken << false;
        QTest::newRow("empty pos_reference in the reply")
            << "reserve" << "9701" << true << QByteArray(R"({"pos_reference":"","tracking_number":"T"})") << 200
            << "Invalid response: missing pos_reference" << true;
        QTest::newRow("unknown machine") << "reserve" << "999999" << true << QByteArray() << 0 << "Machine not found"
                                         << true;
        QTest::newRow("unknown number") << "release" << "NOPE-1" << true << QByteArray() << 0
                                        << "Receipt number not found" << true;
        // The body is one space because an empty one would mean "no scripted reply" to failures(),
        // and the row would then reach the real route and succeed.
        QTest::newRow("404 without a body gets the client's text")
            << "reserve" << "9701" << true << QByteArray(" ") << 404
            << "Endpoint tidak ditemukan (404). Periksa URL backend di Settings." << true;
    }

    void failures()
    {
        QFETCH(QString, call);
        QFETCH(QString, argument);
        QFETCH(bool, loggedIn);
        QFETCH(QByteArray, scriptedBody);
        QFETCH(int, scriptedStatus);
        QFETCH(QString, text);
        QFETCH(bool, sent);
        if (!loggedIn)
            m_fx->logOut();
        if (!scriptedBody.isEmpty()) {
            Tillora::DevMiddleware::ScriptedReply reply;
            reply.status = scriptedStatus;
            reply.body = scriptedBody;
            m_fx->server.script("POST", "/api/v1/receipts/next-number", reply);
        }

        QSignalSpy failed(m_service.get(), &ReceiptNumberApiService::requestFailed);
        QSignalSpy received(m_service.get(), &ReceiptNumberApiService::nextNumberReceived);
        if (call == "reserve")
            m_service->requestNextNumber(argument.toInt());
        else
            m_service->releaseNumber(argument);
        QCOMPARE(received.count(), 0);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), text);
        // The journal tells a local refusal from a refused request; the signals alone look the
        // same in both cases.
        QCOMPARE(!m_fx->server.journal().isEmpty(), sent);
    }

    void replyWithOnlyTheNumber()
    {
        // Only pos_reference is mandatory in a reply. The other fields fall back to empty text and
        // 0, whereas an empty pos_reference is refused in failures().
        Tillora::DevMiddleware::ScriptedReply reply;
        reply.body = R"({"pos_reference":"ONLY-1"})";
        m_fx->server.script("POST", "/api/v1/receipts/next-number", reply);
        const ReceiptNumber record = reserve(kMachineA);
        QCOMPARE(record.posReference, QStringLiteral("ONLY-1"));
        QCOMPARE(record.trackingNumber, QString());
        QCOMPARE(record.deviceIdentifier, QString());
        QCOMPARE(record.sequenceNumber, 0);
    }

    // Only the middleware's own readable answer says what became of a number.
    void releaseVerdict_data()
    {
        using Release = ReceiptNumberApiService::Release;
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The enum travels as an int, so the column needs no metatype declaration;
        // releaseVerdict() casts lastRelease() the same way.
        QTest::addColumn<int>("release");
        QTest::addColumn<bool>("released"); // numberReleased, else requestFailed
        QTest::newRow("released") << 200 << QByteArray(R"({"success":true,"status":"released"})")
                                  << int(Release::Released) << true;
        QTest::newRow("its own 404: unknown number") << 404 << QByteArray(R"({"detail":"Receipt number not found"})")
                                                     << int(Release::UnknownNumber) << false;
        QTest::newRow("its own 409: a sale holds it")
            << 409 << QByteArray(R"({"detail":"Receipt number R is already used by a sale"})") << int(Release::Used)
            << false;
        // From here on, a proxy or a broken reply is answering. Even a 200 must not count as a
        // release, since the number may still be held.
        QTest::newRow("200 HTML page") << 200 << QByteArray("<html>OK</html>") << int(Release::Unsettled) << false;
        QTest::newRow("empty 200") << 200 << QByteArray() << int(Release::Unsettled) << false;
        QTest::newRow("cut JSON") << 200 << QByteArray("{\"success\":tr") << int(Release::Unsettled) << false;
        QTest::newRow("200 list") << 200 << QByteArray("[]") << int(Release::Unsettled) << false;
        QTest::newRow("200 empty object") << 200 << QByteArray("{}") << int(Release::Unsettled) << false;
        QTest::newRow("404 HTML page") << 404 << QByteArray("<html>Not Found</html>") << int(Release::Unsettled)
                                       << false;
        // Valid JSON is not enough: without the middleware's "detail" field this 404 says nothing
        // about the number.
        QTest::newRow("404 JSON of another shape") << 404 << QByteArray(R"({"message":"no Route matched"})")
                                                   << int(Release::Unsettled) << false;
        QTest::newRow("409 HTML page") << 409 << QByteArray("<html>Conflict</html>") << int(Release::Unsettled)
                                       << false;
        QTest::newRow("302 not followed") << 302 << QByteArray() << int(Release::Unsettled) << false;
        // The shape is the middleware's own, but a 503 does not say whether the number was
        // released, so it stays unsettled.
        QTest::newRow("503") << 503 << QByteArray(R"({"detail":"maintenance"})") << int(Release::Unsettled) << false;
    }
    void releaseVerdict()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, release);
        QFETCH(bool, released);
        Tillora::DevMiddleware::ScriptedReply reply;
        reply.status = status;
        reply.body = body;
        // The three verdicts would be easy to confuse if an HTML page arrived labelled as JSON, so
        // pages get the content type they would really have.
        if (body.startsWith('<'))
            reply.contentType = "text/html";
        m_fx->server.script("POST", "/api/v1/receipts/release-number", reply);
        QSignalSpy ok(m_service.get(), &ReceiptNumberApiService::numberReleased);
        QSignalSpy failed(m_service.get(), &ReceiptNumberApiService::requestFailed);
        m_service->releaseNumber(QStringLiteral("R-77"));
        QCOMPARE(int(m_service->lastRelease()), release);
        // Exactly one of the two signals is expected per call, so a listener hears one outcome and
        // never both or neither.
        QCOMPARE(ok.count(), released ? 1 : 0);
        QCOMPARE(failed.count(), released ? 0 : 1);
    }

    void exactHeadersAndBodies()
    {
        RecordingHttpClient http;
        // The same reply serves both calls. It satisfies the reservation; what the release makes
        // of it is not checked here.
        http.reply.data = {{"pos_reference", "R-1"}};
        ReceiptNumberApiService service(&http, MiddlewareFixture::config());
        service.requestNextNumber(5);
        service.releaseNumber("R-1");
        QCOMPARE(http.calls.size(), 2);
        const QStringList headers = {"Authorization: Bearer " + m_fx->token, "Content-Type: application/json"};
        // Whole lists are compared, so an additional header or a changed order fails the test, not
        // just an absent one.
        QCOMPARE(http.calls.at(0).headers, headers);
        QCOMPARE(http.calls.at(1).headers, headers);
        QCOMPARE(http.calls.at(0).body, Tillora::Utils::JsonHelper::toJson({{"machine_id", 5}}));
        QCOMPARE(http.calls.at(1).body, Tillora::Utils::JsonHelper::toJson({{"pos_reference", "R-1"}}));
        QVERIFY(http.calls.at(0).url.endsWith("/api/v1/receipts/next-number"));
        QVERIFY(http.calls.at(1).url.endsWith("/api/v1/receipts/release-number"));
    }

private:
    // Asks for a number and returns the record carried by the signal. Anything but exactly one
    // answer gives a default record, whose empty posReference makes the caller's own checks fail.
    ReceiptNumber reserve(int machineId)
    {
        QSignalSpy received(m_service.get(), &ReceiptNumberApiService::nextNumberReceived);
        m_service->requestNextNumber(machineId);
        if (received.count() != 1)
            return {};
        return received.first().first().value<ReceiptNumber>();
    }

    // Declared before the service so that, even without cleanupTestCase(), reverse destruction
    // order removes the service first.
    std::unique_ptr<MiddlewareFixture> m_fx;
    std::unique_ptr<ReceiptNumberApiService> m_service;
};

// Runs on a core application without a GUI. The .moc include that follows is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestReceiptNumberApiService)
#include "tst_receiptnumberapiservice.moc"
