// The sale receipt: its blocks and their assembly by the stored template.
#include "services/print/receiptservice.h"

#include "utils/buildinfo.h"
#include "services/config/settingsservice.h"
#include "utils/logger.h"
#include "utils/money.h"
#include "utils/print/escpos.h"

#include <QDateTime>
#include <QMetaType>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>

namespace Tillora::Services::Print {

using Utils::Print::EscPos;
using Section = ReceiptTemplate::Section;

namespace {

// Item::kind() compares the start of a barcode with these two prefixes, case-sensitively, and does
// so just for lines flagged as rewards.
const QString VoucherPrefix = QStringLiteral("VOUCHER_");
const QString DiscountPrefix = QStringLiteral("PRODUCT_DISCOUNT_");

QString str(const QVariantMap &map, const char *key) { return map.value(QLatin1String(key)).toString(); }
// The fallback stands in for an absent key alone. A key that is present but does not convert to a
// number gives 0, so a "count" of "abc" reads as 0 and not as 1.
double num(const QVariantMap &map, const char *key, double fallback = 0.0)
{
    const auto it = map.constFind(QLatin1String(key));
    return it == map.constEnd() ? fallback : it.value().toDouble();
}

// Sends no alignment or style of its own, so the text prints in whatever state the printer is in.
// Callers that need a certain alignment send it first.
QByteArray plainLine(const QString &text) { return EscPos::text(text) + EscPos::lineFeed(1); }

QByteArray styledLine(const Section &section, const QVariantMap &context, int width)
{
    // The placeholders are filled first and the formatting is applied to the finished text.
    return ReceiptService::applySectionFormatting(section,
                                                  ReceiptService::replacePlaceholders(section.format, context, width));
}

Section unstyled(Section section)
{
    // The section came in by value, so the template itself keeps its styles. Alignment is left
    // alone: the plain lines under a name still line up with it.
    section.bold = false;
    section.doubleHeight = false;
    section.doubleWidth = false;
    return section;
}

// w copies of the first character of `chars` under "separator" in the
// section's format, as a plain line; nothing without a character.
QByteArray separatorLine(const Section &section, const QString &chars, int width)
{
    if (chars.isEmpty())
        return {};
    const QVariantMap context{{QStringLiteral("separator"), QString(qMax(width, 0), chars.at(0))}};
    return plainLine(ReceiptService::replacePlaceholders(section.format, context, width));
}

// Text lines split at line breaks, empty ones dropped.
QStringList nonEmptyLines(const QString &text)
{
    // Static, so the pattern is compiled on the first call and reused afterwards.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    return text.split(breaks, Qt::SkipEmptyParts);
}

// left + at least one space + right, filling the width.
QString spread(const QString &left, const QString &right, int width)
{
    // Sides of 9 and 6 characters on a width of 32 get 17 spaces between them. Neither side is
    // cut: 20 and 15 characters still get one space and come to 36.
    return left + QString(qMax(1, width - int(left.size()) - int(right.size())), QLatin1Char(' ')) + right;
}

// The first n characters and "..." (a negative n counts as 0).
QString cutWithDots(const QString &text, int n) { return text.left(qMax(0, n)) + QStringLiteral("..."); }

// A card number as printed: never more than its last four characters.
QString maskedCard(const QString &cardNumber) { return QStringLiteral("xxxx-") + cardNumber.right(4); }

// One sale line read out of its map. Both item builders and the savings sum go through this type,
// so the map keys are spelled in one place, readItems().
struct Item
{
    QString name;
    double qty = 1.0;
    double price = 0.0;
    // An amount of money for the whole line, not a percentage: it is printed as a price and added
    // to the savings without being multiplied by the quantity.
    double discount = 0.0;
    double total = 0.0;
    QString note;
    QString barcode;
    bool isReward = false;

