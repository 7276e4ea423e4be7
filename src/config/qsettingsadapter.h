#pragma once

#include "config/settings.h"

#include <memory>

class QObject;
class QSettings;

namespace Tillora::Config {

// The native settings file of "Corvan"/"Tillora". The file holds the backend
// API key, so it is kept readable and writable by its owner only.
class QSettingsAdapter final : public Settings
{
public:
    explicit QSettingsAdapter(QObject *parent = nullptr);
    ~QSettingsAdapter() override;

    void setValue(const QString &key, const QVariant &value) override;
    QVariant getValue(const QString &key, const QVariant &defaultValue = QVariant()) const override;
    void remove(const QString &key) override;
    bool contains(const QString &key) const override;
    void sync() override;
    void clear() override;
    QStringList allKeys() const override;

    QString fileName() const;

private:
    void restrictPermissions();

    std::unique_ptr<QSettings> m_settings;
};

} // namespace Tillora::Config
