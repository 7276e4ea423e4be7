/*
 * Drives the BRI wireless client and its transaction object against a service on loopback and
 * checks both directions. Outgoing calls are compared with the exact JSON text the service
 * received; answers come either from scripts set on the service or from direct calls to the
 * handlers. The uid of the pending request ties the two together: a matching answer or error ends
 * the request, others are only noted or ignored. Most tests start with Link::up, which must
 * succeed before anything can be sent, and set the service's script before the call that needs it.
 */
#include "ecrlib/bri/briwirelessclient.h"
#include "ecrlib/bri/briwirelesstransaction.h"
#include "ecrlib/ecrlogger.h"
#include "support/testkeys.h"
#include "support/wirelesslink.h"
#include "terminal-sim/wirelessservice.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using EcrLib::EcrTransactionResult;
using EcrLib::Bri::BriWirelessClient;
using EcrLib::Bri::BriWirelessTransaction;
using TerminalSim::WirelessEnvelope;
using TerminalSim::WirelessScript;
using TerminalSim::WirelessService;

namespace {

// A fixed clock makes the first five characters of every generated transaction id known in
// advance.
const qint64 FixedMs = 1700000000000LL;

// A registered client and its transaction object on a paired terminal "EDC1"
// of a wireless service on loopback.
struct Link
{
    WirelessService service;
    BriWirelessClient client;
    // Declared after the client because it is given its address; members are destroyed in reverse
    // order, so the client outlives it.
    BriWirelessTransaction transaction{&client};

    // Returns false as soon as a step fails or times out, so callers wrap it in QVERIFY. The key
    // goes to both the service and the client.
    bool up(const QByteArray &key)
    {
        // The same id is set on the transaction below, so that what it sends is addressed to a
        // paired terminal.
        service.setPaired(QStringLiteral("EDC1"));
        if (!Tillora::Test::startWirelessService(service, key, QStringLiteral("K")))
            return false;
        transaction.setEdcId(QStringLiteral("EDC1"));
        transaction.setClock([] { return FixedMs; });
        // Both spies exist before open(), so no early signal is missed.
        QSignalSpy connected(&client, &BriWirelessClient::connected);
        QSignalSpy registered(&client, &BriWirelessClient::registrationDone);
        client.open(service.url().toString(), QStringLiteral("K"), key);
        // Registration is a message of its own and needs the open connection, so the connected
        // signal is awaited first.
        if (!connected.wait(10000))
            return false;
        client.registerPos(QStringLiteral("M1S01"), QStringLiteral("M1"));
        return registered.wait(5000);
    }

    // The "data" text of the last SEND_TO_EDC the service got.
    QString lastSent() const
    {
        // Filtering by type leaves out the registration message that up() has already sent. The
        // text is empty if nothing was sent yet.
        const QList<WirelessEnvelope> sent = service.received(QStringLiteral("SEND_TO_EDC"));
        return sent.isEmpty() ? QString() : sent.last().dataText;
    }
};

// Kept in the test tables as int, which needs no metatype, and cast back for the switch.
enum Op { Sale, Qris, Installment, InstallmentLong, Void, AnyStatus, LastStatus, Settlement, Echo, CheckConnection };

} // namespace

class TestBriWireless : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void operationMessages_data();
    void operationMessages();
    void qrisStatusUsesTheLastPaymentsId();
    void transactionIds();
    void resultMapping_data();
    void resultMapping();
    void totalAmounts_data();
    void totalAmounts();
    void approvedSaleThroughTheService();
    void strayAnswers_data();
    void strayAnswers();
    void serverErrors_data();
    void serverErrors();
    void refusedBeforeSending();
    void pairingMessages();
    void pairCodeLifetime_data();
    void pairCodeLifetime();

private:
    QByteArray m_key;
};

// Runs once before the other tests. The two types must be registered so that signal spies can
// store them, and one key serves every Link.
void TestBriWireless::initTestCase()
{
    qRegisterMetaType<TerminalSim::WirelessEnvelope>();
    EcrTransactionResult::registerMetaType();
    m_key = Tillora::Test::makeP256Key();
}

