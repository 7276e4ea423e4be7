/*
 * Pins how a single payment line and a list of them behave, from the defaults through conversion
 * to and from maps up to the check made before submit. The builders at the top make cash and card
 * lines with set method ids, and linesOf() gathers them, so many cases differ in little more than
 * amounts. Two of the tests are data driven: the slot ending in _data fills a table, and the slot
 * with the same name runs once for each row. In the submit table the number at the start of a row
 * name is the rule that decides it, and several rows also fix which message wins.
 */
#include "models/paymentlines.h"

#include <QRegularExpression>
#include <QtTest>

#include <limits>

using Tillora::Models::PaymentLine;
using Tillora::Models::PaymentLines;

namespace {

// The last constructor argument is the cash-count flag, so this line is cash both by type and by
// flag. Its default id of 1 differs from the card default of 2, which keeps lookups by method id
// clear.
PaymentLine cash(double amount, int id = 1)
{
    return PaymentLine(id, QStringLiteral("Tunai"), QStringLiteral("cash"), amount, true);
}

// The response code is set after construction because the constructor takes none. The default 00
// satisfies the rule that a bank line needs a code; pass an empty string to build a line that
// breaks it.
PaymentLine card(double amount, const QString &responseCode = QStringLiteral("00"), int id = 2)
{
    PaymentLine line(id, QStringLiteral("Debit BCA"), QStringLiteral("bank"), amount, false);
    line.responseCode = responseCode;
    return line;
}

// Lines are added in argument order, so the place in the braces is the index that at() and
// findByPaymentMethodId() work with.
PaymentLines linesOf(std::initializer_list<PaymentLine> lines)
{
    PaymentLines list;
    for (const PaymentLine &l : lines)
        list.addPaymentLine(l);
    return list;
}

// Marks a row that must pass. It has to differ from every real message, because isValidForSubmit()
// compares the error column with it to pick its branch.
const QString kNone = QStringLiteral("<valid>");

} // namespace

// Test columns and QFETCH need PaymentLines as a metatype. The macro specialises a Qt template, so
// it must stand at global scope, outside the unnamed namespace, and before the first use as a
// column.
Q_DECLARE_METATYPE(PaymentLines)

class TestPaymentLines : public QObject
{
    Q_OBJECT
private slots:
    // Each new line draws its own uuid, while a copy keeps the one it was copied from. Removal by
    // uuid relies on this, since the list is searched with the uuid of the line that was passed
    // in.
    void defaultsAndUuid()
    {
        const PaymentLine a;
        const PaymentLine b;
        QCOMPARE(a.paymentType, QStringLiteral("bank"));
        QCOMPARE(a.amount, 0.0);
        QVERIFY(a.uuid != b.uuid);
        // Lower-case hex in groups of 8-4-4-4-12, which makes 36 characters with the dashes. The
        // anchors reject a uuid written in braces.
        static const QRegularExpression uuidShape(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
        QVERIFY2(uuidShape.match(a.uuid).hasMatch(), qPrintable(a.uuid));

        const PaymentLine copy = a;
        QCOMPARE(copy.uuid, a.uuid);
        const PaymentLine five(5, QStringLiteral("QRIS"), QStringLiteral("bank"), 12000, false);
        QCOMPARE(five.paymentMethodId, 5);
        QCOMPARE(five.amount, 12000.0);
        QVERIFY(five.cardNumber.isEmpty());
        QCOMPARE(five.serviceFee, 0.0);
    }

    // The three kinds don't exclude each other: the flag makes a bank line cash as well, and a
    // voucher code makes it a voucher as well. The type is compared with regard to case.
    void kinds_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("cashCount");
        QTest::addColumn<QString>("voucherCode");
        QTest::addColumn<bool>("isCash");
        QTest::addColumn<bool>("isBank");
        QTest::addColumn<bool>("isVoucher");
        QTest::newRow("type cash") << "cash" << false << "" << true << false << false;
        QTest::newRow("bank type with cash-count flag") << "bank" << true << "" << true << true << false;
        QTest::newRow("upper-case CASH is not cash") << "CASH" << false << "" << false << false << false;
        QTest::newRow("type voucher") << "voucher" << false << "" << false << false << true;
        QTest::newRow("bank type with voucher code") << "bank" << false << "VC1" << false << true << true;
    }
    void kinds()
    {
        QFETCH(QString, type);
        QFETCH(bool, cashCount);
        QFETCH(QString, voucherCode);
        PaymentLine line(1, QStringLiteral("x"), type, 10, cashCount);
        line.voucherCode = voucherCode;
        // QTEST takes the expected value from the named column of the current row, so these three
        // columns need no QFETCH.
        QTEST(line.isCash(), "isCash");
        QTEST(line.isBank(), "isBank");
        QTEST(line.isVoucher(), "isVoucher");
    }

