/*
 * Pins down the wire format of terminal messages from both sides: 150-byte requests going out and
 * answers of at least 200 bytes coming back. Request builders produce a message, the protocol
 * object wraps it in start byte, two-byte BCD length, end byte and check byte, and parsing undoes
 * that wrapping. Fixture answers are then parsed into a response and turned into a transaction
 * result, with code, text and amount checked along the way. Expected values are literal bytes and
 * offsets, so moving a field by one byte fails here. The last tests cover masking of card numbers,
 * in bare messages and in framed traffic.
 */
#include "ecrlib/bca/bcamessage.h"
#include "ecrlib/bca/bcaprotocol.h"
#include "support/bcaanswers.h"

#include <QSignalSpy>
#include <QtTest>

using EcrLib::Bca::BcaProtocol;
using EcrLib::Bca::BcaRequest;
using EcrLib::Bca::BcaResponse;
using Tillora::Test::BcaAnswerFixture;

// Qt Test runs the private slots as test functions. A slot ending in _data is not a test itself:
// it fills the table for the slot of the same name, which then runs once per row, so the two names
// must stay in step.
class TestBcaMessage : public QObject
{
    Q_OBJECT
private slots:
    void builders_data();
    void builders();
    void saleLayout();
    void fieldsAreCutToTheirWidth();
    void originalDate_data();
    void originalDate();
    void bcdLength_data();
    void bcdLength();
    void parseFrameRejects_data();
    void parseFrameRejects();
    void parseFrameIgnoresBytesAfterTheCheckByte();
    void approvedAnswer();
    void qrisAnswerWidths();
    void echoWithBlankCodeIsApproved();
    void shortAnswerIsRefused();
    void amountFields_data();
    void amountFields();
    void texts_data();
    void texts();
    void cardFieldsMasked_data();
    void cardFieldsMasked();
};

void TestBcaMessage::builders_data()
{
    QTest::addColumn<QByteArray>("message");
    // Eighteen bytes: start byte, two length bytes, the message's leading 0x03, two type digits
    // and the twelve amount digits. Type and amount are thus fixed together for each builder.
    QTest::addColumn<QByteArray>("head"); // the frame's first bytes, hex
    QTest::addColumn<int>("checkByte");

    // The check byte can be worked out by hand, as it is the XOR of everything after the start
    // byte. 0x01, 0x50 and 0x03 give 0x52, type "01" makes it 0x53, the 1 and 5 of the amount
    // 0x57, the N 0x19 and the end byte 0x1A. The remaining zeros and spaces come in even numbers
    // and cancel out.
    QTest::newRow("sale 150000") << BcaRequest::saleDebitCredit(150000).serialize()
                                 << QByteArray("020150033031303030303135303030303030") << 0x1A;
    QTest::newRow("contactless 150000") << BcaRequest::saleContactless(150000).serialize()
                                        << QByteArray("020150033133303030303135303030303030") << 0x19;
    QTest::newRow("qris payment 250000") << BcaRequest::paymentQris(250000).serialize()
                                         << QByteArray("020150033331303030303235303030303030") << 0x1A;
    // Types "32" and "10" both XOR to 0x01, so this row differs from the settlement's 0x1E only
    // through REF123, whose bytes XOR to 0x61 and give 0x7F. It therefore shows that the reference
    // really reaches the message.
    QTest::newRow("qris inquiry") << BcaRequest::inquiryQris(QStringLiteral("REF123")).serialize()
                                  << QByteArray("020150033332303030303030303030303030") << 0x7F;
    QTest::newRow("void 123") << BcaRequest::voidTransaction(QStringLiteral("123")).serialize()
                              << QByteArray("020150033038303030303030303030303030") << 0x15;
    QTest::newRow("settlement") << BcaRequest::settlement().serialize()
                                << QByteArray("020150033130303030303030303030303030") << 0x1E;
    QTest::newRow("echo") << BcaRequest::echoTest().serialize()
                          << QByteArray("020150033137303030303030303030303030") << 0x19;
}

