/*
 * Runs one payment row: it shows the amount, card and response-code fields a method needs and
 * settles the row by hand or through a bank terminal. A click on the terminal button checks the
 * amount, the balance the other rows leave and the terminal profile, then sets the row to Waiting
 * and calls the service. The reply comes back as a signal and ends in takeApproval() or
 * takeFailure(). Locks, button text and visible fields follow from that state. Rows share one
 * static map of who waits on which profile. The owner hears changes through signals and collects
 * the result with validate() and paymentLine().
 */
#include "ui/dialogs/paymentlinewidget.h"

#include "services/terminal/terminalpaymentservice.h"
#include "ui/common/currencyspinbox.h"
#include "ui/common/stylemanager.h"
#include "ui/dialogs/paymentmethods.h"
#include "utils/logger.h"
#include "utils/money.h"
#include "ui/common/plainmessagebox.h"

#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPair>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tillora::UI::Widgets {

using Services::Cashier::EdcProfile;
using Services::Cashier::TerminalPaymentService;
namespace Money = Utils::Money;

namespace {

// Placeholders are matched by number, not by position: %1 is the background, %2 the border colour
// and %3 the border width, although %3 stands first in the text. setSelected() passes them in
// numeric order.
const QString kFrameStyle =
    QStringLiteral("QWidget {  background-color: %1;  border: %3 solid %2;  border-radius: 8px;  padding: 8px;}");
// The frame's sheet selects every QWidget, so labels inside it would get its border and background
// too; the last two rules take those off again.
const QString kSmallLabelStyle =
    QStringLiteral("QLabel {  font-size: 12px;  color: %1;  border: none;  background: transparent;}");
// A focused button wears a frame: the cashier sees the key went there, not
// into a field (digits there pick a method and add a row).
const QString kTerminalButtonStyle = QStringLiteral(
    "QPushButton { background-color: #1976D2; color: white; font-weight: bold; font-size: 12px; border-radius: 4px; "
    "padding: 6px 12px; }QPushButton:hover { background-color: #1565C0; }QPushButton:disabled { background-color: "
    "#90CAF9; color: #E3F2FD; }QPushButton:focus { border: 3px solid #0B2F5C; }");
// There is no :disabled rule here, so an approved button keeps its white text on green although
// showApproved() disables it. kTerminalButtonStyle turns pale blue when disabled, which marks
// waiting instead.
const QString kApprovedButtonStyle = QStringLiteral(
    "QPushButton { background-color: #2E7D32; color: white; font-weight: bold; font-size: 12px; border-radius: 4px; "
    "padding: 6px 12px; }");

// Which row waits on which terminal profile, per terminal service: a second
// row on the same profile would take the first row's reply as its own.
using ProfileKey = QPair<const void *, QString>;
// The key pairs the service's address with the profile id, so equal ids under two services do not
// collide. The values are plain pointers that own nothing: a row has to take its entry out before
// it is destroyed, or a later click on another row would read a dead widget. No lock guards the
// map, so it belongs to the GUI thread like the rows themselves.
QHash<ProfileKey, const PaymentLineWidget *> &waitingRows()
{
    static QHash<ProfileKey, const PaymentLineWidget *> rows;
    return rows;
}

// Searches by row instead of by key, so it works after endRequest() has cleared the pending
// profile id, and it does nothing for a row that holds no entry.
void releaseProfiles(const PaymentLineWidget *row)
{
    auto &rows = waitingRows();
    for (auto it = rows.begin(); it != rows.end();) {
        // erase() already returns the following entry, so the iterator is advanced by hand only
        // when nothing was removed.
        if (it.value() == row)
            it = rows.erase(it);
        else
            ++it;
    }
}

// Enabled state and focus policy change together. Switching a field on gives it StrongFocus
// whatever policy it had before.
void setFieldActive(QLineEdit *field, bool active)
{
    field->setEnabled(active);
    field->setFocusPolicy(active ? Qt::StrongFocus : Qt::NoFocus);
}

// Adding the label and field to the box's layout makes them children of the box, so hiding the box
// hides both and the header or field row closes the gap.
QWidget *labelledBox(QWidget *parent, QLabel *label, QLineEdit *field)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(label);
    layout->addWidget(field);
    return box;
}

Utils::Logger *log()
{
    return Utils::Logger::instance();
}

} // namespace

// The widgets must exist before any value is put in, and the values must be in before
// updateVisibility() and takeKeptApproval() run, because the latter reads the card field for the
// tooltip. A line without a positive amount starts with the total: amount 0 with total 150000
// shows 150000.
PaymentLineWidget::PaymentLineWidget(const Models::PaymentLine &paymentLine, double total, QWidget *parent,
                                     TerminalPaymentService *edcService)
    : QWidget(parent)
    , m_uuid(paymentLine.uuid)
    , m_paymentMethodId(paymentLine.paymentMethodId)
    , m_paymentMethodName(paymentLine.paymentMethodName)
    , m_paymentType(paymentLine.paymentType)
    , m_isCashCount(paymentLine.isCashCount)
    , m_voucherCode(paymentLine.voucherCode)
    , m_voucherId(paymentLine.voucherId)
    , m_serviceFee(paymentLine.serviceFee)
    , m_edcService(edcService)
{
    setupUI();
    {
        // The starting value is not an edit by the cashier, so onAmountChanged() must not run for
        // it.
        const QSignalBlocker blocker(m_amountField);
        m_amountField->setValue(paymentLine.amount > 0 ? paymentLine.amount : total);
    }
    // A voucher's value is fixed by the voucher, so its amount is disabled outright instead of
    // only read-only. The rule is appended to the existing sheet so the normal field style stays.
    if (isVoucherRow()) {
        m_amountField->setEnabled(false);
        m_amountField->setStyleSheet(m_amountField->styleSheet() +
                                     QStringLiteral(" QDoubleSpinBox { background-color: #e8f5e9; }"));
    }
    if (!paymentLine.cardNumber.isEmpty())
        m_cardNumberField->setText(paymentLine.cardNumber);
    if (!paymentLine.responseCode.isEmpty())
        m_responseCodeField->setText(paymentLine.responseCode);
    // This has to come before a kept approval is taken: once the state is Approved,
    // updateVisibility() returns before it lays out the card and response fields.
    updateVisibility();
    // Either reference is enough to show that the line was already charged on a terminal. Cash and
    // voucher rows are left out even if such a text is present.
    if (!isCashRow() && !isVoucherRow() && (!paymentLine.approvalCode.isEmpty() || !paymentLine.rrn.isEmpty()))
        takeKeptApproval(paymentLine);
}

