#include "config/configmanager.h"

#include "config/keys.h"
#include "config/qsettingsadapter.h"
#include "core/constants.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringList>

namespace Tillora::Config {

ConfigManager *ConfigManager::s_instance = nullptr;

ConfigManager *ConfigManager::instance()
{
    if (!s_instance)
        s_instance = new ConfigManager();
    return s_instance;
}

void ConfigManager::destroy()
{
    delete s_instance;
    s_instance = nullptr;
}

ConfigManager::ConfigManager()
    : m_settings(std::make_unique<QSettingsAdapter>())
{
    if (!m_settings->contains(Keys::BACKEND_URL))
        m_settings->setValue(Keys::BACKEND_URL, Core::DEFAULT_BACKEND_URL);
    if (!m_settings->contains(Keys::BACKEND_PORT))
        m_settings->setValue(Keys::BACKEND_PORT, 8000);
    m_settings->sync();
}

ConfigManager::~ConfigManager() = default;

Settings *ConfigManager::settings() const { return m_settings.get(); }

QString ConfigManager::getBackendUrl() const
{
    return m_settings->getValue(Keys::BACKEND_URL, Core::DEFAULT_BACKEND_URL).toString();
}

void ConfigManager::setBackendUrl(const QString &url)
{
    m_settings->setValue(Keys::BACKEND_URL, url);
    m_settings->sync();
}

int ConfigManager::getBackendPort() const
{
    return m_settings->getValue(Keys::BACKEND_PORT, 8000).toInt();
}

void ConfigManager::setBackendPort(int port)
{
    m_settings->setValue(Keys::BACKEND_PORT, port);
    m_settings->sync();
}

QString ConfigManager::getBackendAppId() const
{
    return m_settings->getValue(Keys::BACKEND_APP_ID, QString()).toString();
}

void ConfigManager::setBackendAppId(const QString &id)
{
    m_settings->setValue(Keys::BACKEND_APP_ID, id);
    m_settings->sync();
}

QString ConfigManager::getBackendApiKey() const
{
    return m_settings->getValue(Keys::BACKEND_API_KEY, QString()).toString();
}

void ConfigManager::setBackendApiKey(const QString &key)
{
    m_settings->setValue(Keys::BACKEND_API_KEY, key);
    m_settings->sync();
}

QString ConfigManager::getAccessToken() const { return m_accessToken; }

void ConfigManager::setAccessToken(const QString &token) { m_accessToken = token; }

void ConfigManager::clearAccessToken()
{
    m_accessToken.clear();
    m_settings->remove(Keys::AUTH_ACCESS_TOKEN);
    m_settings->remove(Keys::AUTH_REFRESH_TOKEN);
    m_settings->remove(Keys::AUTH_USER_ID);
    m_settings->remove(Keys::AUTH_USERNAME);
    m_settings->sync();
}

bool ConfigManager::isAuthenticated() const { return !m_accessToken.isEmpty(); }

// Terminal profiles are a JSON array in a text value; their key material must
// not leave the machine with the dump either.
static QJsonValue redactedProfiles(const QVariant &value)
{
    const QJsonDocument doc = QJsonDocument::fromJson(value.toString().toUtf8());
    if (!doc.isArray())
        return QJsonValue::fromVariant(value);
    static const QStringList secretKeys = {QStringLiteral("api_key"), QStringLiteral("private_key_path")};
    QJsonArray profiles = doc.array();
    for (int i = 0; i < profiles.size(); ++i) {
        QJsonObject profile = profiles.at(i).toObject();
        for (const QString &key : secretKeys)
            profile.remove(key);
        profiles[i] = profile;
    }
    return QString::fromUtf8(QJsonDocument(profiles).toJson(QJsonDocument::Compact));
}

QJsonObject ConfigManager::dumpAllSettings() const
{
    static const QStringList protectedPrefixes = {
        QStringLiteral("auth/"), Keys::BACKEND_API_KEY, Keys::BACKEND_APP_ID};

    QJsonObject dump;
    const QStringList keys = m_settings->allKeys();
    for (const QString &key : keys) {
        bool isProtected = false;
        for (const QString &prefix : protectedPrefixes) {
            if (key.startsWith(prefix, Qt::CaseInsensitive)) {
                isProtected = true;
                break;
            }
        }
        if (isProtected)
            continue;
        const QVariant value = m_settings->getValue(key, QVariant());
        if (key == Keys::SETTINGS_EDC_PROFILES)
            dump.insert(key, redactedProfiles(value));
        else
            dump.insert(key, QJsonValue::fromVariant(value));
    }
    return dump;
}

} // namespace Tillora::Config
