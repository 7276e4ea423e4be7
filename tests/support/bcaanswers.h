#pragma once

#include <QByteArray>

namespace Tillora::Test {

// A BCA answer message laid out field by field at the documented offsets,
// written independently of the library's parser so tests can check it.
struct BcaAnswerFixture
{
    QByteArray transType = "01";
    QByteArray amount = "000015000000"; // cents
    QByteArray pan = "4556737586899855";
    QByteArray expiry = "2812";
    QByteArray code = "00";
    QByteArray rrn = "000012345678";
    QByteArray approval = "A1B2C3"; // 9 wide for types 31, 32, 35
    QByteArray date = "20261217";
    QByteArray time = "143015";
    QByteArray merchantId = "000885000123456";
    QByteArray terminalId = "12345678";
    char offline = 'N';
    QByteArray cardholder = "Hendra Nugroho";
    QByteArray cashierCard;
    QByteArray invoice = "000123";
    QByteArray batch = "000045";
    QByteArray issuer = "01";

    // 200 bytes unless `size` says otherwise (cut or padded with spaces).
    QByteArray message(int size = 200) const;
};

} // namespace Tillora::Test
