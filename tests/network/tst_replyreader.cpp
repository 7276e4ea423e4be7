/*
 * Checks that an HTTP reply is cut out of a byte stream correctly, and that compressed bodies are
 * undone within a size limit. Table rows hold raw replies with the expected outcome, and one
 * driver feeds each of them to a fresh reader in several piece sizes, then signals the end of the
 * connection if the row asks for it. The reader's state decides which results are compared
 * afterwards. Content decoding is tested apart from framing, with streams built by zlib, by Qt and
 * by the gzip command.
 */
#include "network/httpwire.h"

#include <QProcess>
#include <QtTest>

#include <zlib.h>

using Tillora::Network::Http::ReplyReader;
using Tillora::Network::Http::decodeContent;

// QTest table columns carry their values as meta-types, so both enums must be declared before
// addColumn and QFETCH use them.
Q_DECLARE_METATYPE(ReplyReader::State)
Q_DECLARE_METATYPE(ReplyReader::Failure)

// gzip as a server writes it (header and trailer), for one body.
static QByteArray gzipped(const QByteArray &data)
{
    // A zeroed z_stream makes zlib use its default allocators. Window bits of 15 + 16 select the
    // largest window and a gzip wrapper instead of a zlib one.
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case output size, so one deflate call with Z_FINISH can write
    // the whole stream. It must come after deflateInit2, because the bound depends on the chosen
    // settings.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))) + 32, Qt::Uninitialized);
    // zlib declares next_in without const but only reads through it, so the cast does not lead to
    // a write into data.
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    // avail_out is what deflate left unused; cutting it off leaves exactly the compressed bytes.
    out.truncate(out.size() - qsizetype(stream.avail_out));
    deflateEnd(&stream);
    return out;
}

class TestReplyReader : public QObject
{
    Q_OBJECT
private slots:
    // Every reply reads the same whether its bytes come at once, one at a
    // time or in odd pieces: no framing rule may depend on where a read ends.
    void framing_data()
    {
        // The order and types of the columns must match the << chains of the rows below.
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("then"); // after the bytes: Nothing, Close or Reset
        QTest::addColumn<bool>("toHead"); // the reply to a HEAD request
        QTest::addColumn<ReplyReader::State>("state");
        QTest::addColumn<ReplyReader::Failure>("failure");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("reusable");
        QTest::addColumn<int>("left"); // bytes after the reply, not taken

        using S = ReplyReader::State;
        using F = ReplyReader::Failure;
        // Plain ints for the "then" column; framing() maps 1 to End::Close and other non-zero
        // values to End::Reset.
        constexpr int Nothing = 0, Close = 1, Reset = 2;
        QTest::newRow("content-length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello") << Nothing << false
                                        << S::Done << F::None << 200 << QByteArray("hello") << true << 0;
        QTest::newRow("bytes after the reply are left")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhiHTTP/1.1") << Nothing << false << S::Done << F::None << 200
            << QByteArray("hi") << true << 8;
        // The line starting with a space continues X-Long. The Content-Length after it must still
        // be found, or the body would have no known end.
        QTest::newRow("bare line ends and a folded header")
            << QByteArray("HTTP/1.1 201 Created\nX-Long: a\n b\nContent-Length: 3\n\nabc") << Nothing << false << S::Done
            << F::None << 201 << QByteArray("abc") << true << 0;
        // The coding name is matched without regard to case, the extension after ";" is skipped,
        // and sizes are hexadecimal: A means 10 bytes. The trailer must be read up to its blank
        // line, otherwise left would not be 0.
        QTest::newRow("chunked with extension and trailer")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n3;x=y\r\nabc\r\nA\r\n0123456789\r\n0\r\n"
                          "X-Sum: 1\r\n\r\n")
            << Nothing << false << S::Done << F::None << 200 << QByteArray("abc0123456789") << true << 0;
        // With neither a length nor chunks, only the close marks the end of the body, so the
        // connection cannot be used again.
        QTest::newRow("until close") << QByteArray("HTTP/1.1 200 OK\r\n\r\nto the end") << Close << false << S::Done << F::None
                                     << 200 << QByteArray("to the end") << false << 0;
        // The 100 and 102 heads are skipped and the 204 is the result. It has no body by
        // definition, so it is complete at its blank line without a length or a close.
        QTest::newRow("interim replies before the reply")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 204 No Content\r\n\r\n")
            << Nothing << false << S::Done << F::None << 204 << QByteArray() << true << 0;
        QTest::newRow("connection close") << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n")
                                          << Nothing << false << S::Done << F::None << 200 << QByteArray() << false << 0;
        QTest::newRow("http 1.0") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx") << Nothing << false << S::Done
                                  << F::None << 200 << QByteArray("x") << false << 0;
        // A list of identical lengths counts as that one length.
        QTest::newRow("same length twice") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1, 1\r\n\r\nx") << Nothing << false
                                           << S::Done << F::None << 200 << QByteArray("x") << true << 0;

