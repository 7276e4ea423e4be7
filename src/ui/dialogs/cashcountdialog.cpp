/*
 * Builds a modal form where a cashier types how many pieces of each note or coin are in the till,
 * plus one loose amount, and shows the sum beside an optional expected balance. An edit that
 * changes a field's value recomputes the stored total. An edit that only changes the text
 * refreshes the display, because a number above a field's maximum stays visible as text while the
 * field's value keeps the last acceptable count. That gap between text and value shapes the rest:
 * while any field holds such a number the total is blanked, and accepting is refused until it is
 * corrected.
 */
#include "ui/dialogs/cashcountdialog.h"

#include "utils/money.h"

#include "ui/common/plainmessagebox.h"
#include "ui/common/stylemanager.h"

#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Tillora::UI::Dialogs {

namespace {

// With eleven denominations and the other amount at index 11, six columns give two full rows:
// index 11 lands in row 1, column 5.
constexpr int kColumns = 6;

// The heading label, or the icon container the kit wrapped it in.
QWidget *placed(QLabel *label)
{
    // A label without this property yields a null pointer, and the label itself is then what goes
    // into the layout.
    auto *container = label->property("_iconContainer").value<QWidget *>();
    return container ? container : label;
}

// The name must match the frame's object name or the rule has no effect. The #name selector also
// keeps the border off child labels, since QLabel is itself a QFrame and a bare QFrame rule would
// match them.
QString frameStyle(const QString &name)
{
    return QStringLiteral("QFrame#%1 {  background: %2;  border: 1px solid %3;  border-radius: 6px;}")
        .arg(name, QStringLiteral("#FFFFFF"), QStringLiteral("#E0E0E0"));
}

// A whole-number field that never cuts what is typed: digits beyond its
// maximum ("1000" pieces where 999 is the most) stay in the field as typed,
// so the count the cashier sees is the count they typed, and the dialog
// refuses them. QDoubleSpinBox would drop the key and leave "100".
class CountField final : public QDoubleSpinBox
{
public:
    explicit CountField(QWidget *parent) : QDoubleSpinBox(parent)
    {
        // A longer text can only be a larger refused count; a held key stops here.
        lineEdit()->setMaxLength(32);
    }