// The texts are compared character by character, so member order, key spelling and text versus
// number all count. Object members are in alphabetical order.
void TestBriWireless::operationMessages_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("transaction"); // "data_transaction"; %1 is the new transaction id
    // The amount goes out as text without grouping, and a tip that was not given is an empty
    // string. The sale spells its keys with underscores, while QRIS and instalment use capitals
    // inside the name.
    QTest::newRow("sale of 150000")
        << int(Sale)
        << R"({"dataField":{"amount":"150000","card_pan":"","tip_amount":"","transaction_id":"%1"},"transactionType":"saleRegular"})";
    QTest::newRow("QRIS payment")
        << int(Qris) << R"({"dataField":{"amount":"150000","tipAmount":"","transactionId":"%1"},"transactionType":"qrisBri"})";
    QTest::newRow("instalment: plan and tenor padded")
        << int(Installment)
        << R"({"dataField":{"amount":"150000","plan":"0003","tenor":"06","transactionId":"%1"},"transactionType":"saleInstallment"})";
    // Filling up to the width never cuts: "12345" and 123 are sent whole, unlike in
    // BriRequest::saleInstallment, which keeps four characters of the plan.
    QTest::newRow("instalment: long plan and tenor unchanged")
        << int(InstallmentLong)
        << R"({"dataField":{"amount":"150000","plan":"12345","tenor":"123","transactionId":"%1"},"transactionType":"saleInstallment"})";
    // A void gets no new transaction id, so its member is present but empty.
    QTest::newRow("void") << int(Void)
                          << R"({"dataField":{"trace_number":"000123","transaction_id":""},"transactionType":"voidRegular"})";
    QTest::newRow("status by id") << int(AnyStatus)
                                  << R"({"dataField":{"transactionId":"82V3WABC"},"transactionType":"getAnyStatus"})";
    // Operations without parameters leave the member out instead of sending an empty object.
    QTest::newRow("last status: no dataField") << int(LastStatus) << R"({"transactionType":"getLastStatus"})";
    QTest::newRow("settlement: no dataField") << int(Settlement) << R"({"transactionType":"settlement"})";
    QTest::newRow("echo: no dataField") << int(Echo) << R"({"transactionType":"echoTest"})";
    QTest::newRow("check connection: no dataField") << int(CheckConnection) << R"({"transactionType":"checkConnection"})";
}

void TestBriWireless::operationMessages()
{
    QFETCH(int, op);
    QFETCH(QString, transaction);
    Link link;
    QVERIFY(link.up(m_key));
    // With no answer coming back the request stays pending, so its uid can still be compared
    // further down.
    link.service.setDefaultScript(WirelessScript::silent());
    QSignalSpy received(&link.service, &WirelessService::envelopeReceived);
    QSignalSpy logs(&link.transaction, &BriWirelessTransaction::protocolLog);
    switch (Op(op)) {
    case Sale: link.transaction.sale(150000); break;
    case Qris: link.transaction.qrisPayment(150000); break;
    case Installment: link.transaction.saleInstallment(150000, QStringLiteral("3"), 6); break;
    case InstallmentLong: link.transaction.saleInstallment(150000, QStringLiteral("12345"), 123); break;
    case Void: link.transaction.voidTransaction(QStringLiteral("000123")); break;
    case AnyStatus: link.transaction.getAnyTransaction(QStringLiteral("82V3WABC")); break;
    case LastStatus: link.transaction.getLastTransaction(); break;
    case Settlement: link.transaction.settlement(); break;
    case Echo: link.transaction.echoTest(); break;
    case CheckConnection: link.transaction.checkConnection(); break;
    }
    QVERIFY(received.wait(5000));
    const QString id = link.transaction.transactionId();
    const bool payment = op == Sale || op == Qris || op == Installment || op == InstallmentLong;
    // The Link is new for each row, so an id can only come from this call. The four payments
    // create one; the other operations must leave it empty.
    QCOMPARE(id.isEmpty(), !payment);
    if (payment)
        QVERIFY(id.startsWith(QStringLiteral("82V3W")));
    // Payment rows first get the id in place of their own %1, then the whole text goes into the
    // outer %1. The other rows have no marker of their own and are used as they are.
    QCOMPARE(link.lastSent(),
             QStringLiteral(R"({"data_transaction":%1,"edc_id":"EDC1"})").arg(payment ? transaction.arg(id) : transaction));
    // Called without a type, received() covers all messages; the last one is the transaction, as
    // nothing is sent after it.
    const WirelessEnvelope envelope = link.service.received().last();
    QCOMPARE(envelope.refusal, QString());
    QCOMPARE(link.transaction.pendingUid(), envelope.uid);
    QCOMPARE(logs.size(), 1);
    // For payments the log line also gives the transaction id and says, in Indonesian, to keep it
    // for a status query if the answer does not arrive. The operation name is read back from the
    // row's JSON, so the table needs no column for it.
    QCOMPARE(logs.first().first().toString(),
             payment ? QStringLiteral("BRI wireless TX [%1] uid=%2 transactionId=%3 (simpan — bisa dipakai Get Any "
                                      "Status kalau respons tidak sampai)")
                           .arg(QJsonDocument::fromJson(transaction.arg(id).toUtf8()).object().value(QLatin1String("transactionType")).toString(),
                                envelope.uid, id)
                     : QStringLiteral("BRI wireless TX [%1] uid=%2")
                           .arg(QJsonDocument::fromJson(transaction.toUtf8()).object().value(QLatin1String("transactionType")).toString(),
                                envelope.uid));
}

