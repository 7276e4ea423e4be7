#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace Tillora::Config {
class ConfigManager;
}
namespace Tillora::Network::Api {
class ApiClient;
}
namespace Tillora::Network::Http {
class IHttpClient;
}

namespace Tillora::Services::Cashier {

// Fetches products for the cashier: one by code, or a page of search results.
// Promotion carriers and placeholders that exist on the middleware only are
// kept out of both, so they can never reach a cart. Each call is synchronous
// and emits exactly one result signal before it returns. The clients and the
// ConfigManager are not owned.
class ProductApiService final : public QObject
{
    Q_OBJECT

public:
    ProductApiService(Network::Api::ApiClient *apiClient, Network::Http::IHttpClient *httpClient,
                      Tillora::Config::ConfigManager *configManager, QObject *parent = nullptr);

    // Answers with itemLoaded or itemLoadFailed.
    void getItemForCashier(const QString &code);
    // Answers with itemsSearched or itemsSearchFailed; totalCount is the
    // middleware's count less the products hidden from this page.
    void searchItems(const QString &query, int skip, int limit);
    // Why the last getItemForCashier failed: true when the middleware answered
    // that the item is unknown or not for sale here, false when there was no
    // usable answer (no reply, a server error, no or a refused login).
    bool lastFailureWasRefusal() const { return m_lastFailureWasRefusal; }
    // The HTTP status of the last failed getItemForCashier: 0 when no reply
    // came (middleware unreachable or too slow) or no request was sent.
    int lastFailureStatus() const { return m_lastFailureStatus; }
    // The last getItemForCashier got a 2xx that holds no item (an empty list
    // or object, or no barcode): not the middleware's "unknown", yet nothing
    // to sell.
    bool lastReplyHeldNoItem() const { return m_lastReplyHeldNoItem; }

signals:
    void itemLoaded(const QVariantMap &item);
    void itemLoadFailed(const QString &errorMessage);
    void itemsSearched(const QVariantList &items, int totalCount);
    void itemsSearchFailed(const QString &errorMessage);

private:
    QString getAccessToken() const;

    Network::Api::ApiClient *m_apiClient;
    Network::Http::IHttpClient *m_httpClient;
    Tillora::Config::ConfigManager *m_configManager;
    bool m_lastFailureWasRefusal = false;
    int m_lastFailureStatus = 0;
    bool m_lastReplyHeldNoItem = false;
};

} // namespace Tillora::Services::Cashier
