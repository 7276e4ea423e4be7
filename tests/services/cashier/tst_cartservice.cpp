/*
 * Exercises CartService through its public calls: lines enter by addItem and addRewardItem, are
 * altered by updateItem, the tax settings and the promotion spreads, and are read back as exported
 * maps, typed items and totals. The product and reward helpers build the input maps, and SignalLog
 * turns signals into texts so that their exact order can be compared. A log is usually created
 * after the setup, which keeps the setup's own signals out of it. Many expected figures follow
 * from one rule: discounts and fixed tax are shared out in proportion to a line's amount.
 */
#include "services/cashier/cartservice.h"
#include "services/cashier/linequantity.h"
#include "support/logcapture.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <limits>
#include <thread>

using Tillora::Services::Cashier::CartService;

namespace {

// Builds the map of a scanned product. The price goes in under "sell_price", while the cart
// exports it as "price". Entries of extra are inserted last and replace a default of the same key,
// so {"unit", "BOX"} overrides "PCS".
QVariantMap product(const QString &barcode, double price, const QVariantMap &extra = {})
{
    QVariantMap map{{"barcode", barcode},
                    {"name", QStringLiteral("Item %1").arg(barcode)},
                    {"sell_price", price},
                    {"unit_id", 1},
                    {"unit", "PCS"}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// Builds the map of a reward line, whose price is read from "price" and is negative when the line
// takes money off. No "count" is set, so the cart uses a quantity of 1 unless extra supplies one.
QVariantMap reward(const QString &barcode, double price, const QVariantMap &extra = {})
{
    QVariantMap map{{"barcode", barcode}, {"name", barcode}, {"price", price}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// Formats with two decimals and cuts a trailing ".00", so 12210 gives "12210" and 0.5 gives
// "0.50". The fixed format matters: passing the double straight to arg would switch to exponent
// notation for large sums such as 1234567.
QString money(double v)
{
    QString text = QString::number(v, 'f', 2);
    if (text.endsWith(QLatin1String(".00")))
        text.chop(3);
    return text;
}

// Every signal of a cart, in emission order, as short texts.
class SignalLog : public QObject
{
public:
    // The log is a child of the cart, yet the tests hold it on the stack. That works because it is
    // declared after the cart: it is destroyed first and detaches itself from its parent. Declared
    // before the cart, it would be deleted by the cart and then destroyed again.
    explicit SignalLog(CartService *cart) : QObject(cart)
    {
        // Passing this as the context ends the connections when the log is destroyed, so no lambda
        // writes to entries after that.
        connect(cart, &CartService::itemAdded, this, [this](int row) { entries << QStringLiteral("added %1").arg(row); });
        connect(cart, &CartService::itemUpdated, this, [this](int row) { entries << QStringLiteral("updated %1").arg(row); });
        connect(cart, &CartService::itemRemoved, this, [this](int row) { entries << QStringLiteral("removed %1").arg(row); });
        connect(cart, &CartService::cartChanged, this, [this] { entries << QStringLiteral("changed"); });
        connect(cart, &CartService::totalsChanged, this, [this](double s, double d, double t, double total) {
            entries << QStringLiteral("totals %1 %2 %3 %4").arg(money(s), money(d), money(t), money(total));
        });
    }
    QStringList entries;
};

// Drops the totals texts so a check can look at the order of the rest.
QStringList withoutTotals(const QStringList &log)
{
    // A totals entry is reduced to the bare word and stays in its place, so "totals 5000 0 0 5000"
    // becomes "totals" and the order check still covers when it was emitted.
    QStringList out;
    for (const QString &e : log) {
        if (!e.startsWith(QLatin1String("totals")))
            out << e;
        else
            out << QStringLiteral("totals");
    }
    return out;
}

// Matches the warning from either method, so one pattern serves both to expect a refusal and, with
// failOnWarning, to forbid one.
const QRegularExpression kRefusedQty(QStringLiteral("CartService::(addItem|updateItem) - Refused quantity"));

} // namespace

// No init or cleanup is needed: each test builds its own CartService, so no lines, tax settings or
// connections pass between tests.
class TestCartService : public QObject
{
    Q_OBJECT

private slots:
    // ---- figures -------------------------------------------------------------

    void figures_data()
    {
        // lines: maps with "barcode", "price", "qty", optional "discount";
        // reward lines carry "reward" true and optional "coupon_id".
        QTest::addColumn<QVariantList>("lines");
        QTest::addColumn<int>("taxId");
        // A percentage in mode 0 and a sum of money for the whole cart in mode 1. Any tax also
        // needs a nonzero tax id.
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("mode");
        // True means that prices already contain the tax, so it is reported but not added to the
        // total.
        QTest::addColumn<bool>("include");
        QTest::addColumn<double>("subtotal");
        QTest::addColumn<double>("discount");
        QTest::addColumn<double>("tax");
        QTest::addColumn<double>("total");
        // One entry per line in cart order, reward lines included.
        QTest::addColumn<QVariantList>("lineTotals");
        QTest::addColumn<QVariantList>("lineTaxes");

        const QVariantMap twoTeas{{"barcode", "T"}, {"price", 55500}, {"qty", 2}};
        QTest::newRow("new cart is all zero") << QVariantList() << 0 << 0.0 << 0 << true << 0.0 << 0.0 << 0.0
                                              << 0.0 << QVariantList() << QVariantList();
        // The tax is taken out of the gross: 111000 x 11 / 111 = 11000, and the total stays at
        // 111000.
        QTest::newRow("11 % included, 2 x 55500")
            << QVariantList{twoTeas} << 3 << 11.0 << 0 << true << 111000.0 << 0.0 << 11000.0 << 111000.0
            << QVariantList{111000.0} << QVariantList{11000.0};
        // The tax goes on top: 111000 x 0.11 = 12210, which makes 123210.
        QTest::newRow("11 % excluded, 2 x 55500")
            << QVariantList{twoTeas} << 3 << 11.0 << 0 << false << 111000.0 << 0.0 << 12210.0 << 123210.0
            << QVariantList{123210.0} << QVariantList{12210.0};
        // The net is 111000 - 11000 = 100000, so the tax is 11000. Taxing before the discount
        // would give 12210.
        QTest::newRow("11 % excluded, tax on the net after the line discount")
            << QVariantList{QVariantMap{{"barcode", "T"}, {"price", 55500}, {"qty", 2}, {"discount", 11000}}} << 3
            << 11.0 << 0 << false << 111000.0 << 11000.0 << 11000.0 << 111000.0 << QVariantList{111000.0}
            << QVariantList{11000.0};
        // Line A owes 11 % of 10000, which is 1100, and line B 11 % of 10000 - 1000, which is 990.
        // The total is 19000 + 2090 = 21090.
        QTest::newRow("11 % excluded, two lines each taxed on its own net")
            << QVariantList{QVariantMap{{"barcode", "A"}, {"price", 10000}, {"qty", 1}},
                            QVariantMap{{"barcode", "B"}, {"price", 5000}, {"qty", 2}, {"discount", 1000}}}
            << 3 << 11.0 << 0 << false << 20000.0 << 1000.0 << 2090.0 << 21090.0
            << QVariantList{11100.0, 9990.0} << QVariantList{1100.0, 990.0};
        // The fixed sum is shared by net amount: A gets 500 x 10000 / 40000 = 125 and B gets 375.
        // Charging it per line would add 1000.
        QTest::newRow("fixed 500 excluded counts once for two lines")
            << QVariantList{QVariantMap{{"barcode", "A"}, {"price", 10000}, {"qty", 1}},
                            QVariantMap{{"barcode", "B"}, {"price", 30000}, {"qty", 1}}}
            << 4 << 500.0 << 1 << false << 40000.0 << 0.0 << 500.0 << 40500.0 << QVariantList{10125.0, 30375.0}
            << QVariantList{125.0, 375.0};
        QTest::newRow("fixed 500 included is inside the total")
            << QVariantList{QVariantMap{{"barcode", "A"}, {"price", 10000}, {"qty", 1}},
                            QVariantMap{{"barcode", "B"}, {"price", 30000}, {"qty", 1}}}
            << 4 << 500.0 << 1 << true << 40000.0 << 0.0 << 500.0 << 40000.0 << QVariantList{10000.0, 30000.0}
            << QVariantList{125.0, 375.0};
        QTest::newRow("fixed 500 on an empty cart owes nothing")
            << QVariantList() << 4 << 500.0 << 1 << false << 0.0 << 0.0 << 0.0 << 0.0 << QVariantList()
            << QVariantList();
        // The cart has a line, but its net is 0, so the fixed tax is waived just as it is for an
        // empty cart.
        QTest::newRow("fixed 500 on a fully discounted cart owes nothing")
            << QVariantList{QVariantMap{{"barcode", "A"}, {"price", 10000}, {"qty", 1}, {"discount", 10000}}} << 4
            << 500.0 << 1 << false << 10000.0 << 10000.0 << 0.0 << 0.0 << QVariantList{0.0} << QVariantList{0.0};
        // The tax id acts as the switch: with id 0 the rate of 11 is ignored.
        QTest::newRow("tax id 0 with a rate gives no tax")
            << QVariantList{twoTeas} << 0 << 11.0 << 0 << false << 111000.0 << 0.0 << 0.0 << 111000.0
            << QVariantList{111000.0} << QVariantList{0.0};
        QTest::newRow("unknown mode 2 gives no tax")
            << QVariantList{twoTeas} << 3 << 11.0 << 2 << false << 111000.0 << 0.0 << 0.0 << 111000.0
            << QVariantList{111000.0} << QVariantList{0.0};
        // The voucher exceeds the goods: 20000 - 25000 = -5000. The negative total is kept, while
        // the tax stops at zero and does not turn into a refund.
        QTest::newRow("voucher makes the total negative and owes no tax")
            << QVariantList{QVariantMap{{"barcode", "A"}, {"price", 20000}, {"qty", 1}},
                            QVariantMap{{"barcode", "VOUCHER_7"}, {"price", -25000}, {"reward", true}, {"coupon_id", 7}}}
            << 3 << 11.0 << 0 << false << 20000.0 << 25000.0 << 0.0 << -5000.0 << QVariantList{20000.0, -25000.0}
            << QVariantList{0.0, 0.0};
        // The voucher lowers the taxable amount to 15000, so the tax is 1650. The product line
        // carries all of it, 20000 + 1650 = 21650, and the voucher line stays at -5000; together
        // they make 16650.
        QTest::newRow("smaller voucher lowers the tax the line carries")
            << QVariantList{QVariantMap{{"barcode", "A"}, {"price", 20000}, {"qty", 1}},
                            QVariantMap{{"barcode", "VOUCHER_7"}, {"price", -5000}, {"reward", true}, {"coupon_id", 7}}}
            << 3 << 11.0 << 0 << false << 20000.0 << 5000.0 << 1650.0 << 16650.0 << QVariantList{21650.0, -5000.0}
            << QVariantList{1650.0, 0.0};
        QTest::newRow("free reward product priced 0 adds nothing")
            << QVariantList{QVariantMap{{"barcode", "A"}, {"price", 8000}, {"qty", 1}},
                            QVariantMap{{"barcode", "REWARD_PRODUCT_2"}, {"price", 0}, {"reward", true}}}
            << 0 << 0.0 << 0 << true << 8000.0 << 0.0 << 0.0 << 8000.0 << QVariantList{8000.0, 0.0}
            << QVariantList{0.0, 0.0};
        QTest::newRow("fractional quantity")
            << QVariantList{QVariantMap{{"barcode", "KG"}, {"price", 30000}, {"qty", 0.25}}} << 3 << 10.0 << 0
            << false << 7500.0 << 0.0 << 750.0 << 8250.0 << QVariantList{8250.0} << QVariantList{750.0};
    }
    void figures()
    {
        QFETCH(QVariantList, lines);
        QFETCH(int, taxId);
        QFETCH(double, rate);
        QFETCH(int, mode);
        QFETCH(bool, include);

        CartService cart;
        cart.setTaxConfig(taxId, rate, mode, include);
        for (const QVariant &v : lines) {
            const QVariantMap l = v.toMap();
            if (l.value("reward").toBool()) {
                QVariantMap r = reward(l.value("barcode").toString(), l.value("price").toDouble());
                if (l.contains("coupon_id"))
                    r.insert("coupon_id", l.value("coupon_id"));
                cart.addRewardItem(r);
            } else {
                cart.addItem(product(l.value("barcode").toString(), l.value("price").toDouble()),
                             l.value("qty").toDouble());
                // Both -1 arguments keep the quantity and price that addItem just set, so the
                // discount alone changes.
                if (l.contains("discount"))
                    cart.updateItem(cart.findItemByBarcode(l.value("barcode").toString()), -1, -1,
                                    l.value("discount").toDouble());
            }
        }

        // QTEST fetches the column of the given name from the current row and compares it with the
        // value.
        QTEST(cart.calculateSubtotal(), "subtotal");
        QTEST(cart.calculateTotalDiscount(), "discount");
        QTEST(cart.calculateTotalTax(), "tax");
        QTEST(cart.calculateTotal(), "total");
        // The amount is the net before any tax is added, whichever way the tax is configured.
        QCOMPARE(cart.calculateAmount(), cart.calculateSubtotal() - cart.calculateTotalDiscount());

        QFETCH(QVariantList, lineTotals);
        QFETCH(QVariantList, lineTaxes);
        const QVariantList items = cart.getItems();
        QCOMPARE(items.size(), lineTotals.size());
        double sum = 0.0;
        for (int i = 0; i < items.size(); ++i) {
            const QVariantMap m = items.at(i).toMap();
            // "total" and "final" carry the same figure, including the line's tax share when tax
            // is added on top.
            QCOMPARE(m.value("total").toDouble(), lineTotals.at(i).toDouble());
            QCOMPARE(m.value("final").toDouble(), lineTotals.at(i).toDouble());
            QCOMPARE(m.value("tax").toDouble(), lineTaxes.at(i).toDouble());
            QCOMPARE(m.value("tax_price_include").toBool(), include);
            QCOMPARE(cart.getItemDataAt(i).value("tax").toDouble(), lineTaxes.at(i).toDouble());
            sum += m.value("total").toDouble();
        }
        // The exported lines must add up to what the customer is charged.
        QCOMPARE(sum, cart.calculateTotal());
    }

    void emptyCartClearStillSignals()
    {
        CartService cart;
        SignalLog log(&cart);
        QSignalSpy totals(&cart, &CartService::totalsChanged);
        // Clearing does not return early on an empty cart: cartChanged comes first, then the zero
        // totals.
        cart.clear();
        QCOMPARE(log.entries, (QStringList{"changed", "totals 0 0 0 0"}));
        QCOMPARE(totals.count(), 1);
    }

    void setTaxConfigEmitsTotalsOnlyAndStampsTaxId()
    {
        CartService cart;
        cart.addItem(product("A", 10000), 1);
        cart.addRewardItem(reward("DISCOUNT_1", -1000));
        SignalLog log(&cart);
        cart.setTaxConfig(3, 11, 0, false);
        // The net is 10000 - 1000 = 9000, 11 % of it is 990, and the total is 9990. No itemUpdated
        // or cartChanged is sent, although the lines' tax ids change.
        QCOMPARE(log.entries, (QStringList{"totals 10000 1000 990 9990"}));
        // Every line now carries the tax id, reward lines included.
        QCOMPARE(cart.getItemDataAt(0).value("tax_id").toInt(), 3);
        QCOMPARE(cart.getItemDataAt(1).value("tax_id").toInt(), 3);
        QCOMPARE(cart.getItems().at(1).toMap().value("tax_id").toInt(), 3);
        // Switching tax off keeps the stamped id (it is never removed).
        cart.setTaxConfig(0, 0, 0, false);
        QCOMPARE(cart.calculateTotalTax(), 0.0);
        QCOMPARE(cart.getItemDataAt(0).value("tax_id").toInt(), 3);
    }

    // ---- adding and merging ------------------------------------------------------

    void mergeByBarcode()
    {
        CartService cart;
        SignalLog log(&cart);
        cart.addItem(product("899", 5000), 1);
        // The second scan has another price and name on purpose. Only its quantity counts: 1 + 2 =
        // 3 at the first price of 5000, hence the total of 15000 below.
        cart.addItem(product("899", 9999, {{"name", "other name"}}), 2);

        const QVariantList items = cart.getItems();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().toMap().value("qty").toDouble(), 3.0);
        // Nothing of the second map is merged in.
        QCOMPARE(items.first().toMap().value("price").toDouble(), 5000.0);
        QCOMPARE(items.first().toMap().value("name").toString(), QStringLiteral("Item 899"));
        // A new line reports itemAdded and a merge reports itemUpdated for the existing row. Each
        // is followed by cartChanged and then the totals.
        QCOMPARE(withoutTotals(log.entries),
                 (QStringList{"added 0", "changed", "totals", "updated 0", "changed", "totals"}));
        QCOMPARE(log.entries.last(), QStringLiteral("totals 15000 0 0 15000"));
        // Case matters for item codes.
        cart.addItem(product("abc", 1), 1);
        cart.addItem(product("ABC", 1), 1);
        QCOMPARE(cart.getItems().size(), 3);
    }

    // The bound on the line an addItem would leave: a merge counts what the line holds, at its own price.
    void checkAddition_data()
    {
        using Q = Tillora::Services::Cashier::LineQuantity;
        QTest::addColumn<double>("onLine");    // 0: no line of the item yet
        QTest::addColumn<double>("linePrice"); // the price the line was made with
        QTest::addColumn<double>("scanPrice"); // the product's price as scanned now
        QTest::addColumn<double>("qty");
        // Stored as int to match what checkAddition is compared with, hence the casts of the
        // LineQuantity values in the rows.
        QTest::addColumn<int>("problem");
        // The quantity the line would have after the addition. It is reported for refused
        // additions too.
        QTest::addColumn<double>("lineQty");
        QTest::newRow("new line of 100000") << 0.0 << 0.0 << 3333.0 << 100000.0 << int(Q::Fine) << 100000.0;
        // The limit of 100000 units applies to the line as a whole: 1 more is refused here
        // although 1 alone is a fine quantity. Landing exactly on 100000 is accepted.
        QTest::newRow("100000 then 1") << 100000.0 << 3333.0 << 3333.0 << 1.0 << int(Q::TooManyUnits) << 100001.0;
        QTest::newRow("99999 then 2") << 99999.0 << 3333.0 << 3333.0 << 2.0 << int(Q::TooManyUnits) << 100001.0;
        QTest::newRow("99999 then 1") << 99999.0 << 3333.0 << 3333.0 << 1.0 << int(Q::Fine) << 100000.0;
        // A merged line keeps its own price: the scanned map's does not count.
        QTest::newRow("49999 of gold then 1") << 49999.0 << 2e7 << 1.0 << 1.0 << int(Q::TotalTooLarge) << 50000.0;
        // At the line's price 49999 x 2e7 = 9.9998e11 stays under the bound. At the scanned 3e7 it
        // would be about 1.5e12 and be refused.
        QTest::newRow("49998 of gold then 1") << 49998.0 << 2e7 << 3e7 << 1.0 << int(Q::Fine) << 49999.0;
        // The scanned amount is judged by itself: the line would hold slightly over 5 units, yet
        // adding 1e-9 is still too few.
        QTest::newRow("a tiny scan onto a line") << 5.0 << 3333.0 << 3333.0 << 1e-9 << int(Q::TooFewUnits) << 5.0 + 1e-9;
        QTest::newRow("1e-300, new line") << 0.0 << 0.0 << 3333.0 << 1e-300 << int(Q::TooFewUnits) << 1e-300;
        QTest::newRow("Rp 0.40 rounds to Rp 0") << 0.0 << 0.0 << 400.0 << 0.001 << int(Q::TotalRoundsToZero) << 0.001;
        QTest::newRow("Rp 0.80 is Rp 1") << 0.0 << 0.0 << 400.0 << 0.002 << int(Q::Fine) << 0.002;
        // The round-to-zero refusal does not apply to a price of 0, where a zero total is correct.
        QTest::newRow("a free item at 0.001") << 0.0 << 0.0 << 0.0 << 0.001 << int(Q::Fine) << 0.001;
    }
    void checkAddition()
    {
        QFETCH(double, onLine);
        QFETCH(double, linePrice);
        QFETCH(double, scanPrice);
        QFETCH(double, qty);
        QFETCH(int, problem);
        QFETCH(double, lineQty);
        CartService cart;
        // A line of another item sits first, so its 3 units would show up in the result if the
        // check counted the wrong line.
        cart.addItem(product("other", 1000), 3);
        if (onLine > 0)
            cart.addItem(product("899", linePrice), onLine);
        const QVariantList before = cart.getItems();
        // Starts at a value no row expects, so a call that left the output untouched would fail
        // the comparison below.
        double after = -1;
        QCOMPARE(cart.checkAddition(product("899", scanPrice), qty, &after), problem);
        QCOMPARE(after, lineQty);
        QCOMPARE(cart.getItems(), before); // only a check
    }

    void refusedQuantities_data()
    {
        QTest::addColumn<double>("qty");
        QTest::newRow("zero") << 0.0;
        // This value is special for updateItem, where -1 means "keep". addItem has no such meaning
        // and refuses it like the other rows.
        QTest::newRow("negative whole") << -1.0;
        QTest::newRow("negative fraction") << -2.5;
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("plus infinity") << std::numeric_limits<double>::infinity();
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity();
    }
    void refusedQuantities()
    {
        QFETCH(double, qty);
        CartService cart;
        cart.addItem(product("A", 20000), 2);

        // A new line with such a quantity is refused outright.
        SignalLog log(&cart);
        // Qt Test fails the test if an expected message never arrives, so each of these calls also
        // demands one warning per refusal.
        QTest::ignoreMessage(QtWarningMsg, kRefusedQty);
        cart.addItem(product("B", 5000), qty);
        // ...and so is merging it into an existing line (no refund through a merge).
        QTest::ignoreMessage(QtWarningMsg, kRefusedQty);
        cart.addItem(product("A", 20000), qty);
        QVERIFY2(log.entries.isEmpty(), qPrintable(log.entries.join(", ")));
        QCOMPARE(cart.getItems().size(), 1);
        QCOMPARE(cart.calculateTotal(), 40000.0);

        // updateItem keeps the quantity (logged, except for the "keep" value
        // -1) while the rest of the call applies.
        if (qty != -1.0)
            QTest::ignoreMessage(QtWarningMsg, kRefusedQty);
        // The bad quantity does not cancel the call. Two units stay, and 2 x 15000 - 1000 = 29000.
        cart.updateItem(0, qty, 15000, 1000);
        const QVariantMap line = cart.getItems().first().toMap();
        QCOMPARE(line.value("qty").toDouble(), 2.0);
        QCOMPARE(line.value("price").toDouble(), 15000.0);
        QCOMPARE(line.value("discount").toDouble(), 1000.0);
        QCOMPARE(cart.calculateTotal(), 29000.0);
    }

    void updateItemKeepValues()
    {
        CartService cart;
        cart.addItem(product("A", 20000), 2);
        cart.updateItem(0, -1, -1, 3000);
        // Registered before the call it guards. The refusal that is expected further down is
        // announced with ignoreMessage, which takes that message before this rule sees it.
        QTest::failOnWarning(kRefusedQty); // -1 is the documented "keep" value, not a refusal
        cart.updateItem(0, -1, -1, -1);
        QCOMPARE(cart.getItems().first().toMap().value("discount").toDouble(), 3000.0);

        // Quantity 0 keeps the quantity; price -1 keeps the price; discount 0 clears it.
        QTest::ignoreMessage(QtWarningMsg, kRefusedQty);
        // Zero differs by argument: as a quantity it is refused with a warning, as a discount it
        // is a real value that removes the 3000.
        cart.updateItem(0, 0, -1, 0);
        const QVariantMap line = cart.getItems().first().toMap();
        QCOMPARE(line.value("qty").toDouble(), 2.0);
        QCOMPARE(line.value("price").toDouble(), 20000.0);
        QCOMPARE(line.value("discount").toDouble(), 0.0);

        // Price 0 is accepted as a real price, so the subtotal drops to 0 while the quantity moves
        // to 1.5.
        cart.updateItem(0, 1.5, 0, -1);
        QCOMPARE(cart.calculateSubtotal(), 0.0);
        QCOMPARE(cart.getItems().first().toMap().value("qty").toDouble(), 1.5);

        SignalLog log(&cart);
        // Rows past the end and below zero are ignored without any signal.
        cart.updateItem(5, 1, 1, 1);
        cart.updateItem(-1, 1, 1, 1);
        QVERIFY(log.entries.isEmpty());
    }

    void emptyBarcodeRefused()
    {
        CartService cart;
        SignalLog log(&cart);
        // The refusal comes before anything is stored: a warning is logged, no signal fires and
        // the cart stays empty. Both ways of adding keep this rule.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("CartService: Cannot add item with empty barcode"));
        cart.addItem(product("", 1000), 1);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("CartService: Cannot add reward item with empty barcode"));
        cart.addRewardItem(reward("", -1000));
        QVERIFY(log.entries.isEmpty());
        QVERIFY(cart.getItems().isEmpty());
    }

    void insertionAfterAnchor_data()
    {
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<QString>("anchorRewardId");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<int>("position");

        // The cart starts as A, B, C, R "first", R "second", D at rows 0 to 5. B is at row 1, so
        // the new line lands at row 2.
        QTest::newRow("after the second line")
            << "B" << "" << QStringList{"A", "B", "N", "C", "R", "R", "D"} << 2;
        // Two lines share the barcode R, and the identifier selects the one at row 4, which puts
        // the new line at row 5.
        QTest::newRow("after the reward line with that identifier")
            << "R" << "second" << QStringList{"A", "B", "C", "R", "R", "N", "D"} << 5;
        // No line has this identifier, so the first R at row 3 is the anchor. The identifier
        // narrows the choice and a miss does not cancel the anchor.
        QTest::newRow("unknown identifier falls back to the first line of the barcode")
            << "R" << "missing" << QStringList{"A", "B", "C", "R", "N", "R", "D"} << 4;
        QTest::newRow("unknown anchor appends") << "ZZ" << "" << QStringList{"A", "B", "C", "R", "R", "D", "N"} << 6;
        QTest::newRow("no anchor appends") << "" << "" << QStringList{"A", "B", "C", "R", "R", "D", "N"} << 6;
    }
    void insertionAfterAnchor()
    {
        QFETCH(QString, anchor);
        QFETCH(QString, anchorRewardId);
        QFETCH(QStringList, order);
        QFETCH(int, position);

        CartService cart;
        cart.addItem(product("A", 1000), 1);
        cart.addItem(product("B", 1000), 1);
        cart.addItem(product("C", 1000), 1);
        cart.addRewardItem(reward("R", 0, {{"reward_identifier_code", "first"}}));
        cart.addRewardItem(reward("R", 0, {{"reward_identifier_code", "second"}}));
        cart.addItem(product("D", 1000), 1);

        int seenRow = -1;
        QStringList seenBarcodes;
        connect(&cart, &CartService::itemAdded, this, [&](int row) {
            // At itemAdded the new line is in place and every index renumbered.
            seenRow = row;
            // Read inside the handler, so the order is captured at the moment of the signal and
            // not after addItem has finished.
            for (const QVariant &v : cart.getItems())
                seenBarcodes << v.toMap().value("barcode").toString();
        });
        QVariantMap n = product("N", 1000);
        // The anchor's barcode is an argument of addItem, but its reward identifier travels inside
        // the product map.
        if (!anchorRewardId.isEmpty())
            n.insert("anchor_reward_identifier", anchorRewardId);
        cart.addItem(n, 1, anchor);

        QCOMPARE(seenRow, position);
        QCOMPARE(seenBarcodes, order);
        QCOMPARE(cart.findItemByBarcode("N"), position);
        // Lookups stay right after a middle insertion.
        QCOMPARE(cart.findItemByBarcode("C"), order.indexOf("C"));
        QCOMPARE(cart.findItemByBarcode("R"), order.indexOf("R"));
        QCOMPARE(cart.findItemByBarcode("nope"), -1);
    }

    void rewardLinesThroughAddItemMergeByIdentifier()
    {
        CartService cart;
        cart.addItem(product("P", 7000), 1);
        // A reward line is matched by barcode together with its identifier. The paid P therefore
        // stays at 1, the two "free-1" adds become one line of 2, and "free-2" gets its own line.
        cart.addItem(product("P", 0, {{"is_reward_line", true}, {"reward_identifier_code", "free-1"}}), 1);
        cart.addItem(product("P", 0, {{"is_reward_line", true}, {"reward_identifier_code", "free-1"}}), 1);
        cart.addItem(product("P", 0, {{"is_reward_line", true}, {"reward_identifier_code", "free-2"}}), 1);
        const QVariantList items = cart.getItems();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items.at(0).toMap().value("qty").toDouble(), 1.0);
        QCOMPARE(items.at(1).toMap().value("qty").toDouble(), 2.0);
        QVERIFY(items.at(1).toMap().value("is_reward_line").toBool());
        QVERIFY(!items.at(0).toMap().contains("is_reward_line"));
    }

    void addRewardItem()
    {
        CartService cart;
        SignalLog log(&cart);
        // points_cost is given as text here and must still read as the number 12.5.
        cart.addRewardItem(reward("DISCOUNT_5", -2000, {{"reward_identifier_code", "promo-5"}, {"points_cost", "12.5"}}));
        QCOMPARE(withoutTotals(log.entries), (QStringList{"added 0", "changed", "totals"}));

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("CartService: Reward item with same identifier already exists: promo-5"));
        log.entries.clear();
        // The barcode is new, but the identifier "promo-5" is already in the cart, and that alone
        // refuses the line.
        cart.addRewardItem(reward("OTHER", -1, {{"reward_identifier_code", "promo-5"}}));
        QVERIFY(log.entries.isEmpty());

        // Empty identifiers never count as duplicates, and equal barcodes are not merged here.
        cart.addRewardItem(reward("REWARD_PRODUCT_1", 0));
        cart.addRewardItem(reward("REWARD_PRODUCT_1", 0));
        QCOMPARE(cart.getItems().size(), 3);

        const QVariantMap data = cart.getItemDataAt(0);
        QCOMPARE(data.value("is_reward_line").toBool(), true);
        QCOMPARE(data.value("coupon_id").toInt(), 0);
        QCOMPARE(data.value("reward_id").toInt(), 0);
        QCOMPARE(data.value("discount_line_product_id").toInt(), 0);
        QCOMPARE(data.value("points_cost").toDouble(), 12.5);
        const QVariantMap line = cart.getItems().first().toMap();
        QCOMPARE(line.value("qty").toDouble(), 1.0); // "count" absent: one
        QCOMPARE(line.value("tax").toDouble(), 0.0);

        // "count" supplies the quantity: 2 x -500 = -1000.
        cart.addRewardItem(reward("PAYMENT_PROMO_3_9", -500, {{"count", 2}}));
        QCOMPARE(cart.getItems().last().toMap().value("total").toDouble(), -1000.0);
    }

