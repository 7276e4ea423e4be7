// The lines of a sale in a cashier tab: picking a line from the keyboard
// (never a reward line), changing its quantity, removing it, and throwing the
// whole sale away. Removal and clearing need a manager; clearing gives back
// what the sale holds on the middleware (vouchers, promotion quota, receipt
// number) and deletes the pending file.

#include "ui/widgets/cashier/cashierwidget.h"

#include "services/cashier/cartservice.h"
#include "services/cashier/receiptnumberapiservice.h"
#include "services/promotion/promotioncache.h"
#include "ui/widgets/cashier/bottompanel.h"
#include "ui/widgets/cashier/itementryfields.h"
#include "ui/widgets/cashier/itemtable.h"
#include "utils/logger.h"
#include "ui/common/plainmessagebox.h"
#include "services/cashier/linequantity.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QTableWidget>
#include <QTimer>

#include <cmath>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Tillora::UI::Widgets {

using Utils::Logger;

namespace {

constexpr double kLargeQuantity = 1000.0;
constexpr double kWholeTolerance = 0.000000001;

bool isWholeQuantity(double quantity)
{
    return std::abs(quantity - std::floor(quantity + kWholeTolerance)) <= kWholeTolerance;
}

} // namespace

void CashierWidget::wireLineEditing()
{
    connect(m_itemTable, &Cashier::ItemTable::itemDoubleClicked, this, &CashierWidget::onItemDoubleClicked);
    const auto connectButton = [this](const char *name, void (CashierWidget::*slot)()) {
        if (auto *button = qobject_cast<QAbstractButton *>(findShortcutButton(QString::fromLatin1(name))))
            connect(button, &QAbstractButton::clicked, this, [this, slot] { (this->*slot)(); });
    };
    connectButton("selectItemBtn", &CashierWidget::beginEditItemSelection);
    connectButton("deleteBtn", &CashierWidget::onRemoveFromCart);
    connectButton("cancelBtn", &CashierWidget::onClearCart);
}

// A line operation that waits (an approval, a middleware call) must not start
// again from a second key or click meanwhile; true when the tab is busy.
bool CashierWidget::lineOperationBusy(const char *operation) const
{
    if (!m_busy && !m_paymentRunning)
        return false;
    Logger::instance()->info(QStringLiteral("CashierWidget::%1 - tab busy, ignored").arg(QLatin1String(operation)));
    return true;
}

// The approved operations: refused while the tab is busy or the cart is locked; the tab stays
// busy from the approval to the end of the work, and scans that came meanwhile run after it.
void CashierWidget::runApproved(const char *operation, const QString &lockedAction, const QString &reason,
                                const QString &approvedLog, const QString &deniedLog, const std::function<void()> &work)
{
    if (lineOperationBusy(operation) || refuseWhileCartLocked(lockedAction))
        return;
    {
        QScopedValueRollback<bool> busy(m_busy, true);
        QString managerName;
        if (!approve(reason, managerName)) {
            Logger::instance()->info(deniedLog);
            return;
        }
        Logger::instance()->info(approvedLog.arg(managerName));
        work();
    }
    drainQueuedEntries();
}

// --- Line selection -----------------------------------------------------------

void CashierWidget::beginEditItemSelection()
{
    if (!m_itemTable || m_itemTable->rowCount() == 0)
        return;
    setCartTableSelectionEnabled(true);
    QTableWidget *grid = m_itemTable->table();
    const int current = grid->currentRow();
    const int row = findNextSelectableRow(current >= 0 ? current : 0, true);
    if (row >= 0)
        moveSelection(row);
    else
        grid->clearSelection(); // only reward lines: the mode is on, no row is picked
    grid->setFocus(Qt::OtherFocusReason);
}

void CashierWidget::onItemDoubleClicked(int, int)
{
    if (!m_selectionMode)
        return;
    onEditSelectedItem();
    QTimer::singleShot(0, this, [this] { setCartTableSelectionEnabled(false); });
}

// --- Quantity editing ---------------------------------------------------------

void CashierWidget::onEditSelectedItem()
{
    if (!m_itemTable || !m_itemEntryFields || !m_cartService)
        return;
    const int row = m_itemTable->currentRow();
    if (row < 0 || row >= m_cartService->itemCount())
        return;
    // A reward line follows its promotion or voucher; a quantity typed on it
    // would multiply a discount nobody granted.
    if (isRewardLineRow(row) || m_cartService->lineAt(row)->isRewardLine)
        return;
    if (refuseWhileCartLocked(tr("Mengubah jumlah barang")))
        return;
    const Models::CartItem line = m_cartService->getItemAt(row);
    m_itemEntryFields->populateFields(line.barcode, line.name, line.qty, line.price);
    m_itemEntryFields->setEditMode(true, row);
    m_editingRow = row;
    m_editingBarcode = line.barcode;
    m_itemEntryFields->qtyEdit()->setFocus(Qt::OtherFocusReason);
    m_itemEntryFields->qtyEdit()->selectAll();
}

