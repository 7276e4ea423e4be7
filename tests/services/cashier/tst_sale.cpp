/*
 * Tests the life of one sale: its receipt number, promotion quota and vouchers, its submission,
 * the lock left by an uncertain or card-approved submission, and the pending file that carries it
 * across a restart. The network tests run against one middleware fixture and one cashier service
 * shared by the class, while the rest work on a Sale alone. A submission is marked as in flight
 * before the request, then the answer is settled into open, released or kept. A kept sale stays
 * locked with its outcome and number until a resend is recorded. Most tests are tables whose rows
 * state the expected lock, outcome and stored count side by side.
 */
#include "services/cashier/sale.h"

#include "support/middlewarefixture.h"
#include "support/salefaults.h"

#include "network/httpclient.h"
#include "services/cashier/cashierapiservice.h"
#include "services/cashier/linequantity.h"
#include "services/cashier/productapiservice.h"
#include "services/cashier/receiptnumberapiservice.h"
#include "services/promotion/promotionapiservice.h"
#include "services/promotion/promotioncache.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using namespace Tillora::Services::Cashier;
using Tillora::Models::PaymentLine;
using Failure = Sale::Failure;
using Outcome = SaleSubmission::Outcome;
using Settled = Sale::Settled;
using Tillora::DevMiddleware::JournalEntry;
using Tillora::DevMiddleware::ScriptedReply;
using Tillora::Test::MiddlewareFixture;

// These enums are used as column types in the test tables, and QFETCH needs them known to the
// meta-type system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(Settled)
Q_DECLARE_METATYPE(Sale::RestoredLine::Kind)

namespace {

// One sold line paid by `paid` on a card; approved on the terminal when asked.
SaleSubmission submissionOf(bool approved, Outcome outcome = Outcome::NotRecorded, double paid = 12500)
{
    // Quantity 1 at 12500 equals both subtotal and total, so the default payment covers the sale
    // in full. Passing 5000 instead leaves 7500 open, which completesOnF2() uses.
    SaleSubmission sale;
    sale.items = {QVariantMap{{"barcode", "8991"}, {"qty", 1.0}, {"price", 12500.0}}};
    sale.machineId = 1;
    sale.sessionId = 101;
    sale.subtotal = 12500;
    sale.total = 12500;
    sale.multiPayment = true;
    sale.number = QStringLiteral("POS-01-000042");
    sale.outcome = outcome;
    PaymentLine line(7, QStringLiteral("Debit"), QStringLiteral("bank"), paid, false);
    // The approval code and rrn are the only difference between an approved and an unapproved
    // submission, and hasTerminalApproval() follows them in the tests below.
    if (approved) {
        line.approvalCode = QStringLiteral("APR123");
        line.rrn = QStringLiteral("RRN1");
    }
    sale.paymentLines.addPaymentLine(line);
    return sale;
}

const QString kSolds = QStringLiteral("/api/v1/solds");
const QString kNextNumber = QStringLiteral("/api/v1/receipts/next-number");
// Registered with its session in initTestCase(); number requests, reservations and sales all go
// out under this pair.
constexpr int kMachine = 9701;
constexpr int kSession = 9711;
// Programs with a quota in the middleware: the demo's flash sale (limit 50) and one limited here to 4 units.
constexpr int kFlashSale = 10;
// Its limit is set to kNoodleLimit in initTestCase(). The rows asking for 3 and 5 units are chosen
// around that limit of 4, so the two have to move together.
constexpr int kNoodles = 6;
constexpr double kNoodleLimit = 4;

// An applied program as the promotion engine reports it.
QVariantMap appliedProgram(int programId, const QString &name, bool limited, double qualifying, double effective,
                           double remaining, int rewardId = 0)
{
    // The reward id sits inside "reward_line", as the engine nests it, while limitedPromotions()
    // is expected to return it at the top level. A rewardId of 0 is the default for tests that do
    // not look at it.
    return QVariantMap{{"program_id", programId},
                       {"program_name", name},
                       {"limit_quantity", limited},
                       {"qualifying_qty", qualifying},
                       {"effective_qty", effective},
                       {"remaining_qty", remaining},
                       {"reward_type", "discount"},
                       {"reward_line", QVariantMap{{"is_reward_line", true}, {"reward_id", rewardId}}}};
}

// Two items scanned into the sale's cart, as the tab adds them.
void scanInto(Sale &sale)
{
    // Gives 2 x 12500 + 1 x 5000 = 30000, a total that sendSettlesTheAnswer() asserts before
    // sending.
    sale.cart()->addItem({{"id", 1}, {"barcode", "T-SALE-KOPI"}, {"name", "Kopi"}, {"sell_price", 12500.0}, {"unit_id", 1}}, 2);
    sale.cart()->addItem({{"id", 2}, {"barcode", "T-SALE-ROTI"}, {"name", "Roti"}, {"sell_price", 5000.0}, {"unit_id", 1}}, 1);
}

} // namespace

class TestSale : public QObject
{
    Q_OBJECT

private:
    // Declared before m_api, which holds pointers to the fixture's clients, so destruction in
    // reverse order takes the service away first.
    std::unique_ptr<MiddlewareFixture> m_fx;
    std::unique_ptr<Tillora::Services::Cashier::CashierApiService> m_api;
    // Each row of sendSettlesTheAnswer() takes a number of its own. Stored sales are counted by
    // number, so a shared one would mix the sales of different rows.
    int m_nextNumber = 1;

    // The sale as the tab hands it over: the cart's lines, paid in cash or on a card (split payment).
    SaleSubmission sendable(const Sale &sale, bool card, double paid, bool approved) const
    {
        // Items and totals are read from the cart at call time, so the cart has to be filled
        // before this is called.
        SaleSubmission submission;
        submission.items = sale.cart()->getItems();
        submission.userId = m_fx->userId;
        submission.machineId = kMachine;
        submission.sessionId = kSession;
        submission.subtotal = sale.cart()->calculateSubtotal();
        submission.total = sale.cart()->calculateTotal();
        submission.number = sale.number();
        // A card goes out as a split payment with one payment line; cash uses the plain payment
        // fields instead and leaves paymentLines empty.
        submission.multiPayment = card;
        if (card) {
            PaymentLine line(3, QStringLiteral("BCA Debit"), QStringLiteral("bank"), paid, false);
            // Approval matters for a card only. With card = false the argument has no effect.
            if (approved) {
                line.approvalCode = QStringLiteral("APR777");
                line.rrn = QStringLiteral("000777");
            }
            submission.paymentLines.addPaymentLine(line);
        } else {
            submission.paymentType = 1;
            submission.paymentMethodId = 1;
            submission.payment = paid;
        }
        return submission;
    }

    // The first submission meets the fault; a sale the middleware may have kept is recorded meanwhile or not.
    void scriptFault(const QString &fault, const QString &number)
    {
        // This fault needs no scripted reply. One bread roll for 5000 is recorded under the
        // number, so the sale under test meets a genuine conflict over different contents.
        if (fault == QLatin1String("409")) {
            // Another basket is recorded under the number first; the route itself refuses this one.
            Sale other;
            other.setNumber(number);
            other.cart()->addItem({{"id", 2}, {"barcode", "T-SALE-ROTI"}, {"name", "Roti"}, {"sell_price", 5000.0}, {"unit_id", 1}}, 1);
            // A failing QCOMPARE returns from this helper only. The calling test goes on, so a
            // failure here may be followed by further ones from the same row.
            QCOMPARE(other.send(*m_api, sendable(other, false, 5000, false), {}), Failure::None);
            // Drops the other sale's request from the journal. Otherwise the caller would count it
            // as sent before its own callback and take it for its own first request.
            m_fx->server.clearJournal();
            return;
        }
        // No reply means the route is left to answer for itself, which is what the rows without a
        // fault name need.
        const std::optional<ScriptedReply> reply = Tillora::Test::saleFaultReply(fault);
        if (!reply)
            return;
        // Shortens the wait on the shared client so the row does not sit through the default
        // time-out. Both the test, before its resend, and init() put the default back.
        if (fault == QLatin1String("timeout"))
            m_fx->http.setTimeout(Tillora::Test::SaleFaultClientTimeoutMs);
        m_fx->server.script(QStringLiteral("POST"), kSolds, *reply);
    }

