#include "config/configmanager.h"
#include "core/application.h"
#include "core/constants.h"
#include "utils/logger.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(Tillora::Core::APP_NAME);
    QApplication::setOrganizationName(Tillora::Core::APP_ORGANIZATION);
    QApplication::setApplicationVersion(Tillora::Core::APP_VERSION);

    Tillora::Core::Application::instance()->initialize();
    Tillora::Config::ConfigManager::instance();

    QMainWindow window;
    window.setWindowTitle(Tillora::Core::APP_NAME);
    window.show();

    QObject::connect(&app, &QApplication::aboutToQuit, &app, [] {
        Tillora::Config::ConfigManager::destroy();
        Tillora::Core::Application::destroy();
        Tillora::Utils::Logger::destroy();
    }, Qt::DirectConnection);
    return app.exec();
}