void TestBriWireless::qrisStatusUsesTheLastPaymentsId()
{
    Link link;
    QVERIFY(link.up(m_key));
    link.service.setDefaultScript(WirelessScript::silent());
    QSignalSpy received(&link.service, &WirelessService::envelopeReceived);
    // This payment sets the current id that the status check falls back on.
    link.transaction.qrisPayment(25000);
    QVERIFY(received.wait(5000));
    const QString id = link.transaction.transactionId();
    // Called without an id, so the message must carry the one from the payment just sent.
    link.transaction.qrisCheckStatus(QStringLiteral("2612170000123"));
    QVERIFY(received.wait(5000));
    QCOMPARE(link.lastSent(),
             QStringLiteral(R"({"data_transaction":{"dataField":{"reffNoBRI":"2612170000123","transactionId":"%1"},)"
                            R"("transactionType":"checkStatusQR"},"edc_id":"EDC1"})")
                 .arg(id));
    // A given id wins; the payment's id stays the current one.
    link.transaction.qrisCheckStatus(QStringLiteral("2612170000123"), QStringLiteral("OTHER123"));
    QVERIFY(received.wait(5000));
    QVERIFY(link.lastSent().contains(QStringLiteral("\"transactionId\":\"OTHER123\"")));
    QCOMPARE(link.transaction.transactionId(), id);
}

// Needs no connection: ids are made from the clock and random characters alone, so the client is
// never opened.
void TestBriWireless::transactionIds()
{
    BriWirelessClient client;
    BriWirelessTransaction transaction(&client);
    transaction.setClock([] { return FixedMs; });
    // Five characters come from the clock and three are random. Dividing 1700000000000 by 36 again
    // and again leaves the remainders 8, 2, 31, 3 and 32, which are written 8, 2, V, 3 and W.
    const QRegularExpression form(QStringLiteral("^[0-9A-Z]{8}$"));
    QSet<QString> ids;
    for (int i = 0; i < 50; ++i) {
        const QString id = transaction.generateTransactionId();
        QVERIFY(form.match(id).hasMatch());
        QCOMPARE(id.left(5), QStringLiteral("82V3W")); // 1700000000000 in base 36, lowest digit first
        ids.insert(id);
    }
    // Three characters give 46656 combinations, so repeats among 50 ids are rare but possible; the
    // bound allows up to four.
    QVERIFY(ids.size() > 45); // the last three are random
    // One millisecond more changes the lowest digit, which is written first, from 8 to 9.
    transaction.setClock([] { return FixedMs + 1; });
    QCOMPARE(transaction.generateTransactionId().left(5), QStringLiteral("92V3W"));
    // The clock part repeats after about 16.8 hours, and from then on only the random characters
    // tell two ids apart.
    transaction.setClock([] { return FixedMs + 60466176LL; }); // 36^5 ms later: the same five again
    QCOMPARE(transaction.generateTransactionId().left(5), QStringLiteral("82V3W"));
}

