/*
 * Turns voucher requests into HTTP calls and reduces each answer to a single success or failure
 * signal. Reserving and releasing post a JSON body, validating reads the voucher with a GET, and
 * all three refuse a blank code before any request is made. A voucher map from a reservation or a
 * validation goes through parseVoucherResponse, which also works out expiry and use from the
 * reply's date fields. Nothing about a reservation is remembered here, so whoever reserves a code
 * must pass the code and ids again to release it.
 */
#include "services/cashier/voucherapiservice.h"

#include "config/configmanager.h"
#include "network/endpoints.h"
#include "network/ihttpclient.h"
#include "utils/jsonhelper.h"
#include "utils/logger.h"

using Tillora::Network::Api::Endpoints;
using Tillora::Utils::JsonHelper;
using Tillora::Utils::Logger;

namespace Tillora::Services::Cashier {

namespace {

void debugLine(const QString &message)
{
    Logger::instance()->debug(message);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

VoucherApiService::VoucherApiService(Network::Api::ApiClient *apiClient, Network::Http::IHttpClient *httpClient,
                                     Config::ConfigManager *configManager, QObject *parent)
    : QObject(parent)
    , m_apiClient(apiClient)
    , m_httpClient(httpClient)
    , m_configManager(configManager)
{
    // Queued connections copy signal arguments through Qt's meta-type system, so the struct is
    // registered before an instance can emit a signal that carries it.
    qRegisterMetaType<VoucherInfo>();
}

// Keeps the length of the code: an eight-character "ABCD1234" becomes "****1234", while "AB12"
// becomes "****" and an empty code stays empty.
QString VoucherApiService::maskCode(const QString &code)
{
    constexpr int visible = 4;
    // A code this short would be shown whole by "last four": hide it all.
    if (code.size() <= visible)
        return QString(code.size(), QLatin1Char('*'));
    return QString(code.size() - visible, QLatin1Char('*')) + code.right(visible);
}

// Reads the token anew for each request, so a later login takes effect without rebuilding the
// service. Without a ConfigManager the Authorization header is still sent, with nothing after
// "Bearer ".
QStringList VoucherApiService::headers(bool json) const
{
    const QString token = m_configManager ? m_configManager->getAccessToken() : QString();
    QStringList list = {QStringLiteral("Authorization: Bearer %1").arg(token)};
    if (json)
        list.append(QStringLiteral("Content-Type: application/json"));
    return list;
}

// Success is decided twice: response.success covers the HTTP request, the "success" field in the
// body covers the reservation itself. Only both together lead to voucherReserved.
void VoucherApiService::reserveVoucher(const QString &code, int sessionId, int machineId, int userId,
                                       const QString &cartIdentifier, int timeoutSeconds)
{
    // Trimming serves this test alone; a code that passes is sent exactly as given, surrounding
    // spaces included.
    if (code.trimmed().isEmpty()) {
        emit voucherReservationFailed(QStringLiteral("Voucher code cannot be empty"));
        return;
    }

    const QString url = Endpoints::reserveVoucher();
    const QVariantMap body = {{QStringLiteral("code"), code},
                              {QStringLiteral("session_id"), sessionId},
                              {QStringLiteral("machine_id"), machineId},
                              {QStringLiteral("user_id"), userId},
                              {QStringLiteral("cart_identifier"), cartIdentifier},
                              {QStringLiteral("timeout_seconds"), timeoutSeconds}};
    debugLine(QStringLiteral("VoucherApiService::reserveVoucher - Reserving voucher: %1 sessionId: %2 machineId: %3")
                  .arg(maskCode(code))
                  .arg(sessionId)
                  .arg(machineId));
    // The code travels in the body and is no input to this URL, so the URL can be logged whole.
    debugLine(QStringLiteral("VoucherApiService::reserveVoucher - Endpoint: %1").arg(url));

    const Models::ApiResponse response = m_httpClient->post(url, JsonHelper::toJson(body), headers(true));

    if (response.success) {
        // A reply without the "success" field counts as a refusal, because the default is false.
        if (JsonHelper::getBool(response.data, QStringLiteral("success"), false)) {
            const QVariantMap voucher = response.data.value(QStringLiteral("voucher")).toMap();
            if (!voucher.isEmpty()) {
                const VoucherInfo info = parseVoucherResponse(voucher);
                debugLine(QStringLiteral("VoucherApiService::reserveVoucher - Voucher reserved successfully"));
                emit voucherReserved(info);
            } else {
                debugLine(QStringLiteral("VoucherApiService::reserveVoucher - Voucher reserved (no details in response)"));
                // The reservation stands even though the reply describes no voucher. Receivers get
                // the struct's defaults (id 0, empty code, balance 0, active false) and must not
                // take them for the voucher's real values.
                emit voucherReserved(VoucherInfo());
            }
            return;
        }
        const QString message =
            JsonHelper::getString(response.data, QStringLiteral("message"), QStringLiteral("Reservation failed"));
        debugLine(QStringLiteral("VoucherApiService::reserveVoucher - Reservation failed: %1").arg(message));
        emit voucherReservationFailed(message);
        return;
    }

    // For a failed request the body's own message comes first, then the client's message, then a
    // fixed text, so the signal always carries something to show.
    QString message = response.data.value(QStringLiteral("message")).toString();
    if (message.isEmpty())
        message = response.message;
    if (message.isEmpty())
        message = QStringLiteral("Failed to reserve voucher");
    debugLine(QStringLiteral("VoucherApiService::reserveVoucher - Reservation failed: %1").arg(message));
    emit voucherReservationFailed(message);
}

// Unlike a reservation, a release has one success test, and both kinds of failure meet at the end
// in the same warning and signal.
void VoucherApiService::releaseVoucher(const QString &code, int sessionId, int machineId, int userId)
{
    if (code.trimmed().isEmpty()) {
        emit voucherReleaseFailed(QStringLiteral("Voucher code cannot be empty"));
        return;
    }

    const QString url = Endpoints::releaseVoucher();
    const QVariantMap body = {{QStringLiteral("code"), code},
                              {QStringLiteral("session_id"), sessionId},
                              {QStringLiteral("machine_id"), machineId},
                              {QStringLiteral("user_id"), userId}};
    debugLine(QStringLiteral("VoucherApiService::releaseVoucher - Releasing voucher: %1 sessionId: %2 machineId: %3 "
                             "userId: %4")
                  .arg(maskCode(code))
                  .arg(sessionId)
                  .arg(machineId)
                  .arg(userId));
    debugLine(QStringLiteral("VoucherApiService::releaseVoucher - Endpoint: %1").arg(url));

    const Models::ApiResponse response = m_httpClient->post(url, JsonHelper::toJson(body), headers(true));

    if (response.success && JsonHelper::getBool(response.data, QStringLiteral("success"), false)) {
        debugLine(QStringLiteral("VoucherApiService::releaseVoucher - Voucher released successfully"));
        emit voucherReleased();
        return;
    }

    QString message;
    // The request got through but the body did not confirm the release, so the reason is looked
    // for in the body; the other branch has only the client's message to go by.
    if (response.success) {
        message = JsonHelper::getString(response.data, QStringLiteral("message"), QStringLiteral("Release failed"));
    } else {
        // The voucher is still held on the middleware; saying "released" here
        // would let the cashier believe it is free for another sale.
        message = response.message.isEmpty() ? QStringLiteral("Failed to release voucher") : response.message;
    }
    // Both values go into one arg() call, which fills the placeholders in a single pass: a percent
    // sequence in the first value cannot be mistaken for the place of the second.
    Logger::instance()->warning(QStringLiteral("VoucherApiService::releaseVoucher - Release failed for voucher %1: %2")
                                    .arg(maskCode(code), message));
    emit voucherReleaseFailed(message);
}

// Checks a voucher without reserving it; a caller that wants to hold the code still has to call
// reserveVoucher.
void VoucherApiService::validateVoucher(const QString &code)
{
    if (code.trimmed().isEmpty()) {
        emit voucherValidationFailed(QStringLiteral("Voucher code cannot be empty"));
        return;
    }

    // This URL is built from the code, which is why it is not written to the log as the reserve
    // and release URLs are.
    const Models::ApiResponse response = m_httpClient->get(Endpoints::getVoucherByCode(code), headers(false));
    if (!response.success) {
        const QString message =
            response.message.isEmpty() ? QStringLiteral("Voucher validation failed") : response.message;
        debugLine(QStringLiteral("VoucherApiService::validateVoucher - Validation failed: %1").arg(message));
        emit voucherValidationFailed(message);
        return;
    }

    // Here the reply itself is the voucher map, whereas a reservation nests it under "voucher".
    // The first test that fails decides the message: a voucher both inactive and expired is
    // reported as not active.
    const VoucherInfo info = parseVoucherResponse(response.data);
    if (!info.active) {
        emit voucherValidationFailed(QStringLiteral("Voucher is not active"));
    } else if (info.isExpired) {
        emit voucherValidationFailed(QStringLiteral("Voucher has expired"));
    } else if (info.isUsed) {
        emit voucherValidationFailed(QStringLiteral("Voucher has already been used"));
    } else if (!(info.balance > 0)) {
        // Written as a negated comparison so that a NaN balance is refused along with zero and
        // negative ones.
        emit voucherValidationFailed(QStringLiteral("Voucher validation failed"));
    } else {
        emit voucherValidated(info);
    }
}

// Copies the fields first, then lets expiration_date and used_at override the flags. The override
// works in one direction: it can mark a voucher expired or used, but never clears a flag the
// middleware has set.
VoucherApiService::VoucherInfo VoucherApiService::parseVoucherResponse(const QVariantMap &voucher) const
{
    VoucherInfo info;
    info.id = JsonHelper::getInt(voucher, QStringLiteral("id"));
    info.odooId = JsonHelper::getInt(voucher, QStringLiteral("odoo_id"));
    info.code = JsonHelper::getString(voucher, QStringLiteral("code"));
    info.balance = JsonHelper::getDouble(voucher, QStringLiteral("balance"));
    info.originalBalance = JsonHelper::getDouble(voucher, QStringLiteral("original_balance"));
    info.programName = JsonHelper::getString(voucher, QStringLiteral("program_name"));
    info.programId = JsonHelper::getInt(voucher, QStringLiteral("program_id"));
    info.active = JsonHelper::getBool(voucher, QStringLiteral("active"));
    info.isExpired = JsonHelper::getBool(voucher, QStringLiteral("is_expired"));
    info.isUsed = JsonHelper::getBool(voucher, QStringLiteral("is_used"));
    info.rewardId = JsonHelper::getInt(voucher, QStringLiteral("reward_id"));
    info.discountLineProductId = JsonHelper::getInt(voucher, QStringLiteral("discount_line_product_id"));
    info.isReserved = JsonHelper::getBool(voucher, QStringLiteral("is_reserved"));
    info.reservedBy = JsonHelper::getString(voucher, QStringLiteral("reserved_by"));

    const QString expiration = JsonHelper::getString(voucher, QStringLiteral("expiration_date"));
    if (!expiration.isEmpty()) {
        // A date that neither attempt can read leaves expirationDate null and isExpired as the
        // reply gave it.
        QDate date = QDate::fromString(expiration, Qt::ISODate);
        if (!date.isValid())
            date = QDate::fromString(expiration, QStringLiteral("yyyy-MM-dd"));
        if (date.isValid()) {
            info.expirationDate = date;
            // The comparison is strict and uses the local date of this machine: a voucher that
            // expires on the 31st still passes on the 31st and is expired from the 1st.
            if (date < QDate::currentDate())
                info.isExpired = true;
        }
    }
    // A used_at value that is present and not null marks the voucher used, even when is_used says
    // false.
    const auto usedAt = voucher.constFind(QStringLiteral("used_at"));
    if (usedAt != voucher.constEnd() && !usedAt->isNull())
        info.isUsed = true;

    // Logs ids and reservation state but leaves the code out, so no masking is needed here.
    debugLine(QStringLiteral("VoucherApiService::parseVoucherResponse - Parsed voucher: id=%1 odooId=%2 rewardId=%3 "
                             "discountLineProductId=%4 isReserved=%5 reservedBy=%6")
                  .arg(info.id)
                  .arg(info.odooId)
                  .arg(info.rewardId)
                  .arg(info.discountLineProductId)
                  .arg(boolText(info.isReserved), info.reservedBy));
    return info;
}

} // namespace Tillora::Services::Cashier
