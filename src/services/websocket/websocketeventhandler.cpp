/*
 * Sorts push messages by their event type and re-emits them as signals. handleEvent tries the
 * exact names first, then the master data prefixes, and passes what is left to unhandledEvent. The
 * handlers read their fields from the nested "data" map, and the database and master data signals
 * carry that map on whole. Messages lacking the field that names their table or model also end in
 * unhandledEvent, while a notice without text is only logged.
 */
#include "services/websocket/websocketeventhandler.h"

#include "utils/logger.h"

#include <algorithm>

namespace Tillora::Services::WebSocket {

using Utils::Logger;

// Shared by handleEvent, which matches them at the start of an event type, and
// extractMasterdataType, which looks for them among its dot-separated parts.
const QStringList WebSocketEventHandler::MASTERDATA_PREFIXES = {
    QStringLiteral("masterdata"), QStringLiteral("master_data"), QStringLiteral("md")};

WebSocketEventHandler::WebSocketEventHandler(QObject *parent)
    : QObject(parent)
{
}

static QVariantMap dataOf(const QVariantMap &message)
{
    // A missing or non-map "data" gives an empty map, so the handlers see absent fields and need
    // no check of their own.
    return message.value(QStringLiteral("data")).toMap();
}

void WebSocketEventHandler::handleEvent(const QString &eventType, const QVariantMap &message)
{
    Logger::instance()->info(QStringLiteral("WebSocketEventHandler: Handling event - Type=%1").arg(eventType));

    if (eventType == QLatin1String("database.update")) {
        handleDatabaseUpdateEvent(message);
        return;
    }
    if (eventType == QLatin1String("masterdata.update")) {
        handleMasterdataUpdateEvent(message);
        return;
    }
    if (eventType == QLatin1String("pos.info")) {
        handlePosInfoEvent(message);
        return;
    }
    // The dot is part of the match so that a prefix only counts as a whole word: "md" and
    // "md.product" pass, "mdx.product" does not. The comparison is case-sensitive.
    for (const QString &prefix : MASTERDATA_PREFIXES) {
        if (eventType == prefix || eventType.startsWith(prefix + QLatin1Char('.'))) {
            handleMasterdataUpdateEvent(message);
            return;
        }
    }
    emit unhandledEvent(eventType, message);
}

void WebSocketEventHandler::handleDatabaseUpdateEvent(const QVariantMap &message)
{
    static const QStringList RELEVANT_TABLES = {
        QStringLiteral("loyalty_programs"), QStringLiteral("loyalty_program"),
        QStringLiteral("loyalty_rules"),    QStringLiteral("loyalty_rule"),
        QStringLiteral("loyalty_rewards"),  QStringLiteral("loyalty_reward"),
        QStringLiteral("members")};

    const QVariantMap data = dataOf(message);
    const QString table = data.value(QStringLiteral("table")).toString();
    if (table.isEmpty()) {
        Logger::instance()->warning(QStringLiteral("WebSocketEventHandler: Database update event without table name"));
        emit unhandledEvent(QStringLiteral("database.update"), message);
        return;
    }
    // Updates of other tables end here without a signal, not even unhandledEvent. The names must
    // match exactly, including case.
    if (!RELEVANT_TABLES.contains(table))
        return;
    Logger::instance()->info(QStringLiteral("WebSocketEventHandler: Database update - Table=%1").arg(table));
    emit databaseUpdated(table, data);
}

void WebSocketEventHandler::handleMasterdataUpdateEvent(const QVariantMap &message)
{
    const QVariantMap data = dataOf(message);
    QString model = data.value(QStringLiteral("model")).toString();
    // The model in the data wins; the message's own "type" is the fallback, so
    // "masterdata.product" without a model still gives "product".
    if (model.isEmpty()) {
        model = extractMasterdataType(message.value(QStringLiteral("type")).toString());
        if (model.isEmpty()) {
            Logger::instance()->warning(QStringLiteral("WebSocketEventHandler: Masterdata update event without model"));
            emit unhandledEvent(QStringLiteral("masterdata.update"), message);
            return;
        }
    }

    // Listeners get a short type: "loyalty.program" becomes "promotion", "product.template"
    // becomes "template", and a model without a dot stays as it is.
    QString type;
    if (model == QLatin1String("loyalty.program"))
        type = QStringLiteral("promotion");
    else if (model.contains(QLatin1Char('.')))
        type = model.split(QLatin1Char('.')).last();
    else
        type = model;

    Logger::instance()->info(
        QStringLiteral("WebSocketEventHandler: Masterdata update - Type=%1, Model=%2").arg(type, model));
    emit masterdataUpdated(type, data);
}

void WebSocketEventHandler::handlePosInfoEvent(const QVariantMap &message)
{
    const QVariantMap data = dataOf(message);
    const QString title = data.value(QStringLiteral("title")).toString();
    const QString body = data.value(QStringLiteral("body")).toString();
    // A negative display time is no display time: it counts as absent.
    const int given = data.value(QStringLiteral("ttl_ms"), DefaultPosInfoTtlMs).toInt();
    const int ttl = given < 0 ? DefaultPosInfoTtlMs : given;
    // Trimming serves only this test; the signal carries both texts with their spaces. One of the
    // two is enough, and a ttl of 0 is passed on unchanged.
    if (title.trimmed().isEmpty() && body.trimmed().isEmpty()) {
        Logger::instance()->warning(QStringLiteral("WebSocketEventHandler: pos.info event without title/body"));
        return;
    }
    emit posInfoReceived(title, body, ttl);
}

QString WebSocketEventHandler::extractMasterdataType(const QString &type) const
{
    const QStringList parts = type.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() < 2)
        return QString();

    // Stays 0 when no part is a prefix, so the first part is then the result.
    int candidate = 0;
    for (int i = 0; i < parts.size(); ++i) {
        const bool isPrefix = std::any_of(MASTERDATA_PREFIXES.cbegin(), MASTERDATA_PREFIXES.cend(),
                                          [&](const QString &p) { return parts.at(i).compare(p, Qt::CaseInsensitive) == 0; });
        if (isPrefix) {
            // With nothing after the prefix there is no type to take; the empty result makes the
            // caller report the event as unhandled.
            if (i == parts.size() - 1)
                return QString();
            candidate = i + 1;
            break;
        }
    }
    // The size test must come before the second at(), which needs a valid index.
    // "md.loyalty.program" gives "promotion", matching what the model "loyalty.program" yields.
    if (parts.at(candidate) == QLatin1String("loyalty") && candidate + 1 < parts.size()
        && parts.at(candidate + 1) == QLatin1String("program"))
        return QStringLiteral("promotion");
    return parts.at(candidate);
}

} // namespace Tillora::Services::WebSocket
