/*
 * Splits one sale over several payment rows and accepts it once they cover the total. The row
 * widgets hold the current amounts and m_lines mirrors them by uuid. Totals are computed from the
 * rows, so a change of a row or a discount has to end in updateSummary(), which also opens or
 * shuts Pay. Adding a method emits a signal; a listener can answer with a discount for that
 * method, which lowers the total and the rows still open. Paying checks each row and then the
 * whole list, while leaving passes through done(), which asks first when terminal payments are
 * involved.
 */
#include "ui/dialogs/multipaymentdialog.h"

#include "services/terminal/terminalpaymentservice.h"
#include "ui/common/stylemanager.h"
#include "ui/dialogs/paymentlinewidget.h"
#include "ui/dialogs/paymentmethods.h"
#include "utils/logger.h"
#include "utils/money.h"
#include "ui/common/plainmessagebox.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>

namespace Tillora::UI::Widgets {

namespace Money = Utils::Money;

namespace {

// Both styles clear background and border because the summary box's own sheet selects every
// QWidget inside it; without that each label would draw the box's frame again.
const QString kCaptionStyle =
    QStringLiteral("QLabel { font-size: 14px; color: %1; background: transparent; border: none; }");
const QString kValueStyle =
    QStringLiteral("QLabel { font-size: 14px; font-weight: 600; color: %1; background: transparent; border: none; }");
const char *const kRemainingOpen = "#F57C00";
const char *const kRemainingDone = "#2E7D32";

// Money text written after construction: nearest whole Rupiah, grouped.
QString moneyText(double amount)
{
    return QStringLiteral("Rp %1").arg(Money::formatRupiah(std::round(amount)));
}

// A label created with an icon can sit inside a container that is recorded in a property on the
// label. The container has to go into the layout then, as adding the label alone would pull it out
// and leave the icon behind. Without the property the lookup gives null and the label itself is
// used.
QWidget *labelWidget(QLabel *label)
{
    auto *container = label->property("_iconContainer").value<QWidget *>();
    return container ? container : label;
}

Utils::Logger *log()
{
    return Utils::Logger::instance();
}

} // namespace

// setupUI() has to run first, as the later steps use the widgets it creates. updateSummary() comes
// last and, with no row added yet, leaves Pay shut even for a cart total of 0.
MultiPaymentDialog::MultiPaymentDialog(double cartTotal, const QList<QVariant> &paymentMethods, QWidget *parent,
                                       Services::Cashier::TerminalPaymentService *edcService)
    : QDialog(parent)
    , m_cartTotal(cartTotal)
    , m_paymentMethods(paymentMethods)
    , m_edcService(edcService)
{
    setupUI();
    setupKeyboardShortcuts();
    setupTabOrder();
    updateSummary();
}

MultiPaymentDialog::~MultiPaymentDialog()
{
    // The rows lose their focus while the base class deletes them, and a
    // refused entry left in a focused field is then emptied.
    disconnect(m_focusWatch);
    // Cuts the slots and the lambdas that use this dialog as their context. The rows are child
    // widgets and outlive this destructor's body, so a late amountChanged would otherwise reach an
    // object whose members are already gone.
    for (PaymentLineWidget *row : std::as_const(m_rows))
        row->disconnect(this);
}

// ---------------------------------------------------------------- building

void MultiPaymentDialog::setupUI()
{
    setWindowTitle(tr("Payment"));
    setMinimumSize(550, 600);
    // Room for two rows at once (the minimum shows barely one), and still
    // whole, title bar included, on a 768 px high till screen.
    resize(620, 700);
    setModal(true);
    setStyleSheet(StyleManager::getDialogStyle());

    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(StyleManager::getStandardMargins());
    m_mainLayout->setSpacing(StyleManager::getSpacingMedium());

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("headerBox"));
    header->setAttribute(Qt::WA_StyledBackground, true);
    header->setStyleSheet(QStringLiteral("QWidget {  background-color: %1;  border-radius: 12px;  padding: 16px;}")
                              .arg(QLatin1String(StyleManager::COLOR_PRIMARY)));
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(20, 16, 20, 16);
    headerLayout->setSpacing(4);
    auto *caption = new QLabel(tr("Total Amount"), header);
    caption->setAlignment(Qt::AlignCenter);
    caption->setStyleSheet(
        QStringLiteral("QLabel { font-size: 14px; color: rgba(255,255,255,0.8); background: transparent; }"));
    headerLayout->addWidget(caption);
    m_totalLabel = new QLabel(QStringLiteral("Rp %1").arg(formatRupiah(m_cartTotal)), header);
    m_totalLabel->setObjectName(QStringLiteral("totalLabel"));
    m_totalLabel->setAlignment(Qt::AlignCenter);
    m_totalLabel->setStyleSheet(QStringLiteral(
        "QLabel { font-size: 36px; font-weight: bold; color: white; background: transparent; }"));
    headerLayout->addWidget(m_totalLabel);
    m_mainLayout->addWidget(header);

    // The caption heads its row as "Payments" heads the list below: beside
    // the method list it would share 620 px with it and the Add button, and
    // a longer translation would be cut.
    m_mainLayout->addWidget(
        labelWidget(StyleManager::createLabel(tr("Add Payment Method"), QStringLiteral("solid plus-circle"), false, this)));
    auto *methodRow = new QHBoxLayout();
    methodRow->setContentsMargins(0, 0, 0, 0);
    methodRow->setSpacing(StyleManager::getSpacingMedium());
    m_methodCombo = newPaymentMethodCombo(this);
    m_methodCombo->setMinimumWidth(200);
    // eventFilter() takes Up and Down from the combo to wrap around at the ends of the list.
    m_methodCombo->installEventFilter(this);
    methodRow->addWidget(m_methodCombo, 1);
    m_addButton =
        StyleManager::createPrimaryButton(tr("Add (Enter)"), StyleManager::icon(QStringLiteral("solid plus")), this);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_addButton->setMinimumHeight(StyleManager::getInputHeight());
    // Without auto-default a focused Add button leaves Enter to keyPressEvent(), and Pay stays the
    // dialog's default button.
    m_addButton->setAutoDefault(false);
    methodRow->addWidget(m_addButton);
    m_mainLayout->addLayout(methodRow);
    populatePaymentMethodCombo();

