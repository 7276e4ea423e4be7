/*
 * Checks the arithmetic of a cart line and its conversion to and from a map. The total is price
 * times quantity less a discount, never below zero, and the discount is the sum of the applied
 * promotions when there are any, otherwise the discount field. The tests reach this rule by
 * calling calculateTotal(), by appending a promotion and by reading a map, and each way must give
 * the same kind of result. Each test builds its own items.
 */
#include "models/cartitem.h"

#include <QtTest>

using Tillora::Models::CartItem;

namespace {

// Only the amount varies between entries, as the total depends on nothing else in them.
QVariantMap promo(double amount)
{
    return QVariantMap{{QStringLiteral("program_id"), 1}, {QStringLiteral("amount"), amount}};
}

} // namespace

class TestCartItem : public QObject
{
    Q_OBJECT
private slots:
    void total_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("discount");
        QTest::addColumn<QVariantList>("promotions");
        QTest::addColumn<double>("expected");

        QTest::newRow("discount field without promotions") << 100.0 << 3.0 << 50.0 << QVariantList() << 250.0;
        // The promotions add up to 50, the same as the field: 300 - 50 = 250. If both were
        // subtracted, the result would be 200.
        QTest::newRow("promotions 40 and 10 replace the discount field")
            << 100.0 << 3.0 << 50.0 << QVariantList{promo(40), promo(10)} << 250.0;
        // Here the two sources differ: 300 - 70 = 230, while the field alone would give 250.
        QTest::newRow("promotions 40 and 30 ignore the discount field")
            << 100.0 << 3.0 << 50.0 << QVariantList{promo(40), promo(30)} << 230.0;
        QTest::newRow("discount above gross clamps at zero") << 100.0 << 3.0 << 500.0 << QVariantList() << 0.0;
        // Only the last entry counts: 200 - 15 = 185. The list is not empty, so the field of 80
        // stays out, though two entries add nothing.
        QTest::newRow("non-map entry and entry without amount count zero")
            << 100.0 << 2.0 << 80.0
            << QVariantList{QVariant(QStringLiteral("junk")), QVariantMap{{QStringLiteral("name"), QStringLiteral("x")}},
                            promo(15)}
            << 185.0;
        QTest::newRow("fractional quantity") << 12000.0 << 0.25 << 0.0 << QVariantList() << 3000.0;
    }
    void total()
    {
        QFETCH(double, price);
        QFETCH(double, qty);
        QFETCH(double, discount);
        QFETCH(QVariantList, promotions);
        QFETCH(double, expected);

        CartItem item(QStringLiteral("899"), QStringLiteral("Teh"), price, qty, 1, QStringLiteral("PCS"));
        item.discount = discount;
        item.appliedPromotions = promotions;
        // The fields were assigned directly after construction, so the total has to be recomputed
        // before it is read.
        item.calculateTotal();
        QCOMPARE(item.total, expected);
        QCOMPARE(item.finalAmount, expected);
    }

    void appendAppliedPromotionRecomputes()
    {
        CartItem item(QStringLiteral("899"), QStringLiteral("Teh"), 5000, 4, 1, QStringLiteral("PCS"));
        item.discount = 1000; // ignored as soon as a promotion is applied
        // The test does not call calculateTotal() afterwards; appending must do that itself. 5000
        // x 4 = 20000, less the amount of 2000, gives 18000.
        item.appendAppliedPromotion(7, QStringLiteral("Hemat"), QStringLiteral("percent"), 10, 2000, 3);
        QCOMPARE(item.total, 18000.0);
        QCOMPARE(item.totalDiscount(), 2000.0);
        const QVariantMap entry = item.appliedPromotions.first().toMap();
        QCOMPARE(entry.value("program_id").toInt(), 7);
        QCOMPARE(entry.value("name").toString(), QStringLiteral("Hemat"));
        QCOMPARE(entry.value("mode").toString(), QStringLiteral("percent"));
        QCOMPARE(entry.value("value").toDouble(), 10.0);
        QCOMPARE(entry.value("amount").toDouble(), 2000.0);
        QCOMPARE(entry.value("sequence").toInt(), 3);
    }

    void fromVariantMapQuantity_data()
    {
        QTest::addColumn<QVariantMap>("map");
        QTest::addColumn<double>("qty");
        QTest::newRow("count when qty is absent") << QVariantMap{{"count", 2}} << 2.0;
        // Both keys are given with different values, so the row shows which one is preferred.
        QTest::newRow("qty wins over count") << QVariantMap{{"qty", 3}, {"count", 2}} << 3.0;
        QTest::newRow("neither gives zero") << QVariantMap{} << 0.0;
        QTest::newRow("numeric text converts") << QVariantMap{{"qty", "1.5"}} << 1.5;
        // Text that is not a number must end as a quantity of zero, not as an error.
        QTest::newRow("unreadable text gives zero") << QVariantMap{{"qty", "abc"}} << 0.0;
    }
    void fromVariantMapQuantity()
    {
        QFETCH(QVariantMap, map);
        QFETCH(double, qty);
        QCOMPARE(CartItem::fromVariantMap(map).qty, qty);
    }

    void roundTripKeepsTotalAndCarriesPromotionSum()
    {
        CartItem item(QStringLiteral("899"), QStringLiteral("Teh"), 100, 3, 4, QStringLiteral("PCS"));
        item.id = 12;
        item.taxId = 3;
        // Set to a value other than the promotion sum of 70, so the map shows which of the two was
        // written.
        item.discount = 50;
        item.note = QStringLiteral("tanpa gula");
        item.promotionApplied = QVariantMap{{"program_id", 9}};
        item.appliedPromotions = QVariantList{promo(40), promo(30)};
        item.calculateTotal();

        const QVariantMap map = item.toVariantMap();
        // The map carries the promotion sum, 40 + 30, and not the field's own 50.
        QCOMPARE(map.value("discount").toDouble(), 70.0);
        QCOMPARE(map.value("count").toDouble(), 3.0);
        QCOMPARE(map.value("final").toDouble(), 230.0);

        const CartItem back = CartItem::fromVariantMap(map);
        QCOMPARE(back.id, 12);
        QCOMPARE(back.unitId, 4);
        QCOMPARE(back.unit, QStringLiteral("PCS"));
        QCOMPARE(back.taxId, 3);
        QCOMPARE(back.discount, 70.0);
        QCOMPARE(back.appliedPromotions.size(), 2);
        QCOMPARE(back.promotionApplied.value("program_id").toInt(), 9);
        QCOMPARE(back.note, QStringLiteral("tanpa gula"));
        // The item read back has a discount of 70 and the promotions as well, but the amount is
        // taken off once: 300 - 70 = 230. Counting both would give 160.
        QCOMPARE(back.total, 230.0);
        QCOMPARE(back.finalAmount, 230.0);
    }

    void fromVariantMapRecomputesTotalIgnoringStoredOne()
    {
        // The stored totals are deliberately absurd. The result must come from the other values:
        // 2000 x 2 - 500 = 3500.
        const CartItem item = CartItem::fromVariantMap(
            {{"price", 2000}, {"qty", 2}, {"discount", 500}, {"total", 999999}, {"final", 1}});
        QCOMPARE(item.total, 3500.0);
        QCOMPARE(item.finalAmount, 3500.0);
    }

    void optionalKeysOnlyWhenSet()
    {
        // A plain item without promotions or a note must leave these keys out, not write them
        // empty.
        const QVariantMap map = CartItem(QStringLiteral("1"), QStringLiteral("A"), 10, 1, 0, QString()).toVariantMap();
        QVERIFY(!map.contains("promotion_applied"));
        QVERIFY(!map.contains("applied_promotions"));
        QVERIFY(!map.contains("note"));
        QCOMPARE(map.value("total").toDouble(), 10.0);
    }
};

QTEST_GUILESS_MAIN(TestCartItem)
#include "tst_cartitem.moc"
