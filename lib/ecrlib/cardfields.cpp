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

QByteArray maskMessage(const QString &bank, const QByteArray &message)
{
    if (bank == QLatin1String("BCA"))
        return Bca::maskCardFields(message);
    QByteArray out = message;
    maskDigitRuns(out, 0, int(out.size()));
    return out;
}

QByteArray maskWire(const QString &bank, const QByteArray &bytes)
{
    if (bank == QLatin1String("BCA"))
        return Bca::maskWireCardFields(bytes);
    QByteArray out = bytes;
    maskDigitRuns(out, 0, int(out.size()));
    return out;
}

} // namespace EcrLib::CardFields
