/*
 * Turns JSON bytes into variant containers and back, and reads single values out of such maps.
 * Both parsers share one helper for syntax errors and then check the top-level kind, so a caller
 * gets either the right container or an exception. The typed getters never throw for a missing
 * key.
 */
#include "utils/jsonhelper.h"

#include "utils/exceptions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace Tillora::Utils {

QByteArray JsonHelper::toJson(const QVariantMap &map)
{
    return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Indented);
}

static QJsonDocument parseDocument(const QByteArray &bytes)
{
    // A failed parse gives a null document, so the error is checked here; otherwise bad syntax
    // would be reported as a wrong top-level kind.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw NetworkException(QStringLiteral("JSON parse error: %1").arg(error.errorString()));
    return doc;
}

QVariantMap JsonHelper::parseJson(const QByteArray &bytes)
{
    const QJsonDocument doc = parseDocument(bytes);
    // An empty object "{}" passes and gives an empty map.
    if (!doc.isObject())
        throw NetworkException(QStringLiteral("JSON document is not an object"));
    return doc.object().toVariantMap();
}

QVariantList JsonHelper::parseJsonArray(const QByteArray &bytes)
{
    const QJsonDocument doc = parseDocument(bytes);
    if (!doc.isArray())
        throw NetworkException(QStringLiteral("JSON document is not an array"));
    return doc.array().toVariantList();
}

QString JsonHelper::getString(const QVariantMap &map, const QString &key, const QString &defaultValue)
{
    const auto it = map.constFind(key);
    return it == map.constEnd() ? defaultValue : it->toString();
}

// A present value that cannot be converted, such as "abc", gives 0 and not defaultValue; a
// fraction is rounded, so 2.6 gives 3.
int JsonHelper::getInt(const QVariantMap &map, const QString &key, int defaultValue)
{
    const auto it = map.constFind(key);
    return it == map.constEnd() ? defaultValue : it->toInt();
}

qint64 JsonHelper::getInt64(const QVariantMap &map, const QString &key, qint64 defaultValue)
{
    const auto it = map.constFind(key);
    return it == map.constEnd() ? defaultValue : it->toLongLong();
}

double JsonHelper::getDouble(const QVariantMap &map, const QString &key, double defaultValue)
{
    const auto it = map.constFind(key);
    return it == map.constEnd() ? defaultValue : it->toDouble();
}

// Text counts as false when it is empty, "0" or "false", and as true otherwise.
bool JsonHelper::getBool(const QVariantMap &map, const QString &key, bool defaultValue)
{
    const auto it = map.constFind(key);
    return it == map.constEnd() ? defaultValue : it->toBool();
}

} // namespace Tillora::Utils
