#pragma once

#include <QString>

namespace Tillora::Network::Api {

// The one place where the middleware's REST paths are spelled. Every builder
// reads "backend/url" and "backend/port" anew, so a changed setting applies to
// the next URL. Text that comes from outside (item codes, cart keys, voucher
// codes) is percent-encoded as one path segment: "/", "?", "#", "%" cannot
// change the resource; an empty, "." or ".." segment cannot be addressed at
// all and gives an empty URL, which the HTTP client fails without a request.
class Endpoints final
{
public:
    Endpoints() = delete;

    static QString baseUrl();
    // baseUrl's rule on given settings (the settings-free half, for the dialogs and tests).
    static QString baseUrlFor(const QString &backendUrl, int port);
    // Text as one path segment; empty for a segment that would address another resource.
    static QString pathSegment(const QString &text);

    static QString login();
    static QString logout();
    static QString verify2FA();
    static QString verifyManager();
    static QString twoFactorSetup();
    static QString twoFactorVerifySetup();
    static QString twoFactorVerify();
    static QString twoFactorDisable();
    static QString getCurrentUser();

    static QString getTaxes();
    static QString getTaxSettings();
    static QString getMachines();
    static QString reportMachineInfo(int machineId);
    static QString getPaymentMethods(int machineId);
    static QString getReceiptTemplate();
    static QString getAppSettings();
    static QString getCompanyBranchSettings();
    static QString getPosInfoMessages(int skip, int limit, bool activeOnly, bool includeExpired);

    static QString getPromotions(int skip, int limit);
    static QString getPromotionRules(int programId);
    static QString getPromotionRewards(int programId);
    static QString evaluatePromotions();
    static QString loyaltyProgramsForCart();
    static QString postPromotionsReserve();
    static QString deletePromotionsReserve(int reservationId);
    static QString deletePromotionsReserveCart(const QString &cartKey);
    static QString getPromotionsAvailableQty(int programId);

    static QString createSession();
    static QString closeSession(int sessionId);
    static QString getCurrentSession(int machineId);
    static QString getSession(int sessionId);
    static QString createCashMovement(int sessionId);
    static QString getCashMovements(int sessionId);
    static QString getOdooDraftOrders(int sessionId);

    static QString createSold();
    static QString getSold(int soldId);
    static QString searchItems(const QString &search, int skip, int limit);
    static QString getItemForCashier(const QString &itemCode);
    static QString searchMembers(const QString &search, int skip, int limit);
    static QString getMember(int memberId);
    static QString memberRedeemCatalog(int memberId);
    static QString memberRedeemVoucher(int memberId);
    static QString memberRedeemGift(int memberId);
    static QString memberRedeemLottery(int memberId);

    static QString getNextReceiptNumber();
    static QString releaseReceiptNumber();
    static QString reserveVoucher();
    static QString releaseVoucher();
    static QString redeemVoucher();
    static QString getVoucherByCode(const QString &code);

    // Base URL immediately followed by the path; empty for an empty path.
    static QString downloadLogo(const QString &logoPath);
};

} // namespace Tillora::Network::Api
