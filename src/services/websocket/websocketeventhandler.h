/*
 * Declares the receiving end of the push channel: one public entry point takes an event type with
 * its whole message, and the outcome is reported through signals alone.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace Tillora::Services::WebSocket {

// Turns push messages into typed signals. Keeps no state.
class WebSocketEventHandler final : public QObject
{
    Q_OBJECT
public:
    static const QStringList MASTERDATA_PREFIXES;
    // In milliseconds; used when a notice gives no display time or a negative one.
    static constexpr int DefaultPosInfoTtlMs = 7000;

    explicit WebSocketEventHandler(QObject *parent = nullptr);

    void handleEvent(const QString &eventType, const QVariantMap &message);

signals:
    void masterdataUpdated(const QString &type, const QVariantMap &data);
    void databaseUpdated(const QString &table, const QVariantMap &data);
    void posInfoReceived(const QString &title, const QString &body, int ttlMs);
    // Carries the whole message, unlike the two update signals, which carry only its "data" map.
    void unhandledEvent(const QString &eventType, const QVariantMap &message);

private:
    void handleDatabaseUpdateEvent(const QVariantMap &message);
    void handleMasterdataUpdateEvent(const QVariantMap &message);
    void handlePosInfoEvent(const QVariantMap &message);
    QString extractMasterdataType(const QString &type) const;
};

} // namespace Tillora::Services::WebSocket