    // The units the middleware holds under a receipt number, by program id.
    QVariantMap heldUnder(const QString &number) const
    {
        // Several reservations for one program are added up: 1 and 2 units for program 6 give
        // {"6": 3.0}. Ids become text because they are map keys, and quantities are doubles, as in
        // the expected maps.
        QVariantMap held;
        for (const QJsonValue &v : m_fx->server.store().value(QStringLiteral("promotion_reservations")).toArray()) {
            const QJsonObject reservation = v.toObject();
            // The cart identifier of a reservation is the sale's receipt number, so holdings under
            // other numbers are left out.
            if (reservation.value("cart_identifier").toString() != number)
                continue;
            const QString program = QString::number(reservation.value("program_id").toInt());
            held.insert(program, held.value(program).toDouble() + reservation.value("qty").toDouble());
        }
        return held;
    }

private slots:
    void initTestCase()
    {
        Tillora::Test::useApplicationIdentity();
        m_fx = std::make_unique<MiddlewareFixture>();
        m_api = std::make_unique<Tillora::Services::Cashier::CashierApiService>(&m_fx->api, &m_fx->http,
                                                                                 MiddlewareFixture::config());
        m_fx->addMachineWithSession(kMachine, kSession);
        // The very high price lets a large quantity pass a line's amount bound while a small one
        // stays inside it; both cases appear in storedLineIsFetchedAgain_data().
        m_fx->addRecords(QStringLiteral("items"),
                         {QJsonObject{{"id", 9801}, {"barcode", "T-SALE-EMAS"}, {"name", "Emas 1 kg"}, {"sell_price", 2.0e7},
                                      {"stock", 5}, {"unit_id", 1}, {"active", true}}});
        // Gives the noodle program its own small quota, so a refusal can be produced with a
        // handful of units.
        m_fx->addRecords(QStringLiteral("promotion_limits"),
                         {QJsonObject{{"program_id", kNoodles}, {"name", "Mi"}, {"limit", kNoodleLimit}, {"used", 0}}});
    }
    void cleanupTestCase()
    {
        // The service goes first because it points into the fixture.
        m_api.reset();
        m_fx.reset();
    }
    void init()
    {
        m_fx->startTest();
        // The client outlives a single test. A row that failed while the shortened time-out was
        // set would otherwise pass it on to the next one.
        m_fx->http.setTimeout(Tillora::Network::Http::HttpClient::DefaultTimeoutMs);
    }

    // What an evaluation says of the sale replaces what the one before said, whatever it was.
    void promotionResultStaysWithTheSale_data()
    {
        QTest::addColumn<QVariantList>("applied");
        // A QVariant rather than a double, so that an invalid value can stand for a result without
        // the "earned_points" key.
        QTest::addColumn<QVariant>("earned");
        QTest::addColumn<QVariantList>("shortfalls");
        QTest::addColumn<QVariantList>("limited");
        QTest::addColumn<double>("points");

        // Builds the expected shortfall entry. Comparison is on whole maps, so an additional key
        // reported by the sale fails the row as well.
        const auto shortfall = [](const QString &name, double qualifying, double effective, double remaining) {
            return QVariantMap{{"program_name", name}, {"qualifying_qty", qualifying}, {"effective_qty", effective},
                               {"remaining_qty", remaining}};
        };
        const auto limited = [](int id, const QString &name, int rewardId, double effective) {
            return QVariantMap{{"program_id", id}, {"program_name", name}, {"reward_id", rewardId},
                               {"effective_qty", effective}};
        };
        // The two lists follow separate rules. A limited program is short when fewer units take
        // effect than qualify (5 < 8), and it is reserved when any unit takes effect (5 > 0), so
        // this row appears in both.
        QTest::newRow("5 of 8 units within the quota: short, and the 5 are reserved")
            << QVariantList{appliedProgram(10, "Kopi", true, 8, 5, 5, 31)} << QVariant(0.0)
            << QVariantList{shortfall("Kopi", 8, 5, 5)} << QVariantList{limited(10, "Kopi", 31, 5)} << 0.0;
        QTest::newRow("quota covers every unit: reserved, not short")
            << QVariantList{appliedProgram(10, "Kopi", true, 5, 5, 20, 31)} << QVariant(0.0) << QVariantList{}
            << QVariantList{limited(10, "Kopi", 31, 5)} << 0.0;
        // 0 of 4 units take effect: short by the first rule, but with nothing above 0 there is no
        // quota to hold.
        QTest::newRow("quota used up: short, nothing to reserve")
            << QVariantList{appliedProgram(10, "Kopi", true, 4, 0, 0, 31)} << QVariant(0.0)
            << QVariantList{shortfall("Kopi", 4, 0, 0)} << QVariantList{} << 0.0;
        // 5 of 8 looks like a shortfall, but without a quantity limit neither list may mention the
        // program.
        QTest::newRow("not limited in quantity: neither")
            << QVariantList{appliedProgram(3, "Sembako", false, 8, 5, 0, 7)} << QVariant(0.0) << QVariantList{}
            << QVariantList{} << 0.0;
        // 0 qualifying units cannot exceed the 2 that take effect, so there is no shortfall, yet
        // those 2 still use up quota and must be reserved.
        QTest::newRow("limited without qualifying units counted: reserved, not short")
            << QVariantList{appliedProgram(10, "Kopi", true, 0, 2, 9, 31)} << QVariant(0.0) << QVariantList{}
            << QVariantList{limited(10, "Kopi", 31, 2)} << 0.0;
        // The text and the number 42 are not maps and must neither stop the reading nor leave an
        // empty entry behind. 12.7 also shows that points are not rounded.
        QTest::newRow("entries that are no program skipped, the others in order, points as given")
            << QVariantList{QString("rusak"), appliedProgram(10, "Kopi", true, 8, 5, 5, 31), 42,
                            appliedProgram(6, "Mi", true, 3, 1, 1, 61)}
            << QVariant(12.7) << QVariantList{shortfall("Kopi", 8, 5, 5), shortfall("Mi", 3, 1, 1)}
            << QVariantList{limited(10, "Kopi", 31, 5), limited(6, "Mi", 61, 1)} << 12.7;
        QTest::newRow("nothing applies: the earlier evaluation is gone")
            << QVariantList{} << QVariant() << QVariantList{} << QVariantList{} << 0.0;
    }
    void promotionResultStaysWithTheSale()
    {
        QFETCH(QVariantList, applied);
        QFETCH(QVariant, earned);
        QFETCH(QVariantList, shortfalls);
        QFETCH(QVariantList, limited);
        QFETCH(double, points);

        Sale sale;
        // A first evaluation with 3 limited units and 99 points. If the second one merged instead
        // of replacing, one of these would show up in the comparisons below.
        sale.notePromotions({{"applicable_promotions", QVariantList{appliedProgram(12, "Sirup", true, 9, 3, 3, 121)}},
                             {"earned_points", 99.0}});
        QCOMPARE(sale.limitedPromotions().size(), 1);

        QVariantMap result{{"applicable_promotions", applied}, {"total_discount", 1000.0}};
        // The key is left out entirely when the row has no value, and the 99 points from before
        // must then fall to 0 rather than survive.
        if (earned.isValid())
            result.insert("earned_points", earned);
        sale.notePromotions(result);
        QCOMPARE(sale.promoQuotaShortfalls(), shortfalls);
        QCOMPARE(sale.limitedPromotions(), limited);
        QCOMPARE(sale.earnedPoints(), points);
        // The points go out with the sale as they came, for a member with a card and a program.
        sale.setMember(Tillora::Models::Customer(5, QString(), QStringLiteral("Sari")));
        // The member is taken back from the sale, given a card and a program, and set again, since
        // the constructor call above sets neither.
        Tillora::Models::Customer member = sale.member();
        member.loyaltyCardId = 8;
        member.loyaltyProgramId = 1;
        sale.setMember(member);
        // Zero ids and default session data suffice here, as only the loyalty points of the
        // submission are looked at.
        QCOMPARE(sale.newSubmission(Tillora::Models::Session(), 0, 0).loyalty.points, points);

        // A cleared or completed sale forgets it.
        sale.forgetPromotions();
        // All three results have to go together; leftover limited units would be reserved again
        // for the next customer.
        QVERIFY(sale.promoQuotaShortfalls().isEmpty());
        QVERIFY(sale.limitedPromotions().isEmpty());
        QCOMPARE(sale.earnedPoints(), 0.0);
    }

