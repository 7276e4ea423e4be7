// The update helper as shipped, run with a stand-in for /usr/bin/apt-get:
// the stand-in is bind-mounted over the real path inside a private user and
// mount namespace, so the helper's fixed paths stay exactly as installed and
// nothing outside the test's namespace sees the stand-in. Where apt's own
// behaviour matters (its locks, a conflict), the real apt-get runs on a
// private package state in such a namespace (support/privateapt.h).
#include "support/privateapt.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Executed directly from the source tree, so the file needs its execute permission there.
const QString Helper = QStringLiteral(TILLORA_SOURCE_DIR "/packaging/tillora-self-update");

// What one run of the helper left behind. The two lists run in parallel: envs[i] is the
// environment of calls[i]. An exitCode of -1 means the run timed out, did not start or crashed.
struct Run
{
    int exitCode = -1;
    QString output;
    QStringList calls;          // "update", "install ..." as apt-get saw its arguments
    QList<QStringList> envs;    // the environment of each call
};

// One temporary folder holds the decoy tools, the apt-get script, its record of calls and the
// "hijacked" marker. The record is only appended to, so a second run() on the same rig would also
// return the calls of the first; the tests make a new rig each time.
class HelperRig
{
public:
    HelperRig()
    {
        QDir().mkpath(fakeBin());
        // Tools a caller might put first on the search path.
        writeScript(fakeBin() + QStringLiteral("/apt-get"), QStringLiteral("echo path >> '%1'\nexit 0\n").arg(path(QStringLiteral("hijacked"))));
        // Claims to be root for whoever asks. It leaves no marker, so a helper that found this id
        // through PATH would be noticed by its exit code in the row that runs without root.
        writeScript(fakeBin() + QStringLiteral("/id"), QStringLiteral("echo 0\n"));
        writeScript(fakeBin() + QStringLiteral("/env"), QStringLiteral("echo path >> '%1'\nexit 0\n").arg(path(QStringLiteral("hijacked"))));
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString fakeBin() const { return path(QStringLiteral("bin")); }

    // apt-get answers "update" and "install" with these exit codes and records
    // each call: its arguments on one line, then its environment.
    Run run(const QStringList &args, int updateRc, int installRc, bool asRoot = true)
    {
        const QString record = path(QStringLiteral("calls"));
        // Each call writes a line such as "call install -y tillora", followed by its environment
        // with "env " before each line. The loop then skips leading options and exits with the
        // code for the first "update" or "install" it meets; a call with neither exits with 3.
        writeScript(path(QStringLiteral("apt-get")), QStringLiteral(
            "{ printf 'call'; for a in \"$@\"; do printf ' %s' \"$a\"; done; printf '\\n'; env | sort | sed 's/^/env /'; } >> '%1'\n"
            "for a in \"$@\"; do\n"
            "  case \"$a\" in update) echo 'Hit:1 file:/repo ./'; exit %2 ;; install) echo 'Unpacking tillora'; exit %3 ;; esac\n"
            "done\n"
            "exit 3\n").arg(record).arg(updateRc).arg(installRc));

        // "sh" becomes $0 and the script's path $1, which is shifted away after the mount so that
        // "$@" is the command to run. Exit code 97 marks a failed mount, and exec makes the
        // helper's exit code that of the whole process.
        QStringList inner{QStringLiteral("-c"),
                          QStringLiteral("mount --bind \"$1\" /usr/bin/apt-get || exit 97; shift; exec \"$@\""),
                          QStringLiteral("sh"), path(QStringLiteral("apt-get"))};
        // The mount needs root, so it happens first. This second user namespace has no id mapping,
        // so the helper then sees an unprivileged user id while the mounted script stays in place.
        if (!asRoot)
            inner << QStringLiteral("unshare") << QStringLiteral("--user") << QStringLiteral("--");
        inner << Helper << args;

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // These four values are what a caller could impose: decoys first on the path, a
        // configuration file for apt, an interactive frontend and a foreign language. None of them
        // may reach apt-get.
        env.insert(QStringLiteral("PATH"), fakeBin() + QStringLiteral(":/usr/sbin:/usr/bin:/sbin:/bin"));
        env.insert(QStringLiteral("APT_CONFIG"), path(QStringLiteral("apt.conf")));
        env.insert(QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("dialog"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("id_ID.UTF-8"));

        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        // Mapping the caller to root inside a new user namespace is what permits the bind mount
        // without real privileges, and the mount namespace keeps it from the rest of the system.
        p.start(QStringLiteral("unshare"), QStringList{QStringLiteral("--map-root-user"), QStringLiteral("--mount"),
                                                        QStringLiteral("--"), QStringLiteral("/bin/sh")} + inner);
        Run r;
        // A run that takes over 20 seconds is killed and waited for, and the untouched result with
        // its -1 is returned.
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.output = QString::fromUtf8(p.readAll());
        QFile f(record);
        if (f.open(QIODevice::ReadOnly)) {
            // "call update" loses five characters and gives "update"; "env LC_ALL=C" loses four
            // and gives "LC_ALL=C". The "env " prefix keeps a variable whose name starts with
            // "call" from being taken for a call. If apt-get never ran, there is no record file
            // and both lists stay empty.
            for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                if (line.startsWith(QLatin1String("call"))) {
                    r.calls << line.mid(5);
                    r.envs << QStringList();
                } else if (!r.envs.isEmpty()) {
                    r.envs.last() << line.mid(4);
                }
            }
        }
        return r;
    }

    bool hijacked() const { return QFile::exists(path(QStringLiteral("hijacked"))); }

private:
    static void writeScript(const QString &file, const QString &body)
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("#!/bin/sh\n").toUtf8() + body.toUtf8());
        // Closing writes out the buffer and must come before the script is run, as Linux won't
        // execute a file that is still open for writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    }

