/*
 * Fixes the rules for money and card numbers: which payment methods count as cash, how an amount
 * due is rounded up for cash and for card, how amounts become whole numbers or text, and how card
 * numbers are masked and counted. Each test is a table of inputs with expected results. Amounts
 * are doubles, so several rows feed in values a hair off a whole number to show that binary noise
 * never changes the sum. Row names write numbers with a dot for thousands and a comma for
 * decimals, the data in C++ form.
 */
#include "utils/money.h"

#include <QtTest>

#include <limits>

namespace Money = Tillora::Utils::Money;

class TestMoney : public QObject
{
    Q_OBJECT
private slots:
    // Either sign is enough: the flag being true, or the type being exactly "cash". A false flag
    // doesn't overrule the type, and a capital or trailing blank makes the type no match.
    void cashRule_data()
    {
        QTest::addColumn<QVariantMap>("method");
        QTest::addColumn<bool>("cash");
        QTest::newRow("flag set, type bank") << QVariantMap{{"is_cash_count", true}, {"type", "bank"}} << true;
        QTest::newRow("type cash, flag false") << QVariantMap{{"is_cash_count", false}, {"type", "cash"}} << true;
        QTest::newRow("type cash, no flag") << QVariantMap{{"type", "cash"}} << true;
        QTest::newRow("type Cash in capitals") << QVariantMap{{"type", "Cash"}} << false;
        QTest::newRow("type cash with a blank") << QVariantMap{{"type", "cash "}} << false;
        QTest::newRow("no type, no flag") << QVariantMap{{"name", "Tunai"}} << false;
        QTest::newRow("flag as text true") << QVariantMap{{"is_cash_count", "true"}} << true;
        QTest::newRow("type bank") << QVariantMap{{"type", "bank"}} << false;
    }
    void cashRule()
    {
        QFETCH(QVariantMap, method);
        QFETCH(bool, cash);
        QCOMPARE(Money::isCashMethod(method), cash);
    }

    void dues_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("cashDue");
        QTest::addColumn<double>("cardDue");
        QTest::newRow("47.250") << 47250.0 << 47300.0 << 47250.0;
        // One amount, two roundings: cash goes up to the next full hundred, card to the next whole
        // Rupiah.
        QTest::newRow("47.300,40") << 47300.40 << 47400.0 << 47301.0;
        QTest::newRow("exact hundred") << 47300.0 << 47300.0 << 47300.0;
        // 86.000 less 45 %: binary noise above the cent must not cost a Rupiah.
        QTest::newRow("86.000 x 0,55 noise") << 86000.0 * 0.55 << 47300.0 << 47300.0;
        QTest::newRow("noise below a whole") << 47299.999999999 << 47300.0 << 47300.0;
        // The smallest real excess still counts: one cent lifts cash by a full 100 and card by 1.
        // Only what lies below the cent is ignored.
        QTest::newRow("one cent above") << 47300.01 << 47400.0 << 47301.0;
        QTest::newRow("0,9") << 0.9 << 100.0 << 1.0;
        QTest::newRow("zero") << 0.0 << 0.0 << 0.0;
        QTest::newRow("negative") << -5000.0 << 0.0 << 0.0;
        // Rounded to cents first this is 0.00, so nothing is due; a bare ceiling would ask for 100
        // in cash.
        QTest::newRow("half a cent rounds to nothing") << 0.004 << 0.0 << 0.0;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.0 << 0.0;
    }
    void dues()
    {
        QFETCH(double, amount);
        QFETCH(double, cashDue);
        QFETCH(double, cardDue);
        // QCOMPARE on doubles allows a tiny relative difference, far smaller than the one Rupiah
        // that a wrong rounding would add.
        QCOMPARE(Money::roundUpToHundred(amount), cashDue);
        QCOMPARE(Money::ceilRupiah(amount), cardDue);
    }

    void wholeRupiah_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<qint64>("whole");
        QTest::newRow("47.301") << 47301.0 << qint64(47301);
        // Rounds to the nearest whole; a plain cast would cut this to 47300.
        QTest::newRow("noise below") << 47300.999999999 << qint64(47301);
        QTest::newRow("ten billion") << 10000000000.0 << qint64(10000000000LL);
        // Converting infinity to an integer is undefined in C++, so it has to be caught before the
        // cast and gives 0.
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << qint64(0);
    }
    void wholeRupiah()
    {
        QFETCH(double, amount);
        QFETCH(qint64, whole);
        QCOMPARE(Money::toWholeRupiah(amount), whole);
    }

    void format_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("grouped") << 1234567.0 << false << "1.234.567";
        // Without decimals the fraction is dropped, while with decimals the cents are rounded:
        // 47300.999 becomes 47.301,00 further down.
        QTest::newRow("truncated, not rounded") << 47300.9 << false << "47.300";
        QTest::newRow("three digits") << 999.0 << false << "999";
        QTest::newRow("zero") << 0.0 << false << "0";
        QTest::newRow("with decimals") << 1234567.891 << true << "1.234.567,89";
        QTest::newRow("decimals round up the cents") << 47300.999 << true << "47.301,00";
        QTest::newRow("negative") << -5000.0 << false << "-5.000";
        // Nothing is left after truncation, and the minus sign must go with it rather than give
        // "-0".
        QTest::newRow("negative below a Rupiah") << -0.4 << false << "0";
    }
    void format()
    {
        QFETCH(double, amount);
        QFETCH(bool, decimals);
        QFETCH(QString, text);
        QCOMPARE(Money::formatRupiah(amount, decimals), text);
    }

    void mask_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("masked");
        // The first six and last four digits stay and each digit between becomes a star: 16 - 10 =
        // 6 here, 19 - 10 = 9 for the longest number.
        QTest::newRow("16 digits") << "4111111111111234" << "411111******1234";
        QTest::newRow("groups with dashes") << "4111-1111-1111-1234" << "411111******1234";
        QTest::newRow("groups with blanks") << "4111 1111 1111 1234" << "411111******1234";
        QTest::newRow("19 digits") << "6011000990139424123" << "601100*********4123";
        // Stars and X from a terminal count as places, so masking a masked number gives the same
        // result.
        QTest::newRow("already masked by the terminal") << "411111******1234" << "411111******1234";
        QTest::newRow("masked with X") << "411111XXXXXX1234" << "411111******1234";
        QTest::newRow("only last four from the terminal") << "************1234" << "************1234";
        // Too short to show six and four, as that would cover all eight digits; only the last four
        // stay. With four digits, nothing is shown.
        QTest::newRow("short") << "12345678" << "****5678";
        QTest::newRow("four digits") << "1234" << "****";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("no digits") << "abc" << "";
    }
    void mask()
    {
        QFETCH(QString, card);
        QFETCH(QString, masked);
        QCOMPARE(Money::maskCardNumber(card), masked);
    }

    void sixteenCardDigits_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("whole");
        QTest::newRow("16 digits") << "4111111111111234" << true;
        QTest::newRow("16 digits with spaces and dashes") << "4111 1111-1111 1234" << true;
        QTest::newRow("15 digits") << "411111111111123" << false;
        QTest::newRow("17 digits") << "41111111111112345" << false;
        // Sixteen places but only ten digits. Blanks and dashes are skipped, a star does not stand
        // in for a digit.
        QTest::newRow("masked number") << "411111******1234" << false;
        QTest::newRow("empty") << "" << false;
    }
    void sixteenCardDigits()
    {
        QFETCH(QString, typed);
        QFETCH(bool, whole);
        QCOMPARE(Money::hasSixteenCardDigits(typed), whole);
    }
};

QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"
