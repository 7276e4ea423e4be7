#include "utils/privatefiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>

namespace Tillora::Utils {

namespace {

constexpr QFileDevice::Permissions OwnerFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions OwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions GroupOrOther = QFileDevice::ReadGroup | QFileDevice::WriteGroup
    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

} // namespace

bool ensurePrivateFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList missing;
    for (QString folder = target; !QFileInfo::exists(folder);) {
        missing.prepend(folder);
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            break;
        folder = parent;
    }
    // mkdir with the mode itself: no moment where the folder is wider.
    for (const QString &folder : std::as_const(missing)) {
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    if (!QFileInfo(target).isDir())
        return false;
    if ((QFile::permissions(target) & GroupOrOther) != 0)
        return QFile::setPermissions(target, OwnerFolder);
    return true;
}

bool openPrivateFile(QFile &file, QIODevice::OpenMode mode)
{
    if (!file.open(mode, OwnerFile))
        return false;
    if ((file.permissions() & GroupOrOther) != 0)
        file.setPermissions(OwnerFile);
    return true;
}

} // namespace Tillora::Utils
