/*
 * These tests check how much of a cart line is still left to spend after discounts, using plain
 * variant maps as lines. A ledger is built from the cart, which records an opening discount under
 * each line's key; applyDiscount() then adds to those entries and the netSubtotal functions
 * subtract them from a line's gross. Lines with the same key share one entry, so the order of
 * lines and the way of summing them change the figures. Lines can be addressed by their map or by
 * their position in the list given to the constructor, and both ways have to agree.
 */
#include "services/promotion/promotionspendledger.h"

#include <QtTest>

using Tillora::Services::Cashier::PromotionSpendLedger;

namespace {

// The three named values overwrite the same keys in extra. As extra is taken by value, the
// caller's map stays as it was.
QVariantMap line(const QString &barcode, double qty, double price, QVariantMap extra = {})
{
    extra.insert("barcode", barcode);
    extra.insert("qty", qty);
    extra.insert("price", price);
    return extra;
}

// Builds an applied_promotions list with one map per amount. Negative amounts are allowed, because
// the opening discount has to ignore them.
QVariantList promos(std::initializer_list<double> amounts)
{
    QVariantList list;
    for (double a : amounts)
        list.append(QVariantMap{{"program_id", 1}, {"amount", a}});
    return list;
}

} // namespace

// Expected figures are written out by hand in the tables and tests instead of being recomputed, so
// a changed rule shows up as a different number.
class TestPromotionSpendLedger : public QObject
{
    Q_OBJECT

private slots:
    // The first key that is present decides, even when its value is empty or 0. Barcode comes
    // before code, and id before odoo_product_id before product_id; the name is used only when
    // there is no barcode text and no positive id.
    void keysReadByPresence_data()
    {
        QTest::addColumn<QVariantMap>("line");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("productId");

        QTest::newRow("barcode wins") << QVariantMap{{"barcode", "899A"}, {"code", "PLU1"}, {"id", 3}}
                                      << "barcode:899A" << 3;
        // The barcode is present but empty, so code is not looked at and the key falls through to
        // the product id 12.
        QTest::newRow("empty barcode hides code: product key")
            << QVariantMap{{"barcode", ""}, {"code", "899B"}, {"id", 12}} << "product:12" << 12;
        QTest::newRow("no barcode key: code is the barcode") << QVariantMap{{"code", "899C"}, {"id", 5}}
                                                             << "barcode:899C" << 5;
        // productId() returns -4 unchanged, but only a positive id may form a product key, hence
        // the name.
        QTest::newRow("no barcode, no positive id: name key")
            << QVariantMap{{"id", -4}, {"name", "Tahu Putih"}} << "name:Tahu Putih" << -4;
        QTest::newRow("nameless and idless") << QVariantMap{{"qty", 1}} << "name:" << 0;
        QTest::newRow("id 0 hides product_id 7") << QVariantMap{{"id", 0}, {"product_id", 7}} << "name:" << 0;
        QTest::newRow("odoo_product_id before product_id")
            << QVariantMap{{"odoo_product_id", 21}, {"product_id", 7}} << "product:21" << 21;
        QTest::newRow("product_id last") << QVariantMap{{"product_id", 7}} << "product:7" << 7;
        QTest::newRow("id as text") << QVariantMap{{"id", "44"}} << "product:44" << 44;
        QTest::newRow("id not a number") << QVariantMap{{"id", "x"}, {"name", "N"}} << "name:N" << 0;
    }

    void keysReadByPresence()
    {
        QFETCH(QVariantMap, line);
        QFETCH(QString, key);
        QFETCH(int, productId);
        QCOMPARE(PromotionSpendLedger::lineKey(line), key);
        QCOMPARE(PromotionSpendLedger::productId(line), productId);
    }

    // The opening discount is the part of "discount" that promotions do not explain: the discount
    // minus the positive promotion amounts, never below 0. For example 5000 with promotions of
    // 3000 and -1000 leaves 2000.
    void openingDiscount_data()
    {
        QTest::addColumn<QVariantMap>("line");
        QTest::addColumn<double>("opening");

        QTest::newRow("manual discount only") << QVariantMap{{"discount", 2500}} << 2500.0;
        QTest::newRow("promotion amounts taken out, negative one ignored")
            << QVariantMap{{"discount", 5000}, {"applied_promotions", promos({3000, -1000})}} << 2000.0;
        QTest::newRow("promotions above the discount floor at 0")
            << QVariantMap{{"discount", 1000}, {"applied_promotions", promos({3000})}} << 0.0;
        QTest::newRow("negative discount counts as 0")
            << QVariantMap{{"discount", -500}, {"applied_promotions", promos({})}} << 0.0;
        QTest::newRow("non-map elements ignored")
            << QVariantMap{{"discount", 4000}, {"applied_promotions", QVariantList{7, "x", QVariantMap{{"amount", 1500}}}}}
            << 2500.0;
        QTest::newRow("no discount at all") << QVariantMap{} << 0.0;
    }

