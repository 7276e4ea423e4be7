#include "core/singleinstancelock.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tillora::Core {

namespace {

// QLockFile guards its own stale-lock removal with "<lock>.rmlock" (and, for
// a stale one of those, "<lock>.rmlock.rmlock"): clear those first.
const QString kRemovalSuffix = QStringLiteral(".rmlock");
constexpr int kRemovalDepth = 2;
// Between creating a lock file and taking its kernel lock a starting copy
// needs microseconds; this is how long an unreadable file gets to show one.
constexpr unsigned long kUnreadableSettleMs = 100;

// The owner pid a lock file names, 0 when it names none (empty, cut short, garbage).
qint64 ownerPid(int fd)
{
    char buffer[256];
    const ssize_t n = ::pread(fd, buffer, sizeof(buffer) - 1, 0);
    if (n <= 0)
        return 0;
    buffer[n] = '\0';
    const QByteArray firstLine = QByteArray(buffer, int(n)).split('\n').value(0).trimmed();
    bool ok = false;
    const qint64 pid = firstLine.toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

bool processRuns(qint64 pid) { return ::kill(pid_t(pid), 0) == 0 || errno == EPERM; }

// The file still is the one the descriptor refers to (no other copy has
// removed it and created a fresh lock in its place).
bool sameFile(int fd, const QByteArray &path)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::stat(path.constData(), &named) == 0 && opened.st_dev == named.st_dev
           && opened.st_ino == named.st_ino;
}

} // namespace

SingleInstanceLock::SingleInstanceLock(const QString &lockFilePath)
    : m_path(lockFilePath)
    , m_lock(lockFilePath)
{
    // A running program holds the lock for hours: never treat it as stale by
    // age, only when its process is gone.
    m_lock.setStaleLockTime(0);
}

bool SingleInstanceLock::removeAbandoned(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = false;
    // A live owner keeps its kernel lock (QLockFile takes one on the file it
    // creates) for as long as it runs; the kernel drops it when the process dies.
    for (int attempt = 0; attempt < 2 && !removed; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            break; // held: its owner runs
        const qint64 pid = ownerPid(fd);
        if (pid > 0 && processRuns(pid))
            break; // an owner that lost its kernel lock to a checker like this one
        if (pid == 0 && attempt == 0) {
            // Perhaps a copy that is starting right now: give it a moment to lock and write.
            ::flock(fd, LOCK_UN);
            QThread::msleep(kUnreadableSettleMs);
            continue;
        }
        removed = sameFile(fd, native) && ::unlink(native.constData()) == 0;
        break;
    }
    ::close(fd);
    return removed;
}

bool SingleInstanceLock::tryAcquire(int waitMs)
{
    if (m_lock.isLocked())
        return true;
    for (int depth = kRemovalDepth; depth >= 0; --depth)
        removeAbandoned(m_path + kRemovalSuffix.repeated(depth));
    return m_lock.tryLock(waitMs);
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
