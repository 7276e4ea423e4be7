// The cashier tab from the keyboard: its key map, the line-selection keys and
// mouse blocking of the grid, and the help screen.
#include "ui/widgets/cashier/cashierwidget.h"

#include "ui/common/tabwidget.h"
#include "ui/widgets/cashier/bottompanel.h"
#include "ui/widgets/cashier/itementryfields.h"
#include "ui/widgets/cashier/itemtable.h"
#include "ui/widgets/cashier/shortcuthelpdialog.h"
#include "ui/common/plainmessagebox.h"
#include "utils/logger.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>

#include <utility>

namespace Tillora::UI::Widgets {

using Utils::Logger;

void CashierWidget::installKeyHandling()
{
    QTableWidget *grid = m_itemTable->table();
    grid->installEventFilter(this);
    grid->viewport()->installEventFilter(this);
    m_bottomPanel->customerEdit()->installEventFilter(this);
    installEventFilter(this); // the claim on Ctrl+I below
    if (auto *other = qobject_cast<QAbstractButton *>(findShortcutButton(QStringLiteral("otherBtn"))))
        connect(other, &QAbstractButton::clicked, this, &CashierWidget::onHelp);
}

void CashierWidget::keyPressEvent(QKeyEvent *event)
{
    const bool hasRows = m_itemTable && m_itemTable->rowCount() > 0;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        if (!hasRows)
            break;
        if (event->key() == Qt::Key_Up)
            m_itemTable->scrollUp(1);
        else if (event->key() == Qt::Key_Down)
            m_itemTable->scrollDown(1);
        else if (event->key() == Qt::Key_PageUp)
            m_itemTable->scrollUp(5);
        else if (event->key() == Qt::Key_PageDown)
            m_itemTable->scrollDown(5);
        else if (event->key() == Qt::Key_Home)
            m_itemTable->scrollToRow(0);
        else
            m_itemTable->scrollToBottom();
        event->accept();
        return;
    default:
        break;
    }

    const std::function<void()> action = actionForKey(event);
    if (!action) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // A key that arrives while the tab waits (a middleware call, a dialog, an
    // approval, an earlier key's action) must not start its action again.
    if (m_keyActionRunning || m_busy || m_paymentRunning) {
        Logger::instance()->info(QStringLiteral("CashierWidget::keyPressEvent - tab busy, key %1 not run now")
                                     .arg(QKeySequence(event->keyCombination()).toString(QKeySequence::PortableText)));
        keepKeyForAfterWait(event);
        return;
    }
    runKeyAction(action);
}

void CashierWidget::runKeyAction(const std::function<void()> &action)
{
    // The action may close the tab; only a tab that still exists clears its flag.
    QPointer<CashierWidget> self(this);
    m_keyActionRunning = true;
    action();
    if (self)
        m_keyActionRunning = false;
}

void CashierWidget::keepKeyForAfterWait(const QKeyEvent *event)
{
    // A running payment shows itself (its dialog, or the sign of its submission).
    if (m_paymentRunning || m_closingSelf)
        return;
    if (event->key() == Qt::Key_F2) {
        // The cashier asked to pay while a scan or lookup still waited.
        m_paymentKeyKept = true;
        m_paymentKeyModifiers = event->modifiers();
    } else {
        m_refusedKey = QKeySequence(event->keyCombination()).toString(QKeySequence::NativeText);
    }
    updateWaitSign();
    m_deferredKeyTimer->start();
}

