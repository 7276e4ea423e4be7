#pragma once

#include "models/customer.h"

#include <QObject>
#include <QString>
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

// Members ("customers") on the middleware and the redemption of their points.
// Lookups answer by signal; the catalogue and the redemptions return a map
// with "success" and, on failure, "error" (a map without "success" counts as
// failed). Every call is synchronous. Nothing passed in is owned.
class CustomerApiService final : public QObject
{
    Q_OBJECT

public:
    CustomerApiService(Network::Api::ApiClient *apiClient, Network::Http::IHttpClient *httpClient,
                       Tillora::Config::ConfigManager *configManager, QObject *parent = nullptr);

    void getCustomerDetail(int customerId);
    void searchCustomers(const QString &query, int skip, int limit);

    QVariantMap getMemberRedeemCatalog(int memberId);
    // Each redemption answers with the middleware's map, "success" true only
    // when it stored the redemption; a failure carries "error", and
    // "outcome_unknown" true when no answer of the middleware's own says
    // whether it was stored (the points may be spent).
    QVariantMap redeemMemberVoucher(int memberId, qint64 amount);
    QVariantMap redeemMemberGift(int memberId, int giftId, int qty);
    QVariantMap redeemMemberLottery(int memberId, int lotteryId, int qty);

signals:
    void customerLoaded(const Tillora::Models::Customer &customer);
    void customerLoadFailed(const QString &errorMessage);
    void customersSearched(const QVariantList &customers, int totalCount);
    void customersSearchFailed(const QString &errorMessage);

private:
    QVariantMap postRedeemRequest(const QString &url, const QVariantMap &body);
    QString getAccessToken() const;

    Network::Api::ApiClient *m_apiClient;
    Network::Http::IHttpClient *m_httpClient;
    Tillora::Config::ConfigManager *m_configManager;
};

} // namespace Tillora::Services::Cashier
