/*
 * Tests the cashier's product lookup and search against a local middleware filled with records
 * made for the edge cases. One fixture and one service serve the whole run: initTestCase() builds
 * them, init() logs in again before each test or data row, and records added by one test stay for
 * the later ones. Lookups answer with itemLoaded or itemLoadFailed, searches with itemsSearched or
 * itemsSearchFailed, and the spies are read right after the call because the signals arrive before
 * it returns. A scripted reply stands in where the body has to be odd.
 */
#include "support/middlewarefixture.h"
#include "services/cashier/productapiservice.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using Tillora::Services::Cashier::ProductApiService;
using namespace Tillora::Test;

namespace {
// The service's own refusal for products that may not be sold, compared word for word; an unknown
// code gets a different text.
const QString kNotForSale =
    QStringLiteral("Produk tidak tersedia untuk dijual via POS. Hubungi admin kalau ini seharusnya valid.");

// Fills in the fields the tests don't care about, so a record differs only in code, name and id.
// The price is a JSON number here; itemMapConversion() covers a price sent as text.
QJsonObject item(const QString &barcode, const QString &name, int id = 0)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("barcode"), barcode},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("sell_price"), 5000},
                       {QStringLiteral("stock"), 10},
                       {QStringLiteral("unit_id"), 1},
                       {QStringLiteral("unit_name"), QStringLiteral("PCS")}};
}
} // namespace

