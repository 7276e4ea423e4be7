// libFuzzer target over the HTTP reply reader: whatever the bytes, reading
// them at once and in small pieces must end the same way, within the bounds,
// and the content decoding must survive what the reader hands it.
#include "network/httpwire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using Tillora::Network::Http::ReplyReader;
using Tillora::Network::Http::decodeContent;

namespace {

// Both readers are built with this figure, and the finished body is later checked against it.
constexpr qint64 kBound = ReplyReader::MaxHeaderBytes + 4096;

// Offers the bytes in pieces and returns how many were taken. The last piece may be shorter: 10
// bytes with a piece of 4 go in as 4, 4 and 2. The piece must be at least 1, or the loop would not
// advance.
qsizetype feedAll(ReplyReader &reader, const char *bytes, qsizetype size, qsizetype piece)
{
    qsizetype taken = 0;
    for (qsizetype at = 0; at < size; at += piece) {
        const qsizetype step = qMin(piece, size - at);
        const qsizetype used = reader.feed(bytes + at, step);
        taken += used;
        // A short take ends the feeding, so the bytes after it are never offered.
        if (used < step)
            break;
    }
    return taken;
}

void check(bool ok)
{
    // Aborting, unlike assert(), also works with NDEBUG set, and libFuzzer reports it as a crash.
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte steers the run and is not part of the reply: 0x83 gives pieces of 4 bytes and
    // a closed stream at the end.
    const qsizetype piece = 1 + (data[0] & 0x0f);
    const bool closeAfter = (data[0] & 0x80) != 0;
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    const qsizetype length = qsizetype(size - 1);

    ReplyReader whole(kBound);
    ReplyReader split(kBound);
    const qsizetype takenWhole = feedAll(whole, bytes, length, qMax<qsizetype>(length, 1));
    const qsizetype takenSplit = feedAll(split, bytes, length, piece);
    if (closeAfter) {
        whole.endOfStream();
        split.endOfStream();
    }
    check(whole.state() == split.state());
    check(whole.failure() == split.failure());
    check(whole.reusable() == split.reusable());
    if (whole.state() != ReplyReader::State::Done)
        return 0;

    // The counts must agree only for a finished reply; the other states have returned above.
    check(takenWhole == takenSplit);
    check(whole.status() >= 200 && whole.status() <= 599);
    check(whole.status() == split.status());
    check(whole.headers() == split.headers());
    const QByteArray body = whole.takeBody();
    check(body == split.takeBody());
    check(body.size() <= kBound);

    QByteArray decoded;
    bool tooLarge = false;
    if (decodeContent(whole.header("Content-Encoding"), body, 1 << 20, &decoded, &tooLarge))
        check(decoded.size() <= (1 << 20));
    return 0;
}
