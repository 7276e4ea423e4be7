/*
 * Drives CashierApiService against a local development middleware server and checks a sale from
 * three sides: the JSON body that was posted, the signal that came back and the record left in the
 * server's store. One fixture and one service are built before the first test and shared by all of
 * them, with a reset hook run before each test or data row. The service's signals arrive before
 * its calls return, so the tests count spies straight after a call without waiting. Stored sales,
 * loyalty points and log text outlive a single test, and some later tests read what earlier ones
 * left, so the order of the slots matters.
 */
#include "support/hostileserver.h"
#include "support/middlewarefixture.h"
#include "models/paymentline.h"
#include "models/paymentlines.h"
#include "services/cashier/cashierapiservice.h"
#include "services/cashier/voucherapiservice.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using Tillora::Models::PaymentLine;
using Tillora::Models::PaymentLines;
using Tillora::Services::Cashier::CashierApiService;
using Tillora::Services::Cashier::LoyaltyPointsEarned;
using namespace Tillora::Test;

namespace {
// The ids only have to stay distinct from each other. kMemberCard is the loyalty card id, not the
// id of the member that holds it, which is 9651. kOtherMachine and kOtherSession are not set up at
// the start: the two voucher tests add them when they need a second cashier.
constexpr int kMachine = 9601;
constexpr int kSession = 9611;
constexpr int kClosedMachine = 9602;
constexpr int kClosedSession = 9612;
constexpr int kMemberCard = 9650;
constexpr int kOtherMachine = 9603;
constexpr int kOtherSession = 9613;

// The expected payloads call this helper again and compare whole maps, so a promotion has to
// travel from cart to request with each of its keys unchanged. The amount is passed in and is not
// worked out from the 10 percent value.
QVariantMap promo(int programId, double amount)
{
    return {{"program_id", programId}, {"name", QStringLiteral("Program %1").arg(programId)}, {"mode", "percent"},
            {"value", 10.0}, {"amount", amount}, {"sequence", 1}};
}

// A cart as CartService exports it: a promoted line, a plain line with only
// "qty", and a reward line of program 7.
QList<QVariant> cart()
{
    // The total is 2 × 10000 − 1000 = 19000, and the discount equals the two promotion amounts,
    // 600 + 400. Both tax and tax_id are zero here to show that zeros are dropped from the
    // request, while program_id and discount_from_promo are cart keys that the request does not
    // carry.
    QVariantMap promoted{{"id", 11}, {"barcode", "T-SALE-1"}, {"name", "Kopi Susu"}, {"qty", 2.0}, {"count", 2.0},
                         {"price", 10000.0}, {"discount", 1000.0}, {"total", 19000.0}, {"final", 19000.0},
                         {"tax", 0.0}, {"tax_id", 0}, {"tax_price_include", false}, {"unit_id", 1},
                         {"applied_promotions", QVariantList{promo(7, 600.0), promo(9, 400.0)}},
                         {"program_id", 7}, {"discount_from_promo", 1000.0}};
    // This line has no count, discount or final, so the payload builder must fill them: count 3
    // from qty, discount 0 and final 15000 from total. It is also the line with a real tax and tax
    // id.
    QVariantMap plain{{"barcode", "T-SALE-2"}, {"name", "Roti"}, {"qty", 3.0}, {"price", 5000.0},
                      {"total", 15000.0}, {"tax", 1500.0}, {"tax_id", 2}, {"unit_id", 1}};
    // The reward has a negative price, which turns the subtotal 19000 + 15000 = 34000 into the
    // total 29000 that the tests pass. Its zero coupon_id and points_cost are there to be left
    // out, whereas the false is_payment_promo must still be sent.
    QVariantMap reward{{"barcode", "REWARD_PRODUCT_7"}, {"name", "Gratis Roti"}, {"qty", 1.0}, {"count", 1.0},
                       {"price", -5000.0}, {"total", -5000.0}, {"final", -5000.0}, {"unit_id", 1},
                       {"is_reward_line", true}, {"program_id", 7}, {"reward_id", 70}, {"coupon_id", 0},
                       {"points_cost", 0.0}, {"reward_identifier_code", "RW7"}, {"is_payment_promo", false},
                       {"reward_product_id", 12}};
    // The order matters to callers: promoLimitExceeded changes index 1, the plain line. The bare
    // number at the end is not a map, so code that walks this list has to test the type first.
    return {promoted, plain, reward, QVariant(42)};
}

// The tenders add up to the sale total, 20000 + 5000 + 4000 = 29000. The bank line comes first
// because the request's payment type, method, card number and response code are taken from the
// first line.
PaymentLines splitPayment()
{
    PaymentLines lines;
    PaymentLine bank(3, "BCA Debit", "bank", 20000.0, false);
    bank.cardNumber = "5264********1234";
    bank.responseCode = "00";
    bank.approvalCode = "A1B2C3";
    // Kept as text, so the leading zeros survive into the request.
    bank.rrn = "000123456789";
    bank.serviceFee = 20.0; // not a voucher: goes nowhere
    PaymentLine voucher(8, "Voucher", "voucher", 5000.0, false);
    voucher.voucherId = 55; // empty code: still a voucher line
    voucher.serviceFee = 20.0;
    PaymentLine cash(1, "Tunai", "cash", 4000.0, true);
    lines.addPaymentLine(bank);
    lines.addPaymentLine(voucher);
    lines.addPaymentLine(cash);
    return lines;
}
} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name. Moving a test can therefore break one that
// relies on its stored sale or log lines.
class TestCashierApiService : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests. The fixture must exist before the service, which is given
    // pointers to the fixture's api and http objects.
    void initTestCase()
    {
        useApplicationIdentity();
        m_fx = std::make_unique<MiddlewareFixture>();
        m_service = std::make_unique<CashierApiService>(&m_fx->api, &m_fx->http, MiddlewareFixture::config());
        m_fx->addMachineWithSession(kMachine, kSession);
        // The extra argument 1 makes this session a closed one, which refusedSales relies on to
        // get "Session is closed".
        m_fx->addMachineWithSession(kClosedMachine, kClosedSession, 1);
        // The starting balance of 100 is what makes the first sale, worth 29 points, report a
        // balance of 129.
        m_fx->addRecords("members", {QJsonObject{{"id", 9651}, {"name", "Poin Testa"}, {"loyalty_card_id", kMemberCard},
                                                 {"loyalty_card_code", "LC-9650"}, {"loyalty_points", 100.0}}});
        // Programs 7 and 9 are in the cart that most sales here reuse, so their limit is high
        // enough not to run out during the run. Program 31 has 5 − 4 = 1 use left, so a line with
        // a quantity of 3 goes over it.
        m_fx->addRecords("promotion_limits",
                         {QJsonObject{{"program_id", 7}, {"name", "Promo Tujuh"}, {"limit", 1000}, {"used", 0}},
                          QJsonObject{{"program_id", 9}, {"name", "Promo Sembilan"}, {"limit", 1000}, {"used", 0}},
                          QJsonObject{{"program_id", 31}, {"name", "Promo Habis"}, {"limit", 5}, {"used", 4}}});
    }

    void cleanupTestCase()
    {
        // The service goes first because it was built on pointers into the fixture.
        m_service.reset();
        m_fx.reset();
    }

    // Qt Test calls this before each test and again before each data row. noTokenSendsNothing logs
    // the fixture out and does not log it in again, so the tests after it depend on this call for
    // a usable login.
    void init() { m_fx->startTest(); }

    // Checks the split payment request key by key, then the map handed to the caller, then the
    // stored sale. The sale it leaves behind, POS9601-000001, is read again by
    // getSoldReadsStoredSale.
    void multiPaymentPayload()
    {
        // The spy must be connected before the call, since the signal is emitted while the call is
        // still running.
        QSignalSpy created(m_service.get(), &CashierApiService::soldCreated);
        m_service->createSoldMultiPayment(cart(), 5, kMachine, kSession, 34000.0, 29000.0, splitPayment(), 9651, 0, 0,
                                          "POS9601-000001", true, LoyaltyPointsEarned{kMemberCard, 3, 29.0});
        QCOMPARE(created.count(), 1);

        const QList<JournalEntry> sent = m_fx->requests("POST", "/api/v1/solds");
        QCOMPARE(sent.size(), 1);
        const QVariantMap p = MiddlewareFixture::bodyOf(sent.first());

        // QMap returns its keys in sorted order, so this list has to stay alphabetical. Comparing
        // the full list also catches a key that was added by accident, which separate lookups
        // would miss.
        const QStringList keys = {"additional_charge", "allow_zero_stock", "card_number", "customer_id", "items",
                                  "loyalty_points_earned", "machine_id", "number", "payment", "payment_lines",
                                  "payment_method_id", "payment_type", "response_code", "reward", "session_id",
                                  "subtotal", "total", "used_program_ids", "user_id"};
        QCOMPARE(p.keys(), keys); // tax id 0: no "tax_id"
        QCOMPARE(p.value("payment_type").toInt(), 2);      // the first line is a bank line
        QCOMPARE(p.value("payment_method_id").toInt(), 3); // the first line's method
        QCOMPARE(p.value("payment").toDouble(), 29000.0);
        // The bank line carries a fee of 20 as well, so adding up the fees of all lines would give
        // 40 here.
        QCOMPARE(p.value("additional_charge").toDouble(), 20.0); // the voucher's fee only
        QCOMPARE(p.value("card_number").toString(), QStringLiteral("5264********1234"));
        QCOMPARE(p.value("response_code").toString(), QStringLiteral("00"));
        QCOMPARE(p.value("number").toString(), QStringLiteral("POS9601-000001"));
        QCOMPARE(p.value("allow_zero_stock").toBool(), true);
        QCOMPARE(p.value("loyalty_points_earned").toMap(),
                 (QVariantMap{{"loyalty_card_id", kMemberCard}, {"loyalty_program_id", 3}, {"points", 29}}));

        // The order of the program ids is not part of the contract, so they are compared as a set.
        // The size check is still needed, because a set would hide a duplicate: program 7 occurs
        // in a promotion, on the promoted line itself and on the reward line, yet must be sent
        // once.
        QVariantList ids = p.value("used_program_ids").toList();
        QSet<int> idSet;
        for (const QVariant &id : ids)
            idSet.insert(id.toInt());
        QCOMPARE(ids.size(), 2);
        QCOMPARE(idSet, (QSet<int>{7, 9}));

        const QVariantList lines = p.value("payment_lines").toList();
        QCOMPARE(lines.size(), 3);
        // A bank line adds the four card keys to the common three. Its service fee is absent, both
        // here and in additional_charge.
        QCOMPARE(lines.at(0).toMap(),
                 (QVariantMap{{"payment_method_id", 3}, {"amount", 20000}, {"is_cash_count", false},
                              {"card_number", "5264********1234"}, {"response_code", "00"},
                              {"approval_code", "A1B2C3"}, {"rrn", "000123456789"}}));
        // A voucher line carries the voucher keys in place of the card keys. The empty code is
        // sent as an empty string and not dropped, because the line counts as a voucher even
        // without one.
        QCOMPARE(lines.at(1).toMap(),
                 (QVariantMap{{"payment_method_id", 8}, {"amount", 5000}, {"is_cash_count", false},
                              {"voucher_code", ""}, {"voucher_id", 55}}));
        // A cash line has just the three common keys, with no empty card or voucher keys added.
        QCOMPARE(lines.at(2).toMap(),
                 (QVariantMap{{"payment_method_id", 1}, {"amount", 4000}, {"is_cash_count", true}}));

        const QVariantList items = p.value("items").toList();
        QCOMPARE(items.size(), 3); // the non-map entry is skipped
        // The zero tax and tax_id are gone, but tax_price_include stays although it is false,
        // because the cart line had that key. The next item never had it and does not get it.
        QCOMPARE(items.at(0).toMap(),
                 (QVariantMap{{"barcode", "T-SALE-1"}, {"name", "Kopi Susu"}, {"count", 2}, {"price", 10000},
                              {"total", 19000}, {"discount", 1000}, {"final", 19000}, {"unit_id", 1},
                              {"tax_price_include", false},
                              {"applied_promotions", QVariantList{promo(7, 600.0), promo(9, 400.0)}}}));
        // Here the fallbacks show: count comes from qty, final from total, and the missing
        // discount becomes 0.
        QCOMPARE(items.at(1).toMap(),
                 (QVariantMap{{"barcode", "T-SALE-2"}, {"name", "Roti"}, {"count", 3}, {"price", 5000},
                              {"total", 15000}, {"discount", 0}, {"final", 15000}, {"unit_id", 1}, {"tax", 1500},
                              {"tax_id", 2}}));
        // The reward keys are copied because is_reward_line is true. Zero coupon_id and
        // points_cost are left out, and program_id 7 does not appear on the item even though the
        // cart line had it.
        QCOMPARE(items.at(2).toMap(),
                 (QVariantMap{{"barcode", "REWARD_PRODUCT_7"}, {"name", "Gratis Roti"}, {"count", 1},
                              {"price", -5000}, {"total", -5000}, {"discount", 0}, {"final", -5000}, {"unit_id", 1},
                              {"is_reward_line", true}, {"reward_id", 70}, {"reward_product_id", 12},
                              {"reward_identifier_code", "RW7"}, {"is_payment_promo", false}}));

        // The success map: the reply's sale, the lines as sent, the loyalty result.
        const QVariantMap result = created.first().first().toMap();
        QVERIFY(result.value("id").toInt() > 0);
        QCOMPARE(result.value("number").toString(), QStringLiteral("POS9601-000001"));
        QVERIFY(!result.value("created_at").toString().isEmpty());
        QCOMPARE(result.value("items").toList().size(), 3);
        QCOMPARE(result.value("payment_lines").toList(), lines);
        QCOMPARE(result.value("points_earned").toDouble(), 29.0);
        // 100 + 29 = 129. This holds because no earlier test gives points to this card; a new
        // earning test placed before this one would change the number.
        QCOMPARE(result.value("points_balance").toDouble(), 129.0);
        QCOMPARE(result.value("loyalty_card_code").toString(), QStringLiteral("LC-9650"));

        const QJsonObject stored = m_fx->record("solds", "number", "POS9601-000001");
        QCOMPARE(stored.value("payment_lines").toArray().size(), 3);
    }

    // Each row changes the type or the cash flag of the first line. Either the exact type "cash"
    // or a set flag is enough for payment type 1, and anything else gives 2.
    void paymentTypeFromFirstLine_data()
    {
        QTest::addColumn<QString>("firstType");
        QTest::addColumn<bool>("firstCashCount");
        QTest::addColumn<int>("expected");

        QTest::newRow("cash line first") << "cash" << false << 1;
        QTest::newRow("cash-count flag on a bank type") << "bank" << true << 1;
        QTest::newRow("bank line first") << "bank" << false << 2;
        QTest::newRow("Cash with a capital C is not cash") << "Cash" << false << 2;
    }

    void paymentTypeFromFirstLine()
    {
        QFETCH(QString, firstType);
        QFETCH(bool, firstCashCount);
        QFETCH(int, expected);

        PaymentLines lines;
        PaymentLine first(2, "Satu", firstType, 30000.0, firstCashCount);
        first.responseCode = "00";
        lines.addPaymentLine(first);
        // The second line is cash in each row, so the rows expecting 2 also prove that a later
        // cash line does not change the type.
        lines.addPaymentLine(PaymentLine(1, "Tunai", "cash", 5000.0, true));
        QSignalSpy created(m_service.get(), &CashierApiService::soldCreated);
        // The total is 29000 but the lines hold 30000 + 5000, so the expected payment of 35000
        // shows that the field is the sum of the lines and not the sale total. The empty receipt
        // number makes the request leave out the key altogether.
        m_service->createSoldMultiPayment(cart(), 5, kMachine, kSession, 34000.0, 29000.0, lines, 0, 0, 0, QString(),
                                          true, LoyaltyPointsEarned{});
        QCOMPARE(created.count(), 1);
        // The latest request is the one this call has just posted.
        const QVariantMap p = MiddlewareFixture::bodyOf(m_fx->requests("POST", "/api/v1/solds").last());
        QCOMPARE(p.value("payment_type").toInt(), expected);
        QCOMPARE(p.value("payment").toDouble(), 35000.0);
        QCOMPARE(p.value("additional_charge").toDouble(), 0.0);
        QVERIFY(!p.contains("number"));
    }

    // The last three rows each set one of the three values to zero, to show that any single gap
    // drops the loyalty data.
    void loyaltyOnlyWhenComplete_data()
    {
        QTest::addColumn<int>("cardId");
        QTest::addColumn<int>("programId");
        QTest::addColumn<double>("points");
        QTest::addColumn<bool>("sent");

        QTest::newRow("all above 0") << kMemberCard << 2 << 10.0 << true;
        QTest::newRow("no points") << kMemberCard << 2 << 0.0 << false;
        QTest::newRow("no card") << 0 << 2 << 10.0 << false;
        QTest::newRow("no program") << kMemberCard << 0 << 10.0 << false;
    }

    void loyaltyOnlyWhenComplete()
    {
        QFETCH(int, cardId);
        QFETCH(int, programId);
        QFETCH(double, points);
        QFETCH(bool, sent);

        QSignalSpy created(m_service.get(), &CashierApiService::soldCreated);
        // The tax id of 4 is above zero, so unlike in the split payment test it has to be sent.
        // The first row really adds 10 points to the shared member card, which is why later tests
        // must not assume a fixed balance.
        m_service->createSold(cart(), 5, kMachine, kSession, 34000.0, 29000.0, 1, 1, 30000.0, 0, 0, 0.0, 4, QString(),
                              true, QString(), QString(), LoyaltyPointsEarned{cardId, programId, points});
        QCOMPARE(created.count(), 1);
        const QVariantMap p = MiddlewareFixture::bodyOf(m_fx->requests("POST", "/api/v1/solds").last());
        // The request and the result follow the same rule: when no loyalty data was sent, the
        // success map must not claim any points.
        QCOMPARE(p.contains("loyalty_points_earned"), sent);
        QCOMPARE(created.first().first().toMap().contains("points_earned"), sent);
        // Single payment: its own keys, no multi-payment ones.
        QCOMPARE(p.value("tax_id").toInt(), 4);
        QVERIFY(!p.contains("payment_lines"));
        QVERIFY(!p.contains("used_program_ids"));
        QVERIFY(!p.contains("card_number"));
        QVERIFY(!created.first().first().toMap().contains("payment_lines"));
    }

    // A resend with the same receipt number and the same content must end in success with the
    // first sale's id, and must not add a second sale or a second helping of points. This is what
    // lets a till repeat a submission whose outcome it doesn't know.
    void sameSaleTwiceRecordedOnce()
    {
        // Earlier tests have already stored sales and earned points, so the checks below compare
        // against these starting values and not against fixed numbers.
        const int soldsBefore = m_fx->server.store().value("solds").toArray().size();
        const double pointsBefore = m_fx->record("members", "loyalty_card_id", kMemberCard).value("loyalty_points").toDouble();
        QSignalSpy created(m_service.get(), &CashierApiService::soldCreated);
        for (int attempt = 0; attempt < 2; ++attempt) {
            m_service->createSoldMultiPayment(cart(), 5, kMachine, kSession, 34000.0, 29000.0, splitPayment(), 0, 0,
                                              0, "POS9601-000777", true, LoyaltyPointsEarned{kMemberCard, 3, 5.0});
        }
        // The repeat is reported through the same success signal as the first attempt, so the
        // caller needs no special case for it.
        QCOMPARE(created.count(), 2);
        QCOMPARE(created.at(0).first().toMap().value("id"), created.at(1).first().toMap().value("id"));
        QCOMPARE(m_fx->server.store().value("solds").toArray().size(), soldsBefore + 1);
        // Two submissions of 5 points raise the balance by 5, not by 10.
        QCOMPARE(m_fx->record("members", "loyalty_card_id", kMemberCard).value("loyalty_points").toDouble(),
                 pointsBefore + 5.0);
    }

    // A single payment request has no used_program_ids key, so the server has to find the programs
    // in the items. Both forms must lead to the same refusal.
    void promoLimitExceeded_data()
    {
        QTest::addColumn<bool>("split");
        QTest::newRow("split payment") << true;
        QTest::newRow("single payment: programs read from the lines") << false;
    }

    void promoLimitExceeded()
    {
        QFETCH(bool, split);
        QList<QVariant> items = cart();
        // A QVariant hands out a copy of its map, so the changed line has to be written back into
        // the list. The plain line is used because its quantity of 3 is more than the single use
        // left on program 31.
        QVariantMap line = items.at(1).toMap();
        line.insert("applied_promotions", QVariantList{promo(31, 500.0)});
        items[1] = line;

        const int soldsBefore = m_fx->server.store().value("solds").toArray().size();
        QSignalSpy limit(m_service.get(), &CashierApiService::soldPromoLimitExceeded);
        QSignalSpy failed(m_service.get(), &CashierApiService::soldCreateFailed);
        QSignalSpy created(m_service.get(), &CashierApiService::soldCreated);
        if (split) {
            m_service->createSoldMultiPayment(items, 5, kMachine, kSession, 34000.0, 29000.0, splitPayment(), 0, 0, 0,
                                              "POS9601-000900", true, LoyaltyPointsEarned{});
        } else {
            m_service->createSold(items, 5, kMachine, kSession, 34000.0, 29000.0, 1, 1, 30000.0, 0, 0, 0.0, 0,
                                  "POS9601-000901", true, QString(), QString(), LoyaltyPointsEarned{});
        }
        // A limit refusal has a signal of its own and must not raise the general failure signal
        // too, or the caller would handle the same refusal twice.
        QCOMPARE(limit.count(), 1);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(created.count(), 0);
        const QVariantList programs = limit.first().first().toList();
        // Programs 7 and 9 are in the cart as well but stay within their limits, so the list names
        // just the one that was exceeded.
        QCOMPARE(programs.size(), 1);
        const QVariantMap program = programs.first().toMap();
        QCOMPARE(program.value("program_id").toInt(), 31);
        QCOMPARE(program.value("name").toString(), QStringLiteral("Promo Habis"));
        // Remaining is 5 − 4 = 1, and requested is the line's quantity of 3, not one use per line.
        QCOMPARE(program.value("remaining").toDouble(), 1.0);
        QCOMPARE(program.value("requested").toDouble(), 3.0);
        QCOMPARE(m_fx->server.store().value("solds").toArray().size(), soldsBefore);
    }

    // The limit signal needs both the status 409 and the error promo_limit_exceeded. The last two
    // rows each break one of these conditions and must end in an ordinary failure that carries the
    // error text.
    void conflictReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("promoLimit");
        QTest::addColumn<QString>("text"); // failure text, or the first program's name

        QTest::newRow("409 promo limit with a detail")
            << 409
            << QByteArray(R"({"error":"promo_limit_exceeded","detail":"Kuota promo habis","programs":[{"name":"Promo A","remaining":0,"requested":2}]})")
            << true << "Promo A";
        QTest::newRow("409 promo limit without programs") << 409 << QByteArray(R"({"error":"promo_limit_exceeded"})")
                                                          << true << QString();
        QTest::newRow("409 with another error") << 409 << QByteArray(R"({"error":"duplicate"})") << false
                                                << "duplicate";
        QTest::newRow("400 with the promo text") << 400 << QByteArray(R"({"error":"promo_limit_exceeded"})") << false
                                                 << "promo_limit_exceeded";
    }

    void conflictReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, promoLimit);
        QFETCH(QString, text);
        Tillora::DevMiddleware::ScriptedReply reply;
        reply.status = status;
        reply.body = body;
        // The scripted reply stands in for the server's own handling of the sale, so the amounts
        // of 1.0 sent below have no bearing on the result.
        m_fx->server.script("POST", "/api/v1/solds", reply);

        QSignalSpy limit(m_service.get(), &CashierApiService::soldPromoLimitExceeded);
        QSignalSpy failed(m_service.get(), &CashierApiService::soldCreateFailed);
        m_service->createSoldMultiPayment(cart(), 5, kMachine, kSession, 1.0, 1.0, splitPayment(), 0, 0, 0, "N-1",
                                          true, LoyaltyPointsEarned{});
        QCOMPARE(limit.count(), promoLimit ? 1 : 0);
        QCOMPARE(failed.count(), promoLimit ? 0 : 1);
        if (promoLimit) {
            const QVariantList programs = limit.first().first().toList();
            // One row expects an empty program list, and calling first() on an empty QList is an
            // error, so the emptiness test has to come first.
            QCOMPARE(programs.isEmpty() ? QString() : programs.first().toMap().value("name").toString(), text);
        } else {
            QCOMPARE(failed.first().first().toString(), text);
        }
    }

    // What a failed submission tells about the sale: refused (not recorded),
    // outcome unknown (it may have been), or the number holds another sale.
    void failureSaysWhatIsKnown_data()
    {
        using Failure = CashierApiService::Failure;
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<int>("failure");
        QJsonArray lines; // the sold lines: the cart's maps
        // The cart's bare number is filtered out, leaving three lines, the same count as the
        // request sends. Without the filter the stored sale would not match.
        for (const QVariant &line : cart()) {
            if (line.typeId() == QMetaType::QVariantMap)
                lines.append(QJsonObject::fromVariantMap(line.toMap()));
        }
        // Builds the reply for a stored sale. The test sends number N-F, total 1 and three lines,
        // so each mismatch row below changes exactly one of these.
        const auto stored = [](const QString &number, double total, const QJsonArray &items) {
            return QJsonDocument(QJsonObject{{"id", 71}, {"number", number}, {"total", total}, {"items", items}})
                .toJson(QJsonDocument::Compact);
        };
        QTest::newRow("the stored sale as sent") << 201 << stored("N-F", 1, lines) << false << int(Failure::None);
        // Fields missing from the reply are not held against it. An id alone confirms the sale,
        // and number, total and lines are compared when they are present.
        QTest::newRow("a stored sale naming only its id") << 201 << QByteArray(R"({"id":71})") << false
                                                          << int(Failure::None);
        // The request may have been stored before the connection broke, so this can't be reported
        // as a refusal.
        QTest::newRow("connection dropped") << 200 << QByteArray() << true << int(Failure::OutcomeUnknown);
        QTest::newRow("500") << 500 << QByteArray(R"({"detail":"boom"})") << false << int(Failure::OutcomeUnknown);
        QTest::newRow("503") << 503 << QByteArray(R"({"detail":"maintenance"})") << false
                             << int(Failure::OutcomeUnknown);
        QTest::newRow("empty object") << 201 << QByteArray("{}") << false << int(Failure::OutcomeUnknown);
        // What a broken proxy makes of the stored sale: no sale to read, whatever the status says.
        QTest::newRow("200 non-JSON") << 200 << QByteArray("<html>oops</html>") << false
                                      << int(Failure::OutcomeUnknown);
        // An id can be seen in the text, but the JSON does not parse, so nothing in it may be used
        // as confirmation.
        QTest::newRow("201 cut JSON") << 201 << QByteArray("{\"id\":71,\"number\":\"N-") << false
                                      << int(Failure::OutcomeUnknown);
        QTest::newRow("200 empty list") << 200 << QByteArray("[]") << false << int(Failure::OutcomeUnknown);
        QTest::newRow("202 scalar") << 202 << QByteArray("true") << false << int(Failure::OutcomeUnknown);
        QTest::newRow("200 object naming no sale") << 200 << QByteArray(R"({"status":"ok"})") << false
                                                   << int(Failure::OutcomeUnknown);
        // Only a 4xx carrying the middleware's own JSON error is a refusal.
        QTest::newRow("302 not followed") << 302 << QByteArray() << false << int(Failure::OutcomeUnknown);
        QTest::newRow("303 not followed") << 303 << QByteArray("<html>See Other</html>") << false
                                          << int(Failure::OutcomeUnknown);
        QTest::newRow("proxy's 401 page") << 401 << QByteArray("<html>401 Authorization Required</html>") << false
                                          << int(Failure::OutcomeUnknown);
        QTest::newRow("proxy's 403 page") << 403 << QByteArray("<html>403 Forbidden</html>") << false
                                          << int(Failure::OutcomeUnknown);
        QTest::newRow("proxy's 404 page") << 404 << QByteArray("<html>404 Not Found</html>") << false
                                          << int(Failure::OutcomeUnknown);
        QTest::newRow("proxy's 413 page") << 413 << QByteArray("<html>413 Request Entity Too Large</html>") << false
                                          << int(Failure::OutcomeUnknown);
        // It is JSON and a 4xx, but it has neither a detail nor an error key, so it isn't taken
        // for the middleware's answer.
        QTest::newRow("400 JSON of a gateway") << 400 << QByteArray(R"({"message":"Bad request"})") << false
                                               << int(Failure::OutcomeUnknown);
        QTest::newRow("409 empty body") << 409 << QByteArray() << false << int(Failure::OutcomeUnknown);
        // A timeout is the exception among the 4xx replies: even with a detail it does not show
        // that the sale was not stored.
        QTest::newRow("408 with a detail") << 408 << QByteArray(R"({"detail":"Request timeout"})") << false
                                           << int(Failure::OutcomeUnknown);
        QTest::newRow("401") << 401 << QByteArray(R"({"detail":"Not authenticated"})") << false
                             << int(Failure::Refused);
        // The detail may be a list of field errors as well as a text, and both forms count as a
        // refusal.
        QTest::newRow("422 field errors") << 422 << QByteArray(R"({"detail":[{"loc":["body","items"]}]})") << false
                                          << int(Failure::Refused);
        QTest::newRow("422") << 422 << QByteArray(R"({"detail":"Sale has no items"})") << false
                             << int(Failure::Refused);
        QTest::newRow("409 promo limit") << 409 << QByteArray(R"({"error":"promo_limit_exceeded"})") << false
                                         << int(Failure::Refused);
        // This row and the next share the status and the detail key, so the detail's text is what
        // separates a refusal from a number already in use.
        QTest::newRow("409 voucher used") << 409 << QByteArray(R"({"detail":"Voucher already used"})") << false
                                          << int(Failure::Refused);
        QTest::newRow("409 another sale has the number")
            << 409 << QByteArray(R"({"detail":"Receipt number already used by another sale"})") << false
            << int(Failure::NumberTaken);
        // The reply is a success with a valid sale, but its total is 19000 where 1 was sent. It is
        // some other sale stored under this number, so it must not confirm this one.
        QTest::newRow("stored sale with another total") << 200 << stored("N-F", 19000, lines) << false
                                                        << int(Failure::NumberTaken);
        QTest::newRow("stored sale with another number") << 200 << stored("N-OTHER", 1, lines) << false
                                                         << int(Failure::NumberTaken);
        // An empty list of items is a mismatch, unlike the reply that has no items key at all.
        QTest::newRow("stored sale with fewer lines") << 200 << stored("N-F", 1, QJsonArray()) << false
                                                      << int(Failure::NumberTaken);
    }
    void failureSaysWhatIsKnown()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, drop);
        QFETCH(int, failure);
        Tillora::DevMiddleware::ScriptedReply reply;
        reply.status = status;
        reply.body = body;
        reply.dropConnection = drop;
        m_fx->server.script("POST", "/api/v1/solds", reply);
        QSignalSpy created(m_service.get(), &CashierApiService::soldCreated);
        m_service->createSoldMultiPayment(cart(), 5, kMachine, kSession, 1.0, 1.0, splitPayment(), 0, 0, 0, "N-F",
                                          true, LoyaltyPointsEarned{});
        // The service object is shared and its last submission, in conflictReplies, failed. The
        // first row expects None, so a success has to clear the earlier failure.
        QCOMPARE(int(m_service->lastFailure()), failure);
        // Success is signalled in just the None rows. A 2xx status alone, as in the mismatch rows,
        // is not enough.
        QCOMPARE(created.count(), failure == int(CashierApiService::Failure::None) ? 1 : 0);
    }

    // A 2xx that does not carry the stored sale never confirms it: the tab
    // keeps its cart and receipt number for a resend.
    void replyWithoutStoredSaleFails_data()
    {
        QTest::addColumn<HostileReply>("reply");
        QTest::newRow("html 200") << HostileReply::http(200, "<html><body>Login portal</body></html>", "text/html");
        QTest::newRow("empty 201") << HostileReply::http(201, "");
        QTest::newRow("empty json object") << HostileReply::http(201, "{}");
        // The object inside has an id, yet a list is not a sale and its content must not be
        // searched for one.
        QTest::newRow("json array") << HostileReply::http(201, R"([{"id": 1}])");
        QTest::newRow("json scalar") << HostileReply::http(200, "true");
    }
    void replyWithoutStoredSaleFails()
    {
        QFETCH(HostileReply, reply);
        HostileServer hostile(reply);
        // Redirects the service to the hostile server through the configuration, so the service
        // object itself does not have to be rebuilt.
        pointConfigAt(hostile.port());
        QSignalSpy created(m_service.get(), &CashierApiService::soldCreated);
        QSignalSpy failed(m_service.get(), &CashierApiService::soldCreateFailed);
        m_service->createSold(cart(), 5, kMachine, kSession, 39000.0, 39000.0, 1, 1, 40000.0, 0, 0, 0.0, 0, "N-HOSTILE",
                              true, QString(), QString(), LoyaltyPointsEarned{});
        m_service->createSoldMultiPayment(cart(), 5, kMachine, kSession, 1.0, 1.0, splitPayment(), 0, 0, 0,
                                          "N-HOSTILE", true, LoyaltyPointsEarned{});
        // Switched back before the checks, because a failing QCOMPARE returns from the function at
        // once. The shared configuration would then still point at a server that no longer exists
        // and the later tests would fail too.
        pointConfigAt(m_fx->server.port());
        // Two calls made two connections, so an unreadable reply does not make the service resend
        // by itself.
        QCOMPARE(hostile.connectionCount(), 2);
        QCOMPARE(created.count(), 0);
        QCOMPARE(failed.count(), 2);
        for (const QList<QVariant> &args : std::as_const(failed))
            QCOMPARE(args.first().toString(), QStringLiteral("Invalid response from server"));
    }

    // The rows cover a session that is closed, one that does not exist and one that belongs to
    // another machine. In each case the server's own text must reach the failure signal unchanged.
    void refusedSales_data()
    {
        QTest::addColumn<int>("machine");
        QTest::addColumn<int>("session");
        QTest::addColumn<QString>("text");

        QTest::newRow("closed session") << kClosedMachine << kClosedSession << "Session is closed";
        QTest::newRow("unknown session") << kMachine << 999999 << "Session not found";
        // kSession is open but was added for kMachine, so pairing it with 9602 tests the ownership
        // rule and not the closed state.
        QTest::newRow("session of another machine") << kClosedMachine << kSession
                                                    << "Session does not belong to machine 9602";
    }

    void refusedSales()
    {
        QFETCH(int, machine);
        QFETCH(int, session);
        QFETCH(QString, text);
        QSignalSpy failed(m_service.get(), &CashierApiService::soldCreateFailed);
        m_service->createSold(cart(), 5, machine, session, 34000.0, 29000.0, 1, 1, 30000.0, 0, 0, 0.0, 0,
                              "POS-REFUSED-1", true, QString(), QString(), LoyaltyPointsEarned{});
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), text);
        // All rows reuse one receipt number, which works because a refused sale does not occupy
        // it.
        QVERIFY(m_fx->record("solds", "number", "POS-REFUSED-1").isEmpty());
    }

    // Without a token both calls must fail inside the service, each through its own signal, and
    // the caller must get a text that tells the user to log in.
    void noTokenSendsNothing()
    {
        m_fx->logOut();
        QSignalSpy failed(m_service.get(), &CashierApiService::soldCreateFailed);
        QSignalSpy loadFailed(m_service.get(), &CashierApiService::soldLoadFailed);
        m_service->createSoldMultiPayment(cart(), 5, kMachine, kSession, 1.0, 1.0, splitPayment(), 0, 0, 0, "N-2",
                                          true, LoyaltyPointsEarned{});
        m_service->getSold(1);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("No access token available. Please login first."));
        QCOMPARE(loadFailed.count(), 1);
        // The empty journal proves that the failures were decided locally and not by a server
        // reply.
        QVERIFY(m_fx->server.journal().isEmpty());
    }

    void getSoldReadsStoredSale()
    {
        // This sale was stored by multiPaymentPayload. When this test is run alone the record is
        // missing, its id reads as 0 and the next check stops the test.
        const int id = m_fx->record("solds", "number", "POS9601-000001").value("id").toInt();
        QVERIFY(id > 0);
        QSignalSpy loaded(m_service.get(), &CashierApiService::soldLoaded);
        m_service->getSold(id);
        QCOMPARE(loaded.count(), 1);
        const QVariantMap sold = loaded.first().first().toMap();
        QCOMPARE(sold.value("id").toInt(), id);
        QCOMPARE(sold.value("total").toDouble(), 29000.0);
        QCOMPARE(sold.value("subtotal").toDouble(), 34000.0);

        // An unknown id must come back through the load failure signal, not as an empty sale.
        QSignalSpy failed(m_service.get(), &CashierApiService::soldLoadFailed);
        m_service->getSold(987654);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("Sold not found"));
    }

    // Each row is a sparse cart line with the complete item expected for it, covering the
    // defaults, the fallbacks and the keys that are left out.
    void itemsPayloadFallbacks_data()
    {
        QTest::addColumn<QVariantMap>("line");
        QTest::addColumn<QVariantMap>("expected");

        // These eight keys are in each item, whatever the cart line held. Further keys appear when
        // the line gives a reason for them.
        const QVariantMap base{{"barcode", ""}, {"name", ""}, {"count", 0.0}, {"price", 0.0}, {"total", 0.0},
                               {"discount", 0.0}, {"final", 0.0}, {"unit_id", 0}};
        // The variable is reused and set back to the base before each row, so a change made for
        // one row does not leak into the next.
        QVariantMap e = base;
        QTest::newRow("empty line gets zeros") << QVariantMap{} << e;
        e = base;
        e["count"] = 3.0;
        QTest::newRow("qty stands in for count") << QVariantMap{{"qty", 3}} << e;
        e = base;
        e["count"] = 2.0;
        QTest::newRow("count wins over qty") << QVariantMap{{"qty", 3}, {"count", 2}} << e;
        e = base;
        e["total"] = 700.0;
        e["final"] = 700.0;
        QTest::newRow("total stands in for final") << QVariantMap{{"total", 700}} << e;
        e = base;
        QTest::newRow("zero tax and tax id left out") << QVariantMap{{"tax", 0}, {"tax_id", 0}} << e;
        e = base;
        // The switch is is_reward_line: when it is false, non-zero reward values are ignored and
        // the flag itself is left out.
        QTest::newRow("reward keys on a normal line left out")
            << QVariantMap{{"reward_id", 5}, {"coupon_id", 6}, {"points_cost", 10.0}, {"is_reward_line", false}} << e;
        e = base;
        e["is_reward_line"] = true;
        e["coupon_id"] = 6;
        // On a reward line the flag and the coupon id of 6 are kept, while the zero reward_id and
        // points_cost are dropped.
        QTest::newRow("reward line: zero points cost left out")
            << QVariantMap{{"is_reward_line", true}, {"coupon_id", 6}, {"points_cost", 0.0}, {"reward_id", 0}} << e;
        e = base;
        QTest::newRow("empty promotions list left out") << QVariantMap{{"applied_promotions", QVariantList{}}} << e;
    }

    void itemsPayloadFallbacks()
    {
        QFETCH(QVariantMap, line);
        QFETCH(QVariantMap, expected);
        // Calls the builder directly, so no request is sent and no server rule can affect the
        // result.
        const QList<QVariant> items = m_service->buildItemsPayload({line});
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().toMap(), expected);
    }

    // Follows a voucher used as a tender from reservation to sale. A reservation held by another
    // cashier blocks the whole sale; one's own is consumed by it, after which the voucher can't be
    // reserved again.
    void voucherSpentBySale()
    {
        using Tillora::Services::Cashier::VoucherApiService;
        m_fx->addMachineWithSession(kOtherMachine, kOtherSession);
        const auto voucher = [](int id, const QString &code) {
            return QJsonObject{{"id", id}, {"code", code}, {"balance", 10000}, {"active", true},
                               {"expiration_date", "2099-01-01"}};
        };
        m_fx->addRecords("vouchers", {voucher(9661, "TS-V-MINE-1"), voucher(9662, "TS-V-THEIRS-2")});
        VoucherApiService vouchers(&m_fx->api, &m_fx->http, MiddlewareFixture::config());
        QSignalSpy reserved(&vouchers, &VoucherApiService::voucherReserved);
        // The first voucher is reserved by the session that makes the sales below, the second by a
        // different machine and session. The user is the same in both, so the refusal that follows
        // depends on the session or machine.
        vouchers.reserveVoucher("TS-V-MINE-1", kSession, kMachine, m_fx->userId, QString(), 600);
        vouchers.reserveVoucher("TS-V-THEIRS-2", kOtherSession, kOtherMachine, m_fx->userId, QString(), 600);
        QCOMPARE(reserved.count(), 2);

        // The voucher's 10000 and the cash of 19000 cover the total of 29000. The voucher id of 1
        // matches neither record, so the server has to find the voucher by its code.
        const auto payWith = [](const QString &code) {
            PaymentLines lines;
            PaymentLine v(8, "Voucher", "voucher", 10000.0, false);
            v.voucherCode = code;
            v.voucherId = 1;
            lines.addPaymentLine(v);
            lines.addPaymentLine(PaymentLine(1, "Tunai", "cash", 19000.0, true));
            return lines;
        };
        QSignalSpy failed(m_service.get(), &CashierApiService::soldCreateFailed);
        QSignalSpy created(m_service.get(), &CashierApiService::soldCreated);
        m_service->createSoldMultiPayment(cart(), 5, kMachine, kSession, 34000.0, 29000.0, payWith("TS-V-THEIRS-2"),
                                          0, 0, 0, "POS9601-000950", true, LoyaltyPointsEarned{});
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("Voucher direservasi oleh kasir lain"));
        // The refusal applies to the sale as a whole: it is not stored with the cash line alone.
        QVERIFY(m_fx->record("solds", "number", "POS9601-000950").isEmpty());

        m_service->createSoldMultiPayment(cart(), 5, kMachine, kSession, 34000.0, 29000.0, payWith("TS-V-MINE-1"), 0,
                                          0, 0, "POS9601-000951", true, LoyaltyPointsEarned{});
        // The spy has been listening since before the first sale, so a count of 1 also shows that
        // the refused sale raised no success.
        QCOMPARE(created.count(), 1);
        const QJsonObject spent = m_fx->record("vouchers", "code", "TS-V-MINE-1");
        // The sale both marks the voucher as used and removes its reservation.
        QVERIFY(spent.value("is_used").toBool());
        QVERIFY(!spent.contains("reservation"));

        QSignalSpy refused(&vouchers, &VoucherApiService::voucherReservationFailed);
        vouchers.reserveVoucher("TS-V-MINE-1", kSession, kMachine, m_fx->userId, QString(), 600);
        QCOMPARE(refused.first().first().toString(), QStringLiteral("Voucher sudah digunakan"));
    }

    // A reserved voucher usually reaches the sale as a cart line, not as a
    // tender: the sale must spend it there too, so it cannot pay twice.
    void voucherCartLineSpentBySale()
    {
        using Tillora::Services::Cashier::VoucherApiService;
        m_fx->addMachineWithSession(kOtherMachine, kOtherSession);
        // The second id is the record id plus 100, so voucher 9671 gets 9771, the coupon_id that
        // the cart line below refers to.
        const auto voucher = [](int id, const QString &code) {
            return QJsonObject{{"id", id}, {"odoo_id", id + 100}, {"code", code}, {"balance", 10000},
                               {"active", true}, {"expiration_date", "2099-01-01"}};
        };
        m_fx->addRecords("vouchers", {voucher(9671, "TS-V-CART-1"), voucher(9672, "TS-V-CART-2")});
        VoucherApiService vouchers(&m_fx->api, &m_fx->http, MiddlewareFixture::config());
        vouchers.reserveVoucher("TS-V-CART-1", kSession, kMachine, m_fx->userId, QString(), 600);
        vouchers.reserveVoucher("TS-V-CART-2", kOtherSession, kOtherMachine, m_fx->userId, QString(), 600);

        const auto cartWith = [](const QString &code) {
            QVariantMap plain{{"barcode", "T-SALE-2"}, {"name", "Roti"}, {"qty", 3.0}, {"count", 3.0},
                              {"price", 5000.0}, {"total", 15000.0}, {"unit_id", 1}};
            // The code sits inside the barcode and the reward identifier, between a prefix and a
            // number. The coupon_id stays 9771 for either code, although that belongs to
            // TS-V-CART-1, so the refusal of TS-V-CART-2 must come from the code in the text.
            QVariantMap line{{"barcode", "VOUCHER_" + code + "_1700000000000"}, {"name", "Voucher"},
                             {"qty", 1.0}, {"count", 1.0}, {"price", -10000.0}, {"total", -10000.0},
                             {"is_reward_line", true}, {"coupon_id", 9771},
                             {"reward_identifier_code", "VOUCHER_" + code + "_1700000000000"}};
            return QList<QVariant>{plain, line};
        };
        QSignalSpy failed(m_service.get(), &CashierApiService::soldCreateFailed);
        QSignalSpy created(m_service.get(), &CashierApiService::soldCreated);
        // The goods cost 15000 and the voucher line takes off 10000, which leaves the 5000 that is
        // paid. The voucher is not mentioned in the payment at all.
        const auto sell = [&](const QString &code, const QString &number) {
            m_service->createSold(cartWith(code), 5, kMachine, kSession, 15000.0, 5000.0, 1, 1, 5000.0, 0, 0, 0.0,
                                  0, number, true, QString(), QString(), LoyaltyPointsEarned{});
        };

        sell("TS-V-CART-2", "POS9601-000960");
        QCOMPARE(failed.count(), 1);
        // Taking the entry out empties the spy, so the later count of 1 refers to the third sale
        // alone.
        QCOMPARE(failed.takeFirst().first().toString(), QStringLiteral("Voucher direservasi oleh kasir lain"));

        sell("TS-V-CART-1", "POS9601-000961");
        QCOMPARE(created.count(), 1);
        const QJsonObject spent = m_fx->record("vouchers", "code", "TS-V-CART-1");
        QVERIFY(spent.value("is_used").toBool());
        // The amount used is stored as a positive 10000 although the cart line carries −10000.
        // Rounding first avoids comparing a double exactly.
        QCOMPARE(qRound64(spent.value("used_amount").toDouble()), 10000);

        // A new receipt number makes this a separate sale. With the previous number it would count
        // as a resend and succeed instead of testing the spent voucher.
        sell("TS-V-CART-1", "POS9601-000962");
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("Voucher sudah digunakan"));
        QVERIFY(m_fx->record("solds", "number", "POS9601-000962").isEmpty());
    }

    // Runs last: everything above went through the log.
    void logHoldsNoToken()
    {
        const QString log = todaysLog();
        // Proves that the log was really written and read. Without this, the check for the token
        // would also pass on an empty log.
        QVERIFY(log.contains("CashierApiService::createSoldMultiPayment - Sending used_program_ids: 2"));
        QVERIFY(!log.contains(m_fx->token));
    }

private:
    // Members are destroyed in reverse order of declaration, so keeping the fixture first means
    // that it outlives the service even when cleanupTestCase has not run.
    std::unique_ptr<MiddlewareFixture> m_fx;
    std::unique_ptr<CashierApiService> m_service;
};

// Supplies a main function with a core application, so the tests run without a display. The moc
// file is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestCashierApiService)
#include "tst_cashierapiservice.moc"
