/*
 * Builds ESC/POS byte sequences for a receipt printer and returns them; nothing is sent and no
 * state is kept here, so the caller joins the pieces in print order. Most functions are a prefix,
 * a letter and a parameter byte put together by command(). Barcodes share a second helper that
 * adds the length. An unusable barcode text gives an empty array, which prints nothing when
 * appended.
 */
#include "utils/print/escpos.h"

#include <algorithm>

namespace Tillora::Utils::Print {

namespace {

constexpr char ESC = 0x1B;
constexpr char GS = 0x1D;
constexpr char LF = 0x0A;

// Only the low byte of the parameter travels, which is why barcodeHeight(), for one, clamps first:
// 256 would otherwise arrive as 0.
QByteArray command(char prefix, char letter, int parameter)
{
    QByteArray bytes;
    bytes.append(prefix);
    bytes.append(letter);
    bytes.append(static_cast<char>(parameter & 0xFF));
    return bytes;
}

QByteArray command(char prefix, char letter) { return QByteArray().append(prefix).append(letter); }

// GS k m n d1..dn: the function-B form of the barcode command, whose data
// length travels in front so the data itself may hold any byte.
QByteArray barcodeCommand(char symbology, const QByteArray &data)
{
    QByteArray bytes = command(GS, 'k', symbology);
    bytes.append(static_cast<char>(data.size() & 0xFF));
    bytes.append(data);
    return bytes;
}

} // namespace

QByteArray EscPos::text(const QString &text) { return text.toUtf8(); }
QByteArray EscPos::init() { return command(ESC, '@'); }
QByteArray EscPos::textNormal() { return command(ESC, '!', 0x00); }
QByteArray EscPos::textBold(bool on) { return command(ESC, 'E', on ? 1 : 0); }
QByteArray EscPos::textUnderline(bool on) { return command(ESC, '-', on ? 1 : 0); }
// ESC ! sets the whole print mode in one byte, so this call and textDoubleWidth() replace each
// other's setting; textSize() sets both directions together.
QByteArray EscPos::textDoubleHeight(bool on) { return command(ESC, '!', on ? 0x10 : 0x00); }
QByteArray EscPos::textDoubleWidth(bool on) { return command(ESC, '!', on ? 0x20 : 0x00); }

// Each value counts the extra multiples, so 0 is normal size and 3 is fourfold. Width fills the
// high half of the byte and height the low half: width 2 and height 1 give 0x21.
QByteArray EscPos::textSize(int width, int height)
{
    const int w = std::clamp(width, 0, 3);
    const int h = std::clamp(height, 0, 3);
    return command(GS, '!', (w << 4) | h);
}

QByteArray EscPos::selectFontA() { return command(ESC, 'M', 0); }
QByteArray EscPos::selectFontB() { return command(ESC, 'M', 1); }
QByteArray EscPos::alignLeft() { return command(ESC, 'a', 0); }
QByteArray EscPos::alignCenter() { return command(ESC, 'a', 1); }
QByteArray EscPos::alignRight() { return command(ESC, 'a', 2); }
QByteArray EscPos::lineSpacing(int dots) { return command(ESC, '3', dots); }
QByteArray EscPos::cutFull() { return command(GS, 'V', 0); }
QByteArray EscPos::cutPartial() { return command(GS, 'V', 1); }

// 0x41 selects the form of the cut that expects one more byte, the feed. Leaving that byte out
// would make the printer swallow the next one in the stream.
QByteArray EscPos::cutFullWithFeed(int feed)
{
    QByteArray bytes = command(GS, 'V', 0x41);
    bytes.append(static_cast<char>(std::clamp(feed, 0, 255)));
    return bytes;
}

// Any pin other than 0 selects the second output.
QByteArray EscPos::openDrawer(int pin)
{
    // Pulse on 25 × 2 ms, off 250 × 2 ms.
    QByteArray bytes = command(ESC, 'p', pin != 0 ? 1 : 0);
    bytes.append(static_cast<char>(0x19));
    bytes.append(static_cast<char>(0xFA));
    return bytes;
}

QByteArray EscPos::barcodeHeight(int dots) { return command(GS, 'h', std::clamp(dots, 1, 255)); }
QByteArray EscPos::barcodeWidth(int module) { return command(GS, 'w', std::clamp(module, 2, 6)); }
// The two bits add up: 0 prints no digits, 1 above, 2 below and 3 both.
QByteArray EscPos::barcodeHRI(bool above, bool below) { return command(GS, 'H', (above ? 1 : 0) + (below ? 2 : 0)); }

QByteArray EscPos::barcodeCode128(const QString &text)
{
    // CODE128 data starts with the code set; "{" itself is written "{{".
    QByteArray data("{B");
    const QByteArray latin1 = text.toLatin1();
    // "A{1" becomes "{BA{{1", six bytes. The prefix and the doubled braces count towards the limit
    // below, so at most 253 characters fit.
    for (const char c : latin1) {
        data.append(c);
        if (c == '{')
            data.append('{');
    }
    // The count is one byte: a longer code would derail the printer's parser
    // and print the rest of the document as garbage.
    if (data.size() > 255)
        return {};
    return barcodeCommand(73, data);
}

QByteArray EscPos::characterSet(int table) { return command(ESC, 't', std::clamp(table, 0, 47)); }

QByteArray EscPos::lineFeed(int lines) { return lines > 0 ? QByteArray(lines, LF) : QByteArray(); }

QByteArray EscPos::feedLines(int lines) { return command(ESC, 'd', lines); }

// A width of zero or less still gives the line feed, so the line is ended either way.
QByteArray EscPos::separator(char ch, int width)
{
    QByteArray bytes = width > 0 ? QByteArray(width, ch) : QByteArray();
    bytes.append(LF);
    return bytes;
}

// Expects ASCII digits; other characters are not filtered out. For "123456789012" the odd
// positions add up to 26 and the even ones to 22 × 3 = 66, together 92, so the digit is 8.
int EscPos::ean13CheckDigit(const QString &twelveDigits)
{
    int sum = 0;
    for (int i = 0; i < 12 && i < twelveDigits.size(); ++i) {
        const int digit = twelveDigits.at(i).unicode() - u'0';
        sum += (i % 2 == 0) ? digit : 3 * digit; // positions 1, 3, ... weigh 1
    }
    // The outer remainder turns 10 into 0 when the sum is already a multiple of ten.
    return (10 - sum % 10) % 10;
}

// Twelve digits get their check digit appended; thirteen go out as given, without checking the
// last one, which Barcode::isValidEAN13() does.
QByteArray EscPos::barcodeEAN13(const QString &digits)
{
    QString full;
    if (digits.size() == 12)
        full = digits + QString::number(ean13CheckDigit(digits));
    else if (digits.size() == 13)
        full = digits;
    else
        return {};
    return barcodeCommand(67, full.toLatin1());
}

QByteArray EscPos::centerText(const QString &text, int width)
{
    // The length is taken before the UTF-8 conversion, so a two-byte letter counts as one column.
    // Five characters in a width of 32 leave 27, giving 13 leading spaces; text wider than the
    // line is neither padded nor cut.
    const int room = width - static_cast<int>(text.size());
    const QString padded = room > 0 ? QString(room / 2, QLatin1Char(' ')) + text : text;
    QByteArray bytes = padded.toUtf8();
    bytes.append(LF);
    return bytes;
}

} // namespace Tillora::Utils::Print
