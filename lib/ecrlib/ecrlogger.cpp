/*
 * Appends audit and trace lines to one file per day, and reads the audit files back for a day's
 * history or a text search. Exchanges and connections both become a list of 14 columns, cleaned
 * and joined with tabs, which parseAuditLine() splits again by position; the header, both writers
 * and the parser must therefore change together. The folder and the clock share one mutex, and
 * each kind of file has another that is held while a line is appended. A line whose file cannot be
 * opened is dropped without a report.
 */
#include "ecrlib/ecrlogger.h"

#include "ecrlib/cardfields.h"
#include "utils/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>

namespace EcrLib {

namespace {

// Set by instance() and cleared by the destructor, both under s_instanceMutex, so a call after
// destruction makes a new logger.
EcrLogger *s_instance = nullptr;
QMutex s_instanceMutex;

// Used both to write and to parse. Lines in another format get an invalid time stamp, and history
// and search skip them.
constexpr auto TimestampFormat = "yyyy-MM-ddTHH:mm:ss.zzz";
// Year first and fixed width, so file names sort by date; searchAudit() relies on that.
constexpr auto DayFormat = "yyyyMMdd";
constexpr int AuditColumns = 14;

QString defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
           + QStringLiteral("/ecr_logs");
}

// Reads the data lines of one audit file (header skipped) and hands each to
// the visitor, which returns false to stop.
template<typename Visitor>
void forEachDataLine(const QString &path, Visitor visit)
{
    QFile file(path);
    // A day without a file simply yields no lines.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    // The first line is dropped unseen, because appendLine() puts the header at the top of an
    // empty audit file.
    if (!in.atEnd())
        in.readLine();
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.trimmed().isEmpty())
            continue;
        if (!visit(line))
            return;
    }
}

} // namespace

const char *const EcrLogger::AuditHeader =
    "TIMESTAMP\tBANK\tTYPE\tSTATUS\tCODE\tAMOUNT\tAPPROVAL\tRRN\tCARD\tINVOICE\tTID\tMID\tDURATION_MS\tDESCRIPTION";

EcrLogger *EcrLogger::instance()
{
    // Held while the logger is constructed. The mutex is not recursive, so nothing the constructor
    // calls may go through instance().
    QMutexLocker lock(&s_instanceMutex);
    if (!s_instance)
        s_instance = new EcrLogger();
    return s_instance;
}

EcrLogger::EcrLogger() : m_directory(defaultDirectory())
{
    ensureLogDirectory();
    // Cleans the default folder; setLogDirectory() does not repeat this for a new one.
    cleanupOldLogs();
}

EcrLogger::~EcrLogger()
{
    QMutexLocker lock(&s_instanceMutex);
    if (s_instance == this)
        s_instance = nullptr;
}

void EcrLogger::setLogDirectory(const QString &dir)
{
    {
        // The lock must end before ensureLogDirectory(), which takes the same mutex through
        // logDirectory() and would deadlock.
        QMutexLocker lock(&m_dirMutex);
        m_directory = dir;
    }
    ensureLogDirectory();
}

QString EcrLogger::logDirectory() const
{
    QMutexLocker lock(&m_dirMutex);
    return m_directory;
}

bool EcrLogger::ensureLogDirectory() const
{
    const QString dir = logDirectory();
    return !dir.isEmpty() && Tillora::Utils::ensurePrivateFolder(dir);
}

void EcrLogger::setDebugEnabled(bool enabled)
{
    m_debugEnabled = enabled;
}

bool EcrLogger::isDebugEnabled() const
{
    return m_debugEnabled;
}

void EcrLogger::setClock(Clock clock)
{
    QMutexLocker lock(&m_dirMutex);
    m_clock = std::move(clock);
}

