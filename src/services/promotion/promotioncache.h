#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>

namespace Tillora::Services::Promotion {
class PromotionApiService;
}
namespace Tillora::Services::WebSocket {
class WebSocketEventHandler;
}

namespace Tillora::Services::Cashier {

// The promotion engine object of one cashier tab. It keeps no long-lived
// cache: every evaluation fetches the programs for the current cart and
// replaces the current program list; the list of the last successful fetch
// stays only as the fallback for a failed one (promoFetchDegraded).
//
// Quota reservations go through the tab's PromotionApiService; its answer
// arrives (synchronously, before the call returns) in onQtyReserved /
// onReservationReleased and is re-emitted as qtyReserved /
// reservationReleased. Without an API service, or before setSessionInfo, a
// reservation is refused at once without a request.
//
// The API service and the event handler are not owned; either may be null.
// The event handler is kept for the owner's sake and never connected.
class PromotionCache final : public QObject
{
    Q_OBJECT

public:
    PromotionCache(Promotion::PromotionApiService *apiService, WebSocket::WebSocketEventHandler *eventHandler,
                   QObject *parent = nullptr);

    // "cashier_promotions.json" in the writable application data folder (the
    // configuration folder when that is unknown); creates the folder.
    QString getCacheFilePath() const;
    QList<QVariant> getCachedPromotions() const;
    // Programs are fetched by each evaluation; kept for callers that ask.
    void loadAndCachePromotions();
    // The discount-line products of the current programs' rewards: technical
    // products that the product search leaves out.
    QSet<int> getRewardProductIds() const;
    // The same over any program list: every reward's "discount_line_product_id" above 0.
    static QSet<int> rewardProductIdsOf(const QList<QVariant> &programs);

    void setSessionInfo(int sessionId, int machineId);
    void reserveQty(int programId, int rewardId, double qty, const QString &cartIdentifier);
    void releaseReservation(int reservationId);
    // The cart identifier is the receipt number the tab holds.
    void releaseCartReservations(const QString &cartIdentifier);
    QList<int> getCartReservationIds(const QString &cartIdentifier) const;

signals:
    void promotionsCached();
    void promotionsCacheFailed(const QString &errorMessage);
    void promotionsUpdated();
    void promoFetchDegraded() const;
    void qtyReserved(bool success, int reservationId, double availableQty, const QString &message);
    void reservationReleased(bool success, double releasedQty, const QString &message);

public slots:
    void onPromotionsLoadFailed(const QString &errorMessage);
    void onMasterdataUpdated(const QString &type, const QMap<QString, QVariant> &data);
    void onDatabaseUpdated(const QString &tableName, const QMap<QString, QVariant> &data);
    void onQtyReserved(bool success, int reservationId, double availableQty, const QString &message);
    void onReservationReleased(bool success, double releasedQty, const QString &message);

private:
    static QString apiServiceMissingText();

    Promotion::PromotionApiService *m_apiService;
    WebSocket::WebSocketEventHandler *m_eventHandler;
    // Written by the (logically const) evaluation: current list, fallback, index.
    mutable QList<QVariant> m_promotions;
    mutable QList<QVariant> m_lastGoodPromotions;
    QString m_cacheFilePath;
    mutable QHash<int, QList<int>> m_productIndex;
    mutable QList<int> m_globalPrograms;
    // State of the list-then-details load.
    int m_pendingDetailsCount = 0;
    QList<int> m_pendingProgramIds;
    QList<QVariant> m_pendingPromotions;
    int m_sessionId = 0;
    int m_machineId = 0;
    QMap<QString, QList<int>> m_cartReservations;
};

} // namespace Tillora::Services::Cashier
