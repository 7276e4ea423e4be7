/*
 * Checks the plain data side of the library: the response code texts, the configuration defaults
 * and the transaction result record. The result is followed along its ways out, as a variant map
 * with fixed keys and value types, as a copied value, and as a signal argument queued between
 * threads. The tests share no state, so they can run alone or in any order.
 */
#include "ecrlib/ecrconfig.h"
#include "ecrlib/ecrtransactionresult.h"
#include "ecrlib/iso8583.h"

#include <QSet>
#include <QThread>
#include <QtTest>

using EcrLib::EcrConfig;
using EcrLib::EcrTransactionResult;

namespace {

// Emits a result from whatever thread it is called on.
class Emitter : public QObject
{
    Q_OBJECT
signals:
    // The argument type is spelled with its namespace, the same name under which
    // crossesThreadsInQueuedSignals() looks up the registered type.
    void done(const EcrLib::EcrTransactionResult &result);
};

} // namespace

class TestEcrRecords : public QObject
{
    Q_OBJECT
private slots:
    void isoTable_data();
    void isoTable();
    void unknownCodesHaveNoText_data();
    void unknownCodesHaveNoText();
    void configDefaults();
    void defaultResultIsEmpty();
    void variantMapHasExactlyTheKeys();
    void variantMapForms_data();
    void variantMapForms();
    void copiesAreIndependent();
    void crossesThreadsInQueuedSignals();
};

// Expected text for each known code, compared letter for letter. A text changed in the library
// must be changed here as well.
void TestEcrRecords::isoTable_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    const char *const rows[][2] = {
        {"00", "Approved"},
        {"01", "Refer to Card Issuer"},
        {"02", "Refer to Card Issuer, Special Condition"},
        {"03", "Invalid Merchant"},
        {"04", "Pick Up Card"},
        {"05", "Do Not Honor"},
        {"06", "Error"},
        {"07", "Pick Up Card, Special Condition"},
        {"08", "Honor with ID"},
        {"09", "Request in Progress"},
        {"10", "Partial Approval"},
        {"11", "VIP Approval"},
        {"12", "Invalid Transaction"},
        {"13", "Invalid Amount"},
        {"14", "Invalid Card Number"},
        {"15", "No Such Issuer"},
        {"19", "Re-enter Transaction"},
        {"21", "No Action Taken"},
        {"25", "Unable to Locate Record"},
        {"28", "File is Temporarily Unavailable"},
        {"30", "Format Error"},
        {"39", "No Credit Account"},
        {"41", "Pick Up Card (Lost Card)"},
        {"43", "Pick Up Card (Stolen Card)"},
        {"51", "Insufficient Funds"},
        {"52", "No Checking Account"},
        {"53", "No Savings Account"},
        {"54", "Expired Card"},
        {"55", "Incorrect PIN"},
        {"57", "Transaction Not Permitted to Cardholder"},
        {"58", "Transaction Not Permitted to Terminal"},
        {"59", "Suspected Fraud"},
        {"61", "Exceeds Withdrawal Amount Limit"},
        {"62", "Restricted Card"},
        {"63", "Security Violation"},
        {"65", "Exceeds Withdrawal Frequency Limit"},
        {"68", "Response Received Too Late"},
        {"75", "Allowable PIN Tries Exceeded"},
        {"76", "Unable to Locate Previous Message"},
        {"77", "Previous Message Located but Inconsistent"},
        {"78", "Blocked, First Used"},
        {"80", "Bad CVV"},
        {"81", "PIN Cryptographic Error"},
        {"82", "Incorrect CVV"},
        {"83", "Unable to Verify PIN"},
        {"84", "Invalid Authorization Life Cycle"},
        {"85", "No Reason to Decline"},
        {"86", "PIN Validation Not Possible"},
        {"87", "Purchase Amount Only, No Cash Back Allowed"},
        {"88", "Cryptographic Failure"},
        {"89", "Unacceptable PIN"},
        {"91", "Issuer or Switch Inoperative"},
        {"92", "Financial Institution Not Found for Routing"},
        {"93", "Transaction Cannot be Completed"},
        {"94", "Duplicate Transmission"},
        {"95", "Reconcile Error"},
        {"96", "System Malfunction"},
        {"98", "MAC Error"},
        {"99", "Contact Acquirer Security Department"},
    };
    // Names each row after its code, so a failure report shows which code is wrong.
    for (const auto &row : rows)
        QTest::addRow("%s", row[0]) << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]);
}

void TestEcrRecords::isoTable()
{
    QFETCH(QString, code);
    QFETCH(QString, text);
    QCOMPARE(EcrLib::Iso8583::responseCodeDescription(code), text);
}

