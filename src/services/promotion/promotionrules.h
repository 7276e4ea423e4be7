#pragma once

// Readers shared by the promotion evaluation, the product index and the
// payment-method promotions: id lists, validity dates and log numbers.

#include <QDate>
#include <QLatin1String>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <initializer_list>

namespace Tillora::Services::Cashier::PromotionRules {

// The value of the first key of the chain that is present (whatever it
// holds), else an invalid variant.
QVariant firstPresent(const QVariantMap &map, std::initializer_list<QString> keys);

// An id list as the middleware sends it: a JSON array as text, a number as
// text, or a list. Duplicates collapse; nothing is dropped for being 0 or less.
struct IdList
{
    enum Form { None, List, Text };
    QSet<int> ids;
    Form form = None;
    QVariant raw; // the value read, for the log
};
IdList readIdList(const QVariantMap &map, const QString &key, const QString &fallbackKey);
// The integers of such a value in order, duplicates and values of 0 or less
// kept: a list's elements (numbers or texts of numbers), or the elements of a
// JSON array held as text (numbers only; anything else gives 0).
QList<int> idValues(const QVariant &value, IdList::Form *form);

// "date_from"/"date_to" (both inclusive): empty, "false" or an unreadable date
// is no bound.
enum class Validity { Valid, NotYetActive, Expired };
Validity checkDates(const QVariantMap &program, const QDate &today);

// Plain shortest decimal form for log lines (no exponent).
QString number(double value);

inline bool isMap(const QVariant &value)
{
    return value.canConvert<QVariantMap>();
}

} // namespace Tillora::Services::Cashier::PromotionRules