// Polled while a key is kept: runs once every wait of the tab is over (the
// nested event loops of its calls let the timer fire before that).
void CashierWidget::runDeferredKey()
{
    if (m_keyActionRunning || m_busy || m_paymentRunning || QApplication::activeModalWidget())
        return;
    m_deferredKeyTimer->stop();
    const bool pay = std::exchange(m_paymentKeyKept, false);
    m_refusedKey.clear();
    updateWaitSign();
    if (!pay || m_closingSelf)
        return;
    if (!isVisible()) {
        // The cashier turned to another tab meanwhile: no payment opens behind the one on screen.
        Logger::instance()->info(QStringLiteral("CashierWidget: F2 kept during a wait; the tab was left, no payment"));
        return;
    }
    if (!m_sale.held() && (!m_itemTable || m_itemTable->rowCount() == 0)) {
        Logger::instance()->info(QStringLiteral("CashierWidget: F2 kept during a wait; the cart is empty, no payment"));
        PlainMessageBox::warning(this, tr("Pembayaran Tidak Dibuka"),
                                 tr("F2 ditekan saat tab masih menunggu server, tetapi keranjang kosong: tidak ada "
                                    "yang dibayar."));
        return;
    }
    Logger::instance()->info(QStringLiteral("CashierWidget: F2 kept during a wait; the payment starts now"));
    const QKeyEvent key(QEvent::KeyPress, Qt::Key_F2, m_paymentKeyModifiers);
    const std::function<void()> action = actionForKey(&key);
    if (!action)
        return;
    runKeyAction(action);
}

void CashierWidget::updateWaitSign()
{
    if (!m_bottomPanel)
        return;
    QStringList parts;
    if (m_lookupSignShown)
        parts.append(tr("Memeriksa promo ke server..."));
    else if (m_paymentKeyKept || !m_refusedKey.isEmpty())
        parts.append(tr("Menunggu server..."));
    if (m_paymentKeyKept)
        parts.append(tr("F2 diterima: pembayaran dibuka setelah ini."));
    if (!m_refusedKey.isEmpty())
        parts.append(tr("%1 tidak dijalankan: tekan lagi setelah ini.").arg(m_refusedKey));
    // Only the sign shown here is taken down here: a sale's submission has a sign of its own.
    if (!parts.isEmpty())
        m_bottomPanel->showBusy(parts.join(QLatin1Char(' ')));
    else if (m_waitSignUp)
        m_bottomPanel->hideBusy();
    m_waitSignUp = !parts.isEmpty();
}

// The action of a key, or nothing for a key the map does not take. A key the
// map takes without doing anything in the current state answers a no-op.
std::function<void()> CashierWidget::actionForKey(const QKeyEvent *event)
{
    const auto nothing = [] {};
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    const bool hasRows = m_itemTable && m_itemTable->rowCount() > 0;
    switch (event->key()) {
    case Qt::Key_F1:
        if (event->modifiers().testFlag(Qt::ShiftModifier))
            return [this] { onMemberRedeem(); };
        return [this] { onCustomerSearch(); };
    case Qt::Key_I:
        if (!ctrl)
            return {};
        return [this] { onCashIn(); };
    case Qt::Key_F2:
        if (!hasRows)
            return nothing;
        return [this] { processPayment(0, 0.0, 0, QString(), 0.0); };
    case Qt::Key_F3:
        return [this] { beginEditItemSelection(); };
    case Qt::Key_F4:
        if (!m_itemTable || m_itemTable->currentRow() < 0)
            return nothing;
        return [this] { onRemoveFromCart(); };
    case Qt::Key_F5:
        return [this] { openProductSearchDialog(); };
    case Qt::Key_F6:
        return [this] { onOpenDrawer(); };
    // In a tab group F7 and F8 are the group's own keys and never come here.
    case Qt::Key_F7:
        return [this] {
            if (TabWidget *tabs = enclosingTabWidget())
                tabs->prevTab();
        };
    case Qt::Key_F8:
        return [this] {
            if (TabWidget *tabs = enclosingTabWidget())
                tabs->nextTab();
        };
    case Qt::Key_F9:
        return [this] { onClearCart(); };
    case Qt::Key_F10:
        return [this] { onHelp(); };
    case Qt::Key_F11:
        return [this] { m_bottomPanel->toggleShortcutButtons(); };
    case Qt::Key_F12:
        return [this] { onCloseSession(); };
    case Qt::Key_G:
        if (!ctrl)
            return {};
        return [this] { onRedeemVoucher(); };
    case Qt::Key_O:
        if (!ctrl)
            return {};
        return [this] { onCashOut(); };
    case Qt::Key_Delete:
        // Only from the grid itself; elsewhere (the CODE field) the key is the field's.
        if (!m_itemTable || !m_itemTable->table()->hasFocus())
            return {};
        if (m_itemTable->currentRow() < 0)
            return nothing;
        return [this] { onRemoveFromCart(); };
    case Qt::Key_P:
        if (!ctrl)
            return {};
        return [this] {
            // The copy comes from the tab the cashier looks at.
            TabWidget *tabs = enclosingTabWidget();
            auto *current = tabs ? qobject_cast<CashierWidget *>(tabs->currentWidget()) : nullptr;
            (current ? current : this)->onReprintLastReceipt();
        };
    default:
        return {};
    }
}

