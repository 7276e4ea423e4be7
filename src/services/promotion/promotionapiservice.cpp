/*
 * Sends promotion requests to the middleware and turns the replies into Qt signals or, for the
 * cart lookup, a returned list. The signal-style operations read the access token first, answer at
 * once with a failure result when it is empty, then call the ApiClient and unpack its reply with
 * JsonHelper. The cart lookup builds its own JSON and goes through the IHttpClient instead. It
 * remembers the bytes of the last readable reply beside the list parsed from them, so an identical
 * reply needs no second parse; that pair must always change together.
 */
#include "services/promotion/promotionapiservice.h"

#include "config/configmanager.h"
#include "network/apiclient.h"
#include "network/endpoints.h"
#include "network/httpclient.h"
#include "network/ihttpclient.h"
#include "utils/jsonhelper.h"
#include "utils/logger.h"

#include <QElapsedTimer>

#include <utility>

using Tillora::Models::ApiResponse;
using Tillora::Network::Api::Endpoints;
using Tillora::Utils::JsonHelper;
using Tillora::Utils::Logger;

namespace Tillora::Services::Promotion {

namespace {

// A QStringList is a type of its own inside a QVariant, so it is tested separately. Such a list
// counts as readable but holds no maps, so it ends as "no programs" and not as an unreadable
// reply. A missing key gives an invalid variant, which is no list.
bool isList(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList;
}

// Drops what is not a map, so receivers can call toMap() on each element without checking. A list
// of a map, the number 5 and another map gives the two maps in their old order.
QList<QVariant> mapElements(const QVariant &list)
{
    QList<QVariant> maps;
    for (const QVariant &element : list.toList()) {
        if (element.typeId() == QMetaType::QVariantMap)
            maps.append(element);
    }
    return maps;
}

void warn(const QString &message)
{
    Logger::instance()->warning(message);
}

} // namespace

// Only stores the pointers. They are tested at each use, so the objects behind them must outlive
// this one.
PromotionApiService::PromotionApiService(Network::Api::ApiClient *apiClient, Network::Http::IHttpClient *httpClient,
                                         ::Tillora::Config::ConfigManager *configManager, QObject *parent)
    : QObject(parent)
    , m_apiClient(apiClient)
    , m_httpClient(httpClient)
    , m_configManager(configManager)
{
}

QString PromotionApiService::noTokenText()
{
    return tr("No access token available. Please login first.");
}

QString PromotionApiService::noApiClientText()
{
    return tr("API client not available");
}

// A null ConfigManager gives the same empty string as a missing login, so callers have one
// condition to test.
QString PromotionApiService::getAccessToken() const
{
    return m_configManager ? m_configManager->getAccessToken() : QString();
}

// The token is tested before the client: with both missing, the user is told to log in. Only the
// missing client is also written to the log.
void PromotionApiService::loadPromotions(int skip, int limit)
{
    const QString token = getAccessToken();
    if (token.isEmpty()) {
        emit promotionsLoadFailed(noTokenText());
        return;
    }
    if (!m_apiClient) {
        warn(QStringLiteral("Failed to load promotions: %1").arg(noApiClientText()));
        emit promotionsLoadFailed(noApiClientText());
        return;
    }

    const ApiResponse response = m_apiClient->getPromotions(token, skip, limit);
    if (!response.success) {
        warn(QStringLiteral("Failed to load promotions: %1").arg(response.message));
        emit promotionsLoadFailed(response.message);
        return;
    }
    // A successful reply whose "data" is absent or no list still ends in promotionsLoaded, with an
    // empty list. The count is read from its own key, 0 when missing, so it can differ from the
    // number of programs emitted, for instance when mapElements dropped an element.
    const QVariant data = response.data.value(QStringLiteral("data"));
    const QList<QVariant> programs = isList(data) ? mapElements(data) : QList<QVariant>();
    emit promotionsLoaded(programs, JsonHelper::getInt(response.data, QStringLiteral("count"), 0));
}

// Sends two requests one after the other, the second even when the first has failed. Receivers see
// a failed half as an empty list and can't tell it from a program without rules or rewards; the
// warning from parseArrayResponse is what tells them apart.
void PromotionApiService::loadPromotionDetails(int programId)
{
    const QString token = getAccessToken();
    if (token.isEmpty()) {
        emit promotionDetailsLoadFailed(noTokenText());
        return;
    }

    // Without a client each half reads as a failed request: empty, logged.
    ApiResponse failed(false, noApiClientText());
    // The reply is not tested here because parseArrayResponse does it, using the label in its
    // warning. After a failure the info line below therefore reports 0 rules.
    const ApiResponse rulesReply = m_apiClient ? m_apiClient->getPromotionRules(token, programId) : failed;
    const QList<QVariant> rules = parseArrayResponse(rulesReply, QStringLiteral("rules"));
    Logger::instance()->info(QStringLiteral("Loaded %1 rules for program %2").arg(rules.size()).arg(programId));

    const ApiResponse rewardsReply = m_apiClient ? m_apiClient->getPromotionRewards(token, programId) : failed;
    const QList<QVariant> rewards = parseArrayResponse(rewardsReply, QStringLiteral("rewards"));
    Logger::instance()->info(QStringLiteral("Loaded %1 rewards for program %2").arg(rewards.size()).arg(programId));

    emit promotionDetailsLoaded(rules, rewards);
}

// Has to choose its list exactly as parseArrayResponse does, since that method returns an empty
// list both for "no list" and for "a list without maps". A "data" key decides alone: with "data"
// null and a list under "items", the answer is false.
bool PromotionApiService::holdsList(const QVariantMap &data)
{
    if (data.contains(QStringLiteral("data")))
        return isList(data.value(QStringLiteral("data")));
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        if (isList(it.value()))
            return true;
    }
    return false;
}

