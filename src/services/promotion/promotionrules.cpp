#include "services/promotion/promotionrules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

namespace Tillora::Services::Cashier::PromotionRules {

QVariant firstPresent(const QVariantMap &map, std::initializer_list<QLatin1String> keys)
{
    for (const QLatin1String &key : keys) {
        const auto it = map.constFind(key);
        if (it != map.constEnd())
            return it.value();
    }
    return QVariant();
}

IdList readIdList(const QVariantMap &map, QLatin1String key, QLatin1String fallbackKey)
{
    IdList result;
    result.raw = firstPresent(map, {key, fallbackKey});
    const QVariant &value = result.raw;
    if (!value.isValid() || value.isNull())
        return result;

    const int type = value.typeId();
    if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
        result.form = IdList::List;
        for (const QVariant &element : value.toList())
            result.ids.insert(element.toInt());
        return result;
    }
    if (!value.canConvert<QString>())
        return result;
    result.form = IdList::Text;
    const QString text = value.toString();
    if (text.isEmpty() || text == QLatin1String("[]"))
        return result;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isArray())
        return result;
    for (const QJsonValue &element : document.array())
        result.ids.insert(element.toInt());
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
    if (readBound(program, QLatin1String("date_from"), &date) && date > today)
        return Validity::NotYetActive;
    if (readBound(program, QLatin1String("date_to"), &date) && date < today)
        return Validity::Expired;
    return Validity::Valid;
}

QString number(double value)
{
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

} // namespace Tillora::Services::Cashier::PromotionRules