    m_mainLayout->addWidget(
        labelWidget(StyleManager::createLabel(tr("Payments"), QStringLiteral("solid credit-card"), false, this)));

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("rowsArea"));
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setStyleSheet(
        QStringLiteral("QScrollArea {  background-color: %1;  border: 1px solid %2;  border-radius: 8px;}")
            .arg(QLatin1String(StyleManager::COLOR_BACKGROUND), QLatin1String(StyleManager::COLOR_BORDER)));
    m_rowsContainer = new QWidget(m_scrollArea);
    m_rowsContainer->setObjectName(QStringLiteral("rowsContainer"));
    m_rowsLayout = new QVBoxLayout(m_rowsContainer);
    m_rowsLayout->setContentsMargins(8, 8, 8, 8);
    m_rowsLayout->setSpacing(8);
    // The stretch stays the last item and pushes the rows to the top; addRow() counts on it when
    // it inserts at count() - 1.
    m_rowsLayout->addStretch();
    m_scrollArea->setWidget(m_rowsContainer);
    m_mainLayout->addWidget(m_scrollArea, 1);
    // A row changes height when its terminal answers (the card fields come
    // and go) and the list when rows come and go: keep the row in view then.
    m_rowsContainer->installEventFilter(this);
    m_scrollArea->viewport()->installEventFilter(this);
    m_focusWatch =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { onFocusChanged(now); });

    auto *summary = new QWidget(this);
    summary->setObjectName(QStringLiteral("summaryBox"));
    summary->setAttribute(Qt::WA_StyledBackground, true);
    summary->setStyleSheet(QStringLiteral("QWidget {  background-color: %1;  border: 1px solid %2;  border-radius: 8px;}")
                               .arg(QLatin1String(StyleManager::COLOR_SURFACE), QLatin1String(StyleManager::COLOR_BORDER)));
    auto *summaryLayout = new QVBoxLayout(summary);
    summaryLayout->setContentsMargins(16, 12, 16, 12);
    summaryLayout->setSpacing(8);
    const QString captionStyle = kCaptionStyle.arg(QLatin1String(StyleManager::COLOR_TEXT_SECONDARY));
    // With a null widget the line is a free layout to be nested in the summary. With a widget the
    // layout is installed on it and takes the labels over as its children, which is how the change
    // line can be hidden as a whole, space included.
    auto summaryLine = [&](const QString &text, QLabel *value, QWidget *into) {
        auto *line = new QHBoxLayout(into);
        line->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(text, summary);
        label->setStyleSheet(captionStyle);
        line->addWidget(label);
        line->addStretch();
        line->addWidget(value);
        return line;
    };
    m_paidValue = new QLabel(QStringLiteral("Rp 0"), summary);
    m_paidValue->setObjectName(QStringLiteral("paidValue"));
    m_paidValue->setStyleSheet(kValueStyle.arg(QLatin1String(StyleManager::COLOR_TEXT_PRIMARY)));
    summaryLayout->addLayout(summaryLine(tr("Total Paid:"), m_paidValue, nullptr));
    m_remainingValue = new QLabel(QStringLiteral("Rp 0"), summary);
    m_remainingValue->setObjectName(QStringLiteral("remainingValue"));
    m_remainingValue->setStyleSheet(kValueStyle.arg(QLatin1String(kRemainingOpen)));
    summaryLayout->addLayout(summaryLine(tr("Remaining:"), m_remainingValue, nullptr));
    m_changeRow = new QWidget(summary);
    m_changeRow->setObjectName(QStringLiteral("changeRow"));
    m_changeValue = new QLabel(QStringLiteral("Rp 0"), m_changeRow);
    m_changeValue->setObjectName(QStringLiteral("changeValue"));
    m_changeValue->setStyleSheet(
        QStringLiteral("QLabel { font-size: 16px; font-weight: bold; color: %1; background: transparent; border: none; }")
            .arg(QLatin1String(kRemainingDone)));
    summaryLine(tr("Change:"), m_changeValue, m_changeRow);
    m_changeRow->hide();
    summaryLayout->addWidget(m_changeRow);
    m_mainLayout->addWidget(summary);

    auto *hint = new QLabel(tr("Shortcuts: ↑↓ Navigate Methods | 1-9 Quick Select | Enter Add | Ctrl+A Add | "
                               "Ctrl+D Delete | F8 Method List | F9 Pay | Alt+E EDC of the Last Row | Esc Cancel"),
                            this);
    hint->setObjectName(QStringLiteral("shortcutHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("QLabel {  font-size: 11px;  color: %1;  padding: 4px 8px;  background: transparent;}")
                            .arg(QLatin1String(StyleManager::COLOR_TEXT_SECONDARY)));
    m_mainLayout->addWidget(hint);

    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(StyleManager::getSpacingMedium());
    m_cancelButton =
        StyleManager::createSecondaryButton(tr("Cancel (Esc)"), StyleManager::icon(QStringLiteral("solid times")), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setAutoDefault(false);
    m_payButton =
        StyleManager::createPrimaryButton(tr("Pay (Enter)"), StyleManager::icon(QStringLiteral("solid check")), this);
    m_payButton->setObjectName(QStringLiteral("payButton"));
    m_payButton->setDefault(true);
    m_payButton->setAutoDefault(true);
    for (QPushButton *button : {m_cancelButton, m_payButton}) {
        button->setMinimumHeight(StyleManager::getButtonHeight());
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        buttons->addWidget(button, 1);
    }
    m_mainLayout->addLayout(buttons);

    connect(m_addButton, &QPushButton::clicked, this, &MultiPaymentDialog::onAddPaymentMethod);
    connect(m_cancelButton, &QPushButton::clicked, this, &MultiPaymentDialog::reject);
    connect(m_payButton, &QPushButton::clicked, this, &MultiPaymentDialog::validateAndAccept);
    // Enter pressed right after opening then adds the selected method, since keyPressEvent() reads
    // focus on the combo as Add.
    m_methodCombo->setFocus();
}

// All keys act anywhere in the dialog's window. The handlers call the same methods as the buttons,
// so the checks for a second cash row, a waiting terminal or an approved payment hold for the
// keyboard too.
void MultiPaymentDialog::setupKeyboardShortcuts()
{
    auto shortcut = [this](const QKeySequence &keys, auto handler) {
        auto *s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, handler);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_A), [this] { onAddPaymentMethod(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_N), [this] { onAddPaymentMethod(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_D), [this] { deleteLastRow(); });
    shortcut(QKeySequence(Qt::Key_F8), [this] {
        m_methodCombo->setFocus();
        m_methodCombo->showPopup();
    });
    shortcut(QKeySequence(Qt::Key_F9), [this] {
        // Pay stays shut while a row shows an amount it refuses: F9 leads
        // there instead of leaving the field (which would empty it).
        if (PaymentLineWidget *row = refusedRow(); row && !m_payButton->isEnabled()) {
            leadTo(row, row->amountEntry());
            return;
        }
        m_payButton->setFocus();
    });
    // An editable text or spin field with focus claims plain digits for typing before a shortcut
    // sees them, so these pick a method while the focus is elsewhere, for instance on the combo or
    // a button.
    for (int n = 1; n <= 9; ++n)
        shortcut(QKeySequence(Qt::Key_0 + n), [this, n] { quickSelect(n); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_E), [this] {
        if (!m_rows.isEmpty())
            m_rows.last()->triggerEdcPayment();
    });
}

// Closes a ring of the fixed controls, so Tab on Pay leads back to the method list. It runs once,
// from the constructor, before there are any rows.
void MultiPaymentDialog::setupTabOrder()
{
    setTabOrder(m_methodCombo, m_addButton);
    setTabOrder(m_addButton, m_cancelButton);
    setTabOrder(m_cancelButton, m_payButton);
    setTabOrder(m_payButton, m_methodCombo);
}

void MultiPaymentDialog::populatePaymentMethodCombo()
{
    fillPaymentMethodCombo(m_methodCombo, m_paymentMethods);
}

// ---------------------------------------------------------------- totals

double MultiPaymentDialog::roundUpToHundred(double x)
{
    return Money::roundUpToHundred(x);
}

QString MultiPaymentDialog::formatRupiah(double amount)
{
    return Money::formatRupiah(amount);
}

// The cart total less all payment discounts, not yet rounded: 100,250 with discounts of 5,000 and
// 10,000 gives 85,250. The rounding rules of computeEffectiveTotal() and changeWith() start from
// this value. It turns negative when the discounts exceed the cart.
double MultiPaymentDialog::rawEffectiveTotal() const
{
    double discounts = 0.0;
    for (const double discount : m_discounts)
        discounts += discount;
    return m_cartTotal - discounts;
}

// Sums the rows that are neither cash nor voucher. computeEffectiveTotal() takes this sum off
// before it rounds, so these amounts reach the total unrounded.
double MultiPaymentDialog::nonCashEntered() const
{
    double sum = 0.0;
    for (const PaymentLineWidget *row : m_rows) {
        if (!row->isVoucherRow() && !row->isCashCount())
            sum += row->amount();
    }
    return sum;
}

// What the rows have to cover. The result depends on the rows: with 85,250 due and a card row of
// 40,000, a cash row makes the cash part 45,250, which becomes 45,300, and the total 85,300.
// Without a cash row, or when the other rows already cover everything, the due amount is just
// brought to a whole Rupiah.
double MultiPaymentDialog::computeEffectiveTotal() const
{
    const double raw = rawEffectiveTotal();
    // Rounding to cents removes the residue of floating-point subtraction. A leftover such as
    // 0.0000001 would otherwise count as a positive cash part and be rounded up to a further 100.
    const double cashPart = Money::roundToCents(raw - nonCashEntered());
    // Only the cash part is rounded up; cards, QRIS and vouchers pay exactly.
    if (hasCashPayment() && cashPart > 0)
        return Money::roundUpToHundred(cashPart) + nonCashEntered();
    return Money::ceilRupiah(raw);
}

// Reads the row widgets rather than m_lines and counts cash and vouchers too, so the result is
// right even while validateAndAccept() is rebuilding m_lines.
double MultiPaymentDialog::sumOfRows() const
{
    double sum = 0.0;
    for (const PaymentLineWidget *row : m_rows)
        sum += row->amount();
    return sum;
}

// The open half of one comparison; change() is the other. With a total of 85,300 and 100,000 paid
// this gives 0 and change() gives 14,700, so at most one of them is above zero.
double MultiPaymentDialog::getRemainingAmount() const
{
    const double remaining = Money::roundToCents(computeEffectiveTotal() - sumOfRows());
    return remaining > 0 ? remaining : 0.0;
}

double MultiPaymentDialog::change() const
{
    const double change = Money::roundToCents(sumOfRows() - computeEffectiveTotal());
    return change > 0 ? change : 0.0;
}

bool MultiPaymentDialog::hasCashPayment() const
{
    for (const PaymentLineWidget *row : m_rows) {
        if (row->isCashCount())
            return true;
    }
    return false;
}

// The limit is one cash row, so having one already means the maximum is reached.
bool MultiPaymentDialog::hasMaxCashPayments() const
{
    return hasCashPayment();
}

// Returns the first record with this id, or an empty map when there is none. A record without an
// id reads as 0, so a search for 0 would match it.
QVariantMap MultiPaymentDialog::findPaymentMethodById(int id) const
{
    for (const QVariant &entry : m_paymentMethods) {
        const QVariantMap record = entry.toMap();
        if (record.value(QStringLiteral("id")).toInt() == id)
            return record;
    }
    return QVariantMap();
}

bool MultiPaymentDialog::anyRowWaiting() const
{
    for (const PaymentLineWidget *row : m_rows) {
        if (row->isWaitingForTerminal())
            return true;
    }
    return false;
}

// Builds a fresh list from the rows in display order. The approval keeper and mirrorRows() use it
// so that they get what the rows show now, not what m_lines held before.
Models::PaymentLines MultiPaymentDialog::paymentLines() const
{
    Models::PaymentLines lines;
    for (const PaymentLineWidget *row : m_rows)
        lines.addPaymentLine(row->paymentLine());
    return lines;
}

// Has to run after each change of a row, an amount or a discount, because the labels, the Pay
// button and the kept rows are refreshed here from newly computed totals.
void MultiPaymentDialog::updateSummary()
{
    const double effective = computeEffectiveTotal();
    const double paid = sumOfRows();
    const double remaining = getRemainingAmount();
    const double changeDue = change();
    m_paidValue->setText(moneyText(paid));
    m_remainingValue->setText(moneyText(remaining));
    m_remainingValue->setStyleSheet(
        kValueStyle.arg(QLatin1String(remaining > 0 ? kRemainingOpen : kRemainingDone)));
    m_changeValue->setText(moneyText(changeDue));
    m_changeRow->setVisible(changeDue > 0);
    // Pay needs at least one row, even when nothing is owed, and no row with a refused amount.
    // Both sides are compared in cents, so floating-point residue cannot keep a fully paid order
    // shut.
    m_payButton->setEnabled(!m_rows.isEmpty() && Money::roundToCents(paid) >= Money::roundToCents(effective)
                            && !refusedRow());
    // Once an approval was kept, the kept rows follow every change (a row added,
    // edited or deleted), so what a restart resends is what the dialog shows.
    if (m_approvalHanded && m_approvalKeeper)
        m_approvalKeeper(paymentLines());
}

// ---------------------------------------------------------------- discounts

void MultiPaymentDialog::applyPaymentPromoDiscount(int methodId, double discount)
{
    // The discount has to be stored first, because the label and the fitting both read
    // rawEffectiveTotal(). Discounts are keyed by method, so a second one for the same method
    // replaces the first instead of adding to it.
    m_discounts.insert(methodId, discount);
    updateTotalLabel();
    fitRowsToTotal();
    // fitRowsToTotal() refreshes the summary just for rows it changes, so a discount that alters
    // no row still needs this call.
    updateSummary();
}

void MultiPaymentDialog::removePaymentPromoDiscount(int methodId)
{
    // The total rises again, but fitting can only lower rows. A card cut from 100,000 to 90,000 by
    // a discount of 10,000 stays at 90,000, and the 10,000 shows up as remaining.
    m_discounts.remove(methodId);
    updateTotalLabel();
    fitRowsToTotal();
    updateSummary();
}

// Works out the change as if the given row held the given amount, without touching the row. With
// 85,250 due, a card at 40,000 and cash of 50,000, the total is 85,300 and the change 4,700; asked
// with the card at 60,000 the total is still 85,300, but 110,000 is paid and the answer is 24,700.
double MultiPaymentDialog::changeWith(const PaymentLineWidget *row, double amount) const
{
    // The summary's rules (step "Totals") with this row at the given amount.
    const double raw = rawEffectiveTotal();
    double nonCash = 0.0;
    double paid = 0.0;
    for (const PaymentLineWidget *each : m_rows) {
        const double value = each == row ? amount : each->amount();
        paid += value;
        if (!each->isVoucherRow() && !each->isCashCount())
            nonCash += value;
    }
    // The trial amount also moves the cash part when the row is neither cash nor voucher, so the
    // total has to be worked out anew here instead of taken from computeEffectiveTotal().
    const double cashPart = Money::roundToCents(raw - nonCash);
    const double effective = hasCashPayment() && cashPart > 0 ? Money::roundUpToHundred(cashPart) + nonCash
                                                              : (raw > 0 ? Money::ceilRupiah(raw) : 0.0);
    const double change = Money::roundToCents(paid - effective);
    return change > 0 ? change : 0.0;
}

void MultiPaymentDialog::fitRowsToTotal()
{
    // A lower total lowers the rows the terminal has not taken yet, last first, to what
    // the other rows leave owed: a card is never charged for change handed back in cash.
    for (int i = m_rows.size() - 1; i >= 0; --i) {
        PaymentLineWidget *row = m_rows.at(i);
        // Cash may exceed the total and give change, and voucher rows keep their amount. An
        // approved or waiting amount is already with the terminal, so altering it here would make
        // the row differ from what was requested there.
        if (row->isCashRow() || row->isVoucherRow() || row->isApproved() || row->isWaitingForTerminal())
            continue;
        // Change of up to half a Rupiah is let pass, so the rounding to whole Rupiah does not set
        // off a correction.
        if (!(changeWith(row, row->amount()) > 0.5))
            continue;
        // What the other rows leave open. With 90,000 due, an approved card of 60,000 and an open
        // one of 40,000, the open row drops to 30,000. With 30,000 due and both open, the last row
        // goes to 0 first and the one before it is then lowered to 30,000.
        const double owed = Money::ceilRupiah(Money::roundToCents(rawEffectiveTotal() - (sumOfRows() - row->amount())));
        const double amount = owed > 0 ? owed : 0.0;
        row->setAmount(amount);
        // Carries the new amount into m_lines and the summary directly, so neither depends on the
        // row sending a signal for a value set by code.
        onPaymentLineAmountChanged(row->uuid(), amount);
    }
}

// With a discount the cart total is struck out above the reduced one, for example 100,250 above
// 85,250. The extra from rounding a cash part up is not part of this label; it shows in the
// remaining amount and the change. The text format is switched each way because the struck-out
// text needs rich text.
void MultiPaymentDialog::updateTotalLabel()
{
    const double discounts = m_cartTotal - rawEffectiveTotal();
    if (discounts > 0) {
        m_totalLabel->setTextFormat(Qt::RichText);
        m_totalLabel->setText(QStringLiteral("<span style='text-decoration: line-through; color: #999;'>%1</span><br>%2")
                                  .arg(moneyText(m_cartTotal), moneyText(m_cartTotal - discounts)));
    } else {
        m_totalLabel->setTextFormat(Qt::PlainText);
        m_totalLabel->setText(moneyText(m_cartTotal));
    }
}

// ---------------------------------------------------------------- rows

void MultiPaymentDialog::onAddPaymentMethod()
{
    if (m_methodCombo->count() == 0) {
        PlainMessageBox::warning(this, tr("Error"), tr("No payment methods available."));
        return;
    }
    const QVariant data = m_methodCombo->currentData(Qt::UserRole + 1);
    // An entry without a record under this role is not a method, and adding ends without a
    // message.
    if (data.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap record = data.toMap();
    const int id = record.value(QStringLiteral("id"), 0).toInt();
    const QString name = record.value(QStringLiteral("name")).toString();
    const QString type = record.value(QStringLiteral("type"), QStringLiteral("bank")).toString();
    // Cash by its flag or by its type alike: one cash row, with the flag.
    const bool cash = Money::isCashMethod(record);

    if (cash && hasCashPayment()) {
        PlainMessageBox::warning(this, tr("Error"), tr("Only one cash payment is allowed per transaction."));
        return;
    }
    // Taken before the new row exists. For a first cash row it therefore lacks the rounding that
    // the cash row itself will bring.
    const double remaining = Money::roundToCents(computeEffectiveTotal() - sumOfRows());
    if (!(remaining > 0)) {
        PlainMessageBox::information(this, tr("Info"),
                                 tr("Order is already fully paid. Remove a payment line to add a different payment "
                                    "method."));
        return;
    }
    double amount = 0.0;
    if (cash) {
        // Cash cannot simply take the remaining amount, since adding the row raises the total.
        // With 85,250 due and a card of 40,000, 45,250 remains, but 45,300 is proposed; the total
        // then becomes 85,300 and nothing is left open.
        const double cashPart = Money::roundToCents(rawEffectiveTotal() - nonCashEntered());
        amount = cashPart > 0 ? Money::roundUpToHundred(cashPart) : 0.0;
    } else {
        amount = Money::ceilRupiah(remaining);
    }

    // The same line goes into m_lines and into the row, so both carry one uuid. Later amount
    // changes and deletions find their entry through it.
    const Models::PaymentLine line(id, name, type, amount, cash);
    m_lines.addPaymentLine(line);
    addRow(line, remaining);
    updateSummary();
    // Sent once the row is listed and the summary is current. A listener that answers at once with
    // applyPaymentPromoDiscount() then finds the new row and can have it lowered.
    emit paymentMethodSelected(id, amount);
    focusLastPaymentLine();
}

void MultiPaymentDialog::addRow(const Models::PaymentLine &line, double fallbackTotal)
{
    auto *row = new PaymentLineWidget(line, fallbackTotal, m_rowsContainer, m_edcService.data());
    connect(row, &PaymentLineWidget::amountChanged, this, &MultiPaymentDialog::onPaymentLineAmountChanged);
    connect(row, &PaymentLineWidget::deleteRequested, this, &MultiPaymentDialog::onPaymentLineDeleteRequested);
    // Connected ahead of the scrolling below, so the wait banner has been shown or hidden, and the
    // list's space changed, before the row is brought into view.
    connect(row, &PaymentLineWidget::edcWaitStateChanged, this, &MultiPaymentDialog::onEdcWaitStateChanged);
    // A request sent or answered: the cashier must see the row's button and
    // what the terminal said, wherever the list was scrolled meanwhile.
    connect(row, &PaymentLineWidget::edcWaitStateChanged, this, [this, row] { bringIntoView(row->terminalButton()); });
    connect(row, &PaymentLineWidget::terminalApproved, this, [this, row] { bringIntoView(row->terminalButton()); });
    // Lets the row ask how much change an amount would leave. It cannot tell by itself, because
    // the answer depends on the other rows and the discounts.
    row->setTerminalExcessCheck([this, row](double amount) { return changeWith(row, amount); });
    // The first approval hands the rows over at once and sets the flag, which from then on makes
    // updateSummary() repeat the hand-over. Before that, edits are not passed to the keeper.
    connect(row, &PaymentLineWidget::terminalApproved, this, [this] {
        m_approvalHanded = true;
        if (m_approvalKeeper)
            m_approvalKeeper(paymentLines());
    });
    // Inserts ahead of the closing stretch, so new rows line up below the earlier ones.
    m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, row);
    m_rows.append(row);
}

// The row leaves m_rows first, so the totals stop counting it at once. It is deleted later because
// the request can come from a signal of that same row, which must survive its own handler; hiding
// it keeps it off the screen until then.
void MultiPaymentDialog::removeRow(PaymentLineWidget *row)
{
    m_rows.removeOne(row);
    m_rowsLayout->removeWidget(row);
    row->hide();
    row->deleteLater();
}

PaymentLineWidget *MultiPaymentDialog::refusedRow() const
{
    for (PaymentLineWidget *row : m_rows) {
        if (row->hasRefusedAmount())
            return row;
    }
    return nullptr;
}

// Focuses the field and selects its content, so that typing replaces it. A missing, hidden or
// disabled field is passed over and the row is just scrolled into view. Visibility is asked
// relative to the row, so the test does not depend on the dialog itself being shown.
void MultiPaymentDialog::leadTo(PaymentLineWidget *row, QWidget *field)
{
    QWidget *target = field && field->isVisibleTo(row) && field->isEnabled() ? field : nullptr;
    if (target) {
        target->setFocus(Qt::OtherFocusReason);
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(target))
            spin->selectAll();
        else if (auto *edit = qobject_cast<QLineEdit *>(target))
            edit->selectAll();
    }
    bringIntoView(target ? target : row);
}

