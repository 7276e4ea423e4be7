#pragma once

#include <QString>

namespace Tillora::Core {

const QString APP_NAME = QStringLiteral("Tillora");
const QString APP_ORGANIZATION = QStringLiteral("Corvan");
const QString DEFAULT_BACKEND_URL = QStringLiteral("http://127.0.0.1");
// Version given to the QApplication; the build's own version is BUILD_VERSION.
const QString APP_VERSION = QStringLiteral("2.0.0");

} // namespace Tillora::Core
