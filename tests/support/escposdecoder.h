#pragma once

// Reads an ESC/POS byte stream back the way a receipt printer would print it:
// text lines with the print state they were printed in, the commands that do
// something besides text (cut, drawer kick, barcode, feed, ...) as events in
// stream order, and the problems a real printer would trip over (unknown or
// truncated commands, broken UTF-8, control bytes in text, lines wider than
// the paper, text left unfinished before a cut or at the end).
//
//   const auto r = Tillora::Test::EscPosDecoder::decode(bytes, 48);
//   QCOMPARE(r.texts(), QStringList{...});
//   QVERIFY(r.lines.at(0).style.bold);
//   QCOMPARE(r.eventsOf(EscPosEvent::Cut).size(), 1);
//   QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.join('\n')));

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace Tillora::Test {

enum class Align { Left, Center, Right };

struct TextStyle
{
    bool bold = false;
    int underline = 0; // 0 off, 1 thin, 2 thick
    bool fontB = false;
    int widthMul = 1;  // 1..8 (ESC ! gives 1 or 2, GS ! up to 8)
    int heightMul = 1;

    bool isNormal() const { return *this == TextStyle(); }
    bool doubleHeight() const { return heightMul == 2; }
    bool doubleWidth() const { return widthMul == 2; }
    bool operator==(const TextStyle &o) const
    {
        return bold == o.bold && underline == o.underline && fontB == o.fontB && widthMul == o.widthMul
            && heightMul == o.heightMul;
    }
    bool operator!=(const TextStyle &o) const { return !(*this == o); }
};

// A stretch of one line printed in one style.
struct StyledRun
{
    QString text;
    TextStyle style;
};

struct PrintedLine
{
    QString text;      // without the line feed
    Align align = Align::Left; // in force when the line began (a printer ignores later changes)
    TextStyle style;   // of the first character; of the line end when the line is empty
    QList<StyledRun> runs; // one per style change inside the line
    int columns = 0;   // printed width in font-A columns (UTF-16 units × width multiplier; font B 3/4)

    bool mixedStyle() const { return runs.size() > 1; }
};

struct BarcodeInfo
{
    QString symbology;   // "EAN13", "CODE128", ...
    QByteArray data;     // bytes as sent
    QString content;     // what a scanner reads (CODE128: code-set selectors removed)
    int height = 162;    // GS h in force
    int moduleWidth = 3; // GS w in force
    int hri = 0;         // GS H in force: 0 none, 1 above, 2 below, 3 both
};

struct EscPosEvent
{
    enum Kind {
        Init,         // ESC @
        Cut,          // GS V 0 / 48 / 65 (full), value = feed for 65
        PartialCut,   // GS V 1 / 49 / 66, value = feed for 66
        Drawer,       // ESC p: value = pin (0 or 1), data = the two pulse bytes
        Feed,         // ESC d n: value = n (also counted as n line feeds)
        LineSpacing,  // ESC 3 n
        DefaultSpacing, // ESC 2
        CharacterSet, // ESC t n
        Barcode,      // GS k
    };
    Kind kind = Init;
    int value = 0;
    QByteArray data;
    BarcodeInfo barcode;      // Barcode only
    int lineIndex = 0;        // lines printed before it
    bool atLineStart = true;  // no text pending when it came
    int offset = 0;           // byte offset in the stream
};

struct DecodedReceipt
{
    QList<PrintedLine> lines;
    QList<EscPosEvent> events;
    QStringList problems;

    QStringList texts() const;           // every line, blank ones included
    QStringList nonBlankTexts() const;   // lines with more than white space
    QString joined() const;              // texts() joined with "\n"
    int indexOf(const QString &needle, int from = 0) const; // first line containing it, -1 if none
    QList<EscPosEvent> eventsOf(EscPosEvent::Kind kind) const;
    QList<BarcodeInfo> barcodes() const;
};

class EscPosDecoder final
{
public:
    // columns: the paper width in font-A characters (0: no width check).
    static DecodedReceipt decode(const QByteArray &bytes, int columns = 0);

    // The decoded receipt drawn so a person can look at it: one monospace
    // cell per font-A column (font B three quarters of one), bold and double
    // sizes, barcodes as boxes with what a scanner reads under them, cuts as
    // a dashed rule across the paper. Needs a QGuiApplication (fonts).
    static constexpr int CellWidth = 12;
    static constexpr int LineHeight = 24;
    static constexpr int Margin = 12;
    static QImage render(const DecodedReceipt &receipt, int columns);
    static bool savePng(const DecodedReceipt &receipt, int columns, const QString &path);
};

} // namespace Tillora::Test
