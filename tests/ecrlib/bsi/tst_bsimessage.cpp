/*
 * Checks how BSI requests become data bytes and how answer bytes become named results, with no
 * port or terminal involved. The request rows compare type, sub-type and serialized data; the
 * answer rows go through parse() and then toVariantMap(). Two field lists, one for QRIS and one
 * for cards, supply the full answers, and rows cut them short to find the smallest length each
 * layout accepts. A separate slot sends a QRIS answer through the frame builder and back before
 * parsing it, which ties the protocol layer to the message layer.
 */
#include "ecrlib/bsi/bsimessage.h"
#include "ecrlib/bsi/bsiprotocol.h"

#include "support/frameanswers.h"

#include <QtTest>

using EcrLib::Bsi::BsiRequest;
using EcrLib::Bsi::BsiResponse;

using Tillora::Test::frameAnswerData;

namespace {

// An approved QRIS answer of 16 fields, amount written with commas.
QStringList qrisFields()
{
    // Positions count from 0 and decide the meaning: the RRN is at 7, the date at 8, the approval
    // code at 12 and the amount at 13. A field inserted here shifts everything after it and
    // changes what the shortened rows below still contain.
    return {"12345678", "000001234567890", "BSI", "936004510000000001", "", "", "", "123456789012",
            "20250101", "120000", "Siti Rahayu", "", "A1B2C3", "150,000", "0", "0"};
}

QStringList cardFields()
{
    // The order differs from QRIS: batch at 6, invoice at 7, RRN at 10, approval code at 11 and
    // three amounts at 12 to 14. The amounts 150000, 5 and 2500 are all different, so a mixed-up
    // position shows.
    return {"12345678", "000001234567890", "VISA", "4111111111111111", "k4", "k5", "000001", "000045",
            "20250101", "120000", "123456789012", "AB12CD", "150000", "5", "2500"};
}

} // namespace

// Lets a request travel in a QVariant, which is how QtTest stores table cells. It must stand at
// global scope, ahead of the addColumn call that uses the type.
Q_DECLARE_METATYPE(BsiRequest)

class TestBsiMessage : public QObject
{
    Q_OBJECT
private slots:
    // QtTest pairs a slot with its table by name: builders() runs once for each row that
    // builders_data() adds. Renaming only one of the two breaks the link.
    void builders_data();
    void builders();
    void answers_data();
    void answers();
    void keptFields();
    void qrisAnswerFrame();
    void parseRefusesEmptyData();
    void amounts_data();
    void amounts();
    void typeNames_data();
    void typeNames();
};

void TestBsiMessage::builders_data()
{
    // Each row must stream its values in this column order and with these exact types, because
    // QtTest checks them only at run time.
    QTest::addColumn<BsiRequest>("request");
    QTest::addColumn<char>("type");
    QTest::addColumn<char>("subType");
    QTest::addColumn<QByteArray>("data");

    // Card amounts are padded to 8 digits and joined without a separator: 150000 gives 00150000, 0
    // gives 00000000, and together they make 16 characters.
    QTest::newRow("sale: two amounts of 8 digits") << BsiRequest::sale(150000, 0) << '1' << '0'
                                                   << QByteArray("0015000000000000");
    // 99999999 fills all 8 digits, so this row shows that the second amount still starts at the
    // ninth character.
    QTest::newRow("largest card amount") << BsiRequest::sale(99999999, 1) << '1' << '0'
                                         << QByteArray("9999999900000001");
    QTest::newRow("void trace 42") << BsiRequest::voidTransaction("42") << '2' << '0' << QByteArray("000042");
    QTest::newRow("settlement") << BsiRequest::settlement() << '3' << '0' << QByteArray();
    QTest::newRow("echo") << BsiRequest::echoTest() << ';' << '0' << QByteArray();
    // QRIS uses 12 digits for each amount, so the same 150000 and 0 now take 24 characters.
    QTest::newRow("qris: two amounts of 12 digits") << BsiRequest::qrisPayment(150000, 0) << '<' << '0'
                                                    << QByteArray("000000150000000000000000");
    // The reference is padded on the left with zeros to 12 characters even when it is not a
    // number: R1 gets ten zeros.
    QTest::newRow("qris refund") << BsiRequest::qrisRefund("R1") << '<' << '1' << QByteArray("0000000000R1");
    QTest::newRow("qris last") << BsiRequest::qrisLastTransaction() << '<' << '2' << QByteArray();
    QTest::newRow("qris any 1234567890") << BsiRequest::qrisAnyTransaction("1234567890") << '<' << '3'
                                         << QByteArray("001234567890");
    // An over-long reference keeps its first 12 characters and loses the end, here 345.
    QTest::newRow("qris any, 15 characters cut to 12")
        << BsiRequest::qrisAnyTransaction("123456789012345") << '<' << '3' << QByteArray("123456789012");
    // A default request has the same type and sub-type as a sale but no data, so the codes alone
    // do not tell the two apart.
    QTest::newRow("default request") << BsiRequest() << '1' << '0' << QByteArray();
}

