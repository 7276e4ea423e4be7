#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

namespace Tillora::DevMiddleware {

// A small QR Code encoder (ISO/IEC 18004) for the stand-in's two-factor setup:
// byte mode, error correction level M, versions 1 to 10 (up to 213 bytes), the
// mask chosen by the standard penalty rules. Enough for an otpauth URI.
class QrCode final
{
public:
    // An invalid code (size() == 0) when the text does not fit version 10.
    // `mask` 0..7 forces that mask; otherwise the lowest penalty wins.
    static QrCode encode(const QByteArray &data, int mask = -1);

    int version() const { return m_version; }
    int size() const { return m_size; }
    int mask() const { return m_mask; }
    bool isDark(int x, int y) const;

    // 8-bit greyscale PNG, `scale` pixels per module, `border` light modules around.
    QByteArray toPng(int scale = 6, int border = 4) const;
    // "data:image/png;base64,..." of toPng().
    QString toDataUri(int scale = 6, int border = 4) const;

    static int capacity(int version); // data bytes at level M

private:
    QrCode() = default;
    void setFunction(int x, int y, bool dark);
    void drawFunctionPatterns();
    void drawFinder(int cx, int cy);
    void drawAlignment(int cx, int cy);
    void drawFormatBits(int mask);
    void drawVersion();
    void drawCodewords(const QByteArray &codewords);
    void applyMask(int mask);
    long penalty() const;

    int m_version = 0;
    int m_size = 0;
    int m_mask = -1;
    QVector<QVector<bool>> m_modules;
    QVector<QVector<bool>> m_function;
};

} // namespace Tillora::DevMiddleware