    void exportedKeys()
    {
        CartService cart;
        // The order matters. Products added later get tax id 3, while the reward line added later
        // keeps its own 0. Called after the lines were in place, setTaxConfig would stamp the
        // reward line as well.
        cart.setTaxConfig(3, 11, 0, true);
        // The extra keys are a mixture: category_id and product_tag_ids are exported, stock is
        // not, and reward_product_id is left out because this is no reward line.
        cart.addItem(product("N1", 1000, {{"category_id", 8}, {"product_tag_ids", QVariantList{1, 2}},
                                          {"reward_product_id", 99}, {"stock", 4}, {"flag", "x"}}),
                     1);
        cart.addItem(product("N2", 1000, {{"id", 42}, {"tax_id", 9}}), 1);
        cart.addRewardItem(reward("REWARD_PRODUCT_5", 0, {{"reward_product_id", 77}, {"program_id", 5},
                                                          {"is_payment_promo", false}, {"tax_id", 0}}));
        const QVariantList items = cart.getItems();

        const QVariantMap n1 = items.at(0).toMap();
        QVERIFY(!n1.contains("id"));
        QVERIFY(!n1.contains("is_reward_line"));
        QVERIFY(!n1.contains("unit"));
        QVERIFY(!n1.contains("reward_product_id"));
        QVERIFY(!n1.contains("stock"));
        QVERIFY(!n1.contains("sell_price"));
        QVERIFY(!n1.contains("applied_promotions"));
        QCOMPARE(n1.value("category_id").toInt(), 8);
        QCOMPARE(n1.value("product_tag_ids").toList(), (QVariantList{1, 2}));
        QCOMPARE(n1.value("unit_id").toInt(), 1);
        QCOMPARE(n1.value("tax_id").toInt(), 3);
        // Fixes the size of the export, so a key not named above, such as "flag", would be noticed
        // if it slipped through.
        QCOMPARE(n1.keys().size(), 14);

        const QVariantMap n2 = items.at(1).toMap();
        QCOMPARE(n2.value("id").toInt(), 42);
        // The cart's tax id was stamped over the product's on add.
        QCOMPARE(n2.value("tax_id").toInt(), 3);

        const QVariantMap r = items.at(2).toMap();
        QVERIFY(r.value("is_reward_line").toBool());
        QCOMPARE(r.value("reward_product_id").toInt(), 77);
        QCOMPARE(r.value("program_id").toInt(), 5);
        // The value is false, yet the key is exported because the map contained it;
        // required_payment_method_id was never given and stays absent.
        QVERIFY(r.contains("is_payment_promo"));
        QVERIFY(!r.contains("required_payment_method_id"));
        QCOMPARE(r.value("coupon_id").toInt(), 0);
        // A reward line carries only its own tax id, never the cart's.
        QCOMPARE(r.value("tax_id").toInt(), 0);
    }

