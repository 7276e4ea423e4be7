/*
 * Turns bytes into a QR symbol of error correction level M, versions 1 to 10, and renders it as a
 * PNG or a data URI. encode() picks the smallest version that fits, packs the data into codewords,
 * adds Reed-Solomon bytes to each block and interleaves the blocks. The grid is then filled in a
 * fixed order: function patterns first, since they mark the modules that codeword placement and
 * masking must leave alone, then the codewords, then the mask with its matching format bits.
 * toPng() reads the finished grid through isDark().
 */
#include "qrcode.h"

#include <QtEndian>
#include <algorithm>
#include <cstdlib>

namespace Tillora::DevMiddleware {

namespace {

// Level M block structure per version 1..10: ecc codewords per block, then
// (blocks, data codewords) of the two groups.
struct BlockLayout
{
    int eccPerBlock;
    int blocks1;
    int data1;
    int blocks2;
    int data2;
};

// Entry 0 is a filler so that the version is the index. Version 8, for example, has two blocks of
// 38 data codewords and two of 39, each with 22 ecc codewords: 154 data and 88 ecc, 242 in all.
const BlockLayout Layouts[11] = {
    {0, 0, 0, 0, 0},    {10, 1, 16, 0, 0}, {16, 1, 28, 0, 0}, {26, 1, 44, 0, 0},
    {18, 2, 32, 0, 0},  {24, 2, 43, 0, 0}, {16, 4, 27, 0, 0}, {18, 4, 31, 0, 0},
    {22, 2, 38, 2, 39}, {22, 3, 36, 2, 37}, {26, 4, 43, 1, 44},
};

// Each list gives both the x and the y coordinates, and every pair is a candidate centre. Version
// 7 has three values, so nine pairs, of which drawFunctionPatterns() skips the three at the
// finders.
const QVector<int> AlignmentCentres[11] = {
    {}, {}, {6, 18}, {6, 22}, {6, 26}, {6, 30}, {6, 34}, {6, 22, 38}, {6, 24, 42}, {6, 26, 46}, {6, 28, 50},
};

int dataCodewords(int version)
{
    const BlockLayout &l = Layouts[version];
    return l.blocks1 * l.data1 + l.blocks2 * l.data2;
}

// Multiplication in GF(256), going through y from its top bit: double z, then add x if the bit is
// set. Whenever doubling would pass 8 bits, 0x11D folds z back below 256. For 0x80 times 2, z
// becomes 0x80, doubles to 0x100 and is reduced to 0x1D.
quint8 gfMultiply(quint8 x, quint8 y)
{
    int z = 0;
    for (int i = 7; i >= 0; --i) {
        z = (z << 1) ^ ((z >> 7) * 0x11D);
        z ^= ((y >> i) & 1) * x;
    }
    return static_cast<quint8>(z);
}

// Multiplies out (x + 1)(x + 2)(x + 4)... with one factor per degree, where root is the next power
// of 2 in the field. Coefficients are stored highest power first without the leading 1, so degree
// 2 gives {3, 2} for x^2 + 3x + 2. The degree must be at least 1.
QByteArray rsDivisor(int degree)
{
    QByteArray result(degree, '\0');
    result[degree - 1] = 1;
    quint8 root = 1;
    for (int i = 0; i < degree; ++i) {
        for (int j = 0; j < degree; ++j) {
            result[j] = static_cast<char>(gfMultiply(static_cast<quint8>(result[j]), root));
            if (j + 1 < degree)
                result[j] = static_cast<char>(result[j] ^ result[j + 1]);
        }
        root = gfMultiply(root, 0x02);
    }
    return result;
}

// Polynomial long division done as a shift register: the remainder has the divisor's length and is
// the block's ecc.
QByteArray rsRemainder(const QByteArray &data, const QByteArray &divisor)
{
    QByteArray result(divisor.size(), '\0');
    for (char byte : data) {
        // The factor needs the leading byte, so it is computed before the shift below discards
        // that byte.
        const quint8 factor = static_cast<quint8>(byte) ^ static_cast<quint8>(result[0]);
        result.remove(0, 1);
        result.append('\0');
        for (int i = 0; i < result.size(); ++i)
            result[i] = static_cast<char>(static_cast<quint8>(result[i])
                                          ^ gfMultiply(static_cast<quint8>(divisor[i]), factor));
    }
    return result;
}

// Collects bits one bool each, most significant first, so fields need not line up with bytes:
// append(0x4, 4) stores 0, 1, 0, 0. bytes() fills an incomplete last byte with zero bits.
class BitBuffer
{
public:
    void append(quint32 value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i)
            m_bits.append(((value >> i) & 1) != 0);
    }
    int size() const { return int(m_bits.size()); }
    QByteArray bytes() const
    {
        QByteArray out((m_bits.size() + 7) / 8, '\0');
        for (int i = 0; i < m_bits.size(); ++i) {
            if (m_bits[i])
                out[i >> 3] = static_cast<char>(out[i >> 3] | (1 << (7 - (i & 7))));
        }
        return out;
    }

private:
    QVector<bool> m_bits;
};

// The CRC-32 that PNG chunks carry, processed a byte at a time through a table that the first call
// fills.
quint32 crc32(const QByteArray &bytes)
{
    static quint32 table[256];
    static bool ready = false;
    if (!ready) {
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        ready = true;
    }
    quint32 c = 0xFFFFFFFFu;
    for (char b : bytes)
        c = table[(c ^ static_cast<quint8>(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// The length counts the payload alone, while the CRC covers type and payload. Both are big-endian
// as PNG requires, and type must point to at least four characters.
void appendChunk(QByteArray &png, const char *type, const QByteArray &payload)
{
    char length[4];
    qToBigEndian(quint32(payload.size()), length);
    png.append(length, 4);
    QByteArray typed(type, 4);
    typed.append(payload);
    png.append(typed);
    char crc[4];
    qToBigEndian(crc32(typed), crc);
    png.append(crc, 4);
}

} // namespace

// Payload bytes left after the 4-bit mode and the length field. Version 1 has 16 * 8 - 4 - 8 = 116
// bits, so 14 bytes; version 10 has 216 * 8 - 4 - 16 = 1708 bits, so 213. An unsupported version
// gives 0.
int QrCode::capacity(int version)
{
    if (version < 1 || version > 10)
        return 0;
    const int countBits = version < 10 ? 8 : 16;
    return (dataCodewords(version) * 8 - 4 - countBits) / 8;
}

// A mask from 0 to 7 is used as given; any other value makes the code try all eight and keep the
// one with the lowest penalty.
QrCode QrCode::encode(const QByteArray &data, int mask)
{
    QrCode code;
    // Data above 213 bytes runs the loop to 11, and the code is returned before its version, size
    // or grid is set.
    int version = 1;
    while (version <= 10 && capacity(version) < data.size())
        ++version;
    if (version > 10)
        return code;

    code.m_version = version;
    code.m_size = version * 4 + 17;
    code.m_modules = QVector<QVector<bool>>(code.m_size, QVector<bool>(code.m_size, false));
    code.m_function = code.m_modules;

    // Segment: byte mode, count, data; terminator, byte padding, pad codewords.
    const int capacityBits = dataCodewords(version) * 8;
    BitBuffer bits;
    bits.append(0x4, 4);
    // The width of the length field must agree with capacity(), or the data could overrun the
    // chosen version.
    bits.append(quint32(data.size()), version < 10 ? 8 : 16);
    for (char b : data)
        bits.append(static_cast<quint8>(b), 8);
    // Mode and length take 12 or 20 bits, so after whole data bytes at least four bits remain and
    // the terminator ends on a byte boundary. One byte in version 1 uses 4 + 8 + 8 + 4 = 24 bits.
    bits.append(0, std::min(4, capacityBits - bits.size()));
    bits.append(0, (8 - bits.size() % 8) % 8);
    // The xor switches pad between 0xEC and 0x11. In the one-byte case above, 13 pad codewords
    // fill the 16.
    for (quint8 pad = 0xEC; bits.size() < capacityBits; pad ^= 0xEC ^ 0x11)
        bits.append(pad, 8);
    const QByteArray dataBytes = bits.bytes();

    // Blocks with their error correction, then interleaved column by column.
    const BlockLayout &layout = Layouts[version];
    const QByteArray divisor = rsDivisor(layout.eccPerBlock);
    QVector<QByteArray> dataBlocks;
    QVector<QByteArray> eccBlocks;
    int offset = 0;
    for (int b = 0; b < layout.blocks1 + layout.blocks2; ++b) {
        const int length = b < layout.blocks1 ? layout.data1 : layout.data2;
        const QByteArray block = dataBytes.mid(offset, length);
        offset += length;
        dataBlocks.append(block);
        eccBlocks.append(rsRemainder(block, divisor));
    }
    QByteArray codewords;
    const int longest = std::max(layout.data1, layout.data2);
    // Blocks of the second group can be one codeword longer, so the size test skips the short ones
    // in the last round. In version 8 only the last two blocks contribute at i = 38.
    for (int i = 0; i < longest; ++i) {
        for (const QByteArray &block : dataBlocks) {
            if (i < block.size())
                codewords.append(block[i]);
        }
    }
    for (int i = 0; i < layout.eccPerBlock; ++i) {
        for (const QByteArray &block : eccBlocks)
            codewords.append(block[i]);
    }

    code.drawFunctionPatterns();
    code.drawCodewords(codewords);

    // Format bits are drawn before scoring because they count in the penalty. On equal scores the
    // lower mask number wins, since only a smaller score replaces the best.
    long best = -1;
    int bestMask = mask;
    for (int candidate = 0; candidate < 8 && (mask < 0 || mask > 7); ++candidate) {
        code.applyMask(candidate);
        code.drawFormatBits(candidate);
        const long score = code.penalty();
        if (best < 0 || score < best) {
            best = score;
            bestMask = candidate;
        }
        code.applyMask(candidate); // masking is its own inverse
    }
    code.m_mask = bestMask;
    // After the search the data modules are unmasked again but the format bits still name the last
    // candidate, so both are set for the chosen mask.
    code.applyMask(bestMask);
    code.drawFormatBits(bestMask);
    return code;
}

// Coordinates outside the symbol count as light, which toPng() uses to draw the border.
bool QrCode::isDark(int x, int y) const
{
    return x >= 0 && y >= 0 && x < m_size && y < m_size && m_modules[y][x];
}

// A later call overwrites the colour, so overlapping patterns depend on drawing order. There is no
// bounds check; callers must pass coordinates inside the grid.
void QrCode::setFunction(int x, int y, bool dark)
{
    m_modules[y][x] = dark;
    m_function[y][x] = true;
}

void QrCode::drawFunctionPatterns()
{
    // The timing lines run the full width and height, so they must come before the finders, which
    // overwrite their ends.
    for (int i = 0; i < m_size; ++i) {
        setFunction(6, i, i % 2 == 0);
        setFunction(i, 6, i % 2 == 0);
    }
    drawFinder(3, 3);
    drawFinder(m_size - 4, 3);
    drawFinder(3, m_size - 4);

    const QVector<int> &centres = AlignmentCentres[m_version];
    const int n = int(centres.size());
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if ((i == 0 && j == 0) || (i == 0 && j == n - 1) || (i == n - 1 && j == 0))
                continue; // these overlap the finders
            drawAlignment(centres[i], centres[j]);
        }
    }
    drawFormatBits(0); // reserves the areas; redrawn with the chosen mask
    drawVersion();
}

void QrCode::drawFinder(int cx, int cy)
{
    for (int dy = -4; dy <= 4; ++dy) {
        for (int dx = -4; dx <= 4; ++dx) {
            const int x = cx + dx;
            const int y = cy + dy;
            if (x < 0 || y < 0 || x >= m_size || y >= m_size)
                continue;
            // Distance counts in square rings: 0 and 1 are the dark core, 2 a light ring, 3 the
            // dark frame and 4 the light separator. The separator falls partly outside the symbol,
            // hence the clipping above.
            const int distance = std::max(std::abs(dx), std::abs(dy));
            setFunction(x, y, distance != 2 && distance != 4);
        }
    }
}

void QrCode::drawAlignment(int cx, int cy)
{
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx)
            setFunction(cx + dx, cy + dy, std::max(std::abs(dx), std::abs(dy)) != 1);
    }
}