    // Selects the layout of a line. The last three kinds apply to reward lines alone.
    enum class Kind { Normal, Voucher, Discount, Free };
    Kind kind() const
    {
        // An ordinary line stays Normal even with a negative price or a barcode that carries one
        // of the prefixes.
        if (!isReward)
            return Kind::Normal;
        // Must come before the price test. A voucher with a price of -5000 would otherwise count
        // as a Discount, and the items table prints no line for those.
        if (barcode.startsWith(VoucherPrefix))
            return Kind::Voucher;
        if (price < 0.0 || barcode.startsWith(DiscountPrefix))
            return Kind::Discount;
        // What remains is a reward with neither prefix and a price that is not negative.
        return Kind::Free;
    }
};

double quantityOf(const QVariantMap &map)
{
    // The presence of "qty" decides, not its value: qty 0 with count 3 gives 0, count 3 alone
    // gives 3, and a map with neither key gives 1.
    if (map.contains(QStringLiteral("qty")))
        return num(map, "qty");
    return num(map, "count", 1.0);
}

// The map elements of an item list; anything else is skipped.
QList<Item> readItems(const QVariantList &list)
{
    QList<Item> items;
    items.reserve(list.size());
    for (const QVariant &value : list) {
        if (!value.canConvert<QVariantMap>())
            continue;
        const QVariantMap map = value.toMap();
        Item item;
        item.name = str(map, "name");
        item.qty = quantityOf(map);
        item.price = num(map, "price");
        item.discount = num(map, "discount");
        item.total = num(map, "total");
        item.note = str(map, "note");
        item.barcode = str(map, "barcode");
        item.isReward = map.value(QStringLiteral("is_reward_line")).toBool();
        items.append(item);
    }
    return items;
}

// Halves round away from zero, so 12.5 points print as 13. The digits carry no grouping.
QString pointsText(double points) { return QString::number(qint64(std::llround(points))); }

// The cash rounding: what brings the cash due up to a multiple of Rp 100,
// through the shared money rule (whole cents first, so binary noise in a
// total never becomes a rounding line).
double cashRounding(double due)
{
    // In a mixed payment the other methods may already cover the total. The cash due is then zero
    // or negative, and there is nothing to round.
    if (due <= 0.0)
        return 0.0;
    // A due of 12345 goes up to 12400 and gives 55; 12400 gives 0. The floor at 0 covers a due
    // such as 12400.004, where rounding to whole cents first lands just below the due and the
    // difference turns negative.
    return qMax(0.0, Utils::Money::roundUpToHundred(due) - due);
}

QByteArray copyLine(int width)
{
    // The 4 is the length of "COPY". A width of 32 gives 14 dashes on each side; 33 also gives 14,
    // one short, and the padding below adds the missing dash at the right. With a width under 4
    // the word stands alone.
    const int n = qMax(0, (width - 4) / 2);
    QString text = QString(n, QLatin1Char('-')) + QStringLiteral("COPY") + QString(n, QLatin1Char('-'));
    if (text.size() < width)
        text += QString(width - text.size(), QLatin1Char('-'));
    // The printer stays centred after this line, so a following line that needs another alignment
    // has to set it.
    return EscPos::alignCenter() + plainLine(text);
}

// Just an empty string counts as missing; a stored value of blanks is kept.
QString orDefault(const QString &stored, const QString &fallback) { return stored.isEmpty() ? fallback : stored; }

} // namespace

QString ReceiptService::saleDateTimeText(const QString &createdAt)
{
    // Starts out invalid, so an empty text and an unreadable one both end in the fallback to the
    // current time.
    QDateTime at;
    if (!createdAt.isEmpty()) {
        at = QDateTime::fromString(createdAt, Qt::ISODate);
        if (!at.isValid())
            at = QDateTime::fromString(createdAt, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    }
    // A sale without a usable timestamp therefore shows the time of printing, also when it is
    // printed again later.
    if (!at.isValid())
        at = QDateTime::currentDateTime();
    // A text with a zone is converted here: 10:00:00Z prints as 17:00 on a till at UTC+7. A text
    // without a zone is already taken as local time and stays as it is.
    return at.toLocalTime().toString(QStringLiteral("dd-MM-yyyy HH:mm"));
}

QString ReceiptService::buildVersion() { return QString::fromUtf8(Core::BUILD_VERSION); }

// --- Head of the receipt ---------------------------------------------------

QByteArray ReceiptService::buildCompanyName(const ReceiptTemplate &t, const QString &companyName, const QString &npwp,
                                            const QString &companyAddress)
{
    // This switch also covers the tax number and the address. An empty company name, by contrast,
    // drops just its own line.
    if (!t.companyName.enabled)
        return {};
    QByteArray out;
    if (!companyName.isEmpty())
        out += styledLine(t.companyName, {{QStringLiteral("companyName"), companyName}}, t.charWidth);
    // The tax number and the address share the name's alignment but not its bold or enlarged
    // print.
    const Section plain = unstyled(t.companyName);
    const QString taxNumber = npwp.trimmed();
    // The digits are collected without their punctuation, so a number stored with or without dots
    // is grouped the same way.
    if (!taxNumber.isEmpty()) {
        QString digits;
        for (const QChar c : taxNumber) {
            if (c.isDigit())
                digits += c;
        }
        const QString value = digits.size() == 15 ? QStringLiteral("%1.%2.%3.%4-%5.%6")
                                                        .arg(digits.mid(0, 2), digits.mid(2, 3), digits.mid(5, 3),
                                                             digits.mid(8, 1), digits.mid(9, 3), digits.mid(12, 3))
                                                  : taxNumber;
        out += applySectionFormatting(plain, QStringLiteral("NPWP no. %1").arg(value));
    }
    // nonEmptyLines() drops lines of zero length but keeps those made of blanks, so each line is
    // trimmed and tested once more.
    for (const QString &part : nonEmptyLines(companyAddress.trimmed())) {
        const QString line = part.trimmed();
        if (!line.isEmpty())
            out += applySectionFormatting(plain, line);
    }
    return out;
}

QByteArray ReceiptService::buildBranchName(const ReceiptTemplate &t, const QString &branchName,
                                           const QString &branchAddress, const QString &branchPhone)
{
    // Switches off the phone number too. With the section on, the phone prints even when the
    // branch has no name.
    if (!t.branchName.enabled)
        return {};
    QByteArray out;
    if (!branchName.isEmpty()) {
        out += EscPos::lineFeed(1);
        QString printed = branchName.toUpper();
        // The first address line supplies one word for the end of the branch name, to tell
        // branches with similar names apart on paper. Without a usable word the name prints alone.
        const QStringList lines = nonEmptyLines(branchAddress);
        if (!lines.isEmpty()) {
            // The loop variable is a copy because the body strips dots and commas from it.
            for (QString word : lines.first().trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                word.remove(QLatin1Char('.')).remove(QLatin1Char(','));
                const QString upper = word.toUpper();
                // Skips the word for "street" and words that were nothing but punctuation. For
                // "Jl." followed by "MELATI," the first is passed over and the second adds " -
                // Melati".
                if (word.isEmpty() || upper == QLatin1String("JL") || upper == QLatin1String("JALAN"))
                    continue;
                printed += QStringLiteral(" - ") + word.left(1).toUpper() + word.mid(1).toLower();
                // One word is enough; the rest of the address is not printed here.
                break;
            }
        }
        out += styledLine(t.branchName, {{QStringLiteral("branchName"), printed}}, t.charWidth);
    }
    const QString phone = branchPhone.trimmed();
    if (!phone.isEmpty())
        out += applySectionFormatting(unstyled(t.branchName), phone);
    return out;
}

// The date line has no block of its own. The assembly runs this method under the storeName
// section's switch, order and condition, so those govern the date line as well.
QByteArray ReceiptService::buildHeader(const ReceiptTemplate &t, const QString &storeName, const QString &dateTime)
{
    QByteArray out;
    if (t.storeName.enabled)
        out += styledLine(t.storeName, {{QStringLiteral("storeName"), storeName}}, t.charWidth);
    // These two feeds are sent whether or not either line is enabled.
    out += EscPos::lineFeed(2);
    if (t.dateTime.enabled)
        out += styledLine(t.dateTime, {{QStringLiteral("dateTime"), dateTime}}, t.charWidth);
    return out;
}

QByteArray ReceiptService::buildStoreSubtitle(const ReceiptTemplate &t, const QString &subtitle)
{
    if (!t.storeSubtitle.enabled || subtitle.isEmpty())
        return {};
    QByteArray out;
    // Each line passes through the section's format separately, so alignment and style apply to
    // every line of a subtitle with line breaks.
    for (const QString &part : nonEmptyLines(subtitle))
        out += styledLine(t.storeSubtitle, {{QStringLiteral("storeSubtitle"), part.trimmed()}}, t.charWidth);
    return out;
}

QByteArray ReceiptService::buildTransactionInfo(const ReceiptTemplate &t, const QString &dateTime,
                                                const QString &transactionNumber, const QString &cashierName)
{
    QByteArray out;
    if (t.transactionInfo.enabled) {
        out += styledLine(t.transactionInfo,
                          {{QStringLiteral("dateTime"), dateTime},
                           {QStringLiteral("transNumber"), transactionNumber},
                           {QStringLiteral("cashierName"), cashierName}},
                          t.charWidth);
    }
    // The rule below the block depends on its own switch, not on the one for the transaction
    // details.
    if (t.separator.enabled)
        out += separatorLine(t.separator, t.separatorChar, t.charWidth);
    return out;
}

// --- Items -----------------------------------------------------------------

QByteArray ReceiptService::buildItemsList(const ReceiptTemplate &t, const QVariantList &list)
{
    // This is the layout for templates without an items table: a name line cut to the width, then
    // a quantity and price line. buildItemsTable() wraps long names instead.
    const int w = t.charWidth;
    QByteArray out;
    for (const Item &item : readItems(list)) {
        const QString name = truncate(item.name, w);
        const Item::Kind kind = item.kind();
        // Reward lines use a fixed layout. They ignore the itemLine switch and format, and they
        // print no note.
        if (kind != Item::Kind::Normal) {
            QString head;
            if (kind == Item::Kind::Voucher)
                head = QStringLiteral("[-] ") + tr("VOUCHER");
            else if (kind == Item::Kind::Discount)
                head = QStringLiteral("[-] ") + tr("DISC");
            else
                head = QStringLiteral("[+] ") + tr("FREE");
            // The name already fits the width, but the label in front makes it longer, so the
            // joined text is cut again.
            out += EscPos::alignLeft() + plainLine(truncate(head + QStringLiteral(": ") + name, w));
            out += EscPos::alignLeft()
                   + plainLine(spread(formatQty(item.qty) + QStringLiteral(" x ") + formatPrice(item.price),
                                      formatPrice(item.total), w));
            continue;
        }
        if (t.itemLine.enabled) {
            QVariantMap context{{QStringLiteral("itemName"), name},
                                {QStringLiteral("qty"), formatQty(item.qty)},
                                {QStringLiteral("price"), formatPrice(item.price)},
                                {QStringLiteral("itemTotal"), formatPrice(item.total)}};
            // The key exists just for a positive discount, under the same test that adds the
            // {discount} part to the second line.
            if (item.discount > 0.0)
                context.insert(QStringLiteral("discount"), formatPrice(item.discount));
            Section line = t.itemLine;
            // A template may leave the format empty; the name line then prints the bare name. The
            // change is made on a copy because the template is const.
            if (line.format.isEmpty())
                line.format = QStringLiteral("{itemName}");
            out += styledLine(line, context, w);
            // This second line is fixed and does not follow the template's format. {spaces} has no
            // entry in the context; it is left to replacePlaceholders(), which is given the width.
            QString second = QStringLiteral("{qty} x {price}{spaces}{itemTotal}");
            if (item.discount > 0.0)
                second += QStringLiteral(" (-{discount})");
            out += EscPos::alignLeft() + plainLine(replacePlaceholders(second, context, w));
        }
        // Stands outside the itemLine test, so notes can print while the item lines are switched
        // off.
        if (!item.note.isEmpty() && t.itemNote.enabled)
            out += styledLine(t.itemNote, {{QStringLiteral("note"), item.note}}, w);
    }
    if (t.separator.enabled)
        out += separatorLine(t.separator, t.itemSeparatorChar, w);
    return out;
}

QByteArray ReceiptService::buildItemsTable(const ReceiptTemplate &t, const QVariantList &list)
{
    if (!t.itemsTable.enabled)
        return {};
    QByteArray out;
    const bool compressed = t.useCompressedItemFont;
    // Font B is narrower, so more characters fit on a line: 32 becomes 42 (128 / 3, rounded down)
    // and 48 becomes 64. Everything measured inside this block must use this width and not
    // t.charWidth.
    const int width = compressed ? t.charWidth * 4 / 3 : t.charWidth;
    // Has to be paired with the switch back to font A at the end. Leaving this method in between
    // would print the following blocks in the small font.
    if (compressed)
        out += EscPos::selectFontB();
    out += EscPos::alignLeft();

    if (t.itemsTableHeader.enabled) {
        const QStringList columns = t.itemsTable.columns.isEmpty()
                                        ? QStringList{QStringLiteral("Name"), QStringLiteral("Total")}
                                        : t.itemsTable.columns;
        QList<int> widths = t.itemsTable.columnWidths;
        // Starts with one character for the gap between each pair of columns. Two columns of 20
        // and 11 need 1 + 20 + 11 = 32 and just fit a width of 32; 20 and 12 need 33 and are
        // recalculated.
        int needed = int(columns.size()) - 1;
        for (int v : std::as_const(widths))
            needed += v;
        // Stored widths may have been chosen for wider paper, so they are dropped when they no
        // longer fit.
        if (widths.isEmpty() || needed > width)
            widths = calculateColumnWidths(columns, width);
        const QStringList aligns = t.itemsTable.columnAligns.isEmpty()
                                       ? QStringList{QStringLiteral("left"), QStringLiteral("right")}
                                       : t.itemsTable.columnAligns;
        out += renderTableHeader(columns, widths, aligns) + renderSeparatorLine(width);
    }

    const QString zero = formatPrice(0.0);
    // The configured columns shape the heading alone. The rows below have their own two-line
    // layout.
    for (const Item &item : readItems(list)) {
        switch (item.kind()) {
        case Item::Kind::Voucher: {
            // "[-] VOUCHER: " is 13 characters: a longer name is cut so the
            // line never runs past the paper.
            const QString name = item.name.size() > width - 13 ? cutWithDots(item.name, width - 16) : item.name;
            out += EscPos::alignLeft() + plainLine(QStringLiteral("[-] VOUCHER: ") + name);
            out += plainLine(spread(formatQty(item.qty) + QStringLiteral(" x ") + formatPrice(item.price),
                                    formatPrice(item.total), width));
            break;
        }
        case Item::Kind::Discount:
            break; // shown in the savings line of the totals
        case Item::Kind::Free: {
            // On a width of 32, names over 20 characters are cut to 17 plus the dots. With the 7
            // characters of "[FREE] " that makes at most 27.
            const QString name = item.name.size() > width - 12 ? cutWithDots(item.name, width - 15) : item.name;
            out += EscPos::alignLeft() + plainLine(QStringLiteral("[FREE] ") + name);
            const double price = std::fabs(item.price);
            QString left = QStringLiteral("  ") + formatQty(item.qty) + QStringLiteral(" x ") + formatPrice(price);
            // The brackets show what the gift would have cost, while the right-hand column shows
            // zero: 2 pieces at 5000 print 10000 in brackets and 0 at the right.
            if (item.qty * price > 0.0)
                left += QStringLiteral("  (") + formatPrice(item.qty * price) + QLatin1Char(')');
            out += plainLine(spread(left, zero, width));
            break;
        }
        case Item::Kind::Normal: {
            // Set again for each item because the note of the item before is styled by its own
            // section and may have changed the alignment.
            out += EscPos::alignLeft();
            for (const QString &line : wordWrap(item.name, width))
                out += plainLine(line);
            QString left = QStringLiteral("  ") + formatQty(item.qty) + QStringLiteral(" x ") + formatPrice(item.price);
            if (item.discount > 0.0)
                left += QStringLiteral("  (") + formatPrice(item.discount) + QLatin1Char(')');
            out += plainLine(spread(left, formatPrice(item.total), width));
            if (!item.note.isEmpty() && t.itemNote.enabled)
                out += styledLine(t.itemNote, {{QStringLiteral("note"), item.note}}, width);
            break;
        }
        }
    }
    // Closes the table in any case; the template's separator switch is not consulted here.
    out += renderSeparatorLine(width);
    // Returns the printer to the normal font for the blocks that follow.
    if (compressed)
        out += EscPos::selectFontA();
    return out;
}

// --- Totals and payment ----------------------------------------------------

QByteArray ReceiptService::buildTotals(const ReceiptTemplate &t, double subtotal, double dpp, double tax,
                                       bool taxIncluded, double /*additionalCharge: printed with the payment*/,
                                       double total, double savings)
{
    // The caller passes the subtotal with the savings already taken off. Amounts go into the
    // context as plain doubles, unlike the item lines, so turning them into text is left to
    // replacePlaceholders().
    const int w = t.charWidth;
    QByteArray out;
    if (t.subtotal.enabled)
        out += styledLine(t.subtotal, {{QStringLiteral("subtotal"), subtotal}}, w);
    if (t.dpp.enabled)
        out += styledLine(t.dpp, {{QStringLiteral("dpp"), dpp}}, w);
    if (t.tax.enabled) {
        // The label is set to an empty text when tax comes on top, so its placeholder has a value
        // in both cases.
        out += styledLine(t.tax,
                          {{QStringLiteral("tax"), tax},
                           {QStringLiteral("taxIncludeLabel"), taxIncluded ? tr("(incl)") : QString()}},
                          w);
    }
    if (t.total.enabled)
        out += styledLine(t.total, {{QStringLiteral("total"), total}}, w);
    if (savings > 0.0 && t.savings.enabled)
        out += styledLine(t.savings, {{QStringLiteral("savings"), savings}}, w);
    return out;
}

namespace {

// Shared by the single and the split payment, so a method looks the same in both.
QByteArray methodLine(const ReceiptTemplate &t, const QString &label, double amount)
{
    return styledLine(t.paymentMethodName,
                      {{QStringLiteral("paymentMethodName"), localizeCashLabel(label)},
                       {QStringLiteral("paymentAmount"), amount}},
                      t.charWidth);
}

// Both lines print for positive amounts alone. An exact payment shows no change line, and a
// payment below the total does not print a negative one.
QByteArray roundingAndChange(const ReceiptTemplate &t, double rounding, double change)
{
    QByteArray out;
    if (rounding > 0.0 && t.rounding.enabled)
        out += styledLine(t.rounding, {{QStringLiteral("rounding"), rounding}}, t.charWidth);
    if (change > 0.0 && t.change.enabled)
        out += styledLine(t.change, {{QStringLiteral("change"), change}}, t.charWidth);
    return out;
}

} // namespace

QByteArray ReceiptService::buildPayment(const ReceiptTemplate &t, const QString &paymentMethodName, int paymentType,
                                        double amountPaid, double total, const QString &cardNumber, const QString &rrn,
                                        double additionalCharge)
{
    const int w = t.charWidth;
    QByteArray out;
    if (t.separator.enabled)
        out += separatorLine(t.separator, t.itemSeparatorChar, w);
    if (t.paymentMethodName.enabled) {
        QString label = paymentMethodName;
        // A missing method name is filled from the payment type, where 1 means cash.
        if (label.isEmpty())
            label = paymentType == 1 ? tr("Cash") : tr("Payment");
        out += methodLine(t, label, amountPaid);
    }
    if (t.payment.enabled)
        out += styledLine(t.payment, {{QStringLiteral("paymentAmount"), amountPaid}}, w);

    // Cash ends here, before the card and reference lines. The other types get neither a rounding
    // nor a change line.
    if (paymentType == 1) {
        double rounding = cashRounding(total);
        // The additional charge has no line of its own; it is part of the rounding amount.
        if (additionalCharge > 0.0)
            rounding += additionalCharge;
        // A total of 12345 paid with 20000 gives a rounding of 55 and a change of 7600. With an
        // additional charge of 500 the rounding line shows 555 and the change is 7100.
        return out + roundingAndChange(t, rounding, amountPaid - (total + rounding));
    }
    // A QRIS payment is identified by its reference number, so it shows that in place of a card
    // number, and nothing when the reference is empty.
    if (Utils::Money::isQrisMethod(paymentMethodName)) {
        if (t.rrn.enabled && !rrn.isEmpty())
            out += styledLine(t.rrn, {{QStringLiteral("rrn"), rrn}}, w);
    } else if (t.cardNumber.enabled) {
        // An empty number has to be caught before masking, which would otherwise print a bare
        // "xxxx-".
        const QString text = cardNumber.isEmpty() ? tr("N/A") : maskedCard(cardNumber);
        out += styledLine(t.cardNumber, {{QStringLiteral("cardNumber"), text}}, w);
    }
    return out;
}

QByteArray ReceiptService::buildMultiPayment(const ReceiptTemplate &t, const QVariantList &paymentLines, double total,
                                             double additionalCharge)
{
    // One payment of a split sale. The lines are read completely first, because the rounding needs
    // the sum of all of them.
    struct Line
    {
        QString name;
        double amount;
        bool cash;
        QString card;
        QString rrn;
    };
    QList<Line> lines;
    double paid = 0.0;
    double cash = 0.0;
    for (const QVariant &value : paymentLines) {
        if (!value.canConvert<QVariantMap>())
            continue;
        const QVariantMap map = value.toMap();
        // The default name applies when the key is absent; a name that is present but empty stays
        // empty.
        const Line line{map.contains(QStringLiteral("payment_method_name")) ? str(map, "payment_method_name")
                                                                              : tr("Payment"),
                        num(map, "amount"), map.value(QStringLiteral("is_cash_count")).toBool(),
                        str(map, "card_number"), str(map, "rrn")};
        paid += line.amount;
        if (line.cash)
            cash = line.amount;
        lines.append(line);
    }

    // Just the part left for cash is rounded, since the other methods pay exact amounts. For a
    // total of 52345 with 40000 by card and 15000 in cash, the cash due is 12345, which goes up to
    // 12400 and gives 55.
    double rounding = cash > 0.0 ? cashRounding(total - (paid - cash)) : 0.0;
    if (additionalCharge > 0.0)
        rounding += additionalCharge;
    // In the same example 55000 was paid against 52345 + 55 = 52400, so the change is 2600.
    const double change = qMax(0.0, paid - (total + rounding));

    const int w = t.charWidth;
    QByteArray out;
    if (t.separator.enabled)
        out += separatorLine(t.separator, t.itemSeparatorChar, w);
    for (const Line &line : std::as_const(lines)) {
        if (t.paymentMethodName.enabled)
            out += methodLine(t, line.name, line.amount);
        // A cash line has no card or reference number to show.
        if (line.cash)
            continue;
        if (Utils::Money::isQrisMethod(line.name)) {
            if (t.rrn.enabled && !line.rrn.isEmpty())
                out += styledLine(t.rrn, {{QStringLiteral("rrn"), line.rrn}}, w);
        } else if (!line.card.isEmpty() && t.cardNumber.enabled) {
            // A split payment leaves out a missing card number, where buildPayment() prints "N/A".
            out += styledLine(t.cardNumber, {{QStringLiteral("cardNumber"), maskedCard(line.card)}}, w);
        }
    }
    return out + roundingAndChange(t, rounding, change);
}

// --- Member, footer --------------------------------------------------------

QByteArray ReceiptService::buildCustomerInfo(const ReceiptTemplate &t, const QVariantMap &customer)
{
    const int w = t.charWidth;
    QByteArray out;
    if (t.separator.enabled)
        out += separatorLine(t.separator, t.separatorChar, w);
    // A line needs its data, its switch and a format that is not blank. The last test keeps a
    // cleared format from printing an empty line.
    const auto line = [&](bool holds, const Section &section, const QVariantMap &context) {
        if (holds && section.enabled && !section.format.trimmed().isEmpty())
            out += styledLine(section, context, w);
    };
    const QString number = str(customer, "number");
    const QString name = str(customer, "name");
    const int reward = customer.value(QStringLiteral("reward"), 0).toInt();
    const double earned = num(customer, "points_earned");
    // Tells an unknown balance from a balance of zero, which the default of num() would hide.
    const bool hasBalance = customer.contains(QStringLiteral("points_balance"));
    const double balance = num(customer, "points_balance");
    line(!number.isEmpty(), t.customerNumber, {{QStringLiteral("customerNumber"), number}});
    line(!name.isEmpty(), t.customerName, {{QStringLiteral("customerName"), name}});
    line(reward > 0, t.customerReward, {{QStringLiteral("rewardPoints"), reward}});
    line(earned > 0.0, t.memberPointsEarned, {{QStringLiteral("pointsEarned"), pointsText(earned)}});
    // A zero balance is shown just when this sale earned points: balance 0 with 5 points earned
    // prints 0, while balance 0 with nothing earned prints no line.
    line(hasBalance && (balance > 0.0 || earned > 0.0), t.memberPointsTotal,
         {{QStringLiteral("pointsTotal"), pointsText(balance)}});
    return out;
}

QByteArray ReceiptService::buildFooterSeparator(const ReceiptTemplate &t)
{
    // Has its own switch and format but takes its character from the setting that the upper
    // separators use.
    if (!t.footerSeparator.enabled)
        return {};
    return separatorLine(t.footerSeparator, t.separatorChar, t.charWidth);
}

// The assembly calls this method under the footer section's switch and condition. The version
// line, the final feeds and the cut depend on them too, although they are not part of the footer
// text.
QByteArray ReceiptService::buildFooter(const ReceiptTemplate &t, const QString &footerText, bool autoCut,
                                       int extraLineFeeds)
{
    const int w = t.charWidth;
    QByteArray out;
    if (t.footer.enabled && !footerText.isEmpty()) {
        QStringList lines = nonEmptyLines(footerText);
        // A text made of nothing but line breaks yields no lines. It is then used as a whole and
        // comes out as one empty line after trimming.
        if (lines.isEmpty())
            lines = {footerText};
        Section centred = t.footer;
        // The footer text is centred whatever alignment the template stores.
        centred.align = QStringLiteral("center");
        for (const QString &text : std::as_const(lines)) {
            // The 3 leaves room for the dots: on a width of 32 a line of 40 characters becomes 29
            // plus "...", again 32.
            const QString line = text.size() > w ? cutWithDots(text, w - 3) : text;
            out += styledLine(centred, {{QStringLiteral("footerText"), line.trimmed()}}, w);
        }
    }
    out += EscPos::lineFeed(1) + EscPos::alignRight() + EscPos::text(QStringLiteral("v") + buildVersion())
           + EscPos::lineFeed(1) + EscPos::alignLeft();
    if (autoCut) {
        // At least two lines are fed before the cut, even when the template and the setting add up
        // to less. The printer is reset first, so the feed does not depend on styles left by
        // earlier blocks.
        out += EscPos::init() + EscPos::lineFeed(qMax(2, t.lineFeedBeforeCut + extraLineFeeds))
               + EscPos::cutFullWithFeed(80);
    } else {
        // Without a cut the template's feed is used as it is, with no minimum, and a negative
        // extra feed is ignored.
        out += EscPos::lineFeed(t.lineFeedBeforeCut);
        if (extraLineFeeds > 0)
            out += EscPos::lineFeed(extraLineFeeds);
    }
    return out;
}

// --- Assembly --------------------------------------------------------------

QVariantMap ReceiptService::buildContext(const QVariantMap &sold, const QVariantMap &payment,
                                         const QVariantMap &customer)
{
    // These are the names and values that a section's condition is tested against. The printed
    // amounts do not come from here; the assembly reads them from the maps itself.
    const int customerId = customer.value(QStringLiteral("id"), 0).toInt();
    const QString cardNumber = str(payment, "card_number");
    const double additionalCharge = num(payment, "additional_charge");
    const double discount = num(payment, "discount");
    // A customer counts as present with an id above 0. Payment type 2 reads as "card"; any other
    // value, and a missing one, reads as "cash".
    return {
        {QStringLiteral("customerId"), customerId},
        {QStringLiteral("hasCustomer"), customerId > 0},
        {QStringLiteral("customerName"), str(customer, "name")},
        {QStringLiteral("customerNumber"), str(customer, "number")},
        {QStringLiteral("rewardPoints"), customer.value(QStringLiteral("reward_points"), 0).toInt()},
        {QStringLiteral("paymentType"),
         payment.value(QStringLiteral("payment_type"), 1).toInt() == 2 ? QStringLiteral("card")
                                                                       : QStringLiteral("cash")},
        {QStringLiteral("paymentAmount"), num(payment, "payment_amount")},
        {QStringLiteral("cardNumber"), cardNumber},
        {QStringLiteral("hasCardNumber"), !cardNumber.isEmpty()},
        {QStringLiteral("subtotal"), num(payment, "subtotal")},
        {QStringLiteral("tax"), num(payment, "tax")},
        {QStringLiteral("additionalCharge"), additionalCharge},
        {QStringLiteral("hasAdditionalCharge"), additionalCharge > 0.0},
        {QStringLiteral("total"), num(payment, "total")},
        {QStringLiteral("discount"), discount},
        {QStringLiteral("hasDiscount"), discount > 0.0},
        {QStringLiteral("itemCount"), qlonglong(sold.value(QStringLiteral("items")).toList().size())},
    };
}

QByteArray ReceiptService::generateReceipt(const QVariantMap &sold, const QVariantMap &payment,
                                           const QVariantMap &customer, const Config::SettingsService *settings,
                                           bool isCopy)
{
    // An empty result means there is nothing to send to the printer; the reason is in the log.
    if (!settings) {
        Utils::Logger::instance()->warning(QStringLiteral("ReceiptService: SettingsService is null"));
        return {};
    }
    ReceiptTemplate receiptTemplate = ReceiptTemplateManager::loadTemplate(settings);
    // The till's paper width replaces the one stored in the template before any block is laid out,
    // because every line length is derived from charWidth.
    receiptTemplate.charWidth = settings->resolveCharsPerLine();
    // The template's own choice is handed in, and the settings have the final say.
    receiptTemplate.useCompressedItemFont = settings->resolveCompressedItems(receiptTemplate.useCompressedItemFont);
    return generateReceiptWithTemplate(sold, payment, customer, receiptTemplate, settings, isCopy);
}

QByteArray ReceiptService::generateReceiptWithTemplate(const QVariantMap &sold, const QVariantMap &payment,
                                                       const QVariantMap &customer, const ReceiptTemplate &t,
                                                       const Config::SettingsService *settings, bool isCopy)
{
    // Checked here as well because this method can be called directly with a template. That
    // template is used as given, so its charWidth must already suit the paper.
    if (!settings) {
        Utils::Logger::instance()->warning(QStringLiteral("ReceiptService: SettingsService is null"));
        return {};
    }
    // The names, the subtitle and the footer text have defaults. The tax number, the addresses and
    // the phone do not: when empty, their parts are left out.
    const QString companyName = orDefault(settings->getCompanyName(), tr("CV. Delvantra"));
    const QString branchName = orDefault(settings->getBranchName(), tr("Venmira Satu"));
    const QString npwp = settings->getCompanyNpwp();
    const QString companyAddress = settings->getCompanyAddress();
    const QString branchAddress = settings->getBranchAddress();
    const QString branchPhone = settings->getBranchPhone();
    const QString appName = orDefault(settings->getAppName(), tr("CorvanPOS Minimarket"));
    const QString subtitle = orDefault(settings->getAppSubtitle(), tr("Jl. Harvelo"));
    const QString footerText = orDefault(settings->getReceiptFooterText(), tr("Barang dibeli tidak dapat ditukar"));
    const bool autoCut = settings->getEscPosAutoCut();
    const int extraLineFeeds = settings->getEscPosExtraLineFeed();

    const QString number = str(sold, "number");
    const QVariantList items = sold.value(QStringLiteral("items")).toList();
    const QString cashierName = payment.contains(QStringLiteral("cashier_name")) ? str(payment, "cashier_name")
                                                                                   : tr("Cashier");
    const double subtotal = num(payment, "subtotal");
    const double tax = num(payment, "tax");
    // Without the key, prices are taken to include the tax.
    const bool taxIncluded = payment.value(QStringLiteral("tax_price_include"), true).toBool();
    const double additionalCharge = num(payment, "additional_charge");
    const double total = num(payment, "total");
    const int paymentType = payment.value(QStringLiteral("payment_type"), 1).toInt();
    const double amountPaid = num(payment, "payment_amount");
    const QString cardNumber = str(payment, "card_number");
    const QString methodName = str(payment, "payment_method_name");
    const QString rrn = str(payment, "rrn");
    const QVariantList paymentLines = payment.value(QStringLiteral("payment_lines")).toList();
    const QVariantMap context = buildContext(sold, payment, customer);
    // Worked out once, so the header and the transaction details show the same time even when it
    // falls back to the current one.
    const QString dateTime = saleDateTimeText(str(sold, "created_at"));

    double savings = 0.0;
    // Savings are the discounts on the lines plus the value of lines with a negative price,
    // rewards or not. A discount of 2000 and one line at -5000 make 7000.
    for (const Item &item : readItems(items)) {
        if (item.discount > 0.0)
            savings += item.discount;
        if (item.price < 0.0)
            savings += std::fabs(item.price * item.qty);
    }
    // The stored subtotal is read as the amount before savings. With a subtotal of 100000, savings
    // of 10000 and a tax of 9000, the net subtotal is 90000; the tax base is 81000 when prices
    // include the tax and 90000 when they do not.
    const double netSubtotal = subtotal - savings;
    const double dpp = taxIncluded ? netSubtotal - tax : netSubtotal;

    // The payment block answers to any of its sections.
    Section paymentSection;
    paymentSection.enabled = t.payment.enabled || t.paymentMethodName.enabled || t.change.enabled
                             || t.rounding.enabled || t.cardNumber.enabled || t.rrn.enabled;
    // The block sits where the method name is placed, or at the position of the payment section
    // when the method name is off.
    paymentSection.order = t.paymentMethodName.enabled ? t.paymentMethodName.order : t.payment.order;

    // Taken over for its position. The switch and the condition are replaced below, so the block
    // can appear with any one of its five lines enabled.
    Section customerSection = t.customerNumber;
    customerSection.enabled = t.customerNumber.enabled || t.customerName.enabled || t.customerReward.enabled
                              || t.memberPointsEarned.enabled || t.memberPointsTotal.enabled;
    // Overrides a condition stored with customerNumber: without a customer the block, its
    // separator included, is skipped.
    customerSection.condition = QStringLiteral("hasCustomer");
    if (customerSection.enabled && !t.customerNumber.enabled)
        Utils::Logger::instance()->debug(QStringLiteral("Receipt: customer block shown without Cust number line"));

    // The block's text is produced by a function that runs after the checks, so a skipped block is
    // not built. The functions capture local variables by reference and must not outlive this
    // call. The name is used to place the COPY mark.
    struct SectionInfo
    {
        int order;
        QString name;
        std::function<QByteArray()> generate;
        Section section;
    };
    // Exactly one of the two item layouts enters the list, with the order, switch and condition of
    // its own section.
    const bool asTable = t.itemsTable.enabled && t.itemsTable.isTable;
    // The sequence written here is also the tie-breaker for equal order values. A block follows
    // the section given as its last member: the totals, for example, run under the subtotal
    // section.
    QList<SectionInfo> blocks{
        {t.companyName.order, QStringLiteral("companyName"),
         [&] { return buildCompanyName(t, companyName, npwp, companyAddress); }, t.companyName},
        {t.branchName.order, QStringLiteral("branchName"),
         [&] { return buildBranchName(t, branchName, branchAddress, branchPhone); }, t.branchName},
        {t.storeName.order, QStringLiteral("storeName"), [&] { return buildHeader(t, appName, dateTime); },
         t.storeName},
        {t.storeSubtitle.order, QStringLiteral("storeSubtitle"), [&] { return buildStoreSubtitle(t, subtitle); },
         t.storeSubtitle},
        {t.transactionInfo.order, QStringLiteral("transactionInfo"),
         [&] { return buildTransactionInfo(t, dateTime, number, cashierName); }, t.transactionInfo},
        asTable ? SectionInfo{t.itemsTable.order, QStringLiteral("itemsTable"),
                              [&] { return buildItemsTable(t, items); }, t.itemsTable}
                : SectionInfo{t.itemLine.order, QStringLiteral("itemsList"), [&] { return buildItemsList(t, items); },
                              t.itemLine},
        {t.subtotal.order, QStringLiteral("totals"),
         [&] { return buildTotals(t, netSubtotal, dpp, tax, taxIncluded, additionalCharge, total, savings); },
         t.subtotal},
        {paymentSection.order, QStringLiteral("payment"),
         [&] {
             // With no payment line or a single one, the receipt uses the payment's own fields and
             // not the contents of that line.
             if (paymentLines.size() < 2)
                 return buildPayment(t, methodName, paymentType, amountPaid, total, cardNumber, rrn, additionalCharge);
             return buildMultiPayment(t, paymentLines, total, additionalCharge);
         },
         paymentSection},
        {customerSection.order, QStringLiteral("customerInfo"), [&] { return buildCustomerInfo(t, customer); },
         customerSection},
        {t.footerSeparator.order, QStringLiteral("footerSeparator"), [&] { return buildFooterSeparator(t); },
         t.footerSeparator},
        {t.footer.order, QStringLiteral("footer"),
         [&] { return buildFooter(t, footerText, autoCut, extraLineFeeds); }, t.footer},
    };
    // The sort must be stable, or blocks with equal order values could change places.
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const SectionInfo &a, const SectionInfo &b) { return a.order < b.order; });

    // Clears styles that an earlier print job may have left in the printer.
    QByteArray out = EscPos::init() + EscPos::textNormal();
    for (const SectionInfo &block : std::as_const(blocks)) {
        // The switch and the condition both have to hold. A block skipped here also loses the COPY
        // mark that would follow it.
        if (!block.section.enabled || !t.evaluateCondition(block.section.condition, context))
            continue;
        out += block.generate();
        // A copy is marked twice, below the transaction details and below the payment.
        if (isCopy && (block.name == QLatin1String("transactionInfo") || block.name == QLatin1String("payment")))
            out += copyLine(t.charWidth);
    }
    return out;
}

} // namespace Tillora::Services::Print
