/*
 * Runs the customer API service against the fixture's middleware server and checks what it signals
 * for member lookups and searches, and which maps it returns for the redeem catalogue and for
 * voucher, gift and lottery redemptions. One fixture and one service live for the whole run, so
 * the server's stored data carries over from test to test. Qt Test runs the slots in the order
 * they are declared, and that order matters: redemptionsSpendPoints takes the member from 25000 to
 * 6000 points, and redemptionRefusals expects exactly that balance. Where the real middleware
 * would not give the wanted answer, a scripted reply is set for one method and path.
 */
#include "support/middlewarefixture.h"
#include "support/recordinghttpclient.h"
#include "utils/jsonhelper.h"
#include "services/cashier/customerapiservice.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using Tillora::Models::Customer;
using Tillora::Services::Cashier::CustomerApiService;
using namespace Tillora::Test;

namespace {
// The id is woven into the other values of the record, so 9501 gives the number MB9501, the card
// code LC-9501 and the card id 9601.
constexpr int kMember = 9501;      // with loyalty card and points
constexpr int kPlainMember = 9502; // no loyalty keys at all

// Builds a record with every loyalty key filled in. Only the id, name and points vary; the reward
// of 4 and the program id of 3 are fixed, and memberDetail expects those same figures.
QJsonObject member(int id, const QString &name, double points)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("number"), QStringLiteral("MB%1").arg(id)},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("address"), QStringLiteral("Jl. Melati 3")},
                       {QStringLiteral("phone"), QStringLiteral("0812000%1").arg(id)},
                       {QStringLiteral("reward"), 4},
                       {QStringLiteral("loyalty_card_id"), id + 100},
                       {QStringLiteral("loyalty_card_code"), QStringLiteral("LC-%1").arg(id)},
                       {QStringLiteral("loyalty_points"), points},
                       {QStringLiteral("loyalty_program_id"), 3},
                       {QStringLiteral("loyalty_program_name"), QStringLiteral("Member Setia")}};
}
} // namespace

// A test that spends points or stock has to go after redemptionRefusals or bring a member of its
// own, because the figures expected there depend on what was spent before.
class TestCustomerApiService : public QObject
{
    Q_OBJECT

private slots:
    // The fixture is built before the service because the service is handed plain pointers to the
    // fixture's api and http members. The records are added once here and not before each test,
    // which lets the balance run on.
    void initTestCase()
    {
        useApplicationIdentity();
        m_fx = std::make_unique<MiddlewareFixture>();
        m_service = std::make_unique<CustomerApiService>(&m_fx->api, &m_fx->http, MiddlewareFixture::config());
        m_fx->addRecords(QStringLiteral("members"),
                         {member(kMember, QStringLiteral("Zulaikha Testa"), 25000),
                          QJsonObject{{QStringLiteral("id"), kPlainMember},
                                      {QStringLiteral("name"), QStringLiteral("Zulfikar Testa")}}});
        // A catalogue of our own so demo data cannot move the figures.
        m_fx->server.store().insert(
            QStringLiteral("redeem_catalog"),
            QJsonObject{{QStringLiteral("gifts"),
                         QJsonArray{QJsonObject{{QStringLiteral("id"), 1},
                                                {QStringLiteral("product_name"), QStringLiteral("Payung Lipat")},
                                                {QStringLiteral("point_value"), 3000},
                                                {QStringLiteral("qty_remaining"), 2}}}},
                        {QStringLiteral("lotteries"),
                         QJsonArray{QJsonObject{{QStringLiteral("id"), 1},
                                                {QStringLiteral("name"), QStringLiteral("Undian Akhir Tahun")},
                                                {QStringLiteral("point_value"), 1000},
                                                {QStringLiteral("date_end"), QStringLiteral("2099-12-31")}},
                                    QJsonObject{{QStringLiteral("id"), 2},
                                                {QStringLiteral("name"), QStringLiteral("Undian Lalu")},
                                                {QStringLiteral("point_value"), 1000},
                                                {QStringLiteral("date_end"), QStringLiteral("2001-01-31")}}}}});
    }

    // The service goes first, since it was given pointers into the fixture and must not outlive
    // it.
    void cleanupTestCase()
    {
        m_service.reset();
        m_fx.reset();
    }

    // Qt Test calls this before each test function and also before each data row. Stored members
    // are not put back by it: the rows of redemptionRefusals still find the 6000 points left by
    // the test before them.
    void init() { m_fx->startTest(); }

