/*
 * Takes a single tender for a whole sale: cash with change, or a card or QRIS payment that a bank
 * terminal may approve. Choosing a method resets the terminal state and lays the fields out again;
 * Enter or Pay then runs the acceptance checks, which end in accept(). A terminal request goes
 * from beginRequest through the service to one of two reply slots, and from there to takeApproval
 * or takeFailure, with m_state, m_inFlight and m_pendingProfileId recording the stage. An approval
 * locks the method and opens Pay, a failure opens a manual fallback, and an outcome the service
 * still marks as unresolved has to be settled by the cashier. Leaving without acceptance goes
 * through done(), which warns or asks while a payment is waiting or approved.
 */
#include "ui/dialogs/paymentdialog.h"

#include "services/terminal/terminalpaymentservice.h"
#include "ui/common/currencyspinbox.h"
#include "ui/common/stylemanager.h"
#include "ui/dialogs/paymentmethods.h"
#include "utils/logger.h"
#include "utils/money.h"
#include "ui/common/plainmessagebox.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace Tillora::UI::Widgets {

using Services::Cashier::EdcProfile;
namespace Money = Utils::Money;

namespace {

const QString kTerminalButtonStyle = QStringLiteral(
    "QPushButton { color: white; font-weight: bold; font-size: 14px; border-radius: 6px; padding: 8px 16px;"
    " background: #1976D2; border: none; }"
    "QPushButton:hover { background: #1565C0; }"
    "QPushButton:pressed { background: #0D47A1; }"
    "QPushButton:disabled { background: #90CAF9; color: #E3F2FD; }");
// The disabled state is listed with the others because takeApproval disables the button right
// after setting this style; the green stays instead of fading to a disabled look.
const QString kApprovedButtonStyle = QStringLiteral(
    "QPushButton, QPushButton:hover, QPushButton:pressed, QPushButton:disabled { color: white; font-weight: bold;"
    " font-size: 14px; border-radius: 6px; padding: 8px 16px; background: #2E7D32; border: none; }");
const QString kQrisButtonStyle = QStringLiteral(
    "QPushButton { color: white; font-weight: bold; font-size: 14px; border-radius: 6px; padding: 8px 16px;"
    " background: #6A1B9A; border: none; }"
    "QPushButton:hover { background: #4A148C; }"
    "QPushButton:pressed { background: #38006B; }"
    "QPushButton:disabled { background: #CE93D8; color: #F3E5F5; }");
const QString kWaitBannerStyle = QStringLiteral(
    "QLabel { background: #FFF3CD; color: #664D03; border: 1px solid #FFDA6A; border-radius: 4px; padding: 10px;"
    " font-weight: bold; font-size: 13px; }");
const QString kErrorBannerStyle = QStringLiteral(
    "QLabel { background: #F8D7DA; color: #58151C; border: 1px solid #F1AEB5; border-radius: 4px; padding: 10px;"
    " font-weight: bold; font-size: 13px; }");
const QString kSuccessBannerStyle = QStringLiteral(
    "QLabel { background: #D1E7DD; color: #0A3622; border: 1px solid #A3CFBB; border-radius: 4px; padding: 10px;"
    " font-size: 13px; }");

const QString kPromotionWarningStyle = QStringLiteral(
    "QLabel { background: #FFF3CD; color: #664D03; border: 1px solid #FFC107; border-left: 6px solid #FFC107;"
    " border-radius: 4px; padding: 8px 10px; font-size: 13px; }");

// Shared by the dialog's shortcut and by setTerminalButtonText, which must recognise exactly this
// key to take it off the button.
const QKeySequence kAltE(Qt::ALT | Qt::Key_E);

// A row label and its field in one widget that is shown or hidden as a unit.
QWidget *fieldRow(QWidget *parent, QLabel *label, QWidget *field)
{
    auto *row = new QWidget(parent);
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(StyleManager::getSpacingSmall());
    // A label may already sit in a container of its own, named by this property. The container
    // then goes into the row, since adding the bare label would pull it out of there. Without the
    // property the value is null and the label itself is added.
    auto *container = label->property("_iconContainer").value<QWidget *>();
    layout->addWidget(container ? container : label);
    if (field)
        layout->addWidget(field);
    return row;
}

// References typed for a QRIS status inquiry and codes read off a terminal slip.
bool isSlipReference(const QString &text)
{
    // Anchored at both ends, so the whole text counts: A1B2C3 passes, while an empty text, 13
    // characters, or a space or dash inside do not. Callers trim the text first. The pattern is
    // built once and kept.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9]{1,12}$"));
    return pattern.match(text).hasMatch();
}

// Enabled state and focus policy are switched together. A plain setEnabled() elsewhere, as during
// a terminal request, leaves the policy as this function set it.
void setFieldActive(QLineEdit *field, bool active)
{
    field->setEnabled(active);
    field->setFocusPolicy(active ? Qt::StrongFocus : Qt::NoFocus);
}

Utils::Logger *log()
{
    return Utils::Logger::instance();
}

} // namespace

// The order matters: setupUI creates the widgets, setupKeyboardShortcuts puts event filters on the
// entry fields, and setupTabOrder links them. A null service is accepted; the terminal handlers
// then return at once. showInvalidTotal has already run during the layout and is called again here
// for its answer, so that a broken total is logged when the dialog is built.
PaymentDialog::PaymentDialog(double cartTotal, const QVariantList &paymentMethods, QWidget *parent,
                             Services::Cashier::TerminalPaymentService *edcService)
    : QDialog(parent)
    , m_cartTotal(cartTotal)
    , m_paymentMethods(paymentMethods)
    , m_edcService(edcService)
{
    setupUI();
    setupKeyboardShortcuts();
    setupTabOrder();
    if (showInvalidTotal())
        log()->error(QStringLiteral("PaymentDialog::PaymentDialog - The cart total is not a number"));
}

PaymentDialog::~PaymentDialog()
{
    // QWidget's destructor clears the focus after this one: a refused amount
    // left in a focused field is then emptied and would call back into a
    // dialog that is gone.
    m_amountField->disconnect(this);
    m_additionalChargeField->disconnect(this);
}

// ---------------------------------------------------------------- building

