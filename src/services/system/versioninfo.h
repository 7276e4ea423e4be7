#pragma once

#include <QMetaType>
#include <QString>

namespace Tillora::Services::System {

// Installed and candidate version of one APT package ("tillora" or
// "corvan-middleware"); empty texts where none was found.
struct VersionInfo
{
    QString packageName;
    QString installedVersion;
    QString candidateVersion;
    bool updateAvailable = false;
};

} // namespace Tillora::Services::System

Q_DECLARE_METATYPE(Tillora::Services::System::VersionInfo)