    // The typed text when it is more than the field takes, else empty.
    QString excess() const
    {
        // Reads the line edit, not value(), because value() still holds the last acceptable count
        // here. With a maximum of 999, the text "1000 pcs" parses to 1000 and comes back as "1000
        // pcs", while "999 pcs" gives an empty string.
        bool ok = false;
        const double typed = number(lineEdit()->text(), &ok);
        return ok && typed > maximum() ? lineEdit()->text().trimmed() : QString();
    }

protected:
    // Decides which keystrokes the editor lets through. Invalid drops the key, so letters, a minus
    // sign or a decimal point can't be entered. Intermediate keeps the text without making it the
    // value, which covers both a cleared field and a number above the maximum.
    QValidator::State validate(QString &input, int &pos) const override
    {
        bool ok = false;
        const double typed = number(input, &ok);
        if (!ok)
            return digitsOnly(input) ? QValidator::Intermediate : QValidator::Invalid;
        if (typed > maximum())
            return QValidator::Intermediate; // kept as typed, refused when taken
        return QDoubleSpinBox::validate(input, pos);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // QAbstractSpinBox would put the last count back; the dialog says why it refuses this one.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !excess().isEmpty()) {
            // An ignored key travels on to the dialog, whose default button then runs accept(),
            // where the refusal is reported.
            event->ignore();
            return;
        }
        QDoubleSpinBox::keyPressEvent(event);
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        if (!excess().isEmpty()) {
            // Left as typed: QAbstractSpinBox would put the last count back in silence.
            static_cast<QObject *>(lineEdit())->event(event);
            // Skips QDoubleSpinBox and its base on purpose: their handler would interpret the text
            // and overwrite it. The line edit has already been told about the focus loss above, so
            // it can still update its own state.
            QWidget::focusOutEvent(event);
            return;
        }
        QDoubleSpinBox::focusOutEvent(event);
    }

private:
    // Reduces the displayed text to its bare digits. Where the field's locale groups with a dot,
    // "Rp 1.500.000" becomes "1500000", and "12 pcs" becomes "12".
    QString body(const QString &text) const
    {
        QString t = text;
        if (!prefix().isEmpty() && t.startsWith(prefix()))
            t.remove(0, prefix().size());
        if (!suffix().isEmpty() && t.endsWith(suffix()))
            t.chop(suffix().size());
        t = t.trimmed();
        if (isGroupSeparatorShown())
            t.remove(locale().groupSeparator());
        return t;
    }
    bool digitsOnly(const QString &text) const
    {
        const QString t = body(text);
        // An empty body passes this test, which is how validate() tells a cleared field from a
        // wrong character. The limit of 128 rejects digits of other scripts, which
        // QChar::isDigit() accepts.
        return std::all_of(t.cbegin(), t.cend(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
    }
    double number(const QString &text, bool *ok) const
    {
        // Empty text is reported as not a number, not as zero. The C locale fits here because
        // body() has already removed the grouping of the field's own locale.
        const QString t = body(text);
        *ok = !t.isEmpty() && digitsOnly(text);
        return *ok ? QLocale::c().toDouble(t, ok) : 0.0;
    }
};

// Both the piece counts and the other amount must be made here: refusal() casts each field to
// CountField without a check.
CountField *countField(QWidget *parent)
{
    auto *field = new CountField(parent);
    field->setDecimals(0);
    field->setButtonSymbols(QAbstractSpinBox::NoButtons); // six to a row: the digits need the room
    field->setStyleSheet(StyleManager::getInputFieldStyle());
    field->setFixedHeight(30);
    QFont font = field->font();
    font.setPointSize(12);
    field->setFont(font);
    return field;
}

} // namespace

// The position in this list ties everything together: field i in m_denominationFields counts
// pieces of value i, and calculateTotal() multiplies them by index.
const QList<int> &CashCountDialog::denominations()
{
    static const QList<int> values{100000, 50000, 20000, 10000, 5000, 2000, 1000, 500, 200, 100, 50};
    return values;
}

QString CashCountDialog::formatMoney(double amount)
{
    // Rupiah as the till shows them everywhere ("Rp 930.000"), whatever the
    // machine's locale; cents only when there are any.
    const double cents = Utils::Money::roundToCents(amount);
    // The tolerance absorbs binary rounding noise. For 930000 the distance to the whole number is
    // 0, so no cents are shown; for 250.5 it is 0.5, so they are.
    const bool fraction = std::fabs(cents - std::trunc(cents)) > 0.001;
    // The sign goes in front of the currency, so the formatter is handed the absolute value:
    // -20000 comes out as "-Rp 20.000".
    return (cents < 0 ? QStringLiteral("-Rp ") : QStringLiteral("Rp "))
           + Utils::Money::formatRupiah(std::fabs(cents), fraction);
}

CashCountDialog::CashCountDialog(QWidget *parent) : QDialog(parent)
{
    setupUI();
}

void CashCountDialog::setupUI()
{
    setWindowTitle(tr("Cash Count Helper"));
    setMinimumSize(500, 550);
    resize(550, 600);
    setModal(true);
    setStyleSheet(StyleManager::getDialogStyle());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);

    QLabel *heading = StyleManager::createLabel(tr("Cash Count Helper"), QStringLiteral("solid calculator"), false, this);
    heading->setStyleSheet(QStringLiteral("QLabel {  font-size: 18px;  font-weight: 600;  color: %1;}")
                               .arg(QStringLiteral("#212121")));
    layout->addWidget(placed(heading));
    layout->addSpacing(8);

    auto *inputFrame = new QFrame(this);
    inputFrame->setObjectName(QStringLiteral("inputFrame"));
    inputFrame->setStyleSheet(frameStyle(QStringLiteral("inputFrame")));
    auto *inputLayout = new QVBoxLayout(inputFrame);
    inputLayout->setContentsMargins(16, 12, 16, 12);
    inputLayout->setSpacing(8);
    inputLayout->addWidget(
        placed(StyleManager::createLabel(tr("Cash Denominations"), QStringLiteral("solid coins"), false, inputFrame)));
    inputLayout->addSpacing(4);

