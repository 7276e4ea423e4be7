/*
 * Table-driven Qt tests for the port, URL, two-factor code and email checks of Validators. Qt Test
 * runs each test slot once per row of its _data twin, and the slot compares the validator's answer
 * with the row's expected verdict. A new case therefore needs just a new row.
 */
#include "utils/validators.h"

#include <QtTest>

using Tillora::Utils::Validators;

class TestValidators : public QObject
{
    Q_OBJECT
private slots:
    void port_data()
    {
        // QFETCH looks columns up by name and type at run time, so both must match the test slot
        // exactly.
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("valid");
        QTest::newRow("0 refused") << 0 << false;
        QTest::newRow("1 accepted") << 1 << true;
        QTest::newRow("65535 accepted") << 65535 << true;
        QTest::newRow("65536 refused") << 65536 << false;
        QTest::newRow("negative refused") << -80 << false;
    }
    void port()
    {
        QFETCH(int, port);
        QFETCH(bool, valid);
        QCOMPARE(Validators::isValidPort(port), valid);
    }

    void url_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("scheme and host") << "http://192.168.1.10" << true;
        QTest::newRow("https with path") << "https://pos.example.id/base" << true;
        QTest::newRow("host without scheme") << "pos.example.id" << false;
        QTest::newRow("scheme without host") << "http://" << false;
        QTest::newRow("empty") << "" << false;
    }
    void url()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(Validators::isValidUrl(text), valid);
    }

    void twoFactorCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("valid");
        // The leading zero matters: the code is text, and as a number it would shrink to 12345.
        QTest::newRow("six digits") << "012345" << true;
        QTest::newRow("five digits") << "12345" << false;
        QTest::newRow("seven digits") << "1234567" << false;
        QTest::newRow("space before") << " 123456" << false;
        QTest::newRow("space after") << "123456 " << false;
        // In a regular expression, $ also matches before a final newline, so a pattern ending in $
        // would accept this row.
        QTest::newRow("trailing newline") << "123456\n" << false;
        QTest::newRow("letters") << "12a456" << false;
        // These are six characters that QChar::isDigit() accepts, so the row demands ASCII digits.
        QTest::newRow("arabic-indic digits") << QString::fromUtf8("\u0661\u0662\u0663\u0664\u0665\u0666") << false;
    }
    void twoFactorCode()
    {
        QFETCH(QString, code);
        QFETCH(bool, valid);
        QCOMPARE(Validators::isValid2FACode(code), valid);
    }

    void email_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "kasir@toko.co.id" << true;
        QTest::newRow("no at") << "kasir.toko.co.id" << false;
        QTest::newRow("one-letter tld") << "kasir@toko.c" << false;
        QTest::newRow("trailing newline") << "kasir@toko.id\n" << false;
    }
    void email()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(Validators::isValidEmail(text), valid);
    }
};

// Runs on QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestValidators)
#include "tst_validators.moc"
