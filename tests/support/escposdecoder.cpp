/*
 * Turns the bytes sent to an ESC/POS receipt printer into printed lines, events and a list of
 * problems, and can draw the result as an image. Decoder walks the bytes once: text gathers under
 * the current style, a style change closes a run, and a line feed closes the line. Cuts, barcodes,
 * drawer pulses and similar commands become events that carry the index of the line they come
 * before or fall in. Bad input is noted as a problem and the walk goes on where it can. Rendering
 * uses those line indexes to put cuts and barcodes back between the lines.
 */
#include "support/escposdecoder.h"

#include <QFont>
#include <QPainter>
#include <QStringDecoder>

#include <cmath>

namespace Tillora::Test {

// Gives one entry per printed line, blank ones included, so an index here is also an index into
// lines. nonBlankTexts() loses that match.
QStringList DecodedReceipt::texts() const
{
    QStringList out;
    for (const PrintedLine &line : lines)
        out.append(line.text);
    return out;
}

QStringList DecodedReceipt::nonBlankTexts() const
{
    QStringList out;
    for (const PrintedLine &line : lines) {
        if (!line.text.trimmed().isEmpty())
            out.append(line.text);
    }
    return out;
}

QString DecodedReceipt::joined() const { return texts().join(QLatin1Char('\n')); }

int DecodedReceipt::indexOf(const QString &needle, int from) const
{
    for (int i = qMax(0, from); i < lines.size(); ++i) {
        if (lines.at(i).text.contains(needle))
            return i;
    }
    return -1;
}

QList<EscPosEvent> DecodedReceipt::eventsOf(EscPosEvent::Kind kind) const
{
    QList<EscPosEvent> out;
    for (const EscPosEvent &event : events) {
        if (event.kind == kind)
            out.append(event);
    }
    return out;
}

QList<BarcodeInfo> DecodedReceipt::barcodes() const
{
    QList<BarcodeInfo> out;
    for (const EscPosEvent &event : eventsOf(EscPosEvent::Barcode))
        out.append(event.barcode);
    return out;
}

namespace {

constexpr char ESC = 0x1B;
constexpr char GS = 0x1D;

// The mask is needed because a char may be signed: byte 0xE9 can arrive as -23 and must still
// print as 0xe9.
QString hex(int byte) { return QStringLiteral("0x%1").arg(byte & 0xFF, 2, 16, QLatin1Char('0')); }

// Parameters given either as a value or as its ASCII digit ('0', '1', ...).
int asciiOrValue(int n) { return (n >= '0' && n <= '9') ? n - '0' : n; }

// Covers both numberings of the barcode command: 0 to 6 for data ended by NUL, 65 to 73 for data
// with a length byte. So 2 and 67 are both EAN13.
QString symbologyName(int m)
{
    switch (m) {
    case 0: case 65: return QStringLiteral("UPC-A");
    case 1: case 66: return QStringLiteral("UPC-E");
    case 2: case 67: return QStringLiteral("EAN13");
    case 3: case 68: return QStringLiteral("EAN8");
    case 4: case 69: return QStringLiteral("CODE39");
    case 5: case 70: return QStringLiteral("ITF");
    case 6: case 71: return QStringLiteral("CODABAR");
    case 72: return QStringLiteral("CODE93");
    case 73: return QStringLiteral("CODE128");
    default: return QString();
    }
}

// Weights the first 12 digits 1, 3, 1, 3 and so on. For 123456789012 the sum is 26 + 3 * 22 = 92,
// so the check digit is 8. The outer % 10 turns 10 into 0 when the sum is a multiple of ten. The
// caller must have made sure that there are 12 digits.
int ean13Check(const QByteArray &digits)
{
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (digits.at(i) - '0') * (i % 2 == 0 ? 1 : 3);
    return (10 - sum % 10) % 10;
}

class Decoder
{
public:
    Decoder(const QByteArray &bytes, int columns) : m_bytes(bytes), m_columns(columns) {}

