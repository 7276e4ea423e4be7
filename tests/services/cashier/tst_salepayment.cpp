/*
 * Follows one sale's payment from the dialog to the records made of it. A Sale holds a
 * SalePayment, which paySingle, paySplit or resend fills; refreshTotals then replaces the totals
 * once the cart is counted again, and changeAfterSale, lastSale and receiptPayment read the
 * result. Several tests make an earlier payment of the other kind on the same object first, so
 * that any figure left behind shows up. The tests of Sale itself add members, cart lines and
 * earned points, and check what completed and newSubmission draw from them.
 */
#include "services/cashier/cartservice.h"
#include "services/cashier/sale.h"

#include <QtTest>

using namespace Tillora::Services::Cashier;
using Tillora::Models::Customer;
using Tillora::Models::PaymentLine;
using Tillora::Models::PaymentLines;

// Both macros specialise a Qt template, so they stand at global scope with the full type names,
// ahead of the first addColumn and QFETCH that move these types through the meta-type system.
Q_DECLARE_METATYPE(Tillora::Models::PaymentLine)
Q_DECLARE_METATYPE(Tillora::Models::PaymentLines)

namespace {

// The last argument is the cash flag, which comes back as is_cash_count. With the "cash" type the
// payment reads as type 1, the one that isCash accepts.
PaymentLine cashLine(double amount)
{
    return PaymentLine(1, QStringLiteral("Cash"), QStringLiteral("cash"), amount, true);
}

// A card payment without a terminal: it has a response code but no approval code or RRN. The
// number is already masked, so the expected receipt maps can hold the same text. The cash flag is
// false, and the payment reads as type 2.
PaymentLine cardLine(double amount, const QString &card = QStringLiteral("4111********1111"))
{
    PaymentLine line(7, QStringLiteral("Debit BNI"), QStringLiteral("bank"), amount, false);
    line.cardNumber = card;
    line.responseCode = QStringLiteral("00");
    return line;
}

// Adds what a terminal's answer leaves on a line. The raw response is there to be kept out: the
// expected map has no key for it, and since whole maps are compared, one extra key would fail the
// row.
PaymentLine approvedCardLine(double amount)
{
    PaymentLine line = cardLine(amount);
    line.approvalCode = QStringLiteral("APR777");
    line.rrn = QStringLiteral("RRN000123");
    line.edcRawResponse = QStringLiteral("02 00 41 ..");
    return line;
}

// The type defaults to "bank", so a line with a code is known as a voucher by that code alone.
// With an empty code it takes the type "voucher" for the fee to count; the split rows use both
// forms.
PaymentLine voucherLine(double amount, double fee, const QString &code, const QString &type = QStringLiteral("bank"))
{
    PaymentLine line(9, QStringLiteral("Voucher"), type, amount, false);
    line.voucherCode = code;
    line.serviceFee = fee;
    return line;
}

// Keeps the order of the list, which carries meaning: the first line gives a split payment its
// type, method, card number and RRN.
PaymentLines linesOf(const QList<PaymentLine> &list)
{
    PaymentLines lines;
    for (const PaymentLine &line : list)
        lines.addPaymentLine(line);
    return lines;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for the
// slot named without it. Cells are streamed by position, so their order and types must match the
// columns, and QFETCH must repeat the column's name and type. A failed QCOMPARE leaves the slot,
// which skips the rest of that row.
class TestSalePayment : public QObject
{
    Q_OBJECT

private slots:
    // One payment from the single dialog: what the receipt, the change and the last-sale record read.
    void singlePaymentFigures_data()
    {
        QTest::addColumn<PaymentLine>("paid");
        QTest::addColumn<double>("additionalCharge");
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariantMap>("receiptLine");

        // Card number, response code and RRN are expected as empty strings rather than left out,
        // because a missing key would make the maps differ.
        QTest::newRow("cash") << cashLine(50000) << 0.0 << 1
                              << QVariantMap{{"payment_method_id", 1},    {"payment_method_name", "Cash"},
                                             {"payment_type", "cash"},    {"amount", 50000.0},
                                             {"card_number", QString()},  {"response_code", QString()},
                                             {"rrn", QString()},          {"is_cash_count", true}};
        // The 25500 paid covers the total of 25000 and the surcharge of 500. The amount keeps the
        // full 25500, and the surcharge is also reported by itself; it is not taken off the
        // amount.
        QTest::newRow("card typed in, no terminal, with a surcharge")
            << cardLine(25500) << 500.0 << 2
            << QVariantMap{{"payment_method_id", 7},          {"payment_method_name", "Debit BNI"},
                           {"payment_type", "bank"},          {"amount", 25500.0},
                           {"card_number", "4111********1111"}, {"response_code", "00"},
                           {"rrn", QString()},                {"is_cash_count", false}};
        QTest::newRow("approved on the terminal: the RRN travels, no frames or uuid")
            << approvedCardLine(25000) << 0.0 << 2
            << QVariantMap{{"payment_method_id", 7},          {"payment_method_name", "Debit BNI"},
                           {"payment_type", "bank"},          {"amount", 25000.0},
                           {"card_number", "4111********1111"}, {"response_code", "00"},
                           {"rrn", "RRN000123"},              {"is_cash_count", false}};
    }
    void singlePaymentFigures()
    {
        QFETCH(PaymentLine, paid);
        QFETCH(double, additionalCharge);
        QFETCH(int, type);
        QFETCH(QVariantMap, receiptLine);

        Sale sale;
        // A reference into the sale, so that what is paid here changes the sale's own payment. A
        // copy would leave the sale untouched.
        SalePayment &payment = sale.payment();
        // An earlier split payment of the tab leaves nothing behind.
        payment.paySplit(linesOf({cashLine(100000), cardLine(20000)}), 3000);
        // After the line come the surcharge, the subtotal, the tax and the total. All are doubles,
        // so swapped arguments would still compile; the distinct figures make a swap fail below.
        payment.paySingle(paid, additionalCharge, 26000, 2576.58, 25000);

        QCOMPARE(payment.type(), type);
        QCOMPARE(payment.isCash(), type == 1);
        QCOMPARE(payment.methodId(), paid.paymentMethodId);
        QCOMPARE(payment.cardNumber(), paid.cardNumber);
        QCOMPARE(payment.rrn(), paid.rrn);
        QCOMPARE(payment.amount(), paid.amount);
        QCOMPARE(payment.additionalCharge(), additionalCharge);
        // A single payment also reports a list, holding its one line. The two lines of the earlier
        // split must be gone, or the lists would differ in length.
        QCOMPARE(payment.lines(), QVariantList{receiptLine});
        // The 3000 of change from the split is reset as well. Were it kept, it could be told to
        // the customer as change of this payment.
        QCOMPARE(payment.splitChange(), 0.0);
        // Figures taken before the dialog, until the cart is counted again.
        QCOMPARE(payment.subtotal(), 26000.0);
        QCOMPARE(payment.tax(), 2576.58);
        QCOMPARE(payment.total(), 25000.0);
    }

    // Payment lines from the split dialog: the first line names the method, the voucher lines' fees are the charge.
    void splitPaymentFigures_data()
    {
        QTest::addColumn<PaymentLines>("lines");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("methodId");
        QTest::addColumn<QString>("cardNumber");
        QTest::addColumn<QString>("rrn");
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("additionalCharge");

        // The cash line comes first, so type and method are 1 and the card number is empty
        // although a card paid 30000 of it. The amount is the sum of the lines, 50000 + 30000 =
        // 80000.
        QTest::newRow("cash then card") << linesOf({cashLine(50000), cardLine(30000)}) << 1 << 1 << QString()
                                        << QString() << 80000.0 << 0.0;
        // The lines add up to 20000 + 10000 + 5000 = 35000, and the fees of 1500 and 500 make a
        // charge of 2000. The fees stay out of the amount.
        QTest::newRow("approved card first, two vouchers with fees")
            << linesOf({approvedCardLine(20000), voucherLine(10000, 1500, "VC-1"), voucherLine(5000, 500, "VC-2")})
            << 2 << 7 << "4111********1111"
            << "RRN000123" << 35000.0 << 2000.0;
        // The voucher line without a code counts its 700 because of its type. The card line has
        // neither a code nor that type, so its 900 is ignored and the charge is 700, not 1600. The
        // amount is 10000 + 5000 + 5000 = 20000.
        QTest::newRow("a voucher-typed line without code counts its fee, a card line's fee does not")
            << linesOf({cashLine(10000), voucherLine(5000, 700, QString(), "voucher"),
                        [] {
                            PaymentLine card = cardLine(5000);
                            card.serviceFee = 900;
                            return card;
                        }()})
            << 1 << 1 << QString() << QString() << 20000.0 << 700.0;
    }
    void splitPaymentFigures()
    {
        QFETCH(PaymentLines, lines);
        QFETCH(int, type);
        QFETCH(int, methodId);
        QFETCH(QString, cardNumber);
        QFETCH(QString, rrn);
        QFETCH(double, amount);
        QFETCH(double, additionalCharge);

        SalePayment payment;
        payment.paySingle(approvedCardLine(1), 250, 0, 0, 0); // an earlier single payment's figures go
        // The second argument is the change the split dialog worked out. It is stored as given and
        // not checked against the lines, so 1234 comes back whatever they add up to.
        payment.paySplit(lines, 1234);

        QCOMPARE(payment.type(), type);
        QCOMPARE(payment.methodId(), methodId);
        QCOMPARE(payment.cardNumber(), cardNumber);
        QCOMPARE(payment.rrn(), rrn);
        QCOMPARE(payment.amount(), amount);
        QCOMPARE(payment.additionalCharge(), additionalCharge);
        // Every line survives in its order, vouchers included, in the same map form that
        // PaymentLines exports.
        QCOMPARE(payment.lines(), lines.toVariantList());
        QCOMPARE(payment.splitChange(), 1234.0);
    }

    // A kept sale resent as it was kept: the receipt reads the kept payment, not the dialogs'.
    void resendTakesTheKeptSale_data()
    {
        QTest::addColumn<bool>("multiPayment");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("methodId");
        QTest::addColumn<QString>("cardNumber");
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("additionalCharge");
        QTest::addColumn<int>("lineCount");

        // The lines: an approved card and a voucher with a fee; the single fields: cash 60000 with 500 charge.
        QTest::newRow("payment lines: the first line, their sum, no charge")
            << true << 2 << 7 << "4111********1111" << 35000.0 << 0.0 << 2;
        // Unlike a payment fresh from the single dialog, a kept single one has no line to report,
        // so the list is empty and the figures come from the submission's own fields.
        QTest::newRow("a single payment: its own fields and charge")
            << false << 1 << 3 << "" << 60000.0 << 500.0 << 0;
    }
    void resendTakesTheKeptSale()
    {
        QFETCH(bool, multiPayment);
        QFETCH(int, type);
        QFETCH(int, methodId);
        QFETCH(QString, cardNumber);
        QFETCH(double, amount);
        QFETCH(double, additionalCharge);
        QFETCH(int, lineCount);

        SaleSubmission kept;
        kept.subtotal = 36000;
        kept.total = 34500;
        kept.multiPayment = multiPayment;
        // The single fields are filled in both rows. With payment lines they must lose: type 2,
        // method 7 and 30000 + 5000 = 35000 are expected instead of 1, 3 and 60000, and neither
        // the kept charge of 500 nor the voucher's fee of 1500 is reported.
        kept.paymentType = 1;
        kept.paymentMethodId = 3;
        kept.payment = 60000;
        kept.additionalCharge = 500;
        if (multiPayment)
            kept.paymentLines = linesOf({approvedCardLine(30000), voucherLine(5000, 1500, "VC-9")});

        SalePayment payment;
        payment.paySingle(cashLine(1), 100, 1, 1, 1);
        // Tax and split change are handed in beside the submission and come back as given in both
        // rows, even for the single payment.
        payment.resend(kept, 3136.36, 4000);

        QCOMPARE(payment.type(), type);
        QCOMPARE(payment.methodId(), methodId);
        QCOMPARE(payment.cardNumber(), cardNumber);
        QCOMPARE(payment.rrn(), multiPayment ? QStringLiteral("RRN000123") : QString());
        QCOMPARE(payment.amount(), amount);
        QCOMPARE(payment.additionalCharge(), additionalCharge);
        QCOMPARE(payment.lines().size(), lineCount);
        QCOMPARE(payment.subtotal(), 36000.0);
        QCOMPARE(payment.total(), 34500.0);
        QCOMPARE(payment.tax(), 3136.36);
        QCOMPARE(payment.splitChange(), 4000.0);
    }

    // The cart counted again before sending: a negative total goes out as 0 and its excess is owed back.
    void freshTotals_data()
    {
        QTest::addColumn<double>("openTotal");
        QTest::addColumn<double>("freshTotal");
        QTest::addColumn<double>("sent");
        QTest::addColumn<double>("owed");

        QTest::newRow("positive") << 25000.0 << 24000.5 << 24000.5 << 0.0;
        // The amount owed follows the newest total: 5000 is expected here, not the 3000 that was
        // owed when the dialog opened.
        QTest::newRow("negative: sent as 0, the excess owed") << -3000.0 << -5000.0 << 0.0 << 5000.0;
        QTest::newRow("was negative when the dialog opened, positive now: nothing owed")
            << -3000.0 << 1500.0 << 1500.0 << 0.0;
        // Zero is not negative, so the 3000 owed at the start is dropped and nothing replaces it.
        QTest::newRow("zero") << -3000.0 << 0.0 << 0.0 << 0.0;
    }
    void freshTotals()
    {
        QFETCH(double, openTotal);
        QFETCH(double, freshTotal);
        QFETCH(double, sent);
        QFETCH(double, owed);

        SalePayment payment;
        // Opening the dialog already sets what is owed back: a total of -3000 gives a change of
        // 3000, and 25000 gives 0.
        payment.open(openTotal);
        QCOMPARE(payment.saleChange(), openTotal < 0 ? -openTotal : 0.0);
        payment.paySingle(cashLine(50000), 0, 1, 99.5, openTotal);

        // Takes the subtotal first, then the total, and both returns and stores the total to send.
        // For -5000 the return value and total() are 0 while saleChange holds 5000, so the excess
        // is not lost when the total is raised to zero.
        QCOMPARE(payment.refreshTotals(33000, freshTotal), sent);
        QCOMPARE(payment.total(), sent);
        QCOMPARE(payment.subtotal(), 33000.0);
        QCOMPARE(payment.saleChange(), owed);
        QCOMPARE(payment.tax(), 99.5); // a single payment keeps the tax taken before its dialog

        payment.clearSaleChange(); // the vouchers went, or the sale is done
        QCOMPARE(payment.saleChange(), 0.0);
    }

    // The change told after the sale, from what was paid and the totals it was sent with.
    void changeAfterSale_data()
    {
        QTest::addColumn<bool>("split");
        QTest::addColumn<PaymentLines>("lines");
        QTest::addColumn<double>("additionalCharge");
        QTest::addColumn<double>("splitChange");
        QTest::addColumn<double>("freshTotal");
        QTest::addColumn<double>("change");

        // A cash total is rounded up to the next hundred before the change is taken: 345 becomes
        // 400, and 500 - 400 leaves 100, not 155.
        QTest::newRow("cash single: 345 counts as 400") << false << linesOf({cashLine(500)}) << 0.0 << 0.0 << 345.0
                                                        << 100.0;
        // Only the total is rounded; the charge is added afterwards. 345.20 becomes 400, plus 500
        // makes 900, and 1000 - 900 leaves 100.
        QTest::newRow("cash single with a charge: 345.20 and 500 need 900")
            << false << linesOf({cashLine(1000)}) << 500.0 << 0.0 << 345.2 << 100.0;
        QTest::newRow("cash single paid exactly") << false << linesOf({cashLine(400)}) << 0.0 << 0.0 << 400.0 << 0.0;
        QTest::newRow("card single paid more: none") << false << linesOf({cardLine(500)}) << 0.0 << 0.0 << 345.0
                                                     << 0.0;
        // The first line is a card, so the payment as a whole is not of the cash type. The change
        // must still be given, which means a split looks for cash among all its lines.
        QTest::newRow("split, card first, cash second: the split dialog's change")
            << true << linesOf({cardLine(30000), cashLine(50000)}) << 0.0 << 2000.0 << 78000.0 << 2000.0;
        // The same 2000 is handed in as split change, but no line is cash, so there is none to
        // give back.
        QTest::newRow("split without cash: none")
            << true << linesOf({cardLine(30000), approvedCardLine(50000)}) << 0.0 << 2000.0 << 78000.0 << 0.0;
        QTest::newRow("negative total in cash: the excess") << false << linesOf({cashLine(0)}) << 0.0 << 0.0
                                                            << -5000.0 << 5000.0;
        QTest::newRow("negative total by card: the excess still")
            << false << linesOf({cardLine(0)}) << 0.0 << 0.0 << -5000.0 << 5000.0;
        // The two kinds of change are not added up: with 300 from the dialog and 2500 of excess
        // the result is 2500, not 2800.
        QTest::newRow("split with cash and a negative total: only the excess")
            << true << linesOf({cashLine(1000)}) << 0.0 << 300.0 << -2500.0 << 2500.0;
    }
    void changeAfterSale()
    {
        QFETCH(bool, split);
        QFETCH(PaymentLines, lines);
        QFETCH(double, additionalCharge);
        QFETCH(double, splitChange);
        QFETCH(double, freshTotal);
        QFETCH(double, change);

        Sale sale;
        SalePayment &payment = sale.payment();
        // The calls keep the order of a real sale: open, pay, count again, tell the change. The
        // last step needs the total and the excess that refreshTotals stores.
        payment.open(freshTotal);
        if (split)
            payment.paySplit(lines, splitChange);
        else
            payment.paySingle(lines.at(0), additionalCharge, 0, 0, freshTotal);
        payment.refreshTotals(freshTotal, freshTotal);

        QCOMPARE(payment.changeAfterSale(), change);
    }

    // The last-sale record: the receipt printer and the last-sale file read these maps as they are.
    void lastSaleRecord_data()
    {
        QTest::addColumn<Customer>("member");
        QTest::addColumn<QVariantMap>("sold");
        QTest::addColumn<QVariantMap>("customer");

        Customer budi(42, QStringLiteral("M-0042"), QStringLiteral("Budi"));
        budi.reward = 3;
        const QVariantMap memberKeys{{"id", 42}, {"number", "M-0042"}, {"name", "Budi"}, {"reward", 3}};
        const QVariantMap sold{{"id", 901}, {"number", "POS-01-000042"}};
        QVariantMap withPoints = sold;
        withPoints.insert("points_earned", "12.5"); // numbers come back as numbers, whatever the reply held
        withPoints.insert("points_balance", 100.4);
        // The balance is put in as an int on purpose. The record must hold it as a double, as it
        // must for the 12.5 that arrives as text.
        QVariantMap balanceOnly = sold;
        balanceOnly.insert("points_balance", 88);

        QTest::newRow("no member: no customer, even with points") << Customer() << withPoints << QVariantMap();
        // When the reply has no points, the keys are absent and not zero, so a reader can tell "no
        // points told" from "no points left".
        QTest::newRow("member, the reply without points") << budi << sold << memberKeys;
        QVariantMap both = memberKeys;
        both.insert("points_earned", 12.5);
        both.insert("points_balance", 100.4);
        QTest::newRow("member with points earned and balance") << budi << withPoints << both;
        QVariantMap balance = memberKeys;
        balance.insert("points_balance", 88.0);
        QTest::newRow("member, only a balance in the reply") << budi << balanceOnly << balance;
    }
    void lastSaleRecord()
    {
        QFETCH(Customer, member);
        QFETCH(QVariantMap, sold);
        QFETCH(QVariantMap, customer);

        Sale sale;
        sale.setMember(member);
        SalePayment &payment = sale.payment();
        payment.open(27000);
        payment.paySingle(cashLine(30000), 0, 27500, 2454.55, 27000);
        payment.refreshTotals(27500, 27000);
        sale.cart()->addItem({{"barcode", "8991"}, {"name", "Teh"}, {"sell_price", 27500.0}}, 1);

        // The second argument comes back as tax_price_include and the third as cashier_name. The
        // reply itself is kept unchanged in sold.
        const SalePayment::LastSale last = sale.completed(sold, true, QStringLiteral("kasir1"));

        QCOMPARE(last.sold, sold);
        QCOMPARE(last.customer, customer);
        // The map compare is not enough here, since QVariant calls an int 88 and a double 88.0
        // equal. The type id tells them apart.
        for (const char *key : {"points_earned", "points_balance"}) {
            if (last.customer.contains(QLatin1String(key)))
                QCOMPARE(last.customer.value(QLatin1String(key)).typeId(), int(QMetaType::Double));
        }
        // The record holds the 30000 handed over next to the total of 27000, and has no key for
        // the change. Whole maps are compared, so a key added to the record has to be added here
        // too.
        const QVariantMap paymentMap{
            {"payment_type", 1},
            {"payment_method_id", 1},
            {"payment_amount", 30000.0},
            {"card_number", QString()},
            {"rrn", QString()},
            {"payment_lines", payment.lines()},
            {"subtotal", 27500.0},
            {"tax", 2454.55},
            {"tax_price_include", true},
            {"additional_charge", 0.0},
            {"total", 27000.0},
            {"cashier_name", "kasir1"},
        };
        QCOMPARE(last.payment, paymentMap);
        // The expected lines were read from the payment itself, so two empty lists would also have
        // matched. This count rules that out.
        QCOMPARE(last.payment.value("payment_lines").toList().size(), 1);
    }

    // The free products of the sale: product reward lines only, in cart order, with the cart's quantity and price.
    void lastSaleBonusItems()
    {
        Sale sale;
        CartService &cart = *sale.cart();
        cart.addItem({{"barcode", "8991"}, {"name", "Teh"}, {"sell_price", 5000.0}}, 2);
        const auto reward = [](const QString &barcode, const QString &name, double price, const QString &type) {
            return QVariantMap{{"barcode", barcode},       {"name", name},
                               {"sell_price", price},      {"reward_type", type},
                               {"is_reward_line", true},   {"reward_identifier_code", barcode}};
        };
        cart.addItem(reward("REWARD_PRODUCT_11", "Gula 1kg", 16000, "product"), 1);
        // The discount line that cancels the free product in the cart. It is a reward line too,
        // but its type is not "product", so it must not appear among the free products.
        cart.addItem(reward("PRODUCT_DISCOUNT_11", "Free Product - Gula 1kg", -16000, "product_discount"), 1);
        cart.addItem(reward("DISCOUNT_5", "Discount: Hemat", -2000, "discount"), 1);
        // A product that merely carries the key is no reward.
        cart.addItem({{"barcode", "8992"}, {"name", "Kopi"}, {"sell_price", 7000.0}, {"reward_type", "product"}}, 1);
        // A free product without a price still belongs in the list, with a price of 0.0.
        cart.addItem(reward("REWARD_PRODUCT_12", "Sabun", 0, "product"), 1);
        // Cart rows count from 0, so row 1 is the sugar, after the tea. The quantity goes from 1
        // to 3 while its price stays at 16000.
        cart.updateItem(1, 3, -1, -1); // three free bags now: the cart's quantity, not the map's

        // No payment was made and no member set on this sale. The record is still built, with an
        // empty customer map.
        const SalePayment::LastSale last = sale.completed({{"id", 1}}, false, QStringLiteral("Cashier"));

        // The price is for one piece, not for the line: 16000 beside a quantity of 3, not 48000.
        const QVariantList expected{
            QVariantMap{{"name", "Gula 1kg"}, {"qty", 3.0}, {"price", 16000.0}},
            QVariantMap{{"name", "Sabun"}, {"qty", 1.0}, {"price", 0.0}},
        };
        QCOMPARE(last.bonusItems, expected);
        QCOMPARE(last.customer, QVariantMap());
        QCOMPARE(last.payment.value("tax_price_include"), QVariant(false));
    }

    // The sale as it goes out: this sale's number and member, the session's ids, the points only when they count.
    void newSubmission_data()
    {
        QTest::addColumn<Customer>("member");
        QTest::addColumn<int>("sessionUser");
        QTest::addColumn<double>("earned");
        QTest::addColumn<int>("customerId");
        QTest::addColumn<int>("userId");
        QTest::addColumn<bool>("pointsSent");

        Customer card(42, QStringLiteral("M-0042"), QStringLiteral("Budi"));
        card.loyaltyCardId = 501;
        card.loyaltyProgramId = 9;
        // Each copy lacks one thing, so every condition for sending points is tried by itself: the
        // loyalty card, the program and, further down, the member id.
        Customer noCard = card;
        noCard.loyaltyCardId = 0;
        Customer noProgram = card;
        noProgram.loyaltyProgramId = 0;

        QTest::newRow("member with card and program earning points") << card << 5 << 12.5 << 42 << 5 << true;
        QTest::newRow("no points earned") << card << 5 << 0.0 << 42 << 5 << false;
        QTest::newRow("member without a loyalty card") << noCard << 5 << 12.5 << 42 << 5 << false;
        QTest::newRow("member without a program") << noProgram << 5 << 12.5 << 42 << 5 << false;
        QTest::newRow("no member: points of the evaluation stay home") << Customer() << 5 << 12.5 << 0 << 5 << false;
        Customer cardWithoutMember = card;
        cardWithoutMember.id = 0;
        QTest::newRow("card and program known but no member id") << cardWithoutMember << 5 << 12.5 << 0 << 5 << false;
        QTest::newRow("a session without a cashier id goes out as user 1") << card << 0 << 12.5 << 42 << 1 << true;
    }
    void newSubmission()
    {
        QFETCH(Customer, member);
        QFETCH(int, sessionUser);
        QFETCH(double, earned);
        QFETCH(int, customerId);
        QFETCH(int, userId);
        QFETCH(bool, pointsSent);

        Sale sale;
        sale.setNumber(QStringLiteral("POS-01-000042"));
        sale.setMember(member);
        Tillora::Models::Session session;
        session.id = 101;
        session.machineId = 3;
        session.userId = sessionUser;
        sale.cart()->addItem({{"barcode", "8991"}, {"name", "Teh"}, {"sell_price", 5000.0}}, 2);

        // newSubmission has no argument for points. It takes them from what the sale noted here,
        // so this call has to come first.
        sale.notePromotions({{"earned_points", earned}}); // what the evaluation said the member earns

        // Subtotal and total are taken as passed, not counted from the cart: the 9500 differs from
        // the cart's 2 x 5000.
        const SaleSubmission submission = sale.newSubmission(session, 10000, 9500);

        QCOMPARE(submission.items, sale.cart()->getItems()); // the cart's lines as the cart exports them
        // Both sides of the compare above come from the same cart and would also match if empty,
        // so the one line is counted.
        QCOMPARE(submission.items.size(), 1);
        QCOMPARE(submission.userId, userId);
        QCOMPARE(submission.machineId, 3);
        QCOMPARE(submission.sessionId, 101);
        QCOMPARE(submission.subtotal, 10000.0);
        QCOMPARE(submission.total, 9500.0);
        QCOMPARE(submission.customerId, customerId);
        QCOMPARE(submission.number, QStringLiteral("POS-01-000042"));
        QCOMPARE(submission.outcome, SaleSubmission::Outcome::NotRecorded);
        // Card, program and points go together or not at all. If any condition fails, all three
        // are 0.
        QCOMPARE(submission.loyalty.loyaltyCardId, pointsSent ? 501 : 0);
        QCOMPARE(submission.loyalty.loyaltyProgramId, pointsSent ? 9 : 0);
        QCOMPARE(submission.loyalty.points, pointsSent ? earned : 0.0);
    }

    // An original receipt's payment map: no method id (the tab names the method), no empty lines list.
    void receiptPayment_data()
    {
        QTest::addColumn<bool>("withLines");
        QTest::newRow("single payment: its one line") << true;
        QTest::newRow("kept single payment resent: no lines") << false;
    }
    void receiptPayment()
    {
        QFETCH(bool, withLines);
        SalePayment payment;
        if (withLines) {
            payment.paySingle(cardLine(25000), 0, 25000, 0, 25000);
        } else {
            // Only the single fields are set and no payment line is added, which is how the
            // receipt comes to have no payment_lines key.
            SaleSubmission kept;
            kept.paymentType = 2;
            kept.paymentMethodId = 7;
            kept.payment = 25000;
            kept.subtotal = 25000;
            kept.total = 25000;
            payment.resend(kept, 0, 0);
        }

        const QVariantMap receipt = payment.receiptPayment(true, QStringLiteral("kasir1"));
        QVERIFY(!receipt.contains("payment_method_id"));
        QCOMPARE(receipt.contains("payment_lines"), withLines);
        QCOMPARE(receipt.value("payment_type"), QVariant(2));
        QCOMPARE(receipt.value("payment_amount"), QVariant(25000.0));
        QCOMPARE(receipt.value("total"), QVariant(25000.0));
        QCOMPARE(receipt.value("cashier_name"), QVariant("kasir1"));
        QCOMPARE(receipt.value("tax_price_include"), QVariant(true));
        // Apart from those two keys the original prints what the reprint keeps.
        QVariantMap last = payment.lastSale({}, CartService(), Customer(), true, QStringLiteral("kasir1")).payment;
        // The reprint's map has both keys, payment_lines even when the list is empty. When there
        // are lines the key stays in, so that the lists are compared as well.
        last.remove("payment_method_id");
        if (!withLines)
            last.remove("payment_lines");
        QCOMPARE(receipt, last);
    }
};

// Supplies a main with a QCoreApplication, so the tests run without a display. The .moc include
// below is needed because a class with Q_OBJECT is defined in a source file, and it must follow
// that class.
QTEST_GUILESS_MAIN(TestSalePayment)
#include "tst_salepayment.moc"