    void readersOutOfRange()
    {
        CartService cart;
        cart.setTaxConfig(3, 11, 0, true);
        // unit_id is passed as text and must come back as the number 4.
        cart.addItem(product("A", 5000, {{"unit_id", "4"}, {"unit", "BOX"}}), 3);
        // The discount of 20000 exceeds the gross of 3 x 5000 = 15000, so the readers have to
        // clamp the result.
        cart.updateItem(0, -1, -1, 20000);
        const auto item = cart.getItemAt(0);
        QCOMPARE(item.barcode, QStringLiteral("A"));
        QCOMPARE(item.qty, 3.0);
        QCOMPARE(item.unitId, 4);
        QCOMPARE(item.unit, QStringLiteral("BOX"));
        QCOMPARE(item.taxId, 3);
        QCOMPARE(item.id, 0);
        QCOMPARE(item.total, 0.0); // clamped, never negative

        // A row outside the cart gives a default item or an empty map, so callers can tell by the
        // empty barcode or the empty map.
        QCOMPARE(cart.getItemAt(1).barcode, QString());
        QCOMPARE(cart.getItemAt(-1).qty, 0.0);
        QVERIFY(cart.getItemDataAt(1).isEmpty());
        QVERIFY(cart.getItemDataAt(-1).isEmpty());
        // A discount above the gross exports a zero line with zero tax.
        QCOMPARE(cart.getItems().first().toMap().value("total").toDouble(), 0.0);
        QCOMPARE(cart.getItems().first().toMap().value("tax").toDouble(), 0.0);
    }

