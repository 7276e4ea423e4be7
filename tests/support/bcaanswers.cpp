#include "support/bcaanswers.h"

namespace Tillora::Test {

namespace {

QByteArray field(const QByteArray &value, int width)
{
    return value.leftJustified(width, ' ', true);
}

} // namespace

QByteArray BcaAnswerFixture::message(int size) const
{
    const bool qris = transType == "31" || transType == "32" || transType == "35";
    QByteArray m;
    m += '\x03';
    m += field(transType, 2);
    m += field(amount, 12);
    m += QByteArray(12, '0');
    m += field(pan, 19);
    m += field(expiry, 4);
    m += field(code, 2);
    m += field(rrn, 12);
    m += field(approval, qris ? 9 : 6);
    Q_ASSERT(m.size() == (qris ? 73 : 70));
    m += field(date, 8);
    m += field(time, 6);
    m += field(merchantId, 15);
    m += field(terminalId, 8);
    m += offline;
    m += field(cardholder, 26);
    m += field(cashierCard, 16);
    m += field(invoice, 6);
    m += field(batch, 6);
    m += field(issuer, 2);
    m += "NNN";
    m += QByteArray(12, '0');
    m += QByteArray(12, '0');
    m += 'N';
    return m.leftJustified(size, ' ', true);
}

} // namespace Tillora::Test