void CashierWidget::onUpdateItemFromFields(double quantity)
{
    if (m_editingRow < 0 || !m_itemEntryFields || !m_cartService)
        return;
    if (lineOperationBusy("onUpdateItemFromFields"))
        return; // editing stays open; Enter again applies it
    if (!std::isfinite(quantity) || quantity <= 0.0)
        return;
    if (refuseWhileCartLocked(tr("Mengubah jumlah barang"))) {
        endItemEditing();
        return;
    }
    // Scans while the line was open (or an evaluation during a box) may have moved it:
    // it is found again by its barcode.
    int row = -1;
    const Services::Cashier::CartService::CartItemData *line = nullptr;
    const auto findEditedLine = [&] {
        row = findLineAgain(m_editingRow, m_editingBarcode);
        line = m_cartService->lineAt(row);
        if (line && !line->isRewardLine)
            return true;
        Logger::instance()->warning(
            QStringLiteral("CashierWidget::onUpdateItemFromFields - the edited line %1 is no longer in the cart")
                .arg(m_editingBarcode));
        endItemEditing();
        return false;
    };
    if (!findEditedLine())
        return;

    QLineEdit *qty = m_itemEntryFields->qtyEdit();
    const auto refuse = [this, qty](const QString &text) {
        PlainMessageBox::warning(this, tr("Invalid Quantity"), text);
        qty->setFocus(Qt::OtherFocusReason);
        qty->selectAll();
    };
    if (const int problem = Services::Cashier::LineQuantity::check(quantity, line->price);
        problem != Services::Cashier::LineQuantity::Fine)
        return refuse(quantityRefusalText(problem, QString::number(quantity, 'g', 15), line->name));
    const QVariantMap data = m_cartService->getItemDataAt(row);
    if (!data.value(QStringLiteral("allow_decimal_qty"), true).toBool()) {
        if (quantity < 1.0)
            return refuse(tr("Quantity cannot be less than 1. To remove item, use Delete function."));
        if (!isWholeQuantity(quantity))
            return refuse(tr("This product does not allow decimal quantities."));
    }
    if (quantity > kLargeQuantity) {
        // Free of approval, but a slip of the finger (15000 for 15) is caught as at entry.
        const auto answer = PlainMessageBox::question(
            this, tr("Confirm Quantity"),
            tr("Change the quantity of %1 to %2?").arg(line->name, QString::number(quantity, 'g', 15)),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            qty->setFocus(Qt::OtherFocusReason);
            qty->selectAll();
            return;
        }
        if (!findEditedLine())
            return;
    }

    {
        QScopedValueRollback<bool> busy(m_busy, true);
        if (line->qty != quantity) {
            Logger::instance()->info(QStringLiteral("Quantity changed from %1 to %2")
                                         .arg(QString::number(line->qty, 'f', 2), QString::number(quantity, 'f', 2)));
        }
        // Only the quantity changes: the line keeps its unit price and discount.
        m_cartService->updateItem(row, quantity, line->price, line->discount);
        evaluatePromotions();
        requestPendingSave();
        endItemEditing();
    }
    drainQueuedEntries();
}

void CashierWidget::endItemEditing()
{
    m_editingRow = -1;
    m_editingBarcode.clear();
    m_itemEntryFields->clearFields();
    m_itemEntryFields->setEditMode(false, -1);
    m_itemEntryFields->codeEdit()->setFocus(Qt::OtherFocusReason);
}

// --- Removal ------------------------------------------------------------------

void CashierWidget::onRemoveFromCart()
{
    if (!m_itemTable || !m_cartService)
        return;
    const int row = m_itemTable->currentRow();
    if (row < 0 || row >= m_cartService->itemCount())
        return;
    const QString barcode = m_cartService->getItemAt(row).barcode;
    runApproved("onRemoveFromCart", tr("Menghapus barang"), tr("Remove item from cart"),
                QStringLiteral("Manager '%1' approved cart item removal"),
                QStringLiteral("Cart item removal cancelled - manager approval denied"), [this, row, barcode] {
                    // The line the manager approved, even if an evaluation moved it meanwhile.
                    removeCartItem(findLineAgain(row, barcode));
                    // The focus goes back to CODE, so line selection (if on) ends with it.
                    setCartTableSelectionEnabled(false);
                    endItemEditing();
                });
}

