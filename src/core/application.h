#pragma once

#include <QObject>
#include <QString>

class QTranslator;

namespace Tillora::Core {

// Process-wide holder of the long-lived services; start-up wiring lives in initialize().
class Application final : public QObject
{
    Q_OBJECT
public:
    static Application *instance();
    static void destroy();

    void initialize();
    void loadTranslation(const QString &language);

private:
    Application();
    ~Application() override;

    QTranslator *m_translator = nullptr;
    static Application *s_instance;
};

} // namespace Tillora::Core
