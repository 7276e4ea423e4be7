#pragma once

#include "ui/common/tabcloseablewidget.h"

#include <QWidget>

class QLabel;

namespace Tillora::UI::Widgets {

// One transaction tab of the cashier screen. Its tab id names its
// pending-sale file ("pending_transaction_tab_<id>.json"). A tab closes only
// with a manager's approval.
class CashierWidget final : public QWidget, public TabCloseableWidget
{
    Q_OBJECT
public:
    CashierWidget(QWidget *parent, int tabId);

    int tabId() const { return m_tabId; }
    // Reloads the stored logo (after the settings or the middleware changed it).
    void updateLogo();
    bool requestClose() override;

private:
    int m_tabId;
    QLabel *m_logoLabel = nullptr;
};

} // namespace Tillora::UI::Widgets
