#pragma once

namespace Tillora::UI::Widgets {

// Mixed into a tab page (next to QWidget) that wants a say before its tab
// closes: it may ask the user, save, or refuse.
class TabCloseableWidget
{
public:
    virtual ~TabCloseableWidget() = default;
    // True lets the tab close; false keeps it.
    virtual bool requestClose() = 0;
};

} // namespace Tillora::UI::Widgets