    DecodedReceipt run()
    {
        while (m_pos < m_bytes.size()) {
            const char c = m_bytes.at(m_pos);
            if (c == ESC)
                escCommand();
            else if (c == GS)
                gsCommand();
            else if (c == '\n') {
                endLine();
                ++m_pos;
            } else if (c == '\r') {
                // The cast keeps UTF-8 bytes from 0x80 up out of this branch; as signed chars they
                // would be negative and count as control bytes.
                ++m_pos; // printers without auto line feed ignore it
            } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                problem(QStringLiteral("control byte %1 in text").arg(hex(c)));
                ++m_pos;
            } else {
                m_pendingBytes.append(c);
                m_lineStarted = true;
                ++m_pos;
            }
        }
        // Text left open at the end is still kept as a line, so its content can be examined next
        // to the problem. A command cut off by the end of the data also leads here, as need()
        // moves m_pos to the end.
        if (m_lineStarted) {
            problem(QStringLiteral("text at the end is not ended by a line feed: \"%1\"").arg(pendingText()));
            endLine();
        }
        // The result is moved out, so run() can be called once per Decoder.
        return std::move(m_result);
    }

private:
    void problem(const QString &text, int offset = -1)
    {
        m_result.problems.append(QStringLiteral("offset %1: %2").arg(offset < 0 ? m_pos : offset).arg(text));
    }

    // True when `count` bytes from m_pos are there; otherwise notes the cut-off
    // command and ends the walk.
    bool need(int count, const char *name)
    {
        if (m_pos + count <= m_bytes.size())
            return true;
        problem(QStringLiteral("%1 cut off by the end of the data").arg(QLatin1String(name)));
        m_pos = m_bytes.size();
        return false;
    }

    int byteAt(int i) const { return static_cast<unsigned char>(m_bytes.at(i)); }

    QString decodeUtf8(const QByteArray &bytes)
    {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder(bytes);
        if (decoder.hasError())
            problem(QStringLiteral("text is not valid UTF-8: %1").arg(QString::fromLatin1(bytes.toHex(' '))));
        return text;
    }

    // Shows the open line in problem messages without changing state. It decodes without noting
    // errors, since flushRun() does that for the same bytes.
    QString pendingText() const
    {
        QString text;
        for (const StyledRun &run : m_runs)
            text += run.text;
        return text + QString::fromUtf8(m_pendingBytes);
    }

    // Closes the bytes gathered so far into a run of the current style. Neighbouring runs of equal
    // style are merged, so switching bold on and off again with no text between leaves one run.
    // Bytes are decoded per run: a UTF-8 character split by a real style change is reported as
    // invalid.
    void flushRun()
    {
        if (m_pendingBytes.isEmpty())
            return;
        const QString text = decodeUtf8(m_pendingBytes);
        m_pendingBytes.clear();
        if (!m_runs.isEmpty() && m_runs.last().style == m_style)
            m_runs.last().text += text;
        else
            m_runs.append({text, m_style});
    }

    void setStyle(const TextStyle &style)
    {
        if (style == m_style)
            return;
        // The pending bytes were sent under the old style, so they must be flushed before m_style
        // changes.
        flushRun();
        m_style = style;
    }

    void endLine()
    {
        flushRun();
        PrintedLine line;
        line.align = m_align;
        line.runs = m_runs;
        // A blank line takes the style in force, so a line feed under double height still advances
        // by a double-height line when rendered.
        line.style = m_runs.isEmpty() ? m_style : m_runs.first().style;
        double columns = 0;
        for (const StyledRun &run : std::as_const(m_runs)) {
            line.text += run.text;
            // Font B characters count as three quarters of a column: 10 of them take 7.5 columns,
            // rounded up to 8, or 15 at double width. The sum is rounded once per line, not per
            // run. A column limit of 0 or less turns the width check off.
            columns += run.text.size() * run.style.widthMul * (run.style.fontB ? 0.75 : 1.0);
        }
        line.columns = static_cast<int>(std::ceil(columns));
        if (m_columns > 0 && line.columns > m_columns) {
            problem(QStringLiteral("line %1 is %2 columns wide, the paper holds %3: \"%4\"")
                        .arg(m_result.lines.size())
                        .arg(line.columns)
                        .arg(m_columns)
                        .arg(line.text));
        }
        m_result.lines.append(line);
        m_runs.clear();
        m_lineStarted = false;
    }

