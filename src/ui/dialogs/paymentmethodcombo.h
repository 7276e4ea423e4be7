#pragma once

#include <QVariantList>

class QComboBox;

namespace Tillora::UI::Widgets {

// Appends the machine's payment-method records to a method combo: cash
// methods first, then the others, each in list order; only records with an
// "id" above 0 and a name. Item text is the name, Qt::UserRole the id and
// Qt::UserRole + 1 the whole record.
void addPaymentMethodItems(QComboBox *combo, const QVariantList &paymentMethods);

} // namespace Tillora::UI::Widgets