// The label serves the log text only and has no part in choosing the list. Without "data", a reply
// holding both "rewards" and "rules" gives the rewards, even when the label is "rules", because
// that key sorts first.
QList<QVariant> PromotionApiService::parseArrayResponse(const ApiResponse &response, const QString &label) const
{
    if (!response.success) {
        warn(QStringLiteral("Failed to load %1: %2").arg(label, response.message));
        return {};
    }
    const QVariantMap &data = response.data;
    if (data.contains(QStringLiteral("data"))) {
        const QVariant list = data.value(QStringLiteral("data"));
        // A "data" key that holds no list ends the search with an empty result and no warning; the
        // other keys are not tried.
        return isList(list) ? mapElements(list) : QList<QVariant>();
    }
    // QVariantMap iterates in ascending key order: the first list wins.
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        if (isList(it.value()))
            return mapElements(it.value());
    }
    return {};
}

// Runs in stages: check client and token, send with at most one retry, compare the raw body with
// the remembered one, parse it if it differs, and finally sort out the failures. It blocks the
// caller for the whole time, both attempts included.
QList<QVariant> PromotionApiService::loadPromotionsForCartSync(const QList<int> &productIds, int customerId,
                                                               int paymentMethodId, bool *ok)
{
    const auto setOk = [ok](bool value) {
        if (ok)
            *ok = value;
    };
    // Set once up front, so the successful returns below need not touch it. Every failing return
    // has to call setOk(false) itself, or the caller would take the empty list for a real answer.
    setOk(true);

    if (!m_httpClient) {
        warn(QStringLiteral("loadPromotionsForCartSync: HTTP client not available"));
        setOk(false);
        return {};
    }
    const QString token = getAccessToken();
    if (token.isEmpty()) {
        // A lookup that could not be made is a failure, so the evaluation keeps
        // its last good list instead of taking "no programs" for an answer.
        warn(QStringLiteral("loadPromotionsForCartSync: no access token (not logged in), nothing sent"));
        setOk(false);
        return {};
    }

    // Only integers go into the body, so nothing needs JSON escaping. Products 12 and 7 with
    // customer 5 and payment method 0 give {"product_ids":[12,7],"customer_id":5}. An empty
    // product list is still sent, as [].
    QByteArray body = "{\"product_ids\":[";
    for (int i = 0; i < productIds.size(); ++i) {
        if (i > 0)
            body += ',';
        body += QByteArray::number(productIds.at(i));
    }
    body += ']';
    // An id of zero or below means "none" here: the key is left out and no 0 is sent.
    if (customerId > 0)
        body += ",\"customer_id\":" + QByteArray::number(customerId);
    if (paymentMethodId > 0)
        body += ",\"payment_method_id\":" + QByteArray::number(paymentMethodId);
    body += '}';
    const QStringList headers = {QStringLiteral("Authorization: Bearer %1").arg(token),
                                 QStringLiteral("Content-Type: application/json")};
    const QString url = Endpoints::loyaltyProgramsForCart();

    // Started before the first attempt and read after the retry, so the logged time covers both.
    QElapsedTimer timer;
    timer.start();
    // It records nothing: it may go on a kept connection (it runs on every scan).
    ApiResponse response = m_httpClient->postForBodyResendable(url, body, headers);
    // A 2xx that failed only for what it carried was an answer: asking again gives the same.
    const bool answered = response.statusCode >= 200 && response.statusCode <= 299;
    // A 503 or a 401 is asked again, a failed reply with status 200 is not. The second reply
    // replaces the first, so everything below judges the last attempt alone.
    if (!response.success && !answered) {
        warn(QStringLiteral("loadPromotionsForCartSync gagal (%1), retry sekali").arg(response.message));
        response = m_httpClient->postForBodyResendable(url, body, headers);
    }
    const qint64 elapsed = timer.elapsed();

    // The test for an empty body matters on the first call: m_lastForCartReply is still empty
    // then, and an empty body would match it and pass for a successful "no programs".
    if (response.success && !response.body.isEmpty()) {
        // The same programs as last time: the list already read.
        if (response.body == m_lastForCartReply) {
            Logger::instance()->debug(
                QStringLiteral("loadPromotionsForCartSync: reply unchanged, %1 program(s) in %2 ms")
                    .arg(m_lastForCartPrograms.size())
                    .arg(elapsed));
            // The comparison looks at the reply and not at the request, so another cart that draws
            // the same bytes also ends here. *ok is still true.
            return m_lastForCartPrograms;
        }
        // The bytes are moved out first because the next line replaces the whole response, and
        // they are needed afterwards as the key for the next comparison. From here on, the checks
        // judge what mapReply made of the body.
        const QByteArray bytes = std::exchange(response.body, QByteArray());
        response = Network::Http::HttpClient::mapReply(response.statusCode, bytes, true);
        // Only a reply with a readable list replaces the remembered pair. After an unreadable one,
        // the pair stays as it was and a later reply equal to the last good one still matches.
        if (response.success && holdsList(response.data)) {
            m_lastForCartPrograms = parseArrayResponse(response, QStringLiteral("loyalty-programs/for-cart"));
            m_lastForCartReply = bytes;
            Logger::instance()->debug(
                QStringLiteral("loadPromotionsForCartSync: %1 program(s) for %2 product id(s) (customer=%3, pm=%4) in %5 ms")
                    .arg(m_lastForCartPrograms.size())
                    .arg(productIds.size())
                    .arg(customerId)
                    .arg(paymentMethodId)
                    .arg(elapsed));
            return m_lastForCartPrograms;
        }
    }

    // Reached when the last attempt failed, and also when mapReply turned the body down.
    if (!response.success) {
        warn(QStringLiteral("loadPromotionsForCartSync failed (%1 ms): %2").arg(elapsed).arg(response.message));
        setOk(false);
        return {};
    }
    if (!holdsList(response.data)) {
        // The middleware answered, but with nothing we can read as a list (an
        // HTML page of a proxy, an empty body, "{}"): no reason to retry, and
        // no reason to drop the last good list either.
        warn(QStringLiteral("loadPromotionsForCartSync failed (%1 ms): %2")
                 .arg(elapsed)
                 .arg(QStringLiteral("reply with status %1 holds no program list").arg(response.statusCode)));
        setOk(false);
        return {};
    }

    // Only a successful reply with an empty body whose data already holds a list gets this far.
    // There are no bytes to compare next time, so the remembered pair is left alone.
    const QList<QVariant> programs = parseArrayResponse(response, QStringLiteral("loyalty-programs/for-cart"));
    Logger::instance()->debug(
        QStringLiteral("loadPromotionsForCartSync: %1 program(s) for %2 product id(s) (customer=%3, pm=%4) in %5 ms")
            .arg(programs.size())
            .arg(productIds.size())
            .arg(customerId)
            .arg(paymentMethodId)
            .arg(elapsed));
    return programs;
}

