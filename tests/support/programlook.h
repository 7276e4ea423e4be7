#pragma once

#include <QString>
#include <QTranslator>

#include <memory>

namespace Tillora::UI {
class IconFont;
}

namespace Tillora::Test {

// The program's look while it lives: its application style sheet, its icon
// font (icons beside captions take room) and, for "id", the Indonesian
// catalogue. Widgets built meanwhile measure as they do on the till; all is
// undone on destruction.
class ProgramLook
{
public:
    explicit ProgramLook(const QString &language = QStringLiteral("id"));
    ~ProgramLook();
    ProgramLook(const ProgramLook &) = delete;
    ProgramLook &operator=(const ProgramLook &) = delete;

    // False when the catalogue was asked for but did not load.
    bool isComplete() const { return m_complete; }

private:
    std::unique_ptr<UI::IconFont> m_icons;
    QTranslator m_translator;
    bool m_translated = false;
    bool m_complete = true;
};

} // namespace Tillora::Test