// Each row gives an answer code, the answer's dataField and the result keys to check; keys that
// are not listed are not compared.
void TestBriWireless::resultMapping_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("dataField");
    QTest::addColumn<QVariantMap>("expected"); // result keys as toVariantMap names them

    // The grouped text "150.000" becomes 150000 and fills both amount keys. The cashier reference
    // stays empty because it is not taken from "referenceCode".
    QTest::newRow("approved card sale")
        << "00"
        << R"({"terminalId":"T1","merchantId":"M9","cardPan":"4556737586899855","cardHolderName":"BUDI","invoiceNumber":"000077",)"
           R"("referenceCode":"635112345678","approvalCode":"A1B2C3","batchNumber":"000001","cardScheme":"VISA","bankMember":"BRI",)"
           R"("date":"20261217","time":"101500","transactionId":"82V3WXYZ","totalAmount":"150.000"})"
        << QVariantMap{{"success", true}, {"terminal_id", "T1"}, {"merchant_id", "M9"}, {"card_number", "4556737586899855"},
                       {"cardholder_name", "BUDI"}, {"invoice_number", "000077"}, {"rrn", "635112345678"},
                       {"pan_cashier_card", ""}, {"approval_code", "A1B2C3"}, {"batch_number", "000001"},
                       {"issuer_id", "VISA"}, {"issuer_description", "BRI"}, {"date", "20261217"}, {"time", "101500"},
                       {"transaction_id", "82V3WXYZ"}, {"amount", 150000}, {"other_amount", 150000}};
    // When the card members are missing, the customer's number and name, the trace number and the
    // issuer name are used instead. "reffNoBRI" fills both the reference and the cashier key.
    QTest::newRow("QRIS: the fall-back members")
        << "00"
        << R"({"customerPan":"9360000212345678","customerName":"SITI","traceNumber":"000123","reffNoBRI":"2612170000123",)"
           R"("issuerName":"GOPAY","totalAmount":25000})"
        << QVariantMap{{"card_number", "9360000212345678"}, {"cardholder_name", "SITI"}, {"invoice_number", "000123"},
                       {"rrn", "2612170000123"}, {"pan_cashier_card", "2612170000123"}, {"issuer_description", "GOPAY"},
                       {"transaction_id", "LASTPAY1"}, {"amount", 25000}};
    // A declined answer still reports its amount.
    QTest::newRow("declined") << "51" << R"({"totalAmount":"150000"})"
                              << QVariantMap{{"success", false}, {"response_code", "51"}, {"amount", 150000}};
    // A card number sent as a JSON number is not turned into digits but reads as empty text, and a
    // null amount gives 0.
    QTest::newRow("members of the wrong type read empty")
        << "00" << R"({"cardPan":4556737586899855,"approvalCode":null,"totalAmount":null})"
        << QVariantMap{{"card_number", ""}, {"approval_code", ""}, {"amount", 0}};
}