void TestBcaMessage::builders()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, head);
    QFETCH(int, checkByte);
    QCOMPARE(message.size(), 150);
    const QByteArray frame = BcaProtocol().buildFrame(message);
    // Framing adds five bytes: three in front and two behind. The message starts at index 3, the
    // end byte sits at 153 and the check byte at 154.
    QCOMPARE(frame.size(), 155);
    QCOMPARE(frame.left(18).toHex(), head);
    QCOMPARE(frame.mid(3, 150), message);
    QCOMPARE(quint8(frame[153]), quint8(0x03));
    QCOMPARE(int(quint8(frame[154])), checkByte);
}

void TestBcaMessage::saleLayout()
{
    const QByteArray m = BcaRequest::saleDebitCredit(150000).serialize();
    // The leading byte is a literal of its own because a hex escape takes in all hex digits that
    // follow, so "\x03" and "01" cannot be merged. The amount is in cents, 150000 becoming
    // 15000000 padded to twelve digits. Counting the pieces gives the offsets used elsewhere: card
    // number at 27, reference at 84, original date at 96.
    const QByteArray expected = QByteArray("\x03") + "01" + "000015000000" + QByteArray(12, '0')
                                + QByteArray(19, ' ') + "0000" + "00" + "000000" + QByteArray(6, ' ')
                                + "  N" + QByteArray(17, ' ') + QByteArray(12, ' ') + QByteArray(54, ' ');
    QCOMPARE(m, expected);

    const QByteArray v = BcaRequest::voidTransaction(QStringLiteral("123")).serialize();
    // A void replaces the "00" at offset 50 with "02" and puts the number behind it, zero-padded
    // on the left to six digits.
    QCOMPARE(v.mid(50, 2), QByteArray("02"));
    QCOMPARE(v.mid(52, 6), QByteArray("000123"));
}

void TestBcaMessage::fieldsAreCutToTheirWidth()
{
    const QByteArray inquiry = BcaRequest::inquiryQris(QStringLiteral("QRREF-1234567890")).serialize();
    QCOMPARE(inquiry.size(), 150);
    // The reference field holds twelve bytes. The sixteen characters given lose their last four,
    // and the message stays at 150 bytes instead of pushing later fields along.
    QCOMPARE(inquiry.mid(84, 12), QByteArray("QRREF-123456"));
    // The largest amount that fits: two cent digits are appended to ten Rupiah digits, which fills
    // the field exactly.
    QCOMPARE(BcaRequest::formatAmount(9999999999LL), QByteArray("999999999900"));
    QCOMPARE(BcaRequest::formatAmount(10000000000LL), QByteArray("100000000000")); // 13 digits keep the first 12
    // Even the left-padding helper cuts on the right, so an overlong number keeps its leading
    // digits and not its trailing ones.
    QCOMPARE(BcaRequest::padLeft("12345", 3, '0'), QByteArray("123"));
    QCOMPARE(BcaRequest::padRight("ab", 4, '.'), QByteArray("ab.."));
}

void TestBcaMessage::originalDate_data()
{
    QTest::addColumn<QString>("date");
    // Everything from offset 96 to the end, always 54 bytes. A date of eight characters takes
    // eight of them; any other length tested here is padded or cut to four, and spaces fill the
    // rest.
    QTest::addColumn<QByteArray>("tail");
    // Qt Test stores a bare string literal as a QString, which suits the date column. The tail
    // column holds a QByteArray and has to be built explicitly, or the row would not match the
    // column type.
    QTest::newRow("eight characters kept whole") << "20261217" << QByteArray("20261217") + QByteArray(46, ' ');
    QTest::newRow("shorter padded to four") << "12" << QByteArray("12  ") + QByteArray(50, ' ');
    QTest::newRow("longer but not eight cut to four") << "2026121" << QByteArray("2026") + QByteArray(50, ' ');
}

void TestBcaMessage::originalDate()
{
    QFETCH(QString, date);
    QFETCH(QByteArray, tail);
    BcaRequest r;
    r.setOriginalDate(date);
    const QByteArray m = r.serialize();
    QCOMPARE(m.size(), 150);
    QCOMPARE(m.mid(96), tail);
}

