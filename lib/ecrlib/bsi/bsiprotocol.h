#pragma once

#include "ecrlib/commandframeprotocol.h"

namespace EcrLib::Bsi {

// The BSI terminal link: the command-frame link with the tag "BSI"; an STX in
// place of the ACK is not an acknowledgement (the frame goes out again).
class BsiProtocol final : public CommandFrameProtocol
{
    Q_OBJECT
public:
    explicit BsiProtocol(QObject *parent = nullptr)
        : CommandFrameProtocol(QStringLiteral("BSI"), StxAsAck::Refused, parent)
    {
    }
};

} // namespace EcrLib::Bsi