// Five data bits are followed by a ten-bit BCH remainder, and the whole is xored with 0x5412. For
// mask 1 the remainder is 0x137, so the bits are 0x537 ^ 0x5412 = 0x5125.
void QrCode::drawFormatBits(int mask)
{
    const int data = (0 << 3) | mask; // level M is 00
    int rem = data;
    for (int i = 0; i < 10; ++i)
        rem = (rem << 1) ^ ((rem >> 9) * 0x537);
    const int bits = ((data << 10) | rem) ^ 0x5412;
    auto bit = [bits](int i) { return ((bits >> i) & 1) != 0; };

    // The first copy bends around the top-left finder and jumps from 5 to 7 to leave the timing
    // lines intact.
    for (int i = 0; i <= 5; ++i)
        setFunction(8, i, bit(i));
    setFunction(8, 7, bit(6));
    setFunction(8, 8, bit(7));
    setFunction(7, 8, bit(8));
    for (int i = 9; i < 15; ++i)
        setFunction(14 - i, 8, bit(i));

    // The second copy is split between the top-right and bottom-left finders.
    for (int i = 0; i < 8; ++i)
        setFunction(m_size - 1 - i, 8, bit(i));
    for (int i = 8; i < 15; ++i)
        setFunction(8, m_size - 15 + i, bit(i));
    setFunction(8, m_size - 8, true); // the dark module
}