    void removeItemRenumbers()
    {
        CartService cart;
        cart.addItem(product("A", 1000), 1);
        cart.addItem(product("B", 2000), 1);
        cart.addItem(product("C", 3000), 1);
        SignalLog log(&cart);
        // An unknown row is ignored silently.
        cart.removeItem(7);
        QVERIFY(log.entries.isEmpty());
        cart.removeItem(0);
        // B and C remain, 2000 + 3000 = 5000. The signal names the row the line had before it
        // went.
        QCOMPARE(log.entries, (QStringList{"removed 0", "changed", "totals 5000 0 0 5000"}));
        QCOMPARE(cart.findItemByBarcode("C"), 1);
        QCOMPARE(cart.findItemByBarcode("A"), -1);
        cart.addItem(product("A", 1000), 1); // a fresh line again, not a merge
        QCOMPARE(cart.findItemByBarcode("A"), 2);
        // Row 0 is removed three times because the remaining lines move up after each removal.
        cart.removeItem(0);
        cart.removeItem(0);
        cart.removeItem(0);
        QCOMPARE(cart.calculateSubtotal(), 0.0);
        QCOMPARE(cart.calculateTotal(), 0.0);
    }

    // ---- promotion discounts -------------------------------------------------------

    void spreadStackedOverTwoLines()
    {
        CartService cart;
        cart.addItem(product("A", 15000), 2); // base 30000
        cart.addRewardItem(reward("DISCOUNT_9", -100)); // skipped by the spread
        cart.addItem(product("B", 10000), 1); // base 10000
        SignalLog log(&cart);

        QList<QVariantList> appliedAtSignal;
        connect(&cart, &CartService::itemUpdated, this, [&](int row) {
            appliedAtSignal << cart.getItemDataAt(row).value("applied_promotions").toList();
        });

        QSignalSpy updated(&cart, &CartService::itemUpdated);
        QSignalSpy totals(&cart, &CartService::totalsChanged);
        // A line's share is its base / 40000 x 10000: 7500 for A and 2500 for B. The last
        // argument, a promotion quantity of 4, is split the same way into 3 and 1.
        cart.applyStackedPromoDiscount(10000, 40000, {}, 12, "Hemat Akhir Pekan", "fixed", 10000, 3, 4);

        QCOMPARE(updated.count(), 2);
        QCOMPARE(updated.at(0).at(0).toInt(), 0);
        QCOMPARE(updated.at(1).at(0).toInt(), 2);
        QCOMPARE(totals.count(), 2);
        // The reward line's 100 counts as a discount too: 7500 + 100 = 7600 after the first line
        // and 10100 after the second. The totals are thus sent per line, with an intermediate
        // state visible to listeners.
        QCOMPARE(totals.at(1), (QVariantList{40000.0, 10100.0, 0.0, 29900.0}));
        QCOMPARE(log.entries, (QStringList{"updated 0", "changed", "totals 40000 7600 0 32400",
                                            "updated 2", "changed", "totals 40000 10100 0 29900"}));
        // The entry is written after the line's signals.
        QCOMPARE(appliedAtSignal, (QList<QVariantList>{{}, {}}));

        const QVariantList items = cart.getItems();
        const QVariantMap a = items.at(0).toMap();
        const QVariantMap b = items.at(2).toMap();
        QCOMPARE(a.value("discount").toDouble(), 7500.0);
        QCOMPARE(b.value("discount").toDouble(), 2500.0);
        QCOMPARE(items.at(1).toMap().value("discount").toDouble(), 0.0);

        const QVariantMap ea = a.value("applied_promotions").toList().value(0).toMap();
        // The whole map is compared, so a missing or additional key fails as much as a wrong
        // value.
        QCOMPARE(ea, (QVariantMap{{"program_id", 12}, {"name", "Hemat Akhir Pekan"}, {"mode", "fixed"},
                                  {"value", 10000.0}, {"amount", 7500.0}, {"sequence", 3}, {"qty", 3.0}}));
        const QVariantMap eb = b.value("applied_promotions").toList().value(0).toMap();
        QCOMPARE(eb.value("amount").toDouble(), 2500.0);
        QCOMPARE(eb.value("qty").toDouble(), 1.0);
        QVERIFY(cart.getItemDataAt(0).value("discount_from_promo").toBool());
        QVERIFY(!cart.getItems().at(1).toMap().contains("applied_promotions"));
    }

