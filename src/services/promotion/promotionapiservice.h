#pragma once

#include "models/apiresponse.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

namespace Tillora::Config {
class ConfigManager;
}
namespace Tillora::Network::Api {
class ApiClient;
}
namespace Tillora::Network::Http {
class IHttpClient;
}

namespace Tillora::Services::Promotion {

// The promotion engine's only door to the middleware: loyalty programs and
// their rules and rewards, the programs for a cart, quota reservations, quota
// figures and the middleware's own evaluation. Every call is synchronous: each
// signal-style operation emits exactly one of its signals before it returns,
// and the cart lookup returns its list directly with a success flag.
//
// Stateless: the access token is read from the ConfigManager for every call.
// The clients and the ConfigManager are not owned; any may be null and each
// operation checks what it needs. No log line holds the token or a body.
class PromotionApiService final : public QObject
{
    Q_OBJECT

public:
    PromotionApiService(Network::Api::ApiClient *apiClient, Network::Http::IHttpClient *httpClient,
                        ::Tillora::Config::ConfigManager *configManager, QObject *parent = nullptr);

    // promotionsLoaded or promotionsLoadFailed.
    void loadPromotions(int skip, int limit);
    // Rules, then rewards, then promotionDetailsLoaded; a failed half is an
    // empty list. Only a missing login gives promotionDetailsLoadFailed.
    void loadPromotionDetails(int programId);

    // The programs that concern the cart's products, with embedded "rules" and
    // "rewards". A failed request is retried once at once. *ok (optional) is
    // false when no list could be had: no HTTP client, no login, both attempts
    // failed, or a 2xx reply from which no list can be read; the caller then
    // keeps its last good list. A list, even an empty one, sets it true.
    // A reply byte for byte the same as the last one gives that list again
    // unread (the same shared list: callers may skip what they built from it).
    QList<QVariant> loadPromotionsForCartSync(const QList<int> &productIds, int customerId, int paymentMethodId,
                                              bool *ok = nullptr);

    // The map elements of the reply's list: "data" when present, else the
    // first key (ascending) holding a list. A failed reply logs
    // "Failed to load <label>: <text>" and gives an empty list.
    QList<QVariant> parseArrayResponse(const Models::ApiResponse &response, const QString &label) const;

    // promotionsEvaluated or promotionsEvaluateFailed.
    void evaluatePromotions(const QList<QVariant> &items, double subtotal, int customerId);
    // qtyReserved; a 2xx reply passes its own "success" on unchanged.
    void reserveQty(int programId, int rewardId, int sessionId, int machineId, double qty,
                    const QString &cartIdentifier);
    // reservationReleased.
    void releaseReservation(int reservationId);
    void releaseCartReservations(const QString &cartIdentifier);
    // availableQtyLoaded; zeros on any failure.
    void getAvailableQty(int programId);

    QString getAccessToken() const;

    static QString noTokenText();

signals:
    void promotionsLoaded(const QList<QVariant> &promotions, int totalCount);
    void promotionsLoadFailed(const QString &errorMessage);
    void promotionDetailsLoaded(const QList<QVariant> &rules, const QList<QVariant> &rewards);
    void promotionDetailsLoadFailed(const QString &errorMessage);
    void promotionsEvaluated(const QMap<QString, QVariant> &result);
    void promotionsEvaluateFailed(const QString &errorMessage);
    void qtyReserved(bool success, int reservationId, double availableQty, const QString &message);
    void reservationReleased(bool success, double releasedQty, const QString &message);
    void availableQtyLoaded(int programId, double baseRemainingQty, double totalReserved,
                            double effectiveRemainingQty);

private:
    // Whether the reply holds a list that parseArrayResponse would read.
    static bool holdsList(const QVariantMap &data);
    static QString noApiClientText();
    void emitReleaseResult(const Models::ApiResponse &response, const QString &failureLine);

    Network::Api::ApiClient *m_apiClient;
    Network::Http::IHttpClient *m_httpClient;
    ::Tillora::Config::ConfigManager *m_configManager;
    // The last for-cart reply read and its list.
    QByteArray m_lastForCartReply;
    QList<QVariant> m_lastForCartPrograms;
};

} // namespace Tillora::Services::Promotion
