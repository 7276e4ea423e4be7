/*
 * Checks how Mandiri requests become wire text, how terminal answers become a result map, and how
 * amounts and transaction types are read. Most checks are tables: a _data slot fills rows, and the
 * slot it is named after runs once per row. The answer rows share two sample field lists, which
 * they shorten or alter to reach one branch of the parser at a time. One test joins the parts: it
 * frames a sale answer, receives it over a scripted link and parses the outcome with the type
 * bytes taken from the frame.
 */
#include "ecrlib/mandiri/mandirimessage.h"
#include "ecrlib/mandiri/mandiriprotocol.h"
#include "support/scriptedtransport.h"

#include "support/frameanswers.h"

#include <QtTest>

using EcrLib::Mandiri::MandiriRequest;
using EcrLib::Mandiri::MandiriResponse;

using Tillora::Test::frameAnswerData;

namespace {

// An approved sale answer of 18 fields, cardholder in field 16.
QStringList saleFields()
{
    // Position is meaning: the parser reads by index, with the card number in 3, batch and invoice
    // in 6 and 7, date and time in 8 and 9, RRN in 10, approval code in 11 and amount in 12. The
    // wire test also depends on the exact bytes of this list, through its frame size and check
    // byte.
    return {"12345678", "000001234567890", "VISA", "4111111111111111", "", "", "000001", "000045",
            "20250101", "120000", "123456789012", "AB12CD", "150000", "00", "0", "", "Andi Saputra", ""};
}

// Fourteen fields in an order of their own: RRN in 7, date and time in 8 and 9, the name in 10,
// the amount last in 13.
QStringList qrisFields()
{
    return {"12345678", "000001234567890", "QRIS MANDIRI", "936000080000000001", "", "", "",
            "123456789012", "20250101", "120000", "SITI RAHAYU", "9360000812345678", "APPR01", "250000"};
}

} // namespace

// Lets a request travel as a value in a test data column. It has to stand at global scope, ahead
// of the first addColumn<MandiriRequest>().
Q_DECLARE_METATYPE(MandiriRequest)

class TestMandiriMessage : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs these slots by name, so a test and its _data slot have to be renamed together.
    void builders_data();
    void builders();
    void answers_data();
    void answers();
    void parseRefusesEmptyData();
    void saleAnswerOffTheWire();
    void amounts_data();
    void amounts();
    void typeNames_data();
    void typeNames();
};