// Rebuilds the cart in the form the request uses, sends it and passes on selected keys of the
// answer.
void PromotionApiService::evaluatePromotions(const QList<QVariant> &items, double subtotal, int customerId)
{
    const QString token = getAccessToken();
    if (token.isEmpty()) {
        emit promotionsEvaluateFailed(noTokenText());
        return;
    }
    if (!m_apiClient) {
        warn(QStringLiteral("Failed to evaluate promotions: %1").arg(noApiClientText()));
        emit promotionsEvaluateFailed(noApiClientText());
        return;
    }

    // Each line is copied key by key with a fixed type, so other keys of the item are not sent and
    // a price held as the text "12.5" goes out as a number. A missing barcode or name becomes an
    // empty string, a missing price 0. Elements that are no map are skipped.
    QVariantList cart;
    for (const QVariant &element : items) {
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap line = element.toMap();
        QVariantMap out;
        out.insert(QStringLiteral("barcode"), line.value(QStringLiteral("barcode")).toString());
        out.insert(QStringLiteral("name"), line.value(QStringLiteral("name")).toString());
        out.insert(QStringLiteral("price"), line.value(QStringLiteral("price")).toDouble());
        // The presence of "qty" decides, not its value: qty 0 beside count 3 sends 0. With neither
        // key the quantity is 0.
        const QVariant qty = line.contains(QStringLiteral("qty")) ? line.value(QStringLiteral("qty"))
                                                                  : line.value(QStringLiteral("count"));
        out.insert(QStringLiteral("qty"), qty.toDouble());
        if (line.contains(QStringLiteral("final")))
            out.insert(QStringLiteral("final"), line.value(QStringLiteral("final")).toDouble());
        cart.append(out);
    }
    QVariantMap body;
    // The subtotal goes out as the caller gave it; it is not checked against the cart lines.
    body.insert(QStringLiteral("total_amount"), subtotal);
    if (customerId > 0)
        body.insert(QStringLiteral("customer_id"), customerId);
    body.insert(QStringLiteral("cart"), cart);

    const ApiResponse response = m_apiClient->evaluatePromotions(token, body);
    if (!response.success) {
        warn(QStringLiteral("Failed to evaluate promotions: %1").arg(response.message));
        emit promotionsEvaluateFailed(response.message);
        return;
    }
    // Only keys the reply holds are copied, so a receiver can tell an absent discount from one of
    // 0. The promotions are passed on as they came, without a check that they form a list.
    QVariantMap result;
    if (response.data.contains(QStringLiteral("applicable_promotions")))
        result.insert(QStringLiteral("applicable_promotions"), response.data.value(QStringLiteral("applicable_promotions")));
    if (response.data.contains(QStringLiteral("total_discount")))
        result.insert(QStringLiteral("total_discount"), JsonHelper::getDouble(response.data, QStringLiteral("total_discount")));
    if (response.data.contains(QStringLiteral("has_member_only")))
        result.insert(QStringLiteral("has_member_only"), JsonHelper::getBool(response.data, QStringLiteral("has_member_only")));
    emit promotionsEvaluated(result);
}