PaymentLineWidget::~PaymentLineWidget()
{
    // Destroying the row does not withdraw the request from the terminal, and no row is left to
    // take its reply. The log entry therefore keeps the method, profile and amount.
    if (m_state == TerminalState::Waiting)
        log()->warning(QStringLiteral("PaymentLineWidget - Row removed while its terminal request was waiting: method "
                                      "%1, profile '%2', amount Rp %3")
                           .arg(m_paymentMethodName, m_pendingProfileId, Money::formatRupiah(double(m_requestedAmount))));
    // Runs for every state, so the shared map cannot keep a pointer to this row after it is gone.
    releaseProfiles(this);
}

// ---------------------------------------------------------------- building

void PaymentLineWidget::setupUI()
{
    // Builds the widgets first and connects them last. The refusal text, fee row, terminal button
    // and offline notice start hidden; updateVisibility() and showAmountRefusal() decide later
    // what appears.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(StyleManager::getSpacingSmall());

    m_frame = new QWidget(this);
    m_frame->setObjectName(QStringLiteral("rowFrame"));
    // Asks Qt to paint the style sheet's background and border for this plain container widget.
    m_frame->setAttribute(Qt::WA_StyledBackground, true);
    outer->addWidget(m_frame);
    setSelected(false);

    auto *frameLayout = new QVBoxLayout(m_frame);
    frameLayout->setContentsMargins(12, 12, 12, 12);
    frameLayout->setSpacing(4);

    auto *header = new QHBoxLayout();
    header->setSpacing(StyleManager::getSpacingMedium());
    auto *iconLabel = new QLabel(m_frame);
    iconLabel->setObjectName(QStringLiteral("methodIcon"));
    iconLabel->setFixedSize(24, 24);
    // The frame's sheet pads every widget in it by 8 px: the glyph would get
    // the middle 8 x 8 of its 24 x 24.
    iconLabel->setStyleSheet(QStringLiteral("QLabel { border: none; background: transparent; padding: 0px; margin: 0px; }"));
    const QIcon icon = StyleManager::icon(m_isCashCount ? QStringLiteral("solid money-bill-wave")
                                                        : QStringLiteral("solid credit-card"));
    // Without an icon the label stays empty but keeps its fixed size, so the method name does not
    // shift.
    if (!icon.isNull())
        iconLabel->setPixmap(icon.pixmap(QSize(24, 24)));
    header->addWidget(iconLabel);

    m_nameLabel = new QLabel(m_paymentMethodName, m_frame);
    m_nameLabel->setObjectName(QStringLiteral("nameLabel"));
    m_nameLabel->setStyleSheet(QStringLiteral("QLabel {  font-size: 14px;  font-weight: 600;  color: %1;  border: none;  "
                                              "background: transparent;}")
                                   .arg(QLatin1String(StyleManager::COLOR_TEXT_PRIMARY)));
    header->addWidget(m_nameLabel);
    header->addStretch();

    auto *rpLabel = new QLabel(QStringLiteral("Rp"), m_frame);
    rpLabel->setStyleSheet(QStringLiteral("QLabel {  font-size: 14px;  font-weight: 500;  color: %1;  border: none;  "
                                          "background: transparent;}")
                               .arg(QLatin1String(StyleManager::COLOR_TEXT_SECONDARY)));
    header->addWidget(rpLabel);

    m_amountField = new CurrencySpinBox(m_frame);
    m_amountField->setObjectName(QStringLiteral("amountField"));
    m_amountField->setStyleSheet(StyleManager::getInputFieldStyle());
    m_amountField->setMinimumHeight(40);
    m_amountField->setMinimumWidth(150);
    // Amounts are whole Rupiah from 0 to 999999999. QDoubleSpinBox rounds and clamps what it is
    // given to these settings, so a total of 12500.4 is held as 12500.
    m_amountField->setRange(0, 999999999);
    m_amountField->setDecimals(0);
    m_amountField->setButtonSymbols(QAbstractSpinBox::NoButtons);
    header->addWidget(m_amountField);

    m_deleteButton = new QPushButton(m_frame);
    m_deleteButton->setObjectName(QStringLiteral("deleteButton"));
    m_deleteButton->setIcon(StyleManager::icon(QStringLiteral("solid times")));
    // Without the icon font or image the button would be blank, so a plain cross stands in.
    if (m_deleteButton->icon().isNull())
        m_deleteButton->setText(QStringLiteral("×"));
    m_deleteButton->setFixedSize(40, 40);
    // In a dialog, Enter can press an auto-default button. Turning that off keeps Enter in a field
    // from deleting the row.
    m_deleteButton->setAutoDefault(false);
    // Reached by Tab like the rest of the row (not by a click); Space deletes.
    m_deleteButton->setFocusPolicy(Qt::TabFocus);
    m_deleteButton->setToolTip(tr("Hapus baris ini (Ctrl+Backspace)\nCtrl+D di dialog induk hapus baris terakhir"));
    m_deleteButton->setStyleSheet(
        QStringLiteral("QPushButton {  background-color: transparent;  border: 1px solid %1;  border-radius: 8px;}"
                       "QPushButton:hover {  background-color: %2;  border-color: %2;}QPushButton:pressed {  "
                       "background-color: %2;}QPushButton:focus {  border: 3px solid %3;  background-color: #FFEBEE;}")
            .arg(QLatin1String(StyleManager::COLOR_BORDER), QStringLiteral("#D32F2F"),
                 QLatin1String(StyleManager::COLOR_PRIMARY)));
    header->addWidget(m_deleteButton);
    frameLayout->addLayout(header);

    // Why the amount typed is not taken: the row then pays nothing.
    m_amountRefusalLabel = new QLabel(m_frame);
    m_amountRefusalLabel->setObjectName(QStringLiteral("amountRefusalLabel"));
    m_amountRefusalLabel->setTextFormat(Qt::PlainText);
    m_amountRefusalLabel->setWordWrap(true);
    m_amountRefusalLabel->setStyleSheet(QStringLiteral(
        "QLabel {  font-size: 13px;  font-weight: 600;  color: #C62828;  border: none;  background: transparent;  "
        "padding: 0px;}"));
    m_amountRefusalLabel->hide();
    frameLayout->addWidget(m_amountRefusalLabel);

    auto *fields = new QHBoxLayout();
    fields->setSpacing(StyleManager::getSpacingMedium());
    const QString smallLabel = kSmallLabelStyle.arg(QLatin1String(StyleManager::COLOR_TEXT_SECONDARY));
    m_cardNumberLabel = new QLabel(tr("Card Number (last 4 digits)"), m_frame);
    m_cardNumberLabel->setObjectName(QStringLiteral("cardNumberLabel"));
    m_cardNumberLabel->setStyleSheet(smallLabel);
    m_cardNumberField = new QLineEdit(m_frame);
    m_cardNumberField->setObjectName(QStringLiteral("cardNumberField"));
    m_cardNumberField->setStyleSheet(StyleManager::getInputFieldStyle());
    m_cardNumberField->setMinimumHeight(36);
    // Sixteen digits in groups of four with three separators take 19 characters, so a spaced
    // number still fits.
    m_cardNumberField->setMaxLength(20);
    m_cardNumberField->setPlaceholderText(tr("Optional"));
    m_cardNumberBox = labelledBox(m_frame, m_cardNumberLabel, m_cardNumberField);
    m_cardNumberBox->setObjectName(QStringLiteral("cardNumberBox"));
    fields->addWidget(m_cardNumberBox);

    m_responseCodeLabel = new QLabel(tr("Response Code *"), m_frame);
    m_responseCodeLabel->setStyleSheet(smallLabel);
    m_responseCodeField = new QLineEdit(m_frame);
    m_responseCodeField->setObjectName(QStringLiteral("responseCodeField"));
    m_responseCodeField->setStyleSheet(StyleManager::getInputFieldStyle());
    m_responseCodeField->setMinimumHeight(36);
    m_responseCodeField->setMaxLength(32);
    m_responseCodeField->setPlaceholderText(tr("Response code"));
    m_responseCodeBox = labelledBox(m_frame, m_responseCodeLabel, m_responseCodeField);
    m_responseCodeBox->setObjectName(QStringLiteral("responseCodeBox"));
    fields->addWidget(m_responseCodeBox);
    frameLayout->addLayout(fields);

    m_serviceFeeRow = new QWidget(m_frame);
    m_serviceFeeRow->setObjectName(QStringLiteral("serviceFeeRow"));
    auto *feeLayout = new QHBoxLayout(m_serviceFeeRow);
    feeLayout->setContentsMargins(0, 4, 0, 0);
    feeLayout->setSpacing(StyleManager::getSpacingMedium());
    auto *feeCaption = new QLabel(tr("Service Fee:"), m_serviceFeeRow);
    feeCaption->setStyleSheet(smallLabel);
    feeLayout->addWidget(feeCaption);
    feeLayout->addStretch();
    m_serviceFeeValue = new QLabel(m_serviceFeeRow);
    m_serviceFeeValue->setObjectName(QStringLiteral("serviceFeeValue"));
    m_serviceFeeValue->setStyleSheet(QStringLiteral("QLabel {  font-size: 14px;  font-weight: bold;  color: #ff9800;  "
                                                    "border: none;  background: transparent;}"));
    feeLayout->addWidget(m_serviceFeeValue);
    m_serviceFeeRow->hide();
    frameLayout->addWidget(m_serviceFeeRow);

    m_edcButton = new QPushButton(m_frame);
    m_edcButton->setObjectName(QStringLiteral("edcButton"));
    // Goes through setButtonText() instead of setText(), so the & in the text does not leave this
    // row with its own Alt+E.
    setButtonText(tr("&EDC Payment"));
    m_edcButton->setMinimumHeight(36);
    m_edcButton->setAutoDefault(false);
    m_edcButton->setStyleSheet(kTerminalButtonStyle);
    m_edcButton->hide();
    frameLayout->addWidget(m_edcButton);

    m_offlineLabel = new QLabel(m_frame);
    m_offlineLabel->setObjectName(QStringLiteral("offlineLabel"));
    m_offlineLabel->setAlignment(Qt::AlignCenter);
    // Rich text means the text is parsed as markup, which is why updateVisibility() escapes the
    // bank name before inserting it.
    m_offlineLabel->setTextFormat(Qt::RichText);
    m_offlineLabel->setWordWrap(true);
    m_offlineLabel->setStyleSheet(QStringLiteral(
        "QLabel {  background-color: #F8D7DA;  color: #58151C;  border: 1px solid #F1AEB5;  border-radius: 4px;  "
        "padding: 6px 12px;  font-weight: bold;  font-size: 12px;}"));
    m_offlineLabel->hide();
    frameLayout->addWidget(m_offlineLabel);

    // The focused field receives a key before the row does, so the row can catch Ctrl+Backspace
    // there only through this filter.
    for (QWidget *field : {static_cast<QWidget *>(m_amountField), static_cast<QWidget *>(m_cardNumberField),
                           static_cast<QWidget *>(m_responseCodeField)})
        field->installEventFilter(this);
    connect(m_amountField, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &PaymentLineWidget::onAmountChanged);
    // An entry turning refused (or right again) changes what the row pays
    // without changing the field's value.
    connect(m_amountField, &CurrencySpinBox::pendingRefusalChanged, this, [this] {
        showAmountRefusal();
        emit amountChanged(m_uuid, amount());
    });
    // Leaving the field empties a refused entry; the reason stays under the
    // row until the cashier types again, so the empty amount is explained.
    connect(m_amountField, &CurrencySpinBox::inputRefused, this, [this](const QString &reason) {
        m_lastAmountRefusal = reason;
        showAmountRefusal();
    });
    connect(m_amountField, &CurrencySpinBox::amountEntered, this, [this] {
        m_lastAmountRefusal.clear();
        showAmountRefusal();
    });
    connect(m_deleteButton, &QPushButton::clicked, this, &PaymentLineWidget::onDeleteClicked);
    connect(m_edcButton, &QPushButton::clicked, this, &PaymentLineWidget::onEdcPaymentClicked);
    // Without a service the row still works with hand-typed details. With one, the row hears the
    // replies for all profiles, including those of other rows, so both reply handlers start by
    // asking takesReply(). A status change only lays the fields out again.
    if (m_edcService) {
        connect(m_edcService, &TerminalPaymentService::paymentCompleted, this,
                &PaymentLineWidget::onEdcPaymentCompleted);
        connect(m_edcService, &TerminalPaymentService::paymentFailed, this, &PaymentLineWidget::onEdcPaymentFailed);
        connect(m_edcService, &TerminalPaymentService::profileStatusChanged, this, [this] { updateVisibility(); });
    }
}

