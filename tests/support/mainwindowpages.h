#pragma once

// Finding the main window's pages in tests.

#include "ui/common/tabwidget.h"
#include "ui/widgets/cashier/cashierwidget.h"
#include "ui/widgets/cashier/itementryfields.h"
#include "ui/windows/mainwindow.h"

#include <QLineEdit>

namespace Tillora::Test {

// The window's root tabs ("MainTabWidget"), or null.
inline UI::Widgets::TabWidget *rootTabs(UI::Windows::MainWindow &window)
{
    return window.findChild<UI::Widgets::TabWidget *>(QStringLiteral("MainTabWidget"));
}

// The cashier tab group ("KasirTabWidget") of the window's root tabs, or null.
inline UI::Widgets::TabWidget *cashierGroup(UI::Windows::MainWindow &window)
{
    UI::Widgets::TabWidget *root = rootTabs(window);
    for (int i = 0; root && i < root->count(); ++i) {
        if (root->widget(i)->objectName() == QLatin1String("KasirTabWidget"))
            return qobject_cast<UI::Widgets::TabWidget *>(root->widget(i));
    }
    return nullptr;
}

// Where the cashier types: the CODE field of the group's current tab, or null.
inline QLineEdit *codeField(UI::Widgets::TabWidget *group)
{
    auto *tab = qobject_cast<UI::Widgets::CashierWidget *>(group->currentWidget());
    return tab ? tab->itemEntryFields()->codeEdit() : nullptr;
}

} // namespace Tillora::Test
