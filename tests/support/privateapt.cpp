/*
 * Gives tests an apt and dpkg with their own state: a temporary tree is bind-mounted over the
 * system's directories inside a user, mount and PID namespace, where the commands run as mapped
 * root. A package goes from buildPackage to publish, which adds it to the local repository, or
 * straight to install; installedVersion then reads the result from the tree, outside the
 * namespace. HeldLock takes a lock file of that tree from the test process, so that apt or dpkg in
 * the namespace finds it busy.
 */
#include "support/privateapt.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Every mount must succeed before anything runs: apt on the real state is
// exactly what the namespace is there to prevent.
const QString MountAndRun = QStringLiteral(
    "W=$1; shift\n"
    "mount --bind \"$W/etc-apt\" /etc/apt || exit 97\n"
    "mount --bind \"$W/apt\" /var/lib/apt || exit 97\n"
    "mount --bind \"$W/dpkg\" /var/lib/dpkg || exit 97\n"
    "mount --bind \"$W/cache\" /var/cache/apt || exit 97\n"
    "mount --bind \"$W/log\" /var/log || exit 97\n"
    "exec \"$@\"\n");

// A PID namespace of its own as well: when the test kills the process (a
// failed check), nothing it started in there (apt, dpkg) lives on.
QStringList unshareArguments(const QString &root, const QStringList &command)
{
    // Mapping to root gives an ordinary user the right to mount inside the namespace. The new PID
    // namespace applies to children, hence the fork. After the script come its $0 (sh) and $1 (the
    // tree); the script shifts the tree away and executes the rest as the command.
    return QStringList{QStringLiteral("--map-root-user"), QStringLiteral("--mount"), QStringLiteral("--pid"),
                       QStringLiteral("--fork"), QStringLiteral("--kill-child"), QStringLiteral("--"),
                       QStringLiteral("/bin/sh"), QStringLiteral("-c"), MountAndRun, QStringLiteral("sh"), root}
        + command;
}

bool writeFile(const QString &file, const QByteArray &data)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

} // namespace

PrivateApt::PrivateApt()
{
    // The first part of each path is a mount source in the script or a folder of the test's own
    // (repo, build). The partial folders are where apt puts unfinished downloads.
    const QStringList dirs{QStringLiteral("etc-apt/apt.conf.d"), QStringLiteral("etc-apt/sources.list.d"),
                           QStringLiteral("etc-apt/preferences.d"), QStringLiteral("etc-apt/trusted.gpg.d"),
                           QStringLiteral("apt/lists/partial"), QStringLiteral("cache/archives/partial"),
                           QStringLiteral("dpkg/info"), QStringLiteral("dpkg/updates"), QStringLiteral("log/apt"),
                           QStringLiteral("repo"), QStringLiteral("build")};
    for (const QString &d : dirs)
        QDir().mkpath(path(d));
    // The repository is flat and unsigned: "./" makes apt look for Packages directly in the
    // folder, and trusted=yes makes it accept the missing signature.
    writeFile(path(QStringLiteral("etc-apt/sources.list")),
              QStringLiteral("deb [trusted=yes] file:%1 ./\n").arg(path(QStringLiteral("repo"))).toUtf8());
    // The namespace has no "_apt" user to drop to for fetching.
    writeFile(path(QStringLiteral("etc-apt/apt.conf.d/00private")), "APT::Sandbox::User \"root\";\n");
    // An empty status file means that nothing is installed. The lock files must exist beforehand
    // because HeldLock opens them without creating them.
    for (const QString &f : {QStringLiteral("dpkg/status"), QStringLiteral("dpkg/available"), QStringLiteral("dpkg/lock"),
                             QStringLiteral("dpkg/lock-frontend"), QStringLiteral("apt/lists/lock"),
                             QStringLiteral("cache/archives/lock"), QStringLiteral("repo/Packages")})
        writeFile(path(f), QByteArray());
}

QString PrivateApt::unavailableReason()
{
    for (const QString &tool : {QStringLiteral("/usr/bin/apt-get"), QStringLiteral("/usr/bin/dpkg"),
                                QStringLiteral("/usr/bin/dpkg-deb"), QStringLiteral("/usr/bin/unshare")}) {
        if (!QFileInfo(tool).isExecutable())
            return QStringLiteral("%1 is missing").arg(tool);
    }
    // A bind mount needs an existing directory to cover, so these are the mount targets of the
    // script.
    for (const QString &dir : {QStringLiteral("/etc/apt"), QStringLiteral("/var/lib/apt"), QStringLiteral("/var/lib/dpkg"),
                               QStringLiteral("/var/cache/apt"), QStringLiteral("/var/log")}) {
        if (!QFileInfo(dir).isDir())
            return QStringLiteral("%1 is missing").arg(dir);
    }
    // Tools and directories can be present while the kernel or a container forbids user
    // namespaces, so one harmless apt command is run through the whole setup. A timeout or a
    // failed mount also gives a nonzero result here.
    PrivateApt probe;
    QString output;
    if (probe.run({QStringLiteral("/usr/bin/apt-get"), QStringLiteral("check")}, &output, 20000) != 0)
        return QStringLiteral("no private user and mount namespace with apt here: %1").arg(output.trimmed());
    return QString();
}

