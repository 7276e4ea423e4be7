#include "services/promotion/promotionapiservice.h"
#include "services/promotion/promotioncache.h"
#include "support/logcapture.h"
#include "support/promotionfixture.h"
#include "utils/logger.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

using Tillora::Services::Cashier::PromotionCache;
using Tillora::Services::Promotion::PromotionApiService;
using namespace Tillora::Test;

namespace {
using namespace Tillora::Test::DemoPromotions;
const QString kNoService = QStringLiteral("API service not available");
} // namespace

class TestPromotionCache : public QObject
{
    Q_OBJECT

private slots:
    // Has to run before any cache is built, because the application data folder is derived from
    // the application identity and the first test checks that path.
    void initTestCase() { useApplicationIdentity(); }

    // Qt Test calls this before each test function and again before each data row, so reservations
    // made in one test can't lower the quota seen by the next.
    void init()
    {
        m_fx = std::make_unique<PromotionFixture>();
        m_service = &m_fx->service;
    }

    // Destroys the fixture that m_service points into, so a cache built on that pointer has to be
    // local to its test.
    void cleanup() { m_fx.reset(); }

    void cacheFolderIsCreatedAndLogged()
    {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(folder.contains("Corvan/Tillora"));
        // Removing the folder first makes its later existence proof that the constructor created
        // it, and not a leftover of an earlier run.
        QDir(folder).removeRecursively();
        QVERIFY(!QDir(folder).exists());

        // The path is logged during construction, so the capture has to exist before the cache
        // does.
        LogCapture log;
        const PromotionCache cache(m_service, nullptr);
        const QString expected = QDir(folder).absoluteFilePath("cashier_promotions.json");
        QVERIFY(QDir(folder).exists());
        QCOMPARE(cache.getCacheFilePath(), expected);
        QVERIFY2(log.contains("PromotionCache: Cache file path = " + expected), qPrintable(log.text()));
        // Only the path: the file itself is not written by construction.
        QVERIFY(!QFile::exists(expected));
        QVERIFY(cache.getCachedPromotions().isEmpty());
        QVERIFY(m_fx->server.journal().isEmpty());
    }

    // A reserve answer has four values (success, reservation id, available quantity, message),
    // while a release answer has three (success, released quantity, message). Refusals carry zeros
    // in the numeric places.
    void withoutApiServiceRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QVariantList>("answer");
        QTest::addColumn<QString>("warning");

