/*
 * Checks the money rules of a sale and the submission that is sent or kept for later. The
 * SaleMoney functions work on their arguments: what is due in cash or by card, the change, the
 * names of free products in the reply and the texts for points and promotion limits.
 * SaleSubmission carries the total and the payment lines, tells whether split payments fall short
 * and which lines a terminal approved, and goes to JSON and back through toStoredJson and
 * fromStoredJson. Each test builds its own objects, so they share no state and need no order.
 */
#include "services/cashier/salesubmission.h"

#include <QJsonArray>
#include <QtTest>

using namespace Tillora::Services::Cashier;
using Tillora::Models::PaymentLine;

class TestSaleSubmission : public QObject
{
    Q_OBJECT

private slots:
    void amountDue_data()
    {
        QTest::addColumn<double>("freshTotal");
        QTest::addColumn<bool>("cash");
        QTest::addColumn<double>("charge");
        QTest::addColumn<double>("due");
        // The total is rounded first and the charge added after: 345.20 becomes 400, and 400 + 500
        // = 900. Rounding the sum of 845.20 would give the same here, but a charge that is no full
        // hundred would come out differently.
        QTest::newRow("cash rounds 345.20 up to 400, plus the charge") << 345.20 << true << 500.0 << 900.0;
        QTest::newRow("cash already a hundred") << 400.0 << true << 0.0 << 400.0;
        // In binary 86000 * 0.55 comes out a hair above 47300. Plain rounding up would ask for
        // 47400, so the noise has to be removed before the step to the next hundred.
        QTest::newRow("cash with binary noise stays at the hundred") << 86000 * 0.55 << true << 0.0 << 47300.0;
        // Cards are rounded up too, to a whole Rupiah: 345.20 gives 346, not 345. The 500 is
        // passed in but must be left out of a card's amount.
        QTest::newRow("card rounds to whole Rupiah, no charge") << 345.20 << false << 500.0 << 346.0;
        QTest::newRow("card with binary noise") << 86000 * 0.55 << false << 0.0 << 47300.0;
        // The charge is dropped as well: 500 is passed in and 0 is due.
        QTest::newRow("nothing due for a negative total") << -5000.0 << true << 500.0 << 0.0;
    }
    void amountDue()
    {
        QFETCH(double, freshTotal);
        QFETCH(bool, cash);
        QFETCH(double, charge);
        QFETCH(double, due);
        // QCOMPARE allows doubles a tiny relative difference, so the noise itself would pass. What
        // these rows catch is a jump to the next step, such as 47301 or 47400.
        QCOMPARE(SaleMoney::amountDue(freshTotal, cash, charge), due);
    }

