/*
 * Formats amounts, quantities and texts for a receipt and turns them into ESC/POS bytes, working
 * from the arguments alone with no state kept between calls. A table starts in
 * calculateColumnWidths, which leaves one blank between columns; renderTableRow then pads each
 * cell through formatCell and puts those blanks in. Widths count QString characters, so they hold
 * on paper only where one character prints as one column.
 */
#include "services/print/receiptservice.h"

#include "utils/money.h"
#include "utils/print/escpos.h"

#include <QMetaType>
#include <QRegularExpression>

#include <cmath>

namespace Tillora::Services::Print {

using Utils::Print::EscPos;

namespace {

const QString SpacesPlaceholder = QStringLiteral("{spaces}");

} // namespace

ReceiptService::ReceiptService(QObject *parent)
    : QObject(parent)
{
}

QString ReceiptService::formatCurrency(double amount)
{
    // The sign is read from the text, not from the amount: "(500)" becomes "(Rp 500)", with the
    // currency inside the parentheses.
    const QString price = formatPrice(amount);
    if (price.startsWith(QLatin1Char('(')))
        return QStringLiteral("(Rp ") + price.mid(1);
    return QStringLiteral("Rp ") + price;
}

QString ReceiptService::formatPrice(double amount)
{
    // -0.0 < 0 is false, so minus zero prints without parentheses.
    const bool negative = amount < 0.0;
    // Rounding the absolute value takes halves away from zero, so 2.5 and -2.5 both round to 3 and
    // differ only in the parentheses.
    const QString digits = Utils::Money::formatRupiah(std::round(std::fabs(amount)));
    return negative ? QLatin1Char('(') + digits + QLatin1Char(')') : digits;
}

QString ReceiptService::formatQty(double quantity)
{
    // The limit keeps the cast within the range of qint64 and sends infinity to the other branch.
    // 3.0 prints as "3" and 1.25 as "1.25"; twelve digits hide binary noise, so 0.1 + 0.2 prints
    // as "0.3".
    if (quantity == std::trunc(quantity) && std::fabs(quantity) < 1e15)
        return QString::number(qint64(quantity));
    return QString::number(quantity, 'g', 12);
}

QString ReceiptService::truncate(const QString &text, int maxLength)
{
    if (text.size() <= maxLength)
        return text;
    if (maxLength <= 0)
        return QString();
    // Below 3 the dots do not fit, so the text is just cut. A limit of 10 turns "Nasi goreng" into
    // "Nasi go...", dots included in the 10.
    if (maxLength < 3)
        return text.left(maxLength);
    return text.left(maxLength - 3) + QStringLiteral("...");
}

QString ReceiptService::formatCell(const QString &text, int width, const QString &alignment)
{
    if (width <= 0)
        return QString();
    const QString cell = text.size() > width ? truncate(text, width) : text;
    // Never negative, because a longer text was cut to the width above. An odd rest goes to the
    // right when centering: 5 blanks become 2 before and 3 after. An unknown alignment falls
    // through to left.
    const int pad = width - int(cell.size());
    if (alignment == QLatin1String("right"))
        return QString(pad, QLatin1Char(' ')) + cell;
    if (alignment == QLatin1String("center")) {
        const int before = pad / 2;
        return QString(before, QLatin1Char(' ')) + cell + QString(pad - before, QLatin1Char(' '));
    }
    return cell + QString(pad, QLatin1Char(' '));
}

QByteArray ReceiptService::renderTableRow(const QStringList &cells, const QList<int> &widths,
                                          const QStringList &alignments)
{
    QString line;
    // Cells without a width are dropped, and a missing alignment means left.
    const qsizetype n = qMin(cells.size(), widths.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QString align = i < alignments.size() ? alignments.at(i) : QStringLiteral("left");
        line += formatCell(cells.at(i), widths.at(i), align);
        if (i != cells.size() - 1)
            line += QLatin1Char(' ');
    }
    return EscPos::text(line) + EscPos::lineFeed(1);
}

QByteArray ReceiptService::renderTableHeader(const QStringList &cells, const QList<int> &widths,
                                             const QStringList &alignments)
{
    return EscPos::textBold(true) + renderTableRow(cells, widths, alignments) + EscPos::textNormal();
}

QList<int> ReceiptService::calculateColumnWidths(const QStringList &columns, int lineWidth)
{
    const int n = int(columns.size());
    const int w = lineWidth;
    if (n == 0)
        return {};
    if (n == 1)
        return {w};
    if (n == 4) {
        // The 3 blanks between four columns come off first, and the first column takes what the
        // others leave. A line of 48 gives 45 to share: 23, 4, 9 and 9. At 42 it is 22, 3, 7 and
        // 7. From 19 down the first width is zero or less, and formatCell then prints nothing for
        // it.
        const int h = w - 3;
        if (h > 39)
            return {h - h / 10 - 2 * (h / 5), h / 10, h / 5, h / 5};
        if (h >= 35)
            return {h - 17, 3, 7, 7};
        return {h - 16, 3, 6, 7};
    }
    if (n == 5) {
        // Here the second column takes the rest. A line of 48 leaves 44, which keeps code 6 and
        // qty 3, sets price 7 and total 8, and gives the second column 20.
        const int a = w - 4;
        int code = 6, qty = 3, price = 6, total = 7;
        if (a > 55) {
            code = a / 8;
            qty = a / 12;
            price = a / 6;
            total = a / 5;
        } else if (a >= 48) {
            qty = a / 12;
            price = a / 6;
            total = a / 5;
        } else if (a >= 42) {
            price = a / 6;
            total = a / 5;
        } else if (a >= 40) {
            total = 8;
        }
        return {code, a - code - qty - price - total, qty, price, total};
    }
    // Equal columns; the remainder of the division stays unused, so three columns in 48 are 15
    // wide and fill 47.
    return QList<int>(n, (w - (n - 1)) / n);
}

QStringList ReceiptService::wordWrap(const QString &text, int width)
{
    // Text that fits keeps its own spacing, while longer text is split at blanks and rejoined with
    // single ones. Longer text of blanks alone gives no lines.
    if (text.size() <= width)
        return {text};
    QStringList lines;
    QString current;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (current.isEmpty()) {
            if (word.size() <= width) {
                current = word;
            } else {
                // A word wider than the line is cut; its rest is not printed.
                lines.append(word.left(qMax(width, 0)));
            }
            continue;
        }
        // The 1 is the joining blank: at width 11, "Nasi" and "goreng" need 4 + 1 + 6 and share a
        // line, and "ayam" starts the next.
        if (current.size() + 1 + word.size() <= width) {
            current += QLatin1Char(' ') + word;
        } else {
            lines.append(current);
            current = word;
        }
    }
    if (!current.isEmpty())
        lines.append(current);
    return lines;
}

