/*
 * Checks the BRI message layer without a terminal. Requests made by the BriRequest builders are
 * compared as a type byte, a sub-type byte and a data block of fixed-width fields. Answers go the
 * other way: raw data is parsed by a BriResponse together with the type and sub-type of its
 * request, which choose how the fields are read, and is compared as a QVariantMap. Qt Test runs
 * each test slot once per row of the slot with the same name and "_data", so most cases are added
 * as rows only.
 */
#include "ecrlib/bri/brimessage.h"

#include "support/frameanswers.h"

#include <QtTest>

using EcrLib::Bri::BriRequest;
using EcrLib::Bri::BriResponse;

using Tillora::Test::frameAnswerData;

namespace {

// Fields are read by position, so the order matters: terminal id at index 0, amount at 12, other
// amount at 14. The rows below cut this list with mid() to get shorter answers.
QStringList cardFields()
{
    return {"12345678", "000001234567890", "BRI DEBIT", "5221840000000001", "", "", "000001", "000045",
            "20250101", "120000", "123456789012", "AB12CD", "1,500,000", "0", "2500"};
}

// The QRIS order differs from the card order: the reference is at index 7, where the card list has
// its invoice number, and the amounts are at 13 and 15.
QStringList qrisFields()
{
    return {"12345678", "000001234567890", "QRIS BRI", "936000020000000001", "", "", "", "123456789012",
            "20250101", "120000", "Dewi Lestari", "", "APPR01", "150000", "0", "1000"};
}

} // namespace

// Lets a BriRequest travel in a QVariant, which addColumn and QFETCH need. It has to stand outside
// any namespace.
Q_DECLARE_METATYPE(BriRequest)

class TestBriMessage : public QObject
{
    Q_OBJECT
private slots:
    void builders_data();
    void builders();
    void answers_data();
    void answers();
    void amounts_data();
    void amounts();
    void typeNames_data();
    void typeNames();
};

void TestBriMessage::builders_data()
{
    QTest::addColumn<BriRequest>("request");
    QTest::addColumn<char>("type");
    QTest::addColumn<char>("subType");
    QTest::addColumn<QByteArray>("data");

    // The second amount takes its full width even when it is zero, so the fields after it keep
    // their offsets.
    const QByteArray twelveZeros(12, '0');
    QTest::newRow("sale: two amounts of 12") << BriRequest::sale(150000, 0) << '1' << '0'
                                             << QByteArray("000000150000") + twelveZeros;
    // The plan is filled with zeros to four characters and the tenor to two, so "3" and 12 give
    // "0003" and "12".
    QTest::newRow("instalment 1000000, plan 3, tenor 12")
        << BriRequest::saleInstallment(1000000, "3", 12, 0) << '1' << '1'
        << QByteArray("000001000000") + twelveZeros + "0003" + "12";
    // A plan that is too long keeps its first four characters, "ABCD". The distinct amounts 1 and
    // 2 show which one comes first.
    QTest::newRow("instalment plan cut to 4, tenor padded")
        << BriRequest::saleInstallment(1, "ABCDEF", 3, 2) << '1' << '1'
        << QByteArray("000000000001000000000002ABCD03");
    QTest::newRow("void") << BriRequest::voidTransaction("42") << '2' << '0' << QByteArray("000042");
    QTest::newRow("settlement") << BriRequest::settlement() << '3' << '0' << QByteArray();
    QTest::newRow("qris payment, type 0x22") << BriRequest::qrisPayment(150000, 0) << '"' << '8'
                                             << QByteArray("000000150000") + twelveZeros;
    // A reference of 10 digits is filled on the left to 12.
    QTest::newRow("qris check status") << BriRequest::qrisCheckStatus("1234567890") << '"' << '9'
                                       << QByteArray("001234567890");
    QTest::newRow("echo") << BriRequest::echoTest() << ';' << '0' << QByteArray();
    QTest::newRow("check connection") << BriRequest::checkConnection() << ';' << '3' << QByteArray();
    QTest::newRow("last transaction") << BriRequest::getLastTransaction() << ';' << '5' << QByteArray();
    // An id of 14 characters loses its last two, as the field holds 12.
    QTest::newRow("any transaction") << BriRequest::getAnyTransaction("ABCDEFGHIJKLMN") << ';' << '6'
                                     << QByteArray("ABCDEFGHIJKL");
    // A default request has the same type bytes as a sale but an empty data block.
    QTest::newRow("default request") << BriRequest() << '1' << '0' << QByteArray();
}

