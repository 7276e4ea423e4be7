#pragma once

#include <QByteArray>
#include <QString>

namespace Tillora::Utils::Print {

// The ESC/POS commands the program prints with, one static function per
// command or piece of text. Each returns a new byte array that the caller
// appends to its document; nothing fails and nothing is logged.
//
// Easy to get wrong: ESC ! sets the whole print mode in one byte, so
// textNormal(), textDoubleHeight() and textDoubleWidth() also reset the
// emphasis set by textBold() before them. Send size first, then bold, and end
// every styled passage with textNormal().
class EscPos final
{
public:
    EscPos() = delete;

    static QByteArray text(const QString &text); // UTF-8, no line feed
    static QByteArray init();
    static QByteArray textNormal();
    static QByteArray textBold(bool on);
    static QByteArray textUnderline(bool on);
    static QByteArray textDoubleHeight(bool on);
    static QByteArray textDoubleWidth(bool on);
    // Character size as multipliers minus one: 0 normal, 1 double, 2 triple, 3 quadruple (clamped).
    static QByteArray textSize(int width, int height);
    static QByteArray selectFontA();
    static QByteArray selectFontB();
    static QByteArray alignLeft();
    static QByteArray alignCenter();
    static QByteArray alignRight();
    static QByteArray lineSpacing(int dots);
    static QByteArray cutFull();
    static QByteArray cutPartial();
    static QByteArray cutFullWithFeed(int feed);
    // Cash-drawer kick: pin 0 pulses connector pin 2, any other value pin 5.
    static QByteArray openDrawer(int pin);
    static QByteArray barcodeHeight(int dots);
    static QByteArray barcodeWidth(int module);
    static QByteArray barcodeHRI(bool above, bool below);
    // CODE128 in code set B, the text carried as Latin-1; empty when the
    // symbol data (code set and text, "{" doubled) would exceed 255 bytes.
    static QByteArray barcodeCode128(const QString &text);
    static QByteArray characterSet(int table);
    static QByteArray lineFeed(int lines);
    static QByteArray feedLines(int lines);
    static QByteArray separator(char ch, int width);
    // 12 digits get their check digit appended, 13 are taken as they are;
    // any other length gives an empty array.
    static QByteArray barcodeEAN13(const QString &digits);
    static QByteArray centerText(const QString &text, int width);

    // The EAN-13 check digit (0..9) of the first 12 characters, taken as digits.
    static int ean13CheckDigit(const QString &twelveDigits);
};

} // namespace Tillora::Utils::Print