    void event(EscPosEvent::Kind kind, int value, int length, const QByteArray &data = {})
    {
        EscPosEvent e;
        e.kind = kind;
        e.value = value;
        e.data = data;
        e.lineIndex = static_cast<int>(m_result.lines.size());
        e.atLineStart = !m_lineStarted;
        e.offset = m_pos;
        m_result.events.append(e);
        // The position moves on last, so the recorded offset is that of the command's first byte.
        // Callers pass the full command length and must not advance m_pos themselves.
        m_pos += length;
    }

    void escCommand()
    {
        // The length is checked in two steps because ESC @ and ESC 2 have no parameter; asking for
        // three bytes at once would report them as cut off at the end of the data.
        if (!need(2, "ESC command"))
            return;
        const char letter = m_bytes.at(m_pos + 1);
        switch (letter) {
        case '@':
            // Has to be noted before the buffers are cleared, as the message quotes the text that
            // is lost. The reset also returns style, alignment and barcode settings to their
            // defaults.
            if (m_lineStarted)
                problem(QStringLiteral("ESC @ clears unprinted text: \"%1\"").arg(pendingText()));
            m_pendingBytes.clear();
            m_runs.clear();
            m_lineStarted = false;
            m_style = TextStyle();
            m_align = Align::Left;
            m_barcode = BarcodeInfo();
            event(EscPosEvent::Init, 0, 2);
            return;
        case '2':
            event(EscPosEvent::DefaultSpacing, 0, 2);
            return;
        default:
            break;
        }
        if (!need(3, "ESC command"))
            return;
        const int n = byteAt(m_pos + 2);
        switch (letter) {
        // One byte sets font, bold, size and underline together, so a clear bit switches its
        // attribute off. For example 0x30 gives double height and double width, and ends bold and
        // underline.
        case '!': {
            TextStyle style = m_style;
            style.fontB = n & 0x01;
            style.bold = n & 0x08;
            style.heightMul = (n & 0x10) ? 2 : 1;
            style.widthMul = (n & 0x20) ? 2 : 1;
            style.underline = (n & 0x80) ? 1 : 0;
            setStyle(style);
            m_pos += 3;
            return;
        }
        case 'E': {
            TextStyle style = m_style;
            style.bold = n & 0x01;
            setStyle(style);
            m_pos += 3;
            return;
        }
        case '-': {
            const int v = asciiOrValue(n);
            if (v > 2)
                problem(QStringLiteral("ESC - with parameter %1").arg(hex(n)));
            TextStyle style = m_style;
            style.underline = v > 2 ? 0 : v;
            setStyle(style);
            m_pos += 3;
            return;
        }
        case 'M': {
            const int v = asciiOrValue(n);
            if (v > 1)
                problem(QStringLiteral("ESC M selects font %1, which receipt printers may lack").arg(v));
            TextStyle style = m_style;
            style.fontB = v == 1;
            setStyle(style);
            m_pos += 3;
            return;
        }
        case 'a': {
            const int v = asciiOrValue(n);
            if (v > 2)
                problem(QStringLiteral("ESC a with parameter %1").arg(hex(n)));
            else if (m_lineStarted)
                problem(QStringLiteral("alignment changed inside a line is ignored: \"%1\"").arg(pendingText()));
            else
                m_align = static_cast<Align>(v);
            m_pos += 3;
            return;
        }
        case '3':
            event(EscPosEvent::LineSpacing, n, 3);
            return;
        case 't':
            event(EscPosEvent::CharacterSet, n, 3);
            return;
        case 'd': {
            event(EscPosEvent::Feed, n, 3);
            // An open line uses up the first feed: with text pending, n = 3 ends that line and
            // adds two blank ones. With n = 0 the open line is still ended and the loop does not
            // run. The event is recorded first, so its index is that of the open line.
            int blank = n;
            if (m_lineStarted) {
                endLine();
                --blank;
            }
            for (int i = 0; i < blank; ++i)
                endLine();
            return;
        }
        case 'p': {
            if (!need(5, "ESC p"))
                return;
            const int pin = asciiOrValue(n);
            if (pin > 1)
                problem(QStringLiteral("ESC p with pin %1").arg(hex(n)));
            event(EscPosEvent::Drawer, pin, 5, m_bytes.mid(m_pos + 3, 2));
            return;
        }
        default:
            problem(QStringLiteral("unknown command ESC %1").arg(hex(letter)));
            // How many parameters an unknown command has cannot be told, so just its two bytes are
            // skipped and what follows is walked as ordinary input.
            m_pos += 2;
            return;
        }
    }

