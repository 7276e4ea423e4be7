#pragma once

#include <QLockFile>
#include <QString>

namespace Tillora::Core {

// Keeps a second Tillora of the same user from starting: two copies would
// share the settings store, the pending-sale files and the card terminals.
// The lock is held until the object is destroyed; a lock left by a crashed
// process is taken over.
class SingleInstanceLock final
{
public:
    static constexpr int UnreadableLockGraceSecs = 10;

    explicit SingleInstanceLock(const QString &lockFilePath = defaultLockFilePath());

    // waitMs: how long to wait for a copy that is still quitting.
    bool tryAcquire(int waitMs = 0);
    bool isHeld() const;
    QString lockFilePath() const;

    // "tillora.lock" in the per-user runtime folder, else a per-user name in the temp folder.
    static QString defaultLockFilePath();

private:
    QString m_path;
    QLockFile m_lock;
};

} // namespace Tillora::Core