bool CashierWidget::eventFilter(QObject *watched, QEvent *event)
{
    QTableWidget *grid = m_itemTable ? m_itemTable->table() : nullptr;
    if (grid && (watched == grid || watched == grid->viewport())) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            // The grid is driven from the keyboard; a click selects only in line selection.
            return !m_selectionMode;
        case QEvent::KeyPress:
            if (m_selectionMode && watched == grid)
                return handleSelectionKey(static_cast<QKeyEvent *>(event));
            break;
        default:
            break;
        }
    }
    if (m_bottomPanel && watched == m_bottomPanel->customerEdit() && event->type() == QEvent::MouseButtonPress) {
        // The member is chosen in the search, never typed into the field.
        onCustomerSearch();
        return true;
    }
    if (watched == this && event->type() == QEvent::ShortcutOverride) {
        // On the cashier screen Ctrl+I is cash in: the tab takes it before the
        // window's About shortcut (About stays in the Help menu and works on every other page).
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_I && key->modifiers().testFlag(Qt::ControlModifier) && isVisible()) {
            key->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Keys of line-selection mode; true when the key was used.
bool CashierWidget::handleSelectionKey(const QKeyEvent *event)
{
    QTableWidget *grid = m_itemTable->table();
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const bool forward = event->key() == Qt::Key_Down;
        const int row = grid->currentRow();
        const int target = findNextSelectableRow(forward ? row + 1 : row - 1, forward);
        // Up and Down stop at the first and last selectable row; they never wrap.
        if (target >= 0 && target != row && (forward ? target > row : target < row))
            moveSelection(target);
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const int row = grid->currentRow();
        if (row >= 0 && isRewardLineRow(row))
            return true; // a reward line is not edited: the mode stays
        if (row < 0) {
            const int first = findNextSelectableRow(0, true);
            if (first >= 0)
                moveSelection(first);
        }
        onEditSelectedItem();
        // Left on the next turn, once the key has been handled.
        QTimer::singleShot(0, this, [this] { setCartTableSelectionEnabled(false); });
        return true;
    }
    case Qt::Key_Delete: {
        const int row = grid->currentRow();
        if (row < 0 || !isRewardLineRow(row))
            onRemoveFromCart();
        return true;
    }
    case Qt::Key_Escape:
        setCartTableSelectionEnabled(false);
        m_itemEntryFields->codeEdit()->setFocus(Qt::OtherFocusReason);
        m_itemEntryFields->codeEdit()->selectAll();
        return true;
    default:
        return false;
    }
}

void CashierWidget::moveSelection(int target)
{
    QTableWidget *grid = m_itemTable->table();
    grid->setCurrentCell(target, Cashier::ItemTable::CodeColumn);
    grid->selectRow(target);
}

bool CashierWidget::isRewardLineRow(int row) const
{
    QTableWidget *grid = m_itemTable ? m_itemTable->table() : nullptr;
    if (!grid || row < 0 || row >= grid->rowCount() || !grid->item(row, Cashier::ItemTable::CodeColumn))
        return false;
    return grid->item(row, Cashier::ItemTable::CodeColumn)->data(Cashier::ItemTable::RewardFlagRole).toBool();
}

int CashierWidget::findNextSelectableRow(int start, bool forward) const
{
    const int rows = m_itemTable ? m_itemTable->rowCount() : 0;
    if (rows == 0)
        return -1;
    int row = ((start % rows) + rows) % rows;
    for (int tried = 0; tried < rows; ++tried) {
        if (!isRewardLineRow(row))
            return row;
        row = forward ? (row + 1) % rows : (row + rows - 1) % rows;
    }
    return -1;
}

void CashierWidget::onHelp()
{
    auto *dialog = new Cashier::ShortcutHelpDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->exec();
}

} // namespace Tillora::UI::Widgets