        const QByteArray json(R"({"id": 7, "name": "Kopi Susu"})");
        const QByteArray packed = gzipped(json);
        const qsizetype half = packed.size() / 2;
        // The gzip stream is split in the middle across two chunks, so it can only be unpacked
        // after the chunks are joined. The sizes are written in base 16, as chunk framing demands.
        QTest::newRow("gzip, chunked: the chunks, then gzip undone")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n")
                   + QByteArray::number(half, 16) + "\r\n" + packed.left(half) + "\r\n"
                   + QByteArray::number(packed.size() - half, 16) + "\r\n" + packed.mid(half) + "\r\n0\r\n\r\n"
            << Nothing << false << S::Done << F::None << 200 << json << true << 0;
        QTest::newRow("gzip without chunked runs to the close")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n") + packed << Close << false << S::Done
            << F::None << 200 << json << false << 0;
        // The length tells what a GET would have returned. The reply ends at the blank line, and
        // the 8 bytes after it must not be taken as a body.
        QTest::newRow("reply to a HEAD has no body")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nHTTP/1.1") << Nothing << true << S::Done
            << F::None << 200 << QByteArray() << true << 8;
        QTest::newRow("chunked reply to a HEAD has no body")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n") << Nothing << true << S::Done
            << F::None << 200 << QByteArray() << true << 0;