    void spreadVariants_data()
    {
        QTest::addColumn<bool>("stacked");
        QTest::addColumn<int>("programId");
        QTest::addColumn<double>("promoQty");
        QTest::addColumn<int>("entries");
        // With program 0 the two methods differ: the percent spread gives the discount but writes
        // no entry, while the stacked spread writes one.
        QTest::newRow("percent with program 0 records nothing") << false << 0 << 0.0 << 0;
        QTest::newRow("percent with a program records it") << false << 4 << 0.0 << 1;
        QTest::newRow("stacked with program 0 records it") << true << 0 << 0.0 << 1;
    }
    void spreadVariants()
    {
        QFETCH(bool, stacked);
        QFETCH(int, programId);
        QFETCH(int, entries);
        CartService cart;
        cart.addItem(product("A", 30000), 1);
        cart.addItem(product("B", 10000), 1);
        if (stacked)
            cart.applyStackedPromoDiscount(10000, 40000, {}, programId, "P", "percent", 25, 1, 0);
        else
            cart.applyPercentPromoDiscount(10000, 40000, {}, programId, "P", "percent", 25, 1, 0);

        // Both methods share the amount alike: 10000 x 30000 / 40000 = 7500 and 10000 x 10000 /
        // 40000 = 2500.
        QCOMPARE(cart.getItemAt(0).discount, 7500.0);
        QCOMPARE(cart.getItemAt(1).discount, 2500.0);
        QCOMPARE(cart.calculateTotal(), 30000.0);
        const QVariantList applied = cart.getItemDataAt(0).value("applied_promotions").toList();
        QCOMPARE(applied.size(), entries);
        if (entries) {
            QCOMPARE(applied.first().toMap().value("program_id").toInt(), programId);
            QVERIFY(!applied.first().toMap().contains("qty")); // no promotion quantity
        }
        // Either way the line is marked, so the next evaluation takes the discount back.
        QVERIFY(cart.getItemDataAt(0).value("discount_from_promo").toBool());
    }