// Calls the result handler directly, so any code and any set of members can be tried without a
// script for the service.
void TestBriWireless::resultMapping()
{
    QFETCH(QString, code);
    QFETCH(QString, dataField);
    QFETCH(QVariantMap, expected);
    Link link;
    QVERIFY(link.up(m_key));
    link.service.setDefaultScript(WirelessScript::silent());
    link.transaction.setClock([] { return FixedMs; });
    QSignalSpy received(&link.service, &WirelessService::envelopeReceived);
    // The handler accepts only the pending uid, so some request must be waiting. It is an echo
    // while the answer below says "saleRegular": the uid decides the match, not the type.
    link.transaction.echoTest();
    QVERIFY(received.wait(5000));
    QSignalSpy completed(&link.transaction, &BriWirelessTransaction::transactionCompleted);
    link.transaction.onTransactionResult(link.transaction.pendingUid(), QStringLiteral("saleRegular"), code,
                                         QStringLiteral("TEXT"),
                                         QJsonDocument::fromJson(dataField.toUtf8()).object());
    // No wait is needed, as the signal is emitted inside the direct call.
    QCOMPARE(completed.size(), 1);
    const QVariantMap result = completed.first().first().value<EcrTransactionResult>().toVariantMap();
    QCOMPARE(result.value("response_code").toString(), code);
    QCOMPARE(result.value("response_description").toString(), QStringLiteral("TEXT"));
    QCOMPARE(result.value("success").toBool(), code == QLatin1String("00"));
    QCOMPARE(result.value("raw_request").toString(), QString());
    // Values are compared as text, so an int in the table equals a 64-bit amount in the result. A
    // missing key reads as empty text.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // "LASTPAY1" is a marker, not a real id: no payment has been made yet, so there is no id
        // to compare with.
        if (it.key() == QLatin1String("transaction_id") && it.value() == QLatin1String("LASTPAY1"))
            continue; // checked below
        QVERIFY2(result.value(it.key()).toString() == it.value().toString(),
                 qPrintable(it.key() + QLatin1String(": ") + result.value(it.key()).toString()));
    }
    // A matching answer clears the pending uid, so the next request starts from an empty one.
    QCOMPARE(link.transaction.pendingUid(), QString());

    if (expected.value("transaction_id") == QLatin1String("LASTPAY1")) {
        // Without "transactionId" the latest payment's id is the result's.
        link.transaction.qrisPayment(25000);
        QVERIFY(received.wait(5000));
        link.transaction.onTransactionResult(link.transaction.pendingUid(), QStringLiteral("qrisBri"), code,
                                             QStringLiteral("TEXT"), QJsonDocument::fromJson(dataField.toUtf8()).object());
        // last() is needed because the spy still holds the result of the echo from above.
        QCOMPARE(completed.last().first().value<EcrTransactionResult>().transactionId, link.transaction.transactionId());
    }
}

// A mark followed by exactly three digits groups thousands; a last mark followed by one or two
// digits starts cents, which are dropped. Dot and comma can take either part, so place decides,
// not locale.
void TestBriWireless::totalAmounts_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<bool>("ok");
    QTest::newRow("JSON number") << QJsonValue(150000) << qint64(150000) << true;
    // Cents are cut off, not rounded: 150000.75 gives 150000.
    QTest::newRow("JSON number with cents") << QJsonValue(150000.75) << qint64(150000) << true;
    QTest::newRow("digits") << QJsonValue("150000") << qint64(150000) << true;
    // A lone dot before three digits counts as grouping, so this is 150000 and not 150.
    QTest::newRow("dots group thousands") << QJsonValue("150.000") << qint64(150000) << true;
    QTest::newRow("dots group millions") << QJsonValue("1.500.000") << qint64(1500000) << true;
    QTest::newRow("commas group, dot cents") << QJsonValue("1,500.00") << qint64(1500) << true;
    QTest::newRow("dots group, comma cents") << QJsonValue("1.500,50") << qint64(1500) << true;
    QTest::newRow("plain with cents") << QJsonValue("150000.00") << qint64(150000) << true;
    QTest::newRow("one cent digit") << QJsonValue("150.5") << qint64(150) << true;
    QTest::newRow("spaces around") << QJsonValue(" 150000 ") << qint64(150000) << true;
    // Four digits after the mark are neither a group nor cents, so the text is refused instead of
    // guessed at.
    QTest::newRow("group of four") << QJsonValue("1.5000") << qint64(0) << false;
    // The comma is followed by two digits but is not the last mark, so it can be neither grouping
    // nor cents.
    QTest::newRow("three-digit fraction after cents") << QJsonValue("1,50.000") << qint64(0) << false;
    QTest::newRow("letters") << QJsonValue("Rp150000") << qint64(0) << false;
    QTest::newRow("negative") << QJsonValue("-150000") << qint64(0) << false;
    // A failed read gives 0, so callers need the flag to tell it from a real zero.
    QTest::newRow("empty text") << QJsonValue("") << qint64(0) << false;
    QTest::newRow("object") << QJsonValue(QJsonObject()) << qint64(0) << false;
}

void TestBriWireless::totalAmounts()
{
    QFETCH(QJsonValue, value);
    QFETCH(qint64, amount);
    QFETCH(bool, ok);
    // Starts as the opposite of the expected flag, so the test fails if the parser leaves it
    // unset.
    bool read = !ok;
    QCOMPARE(BriWirelessTransaction::parseTotalAmount(value, &read), amount);
    QCOMPARE(read, ok);
}

