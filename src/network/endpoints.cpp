/*
 * Builds the URLs of the middleware from the configured backend address. Relative paths go through
 * api(), which puts the base URL and version prefix in front; variants of it fill in a number, an
 * encoded text segment or a query string. The base address is fetched from ConfigManager for each
 * URL and not cached here. Text that cannot serve as a path segment produces an empty URL, so
 * callers that pass text must expect one. Logo addresses are the exception to the prefix and hang
 * directly on the base URL.
 */
#include "network/endpoints.h"

#include "config/configmanager.h"

#include <QList>
#include <QPair>
#include <QUrl>

namespace Tillora::Network::Api {

namespace {

QString api(const QString &path)
{
    return QStringLiteral("%1/api/v1/%2").arg(Endpoints::baseUrl(), path);
}

// The template needs a %1 for the id. A number needs no encoding, and its range is not checked.
QString apiWithId(const QString &pathTemplate, int id)
{
    return api(pathTemplate.arg(id));
}

// A text segment in a path; empty when the text cannot be addressed safely.
QString apiWithText(const QString &pathTemplate, const QString &text)
{
    const QString segment = Endpoints::pathSegment(text);
    // Stops here because inserting an empty segment would address a different resource, such as
    // "items//cashier".
    if (segment.isEmpty())
        return QString();
    return api(pathTemplate.arg(segment));
}

using QueryItems = QList<QPair<QString, QString>>;

// Keys and values fully percent-encoded ("+" included, which servers read as a
// space in a query), then returned in QUrl's default form.
QString apiWithQuery(const QString &path, const QueryItems &items)
{
    // The query is attached separately, so the path must not contain one already.
    QUrl url(api(path), QUrl::TolerantMode);
    QByteArray query;
    for (const auto &item : items) {
        if (!query.isEmpty())
            query += '&';
        // Encoding the parts before joining them keeps an "&" or "=" in a value from starting a
        // new parameter. The search text "a+b&c" becomes "q=a%2Bb%26c".
        query += QUrl::toPercentEncoding(item.first) + '=' + QUrl::toPercentEncoding(item.second);
    }
    // Strict mode takes the percent codes as they are, where tolerant mode would try to correct
    // the input. Latin-1 is sufficient because the encoded query is plain ASCII.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url.toString();
}

} // namespace

QString Endpoints::baseUrlFor(const QString &backendUrl, int port)
{
    QString url = backendUrl;
    // Removes one trailing slash, since a port or a path starting with a slash follows.
    if (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    // The match is case-sensitive, and a URL with neither prefix is returned without a port.
    const bool http = url.startsWith(QLatin1String("http://"));
    const bool https = url.startsWith(QLatin1String("https://"));
    if ((http && port != 80) || (https && port != 443))
        return QStringLiteral("%1:%2").arg(url).arg(port);
    return url;
}

QString Endpoints::baseUrl()
{
    const Config::ConfigManager *config = Config::ConfigManager::instance();
    return baseUrlFor(config->getBackendUrl(), config->getBackendPort());
}

// Makes text usable as a single part of a path. An empty result means the text was refused, and
// apiWithText passes that on as an empty URL.
QString Endpoints::pathSegment(const QString &text)
{
    // "." and ".." would be resolved away by the URL parser or a proxy even
    // when encoded, and an empty segment collapses into its neighbours.
    if (text.isEmpty() || text == QLatin1String(".") || text == QLatin1String(".."))
        return QString();
    // Slashes and percent signs are encoded too, so the text cannot add path levels: "A/5%"
    // becomes "A%2F5%25".
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString Endpoints::login() { return api(QStringLiteral("login/access-token")); }
QString Endpoints::logout() { return api(QStringLiteral("login/logout")); }
// Belongs to the login sequence; twoFactorVerifySetup is the address for confirming a new setup.
QString Endpoints::verify2FA() { return api(QStringLiteral("login/verify-2fa")); }
QString Endpoints::verifyManager() { return api(QStringLiteral("auth/verify-manager")); }
QString Endpoints::twoFactorSetup() { return api(QStringLiteral("two-factor/setup")); }
QString Endpoints::twoFactorVerifySetup() { return api(QStringLiteral("two-factor/verify-setup")); }
QString Endpoints::twoFactorVerify() { return api(QStringLiteral("two-factor/verify")); }
QString Endpoints::twoFactorDisable() { return api(QStringLiteral("two-factor/disable")); }
QString Endpoints::getCurrentUser() { return api(QStringLiteral("users/me")); }

QString Endpoints::getTaxes() { return api(QStringLiteral("taxes")); }
QString Endpoints::getTaxSettings() { return api(QStringLiteral("integration/tax-settings")); }
QString Endpoints::getMachines() { return api(QStringLiteral("machines")); }
QString Endpoints::reportMachineInfo(int machineId)
{
    return apiWithId(QStringLiteral("machines/%1/report-info"), machineId);
}
// The query is written into the template, which works because the only value is an integer that
// needs no encoding.
QString Endpoints::getPaymentMethods(int machineId)
{
    return apiWithId(QStringLiteral("payment_methods?machine_id=%1"), machineId);
}
QString Endpoints::getReceiptTemplate() { return api(QStringLiteral("integration/receipt-template")); }
QString Endpoints::getAppSettings() { return api(QStringLiteral("integration/app-settings")); }
QString Endpoints::getCompanyBranchSettings() { return api(QStringLiteral("integration/company-branch-settings")); }

// The two flags are sent when true and left out when false, so the server's defaults apply then.
// Skip 0, limit 20 and activeOnly alone give "pos-info-messages?skip=0&limit=20&active_only=true".
QString Endpoints::getPosInfoMessages(int skip, int limit, bool activeOnly, bool includeExpired)
{
    QueryItems items = {{QStringLiteral("skip"), QString::number(skip)},
                        {QStringLiteral("limit"), QString::number(limit)}};
    if (activeOnly)
        items.append({QStringLiteral("active_only"), QStringLiteral("true")});
    if (includeExpired)
        items.append({QStringLiteral("include_expired"), QStringLiteral("true")});
    return apiWithQuery(QStringLiteral("pos-info-messages"), items);
}

// The active filter is fixed, so callers cannot list inactive programs through this URL.
QString Endpoints::getPromotions(int skip, int limit)
{
    return apiWithQuery(QStringLiteral("loyalty-programs"),
                        {{QStringLiteral("skip"), QString::number(skip)},
                         {QStringLiteral("limit"), QString::number(limit)},
                         {QStringLiteral("activeOnly"), QStringLiteral("true")}});
}
QString Endpoints::getPromotionRules(int programId)
{
    return apiWithId(QStringLiteral("loyalty-programs/%1/rules"), programId);
}
QString Endpoints::getPromotionRewards(int programId)
{
    return apiWithId(QStringLiteral("loyalty-programs/%1/rewards"), programId);
}
QString Endpoints::evaluatePromotions() { return api(QStringLiteral("promotions/evaluate")); }
QString Endpoints::loyaltyProgramsForCart() { return api(QStringLiteral("loyalty-programs/for-cart")); }
QString Endpoints::postPromotionsReserve() { return api(QStringLiteral("promotions/reserve")); }
QString Endpoints::deletePromotionsReserve(int reservationId)
{
    return apiWithId(QStringLiteral("promotions/reserve/%1"), reservationId);
}
// The cart key is free text and so is encoded; an empty key, "." or ".." gives an empty URL rather
// than the address of the whole collection.
QString Endpoints::deletePromotionsReserveCart(const QString &cartKey)
{
    return apiWithText(QStringLiteral("promotions/reserve/cart/%1"), cartKey);
}
QString Endpoints::getPromotionsAvailableQty(int programId)
{
    return apiWithId(QStringLiteral("promotions/available-qty/%1"), programId);
}

QString Endpoints::createSession() { return api(QStringLiteral("sessions")); }
QString Endpoints::closeSession(int sessionId) { return apiWithId(QStringLiteral("sessions/%1/close"), sessionId); }
QString Endpoints::getCurrentSession(int machineId)
{
    return apiWithQuery(QStringLiteral("sessions/current"),
                        {{QStringLiteral("machine_id"), QString::number(machineId)}});
}
QString Endpoints::getSession(int sessionId) { return apiWithId(QStringLiteral("sessions/%1"), sessionId); }
QString Endpoints::createCashMovement(int sessionId)
{
    return apiWithId(QStringLiteral("sessions/%1/cash-movements"), sessionId);
}
// Listing and creating share one address; the HTTP method tells them apart, GET in
// ApiClient::getCashMovements and POST in createCashMovement.
QString Endpoints::getCashMovements(int sessionId) { return createCashMovement(sessionId); }
QString Endpoints::getOdooDraftOrders(int sessionId)
{
    return apiWithId(QStringLiteral("sessions/%1/odoo-draft-orders"), sessionId);
}

QString Endpoints::createSold() { return api(QStringLiteral("solds")); }
QString Endpoints::getSold(int soldId) { return apiWithId(QStringLiteral("solds/%1"), soldId); }
// An empty search text is still sent, as "q=", and paging values are passed on unchecked.
QString Endpoints::searchItems(const QString &search, int skip, int limit)
{
    return apiWithQuery(QStringLiteral("items/search"),
                        {{QStringLiteral("q"), search},
                         {QStringLiteral("skip"), QString::number(skip)},
                         {QStringLiteral("limit"), QString::number(limit)}});
}
// Item codes may contain slashes or spaces, which are encoded so that the code stays between
// "items/" and "/cashier".
QString Endpoints::getItemForCashier(const QString &itemCode)
{
    return apiWithText(QStringLiteral("items/%1/cashier"), itemCode);
}
QString Endpoints::searchMembers(const QString &search, int skip, int limit)
{
    return apiWithQuery(QStringLiteral("members/search"),
                        {{QStringLiteral("q"), search},
                         {QStringLiteral("skip"), QString::number(skip)},
                         {QStringLiteral("limit"), QString::number(limit)}});
}
QString Endpoints::getMember(int memberId) { return apiWithId(QStringLiteral("members/%1"), memberId); }
QString Endpoints::memberRedeemCatalog(int memberId)
{
    return apiWithId(QStringLiteral("members/%1/redeem-catalog"), memberId);
}
QString Endpoints::memberRedeemVoucher(int memberId)
{
    return apiWithId(QStringLiteral("members/%1/redeem/voucher"), memberId);
}
QString Endpoints::memberRedeemGift(int memberId)
{
    return apiWithId(QStringLiteral("members/%1/redeem/gift"), memberId);
}
QString Endpoints::memberRedeemLottery(int memberId)
{
    return apiWithId(QStringLiteral("members/%1/redeem/lottery"), memberId);
}

QString Endpoints::getNextReceiptNumber() { return api(QStringLiteral("receipts/next-number")); }
QString Endpoints::releaseReceiptNumber() { return api(QStringLiteral("receipts/release-number")); }
QString Endpoints::reserveVoucher() { return api(QStringLiteral("vouchers/reserve")); }
QString Endpoints::releaseVoucher() { return api(QStringLiteral("vouchers/release")); }
QString Endpoints::redeemVoucher() { return api(QStringLiteral("vouchers/redeem")); }
// The code is encoded as one segment, and the result is empty when it cannot be one.
QString Endpoints::getVoucherByCode(const QString &code)
{
    return apiWithText(QStringLiteral("vouchers/code/%1"), code);
}

QString Endpoints::downloadLogo(const QString &logoPath)
{
    if (logoPath.isEmpty())
        return QString();
    return baseUrl() + logoPath;
}

} // namespace Tillora::Network::Api