void MultiPaymentDialog::refuseAt(PaymentLineWidget *row, QWidget *field, const QString &error)
{
    const int number = int(m_rows.indexOf(row)) + 1;
    log()->info(QStringLiteral("MultiPaymentDialog::validateAndAccept - Refused at row %1 of %2 (%3): %4")
                    .arg(QString::number(number), QString::number(m_rows.size()), row->paymentMethodName(), error));
    // The row is in view with its field focused while the box says which it is.
    leadTo(row, field);
    // The message box runs its own event loop, during which the row can go away. The guarded
    // pointer and the lookup in m_rows keep the second leadTo() off a removed row; that call is
    // needed because the box took the focus.
    QPointer<PaymentLineWidget> alive(row);
    PlainMessageBox::warning(this, tr("Validation Error"),
                             tr("Baris %1 dari %2 (%3): %4")
                                 .arg(QString::number(number), QString::number(m_rows.size()),
                                      row->paymentMethodName(), error));
    if (alive && m_rows.contains(alive.data()))
        leadTo(alive, field);
}

// Handlers hold on to the uuid instead of the pointer while a question is open and look the row up
// again afterwards. Null means that it has gone.
PaymentLineWidget *MultiPaymentDialog::findRow(const QString &uuid) const
{
    for (PaymentLineWidget *row : m_rows) {
        if (row->uuid() == uuid)
            return row;
    }
    return nullptr;
}

