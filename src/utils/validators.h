#pragma once

#include <QString>

namespace Tillora::Utils {

class Validators final
{
public:
    static bool isValidPort(int port);
    static bool isValidUrl(const QString &text);
    static bool isValidEmail(const QString &text);
    static bool isValid2FACode(const QString &code);
};

} // namespace Tillora::Utils