// ---------------------------------------------------------------- row kinds

bool PaymentLineWidget::isVoucherRow() const
{
    // Either mark is enough: a row with a voucher code counts as a voucher even if its type says
    // otherwise.
    return !m_voucherCode.isEmpty() || m_paymentType == QLatin1String("voucher");
}

bool PaymentLineWidget::isCashRow() const
{
    return m_isCashCount || m_paymentType == QLatin1String("cash");
}

bool PaymentLineWidget::isQrisRow() const
{
    // QRIS is recognised by the method's name, not by its payment type, so renaming a method can
    // change how its row behaves.
    return Money::isQrisMethod(m_paymentMethodName);
}

bool PaymentLineWidget::isCardRow() const
{
    // Decided by exclusion. Vouchers are not ruled out here, so code that must treat them apart
    // has to ask isVoucherRow() first, as updateVisibility() and validate() do.
    return !isCashRow() && !isQrisRow();
}

bool PaymentLineWidget::isTerminalUsable() const
{
    // Asked afresh on each call instead of remembered, so validate() judges the row by the
    // terminal's connection at that moment and not by what was last laid out.
    return terminalForMethod(m_edcService.data(), m_paymentMethodName, isCashRow()).connected;
}

bool PaymentLineWidget::isTerminalOffline() const
{
    return terminalForMethod(m_edcService.data(), m_paymentMethodName, isCashRow()).offline();
}

