/*
 * Sends up to three echo probes over one open link and stops at the first answer that fits a
 * bank's format. The first two probes leave framing and handshakes to a protocol object, while the
 * last reads raw bytes and cuts the frame out of them itself. Between probes the line is reset and
 * drained, so that late bytes from one are not taken for the answer to the next. A failed probe
 * adds only its trace to its result, so an empty bank name tells the caller that nothing matched.
 */
#include "ecrlib/detection/bankdetector.h"

#include "ecrlib/bca/bcamessage.h"
#include "ecrlib/bca/bcaprotocol.h"
#include "ecrlib/bni/bnimessage.h"
#include "ecrlib/bni/bniprotocol.h"
#include "ecrlib/iecrtransport.h"
#include "ecrlib/mandiri/mandirimessage.h"
#include "ecrlib/mandiri/mandiriprotocol.h"

#include <QDeadlineTimer>

namespace EcrLib::Detection {

namespace {

constexpr char Stx = 0x02;
constexpr char Etx = 0x03;
constexpr quint8 BniEchoType = 0x11; // transaction type 17
// Place in the parsed block of the two characters traced as rc. They are only logged and do not
// decide the match.
constexpr int BniCodeOffset = 145;
// Before an STX is seen, a single read waits at most this long. After it, a silence of
// BniAfterStxWaitMs ends the answer.
constexpr int BniFirstReadCapMs = 1200;
constexpr int BniAfterStxWaitMs = 300;

QString headHex(const QByteArray &bytes) { return QString::fromLatin1(bytes.left(8).toHex(' ').toUpper()); }

// Collects a protocol object's trace lines under the family's label.
template <typename Protocol>
void collectTrace(Protocol &protocol, const QString &family, QString &trace)
{
    // The lambda holds a reference to the caller's string, and the direct connection appends each
    // line before the emitting call returns, so the trace is complete when the probe copies it
    // into its result.
    QObject::connect(&protocol, &Protocol::protocolLog, &protocol, [&trace, family](const QString &text) {
        trace += QStringLiteral("  %1: %2\n").arg(family, text);
    }, Qt::DirectConnection);
}

} // namespace

BankDetector::BankDetector(QObject *parent) : QObject(parent) {}

BankDetector::Result BankDetector::detect(IEcrTransport *transport)
{
    Result result;
    if (!transport || !transport->isOpen()) {
        result.log = QStringLiteral("detector: transport not open");
        return result;
    }

    emit detectionProgress(QStringLiteral("BCA"));
    if (probeBca(transport, result))
        return result;

    transport->resetLine();
    drainTransport(transport);

    emit detectionProgress(QStringLiteral("MANDIRI/BSI"));
    // The later probes fill results of their own, so a match carries only its own trace. When all
    // fail, the traces are joined in probe order.
    Result family;
    if (probeMandiri(transport, family))
        return family;

    transport->resetLine();
    drainTransport(transport);

    emit detectionProgress(QStringLiteral("BNI"));
    Result bni;
    if (probeBni(transport, bni))
        return bni;
    result.log += family.log + bni.log;
    return result;
}

void BankDetector::drainTransport(IEcrTransport *transport)
{
    // A silent line costs one wait of 200 ms. A terminal that keeps sending costs at most 5 reads,
    // about 1 s when each read keeps to its time-out.
    for (int i = 0; i < DrainReads; ++i) {
        if (transport->readRaw(DrainWaitMs).isEmpty())
            return;
    }
}

bool BankDetector::probeBca(IEcrTransport *transport, Result &result)
{
    Bca::BcaProtocol protocol;
    protocol.setAckTimeoutMs(m_probeTimeoutMs);
    protocol.setResponseTimeoutMs(m_probeTimeoutMs);
    // One try per probe, because each further try could wait for the probe time-out again.
    protocol.setMaxRetries(0);
    QString trace;
    collectTrace(protocol, QStringLiteral("BCA"), trace);

    const bool acknowledged = protocol.sendWithHandshake(transport, Bca::BcaRequest::echoTest().serialize());
    if (!acknowledged) {
        result.log += trace;
        return false;
    }
    const QByteArray message = protocol.receiveWithHandshake(transport);
    result.log += trace;

    // An acknowledged echo is not yet a match: the answer must also reach the minimum size, parse,
    // and carry transaction type 17.
    Bca::BcaResponse response;
    if (message.size() < Bca::BcaResponse::MinimumSize || !response.parse(message)
        || response.transType != QLatin1String("17"))
        return false;
    result.bank = QStringLiteral("BCA");
    result.raw = message;
    return true;
}

bool BankDetector::probeMandiri(IEcrTransport *transport, Result &result)
{
    Mandiri::MandiriProtocol protocol;
    protocol.setAckTimeoutMs(m_probeTimeoutMs);
    protocol.setResponseTimeoutMs(m_probeTimeoutMs);
    protocol.setMaxRetries(0);
    QString trace;
    collectTrace(protocol, QStringLiteral("MANDIRI"), trace);

    const Mandiri::MandiriRequest echo = Mandiri::MandiriRequest::echoTest();
    if (!protocol.sendWithHandshake(transport, echo.type, echo.subType, echo.serializeData())) {
        result.log += trace;
        return false;
    }
    char type = 0;
    char subType = 0;
    const QByteArray data = protocol.receiveWithHandshake(transport, &type, &subType);
    result.log += trace;

    // Where char is signed, a byte such as 0x90 would compare as -112 and slip under the 0x39
    // limit, so both bytes are compared unsigned.
    const auto t = quint8(type);
    const auto s = quint8(subType);
    if (data.isEmpty() || t < 0x31 || t > 0x3C || s > 0x39)
        return false;
    // The data tells the family's banks apart: a '|' means MANDIRI whatever the handshake was, and
    // without one the protocol's implicitAck() chooses between BNI and BSI. BNI can therefore be
    // reported here, before the raw BNI probe runs.
    if (data.contains('|'))
        result.bank = QStringLiteral("MANDIRI");
    else if (protocol.implicitAck())
        result.bank = QStringLiteral("BNI");
    else
        result.bank = QStringLiteral("BSI");
    result.raw = data;
    return true;
}

bool BankDetector::probeBni(IEcrTransport *transport, Result &result)
{
    QString trace;
    const auto line = [&trace](const QString &text) { trace += QStringLiteral("  BNI: %1\n").arg(text); };
    // Adds the reason to the trace, hands the trace to the result and returns false, so each early
    // exit is a single return statement.
    const auto fail = [&](const QString &text) {
        line(text);
        result.log += trace;
        return false;
    };

    Bni::BniProtocol protocol;
    const QByteArray request = protocol.buildFrame(Bni::BniRequest::echoTest().serialize());
    line(QStringLiteral("TX [%1B]: %2\u2026").arg(request.size()).arg(headHex(request)));
    if (!transport->sendRaw(request))
        return fail(QStringLiteral("sendRaw failed"));

    QByteArray collected;
    bool seenStx = false;
    const QDeadlineTimer deadline(m_probeTimeoutMs);
    while (!deadline.hasExpired()) {
        const int remaining = int(deadline.remainingTime());
        // One deadline covers the whole answer. With the default 3000 ms and a silent line, the
        // reads wait about 1200, 1200 and 600 ms.
        const int wait = qMin(remaining, seenStx ? BniAfterStxWaitMs : BniFirstReadCapMs);
        const QByteArray chunk = transport->readRaw(wait);
        if (chunk.isEmpty()) {
            // Silence ends the answer only once a frame has begun; before that the loop waits on
            // until the deadline.
            if (seenStx)
                break;
            continue;
        }
        collected += chunk;
        seenStx = seenStx || chunk.contains(Stx);
    }

    if (collected.isEmpty())
        return fail(QStringLiteral("no response"));
    const qsizetype start = collected.indexOf(Stx);
    if (start < 0)
        return fail(QStringLiteral("response had no STX"));
    QByteArray frame = collected.mid(start);
    // The last ETX followed by a byte, unless an earlier ETX ends a frame whose
    // check byte holds: bytes after the frame (or a check byte of 0x03) must
    // not spoil a good answer.
    qsizetype etx = frame.lastIndexOf(Etx);
    // The check byte covers everything after the STX up to and including the ETX: with the ETX at
    // index 9, mid(1, 9) takes bytes 1 to 9 and byte 10 is compared. Stopping at index 0 also
    // keeps at - 1 from becoming -1, which lastIndexOf() would take as the end of the array.
    for (qsizetype at = etx; at > 0; at = frame.lastIndexOf(Etx, at - 1)) {
        if (at + 1 < frame.size() && Bni::BniProtocol::calculateLrc(frame.mid(1, at)) == quint8(frame.at(at + 1))) {
            etx = at;
            break;
        }
    }
    if (etx < 0 || etx + 1 >= frame.size())
        return fail(QStringLiteral("response had no ETX/LRC tail"));
    // Keeps the ETX and its check byte and drops what follows.
    frame.truncate(etx + 2);
    line(QStringLiteral("RX [%1B] head: %2").arg(frame.size()).arg(headHex(frame)));
    if (frame.size() <= 6 || frame.mid(1, 3) != "BNI")
        return fail(QStringLiteral("BNI header missing"));

    bool ok = false;
    const QByteArray block = protocol.parseFrame(frame, &ok);
    if (!ok)
        return fail(QStringLiteral("frame parse failed"));
    if (block.isEmpty())
        return fail(QStringLiteral("payload empty"));
    if (quint8(block.at(0)) != BniEchoType)
        return fail(QStringLiteral("unexpected trans type 0x%1").arg(quint8(block.at(0)), 2, 16, QLatin1Char('0')));

    // Both characters must exist, so the block needs at least 147 bytes. A shorter one still
    // matches and is traced as blank.
    const QString code =
        block.size() > BniCodeOffset + 1 ? QString::fromLatin1(block.mid(BniCodeOffset, 2)) : QStringLiteral("<blank>");
    line(QStringLiteral("matched BNI echo rc=\"%1\"").arg(code));
    result.bank = QStringLiteral("BNI");
    result.raw = collected;
    result.log += trace;
    return true;
}

} // namespace EcrLib::Detection
