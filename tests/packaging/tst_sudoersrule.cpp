// The sudoers rule of the package through remove, reinstall and purge, with
// the real dpkg and the package's own preinst, postrm and conffiles, inside a
// private user and mount namespace whose /etc, /usr and /var are overlays on
// a temporary folder: nothing outside the namespace changes. The postinst is
// a stand-in here (the real one adds a system group, which needs the
// system's group files).
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString Packaging = QStringLiteral(TILLORA_SOURCE_DIR "/packaging");

// Prints one line per step: the step, the files in /etc/sudoers.d with their
// mode, dpkg's status of the package, and whether visudo accepts the
// configuration ("-" where sudo is not installed).
const QString Cycle = QStringLiteral(R"SH(
O=$1
for d in etc usr var; do
    mount -t overlay overlay -o "lowerdir=/$d,upperdir=$O/up/$d,workdir=$O/work/$d" "/$d" || exit 97
done
mkdir -p /etc/sudoers.d
state() {
    files=$(cd /etc/sudoers.d 2>/dev/null && for f in tillora*; do [ -e "$f" ] && printf '%s:%s ' "$f" "$(stat -c %a "$f")"; done)
    check=-
    if [ -x /usr/sbin/visudo ]; then /usr/sbin/visudo -c >/dev/null 2>&1 && check=ok || check=fails; fi
    echo "$1|${files% }|$(dpkg-query -W -f='${db:Status-Abbrev}' tillora 2>/dev/null | tr -d ' ')|$check"
}
dpkg -i "$O/tillora.deb" >/dev/null 2>&1; state installed
dpkg -r tillora >/dev/null 2>&1; state removed
dpkg -i "$O/tillora.deb" >/dev/null 2>&1; state reinstalled
grep -q '^%tillora ' /etc/sudoers.d/tillora && echo "reinstalled rule|grants the group"
printf '# local note\n' >> /etc/sudoers.d/tillora
dpkg -r tillora >/dev/null 2>&1; state "removed after a local change"
dpkg -i "$O/tillora.deb" >/dev/null 2>&1; state "reinstalled after a local change"
grep -q '^# local note' /etc/sudoers.d/tillora && echo "local change|kept"
dpkg -P tillora >/dev/null 2>&1; state purged
)SH");

// QFile::copy() won't overwrite, so an earlier target is removed first; that result is ignored
// because there may be none. The mode is set explicitly because a copy would otherwise carry over
// whatever mode the checkout has.
bool copyMode(const QString &from, const QString &to, QFile::Permissions mode)
{
    QFile::remove(to);
    return QFile::copy(from, to) && QFile::setPermissions(to, mode);
}

} // namespace

