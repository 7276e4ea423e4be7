#pragma once

#include <QByteArray>

namespace Tillora::Test {

// A BNI answer block laid out field by field at the documented offsets,
// written independently of the library's parser so tests can check it.
struct BniAnswerFixture
{
    char type = 0x01;
    QByteArray terminalId = "BNI00001";
    QByteArray merchantId = "000100200300400";
    QByteArray batch = "000045";
    QByteArray issuer = "VISA";
    QByteArray invoice = "000123";
    QByteArray amount = "000015000000"; // hundredths
    QByteArray otherAmount = "000000000000";
    QByteArray card = "4556737586899855";
    QByteArray cardholder = "Hendra Nugroho";
    QByteArray date = "261217";
    QByteArray time = "143015";
    QByteArray approval = "A1B2C3";
    QByteArray code = "00";
    QByteArray rrn = "000012345678";

    // 300 bytes unless `size` says otherwise (cut or padded with blanks).
    QByteArray block(int size = 300) const;
    // The block in its frame: STX "BNI" block ETX LRC.
    QByteArray frame(int size = 300) const;
};

} // namespace Tillora::Test