// ---------------------------------------------------------------- fields

double PaymentLineWidget::amount() const
{
    // A refused entry does not change the field's stored value, so value() alone would report an
    // old amount. With 50000 stored and refused text on screen this returns 0, and 50000 again if
    // the refusal goes away without a new value.
    return hasRefusedAmount() ? 0.0 : m_amountField->value();
}

bool PaymentLineWidget::hasRefusedAmount() const
{
    return !m_amountField->pendingRefusal().isEmpty();
}

void PaymentLineWidget::showAmountRefusal()
{
    // While a "." group is still being typed ("1.5") nothing is said yet.
    QString reason = m_amountField->refusalWhileTyping();
    // A refusal of what is being typed now wins. The remembered reason from an entry that was
    // already emptied fills in only when there is none, and with neither the label is hidden.
    if (reason.isEmpty())
        reason = m_lastAmountRefusal;
    m_amountRefusalLabel->setText(reason);
    m_amountRefusalLabel->setVisible(!reason.isEmpty());
}

QString PaymentLineWidget::cardNumber() const
{
    // The full number stays inside the field; callers get the masked form. validate() therefore
    // counts digits on the field's own text and not on this result.
    return Money::maskCardNumber(m_cardNumberField->text());
}

QString PaymentLineWidget::responseCode() const
{
    return m_responseCodeField->text();
}

void PaymentLineWidget::setAmount(double amount)
{
    // The amount of a row on the terminal is the amount charged.
    if (m_state == TerminalState::Waiting || m_state == TerminalState::Approved) {
        // Idle and Failed rows may still be changed. For the other two states the amount must keep
        // matching what the terminal was asked for, so the call is dropped and only logged.
        log()->warning(QStringLiteral("PaymentLineWidget::setAmount - Refused on a row whose terminal payment is %1: "
                                      "method %2")
                           .arg(isApproved() ? QStringLiteral("approved") : QStringLiteral("waiting"),
                                m_paymentMethodName));
        return;
    }
    {
        // No amountChanged is sent for an amount set by the owner. The owner has to bring its own
        // totals up to date, and cannot be called back in a loop.
        const QSignalBlocker blocker(m_amountField);
        m_amountField->setValue(amount);
    }
    // The new amount replaces whatever was refused before, so the old reason would no longer
    // explain anything on screen.
    m_lastAmountRefusal.clear();
    showAmountRefusal();
}

void PaymentLineWidget::setReadOnly(bool readOnly)
{
    // m_fixed marks a row restored with an approval. For such a row setReadOnly(false) has no
    // effect and the row stays locked.
    m_readOnly = readOnly || m_fixed;
    applyLocks();
}