    // Lines as "cash:<amount>", "card:<amount>" or "voucher:<amount>".
    void splitPaymentsCover_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<double>("due");
        QTest::addColumn<bool>("owesMore");
        // Without a cash line the total is not rounded to a hundred: 85095 stays due, and the
        // card's 50000 leaves 35095 open.
        QTest::newRow("card part of the total: short") << 85095.0 << QStringList{"card:50000"} << 85095.0 << true;
        // Only the part left for cash is rounded: 85095 - 50000 = 35095 becomes 35100, so 85100 is
        // due in all.
        QTest::newRow("card and cash rounded up to 100 cover") << 85095.0 << QStringList{"card:50000", "cash:35100"}
                                                               << 85100.0 << false;
        // The lines add up to the bare total of 85095, yet they are 5 short, because the cash part
        // still has to reach 35100.
        QTest::newRow("cash part not rounded up: short") << 85095.0 << QStringList{"card:50000", "cash:35095"}
                                                         << 85100.0 << true;
        // 346 is due and 345.50 paid. A gap of half a Rupiah is let through, while the next row
        // shows that a gap of one is not.
        QTest::newRow("card pays exactly: half a Rupiah short still covers")
            << 345.2 << QStringList{"card:345.5"} << 346.0 << false;
        QTest::newRow("card a whole Rupiah short") << 47250.0 << QStringList{"card:47249"} << 47250.0 << true;
        // The voucher lowers what is left for cash: 47250 - 10000 = 37250, rounded up to 37300.
        // Together that makes 47300 due.
        QTest::newRow("voucher counts as paid, not as card") << 47250.0 << QStringList{"voucher:10000", "cash:37300"}
                                                             << 47300.0 << false;
        // The card alone exceeds the total, so nothing is left to round for cash, and the amount
        // due stays 47250 although a cash line is present.
        QTest::newRow("cards above the total leave no cash part") << 47250.0
                                                                  << QStringList{"card:50000", "cash:100"} << 47250.0
                                                                  << false;
        QTest::newRow("nothing to pay") << 0.0 << QStringList{"cash:100"} << 0.0 << false;
    }
    void splitPaymentsCover()
    {
        QFETCH(double, total);
        QFETCH(QStringList, lines);
        QFETCH(double, due);
        QFETCH(bool, owesMore);
        SaleSubmission sale;
        // paymentsShort only looks at the lines when this is set; the end of the test clears it to
        // show that.
        sale.multiPayment = true;
        sale.total = total;
        for (const QString &line : lines) {
            const QString kind = line.section(':', 0, 0);
            const double amount = line.section(':', 1).toDouble();
            PaymentLine payment(kind == "cash" ? 1 : 2, kind, kind == "cash" ? "cash" : kind == "voucher" ? "voucher" : "bank",
                                amount, kind == "cash");
            if (kind == "voucher")
                payment.voucherCode = "GIFT";
            sale.paymentLines.addPaymentLine(payment);
        }
        // splitAmountDue is given the total, while paymentsShort uses the submission's own. Both
        // get the same figure here, so the two answers belong together.
        QCOMPARE(SaleMoney::splitAmountDue(sale.paymentLines, total), due);
        QCOMPARE(sale.paymentsShort(), owesMore);
        // A single payment is checked where it is made, never here.
        sale.multiPayment = false;
        QVERIFY(!sale.paymentsShort());
    }

    void changeAfterSale_data()
    {
        QTest::addColumn<bool>("cash");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("charge");
        QTest::addColumn<int>("lines");
        QTest::addColumn<double>("splitChange");
        QTest::addColumn<double>("saleChange");
        QTest::addColumn<double>("change");
        // The total counts as 400, so the change is 500 - 400 = 100 and not 155.
        QTest::newRow("345 in cash with 500: the total counts as 400") << true << 345.0 << 500.0 << 0.0 << 1 << 0.0
                                                                       << 0.0 << 100.0;
        QTest::newRow("paid exactly") << true << 400.0 << 400.0 << 0.0 << 1 << 0.0 << 0.0 << 0.0;
        // Due are 400 for the total and 500 for the charge, 900 together, so 1000 gives back 100.
        QTest::newRow("additional charge is due too") << true << 345.0 << 1000.0 << 500.0 << 1 << 0.0 << 0.0 << 100.0;
        QTest::newRow("card sale never gives change") << false << 345.0 << 500.0 << 0.0 << 1 << 0.0 << 0.0 << 0.0;
        // With two lines the dialog's 7500 is handed on as it is. The plain difference of 60000
        // and 50000 would be 10000.
        QTest::newRow("split cash: the dialog's change, never the voucher fees")
            << true << 50000.0 << 60000.0 << 2500.0 << 2 << 7500.0 << 0.0 << 7500.0;
        // The total arrives as 0, since a negative one is sent that way, and the excess comes in
        // as the last argument. It is what the customer gets back.
        QTest::newRow("negative total: its excess") << true << 0.0 << 0.0 << 0.0 << 1 << 0.0 << 5000.0 << 5000.0;
        QTest::newRow("card with a negative total still gets the excess")
            << false << 0.0 << 0.0 << 0.0 << 1 << 0.0 << 5000.0 << 5000.0;
    }
    void changeAfterSale()
    {
        QFETCH(bool, cash);
        QFETCH(double, total);
        QFETCH(double, paid);
        QFETCH(double, charge);
        QFETCH(int, lines);
        QFETCH(double, splitChange);
        QFETCH(double, saleChange);
        QFETCH(double, change);
        QCOMPARE(SaleMoney::changeAfterSale(cash, total, paid, charge, lines, splitChange, saleChange), change);
    }

    // Walks through the rules for renaming: items whose names start with "Free Product" take the
    // bonus entries in turn. The reply has three such items and only two entries are given, so the
    // last one shows what happens when they run out.
    void freeProductsTakeTheCartNames()
    {
        const QVariantMap sold{
            {QStringLiteral("number"), QStringLiteral("POS-1")},
            {QStringLiteral("items"),
             QVariantList{
                 QVariantMap{{QStringLiteral("name"), QStringLiteral("Kopi")}, {QStringLiteral("price"), 12500.0}},
                 QVariantMap{{QStringLiteral("name"), QStringLiteral("Free Product - A")},
                             {QStringLiteral("price"), -4000.0},
                             {QStringLiteral("total"), -4000.0}},
                 QVariantMap{{QStringLiteral("name"), QStringLiteral("free product lower case")},
                             {QStringLiteral("price"), -1.0}},
                 QVariantMap{{QStringLiteral("name"), QStringLiteral("Free Product - B")},
                             {QStringLiteral("price"), -2500.0}},
                 QVariantMap{{QStringLiteral("name"), QStringLiteral("Free Product - C")},
                             {QStringLiteral("price"), -100.0}}}}};
        // The second entry has no quantity and a price of 0, to try what is used instead.
        const QVariantList bonus{
            QVariantMap{{QStringLiteral("name"), QStringLiteral("Teh Kotak")}, {QStringLiteral("qty"), 2.0},
                        {QStringLiteral("price"), 4000.0}},
            QVariantMap{{QStringLiteral("name"), QStringLiteral("Sabun")}, {QStringLiteral("price"), 0.0}}};
        const QVariantMap rewritten = SaleMoney::withFreeProductNames(sold, bonus);
        const QVariantList items = rewritten.value(QStringLiteral("items")).toList();
        QCOMPARE(items.size(), 5);
        const QVariantMap a = items.at(1).toMap();
        QCOMPARE(a.value(QStringLiteral("name")).toString(), QStringLiteral("Teh Kotak"));
        QCOMPARE(a.value(QStringLiteral("price")).toDouble(), 4000.0);
        QCOMPARE(a.value(QStringLiteral("qty")).toDouble(), 2.0);
        // The price is kept for show, but the line costs nothing: its total of -4000 becomes 0.
        QCOMPARE(a.value(QStringLiteral("total")).toDouble(), 0.0);
        QCOMPARE(a.value(QStringLiteral("barcode")).toString(), QStringLiteral("REWARD_PRODUCT_0"));
        // The prefix is matched with its capitals. This item keeps its name and uses up no bonus
        // entry, so the next match still gets "Sabun".
        QCOMPARE(items.at(2).toMap().value(QStringLiteral("name")).toString(), QStringLiteral("free product lower case"));
        const QVariantMap b = items.at(3).toMap();
        QCOMPARE(b.value(QStringLiteral("name")).toString(), QStringLiteral("Sabun"));
        QCOMPARE(b.value(QStringLiteral("price")).toDouble(), 2500.0); // the item's own price, made positive
        // A bonus entry without a quantity counts as one piece.
        QCOMPARE(b.value(QStringLiteral("qty")).toDouble(), 1.0);
        // The number in the barcode counts the renamed products from 0. It is not the position
        // among the items, which would be 3 here.
        QCOMPARE(b.value(QStringLiteral("barcode")).toString(), QStringLiteral("REWARD_PRODUCT_1"));
        // No bonus entry is left for this one, so it stays as the reply had it.
        QCOMPARE(items.at(4).toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Free Product - C"));
        // The function works on a copy: the map passed in still has its old name, so a caller can
        // go on using the reply.
        QCOMPARE(sold.value(QStringLiteral("items")).toList().at(1).toMap().value(QStringLiteral("name")).toString(),
                 QStringLiteral("Free Product - A"));
        QCOMPARE(SaleMoney::withFreeProductNames(sold, {}), sold);
    }

    // The middleware gives a free product back either as the cart sent it (its own
    // line and its "Free Product" discount line) or as the "Free Product" line alone.
    void freeProductLinesByReplyShape_data()
    {
        QTest::addColumn<QVariantList>("items");
        QTest::addColumn<QVariantList>("bonus");
        QTest::addColumn<QVariantList>("expected");

        // The reward key is added only when true and is absent from ordinary lines, not false. The
        // total is quantity times price, so a discount line has a negative one.
        const auto line = [](const QString &barcode, const QString &name, double qty, double price, bool reward) {
            QVariantMap m{{QStringLiteral("barcode"), barcode}, {QStringLiteral("name"), name},
                          {QStringLiteral("count"), qty},       {QStringLiteral("price"), price},
                          {QStringLiteral("total"), qty * price}};
            if (reward)
                m.insert(QStringLiteral("is_reward_line"), true);
            return m;
        };
        // The same three keys as the bonus items in the last-sale record.
        const auto bonusEntry = [](const QString &name, double qty, double price) {
            return QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("qty"), qty},
                               {QStringLiteral("price"), price}};
        };
        // Builds the expected item from the original by overwriting only what the renaming
        // changes. The "count" key stays beside the new "qty". The map is taken by value, so the
        // rows can go on using the original.
        const auto renamed = [](QVariantMap item, const QString &name, double qty, double price, int index) {
            item.insert(QStringLiteral("name"), name);
            item.insert(QStringLiteral("qty"), qty);
            item.insert(QStringLiteral("price"), price);
            item.insert(QStringLiteral("total"), 0.0);
            item.insert(QStringLiteral("is_reward_line"), true);
            item.insert(QStringLiteral("barcode"), QStringLiteral("REWARD_PRODUCT_%1").arg(index));
            return item;
        };
        const QString mie = QStringLiteral("Mi Goreng Rasa Original 85 g");
        const QString teh = QStringLiteral("Teh Kotak Rasa Jasmine 200 ml");
        const QVariantMap paid = line(QStringLiteral("8991037100073"), mie, 2, 3500, false);
        const QVariantMap mieFree = line(QStringLiteral("REWARD_PRODUCT_41"), mie, 1, 3500, true);
        const QString off = QStringLiteral("Free Product - ");
        const QVariantMap mieOff = line(QStringLiteral("PRODUCT_DISCOUNT_41"), off + mie, 1, -3500, true);
        const QVariantMap tehFree = line(QStringLiteral("REWARD_PRODUCT_52"), teh, 2, 4000, true);
        const QVariantMap tehOff = line(QStringLiteral("PRODUCT_DISCOUNT_52"), off + teh, 2, -4000, true);
        const QVariantMap gelas = line(QStringLiteral("REWARD_PRODUCT_60"), QStringLiteral("Gelas"), 1, 0, true);

        // The free product has its own line here, and 3500 - 3500 cancels out. Renaming the
        // discount line would print the product twice and lose the -3500 that makes it free.
        QTest::newRow("own line kept: the discount line stays a discount")
            << QVariantList{paid, mieFree, mieOff} << QVariantList{bonusEntry(mie, 1, 3500)}
            << QVariantList{paid, mieFree, mieOff};
        QTest::newRow("own lines kept for two free products: both discounts stay")
            << QVariantList{paid, mieFree, mieOff, tehFree, tehOff}
            << QVariantList{bonusEntry(mie, 1, 3500), bonusEntry(teh, 2, 4000)}
            << QVariantList{paid, mieFree, mieOff, tehFree, tehOff};
        // The glass costs nothing and has no discount line, so there are two bonus entries for one
        // "Free Product" line. Pairing them by position alone would call the noodles' discount
        // "Gelas".
        QTest::newRow("own lines kept, the first free product without a price")
            << QVariantList{paid, gelas, mieFree, mieOff}
            << QVariantList{bonusEntry(QStringLiteral("Gelas"), 1, 0), bonusEntry(mie, 1, 3500)}
            << QVariantList{paid, gelas, mieFree, mieOff};
        // Without a line of its own the product would show only as a discount of -3500. The line
        // is turned into the product, with a positive price and a total of 0.
        QTest::newRow("only the Free Product line: it becomes the free product")
            << QVariantList{paid, mieOff} << QVariantList{bonusEntry(mie, 1, 3500)}
            << QVariantList{paid, renamed(mieOff, mie, 1, 3500, 0)};
        // Entries are paired in order, so the tea gets the second one, with its quantity of 2, and
        // the index 1 in its barcode.
        QTest::newRow("only Free Product lines for two free products: named in turn")
            << QVariantList{paid, mieOff, tehOff}
            << QVariantList{bonusEntry(mie, 1, 3500), bonusEntry(teh, 2, 4000)}
            << QVariantList{paid, renamed(mieOff, mie, 1, 3500, 0), renamed(tehOff, teh, 2, 4000, 1)};
    }
    void freeProductLinesByReplyShape()
    {
        QFETCH(QVariantList, items);
        QFETCH(QVariantList, bonus);
        QFETCH(QVariantList, expected);
        const QVariantMap sold{{QStringLiteral("number"), QStringLiteral("POS-01-000001")},
                               {QStringLiteral("items"), items}};
        const QVariantMap printed = SaleMoney::withFreeProductNames(sold, bonus);
        // The whole list is compared, so items added, dropped or moved would fail as well as
        // changed ones.
        QCOMPARE(printed.value(QStringLiteral("items")).toList(), expected);
        QCOMPARE(printed.value(QStringLiteral("number")), sold.value(QStringLiteral("number")));
    }

    void pointsAndQuotaTexts()
    {
        // Halves are rounded away from zero, which is why -2.5 gives -3 and not -2.
        QCOMPARE(SaleMoney::roundPoints(12.5), 13);
        QCOMPARE(SaleMoney::roundPoints(100.4), 100);
        QCOMPARE(SaleMoney::roundPoints(-2.5), -3);
        const QVariantList programs{
            QVariantMap{{QStringLiteral("name"), QStringLiteral("Promo Sabun")},
                        {QStringLiteral("remaining"), 5},
                        {QStringLiteral("requested"), 8}},
            QVariantMap{{QStringLiteral("name"), QStringLiteral("Promo Beras")},
                        {QStringLiteral("remaining"), 2.5},
                        {QStringLiteral("requested"), 3.0}}};
        // One line is made per program, joined by a line break with none at the end. Whole numbers
        // lose their decimals, so 3.0 prints as 3, while 2.5 stays as it is.
        QCOMPARE(SaleMoney::promoLimitLines(programs, QStringLiteral("• %1: sisa %2 unit, transaksi minta %3 unit")),
                 QStringLiteral("• Promo Sabun: sisa 5 unit, transaksi minta 8 unit\n"
                                "• Promo Beras: sisa 2.5 unit, transaksi minta 3 unit"));
    }

    void keptSubmissionIsStoredWithoutCardOrTerminalFrames()
    {
        SaleSubmission sale;
        sale.items = {QVariantMap{{QStringLiteral("barcode"), QStringLiteral("A")}, {QStringLiteral("count"), 1.0}}};
        sale.userId = 3;
        sale.machineId = 1;
        sale.sessionId = 101;
        sale.subtotal = 12500;
        sale.total = 12500;
        sale.multiPayment = true;
        sale.number = QStringLiteral("POS-00001");
        PaymentLine line(7, QStringLiteral("Debit BNI"), QStringLiteral("bank"), 12500, false);
        // A full number with spaces, as opposed to the masked ones used elsewhere, so that the
        // masking has something to do.
        line.cardNumber = QStringLiteral("4111 1111 1111 1111");
        line.approvalCode = QStringLiteral("APR123");
        line.rrn = QStringLiteral("RRN1");
        line.edcRawRequest = QStringLiteral("raw-request");
        line.edcRawResponse = QStringLiteral("raw-response");
        line.edcWireRequest = QStringLiteral("02 00 41");
        line.edcAckFromEdc = QStringLiteral("06");
        sale.paymentLines.addPaymentLine(line);
        QVERIFY(sale.hasTerminalApproval());

        const QJsonObject stored = sale.toStoredJson();
        // The search runs over the whole serialised text, so a card number or frame is found under
        // whatever key it was stored. The number is looked for with and without its spaces.
        const QByteArray text = QJsonDocument(stored).toJson();
        QVERIFY(!text.contains("4111 1111 1111 1111"));
        QVERIFY(!text.contains("4111111111111111"));
        // The acknowledgement is looked for by its key, because a value as short as 06 could turn
        // up inside other text by chance.
        for (const char *frame : {"raw-request", "raw-response", "02 00 41", "edc_ack_from_edc"})
            QVERIFY2(!text.contains(frame), frame);

        const std::optional<SaleSubmission> back = SaleSubmission::fromStoredJson(stored);
        // The optional must hold a value before it is read. A failed QVERIFY leaves the test, so
        // the lines below do not touch an empty one.
        QVERIFY(back.has_value());
        QCOMPARE(back->number, sale.number);
        QCOMPARE(back->total, 12500.0);
        QCOMPARE(back->paymentLines.count(), 1);
        const PaymentLine restored = back->paymentLines.at(0);
        // Approval code, RRN and uuid have to survive storage: a sale restored later must still
        // show that the terminal approved it, and which payment that was.
        QCOMPARE(restored.approvalCode, QStringLiteral("APR123"));
        QCOMPARE(restored.rrn, QStringLiteral("RRN1"));
        QCOMPARE(restored.uuid, line.uuid);
        // The first six and the last four digits remain, the six between become stars, and the
        // spaces are dropped.
        QCOMPARE(restored.cardNumber, QStringLiteral("411111******1111"));
        QVERIFY(back->hasTerminalApproval());
    }

    // Each payment a terminal approved (approval code or RRN), in order; a blank code is none.
    void approvedLinesAreEveryApprovedPayment()
    {
        SaleSubmission sale;
        sale.paymentLines.addPaymentLine(PaymentLine(1, QStringLiteral("Tunai"), QStringLiteral("cash"), 5000, true));
        PaymentLine first(7, QStringLiteral("Debit BNI"), QStringLiteral("bank"), 4000, false);
        first.approvalCode = QStringLiteral("APR1");
        PaymentLine blank(8, QStringLiteral("Kredit"), QStringLiteral("bank"), 1000, false);
        // Only spaces, and no RRN either, so this line must not count as approved.
        blank.approvalCode = QStringLiteral("  ");
        PaymentLine second(9, QStringLiteral("QRIS"), QStringLiteral("bank"), 2500, false);
        // An RRN without an approval code is enough by itself.
        second.rrn = QStringLiteral("RRN2");
        for (const PaymentLine &line : {first, blank, second})
            sale.paymentLines.addPaymentLine(line);
        const QList<PaymentLine> approved = sale.approvedLines();
        QCOMPARE(approved.size(), 2);
        QCOMPARE(approved.at(0).approvalCode, QStringLiteral("APR1"));
        QCOMPARE(approved.at(1).rrn, QStringLiteral("RRN2"));
        // The singular form gives the first approved line, passing over the cash line in front of
        // it.
        QCOMPARE(sale.approvedLine().approvalCode, QStringLiteral("APR1"));
        QVERIFY(SaleSubmission().approvedLines().isEmpty());
    }

    void unusableKeptSubmissionsAreRefused_data()
    {
        // Despite its name, the column holds the key whose value is replaced; nothing is removed
        // from the JSON.
        QTest::addColumn<QString>("remove");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("no lines") << "items" << QJsonValue(QJsonArray());
        QTest::newRow("no receipt number") << "number" << QJsonValue(QString());
        // A number written as text is refused and not converted, so a damaged total cannot slip
        // through as some other figure.
        QTest::newRow("total as text") << "total" << QJsonValue(QStringLiteral("12500"));
        QTest::newRow("payment lines not a list") << "payment_lines" << QJsonValue(QStringLiteral("x"));
    }
    void unusableKeptSubmissionsAreRefused()
    {
        QFETCH(QString, remove);
        QFETCH(QJsonValue, value);
        SaleSubmission sale;
        sale.items = {QVariantMap{{QStringLiteral("barcode"), QStringLiteral("A")}}};
        sale.number = QStringLiteral("POS-1");
        QJsonObject stored = sale.toStoredJson();
        // The untouched JSON has to be accepted first. Then the refusal below can only come from
        // the one value that was replaced. It also shows that one item and a receipt number are
        // enough, with no payment lines.
        QVERIFY(SaleSubmission::fromStoredJson(stored).has_value());
        stored.insert(remove, value);
        QString problem;
        // The pointer for the reason is optional, as the call above does without it. On refusal it
        // must be filled, so that the caller has something to report.
        QVERIFY(!SaleSubmission::fromStoredJson(stored, &problem).has_value());
        QVERIFY(!problem.isEmpty());
    }
};

// Runs without a GUI application. The .moc include has to come after the class, as the code
// generated for Q_OBJECT needs its definition.
QTEST_GUILESS_MAIN(TestSaleSubmission)
#include "tst_salesubmission.moc"