    // A plain line writes eight keys, with card_number and response_code among them even when
    // empty. They are listed alphabetically because QVariantMap keeps its keys sorted.
    void toVariantMapWritesOnlyWhatIsSet()
    {
        const QVariantMap plain = PaymentLine().toVariantMap();
        QCOMPARE(plain.keys(), (QStringList{"amount", "card_number", "is_cash_count", "payment_method_id",
                                           "payment_method_name", "payment_type", "response_code", "uuid"}));
        QCOMPARE(plain.value("payment_type").toString(), QStringLiteral("bank"));

        PaymentLine full = card(50000);
        full.voucherCode = QStringLiteral("V-9");
        full.voucherId = 9;
        full.serviceFee = 1500;
        full.approvalCode = QStringLiteral("A1");
        full.rrn = QStringLiteral("R1");
        full.terminalId = QStringLiteral("T1");
        full.edcAckFromEdc = QStringLiteral("06");
        const QVariantMap map = full.toVariantMap();
        QCOMPARE(map.value("voucher_code").toString(), QStringLiteral("V-9"));
        QCOMPARE(map.value("voucher_id").toInt(), 9);
        QCOMPARE(map.value("approval_code").toString(), QStringLiteral("A1"));
        QCOMPARE(map.value("edc_ack_from_edc").toString(), QStringLiteral("06"));
        // The fee was set to 1500 above and still gets no key, while merchant_id is absent because
        // nothing set it.
        QVERIFY(!map.contains("service_fee"));
        QVERIFY(!map.contains("merchant_id"));

        // Reading back keeps every field the map carries.
        QVariantMap withFee = map;
        // Added by hand because toVariantMap() leaves the fee out, although fromVariantMap() reads
        // it. For this field writing and reading are not mirror images.
        withFee.insert("service_fee", 1500);
        const PaymentLine back = PaymentLine::fromVariantMap(withFee);
        QCOMPARE(back.uuid, full.uuid);
        QCOMPARE(back.paymentMethodId, 2);
        QCOMPARE(back.amount, 50000.0);
        QCOMPARE(back.responseCode, QStringLiteral("00"));
        QCOMPARE(back.voucherId, 9);
        QCOMPARE(back.serviceFee, 1500.0);
        QCOMPARE(back.rrn, QStringLiteral("R1"));
        QCOMPARE(back.terminalId, QStringLiteral("T1"));
    }

    // Numbers sent as text are converted. A missing type falls back to bank, and a missing uuid is
    // filled with one of full length rather than left empty.
    void fromVariantMapDefaults()
    {
        const PaymentLine line = PaymentLine::fromVariantMap({{"payment_method_id", "4"}, {"amount", "2500.5"}});
        QCOMPARE(line.paymentMethodId, 4);
        QCOMPARE(line.amount, 2500.5);
        QCOMPARE(line.paymentType, QStringLiteral("bank"));
        QCOMPARE(line.uuid.size(), 36);
        QVERIFY(!line.isCashCount);
    }

