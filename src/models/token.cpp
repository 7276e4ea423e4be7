/*
 * A token stops being valid at the exact moment of its expiry.
 */
#include "models/token.h"

namespace Tillora::Models {

bool Token::isValid() const
{
    if (accessToken.isEmpty())
        return false;
    return expiresAt.isNull() || QDateTime::currentDateTime() < expiresAt;
}

} // namespace Tillora::Models
