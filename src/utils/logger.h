#pragma once

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QFile;

namespace Tillora::Utils {

// Process-wide application log: console plus a daily file in the per-user
// local data folder ("logs/tillora-yyyy-MM-dd.log"), files older than two days
// removed. Thread-safe; callers must never pass secrets.
class Logger final
{
public:
    enum LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

    static Logger *instance();
    static void destroy();

    void debug(const QString &message);
    void info(const QString &message);
    void warning(const QString &message);
    void error(const QString &message);
    void setLogLevel(LogLevel level);
    // Whether a line of this level would be written: lets hot loops skip
    // building debug texts nobody keeps.
    bool isEnabled(LogLevel level) const { return level >= m_threshold.load(); }

    // Source of "now" for the time stamp, the file's day and the clean-up
    // cut-off. Defaults to the local clock; only tests replace it (an empty
    // function restores the real clock).
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock);

    static constexpr int MaxMessageLength = 500;
    static constexpr int RetentionDays = 2;

    // The file name used for a given date and the folder in use (for tests and the machine report).
    static QString logFolder();
    static QString logFileName(const QString &date);
    static QString truncateMessage(const QString &message);

private:
    Logger();
    ~Logger();
    Logger(const Logger &) = delete;
    Logger &operator=(const Logger &) = delete;

    void log(LogLevel level, const QString &message);
    void ensureFileOpen(const QDateTime &current, const QString &today);
    void stampNow(QDateTime *current, QString *time, QString *day);
    void removeOldLogs(const QDateTime &now);

    std::atomic<int> m_threshold{Info};
    std::unique_ptr<QFile> m_file;
    QString m_fileDate;
    QMutex m_mutex;
    Clock m_clock;
    // The local time stamp of the current second: a busy second writes
    // hundreds of lines, and the local-time conversion is their largest cost.
    qint64 m_stampSecond = -1;
    QDateTime m_stampTime;
    QString m_stampText;
    QString m_stampDay;

    static Logger *s_instance;
};

} // namespace Tillora::Utils
