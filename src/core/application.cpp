#include "core/application.h"

#include "utils/logger.h"

#include <QCoreApplication>
#include <QTranslator>

namespace Tillora::Core {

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

Application::Application() = default;

Application::~Application()
{
    delete m_translator;
    m_translator = nullptr;
}

void Application::initialize() {}

void Application::loadTranslation(const QString &language)
{
    Utils::Logger::instance()->info(QStringLiteral("Loading translation for language: %1").arg(language));
}

} // namespace Tillora::Core
