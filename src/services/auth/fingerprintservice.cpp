/*
 * Answers from a fixed list which readers exist and runs two delayed tests that report through
 * signals. Each test emits its progress text at once, then a single-shot timer does the rest and
 * emits the completion signal. The reader test just looks the name up in the list, while the
 * backend test sends a real request and judges its HTTP status.
 */
#include "services/auth/fingerprintservice.h"

#include "config/configmanager.h"
#include "models/apiresponse.h"
#include "network/httpclient.h"
#include "utils/logger.h"

#include <QTimer>
#include <exception>

namespace Tillora::Services::Auth {

using Utils::Logger;

FingerprintService::FingerprintService(QObject *parent)
    : QObject(parent)
    , m_devices{QStringLiteral("DigitalPersona USB Reader"), QStringLiteral("Fingerprint Scanner (USB)")}
{
}

QStringList FingerprintService::getAvailableDevices() const
{
    return m_devices;
}

// The name must match a list entry exactly: "fingerprint scanner (usb)" in lower case is not
// found.
bool FingerprintService::isDeviceConnected(const QString &name) const
{
    return m_devices.contains(name, Qt::CaseSensitive);
}

void FingerprintService::testDevice(const QString &name)
{
    emit testProgress(tr("Testing device: %1...").arg(name));
    // With this as the timer's context, Qt drops the call if the service is destroyed first. The
    // name is captured by copy because the caller's string may be gone by then.
    QTimer::singleShot(DeviceTestDelayMs, this, [this, name]() {
        if (isDeviceConnected(name)) {
            emit deviceTestCompleted(true, tr("Device %1 is connected and ready").arg(name));
            return;
        }
        // A failure is announced twice, as a completed test and through error(), with the same
        // text.
        const QString text = tr("Device %1 is not available").arg(name);
        emit deviceTestCompleted(false, text);
        emit error(text);
    });
}

void FingerprintService::testBackend(const QString &url)
{
    emit testProgress(tr("Testing backend connection: %1...").arg(url));

    const QString address = QStringLiteral("%1/api/v1/fingerprints").arg(url);
    QStringList headers;
    // Read when the test is started; a key changed during the delay does not affect this request.
    // Without a key the header is left out.
    const QString apiKey = Config::ConfigManager::instance()->getBackendApiKey();
    if (!apiKey.isEmpty())
        headers << QStringLiteral("X-API-Key: %1").arg(apiKey); // never logged

    // Each test has its own client, so the timeout set here touches no other requests. As a child
    // it is freed with the service if the timer never fires.
    auto *client = new Network::Http::HttpClient(this);
    client->setTimeout(BackendTimeoutMs);

    QTimer::singleShot(BackendTestDelayMs, this, [this, client, address, headers, url]() {
        try {
            const Models::ApiResponse response = client->get(address, headers);
            const int status = response.statusCode;
            Logger::instance()->info(
                QStringLiteral("FingerprintService::testBackend - Backend answered with status %1").arg(status));
            // The order matters: 0 means no HTTP answer, and 401 has its own text before the
            // general cases. Any other status proves the backend is there, so even a 404 or 500
            // reports success.
            if (status == 0)
                emit backendTestCompleted(false, tr("Connection failed: Cannot reach backend server"));
            else if (status == 401)
                emit backendTestCompleted(false, tr("Authentication failed: Invalid or missing API key"));
            else if (status >= 200 && status <= 299)
                emit backendTestCompleted(true, tr("Backend at %1 is reachable and API key is valid").arg(url));
            else
                emit backendTestCompleted(true, tr("Backend is reachable (HTTP %1)").arg(status));
        } catch (const std::exception &) {
            // Exceptions must not escape into Qt's event loop. Catching them here also lets
            // control reach deleteLater() below.
            emit backendTestCompleted(false, tr("Backend test failed due to an unexpected error"));
        } catch (...) {
            emit backendTestCompleted(false, tr("Backend test failed due to an unexpected error"));
        }
        client->deleteLater();
    });
}

} // namespace Tillora::Services::Auth
