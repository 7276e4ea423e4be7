// The parking and bonus-claim slips printed after a sale's receipt.
#include "services/config/settingsservice.h"
#include "services/print/receiptservice.h"
#include "utils/logger.h"
#include "utils/print/escpos.h"

#include <cmath>

namespace Tillora::Services::Print {

using Utils::Print::EscPos;

namespace {

// Each text line brings its own feed, so slips are built by plain concatenation.
QByteArray line(const QString &text) { return EscPos::text(text) + EscPos::lineFeed(1); }

// Surrounding blanks and case do not matter, but the whole tag must match: " parkir " counts,
// "Parkir VIP" does not.
bool isParkirTag(const QVariant &tag)
{
    return tag.toString().trimmed().compare(QLatin1String("Parkir"), Qt::CaseInsensitive) == 0;
}

bool hasParkirTag(const QVariantMap &item)
{
    const QVariantList tags = item.value(QStringLiteral("product_tag_names")).toList();
    return std::any_of(tags.cbegin(), tags.cend(), isParkirTag);
}

// "Tanggal : <date>  v<version>", the version on a line of its own when the
// whole would not fit the paper.
QByteArray dateLines(const QString &label, const QString &date, int width)
{
    const QString version = QStringLiteral("v") + ReceiptService::buildVersion();
    // With width 32, a 10-character label, a 16-character date, two spaces and "v1.2.3" make 34,
    // so the version moves to its own line. At width 42 they stay together.
    const QString whole = label + date + QStringLiteral("  ") + version;
    if (whole.size() <= width)
        return line(whole);
    return line(label + date) + line(version);
}

// The feeds after the last line, then the plain full cut when auto-cut is on.
QByteArray slipEnd(const Config::SettingsService *settings)
{
    // The feeds come before the cut so that the last printed line has moved on by the time the
    // paper is cut.
    QByteArray out = EscPos::lineFeed(8);
    const int extra = settings->getEscPosExtraLineFeed();
    if (extra > 0)
        out += EscPos::lineFeed(extra);
    if (settings->getEscPosAutoCut())
        out += EscPos::cutFull();
    return out;
}

} // namespace

// Returns one row per unit sold, not per item: a tagged item with quantity 3 appears three times,
// and each copy can become a slip of its own. The order follows the sale's items.
QVariantList ReceiptService::getParkirItems(const QVariantMap &sold)
{
    QVariantList rows;
    qint64 wanted = 0;
    for (const QVariant &value : sold.value(QStringLiteral("items")).toList()) {
        if (value.metaType().id() != QMetaType::QVariantMap)
            continue;
        const QVariantMap item = value.toMap();
        // A reward line gets no slip, even when its product carries the tag.
        if (item.value(QStringLiteral("is_reward_line")).toBool() || !hasParkirTag(item))
            continue;
        // "qty" wins whenever the key is present, whatever it holds. "count" is read only without
        // it, and an item with neither counts as one unit.
        const QVariant qty = item.contains(QStringLiteral("qty")) ? item.value(QStringLiteral("qty"))
                                                                  : item.value(QStringLiteral("count"), 1.0);
        const double units = std::trunc(qty.toDouble());
        // Fractions are dropped, so 2.7 gives 2, while 0.5, zero, negative and unreadable
        // quantities all give 1. The upper bound keeps the conversion to an integer defined for
        // huge or infinite values.
        const qint64 count = units >= 1.0 ? (units < 1e12 ? qint64(units) : qint64(1e12)) : 1;
        wanted += count;
        // Testing the cap inside the loop ends it early even for an enormous count. "wanted" has
        // already taken the full count, so the warning below can report how many slips were asked
        // for.
        for (qint64 i = 0; i < count && rows.size() < MaxParkirSlipsPerSale; ++i)
            rows.append(item);
    }
    if (wanted > rows.size()) {
        Utils::Logger::instance()->warning(QStringLiteral("Parking slips for sale %1 capped at %2 of %3")
                                               .arg(sold.value(QStringLiteral("number")).toString())
                                               .arg(rows.size())
                                               .arg(wanted));
    }
    return rows;
}

// Stops at the first tagged item. Reward lines count here, unlike in getParkirItems, so true does
// not promise that function returns a row.
bool ReceiptService::soldHasParkirTag(const QVariantMap &sold)
{
    for (const QVariant &value : sold.value(QStringLiteral("items")).toList()) {
        if (value.metaType().id() == QMetaType::QVariantMap && hasParkirTag(value.toMap()))
            return true;
    }
    return false;
}

// Only the name comes from the parking row; number and date come from the sale. Without settings
// the result is empty, because paper width and cutting depend on them.
QByteArray ReceiptService::generateParkirReceipt(const QVariantMap &sold, const QVariantMap &parkingRow,
                                                 const Config::SettingsService *settings)
{
    if (!settings)
        return {};
    const QString name = parkingRow.value(QStringLiteral("name")).toString();
    const QString date = saleDateTimeText(sold.value(QStringLiteral("created_at")).toString());

    QByteArray out = EscPos::init() + EscPos::textNormal() + EscPos::lineFeed(1);
    // Double height covers the title alone, while bold stays on for the optional name and is
    // switched off after it.
    out += EscPos::alignCenter() + EscPos::textBold(true) + EscPos::textDoubleHeight(true)
           + line(tr("Venmira Parkir")) + EscPos::textDoubleHeight(false);
    if (!name.isEmpty())
        out += line(name);
    out += EscPos::textBold(false) + EscPos::lineFeed(1) + EscPos::alignLeft();
    out += line(tr("No. Transaksi: %1").arg(sold.value(QStringLiteral("number")).toString()));
    out += dateLines(tr("Tanggal : "), date, settings->resolveCharsPerLine());
    return out + slipEnd(settings);
}

QByteArray ReceiptService::generateBonusClaimSlip(const QVariantMap &sold, const QVariantList &bonusItems,
                                                  const Config::SettingsService *settings)
{
    if (!settings || bonusItems.isEmpty())
        return {};
    const int w = settings->resolveCharsPerLine();
    // Built once for the paper width and used four times to frame the header, the product list and
    // the closing text.
    const QByteArray rule = EscPos::separator('=', w);
    const QString date = saleDateTimeText(sold.value(QStringLiteral("created_at")).toString());

    QByteArray out = EscPos::init() + EscPos::textNormal() + EscPos::lineFeed(1);
    out += EscPos::alignCenter() + EscPos::textBold(true) + EscPos::textDoubleHeight(true)
           + line(tr("KLAIM BONUS PROMOSI")) + EscPos::textDoubleHeight(false) + EscPos::textBold(false);
    out += rule + EscPos::alignLeft();
    out += line(tr("No. Transaksi: %1").arg(sold.value(QStringLiteral("number")).toString()));
    out += dateLines(tr("Tanggal      : "), date, w);
    out += rule + EscPos::lineFeed(1);
    out += EscPos::textBold(true) + line(tr("Produk Bonus:")) + EscPos::textBold(false);
    for (const QVariant &value : bonusItems) {
        if (value.metaType().id() != QMetaType::QVariantMap)
            continue;
        const QVariantMap item = value.toMap();
        // Both values go in through one arg call, so a product name that itself contains "%2" is
        // printed as it is.
        QString text = tr("- %1 x %2")
                           .arg(item.value(QStringLiteral("name")).toString(),
                                formatQty(item.value(QStringLiteral("qty"), 1.0).toDouble()));
        // Keeps an entry on one line: at width 32, a 40-character text becomes its first 29
        // characters plus three dots. The lower bound of 0 matters for widths under 3, since a
        // negative length would make left return the whole text.
        if (text.size() > w)
            text = text.left(qMax(0, w - 3)) + QStringLiteral("...");
        out += line(text);
    }
    out += EscPos::lineFeed(1) + rule;
    out += EscPos::alignCenter() + line(tr("Tunjukkan struk ini di")) + line(tr("Customer Service untuk"))
           + line(tr("klaim produk bonus Anda"));
    out += rule + slipEnd(settings);
    return out;
}

} // namespace Tillora::Services::Print