    auto *grid = new QGridLayout();
    grid->setSpacing(8);
    grid->setContentsMargins(0, 0, 0, 0);
    const QLocale indonesian(QLocale::Indonesian, QLocale::Indonesia);
    const QString cellLabelStyle =
        QStringLiteral("QLabel { font-size: 11px; font-weight: 500; color: %1; }").arg(QStringLiteral("#757575"));
    // Places one caption and field in the grid and wires the field up. The index runs row by row,
    // so the caller must pass consecutive numbers to avoid gaps or overlaps.
    auto addCell = [&](int index, const QString &caption, QDoubleSpinBox *field) {
        auto *cell = new QVBoxLayout();
        cell->setSpacing(2);
        auto *label = new QLabel(caption, inputFrame);
        label->setStyleSheet(cellLabelStyle);
        label->setBuddy(field);
        cell->addWidget(label);
        cell->addWidget(field);
        grid->addLayout(cell, index / kColumns, index % kColumns);
        connect(field, &QDoubleSpinBox::valueChanged, this, &CashCountDialog::calculateTotal);
        // Needed besides valueChanged, because a refused number leaves the value alone. Going from
        // 100 to 1000 and back to 100 never changes the value, yet the refusal has to appear and
        // then disappear.
        connect(field->findChild<QLineEdit *>(), &QLineEdit::textChanged, this, &CashCountDialog::updateTotalDisplay);
    };
    const QList<int> &values = denominations();
    for (int i = 0; i < values.size(); ++i) {
        QDoubleSpinBox *field = countField(inputFrame);
        field->setRange(0, kMaxPieces);
        field->setSuffix(tr(" pcs"));
        field->setObjectName(QStringLiteral("count_%1").arg(values.at(i)));
        // Appended in the order of denominations(), which calculateTotal() relies on.
        m_denominationFields.append(field);
        addCell(i, QStringLiteral("Rp %1").arg(indonesian.toString(values.at(i))), field);
    }
    m_otherAmountEdit = countField(inputFrame);
    m_otherAmountEdit->setRange(0, 999999999); // whole Rupiah: no decimals
    m_otherAmountEdit->setPrefix(QStringLiteral("Rp "));
    m_otherAmountEdit->setObjectName(QStringLiteral("otherAmount"));
    m_otherAmountEdit->setMinimumWidth(130); // room for "Rp 999.999.999" and its caption
    m_otherAmountEdit->setGroupSeparatorShown(true);
    // Takes the cell right after the last denomination.
    addCell(int(values.size()), tr("Other Amount"), m_otherAmountEdit);
    inputLayout->addLayout(grid);
    m_refusalLabel = StyleManager::createErrorBox(inputFrame);
    m_refusalLabel->setObjectName(QStringLiteral("refusalLabel"));
    m_refusalLabel->setWordWrap(true);
    m_refusalLabel->hide();
    inputLayout->addWidget(m_refusalLabel);
    layout->addWidget(inputFrame);

    layout->addSpacing(8);
    auto *totalFrame = new QFrame(this);
    totalFrame->setObjectName(QStringLiteral("totalFrame"));
    totalFrame->setStyleSheet(frameStyle(QStringLiteral("totalFrame")));
    auto *totalLayout = new QVBoxLayout(totalFrame);
    totalLayout->setSpacing(8);
    totalLayout->setContentsMargins(16, 12, 16, 12);
    auto *totalRow = new QHBoxLayout();
    totalRow->setSpacing(8);
    auto *moneyIcon = new QLabel(totalFrame);
    moneyIcon->setPixmap(StyleManager::icon(QStringLiteral("solid money-bill-wave")).pixmap(16, 16));
    moneyIcon->setFixedSize(16, 16);
    totalRow->addWidget(moneyIcon);
    m_totalLabel = new QLabel(tr("Total: Rp 0"), totalFrame);
    m_totalLabel->setObjectName(QStringLiteral("totalLabel"));
    m_totalLabel->setStyleSheet(QStringLiteral("QLabel {  font-size: 16px;  font-weight: 600;  color: %1;}")
                                    .arg(QStringLiteral("#212121")));
    totalRow->addWidget(m_totalLabel);
    totalRow->addStretch();
    totalLayout->addLayout(totalRow);
    m_expectedLabel = new QLabel(totalFrame);
    m_expectedLabel->setObjectName(QStringLiteral("expectedLabel"));
    m_expectedLabel->setStyleSheet(QStringLiteral("QLabel {  font-size: 13px;  font-weight: 500;  color: %1;}")
                                       .arg(QStringLiteral("#757575")));
    totalLayout->addWidget(m_expectedLabel);
    m_differenceLabel = new QLabel(totalFrame);
    m_differenceLabel->setObjectName(QStringLiteral("differenceLabel"));
    totalLayout->addWidget(m_differenceLabel);
    layout->addWidget(totalFrame);

