#pragma once

#include "ecrlib/ecrconfig.h"

#include <QByteArray>
#include <QObject>

class QIODevice;

namespace EcrLib {

// The byte link to one card terminal. Every operation blocks with an explicit
// time-out and needs no running event loop, so a bank worker thread can run a
// whole exchange as one straight call sequence. The link knows nothing of
// frames. Used by one thread at a time; it belongs to that thread (its device
// object is its child and moves with it).
class IEcrTransport : public QObject
{
    Q_OBJECT
public:
    // The most one readRaw returns; the rest stays buffered for the next read.
    static constexpr int MaxBurstBytes = 64 * 1024;
    // readRaw returns at the latest this long after its time-out, even while
    // bytes keep coming, so a chattering line cannot hold a caller forever.
    static constexpr int BurstOverrunMs = 1000;
    // readRaw ends a burst once the line stayed quiet this long.
    static constexpr int BurstQuietMs = 50;

    using QObject::QObject;
    ~IEcrTransport() override = default;

    virtual bool open(const EcrConfig &config) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // True when every byte was written and flushed.
    virtual bool sendRaw(const QByteArray &bytes) = 0;
    // One burst: waits up to timeoutMs for a first byte, then reads until the
    // line is quiet for BurstQuietMs (bounded as above). Empty when nothing came.
    virtual QByteArray readRaw(int timeoutMs) = 0;
    // Exactly one byte, or empty when none came within timeoutMs.
    virtual QByteArray readByte(int timeoutMs) = 0;
    virtual bool resetLine() { return isOpen(); }
    virtual bool setBaudRate(int baud)
    {
        Q_UNUSED(baud)
        return isOpen();
    }

protected:
    // The write both transports share: refuses with notOpenText when the link
    // is closed, else writes and waits up to 2000 ms for the bytes to leave;
    // every failure is emitted as errorOccurred.
    bool writeTo(QIODevice *device, bool linkOpen, const QString &notOpenText, const QByteArray &bytes);

signals:
    // Open and write failures, emitted in the thread that made the call.
    void errorOccurred(const QString &message);
};

} // namespace EcrLib