void PaymentDialog::setupUI()
{
    setWindowTitle(tr("Payment"));
    setModal(true);
    setMinimumSize(450, 450);
    setStyleSheet(StyleManager::getDialogStyle());

    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(StyleManager::getStandardMargins());
    m_mainLayout->setSpacing(StyleManager::getSpacingMedium());

    m_totalLabel = new QLabel(this);
    m_totalLabel->setObjectName(QStringLiteral("totalLabel"));
    m_totalLabel->setAlignment(Qt::AlignCenter);
    m_totalLabel->setStyleSheet(QStringLiteral("QLabel { font-size: 20px; font-weight: bold; color: %1; }")
                                    .arg(QLatin1String(StyleManager::COLOR_PRIMARY)));
    // A negative total means the voucher is worth more than the cart: -5000 is shown as 5000 under
    // the voucher change caption, not as an amount due.
    if (m_cartTotal < 0)
        m_totalLabel->setText(tr("Kembalian Voucher: Rp %1").arg(formatRupiah(-m_cartTotal)));
    else
        m_totalLabel->setText(tr("Total: Rp %1").arg(formatRupiah(m_cartTotal)));
    auto *totalRow = new QHBoxLayout();
    const QIcon totalIcon = StyleManager::icon(QStringLiteral("solid money-bill-wave"));
    if (!totalIcon.isNull()) {
        auto *iconLabel = new QLabel(this);
        iconLabel->setPixmap(totalIcon.pixmap(QSize(20, 20)));
        totalRow->addStretch();
        totalRow->addWidget(iconLabel);
    }
    // Without an icon the label stretches over the row and centres its own text; with one, the
    // stretches on both sides centre the icon and label as a pair.
    totalRow->addWidget(m_totalLabel, totalIcon.isNull() ? 1 : 0);
    if (!totalIcon.isNull())
        totalRow->addStretch();
    m_mainLayout->addLayout(totalRow);
    m_promotionWarning = new QLabel(this);
    m_promotionWarning->setObjectName(QStringLiteral("promotionWarning"));
    m_promotionWarning->setTextFormat(Qt::RichText);
    m_promotionWarning->setWordWrap(true);
    m_promotionWarning->setStyleSheet(kPromotionWarningStyle);
    m_promotionWarning->hide();
    m_mainLayout->addWidget(m_promotionWarning);
    m_mainLayout->addSpacing(StyleManager::getSpacingSmall());

    m_methodCombo = newPaymentMethodCombo(this);
    m_methodCombo->installEventFilter(this); // digits typed on it are the cash amount
    m_mainLayout->addWidget(fieldRow(this,
                                     StyleManager::createLabel(tr("Payment Method"), QStringLiteral("solid credit-card"),
                                                               false, this),
                                     m_methodCombo));
    // The amount field does not exist yet, so the first layout waits.
    populatePaymentMethodCombo();

    m_amountField = new CurrencySpinBox(this);
    m_amountField->setObjectName(QStringLiteral("amountField"));
    // A QDoubleSpinBox clamps setValue() to its range, so the range is set before any amount goes
    // in. The lower bound also turns a negative due into 0.
    m_amountField->setRange(0, 999999999);
    m_amountField->setDecimals(0);
    m_amountField->setStyleSheet(StyleManager::getInputFieldStyle());
    m_amountField->setMinimumHeight(StyleManager::getInputHeight());
    m_amountField->installEventFilter(this);
    m_mainLayout->addWidget(fieldRow(
        this, StyleManager::createLabel(tr("Payment Amount"), QStringLiteral("solid coins"), false, this), m_amountField));

    m_changeLabel = StyleManager::createLabel(tr("Change: Rp %1").arg(QStringLiteral("0")),
                                              QStringLiteral("solid money-bill-wave"), false, this);
    m_changeLabel->setObjectName(QStringLiteral("changeLabel"));
    m_changeLabel->setStyleSheet(QStringLiteral("QLabel { font-size: 16px; font-weight: 600; color: #2E7D32; }"));
    // Why the amount typed cannot be taken, in place of the change it would give.
    m_amountRefusalLabel = new QLabel(this);
    m_amountRefusalLabel->setObjectName(QStringLiteral("amountRefusalLabel"));
    m_amountRefusalLabel->setTextFormat(Qt::PlainText);
    m_amountRefusalLabel->setWordWrap(true);
    m_amountRefusalLabel->setStyleSheet(QStringLiteral("QLabel { font-size: 13px; font-weight: 600; color: #C62828; }"));
    m_amountRefusalLabel->hide();
    m_changeRow = fieldRow(this, m_changeLabel, m_amountRefusalLabel);
    m_changeRow->setObjectName(QStringLiteral("changeRow"));
    m_mainLayout->addWidget(m_changeRow);

    m_cardNumberField = new QLineEdit(this);
    m_cardNumberField->setObjectName(QStringLiteral("cardNumberField"));
    m_cardNumberField->setMaxLength(20);
    m_cardNumberField->setStyleSheet(StyleManager::getInputFieldStyle());
    m_cardNumberField->setMinimumHeight(StyleManager::getInputHeight());
    m_cardNumberLabel = StyleManager::createLabel(tr("Card Number"), QStringLiteral("solid id-card"), false, this);
    m_cardNumberLabel->setObjectName(QStringLiteral("cardNumberLabel"));
    m_cardNumberRow = fieldRow(this, m_cardNumberLabel, m_cardNumberField);
    m_cardNumberRow->setObjectName(QStringLiteral("cardNumberRow"));
    m_cardNumberRow->hide();
    m_mainLayout->addWidget(m_cardNumberRow);

    m_responseCodeField = new QLineEdit(this);
    m_responseCodeField->setObjectName(QStringLiteral("responseCodeField"));
    m_responseCodeField->setMaxLength(32);
    m_responseCodeField->setPlaceholderText(tr("Response code"));
    m_responseCodeField->setStyleSheet(StyleManager::getInputFieldStyle());
    m_responseCodeField->setMinimumHeight(StyleManager::getInputHeight());
    m_responseCodeLabel = StyleManager::createLabel(tr("Response Code"), QStringLiteral("solid key"), false, this);
    m_responseCodeRow = fieldRow(this, m_responseCodeLabel, m_responseCodeField);
    m_responseCodeRow->setObjectName(QStringLiteral("responseCodeRow"));
    m_responseCodeRow->hide();
    m_mainLayout->addWidget(m_responseCodeRow);

    m_edcButton = new QPushButton(this);
    m_edcButton->setObjectName(QStringLiteral("edcButton"));
    // Set through the helper, not setText(), because the caption's mnemonic is Alt+E, the same key
    // as the dialog's shortcut.
    setTerminalButtonText(tr("&EDC Payment"));
    m_edcButton->setStyleSheet(kTerminalButtonStyle);
    m_edcButton->setMinimumHeight(StyleManager::getInputHeight());
    // Qt makes push buttons in a dialog auto-default unless told otherwise, and Enter on this one
    // would then start a terminal request instead of reaching keyPressEvent.
    m_edcButton->setAutoDefault(false);
    m_edcButton->hide();
    m_mainLayout->addWidget(m_edcButton);

    m_mainLayout->addSpacing(StyleManager::getSpacingSmall());
    m_qrisStatusButton = new QPushButton(tr("&Cek Status QRIS  (Alt+C)"), this);
    m_qrisStatusButton->setObjectName(QStringLiteral("qrisStatusButton"));
    m_qrisStatusButton->setToolTip(tr("Cek ke EDC apakah pembayaran QRIS sebelumnya berhasil — gunakan kalau customer "
                                      "bilang sudah bayar tapi EDC keburu timeout."));
    m_qrisStatusButton->setStyleSheet(kQrisButtonStyle);
    m_qrisStatusButton->setMinimumHeight(StyleManager::getInputHeight());
    m_qrisStatusButton->setAutoDefault(false);
    m_qrisStatusButton->hide();
    m_mainLayout->addWidget(m_qrisStatusButton);

    // The two ways out of an unknown terminal outcome, once the cashier has
    // looked at the terminal's last transaction.
    m_unknownOutcomeRow = new QWidget(this);
    m_unknownOutcomeRow->setObjectName(QStringLiteral("unknownOutcomeRow"));
    auto *unknownLayout = new QHBoxLayout(m_unknownOutcomeRow);
    unknownLayout->setContentsMargins(0, 0, 0, 0);
    unknownLayout->setSpacing(StyleManager::getSpacingMedium());
    // The mnemonics of these two captions are the Alt+A and Alt+T that the unknown-outcome
    // messages tell the cashier to press, so the letters and those texts have to change together.
    m_chargedButton = StyleManager::createSecondaryButton(tr("&Approval dari struk"), m_unknownOutcomeRow);
    m_chargedButton->setObjectName(QStringLiteral("chargedButton"));
    m_chargedButton->setAutoDefault(false);
    m_notChargedButton = StyleManager::createSecondaryButton(tr("&Tidak terdebit"), m_unknownOutcomeRow);
    m_notChargedButton->setObjectName(QStringLiteral("notChargedButton"));
    m_notChargedButton->setAutoDefault(false);
    unknownLayout->addWidget(m_chargedButton);
    unknownLayout->addWidget(m_notChargedButton);
    m_unknownOutcomeRow->hide();
    m_mainLayout->addWidget(m_unknownOutcomeRow);

    m_additionalChargeField = new CurrencySpinBox(this);
    m_additionalChargeField->setObjectName(QStringLiteral("additionalChargeField"));
    m_additionalChargeField->setRange(0, 9999);
    m_additionalChargeField->setDecimals(0);
    m_additionalChargeField->setStyleSheet(StyleManager::getInputFieldStyle());
    m_additionalChargeField->setMinimumHeight(StyleManager::getInputHeight());
    m_additionalChargeLabel =
        StyleManager::createLabel(tr("Additional Charge"), QStringLiteral("solid plus-circle"), false, this);
    m_additionalChargeRow = fieldRow(this, m_additionalChargeLabel, m_additionalChargeField);
    m_additionalChargeRow->setObjectName(QStringLiteral("additionalChargeRow"));
    m_additionalChargeRow->hide();
    m_mainLayout->addWidget(m_additionalChargeRow);

    m_mainLayout->addStretch();

    m_splitHint = new QLabel(tr("Press Ctrl+S to split payment"), this);
    m_splitHint->setObjectName(QStringLiteral("splitHint"));
    m_splitHint->setAlignment(Qt::AlignCenter);
    m_splitHint->setStyleSheet(
        QStringLiteral("QLabel { font-size: 12px; font-style: italic; color: #757575; background: transparent; }"));
    m_mainLayout->addWidget(m_splitHint);
    m_mainLayout->addSpacing(StyleManager::getSpacingSmall());

    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(StyleManager::getSpacingMedium());
    buttons->addStretch();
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
        button->setMinimumWidth(120);
        button->setMinimumHeight(StyleManager::getButtonHeight());
        buttons->addWidget(button);
    }
    m_mainLayout->addLayout(buttons);

    connect(m_methodCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &PaymentDialog::onPaymentMethodChanged);
    connect(m_amountField, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &PaymentDialog::calculateChange);
    // The cashier's own entry counts, not where the focus is: without a window
    // manager the dialog may never be the active window, and then no field of
    // it has the focus.
    connect(m_amountField, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this] { m_cashCounted = false; });
    // The two flags live differently. m_amountEdited is never reset once set, and satisfies the
    // entry check in validateAndAccept. m_cashCounted falls back to false with each change of the
    // value and tells addToCashAmount whether the figure shown is money already counted.
    connect(m_amountField, &CurrencySpinBox::amountEntered, this, [this] {
        m_amountEdited = true;
        m_cashCounted = true;
    });
    // calculateChange shows the refusal in place of the change, so it also has to run when the
    // refusal changes without a new value.
    connect(m_amountField, &CurrencySpinBox::pendingRefusalChanged, this, &PaymentDialog::calculateChange);
    connect(m_additionalChargeField, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &PaymentDialog::onAdditionalChargeChanged);
    connect(m_cancelButton, &QPushButton::clicked, this, &PaymentDialog::reject);
    connect(m_payButton, &QPushButton::clicked, this, &PaymentDialog::validateAndAccept);
    connect(m_edcButton, &QPushButton::clicked, this, &PaymentDialog::onEdcPaymentClicked);
    connect(m_qrisStatusButton, &QPushButton::clicked, this, &PaymentDialog::onInquiryQrisClicked);
    connect(m_chargedButton, &QPushButton::clicked, this, &PaymentDialog::onUnknownOutcomeChargedClicked);
    connect(m_notChargedButton, &QPushButton::clicked, this, &PaymentDialog::onUnknownOutcomeNotChargedClicked);

    // The slots are connected once, here. done() later cuts the two reply connections again.
    if (m_edcService) {
        using Services::Cashier::TerminalPaymentService;
        connect(m_edcService, &TerminalPaymentService::profileStatusChanged, this,
                &PaymentDialog::onProfileStatusChanged);
        connect(m_edcService, &TerminalPaymentService::paymentCompleted, this, &PaymentDialog::onEdcPaymentCompleted);
        connect(m_edcService, &TerminalPaymentService::paymentFailed, this, &PaymentDialog::onEdcPaymentFailed);
    }

    m_methodCombo->setFocus();
    // The list was filled before its signal was connected, so the first layout is started by hand.
    // The paymentMethodSelected signal it emits comes before an owner can have connected to this
    // dialog.
    onPaymentMethodChanged(0);
    calculateChange();
}

