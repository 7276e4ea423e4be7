/*
 * Checks the service that decides what the information line shows: the store's messages joined
 * into one text, a notice that takes the line for a limited time, or a status text when there is
 * nothing else. Each change is announced by currentInfoChanged with a title and a body, so the
 * tests read the last signal to learn what is on screen. The timed test moves a stepped clock by
 * hand instead of waiting.
 */
#include "services/cashier/infofeedservice.h"
#include "support/steppedclock.h"

#include <QSignalSpy>
#include <QtTest>

using Tillora::Services::Cashier::InfoFeedService;

class TestInfoFeedService : public QObject
{
    Q_OBJECT
private slots:
    // Display times are held between 18000 and 60000 ms. The rows sit on both limits, and just
    // past the upper one, where 60001 becomes 60000.
    void normalizeTtl_data()
    {
        QTest::addColumn<int>("in");
        QTest::addColumn<int>("out");
        QTest::newRow("15000 raised to 18000") << 15000 << 18000;
        QTest::newRow("0 raised to 18000") << 0 << 18000;
        QTest::newRow("negative raised to 18000") << -5 << 18000;
        QTest::newRow("18000 kept") << 18000 << 18000;
        QTest::newRow("30000 kept") << 30000 << 30000;
        QTest::newRow("60000 kept") << 60000 << 60000;
        QTest::newRow("60001 cut to 60000") << 60001 << 60000;
    }
    void normalizeTtl()
    {
        QFETCH(int, in);
        QFETCH(int, out);
        QCOMPARE(InfoFeedService::normalizeTtl(in), out);
    }

    // The expected title and body are the arguments of the signal; the last column is the number
    // of messages kept.
    void setFeed_data()
    {
        QTest::addColumn<QVariantList>("items");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("stored");

        QTest::newRow("empty feed") << QVariantList() << "INFO" << "Tidak ada informasi promo." << 0;
        // A message whose title and body are blank after trimming is not kept, so this feed looks
        // the same as an empty one.
        QTest::newRow("only blank messages")
            << QVariantList{QVariantMap{{"title", "  "}, {"body", ""}}} << "INFO" << "Tidak ada informasi promo." << 0;
        // A message with a title contributes only that title, so "Beli 2 gratis 1" does not
        // appear. A message without one contributes its trimmed body. The joined text is sent as
        // the title, with an empty body.
        QTest::newRow("title then body-only message joined")
            << QVariantList{QVariantMap{{"title", "Promo Kopi"}, {"body", "Beli 2 gratis 1"}},
                            QVariantMap{{"title", ""}, {"body", " Minyak goreng diskon "}}}
            << "Promo Kopi   |   Minyak goreng diskon" << "" << 2;
        // The string and the number are passed over, leaving one message out of three elements.
        QTest::newRow("elements that are not maps skipped")
            << QVariantList{QStringLiteral("text"), 42, QVariantMap{{"title", "Buka 24 jam"}}}
            << "Buka 24 jam" << "" << 1;
    }
    void setFeed()
    {
        QFETCH(QVariantList, items);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(int, stored);

        InfoFeedService feed;
        QSignalSpy spy(&feed, &InfoFeedService::currentInfoChanged);
        feed.setFeed(items);
        // Each call announces once, even for an empty feed, so the line never keeps an outdated
        // text.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), title);
        QCOMPARE(spy.at(0).at(1).toString(), body);
        QCOMPARE(feed.items().size(), stored);
    }

    // Clamping is applied as the feed is stored: 90000 becomes 60000, while 25000 lies within the
    // limits and stays.
    void storedTtlIsClamped()
    {
        InfoFeedService feed;
        feed.setFeed({QVariantMap{{"title", "A"}}, QVariantMap{{"title", "B"}, {"ttl_ms", 90000}},
                      QVariantMap{{"title", "C"}, {"ttl_ms", 25000}}});
        QCOMPARE(feed.items().at(0).ttlMs, 18000); // absent: 7000 before clamping
        QCOMPARE(feed.items().at(1).ttlMs, 60000);
        QCOMPARE(feed.items().at(2).ttlMs, 25000);
    }

    void enqueueInfo()
    {
        InfoFeedService feed;
        QSignalSpy spy(&feed, &InfoFeedService::currentInfoChanged);

        // With nothing left after trimming there is no notice, so neither a signal nor a stored
        // item may follow.
        feed.enqueueInfo(QStringLiteral("   "), QString(), 20000);
        QCOMPARE(spy.count(), 0);
        QVERIFY(feed.items().isEmpty());

        feed.setFeed({QVariantMap{{"title", "Promo"}}});
        feed.enqueueInfo(QString(), QStringLiteral(" Kasir 2 tutup "), 100);
        // One signal came from setFeed and one from the notice. As the notice has no title, its
        // trimmed body is shown in that place.
        QCOMPARE(spy.count(), 2);
        // The notice has the line to itself: behind the store's messages it would scroll into view too late.
        QCOMPARE(spy.last().at(0).toString(), QStringLiteral("Kasir 2 tutup"));
        // The requested 100 ms is raised to the lower limit, so no notice can flash by unread.
        QCOMPARE(feed.items().last().ttlMs, 18000);
    }

