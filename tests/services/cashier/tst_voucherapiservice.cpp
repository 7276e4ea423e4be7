/*
 * Drives the voucher service through reserving, releasing, looking up and parsing vouchers, and
 * checks the signals it emits, the requests it sends and what it logs. Most tests talk to an
 * in-process middleware held by one fixture; exactHeaders swaps in a recording client instead.
 * Fixture, service and seeded vouchers are created once in initTestCase and shared by the whole
 * run, while init calls startTest ahead of each test. Spies are read straight after the call with
 * no waiting, so the signal has to be emitted before the call returns.
 */
#include "support/middlewarefixture.h"
#include "support/recordinghttpclient.h"
#include "services/cashier/voucherapiservice.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using Tillora::Services::Cashier::VoucherApiService;
using VoucherInfo = VoucherApiService::VoucherInfo;
using namespace Tillora::Test;

namespace {
// The middleware names a machine after its id: a hold by 9801 is reported as "Kasir 9801".
// Changing kMachineA or kMachineB means changing those expected texts too.
constexpr int kMachineA = 9801;
constexpr int kMachineB = 9802;
// Paired with kSessionClosed; a reservation made with this pair has to fail with "Sesi kasir tidak
// aktif".
constexpr int kMachineClosed = 9803;
constexpr int kSessionA = 9811;
constexpr int kSessionB = 9812;
constexpr int kSessionClosed = 9813;

// Builds a voucher that can be reserved: active, unused, with money left and an expiry far ahead.
// Tests that need a bad voucher change one field of it. The odoo_id is offset by 1000, so voucher
// 1 gets 1001 and a mix-up of the two ids shows.
QJsonObject voucher(int id, const QString &code)
{
    // The balance and original_balance differ on purpose, so that swapping them while parsing
    // would fail the checks in reserveAndRelease.
    return QJsonObject{{"id", id},
                       {"odoo_id", id + 1000},
                       {"code", code},
                       {"balance", 25000},
                       {"original_balance", 50000},
                       {"program_name", "Voucher Belanja"},
                       {"program_id", 12},
                       {"expiration_date", "2099-12-31"},
                       {"active", true},
                       {"is_used", false},
                       {"reward_id", 4},
                       {"discount_line_product_id", 77}};
}
} // namespace

