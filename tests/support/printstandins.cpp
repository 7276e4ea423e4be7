/*
 * Replaces the print system for tests on two sides: hooks in PrintService answer from the public
 * queue fields, and shell scripts named lp and lpstat in a temporary folder at the front of PATH
 * answer for the command-line tools. The scripts leave numbered job files and a run log beside
 * that folder, which lpJobs and lpstatRuns read back. Until a set method has written a script, a
 * tool of the system with that name is still found, unless hideSystemTools was called.
 */
#include "support/printstandins.h"

#include "services/print/printservice.h"

#include <QDir>
#include <QFile>

namespace Tillora::Test {

using Tillora::Services::Print::PrintService;

PrintStandIns::PrintStandIns()
    : m_oldPath(qgetenv("PATH"))
{
    m_bin = m_dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(m_bin);
    qputenv("PATH", QFile::encodeName(m_bin) + ':' + m_oldPath);
    // The hooks read the fields at each call, so a test may change the queues after construction.
    // They hold this object's address, which is why the destructor has to clear them.
    PrintService::setQueueListerForTesting([this] { return queues; });
    PrintService::setDefaultQueueListerForTesting([this] { return defaultQueue; });
}

PrintStandIns::~PrintStandIns()
{
    PrintService::setQueueListerForTesting({});
    PrintService::setDefaultQueueListerForTesting({});
    qputenv("PATH", m_oldPath);
}

void PrintStandIns::hideSystemTools() { qputenv("PATH", QFile::encodeName(m_bin)); }

QString PrintStandIns::quoted(const QString &text) const
{
    QString out = text;
    // A single quote cannot stand inside a single-quoted shell word, so each one closes the word,
    // adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    out.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

void PrintStandIns::writeTool(const QString &name, const QString &body)
{
    const QString path = m_bin + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("PrintStandIns: cannot write %s", qPrintable(path));
    // Absolute tool paths: the search path may hold nothing but the stand-ins.
    file.write("#!/bin/sh\n");
    file.write(body.toUtf8());
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void PrintStandIns::setLp(int exitCode, const QString &errorText, int sleepSeconds)
{
    const QString jobs = quoted(m_dir.filePath(QStringLiteral("lp-job")));
    // Each job takes the first free number: with lp-job-1.args present, the next job writes
    // lp-job-2.args. The number follows the quoted path outside its quotes, so the shell expands
    // it.
    QString body = QStringLiteral("i=1\n"
                                  "while [ -e %1-$i.args ]; do i=$((i+1)); done\n"
                                  "printf '%s\\n' \"$@\" > %1-$i.args\n"
                                  "/bin/cat > %1-$i.data\n")
                       .arg(jobs);
    // The path is fixed when the script is written, so copyAtEachJob must be set before setLp.
    // Both values go into one arg() call, so a percent sign in the first is not taken for a place
    // marker.
    if (!copyAtEachJob.isEmpty())
        body += QStringLiteral("/bin/cp %1 %2-$i.file 2>/dev/null\n").arg(quoted(copyAtEachJob), jobs);
    if (!errorText.isEmpty())
        body += QStringLiteral("printf '%s' %1 >&2\n").arg(quoted(errorText));
    if (sleepSeconds > 0)
        body += QStringLiteral("/bin/sleep %1\n").arg(sleepSeconds);
    body += QStringLiteral("exit %1\n").arg(exitCode);
    writeTool(QStringLiteral("lp"), body);
}

void PrintStandIns::setLpstat(const QString &output, int exitCode, const QString &errorText, int sleepSeconds)
{
    const QString runs = quoted(m_dir.filePath(QStringLiteral("lpstat-runs")));
    QString body = QStringLiteral("printf '%s\\n' \"$*\" >> %1\n").arg(runs);
    body += QStringLiteral("printf '%s' %1\n").arg(quoted(output));
    if (!errorText.isEmpty())
        body += QStringLiteral("printf '%s' %1 >&2\n").arg(quoted(errorText));
    if (sleepSeconds > 0)
        body += QStringLiteral("/bin/sleep %1\n").arg(sleepSeconds);
    body += QStringLiteral("exit %1\n").arg(exitCode);
    writeTool(QStringLiteral("lpstat"), body);
}

void PrintStandIns::setLocalizedLpstat(const QString &cOutput, const QString &localOutput)
{
    const QString runs = quoted(m_dir.filePath(QStringLiteral("lpstat-runs")));
    QString body = QStringLiteral("printf '%s\\n' \"$*\" >> %1\n").arg(runs);
    // The first non-empty variable decides, in the order the C library uses for messages: LC_ALL=C
    // wins over any LANG.
    body += QStringLiteral("case \"${LC_ALL:-${LC_MESSAGES:-$LANG}}\" in\n"
                           "C|POSIX) printf '%s' %1 ;;\n"
                           "*) printf '%s' %2 ;;\n"
                           "esac\n")
                .arg(quoted(cOutput), quoted(localOutput));
    writeTool(QStringLiteral("lpstat"), body);
}

QList<PrintStandIns::Job> PrintStandIns::lpJobs() const
{
    QList<Job> jobs;
    // Job numbers have no gaps, so the first one without an args file ends the list.
    for (int i = 1;; ++i) {
        QFile args(m_dir.filePath(QStringLiteral("lp-job-%1.args").arg(i)));
        if (!args.open(QIODevice::ReadOnly))
            break;
        Job job;
        job.arguments = QString::fromUtf8(args.readAll()).split(QLatin1Char('\n'));
        // The script ends each argument with a newline, so the split leaves one empty text at the
        // end: "-d\nq\n" gives -d, q and an empty one. Just that one is dropped, which keeps a
        // real empty last argument.
        if (!job.arguments.isEmpty() && job.arguments.last().isEmpty())
            job.arguments.removeLast();
        QFile data(m_dir.filePath(QStringLiteral("lp-job-%1.data").arg(i)));
        if (data.open(QIODevice::ReadOnly))
            job.data = data.readAll();
        QFile copied(m_dir.filePath(QStringLiteral("lp-job-%1.file").arg(i)));
        if (copied.open(QIODevice::ReadOnly))
            job.fileAtJob = copied.readAll();
        jobs.append(job);
    }
    return jobs;
}

QList<QStringList> PrintStandIns::lpstatRuns() const
{
    QList<QStringList> runs;
    QFile file(m_dir.filePath(QStringLiteral("lpstat-runs")));
    if (!file.open(QIODevice::ReadOnly))
        return runs;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            runs.append(QString::fromUtf8(line).split(QLatin1Char(' ')));
    }
    return runs;
}

} // namespace Tillora::Test
