#include "ui/dialogs/cashcountdialog.h"

#include "utils/money.h"

#include "ui/common/stylemanager.h"

#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace Tillora::UI::Dialogs {

namespace {

constexpr int kColumns = 6;

// The heading label, or the icon container the kit wrapped it in.
QWidget *placed(QLabel *label)
{
    auto *container = label->property("_iconContainer").value<QWidget *>();
    return container ? container : label;
}

QString frameStyle(const QString &name)
{
    return QStringLiteral("QFrame#%1 {  background: %2;  border: 1px solid %3;  border-radius: 6px;}")
        .arg(name, QStringLiteral("#FFFFFF"), QStringLiteral("#E0E0E0"));
}

QDoubleSpinBox *countField(QWidget *parent)
{
    auto *field = new QDoubleSpinBox(parent);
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
    const bool fraction = std::fabs(cents - std::trunc(cents)) > 0.001;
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
    };
    const QList<int> &values = denominations();
    for (int i = 0; i < values.size(); ++i) {
        QDoubleSpinBox *field = countField(inputFrame);
        field->setRange(0, 999);
        field->setSuffix(tr(" pcs"));
        field->setObjectName(QStringLiteral("count_%1").arg(values.at(i)));
        m_denominationFields.append(field);
        addCell(i, QStringLiteral("Rp %1").arg(indonesian.toString(values.at(i))), field);
    }
    m_otherAmountEdit = countField(inputFrame);
    m_otherAmountEdit->setRange(0, 999999999); // whole Rupiah: no decimals
    m_otherAmountEdit->setPrefix(QStringLiteral("Rp "));
    m_otherAmountEdit->setObjectName(QStringLiteral("otherAmount"));
    m_otherAmountEdit->setMinimumWidth(130); // room for "Rp 999.999.999" and its caption
    m_otherAmountEdit->setGroupSeparatorShown(true);
    addCell(int(values.size()), tr("Other Amount"), m_otherAmountEdit);
    inputLayout->addLayout(grid);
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
    connect(m_useAmountButton, &QPushButton::clicked, this, &QDialog::accept);

    QWidget *previous = nullptr;
    QList<QWidget *> order(m_denominationFields.begin(), m_denominationFields.end());
    order << m_otherAmountEdit << m_cancelButton << m_useAmountButton;
    for (QWidget *w : order) {
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }
    m_denominationFields.first()->setFocus(Qt::OtherFocusReason);
    calculateTotal();
    // The fixed minimum would otherwise stop the layout from widening the dialog to its grid.
    setMinimumSize(layout->minimumSize().expandedTo(QSize(500, 550)));
    resize(size().expandedTo(minimumSize()));
}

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

void CashCountDialog::setExpectedBalance(double balance)
{
    m_expectedBalance = balance;
    m_expectedLabel->setText(tr("Expected Closing Balance: %1").arg(formatMoney(balance)));
    updateTotalDisplay();
}

void CashCountDialog::updateTotalDisplay()
{
    m_totalLabel->setText(tr("Total: %1").arg(formatMoney(m_countedTotal)));
    if (!(m_expectedBalance > 0.001)) {
        m_expectedLabel->hide();
        m_differenceLabel->hide();
        return;
    }
    const double difference = m_countedTotal - m_expectedBalance;
    QString text = formatMoney(difference);
    if (difference > 0)
        text.prepend(QLatin1Char('+'));
    QString colour;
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
        if (auto *field = qobject_cast<QAbstractSpinBox *>(focusWidget()))
            field->interpretText();
        accept();
        event->accept();
        return;
    }
    if (key == Qt::Key_F10) {
        m_useAmountButton->setFocus(Qt::ShortcutFocusReason);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace Tillora::UI::Dialogs