void QrCode::drawVersion()
{
    if (m_version < 7)
        return;
    // Six version bits are followed by a 12-bit BCH remainder. The 18 bits are drawn as two
    // transposed 3 by 6 blocks, beside the top-right finder and above the bottom-left one.
    int rem = m_version;
    for (int i = 0; i < 12; ++i)
        rem = (rem << 1) ^ ((rem >> 11) * 0x1F25);
    const long bits = (long(m_version) << 12) | rem;
    for (int i = 0; i < 18; ++i) {
        const bool dark = ((bits >> i) & 1) != 0;
        const int a = m_size - 11 + i % 3;
        const int b = i / 3;
        setFunction(a, b, dark);
        setFunction(b, a, dark);
    }
}

void QrCode::drawCodewords(const QByteArray &codewords)
{
    const int totalBits = int(codewords.size()) * 8;
    int i = 0;
    // Fills the grid in strips two columns wide from the right edge, alternately upward and
    // downward. In version 1 the strip at 20 goes up and the one at 18 goes down.
    for (int right = m_size - 1; right >= 1; right -= 2) {
        if (right == 6)
            right = 5; // skip the vertical timing column
        for (int vert = 0; vert < m_size; ++vert) {
            for (int j = 0; j < 2; ++j) {
                const int x = right - j;
                const bool upward = ((right + 1) & 2) == 0;
                const int y = upward ? m_size - 1 - vert : vert;
                // Function modules are passed over without using up a bit. Modules left once the
                // bits run out stay light until masking: version 2 has 359 free modules for 352
                // bits, leaving 7.
                if (m_function[y][x] || i >= totalBits)
                    continue;
                m_modules[y][x] = ((static_cast<quint8>(codewords[i >> 3]) >> (7 - (i & 7))) & 1) != 0;
                ++i;
            }
        }
    }
}

