#include "utils/print/escpostext.h"

#include <QStringDecoder>

namespace Tillora::Utils::Print {

namespace {

constexpr char Esc = 0x1B;
constexpr char Gs = 0x1D;
constexpr int MaxParameters = 4;

bool isLetter(unsigned char b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }
bool isDigit(unsigned char b) { return b >= '0' && b <= '9'; }

// Length of the UTF-8 sequence a lead byte opens; 0 for any other byte.
int utf8Length(unsigned char b)
{
    if (b >= 0xC0 && b <= 0xDF)
        return 2;
    if (b >= 0xE0 && b <= 0xEF)
        return 3;
    if (b >= 0xF0 && b <= 0xF7)
        return 4;
    return 0;
}

} // namespace

QString EscPosText::toDisplayText(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    bool esc = false;
    bool gs = false;
    int parameters = 0;
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const auto b = static_cast<unsigned char>(bytes.at(i));
        if (b == '\n' || b == '\r') {
            // Inside a sequence a line byte is a parameter value, not a line.
            if (!esc && !gs)
                out.append(QLatin1Char('\n'));
            ++i;
        } else if (b == Esc) {
            esc = true;
            parameters = 0;
            ++i;
        } else if (b == Gs) {
            gs = true;
            parameters = 0;
            ++i;
        } else if (esc) {
            if (b == '@') {
                // Init has no argument: the byte after it is the next command.
                ++i;
                esc = false;
            } else if (isLetter(b) || b == '!' || b == '-' || b == '3') {
                i += 2; // the command and its one argument
                esc = false;
            } else if (isDigit(b)) {
                ++i;
                if (++parameters >= MaxParameters)
                    esc = false;
            } else {
                ++i;
                esc = false;
            }
        } else if (gs) {
            if (b == 'V') {
                // GS V m, or GS V A|B n with its feed.
                const bool withFeed = i + 1 < size && (bytes.at(i + 1) == 'A' || bytes.at(i + 1) == 'B');
                i += withFeed ? 3 : 2;
                gs = false;
            } else if (b == 'w' || b == 'H' || b == 'h') {
                i += 2;
                gs = false;
            } else if (b == 'k') {
                // GS k m d...: for the symbologies from 65 on (the ones printed
                // here) a length byte n follows m and says how much data comes;
                // otherwise m bytes are taken as the data.
                const int m = i + 1 < size ? static_cast<unsigned char>(bytes.at(i + 1)) : 0;
                if (m >= 65)
                    i += 3 + (i + 2 < size ? static_cast<unsigned char>(bytes.at(i + 2)) : 0);
                else
                    i += 2 + m;
                gs = false;
            } else if (isLetter(b)) {
                ++i;
                gs = false;
            } else if (isDigit(b)) {
                ++i;
                if (++parameters >= MaxParameters)
                    gs = false;
            } else {
                ++i;
                gs = false;
            }
        } else if (b >= 0x20 && b <= 0x7E) {
            out.append(QLatin1Char(static_cast<char>(b)));
            ++i;
        } else if (const int length = utf8Length(b); length > 0 && i + length <= size) {
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString ch = decoder(QByteArrayView(bytes.constData() + i, length));
            // One character of the basic plane, or the lead byte alone is dropped.
            if (!decoder.hasError() && ch.size() == 1) {
                out.append(ch);
                i += length;
            } else {
                ++i;
            }
        } else {
            ++i;
        }
    }
    while (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

} // namespace Tillora::Utils::Print