    void openingDiscount()
    {
        QFETCH(QVariantMap, line);
        QFETCH(double, opening);
        QCOMPARE(PromotionSpendLedger::openingDiscount(line), opening);
    }

    void netSubtotalAfterOpeningDiscount()
    {
        // Gross 2 x 10000 = 20000. Of the discount of 5000, 3000 comes from a promotion, so 2000
        // is taken off and 18000 is left.
        const QVariantMap a = line("A", 2, 10000, {{"discount", 5000}, {"applied_promotions", promos({3000, -1000})}});
        // Uses the fallback names: count stands in for qty and sellPrice for price, giving 3 x
        // 1500 = 4500.
        const QVariantMap bCountAndSellPrice{{"barcode", "B"}, {"count", 3}, {"sellPrice", 1500}};
        const QVariantMap reward = line("REWARD_1_1", 1, -5000, {{"is_reward_line", true}, {"discount", 9000}});
        const QVariantMap overdrawn = line("C", 1, 1000, {{"discount", 4000}});
        const PromotionSpendLedger ledger(QVariantList{a, bCountAndSellPrice, reward, overdrawn, 42});

        QCOMPARE(ledger.netSubtotal(a), 18000.0);
        QCOMPARE(ledger.netSubtotal(bCountAndSellPrice), 4500.0);
        // A reward line starts no entry: only its own gross counts (and never below 0).
        QCOMPARE(ledger.netSubtotal(line("REWARD_1_1", 1, 700)), 700.0);
        QCOMPARE(ledger.netSubtotal(reward), 0.0);
        QCOMPARE(ledger.netSubtotal(overdrawn), 0.0);
        // qty present but empty hides count; price present hides sellPrice.
        QCOMPARE(ledger.netSubtotal(QVariantMap{{"barcode", "D"}, {"qty", QVariant()}, {"count", 4}, {"price", 100}}), 0.0);
        // The price arrives as the text "250" and is still read as a number: 2 x 250 = 500. The
        // sellPrice of 9 is hidden by it.
        QCOMPARE(ledger.netSubtotal(QVariantMap{{"barcode", "D"}, {"qty", 2}, {"price", "250"}, {"sellPrice", 9}}), 500.0);
    }

    void linesSharingAKeyShareOneEntry()
    {
        const QVariantMap first = line("SAME", 1, 10000, {{"discount", 3000}});
        const QVariantMap second = line("SAME", 2, 10000, {{"discount", 1000}});
        PromotionSpendLedger ledger(QVariantList{first, second});
        // The later line's opening discount replaces the earlier one's.
        QCOMPARE(ledger.netSubtotal(first), 9000.0);
        QCOMPARE(ledger.netSubtotal(second), 19000.0);

        // A spread onto both lands in the one entry: 1/3 and 2/3 of 3000.
        ledger.applyDiscount(QVariantList{first, second}, {}, true, 3000);
        QCOMPARE(ledger.netSubtotal(first), 6000.0);
        QCOMPARE(ledger.netSubtotal(second), 16000.0);
    }

    void applyDiscountSpreadsByGross_data()
    {
        QTest::addColumn<QSet<int>>("productIds");
        QTest::addColumn<bool>("wholeOrder");
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("netA");
        QTest::addColumn<double>("netB");
        QTest::addColumn<double>("netC");

        // A: product 1, gross 10000; B: product 2, gross 20000; C: product 3, gross 5000.
        QTest::newRow("3000 over products 1 and 2: 1000 and 2000") << QSet<int>{1, 2} << false << 3000.0 << 9000.0
                                                                   << 18000.0 << 5000.0;
        // 3500 over a gross of 35000 is a tenth of each line, so the lines lose 1000, 2000 and
        // 500.
        QTest::newRow("whole order 3500 over all three")
            << QSet<int>{} << true << 3500.0 << 9000.0 << 18000.0 << 4500.0;
        QTest::newRow("whole order ignores the product set") << QSet<int>{3} << true << 3500.0 << 9000.0 << 18000.0
                                                             << 4500.0;
        QTest::newRow("zero amount changes nothing") << QSet<int>{1, 2} << false << 0.0 << 10000.0 << 20000.0 << 5000.0;
        QTest::newRow("negative amount changes nothing")
            << QSet<int>{1, 2} << true << -2000.0 << 10000.0 << 20000.0 << 5000.0;
        QTest::newRow("no eligible line changes nothing") << QSet<int>{99} << false << 3000.0 << 10000.0 << 20000.0
                                                          << 5000.0;
        // The entry may take more than the line is worth. The floor is applied when the net is
        // read, so the result is 0 and not -3000.
        QTest::newRow("amount above the gross floors the net at 0")
            << QSet<int>{3} << false << 8000.0 << 10000.0 << 20000.0 << 0.0;
    }