// Takes one sale the whole way: message out, scripted answer back, result signal and audit line.
void TestBriWireless::approvedSaleThroughTheService()
{
    Link link;
    QVERIFY(link.up(m_key));
    const QString audit = EcrLib::EcrLogger::instance()->auditLogPath();
    // The logger is shared by the whole process and its history covers the day, so the test counts
    // what is added rather than the total.
    const int auditBefore = int(EcrLib::EcrLogger::instance()->getAuditHistory(QDate::currentDate()).size());
    WirelessScript script = WirelessScript::approve(50);
    // Grouped text instead of a number, so the amount check below also covers the parsing.
    script.totalAmount = QJsonValue(QStringLiteral("150.000"));
    // The script has to be in place before the sale, because the service answers when the message
    // arrives.
    link.service.queueScript(script);
    QSignalSpy completed(&link.transaction, &BriWirelessTransaction::transactionCompleted);
    link.transaction.sale(150000);
    QVERIFY(completed.wait(5000));
    const auto result = completed.first().first().value<EcrTransactionResult>();
    QVERIFY(result.success);
    QCOMPARE(result.amount, qint64(150000));
    QCOMPARE(result.transactionId, link.transaction.transactionId());
    QCOMPARE(result.cardNumber, QStringLiteral("4556737586899855"));
    QCOMPARE(link.service.chargeCount(), 1);
    // One audit line, card masked.
    const auto history = EcrLib::EcrLogger::instance()->getAuditHistory(QDate::currentDate());
    QCOMPARE(int(history.size()), auditBefore + 1);
    QCOMPARE(history.last().bank, QStringLiteral("BRI"));
    QCOMPARE(history.last().type, QStringLiteral("saleRegular"));
    // The first six and last four digits stay and the six between them become stars.
    QCOMPARE(history.last().card, QStringLiteral("455673******9855"));
    QFile file(audit);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Searches the raw file, so the full number would be found in any field of any line, not just
    // the card column.
    QVERIFY(!file.readAll().contains("4556737586899855"));
}

// Both rows lead to two answers for one sale; they differ in whether the extra one comes before or
// after the real one.
void TestBriWireless::strayAnswers_data()
{
    QTest::addColumn<bool>("strayBefore");
    QTest::addColumn<bool>("repeatAfter");
    QTest::newRow("another uid, then the matching answer") << true << false;
    QTest::newRow("the matching answer, then its repeat") << false << true;
}

void TestBriWireless::strayAnswers()
{
    QFETCH(bool, strayBefore);
    QFETCH(bool, repeatAfter);
    Link link;
    QVERIFY(link.up(m_key));
    WirelessScript script = WirelessScript::approve();
    script.strayBefore = strayBefore;
    script.repeatAfter = repeatAfter;
    link.service.queueScript(script);
    const int auditBefore = int(EcrLib::EcrLogger::instance()->getAuditHistory(QDate::currentDate()).size());
    QSignalSpy completed(&link.transaction, &BriWirelessTransaction::transactionCompleted);
    QSignalSpy logs(&link.transaction, &BriWirelessTransaction::protocolLog);
    QSignalSpy answers(&link.service, &WirelessService::answerSent);
    link.transaction.sale(150000);
    // Read right after the call, before events are handled, because the matching answer clears it.
    const QString uid = link.transaction.pendingUid();
    // Counts what the service has sent; the client may not have handled it yet, which is why the
    // log is awaited next.
    QTRY_COMPARE_WITH_TIMEOUT(int(answers.size()), 2, 5000);
    // One log line is for the sale going out and one for the extra answer.
    QTRY_VERIFY_WITH_TIMEOUT(logs.size() >= 2, 5000);
    QCOMPARE(completed.size(), 1); // only the answer to the pending request completes it
    QVERIFY(logs.last().first().toString().startsWith(QStringLiteral("BRI wireless: stray result uid=")));
    QCOMPARE(link.transaction.pendingUid(), QString());
    // Only an answer that comes first meets a waiting request, so only then does the log name the
    // sale's uid as pending.
    if (strayBefore)
        QVERIFY(logs.last().first().toString().endsWith(QStringLiteral("(pending=%1)").arg(uid)));
    // Both answers are in the audit; the stray one says so.
    const auto history = EcrLib::EcrLogger::instance()->getAuditHistory(QDate::currentDate());
    QCOMPARE(int(history.size()), auditBefore + 2);
    const auto added = history.mid(auditBefore);
    // Exactly one of the two new entries may be marked, so the real answer is not mistaken for a
    // stray one.
    QCOMPARE(int(std::count_if(added.cbegin(), added.cend(),
                               [](const auto &e) { return e.description.startsWith(QLatin1String("Stray answer")); })),
             1);
}

