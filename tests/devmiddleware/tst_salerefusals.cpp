/*
 * Posts a valid sale and variants of it with one value changed, and checks that a good one is
 * stored and a bad one is refused without a trace. figures_data() names the field, the raw value
 * and the expected answer; sale() builds the body from them and figures() posts it. The rows share
 * one fixture, so stored sales add up and stock runs down over the run, and each row compares the
 * store before and after its own request.
 */
#include "support/middlewarefixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

using namespace Tillora::Test;

namespace {
constexpr int kMachine = 9701;
constexpr int kSession = 9711;
const QString kBarcode = QStringLiteral("8991037100073"); // a demo item with stock
} // namespace

// The stand-in refuses a sale whose figures no careful middleware would
// store: 422 with a "detail", nothing recorded, no stock moved.
class TestSaleRefusals : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MiddlewareFixture> m_fx;
    // Grows over the whole run, so that each body gets a number of its own (R-REF-1, R-REF-2)
    // although the rows share one store.
    int m_number = 0;

    int solds() const { return m_fx->server.store().value(QStringLiteral("solds")).toArray().size(); }
    double stock() const { return m_fx->record(QStringLiteral("items"), QStringLiteral("barcode"), kBarcode).value(QStringLiteral("stock")).toDouble(); }

    // A sale the middleware accepts, with "@@" where the row puts its raw JSON value.
    QByteArray sale(const QString &field, const QByteArray &raw)
    {
        QJsonObject item{{"barcode", kBarcode}, {"name", "Mi Goreng"}, {"count", 2}, {"price", 3500},
                         {"total", 7000}, {"discount", 0}, {"final", 7000}, {"unit_id", 2}};
        QJsonObject body{{"number", QStringLiteral("R-REF-%1").arg(++m_number)}, {"user_id", m_fx->userId},
                         {"machine_id", kMachine}, {"session_id", kSession}, {"subtotal", 7000}, {"total", 7000},
                         {"payment_type", 1}, {"payment_method_id", 1}, {"payment", 10000}, {"customer_id", 0},
                         {"reward", 0}, {"additional_charge", 0}, {"allow_zero_stock", false}};
        // The placeholder is an ordinary string until the body is serialized; then it is swapped,
        // quotes included, for the raw bytes. With field total and raw 1e308, "total":"@@" becomes
        // "total":1e308, and raw lists or objects go in the same way.
        const QString placeholder = QStringLiteral("@@");
        if (field.startsWith(QLatin1String("items.0."))) {
            // "items.0." has 8 characters, so items.0.count leaves count, the key within the
            // product line.
            item.insert(field.mid(8), placeholder);
        } else if (field == QLatin1String("reward line")) {
            // The reward line comes second in the list, which is why its error names items[1].
            body.insert("items", QJsonArray{item, QJsonObject{{"barcode", "REWARD_PRODUCT_7"}, {"name", "Potongan"},
                                                              {"count", 1}, {"price", placeholder},
                                                              {"is_reward_line", true}, {"unit_id", 1}}});
        } else if (!field.isEmpty()) {
            // insert replaces a key the body has, such as total, and adds one it lacks, such as
            // change or payment_lines.
            body.insert(field, placeholder);
        }
        // Comes after the branches: rows that set items as a whole must keep their placeholder.
        if (!body.contains("items"))
            body.insert("items", QJsonArray{item});
        return QJsonDocument(body).toJson(QJsonDocument::Compact).replace("\"@@\"", raw);
    }

