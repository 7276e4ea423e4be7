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

namespace Tillora::Services::Config {

// Loads what the middleware keeps for the store: taxes, the tax used for
// sales, a machine's payment methods, machines, the receipt template and the
// public app settings. Each load is one synchronous call that ends with exactly
// one of its two signals before it returns. It stores nothing: callers cache
// what they keep. Neither pointer is owned.
class SettingsApiService final : public QObject
{
    Q_OBJECT
public:
    SettingsApiService(Network::Api::ApiClient *apiClient, Tillora::Config::ConfigManager *config,
                       QObject *parent = nullptr);

    void loadConfiguredTaxId();
    void loadReceiptTemplate();
    void loadAppSettings(); // public call: no login needed
    void loadTaxes();
    void loadPaymentMethods(int machineId);
    void loadMachines();

signals:
    void taxesLoaded(const QVariantList &taxes);
    void taxesLoadFailed(const QString &errorMessage);
    void configuredTaxIdLoaded(int taxId);
    void configuredTaxIdLoadFailed(const QString &errorMessage);
    void machinesLoaded(const QVariantList &machines);
    void machinesLoadFailed(const QString &errorMessage);
    void paymentMethodsLoaded(const QVariantList &paymentMethods);
    void paymentMethodsLoadFailed(const QString &errorMessage);
    void receiptTemplateLoaded(const QVariantMap &templateData);
    void receiptTemplateLoadFailed(const QString &errorMessage);
    void appSettingsLoaded(const QVariantMap &settings);
    void appSettingsLoadFailed(const QString &errorMessage);

private:
    QString accessToken() const;
    QString noTokenText() const;
    QString noClientText() const;

    Network::Api::ApiClient *m_apiClient;
    Tillora::Config::ConfigManager *m_config;
};

} // namespace Tillora::Services::Config