void TestBsiMessage::builders()
{
    QFETCH(BsiRequest, request);
    QFETCH(char, type);
    QFETCH(char, subType);
    QFETCH(QByteArray, data);
    QCOMPARE(request.type, type);
    QCOMPARE(request.subType, subType);
    QCOMPARE(request.serializeData(), data);
    // Does not depend on the row; it pins the 8-digit padding of the static helper directly.
    QCOMPARE(BsiRequest::formatAmount(42), QByteArray("00000042"));
}

void TestBsiMessage::answers_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<char>("type");
    QTest::addColumn<QVariantMap>("expected");

    // Takes the map by value and returns the changed copy, so calls can be nested to alter several
    // keys while the shared base map stays as it is for later rows.
    const auto with = [](QVariantMap map, const QString &key, const QVariant &value) {
        map.insert(key, value);
        return map;
    };
    const QVariantMap qris{{"success", true},
                           {"response_code", "00"},
                           {"response_description", "Approved"},
                           {"terminal_id", "12345678"},
                           {"merchant_id", "000001234567890"},
                           {"issuer_id", "BSI"},
                           {"issuer_description", "BSI"},
                           {"card_number", "936004510000000001"},
                           {"rrn", "123456789012"},
                           {"date", "20250101"},
                           {"time", "120000"},
                           {"cardholder_name", "Siti Rahayu"},
                           {"approval_code", "A1B2C3"},
                           {"amount", 150000},
                           {"other_amount", 0},
                           {"batch_number", ""},
                           {"invoice_number", ""}};
    QTest::newRow("qris of 16 fields, amount with commas") << frameAnswerData("00", qrisFields()) << '<' << qris;
    // Eight fields are positions 0 to 7, ending with the RRN. The keys read from later positions
    // are therefore expected blank and the amount 0, while terminal, card and RRN remain.
    QVariantMap qris8 = qris;
    for (const char *key : {"date", "time", "cardholder_name", "approval_code"})
        qris8.insert(key, "");
    qris8.insert("amount", 0);
    QTest::newRow("qris of 8 fields") << frameAnswerData("00", qrisFields().mid(0, 8)) << '<' << qris8;
    // Below the minimum length no field is taken, not even those that did arrive: the terminal
    // number is present in the data but expected blank. Success still follows from the code 00.
    const QVariantMap codeOnly{{"success", true}, {"response_code", "00"}, {"terminal_id", ""}};
    QTest::newRow("qris of 7 fields keeps only the code") << frameAnswerData("00", qrisFields().mid(0, 7)) << '<'
                                                          << codeOnly;

    const QVariantMap card{{"success", true},
                           {"terminal_id", "12345678"},
                           {"merchant_id", "000001234567890"},
                           {"issuer_id", "VISA"},
                           {"card_number", "4111111111111111"},
                           {"batch_number", "000001"},
                           {"invoice_number", "000045"},
                           {"date", "20250101"},
                           {"time", "120000"},
                           {"rrn", "123456789012"},
                           {"approval_code", "AB12CD"},
                           {"amount", 150000},
                           {"other_amount", 2500},
                           {"cardholder_name", ""}};
    QTest::newRow("card of 15 fields") << frameAnswerData("00", cardFields()) << '1' << card;
    // Twelve fields end at the approval code, position 11. That is enough for the card layout, and
    // the missing amounts read as 0.
    QTest::newRow("card of 12 fields: amounts 0") << frameAnswerData("00", cardFields().mid(0, 12)) << '1'
                                                  << with(with(card, "amount", 0), "other_amount", 0);
    QTest::newRow("card of 11 fields keeps only the code") << frameAnswerData("00", cardFields().mid(0, 11)) << '1'
                                                           << codeOnly;
    QTest::newRow("void answer read by the card positions") << frameAnswerData("00", cardFields()) << '2' << card;
    QTest::newRow("qris frame type decides, whatever was asked") << frameAnswerData("00", qrisFields()) << '<' << qris;
    // A declined answer is still read in full: code 51 changes the success flag and the
    // description, while the card fields stay filled.
    QTest::newRow("declined card")
        << frameAnswerData("51", cardFields()) << '1'
        << with(with(with(card, "success", false), "response_code", "51"), "response_description",
                "Insufficient Funds");
    QTest::newRow("code no table knows") << QByteArray("Z9") << '1'
                                         << QVariantMap{{"success", false},
                                                        {"response_description", "Declined (Z9)"}};
    QTest::newRow("settlement: code only, fields ignored") << frameAnswerData("00", cardFields()) << '3' << codeOnly;

    const QVariantMap echoOk{{"success", true}, {"response_code", "00"}};
    QTest::newRow("echo of the code alone") << QByteArray("00") << ';' << echoOk;
    // For an echo the text right after the two code characters outranks the code: SUKSES alone
    // turns 05 into success with code 00.
    QTest::newRow("echo SUKSES after another code") << QByteArray("05SUKSES") << ';' << echoOk;
    // The text runs up to the first separator and is compared without its outer blanks, so the
    // date field behind it does not matter.
    QTest::newRow("echo SUKSES with blanks and more fields") << QByteArray("xx SUKSES |20250101") << ';'
                                                             << echoOk;
    // This text contains SUKSES, so a plain substring search would report success here. The whole
    // text has to match.
    QTest::newRow("echo TIDAK SUKSES keeps its code")
        << QByteArray("05TIDAK SUKSES") << ';'
        << QVariantMap{{"success", false}, {"response_code", "05"}, {"response_description", "Do Not Honor"}};
    QTest::newRow("echo with another text keeps its code")
        << QByteArray("96GAGAL") << ';' << QVariantMap{{"success", false}, {"response_code", "96"}};
}