    QTemporaryDir m_dir;
};

const QString UpdateCall = QStringLiteral("update");
// Compared as one line, with the arguments joined by single spaces, so their order counts too. The
// two dpkg options settle questions about changed configuration files without asking: the default
// action where there is one, otherwise the old file.
const QString InstallCall = QStringLiteral(
    "install -y --only-upgrade --no-remove "
    "-o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold tillora");

} // namespace

class TestSelfUpdateHelper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(Helper));
        QProcess probe;
        probe.start(QStringLiteral("unshare"), {QStringLiteral("--map-root-user"), QStringLiteral("--mount"), QStringLiteral("--"),
                                                 QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                                 QStringLiteral("mount --bind \"$0\" /usr/bin/apt-get"), Helper});
        // Skipping in initTestCase() skips the whole class. The probe makes the same kind of mount
        // as HelperRig::run() but starts nothing afterwards.
        if (!probe.waitForFinished(5000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            QSKIP("no private user and mount namespace here, or no /usr/bin/apt-get to stand in for");
    }

    // Whatever the caller's environment says, apt-get runs from its own path
    // with a clean environment, refreshes the lists and upgrades only tillora.
    void upgradesOnlyTheProgramsPackage()
    {
        HelperRig rig;
        const Run r = rig.run({}, 0, 0);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.calls, (QStringList{UpdateCall, InstallCall}));
        QVERIFY(!rig.hijacked());
        // The comparison of the calls above has already shown that there are two, so this loop
        // can't pass by being empty.
        for (const QStringList &env : r.envs) {
            QVERIFY2(env.contains(QStringLiteral("PATH=/usr/sbin:/usr/bin:/sbin:/bin")), qPrintable(env.join(QLatin1Char(' '))));
            QVERIFY(env.contains(QStringLiteral("DEBIAN_FRONTEND=noninteractive")));
            QVERIFY(env.contains(QStringLiteral("LC_ALL=C")));
            for (const QString &var : env)
                QVERIFY2(!var.startsWith(QLatin1String("APT_CONFIG=")), qPrintable(var));
        }
        QVERIFY(r.output.contains(QLatin1String("Unpacking tillora")));
    }

    void aptFailureStopsWithItsCode_data()
    {
        QTest::addColumn<int>("updateRc");
        QTest::addColumn<int>("installRc");
        QTest::addColumn<QStringList>("calls");
        // Code 100 from "update" must end the helper before "install"; in the next row the lists
        // are refreshed and the same code comes from the second call.
        QTest::newRow("lists cannot be refreshed: no install") << 100 << 0 << QStringList{UpdateCall};
        QTest::newRow("upgrade fails") << 0 << 100 << QStringList{UpdateCall, InstallCall};
    }

    // The dialog shows the helper's exit code as apt-get's.
    void aptFailureStopsWithItsCode()
    {
        QFETCH(int, updateRc);
        QFETCH(int, installRc);
        QFETCH(QStringList, calls);
        HelperRig rig;
        const Run r = rig.run({}, updateRc, installRc);
        QCOMPARE(r.exitCode, 100);
        QCOMPARE(r.calls, calls);
    }

    void refusesWithoutRunningApt_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("asRoot");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("an option for apt") << QStringList{QStringLiteral("--reinstall")} << true << 2;
        QTest::newRow("another package") << QStringList{QStringLiteral("openssh-server")} << true << 2;
        // A list with one empty argument, not an empty list: the helper has to count its
        // arguments, because looking at the text of the first would miss this.
        QTest::newRow("an empty argument") << QStringList{QString()} << true << 2;
        QTest::newRow("not root, id on the path says 0") << QStringList() << false << 1;
    }

    void refusesWithoutRunningApt()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, asRoot);
        QFETCH(int, exitCode);
        HelperRig rig;
        // Both apt-get steps would succeed here, so a non-zero exit code can't come from them.
        const Run r = rig.run(args, 0, 0, asRoot);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.calls.isEmpty(), qPrintable(r.calls.join(QLatin1Char('|'))));
        QVERIFY(!rig.hijacked());
        // The prefix shows that the helper itself refused, not the shell or unshare around it.
        QVERIFY(r.output.contains(QLatin1String("tillora-self-update:")));
    }

    void waitsForABusyApt_data() { PrivateApt::busyLockRows(); }

    // Another apt holds one of its locks: the helper says which one it waits
    // for, changes nothing meanwhile, and upgrades once the lock is free.
    void waitsForABusyApt()
    {
        QFETCH(bool, listsLock);
        QFETCH(QString, shownPath);
        requireRealApt();
        PrivateApt apt;
        QVERIFY(apt.install({apt.buildPackage(QStringLiteral("tillora"), QStringLiteral("1.0"))}));
        apt.publish(apt.buildPackage(QStringLiteral("tillora"), QStringLiteral("2.0")));
        // Taken after both versions are prepared and before the helper starts, so the helper meets
        // the lock from the beginning.
        HeldLock held(listsLock ? apt.listsLock() : apt.frontendLock());
        QVERIFY(held.isHeld());

        QProcess helper;
        helper.setProcessChannelMode(QProcess::MergedChannels);
        apt.start(helper, {Helper});
        QString output;
        // readAll() empties the process's buffer, so each poll appends the new text before it
        // searches the whole; a message split over two reads is still found.
        QTRY_VERIFY2_WITH_TIMEOUT((output += QString::fromUtf8(helper.readAll()),
                                   output.contains(QLatin1String("holds ") + shownPath)),
                                  qPrintable(output), 30000);
        // Checked before the lock is released: the helper is still waiting and version 1.0 is
        // untouched.
        QCOMPARE(helper.state(), QProcess::Running);
        QCOMPARE(apt.installedVersion(QStringLiteral("tillora")), QStringLiteral("1.0"));

        held.release();
        QVERIFY(helper.waitForFinished(90000));
        output += QString::fromUtf8(helper.readAll());
        QVERIFY2(helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0, qPrintable(output));
        QCOMPARE(apt.installedVersion(QStringLiteral("tillora")), QStringLiteral("2.0"));
    }

    // The new version conflicts with another installed package: apt would
    // remove that one to upgrade. The helper refuses, fails, and passes on
    // apt's reason; both packages stay as they were.
    void neverRemovesAnotherPackage()
    {
        requireRealApt();
        PrivateApt apt;
        QVERIFY(apt.install({apt.buildPackage(QStringLiteral("tillora"), QStringLiteral("1.0")),
                             apt.buildPackage(QStringLiteral("tillora-test-other"), QStringLiteral("1.0"))}));
        // The third argument names the package that version 2.0 conflicts with.
        apt.publish(apt.buildPackage(QStringLiteral("tillora"), QStringLiteral("2.0"), QStringLiteral("tillora-test-other")));

        QString output;
        const int rc = apt.run({Helper}, &output, 120000);
        QVERIFY2(rc == 100, qPrintable(output));
        QCOMPARE(apt.installedVersion(QStringLiteral("tillora-test-other")), QStringLiteral("1.0"));
        QCOMPARE(apt.installedVersion(QStringLiteral("tillora")), QStringLiteral("1.0"));
        QVERIFY2(output.contains(QLatin1String("E: Packages need to be removed but remove is disabled.")), qPrintable(output));
        // \s+ also spans a line break, since apt lists the packages on the line below this
        // heading.
        QVERIFY2(output.contains(QRegularExpression(QStringLiteral("will be REMOVED:\\s+tillora-test-other"))), qPrintable(output));
    }

private:
    void requireRealApt()
    {
        // Static, so the check is made once although two tests ask for it. The tests that use
        // HelperRig don't depend on it.
        static const QString reason = PrivateApt::unavailableReason();
        if (!reason.isEmpty())
            QSKIP(qPrintable(reason));
    }
};

QTEST_GUILESS_MAIN(TestSelfUpdateHelper)
#include "tst_selfupdatehelper.moc"
