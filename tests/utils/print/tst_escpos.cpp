/*
 * Pins down the printer commands byte for byte and then checks how they work together. Tables feed
 * single commands and EAN-13 input to slots that compare them with expected bytes or results.
 * Longer sequences go through EscPosDecoder, which turns the bytes back into lines, styles and
 * barcodes, so a test can state what would be printed. The remaining checks cover the length limit
 * of Code 128 and the image from generateQRCode.
 */
#include "support/escposdecoder.h"
#include "utils/print/barcode.h"
#include "utils/print/escpos.h"

#include <QtTest>

using Tillora::Test::Align;
using Tillora::Test::EscPosDecoder;
using Tillora::Test::EscPosEvent;
using Tillora::Utils::Print::Barcode;
using Tillora::Utils::Print::EscPos;

namespace {
// Expected bytes are written as hex pairs: "1b40" gives the two bytes 1B and 40. Commands with a
// zero byte can be written this way too, where a QByteArray made from a plain literal would end at
// the zero.
QByteArray hex(const char *text) { return QByteArray::fromHex(text); }
} // namespace

class TestEscPos : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs this slot with commandBytes() by name and runs that one once for each row. The
    // column names and types must match its QFETCH lines.
    void commandBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("init") << EscPos::init() << hex("1b40");
        QTest::newRow("normal") << EscPos::textNormal() << hex("1b2100");
        QTest::newRow("bold on") << EscPos::textBold(true) << hex("1b4501");
        QTest::newRow("bold off") << EscPos::textBold(false) << hex("1b4500");
        QTest::newRow("underline on") << EscPos::textUnderline(true) << hex("1b2d01");
        QTest::newRow("underline off") << EscPos::textUnderline(false) << hex("1b2d00");
        // Height is the bit 10 hex and width the bit 20 hex of the same ESC ! byte. Each helper
        // sends its own bit alone, so calling one after the other leaves only the later one in
        // force.
        QTest::newRow("double height on") << EscPos::textDoubleHeight(true) << hex("1b2110");
        // Switching off sends the same bytes as textNormal(), so it clears the other ESC ! styles
        // as well.
        QTest::newRow("double height off is normal") << EscPos::textDoubleHeight(false) << hex("1b2100");
        QTest::newRow("double width on") << EscPos::textDoubleWidth(true) << hex("1b2120");
        QTest::newRow("double width off is normal") << EscPos::textDoubleWidth(false) << hex("1b2100");
        QTest::newRow("size double both ways") << EscPos::textSize(1, 1) << hex("1d2111");
        // Width goes in the high half of the byte and height in the low half, each held to 0 to 3.
        // Width 5 becomes 3 and height -2 becomes 0, which gives 30 hex.
        QTest::newRow("size clamped: width 5, height -2") << EscPos::textSize(5, -2) << hex("1d2130");
        QTest::newRow("size normal") << EscPos::textSize(0, 0) << hex("1d2100");
        QTest::newRow("size quadruple height only") << EscPos::textSize(0, 3) << hex("1d2103");
        QTest::newRow("font A") << EscPos::selectFontA() << hex("1b4d00");
        QTest::newRow("font B") << EscPos::selectFontB() << hex("1b4d01");
        QTest::newRow("align left") << EscPos::alignLeft() << hex("1b6100");
        QTest::newRow("align center") << EscPos::alignCenter() << hex("1b6101");
        QTest::newRow("align right") << EscPos::alignRight() << hex("1b6102");
        // 300 is 012C hex and only 2C, that is 44, is sent. Line spacing wraps like this, while
        // the cut feed below is clamped.
        QTest::newRow("line spacing keeps the low byte of 300") << EscPos::lineSpacing(300) << hex("1b332c");
        QTest::newRow("line spacing 30") << EscPos::lineSpacing(30) << hex("1b331e");
        QTest::newRow("full cut") << EscPos::cutFull() << hex("1d5600");
        QTest::newRow("partial cut") << EscPos::cutPartial() << hex("1d5601");
        QTest::newRow("cut with feed 80") << EscPos::cutFullWithFeed(80) << hex("1d564150");
        // One byte carries the feed, so 300 is held at 255 (FF) and -1 at 0.
        QTest::newRow("cut with feed clamped to 255") << EscPos::cutFullWithFeed(300) << hex("1d5641ff");
        QTest::newRow("cut with feed clamped to 0") << EscPos::cutFullWithFeed(-1) << hex("1d564100");
        QTest::newRow("drawer pin 0") << EscPos::openDrawer(0) << hex("1b700019fa");
        // Pin 0 is sent as 0; every other value tried here, negative ones included, becomes 1.
        QTest::newRow("drawer any other pin is pin 5") << EscPos::openDrawer(2) << hex("1b700119fa");
        QTest::newRow("drawer negative pin") << EscPos::openDrawer(-1) << hex("1b700119fa");
        QTest::newRow("barcode height 60") << EscPos::barcodeHeight(60) << hex("1d683c");
        QTest::newRow("barcode height clamped to 1") << EscPos::barcodeHeight(0) << hex("1d6801");
        QTest::newRow("barcode height clamped to 255") << EscPos::barcodeHeight(1000) << hex("1d68ff");
        // The module width is held to 2 to 6: 9 becomes 6 and 1 becomes 2.
        QTest::newRow("barcode width clamped to 6") << EscPos::barcodeWidth(9) << hex("1d7706");
        QTest::newRow("barcode width clamped to 2") << EscPos::barcodeWidth(1) << hex("1d7702");
        QTest::newRow("HRI none") << EscPos::barcodeHRI(false, false) << hex("1d4800");
        QTest::newRow("HRI above") << EscPos::barcodeHRI(true, false) << hex("1d4801");
        QTest::newRow("HRI below") << EscPos::barcodeHRI(false, true) << hex("1d4802");
        // Above counts 1 and below counts 2, so both together give 3.
        QTest::newRow("HRI both") << EscPos::barcodeHRI(true, true) << hex("1d4803");
        // The page number is held to 0 to 47: 99 is sent as 2F hex, which is 47, and -4 as 0.
        QTest::newRow("character set clamped to 47") << EscPos::characterSet(99) << hex("1b742f");
        QTest::newRow("character set clamped to 0") << EscPos::characterSet(-4) << hex("1b7400");
        QTest::newRow("three line feeds") << EscPos::lineFeed(3) << hex("0a0a0a");
        // A count of zero or less gives an empty array, so callers can append the result without
        // testing it.
        QTest::newRow("no line feed for 0") << EscPos::lineFeed(0) << QByteArray();
        QTest::newRow("no line feed for -3") << EscPos::lineFeed(-3) << QByteArray();
        QTest::newRow("feed lines 3") << EscPos::feedLines(3) << hex("1b6403");
        QTest::newRow("separator of width 4") << EscPos::separator('=', 4) << hex("3d3d3d3d0a");
        QTest::newRow("separator of width 0 is the line feed") << EscPos::separator('-', 0) << hex("0a");
        // The line is ended even when no character is drawn, so a separator costs one line at any
        // of these widths.
        QTest::newRow("separator of negative width") << EscPos::separator('-', -5) << hex("0a");
        QTest::newRow("ASCII text byte for byte") << EscPos::text(QStringLiteral("TOTAL 12.500")) << QByteArray("TOTAL 12.500");
        QTest::newRow("e acute as UTF-8") << EscPos::text(QStringLiteral("caf\u00e9")) << hex("636166c3a9");
        QTest::newRow("text adds no line feed") << EscPos::text(QString()) << QByteArray();
        // Padding goes on the left only and is half the free room in whole spaces: 7 - 2 = 5 gives
        // 2. In a width of 6 the room is 4, which also gives 2.
        QTest::newRow("two letters centred in 7") << EscPos::centerText(QStringLiteral("AB"), 7) << QByteArray("  AB\n");
        // Text wider than the line is neither cut nor wrapped; the line feed is still added.
        QTest::newRow("eight letters in 7 unchanged") << EscPos::centerText(QStringLiteral("ABCDEFGH"), 7) << QByteArray("ABCDEFGH\n");
        QTest::newRow("exact width, no padding") << EscPos::centerText(QStringLiteral("ABCDEFG"), 7) << QByteArray("ABCDEFG\n");
        QTest::newRow("odd room rounds down") << EscPos::centerText(QStringLiteral("AB"), 6) << QByteArray("  AB\n");
        // The letter is one UTF-16 unit but two UTF-8 bytes. Counted as one, the room is 3 - 1 =
        // 2, so one space (20) comes first; counted in bytes there would be none.
        QTest::newRow("width counts UTF-16 units") << EscPos::centerText(QStringLiteral("\u00e9"), 3) << hex("20c3a90a");
    }
    void commandBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, expected);
        // Compared as spaced hex so that a failure prints readable byte pairs.
        QCOMPARE(bytes.toHex(' '), expected.toHex(' '));
    }

    void ean13_data()
    {
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("carried"); // empty: no command at all
        // Digits are weighted 1 and 3 in turn. Here that is 17 + 3 x 22 = 83, and 7 brings it to
        // 90. The next row gives 20 + 3 x 23 = 89, so its digit is 1.
        QTest::newRow("12 digits get their check digit") << "590123412345" << "5901234123457";
        QTest::newRow("check digit 0") << "400638133393" << "4006381333931";
        // The last digit does not fit (7 would), yet it is carried unchanged. The command builder
        // does not check it; isValidEAN13() does.
        QTest::newRow("13 digits taken as they are") << "5901234123458" << "5901234123458";
        QTest::newRow("5 digits") << "12345" << QString();
        QTest::newRow("14 digits") << "59012341234570" << QString();
        QTest::newRow("empty") << "" << QString();
    }
    void ean13()
    {
        QFETCH(QString, digits);
        QFETCH(QString, carried);
        const QByteArray command = EscPos::barcodeEAN13(digits);
        // Both entry points must give the same bytes, for refused input as well.
        QCOMPARE(Barcode::ean13Command(digits), command);
        if (carried.isEmpty()) {
            // Refused input ends here, since the header comparison below needs a command to look
            // at.
            QVERIFY(command.isEmpty());
            return;
        }
        // GS k 67 13 and the thirteen characters.
        QCOMPARE(command.left(4), hex("1d6b430d"));
        // mid(4) runs to the end of the command, so the comparison also fails on stray bytes after
        // the digits.
        QCOMPARE(command.mid(4), carried.toLatin1());
        const auto decoded = EscPosDecoder::decode(command);
        QCOMPARE(decoded.barcodes().size(), 1);
        QCOMPARE(decoded.barcodes().first().symbology, QStringLiteral("EAN13"));
    }

    void isValidEAN13_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("13 digits, right check digit") << "5901234123457" << true;
        // Without a thirteenth digit there is nothing to compare, so twelve digits pass on their
        // form alone.
        QTest::newRow("12 digits, no check") << "590123412345" << true;
        QTest::newRow("wrong check digit") << "5901234123458" << false;
        QTest::newRow("a letter") << "59012341234A7" << false;
        QTest::newRow("11 digits") << "59012341234" << false;
        QTest::newRow("14 digits") << "59012341234570" << false;
        // With the space this is 13 characters long, so the length test alone would let it
        // through.
        QTest::newRow("space around") << " 590123412345" << false;
        // Twelve characters that Unicode counts as digits, QChar::isDigit() included. They have to
        // be refused by an ASCII range test.
        QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("\u0665\u0669\u0660\u0661\u0662\u0663\u0664\u0661\u0662\u0663\u0664\u0665") << false;
        QTest::newRow("empty") << "" << false;
    }
    void isValidEAN13()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(Barcode::isValidEAN13(text), valid);
    }

    // The member redeem slip relies on a scanner reading back exactly the code,
    // with the parameters sent before it in force.
    void code128ReadsBackAsTheCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("redemption code") << "RDM-2026-000123";
        QTest::newRow("digits only") << "0012345678";
        // An opening brace is the escape character in Code 128 data and has to be doubled, so
        // codes with single and paired braces must still read back unchanged.
        QTest::newRow("braces") << "A{B}C{{";
        // If the brace were not doubled, the printer would take {C as a switch of code set and
        // lose part of the code.
        QTest::newRow("starts with a code-set look-alike") << "{C12";
        QTest::newRow("Latin-1 letter") << QString::fromUtf8("K\u00d6DE");
        QTest::newRow("one character") << "X";
    }
    void code128ReadsBackAsTheCode()
    {
        QFETCH(QString, code);
        // Alignment, height, width and HRI are printer state and act on what follows, so they are
        // sent before the barcode. The closing line feed ends the slip.
        const QByteArray slip = EscPos::alignCenter() + EscPos::barcodeHeight(60) + EscPos::barcodeWidth(2)
            + EscPos::barcodeHRI(false, true) + Barcode::code128Command(code) + EscPos::lineFeed(1);
        const auto decoded = EscPosDecoder::decode(slip);
        // The decoder's complaints become the failure message, which shows what it could not read.
        QVERIFY2(decoded.problems.isEmpty(), qPrintable(decoded.problems.join(QLatin1Char('\n'))));
        QCOMPARE(decoded.barcodes().size(), 1);
        const auto barcode = decoded.barcodes().first();
        QCOMPARE(barcode.symbology, QStringLiteral("CODE128"));
        QCOMPARE(barcode.content, code);
        QCOMPARE(barcode.height, 60);
        QCOMPARE(barcode.moduleWidth, 2);
        // 2 stands for text below the bars, the same value as in the "HRI below" row.
        QCOMPARE(barcode.hri, 2);
    }

    void code128TooLongGivesNothing()
    {
        // The length field is one byte, so at most 255 data bytes fit. Two go to the code-set
        // prefix, which leaves 253 characters, after 4 bytes of command header. One more gives
        // nothing at all: the code is not shortened.
        QCOMPARE(EscPos::barcodeCode128(QString(253, QLatin1Char('7'))).size(), 4 + 255);
        QVERIFY(EscPos::barcodeCode128(QString(254, QLatin1Char('7'))).isEmpty());
        // Doubled braces count too.
        QVERIFY(EscPos::barcodeCode128(QString(127, QLatin1Char('{'))).isEmpty());
    }

    // ESC ! replaces the whole print mode: bold set before a size change is
    // gone after it, which is why styled passages send size first.
    void printModeOrderMatters()
    {
        // A is sent with bold before size, B with size before bold, and C after the reset. Each
        // text ends in a line feed so that the decoder gives it a line and a style of its own.
        const QByteArray bytes = EscPos::textBold(true) + EscPos::textDoubleHeight(true) + EscPos::text(QStringLiteral("A\n"))
            + EscPos::textDoubleHeight(true) + EscPos::textBold(true) + EscPos::text(QStringLiteral("B\n"))
            + EscPos::textNormal() + EscPos::text(QStringLiteral("C\n"));
        const auto decoded = EscPosDecoder::decode(bytes);
        QCOMPARE(decoded.texts(), QStringList({"A", "B", "C"}));
        // Bold was lost because the ESC ! byte for double height, 10 hex, does not carry the bold
        // bit.
        QVERIFY(!decoded.lines.at(0).style.bold);
        QVERIFY(decoded.lines.at(0).style.doubleHeight());
        QVERIFY(decoded.lines.at(1).style.bold);
        QVERIFY(decoded.lines.at(1).style.doubleHeight());
        QVERIFY(decoded.lines.at(2).style.isNormal());
    }

    void generateQRCodeDrawsTheTextOnly()
    {
        const QImage image = Barcode::generateQRCode(QStringLiteral("RDM-1"), 120);
        QCOMPARE(image.size(), QSize(120, 120));
        int black = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Text edges may be smoothed to grey, so a pixel counts as dark below the middle
                // of the scale and not only at pure black.
                if (qGray(image.pixel(x, y)) < 128)
                    ++black;
            }
        }
        // Some text, far from a symbol's half-dark squares; the corners stay white.
        QVERIFY(black > 0);
        // The limit is a tenth of the area, 1440 of 14400 pixels. The image holds the text itself
        // and cannot be scanned as a QR code.
        QVERIFY(black < 120 * 120 / 10);
        QCOMPARE(image.pixel(0, 0), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(119, 119), qRgb(255, 255, 255));
        // A size of 0 yields a null image, so callers can test isNull() before drawing it.
        QVERIFY(Barcode::generateQRCode(QStringLiteral("x"), 0).isNull());
    }
};

// generateQRCode draws text into an image, which needs fonts and so a GUI application object. The
// guiless variant would not do here.
QTEST_MAIN(TestEscPos)
#include "tst_escpos.moc"