// Amounts are written as 12 digits with leading zeros and nothing between two of them: 150000 and
// 5000 become 000000150000 followed by 000000005000. A sale leaves out a second amount of 0, which
// halves its data to 12 bytes.
void TestMandiriMessage::builders_data()
{
    QTest::addColumn<MandiriRequest>("request");
    QTest::addColumn<char>("type");
    QTest::addColumn<char>("subType");
    QTest::addColumn<QByteArray>("data");

    QTest::newRow("sale without second amount") << MandiriRequest::sale(150000, 0) << '1' << '0'
                                                << QByteArray("000000150000");
    QTest::newRow("sale with second amount") << MandiriRequest::sale(150000, 5000) << '1' << '0'
                                             << QByteArray("000000150000000000005000");
    QTest::newRow("offline sale") << MandiriRequest::offlineSale(150000, 0) << '1' << '1'
                                  << QByteArray("000000150000");
    QTest::newRow("refund") << MandiriRequest::refund(75000) << '1' << '3' << QByteArray("000000075000");
    QTest::newRow("manual sale, second amount") << MandiriRequest::manualSale(1, 2) << '1' << '4'
                                                << QByteArray("000000000001000000000002");
    // Here a zero second amount is still sent, as twelve zeros. Tip adjust and cash advance differ
    // from the sale in this, and their data is 24 bytes long in both rows.
    QTest::newRow("tip adjust sends both amounts always") << MandiriRequest::tipAdjust(150000, 0) << '1' << '8'
                                                          << QByteArray("000000150000000000000000");
    QTest::newRow("cash advance sends both amounts always") << MandiriRequest::cashAdvance(50000, 0) << '1'
                                                            << '9' << QByteArray("000000050000000000000000");
    // A trace number is filled with zeros on the left up to six characters. A longer one loses its
    // end, so 12345678 is sent as 123456.
    QTest::newRow("void trace 123") << MandiriRequest::voidTransaction("123") << '2' << '0' << QByteArray("000123");
    QTest::newRow("void trace cut to six") << MandiriRequest::voidTransaction("12345678") << '2' << '0'
                                           << QByteArray("123456");
    QTest::newRow("settlement") << MandiriRequest::settlement() << '3' << '0' << QByteArray();
    QTest::newRow("card info") << MandiriRequest::cardInfo() << '4' << '0' << QByteArray();
    QTest::newRow("echo") << MandiriRequest::echoTest() << ';' << '0' << QByteArray();
    QTest::newRow("resend last") << MandiriRequest::resendLast() << ';' << '1' << QByteArray();
    QTest::newRow("check paper") << MandiriRequest::checkPaper() << ';' << '2' << QByteArray();
    QTest::newRow("qris payment amount only") << MandiriRequest::qrisPayment(250000, 0) << '<' << '0'
                                              << QByteArray("000000250000");
    // References follow the trace rule at a width of 12: REF1 gains eight zeros in front, and the
    // 15 letters further down keep their first 12.
    QTest::newRow("qris refund") << MandiriRequest::qrisRefund("REF1") << '<' << '1' << QByteArray("00000000REF1");
    QTest::newRow("qris last") << MandiriRequest::qrisLastTransaction() << '<' << '2' << QByteArray();
    QTest::newRow("qris any, reference ABC") << MandiriRequest::qrisAnyTransaction("ABC") << '<' << '3'
                                             << QByteArray("000000000ABC");
    QTest::newRow("qris any, reference of 15 cut to 12")
        << MandiriRequest::qrisAnyTransaction("ABCDEFGHIJKLMNO") << '<' << '3' << QByteArray("ABCDEFGHIJKL");
    QTest::newRow("linkaja generate") << MandiriRequest::linkAjaGenerate(10000) << '<' << '4'
                                      << QByteArray("000000010000");
    QTest::newRow("linkaja last") << MandiriRequest::linkAjaLastTransaction() << '<' << '5' << QByteArray();
    QTest::newRow("linkaja any") << MandiriRequest::linkAjaAnyTransaction("77") << '<' << '6'
                                 << QByteArray("000000000077");
    QTest::newRow("largest amount fits twelve digits") << MandiriRequest::sale(999999999999LL, 0) << '1' << '0'
                                                       << QByteArray("999999999999");
    // Without a builder the type and sub-type are already those of a sale, but there is no amount
    // in the data.
    QTest::newRow("default request") << MandiriRequest() << '1' << '0' << QByteArray();
}

void TestMandiriMessage::builders()
{
    QFETCH(MandiriRequest, request);
    QFETCH(char, type);
    QFETCH(char, subType);
    QFETCH(QByteArray, data);
    QCOMPARE(request.type, type);
    QCOMPARE(request.subType, subType);
    QCOMPARE(request.serializeData(), data);
    // Independent of the row: the reference and trace helpers must pad alike when given the same
    // width.
    QCOMPARE(MandiriRequest::formatRef("9", 4), MandiriRequest::formatTrace("9", 4));
}

