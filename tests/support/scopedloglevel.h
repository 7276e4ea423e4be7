#pragma once

#include "utils/logger.h"

namespace Tillora::Test {

// Sets the application log's threshold while alive; the default (info) again after.
class ScopedLogLevel final
{
public:
    explicit ScopedLogLevel(Utils::Logger::LogLevel level) { Utils::Logger::instance()->setLogLevel(level); }
    ~ScopedLogLevel() { Utils::Logger::instance()->setLogLevel(Utils::Logger::Info); }
    ScopedLogLevel(const ScopedLogLevel &) = delete;
    ScopedLogLevel &operator=(const ScopedLogLevel &) = delete;
};

} // namespace Tillora::Test