// These inputs show that the lookup is exact: "0" and "000" are not taken for "00", and " 51" is
// not trimmed to "51". A caller with padded input has to trim it first.
void TestEcrRecords::unknownCodesHaveNoText_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("letters A1") << QStringLiteral("A1");
    QTest::newRow("gap in the table 16") << QStringLiteral("16");
    QTest::newRow("one zero") << QStringLiteral("0");
    QTest::newRow("three zeros") << QStringLiteral("000");
    QTest::newRow("padded 51") << QStringLiteral(" 51");
    QTest::newRow("empty") << QString();
}

// An unknown code gives an empty description, which lets a caller tell it from a known one.
// declinedText() then wraps the code as it was given, so A1 becomes "Declined (A1)" and an empty
// code "Declined ()".
void TestEcrRecords::unknownCodesHaveNoText()
{
    QFETCH(QString, code);
    QVERIFY(EcrLib::Iso8583::responseCodeDescription(code).isEmpty());
    QCOMPARE(EcrLib::Iso8583::declinedText(code), QStringLiteral("Declined (%1)").arg(code));
}

// Pins the values a caller gets without setting anything. The fields ending in Ms are
// milliseconds, so the defaults wait 2 seconds for an acknowledgement and 60 seconds for a
// response.
void TestEcrRecords::configDefaults()
{
    const EcrConfig config;
    QCOMPARE(config.connectionType, 0);
    QVERIFY(config.portName.isEmpty());
    QCOMPARE(config.baudRate, 115200);
    QVERIFY(config.tcpHost.isEmpty());
    QCOMPARE(config.tcpPort, 0);
    QVERIFY(config.wsUrl.isEmpty() && config.apiKey.isEmpty() && config.privateKeyPath.isEmpty());
    QVERIFY(config.posId.isEmpty() && config.mid.isEmpty() && config.edcId.isEmpty());
    QCOMPARE(config.ackTimeoutMs, 2000);
    QCOMPARE(config.maxRetries, 3);
    QCOMPARE(config.responseTimeoutMs, 60000);
}

// Walks over whatever keys the map has, so it would also pass on an empty map;
// variantMapHasExactlyTheKeys() closes that gap.
void TestEcrRecords::defaultResultIsEmpty()
{
    const QVariantMap map = EcrTransactionResult().toVariantMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // Flags and amounts need their own branches because as text they would read "false" and
        // "0", not empty. The byte fields and handshake bytes fall into the last branch and must
        // give empty text.
        if (it.key() == QLatin1String("success") || it.key() == QLatin1String("is_offline"))
            QCOMPARE(it.value(), QVariant(false));
        else if (it.key() == QLatin1String("amount") || it.key() == QLatin1String("other_amount"))
            QCOMPARE(it.value(), QVariant::fromValue<qint64>(0));
        else
            QVERIFY2(it.value().toString().isEmpty(), qPrintable(it.key()));
    }
}

void TestEcrRecords::variantMapHasExactlyTheKeys()
{
    // The full set of 27 keys. A field added to the map, renamed or dropped fails here until this
    // list is changed too.
    const QStringList expected = {
        "success", "response_code", "response_description", "approval_code", "rrn",
        "card_number", "cardholder_name", "merchant_id", "terminal_id", "invoice_number",
        "batch_number", "issuer_id", "issuer_description", "amount", "other_amount", "date",
        "time", "is_offline", "pan_cashier_card", "transaction_id", "raw_request",
        "raw_response", "wire_request", "wire_response", "ack_from_edc", "ack_from_ecr",
        "edc_profile_id"};
    const QStringList keys = EcrTransactionResult().toVariantMap().keys();
    // Compared as sets because QVariantMap returns its keys sorted, while the list above is not.
    QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()),
             QSet<QString>(expected.cbegin(), expected.cend()));
}

