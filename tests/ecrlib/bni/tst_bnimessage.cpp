/*
 * Checks how BNI requests become 200-byte blocks and how answer blocks of 300 bytes or more become
 * results, with no transport involved. A request goes from a builder through serialize() and,
 * where framing matters, through buildFrame(). An answer goes from the fixture through
 * parseFrame(), parse() and toResult(). Callers work in whole rupiah, while the wire carries
 * twelve digits of which the last two are decimals. Functions ending in _data fill the rows that
 * the function of the same name without that ending fetches, so column names and types must agree
 * between the two.
 */
#include "ecrlib/bni/bnimessage.h"
#include "ecrlib/bni/bniprotocol.h"
#include "ecrlib/iso8583.h"
#include "support/bnianswers.h"

#include <QtTest>

using EcrLib::Bni::BniProtocol;
using EcrLib::Bni::BniRequest;
using EcrLib::Bni::BniResponse;
using Tillora::Test::BniAnswerFixture;

// Lets a request travel inside a QVariant, which addColumn<BniRequest>() and QFETCH both need. It
// has to stand at file scope, ahead of their first use.
Q_DECLARE_METATYPE(BniRequest)

class TestBniMessage : public QObject
{
    Q_OBJECT
private slots:
    void saleBlockByteForByte();
    void frameCheckBytes_data();
    void frameCheckBytes();
    void builders_data();
    void builders();
    void textFields_data();
    void textFields();
    void answerBlock();
    void answerSizes_data();
    void answerSizes();
    void amounts_data();
    void amounts();
    void responseTexts_data();
    void responseTexts();
    void typeNames_data();
    void typeNames();
};

// Pins the whole request layout: type at 0, amount at 1 to 12, invoice at 13 to 18, reference at
// 19 to 34, flag at 35, channel at 36, and blanks from 37 on. 1 + 12 + 6 + 16 + 1 + 1 + 163 = 200.
void TestBniMessage::saleBlockByteForByte()
{
    const QByteArray block = BniRequest::sale(150000).serialize();
    QCOMPARE(block.size(), 200);
    // 150000 rupiah times 100 is 15000000, padded on the left to 000015000000. The literal is in
    // two parts because \x would otherwise swallow the digits that follow as part of the same
    // escape.
    QCOMPARE(block.left(13), QByteArray("\x01" "000015000000"));
    QCOMPARE(block.mid(13, 6), QByteArray(6, '0'));
    QCOMPARE(block.mid(19, 16), QByteArray(16, '0'));
    QCOMPARE(block[35], '0');
    QCOMPARE(block[36], '\0');
    QCOMPARE(block.mid(37), QByteArray(163, ' '));

    const QByteArray frame = BniProtocol().buildFrame(block);
    // Framing adds six bytes to the block: STX and "BNI" in front, ETX and the check byte behind.
    // That puts ETX at index 204 and the check byte at 205.
    QCOMPARE(frame.size(), 206);
    QCOMPARE(frame.left(17).toHex(' '), QByteArray("02 42 4e 49 01 30 30 30 30 31 35 30 30 30 30 30 30"));
    QCOMPARE(frame[204], '\x03');
    // The check byte is the XOR of what lies between STX and itself. "BNI" gives 0x45, type 1
    // makes it 0x44, the digits 1 and 5 make it 0x40, the flag 0x70, the odd number of blanks
    // 0x50, and ETX 0x53. The remaining zeros come in even numbers and cancel out.
    QCOMPARE(quint8(frame[205]), quint8(0x53));

    // A default request: type 1, amount 0, flag '0', channel 0.
    QCOMPARE(BniRequest().serialize(), BniRequest::sale(0).serialize());
}

// The rows differ in type, amount and channel, so a field left out of the check byte shows up.
// QRIS differs from the sale by type 0x14, the digits 2 and 5, and channel 6, which takes the
// result to 0x43.
void TestBniMessage::frameCheckBytes_data()
{
    QTest::addColumn<BniRequest>("request");
    QTest::addColumn<int>("check");
    QTest::newRow("sale 150000") << BniRequest::sale(150000) << 0x53;
    QTest::newRow("echo test") << BniRequest::echoTest() << 0x47;
    QTest::newRow("settlement") << BniRequest::settlement() << 0x5A;
    QTest::newRow("QRIS 250000") << BniRequest::generateAndCheckQris(250000) << 0x43;
}

