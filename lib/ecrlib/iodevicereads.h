#pragma once

#include <QByteArray>

class QIODevice;

namespace EcrLib::Detail {

// The blocking reads both transports share, over an open device whose
// waitForReadyRead works without an event loop.
QByteArray readBurst(QIODevice *device, int timeoutMs);
QByteArray readOneByte(QIODevice *device, int timeoutMs);
// Writes everything and waits up to 2000 ms for it to leave; on failure
// returns the error text ("Failed to write all bytes: ...", "Write timeout").
QString writeAll(QIODevice *device, const QByteArray &bytes);

} // namespace EcrLib::Detail