// frameAnswerData() sets the two-byte code directly in front of field 0, with no separator. A sale
// therefore starts 0012345678|000001234567890|VISA, and splitting the whole data at '|' still puts
// the card number at index 3.
void TestMandiriMessage::answers_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<char>("type");
    QTest::addColumn<char>("subType");
    QTest::addColumn<QVariantMap>("expected"); // result keys that must match; others stay default

    // Works on its own copy of the map, so a row can state its difference from a base map without
    // changing that map for later rows.
    const auto with = [](QVariantMap map, const QString &key, const QVariant &value) {
        map.insert(key, value);
        return map;
    };
    QVariantMap sale{{"success", true},
                     {"response_code", "00"},
                     {"response_description", "Approved"},
                     {"terminal_id", "12345678"},
                     {"merchant_id", "000001234567890"},
                     {"issuer_id", "VISA"},
                     {"issuer_description", "VISA"},
                     {"card_number", "4111111111111111"},
                     {"batch_number", "000001"},
                     {"invoice_number", "000045"},
                     {"date", "20250101"},
                     {"time", "120000"},
                     {"rrn", "123456789012"},
                     {"approval_code", "AB12CD"},
                     {"amount", 150000},
                     {"other_amount", 0},
                     {"cardholder_name", "Andi Saputra"}};
    QTest::newRow("sale of 18 fields, cardholder from field 16")
        << frameAnswerData("00", saleFields()) << '1' << '0' << sale;

    // Field 16 serves as cardholder only when it is long enough. Four characters are too few, so
    // the parser turns to field 17 and trims the blanks around it. If that is too short as well,
    // the name stays empty.
    QStringList f = saleFields();
    f[16] = "ABCD";
    f[17] = "  Budi Hartono ";
    QTest::newRow("sale of 18 fields, short field 16, cardholder from field 17")
        << frameAnswerData("00", f) << '1' << '0' << with(sale, "cardholder_name", "Budi Hartono");
    f[17] = "XY";
    QTest::newRow("sale of 18 fields, no field long enough") << frameAnswerData("00", f) << '1' << '0'
                                                             << with(sale, "cardholder_name", "");
    QTest::newRow("sale of 16 fields has no cardholder")
        << frameAnswerData("00", saleFields().mid(0, 16)) << '1' << '0' << with(sale, "cardholder_name", "");
    // With 13 fields the list ends at the amount in field 12. Nothing is left to read a second
    // amount from, and other_amount repeats the 150000 instead of staying 0.
    QVariantMap of13 = with(with(sale, "cardholder_name", ""), "other_amount", 150000);
    QTest::newRow("sale of 13 fields: other amount equals amount")
        << frameAnswerData("00", saleFields().mid(0, 13)) << '1' << '0' << of13;
    QVariantMap codeOnly{{"success", true}, {"response_code", "00"}, {"response_description", "Approved"}};
    // One field fewer and the amount itself is gone. The answer is then too short for the sale
    // layout and is judged by its code alone, but it still parses.
    QTest::newRow("sale of 12 fields keeps only the code") << frameAnswerData("00", saleFields().mid(0, 12)) << '1' << '0'
                                                           << codeOnly;
    QTest::newRow("sale answer of the code alone") << QByteArray("00") << '1' << '0' << codeOnly;
    // A refusal still carries its fields, and they are read as for an approval.
    QTest::newRow("declined sale")
        << frameAnswerData("51", saleFields()) << '1' << '0'
        << with(with(with(sale, "success", false), "response_code", "51"), "response_description",
                "Insufficient Funds");
    QTest::newRow("code no table knows") << QByteArray("Q7") << '1' << '0'
                                         << QVariantMap{{"success", false},
                                                        {"response_code", "Q7"},
                                                        {"response_description", "Declined (Q7)"}};
    // A code takes two bytes. A single byte parses, but leaves the code empty and the result
    // unsuccessful.
    QTest::newRow("one byte: no code") << QByteArray("5") << '1' << '0'
                                       << QVariantMap{{"success", false}, {"response_code", ""}};
    QTest::newRow("settlement keeps only the code") << frameAnswerData("00", saleFields()) << '3' << '0' << codeOnly;

    QVariantMap qris{{"success", true},
                     {"response_code", "00"},
                     {"terminal_id", "12345678"},
                     {"merchant_id", "000001234567890"},
                     {"issuer_id", "QRIS MANDIRI"},
                     {"card_number", "936000080000000001"},
                     {"batch_number", ""},
                     {"invoice_number", ""},
                     {"rrn", "123456789012"},
                     {"date", "20250101"},
                     {"time", "120000"},
                     {"cardholder_name", "SITI RAHAYU"},
                     {"approval_code", "APPR01"},
                     {"pan_cashier_card", "APPR01"},
                     {"amount", 250000},
                     {"other_amount", 250000}};
    QTest::newRow("qris") << frameAnswerData("00", qrisFields()) << '<' << '0' << qris;
    // In the full answer field 12 fills both approval_code and pan_cashier_card. Once it is empty
    // the two part: the approval code stays empty, while the PAN falls back to field 11.
    QStringList q = qrisFields();
    q[12] = "";
    QTest::newRow("qris with field 12 empty: PAN from field 11")
        << frameAnswerData("00", q) << '<' << '0'
        << with(with(qris, "approval_code", ""), "pan_cashier_card", "9360000812345678");
    QTest::newRow("qris status answer read the same way") << frameAnswerData("00", qrisFields()) << '<' << '3' << qris;
    // Dropping index 13 removes the amount, so a QRIS answer needs 14 fields where a sale needs
    // 13.
    QTest::newRow("qris of 13 fields keeps only the code")
        << frameAnswerData("00", qrisFields().mid(0, 13)) << '<' << '0' << codeOnly;

    // Another order again: the number between date and time becomes pan_cashier_card, and field 10
    // serves as both RRN and approval code. The fillers x and y belong to no expected entry. The
    // amount arrives as text, and Rp 75.000 gives 75000.
    const QStringList linkAja{"12345678", "000001234567890", "LINKAJA", "20250101", "6281234567890", "120000",
                              "x", "000001", "000046", "y", "998877665544", "Rp 75.000"};
    QTest::newRow("linkaja")
        << frameAnswerData("00", linkAja) << '<' << '5'
        << QVariantMap{{"success", true},
                       {"terminal_id", "12345678"},
                       {"merchant_id", "000001234567890"},
                       {"issuer_id", "LINKAJA"},
                       {"date", "20250101"},
                       {"pan_cashier_card", "6281234567890"},
                       {"time", "120000"},
                       {"batch_number", "000001"},
                       {"invoice_number", "000046"},
                       {"rrn", "998877665544"},
                       {"approval_code", "998877665544"},
                       {"amount", 75000},
                       {"other_amount", 75000},
                       {"card_number", ""},
                       {"cardholder_name", ""}};

    // Answers of type ';' are judged by the text of their first field, and the parser supplies the
    // code: 00 for success, GE for the failures below.
    const QVariantMap echoOk{{"success", true}, {"response_code", "00"}, {"response_description", "Approved"}};
    const QVariantMap echoFailed{
        {"success", false}, {"response_code", "GE"}, {"response_description", "Declined (GE)"}};
    QTest::newRow("echo SUKSES") << QByteArray("SUKSES") << ';' << '0' << echoOk;
    QTest::newRow("echo lower case, blanks around") << QByteArray(" sukses ") << ';' << '0' << echoOk;
    QTest::newRow("echo beginning with 00") << QByteArray("00") << ';' << '0' << echoOk;
    // Date and time are fields 1 and 2, yet they are read only when enough fields are present: six
    // will do, four will not.
    QTest::newRow("echo of six fields gives date and time")
        << QByteArray("SUKSES|20250101|120000|a|b|c") << ';' << '0'
        << with(with(echoOk, "date", "20250101"), "time", "120000");
    QTest::newRow("echo of four fields reads no date") << QByteArray("SUKSES|20250101|120000|a") << ';' << '0'
                                                       << with(echoOk, "date", "");
    // The text contains SUKSES, so searching for the word anywhere would approve a failed command.
    // It has to be rejected, also when another field follows, as in the paper check.
    QTest::newRow("echo TIDAK SUKSES is not approved") << QByteArray("TIDAK SUKSES") << ';' << '0' << echoFailed;
    QTest::newRow("paper check TIDAK SUKSES is not approved") << QByteArray("TIDAK SUKSES|KERTAS HABIS") << ';'
                                                              << '2' << echoFailed;
    QTest::newRow("echo with another text") << QByteArray("ERROR") << ';' << '0' << echoFailed;
    QTest::newRow("paper check SUKSES") << QByteArray("SUKSES") << ';' << '2' << echoOk;
}