void TestBriWireless::serverErrors_data()
{
    QTest::addColumn<bool>("payment");
    QTest::newRow("echo test: no hint") << false;
    QTest::newRow("sale: the transaction id to check") << true;
}

// An error from the server must end the request as a failure, never as a result.
void TestBriWireless::serverErrors()
{
    QFETCH(bool, payment);
    Link link;
    QVERIFY(link.up(m_key));
    link.service.setDefaultScript(WirelessScript::silent());
    QSignalSpy received(&link.service, &WirelessService::envelopeReceived);
    QSignalSpy failed(&link.transaction, &BriWirelessTransaction::transactionFailed);
    QSignalSpy completed(&link.transaction, &BriWirelessTransaction::transactionCompleted);
    if (payment)
        link.transaction.sale(150000);
    else
        link.transaction.echoTest();
    QVERIFY(received.wait(5000));
    // Saved now, as the failure clears the pending uid and the error has to carry it.
    const QString uid = link.transaction.pendingUid();

    // Another request's error leaves this one waiting.
    QSignalSpy answers(&link.service, &WirelessService::answerSent);
    // Sent before the real error on the same connection, so it is handled first. One failure in
    // total, with the text "EDC busy", shows that this one was passed over.
    link.service.sendError(QStringLiteral("00000000-0000-0000-0000-000000000000"), QStringLiteral("other"));
    link.service.sendError(uid, QStringLiteral("EDC busy"));
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed.size(), 1);
    // For a payment the text goes on, in Indonesian, to ask for a status check with the given
    // transaction id before paying again. An echo moves no money, so it gets the server's text
    // alone.
    const QString expected =
        payment ? QStringLiteral("BRI wireless server error: EDC busy — cek status transaksi dengan transactionId %1 "
                                 "sebelum mengulang pembayaran")
                      .arg(link.transaction.transactionId())
                : QStringLiteral("BRI wireless server error: EDC busy");
    QCOMPARE(failed.first().first().toString(), expected);
    QCOMPARE(completed.size(), 0);
    QCOMPARE(link.transaction.pendingUid(), QString());
}

void TestBriWireless::refusedBeforeSending()
{
    Link link;
    QVERIFY(link.up(m_key));
    QSignalSpy failed(&link.transaction, &BriWirelessTransaction::transactionFailed);
    // Zero and negative amounts are refused inside the call, so both failures are there without a
    // wait, and no transaction id is made for them.
    link.transaction.sale(0);
    link.transaction.qrisPayment(-5);
    QCOMPARE(failed.size(), 2);
    QCOMPARE(failed.first().first().toString(), QStringLiteral("BRI wireless: invalid amount"));
    QCOMPARE(link.transaction.transactionId(), QString());

    link.service.setDefaultScript(WirelessScript::silent());
    QSignalSpy received(&link.service, &WirelessService::envelopeReceived);
    // Leaves one request waiting, so the failed sale below has something it could wrongly
    // overwrite.
    link.transaction.echoTest();
    QVERIFY(received.wait(5000));
    const QString pending = link.transaction.pendingUid();
    QSignalSpy errors(&link.client, &BriWirelessClient::errorOccurred);
    link.client.close();
    // The amount is valid, so this reaches the client and fails there: the client reports the
    // missing connection and the transaction reports that sending failed.
    link.transaction.sale(1000);
    QCOMPARE(failed.last().first().toString(), QStringLiteral("BRI wireless: sendTransaction failed"));
    QCOMPARE(errors.last().first().toString(), QStringLiteral("WebSocket not connected"));
    QCOMPARE(link.transaction.pendingUid(), pending); // what was pending still is
    // Only the echo reached the service; neither the refused amounts nor the sale after closing
    // did.
    QCOMPARE(link.service.received(QStringLiteral("SEND_TO_EDC")).size(), 1);
}