void TestBriMessage::builders()
{
    QFETCH(BriRequest, request);
    QFETCH(char, type);
    QFETCH(char, subType);
    QFETCH(QByteArray, data);
    QCOMPARE(request.type, type);
    QCOMPARE(request.subType, subType);
    QCOMPARE(request.serializeData(), data);
    // Does not depend on the row; it pins the 12-digit width by itself.
    QCOMPARE(BriRequest::formatAmount(7), QByteArray("000000000007"));
}

void TestBriMessage::answers_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<char>("type");
    QTest::addColumn<char>("subType");
    QTest::addColumn<QVariantMap>("expected");

    // Takes the map by value, so a row can change one key while the shared map stays as it was.
    const auto with = [](QVariantMap map, const QString &key, const QVariant &value) {
        map.insert(key, value);
        return map;
    };
    // The issuer name at index 2 fills both issuer keys, and "1,500,000" becomes 1500000. The "0"
    // at index 13 has no key here.
    const QVariantMap card{{"success", true},
                           {"response_code", "00"},
                           {"response_description", "Approved"},
                           {"terminal_id", "12345678"},
                           {"merchant_id", "000001234567890"},
                           {"issuer_id", "BRI DEBIT"},
                           {"issuer_description", "BRI DEBIT"},
                           {"card_number", "5221840000000001"},
                           {"batch_number", "000001"},
                           {"invoice_number", "000045"},
                           {"date", "20250101"},
                           {"time", "120000"},
                           {"rrn", "123456789012"},
                           {"approval_code", "AB12CD"},
                           {"amount", 1500000},
                           {"other_amount", 2500},
                           {"cardholder_name", ""}};
    QTest::newRow("card of 15 fields, amount with commas") << frameAnswerData("00", cardFields()) << '1' << '0' << card;
    // Cutting to 13 fields keeps the amount at index 12 and drops index 14, so the other amount
    // falls back to 0.
    QTest::newRow("card of 13 fields: other amount 0") << frameAnswerData("00", cardFields().mid(0, 13)) << '1' << '0'
                                                       << with(card, "other_amount", 0);
    // With too few fields none are taken over: even the terminal id at index 0 stays empty, though
    // the answer still counts as a success.
    const QVariantMap codeOnly{{"success", true}, {"response_code", "00"}, {"terminal_id", ""}};
    QTest::newRow("card of 11 fields keeps only the code") << frameAnswerData("00", cardFields().mid(0, 11)) << '1'
                                                           << '0' << codeOnly;
    QTest::newRow("last transaction read by the card positions") << frameAnswerData("00", cardFields()) << ';' << '5'
                                                                 << card;
    // A declined card answer keeps its fields; only the success flag, the code and its description
    // differ from the approved one.
    QTest::newRow("declined instalment")
        << frameAnswerData("55", cardFields()) << '1' << '1'
        << with(with(with(card, "success", false), "response_code", "55"), "response_description",
                "Incorrect PIN");

    const QVariantMap qris{{"success", true},
                           {"terminal_id", "12345678"},
                           {"issuer_id", "QRIS BRI"},
                           {"card_number", "936000020000000001"},
                           {"rrn", "123456789012"},
                           {"date", "20250101"},
                           {"time", "120000"},
                           {"cardholder_name", "Dewi Lestari"},
                           {"approval_code", "APPR01"},
                           {"amount", 150000},
                           {"other_amount", 1000},
                           {"batch_number", ""}};
    QTest::newRow("qris of 16 fields") << frameAnswerData("00", qrisFields()) << '"' << '8' << qris;
    // Eight fields end with the reference at index 7, so everything after it must read as empty
    // text or 0.
    QVariantMap qris8 = qris;
    for (const char *key : {"date", "time", "cardholder_name", "approval_code"})
        qris8.insert(key, "");
    qris8.insert("amount", 0);
    qris8.insert("other_amount", 0);
    QTest::newRow("qris of 8 fields") << frameAnswerData("00", qrisFields().mid(0, 8)) << '"' << '9' << qris8;

    QTest::newRow("echo 00") << QByteArray("00") << ';' << '0' << QVariantMap{{"success", true}};
    // The same full field list as for a card, but for these types it is skipped and the terminal
    // id stays empty.
    QTest::newRow("echo ignores fields") << frameAnswerData("00", cardFields()) << ';' << '0' << codeOnly;
    QTest::newRow("check connection ignores fields") << frameAnswerData("00", cardFields()) << ';' << '3' << codeOnly;
    QTest::newRow("settlement ignores fields") << frameAnswerData("00", cardFields()) << '3' << '0' << codeOnly;
    // The first two characters are taken as the code whatever they are, so "SUKSES" gives "SU" and
    // a description built from that code.
    QTest::newRow("echo SUKSES reads SU, not approved")
        << QByteArray("SUKSES") << ';' << '0'
        << QVariantMap{{"success", false}, {"response_code", "SU"}, {"response_description", "Declined (SU)"}};
}

