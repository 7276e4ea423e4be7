#pragma once

// Stand-ins for the platform the self-update talks to: "apt-get", "sudo",
// "pkexec" and "apt-cache" as shell scripts in a temporary folder that is the
// whole search path while the object lives, plus the update helper and the
// restart target at temporary paths. The scripts record their arguments and
// locale so tests can see exactly what was run.

#include "ui/dialogs/updateprogressdialog.h"
#include "support/logcapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <sys/stat.h>

class PlatformStandIns
{
public:
    enum class Sudo { None, NoPassword, WithPassword };

    PlatformStandIns() : m_oldPath(qgetenv("PATH"))
    {
        m_bin = m_dir.filePath(QStringLiteral("bin"));
        QDir().mkpath(m_bin);
        qputenv("PATH", QFile::encodeName(m_bin));
        Tillora::UI::Dialogs::UpdateProgressDialog::setPlatformPathsForTesting(helperPath(), restartTargetPath());
        writeScript(restartTargetPath(), QStringLiteral("echo ran >> '%1'\n").arg(path(QStringLiteral("restarted"))));
    }

    ~PlatformStandIns()
    {
        qputenv("PATH", m_oldPath);
        Tillora::UI::Dialogs::UpdateProgressDialog::setPlatformPathsForTesting(QString(), QString());
        Tillora::UI::Dialogs::UpdateProgressDialog::setPasswordPrompt({});
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString helperPath() const { return path(QStringLiteral("tillora-self-update")); }
    QString restartTargetPath() const { return path(QStringLiteral("tillora")); }

    void addAptGet() { writeTool(QStringLiteral("apt-get"), QStringLiteral("exit 0\n")); }

    void addPkexec()
    {
        writeTool(QStringLiteral("pkexec"), record(QStringLiteral("pkexec")) + QStringLiteral("exec \"$@\"\n"));
    }

    // A sudo that behaves like the real one for the three ways it is used:
    // "-n -l helper" (the probe), "-n helper" and "-S -p '' helper" (reads
    // the password from standard input, asks again after a wrong one, gives up
    // at end of input or after three tries).
    void addSudo(Sudo mode, const QString &password = QString())
    {
        if (mode == Sudo::None)
            return;
        const QString body = record(QStringLiteral("sudo")) + QStringLiteral(
            "if [ \"$1\" = -n ] && [ \"$2\" = -l ]; then exit %1; fi\n"
            "if [ \"$1\" = -n ]; then shift; [ %1 = 0 ] || { echo 'sudo: a password is required'; exit 1; }; exec \"$@\"; fi\n"
            "if [ \"$1\" = -S ] && [ \"$2\" = -p ]; then\n"
            "  shift 3; tries=0\n"
            "  while [ $tries -lt 3 ]; do\n"
            "    IFS= read -r pw || { echo 'sudo: no password was provided'; exit 1; }\n"
            "    if [ \"$pw\" = '%2' ]; then exec \"$@\"; fi\n"
            "    echo 'Sorry, try again.'; tries=$((tries+1))\n"
            "  done\n"
            "  echo 'sudo: 3 incorrect password attempts'; exit 1\n"
            "fi\n"
            "exit 1\n").arg(mode == Sudo::NoPassword ? QStringLiteral("0") : QStringLiteral("1"), password);
        writeTool(QStringLiteral("sudo"), body);
    }

    void addAptCache(const QString &body) { writeTool(QStringLiteral("apt-cache"), record(QStringLiteral("apt-cache")) + body); }

    // The update helper: body runs after it records its arguments and environment.
    void setHelper(const QString &body)
    {
        writeScript(helperPath(), record(QStringLiteral("helper")) +
                                      QStringLiteral("echo \"DEBIAN_FRONTEND=$DEBIAN_FRONTEND\" >> '%1'\n")
                                          .arg(path(QStringLiteral("helper.env"))) + body);
    }

    // A named pipe the helper can wait on ("read x < pipe") until the test writes a line.
    QString makeGate(const QString &name)
    {
        const QString p = path(name);
        ::mkfifo(QFile::encodeName(p).constData(), 0600);
        return p;
    }
    static void openGate(const QString &gate)
    {
        QFile f(gate);
        if (f.open(QIODevice::WriteOnly))
            f.write("go\n");
    }

    // Everything a stand-in recorded: its argument lines and locale.
    QString recorded(const QString &tool) const { return readAll(path(tool + QStringLiteral(".argv"))); }
    // The restart target's shell creates its mark before it writes the line:
    // only a whole line counts, so a test that saw it may read it at once.
    bool restarted() const { return readAll(path(QStringLiteral("restarted"))).endsWith(QLatin1Char('\n')); }
    QString readAll(const QString &file) const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    QString record(const QString &tool) const
    {
        return QStringLiteral("{ for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; echo \"LC_ALL=$LC_ALL LANG=$LANG\"; echo ---; } >> '%1'\n")
            .arg(path(tool + QStringLiteral(".argv")));
    }

    void writeTool(const QString &name, const QString &body) { writeScript(m_bin + QLatin1Char('/') + name, body); }

    static void writeScript(const QString &file, const QString &body)
    {
        QFile f(file);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            f.write("#!/bin/sh\n");
            f.write(body.toUtf8());
        }
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QTemporaryDir m_dir;
    QString m_bin;
    QByteArray m_oldPath;
};

// Every line the program logs while it lives (the logger writes each line to the Qt log too).
using Tillora::Test::LogCapture;
