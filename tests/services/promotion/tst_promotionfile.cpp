// The promotion file, the list-then-details load and the merge of a pushed program.

#include "services/promotion/promotionapiservice.h"
#include "services/promotion/promotioncache.h"
#include "support/logcapture.h"
#include "support/promotionfixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using Tillora::Services::Cashier::PromotionCache;
using namespace Tillora::Test;

namespace {

// Builds the smallest program map the tests need. Only id and name vary, which is what
// idsAndNames() later compares; the other keys matter where a merge has to keep or replace them.
QVariantMap program(int id, const QString &name)
{
    return QVariantMap{{"id", id}, {"name", name}, {"active", true}, {"pos_ok", true}, {"trigger", "auto"}};
}

// "<id>:<name>" of each map, in order.
QStringList idsAndNames(const QVariantList &programs)
{
    QStringList out;
    // An element that is not a map is not skipped: toMap() gives an empty map and the entry reads
    // "0:", so a stray element shows up in the comparison.
    for (const QVariant &p : programs)
        out << QStringLiteral("%1:%2").arg(p.toMap().value("id").toInt()).arg(p.toMap().value("name").toString());
    return out;
}

// Records the order in which the cache's two load signals arrive.
struct SignalOrder
{
    // The cache is the context object of both connections, yet the lambdas write through this. The
    // recorder therefore has to stay alive, at the same address, for as long as events that make
    // the cache emit can be processed.
    explicit SignalOrder(PromotionCache &cache)
    {
        QObject::connect(&cache, &PromotionCache::promotionsCached, &cache, [this] { order << "cached"; });
        QObject::connect(&cache, &PromotionCache::promotionsUpdated, &cache, [this] { order << "updated"; });
    }
    QStringList order;
};

} // namespace

