/*
 * Checks EAN-13 texts, draws a text placeholder image and hands the printer commands to EscPos.
 * The check digit comes from EscPos too, so validation and printing share one calculation.
 */
#include "utils/print/barcode.h"

#include "utils/print/escpos.h"

#include <QPainter>
#include <QRegularExpression>

namespace Tillora::Utils::Print {

QByteArray Barcode::ean13Command(const QString &text) { return EscPos::barcodeEAN13(text); }

QByteArray Barcode::code128Command(const QString &text) { return EscPos::barcodeCode128(text); }

bool Barcode::isValidEAN13(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^\\d{12,13}$"));
    // \d would also take other scripts' digits; a barcode holds ASCII ones only.
    if (!digits.match(text).hasMatch())
        return false;
    // This loop also refuses a trailing line break, which "$" in the pattern lets through.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    if (text.size() == 12)
        return true;
    // For "1234567890128" the first twelve digits give 8, which matches the last one.
    return text.at(12).unicode() - u'0' == EscPos::ean13CheckDigit(text.left(12));
}

QImage Barcode::generateQRCode(const QString &data, int size)
{
    if (size <= 0)
        return {};
    QImage image(size, size, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so it is filled before drawing.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.drawText(QRect(QPoint(0, 0), QPoint(size - 1, size - 1)), Qt::AlignCenter, QStringLiteral("QR Code\n") + data);
    return image;
}

} // namespace Tillora::Utils::Print