void PaymentLineWidget::focusAmountField()
{
    // Voucher rows and rows restored with an approval have a disabled amount, so focus stays where
    // it is.
    if (!m_amountField->isEnabled())
        return;
    m_amountField->setFocus();
    m_amountField->selectAll();
}

void PaymentLineWidget::triggerEdcPayment()
{
    // The row itself may not be on screen yet (a row just added is shown by
    // its layout a moment later).
    if (m_edcButton->isVisibleTo(this) && m_edcButton->isEnabled())
        m_edcButton->click();
}

QWidget *PaymentLineWidget::terminalButton() const
{
    return m_edcButton;
}

QWidget *PaymentLineWidget::amountEntry() const
{
    return m_amountField;
}

void PaymentLineWidget::setSelected(bool selected)
{
    // Rebuilds the whole sheet from the template, so any other style set on the frame is lost. A
    // selected row differs in both border colour and width, 2px against 1px.
    m_frame->setStyleSheet(kFrameStyle.arg(QLatin1String(StyleManager::COLOR_SURFACE),
                                           selected ? QLatin1String(StyleManager::COLOR_PRIMARY)
                                                    : QLatin1String(StyleManager::COLOR_BORDER),
                                           selected ? QStringLiteral("2px") : QStringLiteral("1px")));
}

// Locks that follow the terminal state on top of the caller's read-only flag:
// a waiting row keeps its amount (the terminal was asked for it) and cannot
// be deleted from the row; an approved row's amount is what was charged.
void PaymentLineWidget::applyLocks()
{
    // Idle and Failed rows follow m_readOnly alone. Call this after each change of m_state or
    // m_readOnly, because the fields keep their old locks until then.
    const bool onTerminal = m_state == TerminalState::Waiting || m_state == TerminalState::Approved;
    m_amountField->setReadOnly(m_readOnly || onTerminal);
    // Approved is not blocked here: a row approved in this dialog can still be deleted, while a
    // restored one is held by m_readOnly.
    m_deleteButton->setEnabled(!m_readOnly && m_state != TerminalState::Waiting);
    const bool fromTerminal = m_state == TerminalState::Approved;
    m_cardNumberField->setReadOnly(m_readOnly || fromTerminal);
    m_responseCodeField->setReadOnly(m_readOnly || fromTerminal);
    setFieldActive(m_cardNumberField, !onTerminal);
    setFieldActive(m_responseCodeField, !onTerminal);
}

// Alt+E is the dialog's key for the last row's terminal button; mnemonics on
// several rows' buttons would make every one of them ambiguous.
void PaymentLineWidget::setButtonText(const QString &text)
{
    // The order matters: setText() registers a shortcut from the & in the text, and clearing the
    // shortcut first would let it come straight back.
    m_edcButton->setText(text);
    m_edcButton->setShortcut(QKeySequence());
}

QString PaymentLineWidget::idleButtonText() const
{
    if (m_state == TerminalState::Failed)
        return tr("&EDC Payment (Retry)");
    return isQrisRow() ? tr("&Generate QRIS") : tr("&EDC Payment");
}

void PaymentLineWidget::updateVisibility()
{
    // A voucher needs no card details and no terminal. The early return also leaves the terminal
    // button and offline notice hidden, as setupUI() made them.
    if (isVoucherRow()) {
        m_cardNumberBox->hide();
        m_responseCodeBox->hide();
        if (m_serviceFee > 0) {
            m_serviceFeeValue->setText(QStringLiteral("Rp %1").arg(m_serviceFee, 0, 'f', 0));
            m_serviceFeeRow->show();
        } else {
            m_serviceFeeRow->hide();
        }
        if (!m_voucherCode.isEmpty())
            m_nameLabel->setText(tr("Voucher - %1").arg(m_voucherCode));
        return;
    }
    m_serviceFeeRow->hide();
    // A row on the terminal keeps its look: a status change neither unlocks it
    // nor takes away the approval shown on its button.
    if (m_state == TerminalState::Waiting || m_state == TerminalState::Approved)
        return;

    // Every choice below comes from one reading of the terminal, so the fields, the button and the
    // offline notice agree with each other.
    const MethodTerminal terminal = terminalForMethod(m_edcService.data(), m_paymentMethodName, isCashRow());
    const MethodFields fields = fieldsForMethod(isCashRow(), isQrisRow(), terminal.connected);
    m_cardNumberBox->setVisible(fields.cardNumber);
    m_responseCodeBox->setVisible(fields.responseCode);
    // validate() reads the same flag, so the row asks for sixteen digits on screen exactly when it
    // will insist on them.
    const bool sixteen = fields.wholeCardNumber;
    m_cardNumberLabel->setText(sixteen ? tr("Nomor kartu (16 digit)") : tr("Card Number (last 4 digits)"));
    m_cardNumberField->setPlaceholderText(sixteen ? tr("16 digit") : tr("Optional"));
    m_edcButton->setVisible(fields.terminalButton);
    setButtonText(idleButtonText());
    if (terminal.offline()) {
        m_offlineLabel->setText(tr("EDC %1 tidak terhubung — masukkan kode approval manual.")
                                    .arg(terminal.bank.toHtmlEscaped()));
        m_offlineLabel->show();
    } else {
        m_offlineLabel->hide();
    }
    // Waiting and Approved rows have already returned, so the caller's flag is the only lock left
    // to apply to the amount.
    if (!isCashRow())
        m_amountField->setReadOnly(m_readOnly);
}

// ---------------------------------------------------------------- check and line