    // A notice holds the line for its time, on the animation clock; an equal one meanwhile
    // restarts that time without a copy; then the store's messages, or the status text, return.
    void noticeHoldsTheLineForItsTime()
    {
        Tillora::Test::SteppedClock clock;
        // Installed before the service is made, so that the times below are the ones the clock is
        // set to. Nearly 47 seconds pass in the test without real waiting.
        clock.install();
        InfoFeedService feed;
        QSignalSpy spy(&feed, &InfoFeedService::currentInfoChanged);
        feed.setStatusText(QStringLiteral("INFO"), QStringLiteral("Memuat"));
        QCOMPARE(spy.last().at(0).toString(), QStringLiteral("INFO"));
        feed.enqueueInfo(QStringLiteral("Promo tidak terverifikasi"), QStringLiteral("Cek harga"), 15000);
        QCOMPARE(spy.last().at(0).toString(), QStringLiteral("Promo tidak terverifikasi"));
        // What to do goes with it, for the ticker to show.
        QCOMPARE(spy.last().at(1).toString(), QStringLiteral("Cek harga"));
        feed.setFeed({QVariantMap{{"title", "Promo Kopi"}}, QVariantMap{{"title", "Buka 24 jam"}}});
        // Taken after setFeed, so that the comparison below covers the repeated notice alone,
        // whether or not the new feed was announced.
        const int announced = int(spy.count());
        clock.advanceTo(10000);
        // The first notice would have ended at 18000, as its 15000 is raised to the lower limit.
        // Repeating it at 10000 moves the end to 28000.
        feed.enqueueInfo(QStringLiteral("Promo tidak terverifikasi"), QStringLiteral("Cek harga"), 15000);
        QCOMPARE(feed.notices().size(), 1);
        QCOMPARE(spy.count(), announced); // the line already says it: no restart of the ticker
        // At 27900 the notice is past its first end but not its new one, which proves that the
        // time was restarted.
        clock.advanceTo(10000 + InfoFeedService::MinTtlMs - 100);
        QCOMPARE(feed.notices().size(), 1);
        QCOMPARE(spy.last().at(0).toString(), QStringLiteral("Promo tidak terverifikasi"));
        // At 28100 the time is over and the promo texts set in the meantime take the line.
        clock.advanceTo(10000 + InfoFeedService::MinTtlMs + 100);
        QVERIFY(feed.notices().isEmpty());
        QCOMPARE(spy.last().at(0).toString(), QStringLiteral("Promo Kopi   |   Buka 24 jam"));
        QCOMPARE(spy.last().at(1).toString(), QString());
        // With no message of the store, the status text comes back after a notice.
        feed.setStatusText(QStringLiteral("INFO"), QStringLiteral("Gagal memuat info promo: 503"));
        // The status text set just above has replaced the two promo messages, since it is what
        // returns when this notice ends. Started at 28100 with 18000 to run, the notice is over at
        // 46100, just before the 46200 set next.
        feed.enqueueInfo(QStringLiteral("Kasir 2 tutup"), QString(), 18000);
        clock.advanceTo(10000 + 2 * InfoFeedService::MinTtlMs + 200);
        QCOMPARE(spy.last().at(0).toString(), QStringLiteral("INFO"));
        QCOMPARE(spy.last().at(1).toString(), QStringLiteral("Gagal memuat info promo: 503"));
        clock.uninstall();
    }

    // A notice taken down before its time gives the line back at once; the
    // other notices stay, and one that is not up changes nothing.
    void withdrawnNoticeLeavesAtOnce()
    {
        // Two notices are put up over one store message, so each withdrawal shows what comes
        // forward next.
        InfoFeedService feed;
        QSignalSpy spy(&feed, &InfoFeedService::currentInfoChanged);
        feed.setFeed({QVariantMap{{"title", "Promo Kopi"}}});
        feed.enqueueInfo(QStringLiteral("Promo tidak terverifikasi"), QStringLiteral("Cek harga"), 15000);
        feed.enqueueInfo(QStringLiteral("Kasir 2 tutup"), QString(), 18000);
        const int announced = int(spy.count());
        // The title matches but the body does not. Both have to be equal, so nothing is removed
        // and nothing is announced.
        feed.withdrawInfo(QStringLiteral("Promo tidak terverifikasi"), QStringLiteral("Lain"));
        QCOMPARE(feed.notices().size(), 2);
        QCOMPARE(spy.count(), announced);
        // The spaces around the title are trimmed before comparing, just as they are when a notice
        // is added.
        feed.withdrawInfo(QStringLiteral(" Promo tidak terverifikasi "), QStringLiteral("Cek harga"));
        QCOMPARE(feed.notices().size(), 1);
        QCOMPARE(spy.last().at(0).toString(), QStringLiteral("Kasir 2 tutup"));
        feed.withdrawInfo(QStringLiteral("Kasir 2 tutup"), QString());
        QVERIFY(feed.notices().isEmpty());
        // With the last notice gone the store's message returns without waiting for any timer.
        QCOMPARE(spy.last().at(0).toString(), QStringLiteral("Promo Kopi"));
    }
};

QTEST_GUILESS_MAIN(TestInfoFeedService)
#include "tst_infofeedservice.moc"