void TestBcaMessage::bcdLength_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("bcd");
    QTest::newRow("150") << 150 << QByteArray::fromHex("0150");
    QTest::newRow("200") << 200 << QByteArray::fromHex("0200");
    QTest::newRow("9999") << 9999 << QByteArray::fromHex("9999");
    QTest::newRow("0") << 0 << QByteArray::fromHex("0000");
    // Two BCD bytes hold four digits, so encoding drops the ten-thousands: 12345 is written as
    // 2345.
    QTest::newRow("12345 keeps its last four digits") << 12345 << QByteArray::fromHex("2345");
}

void TestBcaMessage::bcdLength()
{
    QFETCH(int, value);
    QFETCH(QByteArray, bcd);
    QCOMPARE(BcaProtocol::encodeBcdLength(value), bcd);
    // The modulo makes the round trip hold for the overflowing row as well; for values up to 9999
    // it changes nothing.
    QCOMPARE(BcaProtocol::decodeBcdLength(bcd), value % 10000);
    // A single byte is too short for a length, and -1 reports that, since 0 is a value the decoder
    // can return for real input.
    QCOMPARE(BcaProtocol::decodeBcdLength(bcd.left(1)), -1);
    // Nibbles above 9 count with their value.
    QCOMPARE(BcaProtocol::decodeBcdLength(QByteArray::fromHex("0A0B")), 1000 + 11);
}

void TestBcaMessage::parseFrameRejects_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("trace");

    // Ten bytes in all: start byte at 0, length at 1 and 2, "hello" at 3 to 7, end byte at 8,
    // check byte at 9. The damaged copies below rely on these indexes, so another payload length
    // would mean changing them.
    const QByteArray good = BcaProtocol().buildFrame("hello");
    QByteArray badStx = good;
    badStx[0] = 0x05;
    QByteArray badEtx = good;
    // The check byte covers the end byte too, so this change also breaks the check. The row
    // expects the end-byte message, which fixes that test as the earlier one.
    badEtx[8] = 0x04;
    QByteArray badLrc = good;
    badLrc[9] = char(badLrc[9] ^ 0x01);
    QByteArray zeroLength = good;
    // With length zero the end byte would be looked for at index 3, where the "h" stands. The
    // expected length message shows that the length is judged first.
    zeroLength[1] = 0;
    zeroLength[2] = 0;
    // Several faults at once: the first check in order names it.
    QByteArray shortAndBadStx = good.left(5);
    shortAndBadStx[0] = 0x05;
    QByteArray badStxAndLrc = badLrc;
    badStxAndLrc[0] = 0x05;

    QTest::newRow("5 bytes") << good.left(5) << "Frame too short: 5 bytes";
    QTest::newRow("short wins over bad STX") << shortAndBadStx << "Frame too short: 5 bytes";
    QTest::newRow("bad STX") << badStx << "Invalid STX: 0x05";
    QTest::newRow("bad STX wins over bad check") << badStxAndLrc << "Invalid STX: 0x05";
    QTest::newRow("length zero") << zeroLength << "Invalid BCD length";
    // The length field promises five payload bytes, and with five for framing that makes ten. A
    // partly received frame is reported with both numbers.
    QTest::newRow("cut frame") << good.left(8) << "Frame incomplete: have 8, need 10";
    QTest::newRow("bad ETX") << badEtx << "Invalid ETX at position 8: 0x04";
    QTest::newRow("bad check byte")
        << badLrc
        << QStringLiteral("LRC mismatch: expected 0x%1, got 0x%2")
               .arg(QString::fromLatin1(good.mid(9, 1).toHex()), QString::fromLatin1(badLrc.mid(9, 1).toHex()));
}

void TestBcaMessage::parseFrameRejects()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, trace);
    BcaProtocol protocol;
    // The spy has to be connected before the parse call, as it records only signals emitted after
    // its creation.
    QSignalSpy log(&protocol, &BcaProtocol::protocolLog);
    // Starts as the opposite of the outcome, so the check below passes only if parseFrame really
    // writes the flag.
    bool ok = true;
    QVERIFY(protocol.parseFrame(frame, &ok).isEmpty());
    QVERIFY(!ok);
    // A rejected frame logs exactly one line, so a frame with several faults yields the first one
    // and no follow-ups.
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.at(0).at(0).toString(), trace);
}

