#pragma once

#include <QLocale>

namespace Tillora::Utils {

// The locale for dates, day and month names shown on screen: the one the
// installed catalogue names, so dates speak the language of the texts around
// them ("Kamis, 17 Desember 2026" in Indonesian). Without a catalogue the
// texts are English and so are the dates. Number parsing is not touched: the
// application's default locale stays as it is.
QLocale displayLocale();

} // namespace Tillora::Utils