void TestBsiMessage::answers()
{
    QFETCH(QByteArray, data);
    QFETCH(char, type);
    QFETCH(QVariantMap, expected);
    BsiResponse response;
    // The return value says that the data could be read, not that the payment was approved: the
    // declined rows must pass here too.
    QVERIFY(response.parse(data, type, '0'));
    const QVariantMap result = response.toVariantMap();
    // Only the keys a row lists are compared, which is why short maps such as the echo ones are
    // enough.
    const QString mismatches = Tillora::Test::resultMismatches(result, expected);
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches));
    // Holds both when the key is missing and when its value is blank, for each row.
    QCOMPARE(result.value("pan_cashier_card").toString(), QString());
}

// Checks members that the map comparisons above do not cover, by reading them straight from the
// response.
void TestBsiMessage::keptFields()
{
    BsiResponse card;
    QVERIFY(card.parse(frameAnswerData("00", cardFields()), '1', '0'));
    QCOMPARE(card.field4, QString("k4"));
    QCOMPARE(card.field5, QString("k5"));
    QCOMPARE(card.secondAmount, qint64(5));

    QStringList q = qrisFields();
    // Positions 6, 11 and 14 are blank or zero in the shared list, where a value that was never
    // stored would go unnoticed. Distinct values make the check meaningful.
    q[6] = "k6";
    q[11] = "k11";
    q[14] = "7";
    BsiResponse qris;
    QVERIFY(qris.parse(frameAnswerData("00", q), '<', '0'));
    QCOMPARE(qris.qrisField6, QString("k6"));
    QCOMPARE(qris.qrisField11, QString("k11"));
    QCOMPARE(qris.secondAmount, qint64(7));
}

