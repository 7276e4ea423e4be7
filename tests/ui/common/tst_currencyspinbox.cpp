/*
 * Checks the currency field from the outside: how it shows and reads Indonesian amounts, what it
 * does with typed and pasted text, and which signals it sends. Most tests show the field, empty or
 * select its inner line edit, send keys and then compare the value and text. Text passes two
 * gates: while it is typed, and again when Enter or leaving the field commits it. A text that
 * cannot be read as an amount stays visible with a pending reason, and the tests check that it is
 * neither reinterpreted nor capped.
 */
#include "ui/common/currencyspinbox.h"

#include "support/typetext.h"

#include <QtTest>

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QLineEdit>
#include <QVBoxLayout>

using Tillora::UI::Widgets::CurrencySpinBox;

class TestCurrencySpinBox : public QObject
{
    Q_OBJECT
private slots:
    void defaults()
    {
        // In the Indonesian locale "." separates thousands and "," marks the decimals, which the
        // expected texts in this class depend on.
        CurrencySpinBox box;
        QCOMPARE(box.decimals(), 2);
        QCOMPARE(box.minimum(), 0.0);
        QCOMPARE(box.maximum(), 999999999.99);
        QCOMPARE(box.locale().language(), QLocale::Indonesian);
        QCOMPARE(box.text(), QStringLiteral("0,00"));
    }

    void shows_data()
    {
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("zero with 2 decimals") << 2 << "" << 0.0 << "0,00";
        QTest::newRow("millions rounded to cents") << 2 << "" << 1234567.891 << "1.234.567,89";
        QTest::newRow("largest amount") << 2 << "" << 999999999.99 << "999.999.999,99";
        QTest::newRow("hundred") << 2 << "" << 100.0 << "100,00";
        QTest::newRow("thousand 0 decimals") << 0 << "" << 1500.0 << "1.500";
        QTest::newRow("below a thousand") << 0 << "" << 999.0 << "999";
        QTest::newRow("million 0 decimals") << 0 << "" << 1000000.0 << "1.000.000";
        QTest::newRow("negative six digits") << 0 << "" << -123456.0 << "-123.456";
        QTest::newRow("negative four digits") << 0 << "" << -1234.0 << "-1.234";
        QTest::newRow("negative three digits") << 0 << "" << -999.0 << "-999";
        QTest::newRow("negative with cents") << 2 << "" << -1234.5 << "-1.234,50";
        // -0.001 becomes zero at two decimals, and a sign left over from the unrounded value would
        // show "-0,00".
        QTest::newRow("rounds to zero without a sign") << 2 << "" << -0.001 << "0,00";
        QTest::newRow("prefix in front") << 0 << "Rp " << 1500.0 << "Rp 1.500";
    }
    void shows()
    {
        QFETCH(int, decimals);
        QFETCH(QString, prefix);
        QFETCH(double, value);
        QFETCH(QString, shown);
        CurrencySpinBox box;
        // The decimals go first because a Qt spin box rounds a value to its decimals when it is
        // set.
        box.setDecimals(decimals);
        // With the default minimum of 0 the negative rows would be raised to 0.
        box.setMinimum(-1000000000.0);
        box.setPrefix(prefix);
        box.setValue(value);
        QCOMPARE(box.text(), shown);
        // formatNumber leaves the prefix out, so it is put in front here to match the field's
        // text.
        QCOMPARE(prefix + box.formatNumber(value), shown);
    }