    void spreadSkips_data()
    {
        QTest::addColumn<QStringList>("barcodes");
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("qualifyingSubtotal");
        QTest::addColumn<bool>("zeroPricedOnly");
        // "X" exists just as a reward line and "a" differs from "A" in case, so neither name
        // selects a line for the spread.
        QTest::newRow("barcode list matching no line") << QStringList{"X", "a"} << 1000.0 << 1000.0 << false;
        QTest::newRow("only lines of base 0") << QStringList() << 1000.0 << 1000.0 << true;
        QTest::newRow("discount 0") << QStringList() << 0.0 << 1000.0 << false;
        QTest::newRow("qualifying subtotal 0") << QStringList() << 1000.0 << 0.0 << false;
        // NaN compares false with everything, so a plain "amount <= 0" test would let it through
        // and spoil the discounts.
        QTest::newRow("NaN discount") << QStringList() << std::numeric_limits<double>::quiet_NaN() << 1000.0 << false;
    }
    void spreadSkips()
    {
        QFETCH(QStringList, barcodes);
        QFETCH(double, amount);
        QFETCH(double, qualifyingSubtotal);
        QFETCH(bool, zeroPricedOnly);
        CartService cart;
        cart.addItem(product("A", zeroPricedOnly ? 0 : 5000), 1);
        // The reward line has a positive price, so it would take a share if reward lines were not
        // left out; its barcode is also the one named in the first row.
        cart.addRewardItem(reward("X", 3000));
        SignalLog log(&cart);
        cart.applyStackedPromoDiscount(amount, qualifyingSubtotal, barcodes, 1, "P", "fixed", 1, 1, 0);
        cart.applyPercentPromoDiscount(amount, qualifyingSubtotal, barcodes, 1, "P", "fixed", 1, 1, 0);
        QVERIFY(log.entries.isEmpty());
        QCOMPARE(cart.getItemAt(0).discount, 0.0);
        QVERIFY(!cart.getItemDataAt(0).contains("discount_from_promo"));
    }

    void spreadFiltersByBarcodeAndStacks()
    {
        CartService cart;
        cart.addItem(product("A", 30000), 1);
        cart.addItem(product("B", 10000), 1);
        cart.addItem(product("C", 20000), 1);
        // Set by hand, so the line has no promotion mark. The reset further down must leave this
        // 1000 alone.
        cart.updateItem(2, -1, -1, 1000); // a manual discount, not from a promotion
        cart.applyStackedPromoDiscount(3000, 40000, {"A", "B"}, 1, "P1", "fixed", 3000, 1, 0);
        // B keeps its full base of 10000 for the second promotion, so it takes the whole 1000 on
        // top of the 750 from the first. A has 2250.
        cart.applyStackedPromoDiscount(1000, 10000, {"B"}, 2, "P2", "fixed", 1000, 2, 0);

        QCOMPARE(cart.getItemAt(0).discount, 2250.0);
        QCOMPARE(cart.getItemAt(1).discount, 1750.0);
        QCOMPARE(cart.getItemAt(2).discount, 1000.0);
        const QVariantList b = cart.getItemDataAt(1).value("applied_promotions").toList();
        QCOMPARE(b.size(), 2);
        QCOMPARE(b.at(0).toMap().value("program_id").toInt(), 1);
        QCOMPARE(b.at(1).toMap().value("program_id").toInt(), 2);

        // Taking the promotions back resets only the marked lines, one signal set each.
        SignalLog log(&cart);
        cart.clearPromoDiscounts();
        QCOMPARE(withoutTotals(log.entries),
                 (QStringList{"updated 0", "changed", "totals", "updated 1", "changed", "totals"}));
        QCOMPARE(cart.getItemAt(0).discount, 0.0);
        QCOMPARE(cart.getItemAt(1).discount, 0.0);
        QCOMPARE(cart.getItemAt(2).discount, 1000.0);
        QVERIFY(!cart.getItemDataAt(1).contains("applied_promotions"));
        QVERIFY(!cart.getItemDataAt(1).contains("discount_from_promo"));
        // The goods are worth 60000, and the manual 1000 on C is all that is left of the
        // discounts.
        QCOMPARE(cart.calculateTotal(), 59000.0);

        log.entries.clear();
        // With no marked line left, the second call sends nothing at all.
        cart.clearPromoDiscounts();
        QVERIFY(log.entries.isEmpty());
    }

    void spreadTaxFollowsTheNet()
    {
        CartService cart;
        cart.setTaxConfig(3, 11, 0, false);
        cart.addItem(product("A", 30000), 1);
        cart.addItem(product("B", 10000), 1);
        cart.applyStackedPromoDiscount(10000, 40000, {}, 1, "P", "fixed", 10000, 1, 0);
        // The shares of 7500 and 2500 leave nets of 22500 and 7500. At 11 % they owe 2475 and 825,
        // together 3300.
        QCOMPARE(cart.calculateTotalTax(), 3300.0);
        QCOMPARE(cart.calculateTotal(), 33300.0);
        const QVariantList items = cart.getItems();
        QCOMPARE(items.at(0).toMap().value("tax").toDouble(), 2475.0);
        QCOMPARE(items.at(1).toMap().value("total").toDouble(), 8325.0);
        // The typed reading gives the same share as the line's map, without building it.
        QCOMPARE(cart.lineTaxAt(0), cart.getItemDataAt(0).value("tax").toDouble());
        QCOMPARE(cart.lineTaxAt(1), 825.0);
        // Rows outside the cart give a share of 0.
        QCOMPARE(cart.lineTaxAt(2), 0.0);
        QCOMPARE(cart.lineTaxAt(-1), 0.0);
    }

    // Thirds of a whole-cart promotion do not add up exactly in binary; the
    // leftover must never raise the fixed tax on a cart that owes nothing.
    void fixedTaxNotRaisedByRoundingResidue()
    {
        CartService cart;
        cart.setTaxConfig(4, 500, 1, false);
        for (const char *code : {"A", "B", "C"})
            cart.addItem(product(code, 10000.1), 1);
        // The promotion takes 100 % off three lines of 10000.1, so the true net is 0 and what
        // remains is binary rounding.
        cart.applyStackedPromoDiscount(30000.3, 30000.3, {}, 1, "Gratis", "percent", 100, 1, 0);
        // The amount is allowed a tiny residue, while the tax below must be zero: a plain "net >
        // 0" test could turn that residue into the full fixed 500.
        QVERIFY(qAbs(cart.calculateAmount()) < 1e-6);
        QCOMPARE(cart.calculateTotalTax(), 0.0);
        QVERIFY(qAbs(cart.calculateTotal()) < 1e-6);
        for (const QVariant &v : cart.getItems())
            QCOMPARE(v.toMap().value("tax").toDouble(), 0.0);
    }

    // ---- reward-line removal ------------------------------------------------------

