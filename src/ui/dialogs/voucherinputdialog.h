#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Tillora::UI::Dialogs {

// Collects one voucher code, typed or scanned; checking and reserving it is
// the caller's business. exec() gives 1 only for a code that is not blank
// (voucherCode() then holds it, trimmed, its case kept) and 0 on Esc or Cancel.
// The caller builds one per use.
class VoucherInputDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit VoucherInputDialog(QWidget *parent = nullptr);

    QString voucherCode() const;
    // Shows the dialog without a modal loop, starting from an empty code.
    void show();

public slots:
    void validateInput();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setupUI();
    void acceptIfValid();

    QLineEdit *m_codeInput = nullptr;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QLabel *m_promptLabel = nullptr;
};

} // namespace Tillora::UI::Dialogs
