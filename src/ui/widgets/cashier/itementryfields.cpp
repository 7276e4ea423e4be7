/*
 * Builds a row of four captioned line edits and turns Enter in two of them into signals. CODE
 * passes on its text trimmed, while QTY first sorts its text into a scanned code, a usable
 * quantity or nothing at all. populateFields fills the row from a cart line and clearFields puts
 * the defaults back; neither emits a signal of this class, since only Enter does.
 */
#include "ui/widgets/cashier/itementryfields.h"

#include "services/cashier/linequantity.h"
#include "ui/widgets/cashier/itemtable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

namespace Tillora::UI::Widgets::Cashier {

namespace {

const QString kPlainStyle = QStringLiteral(
    "QLineEdit {  font-size: 14px;  padding: 6px 10px;  border: 2px solid white;  border-radius: 4px;  background: white;}");
const QString kFocusStyle = kPlainStyle + QStringLiteral(
    "QLineEdit:focus {  border: 2px solid #D32F2F;  background: #FFEB3B;  color: #D32F2F;  font-weight: 600;"
    "  selection-background-color: #D32F2F;  selection-color: #FFEB3B;}");

// Label and edit belong to `parent`, and the column layout passes to `row`, so the caller gets a
// pointer to use but not to delete.
QLineEdit *addColumn(QHBoxLayout *row, const QString &caption, int stretch, bool focusStyle, QWidget *parent)
{
    auto *column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *label = new QLabel(caption, parent);
    label->setStyleSheet(QStringLiteral("QLabel { color: white; font-size: 12px; font-weight: 600; }"));
    auto *edit = new QLineEdit(parent);
    edit->setMinimumHeight(30);
    edit->setStyleSheet(focusStyle ? kFocusStyle : kPlainStyle);
    label->setBuddy(edit);
    column->addWidget(label);
    column->addWidget(edit);
    row->addLayout(column, stretch);
    return edit;
}

// Three decimals at most, without trailing zeros: 2, 1.5, 0.125.
QString quantityText(double quantity)
{
    // Zeros go first and the point after: 2 becomes "2.000", then "2.", then "2". The loop ends at
    // the point, so 100 keeps its own zeros.
    QString text = QString::number(quantity, 'f', 3);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

} // namespace

ItemEntryFields::ItemEntryFields(QWidget *parent)
    : QWidget(parent)
{
    setStyleSheet(QStringLiteral("QWidget { background: transparent; }"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    m_codeEdit = addColumn(row, tr("CODE"), 2, true, this);
    m_codeEdit->setPlaceholderText(tr("Scan or enter..."));
    m_descriptionEdit = addColumn(row, tr("DESCRIPTION"), 3, false, this);
    m_descriptionEdit->setPlaceholderText(tr("Item description..."));
    m_descriptionEdit->setReadOnly(true);
    m_qtyEdit = addColumn(row, tr("QTY"), 1, true, this);
    m_qtyEdit->setText(QStringLiteral("1"));
    m_unitPriceEdit = addColumn(row, tr("UNIT PRICE"), 1, false, this);
    m_unitPriceEdit->setText(QStringLiteral("0"));
    m_unitPriceEdit->setReadOnly(true);

    connect(m_codeEdit, &QLineEdit::returnPressed, this, [this]() { emit codeEntered(m_codeEdit->text().trimmed()); });
    connect(m_qtyEdit, &QLineEdit::returnPressed, this, &ItemEntryFields::onQtyReturnPressed);
}

// Length alone does not settle it: a run of eight or more digits is a code only if LineQuantity
// refuses it as a quantity. Seven digits, such as 1234567, never match and go on as a quantity.
bool ItemEntryFields::isCodeNotQuantity(const QString &text)
{
    static const QRegularExpression codeShape(QStringLiteral("^[0-9]{8,}$"));
    if (!codeShape.match(text).hasMatch())
        return false;
    return Services::Cashier::LineQuantity::check(text.toDouble()) != Services::Cashier::LineQuantity::Fine;
}

void ItemEntryFields::onQtyReturnPressed()
{
    const QString text = m_qtyEdit->text().trimmed();
    // A scanner does not know where the focus is: a barcode read into QTY is a scan.
    if (isCodeNotQuantity(text)) {
        emit codeEnteredInQty(text);
        return;
    }
    bool ok = false;
    const double quantity = text.toDouble(&ok);
    // "inf" and "nan" read as numbers too; no cart can hold them.
    if (ok && std::isfinite(quantity) && quantity > 0.0)
        emit qtyEntered(quantity);
}

void ItemEntryFields::populateFields(const QString &code, const QString &description, double quantity,
                                     double unitPrice)
{
    m_codeEdit->setText(code);
    m_descriptionEdit->setText(description);
    m_qtyEdit->setText(quantityText(quantity));
    // With the old quantity selected, the first key replaces it: typing 5 over "2" gives 5, not
    // 25.
    m_qtyEdit->selectAll();
    m_unitPriceEdit->setText(ItemTable::formatAmount(unitPrice));
}

void ItemEntryFields::clearFields()
{
    m_codeEdit->clear();
    m_descriptionEdit->clear();
    m_qtyEdit->setText(QStringLiteral("1"));
    m_unitPriceEdit->setText(QStringLiteral("0"));
    m_editMode = false;
    m_editRow = -1;
}

void ItemEntryFields::setEditMode(bool editing, int row)
{
    m_editMode = editing;
    m_editRow = row;
}

} // namespace Tillora::UI::Widgets::Cashier