    void gsCommand()
    {
        if (!need(3, "GS command"))
            return;
        const char letter = m_bytes.at(m_pos + 1);
        const int n = byteAt(m_pos + 2);
        switch (letter) {
        case '!': {
            // The high and low half each hold a multiplier minus one in three bits: 0x21 means
            // width 3 and height 2. Bits 3 and 7 are outside that range; they are reported and
            // then masked away.
            if ((n & 0x88) != 0)
                problem(QStringLiteral("GS ! with size %1 beyond eight times").arg(hex(n)));
            TextStyle style = m_style;
            style.widthMul = ((n >> 4) & 0x07) + 1;
            style.heightMul = (n & 0x07) + 1;
            setStyle(style);
            m_pos += 3;
            return;
        }
        case 'V':
            cut(n);
            return;
        case 'h':
            if (n == 0)
                problem(QStringLiteral("GS h with height 0"));
            m_barcode.height = n;
            m_pos += 3;
            return;
        case 'w':
            // Settings for barcodes are kept in m_barcode until ESC @ and copied into each later
            // barcode. A width out of range is reported but stored as given.
            if (n < 2 || n > 6)
                problem(QStringLiteral("GS w with module width %1 outside 2..6").arg(n));
            m_barcode.moduleWidth = n;
            m_pos += 3;
            return;
        case 'H': {
            const int v = asciiOrValue(n);
            if (v > 3)
                problem(QStringLiteral("GS H with parameter %1").arg(hex(n)));
            m_barcode.hri = v & 0x03;
            m_pos += 3;
            return;
        }
        case 'k':
            barcode(n);
            return;
        default:
            problem(QStringLiteral("unknown command GS %1").arg(hex(letter)));
            m_pos += 2;
            return;
        }
    }

    void cut(int m)
    {
        if (m_lineStarted)
            problem(QStringLiteral("cut while the line \"%1\" is not ended by a line feed").arg(pendingText()));
        switch (m) {
        case 0: case '0':
            event(EscPosEvent::Cut, 0, 3);
            return;
        case 1: case '1':
            event(EscPosEvent::PartialCut, 0, 3);
            return;
        // These modes carry a fourth byte with the feed before the cut, which becomes the event's
        // value; the shorter forms record 0.
        case 65: case 66:
            if (!need(4, "GS V with feed"))
                return;
            event(m == 65 ? EscPosEvent::Cut : EscPosEvent::PartialCut, byteAt(m_pos + 3), 4);
            return;
        default:
            problem(QStringLiteral("GS V with mode %1").arg(hex(m)));
            m_pos += 3;
            return;
        }
    }

    // Reads either form of the command. Symbologies up to 6 run to the next NUL, so their data
    // cannot contain one; 65 to 73 give a byte count instead. With m = 67 and 12 digits the
    // command is 4 + 12 = 16 bytes long. The settings are copied, so later changes do not alter a
    // barcode already recorded.
    void barcode(int m)
    {
        const int start = m_pos;
        QByteArray data;
        int length = 0;
        if (m <= 6) {
            const int end = m_bytes.indexOf('\0', m_pos + 3);
            if (end < 0) {
                problem(QStringLiteral("GS k without its closing NUL"));
                m_pos = m_bytes.size();
                return;
            }
            data = m_bytes.mid(m_pos + 3, end - m_pos - 3);
            length = end + 1 - m_pos;
        } else if (m >= 65 && m <= 73) {
            if (!need(4, "GS k"))
                return;
            const int count = byteAt(m_pos + 3);
            // The count byte can be read only after the first check; this second one covers the
            // data it announces.
            if (!need(4 + count, "GS k data"))
                return;
            data = m_bytes.mid(m_pos + 4, count);
            length = 4 + count;
        } else {
            problem(QStringLiteral("GS k with unknown symbology %1").arg(m));
            m_pos += 3;
            return;
        }
        if (m_lineStarted)
            problem(QStringLiteral("barcode inside a line is not printed: \"%1\"").arg(pendingText()), start);

        BarcodeInfo info = m_barcode;
        info.symbology = symbologyName(m);
        info.data = data;
        info.content = QString::fromLatin1(data);
        if (info.symbology == QLatin1String("EAN13"))
            checkEan13(info, start);
        else if (info.symbology == QLatin1String("CODE128"))
            info.content = code128Content(data, start);
        if (data.isEmpty())
            problem(QStringLiteral("barcode without data"), start);

        event(EscPosEvent::Barcode, m, length, data);
        // The general event has no barcode details, so they are attached to the entry that event()
        // just appended.
        m_result.events.last().barcode = info;
    }