// Each test builds its own PromotionCache as a local and drives it through the page and details
// slots, through the service or through the file. What a commit did is then read from four places:
// the cached list, the file at m_path, the captured log and the two load signals.
class TestPromotionFile : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first init(), which asks QStandardPaths for AppDataLocation, a path
    // that Qt derives from the application's identity.
    void initTestCase() { useApplicationIdentity(); }

    // Gives each test a new fixture and no promotion file. The path is kept in m_path because the
    // tests look for it in log lines and on disk.
    void init()
    {
        m_fx = std::make_unique<PromotionFixture>();
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        m_path = QDir(folder).absoluteFilePath("cashier_promotions.json");
        // Both kinds of removal are needed, because one test creates a folder under the file's
        // name. removeRecursively() deals with a folder, QFile::remove() with a plain file, and
        // the one that does not apply changes nothing.
        QDir(m_path).removeRecursively();
        QFile::remove(m_path);
    }

    void cleanup()
    {
        // The caches are locals of the test functions, so they are already gone when the service
        // they point to is destroyed with the fixture.
        m_fx.reset();
        QDir(m_path).removeRecursively();
        QFile::remove(m_path);
    }

    // Three ways to end up with no details to ask for: no positive id in the page, no service, or
    // no programs. Each has to commit inside onPromotionsLoaded(), since no details answer will
    // come to trigger it later.
    void pageWithoutIdsIsCommittedAtOnce_data()
    {
        QTest::addColumn<bool>("withService");
        QTest::addColumn<QVariantList>("page");

        QTest::newRow("no id, id 0, negative id")
            << true << QVariantList{QVariantMap{{"name", "Tanpa Id"}}, program(0, "Nol"), program(-4, "Minus")};
        // The ids 7 and 8 would normally be queued. Without a service nothing could ever answer
        // for them, so the expected log still says details for 0.
        QTest::newRow("ids but no service to ask") << false << QVariantList{program(7, "Tujuh"), program(8, "Delapan")};
        QTest::newRow("empty page") << true << QVariantList{};
    }

    void pageWithoutIdsIsCommittedAtOnce()
    {
        QFETCH(bool, withService);
        QFETCH(QVariantList, page);

        PromotionCache cache(withService ? &m_fx->service : nullptr, nullptr);
        SignalOrder signalOrder(cache);
        LogCapture log;
        // The 40 is deliberately different from the page size: the "Loaded" line must repeat this
        // argument, while the "Saved" line must count the elements of the page.
        cache.onPromotionsLoaded(page, 40);

        QCOMPARE(cache.getCachedPromotions(), page);
        QVERIFY(m_fx->server.journal().isEmpty());
        QVERIFY2(log.contains(QStringLiteral("PromotionCache: Loaded 40 promotions, loading details for 0")),
                 qPrintable(log.text()));
        QVERIFY(log.contains(QStringLiteral("PromotionCache: Saved %1 promotions to %2").arg(page.size()).arg(m_path)));
        QCOMPARE(idsAndNames(cache.loadFromJson()), idsAndNames(page));
        // Posted: nothing yet inside the call, then both, in this order, once.
        QVERIFY(signalOrder.order.isEmpty());
        QTRY_COMPARE(signalOrder.order, (QStringList{"cached", "updated"}));
    }

    // Runs the whole chain through the service: one list request, then rules and rewards for each
    // program. The journal and the cache are read straight after loadPromotions(), so all seven
    // requests and the commit have to be finished when it returns. Only the two signals wait for
    // the event loop.
    void threeProgramsAskForDetailsInListOrderAndCommitOnce()
    {
        PromotionCache cache(&m_fx->service, nullptr);
        SignalOrder signalOrder(cache);
        LogCapture log;
        m_fx->service.loadPromotions(0, 3);

        QStringList paths;
        for (const auto &entry : m_fx->server.journal())
            paths << entry.method + " " + entry.path;
        QCOMPARE(paths, (QStringList{"GET /api/v1/loyalty-programs", "GET /api/v1/loyalty-programs/1/rules",
                                     "GET /api/v1/loyalty-programs/1/rewards", "GET /api/v1/loyalty-programs/2/rules",
                                     "GET /api/v1/loyalty-programs/2/rewards", "GET /api/v1/loyalty-programs/3/rules",
                                     "GET /api/v1/loyalty-programs/3/rewards"}));

        // Each program carries its own details (answers taken in request order).
        const QVariantList current = cache.getCachedPromotions();
        QCOMPARE(sortedIds(current), (QList<int>{1, 2, 3}));
        for (const QVariant &element : current) {
            const QVariantMap p = element.toMap();
            const QJsonObject stored = m_fx->record("loyalty_programs", "id", p.value("id").toInt());
            QCOMPARE(p.value("rules").toList().size(), stored.value("rules").toArray().size());
            // Without this check the loop below could pass on an empty list and prove nothing
            // about which program the rules belong to.
            QVERIFY(!p.value("rules").toList().isEmpty());
            // A details answer does not name its program when it reaches the cache, so the
            // program_id inside each rule and reward is what shows that no answer landed on a
            // neighbour.
            for (const QVariant &rule : p.value("rules").toList())
                QCOMPARE(rule.toMap().value("program_id").toInt(), p.value("id").toInt());
            for (const QVariant &reward : p.value("rewards").toList())
                QCOMPARE(reward.toMap().value("program_id").toInt(), p.value("id").toInt());
        }
        // Three answers arrive but the completion line and the save line appear once each: the
        // commit waits for the last answer instead of running for each program.
        QCOMPARE(log.count("PromotionCache: All promotion details loaded and cached"), 1);
        QVERIFY(log.contains("PromotionCache: Processing details for programId=2, rules=1, rewards=1"));
        QVERIFY(log.contains("  Rule[0] payment_method_ids: type=QVariantList, value=[]"));
        QCOMPARE(log.count("PromotionCache: Saved 3 promotions to " + m_path), 1);
        QCOMPARE(sortedIds(cache.loadFromJson()), (QList<int>{1, 2, 3}));

        QVERIFY(signalOrder.order.isEmpty());
        QTRY_COMPARE(signalOrder.order, (QStringList{"cached", "updated"}));
        // A further round of events gives a duplicate signal the chance to arrive; QTRY_COMPARE
        // alone stops as soon as the list first matches.
        QCoreApplication::processEvents();
        QCOMPARE(signalOrder.order.size(), 2);
    }

    // Logged out, the details requests are refused and nothing answers: the
    // test delivers the answers itself.
    void answersGoToTheQueuedIdsInOrder()
    {
        PromotionCache cache(&m_fx->service, nullptr);
        SignalOrder signalOrder(cache);
        m_fx->logOut();
        // The text element in the middle gets no place in the queue, so two answers complete this
        // page of three: the first belongs to program 5 at index 0, the second to program 6 at
        // index 2.
        cache.onPromotionsLoaded({program(5, "Lima"), "bukan program", program(6, "Enam")}, 2);
        QVERIFY(m_fx->server.journal().isEmpty());

        const QVariantList rulesA{QVariantMap{{"id", 51}, {"payment_method_ids", QVariantList{2, 3}}}};
        const QVariantList rulesB{QVariantMap{{"id", 61}}};
        LogCapture log;
        // Takes 5 from the front of the queue. Program 6 is still open, so neither the cached list
        // nor the file may change yet, although the log already reports the update of program 5.
        cache.onPromotionDetailsLoaded(rulesA, {QVariantMap{{"id", 501}}});
        QVERIFY(cache.getCachedPromotions().isEmpty()); // still waiting for program 6
        QVERIFY(!QFile::exists(m_path));
        QVERIFY(log.contains("  Rule[0] payment_method_ids: type=QVariantList, value=[2,3]"));
        QVERIFY(log.contains("PromotionCache: Updated promotion 5 with 1 rules, 1 rewards"));

        cache.onPromotionDetailsLoaded(rulesB, {});
        const QVariantList current = cache.getCachedPromotions();
        // The cached list keeps the text element in its place, while the file leaves it out; the
        // two may differ in length.
        QCOMPARE(current.size(), 3);
        QCOMPARE(current.at(0).toMap().value("rules").toList(), rulesA);
        QCOMPARE(current.at(1), QVariant("bukan program"));
        QCOMPARE(current.at(2).toMap().value("rules").toList(), rulesB);
        QCOMPARE(current.at(2).toMap().value("rewards").toList(), QVariantList{});
        // The text element is not written.
        QCOMPARE(idsAndNames(cache.loadFromJson()), (QStringList{"5:Lima", "6:Enam"}));
        QTRY_COMPARE(signalOrder.order, (QStringList{"cached", "updated"}));

        // One answer too many: a warning and no change.
        log.clear();
        // Taken before the surplus answer, so that an unchanged time, together with the missing
        // "Saved" line, shows that the file was not rewritten.
        const QDateTime written = QFileInfo(m_path).lastModified();
        cache.onPromotionDetailsLoaded(rulesA, {});
        QVERIFY(log.contains("PromotionCache: Received details but no pending program IDs"));
        QCOMPARE(cache.getCachedPromotions(), current);
        QVERIFY(!log.contains("PromotionCache: Saved"));
        QCOMPARE(QFileInfo(m_path).lastModified(), written);
        QCoreApplication::processEvents();
        QCOMPARE(signalOrder.order.size(), 2);
    }

    // A new page during a load starts over: its own queue, its own commit.
    void newPageRestartsTheQueue()
    {
        PromotionCache cache(&m_fx->service, nullptr);
        SignalOrder signalOrder(cache);
        m_fx->logOut();
        cache.onPromotionsLoaded({program(5, "Lima"), program(6, "Enam")}, 2);
        cache.onPromotionDetailsLoaded({QVariantMap{{"id", 51}}}, {});
        // Program 6 is still waiting here. If its id stayed in the queue, the next answer would go
        // to it and program 9 would get no rules; the new page has to empty the queue first.
        cache.onPromotionsLoaded({program(9, "Sembilan")}, 1);
        cache.onPromotionDetailsLoaded({QVariantMap{{"id", 91}}}, {});

        QCOMPARE(idsAndNames(cache.getCachedPromotions()), QStringList{"9:Sembilan"});
        QCOMPARE(cache.getCachedPromotions().first().toMap().value("rules").toList().first().toMap().value("id"),
                 QVariant(91));
        // One pair of signals for two pages: the abandoned page never reaches its commit and so
        // announces nothing.
        QTRY_COMPARE(signalOrder.order, (QStringList{"cached", "updated"}));
    }

    void fileThatCannotBeWrittenStillCommitsAndSignals()
    {
        // A folder where the file should be: nothing can be written or renamed over it.
        QVERIFY(QDir().mkpath(m_path));
        PromotionCache cache(&m_fx->service, nullptr);
        SignalOrder signalOrder(cache);
        LogCapture log;
        // A page without an id needs no details, so the failing write is attempted inside the call
        // and can be checked at once.
        const QVariantList page{QVariantMap{{"name", "Tanpa Id"}}};
        cache.onPromotionsLoaded(page, 1);

        QVERIFY2(log.contains("PromotionCache: Failed to save promotions to " + m_path + ": "), qPrintable(log.text()));
        QVERIFY(!log.contains("PromotionCache: Saved"));
        // The list in memory does not depend on the write: it is replaced and announced even
        // though saving failed.
        QCOMPARE(cache.getCachedPromotions(), page);
        QTRY_COMPARE(signalOrder.order, (QStringList{"cached", "updated"}));
        // No temporary file is left beside it.
        QCOMPARE(QDir(QFileInfo(m_path).path()).entryList(QDir::Files), QStringList());
    }

    void writeReplacesTheWholeFileAsOneArray()
    {
        PromotionCache cache(nullptr, nullptr);
        // The first write is longer and holds a non-map element. After the second write exactly
        // one program may remain, which rules out both appending and a leftover tail of the longer
        // text.
        cache.saveToJson({program(1, "Satu"), program(2, "Dua"), 3});
        cache.saveToJson({program(4, "Empat")});
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        QVERIFY(document.isArray());
        QCOMPARE(document.array().size(), 1);
        QCOMPARE(document.array().first().toObject().value("name").toString(), QStringLiteral("Empat"));
    }

    // The line column holds the log text up to the path; readBack() appends m_path, as that is
    // only known at run time.
    void readBack_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("programs");
        QTest::addColumn<QString>("line");

        QTest::newRow("an object instead of an array")
            << QByteArray(R"({"id": 1, "name": "Satu"})") << QStringList() << "PromotionCache: Invalid JSON format in ";
        QTest::newRow("not JSON") << QByteArray("[{\"id\": 1,") << QStringList()
                                  << "PromotionCache: Invalid JSON format in ";
        // Of the six elements only the two maps survive, in their order, and the logged count is 2
        // because it is taken after the filtering.
        QTest::newRow("numbers, texts, null and arrays in the array dropped")
            << QByteArray(R"([1, "dua", {"id": 3, "name": "Tiga"}, null, [4], {"id": 5, "name": "Lima"}])")
            << QStringList{"3:Tiga", "5:Lima"} << "PromotionCache: Loaded 2 promotions from cache file: ";
        QTest::newRow("an empty array") << QByteArray("[]") << QStringList()
                                        << "PromotionCache: Loaded 0 promotions from cache file: ";
        QTest::newRow("no file") << QByteArray() << QStringList() << "PromotionCache: Cache file does not exist: ";
    }

    void readBack()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, programs);
        QFETCH(QString, line);

        // Empty content means that no file is created at all, which is the "no file" row. An
        // existing file with an empty array is a row of its own.
        if (!content.isEmpty()) {
            QFile file(m_path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        const PromotionCache cache(nullptr, nullptr);
        LogCapture log;
        const QVariantList read = cache.loadFromJson();
        QCOMPARE(idsAndNames(read), programs);
        QVERIFY(log.contains("PromotionCache: Loading promotions from cache file: " + m_path));
        QVERIFY2(log.contains(line + m_path), qPrintable(log.text()));
        // loadFromJson() only returns what it read. It does not fill the cached list, so a caller
        // has to use the return value.
        QVERIFY(cache.getCachedPromotions().isEmpty());
    }

    void readBackLogsEachRulesPaymentMethods()
    {
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 150 characters are longer than the log allows for one value. The first 100 must appear
        // and the first 101 must not, which fixes the cut at exactly 100.
        const QString longText = QString(150, QLatin1Char('7'));
        file.write(QJsonDocument::fromVariant(QVariantList{QVariantMap{
                                                  {"id", 9},
                                                  {"name", "Diskon BCA"},
                                                  {"rules", QVariantList{QVariantMap{{"payment_method_ids", QVariantList{2}}},
                                                                         QVariantMap{{"payment_method_ids", longText}},
                                                                         QVariantMap{{"id", 3}}}}}})
                       .toJson());
        // Closing flushes the buffered text; otherwise loadFromJson() could read an incomplete
        // file while this one is still open.
        file.close();

        const PromotionCache cache(nullptr, nullptr);
        LogCapture log;
        QCOMPARE(cache.loadFromJson().size(), 1);
        QVERIFY2(log.contains("  Promo[9] 'Diskon BCA' -> Rule payment_method_ids: type=QVariantList, value=[2]"),
                 qPrintable(log.text()));
        QVERIFY(log.contains("  Promo[9] 'Diskon BCA' -> Rule payment_method_ids: type=QString, value="
                             + longText.left(100)));
        QVERIFY(!log.contains(longText.left(101)));
        // The third rule has no payment_method_ids key. It is still logged, with type "invalid"
        // and an empty value, instead of being passed over.
        QVERIFY(log.contains("  Promo[9] 'Diskon BCA' -> Rule payment_method_ids: type=invalid, value="));
    }

    void cacheAge()
    {
        PromotionCache cache(nullptr, nullptr);
        // -1 stands for "no file", so callers must test for it before comparing the age with a
        // limit.
        QCOMPARE(cache.cacheAgeSeconds(), qint64(-1));
        cache.saveToJson({program(1, "Satu")});
        const qint64 age = cache.cacheAgeSeconds();
        QVERIFY2(age >= 0 && age < 60, qPrintable(QString::number(age)));

        QFile file(m_path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Moves the modification time back one hour instead of waiting. The age must then be about
        // 3600 seconds, with a minute's tolerance for a slow run, which shows that it comes from
        // the file's own time.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        file.close();
        QVERIFY(qAbs(cache.cacheAgeSeconds() - 3600) < 60);
    }

    // The starting list is always programs 1 and 2. "after" is the expected list in memory and,
    // where "written" is true, in the file as well.
    void mergePushedProgram_data()
    {
        QTest::addColumn<QVariantMap>("pushed");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("written");

        QTest::newRow("known id: pushed keys replace, the others stay")
            << QVariantMap{{"id", 2}, {"name", "Dua Baru"}, {"active", false}} << QStringList{"1:Satu", "2:Dua Baru"}
            << true;
        // The id arrives as the text "1" and must still match the numeric id 1; otherwise the push
        // would be appended as a second program 1.
        QTest::newRow("known id as text") << QVariantMap{{"id", "1"}, {"name", "Satu Baru"}}
                                          << QStringList{"1:Satu Baru", "2:Dua"} << true;
        QTest::newRow("unknown id appended") << QVariantMap{{"id", 3}, {"name", "Tiga"}}
                                             << QStringList{"1:Satu", "2:Dua", "3:Tiga"} << true;
        QTest::newRow("id 0 changes nothing") << QVariantMap{{"id", 0}, {"name", "Nol"}}
                                              << QStringList{"1:Satu", "2:Dua"} << false;
        QTest::newRow("no id changes nothing") << QVariantMap{{"name", "Tanpa Id"}} << QStringList{"1:Satu", "2:Dua"}
                                               << false;
    }

    void mergePushedProgram()
    {
        QFETCH(QVariantMap, pushed);
        QFETCH(QStringList, after);
        QFETCH(bool, written);

        PromotionCache cache(nullptr, nullptr);
        QVariantMap two = program(2, "Dua");
        two.insert("rules", QVariantList{QVariantMap{{"id", 21}, {"any_product", true}, {"active", true}}});
        cache.onPromotionsLoaded({program(1, "Satu"), two}, 2);
        // Loading has just written the file. Removing it makes its later existence proof that the
        // merge itself wrote it.
        QVERIFY(QFile::remove(m_path));
        QSignalSpy cached(&cache, &PromotionCache::promotionsCached);
        // The spy is created after the load and still sees its signal, because that signal is
        // posted. Waiting for it here means that the final count of 1 would rise if the merge
        // emitted promotionsCached too.
        QVERIFY(cached.wait());

        LogCapture log;
        cache.updatePromotionFromWebSocket(pushed);
        const QVariantList current = cache.getCachedPromotions();
        QCOMPARE(idsAndNames(current), after);
        QCOMPARE(QFile::exists(m_path), written);
        if (written) {
            QCOMPARE(idsAndNames(cache.loadFromJson()), after);
            QVERIFY(log.contains(QStringLiteral("PromotionCache: Updated promotion %1 from WebSocket")
                                     .arg(pushed.value("id").toInt())));
        }
        // Program 2 keeps what the push did not carry.
        const QVariantMap merged = current.at(1).toMap();
        QCOMPARE(merged.value("rules").toList().size(), 1);
        QCOMPARE(merged.value("pos_ok"), QVariant(true));
        if (pushed.value("id").toInt() == 2)
            QCOMPARE(merged.value("active"), QVariant(false));
        QCoreApplication::processEvents();
        QCOMPARE(cached.count(), 1);
    }

private:
    std::unique_ptr<PromotionFixture> m_fx;
    QString m_path;
};

// The guiless main provides a QCoreApplication, which is enough for the posted signals and needs
// no display.
QTEST_GUILESS_MAIN(TestPromotionFile)
#include "tst_promotionfile.moc"
