// The payment step of a cashier tab: payment methods, payment-method
// promotions, the payment dialogs, the check against a fresh cart total and
// the submission of the sale. A sale is submitted only with its reserved
// receipt number, one submission at a time; a payment approved on the card
// terminal is kept until the middleware has recorded its sale.

#include "ui/widgets/cashier/cashierwidget.h"

#include "models/paymentline.h"
#include "services/cashier/cartservice.h"
#include "services/cashier/cashierapiservice.h"
#include "services/terminal/edcservice.h"
#include "services/cashier/infofeedservice.h"
#include "services/cashier/posinfoapiservice.h"
#include "services/cashier/voucherapiservice.h"
#include "services/config/settingsapiservice.h"
#include "services/promotion/promotioncache.h"
#include "ui/dialogs/managerapprovaldialog.h"
#include "ui/dialogs/multipaymentdialog.h"
#include "ui/dialogs/paymentdialog.h"
#include "ui/common/tabwidget.h"
#include "ui/widgets/cashier/bottompanel.h"
#include "ui/widgets/cashier/cashierdialogs.h"
#include "ui/widgets/cashier/itementryfields.h"
#include "ui/widgets/cashier/itemtable.h"
#include "utils/logger.h"
#include "utils/money.h"
#include "ui/common/plainmessagebox.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopeGuard>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>

#include <cmath>