void TestBniMessage::frameCheckBytes()
{
    QFETCH(BniRequest, request);
    QFETCH(int, check);
    const QByteArray frame = BniProtocol().buildFrame(request.serialize());
    // The cast to quint8 comes first because char may be signed: a check byte of 0x80 or more
    // would otherwise turn into a negative int.
    QCOMPARE(int(quint8(frame.back())), check);
    // Starts at 1 to leave out STX and takes 204 bytes, so ETX is included and the check byte
    // itself is not.
    QCOMPARE(BniProtocol::calculateLrc(frame.mid(1, 204)), quint8(check));
}

// One row per transaction type from 1 to 20. Prepaid types use channel 4, LinkAja 5, QRIS 6 and
// the others 0. Builders that take no amount must still fill the amount field with twelve zeros,
// not blanks.
void TestBniMessage::builders_data()
{
    QTest::addColumn<BniRequest>("request");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QByteArray>("amountField");

    const QByteArray a("000000123400"); // Rp 1.234
    const QByteArray none(12, '0');
    QTest::newRow("1 sale") << BniRequest::sale(1234) << 1 << 0x00 << a;
    QTest::newRow("2 void") << BniRequest::voidTransaction("7") << 2 << 0x00 << none;
    QTest::newRow("3 payment Tap Cash") << BniRequest::paymentTapCash(1234) << 3 << 0x04 << a;
    QTest::newRow("4 debit top up prepaid") << BniRequest::debitTopUpPrepaid(1234) << 4 << 0x04 << a;
    QTest::newRow("5 cash top up prepaid") << BniRequest::cashTopUpPrepaid(1234) << 5 << 0x04 << a;
    QTest::newRow("6 balance inquiry prepaid") << BniRequest::balanceInquiryPrepaid() << 6 << 0x04 << none;
    QTest::newRow("7 loyalty enquiry") << BniRequest::loyaltyEnquiry() << 7 << 0x00 << none;
    QTest::newRow("8 loyalty redemption") << BniRequest::loyaltyRedemption(1234) << 8 << 0x00 << a;
    QTest::newRow("9 generate LinkAja") << BniRequest::generateLinkAja(1234) << 9 << 0x05 << a;
    QTest::newRow("10 check LinkAja") << BniRequest::checkLinkAja("R1") << 10 << 0x05 << none;
    QTest::newRow("11 generate and check LinkAja") << BniRequest::generateAndCheckLinkAja(1234) << 11 << 0x05 << a;
    QTest::newRow("12 settlement") << BniRequest::settlement() << 12 << 0x00 << none;
    QTest::newRow("13 inquiry point") << BniRequest::inquiryPoint() << 13 << 0x00 << none;
    QTest::newRow("14 partial redemption") << BniRequest::partialRedemption(1234) << 14 << 0x00 << a;
    QTest::newRow("15 full redemption") << BniRequest::fullRedemption(1234) << 15 << 0x00 << a;
    QTest::newRow("16 smart spending") << BniRequest::smartSpending(1234) << 16 << 0x00 << a;
    QTest::newRow("17 echo test") << BniRequest::echoTest() << 17 << 0x00 << none;
    QTest::newRow("18 generate QRIS") << BniRequest::generateQris(1234) << 18 << 0x06 << a;
    QTest::newRow("19 check QRIS") << BniRequest::checkQris("R1") << 19 << 0x06 << none;
    QTest::newRow("20 generate and check QRIS") << BniRequest::generateAndCheckQris(1234) << 20 << 0x06 << a;
}

// Leaves out the bytes from 13 to 34, since void and the two check requests put their argument
// there; textFields() covers those positions.
void TestBniMessage::builders()
{
    QFETCH(BniRequest, request);
    QFETCH(int, type);
    QFETCH(int, channel);
    QFETCH(QByteArray, amountField);
    const QByteArray block = request.serialize();
    QCOMPARE(block.size(), 200);
    QCOMPARE(int(quint8(block[0])), type);
    QCOMPARE(block.mid(1, 12), amountField);
    QCOMPARE(block[35], '0');
    QCOMPARE(int(quint8(block[36])), channel);
    QCOMPARE(block.mid(37), QByteArray(163, ' '));
}

