/*
 * Builds a small modal form whose OK button is on only while the field holds something other than
 * blanks. A change of the text runs validateInput(), which sets that button; Enter in the field
 * and a Ctrl+Enter that reaches the dialog both go through acceptIfValid(), which takes the
 * button's state as the verdict. The caller reads voucherCode() once the dialog was accepted, as
 * the text stays in the field until show() clears it.
 */
#include "ui/dialogs/voucherinputdialog.h"

#include "ui/common/stylemanager.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tillora::UI::Dialogs {

VoucherInputDialog::VoucherInputDialog(QWidget *parent) : QDialog(parent)
{
    setupUI();
    setWindowTitle(tr("Enter Voucher Code"));
    setModal(true);
    resize(400, 180);
}

void VoucherInputDialog::setupUI()
{
    setStyleSheet(StyleManager::getDialogStyle());
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->setContentsMargins(20, 20, 20, 20);

    m_promptLabel = StyleManager::createLabel(tr("Enter or scan voucher code:"), QStringLiteral("solid ticket"), false,
                                              this);
    // Without that property value() gives a null pointer, and the label itself goes into the
    // layout.
    auto *iconContainer = m_promptLabel->property("_iconContainer").value<QWidget *>();
    layout->addWidget(iconContainer ? iconContainer : m_promptLabel);

    m_codeInput = StyleManager::createInput(tr("Voucher code"), this);
    m_codeInput->setObjectName(QStringLiteral("codeInput"));
    layout->addWidget(m_codeInput);
    layout->addStretch();

    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    buttons->addStretch();
    m_cancelButton = StyleManager::createSecondaryButton(tr("Cancel (Esc)"),
                                                         StyleManager::icon(QStringLiteral("solid times")), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setMinimumWidth(120);
    buttons->addWidget(m_cancelButton);
    m_okButton = StyleManager::createPrimaryButton(tr("OK (Enter)"), StyleManager::icon(QStringLiteral("solid check")),
                                                   this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setMinimumWidth(120);
    m_okButton->setEnabled(false);
    // OK is the default so Cancel never becomes one: Enter on a blank code must do nothing.
    m_okButton->setDefault(true);
    buttons->addWidget(m_okButton);
    layout->addLayout(buttons);

    setTabOrder(m_codeInput, m_cancelButton);
    setTabOrder(m_cancelButton, m_okButton);

    connect(m_cancelButton, &QPushButton::clicked, this, &VoucherInputDialog::reject);
    connect(m_okButton, &QPushButton::clicked, this, &VoucherInputDialog::accept);
    // textChanged also fires for text set by code, so clear() in show() passes through the check
    // too.
    connect(m_codeInput, &QLineEdit::textChanged, this, &VoucherInputDialog::validateInput);
    connect(m_codeInput, &QLineEdit::returnPressed, this, &VoucherInputDialog::acceptIfValid);
    m_codeInput->setFocus();
}

QString VoucherInputDialog::voucherCode() const
{
    return m_codeInput->text().trimmed();
}

// Hides QWidget's non-virtual show(): exec() and calls through a base class pointer do not pass
// here and leave the field as it is.
void VoucherInputDialog::show()
{
    m_codeInput->clear();
    m_codeInput->setFocus();
    m_okButton->setEnabled(false);
    QDialog::show();
}

// Trims just as voucherCode() does, so an enabled OK means a non-empty result: "  " leaves it off,
// " AB1 " turns it on and yields "AB1".
void VoucherInputDialog::validateInput()
{
    m_okButton->setEnabled(!m_codeInput->text().trimmed().isEmpty());
}

// accept() hides the dialog, so a second call for the same key finds isVisible() false and does
// nothing.
void VoucherInputDialog::acceptIfValid()
{
    // Ctrl+Enter in the field reaches both the field and the dialog: accept once.
    if (m_okButton->isEnabled() && isVisible())
        accept();
}

void VoucherInputDialog::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // QDialog presses its default button only for Enter without Ctrl, so this combination needs
    // its own branch.
    if (enter && (event->modifiers() & Qt::ControlModifier)) {
        acceptIfValid();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    // The code field already answered its own Enter.
    if (enter && m_codeInput->hasFocus())
        return;
    QDialog::keyPressEvent(event);
}

} // namespace Tillora::UI::Dialogs