    // Accepts 12 digits or 13 with the check digit. The content always gets the computed digit, so
    // 123456789012 becomes 1234567890128, and a wrong thirteenth digit is reported and replaced.
    // Data that is not digits keeps the plain text the caller put there.
    void checkEan13(BarcodeInfo &info, int offset)
    {
        const QByteArray &d = info.data;
        bool digits = d.size() == 12 || d.size() == 13;
        for (const char c : d)
            digits = digits && c >= '0' && c <= '9';
        if (!digits) {
            problem(QStringLiteral("EAN13 barcode needs 12 or 13 digits, got \"%1\"").arg(QString::fromLatin1(d)), offset);
            return;
        }
        const char check = static_cast<char>('0' + ean13Check(d));
        if (d.size() == 13 && d.at(12) != check)
            problem(QStringLiteral("EAN13 barcode \"%1\" has a wrong check digit").arg(QString::fromLatin1(d)), offset);
        info.content = QString::fromLatin1(d.left(12)) + QLatin1Char(check);
    }

    // What a scanner reads from CODE128 data with "{A", "{B", "{C" code-set
    // selectors and "{{" for a brace.
    QString code128Content(const QByteArray &d, int offset)
    {
        if (d.size() < 2 || d.at(0) != '{' || (d.at(1) != 'A' && d.at(1) != 'B' && d.at(1) != 'C')) {
            problem(QStringLiteral("CODE128 data does not start with a code set (\"{A\", \"{B\" or \"{C\")"), offset);
            return QString::fromLatin1(d);
        }
        QString out;
        char set = 'B';
        for (int i = 0; i < d.size(); ++i) {
            const char c = d.at(i);
            if (c == '{') {
                if (i + 1 >= d.size()) {
                    problem(QStringLiteral("CODE128 data ends with a lone \"{\""), offset);
                    break;
                }
                const char next = d.at(++i);
                if (next == '{')
                    out += QLatin1Char('{');
                else if (next == 'A' || next == 'B' || next == 'C')
                    set = next;
                // function characters ({1}..{4}, {S}) carry no text
                continue;
            }
            // In set C one byte stands for two digits, hence the zero padding: the bytes 12 and 5
            // read as "1205". A brace is byte 123, above the highest value 99, so it cannot be
            // mistaken for data. Values above 99 are reported but still written out.
            if (set == 'C') {
                if (static_cast<unsigned char>(c) > 99)
                    problem(QStringLiteral("CODE128 code set C value %1 above 99").arg(int(static_cast<unsigned char>(c))), offset);
                out += QStringLiteral("%1").arg(int(static_cast<unsigned char>(c)), 2, 10, QLatin1Char('0'));
            } else {
                out += QChar::fromLatin1(c);
            }
        }
        return out;
    }

    // Held by reference, so the byte array must outlive the Decoder.
    const QByteArray &m_bytes;
    const int m_columns;
    int m_pos = 0;
    DecodedReceipt m_result;
    TextStyle m_style;
    Align m_align = Align::Left;
    BarcodeInfo m_barcode;
    QByteArray m_pendingBytes;
    QList<StyledRun> m_runs;
    bool m_lineStarted = false;
};

} // namespace

DecodedReceipt EscPosDecoder::decode(const QByteArray &bytes, int columns)
{
    return Decoder(bytes, columns).run();
}