QString PrivateApt::buildPackage(const QString &name, const QString &version, const QString &conflicts)
{
    const QString tree = path(QStringLiteral("build/%1-%2").arg(name, version));
    QDir().mkpath(tree + QStringLiteral("/DEBIAN"));
    QString control = QStringLiteral("Package: %1\nVersion: %2\nArchitecture: all\n"
                                     "Maintainer: Tillora tests <tests@tillora.invalid>\n")
                          .arg(name, version);
    if (!conflicts.isEmpty())
        control += QStringLiteral("Conflicts: %1\n").arg(conflicts);
    control += QStringLiteral("Description: empty package for the tests\n");
    writeFile(tree + QStringLiteral("/DEBIAN/control"), control.toUtf8());
    const QString deb = path(QStringLiteral("build/%1_%2_all.deb").arg(name, version));
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Without --root-owner-group the packed files would belong to the user who runs the test.
    p.start(QStringLiteral("/usr/bin/dpkg-deb"),
            {QStringLiteral("--root-owner-group"), QStringLiteral("-Zgzip"), QStringLiteral("-b"), tree, deb});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString();
    // Kept by path for publish, which needs these fields for the index and does not unpack the
    // package. It therefore expects a path that this object's buildPackage returned.
    m_controls.insert(deb, control);
    return deb;
}

void PrivateApt::publish(const QString &deb)
{
    const QString name = QFileInfo(deb).fileName();
    const QString target = path(QStringLiteral("repo/") + name);
    QFile::copy(deb, target);
    QFile f(target);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = f.readAll();
    const QString control = m_controls.value(deb);
    // A blank line ends a stanza, so the control text is trimmed to one newline before the index
    // fields follow. Size and hash come from the copied file, since apt compares them with what it
    // fetches.
    QString stanza = control.trimmed() + QLatin1Char('\n');
    stanza += QStringLiteral("Filename: ./%1\nSize: %2\nSHA256: %3\n\n")
                  .arg(name)
                  .arg(data.size())
                  .arg(QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()));
    QFile packages(path(QStringLiteral("repo/Packages")));
    if (packages.open(QIODevice::Append))
        packages.write(stanza.toUtf8());
}

void PrivateApt::markInstalled(const QStringList &names)
{
    QFile status(path(QStringLiteral("dpkg/status")));
    if (!status.open(QIODevice::Append))
        return;
    // These are entries in the status file alone, with no files behind them: enough for dependency
    // checks that look for an installed package.
    for (const QString &name : names) {
        status.write(QStringLiteral("Package: %1\nStatus: install ok installed\nVersion: 1\nArchitecture: all\n"
                                    "Maintainer: Tillora tests <tests@tillora.invalid>\nDescription: stands in\n\n")
                         .arg(name)
                         .toUtf8());
    }
}

bool PrivateApt::install(const QStringList &debs)
{
    return run(QStringList{QStringLiteral("/usr/bin/dpkg"), QStringLiteral("-i")} + debs) == 0;
}

QString PrivateApt::installedVersion(const QString &name) const
{
    QFile f(path(QStringLiteral("dpkg/status")));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QStringList stanzas = QString::fromUtf8(f.readAll()).split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    for (const QString &stanza : stanzas) {
        // The anchors keep "foo" from matching "foo-data", and the escape is needed because
        // package names may contain "+" and ".".
        if (!stanza.contains(QRegularExpression(QStringLiteral("^Package: %1$").arg(QRegularExpression::escape(name)),
                                                QRegularExpression::MultilineOption)))
            continue;
        // A removed package can keep its stanza with another status, such as "deinstall ok
        // config-files", and counts as not installed.
        if (!stanza.contains(QRegularExpression(QStringLiteral("^Status: install ok installed$"),
                                                QRegularExpression::MultilineOption)))
            return QString();
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^Version: (.*)$"), QRegularExpression::MultilineOption).match(stanza);
        return m.captured(1);
    }
    return QString();
}

QString PrivateApt::listsLock() const
{
    return path(QStringLiteral("apt/lists/lock"));
}

QString PrivateApt::frontendLock() const
{
    return path(QStringLiteral("dpkg/lock-frontend"));
}

void PrivateApt::start(QProcess &process, const QStringList &command) const
{
    // Returns without waiting; the caller sets the channel mode and ends the process, as run does.
    process.start(QStringLiteral("unshare"), unshareArguments(m_dir.path(), command));
}

int PrivateApt::run(const QStringList &command, QString *output, int timeoutMs) const
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    start(p, command);
    const bool ended = p.waitForFinished(timeoutMs);
    // A process that did not start also lands here and gives -1. On a timeout, killing unshare
    // takes the command with it, and the second wait lets the process end before its output is
    // read.
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    if (output)
        *output = QString::fromUtf8(p.readAll());
    if (!ended || p.exitStatus() != QProcess::NormalExit)
        return -1;
    // A failed mount arrives here as 97, next to the command's own codes.
    return p.exitCode();
}

HeldLock::HeldLock(const QString &file)
{
    m_fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
    if (m_fd < 0)
        return;
    // Start and length stay zero, which covers the whole file however long it grows. This is the
    // kind of lock apt and dpkg take themselves. It belongs to the process: closing any other
    // descriptor of the same file in this process drops it too.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(m_fd, F_SETLK, &lock) != 0) {
        ::close(m_fd);
        // -1 means not held, whether the file could not be opened or another process has the lock;
        // F_SETLK does not wait for it.
        m_fd = -1;
    }
}

HeldLock::~HeldLock()
{
    release();
}

void HeldLock::release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        // Closing gives up the lock; the reset lets the destructor follow an explicit release
        // without closing a descriptor number that may be in use again.
        m_fd = -1;
    }
}

void PrivateApt::busyLockRows()
{
    QTest::addColumn<bool>("listsLock");
    QTest::addColumn<QString>("shownPath");
    // The paths are those seen inside the namespace: the tree's apt/lists/lock appears there as
    // /var/lib/apt/lists/lock.
    QTest::newRow("package lists (an apt-get update runs)") << true << QStringLiteral("/var/lib/apt/lists/lock");
    QTest::newRow("dpkg frontend (an install runs)") << false << QStringLiteral("/var/lib/dpkg/lock-frontend");
}
