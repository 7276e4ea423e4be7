#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace Tillora::Utils::Print {

// Barcode helpers over the ESC/POS barcode commands.
class Barcode final
{
public:
    Barcode() = delete;

    static QByteArray ean13Command(const QString &text);
    static QByteArray code128Command(const QString &text);
    // 12 digits, or 13 whose last digit is the check digit of the first 12.
    static bool isValidEAN13(const QString &text);
    // A white square of size × size pixels with "QR Code" and the data written
    // in its middle; it draws no QR symbol. Needs a GUI application for the font.
    static QImage generateQRCode(const QString &data, int size);
};

} // namespace Tillora::Utils::Print