    // The signal count is checked right after the call, with no waiting, so the service has to
    // finish the request and emit before getCustomerDetail returns.
    void memberDetail()
    {
        QSignalSpy loaded(m_service.get(), &CustomerApiService::customerLoaded);
        m_service->getCustomerDetail(kMember);
        QCOMPARE(loaded.count(), 1);
        // takeFirst empties the spy, so the next lookup's signal is again the first one in it.
        const Customer c = loaded.takeFirst().first().value<Customer>();
        QCOMPARE(c.id, kMember);
        QCOMPARE(c.number, QStringLiteral("MB9501"));
        QCOMPARE(c.reward, 4);
        QCOMPARE(c.loyaltyCardId, kMember + 100);
        QCOMPARE(c.loyaltyCardCode, QStringLiteral("LC-9501"));
        QCOMPARE(c.loyaltyPoints, 25000.0);
        QCOMPARE(c.loyaltyProgramId, 3);
        QCOMPARE(c.loyaltyProgramName, QStringLiteral("Member Setia"));

        // This record has just an id and a name. Missing keys must leave the fields at their
        // defaults, so the card id and points are compared with a default-constructed Customer and
        // not with fixed numbers.
        m_service->getCustomerDetail(kPlainMember);
        const Customer plain = loaded.takeFirst().first().value<Customer>();
        QCOMPARE(plain.name, QStringLiteral("Zulfikar Testa"));
        QCOMPARE(plain.reward, 0);
        QCOMPARE(plain.loyaltyCardId, Customer().loyaltyCardId);
        QCOMPARE(plain.loyaltyPoints, Customer().loyaltyPoints);

        // An id that no record has must end in the failure signal, whose first argument is the
        // text for the user.
        QSignalSpy failed(m_service.get(), &CustomerApiService::customerLoadFailed);
        m_service->getCustomerDetail(999999);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("Member not found"));
    }

    void memberSearch()
    {
        // Both stored names contain "Testa", so the lower-case query also shows that case is
        // ignored. The limit of 1 cuts the list to one customer, while the second signal argument
        // still gives the 2 matches in total.
        QSignalSpy searched(m_service.get(), &CustomerApiService::customersSearched);
        m_service->searchCustomers(QStringLiteral("testa"), 0, 1);
        QCOMPARE(searched.count(), 1);
        QCOMPARE(searched.first().at(0).toList().size(), 1);
        QCOMPARE(searched.first().at(1).toInt(), 2);

        // The scripted list holds two objects and a bare 3. The number is dropped without spoiling
        // the rest, and as the reply states no total, 0 is reported instead of a count taken from
        // the list.
        Tillora::DevMiddleware::ScriptedReply reply;
        reply.body = R"({"data":[{"id":1},{"id":2},3]})";
        m_fx->server.script("GET", "/api/v1/members/search", reply);
        // Without this, first() would still return the signal of the search above.
        searched.clear();
        m_service->searchCustomers(QStringLiteral("x"), 0, 10);
        QCOMPARE(searched.first().at(0).toList().size(), 2);
        QCOMPARE(searched.first().at(1).toInt(), 0);
    }

    // Each row gives a reply and the result expected from it. When the body is empty nothing is
    // scripted, so the status in that row has no effect.
    void catalogue_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body"); // empty: the middleware's own catalogue
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("gifts");

        // The store holds two lotteries, one ending in 2099 and one that ended in 2001. Only the
        // first may come back, which catalogue() checks separately for this row.
        QTest::newRow("real catalogue, expired lottery left out") << 200 << QByteArray() << true << QString() << 1;
        // A catalogue is only read, so a 2xx reply without the success key is taken as good.
        // Redemptions follow the opposite rule, as redemptionReplyShapes_data shows.
        QTest::newRow("2xx without success counts as success")
            << 200 << QByteArray(R"({"gifts":[],"lotteries":[]})") << true << QString() << 0;
        QTest::newRow("success false from the middleware is kept with its error")
            << 200 << QByteArray(R"({"success":false,"error":"Katalog sedang diperbarui","gifts":[]})") << false
            << "Katalog sedang diperbarui" << 0;
        // With no error key in the body, its message becomes the error text.
        QTest::newRow("success false without error gets a reason")
            << 200 << QByteArray(R"({"success":false,"message":"Program redeem ditutup"})") << false
            << "Program redeem ditutup" << 0;
        // The body offers one gift, yet none may appear in the result: after a failed status only
        // the reason is taken over, here from the detail key.
        QTest::newRow("http failure keeps none of the body")
            << 503 << QByteArray(R"({"detail":"Odoo tidak terhubung","gifts":[{"id":1}]})") << false
            << "Odoo tidak terhubung" << 0;
    }

    void catalogue()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(QString, error);
        QFETCH(int, gifts);
        // The path contains the member id, so the script answers this member's catalogue request
        // and no other path.
        if (!body.isEmpty()) {
            Tillora::DevMiddleware::ScriptedReply reply;
            reply.status = status;
            reply.body = body;
            m_fx->server.script("GET", QStringLiteral("/api/v1/members/%1/redeem-catalog").arg(kMember), reply);
        }
        const QVariantMap result = m_service->getMemberRedeemCatalog(kMember);
        QCOMPARE(result.value("success").toBool(), success);
        // A missing key also reads as false through toBool, so the check above alone could not
        // tell an explicit false from no answer.
        QVERIFY(result.contains("success"));
        QCOMPARE(result.value("error").toString(), error);
        QCOMPARE(result.value("gifts").toList().size(), gifts);
        if (body.isEmpty())
            QCOMPARE(result.value("lotteries").toList().size(), 1);
    }

    // Follows one balance through three redemptions: 25000 - 10000 = 15000 after the voucher,
    // 15000 - 2 x 3000 = 9000 after the gifts, and 9000 - 3 x 1000 = 6000 after the lottery
    // coupons. Changing an amount here moves the later expectations and those of
    // redemptionRefusals too.
    void redemptionsSpendPoints()
    {
        // Voucher: 1 point per Rupiah.
        QVariantMap result = m_service->redeemMemberVoucher(kMember, 10000);
        QCOMPARE(result.value("success").toBool(), true);
        // The key must be absent on success, not merely empty.
        QVERIFY(!result.contains("error"));
        QCOMPARE(result.value("new_balance").toDouble(), 15000.0);
        const QString voucherCode = result.value("voucher_code").toString();
        QVERIFY(!voucherCode.isEmpty());
        // Looks the code up in the server's own records, which shows that the voucher exists there
        // with its full value and not just in the reply.
        QCOMPARE(m_fx->record("vouchers", "code", voucherCode).value("balance").toDouble(), 10000.0);

        // Exactly one request may go out, because a repeated POST would spend the points twice.
        const QList<JournalEntry> sent = m_fx->requests("POST", QStringLiteral("/api/v1/members/%1/redeem/voucher").arg(kMember));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(MiddlewareFixture::bodyOf(sent.first()), (QVariantMap{{"amount", 10000}}));
        const QList<QByteArray> names = MiddlewareFixture::headerNames(sent.first());
        // indexOf gives -1 for a missing header, and -1 would pass the order check below. Presence
        // is therefore checked first. A missing content-type fails the second check by itself, as
        // no index is below -1.
        QVERIFY(names.indexOf("authorization") >= 0);
        QVERIFY(names.indexOf("authorization") < names.indexOf("content-type"));

        // Gift: two units of 3000 points; stock 2 -> 0.
        result = m_service->redeemMemberGift(kMember, 1, 2);
        QCOMPARE(result.value("success").toBool(), true);
        QCOMPARE(result.value("new_balance").toDouble(), 9000.0);
        QVERIFY(!result.value("redemption_name").toString().isEmpty());

        // Lottery: three coupons of 1000 points, three distinct codes.
        result = m_service->redeemMemberLottery(kMember, 1, 3);
        QCOMPARE(result.value("success").toBool(), true);
        QCOMPARE(result.value("new_balance").toDouble(), 6000.0);
        const QStringList coupons = result.value("coupon_codes").toStringList();
        QCOMPARE(coupons.size(), 3);
        // A set drops duplicates, so its size stays 3 only if no code is repeated.
        QCOMPARE(QSet<QString>(coupons.begin(), coupons.end()).size(), 3);

        // Asks for the member again, so that the last new_balance is confirmed by a separate
        // lookup.
        QSignalSpy loaded(m_service.get(), &CustomerApiService::customerLoaded);
        m_service->getCustomerDetail(kMember);
        QCOMPARE(loaded.first().first().value<Customer>().loyaltyPoints, 6000.0);
    }

    // These rows rest on what redemptionsSpendPoints leaves behind: 6000 points and no stock of
    // gift 1. For a voucher the second column is an amount, for a gift or a lottery it is an id.
    void redemptionRefusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("amountOrId");
        QTest::addColumn<int>("qty");
        QTest::addColumn<QString>("error");

        // One point more than the balance, the smallest amount that must be refused.
        QTest::newRow("voucher beyond the points") << "voucher" << qint64(6001) << 0
                                                   << "Poin tidak cukup: saldo 6000, dibutuhkan 6001";
        QTest::newRow("gift out of stock") << "gift" << qint64(1) << 1 << "Stok hadiah tidak cukup (sisa 0)";
        QTest::newRow("unknown gift") << "gift" << qint64(77) << 1 << "Hadiah tidak ditemukan";
        // A single coupon costs 1000 and the balance would cover it, so the end date alone is the
        // reason for the refusal.
        QTest::newRow("lottery that has ended") << "lottery" << qint64(2) << 1 << "Undian sudah berakhir";
        // Seven coupons at 1000 points need 7000, which is 1000 more than the member has. The
        // lottery itself is still open, so the points are what is tested.
        QTest::newRow("lottery beyond the points") << "lottery" << qint64(1) << 7
                                                   << "Poin tidak cukup: saldo 6000, dibutuhkan 7000";
        // Cut to 32 bits, 5000000000 would become 705032704. The refusal would then name that
        // smaller number, and the sent body checked below would hold it as well.
        QTest::newRow("voucher amount above 32 bits travels whole")
            << "voucher" << qint64(5000000000) << 0 << "Poin tidak cukup: saldo 6000, dibutuhkan 5000000000";
    }

    // Each row must come back with success false, the middleware's own wording, an unchanged
    // balance and a log line.
    void redemptionRefusals()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, amountOrId);
        QFETCH(int, qty);
        QFETCH(QString, error);

        QVariantMap result;
        // The ids in the rows are small enough for the narrowing to int; only the voucher amount
        // needs all 64 bits. The quantity is not used for vouchers, hence the 0 in their rows.
        if (kind == "voucher")
            result = m_service->redeemMemberVoucher(kMember, amountOrId);
        else if (kind == "gift")
            result = m_service->redeemMemberGift(kMember, int(amountOrId), qty);
        else
            result = m_service->redeemMemberLottery(kMember, int(amountOrId), qty);

        QCOMPARE(result.value("success").toBool(), false);
        QVERIFY(result.contains("success"));
        QCOMPARE(result.value("error").toString(), error);
        if (kind == "voucher") {
            // The amount is read from the recorded request as well, so the test covers what was
            // sent and not only the text that came back.
            const QList<JournalEntry> sent =
                m_fx->requests("POST", QStringLiteral("/api/v1/members/%1/redeem/voucher").arg(kMember));
            QCOMPARE(MiddlewareFixture::bodyOf(sent.last()).value("amount").toLongLong(), amountOrId);
        }
        // Nothing was spent.
        QCOMPARE(m_fx->record("members", "id", kMember).value("loyalty_points").toDouble(), 6000.0);
        // The log has to carry the same reason as the result.
        QVERIFY(todaysLog().contains(QStringLiteral("Member redeem failed: %1").arg(error)));
    }

    // Lists how status and body combine. The status outranks the body: a success of true counts
    // only with a 2xx status. The last column marks replies after which the caller cannot tell
    // whether the redemption took place.
    void redemptionReplyShapes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QVariant>("success"); // invalid: key absent
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("unknown"); // no answer of the middleware's own: it may be stored

        // A voucher code alone is no confirmation. The success key stays absent instead of being
        // set to false, and the outcome is reported as unknown.
        QTest::newRow("2xx without success is a failure without the key")
            << 200 << QByteArray(R"({"voucher_code":"X-1"})") << QByteArray("application/json") << QVariant()
            << "Redeem gagal. Coba lagi." << true;
        QTest::newRow("success true passes its keys")
            << 200 << QByteArray(R"({"success":true,"voucher_code":"X-2"})") << QByteArray("application/json")
            << QVariant(true) << QString() << false;
        // A 4xx reply with a JSON error is a definite refusal, so the outcome is known.
        QTest::newRow("400 with the middleware's error")
            << 400 << QByteArray(R"({"error":"Kartu member diblokir"})") << QByteArray("application/json")
            << QVariant(false) << "Kartu member diblokir" << false;
        // The status overrules the true in the body. With a 5xx the work may have been done before
        // the failure, so the outcome is unknown.
        QTest::newRow("500 whose body says success is a failure")
            << 500 << QByteArray(R"({"success":true,"voucher_code":"X-3","error":"Database terkunci"})")
            << QByteArray("application/json") << QVariant(false) << "Database terkunci" << true;
        // The body's success is overruled here too, but this status is a refusal and leaves no
        // doubt about the outcome.
        QTest::newRow("409 whose body says success is a failure")
            << 409 << QByteArray(R"({"success":true,"error":"Redeem ganda"})") << QByteArray("application/json")
            << QVariant(false) << "Redeem ganda" << false;
        QTest::newRow("201 with success true is stored")
            << 201 << QByteArray(R"({"success":true,"voucher_code":"X-4"})") << QByteArray("application/json")
            << QVariant(true) << QString() << false;
        // The body is not JSON and offers no reason, so the text comes from the client side.
        // Unlike the 400 row, this 4xx leaves the outcome unknown, because nothing in it shows
        // that the middleware itself answered.
        QTest::newRow("404 with an html body gets the client's text")
            << 404 << QByteArray("<html>nope</html>") << QByteArray("text/html") << QVariant(false)
            << "Endpoint tidak ditemukan (404). Periksa URL backend di Settings." << true;
    }

    // The expected values all follow from the scripted reply, so the amount of 100 does not
    // influence them.
    void redemptionReplyShapes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QVariant, success);
        QFETCH(QString, error);
        QFETCH(bool, unknown);
        Tillora::DevMiddleware::ScriptedReply reply;
        reply.status = status;
        reply.body = body;
        reply.contentType = contentType;
        m_fx->server.script("POST", QStringLiteral("/api/v1/members/%1/redeem/voucher").arg(kMember), reply);

        const QVariantMap result = m_service->redeemMemberVoucher(kMember, 100);
        // An invalid QVariant in the row means that the key must be missing, so presence is
        // compared before the value is.
        QCOMPARE(result.contains("success"), success.isValid());
        if (success.isValid())
            QCOMPARE(result.value("success").toBool(), success.toBool());
        QCOMPARE(result.value("error").toString(), error);
        // A missing key reads as false, so a known outcome may be reported either by false or by
        // leaving the key out.
        QCOMPARE(result.value("outcome_unknown").toBool(), unknown);
    }

    // After the logout a catalogue read, a redemption and a lookup must each fail on their own
    // side, as the empty journal at the end proves.
    void noTokenSendsNothing()
    {
        m_fx->logOut();
        const QVariantMap catalogue = m_service->getMemberRedeemCatalog(kMember);
        const QVariantMap gift = m_service->redeemMemberGift(kMember, 1, 1);
        // The spy has to exist before the call, because the failure is emitted while
        // getCustomerDetail is still running.
        QSignalSpy failed(m_service.get(), &CustomerApiService::customerLoadFailed);
        m_service->getCustomerDetail(kMember);
        QCOMPARE(catalogue.value("success").toBool(), false);
        QCOMPARE(gift.value("error").toString(), QStringLiteral("No access token available. Please login first."));
        QCOMPARE(failed.count(), 1);
        QVERIFY(m_fx->server.journal().isEmpty());
    }

    // Puts a recording client in place of the fixture's, which allows whole header lists to be
    // compared. An extra, missing or reordered header fails the test. The read carries only the
    // token; the redemption adds the content type after it.
    void exactHeaders()
    {
        RecordingHttpClient http;
        http.reply.data = {{"success", true}};
        CustomerApiService service(&m_fx->api, &http, MiddlewareFixture::config());
        service.getMemberRedeemCatalog(kMember);
        service.redeemMemberLottery(kMember, 2, 3);
        QCOMPARE(http.calls.size(), 2);
        QCOMPARE(http.calls.at(0).headers, QStringList{"Authorization: Bearer " + m_fx->token});
        QCOMPARE(http.calls.at(1).headers,
                 (QStringList{"Authorization: Bearer " + m_fx->token, "Content-Type: application/json"}));
        // Both sides go through the same JSON helper, so key order and spacing cannot differ by
        // accident.
        QCOMPARE(http.calls.at(1).body, Tillora::Utils::JsonHelper::toJson({{"lottery_id", 2}, {"qty", 3}}));
    }

private:
    // Declared before the service on purpose or not, this order matters: members are destroyed in
    // reverse, so the service goes before the fixture it points into.
    std::unique_ptr<MiddlewareFixture> m_fx;
    std::unique_ptr<CustomerApiService> m_service;
};

QTEST_GUILESS_MAIN(TestCustomerApiService)
#include "tst_customerapiservice.moc"