void TestMandiriMessage::answers()
{
    QFETCH(QByteArray, data);
    QFETCH(char, type);
    QFETCH(char, subType);
    QFETCH(QVariantMap, expected);
    MandiriResponse response;
    // Holds for declined and unreadable answers too: the return value tells whether there was data
    // to read, and approval is the separate success entry.
    QVERIFY(response.parse(data, type, subType));
    const QVariantMap result = response.toVariantMap();
    const QString mismatches = Tillora::Test::resultMismatches(result, expected);
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches));
    // Nothing the test does not name is filled in.
    const QVariantMap blank = EcrLib::EcrTransactionResult().toVariantMap();
    for (const char *key : {"transaction_id", "raw_request", "raw_response", "edc_profile_id"})
        QCOMPARE(result.value(key), blank.value(key));
}

// The code 77 set beforehand shows that a refusal does not reset it, so a caller must go by the
// return value and not by the code it finds.
void TestMandiriMessage::parseRefusesEmptyData()
{
    MandiriResponse response;
    response.responseCode = "77";
    QVERIFY(!response.parse(QByteArray(), '1', '0'));
    QCOMPARE(response.responseCode, QString("77"));
}

void TestMandiriMessage::saleAnswerOffTheWire()
{
    EcrLib::Mandiri::MandiriProtocol protocol;
    const QByteArray data = frameAnswerData("00", saleFields());
    const QByteArray frame = protocol.buildFrame('1', '0', data);
    // Six framing bytes, 2 for the code, 108 characters in the 18 fields and 17 separators make
    // 133. The check byte is the XOR of everything after STX up to and including ETX.
    QCOMPARE(frame.size(), 133);
    QCOMPARE(quint8(frame.back()), quint8(0x2B));

    QStringList lines;
    connect(&protocol, &EcrLib::CommandFrameProtocol::protocolLog, this, [&](const QString &l) { lines << l; });
    Tillora::Test::ScriptedTransport link;
    link.preload(frame);
    char type = 0;
    char subType = 0;
    // The data comes back unmasked and without its framing, and the valid frame is answered with a
    // single ACK, 0x06.
    QCOMPARE(protocol.receiveWithHandshake(&link, &type, &subType), data);
    QCOMPARE(type, '1');
    QCOMPARE(subType, '0');
    QCOMPARE(link.writes(), QList<QByteArray>{QByteArray("\x06")});

    // The RX trace shows the card field (3) masked, every other byte as received.
    const QString rx = lines.filter(QStringLiteral("MANDIRI RX [133 bytes]: ")).value(0);
    // value(0) gives an empty string when no line matches, so this check fails first and shows the
    // whole trace.
    QVERIFY2(!rx.isEmpty(), qPrintable(lines.join('\n')));
    // The trace is upper-case hex with blanks between the bytes, so the searched text is encoded
    // the same way. The mask keeps six digits in front and four behind; six stars preserve the
    // length.
    QVERIFY(rx.contains(QString::fromLatin1(QByteArray("|411111******1111|").toHex(' ').toUpper())));
    QVERIFY(!rx.contains(QString::fromLatin1(QByteArray("4111111111111111").toHex(' ').toUpper())));
    QVERIFY(rx.contains(QString::fromLatin1(QByteArray("Andi Saputra").toHex(' ').toUpper())));

    MandiriResponse response;
    QVERIFY(response.parse(data, type, subType));
    QCOMPARE(response.toResult().cardholderName, QStringLiteral("Andi Saputra"));
}

