/*
 * Stores a single session close as a JSON object at a fixed path and reads it back. Nothing is
 * kept in memory: each function works out the path anew, so the file is the only state they share.
 * Trouble while reading shows as an invalid mark, not as an error.
 */
#include "services/session/sessionclosemark.h"

#include "utils/durablefile.h"
#include "utils/logger.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace Tillora::Services::Session {

QString SessionCloseMark::path()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // An empty folder would make QDir mean the working directory, and the mark would then depend
    // on where the program was started.
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(folder);
    return QDir(folder).absoluteFilePath(QStringLiteral("pending_session_close.json"));
}

bool SessionCloseMark::write(const SessionCloseMark &mark, QString *error)
{
    // A mark without a valid time is stored with the current one; the caller's mark is left
    // unchanged.
    const QJsonObject object{
        {QStringLiteral("session_id"), mark.sessionId},
        {QStringLiteral("closing_balance"), mark.closingBalance},
        {QStringLiteral("notes"), mark.notes},
        {QStringLiteral("created_at"),
         (mark.createdAt.isValid() ? mark.createdAt : QDateTime::currentDateTime()).toString(Qt::ISODate)},
    };
    QString why;
    const bool ok = Utils::writeFileDurably(path(), QJsonDocument(object).toJson(QJsonDocument::Indented), &why);
    if (!ok) {
        Utils::Logger::instance()->error(
            QStringLiteral("SessionCloseMark::write - session %1 not marked: %2").arg(mark.sessionId).arg(why));
        if (error)
            *error = why;
    }
    return ok;
}

SessionCloseMark SessionCloseMark::read()
{
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Text that is no JSON object gives an empty object here, so sessionId becomes 0 and isValid()
    // fails.
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    SessionCloseMark mark;
    mark.sessionId = object.value(QStringLiteral("session_id")).toInt();
    mark.closingBalance = object.value(QStringLiteral("closing_balance")).toDouble();
    mark.notes = object.value(QStringLiteral("notes")).toString();
    mark.createdAt = QDateTime::fromString(object.value(QStringLiteral("created_at")).toString(), Qt::ISODate);
    if (!mark.isValid())
        Utils::Logger::instance()->warning(QStringLiteral("SessionCloseMark::read - %1 holds no session").arg(path()));
    return mark;
}

bool SessionCloseMark::exists()
{
    // Looks at presence alone: a damaged file still counts as existing, although read() returns an
    // invalid mark for it.
    return QFile::exists(path());
}

void SessionCloseMark::clear()
{
    QFile::remove(path());
}

} // namespace Tillora::Services::Session
