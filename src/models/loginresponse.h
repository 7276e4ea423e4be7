/*
 * Carries a login's access token and two-factor flags, both false unless set.
 */
#pragma once

#include <QString>

namespace Tillora::Models {

struct LoginResponse
{
    QString accessToken;
    QString tokenType = QStringLiteral("bearer");
    bool requires2faSetup = false;
    bool requires2faVerification = false;
};

} // namespace Tillora::Models
