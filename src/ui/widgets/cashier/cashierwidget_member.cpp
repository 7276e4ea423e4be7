// The member of a cashier tab's sale: choosing one in the customer search,
// completing it from the middleware's member detail, point redemption and the
// customer field of the bottom panel.
#include "ui/widgets/cashier/cashierwidget.h"

#include "services/cashier/customerapiservice.h"
#include "ui/dialogs/customerdialog.h"
#include "ui/dialogs/memberredeemdialog.h"
#include "ui/widgets/cashier/bottompanel.h"
#include "ui/widgets/cashier/cashierdialogs.h"
#include "utils/logger.h"
#include "ui/common/plainmessagebox.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>

namespace Tillora::UI::Widgets {

using Utils::Logger;

Models::Customer CashierDialogs::runCustomerSearch(CustomerDialog *dialog)
{
    if (!dialog || dialog->exec() != QDialog::Accepted)
        return {};
    return dialog->selectedCustomer();
}

bool CashierDialogs::runMemberRedeem(Dialogs::MemberRedeemDialog *dialog)
{
    if (!dialog)
        return false;
    dialog->exec();
    return dialog->hasBalanceChanged();
}

void CashierWidget::wireMember()
{
    connect(m_customerApiService, &Services::Cashier::CustomerApiService::customerLoaded, this,
            &CashierWidget::onCustomerLoaded);
    if (auto *button = qobject_cast<QAbstractButton *>(findShortcutButton(QStringLiteral("customerBtn"))))
        connect(button, &QAbstractButton::clicked, this, &CashierWidget::onCustomerSearch);
    // A press on the field opens the search (event filter) and must not take the
    // keyboard from the CODE field: the next scan goes there after the dialog.
    m_bottomPanel->customerEdit()->setFocusPolicy(Qt::NoFocus);
    updateCustomerDisplay();
}

// True (and logged) when the tab still waits for another operation: the
// member step would otherwise run inside it.
bool CashierWidget::memberActionRefused(const char *action) const
{
    if (!m_busy && !m_paymentRunning)
        return false;
    Logger::instance()->info(QStringLiteral("CashierWidget::%1 - tab busy, ignored").arg(QLatin1String(action)));
    return true;
}

void CashierWidget::onCustomerSearch()
{
    if (memberActionRefused("onCustomerSearch") || refuseWhileCartLocked(tr("Memilih member")))
        return;
    QPointer<CashierWidget> self(this);
    m_busy = true; // scans meanwhile wait in the queue
    chooseMember();
    if (!self)
        return;
    m_busy = false;
    drainQueuedEntries();
}

// The search dialog, then the member's detail; the display and the promotions follow.
void CashierWidget::chooseMember()
{
    if (!m_customerApiService) {
        PlainMessageBox::warning(this, tr("Error"), tr("Customer API service not available"));
        return;
    }
    if (!m_customerDialog) {
        m_customerDialog = new CustomerDialog(m_customerApiService, this);
        // The dialog shows a failed search itself; a refused login is named over it, once.
        m_customerDialog->setLoginRefusalCheck([this](bool tell) {
            if (!m_loginRefused)
                return false;
            if (tell)
                explainRefusedLogin();
            m_loginRefused = false;
            return true;
        });
    }
    QPointer<CashierWidget> self(this);
    const std::shared_ptr<CashierDialogs> dialogs = m_dialogs;
    const Models::Customer chosen = dialogs->runCustomerSearch(m_customerDialog);
    if (!self || chosen.id <= 0)
        return;

    m_sale.setMember(chosen);
    Logger::instance()->info(QStringLiteral("CashierWidget: member %1 chosen, loading its detail").arg(chosen.id));
    // A loaded detail replaces the record, shows it and re-evaluates (onCustomerLoaded)
    // before this returns; after a failed load the search's record stays, unannounced.
    m_customerApiService->getCustomerDetail(chosen.id);
    if (!self)
        return;
    if (m_sale.member().loyaltyCardId == 0) {
        updateCustomerDisplay();
        evaluatePromotions();
        requestPendingSave();
    }
}

void CashierWidget::onCustomerLoaded(const Models::Customer &customer)
{
    m_sale.setMember(customer);
    updateCustomerDisplay();
    evaluatePromotions();
    requestPendingSave();
}

void CashierWidget::onMemberRedeem()
{
    if (memberActionRefused("onMemberRedeem") || refuseWhileCartLocked(tr("Redeem poin member")))
        return;
    QPointer<CashierWidget> self(this);
    m_busy = true;
    redeemPoints();
    if (!self)
        return;
    m_busy = false;
    drainQueuedEntries();
}

void CashierWidget::redeemPoints()
{
    QPointer<CashierWidget> self(this);
    if (m_sale.member().id < 1) {
        chooseMember();
        if (!self || m_sale.member().id < 1)
            return;
    }
    QPointer<Dialogs::MemberRedeemDialog> dialog =
        new Dialogs::MemberRedeemDialog(m_customerApiService, m_printService, m_sale.member(), this);
    const std::shared_ptr<CashierDialogs> dialogs = m_dialogs;
    const bool balanceChanged = dialogs->runMemberRedeem(dialog);
    delete dialog.data();
    if (!self)
        return;
    // Only a redemption that applied a new balance makes the record stale.
    if (balanceChanged && m_customerApiService) {
        Logger::instance()->info(
            QStringLiteral("CashierWidget: points of member %1 redeemed, reloading it").arg(m_sale.member().id));
        m_customerApiService->getCustomerDetail(m_sale.member().id);
    }
}

void CashierWidget::updateCustomerDisplay()
{
    if (!m_bottomPanel || !m_bottomPanel->customerEdit())
        return;
    if (m_sale.member().id < 1)
        m_bottomPanel->customerEdit()->clear();
    else
        m_bottomPanel->customerEdit()->setText(m_sale.member().name);
}

void CashierWidget::onCustomerSearchFailed(const QString &message)
{
    PlainMessageBox::warning(this, tr("Search Error"), tr("Failed to search customers: %1").arg(message));
    Logger::instance()->warning(QStringLiteral("CashierWidget: Failed to search customers: %1").arg(message));
}

} // namespace Tillora::UI::Widgets
