#include "utils/displaylocale.h"

#include <QCoreApplication>

namespace Tillora::Utils {

QLocale displayLocale()
{
    // Translators: the locale name of this catalogue's language.
    return QLocale(QCoreApplication::translate("Tillora::Utils::DisplayLocale", "en_US"));
}

} // namespace Tillora::Utils
