/*
 * Runs a private CUPS scheduler as a child process and reads back what it printed. start()
 * launches the script with the temporary folder and queue name, then polls until the socket exists
 * and lpstat lists the queue. The CUPS tools reach that scheduler only through the environment
 * built here, while jobs() and errorLog() read files in the folder directly. The folder ties these
 * together, so it must outlive the process.
 */
#include "support/receiptqueue.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QStandardPaths>
#include <QTest>

namespace Tillora::Test {

namespace {

QString script()
{
    return QStringLiteral(TILLORA_SOURCE_DIR "/scripts/receipt-queue");
}

// Looks in /usr/sbin too, since an ordinary user's PATH often leaves it out. An empty result is
// what toolsPresent() takes as absent.
QString cupsd()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("cupsd"));
    if (!found.isEmpty())
        return found;
    return QFile::exists(QStringLiteral("/usr/sbin/cupsd")) ? QStringLiteral("/usr/sbin/cupsd") : QString();
}

} // namespace

ReceiptQueue::ReceiptQueue(const QString &queue)
    // A socket path has room for about a hundred bytes: the folder goes under /tmp.
    : m_queue(queue), m_dir(QStringLiteral("/tmp/tillora-cups-XXXXXX"))
{
}

// Asks the process to end, and kills it only after five seconds. The last wait lets a killed
// process be reaped before the members go.
ReceiptQueue::~ReceiptQueue()
{
    if (m_scheduler.state() != QProcess::NotRunning) {
        m_scheduler.terminate();
        if (!m_scheduler.waitForFinished(5000))
            m_scheduler.kill();
        m_scheduler.waitForFinished(3000);
    }
}

bool ReceiptQueue::toolsPresent()
{
    return !cupsd().isEmpty() && !QStandardPaths::findExecutable(QStringLiteral("lp")).isEmpty()
        && QFile::exists(script());
}

QString ReceiptQueue::server() const
{
    return m_dir.filePath(QStringLiteral("cups.sock"));
}

QProcessEnvironment ReceiptQueue::environment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("CUPS_SERVER"), server());
    return base;
}

bool ReceiptQueue::setAccepting(bool accepting)
{
    QProcess tool;
    tool.setProcessEnvironment(environment(QProcessEnvironment::systemEnvironment()));
    tool.start(accepting ? QStringLiteral("cupsaccept") : QStringLiteral("cupsreject"), {m_queue});
    // A tool that could not start, ran over ten seconds, crashed or returned non-zero counts as a
    // refusal.
    return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

bool ReceiptQueue::queueListed() const
{
    QProcess lpstat;
    QProcessEnvironment env = environment(QProcessEnvironment::systemEnvironment());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    lpstat.setProcessEnvironment(env);
    lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-p"), m_queue});
    return lpstat.waitForFinished(5000) && lpstat.exitStatus() == QProcess::NormalExit && lpstat.exitCode() == 0;
}

bool ReceiptQueue::start(int timeoutMs)
{
    if (!toolsPresent() || !m_dir.isValid())
        return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The scheduler is a system program: the test's sanitizer settings are not for it.
    env.remove(QStringLiteral("LD_PRELOAD"));
    m_scheduler.setProcessEnvironment(env);
    m_scheduler.setProcessChannelMode(QProcess::ForwardedChannels);
    m_scheduler.start(QStringLiteral("bash"), {script(), m_dir.path(), m_queue});
    if (!m_scheduler.waitForStarted(timeoutMs))
        return false;
    // The deadline starts only once the process is up, so with 15000 ms the two waits together can
    // last about 30 seconds.
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && m_scheduler.state() == QProcess::Running) {
        // The file check comes first because it is cheap: no lpstat is spawned before there is a
        // socket to ask.
        if (QFile::exists(server()) && queueListed())
            return true;
        // qWait keeps the event loop running, unlike a plain sleep, so the loop condition notices
        // when the script has exited.
        QTest::qWait(100);
    }
    return false;
}

QList<QByteArray> ReceiptQueue::jobs() const
{
    // Sorting by number keeps job 9 before job 10; sorted as text, job-10.bin would come first.
    QMap<int, QByteArray> byId;
    const QDir folder(m_dir.filePath(QStringLiteral("jobs")));
    for (const QString &name : folder.entryList({QStringLiteral("job-*.bin")}, QDir::Files)) {
        // Drops the 4 characters of "job-" and the 4 of ".bin": "job-12.bin" has 10, leaving 2, so
        // "12". A name without a number gives 0 and is skipped below.
        const int id = name.mid(4, name.size() - 8).toInt();
        QFile file(folder.filePath(name));
        if (id > 0 && file.open(QIODevice::ReadOnly))
            byId.insert(id, file.readAll());
    }
    return byId.values();
}

QByteArray ReceiptQueue::errorLog() const
{
    QFile log(m_dir.filePath(QStringLiteral("log/error_log")));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

} // namespace Tillora::Test