void TestBcaMessage::parseFrameIgnoresBytesAfterTheCheckByte()
{
    BcaProtocol protocol;
    const QByteArray frame = protocol.buildFrame("hello");
    // The check covers eight bytes from index 1: length, payload and end byte. The start byte is
    // left out.
    QCOMPARE(quint8(frame[9]), BcaProtocol::calculateLrc(frame.mid(1, 8)));
    QCOMPARE(BcaProtocol::calculateLrc(QByteArray()), quint8(0));
    bool ok = false;
    // The end of the frame comes from its length field and not from the buffer size, so a
    // following 0x06 and other bytes do not disturb the payload.
    QCOMPARE(protocol.parseFrame(frame + "\x06junk", &ok), QByteArray("hello"));
    QVERIFY(ok);
}

void TestBcaMessage::approvedAnswer()
{
    const QByteArray message = BcaAnswerFixture().message();
    QCOMPARE(message.size(), 200);
    const QByteArray frame = BcaProtocol().buildFrame(message);
    QCOMPARE(frame.size(), 205);
    // The length counts the message alone, 200 and not 205, and is written as the BCD bytes 02 00
    // after the start byte.
    QCOMPARE(frame.left(3).toHex(), QByteArray("020200"));
    QCOMPARE(quint8(frame[204]), quint8(0x7B));

    BcaResponse response;
    QVERIFY(response.parse(message));
    QCOMPARE(response.flag1, 'N');
    const EcrLib::EcrTransactionResult r = response.toResult();
    QVERIFY(r.success);
    QCOMPARE(r.responseCode, QStringLiteral("00"));
    QCOMPARE(r.responseDescription, QStringLiteral("Approved"));
    QCOMPARE(r.approvalCode, QStringLiteral("A1B2C3"));
    // Reference, invoice and batch numbers stay text, which keeps their leading zeros.
    QCOMPARE(r.rrn, QStringLiteral("000012345678"));
    QCOMPARE(r.cardNumber, QStringLiteral("4556737586899855"));
    QCOMPARE(r.cardholderName, QStringLiteral("Hendra Nugroho"));
    QCOMPARE(r.merchantId, QStringLiteral("000885000123456"));
    QCOMPARE(r.terminalId, QStringLiteral("12345678"));
    QCOMPARE(r.invoiceNumber, QStringLiteral("000123"));
    QCOMPARE(r.batchNumber, QStringLiteral("000045"));
    QCOMPARE(r.issuerId, QStringLiteral("01"));
    QCOMPARE(r.issuerDescription, QStringLiteral("Visa"));
    // The answer carries cents like the request, and the result is back in whole Rupiah.
    QCOMPARE(r.amount, qint64(150000));
    QCOMPARE(r.otherAmount, qint64(0));
    QCOMPARE(r.date, QStringLiteral("20261217"));
    QCOMPARE(r.time, QStringLiteral("143015"));
    QVERIFY(!r.isOffline);
    QVERIFY(r.panCashierCard.isEmpty());
    // The worker's and the service's fields stay empty.
    QVERIFY(r.rawRequest.isEmpty() && r.wireResponse.isEmpty() && r.transactionId.isEmpty());
    QCOMPARE(r.ackFromEdc, quint8(0));
    // Both maps must agree, so a field added to one conversion has to show up in the other.
    QCOMPARE(response.toVariantMap(), r.toVariantMap());
}

void TestBcaMessage::qrisAnswerWidths()
{
    BcaAnswerFixture qris;
    qris.transType = "31";
    // Nine characters, where a card sale's approval code has six. Type "31" selects the wider
    // field, and whatever follows moves by three bytes: the date goes from 70 to 73.
    qris.approval = "QR9876543";
    qris.offline = 'Y';
    qris.cashierCard = "9360001412345678";
    const QByteArray message = qris.message();
    QCOMPARE(message.mid(73, 8), QByteArray("20261217"));
    BcaResponse response;
    QVERIFY(response.parse(message));
    QCOMPARE(response.approvalCode, QStringLiteral("QR9876543"));
    QCOMPARE(response.date, QStringLiteral("20261217"));
    QCOMPARE(response.terminalId, QStringLiteral("12345678"));
    QVERIFY(response.offline);
    QCOMPARE(response.panCashierCard, QStringLiteral("9360001412345678"));

    // The same bytes read as a card sale put the date 3 bytes earlier.
    BcaAnswerFixture sale;
    BcaResponse saleResponse;
    QVERIFY(saleResponse.parse(sale.message()));
    QCOMPARE(sale.message().mid(70, 8), QByteArray("20261217"));
    QCOMPARE(saleResponse.approvalCode, QStringLiteral("A1B2C3"));
}

