#pragma once

#include <QString>

namespace EcrLib::Iso8583 {

// English text of an ISO 8583 response code ("51" -> "Insufficient Funds"),
// empty for a code the shared table does not hold. Every bank falls back to
// it after its own table. Thread-safe.
QString responseCodeDescription(const QString &code);

// "Declined (<code>)": the text of a code no table knows.
QString declinedText(const QString &code);

} // namespace EcrLib::Iso8583