// Invoice and reference follow the same rule: short text is padded with '0' on the left, and long
// text loses its end, not its beginning. "1234" becomes 001234, while "12345678" becomes 123456.
// Either way the block keeps its 200 bytes.
void TestBniMessage::textFields_data()
{
    QTest::addColumn<BniRequest>("request");
    QTest::addColumn<QByteArray>("invoiceField");
    QTest::addColumn<QByteArray>("referenceField");
    QTest::newRow("checkQris, 20 characters: the first 16")
        << BniRequest::checkQris("ABCDEFGHIJKLMNOPQRST") << QByteArray("000000") << QByteArray("ABCDEFGHIJKLMNOP");
    QTest::newRow("checkQris, 10 characters: six '0' in front")
        << BniRequest::checkQris("QR12345678") << QByteArray("000000") << QByteArray("000000QR12345678");
    QTest::newRow("void, 4 digits") << BniRequest::voidTransaction("1234") << QByteArray("001234")
                                    << QByteArray(16, '0');
    QTest::newRow("void, 8 digits: the first 6") << BniRequest::voidTransaction("12345678") << QByteArray("123456")
                                                 << QByteArray(16, '0');
}

void TestBniMessage::textFields()
{
    QFETCH(BniRequest, request);
    QFETCH(QByteArray, invoiceField);
    QFETCH(QByteArray, referenceField);
    const QByteArray block = request.serialize();
    QCOMPARE(block.mid(13, 6), invoiceField);
    QCOMPARE(block.mid(19, 16), referenceField);
    QCOMPARE(block.size(), 200);
}

// Takes a declined answer the whole way from frame to result. P2 is a well-formed answer, so
// parse() succeeds and only the result's success flag reports the refusal.
void TestBniMessage::answerBlock()
{
    BniAnswerFixture fixture;
    fixture.code = "P2";
    const QByteArray frame = fixture.frame();
    QCOMPARE(frame.size(), 306);
    bool ok = false;
    const QByteArray block = BniProtocol().parseFrame(frame, &ok);
    QVERIFY(ok);

    BniResponse response;
    QVERIFY(response.parse(block));
    const EcrLib::EcrTransactionResult r = response.toResult();
    QVERIFY(!r.success);
    QCOMPARE(r.responseCode, QStringLiteral("P2"));
    QCOMPARE(r.responseDescription, QStringLiteral("Insufficient Funds"));
    QCOMPARE(r.amount, 150000);
    QCOMPARE(r.otherAmount, 0);
    QCOMPARE(r.issuerId, QStringLiteral("VISA"));
    QCOMPARE(r.issuerDescription, QStringLiteral("VISA"));
    QCOMPARE(r.terminalId, QStringLiteral("BNI00001"));
    QCOMPARE(r.merchantId, QStringLiteral("000100200300400"));
    QCOMPARE(r.batchNumber, QStringLiteral("000045"));
    QCOMPARE(r.invoiceNumber, QStringLiteral("000123"));
    QCOMPARE(r.cardNumber, QStringLiteral("4556737586899855"));
    QCOMPARE(r.cardholderName, QStringLiteral("Hendra Nugroho"));
    QCOMPARE(r.date, QStringLiteral("261217"));
    QCOMPARE(r.time, QStringLiteral("143015"));
    QCOMPARE(r.approvalCode, QStringLiteral("A1B2C3"));
    QCOMPARE(r.rrn, QStringLiteral("000012345678"));
    QCOMPARE(response.transactionType, quint8(1));
    // parse() sees nothing but the answer block, so the request and wire fields of the result stay
    // empty at this level.
    QVERIFY(r.rawRequest.isEmpty() && r.wireResponse.isEmpty());
    QCOMPARE(response.toVariantMap().value("response_code").toString(), QStringLiteral("P2"));

    // The code is kept untrimmed: " 0" is not "00".
    fixture.code = " 0";
    // The same response object is parsed again, so the new code has to replace the P2 left from
    // before. The success flag depends on an exact "00".
    QVERIFY(response.parse(fixture.block()));
    QCOMPARE(response.responseCode, QStringLiteral(" 0"));
    QVERIFY(!response.toResult().success);
    fixture.code = "00";
    QVERIFY(response.parse(fixture.block()));
    QVERIFY(response.toResult().success);
    QCOMPARE(response.responseDescription(), QStringLiteral("Approved"));
}

