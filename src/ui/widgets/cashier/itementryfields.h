#pragma once

#include <QWidget>

class QLineEdit;

namespace Tillora::UI::Widgets::Cashier {

// The entry row of a cashier tab: CODE, DESCRIPTION, QTY and UNIT PRICE.
// CODE and QTY turn yellow with a red border while they have the focus.
// Enter in CODE emits codeEntered with the trimmed text (also when empty);
// Enter in QTY emits qtyEntered only for a number above 0, and
// codeEnteredInQty for what has a code's shape but can be no quantity (a
// barcode scanned while QTY had the focus). The tab decides what they mean
// and keeps track of the line being edited itself.
class ItemEntryFields final : public QWidget
{
    Q_OBJECT
public:
    explicit ItemEntryFields(QWidget *parent = nullptr);

    // Fills the fields from a cart line and selects the QTY text; the caller
    // then gives QTY the focus. Quantity without trailing zeros ("1.5"),
    // price as whole Rupiah with "." grouping ("1.250.000").
    void populateFields(const QString &code, const QString &description, double quantity, double unitPrice);
    // Empty CODE and DESCRIPTION, QTY "1", UNIT PRICE "0".
    void clearFields();
    void setEditMode(bool editing, int row);
    // Digits only, 8 or more, and no quantity a line takes: a scanned code.
    static bool isCodeNotQuantity(const QString &text);

    QLineEdit *codeEdit() const { return m_codeEdit; }
    QLineEdit *descriptionEdit() const { return m_descriptionEdit; }
    QLineEdit *qtyEdit() const { return m_qtyEdit; }
    QLineEdit *unitPriceEdit() const { return m_unitPriceEdit; }

signals:
    void codeEntered(const QString &code);
    void qtyEntered(double quantity);
    void codeEnteredInQty(const QString &code);

private:
    void onQtyReturnPressed();

    QLineEdit *m_codeEdit = nullptr;
    QLineEdit *m_descriptionEdit = nullptr;
    QLineEdit *m_qtyEdit = nullptr;
    QLineEdit *m_unitPriceEdit = nullptr;
    bool m_editMode = false;
    int m_editRow = -1;
};

} // namespace Tillora::UI::Widgets::Cashier
