#pragma once

#include <QLockFile>
#include <QString>

namespace Tillora::Core {

// Keeps a second Tillora of the same user from starting: two copies would
// share the settings store, the pending-sale files and the card terminals.
// The lock is held until the object is destroyed. A copy that crashed or was
// killed never locks the cashier out: a lock file, or the removal lock beside
// it, that no running process holds is taken over at once.
class SingleInstanceLock final
{
public:
    explicit SingleInstanceLock(const QString &lockFilePath = defaultLockFilePath());

    // waitMs: how long to wait for a copy that is still quitting.
    bool tryAcquire(int waitMs = 0);
    bool isHeld() const;
    QString lockFilePath() const;

    // "tillora.lock" in the per-user runtime folder, else a per-user name in the temp folder.
    static QString defaultLockFilePath();

    // Deletes the lock file at path when no running process owns it: nobody
    // holds its kernel lock and its owner's pid is not running, or, for a
    // file without readable owner data (its writer died between creating and
    // writing it), nobody takes it within a moment. True when it was removed.
    static bool removeAbandoned(const QString &path);

private:
    QString m_path;
    QLockFile m_lock;
};

} // namespace Tillora::Core
