#include "ui/dialogs/paymentmethods.h"

#include "services/terminal/terminalpaymentservice.h"
#include "ui/common/stylemanager.h"
#include "utils/money.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace Tillora::UI::Widgets {

QComboBox *newPaymentMethodCombo(QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("methodCombo"));
    combo->setStyleSheet(StyleManager::getInputFieldStyle());
    combo->setMinimumHeight(StyleManager::getInputHeight());
    combo->setFocusPolicy(Qt::StrongFocus);
    return combo;
}

void fillPaymentMethodCombo(QComboBox *combo, const QVariantList &paymentMethods)
{
    const int rememberedId = combo->currentIndex() >= 0 ? combo->currentData(Qt::UserRole).toInt() : 0;
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (const bool cashPass : {true, false}) {
        for (const QVariant &entry : paymentMethods) {
            if (entry.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap record = entry.toMap();
            if (Utils::Money::isCashMethod(record) != cashPass)
                continue;
            const int id = record.value(QStringLiteral("id"), 0).toInt();
            const QString name = record.value(QStringLiteral("name")).toString();
            if (id <= 0 || name.isEmpty())
                continue;
            combo->addItem(name);
            const int at = combo->count() - 1;
            combo->setItemData(at, id, Qt::UserRole);
            combo->setItemData(at, record, Qt::UserRole + 1);
        }
    }
    if (rememberedId > 0) {
        const int at = combo->findData(rememberedId, Qt::UserRole);
        if (at >= 0)
            combo->setCurrentIndex(at);
    }
}

MethodTerminal terminalForMethod(const Services::Cashier::TerminalPaymentService *service,
                                 const QString &methodName, bool cash)
{
    MethodTerminal terminal;
    if (cash || !service || !service->isEnabled())
        return terminal;
    terminal.connected = service->isEdcConnectedForPaymentMethod(methodName);
    terminal.bank = service->resolvedBankForPaymentMethod(methodName);
    return terminal;
}

MethodFields fieldsForMethod(bool cash, bool qris, bool terminalConnected)
{
    MethodFields fields;
    fields.cardNumber = !cash && !qris;
    fields.responseCode = fields.cardNumber || (qris && !terminalConnected);
    fields.terminalButton = !cash && terminalConnected;
    fields.wholeCardNumber = fields.cardNumber && !terminalConnected;
    return fields;
}

} // namespace Tillora::UI::Widgets
