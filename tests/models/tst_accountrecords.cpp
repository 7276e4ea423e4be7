/*
 * Pins down when a login token counts as valid, what the account records hold by default, and how
 * id and name are read from a map. The token tests set an expiry relative to the current clock and
 * ask isValid(), so no fixed date can grow stale. The map rows run through two record types, which
 * must read the same input alike. Each test builds its own records and depends on no other.
 */
#include "models/apiresponse.h"
#include "models/loginresponse.h"
#include "models/machine.h"
#include "models/tax.h"
#include "models/token.h"

#include <QtTest>

using namespace Tillora::Models;

class TestAccountRecords : public QObject
{
    Q_OBJECT
private slots:
    void tokenValidity_data()
    {
        QTest::addColumn<QString>("accessToken");
        QTest::addColumn<qint64>("expiresInSecs"); // 0: no expiry
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty token without expiry") << "" << qint64(0) << false;
        QTest::newRow("empty token with future expiry") << "" << qint64(3600) << false;
        QTest::newRow("token without expiry never expires") << "abc" << qint64(0) << true;
        // One second is the margin for the test itself: isValid() must be asked before it has
        // passed.
        QTest::newRow("expiry one second ahead") << "abc" << qint64(1) << true;
        QTest::newRow("expiry one second ago") << "abc" << qint64(-1) << false;
        QTest::newRow("expired yesterday") << "abc" << qint64(-86400) << false;
    }
    void tokenValidity()
    {
        QFETCH(QString, accessToken);
        QFETCH(qint64, expiresInSecs);
        QFETCH(bool, valid);
        Token token(accessToken, QStringLiteral("bearer"));
        // With 0 the expiry stays null, which means a token that does not run out.
        if (expiresInSecs != 0)
            token.expiresAt = QDateTime::currentDateTime().addSecs(expiresInSecs);
        QCOMPARE(token.isValid(), valid);
    }

    void tokenExpiryAtNowIsInvalid()
    {
        Token token(QStringLiteral("abc"), QStringLiteral("bearer"));
        // By the time isValid() reads the clock, it shows this instant or a later one. An expiry
        // equal to the current time must therefore already count as expired.
        token.expiresAt = QDateTime::currentDateTime();
        QVERIFY(!token.isValid());
    }

    void tokenExpiryInOtherTimeSpec()
    {
        // An expiry given in UTC compares as the same instant.
        Token token(QStringLiteral("abc"), QStringLiteral("bearer"));
        token.expiresAt = QDateTime::currentDateTimeUtc().addSecs(60);
        QVERIFY(token.isValid());
        token.expiresAt = QDateTime::currentDateTimeUtc().addSecs(-60);
        QVERIFY(!token.isValid());
    }

    void defaults()
    {
        const Token token;
        QCOMPARE(token.tokenType, QStringLiteral("bearer"));
        QVERIFY(token.expiresAt.isNull());
        // The default token has no expiry, so it is the empty access token that makes it invalid.
        QVERIFY(!token.isValid());
        const ApiResponse response;
        QVERIFY(!response.success);
        QCOMPARE(response.statusCode, 0);
        QVERIFY(response.data.isEmpty());
        const LoginResponse login;
        QCOMPARE(login.tokenType, QStringLiteral("bearer"));
        QVERIFY(!login.requires2faSetup && !login.requires2faVerification);
        // Travels by value through queued signals.
        QVERIFY(QMetaType::fromType<ApiResponse>().isValid());
        // Storing the record in a QVariant and taking it out again copies it through its
        // meta-type. 201 differs from the default of 0, so a lost field would show.
        ApiResponse filled(true, QStringLiteral("ok"));
        filled.statusCode = 201;
        const QVariant boxed = QVariant::fromValue(filled);
        QCOMPARE(boxed.value<ApiResponse>().statusCode, 201);
    }

    void idNameRecords_data()
    {
        QTest::addColumn<QVariantMap>("map");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("empty map") << QVariantMap() << 0 << QString();
        QTest::newRow("extra keys ignored")
            << QVariantMap{{"id", 4}, {"name", "PPN 11%"}, {"amount", 11}} << 4 << "PPN 11%";
        QTest::newRow("id as text") << QVariantMap{{"id", "9"}, {"name", "Kasir 2"}} << 9 << "Kasir 2";
        // The keys are present but hold null, which must give the same result as missing keys.
        QTest::newRow("null values") << QVariantMap{{"id", QVariant::fromValue(nullptr)}, {"name", QVariant::fromValue(nullptr)}} << 0 << QString();
    }
    void idNameRecords()
    {
        QFETCH(QVariantMap, map);
        QFETCH(int, id);
        QFETCH(QString, name);
        // One map feeds both types, so a row fails if either of them reads it differently.
        const Tax tax = Tax::fromVariantMap(map);
        QCOMPARE(tax.id, id);
        QCOMPARE(tax.name, name);
        const Machine machine = Machine::fromVariantMap(map);
        QCOMPARE(machine.id, id);
        QCOMPARE(machine.name, name);
    }
};

QTEST_GUILESS_MAIN(TestAccountRecords)
#include "tst_accountrecords.moc"
