#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace Tillora::Config {

// Abstract per-user key-value store; the seam tests and stand-ins plug into.
class Settings
{
public:
    virtual ~Settings() = default;
    virtual void setValue(const QString &key, const QVariant &value) = 0;
    virtual QVariant getValue(const QString &key, const QVariant &defaultValue = QVariant()) const = 0;
    virtual void remove(const QString &key) = 0;
    virtual bool contains(const QString &key) const = 0;
    virtual void sync() = 0;
    virtual void clear() = 0;
    virtual QStringList allKeys() const = 0;
};

} // namespace Tillora::Config