// The frame check and the block check are separate: a 299-byte block can sit in a valid frame and
// still be refused by parse(). 300 is a minimum, not an exact size, so 304 bytes pass.
void TestBniMessage::answerSizes_data()
{
    QTest::addColumn<int>("blockSize");
    QTest::addColumn<bool>("frameValid");
    QTest::addColumn<bool>("parsed");
    QTest::newRow("300 bytes") << 300 << true << true;
    QTest::newRow("299 bytes refused") << 299 << true << false;
    QTest::newRow("310-byte frame (304-byte block) accepted") << 304 << true << true;
}

void TestBniMessage::answerSizes()
{
    QFETCH(int, blockSize);
    QFETCH(bool, frameValid);
    QFETCH(bool, parsed);
    BniAnswerFixture fixture;
    bool ok = false;
    const QByteArray block = BniProtocol().parseFrame(fixture.frame(blockSize), &ok);
    QCOMPARE(ok, frameValid);
    BniResponse response;
    // A marker value shows that a refused block leaves the response as it was, with no fields half
    // filled.
    response.rrn = QStringLiteral("untouched");
    QCOMPARE(response.parse(block), parsed);
    QCOMPARE(response.rrn, parsed ? QStringLiteral("000012345678") : QStringLiteral("untouched"));
    // Extra bytes at the end of a longer block must not shift the fields before them.
    if (parsed)
        QCOMPARE(response.amount, 150000);
}

// Separators and blanks are dropped first, then the number is divided by 100 and the remainder cut
// off. "1,500,000.00" becomes 150000000 and gives 1500000, while "      12.345" becomes 12345 and
// gives 123. Blank or unreadable fields give 0, not a failure.
void TestBniMessage::amounts_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<qint64>("rupiah");
    QTest::newRow("twelve digits ending in 1234567") << QByteArray("000001234567") << qint64(12345);
    QTest::newRow("remainder dropped") << QByteArray("000000000199") << qint64(1);
    QTest::newRow("'.' removed") << QByteArray("      12.345") << qint64(123);
    QTest::newRow("',' and '.' removed") << QByteArray("1,500,000.00") << qint64(1500000);
    QTest::newRow("all blank") << QByteArray(12, ' ') << qint64(0);
    QTest::newRow("not a number") << QByteArray("00001X000000") << qint64(0);
}

void TestBniMessage::amounts()
{
    QFETCH(QByteArray, field);
    QFETCH(qint64, rupiah);
    QCOMPARE(BniResponse::parseAmount(field), rupiah);
    BniAnswerFixture fixture;
    fixture.amount = field;
    BniResponse response;
    // An unreadable amount does not make the block invalid: parse() still succeeds and the result
    // carries 0.
    QVERIFY(response.parse(fixture.block()));
    QCOMPARE(response.toResult().amount, rupiah);
}

// A code found in neither the BNI nor the ISO table still yields a text, with the code itself in
// brackets. Lookup respects case, so "p2" ends up there too.
void TestBniMessage::responseTexts_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("BNI table: P2") << "P2" << "Insufficient Funds";
    QTest::newRow("BNI table: GE") << "GE" << "General Error (cancel / connection timeout)";
    QTest::newRow("case matters: p2 is not P2") << "p2" << "Declined (p2)";
    QTest::newRow("ISO table: 00") << "00" << EcrLib::Iso8583::responseCodeDescription("00");
    QTest::newRow("ISO table: 51") << "51" << "Insufficient Funds";
    QTest::newRow("in neither table") << "Q9" << "Declined (Q9)";
}

void TestBniMessage::responseTexts()
{
    QFETCH(QString, code);
    QFETCH(QString, text);
    QCOMPARE(EcrLib::Bni::responseCodeDescription(code), text);
}

// Numbers outside 1 to 20 give UNKNOWN with two upper-case hex digits, the X included: 21 is 0x15
// and reads 0X15.
void TestBniMessage::typeNames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("1") << 1 << "Sale";
    QTest::newRow("12") << 12 << "Settlement";
    QTest::newRow("17") << 17 << "Echo Test";
    QTest::newRow("20") << 20 << "Generate + Check QRIS";
    QTest::newRow("0x2A") << 0x2A << "UNKNOWN (0X2A)";
    QTest::newRow("0x00") << 0 << "UNKNOWN (0X00)";
    QTest::newRow("21") << 21 << "UNKNOWN (0X15)";
}

void TestBniMessage::typeNames()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QCOMPARE(EcrLib::Bni::transactionTypeName(quint8(type)), name);
}

QTEST_GUILESS_MAIN(TestBniMessage)
#include "tst_bnimessage.moc"
