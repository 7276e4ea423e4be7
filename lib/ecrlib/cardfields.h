#pragma once

#include <QByteArray>
#include <QString>

namespace EcrLib::CardFields {

// Copies of terminal bytes with the card-number fields masked by the 6/4 rule
// of EcrLogger::maskCardNumber, width and filler spaces kept, every other byte
// unchanged: what a byte dump may show. The bank tag picks the field places.

// One unframed message (request or answer).
QByteArray maskMessage(const QString &bank, const QByteArray &message);
// Bytes as they came off or went onto the wire: frames, noise, pieces.
QByteArray maskWire(const QString &bank, const QByteArray &bytes);

// Masks the field [offset, offset + width) in place, clipped to the bytes
// present. A field cut short keeps at most its first 6 characters.
void maskField(QByteArray &bytes, int offset, int width);

// Masks every run of 13 to 19 digits in [from, to): bytes that belong to no
// known field may still hold a card number.
void maskDigitRuns(QByteArray &bytes, int from, int to);

// Masks field `index` (counted from 0) of the '|'-separated text in [from, to);
// `cut`: the text was cut off at `to`, so a last field is only a piece.
void maskSeparatedField(QByteArray &bytes, int from, int to, int index, bool cut);

// The command-frame family (BSI, Mandiri, BRI serial): the card number is
// field 3 of an answer's '|'-separated data.
constexpr int CommandFrameCardField = 3;
QByteArray maskCommandFrameWire(const QByteArray &bytes);
// BNI: the card number is at offset 82 of an answer block, 19 wide.
constexpr int BniCardOffset = 82;
constexpr int BniCardWidth = 19;
QByteArray maskBniWire(const QByteArray &bytes);

} // namespace EcrLib::CardFields
