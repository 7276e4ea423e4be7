#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace Tillora::Utils {

// JSON bodies in and out, and typed reads with defaults. A missing key gives
// the default; a present key is converted by the variant (null gives 0/""/false).
class JsonHelper final
{
public:
    static QByteArray toJson(const QVariantMap &map);
    static QVariantMap parseJson(const QByteArray &bytes);       // throws NetworkException
    static QVariantList parseJsonArray(const QByteArray &bytes); // throws NetworkException

    static QString getString(const QVariantMap &map, const QString &key, const QString &defaultValue = QString());
    static int getInt(const QVariantMap &map, const QString &key, int defaultValue = 0);
    static qint64 getInt64(const QVariantMap &map, const QString &key, qint64 defaultValue = 0);
    static double getDouble(const QVariantMap &map, const QString &key, double defaultValue = 0.0);
    static bool getBool(const QVariantMap &map, const QString &key, bool defaultValue = false);
};

} // namespace Tillora::Utils
