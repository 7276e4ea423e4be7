#include "core/program.h"

#include "core/application.h"
#include "utils/constants.h"
#include "core/singleinstancelock.h"
#include "config/configmanager.h"
#include "network/endpoints.h"
#include "services/auth/authmanager.h"
#include "services/system/versiongate.h"
#include "ui/common/stylemanager.h"
#include "ui/dialogs/updateofferbox.h"
#include "ui/dialogs/updateprogressdialog.h"
#include "ui/windows/mainwindow.h"
#include "utils/logger.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace Tillora::Core {

namespace {
constexpr int RestartWaitMs = 5000;
}

int runProgram(QApplication &app)
{
    QApplication::setApplicationName(APP_NAME);
    QApplication::setOrganizationName(APP_ORGANIZATION);
    QApplication::setApplicationVersion(APP_VERSION);
    app.setStyleSheet(UI::StyleManager::getApplicationStyleSheet());

    // One Tillora per user: a second copy would share the settings, the
    // pending-sale files and the card terminals with the first.
    // The wait covers the copy that restarts us after a self-update and is still quitting.
    SingleInstanceLock instanceLock;
    if (!instanceLock.tryAcquire(RestartWaitMs)) {
        const QString text = QStringLiteral("Tillora is already running");
        Utils::Logger::instance()->warning(QStringLiteral("main - %1 (lock %2)").arg(text, instanceLock.lockFilePath()));
        Utils::Logger::destroy();
        std::fprintf(stderr, "%s\n", qPrintable(text));
        QMessageBox::warning(nullptr, APP_NAME, text);
        return 1;
    }

    Application::instance()->initialize();
    Config::ConfigManager::instance();
    Services::Auth::AuthManager::instance();

    Services::System::VersionGate::setUpdateQuestion(&UI::Dialogs::UpdateOfferBox::ask);
    Services::System::VersionGate::setUpdateRunner(&UI::Dialogs::UpdateProgressDialog::runModal);
    // False only when an update was installed and the new copy started: quit()
    // does nothing before exec(), so end here or two copies would run.
    // A middleware that just let the start-up sync run into its time-out would
    // hold the gate for its own time-out as well, before the login can show;
    // the gate fails open then anyway.
    if (Application::instance()->middlewareSilentAtStart()) {
        Utils::Logger::instance()->warning(QStringLiteral(
            "VersionGate::check - middleware did not answer the start-up sync, skipping check (fail-open)"));
    } else if (!Services::System::VersionGate::check(Network::Api::Endpoints::baseUrl(), nullptr)) {
        Application::shutdown();
        return 0;
    }

    // Every start needs a fresh login.
    Services::Auth::AuthManager::instance()->logout();

    // The window runs the login itself and shows itself after it; a login
    // closed without logging in ends the program here. Application owns the
    // window so that the quit clean-up takes it down before the services the
    // window is handed.
    Application::instance()->setMainWindow(new UI::Windows::MainWindow(Application::instance()));
    if (!Services::Auth::AuthManager::instance()->isAuthenticated()) {
        Application::shutdown();
        return 0;
    }

    QObject::connect(&app, &QApplication::aboutToQuit, &app, &Application::shutdown,
                     Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
    return app.exec();
}

} // namespace Tillora::Core
