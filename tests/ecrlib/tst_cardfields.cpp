/*
 * Checks that card numbers are masked down to their first six and last four digits, both in framed
 * wire bytes and in bare message data. Rows give a bank, an input and the exact expected output;
 * the bank decides whether the card is sought in '|' field 3 or at a fixed offset.
 */
#include "ecrlib/cardfields.h"
#include "support/bnianswers.h"

#include <QtTest>

using namespace EcrLib;

namespace {

QByteArray familyFrame(const QByteArray &data)
{
    // The literal is split because \x01 would otherwise take the following 1 and 0 as further hex
    // digits. The loop starts at 1: the check byte covers everything from 0x01 to ETX but not STX.
    QByteArray f = QByteArray("\x02\x01" "10") + data + "\x03";
    char x = 0;
    for (qsizetype i = 1; i < f.size(); ++i)
        x ^= f[i];
    return f + x;
}

} // namespace

class TestCardFields : public QObject
{
    Q_OBJECT
private slots:
    void wireDumps_data();
    void wireDumps();
    void messages_data();
    void messages();
};

void TestCardFields::wireDumps_data()
{
    QTest::addColumn<QString>("bank");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("masked");

    const QByteArray answer = "00|T1|M1|4556737586899855|VISA|000000150000";
    // Masked in the finished frame; building a frame from masked data would yield a different
    // check byte.
    QByteArray maskedFrame = familyFrame(answer);
    maskedFrame.replace("4556737586899855", "455673******9855"); // the check byte as received
    QTest::newRow("BSI answer: field 3") << "BSI" << familyFrame(answer) << maskedFrame;
    QTest::newRow("MANDIRI and BRI alike") << "BRI" << familyFrame(answer) << maskedFrame;
    QTest::newRow("request digits stay") << "BSI" << familyFrame("000000150000000123")
                                         << familyFrame("000000150000000123");
    // Four framing bytes and nine of data precede the card, so 20 bytes leave seven digits. Six
    // stay and the seventh is masked; the last four are shown only when the field is whole.
    QTest::newRow("answer cut inside the card field: only its first 6")
        << "BSI" << familyFrame(answer).left(20) << familyFrame(answer).left(19) + "*";
    QTest::newRow("loose card digits before a frame")
        << "MANDIRI" << QByteArray("4556737586899855") + familyFrame("00")
        << QByteArray("455673******9855") + familyFrame("00");

    Tillora::Test::BniAnswerFixture bni;
    const QByteArray frame = bni.frame();
    Tillora::Test::BniAnswerFixture maskedBni = bni;
    maskedBni.card = "455673******9855";
    QByteArray maskedBniFrame = maskedBni.frame();
    maskedBniFrame[maskedBniFrame.size() - 1] = frame.back(); // the check byte as received
    QTest::newRow("BNI answer: offset 82, the RRN after the code kept") << "BNI" << frame << maskedBniFrame;
    // The card starts 4 + 82 = 86 bytes into the frame. The cut leaves ten digits, six shown and
    // four starred.
    QTest::newRow("BNI answer cut inside the card field")
        << "BNI" << frame.left(4 + 82 + 10) << maskedBniFrame.left(4 + 82 + 6) + "****";
    QTest::newRow("BNI: loose card digits before a frame")
        << "BNI" << QByteArray("4556737586899855") + frame << QByteArray("455673******9855") + maskedBniFrame;
    // Long digit runs in a request are not card numbers and must come through unchanged.
    QTest::newRow("BNI request unchanged") << "BNI" << QByteArray("\x02" "BNI\x01" "000015000000000000") + QByteArray(16, '0')
                                           << QByteArray("\x02" "BNI\x01" "000015000000000000") + QByteArray(16, '0');
}

void TestCardFields::wireDumps()
{
    QFETCH(QString, bank);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, masked);
    QCOMPARE(CardFields::maskWire(bank, bytes), masked);
}

void TestCardFields::messages_data()
{
    QTest::addColumn<QString>("bank");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("masked");
    QTest::newRow("BSI answer data") << "BSI" << QByteArray("00|T1|M1|4556737586899855|VISA")
                                     << QByteArray("00|T1|M1|455673******9855|VISA");
    QTest::newRow("BSI data without fields") << "BSI" << QByteArray("000000150000") << QByteArray("000000150000");
    Tillora::Test::BniAnswerFixture bni;
    Tillora::Test::BniAnswerFixture maskedBni = bni;
    maskedBni.card = "455673******9855";
    QTest::newRow("BNI answer block") << "BNI" << bni.block() << maskedBni.block();
}

void TestCardFields::messages()
{
    QFETCH(QString, bank);
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, masked);
    QCOMPARE(CardFields::maskMessage(bank, message), masked);
}

QTEST_GUILESS_MAIN(TestCardFields)
#include "tst_cardfields.moc"