void MultiPaymentDialog::focusLastPaymentLine()
{
    if (m_rows.isEmpty())
        return;
    PaymentLineWidget *row = m_rows.last();
    row->focusAmountField();
    // Also when the window is not active and no focus change is announced.
    bringIntoView(row);
}

void MultiPaymentDialog::onFocusChanged(QWidget *now)
{
    // The signal covers the whole application and passes null when the focus leaves it, so
    // anything outside the rows is ignored.
    if (now && m_rowsContainer->isAncestorOf(now))
        bringIntoView(now);
}

void MultiPaymentDialog::bringIntoView(QWidget *part)
{
    // Remembered beyond this call, because the queued pass below and eventFilter() scroll to the
    // same part again when sizes change.
    m_inView = part;
    showInView();
    // A row just added or changed is laid out on a later pass.
    if (!m_viewQueued) {
        // The flag merges several requests into one queued pass. That pass reads m_inView when it
        // runs, so the latest part wins.
        m_viewQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_viewQueued = false;
                showInView();
            },
            Qt::QueuedConnection);
    }
}

// The whole row when it fits the list's height; otherwise the part itself,
// with the least scrolling either way.
void MultiPaymentDialog::showInView()
{
    QWidget *part = m_inView;
    if (!part || !m_rowsContainer->isAncestorOf(part) || !part->isVisibleTo(m_rowsContainer))
        return;
    QWidget *row = part;
    // Climbs from the focused part to the direct child of the container, which is the whole row.
    while (row && row->parentWidget() != m_rowsContainer)
        row = row->parentWidget();
    if (!row)
        return;
    const int margin = m_rowsLayout->spacing();
    const int height = m_scrollArea->viewport()->height();
    int top = row->y() - margin;
    int bottom = row->y() + row->height() + margin;
    // A row taller than the visible list cannot be shown whole, so the range shrinks to the part
    // itself.
    if (bottom - top > height) {
        top = part->mapTo(m_rowsContainer, QPoint(0, 0)).y();
        bottom = top + part->height();
    }
    QScrollBar *bar = m_scrollArea->verticalScrollBar();
    // With a view 300 high at position 0 and a row from 400 to 600, a margin of 8 makes the range
    // 392 to 608 and the list moves to 308. A range already in view leaves the position alone. The
    // top is tested last, so it wins when the range is higher than the view.
    int value = bar->value();
    if (bottom > value + height)
        value = bottom - height;
    if (top < value)
        value = top;
    bar->setValue(value);
}

