/*
 * Brings the program's long-lived parts up at start, joins them by signals and takes them down in
 * a fixed order at quit. initialize() builds the services and then copies shop data from the
 * middleware into the settings store. After that, control arrives through signals: a login starts
 * the push channel and the update check, a logout stops the channel, and a pushed template change
 * triggers a new fetch. The handlers and the clean-up share guarded pointers that turn null when a
 * service is deleted, so they test them first. A full quit goes through shutdown(), because
 * destroy() alone does not delete the services.
 */
#include "core/application.h"

#include "config/configmanager.h"
#include "config/keys.h"
#include "config/settings.h"
#include "network/apiclient.h"
#include "network/endpoints.h"
#include "network/httpclient.h"
#include "services/auth/authmanager.h"
#include "services/terminal/edcservice.h"
#include "services/config/settingsservice.h"
#include "services/print/printerprofiles.h"
#include "services/print/printservice.h"
#include "services/print/usbprinterservice.h"
#include "services/system/updateservice.h"
#include "services/websocket/websocketeventhandler.h"
#include "services/websocket/websocketservice.h"
#include "ui/common/aftermodals.h"
#include "ui/common/iconfont.h"
#include "ui/common/stylemanager.h"
#include "utils/jsonhelper.h"
#include "utils/logger.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTranslator>
#include <QWidget>

#include <memory>

