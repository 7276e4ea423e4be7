#pragma once

#include <QString>

namespace Tillora::Models {

// Credentials of one login or manager check; lives only for the call.
struct LoginRequest
{
    QString username;
    QString password;

    LoginRequest() = default;
    LoginRequest(const QString &user, const QString &pass) : username(user), password(pass) {}
};

} // namespace Tillora::Models
