#pragma once

#include <QFile>
#include <QString>

namespace Tillora::Utils {

// Logs, audit trails, pending sales and caches hold card tails, approval
// codes, amounts and member names: others on the machine must not read them,
// whatever the umask. Folders are made 0700, files 0600; a folder or file an
// older version left wider is narrowed when it is next used.

// Creates `path` and its missing parents owner-only, and narrows `path`
// itself to 0700. False when the folder does not exist afterwards.
bool ensurePrivateFolder(const QString &path);

// Opens `file` with `mode`, creating it 0600, and narrows an existing file to 0600.
bool openPrivateFile(QFile &file, QIODevice::OpenMode mode);

} // namespace Tillora::Utils
