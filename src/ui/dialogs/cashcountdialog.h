#pragma once

#include <QDialog>
#include <QList>

class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace Tillora::UI::Dialogs {

// Adds up the drawer at the end of a shift: pieces per Rupiah note and coin
// plus any other amount, totalled as the cashier types. The caller reads
// getTotalCash() only when exec() ended Accepted; every run starts at 0.
// Totals are shown in the system locale's currency text with "Rp ".
// A field never cuts what was typed: an entry above its limit stays as typed,
// is named under the grid and keeps the dialog from being accepted.
class CashCountDialog final : public QDialog
{
    Q_OBJECT
public:
    // The most pieces a denomination field takes.
    static constexpr int kMaxPieces = 999;
    // The denominations in grid order (the order of the sum too).
    static const QList<int> &denominations();

    explicit CashCountDialog(QWidget *parent = nullptr);

    double getTotalCash() const { return m_countedTotal; }
    // Shows the expected balance and the difference to the count (> 0.001).
    void setExpectedBalance(double balance);

    QDoubleSpinBox *denominationField(int index) const { return m_denominationFields.value(index); }
    QDoubleSpinBox *otherAmountField() const { return m_otherAmountEdit; }
    QLabel *totalLabel() const { return m_totalLabel; }
    // Says why a field's typed entry is refused; hidden when none is.
    QLabel *refusalLabel() const { return m_refusalLabel; }
    QLabel *expectedLabel() const { return m_expectedLabel; }
    QLabel *differenceLabel() const { return m_differenceLabel; }
    QPushButton *useAmountButton() const { return m_useAmountButton; }

    // The money text of this dialog: the default locale's currency text with "Rp ".
    static QString formatMoney(double amount);

public slots:
    void calculateTotal();
    void onCalculateClicked();
    void updateTotalDisplay();

    // Refused while a field holds more than it takes: the entry stays for correction.
    void accept() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setupUI();
    // Why the first field holding more than it takes is refused (empty when none does).
    QString refusal(QDoubleSpinBox **where = nullptr) const;

    double m_countedTotal = 0.0;
    double m_expectedBalance = 0.0;
    QList<QDoubleSpinBox *> m_denominationFields;
    QDoubleSpinBox *m_otherAmountEdit = nullptr;
    QLabel *m_totalLabel = nullptr;
    QLabel *m_refusalLabel = nullptr;
    QLabel *m_expectedLabel = nullptr;
    QLabel *m_differenceLabel = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_useAmountButton = nullptr;
};

} // namespace Tillora::UI::Dialogs
