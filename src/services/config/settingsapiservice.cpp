/*
 * Fetches settings from the middleware, one group per load method, and answers each load with one
 * loaded or failed signal before returning. The methods share a pattern: check the preconditions,
 * make the request, reduce the reply to plain maps and lists, emit. All but loadAppSettings need
 * an access token, which is read afresh each time. Malformed list entries are dropped instead of
 * failing the load, so an empty list is a valid success and receivers must be ready for it.
 */
#include "services/config/settingsapiservice.h"

#include "config/configmanager.h"
#include "models/apiresponse.h"
#include "models/machine.h"
#include "models/tax.h"
#include "network/apiclient.h"
#include "utils/logger.h"

namespace Tillora::Services::Config {

using Models::ApiResponse;
using Utils::Logger;

namespace {

// A top-level JSON array arrives under "data"; anything else reads as no entries.
QVariantList listOf(const ApiResponse &r)
{
    const QVariant data = r.data.value(QStringLiteral("data"));
    return data.typeId() == QMetaType::QVariantList ? data.toList() : QVariantList();
}

// Tested before toMap(), which would turn a value of an unsuitable type into an empty map without
// any sign of it.
bool isMap(const QVariant &v)
{
    return v.typeId() == QMetaType::QVariantMap;
}

void warn(const QString &text) { Logger::instance()->warning(text); }

} // namespace

SettingsApiService::SettingsApiService(Network::Api::ApiClient *apiClient, Tillora::Config::ConfigManager *config,
                                       QObject *parent)
    : QObject(parent)
    , m_apiClient(apiClient)
    , m_config(config)
{
}

// A missing ConfigManager gives an empty token, so callers handle it the same way as a user who is
// not logged in.
QString SettingsApiService::accessToken() const { return m_config ? m_config->getAccessToken() : QString(); }

QString SettingsApiService::noTokenText() const { return tr("No access token available. Please login first."); }

QString SettingsApiService::noClientText() const { return tr("API client not available."); }

void SettingsApiService::loadConfiguredTaxId()
{
    const QString token = accessToken();
    if (token.isEmpty()) {
        emit configuredTaxIdLoadFailed(noTokenText());
        return;
    }
    if (!m_apiClient) {
        emit configuredTaxIdLoadFailed(noClientText());
        return;
    }
    const ApiResponse r = m_apiClient->getTaxSettings(token);
    // toInt() gives 0 for a missing or non-numeric tax_id, so one test for a positive id covers
    // absent, unreadable and zero values. A successful request can therefore still end in
    // configuredTaxIdLoadFailed.
    const int taxId = r.success ? r.data.value(QStringLiteral("tax_id")).toInt() : 0;
    if (r.success && taxId > 0) {
        Logger::instance()->info(
            QStringLiteral("SettingsApiService::loadConfiguredTaxId - Loaded configured tax_id from middleware: %1").arg(taxId));
        emit configuredTaxIdLoaded(taxId);
        return;
    }
    warn(QStringLiteral("SettingsApiService::loadConfiguredTaxId - Failed to load configured tax_id: %1").arg(r.message));
    emit configuredTaxIdLoadFailed(r.message);
}

void SettingsApiService::loadReceiptTemplate()
{
    const QString token = accessToken();
    if (token.isEmpty()) {
        emit receiptTemplateLoadFailed(noTokenText());
        return;
    }
    if (!m_apiClient) {
        emit receiptTemplateLoadFailed(noClientText());
        return;
    }
    const ApiResponse r = m_apiClient->getReceiptTemplate(token);
    if (!r.success) {
        warn(QStringLiteral("SettingsApiService::loadReceiptTemplate - Failed to load receipt template: %1").arg(r.message));
        emit receiptTemplateLoadFailed(r.message);
        return;
    }
    const QVariant value = r.data.value(QStringLiteral("template"));
    const QVariantMap templateData = isMap(value) ? value.toMap() : QVariantMap();
    // A missing template, one that is not an object and an empty object all end here. The request
    // itself worked, so this is logged as information, but the failed signal is still sent so that
    // receivers do not wait for a template.
    if (templateData.isEmpty()) {
        Logger::instance()->info(
            QStringLiteral("SettingsApiService::loadReceiptTemplate - No receipt template configured in middleware, using default"));
        emit receiptTemplateLoadFailed(QStringLiteral("No template configured"));
        return;
    }
    Logger::instance()->info(QStringLiteral("SettingsApiService::loadReceiptTemplate - Receipt template loaded from middleware"));
    emit receiptTemplateLoaded(templateData);
}

// Needs no token, so it can run before anyone has logged in.
void SettingsApiService::loadAppSettings()
{
    if (!m_apiClient) {
        emit appSettingsLoadFailed(noClientText());
        return;
    }
    const ApiResponse r = m_apiClient->getAppSettingsPublic();
    if (!r.success) {
        warn(QStringLiteral("SettingsApiService::loadAppSettings - Failed to load app settings: %1").arg(r.message));
        emit appSettingsLoadFailed(r.message);
        return;
    }
    QVariantMap settings;
    // Builds a map that always holds these four keys: a missing one becomes an empty string, and
    // other fields of the reply are not passed on.
    for (const char *key : {"app_name", "app_subtitle", "address", "logo_url"}) {
        const QString name = QString::fromLatin1(key);
        settings.insert(name, r.data.value(name).toString());
    }
    Logger::instance()->info(QStringLiteral("SettingsApiService::loadAppSettings - App settings loaded from middleware: app_name=%1")
                                 .arg(settings.value(QStringLiteral("app_name")).toString()));
    emit appSettingsLoaded(settings);
}

void SettingsApiService::loadTaxes()
{
    const QString token = accessToken();
    if (token.isEmpty()) {
        emit taxesLoadFailed(noTokenText());
        return;
    }
    if (!m_apiClient) {
        emit taxesLoadFailed(noClientText());
        return;
    }
    const ApiResponse r = m_apiClient->getTaxes(token);
    if (!r.success) {
        warn(QStringLiteral("SettingsApiService::loadTaxes - Failed to load taxes: %1").arg(r.message));
        emit taxesLoadFailed(r.message);
        return;
    }
    QVariantList taxes;
    const QVariantList entries = listOf(r);
    for (const QVariant &entry : entries) {
        if (!isMap(entry))
            continue;
        const QVariantMap m = entry.toMap();
        // The model supplies id and name for the check below; the remaining fields are taken from
        // the raw map, where an absent key can be told from a zero or false value.
        const Models::Tax tax = Models::Tax::fromVariantMap(m);
        if (tax.id <= 0 || tax.name.isEmpty())
            continue;
        QVariantMap out;
        out.insert(QStringLiteral("id"), tax.id);
        out.insert(QStringLiteral("name"), tax.name);
        // Defaults apply only when the key is absent. An accepted entry with just an id and a name
        // comes out with amount 0.0, amount_type "percent" and price_include false. A null amount
        // is passed on as null, since its key exists.
        out.insert(QStringLiteral("amount"), m.contains(QStringLiteral("amount")) ? m.value(QStringLiteral("amount")) : QVariant(0.0));
        out.insert(QStringLiteral("amount_type"), m.contains(QStringLiteral("amount_type"))
                                                      ? m.value(QStringLiteral("amount_type")).toString()
                                                      : QStringLiteral("percent"));
        out.insert(QStringLiteral("price_include"),
                   m.contains(QStringLiteral("price_include")) ? m.value(QStringLiteral("price_include")) : QVariant(false));
        taxes.append(out);
    }
    emit taxesLoaded(taxes);
}

void SettingsApiService::loadPaymentMethods(int machineId)
{
    const QString token = accessToken();
    if (token.isEmpty()) {
        emit paymentMethodsLoadFailed(noTokenText());
        return;
    }
    // Checked before the client, so an id of 0 or less is reported as a missing machine and no
    // request is made.
    if (machineId < 1) {
        emit paymentMethodsLoadFailed(tr("Machine ID is required to load payment methods."));
        return;
    }
    if (!m_apiClient) {
        emit paymentMethodsLoadFailed(noClientText());
        return;
    }
    const ApiResponse r = m_apiClient->getPaymentMethods(token, machineId);
    if (!r.success) {
        warn(QStringLiteral("SettingsApiService::loadPaymentMethods - Failed to load payment methods: %1").arg(r.message));
        emit paymentMethodsLoadFailed(r.message);
        return;
    }
    QVariantList methods;
    const QVariantList entries = listOf(r);
    for (const QVariant &entry : entries) {
        // Objects are forwarded whole, without the id and name checks that taxes and machines get,
        // so receivers must check the fields they use.
        if (isMap(entry))
            methods.append(entry);
    }
    emit paymentMethodsLoaded(methods);
}

void SettingsApiService::loadMachines()
{
    const QString token = accessToken();
    if (token.isEmpty()) {
        emit machinesLoadFailed(noTokenText());
        return;
    }
    if (!m_apiClient) {
        emit machinesLoadFailed(noClientText());
        return;
    }
    const ApiResponse r = m_apiClient->getMachines(token);
    if (!r.success) {
        warn(QStringLiteral("SettingsApiService::loadMachines - Failed to load machines: %1").arg(r.message));
        emit machinesLoadFailed(r.message);
        return;
    }
    QVariantList machines;
    const QVariantList entries = listOf(r);
    for (const QVariant &entry : entries) {
        if (!isMap(entry))
            continue;
        const Models::Machine machine = Models::Machine::fromVariantMap(entry.toMap());
        // Only entries with a positive id and a name are kept, cut down to those two fields. Of
        // {id 2, "Front"}, {id 0, "Old"} and {id 3, ""}, just the first is passed on.
        if (machine.id > 0 && !machine.name.isEmpty())
            machines.append(QVariantMap{{QStringLiteral("id"), machine.id}, {QStringLiteral("name"), machine.name}});
    }
    // Also sent with an empty list, when the reply held no array or no entry passed the checks.
    emit machinesLoaded(machines);
}

} // namespace Tillora::Services::Config