    // A number is asked for the machine and kept; a failure the service reports meanwhile is the request's.
    void numberRequestKeepsTheAnswer_data()
    {
        QTest::addColumn<int>("status"); // what the middleware answers; 0: the route as it is
        QTest::addColumn<bool>("numbered");

        QTest::newRow("answered: the number is kept") << 0 << true;
        QTest::newRow("refused 500: no number, the failure is the request's") << 500 << false;
        QTest::newRow("machine unknown 404: no number") << 404 << false;
    }
    void numberRequestKeepsTheAnswer()
    {
        QFETCH(int, status);
        QFETCH(bool, numbered);
        // With status 0 nothing is scripted and the real route hands out a number.
        if (status != 0) {
            ScriptedReply reply;
            reply.status = status;
            reply.body = R"({"detail":"Gagal"})";
            m_fx->server.script(QStringLiteral("POST"), kNextNumber, reply);
        }
        ReceiptNumberApiService numbers(&m_fx->http, MiddlewareFixture::config());
        Sale sale;
        // Records, at the moment of each failure signal, whether the sale was still asking. This
        // flag lets a listener tell the sale's own request from other traffic on the same service.
        QList<bool> failedWhileAsking;
        QString received;
        QObject::connect(&numbers, &ReceiptNumberApiService::requestFailed,
                         [&](const QString &) { failedWhileAsking.append(sale.isRequestingNumber()); });
        QObject::connect(&numbers, &ReceiptNumberApiService::nextNumberReceived,
                         [&](const ReceiptNumberApiService::ReceiptNumber &number) { received = number.posReference; });

        QVERIFY(!sale.isRequestingNumber());
        // The return value alone tells success, and the answer has already been handled when the
        // call returns.
        QCOMPARE(sale.requestNumber(numbers, kMachine), numbered);
        // The flag has to come down after a failure too, or later failures on the service would be
        // mistaken for this request's.
        QVERIFY(!sale.isRequestingNumber());
        QCOMPARE(m_fx->requests(QStringLiteral("POST"), kNextNumber).size(), 1);
        QCOMPARE(MiddlewareFixture::bodyOf(m_fx->requests(QStringLiteral("POST"), kNextNumber).first())
                     .value("machine_id").toInt(),
                 kMachine);
        // In the refused rows both sides are empty, so this also checks that a failure leaves no
        // number behind.
        QCOMPARE(sale.number(), received);
        QCOMPARE(sale.number().isEmpty(), !numbered);
        // A successful request reports no failure; a refused one reports exactly one, while the
        // flag is up.
        const QList<bool> whileAsking = numbered ? QList<bool>() : QList<bool>{true};
        QCOMPARE(failedWhileAsking, whileAsking);

        // A release the service reports as failed afterwards is no request of the sale's.
        numbers.releaseNumber(QStringLiteral("POS-NEVER-ISSUED"));
        const QList<bool> afterRelease = numbered ? QList<bool>{false} : QList<bool>{true, false};
        QCOMPARE(failedWhileAsking, afterRelease);
        QCOMPARE(sale.number(), received);
    }

    // The units of the limited programs are held under the sale's number before payment, all or none.
    void limitedPromotionsAreReservedBeforePayment_data()
    {
        QTest::addColumn<QVariantList>("programs"); // {"id", "qty"} granted by the evaluation
        QTest::addColumn<double>("earlier");        // noodle units an earlier attempt of this sale holds
        QTest::addColumn<QVariantList>("refused");
        QTest::addColumn<QVariantMap>("held"); // units held under the number afterwards, by program

        const auto program = [](int id, double qty) { return QVariantMap{{"id", id}, {"qty", qty}}; };
        QTest::newRow("within every quota: held under the number")
            << QVariantList{program(kFlashSale, 3), program(kNoodles, 2)} << 0.0 << QVariantList{}
            << QVariantMap{{QString::number(kFlashSale), 3.0}, {QString::number(kNoodles), 2.0}};
        // 5 units against a limit of 4. The 3 flash sale units asked for first would have fitted,
        // but must be given back, so the expected holding is empty and not {"10": 3}.
        QTest::newRow("one beyond its quota: refused, nothing held")
            << QVariantList{program(kFlashSale, 3), program(kNoodles, 5)} << 0.0
            << QVariantList{QVariantMap{{"name", "Mi"}, {"remaining", kNoodleLimit}, {"requested", 5.0}}} << QVariantMap{};
        // 3 of the 4 units are already held by this sale. Asking for 3 more succeeds only if the
        // old ones go back first; otherwise a single unit would be free and the cashier would be
        // refused by their own reservation.
        QTest::newRow("an earlier attempt's units given back first")
            << QVariantList{program(kNoodles, 3)} << 3.0 << QVariantList{}
            << QVariantMap{{QString::number(kNoodles), 3.0}};
        QTest::newRow("nothing limited: nothing asked") << QVariantList{} << 0.0 << QVariantList{} << QVariantMap{};
    }
    void limitedPromotionsAreReservedBeforePayment()
    {
        QFETCH(QVariantList, programs);
        QFETCH(double, earlier);
        QFETCH(QVariantList, refused);
        QFETCH(QVariantMap, held);

        Tillora::Services::Promotion::PromotionApiService promotions(&m_fx->api, &m_fx->http, MiddlewareFixture::config());
        PromotionCache cache(&promotions, nullptr);
        ReceiptNumberApiService numbers(&m_fx->http, MiddlewareFixture::config());
        Sale sale;
        // The reservations are filed under the receipt number, so it has to be there before any
        // quota is asked for.
        QVERIFY(sale.requestNumber(numbers, kMachine));
        const QString number = sale.number();
        if (earlier > 0) {
            sale.notePromotions({{"applicable_promotions",
                                  QVariantList{appliedProgram(kNoodles, "Mi", true, earlier, earlier, kNoodleLimit)}}});
            // Plays the earlier attempt through the same method, and the next check confirms its
            // units are really held before the second attempt starts.
            QVERIFY(sale.reserveLimitedPromotions(cache, kSession, kMachine).isEmpty());
            QCOMPARE(heldUnder(number), (QVariantMap{{QString::number(kNoodles), earlier}}));
        }
        QVariantList applied;
        for (const QVariant &entry : programs) {
            const int id = entry.toMap().value("id").toInt();
            const double qty = entry.toMap().value("qty").toDouble();
            // Remaining is given as 50 for each program, more than the noodle limit. The
            // evaluation therefore sees no problem, and the refusal has to come from the
            // middleware. Reward ids are derived from the program: 10 gives 10001, 6 gives 6001.
            applied.append(appliedProgram(id, id == kNoodles ? "Mi" : "Kopi Susu", true, qty, qty, 50, id * 1000 + 1));
        }
        sale.notePromotions({{"applicable_promotions", applied}});
        // Cuts off the number request and the earlier attempt, so the first journal entry below
        // belongs to the call under test.
        m_fx->server.clearJournal();

        QCOMPARE(sale.reserveLimitedPromotions(cache, kSession, kMachine), refused);
        QCOMPARE(heldUnder(number), held);
        const QList<JournalEntry> asked = m_fx->server.journal();
        if (programs.isEmpty()) {
            // With nothing limited not even the giving back is sent, so an ordinary sale costs no
            // request before payment.
            QVERIFY(asked.isEmpty());
        } else {
            // The earlier attempt's units go back before any is asked for.
            QCOMPARE(asked.first().method, QStringLiteral("DELETE"));
            QCOMPARE(asked.first().path, QStringLiteral("/api/v1/promotions/reserve/cart/") + number);
            const QList<JournalEntry> reserves = m_fx->requests(QStringLiteral("POST"), "/api/v1/promotions/reserve");
            // One request per program, in the refused row as well: there the noodles are the last
            // entry, so both programs have been asked for by the time the refusal comes.
            QCOMPARE(reserves.size(), programs.size());
            const QVariantMap first = MiddlewareFixture::bodyOf(reserves.first());
            QCOMPARE(first.value("cart_identifier").toString(), number);
            QCOMPARE(first.value("session_id").toInt(), kSession);
            QCOMPARE(first.value("machine_id").toInt(), kMachine);
            // The first request must belong to the first program, so the order of the evaluation
            // is kept. For the flash sale that is 10 x 1000 + 1 = 10001.
            QCOMPARE(first.value("reward_id").toInt(), programs.first().toMap().value("id").toInt() * 1000 + 1);
        }

        // Clearing the sale gives everything back; a sale without a number asks nothing.
        sale.releasePromotionQuota(cache);
        QVERIFY(heldUnder(number).isEmpty());
        m_fx->server.clearJournal();
        // Without a number there is no identifier to release under, so the second call has to stay
        // silent instead of sending a request with an empty path segment.
        sale.clearNumber();
        sale.releasePromotionQuota(cache);
        QVERIFY(m_fx->server.journal().isEmpty());
    }

