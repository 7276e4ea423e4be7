// ESC/POS bytes read back as the text the receipt preview shows.
#include "services/print/receiptservice.h"
#include "services/print/receipttemplate.h"
#include "utils/print/escpos.h"
#include "utils/print/escpostext.h"

#include <QtTest>

using Tillora::Utils::Print::EscPos;
using Tillora::Utils::Print::EscPosText;

// Feeds raw bytes to EscPosText::toDisplayText() and compares the text that remains. The table
// takes one command or one malformed ending at a time; the last slot sends a whole receipt built
// with EscPos.
class TestEscPosText : public QObject
{
    Q_OBJECT

private slots:
    void bytesToText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");

        QTest::newRow("plain text") << QByteArray("Total 9.177") << "Total 9.177";
        // CR and LF are not joined into one break: "a\r\nb" gives an empty line between a and b.
        QTest::newRow("CR and LF each break a line") << QByteArray("a\r\nb\nc") << "a\n\nb\nc";
        QTest::newRow("empty lines between texts kept") << QByteArray("a\n\n\nb") << "a\n\n\nb";
        QTest::newRow("trailing line feeds removed") << QByteArray("end\n\n\r\n") << "end";
        QTest::newRow("only line feeds") << QByteArray("\n\n") << "";
        QTest::newRow("ESC @ init takes no argument") << QByteArray("\x1b@Hi") << "Hi";
        // The literal is split because a hex escape in C++ takes in all hex digits after it: \x1ba
        // would be read as one number and not as ESC followed by a.
        QTest::newRow("ESC @ then ESC a") << QByteArray("\x1b@\x1b" "a\x01" "Hi") << "Hi";
        // The length is given because the data holds a zero byte, where the constructor would
        // otherwise stop. The count must be kept in step with the literal: 3 + 3 + 3 + 1 = 10.
        QTest::newRow("ESC ! mode with its byte") << QByteArray("\x1b!\x30" "Big\x1b!\x00x", 10) << "Bigx";
        QTest::newRow("ESC a align: letter and its argument") << QByteArray("\x1b" "a\x01" "Centre") << "Centre";
        // The argument is a visible 1. It must go with its command and not appear in front of the
        // text.
        QTest::newRow("ESC E bold with a printable argument") << QByteArray("\x1b" "E1Bold") << "Bold";
        QTest::newRow("ESC - underline") << QByteArray("\x1b-\x01U") << "U";
        QTest::newRow("ESC 3 line spacing") << QByteArray("\x1b" "3\x18L") << "L";
        // A feed command adds no line breaks to the text; only CR and LF bytes do.
        QTest::newRow("ESC d feed, then the line") << QByteArray("A\x1b" "d\x05" "B") << "AB";
        QTest::newRow("ESC p drawer kick, five bytes") << QByteArray("\x1bp\x00\x19\xfaok", 7) << "ok";
        // 1, 2, 4 and 5 are swallowed as parameters, and the fourth closes the sequence, so X is
        // text again. The digit 3 is left out because ESC 3 is the line spacing command with its
        // own argument.
        QTest::newRow("ESC digits are parameters, the fourth ends it") << QByteArray("\x1b" "1245XY") << "XY";
        QTest::newRow("ESC digit then a letter command") << QByteArray("\x1b" "1a\x02Z") << "Z";
        QTest::newRow("ESC other byte ends the sequence") << QByteArray("\x1b\x07Q") << "Q";
        // The line feed is swallowed too: it neither breaks the line nor ends the sequence, and
        // the a after it is still read as a command.
        QTest::newRow("line feed inside ESC keeps it open") << QByteArray("\x1b\na\x01T") << "T";
        QTest::newRow("GS ! size") << QByteArray("\x1d!\x11S") << "S";
        QTest::newRow("GS V 0 full cut") << QByteArray("x\x1dV0", 4) << "x";
        // This form has one byte more than the plain cut; if the 5 were not consumed with it, the
        // reader would be out of step.
        QTest::newRow("GS V A n cut with feed") << QByteArray("x\x1dVA\x05y") << "xy";
        QTest::newRow("GS V 66 n leaves nothing") << QByteArray("x\x1dV" "B\x03" "y") << "xy";
        // The feed amount 10 has the same value as a line feed, so it must be taken as an argument
        // before line breaks are looked for.
        QTest::newRow("GS V A 10: the feed is a line feed byte") << QByteArray("x\x1dVA\ny") << "xy";
        QTest::newRow("GS w, GS h, GS H with their argument")
            << QByteArray("\x1dw\x02\x1dh\x50\x1dH\x02" "bar") << "bar";
        // 0D hex is 13, so thirteen digits are skipped and "after" is the first visible text.
        QTest::newRow("GS k 67 n with its length") << QByteArray("\x1dkC\x0d" "1234567890128after") << "after";
        QTest::newRow("GS k m below 65: m data bytes") << QByteArray("\x1dk\x03" "123after") << "after";
        // Five bytes follow the length: {, B, A, { and {. The doubled brace counts as two, and Z
        // is the first byte after the barcode.
        QTest::newRow("GS k length counts every byte") << QByteArray("\x1dkI\x05{BA{{Z") << "Z";
        QTest::newRow("GS other letter alone") << QByteArray("\x1dLx") << "x";
        QTest::newRow("GS digits are parameters") << QByteArray("\x1d" "1234AB") << "AB";
        QTest::newRow("GS other byte ends the sequence") << QByteArray("\x1d\x01Q") << "Q";
        QTest::newRow("two-byte UTF-8 letter kept") << QByteArray("Kop\xc3\xa9") << QString::fromUtf8("Kopé");
        QTest::newRow("three-byte UTF-8 kept") << QByteArray("Rp\xe2\x80\x94") << QString::fromUtf8("Rp—");
        // The lead byte F0 is dropped, and then each of the three bytes behind it as a lone
        // continuation.
        QTest::newRow("four-byte character dropped byte by byte") << QByteArray("a\xf0\x9f\x98\x80" "b") << "ab";
        // Only the lead byte is lost. The b is not a continuation byte and has to stay in the
        // text.
        QTest::newRow("lead byte without its continuation") << QByteArray("a\xc3" "b") << "ab";
        QTest::newRow("lone continuation bytes") << QByteArray("a\x80\xbf" "b") << "ab";
        QTest::newRow("bytes F8 to FF skipped") << QByteArray("a\xf8\xff" "b") << "ab";
        // A tab is dropped like the others and leaves no space behind.
        QTest::newRow("control bytes skipped") << QByteArray("a\x07\x09\x7f" "b") << "ab";
        QTest::newRow("cut-off ESC at the end") << QByteArray("a\x1b") << "a";
        QTest::newRow("cut-off ESC command at the end") << QByteArray("a\x1b!") << "a";
        QTest::newRow("cut-off GS V at the end") << QByteArray("a\x1dV") << "a";
        QTest::newRow("cut-off GS V A at the end") << QByteArray("a\x1dVA") << "a";
        QTest::newRow("cut-off GS k at the end") << QByteArray("a\x1dk") << "a";
        // 13 bytes are announced and 2 are there. The skip has to end with the data and not run
        // past it.
        QTest::newRow("GS k longer than the data") << QByteArray("a\x1dkC\x0d" "12") << "a";
        QTest::newRow("cut-off UTF-8 at the end") << QByteArray("a\xe2\x80") << "a";
        QTest::newRow("empty") << QByteArray() << "";
    }
    void bytesToText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(EscPosText::toDisplayText(bytes), text);
    }

    // What the program itself prints reads back as its text: styles, a barcode and the cut leave no trace.
    void programCommandsLeaveNoTrace()
    {
        const QByteArray bytes = EscPos::init() + EscPos::alignCenter() + EscPos::textBold(true) + EscPos::text(QStringLiteral("TOKO"))
                                 + EscPos::textNormal() + EscPos::lineFeed(1) + EscPos::alignLeft()
                                 + EscPos::text(QStringLiteral("Kopi Gula Aren")) + EscPos::lineFeed(1)
                                 + EscPos::barcodeEAN13(QStringLiteral("899999999999")) + EscPos::lineFeed(1)
                                 + EscPos::text(QStringLiteral("Terima kasih")) + EscPos::feedLines(4) + EscPos::cutFull();
        // The barcode gives no text, but the line feed sent after it remains, hence the empty line
        // before the closing words. The final feed and the cut add nothing.
        QCOMPARE(EscPosText::toDisplayText(bytes), QStringLiteral("TOKO\nKopi Gula Aren\n\nTerima kasih"));
    }
};

// Turning bytes into text needs no fonts or windows, so a core application is enough and the test
// runs without a display.
QTEST_GUILESS_MAIN(TestEscPosText)
#include "tst_escpostext.moc"
