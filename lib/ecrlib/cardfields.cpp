#include "ecrlib/cardfields.h"

#include "ecrlib/bca/bcamessage.h"
#include "ecrlib/ecrlogger.h"

namespace EcrLib::CardFields {

void maskDigitRuns(QByteArray &bytes, int from, int to)
{
    to = qMin(to, int(bytes.size()));
    int start = -1;
    for (int i = qMax(0, from); i <= to; ++i) {
        const bool digit = i < to && bytes[i] >= '0' && bytes[i] <= '9';
        if (digit && start < 0)
            start = i;
        if (!digit && start >= 0) {
            if (i - start >= 13 && i - start <= 19)
                maskField(bytes, start, i - start);
            start = -1;
        }
    }
}

void maskField(QByteArray &bytes, int offset, int width)
{
    if (offset < 0 || offset >= bytes.size() || width <= 0)
        return;
    const bool cut = offset + width > bytes.size();
    const int available = qMin(width, int(bytes.size()) - offset);
    const QByteArray field = bytes.mid(offset, available);
    // The text without its filler spaces, and where it starts in the field.
    int first = 0;
    while (first < field.size() && field[first] == ' ')
        ++first;
    int last = field.size();
    while (last > first && field[last - 1] == ' ')
        --last;
    if (last <= first)
        return;
    QByteArray text = field.mid(first, last - first);
    if (cut) {
        // Only a piece of the number is here: its "last four" would be real middle digits.
        for (int i = 6; i < text.size(); ++i)
            text[i] = '*';
    } else {
        const QByteArray masked = EcrLogger::maskCardNumber(QString::fromLatin1(text)).toLatin1();
        text = masked.size() == text.size() ? masked : QByteArray(text.size(), '*');
    }
    bytes.replace(offset + first, text.size(), text);
}

void maskSeparatedField(QByteArray &bytes, int from, int to, int index, bool cut)
{
    to = qMin(to, int(bytes.size()));
    int start = qMax(0, from);
    for (int field = 0; field < index; ++field) {
        const int bar = int(bytes.indexOf('|', start));
        if (bar < 0 || bar >= to)
            return;
        start = bar + 1;
    }
    int end = int(bytes.indexOf('|', start));
    if (end < 0 || end > to)
        end = to;
    if (cut && end == to)
        maskField(bytes, start, int(bytes.size()) - start + 1); // runs past the bytes: the cut rule
    else
        maskField(bytes, start, end - start);
}

namespace {

bool isFamily(const QString &bank)
{
    return bank == QLatin1String("BSI") || bank == QLatin1String("BRI") || bank == QLatin1String("MANDIRI");
}

} // namespace

QByteArray maskCommandFrameWire(const QByteArray &bytes)
{
    QByteArray out = bytes;
    int loose = 0; // start of bytes not inside a recognised frame
    int i = 0;
    while (i + 1 < out.size()) {
        if (out[i] != char(0x02) || out[i + 1] != char(0x01)) {
            ++i;
            continue;
        }
        maskDigitRuns(out, loose, i);
        // The data runs from offset 4 to the ETX that has a byte after it (or to the end).
        int etx = -1;
        for (int j = i + 4; j + 1 < out.size(); ++j) {
            if (out[j] == char(0x03)) {
                etx = j;
                break;
            }
        }
        const int dataEnd = etx < 0 ? int(out.size()) : etx;
        maskSeparatedField(out, i + 4, dataEnd, CommandFrameCardField, etx < 0);
        i = etx < 0 ? int(out.size()) : etx + 2;
        loose = i;
    }
    maskDigitRuns(out, loose, int(out.size()));
    return out;
}

QByteArray maskBniWire(const QByteArray &bytes)
{
    QByteArray out = bytes;
    const QByteArray start("\x02" "BNI");
    const int first = int(out.indexOf(start));
    // Before the first frame: loose bytes. Inside a frame only the card field
    // is masked: the code and the RRN after it run into one string of digits.
    maskDigitRuns(out, 0, first < 0 ? int(out.size()) : first);
    for (int i = first; i >= 0; i = int(out.indexOf(start, i + 4)))
        maskField(out, i + 4 + BniCardOffset, BniCardWidth);
    return out;
}

QByteArray maskMessage(const QString &bank, const QByteArray &message)
{
    if (bank == QLatin1String("BCA"))
        return Bca::maskCardFields(message);
    QByteArray out = message;
    if (bank == QLatin1String("BNI")) {
        maskField(out, BniCardOffset, BniCardWidth);
        return out;
    }
    if (isFamily(bank)) {
        maskSeparatedField(out, 0, int(out.size()), CommandFrameCardField, false);
        return out;
    }
    maskDigitRuns(out, 0, int(out.size()));
    return out;
}

QByteArray maskWire(const QString &bank, const QByteArray &bytes)
{
    if (bank == QLatin1String("BCA"))
        return Bca::maskWireCardFields(bytes);
    if (bank == QLatin1String("BNI"))
        return maskBniWire(bytes);
    if (isFamily(bank))
        return maskCommandFrameWire(bytes);
    QByteArray out = bytes;
    maskDigitRuns(out, 0, int(out.size()));
    return out;
}

} // namespace EcrLib::CardFields