void TestBriMessage::answers()
{
    QFETCH(QByteArray, data);
    QFETCH(char, type);
    QFETCH(char, subType);
    QFETCH(QVariantMap, expected);
    BriResponse response;
    // parse() returns true for declined answers too: it tells whether the data could be read, not
    // whether the payment was approved.
    QVERIFY(response.parse(data, type, subType));
    const QVariantMap result = response.toVariantMap();
    const QString mismatches = Tillora::Test::resultMismatches(result, expected);
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches));
    // Holds both for an empty value and for a key that is not in the map.
    QCOMPARE(result.value("pan_cashier_card").toString(), QString());
    // Uses a new object, so nothing from the parse above can affect it. Empty data is refused for
    // every type in the table.
    QVERIFY(!BriResponse().parse(QByteArray(), type, subType));
}

// Only commas are accepted as grouping. Any other mark makes the whole text 0, so "150000.00" is
// not read as 150000.
void TestBriMessage::amounts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("amount");
    QTest::newRow("commas") << "1,500,000" << qint64(1500000);
    QTest::newRow("dots are no number") << "1.500.000" << qint64(0);
    QTest::newRow("decimals are no number") << "150000.00" << qint64(0);
    QTest::newRow("empty") << "" << qint64(0);
}

void TestBriMessage::amounts()
{
    QFETCH(QString, text);
    QFETCH(qint64, amount);
    QCOMPARE(BriResponse::parseAmount(text), amount);
}

// The name depends on both bytes. A pair that is not known gives both in hex, so '2' and '1' read
// as 0X32 and 0X31.
void TestBriMessage::typeNames_data()
{
    QTest::addColumn<char>("type");
    QTest::addColumn<char>("subType");
    QTest::addColumn<QString>("name");
    QTest::newRow("sale") << '1' << '0' << "Sale";
    QTest::newRow("instalment") << '1' << '1' << "Sale Installment";
    QTest::newRow("void") << '2' << '0' << "Void";
    QTest::newRow("void sub-type 1 unknown") << '2' << '1' << "UNKNOWN (0X32 0X31)";
    QTest::newRow("settlement") << '3' << '0' << "Settlement";
    QTest::newRow("qris payment") << '"' << '8' << "QRIS Payment";
    QTest::newRow("qris check status") << '"' << '9' << "QRIS Check Status";
    QTest::newRow("echo") << ';' << '0' << "Echo Test";
    QTest::newRow("check connection") << ';' << '3' << "Check Connection";
    QTest::newRow("last") << ';' << '5' << "Get Last Transaction";
    QTest::newRow("any") << ';' << '6' << "Get Any Transaction";
    // '<' is 0x3C and is not one of the types named here, so the fallback text is expected.
    QTest::newRow("mandiri qris type is unknown here") << '<' << '0' << "UNKNOWN (0X3C 0X30)";
}

void TestBriMessage::typeNames()
{
    QFETCH(char, type);
    QFETCH(char, subType);
    QFETCH(QString, name);
    QCOMPARE(EcrLib::Bri::transactionTypeName(type, subType), name);
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestBriMessage)
#include "tst_brimessage.moc"
