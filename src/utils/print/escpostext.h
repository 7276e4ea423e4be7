#pragma once

#include <QByteArray>
#include <QString>

namespace Tillora::Utils::Print {

// An ESC/POS byte stream read as the plain text a screen can show (the
// receipt preview): printable ASCII and whole UTF-8 characters of the basic
// plane are kept, CR and LF each give a line break, ESC and GS sequences with
// their parameters leave no trace, and trailing line breaks are dropped.
// Pure; never fails on cut-off or broken input.
class EscPosText final
{
public:
    EscPosText() = delete;

    static QString toDisplayText(const QByteArray &bytes);
};

} // namespace Tillora::Utils::Print