class TestSudoersRule : public QObject
{
    Q_OBJECT
private slots:
    // Works in four stages: lay out a package tree, build it with dpkg-deb, run the Cycle script
    // on the result, and compare the lines it prints with the expected states.
    void ruleGoesWithTheProgram()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        const QString tree = root + QStringLiteral("/tree");
        // Each overlay needs its own upper folder, which receives the changes, and its own empty
        // work folder on the same file system. The script pairs them by name, as in up/etc and
        // work/etc.
        for (const QString &d : {QStringLiteral("/tree/DEBIAN"), QStringLiteral("/tree/etc/sudoers.d"),
                                 QStringLiteral("/tree/usr/sbin"), QStringLiteral("/up/etc"), QStringLiteral("/up/usr"),
                                 QStringLiteral("/up/var"), QStringLiteral("/work/etc"), QStringLiteral("/work/usr"),
                                 QStringLiteral("/work/var")})
            QVERIFY(QDir().mkpath(root + d));
        const auto exec = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                          | QFile::ReadOther | QFile::ExeOther;
        // Read access for owner and group only is mode 0440, the "440" in the expected lines
        // below.
        QVERIFY(copyMode(Packaging + QStringLiteral("/sudoers"), tree + QStringLiteral("/etc/sudoers.d/tillora"),
                         QFile::ReadOwner | QFile::ReadGroup));
        QVERIFY(copyMode(Packaging + QStringLiteral("/tillora-self-update"),
                         tree + QStringLiteral("/usr/sbin/tillora-self-update"), exec));
        for (const QString &script : {QStringLiteral("preinst"), QStringLiteral("postrm")})
            QVERIFY(copyMode(Packaging + QLatin1Char('/') + script, tree + QStringLiteral("/DEBIAN/") + script, exec));
        QVERIFY(copyMode(Packaging + QStringLiteral("/conffiles"), tree + QStringLiteral("/DEBIAN/conffiles"),
                         QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        {
            // The inner block closes the file, so its content is on disk before the mode is set
            // and the package is built.
            QFile postinst(tree + QStringLiteral("/DEBIAN/postinst"));
            QVERIFY(postinst.open(QIODevice::WriteOnly));
            postinst.write("#!/bin/sh\nexit 0\n");
        }
        // dpkg-deb refuses to build a package whose maintainer scripts aren't executable.
        QVERIFY(QFile::setPermissions(tree + QStringLiteral("/DEBIAN/postinst"), exec));
        {
            QFile control(tree + QStringLiteral("/DEBIAN/control"));
            QVERIFY(control.open(QIODevice::WriteOnly));
            // "Architecture: all" lets the package install on any machine, and without a Depends
            // field dpkg has no missing dependency to complain about.
            control.write("Package: tillora\nVersion: 1.0\nArchitecture: all\n"
                          "Maintainer: Tillora tests <tests@tillora.invalid>\nDescription: the rule's test package\n");
        }
        QProcess build;
        build.setProcessChannelMode(QProcess::MergedChannels);
        // Records the files as owned by root although an ordinary user builds the package; visudo
        // checks the owner of the rule file.
        build.start(QStringLiteral("dpkg-deb"), {QStringLiteral("--root-owner-group"), QStringLiteral("-Zgzip"),
                                                 QStringLiteral("-b"), tree, root + QStringLiteral("/tillora.deb")});
        // A dpkg-deb that can't be started is a reason to skip, while one that starts and then
        // fails is a test failure.
        if (!build.waitForStarted(5000))
            QSKIP("no dpkg-deb here");
        QVERIFY2(build.waitForFinished(30000) && build.exitCode() == 0, build.readAll().constData());

        QProcess cycle;
        cycle.setProcessChannelMode(QProcess::MergedChannels);
        // The temporary folder arrives as $1 and becomes O in the script. dpkg's own database lies
        // under /var, so it is covered by the overlays as well.
        cycle.start(QStringLiteral("unshare"), {QStringLiteral("--map-root-user"), QStringLiteral("--mount"),
                                                QStringLiteral("--"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                                Cycle, QStringLiteral("sh"), root});
        QVERIFY(cycle.waitForFinished(120000));
        const QString output = QString::fromUtf8(cycle.readAll());
        // Only the mount loop at the top of the script exits with 97, before any dpkg step has
        // run.
        if (cycle.exitCode() == 97)
            QSKIP(qPrintable(QStringLiteral("no overlay mounts in a private namespace here: ") + output));

        QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // visudo's verdict must be the same in every state: "ok", or "-" without sudo.
        const QString visudo = lines.value(0).section(QLatin1Char('|'), 3, 3);
        // If the script printed nothing, the verdict is empty and fails here with the full output.
        QVERIFY2(visudo == QLatin1String("ok") || visudo == QLatin1String("-"), qPrintable(output));
        // State lines have three bars, as in "installed|tillora:440|ii|ok"; the verdict is
        // compared and then cut off, leaving "installed|tillora:440|ii". The expected list is thus
        // the same with and without sudo. Lines with one bar, such as "local change|kept", pass
        // unchanged.
        for (QString &line : lines) {
            if (line.count(QLatin1Char('|')) == 3) {
                QCOMPARE(line.section(QLatin1Char('|'), 3, 3), visudo);
                line = line.section(QLatin1Char('|'), 0, 2);
            }
        }
        // After a removal dpkg reports "rc", removed with its configuration left, and the rule
        // waits as tillora.disabled: sudo ignores files in this folder whose names contain a dot.
        // Installing again brings the name back, with local changes kept. After the purge there is
        // neither a file nor a status, hence the two bars with nothing between or after them.
        const QStringList expected{
            QStringLiteral("installed|tillora:440|ii"),
            QStringLiteral("removed|tillora.disabled:440|rc"),
            QStringLiteral("reinstalled|tillora:440|ii"),
            QStringLiteral("reinstalled rule|grants the group"),
            QStringLiteral("removed after a local change|tillora.disabled:440|rc"),
            QStringLiteral("reinstalled after a local change|tillora:440|ii"),
            QStringLiteral("local change|kept"),
            QStringLiteral("purged||"),
        };
        QCOMPARE(lines, expected);
    }
};

QTEST_GUILESS_MAIN(TestSudoersRule)
#include "tst_sudoersrule.moc"
