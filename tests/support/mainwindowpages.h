#pragma once

// Finding the main window's pages in tests.

#include "ui/common/tabwidget.h"
#include "ui/windows/mainwindow.h"

namespace Tillora::Test {

// The cashier tab group ("KasirTabWidget") of the window's root tabs, or null.
inline UI::Widgets::TabWidget *cashierGroup(UI::Windows::MainWindow &window)
{
    auto *root = window.findChild<UI::Widgets::TabWidget *>(QStringLiteral("MainTabWidget"));
    for (int i = 0; root && i < root->count(); ++i) {
        if (root->widget(i)->objectName() == QLatin1String("KasirTabWidget"))
            return qobject_cast<UI::Widgets::TabWidget *>(root->widget(i));
    }
    return nullptr;
}

} // namespace Tillora::Test
