#pragma once

#include "models/paymentlines.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace Tillora::Config {
class ConfigManager;
}
namespace Tillora::Network::Api {
class ApiClient;
}
namespace Tillora::Network::Http {
class IHttpClient;
}

namespace Tillora::Services::Cashier {

// Points a sale earns for the member's loyalty card; sent only when all three
// fields are above 0.
struct LoyaltyPointsEarned
{
    int loyaltyCardId = 0;
    int loyaltyProgramId = 0;
    double points = 0.0;
};

// Turns a finished sale into the middleware's sale record ("solds"). Each
// submission emits exactly one of soldCreated, soldPromoLimitExceeded or
// soldCreateFailed before it returns; nothing is retried here (the middleware
// deduplicates on the receipt "number", so the tab may resend safely).
// The clients and the ConfigManager are not owned.
class CashierApiService final : public QObject
{
    Q_OBJECT

public:
    CashierApiService(Network::Api::ApiClient *apiClient, Network::Http::IHttpClient *httpClient,
                      Tillora::Config::ConfigManager *configManager, QObject *parent = nullptr);

    void createSold(const QList<QVariant> &cartItems, int userId, int machineId, int sessionId, double subtotal,
                    double total, int paymentType, int paymentMethodId, double payment, int customerId, int reward,
                    double additionalCharge, int taxId, const QString &receiptNumber, bool allowZeroStock,
                    const QString &cardNumber, const QString &responseCode,
                    const LoyaltyPointsEarned &loyaltyPointsEarned);

    void createSoldMultiPayment(const QList<QVariant> &cartItems, int userId, int machineId, int sessionId,
                                double subtotal, double total, const Models::PaymentLines &paymentLines,
                                int customerId, int reward, int taxId, const QString &receiptNumber,
                                bool allowZeroStock, const LoyaltyPointsEarned &loyaltyPointsEarned);

    void getSold(int soldId);

    // How the last submission failed. Only a refusal (a 4xx carrying the
    // middleware's own JSON error) says the sale was not recorded; after a
    // time-out, a broken or cut reply, a 5xx, a redirect not followed, a
    // proxy's page or a 2xx that is no readable stored sale it may have been. NumberTaken: the
    // middleware holds another sale under the number (a 409 saying so, or a
    // stored sale that differs from the one sent).
    enum class Failure { None, Refused, OutcomeUnknown, NumberTaken };
    Failure lastFailure() const { return m_lastFailure; }

    // Why the stored sale of a reply is not the sale sent (receipt number,
    // total, number of lines; each compared when the reply has it), or empty.
    static QString storedSaleMismatch(const QVariantMap &sent, const QVariantMap &stored);

    // The "items" list of the sale payload from the cart lines.
    QList<QVariant> buildItemsPayload(const QList<QVariant> &cartItems) const;

    static void appendLoyaltyResponseFields(const QVariantMap &responseData, QVariantMap &result);

signals:
    void soldCreated(const QVariantMap &result);
    void soldPromoLimitExceeded(const QVariantList &programs);
    void soldCreateFailed(const QString &errorMessage);
    void soldLoaded(const QVariantMap &sold);
    void soldLoadFailed(const QString &errorMessage);

private:
    // The programs the cart used (reward lines and applied promotions), each once, ascending.
    static QVariantList usedProgramIds(const QList<QVariant> &cartItems);
    void submit(QVariantMap payload, bool multiPayment, const QVariantList &paymentLinesSent);
    QString getAccessToken() const;

    Network::Api::ApiClient *m_apiClient;
    Network::Http::IHttpClient *m_httpClient;
    Tillora::Config::ConfigManager *m_configManager;
    Failure m_lastFailure = Failure::None;
};

} // namespace Tillora::Services::Cashier
