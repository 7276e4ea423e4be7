#include "core/application.h"

#include "config/configmanager.h"
#include "services/cashier/edcservice.h"
#include "services/config/settingsservice.h"
#include "services/print/printerprofiles.h"
#include "services/print/printservice.h"
#include "services/print/usbprinterservice.h"
#include "utils/logger.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTranslator>

namespace Tillora::Core {

using Utils::Logger;

Application *Application::s_instance = nullptr;

Application *Application::instance()
{
    if (!s_instance)
        s_instance = new Application();
    return s_instance;
}

void Application::destroy()
{
    delete s_instance;
    s_instance = nullptr;
}

void Application::shutdown()
{
    // Logout and AuthManager::destroy() come first here once the auth manager exists.

    // The long-lived services are children of the QApplication, which would
    // delete them only after ConfigManager is gone; they hold the settings
    // store, so they go first.
    if (s_instance)
        s_instance->releaseServices();
    Config::ConfigManager::destroy();
    destroy();
    Logger::destroy();
}

Application::Application() = default;

Application::~Application()
{
    Services::Print::UsbPrinterService::destroy();

    // The push-channel service is stopped here (stopListening) once it exists.
    m_webSocketService = nullptr;
    m_webSocketEventHandler = nullptr;

    // The icon font is deleted here once it exists.
    m_awesome = nullptr;

    // A deleted translator removes itself from the application.
    delete m_translator;
    m_translator = nullptr;
}

void Application::releaseServices()
{
    // The update service and the push channel are deleted here too once they exist.
    delete m_printService.data();
    delete m_edcService.data();
}

void Application::initialize()
{
    // The icon font is created first here, as soon as it exists.

    Config::ConfigManager *config = Config::ConfigManager::instance();
    {
        // Short-lived: nothing may hold the settings store past the quit clean-up.
        const Services::Config::SettingsService settings(config);
        loadTranslation(settings.getLanguage());
    }

    // The push channel (WebSocketService and WebSocketEventHandler) is created and
    // wired here, with the login-state reactions.

    m_edcService = new Services::Cashier::EdcService(config, QCoreApplication::instance());
    Logger::instance()->info(QStringLiteral("EDC Service initialized"));

    // The update service (with its HTTP and API clients) is created here and
    // started on every login.

    m_printService = new Services::Print::PrintService(QCoreApplication::instance());
    Logger::instance()->info(QStringLiteral("Print Service initialized"));
    connect(m_printService, &Services::Print::PrintService::defaultPrinterAutoSelected, this,
            &Application::onDefaultPrinterAutoSelected);
    Logger::instance()->info(QStringLiteral("Application initialized"));

    // The app, company/branch and receipt-template syncs from the middleware run here.
}

void Application::loadTranslation(const QString &language)
{
    Logger *log = Logger::instance();
    log->info(QStringLiteral("Loading translation for language: %1").arg(language));

    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator);
        delete m_translator;
        m_translator = nullptr;
    }

    if (language.isEmpty() || language == QLatin1String("en")) {
        log->info(QStringLiteral("Skipping translation load (English or empty)"));
        return;
    }

    m_translator = new QTranslator(QCoreApplication::instance());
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
    delete m_translator;
    m_translator = nullptr;
}

UI::IconFont *Application::awesome() const { return m_awesome; }

Services::WebSocket::WebSocketService *Application::webSocketService() const { return m_webSocketService; }

Services::WebSocket::WebSocketEventHandler *Application::webSocketEventHandler() const
{
    return m_webSocketEventHandler;
}

Services::Cashier::EdcService *Application::edcService() const { return m_edcService.data(); }

Services::System::UpdateService *Application::updateService() const { return m_updateService; }

void Application::onDefaultPrinterAutoSelected(const QString &printerName)
{
    quint16 vendorId = 0;
    quint16 productId = 0;
    if (!Services::Print::UsbPrinterService::parseUsbPrinterId(printerName, vendorId, productId))
        return;

    Services::Config::SettingsService settings(Config::ConfigManager::instance());
    const int storedWidth = settings.getEscPosCharsPerLine();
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
    Logger::instance()->info(
        QStringLiteral("Printer autodetect: %1 (0x%2:0x%3) not in profile DB; falling back to mm-based char width")
            .arg(printerName)
            .arg(vendorId, 4, 16, QLatin1Char('0'))
            .arg(productId, 4, 16, QLatin1Char('0')));
}

} // namespace Tillora::Core