    layout->addStretch();
    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch();
    m_cancelButton = StyleManager::createSecondaryButton(tr("Cancel (Esc)"), StyleManager::icon(QStringLiteral("solid times")), this);
    m_cancelButton->setMinimumSize(100, 36);
    // Keeps Cancel from becoming the default button when it gains focus, so that role stays with
    // the button that takes the amount.
    m_cancelButton->setAutoDefault(false);
    buttons->addWidget(m_cancelButton);
    m_useAmountButton = StyleManager::createPrimaryButton(tr("Use This Amount (Enter)"),
                                                          StyleManager::icon(QStringLiteral("solid check")), this);
    m_useAmountButton->setObjectName(QStringLiteral("useAmountButton"));
    m_useAmountButton->setMinimumSize(140, 36);
    m_useAmountButton->setDefault(true);
    m_useAmountButton->setAutoDefault(true);
    buttons->addWidget(m_useAmountButton);
    layout->addLayout(buttons);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // accept() is virtual, so this connection runs the override below, including its refusal
    // check.
    connect(m_useAmountButton, &QPushButton::clicked, this, &QDialog::accept);

    // Chains neighbouring pairs, so Tab walks the counts from the largest denomination down, then
    // the other amount, Cancel and the accept button.
    QWidget *previous = nullptr;
    QList<QWidget *> order(m_denominationFields.begin(), m_denominationFields.end());
    order << m_otherAmountEdit << m_cancelButton << m_useAmountButton;
    for (QWidget *w : order) {
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }
    m_denominationFields.first()->setFocus(Qt::OtherFocusReason);
    // Runs only once all fields and labels exist. It sets the starting total and hides the
    // expected and difference lines if there is no balance to compare with.
    calculateTotal();
    // The fixed minimum would otherwise stop the layout from widening the dialog to its grid.
    setMinimumSize(layout->minimumSize().expandedTo(QSize(500, 550)));
    // Grows the window if the new minimum exceeds the size set at the start, and never shrinks it.
    // If the grid needed 900 pixels of width, 550 x 600 would become 900 x 600.
    resize(size().expandedTo(minimumSize()));
}

// Sums committed values: 3 pieces of 100000, 2 of 50000 and an other amount of 1500 give 401500. A
// field showing a refused number contributes its last acceptable count, so the result must not be
// presented or taken while refusal() reports something.
void CashCountDialog::calculateTotal()
{
    const QList<int> &values = denominations();
    double total = 0.0;
    for (int i = 0; i < values.size(); ++i)
        total += m_denominationFields.at(i)->value() * values.at(i);
    total += m_otherAmountEdit->value();
    m_countedTotal = total;
    updateTotalDisplay();
}

void CashCountDialog::onCalculateClicked()
{
    calculateTotal();
}

// Only fills in the text; updateTotalDisplay() decides whether the line is visible, and it hides
// the comparison for a zero or negative balance.
void CashCountDialog::setExpectedBalance(double balance)
{
    m_expectedBalance = balance;
    m_expectedLabel->setText(tr("Expected Closing Balance: %1").arg(formatMoney(balance)));
    updateTotalDisplay();
}

// Returns the message for the first field, in display order, whose text exceeds its maximum, or an
// empty string if there is none. Further refused fields surface one at a time as earlier ones are
// corrected. The pointer behind where is written only when a message is returned.
QString CashCountDialog::refusal(QDoubleSpinBox **where) const
{
    QList<QDoubleSpinBox *> fields = m_denominationFields;
    fields.append(m_otherAmountEdit);
    for (QDoubleSpinBox *field : std::as_const(fields)) {
        // The cast is valid only because countField() created each of these fields.
        const QString typed = static_cast<CountField *>(field)->excess();
        if (typed.isEmpty())
            continue;
        if (where)
            *where = field;
        // The limit is rendered with the field's own prefix, suffix and grouping, so it reads like
        // the typed text: "1000 pcs" against "999 pcs".
        return tr("%1 is more than this field takes (at most %2).")
            .arg(typed, field->prefix() + field->textFromValue(field->maximum()) + field->suffix());
    }
    return QString();
}

