/*
 * Keeps the figures of one payment and turns them into the change owed and the maps for receipt
 * and reprint. Opening sets what a negative cart total owes back; then a single, split or resent
 * payment overwrites method, card, amount, charge, lines and split change together, so none of
 * these is left over from an earlier attempt. None of the three touches the change owed from a
 * negative total. A split payment also leaves subtotal, tax and total as they were, so those have
 * to be set separately before change or receipt data is read.
 */
#include "services/cashier/salepayment.h"

#include "models/cartitem.h"
#include "services/cashier/cartservice.h"
#include "services/cashier/salesubmission.h"

namespace Tillora::Services::Cashier {

// A cart total of -5000 gives 5000 owed back; zero or more resets the figure to 0, so nothing
// carries over from an earlier opening.
void SalePayment::open(double cartTotal)
{
    m_saleChange = cartTotal < 0 ? -cartTotal : 0.0;
}

void SalePayment::paySingle(const Models::PaymentLine &line, double additionalCharge, double subtotal, double tax,
                            double total)
{
    m_type = line.isCash() ? 1 : 2;
    m_methodId = line.paymentMethodId;
    m_cardNumber = line.cardNumber;
    m_rrn = line.rrn;
    m_amount = line.amount;
    m_additionalCharge = additionalCharge;
    m_subtotal = subtotal;
    m_tax = tax;
    m_total = total;
    // changeAfterSale() ignores this figure for one line, but splitChange() still hands it out, so
    // an earlier split attempt must not linger here.
    m_splitChange = 0.0;
    // The receipt's one payment line: no uuid, no terminal frames.
    m_lines = {QVariantMap{
        {QStringLiteral("payment_method_id"), line.paymentMethodId},
        {QStringLiteral("payment_method_name"), line.paymentMethodName},
        {QStringLiteral("payment_type"), line.paymentType},
        {QStringLiteral("amount"), line.amount},
        {QStringLiteral("card_number"), line.cardNumber},
        {QStringLiteral("response_code"), line.responseCode},
        {QStringLiteral("rrn"), line.rrn},
        {QStringLiteral("is_cash_count"), line.isCashCount},
    }};
}

void SalePayment::paySplit(const Models::PaymentLines &lines, double splitChange)
{
    const Models::PaymentLine first = lines.at(0);
    // Only the first line decides type, method, card and reference number. A card line followed by
    // a cash line gives type 2, which is why isCash() looks through the lines before it trusts the
    // type.
    m_type = first.isCash() ? 1 : 2;
    m_methodId = first.paymentMethodId;
    m_cardNumber = first.cardNumber;
    m_rrn = first.rrn;
    m_amount = lines.totalAmount();
    m_additionalCharge = 0.0;
    for (int i = 0; i < lines.count(); ++i) {
        if (lines.at(i).isVoucher())
            m_additionalCharge += lines.at(i).serviceFee;
    }
    m_lines = lines.toVariantList();
    m_splitChange = splitChange;
}

void SalePayment::resend(const SaleSubmission &kept, double tax, double splitChange)
{
    const Models::PaymentLine first = kept.paymentLines.at(0);
    // A multi payment takes type, method, card and amount from its kept lines, as paySplit() does;
    // a single one takes them from the submission's own fields. The reference number comes from
    // the first line in both cases.
    m_type = kept.multiPayment ? (first.isCash() ? 1 : 2) : kept.paymentType;
    m_methodId = kept.multiPayment ? first.paymentMethodId : kept.paymentMethodId;
    m_cardNumber = kept.multiPayment ? first.cardNumber : kept.cardNumber;
    m_rrn = first.rrn;
    m_amount = kept.multiPayment ? kept.paymentLines.totalAmount() : kept.payment;
    m_additionalCharge = kept.multiPayment ? 0.0 : kept.additionalCharge;
    m_lines = kept.paymentLines.toVariantList();
    m_subtotal = kept.subtotal;
    m_total = kept.total;
    m_tax = tax;
    m_splitChange = splitChange;
}

// A total of -2500 stores and returns 0 with 2500 owed back; a total of 1200 stores 1200 and owes
// nothing. This replaces the figure open() set, so a cart that rose above zero since then no
// longer owes anything.
double SalePayment::refreshTotals(double subtotal, double total)
{
    m_subtotal = subtotal;
    m_total = total > 0 ? total : 0.0;
    m_saleChange = total < 0 ? -total : 0.0;
    return m_total;
}

bool SalePayment::isCash() const
{
    for (const QVariant &line : m_lines) {
        if (line.toMap().value(QStringLiteral("is_cash_count")).toBool())
            return true;
    }
    return m_type == 1;
}

double SalePayment::changeAfterSale() const
{
    return SaleMoney::changeAfterSale(isCash(), m_total, m_amount, m_additionalCharge, m_lines.size(), m_splitChange,
                                      m_saleChange);
}

QVariantMap SalePayment::receiptPayment(bool taxIncluded, const QString &cashierName) const
{
    QVariantMap payment;
    payment.insert(QStringLiteral("payment_type"), m_type);
    payment.insert(QStringLiteral("payment_amount"), m_amount);
    payment.insert(QStringLiteral("card_number"), m_cardNumber);
    payment.insert(QStringLiteral("rrn"), m_rrn);
    // Without lines the key is left out here, while lastSale() inserts it even when the list is
    // empty.
    if (!m_lines.isEmpty())
        payment.insert(QStringLiteral("payment_lines"), m_lines);
    payment.insert(QStringLiteral("subtotal"), m_subtotal);
    payment.insert(QStringLiteral("tax"), m_tax);
    payment.insert(QStringLiteral("tax_price_include"), taxIncluded);
    payment.insert(QStringLiteral("additional_charge"), m_additionalCharge);
    payment.insert(QStringLiteral("total"), m_total);
    payment.insert(QStringLiteral("cashier_name"), cashierName);
    return payment;
}

// The free products are read from the cart itself, so this has to run while the cart still holds
// the sold lines.
SalePayment::LastSale SalePayment::lastSale(const QVariantMap &sold, const CartService &cart,
                                            const Models::Customer &member, bool taxIncluded,
                                            const QString &cashierName) const
{
    LastSale last;
    last.sold = sold;

    last.payment.insert(QStringLiteral("payment_type"), m_type);
    last.payment.insert(QStringLiteral("payment_method_id"), m_methodId);
    last.payment.insert(QStringLiteral("payment_amount"), m_amount);
    last.payment.insert(QStringLiteral("card_number"), m_cardNumber);
    last.payment.insert(QStringLiteral("rrn"), m_rrn);
    last.payment.insert(QStringLiteral("payment_lines"), m_lines);
    last.payment.insert(QStringLiteral("subtotal"), m_subtotal);
    last.payment.insert(QStringLiteral("tax"), m_tax);
    last.payment.insert(QStringLiteral("tax_price_include"), taxIncluded);
    last.payment.insert(QStringLiteral("additional_charge"), m_additionalCharge);
    last.payment.insert(QStringLiteral("total"), m_total);
    last.payment.insert(QStringLiteral("cashier_name"), cashierName);

    if (member.id > 0) {
        last.customer.insert(QStringLiteral("id"), member.id);
        last.customer.insert(QStringLiteral("number"), member.number);
        last.customer.insert(QStringLiteral("name"), member.name);
        last.customer.insert(QStringLiteral("reward"), member.reward);
        for (const char *key : {"points_earned", "points_balance"}) {
            // A points value the reply does not carry stays absent, so it can be told apart from a
            // reported 0.
            if (sold.contains(QLatin1String(key)))
                last.customer.insert(QLatin1String(key), sold.value(QLatin1String(key)).toDouble());
        }
    }

    // Cart order is kept because SaleMoney::withFreeProductNames() pairs such a list with the
    // reply's lines by position.
    for (int i = 0; i < cart.itemCount(); ++i) {
        const QVariantMap data = cart.getItemDataAt(i);
        if (!data.value(QStringLiteral("is_reward_line")).toBool()
            || data.value(QStringLiteral("reward_type")).toString() != QLatin1String("product"))
            continue;
        const Models::CartItem line = cart.getItemAt(i);
        last.bonusItems.append(QVariantMap{{QStringLiteral("name"), line.name},
                                           {QStringLiteral("qty"), line.qty},
                                           {QStringLiteral("price"), line.price}});
    }
    return last;
}

} // namespace Tillora::Services::Cashier
