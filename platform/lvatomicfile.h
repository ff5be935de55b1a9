#pragma once

#include <QByteArray>
#include <QString>

namespace lv {

// Replaces the file at `path` with `bytes` atomically: a reader sees the old
// file or the new one, never a part of either. False, with the reason in
// `error`, when any write fails (a full disk, a file size limit); the old
// file then stays as it was and nothing is left beside it. (QSaveFile alone
// commits a file whose buffered last write failed.)
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace lv
