/*
 * Posts requests to the middleware that reserve or give back a receipt number, and turns each
 * outcome into one signal. Both calls check the client first and then build headers from the
 * ConfigManager's token; when that fails, the helper has already emitted the failure and the
 * caller just returns. A 2xx status alone is not enough: the body must also hold what the call
 * needs. The release also leaves its verdict in m_lastRelease, set before the signal goes out so
 * that a slot can read it.
 */
#include "services/cashier/receiptnumberapiservice.h"

#include "config/configmanager.h"
#include "models/middlewareanswer.h"
#include "network/httpclient.h"
#include "network/endpoints.h"
#include "network/ihttpclient.h"
#include "utils/jsonhelper.h"
#include "utils/logger.h"

using Tillora::Network::Api::Endpoints;
using Tillora::Utils::JsonHelper;
using Tillora::Utils::Logger;

namespace Tillora::Services::Cashier {

ReceiptNumberApiService::ReceiptNumberApiService(Network::Http::IHttpClient *httpClient,
                                                 Config::ConfigManager *configManager, QObject *parent)
    : QObject(parent)
    , m_httpClient(httpClient)
    , m_configManager(configManager)
{
    // Lets the struct travel through queued connections, which need the type known at run time.
    qRegisterMetaType<ReceiptNumber>();
}

QString ReceiptNumberApiService::getAccessToken() const
{
    // A null ConfigManager yields an empty token, so it ends in the same failure as a missing
    // login.
    return m_configManager ? m_configManager->getAccessToken() : QString();
}

QStringList ReceiptNumberApiService::authorizedJsonHeaders()
{
    const QString token = getAccessToken();
    if (token.isEmpty()) {
        emit requestFailed(tr("No access token available. Please login first."));
        // The empty list tells the caller to stop without emitting again; otherwise one call would
        // answer twice.
        return {};
    }
    return {QStringLiteral("Authorization: Bearer %1").arg(token), QStringLiteral("Content-Type: application/json")};
}

void ReceiptNumberApiService::requestNextNumber(int machineId)
{
    if (!m_httpClient) {
        emit requestFailed(tr("HTTP client not available"));
        return;
    }
    const QStringList headers = authorizedJsonHeaders();
    if (headers.isEmpty())
        return;

    const QVariantMap body = {{QStringLiteral("machine_id"), machineId}};
    Logger::instance()->info(
        QStringLiteral("ReceiptNumberApiService::requestNextNumber - Requesting next receipt number for machine_id: %1")
            .arg(machineId));
    const Models::ApiResponse response =
        m_httpClient->post(Endpoints::getNextReceiptNumber(), JsonHelper::toJson(body), headers);

    if (!response.success) {
        Logger::instance()->error(
            QStringLiteral("ReceiptNumberApiService::requestNextNumber - Failed to get next receipt number: %1")
                .arg(response.message));
        emit requestFailed(response.message);
        return;
    }

    ReceiptNumber record;
    record.posReference = JsonHelper::getString(response.data, QStringLiteral("pos_reference"));
    record.trackingNumber = JsonHelper::getString(response.data, QStringLiteral("tracking_number"));
    record.sequenceNumber = JsonHelper::getInt(response.data, QStringLiteral("sequence_number"));
    record.deviceIdentifier = JsonHelper::getString(response.data, QStringLiteral("device_identifier"));
    // The number is the one field a reservation cannot do without, so a 2xx lacking it still
    // fails. The other fields are passed on as read.
    if (record.posReference.isEmpty()) {
        emit requestFailed(tr("Invalid response: missing pos_reference"));
        return;
    }

    Logger::instance()->info(
        QStringLiteral("ReceiptNumberApiService::requestNextNumber - Received receipt number: %1")
            .arg(record.posReference));
    emit nextNumberReceived(record);
}

void ReceiptNumberApiService::releaseNumber(const QString &posReference)
{
    // Reset before the early returns below, so that a release that is never sent cannot show the
    // verdict of the one before.
    m_lastRelease = Release::Unsettled;
    if (!m_httpClient) {
        emit requestFailed(tr("HTTP client not available"));
        return;
    }
    if (posReference.isEmpty()) {
        emit requestFailed(tr("pos_reference cannot be empty"));
        return;
    }
    const QStringList headers = authorizedJsonHeaders();
    if (headers.isEmpty())
        return;

    const QVariantMap body = {{QStringLiteral("pos_reference"), posReference}};
    Logger::instance()->info(
        QStringLiteral("ReceiptNumberApiService::releaseNumber - Releasing receipt number: %1").arg(posReference));
    Models::ApiResponse response =
        m_httpClient->post(Endpoints::releaseReceiptNumber(), JsonHelper::toJson(body), headers);
    namespace Answer = Models::MiddlewareAnswer;
    // The status alone does not decide: a 404 with a proxy's HTML page fails isOwnError and stays
    // Unsettled, while the middleware's own 404 becomes UnknownNumber.
    if (Answer::isReadableObject(response))
        m_lastRelease = Release::Released;
    else if (response.statusCode == 404 && Answer::isOwnError(response))
        m_lastRelease = Release::UnknownNumber;
    else if (response.statusCode == 409 && Answer::isOwnError(response))
        m_lastRelease = Release::Used;
    // A 200 with an empty body arrives here as success but Unsettled. It is turned into a failure
    // so that numberReleased is not emitted for a number that may still be reserved.
    if (response.success && m_lastRelease != Release::Released) {
        // An empty body or one that is no object: not the middleware's answer.
        response.success = false;
        response.message = Network::Http::HttpClient::invalidResponseText();
    }

    if (!response.success) {
        Logger::instance()->error(
            QStringLiteral("ReceiptNumberApiService::releaseNumber - Failed to release receipt number: %1")
                .arg(response.message));
        // UnknownNumber and Used end here too; the caller tells them from a plain failure by
        // lastRelease.
        emit requestFailed(response.message);
        return;
    }

    Logger::instance()->info(
        QStringLiteral("ReceiptNumberApiService::releaseNumber - Receipt number released: %1").arg(posReference));
    emit numberReleased();
}

} // namespace Tillora::Services::Cashier
