#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QScrollArea;

namespace Tillora::UI::Widgets::Cashier {

// "Help - Keyboard Shortcuts": the keys of the cashier screen and of the
// dialogs it opens, as sections with group titles and key lines in two
// columns. It only describes; the keys live with their screens.
class ShortcutHelpDialog final : public QDialog
{
    Q_OBJECT
public:
    enum class EntryKind { Section, Group, Item, Separator };
    struct Entry
    {
        QString text;
        EntryKind kind;
    };

    explicit ShortcutHelpDialog(QWidget *parent = nullptr);

    // The lines of the screen in their order, translated.
    static QList<Entry> entries();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildContent();
    void fitToContent(QScrollArea *scroll);

    QScrollArea *m_scroll = nullptr;
};

} // namespace Tillora::UI::Widgets::Cashier