namespace Tillora::Core {

using Utils::Logger;

Application *Application::s_instance = nullptr;

namespace {
// The screens reach the services through their own layer's interface; asking
// creates the application object on first use, as instance() does.
[[maybe_unused]] const bool screensUseApplication = (UI::AppServices::setProvider([]() -> UI::AppServices * { return Application::instance(); }), true);
} // namespace

// There is no lock around the creation, so the first call belongs on the main thread. A call after
// destroy() builds a fresh, uninitialised object, which is why shutdown() tests s_instance
// directly instead of calling this.
Application *Application::instance()
{
    if (!s_instance)
        s_instance = new Application();
    return s_instance;
}

void Application::destroy()
{
    // Deleting null has no effect, so this may run when no object was ever created or when it is
    // already gone.
    delete s_instance;
    s_instance = nullptr;
}

void Application::shutdown()
{
    // Windows, tabs and dialogs hold the services and the settings store and
    // may still have timers or queued calls pending: they go before all of it.
    // The window's own reaction to the logout below (asking for a login) goes with it.
    if (s_instance)
        delete s_instance->m_mainWindow.data();

    // The login ends at the middleware while the settings store still exists.
    Services::Auth::AuthManager::instance()->logout();
    // Comes after logout() while this object and its services still exist, so a loggedOut signal
    // sent by that call can still reach onLoggedOutStopWebSocket() and find a live service to
    // stop.
    Services::Auth::AuthManager::destroy();

    // The long-lived services are children of the QApplication, which would
    // delete them only after ConfigManager is gone; they hold the settings
    // store, so they go first.
    if (s_instance)
        s_instance->releaseServices();
    // The Application object outlives the settings store by one step, so nothing added to its
    // destructor may rely on the settings. The logger goes last because the steps before it can
    // still write log lines.
    Config::ConfigManager::destroy();
    destroy();
    Logger::destroy();
}

Application::Application() = default;

// After shutdown() the socket pointers are already null here and the stop is skipped. When
// destroy() is called alone, the channel is stopped but the service objects stay with their Qt
// parent; just the pointers to them are dropped.
Application::~Application()
{
    Services::Print::UsbPrinterService::destroy();

    if (m_webSocketService)
        m_webSocketService->stopListening();
    m_webSocketService = nullptr;
    m_webSocketEventHandler = nullptr;

    // StyleManager keeps the pointer it was given in initialize(), so it is cleared before the
    // font is deleted; the other order would leave it pointing at freed memory.
    UI::StyleManager::setIconFont(nullptr);
    delete m_awesome;
    m_awesome = nullptr;

    // A deleted translator removes itself from the application.
    delete m_translator.data();
}

// Takes over the lifetime of the window: a different window replaces and deletes the former one,
// and null deletes it without a successor. Passing the current window again changes nothing. Since
// the pointer is guarded, a window deleted elsewhere reads as null here.
void Application::setMainWindow(QWidget *window)
{
    if (m_mainWindow && m_mainWindow != window)
        delete m_mainWindow.data();
    m_mainWindow = window;
}

QWidget *Application::mainWindow() const { return m_mainWindow.data(); }

// Users are deleted before what they use: the update service was built on the API and HTTP
// clients, and the API client on the HTTP client, so they go in that order. Each delete nulls its
// guarded pointer, so a second call, or a call before initialize(), does nothing.
void Application::releaseServices()
{
    if (m_webSocketService)
        m_webSocketService->stopListening();
    delete m_webSocketService.data();
    delete m_webSocketEventHandler.data();
    delete m_updateService.data();
    delete m_updateApiClient.data();
    delete m_updateHttpClient.data();
    delete m_printService.data();
    delete m_edcService.data();
}

// Needs an existing QCoreApplication, which becomes the parent of the font and the services. The
// middleware requests at the end hand back their responses directly, so this returns after they
// have finished or failed.
void Application::initialize()
{
    QObject *app = QCoreApplication::instance();
    Logger *log = Logger::instance();

    m_awesome = new UI::IconFont(app);
    m_awesome->initFontAwesome();
    UI::StyleManager::setIconFont(m_awesome);

    Config::ConfigManager *config = Config::ConfigManager::instance();
    {
        // Short-lived: nothing may hold the settings store past the quit clean-up.
        const Services::Config::SettingsService settings(config);
        // Loaded ahead of the services and windows created later, so text they translate while
        // being built already comes out in the chosen language.
        loadTranslation(settings.getLanguage());
    }

    m_webSocketService = new Services::WebSocket::WebSocketService(app);
    m_webSocketEventHandler = new Services::WebSocket::WebSocketEventHandler(app);
    // Connected before the service's initialize(), so an event sent during that call would already
    // reach the handler.
    connect(m_webSocketService, &Services::WebSocket::WebSocketService::eventReceived, m_webSocketEventHandler,
            &Services::WebSocket::WebSocketEventHandler::handleEvent);
    m_webSocketService->initialize();
    connect(m_webSocketEventHandler, &Services::WebSocket::WebSocketEventHandler::masterdataUpdated, this,
            [this](const QString &type, const QVariantMap &) { onMasterdataUpdated(type); });

    // Connected before the main window's own reactions, so on a login the push
    // channel starts first, then the update check.
    Services::Auth::AuthManager *auth = Services::Auth::AuthManager::instance();
    connect(auth, &Services::Auth::AuthManager::authenticated, this, &Application::onAuthenticatedStartWebSocket);
    connect(auth, &Services::Auth::AuthManager::loggedOut, this, &Application::onLoggedOutStopWebSocket);

    m_edcService = new Services::Cashier::EdcService(config, app);
    log->info(QStringLiteral("EDC Service initialized"));

    auto *httpClient = new Network::Http::HttpClient(app);
    httpClient->setTimeout(RefreshTimeoutMs); // the update check only feeds the badge
    auto *apiClient = new Network::Api::ApiClient(httpClient, app);
    m_updateHttpClient = httpClient;
    m_updateApiClient = apiClient;
    m_updateService = new Services::System::UpdateService(config, apiClient, httpClient, app);
    connect(auth, &Services::Auth::AuthManager::authenticated, this, &Application::onAuthenticatedStartUpdateCheck);
    log->info(QStringLiteral("Update Service initialized"));

    m_printService = new Services::Print::PrintService(app);
    log->info(QStringLiteral("Print Service initialized"));
    connect(m_printService, &Services::Print::PrintService::defaultPrinterAutoSelected, this,
            &Application::onDefaultPrinterAutoSelected);
    log->info(QStringLiteral("Application initialized"));

    syncAppSettingsFromMiddleware();
}

// Accepts both spellings of the type, "receipt.template" and "receipt_template", and ignores other
// types. The event's own data is dropped by the connecting lambda; the template is fetched afresh,
// so the event serves just as a trigger.
void Application::onMasterdataUpdated(const QString &type)
{
    if (type != QLatin1String("receipt.template") && type != QLatin1String("receipt_template"))
        return;
    Logger::instance()->info(QStringLiteral("Application: Receipt template update received via WebSocket, reloading..."));
    syncReceiptTemplateFromMiddleware();
}

void Application::onAuthenticatedStartWebSocket()
{
    if (!m_webSocketService || !m_webSocketService->isEnabled())
        return;
    Logger::instance()->info(QStringLiteral("Starting WebSocket after successful login"));
    m_webSocketService->startListening();
}

// Unlike the start, this does not ask isEnabled(): a channel started earlier must stop at logout
// even if the setting has been switched off since.
void Application::onLoggedOutStopWebSocket()
{
    if (!m_webSocketService)
        return;
    Logger::instance()->info(QStringLiteral("Stopping WebSocket after logout"));
    m_webSocketService->stopListening();
}

void Application::onAuthenticatedStartUpdateCheck()
{
    if (!m_updateService)
        return;
    // The check only feeds the update badge: it runs once the login has
    // closed, never inside it, and apt-cache runs without the screen waiting.
    UI::runAfterModals(m_updateService, [service = m_updateService]() {
        // Time may pass between the login and this call. The lambda holds a copy of the guarded
        // pointer, which is null if the service was deleted meanwhile, and the login is checked
        // again because the user may have logged out.
        if (service && Services::Auth::AuthManager::instance()->isAuthenticated())
            service->startBackgroundChecks(UpdateCheckIntervalMs);
    });
}

// Runs three fetches in turn: app settings, company and branch, receipt template. If the first
// fails the rest are skipped, so a silent middleware costs the start one timeout rather than
// several.
void Application::syncAppSettingsFromMiddleware()
{
    Logger *log = Logger::instance();
    log->info(QStringLiteral("Application::syncAppSettingsFromMiddleware - Syncing settings at startup"));

    // The API client keeps a raw pointer to the HTTP client, so the HTTP client is declared first
    // and thus destroyed last. Each unique_ptr deletes its object at the end of the function, and
    // a deleted QObject detaches from its parent, so passing this as parent causes no second
    // delete.
    auto httpClient = std::make_unique<Network::Http::HttpClient>(this);
    httpClient->setTimeout(RefreshTimeoutMs);
    auto apiClient = std::make_unique<Network::Api::ApiClient>(httpClient.get(), this);
    apiClient->setDownloadTimeout(RefreshTimeoutMs);
    const bool cached = cacheAppSettings(*apiClient, &m_middlewareSilentAtStart);
    if (!cached)
        return;

    Services::Config::SettingsService settings(Config::ConfigManager::instance());
    const Models::ApiResponse company = apiClient->getCompanyBranchSettingsPublic();
    if (company.success) {
        const QVariantMap &c = company.data;
        const QString companyName = Utils::JsonHelper::getString(c, QStringLiteral("company_name"));
        const QString branchName = Utils::JsonHelper::getString(c, QStringLiteral("branch_name"));
        const QString npwp = Utils::JsonHelper::getString(c, QStringLiteral("npwp"));
        // Both names must be present before anything is replaced. With a company name but an empty
        // branch, the whole cached set stays; with both names, the other four values are passed on
        // even when empty.
        if (!companyName.isEmpty() && !branchName.isEmpty()) {
            settings.cacheCompanyBranchSettings(companyName, branchName, npwp,
                                                Utils::JsonHelper::getString(c, QStringLiteral("company_address")),
                                                Utils::JsonHelper::getString(c, QStringLiteral("branch_address")),
                                                Utils::JsonHelper::getString(c, QStringLiteral("branch_phone")));
            log->info(QStringLiteral("Application::syncAppSettingsFromMiddleware - Company/Branch: %1 / %2 (NPWP=%3)")
                          .arg(companyName, branchName, npwp));
        } else {
            log->warning(QStringLiteral("Application::syncAppSettingsFromMiddleware - Middleware returned empty "
                                        "company/branch (company='%1', branch='%2') — keeping previous QSettings cache")
                             .arg(companyName, branchName));
        }
    } else {
        log->warning(QStringLiteral("Application::syncAppSettingsFromMiddleware - Company/branch fetch failed: %1 — "
                                    "keeping previous QSettings cache, NOT writing hardcoded fallback")
                         .arg(company.message));
    }

    // Reached even when the company fetch failed, since the two do not depend on each other.
    // Before a login the token is empty, and the template sync then returns without a request.
    syncReceiptTemplateFromMiddleware();
}

// Refreshes the app settings and logo alone, not the company data or the receipt template, and
// leaves m_middlewareSilentAtStart as the start set it. The result tells whether the settings
// arrived.
bool Application::refreshAppSettingsFromMiddleware()
{
    Network::Http::HttpClient httpClient;
    httpClient.setTimeout(RefreshTimeoutMs);
    Network::Api::ApiClient apiClient(&httpClient);
    apiClient.setDownloadTimeout(RefreshTimeoutMs);
    return cacheAppSettings(apiClient);
}

bool Application::cacheAppSettings(Network::Api::ApiClient &apiClient, bool *timedOut)
{
    Logger *log = Logger::instance();
    const Models::ApiResponse appSettings = apiClient.getAppSettingsPublic();
    // Written on success too, so an old true does not linger. Both conditions must hold: status 0
    // with some other message is a failure but not a timeout. The text must keep coming from
    // timeoutText(), or the comparison stops matching.
    if (timedOut)
        *timedOut = appSettings.statusCode == 0 && appSettings.message == Network::Http::HttpClient::timeoutText();
    if (!appSettings.success) {
        log->warning(QStringLiteral("Application::syncAppSettingsFromMiddleware - Failed to load settings: %1")
                         .arg(appSettings.message));
        return false;
    }

    const QVariantMap &data = appSettings.data;
    const QString appName = Utils::JsonHelper::getString(data, QStringLiteral("app_name"));
    const QString appSubtitle = Utils::JsonHelper::getString(data, QStringLiteral("app_subtitle"));
    const QString address = Utils::JsonHelper::getString(data, QStringLiteral("address"));
    const QString logoUrl = Utils::JsonHelper::getString(data, QStringLiteral("logo_url"));
    log->info(QStringLiteral("Application::syncAppSettingsFromMiddleware - Loaded: appName=%1, logoUrl=%2")
                  .arg(appName, logoUrl));

    // Stays empty when no logo URL came, and the cache call below still runs with it. The logo
    // does not affect the return value: once the settings have arrived, the result is true.
    QByteArray logoBytes;
    if (!logoUrl.isEmpty()) {
        logoBytes = apiClient.downloadFile(Network::Api::Endpoints::downloadLogo(logoUrl));
        log->info(QStringLiteral("Application::syncAppSettingsFromMiddleware - Downloaded logo: %1 bytes")
                      .arg(logoBytes.size()));
    }

    Services::Config::SettingsService settings(Config::ConfigManager::instance());
    settings.cacheAppSettingsFromMiddleware(appName, appSubtitle, address, logoBytes);
    log->info(QStringLiteral("Application::syncAppSettingsFromMiddleware - Settings cached successfully"));
    return true;
}

void Application::syncReceiptTemplateFromMiddleware()
{
    Logger *log = Logger::instance();
    log->info(QStringLiteral("Application::syncReceiptTemplateFromMiddleware - Syncing template from middleware"));

    Config::ConfigManager *config = Config::ConfigManager::instance();
    const QString token = config->getAccessToken();
    if (token.isEmpty()) {
        log->warning(QStringLiteral("Application::syncReceiptTemplateFromMiddleware - No access token, skipping sync"));
        return;
    }

    auto httpClient = std::make_unique<Network::Http::HttpClient>(this);
    httpClient->setTimeout(RefreshTimeoutMs);
    const Models::ApiResponse response = httpClient->get(
        Network::Api::Endpoints::getReceiptTemplate(), {QStringLiteral("Authorization: Bearer %1").arg(token)});
    if (!response.success) {
        log->warning(QStringLiteral("Application::syncReceiptTemplateFromMiddleware - Failed to sync: %1")
                         .arg(response.message));
        return;
    }

    // A missing "template" entry, or one that is not an object, turns into an empty map here, so
    // the check below covers those cases and the stored template is kept.
    const QVariantMap templateMap = response.data.value(QStringLiteral("template")).toMap();
    if (templateMap.isEmpty()) {
        log->warning(QStringLiteral("Application::syncReceiptTemplateFromMiddleware - Empty template data"));
        return;
    }
    const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(templateMap)).toJson(QJsonDocument::Compact);
    config->settings()->setValue(Config::Keys::SETTINGS_RECEIPT_TEMPLATE, QString::fromUtf8(json));
    config->settings()->sync();
    log->info(QStringLiteral("Application::syncReceiptTemplateFromMiddleware - Template synced successfully"));
}

