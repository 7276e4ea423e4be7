#pragma once

#include <QObject>
#include <QString>

namespace Tillora::Config {
class ConfigManager;
}

namespace Tillora::Services::Config {

// The backend address as the configuration dialog edits it.
class ConfigService final : public QObject
{
    Q_OBJECT
public:
    explicit ConfigService(Tillora::Config::ConfigManager *config, QObject *parent = nullptr);

    QString getBackendUrl() const;
    int getBackendPort() const;
    void setBackendUrl(const QString &url);
    void setBackendPort(int port);

    // A valid URL (scheme and host) and a port 1..65535; the port is not looked at for a bad URL.
    bool validateBackendConfig(const QString &url, int port) const;

signals:
    void configChanged();

private:
    Tillora::Config::ConfigManager *m_config;
};

} // namespace Tillora::Services::Config