        QTest::newRow("reserve") << "reserve" << QVariantList{false, 0, 0.0, kNoService}
                                 << "PromotionCache: Cannot reserve qty - API service not available";
        QTest::newRow("release one") << "release" << QVariantList{false, 0.0, kNoService}
                                     << "PromotionCache: Cannot release reservation - API service not available";
        QTest::newRow("release cart") << "releaseCart" << QVariantList{false, 0.0, kNoService}
                                      << "PromotionCache: Cannot release cart reservations - API service not available";
    }

    void withoutApiServiceRefusedAtOnce()
    {
        QFETCH(QString, operation);
        QFETCH(QVariantList, answer);
        QFETCH(QString, warning);

        PromotionCache cache(nullptr, nullptr);
        // With session and machine set, the missing service is the one reason left for a refusal.
        cache.setSessionInfo(kSession, kMachine);
        QSignalSpy reserved(&cache, &PromotionCache::qtyReserved);
        QSignalSpy released(&cache, &PromotionCache::reservationReleased);
        LogCapture log;
        if (operation == "reserve")
            cache.reserveQty(kQuotaProgram, kQuotaReward, 1, "TRX-1");
        else if (operation == "release")
            cache.releaseReservation(1);
        else
            cache.releaseCartReservations("TRX-1");

        QSignalSpy &answered = operation == "reserve" ? reserved : released;
        // Summing both spies also proves that the other signal stayed silent: a release must not
        // answer through qtyReserved.
        QCOMPARE(reserved.count() + released.count(), 1);
        QCOMPARE(answered.first(), answer);
        QVERIFY2(log.contains(warning), qPrintable(log.text()));
        QVERIFY(m_fx->server.journal().isEmpty());
    }

    void reserveNeedsSessionInfo()
    {
        PromotionCache cache(m_service, nullptr);
        QSignalSpy reserved(&cache, &PromotionCache::qtyReserved);
        LogCapture log;

        cache.reserveQty(kQuotaProgram, kQuotaReward, 2, "TRX-1");
        QCOMPARE(reserved.count(), 1);
        QCOMPARE(reserved.last(), (QVariantList{false, 0, 0.0, "Session info not set"}));
        QVERIFY(log.contains("PromotionCache: Cannot reserve qty - session info not set"));

        // A machine id of 0 counts as not set, although the setter accepts and logs it. The
        // reservation that follows gets the same refusal as before any call to the setter.
        cache.setSessionInfo(kSession, 0);
        QVERIFY(log.contains("PromotionCache: Session info set - sessionId=101, machineId=0"));
        cache.reserveQty(kQuotaProgram, kQuotaReward, 2, "TRX-1");
        QCOMPARE(reserved.last(), (QVariantList{false, 0, 0.0, "Session info not set"}));
        QVERIFY(m_fx->server.journal().isEmpty());

        // With both ids the service asks the middleware and its answer comes back through the cache.
        cache.setSessionInfo(kSession, kMachine);
        cache.reserveQty(kQuotaProgram, kQuotaReward, 2.5, "TRX-1");
        QCOMPARE(reserved.count(), 3);
        // The server hands out the reservation id, so the test reads it from the signal and reuses
        // it for the expected texts and for the release below.
        const int id = reserved.last().at(1).toInt();
        QVERIFY(id > 0);
        // The demo quota has 38 left at the start; reserving 2.5 leaves 35.5, so fractional
        // quantities survive the whole round trip.
        QCOMPARE(reserved.last(), (QVariantList{true, id, 35.5, "Reserved"}));
        // The body is compared as a whole map, so an extra field fails the test just as a missing
        // one does.
        QCOMPARE(MiddlewareFixture::bodyOf(m_fx->requests("POST", "/api/v1/promotions/reserve").first()),
                 (QVariantMap{{"program_id", kQuotaProgram}, {"reward_id", kQuotaReward}, {"session_id", kSession},
                              {"machine_id", kMachine}, {"qty", 2.5}, {"cart_identifier", "TRX-1"}}));
        QVERIFY(log.contains("PromotionCache: Reserving qty=2.5 for program=10, reward=10001, cart=TRX-1"));
        QVERIFY(log.contains(
            QStringLiteral("PromotionCache: Qty reserved - success=1, reservationId=%1, availableQty=35.5, message=Reserved").arg(id)));

        // A refusal of the middleware is passed on as it came.
        cache.reserveQty(kQuotaProgram, kQuotaReward, 1000000, "TRX-2");
        // The refused request takes nothing: the available quantity is still 35.5, and the
        // reservation id is 0.
        QCOMPARE(reserved.last(), (QVariantList{false, 0, 35.5, "Kuota promo tidak cukup (tersisa 35.5)"}));
        // A million has to be logged in plain digits; Qt's default number format would shorten it
        // to 1e+06.
        QVERIFY2(log.contains("PromotionCache: Reserving qty=1000000 for program=10"), qPrintable(log.text()));

        QSignalSpy released(&cache, &PromotionCache::reservationReleased);
        cache.releaseReservation(id);
        QCOMPARE(released.count(), 1);
        QCOMPARE(released.last(), (QVariantList{true, 2.5, "Reservation released"}));
        QVERIFY(log.contains(QStringLiteral("PromotionCache: Releasing reservation %1").arg(id)));
        QVERIFY(log.contains("PromotionCache: Reservation released - success=1, releasedQty=2.5, message=Reservation released"));
    }

    void releaseCartSendsOneRequestAndPassesTheAnswerOn()
    {
        PromotionCache cache(m_service, nullptr);
        cache.setSessionInfo(kSession, kMachine);
        cache.reserveQty(kQuotaProgram, kQuotaReward, 1, "00012/K1");
        cache.reserveQty(kQuotaProgram, kQuotaReward, 2, "00012/K1");
        // The list of ids stays empty even with two live reservations, so the cache can't be asked
        // which ones a cart holds; the middleware keeps that record.
        QVERIFY(cache.getCartReservationIds("00012/K1").isEmpty());

        QSignalSpy released(&cache, &PromotionCache::reservationReleased);
        LogCapture log;
        cache.releaseCartReservations("00012/K1");
        // The slash inside the cart identifier is part of the request path as it stands, and one
        // request covers both reservations.
        QCOMPARE(m_fx->requests("DELETE", "/api/v1/promotions/reserve/cart/00012/K1").size(), 1);
        QCOMPARE(m_fx->requests("DELETE", "/api/v1/promotions/reserve/cart/00012/K1").first().header("Authorization"),
                 "Bearer " + m_fx->token.toUtf8());
        QCOMPARE(released.count(), 1);
        // Quantities 1 and 2 come back as one sum, 3.0, in a single signal.
        QCOMPARE(released.first(), (QVariantList{true, 3.0, "Released 2 reservation(s)"}));
        QVERIFY(log.contains("PromotionCache: Releasing all reservations for cart 00012/K1"));
        QVERIFY(cache.getCartReservationIds("00012/K1").isEmpty());

        // A failed release arrives the same way, as a failure.
        m_fx->logOut();
        cache.releaseCartReservations("00012/K1");
        QCOMPARE(released.last(), (QVariantList{false, 0.0, PromotionApiService::noTokenText()}));
        // Still the one request from before: without a token the release is refused before
        // anything is sent.
        QCOMPARE(m_fx->requests("DELETE", "/api/v1/promotions/reserve/cart/00012/K1").size(), 1);
    }

    void failedListLoadIsPassedOn()
    {
        PromotionCache cache(m_service, nullptr);
        QSignalSpy failed(&cache, &PromotionCache::promotionsCacheFailed);
        LogCapture log;
        m_fx->logOut();
        // The cache isn't called here at all. It listens to the service's failure signal and
        // re-emits the text as its own.
        m_service->loadPromotions(0, 10);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), PromotionApiService::noTokenText());
        QVERIFY(log.contains("PromotionCache: Failed to load promotions: " + PromotionApiService::noTokenText()));
        QVERIFY(cache.getCachedPromotions().isEmpty());
    }

    void loadAndCacheIsANoOp()
    {
        // The no-op message is a debug line. The level is shared by the whole process, so it is
        // put back to Info before the first check that could end the test early.
        Tillora::Utils::Logger::instance()->setLogLevel(Tillora::Utils::Logger::Debug);
        PromotionCache cache(m_service, nullptr);
        QSignalSpy cached(&cache, &PromotionCache::promotionsCached);
        QSignalSpy updated(&cache, &PromotionCache::promotionsUpdated);
        LogCapture log;
        cache.loadAndCachePromotions();
        Tillora::Utils::Logger::instance()->setLogLevel(Tillora::Utils::Logger::Info);
        QVERIFY(log.contains("PromotionCache::loadAndCachePromotions: no-op (no-cache architecture)"));
        QVERIFY(cache.getCachedPromotions().isEmpty());
        QVERIFY(cache.getRewardProductIds().isEmpty());
        QCOMPARE(cached.count() + updated.count(), 0);
        QVERIFY(m_fx->server.journal().isEmpty());
    }

    void rewardProductIds_data()
    {
        QTest::addColumn<QVariantList>("programs");
        QTest::addColumn<QList<int>>("ids");

        // Takes a QVariant so that rows can pass an id as a number or as text.
        const auto reward = [](const QVariant &id) { return QVariantMap{{"id", 1}, {"discount_line_product_id", id}}; };
        QTest::newRow("empty list") << QVariantList{} << QList<int>{};
        QTest::newRow("same product in two programs once")
            << QVariantList{QVariantMap{{"rewards", QVariantList{reward(904)}}},
                            QVariantMap{{"rewards", QVariantList{reward(904), reward(905)}}}}
            << QList<int>{904, 905};
        // The text "906" is converted and kept, while 0, -3 and a reward without the key are
        // dropped.
        QTest::newRow("missing, zero and negative ids add nothing")
            << QVariantList{QVariantMap{{"rewards", QVariantList{QVariantMap{{"id", 2}}, reward(0), reward(-3), reward("906")}}}}
            << QList<int>{906};
        // 908 stands where a reward map is expected and 909 where a program map is expected; both
        // are passed over without disturbing 907.
        QTest::newRow("inactive programs count too; non-maps skipped")
            << QVariantList{QVariantMap{{"active", false}, {"rewards", QVariantList{reward(907), 908}}}, 909}
            << QList<int>{907};
    }

    void rewardProductIds()
    {
        QFETCH(QVariantList, programs);
        QFETCH(QList<int>, ids);
        QList<int> got = PromotionCache::rewardProductIdsOf(programs).values();
        // The comparison depends on order, so the ids are sorted first and the expected lists have
        // to be written in ascending order.
        std::sort(got.begin(), got.end());
        QCOMPARE(got, ids);
    }

private:
    std::unique_ptr<PromotionFixture> m_fx;
    // Not owned: it points to the service inside m_fx and is set again by init() for each test.
    PromotionApiService *m_service = nullptr;
};

QTEST_GUILESS_MAIN(TestPromotionCache)
#include "tst_promotioncache.moc"