void PaymentDialog::setupKeyboardShortcuts()
{
    // Registering a key here does two things: it creates the shortcut and adds the key to
    // m_dialogKeys, which eventFilter uses to stop a field from claiming it. A shortcut created
    // another way would miss the second part.
    auto shortcut = [this](const QKeySequence &keys, auto handler) {
        m_dialogKeys.append(keys);
        auto *s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, handler);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { onSplitPaymentClicked(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_E), [this] { setAmountToCartTotal(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { setAmountToCartTotal(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_D), [this] { unlockAdditionalCharge(); });
    shortcut(QKeySequence(Qt::Key_F3), [this] { addToCashAmount(5000); });
    shortcut(QKeySequence(Qt::Key_F4), [this] { addToCashAmount(10000); });
    shortcut(QKeySequence(Qt::Key_F5), [this] { addToCashAmount(20000); });
    shortcut(QKeySequence(Qt::Key_F6), [this] { addToCashAmount(50000); });
    shortcut(QKeySequence(Qt::Key_F7), [this] { addToCashAmount(100000); });
    // The check is for visibility, not for the enabled state: after takeFailure the button is
    // shown but disabled, and this key still starts the retry.
    shortcut(kAltE, [this] {
        if (m_edcButton->isVisible())
            onEdcPaymentClicked();
    });
    for (QWidget *field : {static_cast<QWidget *>(m_amountField), static_cast<QWidget *>(m_additionalChargeField),
                           static_cast<QWidget *>(m_cardNumberField), static_cast<QWidget *>(m_responseCodeField)})
        keepDialogKeys(field);
}

// Under the X11 key bindings a line edit claims Ctrl+E ("end of line") and
// the like before any shortcut sees them; the dialog's keys work from every field.
void PaymentDialog::keepDialogKeys(QWidget *field)
{
    // A spin box edits its text in an inner QLineEdit, so the filter goes on both; a plain line
    // edit simply has no such child. Installing it again on the amount field, which setupUI
    // already did, does not make it run twice, since Qt keeps one entry per filter object.
    field->installEventFilter(this);
    for (QLineEdit *edit : field->findChildren<QLineEdit *>())
        edit->installEventFilter(this);
}

void PaymentDialog::setupTabOrder()
{
    // A starting chain over all the fields; updatePaymentMethodFields relinks it to suit cash or
    // non-cash on later layouts.
    setTabOrder(m_methodCombo, m_amountField);
    setTabOrder(m_amountField, m_additionalChargeField);
    setTabOrder(m_additionalChargeField, m_cardNumberField);
    setTabOrder(m_cardNumberField, m_responseCodeField);
    setTabOrder(m_responseCodeField, m_cancelButton);
    setTabOrder(m_cancelButton, m_payButton);
}

void PaymentDialog::populatePaymentMethodCombo()
{
    // Filling the list moves its current index. With signals blocked that does not run
    // onPaymentMethodChanged for entries that are still being added.
    const QSignalBlocker blocker(m_methodCombo);
    fillPaymentMethodCombo(m_methodCombo, m_paymentMethods);
    // With no usable method the dialog still offers cash. This entry has id 1 under Qt::UserRole
    // but no record under Qt::UserRole + 1, and the methods that read the record treat that as a
    // case of its own.
    if (m_methodCombo->count() == 0) {
        m_methodCombo->addItem(tr("Cash"));
        m_methodCombo->setItemData(0, 1, Qt::UserRole);
    }
    if (m_amountField)
        updatePaymentMethodFields(m_methodCombo->currentIndex());
}

// ---------------------------------------------------------------- method and amounts

QVariantMap PaymentDialog::currentRecord() const
{
    // An entry without a record gives an empty map, so callers must cope with missing keys.
    return m_methodCombo->currentData(Qt::UserRole + 1).toMap();
}

QString PaymentDialog::currentMethodName() const
{
    // The name in the record comes first because it is what the terminal lookup and the QRIS test
    // work with; the caption stands in only when the record has no name.
    const QString name = currentRecord().value(QStringLiteral("name")).toString();
    return name.isEmpty() ? m_methodCombo->currentText() : name;
}

bool PaymentDialog::currentMethodIsCash() const
{
    // The fallback entry has no record to judge by, so its id decides: 1 is cash. With a record
    // the id plays no part.
    const QVariant record = m_methodCombo->currentData(Qt::UserRole + 1);
    if (!record.isValid())
        return m_methodCombo->currentData(Qt::UserRole).toInt() == 1;
    return Money::isCashMethod(record.toMap());
}

bool PaymentDialog::currentMethodIsQris() const
{
    return Money::isQrisMethod(currentMethodName());
}

double PaymentDialog::roundUpToHundred(double x) const
{
    return Money::roundUpToHundred(x);
}

double PaymentDialog::getEffectiveTotal() const
{
    // Can be zero or negative, when a voucher or a discount exceeds the cart, so callers test the
    // sign before treating it as a due.
    return m_cartTotal - m_promoDiscount;
}

double PaymentDialog::dueFor(double amount, bool cash) const
{
    // The rounding depends on the tender: 47250 is 47300 in cash, where the smallest step is 100,
    // but stays 47250 on a card. Comparing an amount with a due therefore needs the right flag.
    return cash ? Money::roundUpToHundred(amount) : Money::ceilRupiah(amount);
}

QString PaymentDialog::formatRupiah(double amount, bool withDecimals)
{
    return Money::formatRupiah(amount, withDecimals);
}

int PaymentDialog::paymentMethodId() const
{
    return m_methodCombo->currentData(Qt::UserRole).toInt();
}

double PaymentDialog::paymentAmount() const
{
    return m_amountField->value();
}

QString PaymentDialog::cardNumber() const
{
    // Callers get the masked number even when the cashier typed all 16 digits; the full text stays
    // in the field.
    return Money::maskCardNumber(m_cardNumberField->text());
}

QString PaymentDialog::responseCode() const
{
    return m_responseCodeField->text();
}

double PaymentDialog::additionalCharge() const
{
    return m_additionalChargeField->value();
}

// Everything left over from the previous method goes first, then the fields are laid out, and the
// signal comes last, so a handler that calls applyPaymentPromoDiscount finds the new method in
// place. An index out of range, as from an emptied list, still resets the state but emits nothing.
void PaymentDialog::onPaymentMethodChanged(int index)
{
    showEdcErrorBanner(QString(), false);
    m_qrisStatusButton->hide();
    m_qrisStatusButton->setEnabled(false);
    m_escArmed = false;
    // Results of one method never travel with another.
    if (m_state != TerminalState::Idle || m_fieldsFromTerminal)
        clearTerminalResults();
    // Must come before the discount is withdrawn below, because removePaymentPromoDiscount refuses
    // to act while the state is Approved.
    m_state = TerminalState::Idle;
    m_inquiryRrn.clear();
    leaveUnknownOutcome();

    updatePaymentMethodFields(index);
    calculateChange();

    if (index < 0 || index >= m_methodCombo->count())
        return;
    const int id = m_methodCombo->itemData(index, Qt::UserRole).toInt();
    const double amount = m_amountField->value();
    // A discount belongs to the method it was granted for. Staying on that method keeps it; moving
    // to another id takes it away before the owner hears of the change.
    if (m_promoMethodId != 0 && m_promoMethodId != id)
        removePaymentPromoDiscount(m_promoMethodId);
    emit paymentMethodSelected(id, amount);
}

// Sets visibility, enabled state, amount, total text and tab order from the chosen method alone.
// It knows nothing of a failed request, which is why onProfileStatusChanged calls
// applyStateToFields after it, and it must not run while a request waits or is approved.
void PaymentDialog::updatePaymentMethodFields(int index)
{
    if (index < 0 || index >= m_methodCombo->count())
        return;
    const QVariant recordValue = m_methodCombo->itemData(index, Qt::UserRole + 1);
    m_terminalConnected = false;
    // The fallback cash entry needs no card or response code. The amount is left as it is on this
    // path, since the rest of the layout is skipped.
    if (!recordValue.isValid()) {
        m_changeRow->show();
        m_cardNumberRow->hide();
        m_responseCodeRow->hide();
        setFieldActive(m_cardNumberField, false);
        setFieldActive(m_responseCodeField, false);
        return;
    }

    const QVariantMap record = recordValue.toMap();
    const bool cash = Money::isCashMethod(record);
    QString name = record.value(QStringLiteral("name")).toString();
    if (name.isEmpty())
        name = m_methodCombo->itemText(index);
    const bool qris = Money::isQrisMethod(name);
    const MethodTerminal terminal = terminalForMethod(m_edcService.data(), name, cash);
    m_terminalConnected = terminal.connected;
    const MethodFields fields = fieldsForMethod(cash, qris, m_terminalConnected);

    m_cardNumberLabel->setText(m_terminalConnected ? tr("Card Number") : tr("Nomor kartu (16 digit)"));
    m_cardNumberRow->setVisible(fields.cardNumber);
    setFieldActive(m_cardNumberField, fields.cardNumber);
    m_responseCodeRow->setVisible(fields.responseCode);
    setFieldActive(m_responseCodeField, fields.responseCode);

    m_edcButton->setVisible(fields.terminalButton);
    m_edcButton->setEnabled(fields.terminalButton);
    if (fields.terminalButton)
        setTerminalButtonText(qris ? tr("&Generate QRIS") : tr("&EDC Payment"));
    // With a connected terminal Pay starts out closed, and opens on an approval or, for the manual
    // fallback, on a failure. Cash and methods without a connected terminal can be paid at once.
    m_payButton->setEnabled(cash || !m_terminalConnected);
    showEdcOfflineBanner(terminal.bank, terminal.offline());

    m_changeRow->setVisible(cash);
    m_additionalChargeRow->setVisible(cash);
    if (cash) {
        m_amountField->setEnabled(true);
        m_amountField->setReadOnly(false);
        m_amountField->setFocusPolicy(Qt::StrongFocus);
    } else {
        m_amountField->setValue(m_cartTotal > 0 ? Money::ceilRupiah(m_cartTotal) : 0.0);
        m_amountField->setEnabled(false);
        m_amountField->setFocusPolicy(Qt::NoFocus);
    }
    // Each layout locks the charge again and sets it to zero; Ctrl+D unlocks it through
    // unlockAdditionalCharge.
    m_additionalChargeField->setEnabled(false);
    m_additionalChargeField->setReadOnly(true);
    m_additionalChargeField->setFocusPolicy(Qt::NoFocus);
    {
        // With signals on, setting the charge to 0 would run onAdditionalChargeChanged, which puts
        // the bare due in the amount field and would wipe out cash the cashier has already typed.
        const bool blocked = m_additionalChargeField->blockSignals(true);
        m_additionalChargeField->setValue(0);
        m_additionalChargeField->blockSignals(blocked);
    }
    m_amountField->setDecimals(0);

    const double effective = getEffectiveTotal();
    if (cash) {
        const double due = Money::roundUpToHundred(effective);
        // Raises the amount to the due but never lowers it: with 47300 due, an untouched 0 becomes
        // 47300, while a typed 50000 survives a new layout.
        if (m_amountField->value() < due)
            m_amountField->setValue(due);
    } else {
        // A non-cash amount is not the cashier's to choose, so it follows the due with any
        // discount taken off, even if a larger cash amount was there before.
        m_amountField->setValue(Money::ceilRupiah(effective));
    }

    if (m_cartTotal < 0)
        m_totalLabel->setText(tr("Kembalian Voucher: Rp %1").arg(formatRupiah(-m_cartTotal)));
    else
        m_totalLabel->setText(tr("Total: Rp %1").arg(formatRupiah(dueFor(m_cartTotal, cash))));
    m_totalLabel->setTextFormat(Qt::PlainText);

    // The chain leaves out fields that the method hides: cash goes from amount to charge, non-cash
    // from card number to response code, and both end at Cancel and Pay.
    if (cash) {
        setTabOrder(m_methodCombo, m_amountField);
        setTabOrder(m_amountField, m_additionalChargeField);
        setTabOrder(m_additionalChargeField, m_cancelButton);
    } else {
        setTabOrder(m_methodCombo, m_cardNumberField);
        setTabOrder(m_cardNumberField, m_responseCodeField);
        setTabOrder(m_responseCodeField, m_cancelButton);
    }
    setTabOrder(m_cancelButton, m_payButton);
    // Runs after the total text is written, so that a total that is no number ends up as words
    // whatever the lines above made of it.
    showInvalidTotal();
    fitToContents();
}

// A total that is no number (a sale built from broken input) is never shown
// as an amount and never paid.
bool PaymentDialog::showInvalidTotal()
{
    // False for NaN and for both infinities, so one test covers every way a broken sum can come
    // out.
    if (std::isfinite(m_cartTotal))
        return false;
    m_totalLabel->setTextFormat(Qt::PlainText);
    m_totalLabel->setText(tr("Total: tidak valid"));
    return true;
}

// The change is the amount less the rounded cash due and the charge. For a total of 47250, a
// charge of 500 and 50000 handed over: 50000 - 47300 - 500 = 2200. It only updates labels; the
// amounts are judged in validateAndAccept.
void PaymentDialog::calculateChange()
{
    if (!m_amountField || !m_changeLabel)
        return;
    if (!currentMethodIsCash()) {
        m_changeRow->hide();
        return;
    }
    m_changeRow->show();
    const QString refusal = m_amountField->pendingRefusal();
    if (!refusal.isEmpty()) {
        // No figure from an amount the field would not take; say why once it cannot become one.
        m_changeLabel->setText(tr("Change: -"));
        const QString why = m_amountField->refusalWhileTyping();
        m_amountRefusalLabel->setText(why);
        m_amountRefusalLabel->setVisible(!why.isEmpty());
        // The layout gives a wrapped label the lines of its first width only.
        m_amountRefusalLabel->ensurePolished(); // measured in its style sheet's bold font
        if (!why.isEmpty() && m_changeRow->width() > 0)
            m_amountRefusalLabel->setMinimumHeight(m_amountRefusalLabel->heightForWidth(m_changeRow->width()));
        fitToContents();
        return;
    }
    m_amountRefusalLabel->hide();
    const double effective = getEffectiveTotal();
    double change = m_amountField->value() - Money::roundUpToHundred(effective);
    // isVisibleTo() asks whether the row would show with the dialog, so it already answers
    // correctly during construction, when isVisible() is still false for every widget here.
    if (m_additionalChargeRow->isVisibleTo(this))
        change -= m_additionalChargeField->value();
    if (effective < 0)
        change += std::fabs(effective);
    // Too little money shows a change of 0, not a negative one; the shortfall is reported when Pay
    // is pressed.
    if (change < 0)
        change = 0;
    m_changeLabel->setText(tr("Change: Rp %1").arg(formatRupiah(std::round(change))));
}

// Moves the amount along with the charge: with 47300 due, a charge of 500 sets it to 47800. This
// replaces the amount that stood there, and as a change of value it also clears m_cashCounted, so
// the next note key starts a new count.
void PaymentDialog::onAdditionalChargeChanged(double newCharge)
{
    if (m_additionalChargeRow->isVisibleTo(this) && currentMethodIsCash())
        m_amountField->setValue(Money::roundUpToHundred(getEffectiveTotal()) + newCharge);
    calculateChange();
}

// Replaces an earlier discount instead of adding to it, because the due is worked out from
// m_cartTotal each time. A cart of 50000 less 7550 gives 42450, which is 42500 in cash and 42450
// otherwise; the old total stays above it, struck through.
void PaymentDialog::applyPaymentPromoDiscount(int methodId, double discount)
{
    if (m_inFlight || m_state == TerminalState::Approved) {
        // The amount must stay what the terminal was asked for.
        log()->warning(QStringLiteral("PaymentDialog::applyPaymentPromoDiscount - Ignored while a terminal payment "
                                      "is pending or approved (method %1)")
                           .arg(methodId));
        return;
    }
    m_promoMethodId = methodId;
    m_promoDiscount = discount;
    const double effective = getEffectiveTotal();
    // A discount larger than the cart leaves nothing to pay instead of a negative due.
    const double due = effective > 0 ? dueFor(effective, currentMethodIsCash()) : 0.0;
    m_totalLabel->setTextFormat(Qt::RichText);
    m_totalLabel->setText(
        QStringLiteral("<div style='text-align: center;'><span style='text-decoration: line-through; color: #999; "
                       "font-size: 14px;'>Rp %1</span><br><span style='color: %3; font-size: 20px; font-weight: bold;'>"
                       "%2</span></div>")
            .arg(formatRupiah(m_cartTotal), tr("Total: Rp %1").arg(formatRupiah(due)),
                 QLatin1String(StyleManager::COLOR_PRIMARY)));
    m_amountField->setDecimals(0);
    m_amountField->setValue(due);
    calculateChange();
}

// Either part may be empty; the warning hides only when both are, after trimming. The label
// renders rich text, so both parts are escaped and a product name with < or & appears as written.
void PaymentDialog::setPromotionWarning(const QString &title, const QString &instruction)
{
    const QString t = title.trimmed();
    const QString i = instruction.trimmed();
    if (t.isEmpty() && i.isEmpty()) {
        m_promotionWarning->clear();
        m_promotionWarning->hide();
        fitToContents();
        return;
    }
    // Upper case comes before the escaping: the other way round it would also change the letters
    // inside entities such as &lt; and garble the text.
    QString text = QStringLiteral("<b>%1</b>").arg(t.toUpper().toHtmlEscaped());
    if (!i.isEmpty())
        text += (t.isEmpty() ? QString() : QStringLiteral("<br/>")) + i.toHtmlEscaped();
    m_promotionWarning->setText(text);
    m_promotionWarning->show();
    fitToContents();
}

void PaymentDialog::removePaymentPromoDiscount(int methodId)
{
    Q_UNUSED(methodId); // the one recorded discount goes, whatever id is passed
    // Without a discount the amount is left alone, so the call does no harm to cash already typed.
    if (m_promoDiscount <= 0)
        return;
    if (m_inFlight || m_state == TerminalState::Approved) {
        log()->warning(QStringLiteral("PaymentDialog::removePaymentPromoDiscount - Ignored while a terminal payment "
                                      "is pending or approved"));
        return;
    }
    m_promoDiscount = 0;
    m_promoMethodId = 0;
    // Back to the full cart total, rounded for the method that is current at this moment, which
    // after a switch is the new one.
    const double due = m_cartTotal > 0 ? dueFor(m_cartTotal, currentMethodIsCash()) : 0.0;
    m_totalLabel->setTextFormat(Qt::PlainText);
    m_totalLabel->setText(tr("Total: Rp %1").arg(formatRupiah(due)));
    m_amountField->setValue(due);
    calculateChange();
}

void PaymentDialog::setAmountToCartTotal()
{
    if (m_inFlight || m_state == TerminalState::Approved)
        return; // the amount stays what the terminal was asked for
    const double amount = m_cartTotal > 0 ? dueFor(m_cartTotal, currentMethodIsCash()) : 0.0;
    // Only a real change counts as an edit. Pressing the key on the due already shown leaves
    // m_amountEdited as it was, so for cash validateAndAccept still asks for the money received.
    if (m_amountField->value() != amount)
        m_amountEdited = true;
    m_amountField->setValue(amount);
    m_cashCounted = false; // the due again: the next cash key starts from the customer's note
    focusAndSelect(m_amountField);
}

void PaymentDialog::addToCashAmount(double step)
{
    if (!currentMethodIsCash() || !m_amountField->isEnabled())
        return;
    // A note on top of an entry the field refuses would count from a figure
    // the cashier never gave; the change line says what to correct.
    if (!m_amountField->pendingRefusal().isEmpty())
        return;
    // The due the dialog put there is no money handed over: the first note
    // replaces it, the next ones add to it (two 50.000 notes make 100.000).
    const double counted = m_cashCounted ? m_amountField->value() : 0.0;
    m_amountField->setValue(counted + step);
    // Has to follow setValue(), whose valueChanged signal sets the flag to false. With 47300
    // preset, F6 gives 50000 and F4 after it 60000; in the other order each note would start again
    // from zero.
    m_cashCounted = true;
    m_amountEdited = true; // the notes the customer handed over
}

// The charge is locked by default so that stray typing cannot add to the bill. The row is shown
// for cash only, so for other methods the key does nothing.
void PaymentDialog::unlockAdditionalCharge()
{
    if (!m_additionalChargeRow->isVisibleTo(this))
        return;
    m_additionalChargeField->setEnabled(true);
    m_additionalChargeField->setReadOnly(false);
    m_additionalChargeField->setFocusPolicy(Qt::StrongFocus);
    focusAndSelect(m_additionalChargeField);
}

// Selecting the text makes the next digit replace the amount instead of being inserted into it.
// Widgets that are neither spin boxes nor line edits just get the focus.
void PaymentDialog::focusAndSelect(QWidget *field)
{
    field->setFocus();
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(field))
        spin->selectAll();
    else if (auto *edit = qobject_cast<QLineEdit *>(field))
        edit->selectAll();
}

// ---------------------------------------------------------------- acceptance

void PaymentDialog::validateAndAccept()
{
    // NaN fails every comparison: the due worked out below would come to 0 plus the charge, and
    // the sale would pass as paid. This test therefore has to stand before all the others.
    if (showInvalidTotal() || !std::isfinite(getEffectiveTotal())) {
        log()->error(QStringLiteral("PaymentDialog::validateAndAccept - Refused: the total is not a number"));
        PlainMessageBox::critical(this, tr("Total Tidak Valid"),
                                  tr("Total transaksi bukan angka yang sah; pembayaran tidak dapat diterima.\n"
                                     "Batalkan, lalu periksa jumlah barang di keranjang."));
        return;
    }
    // A refused entry is on screen but not in value(), so the checks below would judge a figure
    // the cashier does not see. Hidden fields are skipped, as the cashier could not correct them.
    for (CurrencySpinBox *field : {m_amountField, m_additionalChargeField}) {
        const QString refusal = field->isVisibleTo(this) ? field->pendingRefusal() : QString();
        if (!refusal.isEmpty()) {
            PlainMessageBox::warning(this, tr("Jumlah Tidak Valid"), refusal);
            focusAndSelect(field);
            return;
        }
    }
    const bool cash = currentMethodIsCash();
    const double effective = getEffectiveTotal();
    const double amount = m_amountField->value();

    // The due is preset in the field, so its value alone does not prove that money was received.
    // Cash needs an entry by keyboard or note key first, which also stops repeated Enter presses
    // from closing a sale. A total of zero or less has nothing to receive and is let through.
    if (cash && !m_amountEdited && m_cartTotal > 0) {
        QMessageBox box(QMessageBox::Warning, tr("Nominal Belum Diinput"), tr("Bayar Rp 0?"), QMessageBox::Ok, this);
        // The Cancel button by its caption on screen, without its key ("Batal (Esc)" reads Batal).
        const QString cancelName = m_cancelButton->text().remove(QLatin1Char('&')).section(QStringLiteral(" ("), 0, 0);
        box.setInformativeText(
            tr("Anda belum mengetik jumlah uang yang diterima.\n\nKetik dulu nominalnya di kolom Bayar — JANGAN tekan "
               "Enter berturut-turut sebelum input.\n\nKalau pelanggan benar-benar bayar Rp 0, gunakan tombol %1 "
               "lalu batalkan transaksi.")
                .arg(cancelName));
        box.setDefaultButton(QMessageBox::Ok);
        box.exec();
        focusAndSelect(m_amountField);
        return;
    }

    const bool chargeVisible = cash && m_additionalChargeRow->isVisibleTo(this);
    const double charge = chargeVisible ? m_additionalChargeField->value() : 0.0;
    // Catches a slip such as an extra digit: with 8000 due, a charge of 5000 exceeds the half of
    // 4000 and is asked about, while exactly 4000 is not. No is the default answer, so a hasty
    // Enter goes back to the field.
    if (chargeVisible && charge > 0 && effective > 0 && effective * 0.5 < charge) {
        const auto answer = PlainMessageBox::question(
            this, tr("Konfirmasi Additional Charge"),
            tr("Additional Charge: Rp %1\nTotal Cart:        Rp %2\n\nAdditional charge melebihi 50% dari total cart. "
               "Yakin nominal ini benar?\n\nKlik 'Yes' untuk lanjut, 'No' untuk koreksi.")
                .arg(formatRupiah(charge), formatRupiah(effective)),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            focusAndSelect(m_additionalChargeField);
            return;
        }
    }

    // The charge comes on top of the rounded due: 47250 in cash with a charge of 500 asks for
    // 47300 + 500 = 47800. The half rupiah of slack here and below absorbs fractions in the
    // doubles, so 47799.6 still counts as enough.
    const double due = (effective > 0 ? dueFor(effective, cash) : 0.0) + charge;
    if (amount + 0.5 < due) {
        PlainMessageBox::warning(this, tr("Pembayaran Kurang"),
                             tr("Jumlah pembayaran (Rp %1) lebih kecil dari total tagihan (Rp %2). Kurang Rp %3.\n\n"
                                "Naikkan nominal, atau gunakan Split Payment untuk pembayaran sebagian.")
                                 .arg(formatRupiah(amount), formatRupiah(due), formatRupiah(due - amount)));
        focusAndSelect(m_amountField);
        return;
    }
    // Change is a matter of cash only. Together with the check above this holds a non-cash amount
    // to the due within half a rupiah.
    if (!cash && due < amount - 0.5) {
        PlainMessageBox::warning(this, tr("Pembayaran Berlebih"),
                             tr("Pembayaran non-tunai harus sama persis dengan total (Rp %1). Tidak ada kembalian.")
                                 .arg(formatRupiah(due)));
        focusAndSelect(m_amountField);
        return;
    }

    // An approved terminal payment skips this block, since the approval is the proof. Anything
    // else non-cash must first be clear of an unknown outcome, then pass the manual confirmation
    // if its terminal is connected, then the card number check.
    if (!cash && m_state != TerminalState::Approved) {
        if (hasUnknownOutcome()) {
            PlainMessageBox::warning(this, tr("Hasil EDC Belum Jelas"),
                                 tr("Hasil pembayaran terakhir di EDC belum diketahui.\n\nCek transaksi terakhir di "
                                    "EDC dulu: kalau terdebit, input Approval Code dan RRN dari struk (Alt+A); kalau "
                                    "tidak, pilih Tidak Terdebit (Alt+T)."));
            return;
        }
        if (m_terminalConnected && !confirmManualAcceptance())
            return;

        const QString name = currentMethodName();
        const bool connected =
            !name.isEmpty() && terminalForMethod(m_edcService.data(), name.toUpper(), false).connected;
        // The terminal is looked up again at this moment, and a terminal counts as connected if
        // either this lookup or the last layout said so. The 16 digits are asked for only where
        // fieldsForMethod wants the whole number.
        if (fieldsForMethod(false, currentMethodIsQris(), connected || m_terminalConnected).wholeCardNumber
            && !Money::hasSixteenCardDigits(m_cardNumberField->text())) {
            PlainMessageBox::warning(this, tr("Validation Error"),
                                     tr("Nomor kartu wajib 16 digit angka untuk transaksi tanpa EDC."));
            focusAndSelect(m_cardNumberField);
            return;
        }
    }
    // Ends in done() with Accepted, which passes its questions about waiting and approved
    // payments.
    accept();
}

// No terminal sale without an approval: after a failure on a connected
// terminal only a response code typed by hand, confirmed, lets it through.
bool PaymentDialog::confirmManualAcceptance()
{
    // Blank or space-only codes count as none. The field is focused only if it is enabled, which
    // depends on the method's layout and the failed state.
    const QString code = m_responseCodeField->text().trimmed();
    if (code.isEmpty()) {
        PlainMessageBox::warning(this, tr("Pembayaran EDC Belum Disetujui"),
                             tr("EDC belum menyetujui pembayaran ini.\n\nUlangi di EDC (Alt+E), cek status QRIS "
                                "(Alt+C), atau ketik Response Code dari struk EDC untuk input manual."));
        if (m_responseCodeField->isEnabled())
            focusAndSelect(m_responseCodeField);
        return false;
    }
    const auto answer = PlainMessageBox::question(
        this, tr("Input Manual Tanpa Approval EDC"),
        tr("Terima pembayaran Rp %1 dengan %2 tanpa approval dari EDC?\n\nResponse Code: %3\n\nPastikan struk EDC "
           "menunjukkan transaksi berhasil.")
            .arg(formatRupiah(m_amountField->value()), currentMethodName(), code),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return false;
    // The sale is accepted on the cashier's word alone, so the log keeps what is needed to compare
    // it with the terminal's own records later.
    log()->warning(QStringLiteral("PaymentDialog::validateAndAccept - Accepted without terminal approval, response code "
                                  "typed by hand: method %1, profile %2, amount Rp %3")
                       .arg(currentMethodName(), m_requestProfileId, formatRupiah(m_amountField->value())));
    return true;
}

// Splitting counts as leaving: the result is not Accepted, so a waiting request or an approved
// payment brings up the same warning or question in done() as Cancel does.
void PaymentDialog::onSplitPaymentClicked()
{
    done(SplitPaymentResult);
}

// For any result but Accepted there are two hurdles. A waiting request needs a second try, since
// the first only arms m_escArmed and shows a warning; an approved payment needs a Yes. Both can
// return with the dialog still open, so callers must not assume it has closed.
void PaymentDialog::done(int result)
{
    if (result != QDialog::Accepted && !m_leaving) {
        if (m_inFlight) {
            if (!m_escArmed) {
                m_escArmed = true;
                showEdcErrorBanner(tr("EDC masih menunggu kartu/QR. Tekan Esc lagi untuk batal paksa — struk EDC "
                                      "mungkin tetap tercetak; cek ke EDC bila ragu."),
                                   true);
                return;
            }
            // Logged before the request is dropped. The m_request fields are not cleared here, so
            // the entry still names the method, terminal and amount the customer may have been
            // charged for.
            logLeaving(QStringLiteral("while the terminal request is in flight"));
            m_inFlight = false;
            m_pendingProfileId.clear();
        } else if (m_state == TerminalState::Approved) {
            const auto answer = PlainMessageBox::question(
                this, tr("Pembayaran EDC Sudah Disetujui"),
                tr("EDC sudah menyetujui pembayaran Rp %1 (Approval %2, RRN %3).\n\nKalau transaksi tidak dilanjutkan, "
                   "pembayaran ini harus dibatalkan (void) di EDC.\n\nTetap keluar tanpa menyimpan pembayaran ini?")
                    .arg(formatRupiah(double(m_requestedAmount)), m_edc.approvalCode, m_edc.rrn),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (answer != QMessageBox::Yes)
                return;
            logLeaving(QStringLiteral("after an approved terminal payment; it must be voided on the terminal"));
        }
    }
    // Lets a done() that is reached again while QDialog::done() closes the dialog go through
    // without asking the cashier a second time.
    m_leaving = true;
    QDialog::done(result);
    m_leaving = false;
    stopHearingTerminal();
}

// A closed dialog takes no answer: the split dialog opened after it (Ctrl+S)
// sends its own requests, and only the dialog that asked may hear the reply.
void PaymentDialog::stopHearingTerminal()
{
    if (!m_edcService)
        return;
    using Services::Cashier::TerminalPaymentService;
    // Only the two reply signals are cut; profile status changes are still heard. Nothing connects
    // the replies again, so a dialog hears its terminal until it is first closed and should be
    // created anew for the next payment.
    disconnect(m_edcService, &TerminalPaymentService::paymentCompleted, this, &PaymentDialog::onEdcPaymentCompleted);
    disconnect(m_edcService, &TerminalPaymentService::paymentFailed, this, &PaymentDialog::onEdcPaymentFailed);
}

void PaymentDialog::logLeaving(const QString &why)
{
    log()->warning(QStringLiteral("PaymentDialog::done - Leaving %1: method %2, profile %3, amount Rp %4, RRN %5, "
                                  "approval code %6")
                       .arg(why, m_requestMethodName, m_requestProfileId, formatRupiah(double(m_requestedAmount)),
                            m_edc.rrn, m_edc.approvalCode));
}

// ---------------------------------------------------------------- keyboard

void PaymentDialog::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Enter:
    case Qt::Key_Return:
        // With the focus on the method list Enter is left to QDialog, which clicks the default
        // button. Everywhere else Pay is run from here, and Enter is swallowed while Pay is
        // disabled, for example while the terminal waits.
        if (m_methodCombo->hasFocus())
            break;
        if (m_payButton->isEnabled())
            validateAndAccept();
        event->accept();
        return;
    // Goes through reject() and so through done(), where the first press during a terminal request
    // only warns.
    case Qt::Key_Escape:
        event->accept();
        reject();
        return;
    // Swallowed, so that F2 does not travel on from this dialog.
    case Qt::Key_F2:
        event->accept();
        return;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

bool PaymentDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride
        && m_dialogKeys.contains(QKeySequence(static_cast<QKeyEvent *>(event)->keyCombination()))) {
        event->ignore(); // not the field's: the shortcut goes ahead
        return true;
    }
    if (watched == m_methodCombo && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (isCashAmountKey(*key)) {
            // The cashier types the money handed over as soon as the dialog
            // opens, while the method list still has the focus: the keys go to
            // the amount field as if typed there, replacing the due shown.
            focusAndSelect(m_amountField);
            // The key goes on as a copy because the original is still being delivered to the list.
            // Returning true afterwards keeps the list from also using the digit for its search by
            // first letter.
            QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                           key->count());
            QCoreApplication::sendEvent(m_amountField, &copy);
            return true;
        }
    }
    // The amount field would step its value on Ctrl+Up/Down; here they move
    // through the methods instead.
    if (watched == m_amountField && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Moves one entry and stops at both ends without wrapping. The key is swallowed even when
        // nothing moves, as at an end or while the list is locked by a request or an approval,
        // because the spin box would otherwise step the amount.
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && key->modifiers() == Qt::ControlModifier) {
            const int next = m_methodCombo->currentIndex() + (key->key() == Qt::Key_Up ? -1 : 1);
            if (next >= 0 && next < m_methodCombo->count() && m_methodCombo->isEnabled())
                m_methodCombo->setCurrentIndex(next);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// A digit or amount separator for a cash amount the cashier may type.
bool PaymentDialog::isCashAmountKey(const QKeyEvent &key) const
{
    // Combinations with Ctrl, Alt or Meta are left to the shortcuts and the list. The keypad and
    // Shift flags are allowed because digits arrive with them from the number pad and on some
    // keyboard layouts.
    if (key.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
        return false;
    const QString text = key.text();
    // Arrows and function keys carry no text, so this drops them before the character is looked
    // at.
    if (text.size() != 1)
        return false;
    const QChar c = text.at(0);
    if ((c < QLatin1Char('0') || c > QLatin1Char('9')) && c != QLatin1Char('.') && c != QLatin1Char(','))
        return false;
    return currentMethodIsCash() && m_amountField->isEnabled() && !m_amountField->isReadOnly();
}

// In a window that is not the active one (no window manager) Tab moves the
// focus without a focus-in, so nothing selects the field's text: the amount
// typed would go in front of the due shown. Select it as the focus-in does.
bool PaymentDialog::focusNextPrevChild(bool next)
{
    const bool moved = QDialog::focusNextPrevChild(next);
    if (moved && !isActiveWindow() && focusWidget())
        focusAndSelect(focusWidget());
    return moved;
}

// ---------------------------------------------------------------- terminal flow

void PaymentDialog::setTerminalButtonText(const QString &text)
{
    // setText() derives a new shortcut from the & in the caption each time, so the key must be
    // taken off again after every change. "&EDC Payment" would claim Alt+E and loses it;
    // "&Generate QRIS" keeps its Alt+G.
    m_edcButton->setText(text);
    // Alt+E is the dialog's own shortcut; a mnemonic on the same keys would
    // make both ambiguous and neither would fire.
    if (m_edcButton->shortcut() == kAltE)
        m_edcButton->setShortcut(QKeySequence());
}

void PaymentDialog::onEdcPaymentClicked()
{
    if (!m_edcService || m_inFlight)
        return;
    if (m_state == TerminalState::Approved) {
        log()->info(QStringLiteral("PaymentDialog::onEdcPaymentClicked - Ignored: the payment is already approved"));
        return;
    }
    const double effective = getEffectiveTotal();
    // A total fully covered by a voucher or discount leaves less than one rupiah, which no
    // terminal can be asked for.
    if (effective < 1) {
        PlainMessageBox::warning(this, tr("EDC Payment"), tr("Invalid amount"));
        return;
    }
    const QString name = currentMethodName();
    const bool qris = Money::isQrisMethod(name);
    const EdcProfile profile = m_edcService->resolveProfileForPaymentMethod(name);

    // Comes before the check for an unresolved payment, because that path also shows and logs
    // m_requestedAmount and m_requestMethodName.
    fixAmountToNonCashDue();
    m_requestMethodName = name;

    // Nothing is sent to a terminal whose last payment is still unclear, as a second charge could
    // follow the first. Going through takeFailure leads on to enterUnknownOutcome, since the
    // service still holds its mark, and so offers the cashier the two ways to settle it.
    if (profile.isUsable() && m_edcService->hasUnresolvedPayment(profile.id)) {
        m_requestProfileId = profile.id;
        takeFailure(profile.id, tr("Pembayaran sebelumnya di EDC %1 belum jelas hasilnya: EDC tidak dipakai untuk "
                                   "transaksi baru sampai transaksi terakhirnya dicek.")
                                    .arg(profile.bank));
        return;
    }

    // The waiting state is complete before the service is called, because a reply may arrive while
    // that call is still running and would otherwise find no request to belong to.
    beginRequest(profile.id, false, tr("Menunggu EDC..."));
    m_cardNumberField->setEnabled(false);
    m_responseCodeField->setEnabled(false);
    log()->info(QStringLiteral("PaymentDialog::onEdcPaymentClicked - %1 request of Rp %2 for %3 on profile '%4'")
                    .arg(qris ? QStringLiteral("QRIS") : QStringLiteral("Card"), formatRupiah(double(m_requestedAmount)),
                         name, profile.id));

    // A reply handled during the call can close the dialog and its owner may delete it. The
    // guarded pointer turns null then, and the flag is not written into freed memory.
    QPointer<PaymentDialog> self(this);
    m_inServiceCall = true;
    m_edcService->requestPaymentForMethod(name, m_requestedAmount, qris);
    if (self)
        m_inServiceCall = false;
}

void PaymentDialog::onInquiryQrisClicked()
{
    if (!m_edcService || m_inFlight)
        return;
    const QString name = currentMethodName();
    const EdcProfile profile = m_edcService->resolveProfileForPaymentMethod(name);
    if (!profile.isUsable()) {
        showEdcErrorBanner(tr("Tidak ada EDC yang cocok untuk metode '%1'").arg(name), true);
        return;
    }
    // Filled when a payment reply came without an approval code, so the usual inquiry after a
    // timeout needs no typing. It is kept after use, which lets the cashier ask again, and is
    // dropped when the method changes.
    QString reference = m_inquiryRrn.trimmed();
    if (reference.isEmpty()) {
        reference = askSlipReference(tr("Cek Status QRIS — input manual"),
                                     tr("RRN tidak ditemukan di sesi ini.\nInput manual dari struk EDC (\"Reff No.\") "
                                        "atau dari aplikasi mobile banking customer:"),
                                     tr("Cek Status QRIS"), tr("RRN harus 1 sampai 12 huruf atau angka."));
    } else if (!isSlipReference(reference)) {
        // A reference reported by the terminal is held to the same form as a typed one. If it does
        // not fit, the inquiry ends here with the state unchanged.
        PlainMessageBox::warning(this, tr("Cek Status QRIS"), tr("RRN harus 1 sampai 12 huruf atau angka."));
        reference.clear();
    }
    if (reference.isEmpty())
        return;

    fixAmountToNonCashDue();
    m_requestMethodName = name;

    beginRequest(profile.id, true, tr("Cek Inquiry QRIS..."));
    log()->info(QStringLiteral("PaymentDialog::onInquiryQrisClicked - QRIS status inquiry for RRN %1 on profile '%2'")
                    .arg(reference, profile.id));

    QPointer<PaymentDialog> self(this);
    m_inServiceCall = true;
    m_edcService->inquiryQrisOnProfile(profile.id, reference);
    if (self)
        m_inServiceCall = false;
}

// The terminal charges exactly what the sale records: the non-cash due.
void PaymentDialog::fixAmountToNonCashDue()
{
    // The field is only touched when it is off by more than half a rupiah, which avoids a needless
    // change signal. m_requestedAmount is then the whole-rupiah figure that is sent, compared with
    // the approval and written to the log.
    const double due = Money::ceilRupiah(getEffectiveTotal());
    if (std::fabs(m_amountField->value() - due) > 0.5)
        m_amountField->setValue(due);
    m_requestedAmount = Money::toWholeRupiah(m_amountField->value());
}

// A code typed off a terminal slip; empty when cancelled, left empty or refused.
QString PaymentDialog::askSlipReference(const QString &title, const QString &label, const QString &refusalTitle,
                                        const QString &refusal)
{
    bool ok = false;
    const QString typed = QInputDialog::getText(this, title, label, QLineEdit::Normal, QString(), &ok).trimmed();
    // Cancelling and leaving the box empty give the same empty result, without a message; only a
    // code of the wrong form is explained. Callers stop on an empty result.
    if (!ok || typed.isEmpty())
        return QString();
    if (!isSlipReference(typed)) {
        PlainMessageBox::warning(this, refusalTitle, refusal);
        return QString();
    }
    return typed;
}

// Puts the dialog into the waiting state for both kinds of request. Results and notices of the
// previous attempt go first; then the method list and Pay are locked, so that neither the method
// nor the sale can move on under a running request.
void PaymentDialog::beginRequest(const QString &profileId, bool inquiry, const QString &buttonText)
{
    clearTerminalResults();
    leaveUnknownOutcome();
    showEdcErrorBanner(QString(), false);
    m_escArmed = false;
    m_state = inquiry ? TerminalState::Inquiring : TerminalState::Waiting;
    m_inFlight = true;
    m_qrisInquiry = inquiry;
    // The two ids start equal but end differently: the pending one is cleared when the reply is
    // taken and serves to match it, while the request one stays for later log entries.
    m_pendingProfileId = profileId;
    m_requestProfileId = profileId;
    setTerminalButtonText(buttonText);
    m_edcButton->setEnabled(false);
    m_payButton->setEnabled(false);
    m_methodCombo->setEnabled(false);
    m_qrisStatusButton->hide();
    m_qrisStatusButton->setEnabled(false);
    showEdcWaitBanner(true);
}

// Only this dialog's own request is answered here; the service broadcasts
// every reply to every payment screen.
bool PaymentDialog::takesReply(const QString &profileId, bool isFailure) const
{
    return Services::Cashier::isOwnTerminalReply(m_inFlight, m_inServiceCall, m_pendingProfileId, profileId, isFailure);
}

// A reply that is not for this dialog is logged and, while a request is waiting, also shown.
// m_inFlight stays set, so the wait for the real answer goes on.
void PaymentDialog::noteUnmatchedReply(const QString &kind, const QString &profileId, const QString &detail)
{
    log()->warning(QStringLiteral("PaymentDialog - Unmatched terminal result (%1) from profile '%2' ignored: %3")
                       .arg(kind, profileId, detail));
    if (m_inFlight)
        showEdcErrorBanner(tr("Balasan EDC lain diabaikan (profil '%1'): %2").arg(profileId, detail), true);
}

void PaymentDialog::onEdcPaymentCompleted(const EcrLib::EcrTransactionResult &result)
{
    if (!m_edcService)
        return;
    if (!takesReply(result.edcProfileId, false)) {
        noteUnmatchedReply(QStringLiteral("approval"), result.edcProfileId,
                           tr("approval %1, RRN %2, Rp %3")
                               .arg(result.approvalCode, result.rrn, formatRupiah(double(result.amount))));
        return;
    }
    // A copy is needed because takeFailure takes its id by reference and clears m_pendingProfileId
    // before it uses that id.
    const QString profileId = m_pendingProfileId;
    // A payment reply without an approval code is no approval, even though it came by the success
    // signal. Its RRN is saved first, so that Alt+C can ask the terminal about this very
    // transaction. Replies to an inquiry are not held to this test.
    if (!m_qrisInquiry && result.approvalCode.trimmed().isEmpty()) {
        m_inquiryRrn = result.rrn;
        takeFailure(profileId,
                    tr("EDC reply tanpa Approval Code (RespCode \"%1\", RRN \"%2\"). Kemungkinan timeout / customer "
                       "belum scan QR. Tekan Alt+C (Cek Status QRIS) untuk verify ke EDC, atau Alt+E untuk retry "
                       "pembayaran.")
                        .arg(result.responseCode, result.rrn));
        return;
    }
    // An approval for another amount must not settle this sale. It goes the way of a failure,
    // which keeps none of its results, so the RRN and approval code needed for the void are put
    // into the log and the message here.
    if (Services::Cashier::approvedAmountDiffers(result, m_requestedAmount)) {
        log()->warning(QStringLiteral("PaymentDialog::onEdcPaymentCompleted - Approval of Rp %1 differs from the Rp %2 "
                                      "asked; not taken: method %3, profile %4, RRN %5, approval code %6")
                           .arg(formatRupiah(double(result.amount)), formatRupiah(double(m_requestedAmount)),
                                m_requestMethodName, profileId, result.rrn, result.approvalCode));
        takeFailure(profileId, tr("EDC menyetujui Rp %1, padahal yang diminta Rp %2. Pembayaran ini tidak diterima: "
                                  "batalkan (void) transaksi tersebut di EDC (RRN %3, Approval %4).")
                                   .arg(formatRupiah(double(result.amount)), formatRupiah(double(m_requestedAmount)),
                                        result.rrn, result.approvalCode));
        return;
    }
    takeApproval(result);
}

void PaymentDialog::onEdcPaymentFailed(const QString &edcProfileId, const QString &error)
{
    if (!m_edcService)
        return;
    if (!takesReply(edcProfileId, true)) {
        noteUnmatchedReply(QStringLiteral("failure"), edcProfileId, error);
        return;
    }
    takeFailure(edcProfileId.isEmpty() ? m_pendingProfileId : edcProfileId, error);
}

// The one place where a payment becomes approved, used both by the terminal's reply and by codes
// read off the slip. It ends the wait, fills and locks the fields, locks the method, opens Pay and
// hands over to the keeper last, when m_edc and the fields already hold the approval.
void PaymentDialog::takeApproval(const EcrLib::EcrTransactionResult &result)
{
    m_inFlight = false;
    m_pendingProfileId.clear();
    m_state = TerminalState::Approved;
    leaveUnknownOutcome();

    m_cardNumberField->setText(Money::maskCardNumber(result.cardNumber));
    m_responseCodeField->setText(result.responseCode);
    m_cardNumberField->setReadOnly(true);
    m_responseCodeField->setReadOnly(true);
    // Tells clearTerminalResults that these texts came from the terminal and may be wiped; fields
    // typed by the cashier are left alone there.
    m_fieldsFromTerminal = true;

    m_edc = Services::Cashier::TerminalResultTexts::fromResult(result);

    showEdcWaitBanner(false);
    showEdcErrorBanner(QString(), false);
    m_escArmed = false;
    showEdcSuccessBanner(result);
    setTerminalButtonText(tr("EDC: Approved"));
    m_edcButton->setStyleSheet(kApprovedButtonStyle);
    m_edcButton->setEnabled(false);
    m_qrisStatusButton->hide();
    m_qrisStatusButton->setEnabled(false);
    // The method stays: this charge belongs to it.
    m_methodCombo->setEnabled(false);
    // Pay gets the focus too, so one Enter finishes the sale after the customer has been charged.
    m_payButton->setEnabled(true);
    m_payButton->setFocus();
    log()->info(QStringLiteral("PaymentDialog - Terminal payment approved: method %1, profile %2, amount Rp %3, RRN %4, "
                               "approval code %5, card %6")
                    .arg(m_requestMethodName, m_requestProfileId, formatRupiah(double(m_requestedAmount)), m_edc.rrn,
                         m_edc.approvalCode, cardNumber()));
    if (m_approvalKeeper)
        m_approvalKeeper();
}

// Ends the wait and leaves the cashier three ways on: retry, another method, or Pay with a
// response code typed by hand, which confirmManualAcceptance asks for while the terminal is
// connected. For QRIS the status inquiry is offered as well.
void PaymentDialog::takeFailure(const QString &profileId, const QString &error)
{
    m_inFlight = false;
    m_pendingProfileId.clear();
    showEdcWaitBanner(false);
    m_escArmed = false;
    clearTerminalResults();
    // Set before applyStateToFields, which does nothing in any other state.
    m_state = TerminalState::Failed;

    setTerminalButtonText(tr("&EDC Payment Retry  (Alt+E)"));
    m_edcButton->setEnabled(false);
    m_payButton->setEnabled(true);
    m_methodCombo->setEnabled(true);
    applyStateToFields();
    showEdcErrorBanner(error, true);
    const bool qris = Money::isQrisMethod(m_methodCombo->currentText());
    m_qrisStatusButton->setVisible(qris);
    m_qrisStatusButton->setEnabled(qris);
    fitToContents();
    log()->info(QStringLiteral("PaymentDialog - Terminal payment failed on profile '%1': %2").arg(profileId, error));

    // Stands last because it overrides what was just set: an unresolved outcome closes Pay again
    // and replaces the plain error with instructions.
    if (m_edcService && !profileId.isEmpty() && m_edcService->hasUnresolvedPayment(profileId))
        enterUnknownOutcome(profileId, error);
}

// The cashier looks at the terminal's last transaction and settles it one way
// or the other; until then the service refuses new payments there.
void PaymentDialog::enterUnknownOutcome(const QString &profileId, const QString &reason)
{
    // Remembers which terminal has to be settled, so that the two buttons clear the mark of this
    // profile and no other. The row of buttons is shown before Pay is closed, and the original
    // error stays as the first line of the banner.
    m_unresolvedProfileId = profileId;
    m_unknownOutcomeRow->show();
    fitToContents();
    m_payButton->setEnabled(false);
    showEdcErrorBanner(reason + QLatin1Char('\n') +
                           tr("Hasil pembayaran tidak diketahui: cek transaksi terakhir di EDC. Terdebit: Alt+A, "
                              "input Approval Code dan RRN dari struk. Tidak terdebit: Alt+T."),
                       true);
    log()->warning(QStringLiteral("PaymentDialog - Terminal payment outcome unknown: method %1, profile %2, amount Rp %3")
                       .arg(m_requestMethodName, profileId, formatRupiah(double(m_requestedAmount))));
}

// Forgets the outcome in this dialog only. The service keeps its mark until
// clearUnresolvedPayment, so a new request on the same terminal is led back to the unknown outcome
// by onEdcPaymentClicked.
void PaymentDialog::leaveUnknownOutcome()
{
    m_unresolvedProfileId.clear();
    m_unknownOutcomeRow->hide();
}

// Both codes are needed, the approval code first and then the RRN. Cancelling or mistyping either
// one returns before anything has changed, and the outcome stays open.
void PaymentDialog::onUnknownOutcomeChargedClicked()
{
    if (!m_edcService || !hasUnknownOutcome())
        return;
    const QString amountText = formatRupiah(double(m_requestedAmount));
    const QString approval =
        askSlipReference(tr("Sudah Terdebit"), tr("Approval Code dari struk EDC (transaksi Rp %1):").arg(amountText),
                         tr("Sudah Terdebit"), tr("Approval Code harus 1 sampai 12 huruf atau angka."));
    if (approval.isEmpty())
        return;
    const QString rrn =
        askSlipReference(tr("Sudah Terdebit"), tr("RRN (\"Reff No.\") dari struk EDC (transaksi Rp %1):").arg(amountText),
                         tr("Sudah Terdebit"), tr("RRN harus 1 sampai 12 huruf atau angka."));
    if (rrn.isEmpty())
        return;
    // Copied because takeApproval empties m_unresolvedProfileId through leaveUnknownOutcome, and
    // the id is still needed afterwards to clear the mark.
    const QString profileId = m_unresolvedProfileId;
    log()->warning(QStringLiteral("PaymentDialog - Unknown terminal outcome settled as charged from the slip: method %1, "
                                  "profile %2, amount Rp %3, RRN %4, approval code %5")
                       .arg(m_requestMethodName, profileId, amountText, rrn, approval));
    // The approval is kept before the terminal's mark goes.
    takeApproval(Services::Cashier::TerminalPaymentService::approvedResult(profileId, approval, rrn, m_requestedAmount));
    m_edcService->clearUnresolvedPayment(profileId);
}

// Clears the mark only after an explicit Yes, with No as the default: once it is gone the service
// takes payments on this terminal again, and a charge overlooked here could be made twice.
void PaymentDialog::onUnknownOutcomeNotChargedClicked()
{
    if (!m_edcService || !hasUnknownOutcome())
        return;
    const QString amountText = formatRupiah(double(m_requestedAmount));
    const auto answer = PlainMessageBox::question(
        this, tr("Tidak Terdebit"),
        tr("Transaksi terakhir di EDC (Rp %1) benar-benar tidak terdebit?\n\nPastikan di EDC tidak ada transaksi "
           "berhasil untuk pembayaran ini. Sesudah ini EDC bisa dipakai lagi.")
            .arg(amountText),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // Taken before leaveUnknownOutcome empties the member, as the service call and the log entry
    // both need it.
    const QString profileId = m_unresolvedProfileId;
    m_edcService->clearUnresolvedPayment(profileId);
    log()->warning(QStringLiteral("PaymentDialog - Unknown terminal outcome settled as not charged: method %1, profile %2, "
                                  "amount Rp %3")
                       .arg(m_requestMethodName, profileId, amountText));
    leaveUnknownOutcome();
    showEdcErrorBanner(QString(), false);
    // The state is still Failed, so this does not accept the payment by itself: with a connected
    // terminal Pay still asks for a response code, and Alt+E can send a new request.
    m_payButton->setEnabled(true);
}

void PaymentDialog::onProfileStatusChanged()
{
    // While waiting or after an approval nothing is laid out again: the
    // button, Pay, the fields and the method stay as the request left them.
    if (m_inFlight || m_state == TerminalState::Approved)
        return;
    // The method's layout comes first because it resets the fields; the failed state is then put
    // on top, and the change is worked out from the amount that results.
    updatePaymentMethodFields(m_methodCombo->currentIndex());
    applyStateToFields();
    calculateChange();
}

// Field looks that belong to the failed state on top of the method's layout.
void PaymentDialog::applyStateToFields()
{
    if (m_state != TerminalState::Failed)
        return;
    const bool cash = currentMethodIsCash();
    const bool qris = currentMethodIsQris();
    // Cash has no card or response code to type, so after a failure only non-cash methods get the
    // response code row. For a card the number opens up too, while QRIS goes without it.
    if (!cash) {
        // The manual fallback needs the response code, for card and QRIS alike.
        m_responseCodeRow->show();
        setFieldActive(m_responseCodeField, true);
    }
    m_cardNumberField->setReadOnly(false);
    m_responseCodeField->setReadOnly(false);
    if (!cash && !qris)
        setFieldActive(m_cardNumberField, true);
    // The layout run just before may have enabled Pay for the method, which must not happen while
    // the last charge is still unclear.
    if (hasUnknownOutcome())
        m_payButton->setEnabled(false);
}

// Wipes the terminal's results but spares what the cashier typed: a card number entered by hand
// survives a failed request, while a masked one filled in by takeApproval is removed together with
// its read-only lock.
void PaymentDialog::clearTerminalResults()
{
    m_edc.clear();
    if (m_fieldsFromTerminal) {
        m_cardNumberField->clear();
        m_responseCodeField->clear();
        m_cardNumberField->setReadOnly(false);
        m_responseCodeField->setReadOnly(false);
        m_fieldsFromTerminal = false;
    }
}

// ---------------------------------------------------------------- banners

// Banners and rows appear while the dialog is open: it grows to show them
// whole instead of squeezing the fields (it never shrinks under the cashier).
void PaymentDialog::fitToContents()
{
    // Before the dialog is shown its layout sets the size, so there is nothing to enlarge yet.
    if (!isVisible())
        return;
    // Rows shown or hidden a moment ago are not yet in the cached layout; without this the hint
    // below would be the old one.
    m_mainLayout->activate();
    const QSize hint = sizeHint();
    // Wrapped labels need more lines in a narrow dialog than the plain hint allows for, so the
    // height is also measured at the current width and the larger one wins.
    const int height = hasHeightForWidth() ? qMax(hint.height(), heightForWidth(width())) : hint.height();
    // Takes the larger value per side: a dialog of 450 x 450 with a hint of 430 x 520 becomes 450
    // x 520.
    const QSize wanted = size().expandedTo(QSize(hint.width(), height));
    if (wanted != size())
        resize(wanted);
}

// Creates a banner on first use and returns the same label from then on. The slot is a reference
// to the member, so the new label is stored there; the name and style passed on later calls have
// no effect.
QLabel *PaymentDialog::banner(QLabel *&slot, const char *objectName, const QString &style)
{
    if (!slot) {
        slot = new QLabel(this);
        slot->setObjectName(QLatin1String(objectName));
        slot->setStyleSheet(style);
        slot->hide();
        // Inserted at the top, above the total. With several banners the one created last
        // therefore stands highest, whichever is shown first.
        m_mainLayout->insertWidget(0, slot);
    }
    return slot;
}

void PaymentDialog::showEdcWaitBanner(bool show)
{
    // Hiding a banner that was never shown would otherwise create it just to keep it hidden.
    if (!show && !m_waitBanner)
        return;
    QLabel *label = banner(m_waitBanner, "edcWaitBanner", kWaitBannerStyle);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setText(tr("EDC sedang memproses... jangan cabut kabel. Esc untuk batal."));
    label->setVisible(show);
    fitToContents();
}

void PaymentDialog::showEdcOfflineBanner(const QString &bank, bool show)
{
    if (!show && !m_offlineBanner)
        return;
    QLabel *label = banner(m_offlineBanner, "edcOfflineBanner", kErrorBannerStyle);
    label->setAlignment(Qt::AlignCenter);
    // Rich text, hence the escaping of the bank's name below; a name with < or & would otherwise
    // be read as markup.
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setText(tr("EDC %1 tidak terhubung — masukkan kode approval manual.").arg(bank.toHtmlEscaped()));
    label->setVisible(show);
    fitToContents();
}

void PaymentDialog::showEdcErrorBanner(const QString &message, bool show)
{
    QLabel *label = banner(m_errorBanner, "edcErrorBanner", kErrorBannerStyle);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // When hiding, the message passed in is ignored and the old text stays on the hidden label,
    // which is why callers pass an empty string.
    if (show) {
        label->setTextFormat(Qt::RichText);
        // Escaped first, then the line breaks are turned into tags. In the reverse order the tags
        // would be escaped too and appear as text. Messages can carry text from the terminal, so
        // they are not put in as they come.
        QString escaped = message.toHtmlEscaped();
        escaped.replace(QLatin1Char('\n'), QLatin1String("<br/>"));
        label->setText(escaped + QStringLiteral("<br/><span style='font-weight:normal;font-size:11px;'>") +
                       tr("Alt+E retry  |  ganti combo untuk metode lain  |  Esc untuk batal").toHtmlEscaped() +
                       QStringLiteral("</span>"));
    }
    label->setVisible(show);
    fitToContents();
}

void PaymentDialog::showEdcSuccessBanner(const EcrLib::EcrTransactionResult &result)
{
    QLabel *label = banner(m_successBanner, "edcSuccessBanner", kSuccessBannerStyle);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QStringList lines{QStringLiteral("<b>%1</b>").arg(tr("EDC Approved").toHtmlEscaped())};
    // Leaves out lines without a value, so an approval settled from a slip shows just what it has.
    // Values are escaped here, once for all lines, while the formats bring their own bold tags.
    auto add = [&lines](const QString &format, const QString &value) {
        if (!value.isEmpty())
            lines.append(format.arg(value.toHtmlEscaped()));
    };
    add(tr("RRN / Ref ID: <b>%1</b>"), result.rrn);
    add(tr("Trace No: <b>%1</b>"), result.invoiceNumber);
    add(tr("Approval: <b>%1</b>"), result.approvalCode);
    // Masked as in the card number field, so the full number does not appear on screen.
    add(tr("Card: %1"), Money::maskCardNumber(result.cardNumber));
    add(tr("Holder: %1"), result.cardholderName);
    label->setWordWrap(true);
    label->setText(lines.join(QStringLiteral("<br>")));
    label->show();
    fitToContents();
}

} // namespace Tillora::UI::Widgets
