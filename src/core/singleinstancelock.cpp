#include "core/singleinstancelock.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace Tillora::Core {

SingleInstanceLock::SingleInstanceLock(const QString &lockFilePath)
    : m_path(lockFilePath)
    , m_lock(lockFilePath)
{
    // A running program holds the lock for hours: never treat it as stale by
    // age, only when its process is gone.
    m_lock.setStaleLockTime(0);
}

bool SingleInstanceLock::tryAcquire(int waitMs)
{
    if (m_lock.isLocked())
        return true;
    if (m_lock.tryLock(waitMs))
        return true;
    if (m_lock.error() != QLockFile::LockFailedError)
        return false;
    // A lock file without readable owner data (cut short by a power loss) would
    // block every start for good; take it over once it is clearly not being
    // written right now by another starting copy.
    qint64 pid = 0;
    QString hostName;
    QString appName;
    if (m_lock.getLockInfo(&pid, &hostName, &appName))
        return false;
    const QDateTime modified = QFileInfo(m_path).lastModified();
    if (modified.isValid() && modified.secsTo(QDateTime::currentDateTime()) < UnreadableLockGraceSecs)
        return false;
    m_lock.removeStaleLockFile();
    return m_lock.tryLock(0);
}

bool SingleInstanceLock::isHeld() const { return m_lock.isLocked(); }

QString SingleInstanceLock::lockFilePath() const { return m_path; }

QString SingleInstanceLock::defaultLockFilePath()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && QDir().mkpath(runtime))
        return runtime + QStringLiteral("/tillora.lock");
    return QStringLiteral("%1/tillora-%2.lock").arg(QDir::tempPath()).arg(::getuid());
}

} // namespace Tillora::Core
