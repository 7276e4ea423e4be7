#pragma once

#include <QDate>
#include <QMetaType>
#include <QObject>
#include <QString>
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

// Reserves a voucher code for the current cash session (so it cannot be used
// at two checkouts at once) and releases it when it leaves the cart without a
// sale. Every call is synchronous and emits its signal before it returns.
// Voucher codes are bearer value: the log only ever shows their last four
// characters. The clients and the ConfigManager are not owned.
class VoucherApiService final : public QObject
{
    Q_OBJECT

public:
    struct VoucherInfo
    {
        int id = 0;
        int odooId = 0;
        QString code;
        double balance = 0.0; // what the voucher is worth, Rupiah
        double originalBalance = 0.0;
        QString programName;
        int programId = 0;
        QDate expirationDate; // null when absent or unreadable
        bool active = false;
        bool isExpired = false;
        bool isUsed = false;
        int rewardId = 0;
        int discountLineProductId = 0;
        bool isReserved = false;
        QString reservedBy;
    };

    VoucherApiService(Network::Api::ApiClient *apiClient, Network::Http::IHttpClient *httpClient,
                      Tillora::Config::ConfigManager *configManager, QObject *parent = nullptr);

    // Answers with voucherReserved or voucherReservationFailed.
    void reserveVoucher(const QString &code, int sessionId, int machineId, int userId, const QString &cartIdentifier,
                        int timeoutSeconds);
    // Answers with voucherReleased or voucherReleaseFailed; a release that did
    // not reach the middleware is a failure, since the voucher stays reserved.
    void releaseVoucher(const QString &code, int sessionId, int machineId, int userId);
    // Answers with voucherValidated or voucherValidationFailed.
    void validateVoucher(const QString &code);

    VoucherInfo parseVoucherResponse(const QVariantMap &voucher) const;

    // The code as it may appear in the log: all but the last four characters hidden.
    static QString maskCode(const QString &code);

signals:
    void voucherReserved(const Tillora::Services::Cashier::VoucherApiService::VoucherInfo &voucher);
    void voucherReservationFailed(const QString &errorMessage);
    void voucherReleased();
    void voucherReleaseFailed(const QString &errorMessage);
    void voucherValidated(const Tillora::Services::Cashier::VoucherApiService::VoucherInfo &voucher);
    void voucherValidationFailed(const QString &errorMessage);

private:
    QStringList headers(bool json) const;

    Network::Api::ApiClient *m_apiClient;
    Network::Http::IHttpClient *m_httpClient;
    Tillora::Config::ConfigManager *m_configManager;
};

} // namespace Tillora::Services::Cashier

Q_DECLARE_METATYPE(Tillora::Services::Cashier::VoucherApiService::VoucherInfo)
