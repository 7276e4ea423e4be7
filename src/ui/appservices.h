#pragma once

#include <QString>
#include <functional>

namespace Tillora::Services::WebSocket {
class WebSocketService;
class WebSocketEventHandler;
}
namespace Tillora::Services::Cashier {
class EdcService;
}
namespace Tillora::Services::System {
class UpdateService;
}

namespace Tillora::UI {

// The long-lived services the screens use and the few program-wide steps they
// start, as the screen layer sees them. The application object (a layer
// above) implements it and owns everything behind it. The main window is
// handed one; screens built on their own (by the window or directly by tests)
// use the registered one. Every accessor may return null (services not
// started yet).
class AppServices
{
public:
    virtual ~AppServices() = default;

    virtual Services::WebSocket::WebSocketService *webSocketService() const = 0;
    virtual Services::WebSocket::WebSocketEventHandler *webSocketEventHandler() const = 0;
    virtual Services::Cashier::EdcService *edcService() const = 0;
    virtual Services::System::UpdateService *updateService() const = 0;

    // Installs the translator for a language ("en" or empty: none).
    virtual void loadTranslation(const QString &language) = 0;
    virtual void syncReceiptTemplateFromMiddleware() = 0;
    // The app settings and logo from the middleware; false when they could not be loaded.
    virtual bool refreshAppSettingsFromMiddleware() = 0;

    // What the provider gives (null without one). The provider is the
    // application's: it may create the application object on first use.
    static AppServices *registered();
    // given when there is one, else registered().
    static AppServices *orRegistered(AppServices *given) { return given ? given : registered(); }

    using Provider = std::function<AppServices *()>;
    static void setProvider(Provider provider);

protected:
    AppServices() = default;
    AppServices(const AppServices &) = delete;
    AppServices &operator=(const AppServices &) = delete;
};

} // namespace Tillora::UI