    void rewardLineRemoval_data()
    {
        QTest::addColumn<int>("which"); // 0 all promotion, 1 vouchers, 2 payment promos, 3 payment promos of method 4
        QTest::addColumn<QStringList>("remaining");
        QTest::addColumn<QStringList>("removedSignals");

        const QStringList all{"A", "DISCOUNT_1", "VOUCHER_7", "B", "PAYMENT_PROMO_4_2", "PAYMENT_PROMO_5_3"};
        // The lines start at rows 0 to 5 in the order of the list above. Removal runs from the
        // back, so each signal still names the original row. Payment promotions go along with the
        // other rewards, and the line with a coupon_id stays.
        QTest::newRow("removeRewardLines keeps the coupon line")
            << 0 << QStringList{"A", "VOUCHER_7", "B"} << QStringList{"removed 5", "removed 4", "removed 1"};
        QTest::newRow("removeVoucherRewardLines keeps everything else")
            << 1 << QStringList{"A", "DISCOUNT_1", "B", "PAYMENT_PROMO_4_2", "PAYMENT_PROMO_5_3"}
            << QStringList{"removed 2"};
        QTest::newRow("removePaymentPromoLines")
            << 2 << QStringList{"A", "DISCOUNT_1", "VOUCHER_7", "B"} << QStringList{"removed 5", "removed 4"};
        // Selected by required_payment_method_id, so the line for method 5 survives.
        QTest::newRow("removePaymentPromoLinesForMethod 4")
            << 3 << QStringList{"A", "DISCOUNT_1", "VOUCHER_7", "B", "PAYMENT_PROMO_5_3"}
            << QStringList{"removed 4"};
    }
    void rewardLineRemoval()
    {
        QFETCH(int, which);
        QFETCH(QStringList, remaining);
        QFETCH(QStringList, removedSignals);

        CartService cart;
        cart.addItem(product("A", 20000), 1);
        cart.addRewardItem(reward("DISCOUNT_1", -1000, {{"reward_identifier_code", "d1"}}));
        cart.addRewardItem(reward("VOUCHER_7", -5000, {{"coupon_id", 7}}));
        cart.addItem(product("B", 10000), 1);
        cart.addRewardItem(reward("PAYMENT_PROMO_4_2", -2000,
                                  {{"is_payment_promo", true}, {"required_payment_method_id", 4}}));
        cart.addRewardItem(reward("PAYMENT_PROMO_5_3", -3000,
                                  {{"is_payment_promo", true}, {"required_payment_method_id", 5}}));
        QVERIFY(cart.hasPaymentPromoLines());

        SignalLog log(&cart);
        switch (which) {
        case 0: cart.removeRewardLines(); break;
        case 1: cart.removeVoucherRewardLines(); break;
        case 2: cart.removePaymentPromoLines(); break;
        default: cart.removePaymentPromoLinesForMethod(4); break;
        }

        QStringList barcodes;
        // A negative price is how a reward line gives a discount. After the voucher is removed,
        // for example, 1000 + 2000 + 3000 = 6000 must remain.
        double expectedDiscount = 0.0;
        for (const QVariant &v : cart.getItems()) {
            barcodes << v.toMap().value("barcode").toString();
            if (v.toMap().value("price").toDouble() < 0)
                expectedDiscount -= v.toMap().value("price").toDouble();
        }
        QCOMPARE(barcodes, remaining);
        // Removals are not batched: each line brings its own removed, changed and totals.
        QStringList expectedLog;
        for (const QString &s : removedSignals)
            expectedLog << s << "changed" << "totals";
        QCOMPARE(withoutTotals(log.entries), expectedLog);
        QCOMPARE(cart.calculateTotalDiscount(), expectedDiscount);
        QCOMPARE(cart.hasPaymentPromoLines(), remaining.join(',').contains("PAYMENT_PROMO"));
        // The identifier of a removed reward line can be used again.
        if (which == 0) {
            cart.addRewardItem(reward("DISCOUNT_1", -1000, {{"reward_identifier_code", "d1"}}));
            QCOMPARE(cart.getItems().size(), 4);
        }
    }

    // One evaluation round as the cashier tab runs it: the cart ends where a
    // fresh cart with the same result would be.
    void reevaluationRoundIsRepeatable()
    {
        CartService cart;
        cart.setTaxConfig(3, 11, 0, false);
        cart.addItem(product("A", 30000), 1);
        cart.addItem(product("B", 10000), 1);
        cart.addRewardItem(reward("VOUCHER_1", -5000, {{"coupon_id", 1}}));
        // Each round first takes back what the last one did. Without removeRewardLines the
        // identifier "r2" would be refused as a duplicate, and without clearPromoDiscounts A's
        // discount would grow from 3000 to 9000 over the three rounds.
        for (int round = 0; round < 3; ++round) {
            cart.removeRewardLines();
            cart.clearPromoDiscounts();
            cart.applyPercentPromoDiscount(4000, 40000, {}, 2, "P", "percent", 10, 1, 0);
            cart.addRewardItem(reward("DISCOUNT_2", -1000, {{"reward_identifier_code", "r2"}}));
        }
        QCOMPARE(cart.getItems().size(), 4);
        QCOMPARE(cart.getItemAt(0).discount, 3000.0);
        QCOMPARE(cart.getItemDataAt(0).value("applied_promotions").toList().size(), 1);
        // The spread gives 4000, the voucher 5000 and the reward 1000. That leaves 40000 - 10000 =
        // 30000 to tax, so 3300 is added.
        QCOMPARE(cart.calculateTotalDiscount(), 10000.0);
        QCOMPARE(cart.calculateTotalTax(), 3300.0);
        QCOMPARE(cart.calculateTotal(), 33300.0);
    }

    // ---- lines kept typed, maps built when read ------------------------------------

    // The exported entries follow every change: a cart that answered once
    // must not hand out stale promotions after a spread or a reset.
    void promotionMapsFollowChanges()
    {
        CartService cart;
        cart.addItem(product("A", 10000), 2);
        cart.addItem(product("B", 5000), 1);
        // Read once before any promotion on purpose, so that a map kept from this read would be
        // exposed as stale by the next check.
        QVERIFY(!cart.getItems().at(0).toMap().contains("applied_promotions"));

        cart.applyStackedPromoDiscount(5000, 25000, {"A"}, 3, "Tiga", "fixed", 5000, 1, 0);
        QCOMPARE(cart.getItems().at(0).toMap().value("applied_promotions").toList().size(), 1);
        cart.applyStackedPromoDiscount(1000, 25000, {"A"}, 4, "Empat", "fixed", 1000, 2, 0);
        const QVariantList twice = cart.getItems().at(0).toMap().value("applied_promotions").toList();
        QCOMPARE(twice.size(), 2);
        QCOMPARE(twice.at(1).toMap().value("program_id").toInt(), 4);

        cart.clearPromoDiscounts();
        const QVariantMap exported = cart.getItems().at(0).toMap();
        QVERIFY(!exported.contains("applied_promotions"));
        QCOMPARE(exported.value("discount").toDouble(), 0.0);
        const QVariantMap data = cart.getItemDataAt(0);
        QVERIFY(!data.contains("applied_promotions"));
        QVERIFY(!data.contains("discount_from_promo"));

        // A fresh evaluation after the reset starts from an empty list.
        cart.applyStackedPromoDiscount(2000, 25000, {"A"}, 5, "Lima", "fixed", 2000, 3, 0);
        const QVariantList again = cart.getItemDataAt(0).value("applied_promotions").toList();
        QCOMPARE(again.size(), 1);
        QCOMPARE(again.first().toMap().value("program_id").toInt(), 5);
    }

    // The pending-sale writer exports a copy of the lines on its own thread
    // while the cart goes on changing: the copy answers what the cart
    // answered when it was taken, before and after its lines were read.
    void snapshotExportsTheCartAsItWas()
    {
        CartService cart;
        cart.setTaxConfig(3, 11, 0, false);
        cart.addItem(product("A", 30000, {{"id", 7}, {"product_tag_ids", QVariantList{1, 2}}}), 2);
        cart.addItem(product("B", 10000), 1);
        cart.applyStackedPromoDiscount(6000, 70000, {"A"}, 3, "Tiga", "fixed", 6000, 1, 0);
        cart.addRewardItem(reward("VOUCHER_1", -5000, {{"coupon_id", 1}}));
        cart.addRewardItem(reward("DISCOUNT_2", -1000, {{"reward_identifier_code", "r2"}}));
        const QVariantList before = cart.getItems(); // the lines' maps are made and kept now
        const CartService::Snapshot copy = cart.snapshot();
        QCOMPARE(copy.items(), before);

        // Each kind of change is made once: discounts, reward lines, quantity and price, tax
        // settings and a new line. None of them may show in the copy.
        cart.clearPromoDiscounts();
        cart.removeRewardLines();
        cart.updateItem(0, 5, 31000, -1);
        cart.setTaxConfig(4, 12, 0, true);
        cart.addItem(product("C", 2000), 1);
        QVERIFY(cart.getItems() != before);

        QVariantList onAnotherThread;
        std::thread reader([&] { onAnotherThread = copy.items(); });
        // Four lines remain: A, B, the voucher, which removeRewardLines keeps, and the new C.
        for (int i = 0; i < 50; ++i)
            QCOMPARE(cart.getItems().size(), 4); // the cart's own maps, read meanwhile
        // The join makes the vector safe to read here: the other thread has finished writing it.
        reader.join();
        QCOMPARE(onAnotherThread, before);
        QCOMPARE(cart.snapshot().items(), cart.getItems());
    }