    void parseNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("grouped thousands") << "1.500" << 1500.0;
        QTest::newRow("groups and decimal comma") << "1.234,50" << 1234.5;
        // The result keeps three decimals although the field has two: parseNumber reads the text
        // and does not round it to the field.
        QTest::newRow("comma is the decimal mark, never a group") << "12,345" << 12.345;
        QTest::newRow("plain digits") << "2500" << 2500.0;
        QTest::newRow("negative") << "-1.234" << -1234.0;
        // Unreadable text gives 0, the same as an empty one, so the result alone cannot tell
        // garbage from a real zero.
        QTest::newRow("garbage") << "abc" << 0.0;
    }
    void parseNumber()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        CurrencySpinBox box;
        QCOMPARE(box.parseNumber(text), value);
    }

    // What a cashier types, committed with Enter, and the value the field takes.
    void typed_data()
    {
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        // The prefix may be typed along with the amount or left out, as in the next row; both end
        // in the same value and text.
        QTest::newRow("prefix and groups") << 0 << "Rp " << "Rp 1.500" << 1500.0 << "Rp 1.500";
        QTest::newRow("groups without the prefix") << 0 << "Rp " << "1.500" << 1500.0 << "Rp 1.500";
        QTest::newRow("prefix alone") << 0 << "Rp " << "Rp " << 0.0 << "Rp 0";
        QTest::newRow("groups and cents") << 2 << "" << "1.234,50" << 1234.5 << "1.234,50";
        QTest::newRow("plain digits") << 2 << "" << "2500" << 2500.0 << "2.500,00";
        // The 5 is not taken, so the field holds 12,34 rather than a rounded 12,35.
        QTest::newRow("third decimal refused") << 2 << "" << "12,345" << 12.34 << "12,34";
        // If only the comma were dropped, the 5 after it would make 125. The amount has to stay
        // 12.
        QTest::newRow("decimal comma refused without decimals") << 0 << "" << "12,5" << 12.0 << "12";
    }
    void typed()
    {
        QFETCH(int, decimals);
        QFETCH(QString, prefix);
        QFETCH(QString, typed);
        QFETCH(double, value);
        QFETCH(QString, shown);
        CurrencySpinBox box;
        box.setDecimals(decimals);
        box.setPrefix(prefix);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        auto *edit = box.findChild<QLineEdit *>();
        QVERIFY(edit);
        // Clears the prefix as well, so the keys that follow meet a completely empty field.
        edit->clear();
        QTest::keyClicks(&box, typed);
        QTest::keyClick(&box, Qt::Key_Return);
        QCOMPARE(box.value(), value);
        QCOMPARE(box.text(), shown);
    }

    // Typed key by key or pasted at once: a "." that cannot separate thousands,
    // an amount beyond the maximum, a sign and characters that are no digits
    // are refused with a reason, never read another way, dropped or capped.
    void refusedWithAReason_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<double>("value"); // after Enter, when taken
        QTest::addColumn<QString>("reason"); // start of the refusal, empty: none
        // For the separator rows just the opening quotation mark of the message is compared, so
        // these rows do not pin down its wording.
        const QString separator = QStringLiteral("\"");
        QTest::newRow("typed 3500.5: the dot after four digits") << "3500.5" << false << 0.0 << separator;
        QTest::newRow("pasted 3500.5") << "3500.5" << true << 0.0 << separator;
        QTest::newRow("typed 1.50.000: a group of two") << "1.50.000" << false << 0.0 << separator;
        QTest::newRow("pasted 5,5.0: a dot after the comma") << "5,5.0" << true << 0.0 << separator;
        // After "1.5" two more digits could still make 1.500, so the text can be judged only when
        // Enter commits it.
        QTest::newRow("typed 1.5 and Enter: a group cut short") << "1.5" << false << 0.0 << separator;
        // 14 digits are as many characters as "999.999.999,99", so they fit into the field and are
        // refused for their amount, not for their length.
        QTest::newRow("pasted 14 digits") << "12345678901234" << true << 0.0 << "Rp 12.345.678.901.234,00 is more";
        QTest::newRow("typed 14 digits") << "12345678901234" << false << 0.0 << "Rp 12.345.678.901.234,00 is more";
        QTest::newRow("typed ten nines") << "9999999999" << false << 0.0 << "Rp 9.999.999.999,00 is more";
        QTest::newRow("pasted grouped beyond the maximum") << "1.000.000.000" << true << 0.0
                                                            << "Rp 1.000.000.000,00 is more";
        // Shared end of the messages for characters that are not digits. The rows put the quoted
        // input in front of it.
        const QString notDigits = QStringLiteral("is not an amount: type only the digits 0 to 9");
        QTest::newRow("typed 1a2b3: letters") << "1a2b3" << false << 0.0 << "\"1a2b3\" " + notDigits;
        // A general number parser would read this as 100000.
        QTest::newRow("typed 1e5: no exponent") << "1e5" << false << 0.0 << "\"1e5\" " + notDigits;
        QTest::newRow("pasted 1e5") << "1e5" << true << 0.0 << "\"1e5\" " + notDigits;
        QTest::newRow("typed nan") << "nan" << false << 0.0 << "\"nan\" " + notDigits;
        QTest::newRow("pasted inf") << "inf" << true << 0.0 << "\"inf\" " + notDigits;
        // These count as digits in Unicode, but the field accepts just 0 to 9.
        QTest::newRow("typed fullwidth digits") << "１２３" << false << 0.0 << "\"１２３\" " + notDigits;
        QTest::newRow("typed -10000: no sign below a minimum of 0")
            << "-10000" << false << 0.0 << "\"-10000\" is not an amount: it cannot be negative.";
        // The field keeps the first 14 characters, 12345678901234, so the message names that
        // amount and not the 20 digits.
        QTest::newRow("typed 20 digits: the field stops at 14") << "12345678901234567890" << false << 0.0
                                                                 << "Rp 12.345.678.901.234,00 is more";
        QTest::newRow("pasted 20 digits: the field keeps 14") << "12345678901234567890" << true << 0.0
                                                               << "Rp 12.345.678.901.234,00 is more";
        QTest::newRow("pasted 1.234.567,89 is read as written") << "1.234.567,89" << true << 1234567.89 << "";
        QTest::newRow("typed 3.500 is three thousand five hundred") << "3.500" << false << 3500.0 << "";
        // The upper limit belongs to the allowed range, so it has to pass without a refusal.
        QTest::newRow("typed 999.999.999,99: the maximum itself") << "999.999.999,99" << false << 999999999.99 << "";
    }
    void refusedWithAReason()
    {
        QFETCH(QString, text);
        QFETCH(bool, pasted);
        QFETCH(double, value);
        QFETCH(QString, reason);
        CurrencySpinBox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // Set up before the input, because a refusal can come while typing and not just at Enter.
        QSignalSpy refused(&box, &CurrencySpinBox::inputRefused);
        auto *edit = box.findChild<QLineEdit *>();
        edit->clear();
        if (pasted) {
            // A paste reaches the field as one insertion, so the text is judged as a whole instead
            // of character by character.
            QGuiApplication::clipboard()->setText(text);
            QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
        } else {
            Tillora::Test::typeText(&box, text);
        }
        QTest::keyClick(&box, Qt::Key_Return);
        // For accepted input the value must be taken, with no refusal signalled at any point and
        // none left pending.
        if (reason.isEmpty()) {
            QCOMPARE(box.value(), value);
            QCOMPARE(refused.count(), 0);
            QCOMPARE(box.pendingRefusal(), QString());
            return;
        }
        QCOMPARE(box.pendingRefusal(), box.lastRefusal());
        // At least one, not exactly one: the same text can be refused during typing and again at
        // Enter.
        QVERIFY(refused.count() >= 1);
        QVERIFY2(box.lastRefusal().startsWith(reason), qPrintable(box.lastRefusal()));
        // Kept as typed for correction (as far as the longest amount goes), not read another way.
        QCOMPARE(box.text(), text.left(box.maxLength()));
    }

    // The field takes the characters of its longest amount and no more.
    void lengthFollowsTheLongestAmount_data()
    {
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<QString>("longest");
        QTest::newRow("default field") << 2 << "" << 0.0 << 999999999.99 << "999.999.999,99";
        QTest::newRow("whole Rupiah") << 0 << "" << 0.0 << 999999999.0 << "999.999.999";
        QTest::newRow("with the prefix") << 2 << "Rp " << 0.0 << 999999999.99 << "Rp 999.999.999,99";
        QTest::newRow("small charge") << 0 << "" << 0.0 << 9999.0 << "9.999";
        // "-1.000.000" has 10 characters and "9.999" has 5, so the length has to be taken from
        // both ends of the range.
        QTest::newRow("the minimum is longer") << 0 << "" << -1000000.0 << 9999.0 << "-1.000.000";
    }
    void lengthFollowsTheLongestAmount()
    {
        QFETCH(int, decimals);
        QFETCH(QString, prefix);
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QFETCH(QString, longest);
        CurrencySpinBox box;
        // Range, decimals and prefix are set one after the other, and each can change the longest
        // text, so the length must be right after the last of them.
        box.setRange(minimum, maximum);
        box.setDecimals(decimals);
        box.setPrefix(prefix);
        // The limit already holds before the field is shown; the line edit is checked for the same
        // number afterwards.
        QCOMPARE(box.maxLength(), int(longest.size()));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        auto *edit = box.findChild<QLineEdit *>();
        QCOMPARE(edit->maxLength(), int(longest.size()));
        // The longest amount itself still fits, typed with the prefix the field shows.
        edit->clear();
        Tillora::Test::typeText(&box, longest);
        QTest::keyClick(&box, Qt::Key_Return);
        QCOMPARE(box.text(), longest);
        QCOMPARE(box.pendingRefusal(), QString());
        // Held down, a digit key stops at that length.
        box.selectAll();
        // selectAll in a Qt spin box leaves the prefix out, so the first 7 replaces the amount
        // alone. The prefix still counts towards the length compared below.
        Tillora::Test::typeText(&box, QString(200, QLatin1Char('7')));
        QCOMPARE(box.text().size(), longest.size());
    }

    void negativeTyped()
    {
        CurrencySpinBox box;
        box.setDecimals(0);
        // A minimum below 0 is what makes the sign acceptable; with the default of 0 "-10000" is
        // refused.
        box.setMinimum(-1000000.0);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.findChild<QLineEdit *>()->clear();
        QTest::keyClicks(&box, QStringLiteral("-1.234"));
        QTest::keyClick(&box, Qt::Key_Return);
        QCOMPARE(box.value(), -1234.0);
        QCOMPARE(box.text(), QStringLiteral("-1.234"));
    }

    // Without keyboard tracking a Qt spin box holds its value back until the text is committed, so
    // that row shows that leaving the field commits by itself.
    void leavingCommits_data()
    {
        QTest::addColumn<bool>("keyboardTracking");
        QTest::newRow("value follows typing") << true;
        QTest::newRow("value only on commit") << false;
    }
    void leavingCommits()
    {
        QFETCH(bool, keyboardTracking);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *box = new CurrencySpinBox(&window);
        box->setDecimals(0);
        box->setPrefix(QStringLiteral("Rp "));
        box->setKeyboardTracking(keyboardTracking);
        // Created after the box, so it follows it in Qt's tab order and receives the focus from
        // the Tab key.
        auto *next = new QLineEdit(&window);
        layout->addWidget(box);
        layout->addWidget(next);
        window.show();
        // Waits for an active window, not just an exposed one, because only a widget in the active
        // window can have the keyboard focus.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        box->findChild<QLineEdit *>()->clear();
        QTest::keyClicks(box, QStringLiteral("2500"));
        QTest::keyClick(box, Qt::Key_Tab);
        QTRY_VERIFY(next->hasFocus());
        QCOMPARE(box->value(), 2500.0);
        QCOMPARE(box->text(), QStringLiteral("Rp 2.500"));
    }

    // What the user does in the field gives the amount; what the program sets
    // does not.
    void userGivesTheAmount_data()
    {
        // The entered column tells whether amountEntered must come, which is separate from whether
        // the value changes: Enter on an unchanged amount sends it, setValue does not.
        QTest::addColumn<double>("start");
        QTest::addColumn<QString>("action");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("entered");
        QTest::newRow("digits typed") << 47500.0 << "type" << 52500.0 << true;
        QTest::newRow("digits pasted") << 47500.0 << "paste" << 52500.0 << true;
        QTest::newRow("last digit deleted") << 475.0 << "backspace" << 47.0 << true;
        QTest::newRow("stepped up by key") << 47500.0 << "up" << 47501.0 << true;
        QTest::newRow("stepping at the maximum changes nothing") << 999999999.0 << "up" << 999999999.0 << false;
        // The signal comes although the amount stays 475, because the user has changed the text
        // and it now waits with a refusal.
        QTest::newRow("a letter stays for its refusal, the amount stays") << 475.0 << "letter" << 475.0 << true;
        // "999.999.999" already fills the 11 characters of the longest amount, so the key has no
        // effect and no signal is due.
        QTest::newRow("a digit beyond the longest amount changes nothing") << 999999999.0 << "digit" << 999999999.0
                                                                            << false;
        QTest::newRow("Enter takes the amount shown") << 47500.0 << "enter" << 47500.0 << true;
        // The value has followed the typing as far as 3500 when the dot makes the text unreadable.
        // Enter must neither change that nor report an amount.
        QTest::newRow("Enter on a refused text gives nothing") << 47500.0 << "refused enter" << 3500.0 << false;
        QTest::newRow("value set by the program") << 47500.0 << "set" << 60000.0 << false;
    }
    void userGivesTheAmount()
    {
        QFETCH(double, start);
        QFETCH(QString, action);
        QFETCH(double, value);
        QFETCH(bool, entered);
        QWidget window;
        auto *box = new CurrencySpinBox(&window);
        box->setDecimals(0);
        box->setRange(0, 999999999);
        box->setValue(start);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        box->setFocus();
        // Set up after the start value and the focus, so that it counts nothing but the action
        // under test.
        QSignalSpy entries(box, &CurrencySpinBox::amountEntered);
        // Puts the cursor at the end with nothing selected. Otherwise Backspace could remove the
        // whole amount instead of turning 475 into 47.
        box->findChild<QLineEdit *>()->end(false);
        if (action == QLatin1String("type")) {
            box->selectAll();
            QTest::keyClicks(box, QStringLiteral("52500"));
        } else if (action == QLatin1String("paste")) {
            QGuiApplication::clipboard()->setText(QStringLiteral("52.500"));
            box->selectAll();
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        } else if (action == QLatin1String("backspace")) {
            QTest::keyClick(box, Qt::Key_Backspace);
        } else if (action == QLatin1String("up")) {
            QTest::keyClick(box, Qt::Key_Up);
        } else if (action == QLatin1String("letter")) {
            QTest::keyClick(box, Qt::Key_X);
            QVERIFY(!box->pendingRefusal().isEmpty());
        } else if (action == QLatin1String("digit")) {
            QTest::keyClick(box, Qt::Key_9);
        } else if (action == QLatin1String("enter")) {
            QTest::keyClick(box, Qt::Key_Return);
        } else if (action == QLatin1String("refused enter")) {
            box->selectAll();
            QTest::keyClicks(box, QStringLiteral("3500.5"));
            // Typing 3500 has already sent signals that are legitimate, so they are dropped here
            // and only the effect of Enter is counted.
            entries.clear();
            QTest::keyClick(box, Qt::Key_Return);
            QVERIFY(!box->pendingRefusal().isEmpty());
        } else {
            box->setValue(60000);
        }
        QCOMPARE(box->value(), value);
        // Asks whether any signal came, not how many, since typing five digits may send several.
        QCOMPARE(!entries.isEmpty(), entered);
    }
};

// Widgets need a QApplication, which this main creates.
QTEST_MAIN(TestCurrencySpinBox)
#include "tst_currencyspinbox.moc"