    // The steps share one list and build on each other: the count goes 3, 3, 2, 2 and then 1. A
    // step put in the middle changes what the later indexes mean.
    void listOperations()
    {
        PaymentLine a = cash(20000);
        PaymentLine b = card(30000);
        PaymentLine c = card(5000, QStringLiteral("00"), 7);
        PaymentLines list = linesOf({a, b, c});
        QCOMPARE(list.count(), 3);
        // 20000 + 30000 + 5000 = 55000, of which the two cards make up 35000.
        QCOMPARE(list.totalAmount(), 55000.0);
        QCOMPARE(list.cashAmount(), 20000.0);
        QCOMPARE(list.bankAmount(), 35000.0);
        QCOMPARE(list.cashPaymentCount(), 1);
        QVERIFY(list.hasCashPayment());
        // Change is what was paid beyond the total, 55000 - 50000 = 5000. Against 60000 the
        // difference would be negative, and the result is held at zero.
        QCOMPARE(list.change(50000), 5000.0);
        QCOMPARE(list.change(60000), 0.0);
        QVERIFY(list.isFullyPaid(55000));
        QVERIFY(list.isFullyPaid(55000.4)); // due in whole Rupiah: 55000
        // Half a Rupiah rounds up, so 55001 is due and 55000 doesn't cover it. A NaN total must
        // not count as paid either.
        QVERIFY(!list.isFullyPaid(55000.5));
        QVERIFY(!list.isFullyPaid(std::numeric_limits<double>::quiet_NaN()));
        // The result is a position, not an id: method 7 was added third, hence 2. An unknown id
        // gives -1.
        QCOMPARE(list.findByPaymentMethodId(7), 2);
        QCOMPARE(list.findByPaymentMethodId(99), -1);
        QVERIFY(list.findCashPayment());
        QCOMPARE(list.findCashPayment()->uuid, a.uuid);

        // Out-of-range reads give a fresh default line.
        QCOMPARE(list.at(-1).paymentType, QStringLiteral("bank"));
        QCOMPARE(list.at(-1).paymentMethodId, 0);
        QCOMPARE(list.at(list.count()).paymentMethodId, 0);
        QVERIFY(list.at(3).uuid != a.uuid && list.at(3).uuid != b.uuid);

        // The index operator gives a reference to the stored line, so the change shows in the next
        // at().
        list[1].responseCode = QStringLiteral("51");
        QCOMPARE(list.at(1).responseCode, QStringLiteral("51"));

        // An unknown uuid removes nothing, and neither does the index 5 further down, which lies
        // past the end.
        list.removePaymentLineByUuid(QStringLiteral("00000000-0000-0000-0000-000000000000"));
        QCOMPARE(list.count(), 3);
        list.removePaymentLineByUuid(b.uuid);
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.at(1).uuid, c.uuid);
        list.removePaymentLine(5);
        QCOMPARE(list.count(), 2);
        // Index 0 is the cash line. Once it is gone the remaining card moves to the front and
        // findCashPayment() has nothing left to point to.
        list.removePaymentLine(0);
        QCOMPARE(list.at(0).uuid, c.uuid);
        QVERIFY(!list.findCashPayment());

        // Elements that are not maps are skipped, not turned into default lines: of the three
        // given here, the number and the text are dropped.
        const PaymentLines round = PaymentLines::fromVariantList(
            QVariantList{list.toVariantList().first(), QVariant(42), QVariant(QStringLiteral("x"))});
        QCOMPARE(round.count(), 1);
        QCOMPARE(round.at(0).uuid, c.uuid);

