// What a cashier tab does once the middleware has answered a sale: the last
// sale kept for reprinting, the drawer, the receipt and its slips, the
// success box; or why the sale was refused. The pending-sale file of a
// recorded sale goes first, so a crash while printing cannot bring it back.

#include "ui/widgets/cashier/cashierwidget.h"

#include "services/cashier/cartservice.h"
#include "services/cashier/lastsalefiles.h"
#include "services/config/settingsservice.h"
#include "services/print/printservice.h"
#include "services/print/receiptservice.h"
#include "ui/widgets/cashier/bottompanel.h"
#include "ui/widgets/cashier/itementryfields.h"
#include "utils/logger.h"
#include "utils/print/escpos.h"
#include "ui/common/plainmessagebox.h"

#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopeGuard>

namespace Tillora::UI::Widgets {

using Services::Print::ReceiptService;
using Utils::Logger;
namespace SaleMoney = Services::Cashier::SaleMoney;

// The newest sale made in any tab, shared by all of them, so a sale from one tab can be reprinted
// from another. The four parts describe one sale and are always replaced or cleared together. An
// empty s_globalLastSoldData means that memory holds no sale, and onReprintLastReceipt then turns
// to the kept files.
QVariantMap CashierWidget::s_globalLastSoldData;
QVariantMap CashierWidget::s_globalLastPaymentData;
QVariantMap CashierWidget::s_globalLastCustomerData;
QVariantList CashierWidget::s_globalLastBonusItems;

// With keepProfileCopies only the memory is emptied, and the next reprint can load the sale back
// through loadNewestLastSale. Without it the files go too. The m_last* members of open tabs stay
// as they are, since a static method has no tab to work on.
void CashierWidget::forgetLastSaleOfAllTabs(bool keepProfileCopies)
{
    s_globalLastSoldData.clear();
    s_globalLastPaymentData.clear();
    s_globalLastCustomerData.clear();
    s_globalLastBonusItems.clear();
    if (!keepProfileCopies)
        Services::Cashier::LastSaleFiles().removeAll();
}

QString CashierWidget::lastSaleFilePath() const
{
    return Services::Cashier::LastSaleFiles().pathFor(m_tabId);
}

// Writes the m_last* members as they are now, so they must already belong to the sale.
// onSoldCreated calls it twice: with true before printing and with false afterwards. A failed
// write is only logged, and the completion of the sale goes on.
void CashierWidget::keepLastSale(bool printPending)
{
    QString error;
    if (!Services::Cashier::LastSaleFiles().write(
            m_tabId, {m_lastSoldData, m_lastPaymentData, m_lastCustomerData, m_lastBonusItems}, printPending, &error))
        Logger::instance()->warning(QStringLiteral("CashierWidget: last sale not kept in %1: %2")
                                        .arg(lastSaleFilePath(), error));
}

// Fills the shared copies for a reprint when memory holds no sale, as after a restart. If no file
// is kept, it returns false and leaves the copies untouched.
bool CashierWidget::loadNewestLastSale()
{
    const std::optional<Services::Cashier::LastSaleFiles::Kept> newest = Services::Cashier::LastSaleFiles().newest();
    if (!newest)
        return false;
    s_globalLastSoldData = newest->sale.sold;
    s_globalLastPaymentData = newest->sale.payment;
    s_globalLastCustomerData = newest->sale.customer;
    s_globalLastBonusItems = newest->sale.bonusItems;
    return true;
}

void CashierWidget::offerUnfinishedReceipts()
{
    const Services::Cashier::LastSaleFiles files;
    for (const Services::Cashier::LastSaleFiles::Kept &kept : files.readAll()) {
        if (!kept.printPending)
            continue;
        const QString number = kept.sale.sold.value(QStringLiteral("number")).toString();
        Logger::instance()->warning(QStringLiteral("CashierWidget: the receipt of sale %1 did not finish printing")
                                        .arg(number));
        // Created without standard buttons. The two added below are the only answers, and the
        // clicked one is recognised by its pointer.
        QMessageBox box(QMessageBox::Question, tr("Struk Belum Tercetak"),
                        tr("Struk transaksi %1 belum selesai dicetak saat program berhenti. Cetak salinannya sekarang?")
                            .arg(number),
                        QMessageBox::NoButton, this);
        // The number comes from kept data; as plain text, markup characters in it are shown and
        // not interpreted.
        box.setTextFormat(Qt::PlainText);
        QPushButton *print = box.addButton(tr("Cetak"), QMessageBox::AcceptRole);
        box.addButton(tr("Nanti"), QMessageBox::RejectRole);
        box.setDefaultButton(print);
        box.exec();
        // The mark goes only once the answer is carried out: a crash while the
        // question is open, or while the copy prints, asks again at the next start.
        // A copy that failed to print keeps it too (Ctrl+P prints it meanwhile).
        if (box.clickedButton() == print) {
            // For a copy, printReceipt takes payment, customer and bonus items from these members
            // and only the sale itself as an argument. They must be set first, or the copy would
            // mix two sales. This replaces the tab's own last sale but not the shared copies.
            m_lastPaymentData = kept.sale.payment;
            m_lastCustomerData = kept.sale.customer;
            m_lastBonusItems = kept.sale.bonusItems;
            if (!printReceipt(kept.sale.sold, true)) {
                Logger::instance()->warning(
                    QStringLiteral("CashierWidget::offerUnfinishedReceipts - the copy of sale %1 did not print; "
                                   "offered again at the next start")
                        .arg(number));
                continue;
            }
        }
        // Also reached when the cashier declines, so a declined receipt is not offered again. Only
        // the failed copy skips this through the continue above.
        files.clearPrintPending(kept.path);
    }
}

// Takes the first filled value: the user name of the session, then the name, then a translated
// word. An empty session field therefore does not leave the receipt without a cashier.
QString CashierWidget::cashierName() const
{
    if (m_currentSession) {
        if (!m_currentSession->userUsername.isEmpty())
            return m_currentSession->userUsername;
        if (!m_currentSession->userName.isEmpty())
            return m_currentSession->userName;
    }
    return tr("Cashier");
}

// Only type 2 looks at methodId. Type 1 with method 7 gives "Cash" without any lookup.
QString CashierWidget::paymentMethodNameFor(int paymentType, int methodId) const
{
    if (paymentType != 2)
        return tr("Cash");
    QString name;
    const QVariantMap method = findPaymentMethod(methodId);
    if (!method.isEmpty())
        name = method.value(QStringLiteral("name")).toString();
    // A type 2 payment must not read as cash on the receipt: an unknown method, an empty name and
    // a method named "Cash" all become "Card" before the bank is considered.
    if (name.isEmpty() || name == QLatin1String("Cash"))
        name = tr("Card");
    return resolveBankAugmentedName(name);
}

void CashierWidget::onSoldCreated(const QVariantMap &sold)
{
    if (m_bottomPanel)
        m_bottomPanel->hideBusy(); // the answer is in; what follows is about it
    // Must come before printing: even the first receipt reads its customer and bonus items from
    // the m_last* members filled from this result.
    const Services::Cashier::SalePayment::LastSale last =
        m_sale.completed(sold, m_taxPriceInclude, cashierName());
    m_lastSoldData = last.sold;
    Logger::instance()->info(QStringLiteral("onSoldCreated stored last receipt on tabId=%1 (sold id=%2)")
                                 .arg(m_tabId)
                                 .arg(sold.value(QStringLiteral("id")).toString()));
    m_lastPaymentData = last.payment;
    m_lastCustomerData = last.customer;
    m_lastBonusItems = last.bonusItems;

    s_globalLastSoldData = m_lastSoldData;
    s_globalLastPaymentData = m_lastPaymentData;
    s_globalLastCustomerData = m_lastCustomerData;
    s_globalLastBonusItems = m_lastBonusItems;
    // In the profile before the pending file goes: a crash from here on still finds the sale
    // for Ctrl+P, and a receipt that did not finish printing is offered at the next start.
    keepLastSale(true);

    // The sale is recorded: its pending file (and a kept terminal payment) go
    // before anything can crash in the drawer or printer code.
    m_sale.payment().setCompleting(true);
    // The flag stays set until the method returns, so it also covers the time the success box
    // waits in box.exec().
    const auto completed = qScopeGuard([this] { m_sale.payment().setCompleting(false); });
    m_sale.releaseHeld();
    removePendingTransactionFile();
    showCartLock();

    onOpenDrawer();
    // False also when no printer is configured or found, so the box below shows the reprint hint
    // in those cases too.
    const bool printed = printReceipt(sold, false);
    keepLastSale(false); // printed or failed; a failure is told below (Ctrl+P prints again)

    finishCompletedSale();

    // The payment keeps the change after the cart is emptied, until clearSaleChange below. An
    // exact payment gives 0 and adds no row to the box.
    const double change = m_sale.payment().changeAfterSale();

    QString details;
    if (change > 0) {
        details += QStringLiteral("<div style='font-size:16pt; font-weight:600; color:#1a73e8; padding-top:6px;'>"
                                  "%1: %2</div>")
                       .arg(tr("Kembalian"), formatCurrency(change));
    }
    // An answer without points_earned reads as 0 and adds no row. The total comes from the same
    // answer and is not computed here.
    const double pointsEarned = sold.value(QStringLiteral("points_earned"), 0.0).toDouble();
    if (pointsEarned > 0) {
        details += QStringLiteral("<div style='font-size:12pt; font-weight:600; color:#188038; padding-top:6px;'>"
                                  "%1: +%2 (%3: %4)</div>")
                       .arg(tr("Point Member"))
                       .arg(SaleMoney::roundPoints(pointsEarned))
                       .arg(tr("Total"))
                       .arg(SaleMoney::roundPoints(sold.value(QStringLiteral("points_balance"), 0.0).toDouble()));
    }
    // The sale was being abandoned, yet the answer says it is recorded. It is then completed like
    // any other sale, and this row tells the cashier why.
    if (m_sale.payment().isAbandoning()) {
        details += QStringLiteral("<div style='font-size:12pt; font-weight:600; color:#c62828; padding-top:6px;'>"
                                  "%1</div>")
                       .arg(tr("Transaksi ini sudah tercatat di server, jadi tidak dibatalkan: struk dicetak dan "
                               "keranjang dikosongkan.")
                                .toHtmlEscaped());
    }
    if (!printed) {
        details += QStringLiteral("<div style='font-size:12pt; font-weight:600; color:#c62828; padding-top:6px;'>"
                                  "%1</div>")
                       .arg(tr("Struk gagal dicetak. Tekan Ctrl+P untuk cetak ulang.").toHtmlEscaped());
    }
    QMessageBox box(QMessageBox::Information, tr("Success"), tr("Transaction completed successfully!"),
                    QMessageBox::Ok, this);
    // Without rows the box keeps its default format and width. The style rule finds the
    // informative text by the object name Qt gives that label.
    if (!details.isEmpty()) {
        box.setTextFormat(Qt::RichText);
        box.setInformativeText(details);
        // Wide enough that the change reads on one line.
        box.setStyleSheet(QStringLiteral("QLabel#qt_msgbox_informativelabel { min-width: 420px; }"));
    }
    box.exec();

    m_sale.payment().clearSaleChange();
    closeIfNonMainTab();
}

void CashierWidget::finishCompletedSale()
{
    // The recorded sale used its number and its vouchers: forgotten here, so the clearing releases nothing.
    forgetSaleVouchers();
    // clearCartInternal releases any number it still finds and warns when the middleware reports
    // it as used. A completed sale would run into that warning, so the number is emptied first.
    m_sale.clearNumber();
    m_cartService->removeVoucherRewardLines();
    clearCartInternal();
    // clearCartInternal leaves the member in place, so the next customer's sale would start with
    // this one's.
    m_sale.setMember(Models::Customer());
    updateCustomerDisplay();
}

// Settles the submission first and chooses the message afterwards, so the early returns below skip
// only a box, never the settling.
void CashierWidget::onSoldCreateFailed(const QString &error)
{
    if (m_bottomPanel)
        m_bottomPanel->hideBusy(); // the answer is in; what follows is about it
    using Failure = Services::Cashier::CashierApiService::Failure;
    // Without the API service the failure counts as a refusal.
    const Failure failure = m_cashierApiService ? m_cashierApiService->lastFailure() : Failure::Refused;
    // An unknown outcome is kept apart from a refusal, because the sale may be recorded although
    // no usable answer came. With no submission under way there is nothing to settle.
    if (m_sale.submitting())
        settleSubmission(*m_sale.submitting(), failure,
                         (failure == Failure::OutcomeUnknown ? QStringLiteral("outcome unknown: ")
                                                             : QStringLiteral("the middleware did not record it: "))
                             + error);
    if (explainRefusedLogin())
        return;
    if (failure == Failure::NumberTaken) {
        if (m_sale.payment().isAbandoning())
            return; // the abandon says what became of the sale
        PlainMessageBox::critical(this, tr("Transaksi Tidak Cocok"),
                              tr("%1\n\nKeranjang tidak dihapus dan tetap terkunci. Minta supervisor membatalkan "
                                 "transaksi ini (Batalkan Transaksi), lalu ulangi sebagai transaksi baru.")
                                  .arg(heldSaleText()));
        return;
    }
    // The lock is checked after the settling, so the advice fits the state the cashier is left
    // with. An unlocked cart gets the error alone.
    QString text = tr("Failed to process payment: %1").arg(error);
    if (isCartLocked())
        text += QStringLiteral("\n\n") + heldSaleText() + QLatin1Char(' ') + lockAdvice();
    PlainMessageBox::critical(this, tr("Payment Failed"), text);
}

void CashierWidget::onSoldPromoLimitExceeded(const QVariantList &programs)
{
    if (m_bottomPanel)
        m_bottomPanel->hideBusy(); // the answer is in; what follows is about it
    // An exhausted quota is itself the answer that no sale was recorded, so Refused is passed
    // directly and lastFailure is not asked.
    if (m_sale.submitting())
        settleSubmission(*m_sale.submitting(), Services::Cashier::CashierApiService::Failure::Refused,
                         QStringLiteral("promotion quota exhausted"));
    showPromoLimitBox(programs);
}

// Prints a first receipt from the running payment, or a copy from the m_last* members, which the
// caller must set beforehand. The result covers the receipt alone: slips are sent after the
// failure signal is no longer watched.
bool CashierWidget::printReceipt(const QVariantMap &sold, bool isCopy)
{
    if (!m_printService || !m_settingsService) {
        Logger::instance()->warning(QStringLiteral("PrintService or SettingsService not available"));
        return false;
    }
    const QString printer = m_settingsService->getPrinterName();
    if (printer.isEmpty()) {
        Logger::instance()->warning(QStringLiteral("No printer configured. Receipt will not be printed."));
        return false;
    }
    if (!m_printService->hasPrinter(printer)) {
        Logger::instance()->warning(QStringLiteral("Printer '%1' not found. Receipt will not be printed.").arg(printer));
        return false;
    }

    QVariantMap payment;
    QVariantMap customer;
    int paymentType = m_sale.payment().type();
    int methodId = m_sale.payment().methodId();
    if (isCopy) {
        payment = m_lastPaymentData;
        customer = m_lastCustomerData;
        // A kept payment without these keys falls back to type 1 and method 0, which
        // paymentMethodNameFor turns into "Cash".
        paymentType = payment.value(QStringLiteral("payment_type"), 1).toInt();
        methodId = payment.value(QStringLiteral("payment_method_id"), 0).toInt();
    } else {
        payment = m_sale.payment().receiptPayment(m_taxPriceInclude, cashierName());
        customer = m_lastCustomerData;
    }
    // Replaces any name already in the map, so a copy shows the method's name as it resolves now.
    payment.insert(QStringLiteral("payment_method_name"), paymentMethodNameFor(paymentType, methodId));

    // Only the receipt gets the added names of free products; the slips below are built from the
    // sale as passed in.
    const QVariantMap receiptSale = SaleMoney::withFreeProductNames(sold, m_lastBonusItems);
    const QByteArray bytes = ReceiptService::generateReceipt(receiptSale, payment, customer, m_settingsService, isCopy);
    if (bytes.isEmpty()) {
        Logger::instance()->warning(QStringLiteral("Failed to generate receipt content"));
        return false;
    }
    Logger::instance()->info((isCopy ? QStringLiteral("Printing COPY receipt to printer: %1")
                                     : QStringLiteral("Printing receipt to printer: %1"))
                                 .arg(printer));
    // The print service reports before printReceiptRaw returns.
    bool failed = false;
    const QMetaObject::Connection watch =
        connect(m_printService, &Services::Print::PrintService::printFailed, this, [&failed] { failed = true; });
    m_printService->printReceiptRaw(printer, bytes);
    // The handler writes to a local variable by reference, so it must be gone before this method
    // returns.
    disconnect(watch);

    // Slips go out with the first receipt only. A reprint must not hand out a second bonus claim
    // or parking slip for the same sale.
    if (!isCopy) {
        if (!m_lastBonusItems.isEmpty()) {
            const QByteArray slip = ReceiptService::generateBonusClaimSlip(sold, m_lastBonusItems, m_settingsService);
            if (!slip.isEmpty()) {
                Logger::instance()->info(QStringLiteral("Printing bonus claim slip to printer: %1").arg(printer));
                m_printService->printReceiptRaw(printer, slip);
            }
        }
        // Each entry gets a slip of its own: three entries give up to three slips, as one without
        // content is skipped.
        for (const QVariant &entry : ReceiptService::getParkirItems(sold)) {
            const QByteArray slip = ReceiptService::generateParkirReceipt(sold, entry.toMap(), m_settingsService);
            if (!slip.isEmpty()) {
                Logger::instance()->info(QStringLiteral("Printing Venmira Parkir slip to printer: %1").arg(printer));
                m_printService->printReceiptRaw(printer, slip);
            }
        }
    }
    return !failed;
}

void CashierWidget::onReprintLastReceipt()
{
    // The files are read only when memory is empty; a sale made since the start takes precedence
    // over them.
    if (s_globalLastSoldData.isEmpty() && !loadNewestLastSale()) {
        PlainMessageBox::warning(this, tr("No Transaction"), tr("No previous transaction to reprint."));
        return;
    }
    // Copied into this tab because printReceipt reads its members for a copy. The tab's own last
    // sale gives way to the shared one, which may come from another tab.
    m_lastPaymentData = s_globalLastPaymentData;
    m_lastCustomerData = s_globalLastCustomerData;
    m_lastBonusItems = s_globalLastBonusItems;
    Logger::instance()->info(QStringLiteral("Reprinting GLOBAL last receipt as COPY (handler tabId=%1, sold id=%2)")
                                 .arg(m_tabId)
                                 .arg(s_globalLastSoldData.value(QStringLiteral("id")).toString()));
    printReceipt(s_globalLastSoldData, true);
}

} // namespace Tillora::UI::Widgets
