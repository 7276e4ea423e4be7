#pragma once

#include "ecrlib/commandframeprotocol.h"

namespace EcrLib::Bri {

// The BRI serial terminal link: the command-frame link with the tag "BRI"; an
// STX in place of the ACK is not an acknowledgement (the frame goes out again).
class BriProtocol final : public CommandFrameProtocol
{
    Q_OBJECT
public:
    explicit BriProtocol(QObject *parent = nullptr)
        : CommandFrameProtocol(QStringLiteral("BRI"), StxAsAck::Refused, parent)
    {
    }
};

} // namespace EcrLib::Bri