void TestBriWireless::pairingMessages()
{
    Link link;
    QVERIFY(link.up(m_key));
    // This message was sent by Link::up, with "M1S01" as the POS id and "M1" as the mid.
    QCOMPARE(link.service.received(QStringLiteral("REGISTER_POS")).first().dataText,
             QStringLiteral(R"({"mid":"M1","pos_id":"M1S01"})"));
    QSignalSpy paired(&link.client, &BriWirelessClient::pairingComplete);
    QSignalSpy errors(&link.client, &BriWirelessClient::serverError);
    QSignalSpy codes(&link.client, &BriWirelessClient::pairCodeReceived);
    QSignalSpy others(&link.client, &BriWirelessClient::messageReceived);

    // A wrong code comes back as a server error, and the same terminal can be tried again right
    // after it.
    link.client.submitPairCode(QStringLiteral("EDC2"), QStringLiteral("654321"));
    QVERIFY(errors.wait(5000));
    QCOMPARE(errors.first().at(1).toString(), QStringLiteral("Invalid pair code"));
    // The returned uid identifies the request, and the completion signal carries the same one as
    // its first argument.
    const QString uid = link.client.submitPairCode(QStringLiteral("EDC2"), QStringLiteral("123456"));
    QVERIFY(paired.wait(5000));
    QCOMPARE(paired.first().at(0).toString(), uid);
    QCOMPARE(paired.first().at(1).value<QJsonObject>().value(QLatin1String("edc_id")).toString(), QStringLiteral("EDC2"));
    QCOMPARE(link.service.received(QStringLiteral("PAIR_POS")).last().dataText,
             QStringLiteral(R"({"edc_id":"EDC2","pair_code":"123456"})"));

    // The other direction: here the service supplies the code, and the signal also carries its
    // lifetime in seconds.
    link.client.requestPair(QStringLiteral("EDC3"));
    QVERIFY(codes.wait(5000));
    QCOMPARE(codes.first().at(1).toString(), QStringLiteral("123456"));
    QCOMPARE(codes.first().at(2).toInt(), 60);

    // A message of a type the client has no handling for is passed on with its type name instead
    // of being dropped.
    link.service.sendRaw(QStringLiteral(R"({"uid":"u","type":"NEWS","data":{"x":1}})"));
    QVERIFY(others.wait(5000));
    QCOMPARE(others.first().at(1).toString(), QStringLiteral("NEWS"));
}

// Only a whole JSON number is taken as the lifetime. A missing value, 2.5 or the text "30" all
// give the default of 60.
void TestBriWireless::pairCodeLifetime_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<int>("ttl");
    QTest::newRow("given") << R"({"pair_code":"111111","ttl_seconds":30})" << 30;
    QTest::newRow("absent") << R"({"pair_code":"111111"})" << 60;
    QTest::newRow("fraction") << R"({"pair_code":"111111","ttl_seconds":2.5})" << 60;
    QTest::newRow("text") << R"({"pair_code":"111111","ttl_seconds":"30"})" << 60;
}

void TestBriWireless::pairCodeLifetime()
{
    QFETCH(QString, data);
    QFETCH(int, ttl);
    BriWirelessClient client;
    QSignalSpy codes(&client, &BriWirelessClient::pairCodeReceived);
    // Called directly, so no connection is needed and the signal is there at once. The return
    // value tells whether the type was handled.
    QVERIFY(client.handleIncoming(QStringLiteral("u"), QStringLiteral("PAIR_EDC_DONE"),
                                  QJsonDocument::fromJson(data.toUtf8()).object()));
    QCOMPARE(codes.first().at(1).toString(), QStringLiteral("111111"));
    QCOMPARE(codes.first().at(2).toInt(), ttl);
    // Type names are matched by case, so the same name in lower case is not handled.
    QVERIFY(!client.handleIncoming(QStringLiteral("u"), QStringLiteral("pair_edc_done"), {}));
}

// No display is needed; the event loop that the waits rely on comes from the QCoreApplication
// created here.
QTEST_GUILESS_MAIN(TestBriWireless)
#include "tst_briwireless.moc"
