/*
 * Checks that a default customer stands for no member and that a filled one survives a queued
 * signal unchanged. The second test emits the record, alters the original and then lets the event
 * loop deliver the copy, whose fields are compared one by one. Queued delivery and the signal spy
 * both store the argument, so the type must be known to Qt's meta-type system.
 */
#include "models/customer.h"

#include <QtTest>

using Tillora::Models::Customer;

// Carries a member by value, as the member lookup does.
class MemberSource : public QObject
{
    Q_OBJECT
signals:
    void customerLoaded(const Tillora::Models::Customer &customer);
};

class TestCustomer : public QObject
{
    Q_OBJECT
private slots:
    void defaultIsNoMember()
    {
        const Customer c;
        QCOMPARE(c.id, 0);
        QVERIFY(c.number.isEmpty());
        QVERIFY(c.name.isEmpty());
        QCOMPARE(c.reward, 0);
        QCOMPARE(c.loyaltyPoints, 0.0);
        QCOMPARE(c.loyaltyProgramId, 0);
    }

    void travelsByValueThroughQueuedSignal()
    {
        Customer c(41, QStringLiteral("M-0041"), QStringLiteral("Sari"));
        c.address = QStringLiteral("Jl. Melati 3");
        c.phone = QStringLiteral("0812");
        c.reward = 5;
        c.loyaltyCardId = 77;
        c.loyaltyCardCode = QStringLiteral("LC77");
        c.loyaltyPoints = 1250.5;
        c.loyaltyProgramId = 2;
        c.loyaltyProgramName = QStringLiteral("Poin Belanja");

        MemberSource source;
        Customer received;
        // The queued connection holds the call back until the event loop runs, even within one
        // thread. A direct one would deliver before the name changes below and prove nothing.
        connect(&source, &MemberSource::customerLoaded, this,
                [&received](const Customer &value) { received = value; }, Qt::QueuedConnection);
        // The spy records during the emit itself, independently of the queued receiver.
        QSignalSpy spy(&source, &MemberSource::customerLoaded);
        emit source.customerLoaded(c);
        c.name = QStringLiteral("changed after emit"); // the queued copy must not see this
        // Waiting here runs the event loop. The id starts at 0, so 41 shows that the record has
        // arrived and the remaining fields can be read.
        QTRY_COMPARE(received.id, 41);

        QCOMPARE(received.number, QStringLiteral("M-0041"));
        QCOMPARE(received.name, QStringLiteral("Sari"));
        QCOMPARE(received.address, QStringLiteral("Jl. Melati 3"));
        QCOMPARE(received.phone, QStringLiteral("0812"));
        QCOMPARE(received.reward, 5);
        QCOMPARE(received.loyaltyCardId, 77);
        QCOMPARE(received.loyaltyCardCode, QStringLiteral("LC77"));
        QCOMPARE(received.loyaltyPoints, 1250.5);
        QCOMPARE(received.loyaltyProgramId, 2);
        QCOMPARE(received.loyaltyProgramName, QStringLiteral("Poin Belanja"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().value<Customer>().id, 41);
    }
};

QTEST_GUILESS_MAIN(TestCustomer)
#include "tst_customer.moc"
