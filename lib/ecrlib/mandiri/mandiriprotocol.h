#pragma once

#include "ecrlib/commandframeprotocol.h"

namespace EcrLib::Mandiri {

// The Mandiri terminal link: the command-frame link with the tag "MANDIRI".
// Some firmware skips the ACK and starts its answer at once: an STX in place
// of the ACK is taken as the acknowledgement (implicitAck()) and kept as the
// answer's first byte; any other unexpected byte is traced and the frame goes
// out again.
class MandiriProtocol final : public CommandFrameProtocol
{
    Q_OBJECT
public:
    explicit MandiriProtocol(QObject *parent = nullptr)
        : CommandFrameProtocol(QStringLiteral("MANDIRI"), StxAsAck::Implicit, parent)
    {
    }
};

} // namespace EcrLib::Mandiri
