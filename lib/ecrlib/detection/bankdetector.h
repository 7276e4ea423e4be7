#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace EcrLib {
class IEcrTransport;
}

namespace EcrLib::Detection {

// Finds out which bank's protocol the terminal on an open link speaks by
// sending one harmless echo after another: BCA, then the command-frame
// family (Mandiri, BSI, BRI), then a raw BNI echo frame, with a line reset
// and a drain between them. The first answer only one protocol gives wins.
// BRI is never reported: its terminals answer the family echo like BSI.
//
// Blocks the calling thread (about 10 s with nothing attached; the link's
// bounded reads keep a chattering terminal from holding it longer than the
// probe time-outs, resets and drains). The link is borrowed: never opened,
// closed or deleted here, though a serial line reset reopens it.
class BankDetector : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultProbeTimeoutMs = 3000;
    static constexpr int DrainWaitMs = 200;
    static constexpr int DrainReads = 5;

    struct Result
    {
        QString bank; // "BCA", "MANDIRI", "BSI", "BNI"; empty: none answered
        QByteArray raw; // the matching answer (BNI: every byte received)
        QString log; // the matching probe's trace, or every probe's
    };

    explicit BankDetector(QObject *parent = nullptr);

    int probeTimeoutMs() const { return m_probeTimeoutMs; }
    void setProbeTimeoutMs(int ms) { m_probeTimeoutMs = ms; }

    Result detect(IEcrTransport *transport);

    bool probeBca(IEcrTransport *transport, Result &result);
    bool probeMandiri(IEcrTransport *transport, Result &result);
    bool probeBni(IEcrTransport *transport, Result &result);
    // Throws away what the terminal still sends after a probe.
    void drainTransport(IEcrTransport *transport);

signals:
    void detectionProgress(const QString &tryingBank);

private:
    int m_probeTimeoutMs = DefaultProbeTimeoutMs;
};

} // namespace EcrLib::Detection
