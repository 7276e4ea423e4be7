#pragma once

#include "ui/appservices.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QTranslator;
class QWidget;

namespace Tillora::UI {
class IconFont;
}
namespace Tillora::Network::Api {
class ApiClient;
}
namespace Tillora::Services::Print {
class PrintService;
}

namespace Tillora::Core {

// Process-wide holder of the long-lived services. initialize() creates them
// once, as children of the QApplication; the translator (and the icon font)
// belong to Application itself. The screens see it as their AppServices:
// the main window is handed it, and it is the registered provider's answer.
class Application final : public QObject, public UI::AppServices
{
    Q_OBJECT
public:
    static constexpr int UpdateCheckIntervalMs = 21600000; // 6 hours
    // The syncs that only refresh branding, the receipt template or the update
    // badge wait this long for the middleware (the sale path keeps its own
    // time-outs); what they would have set keeps its stored value.
    static constexpr int RefreshTimeoutMs = 3000;

    static Application *instance();
    static void destroy();

    // The quit clean-up, run from QApplication::aboutToQuit: the main window
    // (with its tabs and dialogs) goes first, then the login ends, then the
    // services that use the settings store, then the singletons
    // (ConfigManager, Application, Logger last).
    static void shutdown();

    void initialize();
    // Takes the program's main window; shutdown() deletes it before anything it uses.
    void setMainWindow(QWidget *window);
    QWidget *mainWindow() const;
    void loadTranslation(const QString &language) override;
    void syncAppSettingsFromMiddleware();
    void syncReceiptTemplateFromMiddleware() override;
    // The app settings and logo only (what the main window refreshes after a login).
    bool refreshAppSettingsFromMiddleware() override;
    // True when the middleware held the start-up sync for its whole time-out
    // without a word (it accepts connections but does not answer).
    bool middlewareSilentAtStart() const { return m_middlewareSilentAtStart; }

    UI::IconFont *awesome() const;
    Services::WebSocket::WebSocketService *webSocketService() const override;
    Services::WebSocket::WebSocketEventHandler *webSocketEventHandler() const override;
    Services::Cashier::EdcService *edcService() const override;
    Services::System::UpdateService *updateService() const override;

private:
    Application();
    ~Application() override;
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    void onDefaultPrinterAutoSelected(const QString &printerName);
    void onMasterdataUpdated(const QString &type);
    void onAuthenticatedStartWebSocket();
    void onLoggedOutStopWebSocket();
    void onAuthenticatedStartUpdateCheck();
    void releaseServices();
    bool cacheAppSettings(Network::Api::ApiClient &apiClient, bool *timedOut = nullptr);

    UI::IconFont *m_awesome = nullptr;
    QPointer<QWidget> m_mainWindow; // owned; guarded because a test may delete it first
    QPointer<QTranslator> m_translator; // child of the QApplication, which may go first
    // The services are owned by the QApplication; guarded because it may delete them first.
    QPointer<Services::WebSocket::WebSocketService> m_webSocketService;
    QPointer<Services::WebSocket::WebSocketEventHandler> m_webSocketEventHandler;
    QPointer<Services::Cashier::EdcService> m_edcService;
    QPointer<Services::System::UpdateService> m_updateService;
    QPointer<QObject> m_updateApiClient;  // used by the update service; children of the QApplication
    QPointer<QObject> m_updateHttpClient;
    QPointer<Services::Print::PrintService> m_printService;
    bool m_middlewareSilentAtStart = false;

    static Application *s_instance;
};

} // namespace Tillora::Core
