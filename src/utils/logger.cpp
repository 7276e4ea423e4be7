/*
 * Filters a message by level, stamps it, prints it to the console and appends it to the file of
 * its day. One mutex covers the clock, the cached stamp and the open file; log() takes it once and
 * the private helpers rely on it being held. Opening a file also triggers the clean-up of old
 * ones. Without a usable folder or file, the console output still works.
 */
#include "utils/logger.h"

#include "utils/privatefiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtGlobal>
#include <QDebug>

namespace Tillora::Utils {

Logger *Logger::s_instance = nullptr;

Logger *Logger::instance()
{
    if (!s_instance)
        s_instance = new Logger();
    return s_instance;
}

// Clearing the pointer lets a later instance() build a fresh logger instead of returning the
// deleted one.
void Logger::destroy()
{
    delete s_instance;
    s_instance = nullptr;
}

Logger::Logger() = default;

Logger::~Logger()
{
    QMutexLocker lock(&m_mutex);
    if (m_file) {
        m_file->close();
        m_file.reset();
    }
}

void Logger::debug(const QString &message) { log(Debug, message); }
void Logger::info(const QString &message) { log(Info, message); }
void Logger::warning(const QString &message) { log(Warning, message); }
void Logger::error(const QString &message) { log(Error, message); }

void Logger::setLogLevel(LogLevel level) { m_threshold.store(level); }

void Logger::setClock(Clock clock)
{
    QMutexLocker lock(&m_mutex);
    m_clock = std::move(clock);
    // No real second equals -1, so the next line recomputes the cached stamp.
    m_stampSecond = -1;
}

// Needs m_mutex held. A replaced clock is asked for each line and bypasses the cache; it runs
// under the lock, so it must not log itself, as the mutex is not recursive.
void Logger::stampNow(QDateTime *current, QString *time, QString *day)
{
    const QString stampFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    const QString dayFormat = QStringLiteral("yyyy-MM-dd");
    if (m_clock) {
        *current = m_clock();
        *time = current->toString(stampFormat);
        *day = current->date().toString(dayFormat);
        return;
    }
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    // All lines within one second reuse the same texts; the test is for inequality, so a system
    // clock set back also refreshes them.
    if (second != m_stampSecond) {
        m_stampTime = QDateTime::fromSecsSinceEpoch(second);
        m_stampText = m_stampTime.toString(stampFormat);
        m_stampDay = m_stampTime.date().toString(dayFormat);
        m_stampSecond = second;
    }
    *current = m_stampTime;
    *time = m_stampText;
    *day = m_stampDay;
}

QString Logger::logFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (base.isEmpty())
        return QString();
    return base + QStringLiteral("/logs");
}

QString Logger::logFileName(const QString &date)
{
    return QStringLiteral("%1/tillora-%2.log").arg(logFolder(), date);
}

// The result can exceed MaxMessageLength by the note: 620 characters become the first 500 plus "
// ... [truncated 120 chars]".
QString Logger::truncateMessage(const QString &message)
{
    if (message.size() <= MaxMessageLength)
        return message;
    return message.left(MaxMessageLength)
        + QStringLiteral(" ... [truncated %1 chars]").arg(message.size() - MaxMessageLength);
}

static const char *levelName(Logger::LogLevel level)
{
    switch (level) {
    case Logger::Debug: return "DEBUG";
    case Logger::Info: return "INFO";
    case Logger::Warning: return "WARN";
    case Logger::Error: return "ERROR";
    }
    return "INFO";
}

void Logger::log(LogLevel level, const QString &message)
{
    // Tested before taking the lock, so a suppressed message costs one atomic read. A level equal
    // to the threshold passes.
    if (level < m_threshold.load())
        return;

    QMutexLocker lock(&m_mutex);
    const QString text = truncateMessage(message);
    QDateTime current;
    QString time;
    QString day;
    stampNow(&current, &time, &day);
    const QString line = QStringLiteral("[%1] %2: %3").arg(time, QLatin1String(levelName(level)), text);

    switch (level) {
    case Debug: qDebug() << line; break;
    case Info: qInfo() << line; break;
    case Warning: qWarning() << line; break;
    case Error: qCritical() << line; break;
    }

    // The file is chosen by the same moment as the stamp, so a line stamped just before midnight
    // lands in that day's file.
    ensureFileOpen(current, day);
    if (m_file) {
        m_file->write((line + QLatin1Char('\n')).toUtf8());
        // Flushing each line hands it to the system at once, so it survives a crash of the
        // program.
        m_file->flush();
    }
}

// Needs m_mutex held. If opening fails, m_file stays empty and the next line tries again.
void Logger::ensureFileOpen(const QDateTime &current, const QString &today)
{
    if (m_file && m_file->isOpen() && m_fileDate == today)
        return;
    if (m_file) {
        m_file->close();
        m_file.reset();
    }
    const QString folder = logFolder();
    if (folder.isEmpty())
        return;
    ensurePrivateFolder(folder);
    auto file = std::make_unique<QFile>(logFileName(today));
    if (openPrivateFile(*file, QIODevice::Append | QIODevice::Text)) {
        m_file = std::move(file);
        m_fileDate = today;
    }
    // Lines for an already open file return above and so skip this folder scan.
    removeOldLogs(current);
}

void Logger::removeOldLogs(const QDateTime &now)
{
    const QString folder = logFolder();
    if (folder.isEmpty())
        return;
    QDir dir(folder);
    if (!dir.exists())
        return;
    // The cut-off is an exact moment compared with the last write, not with the date in the name:
    // at 10:00 on the 17th, a file last written at 09:00 on the 15th goes and one written at 23:59
    // that day stays.
    const QDateTime cutoff = now.addDays(-RetentionDays);
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("tillora-*.log")}, QDir::Files);
    for (const QFileInfo &info : files) {
        if (info.lastModified() < cutoff)
            QFile::remove(info.absoluteFilePath());
    }
}

} // namespace Tillora::Utils