// Slots with a _data partner run once per row, and init runs again before each row. Slots run in
// the order they are declared.
class TestVoucherApiService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useApplicationIdentity();
        m_fx = std::make_unique<MiddlewareFixture>();
        // The service is given plain pointers into the fixture, so the fixture has to outlive it.
        m_service = std::make_unique<VoucherApiService>(&m_fx->api, &m_fx->http, MiddlewareFixture::config());
        m_fx->addMachineWithSession(kMachineA, kSessionA);
        m_fx->addMachineWithSession(kMachineB, kSessionB);
        m_fx->addMachineWithSession(kMachineClosed, kSessionClosed, 1);

        // Each of the next four vouchers spoils one property of a valid record, so a refusal can
        // have only one cause.
        QJsonObject expired = voucher(2, "TV-EXPIRED-0002");
        expired["expiration_date"] = "2001-01-01";
        QJsonObject used = voucher(3, "TV-USED-0003");
        // is_used stays false here, so the refusal as already used has to come from the used_at
        // timestamp alone.
        used["used_at"] = "2026-01-02T10:00:00Z";
        QJsonObject inactive = voucher(4, "TV-INACTIVE-0004");
        inactive["active"] = false;
        QJsonObject empty = voucher(5, "TV-EMPTY-0005");
        empty["balance"] = 0;
        // TV-HELD-0006 is valid in itself, so the closed session row can fail only because of the
        // session. TV-EXPIRY-0007 is kept for the timeout test, which needs a voucher that no
        // other test holds.
        m_fx->addRecords("vouchers", {voucher(1, "TV-ACTIVE-0001"), expired, used, inactive, empty,
                                      voucher(6, "TV-HELD-0006"), voucher(7, "TV-EXPIRY-0007"),
                                      voucher(8, "TV-SECRET-CODE-4321")});
    }

    void cleanupTestCase()
    {
        // A failing QCOMPARE leaves its test at once, so the clock reset at the end of
        // reservationExpiresAfterTimeout may be skipped. This one still runs then.
        m_fx->server.setClock({});
        // The service goes first because it points into the fixture.
        m_service.reset();
        m_fx.reset();
    }

    // Tests read an empty journal as "nothing was sent" and take the first request as their own,
    // so requests of earlier tests must not show up after this call.
    void init() { m_fx->startTest(); }

    // Takes one voucher through a full cycle: held by A, refused to B, not releasable by B,
    // released by A, then held by B. Each step depends on the state left by the one before.
    void reserveAndRelease()
    {
        // This spy lives until the end of the test, so its count adds up: 1 after A's reservation
        // and 2 after B's final one.
        QSignalSpy reserved(m_service.get(), &VoucherApiService::voucherReserved);
        m_service->reserveVoucher("TV-ACTIVE-0001", kSessionA, kMachineA, m_fx->userId, "tab-1", 600);
        QCOMPARE(reserved.count(), 1);
        const VoucherInfo info = reserved.first().first().value<VoucherInfo>();
        QCOMPARE(info.id, 1);
        QCOMPARE(info.odooId, 1001);
        QCOMPARE(info.code, QStringLiteral("TV-ACTIVE-0001"));
        QCOMPARE(info.balance, 25000.0);
        QCOMPARE(info.originalBalance, 50000.0);
        QCOMPARE(info.programId, 12);
        QCOMPARE(info.expirationDate, QDate(2099, 12, 31));
        QVERIFY(info.active);
        QVERIFY(!info.isExpired);
        QVERIFY(!info.isUsed);
        // Neither the reserved flag nor the holder's name is in the seeded record; both come from
        // the reservation just made.
        QVERIFY(info.isReserved);
        QCOMPARE(info.reservedBy, QStringLiteral("Kasir 9801"));
        QCOMPARE(info.rewardId, 4);
        QCOMPARE(info.discountLineProductId, 77);

        const JournalEntry sent = m_fx->requests("POST", "/api/v1/vouchers/reserve").first();
        // The whole body is compared, so an extra field fails as well as a missing or wrong one.
        QCOMPARE(MiddlewareFixture::bodyOf(sent),
                 (QVariantMap{{"code", "TV-ACTIVE-0001"}, {"session_id", kSessionA}, {"machine_id", kMachineA},
                              {"user_id", m_fx->userId}, {"cart_identifier", "tab-1"}, {"timeout_seconds", 600}}));
        const QList<QByteArray> names = MiddlewareFixture::headerNames(sent);
        // indexOf gives -1 for a missing name, which would pass the order check below. Presence is
        // therefore checked first.
        QVERIFY(names.indexOf("authorization") >= 0);
        QVERIFY(names.indexOf("authorization") < names.indexOf("content-type"));

        // Held for machine A: machine B is refused until A lets go.
        QSignalSpy refused(m_service.get(), &VoucherApiService::voucherReservationFailed);
        m_service->reserveVoucher("TV-ACTIVE-0001", kSessionB, kMachineB, m_fx->userId, QString(), 600);
        QCOMPARE(refused.count(), 1);
        QCOMPARE(refused.first().first().toString(), QStringLiteral("Voucher sedang dipakai di Kasir 9801"));

        QSignalSpy releaseFailed(m_service.get(), &VoucherApiService::voucherReleaseFailed);
        // The user id is the same as in A's reservation, so knowing the user is not enough to
        // release: the session and machine of the holder count.
        m_service->releaseVoucher("TV-ACTIVE-0001", kSessionB, kMachineB, m_fx->userId);
        QCOMPARE(releaseFailed.count(), 1);
        QCOMPARE(releaseFailed.first().first().toString(), QStringLiteral("Voucher direservasi oleh kasir lain"));

        QSignalSpy released(m_service.get(), &VoucherApiService::voucherReleased);
        m_service->releaseVoucher("TV-ACTIVE-0001", kSessionA, kMachineA, m_fx->userId);
        QCOMPARE(released.count(), 1);
        // last() picks the newest release request, the one from machine A. Unlike a reservation,
        // its body carries no cart_identifier and no timeout_seconds.
        QCOMPARE(MiddlewareFixture::bodyOf(m_fx->requests("POST", "/api/v1/vouchers/release").last()),
                 (QVariantMap{{"code", "TV-ACTIVE-0001"}, {"session_id", kSessionA}, {"machine_id", kMachineA},
                              {"user_id", m_fx->userId}}));

        // B repeats the request that was refused above. Its success shows that A's release really
        // freed the voucher.
        m_service->reserveVoucher("TV-ACTIVE-0001", kSessionB, kMachineB, m_fx->userId, QString(), 600);
        QCOMPARE(reserved.count(), 2);
    }

    // The sent column says whether the request should reach the middleware or be stopped in the
    // service.
    void reservationRefusals_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("machine");
        QTest::addColumn<int>("session");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sent");

        QTest::newRow("expired") << "TV-EXPIRED-0002" << kMachineA << kSessionA << "Voucher sudah kedaluwarsa" << true;
        QTest::newRow("used") << "TV-USED-0003" << kMachineA << kSessionA << "Voucher sudah digunakan" << true;
        QTest::newRow("inactive") << "TV-INACTIVE-0004" << kMachineA << kSessionA << "Voucher tidak aktif" << true;
        QTest::newRow("no balance left") << "TV-EMPTY-0005" << kMachineA << kSessionA << "Saldo voucher sudah habis"
                                         << true;
        QTest::newRow("unknown code") << "TV-NOPE-9999" << kMachineA << kSessionA << "Voucher tidak ditemukan" << true;
        QTest::newRow("closed session") << "TV-HELD-0006" << kMachineClosed << kSessionClosed
                                        << "Sesi kasir tidak aktif" << true;
        // Three spaces count as blank. The service answers with its own text and the middleware
        // sees nothing.
        QTest::newRow("blank code refused locally") << "   " << kMachineA << kSessionA << "Voucher code cannot be empty"
                                                    << false;
    }

    // A refusal has to emit the failure signal exactly once and the success signal not at all.
    void reservationRefusals()
    {
        QFETCH(QString, code);
        QFETCH(int, machine);
        QFETCH(int, session);
        QFETCH(QString, text);
        QFETCH(bool, sent);
        QSignalSpy refused(m_service.get(), &VoucherApiService::voucherReservationFailed);
        QSignalSpy reserved(m_service.get(), &VoucherApiService::voucherReserved);
        m_service->reserveVoucher(code, session, machine, m_fx->userId, QString(), 600);
        QCOMPARE(reserved.count(), 0);
        QCOMPARE(refused.count(), 1);
        QCOMPARE(refused.first().first().toString(), text);
        // A non-empty journal means that a request went out, which must agree with the row's sent
        // value.
        QCOMPARE(!m_fx->server.journal().isEmpty(), sent);
    }

    // Checks the hold on both sides of its 60 second timeout by moving the middleware's clock, so
    // the test does not have to wait.
    void reservationExpiresAfterTimeout()
    {
        const QDateTime start = QDateTime::currentDateTimeUtc();
        // The lambda returns a fixed instant, so no time passes for the middleware until the next
        // setClock call.
        m_fx->server.setClock([start] { return start; });
        QSignalSpy reserved(m_service.get(), &VoucherApiService::voucherReserved);
        QSignalSpy refused(m_service.get(), &VoucherApiService::voucherReservationFailed);
        m_service->reserveVoucher("TV-EXPIRY-0007", kSessionA, kMachineA, m_fx->userId, QString(), 60);
        QCOMPARE(reserved.count(), 1);

        // At 59 of 60 seconds the hold by A still stands and B is refused.
        m_fx->server.setClock([start] { return start.addSecs(59); });
        m_service->reserveVoucher("TV-EXPIRY-0007", kSessionB, kMachineB, m_fx->userId, QString(), 60);
        QCOMPARE(refused.count(), 1);

        // At 61 seconds the hold has lapsed without a release. B's refused attempt at 59 seconds
        // did not prolong it.
        m_fx->server.setClock([start] { return start.addSecs(61); });
        m_service->reserveVoucher("TV-EXPIRY-0007", kSessionB, kMachineB, m_fx->userId, QString(), 60);
        QCOMPARE(reserved.count(), 2);
        QCOMPARE(reserved.last().first().value<VoucherInfo>().reservedBy, QStringLiteral("Kasir 9802"));
        // Drops the frozen time so that later tests do not run 61 seconds after a fixed start.
        m_fx->server.setClock({});
    }

    // Covers a release that fails on the server side: the caller gets a readable text, and the log
    // gets the same text with the code masked.
    void failedReleaseIsReportedAndMasked()
    {
        const QString code = QStringLiteral("TV-SECRET-CODE-4321");
        Tillora::DevMiddleware::ScriptedReply reply;
        reply.status = 503;
        // The body holds no message, so the expected text has to be derived from status 503.
        reply.body = "{}";
        m_fx->server.script("POST", "/api/v1/vouchers/release", reply);

        QSignalSpy released(m_service.get(), &VoucherApiService::voucherReleased);
        QSignalSpy failed(m_service.get(), &VoucherApiService::voucherReleaseFailed);
        m_service->releaseVoucher(code, kSessionA, kMachineA, m_fx->userId);
        QCOMPARE(released.count(), 0);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("Server sedang maintenance (503)."));

        const QString log = todaysLog();
        // The code has 19 characters, so 15 asterisks come before the last four, 4321.
        QVERIFY(log.contains(QStringLiteral("VoucherApiService::releaseVoucher - Release failed for voucher "
                                            "***************4321: Server sedang maintenance (503).")));
        // Searches the whole log text, not just the line above, for the full code and the access
        // token.
        QVERIFY(!log.contains(code));
        QVERIFY(!log.contains(m_fx->token));
    }

    // Each row scripts one raw reply. The signal column names the one signal that should follow,
    // and no row expects a successful release.
    void releaseAndReserveReplyShapes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("text");

        // success decides on its own: an empty voucher object still counts as a reservation and
        // gives a record with default values.
        QTest::newRow("reserve: success with an empty voucher gives a default record")
            << "/api/v1/vouchers/reserve" << 200 << QByteArray(R"({"success":true,"voucher":{}})") << "reserved"
            << QString();
        QTest::newRow("reserve: success false without message")
            << "/api/v1/vouchers/reserve" << 200 << QByteArray(R"({"success":false})") << "reservationFailed"
            << "Reservation failed";
        // When a body has both detail and message, message is the text shown.
        QTest::newRow("reserve: error body message wins")
            << "/api/v1/vouchers/reserve" << 400 << QByteArray(R"({"detail":"d","message":"Voucher diblokir"})")
            << "reservationFailed" << "Voucher diblokir";
        QTest::newRow("release: success false without message")
            << "/api/v1/vouchers/release" << 200 << QByteArray(R"({"success":false})") << "releaseFailed"
            << "Release failed";
        // A 200 status is not enough. A missing success field is treated like false, so the
        // voucher is not reported as released.
        QTest::newRow("release: 2xx without success is not a release")
            << "/api/v1/vouchers/release" << 200 << QByteArray(R"({})") << "releaseFailed" << "Release failed";
    }

    // Watches all four signals, so a reply that triggers a second, unexpected one fails too.
    void releaseAndReserveReplyShapes()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, signal);
        QFETCH(QString, text);
        Tillora::DevMiddleware::ScriptedReply reply;
        reply.status = status;
        reply.body = body;
        m_fx->server.script("POST", path, reply);

        QSignalSpy reserved(m_service.get(), &VoucherApiService::voucherReserved);
        QSignalSpy reservationFailed(m_service.get(), &VoucherApiService::voucherReservationFailed);
        QSignalSpy releaseFailed(m_service.get(), &VoucherApiService::voucherReleaseFailed);
        QSignalSpy released(m_service.get(), &VoucherApiService::voucherReleased);
        // The path picks the call under test. The code given to reserveVoucher has spaces around
        // it but is not blank, so it passes the service's own check.
        if (path.endsWith("reserve"))
            m_service->reserveVoucher(" TV-ACTIVE-0001 ", kSessionA, kMachineA, m_fx->userId, QString(), 600);
        else
            m_service->releaseVoucher("TV-ACTIVE-0001", kSessionA, kMachineA, m_fx->userId);

        QCOMPARE(reserved.count(), signal == "reserved" ? 1 : 0);
        QCOMPARE(reservationFailed.count(), signal == "reservationFailed" ? 1 : 0);
        QCOMPARE(releaseFailed.count(), signal == "releaseFailed" ? 1 : 0);
        QCOMPARE(released.count(), 0);
        if (signal == "reserved") {
            const VoucherInfo info = reserved.first().first().value<VoucherInfo>();
            // A zero balance and a null date are the defaults for fields the reply did not carry.
            QCOMPARE(info.balance, 0.0);
            QVERIFY(info.expirationDate.isNull());
            // The code goes out exactly as given, spaces included.
            QCOMPARE(MiddlewareFixture::bodyOf(m_fx->requests("POST", path).last()).value("code").toString(),
                     QStringLiteral(" TV-ACTIVE-0001 "));
        } else if (signal == "reservationFailed") {
            QCOMPARE(reservationFailed.first().first().toString(), text);
        } else {
            QCOMPARE(releaseFailed.first().first().toString(), text);
        }
    }

    // Release has the same blank check as reserve: one failure signal and no request.
    void blankCodeReleaseSendsNothing()
    {
        QSignalSpy failed(m_service.get(), &VoucherApiService::voucherReleaseFailed);
        m_service->releaseVoucher("   ", kSessionA, kMachineA, m_fx->userId);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("Voucher code cannot be empty"));
        QVERIFY(m_fx->server.journal().isEmpty());
    }

    void parseVoucher_data()
    {
        QTest::addColumn<QVariantMap>("map");
        QTest::addColumn<bool>("expired");
        QTest::addColumn<bool>("used");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<double>("balance");

        // Dates are built from the current day, so the rows keep their meaning whenever the tests
        // run.
        const QDate today = QDate::currentDate();
        // A readable date outranks the flag: a past date means expired although is_expired is
        // false.
        QTest::newRow("yesterday is expired even if the flag says no")
            << QVariantMap{{"expiration_date", today.addDays(-1).toString(Qt::ISODate)}, {"is_expired", false}}
            << true << false << today.addDays(-1) << 0.0;
        // A voucher stays usable through its expiry day and expires the day after.
        QTest::newRow("today is not expired")
            << QVariantMap{{"expiration_date", today.toString(Qt::ISODate)}} << false << false << today << 0.0;
        // The text is no date, so the result holds a null QDate and the is_expired flag decides.
        QTest::newRow("no date keeps the flag") << QVariantMap{{"expiration_date", "bukan tanggal"}, {"is_expired", true}}
                                                << true << false << QDate() << 0.0;
        QTest::newRow("used_at with a text sets used") << QVariantMap{{"used_at", "2026-01-01"}} << false << true
                                                       << QDate() << 0.0;
        // A key that is present but null must not count as a time of use, otherwise unused
        // vouchers would look spent.
        QTest::newRow("null used_at leaves is_used in charge")
            << QVariantMap{{"used_at", QVariant::fromValue(nullptr)}, {"is_used", false}} << false << false << QDate()
            << 0.0;
        QTest::newRow("balance as text") << QVariantMap{{"balance", "15000"}} << false << false << QDate() << 15000.0;
    }

    // Calls the parser directly, with no request and no signal.
    void parseVoucher()
    {
        QFETCH(QVariantMap, map);
        QFETCH(bool, expired);
        QFETCH(bool, used);
        QFETCH(QDate, date);
        QFETCH(double, balance);
        const VoucherInfo info = m_service->parseVoucherResponse(map);
        QCOMPARE(info.isExpired, expired);
        QCOMPARE(info.isUsed, used);
        QCOMPARE(info.expirationDate, date);
        QCOMPARE(info.balance, balance);
        // No row supplies active, so this checks that a missing flag means not active.
        QVERIFY(!info.active);
    }

    // The mask keeps the length of the code and shows the last four characters only if there are
    // more than four.
    void maskKeepsLastFour_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("masked");
        // 13 characters give 9 asterisks plus ABCD.
        QTest::newRow("long code") << "VCR-2026-ABCD" << "*********ABCD";
        QTest::newRow("five characters") << "12345" << "*2345";
        QTest::newRow("four characters are hidden whole") << "ABCD" << "****";
        QTest::newRow("empty") << "" << "";
    }

    void maskKeepsLastFour()
    {
        QFETCH(QString, code);
        QFETCH(QString, masked);
        QCOMPARE(VoucherApiService::maskCode(code), masked);
    }

    void exactHeaders()
    {
        // Records the calls in place of the fixture's client. It is declared before the service
        // that points to it, so it is destroyed after it.
        RecordingHttpClient http;
        http.reply.data = {{"success", true}};
        // This service shares the fixture's api object, which is why the fixture's token is
        // expected in the headers.
        VoucherApiService service(&m_fx->api, &http, MiddlewareFixture::config());
        service.reserveVoucher("V-1", 1, 2, 3, QString(), 600);
        service.releaseVoucher("V-1", 1, 2, 3);
        service.validateVoucher("V/1");
        QCOMPARE(http.calls.size(), 3);
        // The lists are compared in order, so Authorization has to come before Content-Type.
        const QStringList json = {"Authorization: Bearer " + m_fx->token, "Content-Type: application/json"};
        QCOMPARE(http.calls.at(0).headers, json);
        QCOMPARE(http.calls.at(1).headers, json);
        // The lookup is expected without a Content-Type header, unlike the two calls before it.
        QCOMPARE(http.calls.at(2).headers, QStringList{"Authorization: Bearer " + m_fx->token});
        // The code is one path segment of the lookup.
        QVERIFY(http.calls.at(2).url.endsWith("/api/v1/vouchers/code/V%2F1"));
    }

private:
    // Declared before the service, so that even without cleanupTestCase the service would be
    // destroyed first.
    std::unique_ptr<MiddlewareFixture> m_fx;
    std::unique_ptr<VoucherApiService> m_service;
};

// Runs the tests with a core application and no GUI. The .moc include below is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestVoucherApiService)
#include "tst_voucherapiservice.moc"