bool PaymentLineWidget::validate(QString *error, QWidget **field) const
{
    // Both output pointers are optional. On failure, text gets the message and field the widget
    // the cashier should be sent to; they are left untouched when the row is valid. Returning
    // false lets each check end in a single return.
    auto fail = [error, field](const QString &text, QWidget *where) {
        if (error)
            *error = text;
        if (field)
            *field = where;
        return false;
    };
    // This check must come first. A refused entry counts as amount 0, so the next check would
    // report a missing amount instead of the real reason.
    if (const QString refusal = m_amountField->pendingRefusal(); !refusal.isEmpty())
        return fail(refusal, m_amountField);
    if (amount() <= 0)
        return fail(tr("Amount must be greater than 0 for %1.").arg(m_paymentMethodName), m_amountField);
    if (isVoucherRow())
        return true;
    // The terminal returns masked numbers; its approval is the proof.
    if (m_state == TerminalState::Approved)
        return true;
    // The digits are counted on the raw text, since cardNumber() would already have masked some of
    // them. The rule depends on the terminal not being usable, so it can start or stop applying
    // when the connection changes.
    if (fieldsForMethod(isCashRow(), isQrisRow(), isTerminalUsable()).wholeCardNumber
        && !Money::hasSixteenCardDigits(m_cardNumberField->text()))
        return fail(tr("Nomor kartu wajib 16 digit untuk %1 (EDC tidak terhubung).").arg(m_paymentMethodName),
                    m_cardNumberField);
    return true;
}

QWidget *PaymentLineWidget::responseCodeEntry() const
{
    // Finds where a missing response code can come from: the field if it can be typed in,
    // otherwise the terminal button, whose approval fills the field. Cash, voucher, waiting and
    // approved rows give null. isVisibleTo() is used so the answer is right even while the row
    // itself is not on screen.
    if (m_responseCodeField->isVisibleTo(this) && m_responseCodeField->isEnabled()
        && !m_responseCodeField->isReadOnly())
        return m_responseCodeField;
    if (m_edcButton->isVisibleTo(this) && m_edcButton->isEnabled())
        return m_edcButton;
    return nullptr;
}

Models::PaymentLine PaymentLineWidget::paymentLine() const
{
    // Uses amount() and cardNumber(), so a refused entry is passed on as 0 and the card number
    // leaves the row masked.
    Models::PaymentLine line(m_paymentMethodId, m_paymentMethodName, m_paymentType, amount(), m_isCashCount);
    line.uuid = m_uuid;
    line.voucherCode = m_voucherCode;
    line.voucherId = m_voucherId;
    line.serviceFee = m_serviceFee;
    line.cardNumber = cardNumber();
    line.responseCode = responseCode();
    // m_edc holds texts only while the row is approved: starting a request and taking a failure
    // both clear it.
    m_edc.writeTo(line);
    return line;
}

// ---------------------------------------------------------------- signals and keys

void PaymentLineWidget::onAmountChanged(double value)
{
    emit amountChanged(m_uuid, value);
}

void PaymentLineWidget::onDeleteClicked()
{
    // The row only asks. Removing it, and any question to the cashier, is up to whoever receives
    // the signal.
    emit deleteRequested(m_uuid);
}