namespace Tillora::UI::Widgets {

using Utils::Logger;
namespace Money = Utils::Money;
namespace SaleMoney = Services::Cashier::SaleMoney;

// Shows the dialog modally and passes its result code on. A null dialog gives 0, the value of
// QDialog::Rejected, so it reads as a cancelled payment. The caller tells three codes apart:
// accepted, rejected and PaymentDialog::SplitPaymentResult.
int CashierDialogs::runPayment(PaymentDialog *dialog)
{
    return dialog ? dialog->exec() : 0;
}

// Same contract as runPayment. The callers compare the result with QDialog::Accepted alone, so the
// 0 for a null dialog counts as not accepted.
int CashierDialogs::runMultiPayment(MultiPaymentDialog *dialog)
{
    return dialog ? dialog->exec() : 0;
}

namespace {

// Number format of the log lines. Up to 15 significant digits keep amounts readable: 1250000
// prints as "1250000", where the usual six digits would turn it into "1.25e+06".
QString numberText(double value)
{
    return QString::number(value, 'g', 15);
}

// A session counts only with all three ids above zero; a null pointer is allowed and gives false.
// The status is not looked at here, loadPaymentMethodsFor tests it on its own.
bool sessionIsUsable(const Models::Session *session)
{
    return session && session->id > 0 && session->machineId > 0 && session->userId > 0;
}

// The line's terminal fields, taken one to one from the single payment dialog.
void copyTerminalResults(const PaymentDialog &dialog, Models::PaymentLine &line)
{
    line.approvalCode = dialog.edcApprovalCode();
    line.rrn = dialog.edcRrn();
    line.cardholderName = dialog.edcCardholderName();
    line.issuerId = dialog.edcIssuerId();
    line.terminalId = dialog.edcTerminalId();
    line.merchantId = dialog.edcMerchantId();
    line.batchNumber = dialog.edcBatchNumber();
    line.traceNumber = dialog.edcTraceNumber();
    line.edcRawRequest = dialog.edcRawRequest();
    line.edcRawResponse = dialog.edcRawResponse();
    line.edcWireRequest = dialog.edcWireRequest();
    line.edcWireResponse = dialog.edcWireResponse();
    line.edcAckFromEdc = dialog.edcAckFromEdc();
    line.edcAckFromEcr = dialog.edcAckFromEcr();
}

// One filled field out of these six is enough, so a raw response without an approval code counts
// too. Terminal id, merchant id, batch, trace and the wire texts are copied into the line but do
// not decide. runSinglePayment uses the answer to choose between a payment line and the plain
// payment fields.
bool hasTerminalResults(const PaymentDialog &dialog)
{
    return !dialog.edcApprovalCode().isEmpty() || !dialog.edcRrn().isEmpty() || !dialog.edcCardholderName().isEmpty()
           || !dialog.edcIssuerId().isEmpty() || !dialog.edcRawRequest().isEmpty()
           || !dialog.edcRawResponse().isEmpty();
}

} // namespace

// --- Services and methods ----------------------------------------------------

void CashierWidget::connectPaymentServices()
{
    // The tab starts with its own EDC service. setTerminalService replaces it afterwards; a
    // service set before this call would be overwritten here.
    m_terminalService = m_edcService;
    connect(m_settingsApiService, &Services::Config::SettingsApiService::paymentMethodsLoaded, this,
            &CashierWidget::onPaymentMethodsLoaded);
    connect(m_settingsApiService, &Services::Config::SettingsApiService::paymentMethodsLoadFailed, this,
            &CashierWidget::onPaymentMethodsLoadFailed);
    // This signal and the two below carry the three possible answers to a submitted sale.
    // submitSale counts on their slots having run by the time its send call returns, so they have
    // to stay direct calls and not become queued ones.
    connect(m_cashierApiService, &Services::Cashier::CashierApiService::soldCreated, this,
            &CashierWidget::onSoldCreated);
    connect(m_cashierApiService, &Services::Cashier::CashierApiService::soldCreateFailed, this,
            &CashierWidget::onSoldCreateFailed);
    connect(m_cashierApiService, &Services::Cashier::CashierApiService::soldPromoLimitExceeded, this,
            &CashierWidget::onSoldPromoLimitExceeded);
    // The button is optional: when the lookup finds none, or something that is no button, the cast
    // gives null and payment starts by the other ways into onPay.
    if (auto *button = qobject_cast<QAbstractButton *>(findShortcutButton(QStringLiteral("paymentBtn"))))
        connect(button, &QAbstractButton::clicked, this, &CashierWidget::onPay);
}

// Stores the pointer without taking ownership. Null is accepted, resolveBankAugmentedName tests
// for it. The dialogs receive the service when they are constructed, so a change here reaches the
// next dialog, not one that is open.
void CashierWidget::setTerminalService(Services::Cashier::TerminalPaymentService *service)
{
    m_terminalService = service;
}

// Fills the session fields of the panel and asks for the machine's payment methods. A session with
// a missing id, or with a status other than 0, is ignored without a message and leaves the earlier
// methods in place.
void CashierWidget::loadPaymentMethodsFor(const Models::Session &session)
{
    if (!sessionIsUsable(&session) || session.status != 0)
        return;
    // Done before the test of the settings service, so the cashier sees session and user name even
    // when no methods can be requested.
    if (m_bottomPanel) {
        m_bottomPanel->sessionEdit()->setText(QString::number(session.id));
        m_bottomPanel->cashierEdit()->setText(session.userName);
    }
    if (!m_settingsApiService) {
        Logger::instance()->warning(QStringLiteral("Cannot load payment methods: no machine_id in session"));
        return;
    }
    Logger::instance()->info(QStringLiteral("Loading payment methods for machine_id=%1").arg(session.machineId));
    // The result comes back through onPaymentMethodsLoaded or onPaymentMethodsLoadFailed; nothing
    // is returned here.
    m_settingsApiService->loadPaymentMethods(session.machineId);
}

// Replaces the whole list, nothing is merged. The payment dialogs are constructed with this list
// and findPaymentMethod searches it; the loop below only writes it to the log.
void CashierWidget::onPaymentMethodsLoaded(const QVariantList &methods)
{
    m_paymentMethods = methods;
    Logger::instance()->info(QStringLiteral("Loaded %1 payment methods").arg(methods.size()));
    for (const QVariant &entry : methods) {
        // An entry that is no map is left out of the log but stays in m_paymentMethods.
        // findPaymentMethod steps over it, because such an entry converts to an empty map.
        if (!entry.canConvert<QVariantMap>())
            continue;
        const QVariantMap method = entry.toMap();
        Logger::instance()->info(QStringLiteral("  - Payment Method: id=%1, name=%2, type=%3, is_cash_count=%4")
                                     .arg(method.value(QStringLiteral("id"), 0).toInt())
                                     .arg(method.value(QStringLiteral("name")).toString(),
                                          method.value(QStringLiteral("type"), QStringLiteral("bank")).toString())
                                     .arg(method.value(QStringLiteral("is_cash_count"), false).toBool() ? 1 : 0));
    }
}

// A failed load also drops the methods loaded earlier. Until the next load findPaymentMethod
// returns an empty map for each id, and singlePaymentLine then builds a cash line.
void CashierWidget::onPaymentMethodsLoadFailed(const QString &message)
{
    Logger::instance()->warning(QStringLiteral("Failed to load payment methods: %1").arg(message));
    m_paymentMethods.clear();
}

// Adds the bank the terminal would use to a method's name, for the receipt and the sent payment
// line. "Debit" with bank "bca" becomes "Debit BCA", while "Debit BCA" or "Debit bca" stays as it
// is, since the comparison is made in upper case. Without an enabled terminal service the name
// comes back unchanged.
QString CashierWidget::resolveBankAugmentedName(const QString &name) const
{
    if (name.isEmpty() || !m_terminalService || !m_terminalService->isEnabled())
        return name;
    const QString bank = m_terminalService->resolvedBankForPaymentMethod(name).toUpper();
    if (bank.isEmpty() || name.toUpper().contains(bank))
        return name;
    return QStringLiteral("%1 %2").arg(name, bank);
}

// First match wins. An empty map means not found, which callers test with isEmpty(). The emptiness
// test inside the loop matters for id 0: an entry that is no map has no id, reads as 0 and would
// end the search too early.
QVariantMap CashierWidget::findPaymentMethod(int methodId) const
{
    for (const QVariant &entry : m_paymentMethods) {
        const QVariantMap method = entry.toMap();
        if (!method.isEmpty() && method.value(QStringLiteral("id")).toInt() == methodId)
            return method;
    }
    return {};
}

// --- Payment-method promotions ----------------------------------------------

void CashierWidget::onPaymentMethodSelected(int paymentMethodId, double amount)
{
    // Reached by the signal of either payment dialog, and called directly by runSinglePayment for
    // the method its dialog opens with. The steps are: drop the line of the method left behind,
    // look for promotions of the new one, evaluate them against the cart, then put the discount
    // into the cart and tell the open dialogs. The amount is logged and has no part in the result.
    Logger::instance()->info(QStringLiteral("onPaymentMethodSelected: paymentMethodId=%1, amount=%2")
                                 .arg(paymentMethodId)
                                 .arg(numberText(amount)));
    if (!m_promotionCache || !m_cartService) {
        Logger::instance()->warning(QStringLiteral("onPaymentMethodSelected: promotionCache or cartService is null"));
        return;
    }
    // The single dialog pays with one method: the previous method's promotion goes with the change.
    const bool fromSplitDialog = m_multiPaymentDialog && sender() == m_multiPaymentDialog;
    // The direct call from runSinglePayment is made before a split dialog exists, because
    // processPayment has just discarded the old one, so it takes this branch as well.
    if (!fromSplitDialog) {
        // The exchange stores the new method and yields the one before. Going from method 3 to 5
        // removes the lines of 3 from the cart and its discount from the dialog. runSinglePayment
        // sets the field to 0 before its first selection, so the first method has no predecessor
        // to remove.
        const int previous = std::exchange(m_singlePromoMethodId, paymentMethodId);
        if (previous > 0 && previous != paymentMethodId) {
            m_cartService->removePaymentPromoLinesForMethod(previous);
            if (m_paymentDialog)
                m_paymentDialog->removePaymentPromoDiscount(previous);
            rebuildTableFromCart();
        }
    }

    // This list only answers whether the method has promotions at all. Whether one applies to this
    // cart and customer, and for how much, is decided by the evaluation further down.
    const QList<QVariant> promotions = m_promotionCache->getPaymentMethodPromotions(paymentMethodId);
    Logger::instance()->info(QStringLiteral("onPaymentMethodSelected: found %1 payment promos for method %2")
                                 .arg(promotions.size())
                                 .arg(paymentMethodId));
    if (promotions.isEmpty()) {
        // A split row without a promotion leaves the other rows' promotions as they are.
        if (fromSplitDialog || !m_cartService->hasPaymentPromoLines())
            return;
        Logger::instance()->info(QStringLiteral(
            "onPaymentMethodSelected: New method has no promos, removing existing payment promo lines"));
        // For the single dialog all payment promotion lines go, whichever method they belong to,
        // because no other method can be paying beside the new one.
        m_cartService->removePaymentPromoLines();
        if (m_paymentDialog)
            m_paymentDialog->removePaymentPromoDiscount(paymentMethodId);
        if (m_multiPaymentDialog)
            m_multiPaymentDialog->removePaymentPromoDiscount(paymentMethodId);
        rebuildTableFromCart();
        return;
    }

    // A second row of the same method gets the method's one promotion, not another line of it.
    if (fromSplitDialog)
        m_cartService->removePaymentPromoLinesForMethod(paymentMethodId);
    // Taken after the removals above, so the evaluation works on the cart without the old line of
    // the method. Otherwise a discount could be worked out on an amount that is already reduced by
    // it.
    const double subtotal = m_cartService->calculateSubtotal();
    const int customerId = m_sale.member().id;
    Logger::instance()->info(QStringLiteral("onPaymentMethodSelected: evaluating with subtotal=%1, customerId=%2")
                                 .arg(numberText(subtotal))
                                 .arg(customerId));
    const QVariantMap result = m_promotionCache->evaluatePromotionsWithPaymentMethod(m_cartService->getItems(),
                                                                                     subtotal, customerId,
                                                                                     paymentMethodId);
    // A result without a discount reads as 0.0 and ends at the test below.
    const double discount = result.value(QStringLiteral("payment_promo_discount"), 0.0).toDouble();
    const bool hasPromo = result.contains(QStringLiteral("payment_promo"));
    Logger::instance()->info(QStringLiteral("onPaymentMethodSelected: payment_promo_discount=%1, has_payment_promo=%2")
                                 .arg(numberText(discount), hasPromo ? QStringLiteral("yes") : QStringLiteral("no")));
    // Written as a negated comparison so that a NaN is turned away together with zero and negative
    // values. The promotion map must be there too, since the cart line takes its ids and name from
    // it.
    if (!(discount > 0.0) || !hasPromo)
        return;
    const QVariantMap promotion = result.value(QStringLiteral("payment_promo")).toMap();
    Logger::instance()->info(QStringLiteral("onPaymentMethodSelected: Applying payment promo '%1', discount=%2")
                                 .arg(promotion.value(QStringLiteral("program_name")).toString(), numberText(discount)));
    // Cart and dialog get the same discount. After the dialog closes the total is worked out again
    // from the cart, so a discount known to just one of them would make the paid amount and the
    // due amount disagree.
    addPaymentPromoRewardLine(promotion, discount, paymentMethodId);
    if (m_multiPaymentDialog)
        m_multiPaymentDialog->applyPaymentPromoDiscount(paymentMethodId, discount);
    if (m_paymentDialog)
        m_paymentDialog->applyPaymentPromoDiscount(paymentMethodId, discount);
}

namespace {
// Programs are often named "Diskon BCA Debit 10%" already: the line reads
// that, not "Diskon Diskon BCA Debit 10%".
QString discountLineName(const QString &programName)
{
    // The blank after the word belongs to the test, and case does not matter: "diskon akhir tahun"
    // is kept as it is, while "Diskonan Toko" still gets the prefix.
    if (programName.startsWith(QLatin1String("Diskon "), Qt::CaseInsensitive))
        return programName;
    return QStringLiteral("Diskon %1").arg(programName);
}
} // namespace

// Turns the discount into a cart line of negative price, which lowers the total without touching
// the goods. A discount of 15000 gives one unit with price, total and final amount of -15000. The
// discount key itself stays 0, so that the reduction is not counted a second time.
void CashierWidget::addPaymentPromoRewardLine(const QVariantMap &promotion, double discount, int paymentMethodId)
{
    if (!m_cartService)
        return;
    // Ids missing in the promotion map become 0, and the line is added all the same.
    const int programId = promotion.value(QStringLiteral("program_id"), 0).toInt();
    const int rewardId = promotion.value(QStringLiteral("reward_id"), 0).toInt();
    const int discountLineProductId = promotion.value(QStringLiteral("discount_line_product_id"), 0).toInt();
    const QString programName = promotion.value(QStringLiteral("program_name")).toString();
    // The barcode carries the method and the current time in milliseconds, so lines added at
    // different moments stay apart. The identifier code carries program and reward without a time
    // and is therefore the same for repeated lines of one reward. The required method id ties the
    // line to the payment method that earned it.
    const QVariantMap line{
        {QStringLiteral("barcode"),
         QStringLiteral("PAYMENT_PROMO_%1_%2").arg(paymentMethodId).arg(QDateTime::currentMSecsSinceEpoch())},
        {QStringLiteral("name"), discountLineName(programName)},
        {QStringLiteral("count"), 1.0},
        {QStringLiteral("price"), -discount},
        {QStringLiteral("total"), -discount},
        {QStringLiteral("final"), -discount},
        {QStringLiteral("discount"), 0.0},
        {QStringLiteral("unit_id"), 1},
        {QStringLiteral("is_reward_line"), true},
        {QStringLiteral("is_payment_promo"), true},
        {QStringLiteral("required_payment_method_id"), paymentMethodId},
        {QStringLiteral("reward_id"), rewardId},
        {QStringLiteral("discount_line_product_id"), discountLineProductId},
        {QStringLiteral("program_id"), programId},
        {QStringLiteral("reward_identifier_code"), QStringLiteral("PAYMENT_PROMO_%1_%2").arg(programId).arg(rewardId)},
    };
    m_cartService->addRewardItem(line);
    Logger::instance()->debug(QStringLiteral("[CashierWidget] Payment promo reward line added: %1 discount= %2")
                                  .arg(line.value(QStringLiteral("name")).toString(), numberText(discount)));
    // The table is rebuilt from the cart, so the new line shows up behind the open payment dialog.
    rebuildTableFromCart();
}

// Answers the split dialog when a row with a promotion goes away. The lines of this one method
// leave the cart and the open dialogs lower their discount; other rows keep their promotions, and
// nothing is evaluated again.
void CashierWidget::onPaymentPromotionRemoved(int paymentMethodId)
{
    if (!m_cartService)
        return;
    Logger::instance()->info(QStringLiteral("onPaymentPromotionRemoved: removing promo for method %1").arg(paymentMethodId));
    m_cartService->removePaymentPromoLinesForMethod(paymentMethodId);
    if (m_multiPaymentDialog)
        m_multiPaymentDialog->removePaymentPromoDiscount(paymentMethodId);
    if (m_paymentDialog)
        m_paymentDialog->removePaymentPromoDiscount(paymentMethodId);
    rebuildTableFromCart();
}

// --- Entries -----------------------------------------------------------------

void CashierWidget::onPay()
{
    // Tested here as well as in processPayment, because the evaluation below comes first and must
    // not change a cart whose payment is already running.
    if (m_paymentRunning || m_busy) {
        Logger::instance()->info(QStringLiteral("onPay: a payment or a wait is running; nothing started"));
        return;
    }
    if (m_sale.held()) {
        processPayment(); // the kept sale is resent as it is: no evaluation may change it
        return;
    }
    // This looks at the rows the cashier sees; processPayment tests the cart service itself again
    // before it takes money.
    if (m_itemTable && m_itemTable->rowCount() > 0) {
        // Done before processPayment so that the total offered in the dialog includes the
        // promotions of the newest lines. The flag set next keeps processPayment from repeating a
        // lookup that failed only a moment ago.
        evaluatePromotions();
        m_promotionsJustEvaluated = true; // that was the payment's lookup
        processPayment();
        return;
    }
    PlainMessageBox::warning(this, tr("Empty Cart"), tr("Cart is empty. Please add items first."));
}

void CashierWidget::processPayment(int, double, int, const QString &, double)
{
    // One submission at a time: keys and clicks while a payment runs or waits start nothing.
    const bool justEvaluated = std::exchange(m_promotionsJustEvaluated, false);
    // The just-evaluated flag has been taken and cleared before this return, so a refused call
    // cannot leave it behind for a later payment.
    if (m_paymentRunning || m_busy) {
        Logger::instance()->info(QStringLiteral("processPayment: a payment or a wait is running; nothing started"));
        return;
    }
    {
        // Both flags hold for this inner block and are put back at its closing brace. That has to
        // happen before the queue is drained further down, since the queued entries are meant for
        // a tab that is free again.
        QScopedValueRollback<bool> running(m_paymentRunning, true);
        QScopedValueRollback<bool> busy(m_busy, true);
        // A kept sale comes before the session and cart tests, because it is finished from its own
        // stored data. One that was never sent and is not fully paid gets more payment rows; any
        // other is sent again unchanged.
        if (m_sale.held() && completesOnF2()) {
            completeHeldSale();
        } else if (m_sale.held()) {
            resendHeldSale();
        } else if (!sessionIsUsable(m_currentSession.get())) {
            PlainMessageBox::warning(this, tr("No Session"), tr("No active session found. Please open a session first."));
        } else if (!m_cartService || m_cartService->itemCount() == 0) {
            PlainMessageBox::warning(this, tr("Empty Cart"), tr("Please add items to cart before payment."));
        } else if (!mayPayBesideLockedSales()) {
            // Refused or cancelled: the cart stays as it is.
        } else {
            // When onPay has just asked, a failure is not asked again. If this lookup fails too,
            // the payment still goes on, and runSinglePayment puts a warning into the dialog.
            if (m_promotionsUnverified && !justEvaluated) {
                // The last lookup failed: the newest lines may lack their promotion. Asked once more.
                Logger::instance()->warning(
                    QStringLiteral("processPayment: promotions not verified; asking the promotion lookup again"));
                evaluatePromotions();
            }
            // Tested twice on purpose: the load is tried when the tax is unknown, and the second
            // test sees whether it succeeded. Without a known tax the total is uncertain, so no
            // receipt number is requested and no dialog opens.
            if (!m_taxKnown)
                loadTax();
            if (!m_taxKnown) {
                // When explainRefusedLogin returns true the cashier has already been told the
                // reason, and a second box about the connection would mislead.
                if (!explainRefusedLogin())
                    PlainMessageBox::warning(this, tr("Pajak Belum Dimuat"),
                                     tr("Konfigurasi pajak belum termuat dari server, jadi total belum pasti. "
                                        "Pembayaran ditahan; periksa koneksi lalu tekan F2 lagi."));
            } else if (ensureReceiptNumber()) {
                // Both totals are read before the dialog opens and serve as its starting point. A
                // payment promotion chosen in the dialog changes the cart afterwards, which is why
                // the dialog runners compute the total anew before they submit.
                const double taxTotal = m_cartService->calculateTotalTax();
                const double total = m_cartService->calculateTotal();
                m_sale.payment().open(total);
                // The dialogs of the previous payment live until here, because their results are
                // still read after they close. They have to be gone before the next one is built,
                // as other methods take a non-null pointer for an open dialog.
                discardPaymentDialogs();
                // The question comes first: a cashier who declines because of the short quota
                // leaves no reservation behind.
                if (promptQuotaShortfall() && reserveLimitedPromotions())
                    runSinglePayment(total, taxTotal);
            }
        }
    }
    // Scans that came while the sale was submitted go on now; a bare Enter is no scan.
    m_queuedEntries.removeAll(QString());
    // A tab that is closing itself leaves the queue alone; otherwise a late scan could still be
    // rung up in it.
    if (!m_closingSelf)
        drainQueuedEntries();
}

// Supplies the list of locked sales that mayPayBesideLockedSales reads. While no query is set,
// payment is not held back by other tabs.
void CashierWidget::setLockedSalesQuery(LockedSalesQuery query)
{
    m_lockedSalesQuery = std::move(query);
}

std::optional<CashierWidget::LockedSale> CashierWidget::unsettledSale() const
{
    // A number that holds another sale cannot record this one: ringing the goods up again is the way out.
    if (!m_sale.held() || lockNeedsSupervisor())
        return std::nullopt;
    // The tab's display text is left empty here. approveBesideLockedSales prints that field, so it
    // has to be filled in before this entry is shown to a cashier.
    return LockedSale{m_tabId, QString(), m_sale.held()->number, m_sale.held()->total};
}

// Asks for a supervisor when another tab has an unsettled sale, since the same goods might be sold
// twice. This tab's own entry is taken out of the list by its tab id. True means the payment may
// go on.
bool CashierWidget::mayPayBesideLockedSales()
{
    if (!m_lockedSalesQuery)
        return true;
    QList<LockedSale> others = m_lockedSalesQuery();
    others.removeIf([this](const LockedSale &lock) { return lock.tabId == m_tabId; });
    // Fallback name for the message and the log. If the tab sits in a tab widget, the title the
    // cashier sees is used instead.
    QString where = QStringLiteral("tab %1").arg(m_tabId);
    if (const TabWidget *group = enclosingTabWidget(); group && group->indexOf(this) >= 0)
        where = group->tabText(group->indexOf(this));
    return approveBesideLockedSales(this, others, BesideLock::Payment, where);
}

// Shared by payment and by the opening of a new tab; the action only changes the wording. No locks
// means approval without a box. Otherwise two steps are needed: the cashier must ask for the
// supervisor, and the supervisor must approve. Each of the two outcomes is logged with the numbers
// of the locked sales.
bool CashierWidget::approveBesideLockedSales(QWidget *parent, const QList<LockedSale> &locks, BesideLock action,
                                             const QString &where)
{
    if (locks.isEmpty())
        return true;
    // Two versions of the same list: one with formatted currency for the box, one with plain
    // numbers for the log.
    QStringList lines;
    QStringList logged;
    for (const LockedSale &lock : locks) {
        lines.append(tr("• %1: nomor struk %2, total %3")
                         .arg(lock.tab, lock.number, Cashier::ItemTable::formatCurrency(lock.total)));
        logged.append(QStringLiteral("%1 of %2 (total %3)").arg(lock.number, lock.tab, numberText(lock.total)));
    }
    const bool newTab = action == BesideLock::NewTab;
    const QString what = newTab ? QStringLiteral("A new cashier tab") : QStringLiteral("Payment on %1").arg(where);
    // List and action text go in through one arg call with two values, so a "%2" that happens to
    // stand in a tab's title is not taken for a placeholder.
    QMessageBox box(QMessageBox::Warning, tr("Transaksi Lain Terkunci"),
                    tr("Transaksi berikut belum selesai dan hasilnya belum pasti; server mungkin sudah mencatatnya:\n\n"
                       "%1\n\nJangan menjual barang yang sama lagi: selesaikan transaksi itu dengan F2 di tabnya. "
                       "%2 hanya dengan persetujuan supervisor.")
                        .arg(lines.join(QLatin1Char('\n')),
                             newTab ? tr("Membuka tab baru") : tr("Membayar di %1").arg(where)),
                    QMessageBox::NoButton, parent);
    // Tab titles are shown as they are written, not read as rich text.
    box.setTextFormat(Qt::PlainText);
    QPushButton *back = box.addButton(tr("Kembali"), QMessageBox::RejectRole);
    QPushButton *ask = box.addButton(tr("Minta Supervisor"), QMessageBox::AcceptRole);
    // Default and escape button are both the way back, so neither Enter nor Esc can start the
    // supervisor request by accident.
    box.setDefaultButton(back);
    box.setEscapeButton(back);
    box.exec();
    // Compared with the asking button, not with the back button: any other way of leaving the box
    // counts as a refusal.
    if (box.clickedButton() != ask) {
        Logger::instance()->info(
            QStringLiteral("%1 not started: sale %2 is locked").arg(what, logged.join(QStringLiteral(", "))));
        return false;
    }
    // Filled in by the approval dialog and used for the log line, which records who allowed the
    // action.
    QString managerName;
    if (!Dialogs::ManagerApprovalDialog::requestApproval(tr("Continue while another sale is locked"), managerName,
                                                         parent)) {
        Logger::instance()->info(QStringLiteral("%1 refused: no approval while sale %2 is locked")
                                     .arg(what, logged.join(QStringLiteral(", "))));
        return false;
    }
    Logger::instance()->warning(QStringLiteral("%1 approved by %2 while sale %3 is locked - the same goods must not "
                                               "be sold twice")
                                    .arg(what, managerName, logged.join(QStringLiteral(", "))));
    return true;
}

// Makes sure that the sale has its number before a payment can start. A number reserved in an
// earlier attempt is used again, so pressing F2 after a cancelled payment does not consume another
// one. False means the cashier has been told why and nothing was paid.
bool CashierWidget::ensureReceiptNumber()
{
    if (!m_sale.number().isEmpty())
        return true;
    setSaleNumberText(tr("Requesting..."));
    // The session is dereferenced without a test; processPayment has checked it before it comes
    // here.
    if (m_sale.requestNumber(*m_receiptNumberApiService, m_currentSession->machineId)) {
        // Saved at once, before a dialog opens, so that the stored transaction and the reserved
        // number belong together from the start.
        savePendingTransaction();
        return true;
    }
    if (explainRefusedLogin())
        return false;
    PlainMessageBox::warning(this, tr("Nomor Struk Belum Ada"),
                         tr("Nomor struk tidak dapat diminta dari server. Transaksi hanya dibayar dengan nomor "
                            "struk; periksa koneksi lalu tekan F2 lagi."));
    return false;
}

// A warning, not a refusal: the quota covers just a part of the units and the rest is sold at
// normal price. With 5 qualifying units and a quota of 3 the line reads 3 of 5 units, 3 left. With
// no shortfalls it returns true without a box.
bool CashierWidget::promptQuotaShortfall()
{
    const QVariantList &shortfalls = m_sale.promoQuotaShortfalls();
    if (shortfalls.isEmpty())
        return true;
    QStringList lines;
    for (const QVariant &entry : shortfalls) {
        const QVariantMap shortfall = entry.toMap();
        lines.append(tr("• %1: hanya %2 dari %3 unit dapat promo (sisa kuota %4)")
                         .arg(shortfall.value(QStringLiteral("program_name")).toString())
                         .arg(shortfall.value(QStringLiteral("effective_qty")).toDouble())
                         .arg(shortfall.value(QStringLiteral("qualifying_qty")).toDouble())
                         .arg(shortfall.value(QStringLiteral("remaining_qty")).toDouble()));
    }
    QMessageBox box(QMessageBox::Question, tr("Kuota Promo Tidak Cukup"),
                    tr("Kuota promo berikut tidak menutup semua item di keranjang:\n\n%1\n\nSisanya dihitung harga "
                       "normal. Lanjutkan pembayaran?")
                        .arg(lines.join(QLatin1Char('\n'))),
                    QMessageBox::NoButton, this);
    QPushButton *go = box.addButton(tr("Lanjut Bayar"), QMessageBox::AcceptRole);
    box.addButton(tr("Batal"), QMessageBox::RejectRole);
    box.setDefaultButton(go);
    box.exec();
    // Cancelling or closing the box gives false and ends the payment before anything is reserved.
    // Enter continues, because the paying button is the default.
    return box.clickedButton() == go;
}

// Claims the quota of limited promotions before money is taken. An empty list means nothing was
// refused. When a program is refused no dialog opens; the cashier is shown which promotions ran
// out, unless the cause was a refused login. It needs the session that processPayment has checked.
bool CashierWidget::reserveLimitedPromotions()
{
    const QVariantList refused =
        m_sale.reserveLimitedPromotions(*m_promotionCache, m_currentSession->id, m_currentSession->machineId);
    if (refused.isEmpty())
        return true;
    Logger::instance()->warning(
        QStringLiteral("processPayment: promotion quota not reserved for %1 program(s); no payment started")
            .arg(refused.size()));
    // Refused for the login, the reservation says nothing of the quota: no item is to be removed.
    if (explainRefusedLogin())
        return false;
    showPromoLimitBox(refused);
    return false;
}

// Shows the programs whose quota does not suffice and asks the cashier to remove their items. The
// template passed on gives the form of one line: name, units left, units wanted.
void CashierWidget::showPromoLimitBox(const QVariantList &programs)
{
    const QString lines =
        SaleMoney::promoLimitLines(programs, tr("• %1: sisa %2 unit, transaksi minta %3 unit"));
    PlainMessageBox::warning(this, tr("Promo Limit Terlampaui"),
                         tr("Transaksi tidak bisa di-process karena promo berikut sudah habis kuotanya:\n\n%1\n\n"
                            "Silakan hapus item promo dari cart, lalu coba bayar lagi.")
                             .arg(lines));
}

// --- The dialogs ---------------------------------------------------------------

void CashierWidget::runSinglePayment(double total, double taxTotal)
{
    // Kept in the member after it closes, because the paid line, the surcharge and the terminal
    // results are read from it below. discardPaymentDialogs deletes it before the next payment.
    m_paymentDialog = new PaymentDialog(total, m_paymentMethods, this, m_terminalService);
    connect(m_paymentDialog, &PaymentDialog::paymentMethodSelected, this, &CashierWidget::onPaymentMethodSelected);
    // Called while the dialog is still open, once the terminal has approved. It builds the line
    // from the dialog as it stands and stores it, so the approval is not held in the dialog alone
    // until the cashier confirms.
    m_paymentDialog->setApprovalKeeper([this] {
        Models::PaymentLines lines;
        lines.addPaymentLine(singlePaymentLine(*m_paymentDialog));
        keepTerminalApproval(lines);
    });
    // The payment is not stopped for a failed lookup, but the cashier must see that a discount may
    // be missing from the total.
    if (m_promotionsUnverified) {
        Logger::instance()->warning(QStringLiteral("runSinglePayment: the payment opens with promotions not verified"));
        m_paymentDialog->setPromotionWarning(unverifiedPromotionsTitle(), unverifiedPromotionsInstruction());
    }
    // Cleared so that the method of the previous sale is not mistaken for one that was changed in
    // this dialog.
    m_singlePromoMethodId = 0;
    // A method preselected by the constructor was set before the connection above existed, so its
    // promotion has to be requested by hand. The member pointer is already set by now and the
    // dialog receives the discount.
    if (m_paymentDialog->paymentMethodId() > 0)
        onPaymentMethodSelected(m_paymentDialog->paymentMethodId(), total);
    const int result = m_dialogs->runPayment(m_paymentDialog);
    // Covers the change to the split dialog as well: no approval of the single dialog may stay
    // attached to the sale when the split dialog begins.
    if (result != QDialog::Accepted)
        dropKeptApproval(); // the dialog asked before leaving an approval behind
    // Cancelling takes back the payment promotion, which was granted for a method that is not used
    // now. The goods and their other promotions stay in the cart.
    if (result == QDialog::Rejected) {
        m_cartService->removePaymentPromoLines();
        rebuildTableFromCart();
        return;
    }
    if (result == PaymentDialog::SplitPaymentResult) {
        // The split dialog starts from the cart without the single dialog's payment promotion.
        m_cartService->removePaymentPromoLines();
        rebuildTableFromCart();
        // The total is computed after the promotion lines are gone. Tax aside, a cart of 100000
        // with a payment discount of 10000 opens the split dialog with 100000 again, not with
        // 90000.
        runSplitPayment(m_cartService->calculateTotal());
        return;
    }
    if (result != QDialog::Accepted)
        return;

    // The dialog has closed but still exists, so its values can be read by reference until it is
    // discarded.
    const PaymentDialog &dialog = *m_paymentDialog;
    const Models::PaymentLine paid = singlePaymentLine(dialog);
    const double amount = paid.amount;
    const double additionalCharge = dialog.additionalCharge();
    Services::Cashier::SalePayment &payment = m_sale.payment();
    // Records the payment with the totals known when the dialog opened; refreshTotals below brings
    // in those of the current cart. Both happen before the submission, as its payment type is read
    // from this object.
    payment.paySingle(paid, additionalCharge, m_cartService->calculateSubtotal(), taxTotal, total);
    if (!m_cashierApiService)
        return;

    // Checked again against the cart as it is now, not as the dialog saw it.
    const double freshSubtotal = m_cartService->calculateSubtotal();
    // Includes a payment promotion added while the dialog was open, which the total passed into
    // this method does not know.
    const double freshTotal = m_cartService->calculateTotal();
    // The returned total is the one placed in the submission, while the check further down
    // compares the payment with the fresh cart total.
    const double sentTotal = payment.refreshTotals(freshSubtotal, freshTotal);

    Services::Cashier::SaleSubmission submission = newSubmission(freshSubtotal, sentTotal);
    // The sale travels in one of two forms. Terminal results need a payment line, as just that
    // form carries approval code, RRN and the raw texts. Cash and other payments without such
    // results use the plain fields.
    if (hasTerminalResults(dialog)) {
        // One approved terminal payment travels as a payment line with its approval.
        submission.multiPayment = true;
        submission.paymentLines.addPaymentLine(paid);
    } else {
        submission.paymentType = payment.type();
        submission.paymentMethodId = paid.paymentMethodId;
        submission.payment = amount;
        submission.additionalCharge = additionalCharge;
        submission.cardNumber = paid.cardNumber;
        submission.responseCode = paid.responseCode;
    }

    // A total of zero or less leaves nothing to be paid, so there is no minimum to check.
    if (freshTotal > 0) {
        const double due = SaleMoney::amountDue(freshTotal, paid.isCash(), additionalCharge);
        // Half a unit of tolerance absorbs rounding. With 50000 due, 49999.6 is accepted because
        // adding 0.5 gives 50000.1, and 49999.4 is refused because it gives 49999.9.
        if (amount + 0.5 < due) {
            PlainMessageBox::critical(
                this, tr("Validasi Pembayaran Gagal"),
                tr("Pembayaran Rp %1 lebih kecil dari total Rp %2 (kurang Rp %3).\n\nValidasi ulang pasca-dialog "
                   "menolak transaksi ini. Kemungkinan ada perubahan cart atau input nominal antara klik Pay dan "
                   "submit. Coba ulang dari awal dengan input nominal yang benar.")
                    .arg(QString::number(std::trunc(amount), 'f', 0), QString::number(std::trunc(due), 'f', 0),
                         QString::number(std::trunc(due - amount), 'f', 0)));
            Logger::instance()->warning(
                QStringLiteral("Post-dialog payment revalidate REJECT: paid=%1 finalEffective=%2 freshTotal=%3 "
                               "selectedAdditionalCharge=%4")
                    .arg(numberText(amount), numberText(due), numberText(freshTotal), numberText(additionalCharge)));
            // Goes through the same decision as a refused sending. An approval from the terminal
            // must not be lost, so such a sale is kept locked; a sale without one stays open for
            // another attempt.
            holdSubmission(submission, QStringLiteral("revalidation refused it"));
            return;
        }
    }
    submitSale(submission);
}

// Pays with several rows. Promotions come and go with the rows by way of the two connected
// signals, so the cart can differ from the given total when the dialog closes. The totals are
// therefore computed again before validation and submission.
void CashierWidget::runSplitPayment(double total)
{
    m_multiPaymentDialog = new MultiPaymentDialog(total, m_paymentMethods, this, m_terminalService);
    connect(m_multiPaymentDialog, &MultiPaymentDialog::paymentMethodSelected, this,
            &CashierWidget::onPaymentMethodSelected);
    connect(m_multiPaymentDialog, &MultiPaymentDialog::paymentPromotionRemoved, this,
            &CashierWidget::onPaymentPromotionRemoved);
    // The dialog hands over all its rows each time, not just the new one, so the kept record is
    // replaced as a whole.
    m_multiPaymentDialog->setApprovalKeeper(
        [this](const Models::PaymentLines &rows) { keepTerminalApproval(rows); });
    const int result = m_dialogs->runMultiPayment(m_multiPaymentDialog);
    // Copied out right after the dialog, so that the validation and the submission work on the
    // same fixed rows.
    const Models::PaymentLines lines = m_multiPaymentDialog->paymentLines();
    if (result != QDialog::Accepted)
        dropKeptApproval(); // the dialog asked before leaving its approvals behind
    // Takes back what the rows brought into the cart: voucher lines and payment promotions. It is
    // used when the dialog is cancelled or has no rows. A failed validation does not use it,
    // because the sale may then be kept with exactly these lines.
    const auto undo = [this] {
        removeVoucherRewardLines();
        m_cartService->removePaymentPromoLines();
        rebuildTableFromCart();
    };
    if (result != QDialog::Accepted) {
        undo();
        return;
    }
    // An accepted dialog can still come without rows. Nothing was paid then, and it is handled
    // like a cancelled one.
    if (lines.count() == 0) {
        PlainMessageBox::warning(this, tr("Error"), tr("No payment methods selected."));
        undo();
        return;
    }

    Services::Cashier::SalePayment &payment = m_sale.payment();
    payment.paySplit(lines, m_multiPaymentDialog->change());
    if (!m_cashierApiService)
        return;

    const double freshSubtotal = m_cartService->calculateSubtotal();
    const double freshTotal = m_cartService->calculateTotal();
    const double sentTotal = payment.refreshTotals(freshSubtotal, freshTotal);
    // Rows may have added or removed promotion and voucher lines, so the tax is read from the cart
    // again and not carried over from before the dialog.
    payment.setTax(m_cartService->calculateTotalTax());

    Services::Cashier::SaleSubmission submission = newSubmission(freshSubtotal, sentTotal);
    submission.multiPayment = true;
    submission.paymentLines = lines;

    QString error;
    // The rows are tested against the total that is really sent. The reason for a refusal comes
    // back in the error text and is shown and logged.
    if (!lines.isValidForSubmit(sentTotal, &error)) {
        PlainMessageBox::critical(this, tr("Validasi Pembayaran Gagal"),
                              tr("%1\n\nValidasi ulang pasca-dialog menolak transaksi ini. Coba ulang dari awal.")
                                  .arg(error));
        Logger::instance()->warning(
            QStringLiteral("Post-dialog split payment revalidate REJECT: paid=%1 freshTotal=%2 (%3)")
                .arg(numberText(lines.totalAmount()), numberText(freshTotal), error));
        holdSubmission(submission, QStringLiteral("revalidation refused it"));
        return;
    }
    submitSale(submission);
}

// --- Submission and the kept terminal payment ------------------------------------

void CashierWidget::submitSale(const Services::Cashier::SaleSubmission &submission)
{
    // The one way out for first sendings and for resends. Callers must have reserved the number
    // and filled in the payment before they come here. A sale in the plain form has no rows and is
    // logged as one payment line.
    Logger::instance()->info(QStringLiteral("Submitting sale %1: total=%2, %3 payment line(s)")
                                 .arg(submission.number, numberText(submission.total))
                                 .arg(submission.multiPayment ? submission.paymentLines.count() : 1));
    // The answer arrives in onSoldCreated / onSoldCreateFailed / onSoldPromoLimitExceeded before the call returns.
    // Until then the cashier sees that the sale is on its way, not a frozen screen.
    QPointer<Cashier::BottomPanel> panel(m_bottomPanel);
    // Held through a guarded pointer, because the answer is handled inside the send call and the
    // panel may be gone when it returns.
    if (panel)
        panel->showBusy(tr("Menyimpan transaksi %1...").arg(submission.number));
    // Override cursors form a stack, so each one set needs exactly one restore. The guard below
    // supplies it on each way out of the method.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Captures the panel pointer and not the tab, so it does not depend on the tab still being
    // there after the send.
    const auto endBusy = qScopeGuard([panel] {
        QApplication::restoreOverrideCursor();
        if (panel)
            panel->hideBusy();
    });
    // On disk, locked, before the request goes out (the tab's own save: a refused file stays aside).
    m_sale.send(*m_cashierApiService, submission, [this] { savePendingTransaction(); });
}

// Builds the payment line from the dialog's current state. It is called when the terminal
// approves, with the dialog still open, and again after acceptance, so both records have the same
// form. The method id comes from the dialog, its name and kind from the loaded list.
Models::PaymentLine CashierWidget::singlePaymentLine(const PaymentDialog &dialog) const
{
    const int methodId = dialog.paymentMethodId();
    const QVariantMap method = findPaymentMethod(methodId);
    const bool cash = method.isEmpty() || Money::isCashMethod(method);
    QString methodName = method.isEmpty() ? tr("Cash") : method.value(QStringLiteral("name")).toString();
    // Cash keeps its plain name; the bank is added for other methods only, as it depends on the
    // terminal.
    if (!cash)
        methodName = resolveBankAugmentedName(methodName);
    Models::PaymentLine line(methodId, methodName, cash ? QStringLiteral("cash") : QStringLiteral("bank"),
                             dialog.paymentAmount(), cash);
    line.cardNumber = dialog.cardNumber();
    line.responseCode = dialog.responseCode();
    // Copied for cash too; the terminal fields are then whatever the dialog holds, normally empty.
    copyTerminalResults(dialog, line);
    return line;
}

void CashierWidget::keepTerminalApproval(const Models::PaymentLines &lines)
{
    // A kept sale is resent without a dialog; any other kept approval is this dialog's own.
    if (!m_cartService || !sessionIsUsable(m_currentSession.get())
        || (m_sale.isLocked() && !m_sale.approvalKeptInDialog()))
        return;
    const double total = m_cartService->calculateTotal();
    // The cart total is limited to zero from below: a cart of -5000 is stored with a total of 0.
    Services::Cashier::SaleSubmission submission = newSubmission(m_cartService->calculateSubtotal(), total > 0 ? total : 0.0);
    submission.multiPayment = true;
    submission.paymentLines = lines;
    // The rows are the complete current state. If none of them has an approval any more, the
    // earlier record is outdated and must be dropped instead of being replaced by one without an
    // approval.
    if (!submission.hasTerminalApproval()) {
        dropKeptApproval(); // the approved row was deleted
        return;
    }
    // True for the first approval of this dialog. Later calls renew the record and the stored
    // file, but are not logged again.
    const bool first = m_sale.keepDialogApproval(submission);
    savePendingTransaction(); // on disk before the terminal's mark is cleared
    if (!first)
        return;
    const Models::PaymentLine line = m_sale.held()->approvedLine();
    Logger::instance()->info(QStringLiteral("Terminal approval kept for sale %1 before Pay: approval code %2, RRN %3, "
                                            "amount %4, %5 payment line(s)")
                                 .arg(m_sale.held()->number, line.approvalCode, line.rrn, numberText(line.amount))
                                 .arg(lines.count()));
}

// Does nothing unless the approval belongs to a dialog, so the payment methods can call it after
// each dialog that was not accepted. A sale kept for another reason is not touched.
void CashierWidget::dropKeptApproval()
{
    if (!m_sale.approvalKeptInDialog())
        return;
    // Read before the record is dropped, so the log still has the data needed for a void on the
    // terminal.
    const Models::PaymentLine line = m_sale.held() ? m_sale.held()->approvedLine() : Models::PaymentLine();
    Logger::instance()->warning(QStringLiteral("Terminal approval of sale %1 left in the payment dialog (approval code "
                                               "%2, RRN %3, amount %4); it is no longer kept - void it on the terminal")
                                    .arg(m_sale.number(), line.approvalCode, line.rrn, numberText(line.amount)));
    m_sale.dropDialogApproval();
    // Writes the transaction again after the drop, so the stored state no longer contains the
    // approval.
    savePendingTransaction();
}

// Fills in what the sale and the session know, such as the receipt number; the caller adds the
// payment. The session must exist, which the callers have checked beforehand.
Services::Cashier::SaleSubmission CashierWidget::newSubmission(double subtotal, double total) const
{
    return m_sale.newSubmission(*m_currentSession, subtotal, total);
}

// For a sale refused by the check on this side, before any request went out. Treating it as a
// refusal expresses that the middleware has not recorded it, so only a terminal approval is a
// reason to keep it.
void CashierWidget::holdSubmission(const Services::Cashier::SaleSubmission &submission, const QString &reason)
{
    settleSubmission(submission, Services::Cashier::CashierApiService::Failure::Refused, reason);
}

// Decides with Sale::settle what becomes of a sale that was not recorded. Kept means it stays
// locked with its payment and has to be resent or abandoned. Released means a lock that existed is
// gone. With any other result the stored state and the display stay as they are.
void CashierWidget::settleSubmission(const Services::Cashier::SaleSubmission &submission,
                                     Services::Cashier::CashierApiService::Failure failure, const QString &reason)
{
    using Outcome = Services::Cashier::SaleSubmission::Outcome;
    using Settled = Services::Cashier::Sale::Settled;
    const Settled settled = m_sale.settle(submission, failure);
    if (settled != Settled::Kept) {
        // Not recorded and nothing approved on a terminal: the sale stays open under its number.
        if (settled == Settled::Released) {
            savePendingTransaction();
            showCartLock();
        }
        return;
    }
    // Read before it is known whether there is an approval; its values are used only in the branch
    // that has tested for one.
    const Models::PaymentLine line = m_sale.held()->approvedLine();
    if (m_sale.held()->hasTerminalApproval()) {
        Logger::instance()->warning(
            QStringLiteral("Terminal-approved payment kept for sale %1 (%2): approval code %3, RRN %4, amount %5; "
                           "the cart is locked until the sale is recorded")
                .arg(m_sale.held()->number, reason, line.approvalCode, line.rrn, numberText(line.amount)));
    } else {
        Logger::instance()->warning(
            QStringLiteral("Sale %1 kept locked (%2): total %3; %4")
                .arg(m_sale.held()->number, reason, numberText(m_sale.held()->total),
                     m_sale.held()->outcome == Outcome::NumberTaken
                         ? QStringLiteral("the middleware holds another sale under its number")
                         : QStringLiteral("the middleware may have recorded it, F2 resends it")));
    }
    // Stored first, then shown: the lock has to survive a restart before the cashier is told to
    // press F2.
    savePendingTransaction();
    showCartLock();
}

// The reason for the lock in the cashier's words, empty without a kept sale. The order matters: a
// number taken by another sale comes first, even when a card was approved, because resending no
// longer helps then. Next comes an approved card, and last a sale whose answer is missing.
QString CashierWidget::heldSaleText() const
{
    if (!m_sale.held())
        return {};
    if (m_sale.held()->outcome == Services::Cashier::SaleSubmission::Outcome::NumberTaken)
        return tr("Server menyimpan transaksi lain dengan nomor struk %1, jadi transaksi ini belum tercatat.")
            .arg(m_sale.held()->number);
    if (m_sale.held()->hasTerminalApproval()) {
        const Models::PaymentLine line = m_sale.held()->approvedLine();
        return tr("Pembayaran %1 sebesar %2 sudah disetujui di EDC (approval %3, RRN %4), tetapi transaksi belum "
                  "tercatat di server.")
            .arg(line.paymentMethodName, formatCurrency(line.amount), line.approvalCode, line.rrn);
    }
    return tr("Transaksi %1 sebesar %2 sudah dikirim ke server, tetapi hasilnya belum diketahui: server mungkin sudah "
              "mencatatnya.")
        .arg(m_sale.held()->number, formatCurrency(m_sale.held()->total));
}

// Brings the code field and the notice in line with the sale, and is called after each step that
// may set or lift the lock. The exchange with m_lockShown shows whether the state changed. Without
// a lock before or now it does nothing.
void CashierWidget::showCartLock()
{
    const bool locked = m_sale.held().has_value();
    const bool wasLocked = std::exchange(m_lockShown, locked);
    QLineEdit *code = m_itemEntryFields->codeEdit();
    if (locked) {
        // Saved at the change to locked only. On a repeated call the field already shows the lock
        // text, and saving that would put it back as the normal placeholder later.
        if (!wasLocked)
            m_codePlaceholder = code->placeholderText();
        // Also when it was locked already: the reason may have changed (an approval now also without an answer).
        code->setPlaceholderText(lockPlaceholder());
        m_infoFeedService->setStandingNotice(tr("Transaksi terkunci"), heldSaleText() + QLatin1Char(' ') + lockAdvice());
        return;
    }
    // Without an earlier lock there is no saved placeholder and no notice to remove, and the
    // store's messages need no reload.
    if (!wasLocked)
        return;
    code->setPlaceholderText(m_codePlaceholder);
    // The lock's notice goes now, whatever the store's messages say (or fail to say) when they come back.
    m_infoFeedService->clearStandingNotice();
    // The standing notice had taken the place of the store's messages, so they are requested
    // again.
    m_posInfoApiService->loadActiveMessages(0, 50);
}

// True when the middleware holds a different sale under the number. Such a sale can only be
// abandoned, so unsettledSale leaves it out and both lock texts point to the cancellation.
bool CashierWidget::lockNeedsSupervisor() const
{
    return m_sale.held() && m_sale.held()->outcome == Services::Cashier::SaleSubmission::Outcome::NumberTaken;
}

QString CashierWidget::lockPlaceholder() const
{
    // Short: the field is narrow on a 1024 px screen; the ticker and the boxes say the rest.
    if (lockNeedsSupervisor())
        return tr("TERKUNCI: Batalkan Transaksi");
    // Tells apart what F2 will do, by the same test that processPayment uses, so text and action
    // agree.
    if (completesOnF2())
        return tr("TERKUNCI: F2 bayar sisanya");
    return tr("TERKUNCI: F2 kirim ulang");
}

QString CashierWidget::lockAdvice() const
{
    // Another sale holds the number: resending cannot record this one, only the supervisor can end it.
    if (lockNeedsSupervisor())
        return tr("Mengirim ulang tidak dapat mencatatnya. Minta supervisor membatalkan transaksi ini (Batalkan "
                  "Transaksi), lalu ulangi sebagai transaksi baru.");
    // Names the rest as the amount due for the rows minus what they already pay. With 100000 due
    // and 60000 approved, the text asks for 40000. The lower limit of zero keeps a negative amount
    // out of the text.
    if (m_sale.held() && completesOnF2())
        return tr("Pembayaran yang sudah disetujui belum menutup total: tekan F2 untuk membayar sisanya Rp %1; "
                  "kartu yang sudah disetujui tidak ditagih lagi.")
            .arg(Money::formatRupiah(std::max(0.0, Services::Cashier::SaleMoney::splitAmountDue(m_sale.held()->paymentLines,
                                                                                      m_sale.held()->total)
                                                       - m_sale.held()->paymentLines.totalAmount())));
    // Says explicitly that the card is not charged again, since a cashier might otherwise hesitate
    // to press F2 after an approval.
    if (m_sale.held() && m_sale.held()->hasTerminalApproval())
        return tr("Tekan F2 untuk mengirim ulang transaksi yang sama; kartu tidak ditagih lagi.");
    return tr("Tekan F2 untuk mengirim ulang transaksi yang sama dengan nomor yang sama.");
}

// Guards actions that would change the cart or the member of a kept sale. It returns true whenever
// a sale was kept on entry, even if the cashier abandons it in this box. The refused action is not
// carried on afterwards; it has to be started again on the emptied tab.
bool CashierWidget::refuseWhileCartLocked(const QString &action)
{
    if (!m_sale.held())
        return false;
    QMessageBox box(QMessageBox::Warning, tr("Transaksi Terkunci"),
                    tr("%1\n\n%2 tidak dapat dilakukan sekarang. %3").arg(heldSaleText(), action, lockAdvice()),
                    QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText); // terminal and middleware texts, shown as written
    QPushButton *ok = box.addButton(QMessageBox::Ok);
    QPushButton *abandon = box.addButton(tr("Batalkan Transaksi"), QMessageBox::DestructiveRole);
    // Enter and Esc both choose OK, so abandoning the sale takes a deliberate choice of the other
    // button.
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    if (box.clickedButton() == abandon)
        abandonHeldSale();
    return true;
}

void CashierWidget::resendHeldSale(double splitChange)
{
    // A copy, because the answer handled inside the send can release the kept sale while this
    // method still works with it.
    const Services::Cashier::SaleSubmission submission = *m_sale.held();
    Logger::instance()->info(QStringLiteral("Resending kept sale %1 with its approved payment (no terminal request)")
                                 .arg(submission.number));
    // What the receipt and the change read, from the kept sale itself.
    m_sale.payment().resend(submission, m_cartService->calculateTotalTax(), splitChange);
    // Takes the same way as a first sending, with the same number, total and payment rows, so a
    // sale that was already recorded can be recognised by its number.
    submitSale(submission);
}

void CashierWidget::discardPaymentDialogs()
{
    // Gone now, not later: a deferred deletion waits until the next dialog's own loop has ended,
    // and the old dialog would hear that dialog's terminal meanwhile.
    delete m_paymentDialog;
    delete m_multiPaymentDialog;
    // Cleared after the deletion, since other methods test these pointers to find out which dialog
    // is open. Deleting a null pointer is harmless, so the method can be called at any time.
    m_paymentDialog = nullptr;
    m_multiPaymentDialog = nullptr;
}

bool CashierWidget::completesOnF2() const
{
    // A sale that went out is resent exactly as it went; only one never sent may get more lines.
    return m_sale.completesOnF2();
}

// Collects the missing part of a sale whose approved payment does not cover its total. The dialog
// starts with the approved rows, the cashier adds more, and the whole goes out under the old
// number. Number and total come from the kept sale, not from the cart.
void CashierWidget::completeHeldSale()
{
    // The state before the dialog, needed to go back to when the cashier cancels, and as the base
    // for each record stored meanwhile.
    const Services::Cashier::SaleSubmission kept = *m_sale.held();
    Logger::instance()->info(QStringLiteral("Kept sale %1 is paid %2 of %3: the split payment takes the rest; its "
                                            "approved payment is not sent to a terminal again")
                                 .arg(kept.number, numberText(kept.paymentLines.totalAmount()), numberText(kept.total)));
    discardPaymentDialogs();
    // The cart stays locked: no payment-method promotion is looked up for the rows added now.
    m_multiPaymentDialog = new MultiPaymentDialog(kept.total, m_paymentMethods, this, m_terminalService);
    // The approved rows count towards the total from the start, so only the rest is asked for.
    m_multiPaymentDialog->setInitialPaymentLines(kept.paymentLines);
    // An approval taken in this dialog joins the kept sale on disk at once.
    m_multiPaymentDialog->setApprovalKeeper([this, kept](const Models::PaymentLines &rows) {
        // The rows replace the complete list of the copy, which already contains the initial ones;
        // adding them to the list would count the first approval twice.
        Services::Cashier::SaleSubmission grown = kept;
        grown.paymentLines = rows;
        m_sale.replaceHeld(grown);
        savePendingTransaction();
    });
    const int result = m_dialogs->runMultiPayment(m_multiPaymentDialog);
    if (result != QDialog::Accepted) {
        // The dialog asked before leaving its own approvals behind; the kept one stays.
        m_sale.replaceHeld(kept);
        // The file may already contain rows from this dialog, so the earlier state has to be
        // written back as well.
        savePendingTransaction();
        return;
    }
    Services::Cashier::SaleSubmission whole = kept;
    whole.paymentLines = m_multiPaymentDialog->paymentLines();
    // Stored before the validation, so that approvals taken in this dialog are not lost when the
    // rows turn out not to be enough.
    m_sale.replaceHeld(whole);
    savePendingTransaction();
    QString error;
    // Both tests must pass before anything is sent. After a refusal the method leaves the sale as
    // just stored.
    if (!whole.paymentLines.isValidForSubmit(whole.total, &error) || whole.paymentsShort()) {
        // Still kept and locked with every approved line; F2 opens the rest again.
        PlainMessageBox::warning(this, tr("Validasi Pembayaran Gagal"),
                             tr("Pembayaran Rp %1 belum dapat menutup total Rp %2. %3")
                                 .arg(Money::formatRupiah(whole.paymentLines.totalAmount()),
                                      Money::formatRupiah(whole.total), error));
        return;
    }
    // The change comes from the dialog, because the kept sale is otherwise resent without one and
    // has no other source for it.
    resendHeldSale(m_multiPaymentDialog->change());
}

// Ends a kept sale without recording it. It needs an approval and then a clear answer on the
// receipt number, because the middleware may have the sale already. Only when no sale uses the
// number, or a different one does, is the tab emptied. Otherwise the sale ends up recorded or
// stays locked.
void CashierWidget::abandonHeldSale()
{
    if (!m_sale.held())
        return;
    QString managerName;
    // Comes before any request, so a refused approval leaves both the number and the lock
    // untouched.
    if (!approve(tr("Cancel current transaction"), managerName)) {
        Logger::instance()->info(QStringLiteral("Abandoning the kept sale refused: no approval"));
        return;
    }
    // Set by hand because this method is not entered through processPayment. Keys and scans during
    // the requests must not start anything on a sale that is about to go away.
    QScopedValueRollback<bool> running(m_paymentRunning, true);
    QScopedValueRollback<bool> busy(m_busy, true);
    // Copied because the number is still needed for messages after the sale and its number have
    // been cleared.
    const QString number = m_sale.held()->number;
    // First ask whether a sale used the number: the release is refused (409) when one did. Only a
    // number no sale holds may go back; otherwise the goods would be rung up again under a new one.
    using Release = Services::Cashier::ReceiptNumberApiService::Release;
    m_receiptNumberApiService->releaseNumber(number);
    // Read directly after the release call, which has its answer by the time it returns.
    const Release release = m_receiptNumberApiService->lastRelease();
    if (release == Release::Used) {
        Logger::instance()->warning(
            QStringLiteral("Abandoning sale %1: the middleware has a sale under its number; resending to see if it "
                           "is this one")
                .arg(number));
        // Marks the resend as part of an abandonment. The guard on the next line takes the mark
        // away on each way out, including the early return below, so that a later payment is not
        // treated as one.
        m_sale.payment().setAbandoning(true);
        const auto abandoned = qScopeGuard([this] { m_sale.payment().setAbandoning(false); });
        // The resend settles whose sale holds the number: if it is this one, the sale is completed
        // after all; if it is another, the outcome becomes NumberTaken.
        resendHeldSale();
        if (!m_sale.held() || m_sale.held()->outcome != Services::Cashier::SaleSubmission::Outcome::NumberTaken)
            return; // recorded (completed and printed), or still without an answer (still locked)
        PlainMessageBox::warning(this, tr("Transaksi Dibatalkan"),
                             tr("Nomor struk %1 dipakai transaksi lain di server; transaksi ini tidak tercatat dan "
                                "dikosongkan. Ulangi sebagai transaksi baru.")
                                 .arg(number));
    } else if (release == Release::Unsettled) {
        // Only the middleware's own answer may say no sale holds the number.
        Logger::instance()->warning(
            QStringLiteral("Abandoning sale %1 refused: no readable answer from the middleware on whether a sale "
                           "used its number")
                .arg(number));
        PlainMessageBox::warning(this, tr("Transaksi Terkunci"),
                             tr("Server belum dapat memastikan apakah nomor struk %1 sudah dipakai transaksi. "
                                "Transaksi tetap terkunci; periksa koneksi lalu coba lagi.")
                                 .arg(number));
        // The lock, the number and the cart all stay, and the cashier can try the same step again
        // later.
        return;
    }
    // Every approved terminal payment of the sale: each must be voided on its terminal.
    const QList<Models::PaymentLine> approved = m_sale.held()->approvedLines();
    for (const Models::PaymentLine &line : std::as_const(approved)) {
        Logger::instance()->warning(
            QStringLiteral("Approved terminal payment abandoned with approval of %1 (sale %2): approval code %3, RRN "
                           "%4, amount %5 - void it on the terminal")
                .arg(managerName, number, line.approvalCode, line.rrn, numberText(line.amount)));
    }
    // A sale without an approved card gets one log line of its own, so that each abandonment is
    // recorded with the supervisor's name.
    if (approved.isEmpty()) {
        Logger::instance()->warning(QStringLiteral("Kept sale %1 abandoned with approval of %2 (total %3)")
                                        .arg(number, managerName, numberText(m_sale.held()->total)));
    }
    // Released before the display is updated: showCartLock reads the kept sale, and would
    // otherwise show the lock again.
    m_sale.releaseHeld();
    m_sale.clearNumber(); // released above, or another sale's
    clearCartInternal();
    m_sale.setMember(Models::Customer());
    updateCustomerDisplay();
    showCartLock();
    // Shown last, when the tab is already unlocked and empty. It works from the copies, because
    // the sale itself is gone.
    if (!approved.isEmpty())
        showVoidOnTerminal(number, approved);
}

// Lists one block per approved payment, since a split sale can have several and each must be
// voided separately. A missing approval code or RRN is shown as "-", so the cashier sees that the
// terminal gave none.
void CashierWidget::showVoidOnTerminal(const QString &number, const QList<Models::PaymentLine> &approved)
{
    // The customer was charged for a sale that is not recorded: only a void on the terminal gives it back.
    QStringList payments;
    for (const Models::PaymentLine &line : approved) {
        payments.append(tr("%1\nApproval: %2\nRRN: %3\nJumlah: %4")
                            .arg(line.paymentMethodName, line.approvalCode.isEmpty() ? QStringLiteral("-") : line.approvalCode,
                                 line.rrn.isEmpty() ? QStringLiteral("-") : line.rrn, formatCurrency(line.amount)));
    }
    QMessageBox box(QMessageBox::Warning, tr("Void Pembayaran di EDC"),
                    tr("Transaksi %1 dibatalkan, tetapi pembayaran kartunya sudah disetujui di EDC. Lakukan void di "
                       "terminal EDC sekarang agar pelanggan tidak tertagih:\n\n%2")
                        .arg(number, payments.join(QStringLiteral("\n\n"))),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText); // terminal texts, shown as written
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

// Brings a kept sale back from its stored form. The returned text is the problem, empty on
// success. If the record cannot be read, the method returns before it changes the tab.
QString CashierWidget::restoreHeldSale(const QJsonObject &held)
{
    QString problem;
    const std::optional<Services::Cashier::SaleSubmission> submission = Services::Cashier::Sale::readHeld(held, &problem);
    if (!submission)
        return problem;
    // Exactly as it was sold: no fetch, no evaluation.
    {
        // Both flags cover the rebuild of the table, so that filling it is not taken for new
        // entries that need a lookup. They are put back before the box at the end opens.
        QScopedValueRollback<bool> restoring(m_restoring, true);
        QScopedValueRollback<bool> busy(m_busy, true);
        // The sale is restored first, because the table is rebuilt from its cart.
        m_sale.restoreHeld(*submission);
        rebuildTableFromCart();
    }
    setSaleNumberText(m_sale.number());
    const Models::PaymentLine line = m_sale.held()->approvedLine();
    Logger::instance()->warning(QStringLiteral("Kept sale %1 restored locked (approval code %2, RRN %3, outcome %4); "
                                               "F2 resends it")
                                    .arg(m_sale.number(), line.approvalCode, line.rrn)
                                    .arg(static_cast<int>(m_sale.held()->outcome)));
    // Called after the flags are reset and the number is shown, so the field, the notice and the
    // box that follows all describe the same locked sale.
    showCartLock();
    PlainMessageBox::warning(this, tr("Transaksi Terkunci"), heldSaleText() + QStringLiteral("\n\n") + lockAdvice());
    return {};
}

} // namespace Tillora::UI::Widgets