    // A stored line of an open sale is fetched again: today's item, or why it does not come back as it is.
    void storedLineIsFetchedAgain_data()
    {
        using Kind = Sale::RestoredLine::Kind;
        QTest::addColumn<QString>("barcode");
        QTest::addColumn<double>("qty");
        QTest::addColumn<int>("fault"); // 0: the route answers; -1: the connection drops; else the status
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QVariantMap>("item"); // the keys checked of what goes into the cart

        const QString noodles = QStringLiteral("8991037100073"); // Rp 3.500 today, sold for 3.000
        const QVariantMap today{{"barcode", noodles}, {"name", "Mi Goreng Rasa Original 85 g"}, {"sell_price", 3500.0}};
        // The cart item rebuilt from the stored line: its "price" becomes "sell_price", and
        // decimal quantities are allowed because the product's own setting could not be fetched.
        const QVariantMap asSold{{"barcode", noodles}, {"name", "Mi Goreng lama"}, {"sell_price", 3000.0}, {"unit_id", 2},
                                 {"allow_decimal_qty", true}, {"id", 1}};
        QTest::newRow("sold today: today's name and price") << noodles << 2.0 << 0 << Kind::Fetched << today;
        // No fault is scripted; the barcode is not among the items, so the route itself gives the
        // 404.
        QTest::newRow("no longer sold (404): dropped") << "T-SALE-GONE" << 1.0 << 0 << Kind::Dropped << QVariantMap{};
        // A 4xx answer is a decision about the product, so the line is dropped. A 5xx or a lost
        // connection says nothing about it, and the line is kept as sold.
        QTest::newRow("refused (410): dropped") << noodles << 1.0 << 410 << Kind::Dropped << QVariantMap{};
        QTest::newRow("connection dropped: kept as sold") << noodles << 2.0 << -1 << Kind::KeptOffline << asSold;
        QTest::newRow("server fault (500): kept as sold") << noodles << 2.0 << 500 << Kind::KeptOffline << asSold;
        // The body is JSON with only a "detail" field. A success status without an item counts
        // like no answer, or a faulty proxy could empty a customer's cart.
        QTest::newRow("2xx without an item: kept as sold") << noodles << 2.0 << 200 << Kind::KeptOffline << asSold;
        // 99999 x 20,000,000 is about 2 x 10^12 and over the bound, while the last row's 2 x
        // 20,000,000 = 40,000,000 is within it. The price is today's, so the check can only come
        // after the fetch.
        QTest::newRow("line total beyond a line's bound at today's price")
            << "T-SALE-EMAS" << 99999.0 << 0 << Kind::OutOfBound << QVariantMap{};
        QTest::newRow("below the smallest amount")
            << noodles << 0.0001 << 0 << Kind::OutOfBound << QVariantMap{};
        // The quantity is checked on the offline path too, so a lost connection is no way around
        // the bound.
        QTest::newRow("below the smallest amount, kept offline: bounded all the same")
            << noodles << 0.0001 << -1 << Kind::OutOfBound << QVariantMap{};
        QTest::newRow("the same item within the bound") << "T-SALE-EMAS" << 2.0 << 0 << Kind::Fetched
                                                        << QVariantMap{{"barcode", "T-SALE-EMAS"}, {"sell_price", 2.0e7}};
    }
    void storedLineIsFetchedAgain()
    {
        using Kind = Sale::RestoredLine::Kind;
        QFETCH(QString, barcode);
        QFETCH(double, qty);
        QFETCH(int, fault);
        QFETCH(Kind, kind);
        QFETCH(QVariantMap, item);
        const QString path = QStringLiteral("/api/v1/items/%1/cashier").arg(barcode);
        if (fault != 0) {
            ScriptedReply reply;
            if (fault < 0) {
                // A negative fault closes the connection without an answer, as opposed to a status
                // the client can read.
                reply.dropConnection = true;
            } else {
                reply.status = fault;
                reply.body = R"({"detail":"Gagal"})";
            }
            m_fx->server.script(QStringLiteral("GET"), path, reply);
        }
        ProductApiService products(&m_fx->api, &m_fx->http, MiddlewareFixture::config());
        Sale sale;
        // Filled by both signals, so one entry means exactly one answer, whether an item or a
        // failure.
        QList<bool> answeredWhileFetching;
        QObject::connect(&products, &ProductApiService::itemLoaded,
                         [&](const QVariantMap &) { answeredWhileFetching.append(sale.isFetchingStoredLine()); });
        QObject::connect(&products, &ProductApiService::itemLoadFailed,
                         [&](const QString &) { answeredWhileFetching.append(sale.isFetchingStoredLine()); });

        Sale::StoredLine line;
        line.barcode = barcode;
        line.qty = qty;
        // The name and price differ from today's on purpose: the result shows whether it came from
        // the middleware or from the stored line.
        line.line = QVariantMap{{"barcode", barcode}, {"name", "Mi Goreng lama"}, {"price", 3000.0}, {"qty", qty},
                                {"unit_id", 2}, {"id", 1}};
        const Sale::RestoredLine restored = sale.fetchStoredLine(products, line);

        QCOMPARE(restored.kind, kind);
        QVERIFY(!m_fx->requests(QStringLiteral("GET"), path).isEmpty());
        // The answer was the restore's (a scan's slot leaves it), and nothing is fetched for it any more.
        QCOMPARE(answeredWhileFetching, QList<bool>{true});
        QVERIFY(!sale.isFetchingStoredLine());
        // Dropped and out-of-bound lines must bring no item at all, so a caller cannot add one by
        // mistake.
        if (item.isEmpty())
            QVERIFY(restored.item.isEmpty());
        // A fetched item carries more keys than the row lists, so only the listed ones are
        // compared. A line kept offline is built here and is compared as a whole below.
        for (auto it = item.cbegin(); it != item.cend(); ++it)
            QCOMPARE(restored.item.value(it.key()), it.value());
        if (kind == Kind::KeptOffline)
            QCOMPARE(restored.item, item);
        // Fetching adds nothing: the lines go into the cart only once every one is back.
        QCOMPARE(sale.cart()->itemCount(), 0);
    }

    // A sale sent to the middleware: on disk and locked before the request, then settled by the answer.
    // A kept sale is resent as it was and recorded once; another sale under its number never counts as it.
    void sendSettlesTheAnswer_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("card");
        QTest::addColumn<bool>("shortPaid");
        QTest::addColumn<Failure>("answer");
        QTest::addColumn<bool>("locked");
        // Compared only for rows that stay locked; an open sale has no kept submission to ask.
        QTest::addColumn<Outcome>("kept");
        // Sales in the middleware under the number after the first send, before any resend.
        QTest::addColumn<int>("stored");
        QTest::addColumn<Failure>("resent"); // the answer to F2 once the fault is over

