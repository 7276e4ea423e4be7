#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

namespace Tillora::Config {
class ConfigManager;
}
namespace Tillora::Network::Http {
class IHttpClient;
}

namespace Tillora::Services::Cashier {

// Reserves the next receipt number of a checkout machine and gives an unused
// one back. The tab, not this service, remembers which number it holds. Both
// calls are synchronous and emit their signal before they return. The HTTP
// client and the ConfigManager are not owned.
class ReceiptNumberApiService final : public QObject
{
    Q_OBJECT

public:
    struct ReceiptNumber
    {
        QString posReference; // the receipt number itself
        QString trackingNumber;
        int sequenceNumber = 0;
        QString deviceIdentifier;
    };

    ReceiptNumberApiService(Network::Http::IHttpClient *httpClient, Tillora::Config::ConfigManager *configManager,
                            QObject *parent = nullptr);

    // Answers with nextNumberReceived or requestFailed.
    void requestNextNumber(int machineId);
    // Answers with numberReleased or requestFailed.
    void releaseNumber(const QString &posReference);
    // What the middleware said of the last release; only its own readable
    // answer counts. Released: a 2xx JSON object. UnknownNumber: its JSON 404
    // (no sale holds a number it does not know). Used: its JSON 409, a sale
    // holds the number (how the tab learns whether a sale it never heard back
    // about was recorded). Anything else (nothing sent, no reply, a proxy's
    // page, an empty or cut body, another shape, any other status) says
    // nothing of the number: Unsettled.
    enum class Release { Unsettled, Released, UnknownNumber, Used };
    Release lastRelease() const { return m_lastRelease; }

signals:
    void nextNumberReceived(const Tillora::Services::Cashier::ReceiptNumberApiService::ReceiptNumber &receiptNumber);
    void numberReleased();
    void requestFailed(const QString &errorMessage);

private:
    QString getAccessToken() const;
    // JSON request headers with the cashier's token; empty, with requestFailed emitted, without a token.
    QStringList authorizedJsonHeaders();

    Network::Http::IHttpClient *m_httpClient;
    Tillora::Config::ConfigManager *m_configManager;
    Release m_lastRelease = Release::Unsettled;
};

} // namespace Tillora::Services::Cashier

Q_DECLARE_METATYPE(Tillora::Services::Cashier::ReceiptNumberApiService::ReceiptNumber)