private slots:
    void initTestCase()
    {
        useApplicationIdentity();
        m_fx = std::make_unique<MiddlewareFixture>();
        m_fx->addMachineWithSession(kMachine, kSession);
    }

    void cleanupTestCase() { m_fx.reset(); }

    void init() { m_fx->startTest(); }

    void figures_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("detail");

        // The control row: it shows that the unchanged body is accepted, so a 422 in another row
        // comes from what that row changed.
        QTest::newRow("a plain sale is stored") << QString() << QByteArray() << 201 << QString();
        QTest::newRow("a reward line may take money off") << "reward line" << QByteArray("-3500") << 201 << QString();
        QTest::newRow("negative total") << "total" << QByteArray("-1000000") << 422 << "total must not be negative";
        QTest::newRow("negative payment") << "payment" << QByteArray("-1") << 422 << "payment must not be negative";
        QTest::newRow("negative change") << "change" << QByteArray("-500") << 422 << "change must not be negative";
        // JSON has no literal for NaN or infinity, so these two come as text and are refused by
        // type.
        QTest::newRow("NaN total as text") << "total" << QByteArray("\"NaN\"") << 422 << "total must be a number";
        QTest::newRow("inf total as text") << "total" << QByteArray("\"inf\"") << 422 << "total must be a number";
        QTest::newRow("total of 1e308") << "total" << QByteArray("1e308") << 422 << "total is out of range";
        // One above the bound, as is 1000001 for the item count further down.
        QTest::newRow("payment above 1e12 Rupiah") << "payment" << QByteArray("1000000000001") << 422
                                                   << "payment is out of range";
        QTest::newRow("missing total") << "total" << QByteArray("null") << 422 << "total must be a number";
        QTest::newRow("negative item count") << "items.0.count" << QByteArray("-5") << 422
                                             << "items[0].count must not be negative";
        QTest::newRow("item count of 1e300") << "items.0.count" << QByteArray("1e300") << 422
                                             << "items[0].count is out of range";
        QTest::newRow("item count above a million units") << "items.0.count" << QByteArray("1000001") << 422
                                                          << "items[0].count is out of range";
        QTest::newRow("item price as text") << "items.0.price" << QByteArray("\"3500\"") << 422
                                            << "items[0].price must be a number";
        // A reward line with this same price is accepted above; a product line is not.
        QTest::newRow("negative price of a product line") << "items.0.price" << QByteArray("-3500") << 422
                                                          << "items[0].price must not be negative";
        // A reward line may be negative, but its size is still bounded.
        QTest::newRow("reward line price of 1e308") << "reward line" << QByteArray("-1e308") << 422
                                                    << "items[1].price is out of range";
        QTest::newRow("items an object") << "items" << QByteArray(R"({"barcode":"8991037100073","count":1})") << 422
                                         << "items must be a list of objects";
        QTest::newRow("items holding a number") << "items" << QByteArray("[42]") << 422
                                                << "items must be a list of objects";
        QTest::newRow("payment line amount as text")
            << "payment_lines" << QByteArray(R"([{"payment_method_id":1,"amount":"NaN","is_cash_count":true}])")
            << 422 << "payment_lines[0].amount must be a number";
    }
    void figures()
    {
        QFETCH(QString, field);
        QFETCH(QByteArray, raw);
        QFETCH(int, status);
        QFETCH(QString, detail);
        const int soldsBefore = solds();
        const double stockBefore = stock();

        const Tillora::Models::ApiResponse reply =
            m_fx->http.post(m_fx->server.url() + QStringLiteral("/api/v1/solds"), sale(field, raw),
                            {QStringLiteral("Content-Type: application/json"),
                             QStringLiteral("Authorization: Bearer %1").arg(m_fx->token)});
        QCOMPARE(reply.statusCode, status);
        if (status == 201) {
            QCOMPARE(solds(), soldsBefore + 1);
            // The product line sells 2 units. The reward row expects the same 2, as its extra line
            // must not move the stock of this item.
            QCOMPARE(stock(), stockBefore - 2);
            return;
        }
        // For a refusal the client's message must be the server's detail text, word for word.
        QCOMPARE(reply.message, detail);
        QCOMPARE(solds(), soldsBefore);
        QCOMPARE(stock(), stockBefore);
    }
};

QTEST_GUILESS_MAIN(TestSaleRefusals)
#include "tst_salerefusals.moc"