int CashierWidget::findLineAgain(int row, const QString &barcode) const
{
    const Services::Cashier::CartService::CartItemData *line = m_cartService->lineAt(row);
    if (line && line->barcode == barcode)
        return row;
    return m_cartService->findItemByBarcode(barcode);
}

void CashierWidget::removeCartItem(int row)
{
    if (row < 0 || row >= m_cartService->itemCount())
        return;
    const QVariantMap line = m_cartService->getItemDataAt(row);
    if (line.value(QStringLiteral("is_reward_line")).toBool()
        && line.value(QStringLiteral("barcode")).toString().startsWith(QStringLiteral("VOUCHER_")))
        releaseVoucherOfLine(line);
    m_cartService->removeItem(row);
    evaluatePromotions();
    requestPendingSave();
}

// --- Clearing -----------------------------------------------------------------

void CashierWidget::onClearCart()
{
    if (!m_itemTable || m_itemTable->rowCount() == 0)
        return;
    runApproved("onClearCart", tr("Mengosongkan keranjang"), tr("Clear cart"),
                QStringLiteral("Manager '%1' approved clear cart"),
                QStringLiteral("Clear cart cancelled - manager approval denied"), [this] { clearCartInternal(); });
}

void CashierWidget::clearCartInternal()
{
    // A failed release does not stop the clearing: the middleware lets the
    // reservations expire, and the next sale asks for a new number anyway.
    releaseVoucherLines();
    if (m_promotionCache)
        m_sale.releasePromotionQuota(*m_promotionCache);

    m_cartService->clear();
    m_itemTable->clear();
    setCartTableSelectionEnabled(false);
    m_sale.forgetPromotions();
    endItemEditing();
    if (QLabel *member = m_bottomPanel ? m_bottomPanel->memberInfoLabel() : nullptr)
        member->hide();

    if (!m_sale.number().isEmpty() && m_receiptNumberApiService) {
        m_receiptNumberApiService->releaseNumber(m_sale.number());
        if (m_receiptNumberApiService->lastRelease()
            == Services::Cashier::ReceiptNumberApiService::Release::Used) {
            // A sale holds the number: these goods may have been sold already.
            Logger::instance()->warning(
                QStringLiteral("Cleared sale %1: the middleware has a sale under its number").arg(m_sale.number()));
            PlainMessageBox::warning(this, tr("Nomor Struk Sudah Terpakai"),
                                 tr("Nomor struk %1 sudah dipakai transaksi yang tercatat di server: barang ini mungkin "
                                    "sudah terjual. Periksa penjualan terakhir sebelum mengulang transaksi.")
                                     .arg(m_sale.number()));
        }
    }
    m_sale.clearNumber();
    setSaleNumberText(tr("Ready"));

    removePendingTransactionFile();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// --- Offered operations -------------------------------------------------------

void CashierWidget::onCancel()
{
    onClearCart();
    m_sale.setMember(Models::Customer());
    updateCustomerDisplay();
}

void CashierWidget::onNewTransaction()
{
    if (!m_itemTable || m_itemTable->rowCount() == 0)
        return;
    runApproved("onNewTransaction", tr("Mengosongkan keranjang"), tr("Cancel current transaction"),
                QStringLiteral("Manager '%1' approved cancel transaction"),
                QStringLiteral("New transaction cancelled - manager approval denied"), [this] {
                    // A thrown-away sale gives its vouchers and quota back too, so they are not held for nobody.
                    clearCartInternal();
                    m_sale.setMember(Models::Customer());
                    updateCustomerDisplay();
                });
}

void CashierWidget::updateCartItem(int row, double quantity, double price, double discount)
{
    if (!m_itemTable || !m_cartService || row < 0 || row >= m_itemTable->rowCount())
        return;
    const double tax = m_cartService->calculateItemTax(quantity * price);
    m_itemTable->updateItem(row, quantity, price, discount, tax);
    const double amount = std::max(0.0, quantity * price - discount) + tax;
    if (QTableWidgetItem *cell = m_itemTable->table()->item(row, Cashier::ItemTable::AmountColumn)) {
        cell->setData(Qt::UserRole, amount);
        cell->setText(formatCurrency(amount));
    }
}

} // namespace Tillora::UI::Widgets