    void applyDiscountSpreadsByGross()
    {
        QFETCH(QSet<int>, productIds);
        QFETCH(bool, wholeOrder);
        QFETCH(double, amount);
        const QVariantMap a = line("A", 1, 10000, {{"id", 1}});
        const QVariantMap b = line("B", 2, 10000, {{"id", 2}});
        const QVariantMap c = line("C", 1, 5000, {{"id", 3}});
        // A reward line of product 1 never takes a share, even for the whole order.
        const QVariantMap reward = line("R", 1, 100000, {{"id", 1}, {"is_reward_line", true}});
        // The reward line at index 1 and the text at index 4 are placed among the real lines on
        // purpose: positions count all elements, so B is at 2 and C at 3.
        const QVariantList items{a, reward, b, c, "not a line"};
        PromotionSpendLedger ledger(items);
        ledger.applyDiscount(items, productIds, wholeOrder, amount);

        QTEST(ledger.netSubtotal(a), "netA");
        QTEST(ledger.netSubtotal(b), "netB");
        QTEST(ledger.netSubtotal(c), "netC");
        QCOMPARE(ledger.netSubtotal(reward), 100000.0);

        // The positional path over the constructor's lines gives the same figures.
        PromotionSpendLedger positional(items);
        positional.applyDiscount(productIds, wholeOrder, amount);
        QTEST(positional.netSubtotalAt(0), "netA");
        QTEST(positional.netSubtotalAt(2), "netB");
        QTEST(positional.netSubtotalAt(3), "netC");
        QCOMPARE(positional.netSubtotalAt(1), 0.0); // a reward line is not a ledger line
        QCOMPARE(positional.netSubtotalAt(4), 0.0);
        // The positions of the reward line and the text, and 99, which lies beyond the end, add
        // nothing to the sum.
        QCOMPARE(positional.netSubtotalOf({0, 1, 2, 3, 4, 99}),
                 ledger.netSubtotal(a) + ledger.netSubtotal(b) + ledger.netSubtotal(c));
    }

    void netSubtotalOfTakesASharedEntryOnce()
    {
        // Two lines with one barcode: 2000 taken from their shared entry.
        const QVariantList items{line("S", 1, 3000, {{"id", 7}}), line("S", 1, 5000, {{"id", 7}}),
                                 line("T", 1, 1000, {{"id", 8}})};
        PromotionSpendLedger ledger(items);
        // The shares are 750 and 1250, by gross 3000 and 5000, and together put 2000 into the
        // shared entry. The sum over both lines is 8000 - 2000 = 6000; subtracting the entry per
        // line would give 4000.
        ledger.applyDiscount({7}, false, 2000);
        QCOMPARE(ledger.netSubtotalOf({0, 1}), 6000.0);
        QCOMPARE(ledger.netSubtotalOf({0, 1, 2}), 7000.0);
        // Each line alone subtracts the whole entry.
        QCOMPARE(ledger.netSubtotalAt(0), 1000.0);
        QCOMPARE(ledger.netSubtotalAt(1), 3000.0);
    }

    void zeroGrossLinesTakeNothing()
    {
        // Quantity 0 gives a gross of 0 and the negative price below gives -500, so there is no
        // positive gross to spread the 1000 over, although the product id matches.
        const QVariantMap free = line("F", 0, 10000, {{"id", 1}});
        const QVariantMap negative = line("N", 1, -500, {{"id", 1}});
        const QVariantList items{free, negative};
        PromotionSpendLedger ledger(items);
        ledger.applyDiscount(items, {1}, false, 1000);
        // Read through new lines that have the same barcodes but a positive gross; the original
        // lines could not show whether their entries had grown.
        QCOMPARE(ledger.netSubtotal(line("F", 1, 10000)), 10000.0);
        QCOMPARE(ledger.netSubtotal(line("N", 1, 500)), 500.0);
    }
};

QTEST_GUILESS_MAIN(TestPromotionSpendLedger)
#include "tst_promotionspendledger.moc"
