#include "ui/dialogs/paymentmethodcombo.h"

#include "utils/money.h"

#include <QComboBox>

namespace Tillora::UI::Widgets {

void addPaymentMethodItems(QComboBox *combo, const QVariantList &paymentMethods)
{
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
}

} // namespace Tillora::UI::Widgets