// The fields would take Ctrl+Backspace as "delete the word before the cursor";
// in a row it deletes the row, wherever the focus is in it.
bool PaymentLineWidget::eventFilter(QObject *watched, QEvent *event)
{
    // Qt sends ShortcutOverride before it looks for a matching shortcut. Accepting it there makes
    // the key arrive as an ordinary KeyPress, which is then handled as the row's own; without that
    // step a shortcut of the dialog could take it.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Backspace && key->modifiers() == Qt::ControlModifier) {
            if (event->type() == QEvent::KeyPress) {
                // The owner may drop the row in answer to the signal this sends, so nothing of the
                // row is touched afterwards. Returning true keeps the key from the field.
                keyPressEvent(key);
            } else {
                event->accept();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PaymentLineWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::ControlModifier) {
        // Accepting the event stops it from going on to the parent, which could otherwise act on
        // the same key press.
        event->accept();
        emit deleteRequested(m_uuid);
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------- terminal

void PaymentLineWidget::onEdcPaymentClicked()
{
    // These states already have a request running or an approval taken, so another call would
    // charge a second time.
    if (!m_edcService || m_state == TerminalState::Waiting || m_state == TerminalState::Approved)
        return;
    if (hasRefusedAmount()) {
        // Its reason is under the row; the terminal is asked for no amount the cashier cannot see.
        focusAmountField();
        return;
    }
    const qint64 requested = qint64(amount());
    if (requested <= 0)
        return;
    // The owner may supply m_excessOf, which tells how far an amount goes beyond what the other
    // rows leave owed. Asking 150000 with an excess of 50000 gives a limit of 100000, and the
    // request stops here. Up to half a Rupiah is put down to rounding. Without the callback no
    // balance check is made.
    if (m_excessOf) {
        const double excess = m_excessOf(double(requested));
        const double limit = double(requested) - excess;
        if (excess > 0.5) {
            log()->warning(QStringLiteral("PaymentLineWidget::onEdcPaymentClicked - Refused: Rp %1 for %2 is more than "
                                          "the Rp %3 the other rows leave owed; nothing sent to the terminal")
                               .arg(Money::formatRupiah(double(requested)), m_paymentMethodName,
                                    Money::formatRupiah(limit)));
            QMessageBox::warning(this, tr("Nominal Melebihi Sisa"),
                                 tr("Nominal %1 Rp %2 melebihi sisa tagihan Rp %3. Kurangi nominal baris ini dulu; "
                                    "EDC tidak ditagih.")
                                     .arg(m_paymentMethodName, Money::formatRupiah(double(requested)),
                                          Money::formatRupiah(limit)));
            return;
        }
    }
    const EdcProfile profile = m_edcService->resolveProfileForPaymentMethod(m_paymentMethodName);
    const ProfileKey key(m_edcService.data(), profile.id);
    if (!profile.id.isEmpty()) {
        // value() gives null when nobody waits on the profile. If another row does, this one is
        // left exactly as it was: no failure is recorded, because nothing was tried.
        const PaymentLineWidget *waiting = waitingRows().value(key);
        if (waiting && waiting != this) {
            log()->info(QStringLiteral("PaymentLineWidget::onEdcPaymentClicked - Refused: profile '%1' already waits "
                                       "for method %2; this row (method %3) stays as it was")
                            .arg(profile.id, waiting->paymentMethodName(), m_paymentMethodName));
            PlainMessageBox::warning(this, tr("EDC Sibuk"),
                                 tr("EDC %1 masih memproses pembayaran %2. Tunggu hasilnya dulu sebelum memulai "
                                    "pembayaran berikutnya di EDC yang sama.")
                                     .arg(profile.bank, waiting->paymentMethodName()));
            return;
        }
        // Unlike a busy terminal, this puts the row into Failed, which offers the fields for
        // entering details by hand. No request was sent, so takeFailure() does not announce the
        // end of a wait.
        if (m_edcService->hasUnresolvedPayment(profile.id)) {
            m_requestProfileId = profile.id;
            takeFailure(tr("Pembayaran sebelumnya di EDC %1 belum jelas hasilnya: EDC tidak dipakai untuk transaksi "
                           "baru sampai transaksi terakhirnya dicek.")
                            .arg(profile.bank));
            return;
        }
    }

    // Everything a reply is checked against, the state, amount, profile and map entry, is set
    // before the service is called, because a reply can arrive while that call is still running.
    // The old terminal texts go too, so a retry cannot carry them over.
    m_edc.clear();
    m_requestedAmount = requested;
    m_requestProfileId = profile.id;
    m_pendingProfileId = profile.id;
    m_state = TerminalState::Waiting;
    if (!profile.id.isEmpty())
        waitingRows().insert(key, this);
    setButtonText(tr("Menunggu EDC..."));
    m_edcButton->setEnabled(false);
    applyLocks();
    emit edcWaitStateChanged(true);
    log()->info(QStringLiteral("PaymentLineWidget::onEdcPaymentClicked - %1 request of Rp %2 for %3 on profile '%4'")
                    .arg(isQrisRow() ? QStringLiteral("QRIS") : QStringLiteral("Card"),
                         Money::formatRupiah(double(requested)), m_paymentMethodName, profile.id));

    // A reply inside the call can run the owner's slots or open a message box, and the row may be
    // destroyed before the call returns. The guarded pointer is checked before the flag is written
    // back.
    QPointer<PaymentLineWidget> self(this);
    // Passed on by takesReply(), so a reply delivered within the call can be told from one that
    // arrives later.
    m_inServiceCall = true;
    m_edcService->requestPaymentForMethod(m_paymentMethodName, requested, isQrisRow());
    if (self)
        m_inServiceCall = false;
}

bool PaymentLineWidget::takesReply(const QString &profileId, bool isFailure) const
{
    // Weighs whether the row is waiting, whether the service call is still running, the profile
    // asked against the profile that answered, and whether it is a failure. Without this check a
    // row could take an approval that paid for another row.
    return Services::Cashier::isOwnTerminalReply(m_state == TerminalState::Waiting, m_inServiceCall,
                                                 m_pendingProfileId, profileId, isFailure);
}

void PaymentLineWidget::noteIgnoredReply(const QString &kind, const QString &profileId, const QString &detail) const
{
    const QString line = QStringLiteral("PaymentLineWidget - Terminal %1 from profile '%2' is not this row's (method %3, "
                                        "%4); ignored: %5")
                             .arg(kind, profileId, m_paymentMethodName,
                                  isWaitingForTerminal() ? QStringLiteral("waiting on '%1'").arg(m_pendingProfileId)
                                                         : QStringLiteral("no request pending"),
                                  detail);
    // While this row is waiting, a reply that does not match may matter to its own payment and is
    // logged as a warning. Otherwise it is ordinary traffic for another row.
    if (isWaitingForTerminal())
        log()->warning(line);
    else
        log()->info(line);
}

void PaymentLineWidget::onEdcPaymentCompleted(const EcrLib::EcrTransactionResult &result)
{
    if (!takesReply(result.edcProfileId, false)) {
        noteIgnoredReply(QStringLiteral("approval"), result.edcProfileId,
                         QStringLiteral("approval code %1, RRN %2, Rp %3")
                             .arg(result.approvalCode, result.rrn, Money::formatRupiah(double(result.amount))));
        return;
    }
    // The comparison uses the amount stored when the request went out, not the field. If Rp 15000
    // comes back for 150000 asked, the row fails and pays nothing by terminal. The message carries
    // the RRN and approval code from the reply because the cashier needs them to void the charge.
    if (Services::Cashier::approvedAmountDiffers(result, m_requestedAmount)) {
        log()->warning(QStringLiteral("PaymentLineWidget - Approval of Rp %1 differs from the Rp %2 asked; not taken: "
                                      "method %3, profile '%4', RRN %5, approval code %6")
                           .arg(Money::formatRupiah(double(result.amount)),
                                Money::formatRupiah(double(m_requestedAmount)), m_paymentMethodName, m_pendingProfileId,
                                result.rrn, result.approvalCode));
        takeFailure(tr("EDC menyetujui Rp %1, padahal yang diminta Rp %2. Pembayaran ini tidak diterima: batalkan "
                       "(void) transaksi tersebut di EDC (RRN %3, Approval %4).")
                        .arg(Money::formatRupiah(double(result.amount)), Money::formatRupiah(double(m_requestedAmount)),
                             result.rrn, result.approvalCode));
        return;
    }
    takeApproval(result);
}

void PaymentLineWidget::onEdcPaymentFailed(const QString &edcProfileId, const QString &error)
{
    if (!takesReply(edcProfileId, true)) {
        noteIgnoredReply(QStringLiteral("failure"), edcProfileId, error);
        return;
    }
    // Logged before takeFailure(), which clears m_pendingProfileId through endRequest().
    log()->info(QStringLiteral("PaymentLineWidget - Terminal payment failed: method %1, profile '%2': %3")
                    .arg(m_paymentMethodName, m_pendingProfileId, error));
    takeFailure(error);
}

void PaymentLineWidget::endRequest()
{
    // m_requestProfileId is kept on purpose: the approval log still names the profile after the
    // pending id is gone.
    m_pendingProfileId.clear();
    releaseProfiles(this);
}

void PaymentLineWidget::takeApproval(const EcrLib::EcrTransactionResult &result)
{
    // The profile is freed before any signal goes out, so an owner that starts the next row from
    // terminalApproved does not find this terminal still busy.
    endRequest();
    m_state = TerminalState::Approved;
    m_edc = Services::Cashier::TerminalResultTexts::fromResult(result);
    // The masked number replaces whatever the cashier had typed, and the reply's response code
    // does the same in its field. applyLocks() then closes both.
    m_cardNumberField->setText(Money::maskCardNumber(result.cardNumber));
    m_responseCodeField->setText(result.responseCode);
    applyLocks();
    // A reply without a card number, as a QRIS payment may give, passes an empty text so the
    // tooltip leaves out its card line.
    showApproved(result.rrn, result.invoiceNumber, result.approvalCode,
                 result.cardNumber.isEmpty() ? QString() : m_cardNumberField->text(), result.cardholderName);
    log()->info(QStringLiteral("PaymentLineWidget - Terminal payment approved: method %1, profile '%2', amount Rp %3, "
                               "RRN %4, approval code %5, card %6")
                    .arg(m_paymentMethodName, m_requestProfileId, Money::formatRupiah(double(m_requestedAmount)),
                         result.rrn, result.approvalCode, m_cardNumberField->text()));
    // Sent once state, texts, locks and button are all final, so a slot that calls paymentLine()
    // gets the complete approval. It goes out before the wait is reported as over.
    emit terminalApproved(m_uuid);
    emit edcWaitStateChanged(false);
}

void PaymentLineWidget::showApproved(const QString &rrn, const QString &trace, const QString &approvalCode,
                                     const QString &card, const QString &holder)
{
    // The button has room for one reference: the RRN, else the trace, else the approval code. With
    // no RRN and trace 000123 it reads "EDC: Approved - Trace 000123". The tooltip lists every
    // text that is not empty. The trace is the reply's invoiceNumber for a new approval and the
    // line's traceNumber for a restored one.
    QString tag;
    QString value;
    if (!rrn.isEmpty()) {
        tag = QStringLiteral("RRN");
        value = rrn;
    } else if (!trace.isEmpty()) {
        tag = QStringLiteral("Trace");
        value = trace;
    } else if (!approvalCode.isEmpty()) {
        tag = QStringLiteral("Appr");
        value = approvalCode;
    }
    setButtonText(tag.isEmpty() ? tr("EDC: Approved") : tr("EDC: Approved - %1 %2").arg(tag, value));
    QStringList tip;
    if (!rrn.isEmpty())
        tip << tr("RRN / Ref ID: %1").arg(rrn);
    if (!trace.isEmpty())
        tip << tr("Trace No: %1").arg(trace);
    if (!approvalCode.isEmpty())
        tip << tr("Approval Code: %1").arg(approvalCode);
    if (!card.isEmpty())
        tip << tr("Card: %1").arg(card);
    if (!holder.isEmpty())
        tip << tr("Holder: %1").arg(holder);
    m_edcButton->setToolTip(tip.join(QLatin1Char('\n')));
    m_edcButton->setStyleSheet(kApprovedButtonStyle);
    // Disabled so the same row cannot be charged again; Qt still shows the tooltip of a disabled
    // button.
    m_edcButton->setEnabled(false);
}

void PaymentLineWidget::takeKeptApproval(const Models::PaymentLine &line)
{
    // Shown as approved whether or not its terminal is connected now: the
    // approval is what makes the row, not the terminal.
    m_state = TerminalState::Approved;
    // Setting both flags gives the lock at once and keeps it through later setReadOnly() calls.
    m_fixed = true;
    m_readOnly = true;
    m_requestedAmount = qint64(line.amount);
    m_edc = Services::Cashier::TerminalResultTexts::fromLine(line);
    // updateVisibility() ran earlier for an Idle row and may have shown the offline notice or
    // hidden the button, so both are put right here. Later status changes leave an approved row
    // alone.
    m_offlineLabel->hide();
    m_edcButton->show();
    m_amountField->setEnabled(false);
    applyLocks();
    // The card text comes from the field the constructor filled. No signal is sent, since the
    // owner supplied this approval itself.
    showApproved(line.rrn, line.traceNumber, line.approvalCode, m_cardNumberField->text(), line.cardholderName);
}

void PaymentLineWidget::takeFailure(const QString &error)
{
    // Read before the state changes. A row can also fail without having sent anything, as with an
    // unresolved earlier payment, and then no wait was announced that would need ending.
    const bool wasWaiting = m_state == TerminalState::Waiting;
    endRequest();
    m_state = TerminalState::Failed;
    m_edc.clear();
    m_edcButton->setStyleSheet(kTerminalButtonStyle);
    setButtonText(idleButtonText());
    // Enabled before setFocus() below, because a disabled widget cannot take the focus.
    m_edcButton->setEnabled(true);
    applyLocks();
    // The manual fallback needs the fields whatever the terminal's state.
    if (isCardRow())
        m_cardNumberBox->show();
    // Shown even if the terminal is connected, so that after a failure the cashier can enter a
    // response code by hand or try again.
    if (!isCashRow())
        m_responseCodeBox->show();
    m_edcButton->setFocus();
    // A slot on the signal may remove the row, so the message is shown only if it still exists.
    // The modal message comes last: the row is already in its final Failed state while the box
    // runs its own event loop, and nothing is touched after it closes.
    QPointer<PaymentLineWidget> self(this);
    if (wasWaiting)
        emit edcWaitStateChanged(false);
    if (self)
        PlainMessageBox::warning(this, tr("EDC Failed"), error);
}

} // namespace Tillora::UI::Widgets
