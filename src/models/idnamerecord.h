#pragma once

#include "utils/jsonhelper.h"

#include <QString>
#include <QVariantMap>

namespace Tillora::Models {

// Shape shared by the small master-data lists (taxes, machines): an id and a name.
template <typename Derived>
struct IdNameRecord
{
    int id = 0;
    QString name;

    IdNameRecord() = default;
    IdNameRecord(int recordId, const QString &recordName) : id(recordId), name(recordName) {}

    static Derived fromVariantMap(const QVariantMap &map)
    {
        return Derived(Utils::JsonHelper::getInt(map, QStringLiteral("id"), 0),
                       Utils::JsonHelper::getString(map, QStringLiteral("name")));
    }
};

} // namespace Tillora::Models