void TestBsiMessage::qrisAnswerFrame()
{
    const QByteArray data = frameAnswerData("00", qrisFields());
    const QByteArray frame = EcrLib::Bsi::BsiProtocol().buildFrame('<', '0', data);
    // Pins the last byte of the built frame to a fixed value. Any edit to the QRIS field list
    // changes the frame and may require a new value here.
    QCOMPARE(quint8(frame.back()), quint8(0x73));
    char type = 0;
    char subType = 0;
    bool ok = false;
    // Building and parsing use two separate protocol objects, so nothing but the frame bytes can
    // carry information from one to the other.
    QCOMPARE(EcrLib::Bsi::BsiProtocol().parseFrame(frame, &type, &subType, &ok), data);
    QVERIFY(ok);
    BsiResponse response;
    QVERIFY(response.parse(data, type, subType));
    QCOMPARE(response.amount, qint64(150000));
    QCOMPARE(response.cardholderName, QStringLiteral("Siti Rahayu"));
}

void TestBsiMessage::parseRefusesEmptyData()
{
    BsiResponse response;
    QVERIFY(!response.parse(QByteArray(), '1', '0'));
    QVERIFY(response.responseCode.isEmpty());
    // One character is enough for parse() to succeed but too short for a two-character code, so
    // the code stays blank. Callers therefore cannot take a true result as proof that there is a
    // code.
    QVERIFY(response.parse("0", '1', '0'));
    QVERIFY(response.responseCode.isEmpty());
}

void TestBsiMessage::amounts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("amount");
    QTest::newRow("plain") << "150000" << qint64(150000);
    QTest::newRow("commas") << "1,500,000" << qint64(1500000);
    QTest::newRow("blanks") << "1 500 000" << qint64(1500000);
    // Commas and blanks are dropped before conversion, but dots are not, so the conversion fails
    // and gives 0. An unreadable amount thus looks the same as a real zero.
    QTest::newRow("dots are no number") << "1.500.000" << qint64(0);
    QTest::newRow("negative") << "-5" << qint64(-5);
    QTest::newRow("empty") << "" << qint64(0);
}

void TestBsiMessage::amounts()
{
    QFETCH(QString, text);
    QFETCH(qint64, amount);
    QCOMPARE(BsiResponse::parseAmount(text), amount);
}

void TestBsiMessage::typeNames_data()
{
    QTest::addColumn<char>("type");
    QTest::addColumn<char>("subType");
    QTest::addColumn<QString>("name");
    QTest::newRow("sale") << '1' << '0' << "Sale";
    QTest::newRow("manual sale") << '1' << '4' << "Manual Sale";
    QTest::newRow("void") << '2' << '0' << "Void";
    // Type and sub-type are looked up as a pair, so a known type with an unlisted sub-type is
    // unknown. The name then shows both characters in hex: '2' is 0x32 and '1' is 0x31.
    QTest::newRow("void with sub-type 1 is unknown") << '2' << '1' << "UNKNOWN (0X32 0X31)";
    QTest::newRow("settlement") << '3' << '0' << "Settlement";
    QTest::newRow("card info") << '4' << '0' << "Card Info";
    QTest::newRow("echo") << ';' << '0' << "Echo Test";
    QTest::newRow("check paper") << ';' << '2' << "Check Paper";
    QTest::newRow("qris payment") << '<' << '0' << "QRIS Payment";
    QTest::newRow("qris any") << '<' << '3' << "QRIS Any Transaction";
    QTest::newRow("qris sub-type 4 is unknown") << '<' << '4' << "UNKNOWN (0X3C 0X34)";
}

void TestBsiMessage::typeNames()
{
    QFETCH(char, type);
    QFETCH(char, subType);
    QFETCH(QString, name);
    QCOMPARE(EcrLib::Bsi::transactionTypeName(type, subType), name);
}

// Runs the slots under a QCoreApplication, with no display needed. The moc include that follows is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestBsiMessage)
#include "tst_bsimessage.moc"