// Function modules are never inverted, so finders, timing and format bits stay readable, and a
// second call with the same mask restores the grid. Values outside 0 to 6 use the last formula.
void QrCode::applyMask(int mask)
{
    for (int y = 0; y < m_size; ++y) {
        for (int x = 0; x < m_size; ++x) {
            bool invert = false;
            switch (mask) {
            case 0: invert = (x + y) % 2 == 0; break;
            case 1: invert = y % 2 == 0; break;
            case 2: invert = x % 3 == 0; break;
            case 3: invert = (x + y) % 3 == 0; break;
            case 4: invert = (x / 3 + y / 2) % 2 == 0; break;
            case 5: invert = x * y % 2 + x * y % 3 == 0; break;
            case 6: invert = (x * y % 2 + x * y % 3) % 2 == 0; break;
            default: invert = ((x + y) % 2 + x * y % 3) % 2 == 0; break;
            }
            if (invert && !m_function[y][x])
                m_modules[y][x] = !m_modules[y][x];
        }
    }
}

// Scores how hard the symbol may be to scan; lower is better. The at() helper swaps the indexes so
// that the same code scans rows in the first pass and columns in the second.
long QrCode::penalty() const
{
    long result = 0;
    auto at = [this](int x, int y, bool horizontal) { return horizontal ? m_modules[y][x] : m_modules[x][y]; };

    for (int pass = 0; pass < 2; ++pass) {
        const bool horizontal = pass == 0;
        for (int line = 0; line < m_size; ++line) {
            // Runs of five or more modules of one colour.
            int run = 1;
            // Goes one step past the end so that a run touching the edge is counted too. A run of
            // 7 adds 3 + 2 = 5.
            for (int i = 1; i <= m_size; ++i) {
                if (i < m_size && at(i, line, horizontal) == at(i - 1, line, horizontal)) {
                    ++run;
                    continue;
                }
                if (run >= 5)
                    result += 3 + (run - 5);
                run = 1;
            }
            // Finder-like 1:1:3:1:1 patterns with four light modules on one side.
            for (int i = 0; i + 11 <= m_size; ++i) {
                static const bool patternA[11] = {1, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0};
                static const bool patternB[11] = {0, 0, 0, 0, 1, 0, 1, 1, 1, 0, 1};
                bool matchA = true;
                bool matchB = true;
                for (int k = 0; k < 11; ++k) {
                    const bool dark = at(i + k, line, horizontal);
                    matchA = matchA && dark == patternA[k];
                    matchB = matchB && dark == patternB[k];
                }
                if (matchA)
                    result += 40;
                if (matchB)
                    result += 40;
            }
        }
    }
    // The 2 by 2 squares may overlap, so a 3 by 3 area of one colour adds 4 * 3 = 12.
    for (int y = 0; y + 1 < m_size; ++y) {
        for (int x = 0; x + 1 < m_size; ++x) {
            const bool c = m_modules[y][x];
            if (c == m_modules[y][x + 1] && c == m_modules[y + 1][x] && c == m_modules[y + 1][x + 1])
                result += 3;
        }
    }
    long dark = 0;
    for (const QVector<bool> &row : m_modules)
        dark += std::count(row.begin(), row.end(), true);
    const long total = long(m_size) * m_size;
    // Counts the started 5 % steps away from an even split, less one. With 243 dark of 441
    // modules, (450 + 440) / 441 - 1 = 1, which adds 10. The size is odd, so an exact half cannot
    // occur and k is never negative.
    const long k = (std::labs(dark * 20 - total * 10) + total - 1) / total - 1;
    result += k * 10;
    return result;
}