void TestBcaMessage::echoWithBlankCodeIsApproved()
{
    BcaAnswerFixture echo;
    echo.transType = "17";
    // The fixture's code field stays two bytes wide; blanks and not an empty string keep the later
    // offsets in place.
    echo.code = "  ";
    BcaResponse response;
    QVERIFY(response.parse(echo.message()));
    // The blank is turned into "00" during parsing, so toResult needs no special case for the
    // echo.
    QCOMPARE(response.responseCode, QStringLiteral("00"));
    QVERIFY(response.toResult().success);

    // Only an echo gets that reading: a blank code on a sale is no approval.
    BcaAnswerFixture sale;
    sale.code = "  ";
    BcaResponse saleResponse;
    QVERIFY(saleResponse.parse(sale.message()));
    QVERIFY(saleResponse.responseCode.isEmpty());
    QVERIFY(!saleResponse.toResult().success);
}

void TestBcaMessage::shortAnswerIsRefused()
{
    BcaResponse response;
    // One byte under the minimum of 200. The refusal must leave the response at its defaults, so
    // no half-read fields are mistaken for an answer.
    QVERIFY(!response.parse(BcaAnswerFixture().message(199)));
    QVERIFY(response.transType.isEmpty());
    QCOMPARE(response.amount, qint64(0));
    // Length is a lower bound only: 60 extra bytes are accepted, and the same object can parse
    // again after a refusal.
    QVERIFY(response.parse(BcaAnswerFixture().message(260)));
}

void TestBcaMessage::amountFields_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<qint64>("rupiah");
    // 15050 cents is 150 Rupiah and 50 cents; the result is cut and not rounded.
    QTest::newRow("150 Rupiah 50 cents drops the cents") << QByteArray("000000015050") << qint64(150);
    QTest::newRow("spaces") << QByteArray("            ") << qint64(0);
    // Digits around the letters are not salvaged: a field that is not a number counts as zero,
    // just as blanks do.
    QTest::newRow("letters") << QByteArray("00000ABC0000") << qint64(0);
    QTest::newRow("largest") << QByteArray("999999999999") << qint64(9999999999LL);
}

void TestBcaMessage::amountFields()
{
    QFETCH(QByteArray, field);
    QFETCH(qint64, rupiah);
    QCOMPARE(BcaResponse::parseAmount(field), rupiah);
    // The same field goes through a whole answer as well, which checks that parse takes the amount
    // from the right place and toResult passes it on unchanged.
    BcaAnswerFixture fixture;
    fixture.amount = field;
    BcaResponse response;
    QVERIFY(response.parse(fixture.message()));
    QCOMPARE(response.toResult().amount, rupiah);
}

void TestBcaMessage::texts_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("text");
    QTest::newRow("PS from the terminal's table") << "PS" << false
                                                  << "Settlement Required (batch full / must close batch)";
    QTest::newRow("P3 from the terminal's table") << "P3" << false << "User Cancelled on EDC";
    QTest::newRow("51 from the ISO table") << "51" << false << "Insufficient Funds";
    QTest::newRow("06 from the ISO table") << "06" << false << "Error";
    // Success depends on the code being "00", not on the wording: this text speaks of an approval,
    // yet the result is a failure.
    QTest::newRow("10 is a decline") << "10" << false << "Partial Approval";
    // A code without a text is shown inside the fallback, so it still reaches whoever reads the
    // description.
    QTest::newRow("Q9 in no table") << "Q9" << false << "Declined (Q9)";
    QTest::newRow("A1 in no table") << "A1" << false << "Declined (A1)";
    QTest::newRow("00 approves") << "00" << true << "Approved";
}

