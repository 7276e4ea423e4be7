#pragma once

#include <QString>
#include <QVariantList>

class QWidget;

namespace Tillora::UI::Widgets {

class ProductSearchDialog;

// How a cashier tab runs its dialogs. The tab creates each dialog itself and
// hands it here to be run; tests replace this object to answer without a
// window. The default runs the real dialog modally.
class CashierDialogs
{
public:
    virtual ~CashierDialogs() = default;

    // The chosen search results (empty when the cashier cancelled).
    virtual QVariantList runProductSearch(ProductSearchDialog *dialog);
    // A manager's approval for a destructive action; managerName receives
    // the approving manager.
    virtual bool requestApproval(const QString &reason, QString &managerName, QWidget *parent);
};

} // namespace Tillora::UI::Widgets
