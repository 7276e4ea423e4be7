#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>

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
    // The promotions that apply to the cart (one reward per program), the
    // loyalty points it earns and the reward lines to add. Fetches the
    // programs for the cart's products first; a failed fetch falls back to
    // the last good list (warning, promoFetchDegraded once). Never fails:
    // the result always holds "applicable_promotions", "total_discount",
    // "has_member_only", "earned_points" and an empty "error".
    //
    // No discount takes more than is left: a whole-order one at most the
    // subtotal less the discounts so far, a product-bound one at most what
    // the spend ledger leaves on its lines.
    QMap<QString, QVariant> evaluatePromotions(const QList<QVariant> &items, double subtotal, int customerId) const;
    // Product id -> positions of the programs naming it, plus the programs for
    // any product, over the current list (active, auto, not expired). An
    // evaluation rebuilds it only when its list or the day changed.
    void rebuildProductIndex() const;

    // Payment-method promotions: rules naming payment methods only hold when
    // that method is chosen.
    static QList<int> getPaymentMethodIdsFromRule(const QMap<QString, QVariant> &rule);
    static bool ruleAppliesToPaymentMethod(const QMap<QString, QVariant> &rule, int paymentMethodId);
    bool hasPaymentMethodPromotions() const;
    QList<QVariant> getPaymentMethodPromotions(int paymentMethodId) const;
    // The regular evaluation plus "payment_promos", "payment_promo_discount",
    // "payment_promo" (the first entry, when any) and the raised
    // "total_discount". One entry per program at most; an entry takes at most
    // what the regular discounts and earlier entries left of the subtotal.
    QMap<QString, QVariant> evaluatePromotionsWithPaymentMethod(const QList<QVariant> &items, double subtotal,
                                                                int customerId, int paymentMethodId) const;

    // Source of "today" for the validity dates; the local date unless a test
    // sets one (an empty function restores it).
    using DateSource = std::function<QDate()>;
    void setDateSource(DateSource source);
    QDate today() const;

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

    // The promotion file: the whole program list as one indented JSON array,
    // written to a temporary file renamed into place. A failed write is
    // logged; callers are not told.
    void saveToJson(const QList<QVariant> &promotions);
    // The map elements of the file's array; empty when the file is missing,
    // unreadable or holds no array. Changes nothing in the object.
    QList<QVariant> loadFromJson() const;
    // Seconds since the file was last written; -1 when there is none.
    qint64 cacheAgeSeconds() const;
    // Merges one pushed program into the current list by "id" (appended when
    // unknown; ids of 0 or less are ignored), then rebuilds the index and
    // writes the file. No signal.
    void updatePromotionFromWebSocket(const QMap<QString, QVariant> &data);

signals:
    void promotionsCached();
    void promotionsCacheFailed(const QString &errorMessage);
    void promotionsUpdated();
    void promoFetchDegraded() const;
    void qtyReserved(bool success, int reservationId, double availableQty, const QString &message);
    void reservationReleased(bool success, double releasedQty, const QString &message);

public slots:
    // List-then-details load: a page of programs without rules and rewards,
    // then one details answer per program id, in request order. When the
    // last one is in, the page becomes the current list, the index is
    // rebuilt, the file written, and promotionsCached then promotionsUpdated
    // are posted (they arrive after the load has returned).
    void onPromotionsLoaded(const QList<QVariant> &promotions, int totalCount);
    void onPromotionDetailsLoaded(const QList<QVariant> &rules, const QList<QVariant> &rewards);
    void onPromotionsLoadFailed(const QString &errorMessage);
    void onMasterdataUpdated(const QString &type, const QMap<QString, QVariant> &data);
    void onDatabaseUpdated(const QString &tableName, const QMap<QString, QVariant> &data);
    void onQtyReserved(bool success, int reservationId, double availableQty, const QString &message);
    void onReservationReleased(bool success, double releasedQty, const QString &message);

private:
    static QString apiServiceMissingText();
    void commitPendingPromotions();

    Promotion::PromotionApiService *m_apiService;
    WebSocket::WebSocketEventHandler *m_eventHandler;
    // Written by the (logically const) evaluation: current list, fallback, index.
    mutable QList<QVariant> m_promotions;
    mutable QList<QVariant> m_lastGoodPromotions;
    QString m_cacheFilePath;
    mutable QHash<int, QList<int>> m_productIndex;
    mutable QList<int> m_globalPrograms;
    // What the index was built from, and what orders each indexed program
    // among the candidates (by position), so an unchanged list costs nothing.
    struct ProgramOrder
    {
        bool stackable = false;
        int sequence = 0;
        int id = 0;
        int largestMinimumQty = 0;
    };
    mutable QList<QVariant> m_indexedPromotions;
    mutable QDate m_indexedDay;
    mutable QHash<int, ProgramOrder> m_programOrder;
    // State of the list-then-details load.
    int m_pendingDetailsCount = 0;
    QList<int> m_pendingProgramIds;
    QList<QVariant> m_pendingPromotions;
    int m_sessionId = 0;
    int m_machineId = 0;
    QMap<QString, QList<int>> m_cartReservations;
    DateSource m_dateSource;
};

} // namespace Tillora::Services::Cashier
