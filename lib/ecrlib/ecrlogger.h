#pragma once

#include "ecrlib/ecrtransactionresult.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

namespace EcrLib {

// Process-wide card-terminal logger with two daily files in one folder:
//  - the audit file "ecr_audit_yyyyMMdd.log": a header, then one tab-separated
//    line of 14 columns per finished exchange (approved, declined or failed)
//    and per connect or disconnect, meant to be read back and searched;
//  - the protocol trace "ecr_debug_yyyyMMdd.log": one time-stamped line per
//    protocol event, written only while the trace is on.
// Written from the GUI thread and every bank worker at once: each file has its
// own mutex and is opened and closed for every line. No card number reaches
// either file in clear: the CARD column and every byte dump are masked
// (6 first and 4 last characters kept); audit fields carry no control
// characters, so every line keeps its 14 columns.
class EcrLogger final : public QObject
{
    Q_OBJECT
public:
    struct AuditEntry
    {
        QDateTime timestamp; // invalid when the line was unreadable
        QString bank;
        QString type;
        bool approved = false;
        QString code;
        qint64 amount = 0;
        QString approval;
        QString rrn;
        QString card;
        QString invoice;
        QString terminalId;
        QString merchantId;
        int durationMs = 0;
        QString description;
    };

    static constexpr int DefaultRetentionDays = 90;
    static const char *const AuditHeader;

    static EcrLogger *instance();
    ~EcrLogger() override;

    void setLogDirectory(const QString &dir);
    QString logDirectory() const;
    bool ensureLogDirectory() const;
    void setDebugEnabled(bool enabled);
    bool isDebugEnabled() const;
    int retentionDays() const { return DefaultRetentionDays; }

    QString auditLogPath() const;
    QString auditLogPath(const QDate &date) const;
    QString debugLogPath() const;
    QString debugLogPath(const QDate &date) const;

    static QString maskCardNumber(const QString &text);

    // One audit line for a finished exchange, plus the AUDIT, REQ and RSP
    // trace lines. request and response are unframed messages (response
    // empty when none came).
    void logTransaction(const QString &bank, const QString &typeName,
                        const EcrTransactionResult &result, const QByteArray &request,
                        const QByteArray &response, qint64 durationMs);
    void logProtocol(const QString &bank, const QString &message);
    void logConnection(const QString &bank, const QString &port, bool connected, int baud);

    QList<AuditEntry> getAuditHistory(const QDate &date) const;
    QList<AuditEntry> searchAudit(const QString &query, int maxResults) const;
    static AuditEntry parseAuditLine(const QString &line);

    void writeAuditLine(const QString &line);
    void writeDebugLine(const QString &line);

    // Deletes audit and trace files dated more than the retention before today.
    void cleanupOldLogs();

    // Source of "now" (time stamps, the file's day, the clean-up cut-off).
    // Defaults to the local clock; only tests replace it (empty restores it).
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock);

    // Bytes as upper-case hex pairs with single spaces ("02 01 50").
    static QString hexDump(const QByteArray &bytes);
    // An audit field with every control character (C0 and DEL) as a space.
    static QString cleanField(const QString &text);

private:
    EcrLogger();
    QDateTime now() const;
    void appendLine(QMutex &mutex, const QString &path, const QString &line, bool withHeader);

    mutable QMutex m_dirMutex; // guards m_directory and m_clock
    QString m_directory;
    Clock m_clock;
    std::atomic<bool> m_debugEnabled{true};
    QMutex m_auditMutex;
    QMutex m_debugMutex;
};

} // namespace EcrLib