        list.clear();
        QCOMPARE(list.count(), 0);
        QCOMPARE(list.totalAmount(), 0.0);
    }

    // Rule 1 is the empty list, 2 a bad line, 3 a total that is too low, 4 a second cash line, 5
    // too much non-cash and 6 a missing response code. A line that breaks two of them, such as the
    // one with method id 0 and no response code, is reported under the lower number.
    void isValidForSubmit_data()
    {
        QTest::addColumn<PaymentLines>("lines");
        QTest::addColumn<double>("orderTotal");
        QTest::addColumn<QString>("error"); // kNone when valid

        QTest::newRow("1 empty list") << PaymentLines() << 100.0 << "No payment lines added.";
        QTest::newRow("2 method id 0")
            << linesOf({PaymentLine(0, "Kartu Kredit", "bank", 100, false)}) << 100.0
            << "Invalid payment line: Kartu Kredit";
        QTest::newRow("2 amount 0 named, before the totals")
            << linesOf({cash(150), PaymentLine(3, "QRIS", "bank", 0, false)}) << 100.0
            << "Invalid payment line: QRIS";
        // The cash line covers the 100 by itself, yet one line worth less than a Rupiah fails the
        // whole payment and is the one named.
        QTest::newRow("2 a fraction below one Rupiah pays nothing")
            << linesOf({cash(100), PaymentLine(3, "QRIS", "bank", 0.4, false)}) << 100.0
            << "Invalid payment line: QRIS";
        // NaN compares false with everything, so a plain test for amounts of zero or less would
        // let it pass. Infinity would pass that test too and then cover any total.
        QTest::newRow("2 NaN amount")
            << linesOf({PaymentLine(3, "QRIS", "bank", std::numeric_limits<double>::quiet_NaN(), false)}) << 100.0
            << "Invalid payment line: QRIS";
        QTest::newRow("2 infinite amount")
            << linesOf({PaymentLine(1, "Tunai", "cash", std::numeric_limits<double>::infinity(), true)}) << 100.0
            << "Invalid payment line: Tunai";
        // 60 + 39.4 = 99.4 counts as 99 and is one short. In the next row 60 + 39.99 = 99.99
        // counts as 100 and is enough.
        QTest::newRow("3 short by whole Rupiah")
            << linesOf({card(60), cash(39.4)}) << 100.0
            << "Total payment (Rp 99) is less than order total (Rp 100).";
        QTest::newRow("3 short by a fraction that rounds to the total passes")
            << linesOf({card(60), cash(39.99)}) << 100.0 << kNone;
        // The message shows the rounded 101, the same figure that decides the verdict, so it never
        // claims that 100 is less than 100.
        QTest::newRow("3 order total with a half Rupiah is due as the next Rupiah")
            << linesOf({card(100, "00")}) << 100.5
            << "Total payment (Rp 100) is less than order total (Rp 101).";
        // From seven digits on, QString's default format for a double would turn this into 1e+06,
        // so the row also guards against exponents in the message.
        QTest::newRow("3 large amounts shown without grouping")
            << linesOf({cash(1000000)}) << 1250000.0
            << "Total payment (Rp 1000000) is less than order total (Rp 1250000).";
        QTest::newRow("3 exact payment passes") << linesOf({card(100)}) << 100.0 << kNone;
        // Cash of 150 against 100 leaves 50 as change; the card of the same amount two rows below
        // is refused.
        QTest::newRow("cash above total is change") << linesOf({cash(150)}) << 100.0 << kNone;
        // The flag alone makes these two lines count as cash, whatever their type says.
        QTest::newRow("4 two cash-count lines even with bank type")
            << linesOf({PaymentLine(1, "Laci A", "bank", 60, true), PaymentLine(2, "Laci B", "bank", 60, true)})
            << 100.0 << "Only one cash payment is allowed per transaction.";
        QTest::newRow("5 card above total")
            << linesOf({card(150)}) << 100.0
            << "Non-cash payment cannot exceed order total. Use cash for the remaining amount.";
        // The cards come to 80 + 30 = 110 on their own, so the cash line plays no part in the
        // verdict.
        QTest::newRow("5 card and cash where cards alone exceed")
            << linesOf({card(80), card(30, "00", 3), cash(10)}) << 100.0
            << "Non-cash payment cannot exceed order total. Use cash for the remaining amount.";
        QTest::newRow("5 card a fraction above the whole-Rupiah total passes")
            << linesOf({card(100.4)}) << 100.0 << kNone;
        // A voucher may be worth more than the order, so the extra 50 is accepted. The line still
        // has type bank, though, and that is enough to ask for a response code. The lambda is
        // needed because the voucher code is set after construction.
        QTest::newRow("6 voucher above total skips rule 5 but bank type needs a response code")
            << [] {
                   PaymentLine v(8, "Voucher Belanja", "bank", 150, false);
                   v.voucherCode = "VC-150";
                   return linesOf({v});
               }()
            << 100.0 << "Response code is required for Voucher Belanja.";
        QTest::newRow("voucher type above total passes")
            << linesOf({PaymentLine(8, "Voucher", "voucher", 150, false)}) << 100.0 << kNone;
        // 40 + 30 + 30 meets the total exactly, which leaves the missing codes as the only
        // problem. Two lines lack one, and list order decides which is named.
        QTest::newRow("6 first bank line without response code is named")
            << linesOf({card(40, "00"), card(30, "", 3), PaymentLine(4, "Mandiri", "bank", 30, false)})
            << 100.0 << "Response code is required for Debit BCA.";
        // 120000 is paid for 111000. The card's 70000 stays below the total, so the surplus of
        // 9000 can be given back from the cash.
        QTest::newRow("split cash and card valid") << linesOf({card(70000), cash(50000)}) << 111000.0 << kNone;
    }
    void isValidForSubmit()
    {
        QFETCH(PaymentLines, lines);
        QFETCH(double, orderTotal);
        QFETCH(QString, error);

        // A known text shows that the error string is written on failure only; a valid list must
        // leave it as it was.
        QString text = QStringLiteral("untouched");
        const bool ok = lines.isValidForSubmit(orderTotal, &text);
        if (error == kNone) {
            QVERIFY2(ok, qPrintable(text));
            QCOMPARE(text, QStringLiteral("untouched"));
        } else {
            QVERIFY(!ok);
            QCOMPARE(text, error);
        }
        // A null error pointer is allowed and gives the same verdict.
        QCOMPARE(lines.isValidForSubmit(orderTotal, nullptr), ok);
    }
};

// Runs on QCoreApplication, so no display is needed. The moc include that follows is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPaymentLines)
#include "tst_paymentlines.moc"
