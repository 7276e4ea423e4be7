/*
 * The new content goes into a QSaveFile, and commit() gives it the target's name only after the
 * permissions and every byte have been accepted; an fsync of the folder follows. Each failure
 * before that last step leaves through one lambda, which reports the reason and drops the
 * temporary file.
 */
#include "utils/durablefile.h"

#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

namespace Tillora::Utils {

namespace {

// The rename is only durable once the folder's entry is on disk.
bool syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

bool writeFileDurably(const QString &path, const QByteArray &data, QString *error)
{
    QSaveFile file(path);
    // The reason is built before the call, so cancelWriting() cannot alter the text being
    // reported.
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // Restricting comes before writing, so the data does not sit in a file that others can read.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail(QStringLiteral("cannot restrict permissions: %1").arg(file.errorString()));
    if (file.write(data) != data.size())
        return fail(file.errorString());
    // QSaveFile flushes and fsyncs the temporary file before renaming it.
    if (!file.commit())
        return fail(file.errorString());
    if (!syncFolder(QFileInfo(path).absolutePath())) {
        if (error)
            *error = QStringLiteral("folder not synced");
        return false;
    }
    return true;
}

} // namespace Tillora::Utils