namespace {

constexpr int BarcodeHeight = 60;
constexpr int CutHeight = 16;

// The tallest run sets the height. line.style is included because a blank line has no runs.
int lineHeightOf(const PrintedLine &line)
{
    int mul = line.style.heightMul;
    for (const StyledRun &run : line.runs)
        mul = qMax(mul, run.style.heightMul);
    return EscPosDecoder::LineHeight * mul;
}

// Draws (or, with no painter, only measures) the receipt; returns its height.
int paint(QPainter *p, const DecodedReceipt &r, int columns)
{
    const int paperWidth = columns * EscPosDecoder::CellWidth;
    int y = EscPosDecoder::Margin;
    auto drawEvents = [&](int lineIndex) {
        for (const EscPosEvent &e : r.events) {
            if (e.lineIndex != lineIndex)
                continue;
            if (e.kind == EscPosEvent::Cut || e.kind == EscPosEvent::PartialCut) {
                if (p) {
                    p->setPen(QPen(Qt::black, 2, e.kind == EscPosEvent::Cut ? Qt::DashLine : Qt::DotLine));
                    p->drawLine(0, y + CutHeight / 2, paperWidth + 2 * EscPosDecoder::Margin, y + CutHeight / 2);
                }
                y += CutHeight;
            } else if (e.kind == EscPosEvent::Barcode) {
                if (p) {
                    const int w = paperWidth * 2 / 3;
                    const QRect box(EscPosDecoder::Margin + (paperWidth - w) / 2, y, w, BarcodeHeight);
                    p->setPen(QPen(Qt::black, 1));
                    p->setBrush(QBrush(Qt::black, Qt::VerPattern));
                    p->drawRect(box);
                    p->setBrush(Qt::NoBrush);
                    p->drawText(QRect(box.left(), box.bottom(), w, EscPosDecoder::LineHeight), Qt::AlignCenter,
                                e.barcode.content);
                }
                y += BarcodeHeight + EscPosDecoder::LineHeight;
            }
        }
    };
    for (int i = 0; i < r.lines.size(); ++i) {
        drawEvents(i);
        const PrintedLine &line = r.lines.at(i);
        const int height = lineHeightOf(line);
        if (p) {
            int x = EscPosDecoder::Margin;
            // Capped at the paper width, so a line that is too wide starts at the left margin
            // instead of being pushed off to the left.
            const int used = qMin(line.columns, columns) * EscPosDecoder::CellWidth;
            if (line.align == Align::Center)
                x += (paperWidth - used) / 2;
            else if (line.align == Align::Right)
                x += paperWidth - used;
            double cx = x;
            for (const StyledRun &run : line.runs) {
                QFont font(QStringLiteral("Monospace"));
                font.setStyleHint(QFont::TypeWriter);
                font.setPixelSize(int(EscPosDecoder::LineHeight * 0.7 * run.style.heightMul
                                      * (run.style.fontB ? 0.75 : 1.0)));
                font.setBold(run.style.bold);
                font.setUnderline(run.style.underline > 0);
                p->setFont(font);
                p->setPen(Qt::black);
                // The painter is scaled sideways by widthMul, so the box is divided by it again.
                // At double width the cell covers two columns, the box is one column wide before
                // scaling, and cx moves on by the full two.
                const double cell = EscPosDecoder::CellWidth * run.style.widthMul * (run.style.fontB ? 0.75 : 1.0);
                for (const QChar c : run.text) {
                    p->save();
                    p->translate(cx, y);
                    p->scale(run.style.widthMul, 1.0);
                    p->drawText(QRectF(0, 0, cell / run.style.widthMul, height), Qt::AlignCenter, QString(c));
                    p->restore();
                    cx += cell;
                }
            }
        }
        y += height;
    }
    // Events after the last line, such as a final cut, have an index equal to the line count,
    // which the loop does not reach.
    drawEvents(int(r.lines.size()));
    return y + EscPosDecoder::Margin;
}

} // namespace

QImage EscPosDecoder::render(const DecodedReceipt &receipt, int columns)
{
    const int height = paint(nullptr, receipt, columns);
    QImage image(columns * CellWidth + 2 * Margin, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paint(&painter, receipt, columns);
    painter.end();
    return image;
}

// Writes PNG whatever the path's extension is, and returns false when the image cannot be saved.
bool EscPosDecoder::savePng(const DecodedReceipt &receipt, int columns, const QString &path)
{
    return render(receipt, columns).save(path, "PNG");
}

} // namespace Tillora::Test