// Each early exit emits reservation id 0 and quantity 0.0, with the reason in the message.
void PromotionApiService::reserveQty(int programId, int rewardId, int sessionId, int machineId, double qty,
                                     const QString &cartIdentifier)
{
    const QString token = getAccessToken();
    if (token.isEmpty()) {
        emit qtyReserved(false, 0, 0.0, noTokenText());
        return;
    }
    if (!m_apiClient) {
        warn(QStringLiteral("Failed to reserve qty: %1").arg(noApiClientText()));
        emit qtyReserved(false, 0, 0.0, noApiClientText());
        return;
    }

    // The ids and the quantity are sent as given. PromotionCache::reserveQty refuses a session or
    // machine id of zero or below before it calls this.
    const QVariantMap body = {{QStringLiteral("program_id"), programId},
                              {QStringLiteral("reward_id"), rewardId},
                              {QStringLiteral("session_id"), sessionId},
                              {QStringLiteral("machine_id"), machineId},
                              {QStringLiteral("qty"), qty},
                              {QStringLiteral("cart_identifier"), cartIdentifier}};
    const ApiResponse response = m_apiClient->postPromotionsReserve(token, body);
    if (!response.success) {
        warn(QStringLiteral("Failed to reserve qty: %1").arg(response.message));
        emit qtyReserved(false, 0, 0.0, response.message);
        return;
    }
    // The middleware's own "success" is passed on; a refusal it answers with
    // 200 is its verdict, not a transport failure.
    emit qtyReserved(JsonHelper::getBool(response.data, QStringLiteral("success"), false),
                     JsonHelper::getInt(response.data, QStringLiteral("reservation_id"), 0),
                     JsonHelper::getDouble(response.data, QStringLiteral("available_qty"), 0.0),
                     JsonHelper::getString(response.data, QStringLiteral("message")));
}

