/*
 * Passes the backend address through to the ConfigManager and keeps no copy; without a manager,
 * reads give an empty URL or port 0 and writes do nothing, not even signal.
 */
#include "services/config/configservice.h"

#include "config/configmanager.h"
#include "utils/validators.h"

namespace Tillora::Services::Config {

using Utils::Validators;

ConfigService::ConfigService(Tillora::Config::ConfigManager *config, QObject *parent)
    : QObject(parent)
    , m_config(config)
{
}

QString ConfigService::getBackendUrl() const { return m_config ? m_config->getBackendUrl() : QString(); }

int ConfigService::getBackendPort() const { return m_config ? m_config->getBackendPort() : 0; }

void ConfigService::setBackendUrl(const QString &url)
{
    if (!m_config)
        return;
    m_config->setBackendUrl(url);
    // Emitted after the write, even when the value is the same as before.
    emit configChanged();
}

void ConfigService::setBackendPort(int port)
{
    if (!m_config)
        return;
    m_config->setBackendPort(port);
    emit configChanged();
}

// The setters do not call this, so callers must check first.
bool ConfigService::validateBackendConfig(const QString &url, int port) const
{
    if (!Validators::isValidUrl(url))
        return false;
    return Validators::isValidPort(port);
}

} // namespace Tillora::Services::Config
