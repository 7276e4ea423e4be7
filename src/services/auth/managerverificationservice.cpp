/*
 * Checks a manager's username and password with the middleware through the ApiClient and turns the
 * reply into a signal. A missing client or an empty credential ends the attempt before a request
 * is sent. After that, success needs two things: a response marked successful and a true
 * "verified" flag in its data.
 */
#include "services/auth/managerverificationservice.h"

#include "models/apiresponse.h"
#include "models/loginrequest.h"
#include "network/apiclient.h"
#include "utils/jsonhelper.h"
#include "utils/logger.h"

namespace Tillora::Services::Auth {

using Utils::JsonHelper;
using Utils::Logger;

ManagerVerificationService::ManagerVerificationService(Network::Api::ApiClient *apiClient, QObject *parent)
    : QObject(parent)
    , m_apiClient(apiClient)
{
}

void ManagerVerificationService::verifyManager(const QString &username, const QString &password,
                                               const QString &reason)
{
    if (!m_apiClient) {
        Logger::instance()->error(
            QStringLiteral("ManagerVerificationService::verifyManager - ManagerVerificationService: ApiClient is null"));
        emit verificationFailed(tr("Service not available"), reason);
        return;
    }
    if (username.isEmpty() || password.isEmpty()) {
        Logger::instance()->warning(QStringLiteral(
            "ManagerVerificationService::verifyManager - ManagerVerificationService: Empty username or password"));
        emit verificationFailed(tr("Username and password are required"), reason);
        return;
    }

    Logger::instance()->info(QStringLiteral("ManagerVerificationService::verifyManager - ManagerVerificationService: "
                                            "Verifying manager '%1' for reason: %2")
                                 .arg(username, reason));

    // The call hands back its response directly, so the result signal goes out while
    // verifyManager() is still running. The log lines are given the username, reason and reply
    // text, not the password argument.
    const Models::ApiResponse response = m_apiClient->verifyManager(Models::LoginRequest(username, password));
    if (response.success) {
        // A successful response only means the request was answered; the verdict is the flag. The
        // default of false makes a reply without "verified" count as not confirmed.
        const bool verified = JsonHelper::getBool(response.data, QStringLiteral("verified"), false);
        const QString message = JsonHelper::getString(response.data, QStringLiteral("message"), QString());
        if (verified) {
            Logger::instance()->info(QStringLiteral("ManagerVerificationService::verifyManager - "
                                                    "ManagerVerificationService: Manager '%1' verified successfully - %2")
                                         .arg(username, message));
            // No display name is read from the reply, so the username fills both the managerName
            // and the username argument.
            emit verificationSuccess(username, username, reason);
            return;
        }
        Logger::instance()->warning(QStringLiteral("ManagerVerificationService::verifyManager - "
                                                   "ManagerVerificationService: Verification not confirmed - %1")
                                        .arg(message));
        emit verificationFailed(tr("Manager verification not confirmed"), reason);
        return;
    }

    // The middleware's own text is preferred; the general one steps in when it is empty, so
    // listeners have something to show.
    QString error = response.message;
    if (error.isEmpty())
        error = tr("Manager verification failed");
    Logger::instance()->warning(QStringLiteral("ManagerVerificationService::verifyManager - "
                                               "ManagerVerificationService: Verification failed - %1")
                                    .arg(error));
    emit verificationFailed(error, reason);
}

} // namespace Tillora::Services::Auth