// Common end of both release operations, so they log and answer alike. failureLine must contain
// %1, which takes the error text.
void PromotionApiService::emitReleaseResult(const ApiResponse &response, const QString &failureLine)
{
    if (!response.success) {
        warn(failureLine.arg(response.message));
        emit reservationReleased(false, 0.0, response.message);
        return;
    }
    // A reply without a "success" key counts as a refusal, with 0.0 released.
    emit reservationReleased(JsonHelper::getBool(response.data, QStringLiteral("success"), false),
                             JsonHelper::getDouble(response.data, QStringLiteral("released_qty"), 0.0),
                             JsonHelper::getString(response.data, QStringLiteral("message")));
}

// A missing client is wrapped as a failed response, so emitReleaseResult logs and reports it like
// a failed request.
void PromotionApiService::releaseReservation(int reservationId)
{
    const QString token = getAccessToken();
    if (token.isEmpty()) {
        emit reservationReleased(false, 0.0, noTokenText());
        return;
    }
    const QString failureLine = QStringLiteral("Failed to release reservation: %1");
    emitReleaseResult(m_apiClient ? m_apiClient->deletePromotionsReserve(token, reservationId)
                                  : ApiResponse(false, noApiClientText()),
                      failureLine);
}

// Answers with the same signal as releaseReservation. The signal carries neither a cart nor a
// reservation id, so a receiver can't tell from it which release was meant.
void PromotionApiService::releaseCartReservations(const QString &cartIdentifier)
{
    const QString token = getAccessToken();
    if (token.isEmpty()) {
        emit reservationReleased(false, 0.0, noTokenText());
        return;
    }
    const QString failureLine = QStringLiteral("Failed to release cart reservations: %1");
    emitReleaseResult(m_apiClient ? m_apiClient->deletePromotionsReserveCart(token, cartIdentifier)
                                  : ApiResponse(false, noApiClientText()),
                      failureLine);
}

// The signal has no success flag: zeros may mean a failure as well as an exhausted quota. A failed
// request leaves a warning in the log, a missing token does not.
void PromotionApiService::getAvailableQty(int programId)
{
    const QString token = getAccessToken();
    if (token.isEmpty()) {
        emit availableQtyLoaded(programId, 0.0, 0.0, 0.0);
        return;
    }
    const ApiResponse response = m_apiClient ? m_apiClient->getPromotionsAvailableQty(token, programId)
                                             : ApiResponse(false, noApiClientText());
    if (!response.success) {
        warn(QStringLiteral("Failed to get available qty: %1").arg(response.message));
        emit availableQtyLoaded(programId, 0.0, 0.0, 0.0);
        return;
    }
    // The three figures are read from the reply independently; the effective quantity is not
    // worked out here from the other two.
    emit availableQtyLoaded(programId, JsonHelper::getDouble(response.data, QStringLiteral("base_remaining_qty")),
                            JsonHelper::getDouble(response.data, QStringLiteral("total_reserved")),
                            JsonHelper::getDouble(response.data, QStringLiteral("effective_remaining_qty")));
}

} // namespace Tillora::Services::Promotion