// Copies the amount to the mirrored line with this uuid. An unknown uuid changes nothing in
// m_lines, and the summary is still refreshed from the rows.
void MultiPaymentDialog::onPaymentLineAmountChanged(const QString &uuid, double newAmount)
{
    for (int i = 0; i < m_lines.count(); ++i) {
        if (m_lines.at(i).uuid == uuid) {
            m_lines[i].amount = newAmount;
            break;
        }
    }
    updateSummary();
}

// A waiting row and a fixed row are refused, an approved one needs a Yes and leaves a log entry,
// and others go without a question. The Delete key and Ctrl+D come through here as well, so the
// checks hold for them too.
void MultiPaymentDialog::onPaymentLineDeleteRequested(const QString &uuid)
{
    PaymentLineWidget *row = findRow(uuid);
    if (row && row->isWaitingForTerminal()) {
        PlainMessageBox::warning(this, tr("Menunggu EDC"),
                             tr("Baris %1 masih menunggu EDC dan tidak bisa dihapus. Tunggu hasilnya dulu.")
                                 .arg(row->paymentMethodName()));
        return;
    }
    if (row && row->isFixed()) {
        // Charged before this dialog and kept with the sale: the sale is paid with it or kept locked.
        PlainMessageBox::warning(this, tr("Pembayaran Tersimpan"),
                             tr("Pembayaran %1 Rp %2 (Approval %3, RRN %4) sudah disetujui di EDC dan tersimpan "
                                "bersama transaksi ini. Baris ini tidak dapat diubah atau dihapus; tambahkan "
                                "pembayaran untuk sisanya.")
                                 .arg(row->paymentMethodName(), Money::formatRupiah(row->amount()),
                                      row->approvalCode(), row->rrn()));
        return;
    }
    if (row && row->isApproved()) {
        const auto answer = PlainMessageBox::question(
            this, tr("Pembayaran EDC Sudah Disetujui"),
            tr("EDC sudah menyetujui pembayaran %1 Rp %2 (Approval %3, RRN %4).\n\nKalau baris ini dihapus, pembayaran "
               "tersebut harus dibatalkan (void) di EDC.\n\nTetap hapus baris ini?")
                .arg(row->paymentMethodName(), Money::formatRupiah(row->amount()), row->approvalCode(), row->rrn()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        // The row may have gone while the question was open.
        row = findRow(uuid);
        if (answer != QMessageBox::Yes || !row)
            return;
        logAbandonedApproval(row, QStringLiteral("row deleted"));
    }

    // The method has to be read before the line is removed; afterwards nothing links the uuid to
    // it.
    int methodId = 0;
    for (int i = 0; i < m_lines.count(); ++i) {
        if (m_lines.at(i).uuid == uuid) {
            methodId = m_lines.at(i).paymentMethodId;
            break;
        }
    }
    m_lines.removePaymentLineByUuid(uuid);
    if (row)
        removeRow(row);
    updateSummary();
    // Passing false makes it look at the remaining rows, so the banner stays as long as one of
    // them still waits.
    onEdcWaitStateChanged(false);

    // The promotion belongs to the method, not to the row: with two rows of one method, deleting
    // the first keeps it and deleting the second reports it removed. A line without a positive
    // method id reports nothing.
    if (methodId <= 0 || m_lines.findByPaymentMethodId(methodId) >= 0)
        return;
    emit paymentPromotionRemoved(methodId);
}

void MultiPaymentDialog::deleteLastRow()
{
    if (!m_rows.isEmpty())
        onPaymentLineDeleteRequested(m_rows.last()->uuid());
}

// Writes the log entry and nothing more; voiding stays a manual step on the terminal. It has to
// run while the row still exists, as the reference numbers are read from it.
void MultiPaymentDialog::logAbandonedApproval(const PaymentLineWidget *row, const QString &why) const
{
    log()->warning(QStringLiteral("MultiPaymentDialog - Approved terminal payment abandoned (%1); it must be voided on "
                                  "the terminal: method %2, profile '%3', amount Rp %4, RRN %5, approval code %6")
                       .arg(why, row->paymentMethodName(), row->approvedProfileId(), Money::formatRupiah(row->amount()),
                            row->rrn(), row->approvalCode()));
}

// Replaces all rows and lines without the questions that deleting a row asks, so approved rows
// present at that moment are dropped silently.
void MultiPaymentDialog::setInitialPaymentLines(const Models::PaymentLines &lines)
{
    for (PaymentLineWidget *row : std::as_const(m_rows)) {
        m_rowsLayout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    m_lines.clear();
    double before = 0.0;
    for (int i = 0; i < lines.count(); ++i) {
        const Models::PaymentLine line = lines.at(i);
        m_lines.addPaymentLine(line);
        // Each row gets what the lines before it leave of the cart total, not below 0. For a cart
        // of 100,000 with lines of 60,000 and 40,000 the values are 100,000 and 40,000.
        addRow(line, qMax(0.0, m_cartTotal - before));
        before += line.amount;
        if (line.paymentMethodId > 0)
            emit paymentMethodSelected(line.paymentMethodId, line.amount);
    }
    updateSummary();
}

// ---------------------------------------------------------------- terminal wait

void MultiPaymentDialog::onEdcWaitStateChanged(bool pending)
{
    // The banner stays while any row still waits, not only until the last
    // row's signal.
    const bool show = pending || anyRowWaiting();
    // Once no row waits, a later wait needs two presses of Esc again.
    if (!show)
        m_escArmed = false;
    // The banner is built on the first wait and put at the top of the layout; later waits just
    // show and hide it.
    if (!m_waitBanner) {
        if (!show)
            return;
        m_waitBanner = new QLabel(this);
        m_waitBanner->setObjectName(QStringLiteral("waitBanner"));
        m_waitBanner->setAlignment(Qt::AlignCenter);
        m_waitBanner->setWordWrap(true);
        m_waitBanner->setStyleSheet(QStringLiteral(
            "QLabel {  background-color: #FFF3CD;  color: #664D03;  border: 1px solid #FFDA6A;  border-radius: 4px;  "
            "padding: 10px;  font-weight: bold;  font-size: 13px;}"));
        m_mainLayout->insertWidget(0, m_waitBanner);
    }
    // While Esc is armed the text is left alone, so another row starting to wait does not replace
    // the warning about leaving.
    if (show && !m_escArmed)
        m_waitBanner->setText(tr("EDC sedang memproses... jangan cabut kabel. Esc untuk batal."));
    m_waitBanner->setVisible(show);
}

// ---------------------------------------------------------------- accepting and leaving

void MultiPaymentDialog::mirrorRows()
{
    m_lines = paymentLines();
}

// Runs from the cheapest refusal to the widest: waiting terminals, then each row's own check, then
// the list against the effective total. The first failure ends it and leads to the row concerned
// where one can be named. On success m_lines has just been rebuilt from the rows.
void MultiPaymentDialog::validateAndAccept()
{
    if (anyRowWaiting()) {
        PlainMessageBox::warning(this, tr("Menunggu EDC"),
                             tr("Masih ada pembayaran yang menunggu EDC. Tunggu hasilnya sebelum Bayar."));
        return;
    }
    m_lines.clear();
    for (PaymentLineWidget *row : std::as_const(m_rows)) {
        QString error;
        QWidget *field = nullptr;
        if (!row->validate(&error, &field)) {
            // The line list keeps mirroring every row, so a later deletion
            // still finds its method.
            mirrorRows();
            refuseAt(row, field, error);
            return;
        }
        m_lines.addPaymentLine(row->paymentLine());
    }
    QString error;
    // Checked against the total with cash rounding and discounts included, the same figure that
    // opens the Pay button.
    if (!m_lines.isValidForSubmit(computeEffectiveTotal(), &error)) {
        if (PaymentLineWidget *row = rowWithoutResponseCode())
            refuseAt(row, row->responseCodeEntry(), error);
        else
            PlainMessageBox::warning(this, tr("Validation Error"), error);
        return;
    }
    accept();
}

// The row the list check refused when its refusal was a missing response
// code, its only check of a single line that the rows' own checks leave:
// with every such code given the list would pass. Null otherwise.
PaymentLineWidget *MultiPaymentDialog::rowWithoutResponseCode() const
{
    // Works on a copy, so the placeholder codes do not reach m_lines.
    Models::PaymentLines given = m_lines;
    int first = -1;
    for (int i = 0; i < given.count(); ++i) {
        if (given.at(i).isBank() && given.at(i).responseCode.isEmpty()) {
            given[i].responseCode = QStringLiteral("-");
            if (first < 0)
                first = i;
        }
    }
    if (first < 0 || !given.isValidForSubmit(computeEffectiveTotal(), nullptr))
        return nullptr;
    // The index fits because validateAndAccept() has just filled m_lines in the order of m_rows.
    // If the second line is the first bank line without a code, the index is 1 and the second row
    // is returned.
    return m_rows.value(first);
}

// QDialog sends accept(), reject() and closing the window through here, so the questions cannot be
// passed by. Accepting skips them. Otherwise a waiting terminal needs a second attempt, and
// approved payments need a Yes; returning early keeps the dialog open.
void MultiPaymentDialog::done(int result)
{
    if (result != QDialog::Accepted && !m_leaving) {
        if (anyRowWaiting()) {
            if (!m_escArmed) {
                // The flag is set before the call so that the usual wait text is not written. The
                // call also creates the banner if needed, and the warning can be set only after
                // that.
                m_escArmed = true;
                onEdcWaitStateChanged(true);
                m_waitBanner->setText(tr("EDC masih menunggu kartu/QR. Tekan Esc lagi untuk batal paksa — struk EDC "
                                         "mungkin tetap tercetak; cek ke EDC bila ragu."));
                return;
            }
            for (const PaymentLineWidget *row : std::as_const(m_rows)) {
                if (row->isWaitingForTerminal())
                    log()->warning(QStringLiteral("MultiPaymentDialog - Leaving while a terminal request waits: method "
                                                  "%1, profile '%2', amount Rp %3")
                                       .arg(row->paymentMethodName(), row->pendingProfileId(),
                                            Money::formatRupiah(row->amount())));
            }
        }
        QStringList approved;
        // Rows fixed from a kept sale stay with that sale; only this dialog's approvals are left behind.
        for (const PaymentLineWidget *row : std::as_const(m_rows)) {
            if (row->isApproved() && !row->isFixed())
                approved << tr("- %1: Rp %2 (Approval %3, RRN %4)")
                                .arg(row->paymentMethodName(), Money::formatRupiah(row->amount()), row->approvalCode(),
                                     row->rrn());
        }
        if (!approved.isEmpty()) {
            const auto answer = PlainMessageBox::question(
                this, tr("Pembayaran EDC Sudah Disetujui"),
                tr("EDC sudah menyetujui pembayaran berikut:\n%1\n\nKalau transaksi tidak dilanjutkan, pembayaran ini "
                   "harus dibatalkan (void) di EDC.\n\nTetap keluar tanpa menyimpan pembayaran?")
                    .arg(approved.join(QLatin1Char('\n'))),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (answer != QMessageBox::Yes)
                return;
            // Logged after the Yes, so a cashier who stays leaves no entry about abandoned
            // payments.
            for (const PaymentLineWidget *row : std::as_const(m_rows)) {
                if (row->isApproved() && !row->isFixed())
                    logAbandonedApproval(row, QStringLiteral("dialog left"));
            }
        }
    }
    // Closing emits signals, and a handler that closes the dialog again would otherwise meet the
    // same questions. The flag is cleared afterwards so that they are asked again if the dialog is
    // reused.
    m_leaving = true;
    QDialog::done(result);
    m_leaving = false;
}

// ---------------------------------------------------------------- keys

void MultiPaymentDialog::stepMethod(int step)
{
    const int count = m_methodCombo->count();
    if (count == 0)
        return;
    // Adding count keeps the step back from the first entry positive: with 4 entries, (0 - 1 + 4)
    // % 4 selects index 3, and (3 + 1 + 4) % 4 returns to 0.
    m_methodCombo->setCurrentIndex((m_methodCombo->currentIndex() + step + count) % count);
    m_methodCombo->setFocus();
}

// The number is the one-based place in the list, so 3 takes index 2, and a number beyond the list
// does nothing. The row is added at once. The focus then goes to the last row even when adding was
// refused, for example for a second cash payment.
void MultiPaymentDialog::quickSelect(int n)
{
    if (m_methodCombo->count() < n)
        return;
    m_methodCombo->setCurrentIndex(n - 1);
    onAddPaymentMethod();
    focusLastPaymentLine();
}

bool MultiPaymentDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Looked at once the scroll area has taken the new size (it hears it after this filter).
    if ((watched == m_rowsContainer || watched == m_scrollArea->viewport()) && event->type() == QEvent::Resize
        && m_inView)
        bringIntoView(m_inView);
    // The combo would stop at its ends; here Up and Down wrap around.
    if (watched == m_methodCombo && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && key->modifiers() == Qt::NoModifier) {
            stepMethod(key->key() == Qt::Key_Up ? -1 : 1);
            // Ends the event here, as the combo would otherwise move the selection once more. With
            // a modifier held the key still reaches the combo.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Gets the keys that the focused child did not use. Enter is handled here instead of in QDialog,
// so the focus decides between adding a method and paying, not the default button.
void MultiPaymentDialog::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        stepMethod(event->key() == Qt::Key_Up ? -1 : 1);
        event->accept();
        return;
    case Qt::Key_Enter:
    case Qt::Key_Return:
        event->accept();
        // The window's own focus widget: without a window manager the dialog
        // may never be the active window, and then nothing has hasFocus().
        if (focusWidget() == m_methodCombo || focusWidget() == m_addButton)
            onAddPaymentMethod();
        else
            validateAndAccept();
        return;
    case Qt::Key_Escape:
        event->accept();
        reject();
        return;
    case Qt::Key_Delete:
        // A text field with focus uses Delete for its own content, so the last row goes only when
        // the key was left unused. With a modifier held the key falls through to QDialog.
        if (event->modifiers() == Qt::NoModifier) {
            event->accept();
            deleteLastRow();
            return;
        }
        break;
    case Qt::Key_Space:
        if (focusWidget() == m_methodCombo) {
            event->accept();
            m_methodCombo->showPopup();
            return;
        }
        break;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

} // namespace Tillora::UI::Widgets
