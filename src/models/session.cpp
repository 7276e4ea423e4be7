/*
 * Builds session values from the variant maps of middleware replies. Session::fromVariantMap reads
 * the flat fields first, then the payment summaries and the sales breakdown, whose nested lists
 * become typed rows. Text and flags go through JsonHelper, amounts and counts through the two
 * small helpers here, and timestamps through Session::parseDateTime. Values that are absent or
 * cannot be converted end as zero, empty or a null date, so callers get a usable Session without
 * an error path.
 */
#include "models/session.h"

#include "utils/jsonhelper.h"

namespace Tillora::Models {

using Utils::JsonHelper;

namespace {

// Registered once so sessions can travel through queued signals and QVariant.
const int s_sessionTypeId = qRegisterMetaType<Session>("Tillora::Models::Session");

double doubleOf(const QVariantMap &map, const QString &key)
{
    return map.value(key).toDouble();
}

// Reads counters at 64 bits to match the qint64 fields; an absent key gives 0.
qint64 longOf(const QVariantMap &map, const QString &key)
{
    return map.value(key).toLongLong();
}

} // namespace

QDateTime Session::parseDateTime(const QString &text)
{
    if (text.isEmpty())
        return QDateTime();
    // ISO text is tried first; the patterns below are a fallback, taken in order until one gives a
    // valid date-time.
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODate);
    if (parsed.isValid())
        return parsed;
    static const QString patterns[] = {
        QStringLiteral("yyyy-MM-dd HH:mm:ss"),
        QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"),
        QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"),
    };
    for (const QString &pattern : patterns) {
        parsed = QDateTime::fromString(text, pattern);
        if (parsed.isValid())
            return parsed;
    }
    return QDateTime();
}

Session Session::fromVariantMap(const QVariantMap &map)
{
    // Marks the registration constant as used to avoid a compiler warning; the registration itself
    // has already run during static initialisation.
    Q_UNUSED(s_sessionTypeId);
    Session s;
    s.id = JsonHelper::getInt(map, QStringLiteral("id"), 0);
    s.machineId = JsonHelper::getInt(map, QStringLiteral("machine_id"), 0);
    s.machineName = JsonHelper::getString(map, QStringLiteral("machine_name"));
    s.userId = JsonHelper::getInt(map, QStringLiteral("user_id"), 0);
    s.userName = JsonHelper::getString(map, QStringLiteral("user_name"));
    s.userUsername = JsonHelper::getString(map, QStringLiteral("user_username"));

    s.openedAt = parseDateTime(JsonHelper::getString(map, QStringLiteral("opened_at")));
    s.openingBalance = doubleOf(map, QStringLiteral("opening_balance"));
    s.closedAt = parseDateTime(JsonHelper::getString(map, QStringLiteral("closed_at")));
    s.closingBalance = doubleOf(map, QStringLiteral("closing_balance"));

    s.notes = JsonHelper::getString(map, QStringLiteral("notes"));
    s.status = JsonHelper::getInt(map, QStringLiteral("status"), 0);
    s.syncedToOdoo = JsonHelper::getBool(map, QStringLiteral("synced_to_odoo"), false);

    s.transactionCount = longOf(map, QStringLiteral("transaction_count"));
    s.transactionTotal = doubleOf(map, QStringLiteral("transaction_total"));
    s.totalRounding = doubleOf(map, QStringLiteral("total_rounding"));

    const QVariant revenue = map.value(QStringLiteral("theoretical_revenue"));
    // A null or absent revenue leaves the field at its initial 0.0.
    if (revenue.isValid() && !revenue.isNull())
        s.theoreticalRevenue = revenue.toDouble();

    if (map.contains(QStringLiteral("payment_summaries"))) {
        const QVariantList summaries = map.value(QStringLiteral("payment_summaries")).toList();
        for (const QVariant &entry : summaries) {
            // An entry that is not a map becomes an empty one, so it still adds a summary, with id
            // 0, empty texts and zero totals. Two entries in the reply thus give two summaries, in
            // the same order.
            const QVariantMap m = entry.toMap();
            PaymentMethodSummary summary;
            summary.paymentMethodId = m.value(QStringLiteral("payment_method_id")).toInt();
            summary.paymentMethodName = m.value(QStringLiteral("payment_method_name")).toString();
            summary.paymentMethodType = m.value(QStringLiteral("payment_method_type")).toString();
            summary.totalAmount = doubleOf(m, QStringLiteral("total_amount"));
            summary.transactionCount = longOf(m, QStringLiteral("transaction_count"));
            s.paymentSummaries.append(summary);
        }
    }

    if (map.contains(QStringLiteral("sales_breakdown"))) {
        const QVariantMap b = map.value(QStringLiteral("sales_breakdown")).toMap();
        s.salesTotalCount = longOf(b, QStringLiteral("total_count"));
        s.salesTotalAmount = doubleOf(b, QStringLiteral("total_amount"));
        s.voucherCount = longOf(b, QStringLiteral("voucher_count"));
        s.voucherAmount = doubleOf(b, QStringLiteral("voucher_amount"));
        // A breakdown without this list yields no rows, while its totals are still taken.
        const QVariantList parkir = b.value(QStringLiteral("parkir")).toList();
        for (const QVariant &entry : parkir) {
            const QVariantMap m = entry.toMap();
            ParkirRow row;
            row.name = m.value(QStringLiteral("name")).toString();
            row.count = longOf(m, QStringLiteral("count"));
            row.amount = doubleOf(m, QStringLiteral("amount"));
            s.parkirRows.append(row);
        }
        // Depends on the key being present, not on the amounts, so a breakdown whose totals are
        // all zero can be told from a reply without one.
        s.hasSalesBreakdown = true;
    }
    return s;
}

} // namespace Tillora::Models
