#pragma once

#include <QDateTime>
#include <QString>

namespace Tillora::Models {

// Bearer token of the current login; a null expiry never expires.
struct Token
{
    QString accessToken;
    QString tokenType = QStringLiteral("bearer");
    QDateTime expiresAt;

    Token() = default;
    Token(const QString &token, const QString &type) : accessToken(token), tokenType(type) {}

    bool isValid() const;
};

} // namespace Tillora::Models