void TestBcaMessage::texts()
{
    QFETCH(QString, code);
    QFETCH(bool, success);
    QFETCH(QString, text);
    BcaAnswerFixture fixture;
    fixture.code = code.toLatin1();
    BcaResponse response;
    QVERIFY(response.parse(fixture.message()));
    const EcrLib::EcrTransactionResult r = response.toResult();
    QCOMPARE(r.success, success);
    QCOMPARE(r.responseCode, code);
    QCOMPARE(r.responseDescription, text);
    // These lookups do not depend on the row. They show the other fallback, "Unknown" with the
    // code in brackets, beside one known entry each.
    QCOMPARE(EcrLib::Bca::issuerIdDescription(QStringLiteral("21")), QStringLiteral("Unknown (21)"));
    QCOMPARE(EcrLib::Bca::issuerIdDescription(QStringLiteral("14")), QStringLiteral("Flazz BCA"));
    QCOMPARE(EcrLib::Bca::transactionTypeName(QStringLiteral("31")), QStringLiteral("Payment QRIS"));
    QCOMPARE(EcrLib::Bca::transactionTypeName(QStringLiteral("99")), QStringLiteral("Unknown (99)"));
}

void TestBcaMessage::cardFieldsMasked_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("field");

    BcaAnswerFixture sale;
    // The first six and last four digits stay and the middle is starred: sixteen digits give six
    // stars. The three padding spaces of the 19-byte field are left alone.
    QTest::newRow("answer card number") << sale.message() << 27 << QByteArray("455673******9855   ");
    BcaAnswerFixture qris;
    qris.transType = "31";
    qris.cashierCard = "9360001412345678";
    // The wider approval code moves this field too, from 134 in a sale to 137, so masking has to
    // look at the transaction type first.
    QTest::newRow("qris cashier card") << qris.message() << 137 << QByteArray("936000******5678");
    BcaAnswerFixture cashier;
    cashier.cashierCard = "6019001234567";
    // Thirteen digits leave three stars, so the number of stars follows the card length.
    QTest::newRow("sale cashier card") << cashier.message() << 134 << QByteArray("601900***4567   ");
    BcaRequest request = BcaRequest::saleDebitCredit(1000);
    request.setPan(QStringLiteral("4556737586899855"));
    QTest::newRow("request card number") << request.serialize() << 27 << QByteArray("455673******9855   ");
    // Forty bytes leave thirteen of the field, from 27 to 39. The real end of the number is
    // unknown then, so no last four are shown and seven stars follow the first six.
    QTest::newRow("cut answer keeps six") << sale.message().left(40) << 27 << QByteArray("455673*******");
}

void TestBcaMessage::cardFieldsMasked()
{
    QFETCH(QByteArray, message);
    QFETCH(int, offset);
    QFETCH(QByteArray, field);
    const QByteArray masked = EcrLib::Bca::maskCardFields(message);
    // Masking must keep the length, or later offsets and the frame's length field would no longer
    // fit.
    QCOMPARE(masked.size(), message.size());
    QCOMPARE(masked.mid(offset, field.size()), field);
    // Nothing else changes.
    QByteArray restored = masked;
    restored.replace(offset, field.size(), message.mid(offset, field.size()));
    // Answers tested for the cashier card also carry a card number at 27 that gets masked, so it
    // is put back before the comparison.
    if (offset != 27)
        restored.replace(27, 19, message.mid(27, 19));
    QCOMPARE(restored, message);
    // Framed, the same fields are masked 3 bytes further on, in every frame.
    const QByteArray frame = BcaProtocol().buildFrame(message);
    // The leading bytes belong to no frame and the frame appears twice, so the masking has to find
    // each start itself instead of counting from the start of the buffer.
    const QByteArray wire = EcrLib::Bca::maskWireCardFields("\x15noise" + frame + frame);
    QVERIFY(!wire.contains("4556737586899855"));
    QVERIFY(!wire.contains("9360001412345678"));
    QVERIFY(!wire.contains("6019001234567"));
}

// Starts the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestBcaMessage)
#include "tst_bcamessage.moc"