QDateTime EcrLogger::now() const
{
    // The clock is called with the mutex held, so a replacement must not call back into functions
    // that need the folder or the time.
    QMutexLocker lock(&m_dirMutex);
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

QString EcrLogger::auditLogPath() const
{
    return auditLogPath(now().date());
}

QString EcrLogger::auditLogPath(const QDate &date) const
{
    return QStringLiteral("%1/ecr_audit_%2.log").arg(logDirectory(), date.toString(QLatin1String(DayFormat)));
}

QString EcrLogger::debugLogPath() const
{
    return debugLogPath(now().date());
}

QString EcrLogger::debugLogPath(const QDate &date) const
{
    return QStringLiteral("%1/ecr_debug_%2.log").arg(logDirectory(), date.toString(QLatin1String(DayFormat)));
}

QString EcrLogger::maskCardNumber(const QString &text)
{
    const QString t = text.trimmed();
    // An asterisk marks text that is already masked, so masking twice changes nothing.
    if (t.isEmpty() || t.contains(QLatin1Char('*')))
        return t;
    const int n = t.size();
    // Above 10 characters the first 6 and last 4 stay: 1234567890123456 becomes 123456******3456.
    // From 5 to 10 only the last 4 stay, so 1234567 becomes ***4567.
    if (n > 10)
        return t.left(6) + QString(n - 10, QLatin1Char('*')) + t.right(4);
    if (n >= 5)
        return QString(n - 4, QLatin1Char('*')) + t.right(4);
    return t;
}

QString EcrLogger::hexDump(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString EcrLogger::cleanField(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        // A tab would shift the columns after it and a line break would split the entry. Each is
        // replaced one for one, so the length stays the same.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    }
    return out;
}

void EcrLogger::logTransaction(const QString &bank, const QString &typeName,
                               const EcrTransactionResult &result, const QByteArray &request,
                               const QByteArray &response, qint64 durationMs)
{
    const QString status = result.success ? QStringLiteral("APPROVED") : QStringLiteral("DECLINED");
    const QStringList columns = {
        now().toString(QLatin1String(TimestampFormat)),
        bank,
        typeName,
        status,
        result.responseCode,
        QString::number(result.amount),
        result.approvalCode,
        result.rrn,
        maskCardNumber(result.cardNumber),
        result.invoiceNumber,
        result.terminalId,
        result.merchantId,
        QString::number(durationMs),
        result.responseDescription,
    };
    QStringList cleaned;
    for (const QString &c : columns)
        cleaned << cleanField(c);
    writeAuditLine(cleaned.join(QLatin1Char('\t')));

    // The audit line above is written whether or not the trace is on.
    if (!m_debugEnabled)
        return;
    logProtocol(bank, QStringLiteral("AUDIT: %1 %2 %3 Rp%4 [%5] %6ms")
                          .arg(typeName, status, result.responseCode)
                          .arg(result.amount)
                          .arg(result.approvalCode)
                          .arg(durationMs));
    // Masking works on the message bytes, before they are turned into hex pairs. The size shown is
    // that of the request as passed in.
    if (!request.isEmpty())
        logProtocol(bank, QStringLiteral("  REQ [%1 bytes]: %2")
                              .arg(request.size())
                              .arg(hexDump(CardFields::maskMessage(bank, request))));
    if (!response.isEmpty())
        logProtocol(bank, QStringLiteral("  RSP [%1 bytes]: %2")
                              .arg(response.size())
                              .arg(hexDump(CardFields::maskMessage(bank, response))));
}

void EcrLogger::logProtocol(const QString &bank, const QString &message)
{
    if (!m_debugEnabled)
        return;
    writeDebugLine(QStringLiteral("[%1] [%2] %3")
                       .arg(now().toString(QLatin1String(TimestampFormat)), bank, message));
}

void EcrLogger::logConnection(const QString &bank, const QString &port, bool connected, int baud)
{
    QString text = connected ? QStringLiteral("CONNECTED to %1").arg(port)
                             : QStringLiteral("DISCONNECTED from %1").arg(port);
    if (connected && baud > 0)
        text += QStringLiteral(" @ %1 baud").arg(baud);
    logProtocol(bank, text);
    // Connection events fill the same 14 columns, with the text as the description. Their status
    // is OK, so they read back as not approved.
    const QStringList columns = {
        now().toString(QLatin1String(TimestampFormat)),
        bank,
        connected ? QStringLiteral("CONNECT") : QStringLiteral("DISCONNECT"),
        QStringLiteral("OK"),
        QString(),
        QStringLiteral("0"),
        QString(), QString(), QString(), QString(), QString(), QString(),
        QStringLiteral("0"),
        text,
    };
    QStringList cleaned;
    for (const QString &c : columns)
        cleaned << cleanField(c);
    writeAuditLine(cleaned.join(QLatin1Char('\t')));
}

void EcrLogger::writeAuditLine(const QString &line)
{
    // The path is worked out for each line, so a new day starts a new file without a restart.
    appendLine(m_auditMutex, auditLogPath(), line, true);
}

void EcrLogger::writeDebugLine(const QString &line)
{
    appendLine(m_debugMutex, debugLogPath(), line, false);
}

void EcrLogger::appendLine(QMutex &mutex, const QString &path, const QString &line, bool withHeader)
{
    // Encoded before the lock is taken, to keep the time under it short.
    const QByteArray bytes = line.toUtf8() + '\n';
    QMutexLocker lock(&mutex);
    QFile file(path);
    if (!Tillora::Utils::openPrivateFile(file, QIODevice::WriteOnly | QIODevice::Append))
        return;
    // Checked under the file's mutex, so two threads cannot both find the file empty and write the
    // header twice.
    if (withHeader && file.size() == 0)
        file.write(QByteArray(AuditHeader) + '\n');
    file.write(bytes);
}

void EcrLogger::cleanupOldLogs()
{
    const QDir dir(logDirectory());
    if (!dir.exists())
        return;
    // A file dated exactly 90 days back is kept; one of 91 days is removed.
    const QDate cutoff = now().date().addDays(-DefaultRetentionDays);
    // The age comes from the date in the name, not from the file's time. Names without eight
    // digits there, or with an impossible date, are left alone.
    static const QRegularExpression datePattern(QStringLiteral("_(\\d{8})\\.log$"));
    const QStringList names = dir.entryList({QStringLiteral("ecr_audit_*.log"), QStringLiteral("ecr_debug_*.log")},
                                            QDir::Files);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = datePattern.match(name);
        if (!match.hasMatch())
            continue;
        const QDate date = QDate::fromString(match.captured(1), QLatin1String(DayFormat));
        if (date.isValid() && date < cutoff)
            QFile::remove(dir.filePath(name));
    }
}

QList<EcrLogger::AuditEntry> EcrLogger::getAuditHistory(const QDate &date) const
{
    QList<AuditEntry> entries;
    forEachDataLine(auditLogPath(date), [&entries](const QString &line) {
        const AuditEntry entry = parseAuditLine(line);
        if (entry.timestamp.isValid())
            entries << entry;
        return true;
    });
    return entries;
}

QList<EcrLogger::AuditEntry> EcrLogger::searchAudit(const QString &query, int maxResults) const
{
    QList<AuditEntry> entries;
    // Without this, a limit of 0 could still return one entry, since the limit is tested after an
    // entry is added.
    if (maxResults <= 0)
        return entries;
    // The search ignores case and looks at the whole line, time stamp included. An empty query
    // matches each line.
    const QString needle = query.toLower();
    const QDir dir(logDirectory());
    // Newest day first, by name. Within a day the entries keep the file's order, oldest first.
    const QStringList names =
        dir.entryList({QStringLiteral("ecr_audit_*.log")}, QDir::Files, QDir::Name | QDir::Reversed);
    for (const QString &name : names) {
        forEachDataLine(dir.filePath(name), [&](const QString &line) {
            if (!line.toLower().contains(needle))
                return true;
            const AuditEntry entry = parseAuditLine(line);
            if (entry.timestamp.isValid())
                entries << entry;
            return entries.size() < maxResults;
        });
        // The visitor's false ends only the current file, so the limit is tested again here to end
        // the search.
        if (entries.size() >= maxResults)
            break;
    }
    return entries;
}

EcrLogger::AuditEntry EcrLogger::parseAuditLine(const QString &line)
{
    AuditEntry entry;
    // Empty columns must be kept, or the later ones would move to the wrong positions.
    const QStringList parts = line.split(QLatin1Char('\t'), Qt::KeepEmptyParts);
    // A short line returns the default entry, whose invalid time stamp marks it as unreadable.
    // Columns beyond the fourteenth are ignored.
    if (parts.size() < AuditColumns)
        return entry;
    entry.timestamp = QDateTime::fromString(parts[0], QLatin1String(TimestampFormat));
    entry.bank = parts[1];
    entry.type = parts[2];
    entry.approved = parts[3] == QLatin1String("APPROVED");
    entry.code = parts[4];
    // Text that is not a number gives 0 here and in the duration, without rejecting the line.
    entry.amount = parts[5].toLongLong();
    entry.approval = parts[6];
    entry.rrn = parts[7];
    entry.card = parts[8];
    entry.invoice = parts[9];
    entry.terminalId = parts[10];
    entry.merchantId = parts[11];
    entry.durationMs = parts[12].toInt();
    entry.description = parts[13];
    return entry;
}

} // namespace EcrLib