void Application::loadTranslation(const QString &language)
{
    Logger *log = Logger::instance();
    log->info(QStringLiteral("Loading translation for language: %1").arg(language));

    // Done before the language is looked at, so a switch to English removes the former translation
    // and the built-in texts show again.
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator);
        delete m_translator.data();
    }

    if (language.isEmpty() || language == QLatin1String("en")) {
        log->info(QStringLiteral("Skipping translation load (English or empty)"));
        return;
    }

    m_translator = new QTranslator(QCoreApplication::instance());
    // Just "id" is widened to match its file name: "id" gives ":/i18n/Tillora_id_ID.qm", while
    // "fr" gives ":/i18n/Tillora_fr.qm". The fallback beside the executable uses the same name.
    const QString localeName = language == QLatin1String("id") ? QStringLiteral("id_ID") : language;

    const QString resourcePath = QStringLiteral(":/i18n/Tillora_%1.qm").arg(localeName);
    log->info(QStringLiteral("Trying to load translation from resource: %1").arg(resourcePath));
    if (m_translator->load(resourcePath)) {
        QCoreApplication::installTranslator(m_translator);
        log->info(QStringLiteral("[OK] Translation loaded successfully from resource: %1").arg(resourcePath));
        return;
    }
    log->warning(QStringLiteral("Failed to load from resource: %1").arg(resourcePath));

    const QString filePath = QStringLiteral("%1/Tillora_%2.qm").arg(QCoreApplication::applicationDirPath(), localeName);
    log->info(QStringLiteral("Trying to load translation from file: %1").arg(filePath));
    if (m_translator->load(filePath)) {
        QCoreApplication::installTranslator(m_translator);
        log->info(QStringLiteral("[OK] Translation loaded successfully from file: %1").arg(filePath));
        return;
    }

    log->warning(QStringLiteral("[FAIL] Failed to load translation for language: %1 (tried: %2 and %3)")
                     .arg(language, resourcePath, filePath));
    // Neither place had a loadable file, so the unused translator is dropped; the guarded pointer
    // becomes null and the program goes on with its built-in texts.
    delete m_translator.data();
}

