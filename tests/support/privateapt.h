#pragma once

// The real apt-get and dpkg on a private package state: inside a user and
// mount namespace, /etc/apt, /var/lib/apt, /var/lib/dpkg, /var/cache/apt and
// /var/log are bind-mounted from a temporary folder, so what apt installs,
// removes and locks there is seen by nobody outside. Packages are empty
// (control data only) and come from a local "file:" repository.
//
// The lock files of the private state are plain files in the temporary
// folder: a HeldLock on one of them is, inside the namespace, another apt
// holding /var/lib/apt/lists/lock or /var/lib/dpkg/lock-frontend.

#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class PrivateApt
{
public:
    PrivateApt();

    // Empty when the real apt can run here in a private namespace; else why not.
    static QString unavailableReason();

    // An empty package; conflicts as in its control file (may be empty).
    QString buildPackage(const QString &name, const QString &version, const QString &conflicts = QString());
    // Puts a built package into the local repository ("apt-get update" sees it).
    void publish(const QString &deb);
    // Records packages as installed (version 1, no files) without dpkg.
    void markInstalled(const QStringList &names);
    // dpkg -i inside the namespace; true on success.
    bool install(const QStringList &debs);
    // The version dpkg has installed, empty when the package is not installed.
    QString installedVersion(const QString &name) const;

    // The private files behind /var/lib/apt/lists/lock and /var/lib/dpkg/lock-frontend.
    QString listsLock() const;
    QString frontendLock() const;
    // Rows of the two locks another apt may hold: "listsLock" (bool) picks the
    // lists lock over the frontend lock, "shownPath" is the path a waiter names.
    static void busyLockRows();

    // Starts command inside the namespace, on the private state.
    void start(QProcess &process, const QStringList &command) const;
    // Runs command there and returns its exit code (-1 when it did not end
    // within timeoutMs); its merged output in *output when given.
    int run(const QStringList &command, QString *output = nullptr, int timeoutMs = 60000) const;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QHash<QString, QString> m_controls; // .deb path -> its control file
};

// A POSIX record lock (the kind apt takes) on a whole file, held by this
// process until release() or destruction.
class HeldLock
{
public:
    explicit HeldLock(const QString &file);
    ~HeldLock();
    bool isHeld() const { return m_fd >= 0; }
    void release();

private:
    int m_fd = -1;
};