// Dots and commas are dropped as grouping marks, not read as decimals. Text without digits gives
// 0, so a missing amount looks the same as a real zero.
void TestMandiriMessage::amounts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("amount");
    QTest::newRow("plain") << "150000" << qint64(150000);
    QTest::newRow("dots") << "1.500.000" << qint64(1500000);
    QTest::newRow("commas") << "1,500,000" << qint64(1500000);
    QTest::newRow("currency and blanks") << "Rp 150.000" << qint64(150000);
    QTest::newRow("no digits") << "abc" << qint64(0);
    QTest::newRow("empty") << "" << qint64(0);
    // Twenty nines exceed the 64-bit limit of 9223372036854775807. The result is 0, not a wrapped
    // or clipped number.
    QTest::newRow("too large for 64 bits") << "99999999999999999999" << qint64(0);
}

void TestMandiriMessage::amounts()
{
    QFETCH(QString, text);
    QFETCH(qint64, amount);
    QCOMPARE(MandiriResponse::parseAmount(text), amount);
}

// The type is looked at first, then the sub-type. Some types have a general name for an unlisted
// sub-type (Prepaid, Powerbuy, Function, QRIS); type '1' has none and reports both bytes in hex.
void TestMandiriMessage::typeNames_data()
{
    QTest::addColumn<char>("type");
    QTest::addColumn<char>("subType");
    QTest::addColumn<QString>("name");
    QTest::newRow("sale") << '1' << '0' << "Sale";
    QTest::newRow("cash advance") << '1' << '9' << "Cash Advance";
    QTest::newRow("type 1 with an unknown sub-type") << '1' << 'A' << "UNKNOWN (0X31 0X41)";
    QTest::newRow("void, any sub-type") << '2' << '7' << "Void";
    QTest::newRow("settlement") << '3' << '0' << "Settlement";
    QTest::newRow("card info") << '4' << '0' << "Card Info";
    QTest::newRow("type 5 is unknown") << '5' << '0' << "UNKNOWN (0X35 0X30)";
    QTest::newRow("e-cash") << '6' << '3' << "E-Cash";
    QTest::newRow("brizzi") << '7' << '3' << "Brizzi Payment";
    QTest::newRow("prepaid, other sub-type") << '7' << '9' << "Prepaid";
    QTest::newRow("powerbuy 6") << '8' << '1' << "Powerbuy 6 Months";
    QTest::newRow("powerbuy, other sub-type") << '8' << '9' << "Powerbuy";
    QTest::newRow("mini atm") << '9' << '0' << "Mini ATM";
    // The type bytes run on past '9' in ASCII order: ':' is 0x3A, ';' is 0x3B and '<' is 0x3C.
    QTest::newRow("transfer") << ':' << '0' << "Transfer";
    QTest::newRow("echo") << ';' << '0' << "Echo Test";
    QTest::newRow("resend") << ';' << '1' << "Resend Last Response";
    QTest::newRow("check paper") << ';' << '2' << "Check Paper";
    QTest::newRow("function") << ';' << '5' << "Function";
    QTest::newRow("qris payment") << '<' << '0' << "QRIS Payment";
    QTest::newRow("linkaja any") << '<' << '6' << "LinkAja Any Transaction";
    QTest::newRow("qris, other sub-type") << '<' << '9' << "QRIS";
}

void TestMandiriMessage::typeNames()
{
    QFETCH(char, type);
    QFETCH(char, subType);
    QFETCH(QString, name);
    QCOMPARE(EcrLib::Mandiri::transactionTypeName(type, subType), name);
}

// The moc include below is required because a class with Q_OBJECT is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestMandiriMessage)
#include "tst_mandirimessage.moc"
