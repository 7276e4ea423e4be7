#pragma once

#include "models/customer.h"

#include <QString>
#include <QVariantList>

class QWidget;

namespace Tillora::UI::Dialogs {
class MemberRedeemDialog;
class VoucherInputDialog;
}

namespace Tillora::UI::Widgets {

class ProductSearchDialog;
class PaymentDialog;
class MultiPaymentDialog;
class CustomerDialog;

// How a cashier tab runs its dialogs. The tab creates each dialog itself and
// hands it here to be run; tests replace this object to answer without a
// window. The default runs the real dialog modally. Approvals go through
// ManagerApprovalDialog::requestApproval (with its own replaceable approver).
class CashierDialogs
{
public:
    virtual ~CashierDialogs() = default;

    // The chosen search results (empty when the cashier cancelled).
    virtual QVariantList runProductSearch(ProductSearchDialog *dialog);
    // The dialog's result: 1 paid, 0 cancelled, 100 split payment asked (single dialog only).
    virtual int runPayment(PaymentDialog *dialog);
    virtual int runMultiPayment(MultiPaymentDialog *dialog);

    // Member: the member taken in the search (id 0 when none was taken); and the point
    // redemption, answering whether a redemption in it applied a new balance.
    virtual Models::Customer runCustomerSearch(CustomerDialog *dialog);
    virtual bool runMemberRedeem(Dialogs::MemberRedeemDialog *dialog);
    // The voucher code entered (empty when the cashier cancelled).
    virtual QString runVoucherInput(Dialogs::VoucherInputDialog *dialog);
};

} // namespace Tillora::UI::Widgets
