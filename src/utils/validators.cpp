#include "utils/validators.h"

#include <QRegularExpression>
#include <QUrl>

namespace Tillora::Utils {

bool Validators::isValidPort(int port)
{
    return port >= 1 && port <= 65535;
}

bool Validators::isValidUrl(const QString &text)
{
    const QUrl url(text, QUrl::TolerantMode);
    return url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty();
}

bool Validators::isValidEmail(const QString &text)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(
        QStringLiteral("[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}")));
    return re.match(text).hasMatch();
}

bool Validators::isValid2FACode(const QString &code)
{
    // Anchored for real: "$" alone would also accept a trailing newline.
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("\\d{6}")),
                                       QRegularExpression::NoPatternOption);
    return re.match(code).hasMatch();
}

} // namespace Tillora::Utils
