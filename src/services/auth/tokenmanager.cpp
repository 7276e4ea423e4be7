/*
 * Stores, reads and clears the login token through ConfigManager; without a config, saving and
 * clearing do nothing and reading gives a default Token.
 */
#include "services/auth/tokenmanager.h"

#include "config/configmanager.h"

namespace Tillora::Services::Auth {

TokenManager::TokenManager(Config::ConfigManager *config)
    : m_config(config)
{
}

void TokenManager::saveToken(const Models::Token &token)
{
    if (m_config)
        m_config->setAccessToken(token.accessToken);
}

Models::Token TokenManager::getToken() const
{
    // hasToken() also tests m_config, so the dereference below is reached only with a config.
    if (!hasToken())
        return Models::Token();
    return Models::Token(m_config->getAccessToken(), QStringLiteral("bearer"));
}

bool TokenManager::hasToken() const
{
    return m_config && !m_config->getAccessToken().isEmpty();
}

bool TokenManager::isTokenValid() const
{
    return getToken().isValid();
}

void TokenManager::clearToken()
{
    if (m_config)
        m_config->clearAccessToken();
}

} // namespace Tillora::Services::Auth
