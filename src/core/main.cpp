#include "core/application.h"
#include "core/constants.h"
#include "core/singleinstancelock.h"
#include "config/configmanager.h"
#include "ui/windows/mainwindow.h"
#include "utils/logger.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

int main(int argc, char *argv[])
{
    using namespace Tillora;

    QApplication app(argc, argv);
    QApplication::setApplicationName(Core::APP_NAME);
    QApplication::setOrganizationName(Core::APP_ORGANIZATION);
    QApplication::setApplicationVersion(Core::APP_VERSION);

    // One Tillora per user: a second copy would share the settings, the
    // pending-sale files and the card terminals with the first.
    Core::SingleInstanceLock instanceLock;
    if (!instanceLock.tryAcquire()) {
        const QString text = QStringLiteral("Tillora is already running");
        Utils::Logger::instance()->warning(QStringLiteral("main - %1 (lock %2)").arg(text, instanceLock.lockFilePath()));
        Utils::Logger::destroy();
        std::fprintf(stderr, "%s\n", qPrintable(text));
        QMessageBox::warning(nullptr, Core::APP_NAME, text);
        return 1;
    }

    Core::Application::instance()->initialize();
    Config::ConfigManager::instance();

    UI::Windows::MainWindow window;
    window.show();

    QObject::connect(&app, &QApplication::aboutToQuit, &app, &Core::Application::shutdown, Qt::DirectConnection);
    return app.exec();
}
