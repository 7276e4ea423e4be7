/*
 * Turns loosely typed maps into values the promotion code can compare. idValues parses an id list
 * and reports the shape it met; readIdList picks the key, runs idValues and collapses the result
 * into a set. checkDates tests a given day against the two validity bounds, each read through
 * readBound. No state is kept between calls, so they need no order.
 */
#include "services/promotion/promotionrules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

namespace Tillora::Services::Cashier::PromotionRules {

QVariant firstPresent(const QVariantMap &map, std::initializer_list<QString> keys)
{
    for (const QString &key : keys) {
        const auto it = map.constFind(key);
        if (it != map.constEnd())
            return it.value();
    }
    return QVariant();
}

QList<int> idValues(const QVariant &value, IdList::Form *form)
{
    QList<int> ids;
    *form = IdList::None;
    if (!value.isValid() || value.isNull())
        return ids;
    const int type = value.typeId();
    if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
        *form = IdList::List;
        const QVariantList elements = value.toList();
        ids.reserve(elements.size());
        for (const QVariant &element : elements)
            ids.append(element.toInt());
        return ids;
    }
    if (!value.canConvert<QString>())
        return ids;
    *form = IdList::Text;
    const QString text = value.toString();
    if (text.isEmpty() || text == QLatin1String("[]"))
        return ids;
    // Text "[3,3,7]" gives 3, 3, 7. Text that is no JSON array leaves the list empty while the
    // form stays Text, which tells it apart from an absent value.
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isArray())
        return ids;
    for (const QJsonValue &element : document.array())
        ids.append(element.toInt());
    return ids;
}

IdList readIdList(const QVariantMap &map, const QString &key, const QString &fallbackKey)
{
    IdList result;
    result.raw = firstPresent(map, {key, fallbackKey});
    const QList<int> ids = idValues(result.raw, &result.form);
    result.ids = QSet<int>(ids.cbegin(), ids.cend());
    return result;
}

namespace {

// A bound that is set and readable; "false" is how the middleware says "none".
bool readBound(const QVariantMap &program, QLatin1String key, QDate *date)
{
    const QString text = program.value(key).toString();
    if (text.isEmpty() || text == QLatin1String("false"))
        return false;
    *date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    return date->isValid();
}

} // namespace

Validity checkDates(const QVariantMap &program, const QDate &today)
{
    QDate date;
    // The start is tested first, so a program whose two bounds both exclude today reports
    // NotYetActive.
    if (readBound(program, QLatin1String("date_from"), &date) && date > today)
        return Validity::NotYetActive;
    if (readBound(program, QLatin1String("date_to"), &date) && date < today)
        return Validity::Expired;
    return Validity::Valid;
}

QString number(double value)
{
    // Takes the fewest digits that read back as the same double: 1500.0 gives "1500" and 0.1 gives
    // "0.1".
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

} // namespace Tillora::Services::Cashier::PromotionRules
