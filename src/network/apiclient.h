#pragma once

#include "models/apiresponse.h"
#include "models/loginrequest.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace Tillora::Network::Http {
class IHttpClient;
}

namespace Tillora::Network::Api {

// One method per middleware call; each makes one blocking call through the
// given IHttpClient and returns its ApiResponse (only login reshapes it). Holds
// no login state: the access token is an argument. The HTTP client is not
// owned and must outlive this object. GUI thread only.
class ApiClient final : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 DefaultDownloadLimitBytes = 10 * 1024 * 1024;

    explicit ApiClient(Http::IHttpClient *httpClient, QObject *parent = nullptr);

    QString buildAuthHeader(const QString &token) const;

    // Login and two-factor
    Models::ApiResponse login(const Models::LoginRequest &request);
    Models::ApiResponse logout(const QString &token);
    Models::ApiResponse verify2FA(const QString &code, const QString &token);
    Models::ApiResponse verifyAndEnable2FA(const QString &code, const QString &token);
    Models::ApiResponse get2FASetup(const QString &token);
    Models::ApiResponse getCurrentUser(const QString &token);
    Models::ApiResponse verifyManager(const Models::LoginRequest &request);
    Models::ApiResponse reportMachineInfo(const QString &token, int machineId, const QString &appVersion,
                                          const QVariantMap &settings);

    // Settings
    Models::ApiResponse getAppSettingsPublic();
    Models::ApiResponse getCompanyBranchSettingsPublic();
    Models::ApiResponse getAppSettings(const QString &token);
    Models::ApiResponse getTaxes(const QString &token);
    Models::ApiResponse getTaxSettings(const QString &token);
    Models::ApiResponse getReceiptTemplate(const QString &token);
    Models::ApiResponse getMachines(const QString &token);
    Models::ApiResponse getPaymentMethods(const QString &token, int machineId);

    // Sessions
    Models::ApiResponse createSession(const QString &token, int machineId, double openingBalance,
                                      const QString &notes);
    Models::ApiResponse closeSession(const QString &token, int sessionId, double closingBalance,
                                     const QString &notes);
    Models::ApiResponse getCurrentSession(const QString &token, int machineId);
    Models::ApiResponse getSession(const QString &token, int sessionId);
    Models::ApiResponse createCashMovement(const QString &token, int sessionId, const QString &type, double amount,
                                           const QString &reason);
    Models::ApiResponse getCashMovements(const QString &token, int sessionId);

    // Sales, items, members, info
    Models::ApiResponse createSold(const QString &token, const QVariantMap &sold);
    Models::ApiResponse getSold(const QString &token, int soldId);
    Models::ApiResponse getItemForCashier(const QString &token, const QString &itemCode);
    Models::ApiResponse searchItems(const QString &token, const QString &search, int skip, int limit);
    Models::ApiResponse getMember(const QString &token, int memberId);
    Models::ApiResponse searchMembers(const QString &token, const QString &search, int skip, int limit);
    Models::ApiResponse getPosInfoMessages(const QString &token, int skip, int limit, bool activeOnly,
                                           bool includeExpired);

    // Promotions
    Models::ApiResponse getPromotions(const QString &token, int skip, int limit);
    Models::ApiResponse getPromotionRules(const QString &token, int programId);
    Models::ApiResponse getPromotionRewards(const QString &token, int programId);
    Models::ApiResponse evaluatePromotions(const QString &token, const QVariantMap &request);
    Models::ApiResponse postPromotionsReserve(const QString &token, const QVariantMap &reservation);
    Models::ApiResponse deletePromotionsReserve(const QString &token, int reservationId);
    Models::ApiResponse deletePromotionsReserveCart(const QString &token, const QString &cartKey);
    Models::ApiResponse getPromotionsAvailableQty(const QString &token, int programId);

    // Bytes of a URL (GET, no headers), empty on any failure: an empty URL, a
    // network error or error status, no reply within the download time-out, or
    // a body larger than the download limit.
    QByteArray downloadFile(const QString &url);

    // Limits of downloadFile; default the HTTP client's 30000 ms and 10 MiB.
    void setDownloadTimeout(int ms) { m_downloadTimeoutMs = ms; }
    void setDownloadLimit(qint64 bytes) { m_downloadLimitBytes = bytes; }

private:
    QStringList bearer(const QString &token) const;
    QStringList jsonBearer(const QString &token) const;
    Models::ApiResponse postJson(const QString &url, const QString &token, const QVariantMap &body);

    Http::IHttpClient *m_http = nullptr;
    int m_downloadTimeoutMs;
    qint64 m_downloadLimitBytes = DefaultDownloadLimitBytes;
};

} // namespace Tillora::Network::Api
