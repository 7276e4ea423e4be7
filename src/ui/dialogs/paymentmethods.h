#pragma once

#include <QString>
#include <QVariantList>

class QComboBox;
class QWidget;

namespace Tillora::Services::Cashier {
class TerminalPaymentService;
}

namespace Tillora::UI::Widgets {

// The method combo of a payment dialog ("methodCombo"): input style and
// height, reached by Tab and by clicks; empty.
QComboBox *newPaymentMethodCombo(QWidget *parent);

// Fills a method combo with the machine's payment-method records: cash
// methods first, then the others, each in list order; only records with an
// "id" above 0 and a name. Item text is the name, Qt::UserRole the id and
// Qt::UserRole + 1 the whole record. The method chosen before stays chosen
// when it is listed again; the combo's signals are blocked meanwhile.
void fillPaymentMethodCombo(QComboBox *combo, const QVariantList &paymentMethods);

// The bank terminal that serves a payment method, as the terminal service
// sees it now.
struct MethodTerminal
{
    bool connected = false; // a connected terminal takes the method's payments
    QString bank;           // bank tag of the profile serving the method; empty when none
    // A terminal is set up for the method but not connected: the approval is typed by hand.
    bool offline() const { return !connected && !bank.isEmpty(); }
};

// None for a cash method, without a service or with the service switched off.
MethodTerminal terminalForMethod(const Services::Cashier::TerminalPaymentService *service,
                                 const QString &methodName, bool cash);

// What a payment method (not a voucher) asks of the cashier.
struct MethodFields
{
    bool cardNumber = false;      // a card method: neither cash nor QRIS
    bool responseCode = false;    // a card method, or QRIS without a connected terminal
    bool terminalButton = false;  // a connected terminal takes the payment
    bool wholeCardNumber = false; // a card method without a connected terminal: all 16 digits
};

MethodFields fieldsForMethod(bool cash, bool qris, bool terminalConnected);

} // namespace Tillora::UI::Widgets