    // Twenty promotions on one line come back in the order they were spread,
    // each with its exact share.
    void twentySpreadsExportedInOrder()
    {
        CartService cart;
        cart.addItem(product("A", 30000), 1); // base 30000
        cart.addItem(product("B", 10000), 1); // base 10000
        for (int p = 1; p <= 20; ++p)
            cart.applyStackedPromoDiscount(p * 100.0, 40000, {}, 100 + p, QStringLiteral("P%1").arg(p), "fixed",
                                           p * 100.0, p, p % 2 ? 4 : 0);

        const QVariantMap a = cart.getItems().at(0).toMap();
        const QVariantList entries = a.value("applied_promotions").toList();
        QCOMPARE(entries.size(), 20);
        double sum = 0;
        for (int p = 1; p <= 20; ++p) {
            const QVariantMap e = entries.at(p - 1).toMap();
            QCOMPARE(e.value("program_id").toInt(), 100 + p);
            QCOMPARE(e.value("name").toString(), QStringLiteral("P%1").arg(p));
            QCOMPARE(e.value("sequence").toInt(), p);
            // A's base is 30000 of 40000, so promotion p gives it 75 x p. The first entry is 75
            // and the last 1500.
            QCOMPARE(e.value("amount").toDouble(), 30000.0 / 40000.0 * (p * 100.0));
            QCOMPARE(e.contains("qty"), p % 2 == 1);
            // A's part of the quantity is 4 x 30000 / 40000 = 3.
            if (p % 2)
                QCOMPARE(e.value("qty").toDouble(), 3.0);
            sum += e.value("amount").toDouble();
        }
        // The line's discount is the sum of its entries, 75 x 210 = 15750 over the twenty
        // promotions.
        QCOMPARE(a.value("discount").toDouble(), sum);
        QCOMPARE(cart.getItemDataAt(0).value("applied_promotions").toList(), entries);
    }

    // Promotion keys a map arrives with (a line exported earlier, say) stay
    // until the cart takes its promotions back; new entries go after them.
    void arrivedPromotionKeysKeptUntilReset()
    {
        const QVariantMap earlier{{"program_id", 1}, {"name", "Lama"}, {"amount", 500.0}};
        CartService cart;
        // Both the entry list and the promotion mark come in with the product map, as they would
        // from an exported line.
        cart.addItem(product("A", 10000, {{"applied_promotions", QVariantList{earlier}},
                                          {"discount_from_promo", true}}), 1);
        QCOMPARE(cart.getItems().at(0).toMap().value("applied_promotions").toList(), QVariantList{earlier});
        QVERIFY(cart.getItemDataAt(0).value("discount_from_promo").toBool());

        cart.applyStackedPromoDiscount(1000, 10000, {}, 2, "Baru", "fixed", 1000, 1, 0);
        const QVariantList both = cart.getItems().at(0).toMap().value("applied_promotions").toList();
        QCOMPARE(both.size(), 2);
        QCOMPARE(both.first(), QVariant(earlier));
        QCOMPARE(both.last().toMap().value("name").toString(), QStringLiteral("Baru"));

        // The arrived mark counts like the cart's own, so the reset drops the old entry together
        // with the new one.
        cart.clearPromoDiscounts();
        QVERIFY(!cart.getItemDataAt(0).contains("applied_promotions"));
        QVERIFY(!cart.getItemDataAt(0).contains("discount_from_promo"));
        QVERIFY(!cart.getItems().at(0).toMap().contains("applied_promotions"));
    }

    // The caller's map is never changed by the cart, nor the cart by the caller.
    void productMapSharedNotChanged()
    {
        QVariantMap map = product("A", 10000);
        const QVariantMap before = map;
        CartService cart;
        cart.setTaxConfig(3, 11, 0, true);
        cart.addItem(map, 1);
        cart.applyStackedPromoDiscount(1000, 10000, {}, 2, "P", "fixed", 1000, 1, 0);
        // QVariantMap shares its data until it is written, so stamping the tax id and adding
        // promotion data must happen on the cart's own copy.
        QCOMPARE(map, before);
        map.insert("name", "Diubah");
        map.insert("sell_price", 1.0);
        QCOMPARE(cart.getItemDataAt(0).value("name").toString(), QStringLiteral("Item A"));
        QCOMPARE(cart.getItemDataAt(0).value("tax_id").toInt(), 3);
        QCOMPARE(cart.getItemAt(0).price, 10000.0);
    }

    // Lookups stay right when the last line goes (kept up to date in place)
    // and when a line in the middle goes (rebuilt).
    void lookupsAfterRemovals()
    {
        CartService cart;
        cart.addItem(product("A", 100), 1);
        cart.addItem(product("B", 100), 1);
        // Shares the barcode with row 0 but is a separate line, which lets the test see whether a
        // lookup falls back to the right line when one of the two goes.
        cart.addRewardItem(reward("A", 0, {{"reward_identifier_code", "r1"}})); // same code as line 0
        cart.addItem(product("C", 100), 1);

        cart.removeItem(3); // C was the only line of its code
        QCOMPARE(cart.findItemByBarcode("C"), -1);
        cart.removeItem(2); // the reward line: line 0 stays the first "A"
        QCOMPARE(cart.findItemByBarcode("A"), 0);

        QSignalSpy added(&cart, &CartService::itemAdded);
        // Added through addItem, which would merge into a matching reward line. The old one was
        // removed, so a new row 2 must appear after A and B.
        cart.addItem(product("A", 100, {{"is_reward_line", true}, {"reward_identifier_code", "r1"}}), 1);
        QCOMPARE(added.count(), 1); // no reward line with that code is left to merge into
        QCOMPARE(added.at(0).at(0).toInt(), 2);

        cart.addItem(product("C", 100), 2);
        QCOMPARE(cart.findItemByBarcode("C"), 3);
        // The paid A leaves row 0, so B, the reward A and C move up to rows 0, 1 and 2.
        cart.removeItem(0);
        QCOMPARE(cart.findItemByBarcode("A"), 1); // the reward line is now the first "A"
        QCOMPARE(cart.findItemByBarcode("C"), 2);
        cart.addItem(product("C", 100), 1);
        // The scan merged into the moved line, 2 + 1 = 3, so merging uses the renumbered rows too.
        QCOMPARE(cart.getItemAt(2).qty, 3.0);
    }

    // The voucher code inside a voucher line's barcode never reaches the console.
    void voucherCodeNotPrinted()
    {
        // Set up before the cart is used, so it catches what both the add and the removal print.
        Tillora::Test::LogCapture log;
        CartService cart;
        cart.addRewardItem(reward(QStringLiteral("VOUCHER_GV8K2M9Q7T_1734412345678"), -25000, {{"coupon_id", 7}}));
        cart.removeVoucherRewardLines();
        QCOMPARE(cart.getItems().size(), 0);
        // Confirms that something about the voucher was logged; without it, the check for the
        // missing code would also pass on an empty log.
        QVERIFY(log.contains(QStringLiteral("coupon_id")));
        QVERIFY(!log.contains(QStringLiteral("GV8K2M9Q7T")));
    }
};

// A QCoreApplication is enough here: the signals are delivered directly during the calls, so the
// tests never need to run an event loop.
QTEST_GUILESS_MAIN(TestCartService)
#include "tst_cartservice.moc"
