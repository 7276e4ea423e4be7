#pragma once

// The print system around the program, for tests: the system's print queues
// (what the program would learn from CUPS) and the command-line tools "lp"
// and "lpstat" as shell scripts in a temporary folder put first on the search
// path while the object lives. "lp" records each job: its arguments and every
// byte of its standard input; its exit code, error text and a delay before it
// ends are scripted. "lpstat" prints scripted output. One at a time.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace Tillora::Test {

class PrintStandIns final
{
public:
    struct Job
    {
        QStringList arguments;
        QByteArray data;
        QByteArray fileAtJob; // the copyAtEachJob file as it was when the job came (empty: none)
    };

    PrintStandIns();
    ~PrintStandIns();
    PrintStandIns(const PrintStandIns &) = delete;
    PrintStandIns &operator=(const PrintStandIns &) = delete;

    // The queues the program sees as the system's print queues, and its
    // default queue (empty: none).
    QStringList queues;
    QString defaultQueue;
    // A file the next setLp's "lp" copies with each job, to show what the
    // program had on disk while it printed.
    QString copyAtEachJob;

    // An "lp" that takes the job and ends with the exit code (writing the
    // error text first), after sleeping the given seconds.
    void setLp(int exitCode = 0, const QString &errorText = QString(), int sleepSeconds = 0);
    // An "lpstat" that prints the text and ends with the exit code, after
    // sleeping the given seconds.
    void setLpstat(const QString &output, int exitCode = 0, const QString &errorText = QString(),
                   int sleepSeconds = 0);
    // An "lpstat" that prints `cOutput` in the C locale and `localOutput`
    // in any other (as a translated lpstat would), ending with 0.
    void setLocalizedLpstat(const QString &cOutput, const QString &localOutput);
    // Only the stand-ins on the search path: a tool not set is missing.
    void hideSystemTools();

    QList<Job> lpJobs() const;
    // The arguments of every lpstat run.
    QList<QStringList> lpstatRuns() const;

private:
    void writeTool(const QString &name, const QString &body);
    QString quoted(const QString &text) const;

    QTemporaryDir m_dir;
    QString m_bin;
    QByteArray m_oldPath;
};

} // namespace Tillora::Test