QByteArray QrCode::toPng(int scale, int border) const
{
    if (m_size == 0)
        return QByteArray();
    const int side = (m_size + 2 * border) * scale;
    QByteArray raw;
    // Each row takes one byte more than its pixels, for the PNG filter type.
    raw.reserve((side + 1) * side);
    for (int py = 0; py < side; ++py) {
        raw.append('\0'); // filter: none
        // Maps a pixel back to its module. With scale 4 and border 4, pixel 15 gives -1, still
        // border, and pixel 16 gives module 0.
        const int y = py / scale - border;
        for (int px = 0; px < side; ++px) {
            const int x = px / scale - border;
            raw.append(isDark(x, y) ? '\0' : char(0xFF));
        }
    }

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header(13, '\0');
    qToBigEndian(quint32(side), header.data());
    qToBigEndian(quint32(side), header.data() + 4);
    header[8] = 8;  // bit depth
    header[9] = 0;  // greyscale
    header[10] = 0; // deflate
    header[11] = 0; // adaptive filtering
    header[12] = 0; // no interlace
    appendChunk(png, "IHDR", header);
    // qCompress gives a zlib stream behind a four-byte length prefix.
    appendChunk(png, "IDAT", qCompress(raw, 9).mid(4));
    appendChunk(png, "IEND", QByteArray());
    return png;
}

// When toPng() returns nothing, the result is the bare prefix and not an empty string.
QString QrCode::toDataUri(int scale, int border) const
{
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(toPng(scale, border).toBase64());
}

} // namespace Tillora::DevMiddleware