        // The same kind of reply as "until close", but a reset does not prove that the body is
        // whole, so it must not pass as complete.
        QTest::newRow("until close, ended by a reset")
            << QByteArray("HTTP/1.1 200 OK\r\n\r\nto the e") << Reset << false << S::Failed << F::Broken << 200
            << QByteArray() << false << 0;
        // Common number parsers accept a 0x prefix in base 16, but a chunk size consists of hex
        // digits only.
        QTest::newRow("chunk size with 0x")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0x3\r\nabc\r\n0\r\n\r\n") << Nothing
            << false << S::Failed << F::Broken << 200 << QByteArray() << false << 0;
        // The chunk framing here is valid, with 5 bytes in "not g", so the failure has to come
        // from unpacking gzip.
        QTest::newRow("gzip, chunked with a broken gzip body")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n5\r\nnot g\r\n0\r\n\r\n")
            << Nothing << false << S::Failed << F::Broken << 200 << QByteArray() << false << 0;
        QTest::newRow("cut body") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc") << Close << false << S::Failed
                                  << F::Broken << 200 << QByteArray() << false << 0;
        QTest::newRow("cut chunk") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nabc") << Close << false
                                   << S::Failed << F::Broken << 200 << QByteArray() << false << 0;
        QTest::newRow("cut head") << QByteArray("HTTP/1.1 200 OK\r\nContent-Le") << Close << false << S::Failed << F::Broken << 0
                                  << QByteArray() << false << 0;
        // After the 2 bytes "ab" a line end is due, but "c" follows.
        QTest::newRow("chunk longer than its size")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n") << Nothing << false
            << S::Failed << F::Broken << 200 << QByteArray() << false << 0;
        QTest::newRow("negative length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n") << Nothing << false
                                         << S::Failed << F::Broken << 0 << QByteArray() << false << 0;
        QTest::newRow("not http") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n\r\n") << Nothing << false << S::Failed << F::Broken << 0
                                  << QByteArray() << false << 0;
        QTest::newRow("unknown transfer coding")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: br, chunked\r\n\r\n") << Nothing << false << S::Failed
            << F::Broken << 0 << QByteArray() << false << 0;
        // Unlike 100 and 102, a 101 is not an interim reply to skip: no further HTTP reply would
        // follow it on this connection.
        QTest::newRow("switching protocols") << QByteArray("HTTP/1.1 101 Switching Protocols\r\n\r\n") << Nothing << false
                                             << S::Failed << F::Broken << 0 << QByteArray() << false << 0;
        // No body bytes and no close follow, so the declared length alone must cause the failure.
        QTest::newRow("declared length over the bound")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n") << Nothing << false << S::Failed << F::TooLarge << 0
            << QByteArray() << false << 0;
        // No length is declared, so only counting the bytes can reveal the excess. The close that
        // follows must not turn TooLarge into Broken.
        QTest::newRow("body over the bound") << QByteArray("HTTP/1.1 200 OK\r\n\r\n") + QByteArray(70000, 'x') << Close << false
                                             << S::Failed << F::TooLarge << 0 << QByteArray() << false << 0;
        // The head is 17 + 11000 * 6 + 2 = 66019 bytes, past the header limit.
        QTest::newRow("header block over the bound")
            << QByteArray("HTTP/1.1 200 OK\r\n") + QByteArray("X: y\r\n").repeated(11000) + "\r\n" << Nothing << false << S::Failed
            << F::HeadTooLarge << 0 << QByteArray() << false << 0;
        // The head is 17 + 10915 * 6 + 19 + 2 = 65528 bytes and must still be accepted. Together
        // with the row above this pins the header limit from both sides.
        QTest::newRow("header block at the bound")
            << QByteArray("HTTP/1.1 200 OK\r\n") + QByteArray("X: y\r\n").repeated(10915) + "Content-Length: 0\r\n\r\n"
            << Nothing << false << S::Done << F::None << 200 << QByteArray() << true << 0;
    }
    // Runs each row three times with a new reader: the whole stream at once, single bytes, and
    // pieces of 7 that end in the middle of lines, sizes and bodies.
    void framing()
    {
        QFETCH(QByteArray, stream);
        QFETCH(int, then);
        QFETCH(bool, toHead);
        QFETCH(ReplyReader::State, state);
        QFETCH(ReplyReader::Failure, failure);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, reusable);
        QFETCH(int, left);

        // Larger than the header limit, so an oversized head is reported as HeadTooLarge before
        // this bound matters.
        constexpr qint64 bound = 2048 + ReplyReader::MaxHeaderBytes;
        for (const qsizetype piece : {stream.size(), qsizetype(1), qsizetype(7)}) {
            ReplyReader reader(bound, toHead);
            qsizetype taken = 0;
            for (qsizetype at = 0; at < stream.size(); at += piece) {
                const qsizetype size = qMin(piece, stream.size() - at);
                // feed() returns how many bytes it took, which is less than size when the reply
                // ends inside the piece. In "bytes after the reply are left" the reply is 40 of 48
                // bytes: in pieces of 7 the sixth call starts at 35 and takes 5, so 8 are left.
                taken += reader.feed(stream.constData() + at, size);
                // Bytes after the end belong to the next reply, so nothing more is fed once the
                // reader is done or has failed.
                if (reader.state() == ReplyReader::State::Done || reader.state() == ReplyReader::State::Failed)
                    break;
            }
            if (then != 0)
                reader.endOfStream(then == 1 ? ReplyReader::End::Close : ReplyReader::End::Reset);
            // Holds the text that where points into, so it must live as long as the checks below.
            const QByteArray whereText = "pieces of " + QByteArray::number(piece);
            const char *where = whereText.constData();
            QVERIFY2(reader.state() == state, where);
            QVERIFY2(reader.failure() == failure, where);
            // Status, body and leftover are compared only for a complete reply. For a failed one
            // the state, the failure and the refusal to reuse the connection count.
            if (state == ReplyReader::State::Done) {
                QVERIFY2(reader.status() == status, where);
                QVERIFY2(reader.takeBody() == body, where);
                QVERIFY2(reader.reusable() == reusable, where);
                // Bytes of a following reply stay on the connection, however they were split.
                QVERIFY2(stream.size() - taken == left, where);
            } else {
                QVERIFY2(!reader.reusable(), where);
            }
        }
    }

    void contentCoding_data()
    {
        QTest::addColumn<QByteArray>("coding");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("tooLarge");
        QTest::addColumn<QByteArray>("decoded");

        const QByteArray text(R"({"id": 1, "name": "Kopi"})");
        // qCompress puts a 4-byte length in front of the zlib stream; mid(4) removes it.
        const QByteArray zlibStream = qCompress(text).mid(4);
        // Strips the 2-byte zlib header and the 4-byte checksum at the end, 6 bytes in all.
        // Servers send both forms under the name "deflate", so both must decode.
        const QByteArray rawDeflate = zlibStream.mid(2, zlibStream.size() - 6);
        QTest::newRow("none") << QByteArray() << text << true << false << text;
        QTest::newRow("identity") << QByteArray("identity") << text << true << false << text;
        QTest::newRow("deflate as zlib") << QByteArray("deflate") << zlibStream << true << false << text;
        QTest::newRow("deflate raw") << QByteArray("Deflate") << rawDeflate << true << false << text;
        // The header is intact but the data stops early; this must fail instead of returning the
        // part decoded so far.
        QTest::newRow("cut stream") << QByteArray("deflate") << zlibStream.left(8) << false << false << QByteArray();
        // The length 11 is given because the literal contains a zero byte, where a plain C string
        // would end. The first bytes are a valid gzip start, so the error shows only further in.
        QTest::newRow("garbage as gzip") << QByteArray("gzip") << QByteArray("\x1f\x8b\x08\x00garbage", 11) << false
                                         << false << QByteArray();
        QTest::newRow("unknown coding") << QByteArray("br") << text << false << false << QByteArray();
        // 100000 equal bytes pack into a small stream, so the size of the input says nothing. The
        // limit of 65536 must apply to the output, and the flag tells this case from a damaged
        // stream.
        QTest::newRow("over the bound") << QByteArray("deflate") << qCompress(QByteArray(100000, 'a')).mid(4) << false
                                        << true << QByteArray();
    }
    void contentCoding()
    {
        QFETCH(QByteArray, coding);
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(bool, tooLarge);
        QFETCH(QByteArray, decoded);
        QByteArray out;
        bool over = false;
        QCOMPARE(decodeContent(coding, body, 65536, &out, &over), ok);
        QCOMPARE(over, tooLarge);
        if (ok)
            QCOMPARE(out, decoded);
    }

    // gzip as servers send it (with its own header and trailer).
    void gzipFromTheSystemTool()
    {
        // Needs a gzip command on the search path; it packs standard input to standard output.
        QProcess gzip;
        gzip.start(QStringLiteral("gzip"), {QStringLiteral("-c")});
        QVERIFY(gzip.waitForStarted());
        // 11 + 500 * 10 + 4 = 5015 bytes. The final {} follows the last comma, which keeps the
        // list valid JSON.
        const QByteArray text = QByteArray(R"({"items": [)") + QByteArray(R"({"id": 1},)").repeated(500) + "{}]}";
        gzip.write(text);
        // gzip finishes only at the end of its input, so without this waitForFinished would time
        // out.
        gzip.closeWriteChannel();
        QVERIFY(gzip.waitForFinished());
        QByteArray out;
        bool over = false;
        QVERIFY(decodeContent("gzip", gzip.readAllStandardOutput(), 1 << 20, &out, &over));
        QCOMPARE(out, text);
    }
};

QTEST_GUILESS_MAIN(TestReplyReader)
#include "tst_replyreader.moc"
