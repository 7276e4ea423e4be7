/*
 * Looks up members and spends their points, reading the access token afresh for each call and
 * stopping before anything is sent when it is empty. The two lookups go through the ApiClient and
 * end by emitting either a result or a failure signal. The catalogue and the redemptions build
 * their own bearer header for the IHttpClient and hand back a map. The three redemptions differ
 * only in endpoint and body; postRedeemRequest sends them and sorts the reply into stored, refused
 * or unknown. No state is kept between calls.
 */
#include "services/cashier/customerapiservice.h"

#include "config/configmanager.h"
#include "models/middlewareanswer.h"
#include "network/apiclient.h"
#include "network/endpoints.h"
#include "network/ihttpclient.h"
#include "utils/jsonhelper.h"
#include "utils/logger.h"

using Tillora::Network::Api::Endpoints;
using Tillora::Utils::JsonHelper;
using Tillora::Utils::Logger;

namespace Tillora::Services::Cashier {

namespace {

// The lookups emit this text untranslated; the methods that return a map pass the same words
// through tr().
const QString kNoToken = QStringLiteral("No access token available. Please login first.");
// This key and "error" are both read from the middleware's replies and written into the maps given
// to callers, so changing the spelling affects both sides.
const QString kSuccess = QStringLiteral("success");
const QString kError = QStringLiteral("error");
const QString kOutcomeUnknown = QStringLiteral("outcome_unknown");

} // namespace

// The clients are used later without a null check, so both must be valid and outlive this object;
// only the ConfigManager may be null.
CustomerApiService::CustomerApiService(Network::Api::ApiClient *apiClient, Network::Http::IHttpClient *httpClient,
                                       Config::ConfigManager *configManager, QObject *parent)
    : QObject(parent)
    , m_apiClient(apiClient)
    , m_httpClient(httpClient)
    , m_configManager(configManager)
{
}

// A missing ConfigManager yields an empty token, so callers report it exactly like a user who has
// not logged in.
QString CustomerApiService::getAccessToken() const
{
    return m_configManager ? m_configManager->getAccessToken() : QString();
}

// Emits exactly one of customerLoaded or customerLoadFailed before returning, so slots must be
// connected before the call.
void CustomerApiService::getCustomerDetail(int customerId)
{
    const QString token = getAccessToken();
    if (token.isEmpty()) {
        emit customerLoadFailed(kNoToken);
        return;
    }

    const Models::ApiResponse response = m_apiClient->getMember(token, customerId);
    if (!response.success) {
        Logger::instance()->warning(
            QStringLiteral("CustomerApiService::getCustomerDetail - Failed to load customer: %1").arg(response.message));
        emit customerLoadFailed(response.message);
        return;
    }

    const QVariantMap &data = response.data;
    Models::Customer customer;
    // These six fields are assigned even when the reply lacks them: a missing or unconvertible
    // number becomes 0 and a missing text becomes empty.
    customer.id = data.value(QStringLiteral("id")).toInt();
    customer.number = data.value(QStringLiteral("number")).toString();
    customer.name = data.value(QStringLiteral("name")).toString();
    customer.address = data.value(QStringLiteral("address")).toString();
    customer.phone = data.value(QStringLiteral("phone")).toString();
    customer.reward = data.value(QStringLiteral("reward")).toInt();
    // The loyalty fields are assigned only when their key is present, so an absent key leaves the
    // default set by Customer. A key that is present but null still overwrites it, with 0 or an
    // empty text.
    if (data.contains(QStringLiteral("loyalty_card_id")))
        customer.loyaltyCardId = data.value(QStringLiteral("loyalty_card_id")).toInt();
    if (data.contains(QStringLiteral("loyalty_card_code")))
        customer.loyaltyCardCode = data.value(QStringLiteral("loyalty_card_code")).toString();
    if (data.contains(QStringLiteral("loyalty_points")))
        customer.loyaltyPoints = data.value(QStringLiteral("loyalty_points")).toDouble();
    if (data.contains(QStringLiteral("loyalty_program_id")))
        customer.loyaltyProgramId = data.value(QStringLiteral("loyalty_program_id")).toInt();
    if (data.contains(QStringLiteral("loyalty_program_name")))
        customer.loyaltyProgramName = data.value(QStringLiteral("loyalty_program_name")).toString();

    emit customerLoaded(customer);
}

void CustomerApiService::searchCustomers(const QString &query, int skip, int limit)
{
    const QString token = getAccessToken();
    if (token.isEmpty()) {
        emit customersSearchFailed(kNoToken);
        return;
    }

    const Models::ApiResponse response = m_apiClient->searchMembers(token, query, skip, limit);
    if (!response.success) {
        Logger::instance()->warning(
            QStringLiteral("CustomerApiService::searchCustomers - Failed to search customers: %1").arg(response.message));
        emit customersSearchFailed(response.message);
        return;
    }

    QVariantList members;
    // A successful reply whose "data" is missing or not a list still ends in customersSearched
    // with an empty list, not in a failure.
    const QVariant dataValue = response.data.value(QStringLiteral("data"));
    if (dataValue.typeId() == QMetaType::QVariantList) {
        const QVariantList elements = dataValue.toList();
        for (const QVariant &element : elements) {
            // Receivers can rely on every element being a map; anything else in the list is
            // dropped.
            if (element.typeId() == QMetaType::QVariantMap)
                members.append(element);
        }
    }
    // The count comes from the reply and is independent of the list sent with it. With "count" 57
    // and a page of 20 maps, the signal carries 20 members and 57; without "count" it carries 0.
    const int totalCount = response.data.value(QStringLiteral("count"), 0).toInt();
    emit customersSearched(members, totalCount);
}

// Always returns a map holding "success". When the request itself fails, only the response message
// is passed on and the reply's data is dropped.
QVariantMap CustomerApiService::getMemberRedeemCatalog(int memberId)
{
    const QString token = getAccessToken();
    if (token.isEmpty())
        return {{kSuccess, false}, {kError, tr("No access token available. Please login first.")}};

    const QStringList headers = {QStringLiteral("Authorization: Bearer %1").arg(token)};
    const Models::ApiResponse response = m_httpClient->get(Endpoints::memberRedeemCatalog(memberId), headers);
    if (!response.success) {
        Logger::instance()->warning(
            QStringLiteral("CustomerApiService::getMemberRedeemCatalog - Failed to load redeem catalog: %1")
                .arg(response.message));
        return {{kSuccess, false}, {kError, response.message}};
    }

    // A refusal the middleware states in the body ("success": false) must not
    // turn into a usable catalogue; only a reply without the key means success.
    QVariantMap result = response.data;
    if (!result.contains(kSuccess)) {
        result.insert(kSuccess, true);
    } else if (!result.value(kSuccess).toBool()) {
        // Replaces whatever converted to false, such as 0 or null, with a real boolean, so callers
        // see one form of refusal.
        result.insert(kSuccess, false);
        // The text is chosen in the order "error", "message", fixed fallback. An "error" that is
        // an object or a list converts to an empty string and is therefore replaced too.
        if (result.value(kError).toString().isEmpty()) {
            const QString message = result.value(QStringLiteral("message")).toString();
            result.insert(kError, message.isEmpty() ? tr("Redeem gagal. Coba lagi.") : message);
        }
        Logger::instance()->warning(
            QStringLiteral("CustomerApiService::getMemberRedeemCatalog - Failed to load redeem catalog: %1")
                .arg(result.value(kError).toString()));
    }
    return result;
}

// The amount is 64-bit and goes into the body unchecked; any range limit is up to the caller or
// the middleware. An amount of 50000 is posted as the single field "amount": 50000.
QVariantMap CustomerApiService::redeemMemberVoucher(int memberId, qint64 amount)
{
    return postRedeemRequest(Endpoints::memberRedeemVoucher(memberId), {{QStringLiteral("amount"), amount}});
}

QVariantMap CustomerApiService::redeemMemberGift(int memberId, int giftId, int qty)
{
    return postRedeemRequest(Endpoints::memberRedeemGift(memberId),
                             {{QStringLiteral("gift_id"), giftId}, {QStringLiteral("qty"), qty}});
}

QVariantMap CustomerApiService::redeemMemberLottery(int memberId, int lotteryId, int qty)
{
    return postRedeemRequest(Endpoints::memberRedeemLottery(memberId),
                             {{QStringLiteral("lottery_id"), lotteryId}, {QStringLiteral("qty"), qty}});
}

QVariantMap CustomerApiService::postRedeemRequest(const QString &url, const QVariantMap &body)
{
    const QString token = getAccessToken();
    // Nothing has been posted at this point, so the failure carries no "outcome_unknown": the
    // points are certainly untouched.
    if (token.isEmpty())
        return {{kSuccess, false}, {kError, tr("No access token available. Please login first.")}};

    const QStringList headers = {QStringLiteral("Authorization: Bearer %1").arg(token),
                                 QStringLiteral("Content-Type: application/json")};
    const Models::ApiResponse response = m_httpClient->post(url, JsonHelper::toJson(body), headers);

    QVariantMap result = response.data;
    // Points are spent only when the middleware stored the redemption: its
    // readable 2xx object saying "success". An error status is a failure
    // whatever its body claims; only the middleware's own refusal (its JSON
    // 4xx, or its 2xx saying "success": false) says nothing was spent.
    // Anything else (no reply, a 5xx, a redirect not followed, a proxy's
    // page, an empty or unreadable body) may follow a stored redemption.
    const bool readable = Models::MiddlewareAnswer::isReadableObject(response);
    // A readable reply with "success": true is stored; with "success": false it is refused;
    // without the key it is neither, so it is reported as unknown. An error status whose body says
    // "success": true is not stored either.
    const bool stored = readable && result.value(kSuccess, false).toBool();
    const bool refused = Models::MiddlewareAnswer::isRefusal(response)
                         || (readable && result.contains(kSuccess) && !result.value(kSuccess).toBool());
    if (!stored) {
        // The data of a failed response is kept, so the fields of an error body still reach the
        // caller.
        if (response.success && !readable)
            result.clear(); // a list or an empty body: nothing of it is the middleware's answer
        // Overwrites a "success": true claimed by a reply that does not count, which would
        // otherwise look like a stored redemption.
        if (!readable)
            result.insert(kSuccess, false); // a readable reply keeps its own (or no) "success"
        // Callers must check this flag before offering the redemption again, since a repeat could
        // spend the points twice.
        if (!refused)
            result.insert(kOutcomeUnknown, true);
        // Runs after the clearing above, so a discarded body cannot supply the text; the response
        // message is used then, or the fallback if that is empty.
        if (result.value(kError).toString().isEmpty())
            result.insert(kError, response.message.isEmpty() ? tr("Redeem gagal. Coba lagi.") : response.message);
        Logger::instance()->warning(
            QStringLiteral("CustomerApiService::postRedeemRequest - Member redeem failed%1: %2")
                .arg(refused ? QString() : QStringLiteral(" (outcome unknown: it may have been recorded)"),
                     result.value(kError).toString()));
    }
    return result;
}

} // namespace Tillora::Services::Cashier