QByteArray ReceiptService::renderSeparatorLine(int width) { return EscPos::separator('-', width); }

QByteArray ReceiptService::applySectionFormatting(const ReceiptTemplate::Section &section, const QString &text)
{
    QByteArray out;
    if (section.align == QLatin1String("center"))
        out += EscPos::alignCenter();
    else if (section.align == QLatin1String("right"))
        out += EscPos::alignRight();
    else
        out += EscPos::alignLeft();
    if (section.bold)
        out += EscPos::textBold(true);
    if (section.doubleHeight)
        out += EscPos::textDoubleHeight(true);
    if (section.doubleWidth)
        out += EscPos::textDoubleWidth(true);
    out += EscPos::text(text) + EscPos::lineFeed(1);
    // Styles are switched off after the line feed so that they do not reach the next line. The
    // alignment stays set, and each call begins by choosing its own.
    if (section.doubleWidth)
        out += EscPos::textDoubleWidth(false);
    if (section.doubleHeight)
        out += EscPos::textDoubleHeight(false);
    if (section.bold)
        out += EscPos::textBold(false);
    return out;
}

QString ReceiptService::replacePlaceholders(const QString &format, const QVariantMap &context, int lineWidth)
{
    static const QRegularExpression placeholder(QStringLiteral("\\{([^}]+)\\}"));
    QString out = format;
    // Keys are read from the unchanged format, while replacements go into out at every place the
    // key occurs. Unknown keys stay in the text, braces included.
    auto it = placeholder.globalMatch(format);
    while (it.hasNext()) {
        const QString key = it.next().captured(1);
        if (key == QLatin1String("spaces"))
            continue;
        const auto found = context.constFind(key);
        if (found == context.constEnd())
            continue;
        const QVariant &value = found.value();
        // Each int or double is printed as a rounded price, so a count or a fraction must be
        // passed as a string to keep its form.
        const int type = value.typeId();
        const QString text = (type == QMetaType::Double || type == QMetaType::Int) ? formatPrice(value.toDouble())
                                                                                     : value.toString();
        out.replace(QLatin1Char('{') + key + QLatin1Char('}'), text);
    }

    // Done last, because the fill depends on the length of the replaced values. With a line of 20,
    // "Total{spaces}500" has 5 characters before and 3 after, which gives 12 blanks. Text already
    // too long gets none.
    const qsizetype at = out.indexOf(SpacesPlaceholder);
    if (at >= 0) {
        const qsizetype after = out.size() - at - SpacesPlaceholder.size();
        const qsizetype fill = lineWidth - at - after;
        out.replace(at, SpacesPlaceholder.size(), fill > 0 ? QString(fill, QLatin1Char(' ')) : QString());
    }
    return out;
}

QString localizeCashLabel(const QString &name)
{
    // The whole name must match, in upper or lower case; other payment names are returned as they
    // are.
    if (name.compare(QLatin1String("Cash"), Qt::CaseInsensitive) == 0)
        return QObject::tr("Tunai");
    return name;
}

} // namespace Tillora::Services::Print