// The button, Enter and Ctrl+Enter all end here, so this one check covers each way of taking the
// amount. On refusal the dialog stays open with the offending text selected, ready to be
// overtyped.
void CashCountDialog::accept()
{
    QDoubleSpinBox *field = nullptr;
    const QString why = refusal(&field);
    if (!why.isEmpty()) {
        // Kept as typed for correction: a count the cashier did not type is never taken.
        PlainMessageBox::warning(this, tr("Jumlah Tidak Valid"), why);
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
        return;
    }
    QDialog::accept();
}

// Redraws everything that depends on the counts, without recomputing the total. A refusal takes
// precedence over the total, and the total over the comparison with the expected balance.
void CashCountDialog::updateTotalDisplay()
{
    if (!m_totalLabel || !m_refusalLabel)
        return; // still being built
    QDoubleSpinBox *field = nullptr;
    const QString why = refusal(&field);
    m_refusalLabel->setText(why);
    m_refusalLabel->setVisible(!why.isEmpty());
    if (!why.isEmpty()) {
        // No total from counts other than those shown.
        m_totalLabel->setText(tr("Total: -"));
        // mapToGlobal() gives a useful position only for a field on screen; the tooltip opens at
        // its lower left corner.
        if (field->isVisible())
            QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), why, field);
        m_expectedLabel->hide();
        m_differenceLabel->hide();
        return;
    }
    m_totalLabel->setText(tr("Total: %1").arg(formatMoney(m_countedTotal)));
    // The negated form also takes this branch for a NaN balance.
    if (!(m_expectedBalance > 0.001)) {
        m_expectedLabel->hide();
        m_differenceLabel->hide();
        return;
    }
    // Positive means more cash than expected. A count of 930000 against 950000 gives -20000, shown
    // in red as "-Rp 20.000"; formatMoney() writes the minus, while the plus is added here.
    const double difference = m_countedTotal - m_expectedBalance;
    QString text = formatMoney(difference);
    if (difference > 0)
        text.prepend(QLatin1Char('+'));
    QString colour;
    // Tested before the sign, so a gap under one rupiah either way counts as a match: 930000
    // against 930000.40 is green.
    if (std::fabs(difference) < 1.0)
        colour = QStringLiteral("#2E7D32"); // matches
    else if (difference < 0)
        colour = QStringLiteral("#D32F2F"); // short
    else
        colour = QStringLiteral("#F57C00"); // over
    m_differenceLabel->setText(tr("Difference: %1").arg(text));
    m_differenceLabel->setStyleSheet(QStringLiteral("QLabel {  font-size: 13px;  font-weight: 500;  padding: 6px 10px;  "
                                                    "border-radius: 4px;  background-color: %1;  color: white;}")
                                         .arg(colour));
    m_expectedLabel->show();
    m_differenceLabel->show();
}

// Receives keys the focused field has ignored, so Enter pressed while typing a count can still
// arrive here. Plain Enter falls through to QDialog, which clicks the default button.
void CashCountDialog::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        reject();
        event->accept();
        return;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (event->modifiers() & Qt::ControlModifier)) {
        // Typed but not yet committed digits count too.
        auto *field = qobject_cast<QAbstractSpinBox *>(focusWidget());
        // interpretText() would replace a refused number with the last acceptable count, and
        // accept() would then find nothing to refuse. With no refusal pending, it commits the text
        // and any change updates the total before accept() runs.
        if (field && refusal().isEmpty())
            field->interpretText();
        accept();
        event->accept();
        return;
    }
    // Only moves the focus to the button; the amount is not taken until the button is pressed.
    if (key == Qt::Key_F10) {
        m_useAmountButton->setFocus(Qt::ShortcutFocusReason);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace Tillora::UI::Dialogs