        QTest::newRow("recorded, cash") << "" << false << false << Failure::None << false << Outcome::NotRecorded << 1
                                        << Failure::None;
        QTest::newRow("recorded, card as a split payment")
            << "" << true << false << Failure::None << false << Outcome::NotRecorded << 1 << Failure::None;
        // Paid 29000 of 30000, so the route itself refuses. Without a card approval nothing is
        // owed to the customer, and the cashier can go on editing.
        QTest::newRow("refused 422, nothing approved: open again")
            << "" << false << true << Failure::Refused << false << Outcome::NotRecorded << 0 << Failure::None;
        // The card has already been charged, so the sale must not open again. Resent unchanged it
        // is still 1000 short, is refused again, and stays out of the store.
        QTest::newRow("refused after a terminal approval: kept")
            << "" << true << true << Failure::Refused << true << Outcome::NotRecorded << 0 << Failure::Refused;
        QTest::newRow("time-out, recorded meanwhile")
            << "timeout" << false << false << Failure::OutcomeUnknown << true << Outcome::Unknown << 1 << Failure::None;
        // Nothing is stored yet, so the resend is what records the sale. In the time-out row the
        // first send did, and the resend must not add a second one. To the till both look the
        // same.
        QTest::newRow("dropped reply, nothing recorded")
            << "drop" << false << false << Failure::OutcomeUnknown << true << Outcome::Unknown << 0 << Failure::None;
        QTest::newRow("500 after recording")
            << "500" << true << false << Failure::OutcomeUnknown << true << Outcome::Unknown << 1 << Failure::None;
        QTest::newRow("proxy: 200 non-JSON after recording")
            << "html200" << false << false << Failure::OutcomeUnknown << true << Outcome::Unknown << 1
            << Failure::None;
        QTest::newRow("proxy: 201 cut JSON after recording")
            << "cutjson201" << true << false << Failure::OutcomeUnknown << true << Outcome::Unknown << 1
            << Failure::None;
        QTest::newRow("proxy: 200 [] after recording")
            << "array200" << false << false << Failure::OutcomeUnknown << true << Outcome::Unknown << 1
            << Failure::None;
        // The one stored sale is the other basket. The resend has to go on failing, because
        // accepting it would take someone else's sale for this one.
        QTest::newRow("409 another sale under the number")
            << "409" << false << false << Failure::NumberTaken << true << Outcome::NumberTaken << 1
            << Failure::NumberTaken;
    }
    void sendSettlesTheAnswer()
    {
        QFETCH(QString, fault);
        QFETCH(bool, card);
        QFETCH(bool, shortPaid);
        QFETCH(Failure, answer);
        QFETCH(bool, locked);
        QFETCH(Outcome, kept);
        QFETCH(int, stored);
        QFETCH(Failure, resent);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pending_transaction_tab_1.json"));
        // Padded to six digits, so the first row gives POS9701-000001.
        const QString number = QStringLiteral("POS9701-%1").arg(m_nextNumber++, 6, 10, QLatin1Char('0'));

        Sale sale;
        sale.setNumber(number);
        scanInto(sale);
        const double total = sale.cart()->calculateTotal();
        QCOMPARE(total, 30000.0);
        // A card payment is approved in all rows that use one, since the last argument is card as
        // well.
        const SaleSubmission submission = sendable(sale, card, shortPaid ? total - 1000 : total, card);
        scriptFault(fault, number);

        bool lockedOnDisk = false;
        // Starts at -1 so that a callback that never ran fails the comparison with 0 below.
        int requestsBefore = -1;
        // send() runs the callback after locking the sale and before posting it. Saving here means
        // a crash during the request leaves a locked sale on disk instead of an open one that
        // could be charged twice.
        const Failure answered = sale.send(*m_api, submission, [&] {
            lockedOnDisk = sale.isLocked() && sale.held()->outcome == Outcome::Unknown;
            requestsBefore = int(m_fx->requests(QStringLiteral("POST"), kSolds).size());
            sale.requestSave(path, QStringLiteral("2024-03-01T10:15:00"));
            // Waits for the write to finish. Without it the request could go out while the file
            // still shows the sale as open.
            sale.flushPending();
        });
        QCOMPARE(answered, answer);
        QVERIFY(lockedOnDisk);
        QCOMPARE(requestsBefore, 0);
        // The in-flight submission is gone once an answer is settled, even when the sale itself
        // stays locked.
        QVERIFY(!sale.submitting());
        QCOMPARE(sale.isLocked(), locked);
        if (locked) {
            QCOMPARE(sale.held()->outcome, kept);
            QCOMPARE(sale.held()->number, number);
        }
        // Counted before the resend, so a sale recorded behind a lost reply is told from one that
        // never arrived.
        QCOMPARE(Tillora::Test::storedSales(m_fx->server, number), stored);

        // The middleware got the cart's lines.
        const auto posts = m_fx->requests(QStringLiteral("POST"), kSolds);
        QVERIFY(!posts.isEmpty());
        const QVariantList items = MiddlewareFixture::bodyOf(posts.first()).value(QStringLiteral("items")).toList();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0).toMap().value("barcode").toString(), QStringLiteral("T-SALE-KOPI"));
        // A cart quantity goes out under the name "count", so the two kopi arrive as count 2.
        QCOMPARE(items.at(0).toMap().value("count").toDouble(), 2.0);
        QCOMPARE(items.at(0).toMap().value("price").toDouble(), 12500.0);
        QCOMPARE(items.at(1).toMap().value("barcode").toString(), QStringLiteral("T-SALE-ROTI"));

        // What was on disk while the middleware was asked comes back locked in a fresh sale, whatever the answer.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString problem;
        // The file was written inside the callback, before any answer, so it holds the same locked
        // state in every row, including those where the sale was recorded.
        const std::optional<Sale::PendingFile> onDisk = Sale::readPending(file.readAll(), &problem);
        QVERIFY2(onDisk && onDisk->held, qPrintable(problem));
        const std::optional<SaleSubmission> back = Sale::readHeld(*onDisk->held, &problem);
        QVERIFY2(back, qPrintable(problem));
        Sale restored;
        restored.restoreHeld(*back);
        QVERIFY(restored.isLocked());
        QCOMPARE(restored.number(), number);
        // Unknown is the honest outcome after a crash: the file cannot tell how the request ended,
        // so the restored sale has to be resent and not reopened.
        QCOMPARE(restored.held()->outcome, Outcome::Unknown);
        QCOMPARE(restored.held()->items.size(), 2);
        QCOMPARE(restored.cart()->itemCount(), 2); // the cart as it was sent
        QCOMPARE(restored.cart()->calculateTotal(), total);

        if (!locked)
            return;
        // Takes the fault away so the resend meets the real route.
        m_fx->server.clearScripts();
        m_fx->http.setTimeout(Tillora::Network::Http::HttpClient::DefaultTimeoutMs);
        // The kept submission itself is sent, not one rebuilt from the cart. The middleware can
        // then recognise the same sale under its number instead of seeing a conflict.
        QCOMPARE(sale.send(*m_api, *sale.held(), {}), resent);
        QCOMPARE(sale.isLocked(), resent != Failure::None);
        // A refused sale is in the store zero times, any other once. That covers both the sale
        // recorded by the first send and the one recorded just now.
        QCOMPARE(Tillora::Test::storedSales(m_fx->server, number), resent == Failure::Refused ? 0 : 1);
        if (resent == Failure::None)
            QCOMPARE(Tillora::Test::storedSale(m_fx->server, number).value("total").toDouble(), total);
        else
            QCOMPARE(sale.held()->outcome, kept);
    }

    // A kept sale comes back with its cart exactly as sold: price, discount and reward lines as they were.
    void keptSaleRestoresItsCartAsSold()
    {
        SaleSubmission kept = submissionOf(true);
        // Three kinds of line: a discounted one, one whose quantity is stored as "count", and a
        // reward with a negative price.
        kept.items = {QVariantMap{{"barcode", "8991"}, {"name", "Kopi"}, {"qty", 2.0}, {"price", 7000.0},
                                  {"discount", 1500.0}, {"unit_id", 1}},
                      QVariantMap{{"barcode", "8992"}, {"name", "Roti"}, {"count", 3.0}, {"price", 5000.0}},
                      QVariantMap{{"barcode", "REWARD_PRODUCT_7"}, {"name", "Gratis Roti"}, {"qty", 1.0},
                                  {"price", -5000.0}, {"is_reward_line", true}, {"program_id", 7},
                                  {"reward_identifier_code", "RW7"}}};
        Sale sale;
        sale.restoreHeld(kept);
        QVERIFY(sale.isLocked());
        QCOMPARE(sale.cart()->itemCount(), 3);
        const QVariantList lines = sale.cart()->getItems();
        QCOMPARE(lines.at(0).toMap().value("qty").toDouble(), 2.0);
        QCOMPARE(lines.at(0).toMap().value("price").toDouble(), 7000.0);
        QCOMPARE(lines.at(0).toMap().value("discount").toDouble(), 1500.0);
        QCOMPARE(lines.at(1).toMap().value("qty").toDouble(), 3.0); // "count" when there is no "qty"
        // The flag has to survive, since a reward restored as an ordinary product would be a line
        // with a price of -5000.
        QVERIFY(sale.cart()->lineAt(2)->isRewardLine);
        QVERIFY(lines.at(2).toMap().contains("coupon_id")); // added as a reward line, not an item that looks like one
        QCOMPARE(lines.at(2).toMap().value("reward_identifier_code").toString(), QStringLiteral("RW7"));
        // 14000 - 1500 + 15000 - 5000 = 22500. The discount is taken off the line once, not per
        // unit.
        QCOMPARE(sale.cart()->calculateTotal(), 2 * 7000.0 - 1500.0 + 3 * 5000.0 - 5000.0);
    }

    // An open sale through its pending file: what a fresh sale reads back, then the file goes.
    void openSaleThroughThePendingFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pending_transaction_tab_2.json"));
        Sale sale;
        sale.setNumber(QStringLiteral("POS9701-OPEN"));
        sale.setMember(Tillora::Models::Customer(7, QString(), QStringLiteral("Budi")));
        scanInto(sale);
        // The voucher is a reward line with a coupon id and a code of its own, which is what sends
        // it to voucherLines rather than lines when the file is read.
        sale.cart()->addRewardItem({{"barcode", "VOUCHER_GIFT"}, {"name", "Voucher GIFT"}, {"price", -10000.0},
                                    {"is_reward_line", true}, {"coupon_id", 3}, {"voucher_code", "GIFT"},
                                    {"reward_identifier_code", "VOUCHER_GIFT"}});
        sale.requestSave(path, QStringLiteral("2024-03-01T10:15:00"));
        sale.flushPending();

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString problem;
        const std::optional<Sale::PendingFile> back = Sale::readPending(file.readAll(), &problem);
        // Closed before the removal below, since Windows does not delete a file that is still
        // open.
        file.close();
        QVERIFY2(back, qPrintable(problem));
        // Nothing was sent or approved, so the sale comes back open, with lines to fetch again
        // instead of a kept submission.
        QVERIFY(!back->held);
        QCOMPARE(back->number, QStringLiteral("POS9701-OPEN"));
        QCOMPARE(back->customerId, 7);
        QCOMPARE(back->createdAt, QStringLiteral("2024-03-01T10:15:00"));
        // Counts the voucher as well: two products and one voucher make 3, although lines holds
        // only 2.
        QCOMPARE(back->itemCount, 3);
        QCOMPARE(back->lines.size(), 2);
        QCOMPARE(back->lines.at(0).barcode, QStringLiteral("T-SALE-KOPI"));
        QCOMPARE(back->lines.at(0).qty, 2.0);
        QCOMPARE(back->voucherLines.size(), 1);
        QCOMPARE(Sale::voucherCodeOfLine(back->voucherLines.at(0)), QStringLiteral("GIFT"));

        // Emptied: the file goes, after the write asked before it.
        sale.requestSave(path, QStringLiteral("2024-03-01T10:16:00"));
        sale.removePending(path);
        QVERIFY(!QFile::exists(path));
    }

    // A file this program could not read is moved aside, never overwritten by the next sale.
    void unreadFileMovesAside()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pending_transaction_tab_3.json"));
        {
            // The inner scope closes the file, so the bytes are on disk before it is moved.
            QFile torn(path);
            QVERIFY(torn.open(QIODevice::WriteOnly));
            torn.write(R"({"items": [)");
        }
        Sale sale;
        scanInto(sale);
        // The second argument becomes part of the new name, so the caller's time stamp keeps one
        // set-aside file apart from the next.
        const QString aside = sale.movePendingAside(path, QStringLiteral("20240301101500"));
        QCOMPARE(aside, path + QStringLiteral(".refused-20240301101500"));
        // The next save uses the original path. The old bytes must still be found under the new
        // name, and a readable sale under the old one.
        sale.requestSave(path, QStringLiteral("2024-03-01T10:15:00"));
        sale.flushPending();
        QFile kept(aside);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray(R"({"items": [)"));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(Sale::readPending(written.readAll(), nullptr));
        // With no file there is nothing to move, and the empty result tells the caller that no
        // copy exists.
        QVERIFY(sale.movePendingAside(dir.filePath(QStringLiteral("missing.json")), QStringLiteral("1")).isEmpty());
    }

    // The voucher reservation in flight: a quiet one (restore) collects its refusal, a loud one shows it.
    void voucherRequestInFlight_data()
    {
        QTest::addColumn<bool>("quiet");
        QTest::newRow("entered by the cashier: refusals are shown") << false;
        QTest::newRow("restoring: refusals are collected") << true;
    }
    void voucherRequestInFlight()
    {
        QFETCH(bool, quiet);
        Sale sale;
        // False means the sale did not take the text, so the caller has to show it. Without a
        // request there is nowhere to keep it.
        QVERIFY(!sale.keepVoucherRefusal(QStringLiteral("no request")));
        sale.voucherRequestAdded(); // no request: nothing marked
        QVERIFY(!sale.voucherRequest().added);

        sale.beginVoucherRequest(QStringLiteral("GIFT"), quiet);
        QVERIFY(sale.voucherRequest().active);
        QCOMPARE(sale.voucherRequest().code, QStringLiteral("GIFT"));
        // Only a quiet request takes the refusal. For a loud one the answer is false and the
        // caller shows it at once.
        QCOMPARE(sale.keepVoucherRefusal(QStringLiteral("Voucher expired")), quiet);
        sale.voucherRequestAdded();
        // Ending hands the collected result over and clears it in the sale, so it has to be read
        // from the returned copy.
        const Sale::VoucherRequest done = sale.endVoucherRequest();
        QVERIFY(done.added);
        // The two results are independent: the refusal is kept although the request was also
        // marked as added.
        QCOMPARE(done.refusal, quiet ? QStringLiteral("Voucher expired") : QString());
        QVERIFY(!sale.voucherRequest().active);
        // A refusal arriving after the end is not taken even for a formerly quiet request, so it
        // cannot leak into the next one.
        QVERIFY(!sale.keepVoucherRefusal(QStringLiteral("late")));
    }

    // What an answer that did not record the sale leaves: locked or open, and why.
    void settleDecidesTheLock_data()
    {
        QTest::addColumn<bool>("approved");
        // The outcome the submission already carried from an earlier attempt.
        QTest::addColumn<Outcome>("before");
        // Whether beginSubmission() ran first. It decides between Open, where there was no lock,
        // and Released, where one has to come off.
        QTest::addColumn<bool>("inFlight");
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<Settled>("settled");
        QTest::addColumn<Outcome>("kept");

        // The same refusal as in the next row, but with no lock taken before, so there is nothing
        // to release.
        QTest::newRow("refused, nothing approved, never sent before: open")
            << false << Outcome::NotRecorded << false << Failure::Refused << Settled::Open << Outcome::NotRecorded;
        QTest::newRow("refused, nothing approved, sent: the in-flight lock comes off")
            << false << Outcome::NotRecorded << true << Failure::Refused << Settled::Released << Outcome::NotRecorded;
        QTest::newRow("no answer: kept, the middleware may have it")
            << false << Outcome::NotRecorded << true << Failure::OutcomeUnknown << Settled::Kept << Outcome::Unknown;
        QTest::newRow("number taken: kept as another sale's number")
            << false << Outcome::NotRecorded << true << Failure::NumberTaken << Settled::Kept << Outcome::NumberTaken;
        // This refusal speaks for the second attempt only. The first may still have been recorded,
        // so the sale cannot be opened on the strength of it.
        QTest::newRow("refused after an earlier attempt without answer: still unknown")
            << false << Outcome::Unknown << true << Failure::Refused << Settled::Kept << Outcome::Unknown;
        // A known conflict is worth more than a lost reply, so NumberTaken is not weakened to
        // Unknown.
        QTest::newRow("no answer after the number was taken: stays taken")
            << false << Outcome::NumberTaken << true << Failure::OutcomeUnknown << Settled::Kept << Outcome::NumberTaken;
        QTest::newRow("refused with a terminal approval: kept, never charged again")
            << true << Outcome::NotRecorded << true << Failure::Refused << Settled::Kept << Outcome::NotRecorded;
        // No request was made, yet the charged card alone is enough to lock the sale.
        QTest::newRow("refused with a terminal approval before sending (revalidation)")
            << true << Outcome::NotRecorded << false << Failure::Refused << Settled::Kept << Outcome::NotRecorded;
    }
    void settleDecidesTheLock()
    {
        QFETCH(bool, approved);
        QFETCH(Outcome, before);
        QFETCH(bool, inFlight);
        QFETCH(Failure, failure);
        QFETCH(Settled, settled);
        QFETCH(Outcome, kept);

        Sale sale;
        sale.setNumber(QStringLiteral("POS-01-000042"));
        const SaleSubmission submission = submissionOf(approved, before);
        if (inFlight) {
            sale.beginSubmission(submission);
            QVERIFY(sale.isLocked()); // on disk locked while the middleware is asked
        }
        // The original submission is passed, with the outcome from before, not the in-flight copy
        // that is already marked Unknown. Otherwise the plain refusal could never release the
        // lock.
        QCOMPARE(sale.settle(submission, failure), settled);
        // Kept is the one result that leaves a lock; Open and Released differ in how the sale got
        // there, not in where it ends.
        QCOMPARE(sale.isLocked(), settled == Settled::Kept);
        if (sale.isLocked()) {
            QCOMPARE(sale.held()->outcome, kept);
            // The approval must neither be lost nor appear from nowhere, since it decides whether
            // the card may be charged again.
            QCOMPARE(sale.held()->hasTerminalApproval(), approved);
            QCOMPARE(sale.held()->number, QStringLiteral("POS-01-000042"));
        }
        // A sale kept by settle() belongs to the submission, so closing a payment dialog must not
        // be able to drop it.
        QVERIFY(!sale.approvalKeptInDialog());
        QCOMPARE(sale.number(), QStringLiteral("POS-01-000042")); // the number is never given up here
    }

    void submissionInFlightIsKeptWithAnOpenOutcome_data()
    {
        QTest::addColumn<Outcome>("before");
        QTest::addColumn<Outcome>("inFlight");
        QTest::newRow("first send: unknown until answered") << Outcome::NotRecorded << Outcome::Unknown;
        QTest::newRow("resend of a taken number stays taken") << Outcome::NumberTaken << Outcome::NumberTaken;
    }
    void submissionInFlightIsKeptWithAnOpenOutcome()
    {
        QFETCH(Outcome, before);
        QFETCH(Outcome, inFlight);
        Sale sale;
        // Starts from a lock taken by the payment dialog, the usual way into a card submission.
        QVERIFY(sale.keepDialogApproval(submissionOf(true)));
        sale.beginSubmission(submissionOf(true, before));
        QVERIFY(!sale.approvalKeptInDialog()); // the sale as paid replaced the dialog's approval
        QCOMPARE(sale.held()->outcome, inFlight);
        // Two copies exist during the request: held() carries the pessimistic outcome for the
        // disk, while submitting() keeps the original for settle() to judge by.
        QCOMPARE(sale.submitting()->outcome, before); // what was sent, as sent
        // Ending the request clears the in-flight copy only. The approval is still there, and so
        // is the lock.
        sale.endSubmission();
        QVERIFY(!sale.submitting());
        QVERIFY(sale.isLocked()); // only an answer or a recorded sale takes the lock off
    }

    void dialogApprovalIsKeptAndDropped()
    {
        Sale sale;
        QVERIFY(!sale.dropDialogApproval()); // nothing kept: nothing dropped
        // True reports a newly taken lock.
        QVERIFY(sale.keepDialogApproval(submissionOf(true)));
        QVERIFY(sale.isLocked());
        // The same approved card line plus 100 in cash, as when the cashier goes on paying in the
        // open dialog.
        SaleSubmission grown = submissionOf(true);
        grown.paymentLines.addPaymentLine(PaymentLine(1, QStringLiteral("Cash"), QStringLiteral("cash"), 100, true));
        QVERIFY(!sale.keepDialogApproval(grown)); // the same dialog's approval again
        // The call above returned false, as the lock was already there, but the kept submission
        // was still replaced by the one with both lines.
        QCOMPARE(sale.held()->paymentLines.count(), 2);
        // Only the dialog's own approval can be dropped this way, and with it goes the lock.
        QVERIFY(sale.dropDialogApproval());
        QVERIFY(!sale.isLocked());

        // A sale kept by a send is no dialog's approval: dropping one leaves it locked.
        sale.beginSubmission(submissionOf(true));
        QVERIFY(!sale.dropDialogApproval());
        QVERIFY(sale.isLocked());
    }

    void completesOnF2_data()
    {
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<double>("paid");
        QTest::addColumn<bool>("completes");
        // 5000 of 12500 is approved, so 7500 can still be collected before the sale is sent for
        // the first time.
        QTest::newRow("approved part, never sent: F2 takes the rest") << Outcome::NotRecorded << 5000.0 << true;
        // The same part payment, but the middleware may already hold the sale. Adding money now
        // would make the resend differ from what was recorded.
        QTest::newRow("approved part, sent without answer: resent as it went") << Outcome::Unknown << 5000.0 << false;
        QTest::newRow("paid in full: resent") << Outcome::NotRecorded << 12500.0 << false;
    }
    void completesOnF2()
    {
        QFETCH(Outcome, outcome);
        QFETCH(double, paid);
        QFETCH(bool, completes);
        Sale sale;
        // A sale with nothing kept has nothing to complete.
        QVERIFY(!sale.completesOnF2());
        // The approval makes each row stay kept, whatever its outcome and amount, so only those
        // two decide the next check.
        QCOMPARE(sale.settle(submissionOf(true, outcome, paid), Failure::Refused), Settled::Kept);
        QCOMPARE(sale.completesOnF2(), completes);
    }

    // The locked sale goes through the pending file and comes back locked, under its own number.
    void heldSaleRestoresFromThePendingFile_data()
    {
        QTest::addColumn<bool>("approved");
        QTest::addColumn<Failure>("failure");
        // The three rows cover the separate reasons for a lock: money taken, no answer, and a
        // number held by another sale.
        QTest::newRow("terminal approval, refused") << true << Failure::Refused;
        QTest::newRow("no approval, no answer") << false << Failure::OutcomeUnknown;
        QTest::newRow("no approval, number taken") << false << Failure::NumberTaken;
    }
    void heldSaleRestoresFromThePendingFile()
    {
        QFETCH(bool, approved);
        QFETCH(Failure, failure);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pending_transaction_tab_1.json"));

        Sale sale;
        sale.setNumber(QStringLiteral("POS-01-000042"));
        sale.setMember(Tillora::Models::Customer(7, QString(), QStringLiteral("Budi")));
        SaleSubmission submission = submissionOf(approved);
        // Set on the submission as well as on the sale, because restoreHeld() works from the
        // submission alone and the member is expected back from it.
        submission.customerId = 7;
        QCOMPARE(sale.settle(submission, failure), Settled::Kept);
        {
            // The scope ends the writer after its flush, so the file is complete before it is
            // opened below.
            PendingSaleWriter writer;
            writer.save(path, sale.pendingRecord(QStringLiteral("2024-03-01T10:15:00"), {}));
            writer.flush();
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(stored.value("pos_reference").toString(), QStringLiteral("POS-01-000042"));
        QCOMPARE(stored.value("customer_id").toInt(), 7);
        // This key is what makes the file a locked sale; an open sale leaves it empty.
        QVERIFY(stored.contains("held_sale"));

        QString problem;
        const std::optional<SaleSubmission> held = Sale::readHeld(stored.value("held_sale").toObject(), &problem);
        QVERIFY2(held, qPrintable(problem));
        Sale restored;
        restored.restoreHeld(*held);
        QVERIFY(restored.isLocked());
        QCOMPARE(restored.number(), QStringLiteral("POS-01-000042"));
        QCOMPARE(restored.member().id, 7); // the kept sale stays the member's
        // Compared with the first sale and not with a constant, as the outcome differs between
        // rows.
        QCOMPARE(restored.held()->outcome, sale.held()->outcome);
        QCOMPARE(restored.held()->total, 12500.0);
        QCOMPARE(restored.held()->hasTerminalApproval(), approved);
        if (approved) {
            QCOMPARE(restored.held()->approvedLine().approvalCode, QStringLiteral("APR123"));
            QCOMPARE(restored.held()->approvedLine().rrn, QStringLiteral("RRN1"));
        }
        // The approved row is paid in full, and the other two were sent without being settled, so
        // none of them may collect more money.
        QVERIFY(!restored.completesOnF2());
    }

    void openSaleWritesNoHeldSale()
    {
        Sale sale;
        sale.setNumber(QStringLiteral("POS-01-000043"));
        // The walk-in customer has the id -1, which would otherwise be read back as a member.
        sale.setMember(Tillora::Models::Customer(-1, QString(), QStringLiteral("Walk-in")));
        const PendingSaleWriter::Sale record = sale.pendingRecord(QStringLiteral("now"), {});
        QVERIFY(record.heldSale.isEmpty());
        QCOMPARE(record.posReference, QStringLiteral("POS-01-000043"));
        QCOMPARE(record.customerId, 0); // no member id below 0 is written
    }

    void readHeldRefuses_data()
    {
        QTest::addColumn<QJsonObject>("held");
        // Well formed and complete, but without an approval or an open outcome there is no reason
        // for a lock, so it must not come back as one.
        QJsonObject open = submissionOf(false).toStoredJson(); // neither approved nor sent
        // Approved, so it would pass if the number were there. That leaves the number as the one
        // reason for the refusal.
        QJsonObject noNumber = submissionOf(true).toStoredJson();
        noNumber.remove("number");
        QTest::newRow("a sale with nothing that keeps it locked") << open;
        QTest::newRow("a kept sale without a receipt number") << noNumber;
        QTest::newRow("no sale at all") << QJsonObject{{"total", 5}};
    }
    void readHeldRefuses()
    {
        QFETCH(QJsonObject, held);
        QString problem;
        QVERIFY(!Sale::readHeld(held, &problem));
        // The text is required as well, since a caller has nothing else to tell the cashier why
        // the sale did not come back.
        QVERIFY(!problem.isEmpty());
    }

    void readPendingRefuses_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("problem");
        QTest::newRow("torn file") << QByteArray(R"({"items": [)") << QString("not JSON");
        QTest::newRow("a list, not a sale") << QByteArray("[1, 2]") << QString("not an object");
        QTest::newRow("items no list") << QByteArray(R"({"items": 3})") << QString("\"items\" is no list");
        QTest::newRow("number no text") << QByteArray(R"({"pos_reference": 42})") << QString("\"pos_reference\" is no text");
        QTest::newRow("line no object") << QByteArray(R"({"items": [7]})") << QString("a line that is no object");
        // A barcode of two spaces counts as none, so the text is trimmed before the check.
        QTest::newRow("line without a code") << QByteArray(R"({"items": [{"barcode": "  ", "qty": 1}]})")
                                             << QString("a line without a code");
        // "2" in quotes is not converted. A file with the wrong type is refused as a whole rather
        // than guessed at.
        QTest::newRow("quantity as text") << QByteArray(R"({"items": [{"barcode": "8991", "qty": "2"}]})")
                                          << QString("a quantity that is no number");
    }
    void readPendingRefuses()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        QString why;
        QVERIFY(!Sale::readPending(bytes, &why));
        // Only the beginning is compared, which leaves room for details after it, such as a
        // parser's message.
        QVERIFY2(why.startsWith(problem), qPrintable(why));
    }

    // A line out of the bound is read with why, to be set aside; the file's other lines still come back.
    void readPendingMarksLinesOutOfBound_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<int>>("problems"); // per normal line
        using Q = Tillora::Services::Cashier::LineQuantity;
        QTest::newRow("quantity zero") << QByteArray(R"({"items": [{"barcode": "8991", "qty": 0}]})")
                                       << QList<int>{Q::NotPositive};
        // One line over the bound does not fail the read: the first keeps Fine and only the second
        // is marked, in file order.
        QTest::newRow("bad line after a good one")
            << QByteArray(R"({"items": [{"barcode": "8991", "qty": 1}, {"barcode": "8992", "qty": 1e9}]})")
            << QList<int>{Q::Fine, Q::TooManyUnits};
        // 1e-300 is above zero, so it is too few units and not "not positive". 0.001 is still
        // accepted, which places the smallest amount at or below it and above the 0.0001 refused
        // elsewhere.
        QTest::newRow("below the smallest amount between good ones")
            << QByteArray(R"({"items": [{"barcode": "8991", "qty": 2}, {"barcode": "8992", "qty": 1e-300},
                                        {"barcode": "8993", "qty": 0.001}]})")
            << QList<int>{Q::Fine, Q::TooFewUnits, Q::Fine};
    }
    void readPendingMarksLinesOutOfBound()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<int>, problems);
        QString why;
        const std::optional<Sale::PendingFile> file = Sale::readPending(bytes, &why);
        QVERIFY2(file, qPrintable(why));
        // Collects the mark of each line, so both the order and the number of lines are compared
        // in one step.
        QList<int> read;
        for (const Sale::StoredLine &line : file->lines)
            read.append(line.problem);
        QCOMPARE(read, problems);
        // Marked lines are counted too, so a message about the file can give the number the
        // cashier had scanned.
        QCOMPARE(file->itemCount, problems.size());
    }

    void readPendingOpenSale()
    {
        const QByteArray bytes = R"({"created_at": "2024-03-01T10:15:00", "customer_id": 7, "customer_name": "Budi",
            "pos_reference": "POS-01-000044", "items": [
              {"barcode": "8991", "qty": 2.5, "price": 1000},
              {"barcode": "8992"},
              {"barcode": "VOUCHER_GIFT", "is_reward_line": true, "coupon_id": 3, "voucher_code": "GIFT"},
              {"barcode": "FREE", "is_reward_line": true}]})";
        QString why;
        const std::optional<Sale::PendingFile> file = Sale::readPending(bytes, &why);
        QVERIFY2(file, qPrintable(why));
        QVERIFY(!file->held);
        // Four entries are split into two products and one voucher; the plain reward line is
        // counted but kept in neither list.
        QCOMPARE(file->itemCount, 4);
        QCOMPARE(file->lines.size(), 2);
        QCOMPARE(file->lines.at(0).barcode, QStringLiteral("8991"));
        QCOMPARE(file->lines.at(0).qty, 2.5);
        QCOMPARE(file->lines.at(1).qty, 1.0); // no quantity: one
        QCOMPARE(file->voucherLines.size(), 1); // other reward lines come back from the evaluation
        QCOMPARE(file->voucherLines.at(0).value("voucher_code").toString(), QStringLiteral("GIFT"));
        QCOMPARE(file->number, QStringLiteral("POS-01-000044"));
        QCOMPARE(file->customerId, 7);
        QCOMPARE(file->customerName, QStringLiteral("Budi"));
        QCOMPARE(file->createdAt, QStringLiteral("2024-03-01T10:15:00"));
    }

    // A kept sale is all the file is read for: its lines are the kept sale's, never fetched again.
    void readPendingKeptSale()
    {
        Sale sale;
        // The approval makes the refused sale stay kept, which gives a genuine stored form to
        // embed in the file.
        QCOMPARE(sale.settle(submissionOf(true), Failure::Refused), Settled::Kept);
        // The quantity "bad" would make readPending() refuse an open sale. That the read succeeds
        // shows the lines are not looked at once a kept sale is present.
        QJsonObject stored{{"items", QJsonArray{QJsonObject{{"barcode", "8991"}, {"qty", "bad"}}}},
                           {"held_sale", sale.held()->toStoredJson()}};
        const std::optional<Sale::PendingFile> file = Sale::readPending(QJsonDocument(stored).toJson(), nullptr);
        QVERIFY(file);
        QVERIFY(file->held);
        QVERIFY(file->lines.isEmpty());
        QVERIFY(Sale::readHeld(*file->held, nullptr));
    }

    void voucherCodeOfLine_data()
    {
        QTest::addColumn<QVariantMap>("line");
        QTest::addColumn<QString>("code");
        // The two fields disagree on purpose: the code's own field wins over the one derived from
        // the barcode.
        QTest::newRow("its own field") << QVariantMap{{"voucher_code", "GIFT"}, {"barcode", "VOUCHER_OTHER"}}
                                       << QString("GIFT");
        // Only the prefix VOUCHER_ is cut off. Splitting at the last underscore would give "50"
        // and release the wrong voucher.
        QTest::newRow("older line: all of the barcode after the prefix")
            << QVariantMap{{"is_reward_line", true}, {"barcode", "VOUCHER_GIFT_50"}} << QString("GIFT_50");
        // Without the reward flag the barcode belongs to a product, so its text must not be taken
        // for a voucher code.
        QTest::newRow("a product whose code starts like one")
            << QVariantMap{{"barcode", "VOUCHER_GIFT_50"}} << QString();
        QTest::newRow("another reward line") << QVariantMap{{"is_reward_line", true}, {"barcode", "FREE"}} << QString();
    }
    void voucherCodeOfLine()
    {
        QFETCH(QVariantMap, line);
        QFETCH(QString, code);
        QCOMPARE(Sale::voucherCodeOfLine(line), code);
    }

    // Clearing gives every voucher back once, the tracked ones and those only on a line, and forgets them.
    void vouchersToReleaseOnClearing()
    {
        Sale sale;
        Tillora::Services::Cashier::VoucherApiService::VoucherInfo gift;
        gift.code = "GIFT";
        gift.id = 11;
        gift.balance = 50000;
        // Reserving keeps id and balance, from which a payment line can be made. Tracking, as in
        // the next line, keeps the code alone.
        sale.reserveVoucher(gift);
        sale.trackVoucher("RESTORED");
        // Five lines, of which two give a code. A coupon_id of 0 does not count as a voucher even
        // though a code is present, and neither does a plain reward.
        const QList<QVariantMap> cart{
            {{"barcode", "8991"}},
            {{"is_reward_line", true}, {"coupon_id", 3}, {"voucher_code", "GIFT"}},           // tracked: once
            {{"is_reward_line", true}, {"coupon_id", 4}, {"barcode", "VOUCHER_PAID_AS_IS"}}, // on a line only
            {{"is_reward_line", true}, {"coupon_id", 0}, {"voucher_code", "NOT_A_COUPON"}},
            {{"is_reward_line", true}, {"barcode", "FREE"}}};
        QStringList codes = sale.takeVouchersToRelease(cart);
        // Sorted because the test makes no demand on the order in which the codes are returned.
        codes.sort();
        // GIFT is both tracked and on a line but appears once; a second release of the same
        // voucher would be a request with nothing to give back.
        QCOMPARE(codes, (QStringList{"GIFT", "PAID_AS_IS", "RESTORED"}));
        QVERIFY(sale.trackedVoucherCodes().isEmpty());
        // Taking the codes also forgets the reserved balances, so a released voucher can no longer
        // pay for the next sale.
        QCOMPARE(sale.voucherPaymentLines(9, "Voucher", 0).count(), 0);
        QVERIFY(sale.takeVouchersToRelease({}).isEmpty()); // nothing given back twice
    }

    void voucherPaymentLinesAndRecordedSale()
    {
        Sale sale;
        Tillora::Services::Cashier::VoucherApiService::VoucherInfo big, small;
        big.code = "BIG";
        big.id = 1;
        big.balance = 100000;
        small.code = "SMALL";
        small.id = 2;
        small.balance = 20000;
        sale.reserveVoucher(big);
        sale.reserveVoucher(small);
        sale.trackVoucher("ONLY_TRACKED"); // no reservation answer: no payment line
        QVERIFY(sale.hasVoucher("BIG"));

        // The last argument is the cart's total. BIG is worth more than these 30000 and SMALL
        // less, which covers both sides of the fee.
        const Tillora::Models::PaymentLines lines = sale.voucherPaymentLines(9, "Voucher", 30000);
        QCOMPARE(lines.count(), 2);
        // Lines are matched by their voucher code, so the test does not depend on their order.
        for (int i = 0; i < lines.count(); ++i) {
            const PaymentLine line = lines.at(i);
            QCOMPARE(line.paymentMethodId, 9);
            QCOMPARE(line.voucherId, line.voucherCode == "BIG" ? 1 : 2);
            // Worth more than the cart: the rest is the fee, never change.
            QCOMPARE(line.serviceFee, line.voucherCode == "BIG" ? 70000.0 : 0.0);
        }
        sale.untrackVoucher("BIG");
        QVERIFY(!sale.hasVoucher("BIG"));
        // Untracking removes the reserved balance together with the code, so only SMALL can still
        // pay.
        QCOMPARE(sale.voucherPaymentLines(9, "Voucher", 30000).count(), 1);

        // SMALL and ONLY_TRACKED are left after BIG was removed, so vouchers without a payment
        // line are counted as well.
        QCOMPARE(sale.forgetVouchers(), 2); // spent with the recorded sale
        // A recorded sale has used its vouchers up. Releasing them afterwards would make them
        // valid again.
        QVERIFY(sale.takeVouchersToRelease({}).isEmpty());
    }
};

// No test here needs a window, so the run uses a core application only. The .moc include below
// belongs to the Q_OBJECT class defined in this .cpp file.
QTEST_GUILESS_MAIN(TestSale)
#include "tst_sale.moc"
