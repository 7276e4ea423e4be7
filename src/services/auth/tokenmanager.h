#pragma once

#include "models/token.h"

namespace Tillora::Config {
class ConfigManager;
}

namespace Tillora::Services::Auth {

// Keeper of the bearer token of the current login. The token itself lives in
// ConfigManager's memory (never in the settings file); this class keeps no copy.
// A saved token loses type and expiry: it reads back as "bearer", never expiring.
class TokenManager final
{
public:
    explicit TokenManager(Config::ConfigManager *config);

    void saveToken(const Models::Token &token);
    Models::Token getToken() const;
    bool hasToken() const;
    bool isTokenValid() const;
    void clearToken();

private:
    Config::ConfigManager *m_config = nullptr; // not owned
};

} // namespace Tillora::Services::Auth