UI::IconFont *Application::awesome() const { return m_awesome; }

Services::WebSocket::WebSocketService *Application::webSocketService() const { return m_webSocketService.data(); }

Services::WebSocket::WebSocketEventHandler *Application::webSocketEventHandler() const
{
    return m_webSocketEventHandler.data();
}

Services::Cashier::EdcService *Application::edcService() const { return m_edcService.data(); }

Services::System::UpdateService *Application::updateService() const { return m_updateService.data(); }

// Picks a line width for a newly selected USB printer. Names that do not parse as a USB id leave
// the settings untouched.
void Application::onDefaultPrinterAutoSelected(const QString &printerName)
{
    quint16 vendorId = 0;
    quint16 productId = 0;
    if (!Services::Print::UsbPrinterService::parseUsbPrinterId(printerName, vendorId, productId))
        return;

    Services::Config::SettingsService settings(Config::ConfigManager::instance());
    const int storedWidth = settings.getEscPosCharsPerLine();
    // A positive stored width wins over the profile table: with 42 stored the method ends here,
    // with 0 it goes on to the lookup.
    if (storedWidth > 0) {
        Logger::instance()->info(
            QStringLiteral("Printer autodetect: %1 — leaving manual chars-per-line override (%2) intact")
                .arg(printerName)
                .arg(storedWidth));
        return;
    }

    const auto profile = Services::Print::PrinterProfiles::lookup(vendorId, productId);
    if (profile) {
        settings.setEscPosCharsPerLine(profile->charsPerLine);
        Logger::instance()->info(QStringLiteral("Printer autodetect: %1 → %2 chars/line (matched profile %3)")
                                     .arg(printerName)
                                     .arg(profile->charsPerLine)
                                     .arg(profile->modelName));
        return;
    }
    // Nothing is stored on this path, so the next detection looks the printer up again. The ids
    // are logged as four hex digits padded with zeros: 255 appears as 0x00ff.
    Logger::instance()->info(
        QStringLiteral("Printer autodetect: %1 (0x%2:0x%3) not in profile DB; falling back to mm-based char width")
            .arg(printerName)
            .arg(vendorId, 4, 16, QLatin1Char('0'))
            .arg(productId, 4, 16, QLatin1Char('0')));
}

} // namespace Tillora::Core
