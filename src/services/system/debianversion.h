#pragma once

#include <QString>

namespace Tillora::Services::System {

// Version ordering as dpkg applies it ("[epoch:]upstream[-revision]"): epochs
// numerically, then upstream and revision alternating non-digit runs (letters
// before other characters, "~" before everything, even the end) and digit runs
// (numerically). A candidate only counts as an update when it is newer by this
// ordering, so a downgrade offered by a mirror is never installed as "new".
class DebianVersion final
{
public:
    DebianVersion() = delete;

    // Negative, zero or positive as a sorts before, equal to or after b.
    static int compare(const QString &a, const QString &b);
};

} // namespace Tillora::Services::System