void TestEcrRecords::variantMapForms_data()
{
    QTest::addColumn<EcrTransactionResult>("result");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");

    EcrTransactionResult r;
    r.success = true;
    r.isOffline = true;
    // Too large for 32 bits: cut down to them it would turn into 1410065407.
    r.amount = 9999999999LL;
    r.otherAmount = -5;
    r.responseCode = QStringLiteral("00");
    r.cardNumber = QStringLiteral("123456******5678");
    r.rawRequest = QByteArray::fromHex("02ab");
    r.wireResponse = QByteArray::fromHex("00ff10");
    // 0x06 must come out as "06" with its leading zero, and 0x15, decimal 21, as "15", which shows
    // that the form is two hex digits.
    r.ackFromEdc = 0x06;
    r.ackFromEcr = 0x15;
    r.edcProfileId = QStringLiteral("bca-1");

    QTest::newRow("success is a bool") << r << "success" << QVariant(true);
    QTest::newRow("is_offline is a bool") << r << "is_offline" << QVariant(true);
    QTest::newRow("amount keeps 64 bits") << r << "amount" << QVariant::fromValue<qint64>(9999999999LL);
    QTest::newRow("other_amount signed") << r << "other_amount" << QVariant::fromValue<qint64>(-5);
    QTest::newRow("texts as given") << r << "card_number" << QVariant(QStringLiteral("123456******5678"));
    QTest::newRow("bytes 02 ab as lower-case hex") << r << "raw_request" << QVariant(QStringLiteral("02ab"));
    // A leading zero byte would cut the value short if it were handled as a C string; all three
    // bytes must appear.
    QTest::newRow("zero byte kept in hex") << r << "wire_response" << QVariant(QStringLiteral("00ff10"));
    QTest::newRow("empty bytes give empty text") << r << "raw_response" << QVariant(QString());
    QTest::newRow("ACK byte as 06") << r << "ack_from_edc" << QVariant(QStringLiteral("06"));
    QTest::newRow("NAK byte as 15") << r << "ack_from_ecr" << QVariant(QStringLiteral("15"));
    // An unset handshake byte gives empty text instead of "00", so a reader of the map can tell
    // that none was received.
    QTest::newRow("no handshake byte gives empty text")
        << EcrTransactionResult() << "ack_from_edc" << QVariant(QString());
    QTest::newRow("profile id") << r << "edc_profile_id" << QVariant(QStringLiteral("bca-1"));
}

void TestEcrRecords::variantMapForms()
{
    QFETCH(EcrTransactionResult, result);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    const QVariant actual = result.toVariantMap().value(key);
    // The type is compared first because QVariant equality converts between number types, so an
    // int 5 would equal a 64-bit 5. A missing key yields an invalid variant and fails here as
    // well.
    QCOMPARE(actual.metaType(), value.metaType());
    QCOMPARE(actual, value);
}

void TestEcrRecords::copiesAreIndependent()
{
    EcrTransactionResult a;
    a.responseCode = QStringLiteral("00");
    a.rawRequest = QByteArray("abc");
    EcrTransactionResult b = a;
    b.responseCode = QStringLiteral("51");
    // QByteArray shares its data between copies until one is written to. This write must detach b,
    // leaving "abc" in a, and the later assignment then carries "xbc" back to a.
    b.rawRequest[0] = 'x';
    QCOMPARE(a.responseCode, QStringLiteral("00"));
    QCOMPARE(a.rawRequest, QByteArray("abc"));
    a = b;
    QCOMPARE(a.rawRequest, QByteArray("xbc"));
}

// Sends a result from a worker thread to this one. A queued connection stores a copy of the
// argument in an event, which Qt can do only for a type known to its meta-type system.
void TestEcrRecords::crossesThreadsInQueuedSignals()
{
    EcrTransactionResult::registerMetaType();
    QCOMPARE(QMetaType::fromName("EcrLib::EcrTransactionResult"),
             QMetaType::fromType<EcrTransactionResult>());

    QThread thread;
    Emitter emitter;
    emitter.moveToThread(&thread);
    EcrTransactionResult received;
    QObject receiver;
    // The receiver lives in the test's thread, so the lambda runs there and "received" needs no
    // lock.
    connect(&emitter, &Emitter::done, &receiver,
            [&received](const EcrTransactionResult &r) { received = r; }, Qt::QueuedConnection);
    thread.start();
    // The emitter belongs to the worker by now, so this functor is queued and runs in that
    // thread's event loop; the signal is thus emitted from the worker.
    QMetaObject::invokeMethod(&emitter, [&emitter] {
        EcrTransactionResult r;
        r.responseCode = QStringLiteral("51");
        r.wireRequest = QByteArray(155, '\x02');
        emit emitter.done(r);
    });
    // Keeps processing events while it waits. Without that the queued signal would never be
    // delivered to this thread.
    QTRY_COMPARE(received.responseCode, QStringLiteral("51"));
    QCOMPARE(received.wireRequest.size(), 155);
    // The event loop must end and the thread finish before the QThread goes out of scope, since
    // destroying a running one aborts the program.
    thread.quit();
    thread.wait();
}

// A main() without a GUI is enough, as queued signals need only the QCoreApplication it creates.
// The .moc include covers both Q_OBJECT classes of this source, Emitter among them.
QTEST_GUILESS_MAIN(TestEcrRecords)
#include "tst_ecrrecords.moc"
