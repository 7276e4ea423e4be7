// The receipt tests trust this decoder to see what a printer would print, so
// its own faults would hide theirs.
#include "support/escposdecoder.h"
#include "utils/print/escpos.h"

#include <QtTest>

using namespace Tillora::Test;
using Tillora::Utils::Print::EscPos;

// Well-formed streams come from the EscPos builders, so the decoder is held against the bytes they
// really produce; faulty ones are mostly written out as raw bytes. A decoded receipt has three
// parts that are checked together: the lines, the events and the problems, and the problems must
// be empty for well-formed input.
class TestEscPosDecoder : public QObject
{
    Q_OBJECT
private slots:
    void linesWithTheirStyleAndAlignment()
    {
        // One stream switches every style on and off again, so a setting that leaked into a later
        // line would show up in the checks below.
        const QByteArray bytes = EscPos::init() + EscPos::alignCenter() + EscPos::textDoubleHeight(true)
            + EscPos::textBold(true) + EscPos::text(QStringLiteral("TOKO MAJU")) + EscPos::lineFeed(1)
            + EscPos::textNormal() + EscPos::alignLeft() + EscPos::textBold(true) + EscPos::text(QStringLiteral("Kasir: "))
            + EscPos::textBold(false) + EscPos::text(QStringLiteral("Budi\n")) + EscPos::selectFontB()
            + EscPos::text(QStringLiteral("kecil\n")) + EscPos::selectFontA() + EscPos::textSize(1, 1)
            + EscPos::text(QStringLiteral("BESAR\n")) + EscPos::textSize(0, 0) + EscPos::textUnderline(true)
            + EscPos::alignRight() + EscPos::text(QStringLiteral("garis\n")) + EscPos::lineFeed(2);
        const DecodedReceipt r = EscPosDecoder::decode(bytes);
        QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.join('\n')));
        // "garis\n" has already ended its line, so the closing lineFeed(2) adds two blank lines:
        // five printed lines and two empty ones.
        QCOMPARE(r.texts(), QStringList({"TOKO MAJU", "Kasir: Budi", "kecil", "BESAR", "garis", "", ""}));
        QCOMPARE(r.nonBlankTexts().size(), 5);
        QCOMPARE(r.indexOf(QStringLiteral("Budi")), 1);
        QCOMPARE(r.indexOf(QStringLiteral("Budi"), 2), -1);

        const PrintedLine &title = r.lines.at(0);
        QCOMPARE(title.align, Align::Center);
        QVERIFY(title.style.bold);
        QVERIFY(title.style.doubleHeight());
        QVERIFY(!title.style.doubleWidth());

        const PrintedLine &cashier = r.lines.at(1);
        QCOMPARE(cashier.align, Align::Left);
        // Bold goes off between "Kasir: " and "Budi", so one printed line holds two runs, each
        // with its own style.
        QVERIFY(cashier.mixedStyle());
        QCOMPARE(cashier.runs.size(), 2);
        QCOMPARE(cashier.runs.at(0).text, QStringLiteral("Kasir: "));
        QVERIFY(cashier.runs.at(0).style.bold);
        QCOMPARE(cashier.runs.at(1).text, QStringLiteral("Budi"));
        QVERIFY(cashier.runs.at(1).style.isNormal());

        QVERIFY(r.lines.at(2).style.fontB);
        QCOMPARE(r.lines.at(2).columns, 4); // 5 font-B characters are 3.75 font-A columns
        // The arguments of textSize count from 0, so textSize(1, 1) means twice the width and
        // height. The five letters of "BESAR" then take 10 columns.
        QCOMPARE(r.lines.at(3).style.widthMul, 2);
        QCOMPARE(r.lines.at(3).style.heightMul, 2);
        QCOMPARE(r.lines.at(3).columns, 10);
        QCOMPARE(r.lines.at(4).style.underline, 1);
        QCOMPARE(r.lines.at(4).align, Align::Right);
        QCOMPARE(r.eventsOf(EscPosEvent::Init).size(), 1);
    }

    void eventsInStreamOrder()
    {
        // The barcode height and the plain line feed leave no event of their own: the height shows
        // up in the barcode event, the line feed as a line.
        const QByteArray bytes = EscPos::text(QStringLiteral("a\n")) + EscPos::feedLines(3) + EscPos::text(QStringLiteral("b"))
            + EscPos::feedLines(2) + EscPos::barcodeHeight(60) + EscPos::barcodeEAN13(QStringLiteral("590123412345"))
            + EscPos::lineFeed(1) + EscPos::cutFullWithFeed(80) + EscPos::openDrawer(0) + EscPos::cutPartial()
            + EscPos::characterSet(16) + EscPos::lineSpacing(30);
        const DecodedReceipt r = EscPosDecoder::decode(bytes);
        QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.join('\n')));
        // ESC d 3 on an empty line feeds three blank lines; ESC d 2 after "b"
        // ends that line and feeds one more.
        QCOMPARE(r.texts(), QStringList({"a", "", "", "", "b", "", ""}));
        QList<EscPosEvent::Kind> kinds;
        for (const EscPosEvent &e : r.events)
            kinds.append(e.kind);
        // Eight events for the commands between the texts, in the order they were sent. The checks
        // below rely on these positions.
        QCOMPARE(kinds, (QList<EscPosEvent::Kind>{EscPosEvent::Feed, EscPosEvent::Feed, EscPosEvent::Barcode,
                                                  EscPosEvent::Cut, EscPosEvent::Drawer, EscPosEvent::PartialCut,
                                                  EscPosEvent::CharacterSet, EscPosEvent::LineSpacing}));
        QVERIFY(!r.events.at(1).atLineStart);
        // Twelve digits went in and thirteen come out. The check digit is 17 for the odd places
        // plus 3 times 22 for the even ones, 83 in all, and 7 brings that to 90.
        QCOMPARE(r.events.at(2).barcode.content, QStringLiteral("5901234123457"));
        QCOMPARE(r.events.at(2).barcode.height, 60);
        QCOMPARE(r.events.at(3).value, 80);
        // Seven lines, 0 to 6, are finished before the cut: six from the texts and feeds, and the
        // blank one from the line feed after the barcode. The index names the line that would come
        // next.
        QCOMPARE(r.events.at(3).lineIndex, 7);
        QCOMPARE(r.events.at(4).value, 0);
        // The drawer number goes into value; the two bytes that follow it in the command are kept
        // here as they were sent.
        QCOMPARE(r.events.at(4).data, QByteArray::fromHex("19fa"));
        QCOMPARE(r.events.at(6).value, 16);
        QCOMPARE(r.events.at(7).value, 30);
    }

    // Bold, centring and triple size are all set before the init, and none of them may reach the
    // "x". No text is waiting at that point, so the init itself is no problem either.
    void initResetsTheState()
    {
        const QByteArray bytes = EscPos::textBold(true) + EscPos::alignCenter() + EscPos::textSize(2, 2) + EscPos::init()
            + EscPos::text(QStringLiteral("x\n"));
        const DecodedReceipt r = EscPosDecoder::decode(bytes);
        QVERIFY(r.problems.isEmpty());
        QVERIFY(r.lines.at(0).style.isNormal());
        QCOMPARE(r.lines.at(0).align, Align::Left);
    }

    // Only the two rows about line width pass a paper width; the others pass 0. The texts column
    // shows how decoding carries on after the fault.
    void problems_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("problem"); // a text every report must contain
        QTest::addColumn<QStringList>("texts");

        QTest::newRow("unknown ESC command")
            << QByteArray("a\n\x1bZ" "b\n") << 0 << "unknown command ESC 0x5a" << QStringList{"a", "b"};
        // The literal is split because B is a hex digit and would otherwise be read as part of the
        // \x1d escape. Only the two command bytes are skipped, so "xy" still prints.
        QTest::newRow("unknown GS command")
            << QByteArray("\x1d" "Bxy\n") << 0 << "unknown command GS 0x42" << QStringList{"xy"};
        QTest::newRow("command cut off at the end")
            << QByteArray("a\n\x1b") << 0 << "cut off by the end of the data" << QStringList{"a"};
        QTest::newRow("cut with its feed byte missing")
            << QByteArray("a\n\x1dVA") << 0 << "cut off by the end of the data" << QStringList{"a"};
        // The length byte promises 5 bytes but 3 follow, and no line was begun, so no text is
        // expected.
        QTest::newRow("barcode data cut off")
            << QByteArray("\x1dkI\x05{B1") << 0 << "GS k data cut off" << QStringList{};
        // 0xC3 opens a two-byte character, but a line feed follows. The replacement character
        // U+FFFD takes its place and the line still ends.
        QTest::newRow("broken UTF-8")
            << QByteArray("caf\xc3\n") << 0 << "not valid UTF-8" << QStringList{QString::fromUtf8("caf\xef\xbf\xbd")};
        QTest::newRow("control byte in text")
            << QByteArray("a\tb\n") << 0 << "control byte 0x09" << QStringList{"ab"};
        QTest::newRow("last line without line feed")
            << QByteArray("a\nTOTAL") << 0 << "not ended by a line feed: \"TOTAL\"" << QStringList{"a", "TOTAL"};
        QTest::newRow("cut before the line feed")
            << (QByteArray("TERIMA KASIH") + EscPos::cutFull() + "\n") << 0 << "cut while the line \"TERIMA KASIH\""
            << QStringList{"TERIMA KASIH"};
        QTest::newRow("alignment inside a line is ignored")
            << (QByteArray("Total") + EscPos::alignRight() + "9.000\n") << 0 << "alignment changed inside a line"
            << QStringList{"Total9.000"};
        QTest::newRow("init drops unprinted text")
            << (QByteArray("lost") + EscPos::init() + "kept\n") << 0 << "ESC @ clears unprinted text: \"lost\""
            << QStringList{"kept"};
        QTest::newRow("line wider than the paper")
            << QByteArray(QByteArray(49, '-') + "\n") << 48 << "line 0 is 49 columns wide, the paper holds 48"
            << QStringList{QString(49, QLatin1Char('-'))};
        // 25 letters at double width take 50 columns, although the 25 characters alone would fit
        // into 48.
        QTest::newRow("double width doubles the columns")
            << (EscPos::textDoubleWidth(true) + QByteArray(25, 'W') + "\n") << 48 << "is 50 columns wide"
            << QStringList{QString(25, QLatin1Char('W'))};
        QTest::newRow("barcode inside a line")
            << (QByteArray("kode") + EscPos::barcodeCode128(QStringLiteral("X1")) + "\n") << 0
            << "barcode inside a line is not printed" << QStringList{"kode"};
        // 590123412345 needs the check digit 7, and 8 is given. The empty text comes from the line
        // feed after the barcode.
        QTest::newRow("EAN13 with a wrong check digit")
            << (EscPos::barcodeEAN13(QStringLiteral("5901234123458")) + "\n") << 0 << "wrong check digit" << QStringList{""};
        // The length byte 0x0c matches the twelve characters that follow, so the letter is the one
        // thing wrong. The split keeps the 5 out of the hex escape.
        QTest::newRow("EAN13 with a letter")
            << QByteArray("\x1dkC\x0c" "59012341234A\n") << 0 << "needs 12 or 13 digits" << QStringList{""};
        QTest::newRow("CODE128 without a code set")
            << QByteArray("\x1dkI\x03" "ABC\n") << 0 << "does not start with a code set" << QStringList{""};
        QTest::newRow("barcode width out of range")
            << QByteArray("\x1dw\x09") << 0 << "module width 9 outside 2..6" << QStringList{};
        // Each half of the size byte counts from 0, so 8 in both halves asks for nine times the
        // width and height.
        QTest::newRow("size beyond eight times")
            << QByteArray("\x1d!\x88" "x\n") << 0 << "beyond eight times" << QStringList{"x"};
    }
    void problems()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, columns);
        QFETCH(QString, problem);
        QFETCH(QStringList, texts);
        const DecodedReceipt r = EscPosDecoder::decode(bytes, columns);
        // The expected text has to appear somewhere in the joined problems, so a row still passes
        // when the decoder reports more than one.
        QVERIFY2(r.problems.join('\n').contains(problem), qPrintable(r.problems.join('\n')));
        QCOMPARE(r.texts(), texts);
    }

    // Each row fills the 48 columns exactly, the other side of the limit from the rows with 49 and
    // 50 columns.
    void widthCheckAcceptsWhatFits_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("48 characters in font A")
            << QByteArray(QByteArray(48, 'x') + "\n");
        // A font-B character takes three quarters of a column, so 64 of them make 48.
        QTest::newRow("64 characters in font B") << (EscPos::selectFontB() + QByteArray(64, 'x') + "\n");
        QTest::newRow("24 double-width characters") << (EscPos::textSize(1, 0) + QByteArray(24, 'x') + "\n");
        // The letter takes two bytes in UTF-8, so counting bytes would give 96 columns instead of
        // 48.
        QTest::newRow("48 accented letters count once each")
            << QByteArray(QString(48, QChar(0xE9)).toUtf8() + "\n");
    }
    void widthCheckAcceptsWhatFits()
    {
        QFETCH(QByteArray, bytes);
        const DecodedReceipt r = EscPosDecoder::decode(bytes, 48);
        QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.join('\n')));
    }
};

// The decoder works on bytes alone, so a main without a GUI is enough. The moc include below is
// needed because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestEscPosDecoder)
#include "tst_escposdecoder.moc"
