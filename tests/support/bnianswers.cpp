#include "support/bnianswers.h"

namespace Tillora::Test {

namespace {

QByteArray field(const QByteArray &value, int width)
{
    return value.leftJustified(width, ' ', true);
}

} // namespace

QByteArray BniAnswerFixture::block(int size) const
{
    QByteArray b(qMax(size, 246), ' ');
    const auto put = [&b](int offset, const QByteArray &value, int width) {
        b.replace(offset, width, field(value, width));
    };
    b[0] = type;
    put(1, terminalId, 8);
    put(9, merchantId, 15);
    put(24, batch, 6);
    put(30, issuer, 15);
    put(51, invoice, 6);
    put(58, amount, 12);
    put(70, otherAmount, 12);
    put(82, card, 19);
    put(101, cardholder, 26);
    put(127, date, 6);
    put(133, time, 6);
    put(139, approval, 6);
    put(145, code, 2);
    put(147, rrn, 12);
    return b.left(size);
}

QByteArray BniAnswerFixture::frame(int size) const
{
    QByteArray f = "\x02" "BNI" + block(size) + "\x03";
    char lrc = 0;
    for (qsizetype i = 1; i < f.size(); ++i)
        lrc ^= f[i];
    return f + lrc;
}

} // namespace Tillora::Test
