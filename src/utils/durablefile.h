#pragma once

#include <QByteArray>
#include <QString>

namespace Tillora::Utils {

// Replaces the file at `path` with `data` so that a crash or power cut at any
// moment leaves either the old or the new content, never a mix: written to
// a temporary file beside it, flushed, renamed over it, and the folder
// synced. The file is readable and writable by its owner only. On failure
// the old content stays and `error` (when given) says why.
bool writeFileDurably(const QString &path, const QByteArray &data, QString *error = nullptr);

} // namespace Tillora::Utils