class TestProductApiService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useApplicationIdentity();
        m_fx = std::make_unique<MiddlewareFixture>();
        // The service is given pointers to the fixture's api and http objects, so the fixture has
        // to be made first and outlive it.
        m_service = std::make_unique<ProductApiService>(&m_fx->api, &m_fx->http, MiddlewareFixture::config());
        // The records AB and X are decoys: if the code AB/12 or X?1 were cut at its special
        // character, the lookup would find a wrong item and the name check would show it. PROD-001
        // and prod-001 differ in case alone.
        m_fx->addRecords(QStringLiteral("items"),
                         {item(QStringLiteral("T-8991001"), QStringLiteral("Teh Botol 350ml"), 9001),
                          item(QStringLiteral("PROD-001"), QStringLiteral("Paket Hemat"), 9002),
                          item(QStringLiteral("prod-001"), QStringLiteral("Prodia Sabun"), 9003),
                          item(QStringLiteral("T-P1"), QStringLiteral("Promo Gajian - Percentage Discount"), 9004),
                          item(QStringLiteral("T-P2"), QStringLiteral("Hemat - fixed amount discount"), 9005),
                          item(QStringLiteral("T-P3"), QStringLiteral("Beli 2 - Free Product"), 9006),
                          item(QStringLiteral("T-P4"), QStringLiteral("Bonus - FREE"), 9007),
                          item(QStringLiteral("T-P5"), QStringLiteral("Bonus - FREE ongkir"), 9008),
                          item(QStringLiteral("T-P6"), QStringLiteral("Bonus -FREE"), 9009),
                          item(QStringLiteral("AB/12"), QStringLiteral("Kabel AB"), 9010),
                          item(QStringLiteral("AB"), QStringLiteral("Wrong item: the slash split the path"), 9011),
                          item(QStringLiteral("X?1"), QStringLiteral("Lampu X"), 9012),
                          item(QStringLiteral("X"), QStringLiteral("Wrong item: the query was cut off"), 9013),
                          item(QStringLiteral("C#5"), QStringLiteral("Kertas C5"), 9014)});
    }

    void cleanupTestCase()
    {
        // The service goes first because it was built on objects that belong to the fixture.
        m_service.reset();
        m_fx.reset();
    }

    // Needed before each test because noTokenSendsNothing() logs out and the fixture is shared.
    void init() { m_fx->logIn(); }

    void itemLookup_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("expected"); // loaded: the item name; failed: the error text

        QTest::newRow("normal code") << "T-8991001" << true << "Teh Botol 350ml";
        // The prefix is matched with its case: PROD-001 is refused although the record exists,
        // while prod-001 in the next row loads.
        QTest::newRow("PROD- prefix refused") << "PROD-001" << false << kNotForSale;
        QTest::newRow("lower-case prod- accepted") << "prod-001" << true << "Prodia Sabun";
        QTest::newRow("Percentage Discount suffix refused") << "T-P1" << false << kNotForSale;
        // Unlike the prefix, the name's suffix is matched without regard to case.
        QTest::newRow("suffix in lower case refused") << "T-P2" << false << kNotForSale;
        QTest::newRow("Free Product suffix refused") << "T-P3" << false << kNotForSale;
        QTest::newRow("FREE suffix refused") << "T-P4" << false << kNotForSale;
        // The marker has to end the name. "Bonus - FREE" is refused, but with " ongkir" after it
        // the product can be sold; the next row shows that the space after the hyphen counts too.
        QTest::newRow("text after the suffix accepted") << "T-P5" << true << "Bonus - FREE ongkir";
        QTest::newRow("hyphen without space accepted") << "T-P6" << true << "Bonus -FREE";
        QTest::newRow("slash stays in one path segment") << "AB/12" << true << "Kabel AB";
        QTest::newRow("question mark stays in the path") << "X?1" << true << "Lampu X";
        QTest::newRow("hash stays in the path") << "C#5" << true << "Kertas C5";
        // The code passes the service's own rules, so the error text is the server's and not
        // kNotForSale.
        QTest::newRow("unknown code gives the middleware's text") << "NOPE-404" << false << "Item not found";
    }

    void itemLookup()
    {
        QFETCH(QString, code);
        QFETCH(bool, loaded);
        QFETCH(QString, expected);

        QSignalSpy ok(m_service.get(), &ProductApiService::itemLoaded);
        QSignalSpy failed(m_service.get(), &ProductApiService::itemLoadFailed);
        m_service->getItemForCashier(code);

        // One lookup must give one answer: both signals together, or none, would be a fault that
        // the checks below might not show.
        QCOMPARE(ok.count() + failed.count(), 1);
        if (loaded) {
            QCOMPARE(ok.count(), 1);
            const QVariantMap map = ok.first().first().toMap();
            // The barcode must equal the code that was asked for, which also catches an answer
            // with one of the decoy records.
            QCOMPARE(map.value(QStringLiteral("barcode")).toString(), code);
            QCOMPARE(map.value(QStringLiteral("name")).toString(), expected);
        } else {
            QCOMPARE(failed.count(), 1);
            QCOMPARE(failed.first().first().toString(), expected);
        }
    }

    // A 2xx whose body holds no item fails with that cause; it is no "unknown
    // item" answer (a restore keeps the line as it was sold).
    void replyWithoutAnItemFails_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty list") << QByteArray("[]");
        // A list is refused even when it holds a usable item: the reply has to be the item object
        // itself.
        QTest::newRow("list of the item") << QByteArray(R"([{"barcode":"T-LIST","name":"Teh"}])");
        QTest::newRow("empty object") << QByteArray("{}");
        // The barcode decides whether an object counts as an item; an id and a name are not
        // enough, and the next row treats an empty barcode like an absent one.
        QTest::newRow("object without a barcode") << QByteArray(R"({"id":9001,"name":"Teh Botol 350ml"})");
        QTest::newRow("empty barcode") << QByteArray(R"({"id":9001,"barcode":"","name":"Teh Botol 350ml"})");
    }
    void replyWithoutAnItemFails()
    {
        QFETCH(QByteArray, body);
        Tillora::DevMiddleware::ScriptedReply reply;
        reply.body = body;
        // The reply is used up by the one lookup below, so it doesn't linger in the shared server
        // for the next row.
        reply.times = 1;
        m_fx->server.script(QStringLiteral("GET"), QStringLiteral("/api/v1/items/T-EMPTY/cashier"), reply);
        QSignalSpy ok(m_service.get(), &ProductApiService::itemLoaded);
        QSignalSpy failed(m_service.get(), &ProductApiService::itemLoadFailed);
        m_service->getItemForCashier(QStringLiteral("T-EMPTY"));
        QCOMPARE(ok.count(), 0);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("Jawaban server tidak berisi data barang."));
        // Together the three values tell this case from an unknown item: the request succeeded
        // with 200, so it is no refusal, yet the reply held no item.
        QVERIFY(m_service->lastReplyHeldNoItem());
        QVERIFY(!m_service->lastFailureWasRefusal());
        QCOMPARE(m_service->lastFailureStatus(), 200);

        // The next lookup starts afresh.
        m_service->getItemForCashier(QStringLiteral("NOPE-404"));
        QVERIFY(!m_service->lastReplyHeldNoItem());
        QVERIFY(m_service->lastFailureWasRefusal());
    }

    void itemMapConversion()
    {
        // The fields that compete have different values, so the result shows which one was taken:
        // unit_name beats unit, and item_flag 2 beats flag 9. The price is text on purpose.
        QJsonObject raw{{QStringLiteral("id"), 9101},
                        {QStringLiteral("barcode"), QStringLiteral("T-MAP")},
                        {QStringLiteral("name"), QStringLiteral("Beras 5kg")},
                        {QStringLiteral("sell_price"), QStringLiteral("72500")},
                        {QStringLiteral("stock"), 3.5},
                        {QStringLiteral("unit_id"), 4},
                        {QStringLiteral("unit_name"), QStringLiteral("KARUNG")},
                        {QStringLiteral("unit"), QStringLiteral("ignored")},
                        {QStringLiteral("category_id"), 12},
                        {QStringLiteral("item_flag"), 2},
                        {QStringLiteral("flag"), 9},
                        {QStringLiteral("prices"), QJsonArray{QJsonObject{{QStringLiteral("qty"), 2}}}},
                        {QStringLiteral("cost_price"), 60000}};
        m_fx->addRecords(QStringLiteral("items"), {raw});
        // A sparse record with no id, flag or unit_name. The unit has to fall back to KG, and
        // absent fields must stay out of the map instead of turning into zeros.
        m_fx->addRecords(QStringLiteral("items"), {QJsonObject{{QStringLiteral("barcode"), QStringLiteral("T-UNIT")},
                                                               {QStringLiteral("name"), QStringLiteral("Gula")},
                                                               {QStringLiteral("unit"), QStringLiteral("KG")}}});

        QSignalSpy ok(m_service.get(), &ProductApiService::itemLoaded);
        m_service->getItemForCashier(QStringLiteral("T-MAP"));
        QCOMPARE(ok.count(), 1);
        // takeFirst() also empties the spy, so the count after the second lookup is 1 again.
        const QVariantMap map = ok.takeFirst().first().toMap();
        const QStringList expectedKeys = {"barcode", "category_id", "flag", "id", "name", "prices",
                                          "sell_price", "stock", "unit", "unit_id"};
        // QVariantMap keeps its keys sorted, so the order is alphabetical. unit_name and item_flag
        // are gone as well, because their values moved to unit and flag.
        QCOMPARE(map.keys(), expectedKeys); // no allow_decimal_qty, no cost_price
        QCOMPARE(map.value("sell_price").typeId(), QMetaType::Double);
        QCOMPARE(map.value("sell_price").toDouble(), 72500.0);
        QCOMPARE(map.value("unit").toString(), QStringLiteral("KARUNG"));
        QCOMPARE(map.value("flag").toInt(), 2);
        QCOMPARE(map.value("prices").toList().size(), 1);

        m_service->getItemForCashier(QStringLiteral("T-UNIT"));
        QCOMPARE(ok.count(), 1);
        const QVariantMap plain = ok.takeFirst().first().toMap();
        QCOMPARE(plain.value("unit").toString(), QStringLiteral("KG"));
        QVERIFY(!plain.contains("flag"));
        QVERIFY(!plain.contains("id"));
    }

    void noTokenSendsNothing()
    {
        m_fx->logOut();
        // Emptied after the log-out, so a single entry at the end would mean that one of the two
        // calls reached the server without a token.
        m_fx->server.clearJournal();
        QSignalSpy itemFailed(m_service.get(), &ProductApiService::itemLoadFailed);
        QSignalSpy searchFailed(m_service.get(), &ProductApiService::itemsSearchFailed);
        m_service->getItemForCashier(QStringLiteral("T-8991001"));
        m_service->searchItems(QStringLiteral("Teh"), 0, 10);
        QCOMPARE(itemFailed.count(), 1);
        QCOMPARE(itemFailed.first().first().toString(),
                 QStringLiteral("No access token available. Please login first."));
        QCOMPARE(searchFailed.count(), 1);
        QVERIFY(m_fx->server.journal().isEmpty());
    }

    void searchPagesWithHiddenCount()
    {
        // 25 products match; the first page of 10 holds two placeholders.
        QList<QJsonObject> items;
        for (int i = 1; i <= 25; ++i) {
            // Pads the number to two digits, so 1 gives ZPG-01 and 25 gives ZPG-25.
            QString code = QStringLiteral("ZPG-%1").arg(i, 2, 10, QLatin1Char('0'));
            QString name = QStringLiteral("Zpage Barang %1").arg(i);
            // Product 3 is hidden by its code and product 7 by its name. Both names still contain
            // "Zpage", so the server finds and counts them.
            if (i == 3)
                code = QStringLiteral("PROD-ZPG-3");
            if (i == 7)
                name = QStringLiteral("Zpage Bundle - FREE");
            items.append(item(code, name, 9200 + i));
        }
        m_fx->addRecords(QStringLiteral("items"), items);

        QSignalSpy searched(m_service.get(), &ProductApiService::itemsSearched);
        m_fx->server.clearJournal();
        m_service->searchItems(QStringLiteral("zpage"), 0, 10);
        QCOMPARE(searched.count(), 1);
        QVariantList results = searched.first().at(0).toList();
        QCOMPARE(results.size(), 8);
        // The total is the server's count less the products hidden on this page: 25 - 2 = 23,
        // while 10 - 2 = 8 are left to show.
        QCOMPARE(searched.first().at(1).toInt(), 23);
        // In search results the code stands in "id", not in "barcode", so the prefix is looked for
        // there.
        for (const QVariant &r : results)
            QVERIFY(!r.toMap().value("id").toString().startsWith("PROD-"));

        const QList<JournalEntry> sent = m_fx->requests("GET", "/api/v1/items/search");
        QCOMPARE(sent.size(), 1);
        const QUrlQuery query(sent.first().query);
        QCOMPARE(query.queryItemValue("q"), QStringLiteral("zpage"));
        QCOMPARE(query.queryItemValue("skip"), QStringLiteral("0"));
        QCOMPARE(query.queryItemValue("limit"), QStringLiteral("10"));

        // The last page has no placeholders: the middleware's count stands.
        searched.clear();
        // Skipping 20 of 25 leaves 5 products, none of them hidden. The total is 25 here and 23 on
        // the first page, because a page takes off only what it hid itself.
        m_service->searchItems(QStringLiteral("zpage"), 20, 10);
        QCOMPARE(searched.first().at(0).toList().size(), 5);
        QCOMPARE(searched.first().at(1).toInt(), 25);
    }

    void searchReplyShapes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("results");
        QTest::addColumn<int>("total");

        // Both products are hidden, so 1 - 2 would give -1; the total stops at 0.
        QTest::newRow("count below the hidden products gives 0")
            << QByteArray(R"({"data":[{"id":"PROD-1","title":"a"},{"id":"B","title":"b - FREE"}],"count":1})") << 0 << 0;
        // Without a usable list there are no results, but the count of 7 is still passed on.
        QTest::newRow("data not a list keeps the count")
            << QByteArray(R"({"data":"none","count":7})") << 0 << 7;
        // The number and the string are dropped and product A stays. The total is not worked out
        // from the results: with no count it is 0 beside one result.
        QTest::newRow("no count gives 0 and non-maps are dropped")
            << QByteArray(R"({"data":[{"id":"A","title":"a"},5,"x"]})") << 1 << 0;
    }

    void searchReplyShapes()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, results);
        QFETCH(int, total);
        Tillora::DevMiddleware::ScriptedReply reply;
        reply.body = body;
        m_fx->server.script("GET", "/api/v1/items/search", reply);
        QSignalSpy searched(m_service.get(), &ProductApiService::itemsSearched);
        m_service->searchItems(QStringLiteral("x"), 0, 10);
        // The server is shared, so the scripted reply must not stay for later searches. It is
        // cleared before the checks because a failed QCOMPARE leaves the function at once.
        m_fx->server.clearScripts();
        QCOMPARE(searched.count(), 1);
        QCOMPARE(searched.first().at(0).toList().size(), results);
        QCOMPARE(searched.first().at(1).toInt(), total);
    }

    void searchFailureCarriesMiddlewareText()
    {
        QSignalSpy failed(m_service.get(), &ProductApiService::itemsSearchFailed);
        // The negative skip gets the search refused, and the reason has to arrive unchanged as the
        // first argument of itemsSearchFailed.
        m_service->searchItems(QStringLiteral("x"), -1, 10);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("skip must be 0 or more and limit 1 or more"));
    }

private:
    // Declared before the service, so that it is destroyed after it if cleanupTestCase() has not
    // reset them.
    std::unique_ptr<MiddlewareFixture> m_fx;
    std::unique_ptr<ProductApiService> m_service;
};

QTEST_GUILESS_MAIN(TestProductApiService)
#include "tst_productapiservice.moc"
