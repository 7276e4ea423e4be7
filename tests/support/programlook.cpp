/*
 * Puts a style sheet, an icon font and, for "id", a translator into process-wide places, and takes
 * them out in the destructor. qApp must already exist, and overlapping instances would clear each
 * other's look.
 */
#include "support/programlook.h"

#include "ui/common/iconfont.h"
#include "ui/common/stylemanager.h"

#include <QApplication>

namespace Tillora::Test {

ProgramLook::ProgramLook(const QString &language)
    : m_icons(std::make_unique<UI::IconFont>())
{
    qApp->setStyleSheet(UI::StyleManager::getApplicationStyleSheet());
    // A build without the icon font draws no icons, as the program would.
    m_icons->initFontAwesome();
    UI::StyleManager::setIconFont(m_icons.get());
    if (language == QLatin1String("id")) {
        m_complete = m_translator.load(QStringLiteral(":/i18n/Tillora_id_ID.qm"));
        m_translated = m_complete && QCoreApplication::installTranslator(&m_translator);
    }
}

ProgramLook::~ProgramLook()
{
    if (m_translated)
        QCoreApplication::removeTranslator(&m_translator);
    // The style manager was given a raw pointer, so it is cleared before m_icons is destroyed.
    UI::StyleManager::setIconFont(nullptr);
    qApp->setStyleSheet(QString());
}

} // namespace Tillora::Test
