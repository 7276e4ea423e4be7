#include "config/qsettingsadapter.h"
#include "utils/privatefiles.h"

#include "utils/constants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace Tillora::Config {

// The adapter alone owns its QSettings: a Qt parent as well would delete it a
// second time, so a parent given here is not handed on.
QSettingsAdapter::QSettingsAdapter(QObject *parent)
    : m_settings(std::make_unique<QSettings>(Core::APP_ORGANIZATION, Core::APP_NAME))
{
    Q_UNUSED(parent);
    // Create the file owner-only before the first write; QSettings keeps the
    // mode of an existing file when it replaces it.
    const QString path = m_settings->fileName();
    if (!QFileInfo::exists(path)) {
        Utils::ensurePrivateFolder(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            file.close();
    }
    restrictPermissions();
}

QSettingsAdapter::~QSettingsAdapter()
{
    m_settings->sync();
    restrictPermissions();
}

void QSettingsAdapter::setValue(const QString &key, const QVariant &value) { m_settings->setValue(key, value); }

QVariant QSettingsAdapter::getValue(const QString &key, const QVariant &defaultValue) const
{
    return m_settings->value(key, defaultValue);
}

void QSettingsAdapter::remove(const QString &key) { m_settings->remove(key); }
bool QSettingsAdapter::contains(const QString &key) const { return m_settings->contains(key); }

void QSettingsAdapter::sync()
{
    m_settings->sync();
    restrictPermissions();
}

void QSettingsAdapter::clear() { m_settings->clear(); }
QStringList QSettingsAdapter::allKeys() const { return m_settings->allKeys(); }
QString QSettingsAdapter::fileName() const { return m_settings->fileName(); }

void QSettingsAdapter::restrictPermissions()
{
    // Also mends a file that an older version left readable by others.
    const QString path = m_settings->fileName();
    if (QFileInfo::exists(path))
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace Tillora::Config
