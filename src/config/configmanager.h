#pragma once

#include <QJsonObject>
#include <QString>
#include <memory>

namespace Tillora::Config {

class Settings;

// Process-wide settings facade. Owns the store; holds the access token of the
// current login in memory only (never written to the store or a log).
class ConfigManager final
{
public:
    static ConfigManager *instance();
    static void destroy();

    Settings *settings() const;

    QString getBackendUrl() const;
    void setBackendUrl(const QString &url);
    int getBackendPort() const;
    void setBackendPort(int port);
    QString getBackendAppId() const;
    void setBackendAppId(const QString &id);
    QString getBackendApiKey() const;
    void setBackendApiKey(const QString &key);

    QString getAccessToken() const;
    void setAccessToken(const QString &token);
    void clearAccessToken();
    bool isAuthenticated() const;

    // Every stored setting except login data, the API key, the app id and the
    // secrets inside the stored terminal profiles.
    QJsonObject dumpAllSettings() const;

private:
    ConfigManager();
    ~ConfigManager();
    ConfigManager(const ConfigManager &) = delete;
    ConfigManager &operator=(const ConfigManager &) = delete;

    std::unique_ptr<Settings> m_settings;
    QString m_accessToken;

    static ConfigManager *s_instance;
};

} // namespace Tillora::Config
