#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QIODevice>
#include <QString>

#include "lvfileread.h"

namespace lv {

// Writes a per-user file the safe way: the bytes go into a new file made
// beside `path` (O_EXCL, never through a link), which is synced and then
// renamed over `path`. Whatever lay at `path` is replaced, a planted symbolic
// link included, and its target is never opened; a crash or a failed write
// leaves the old file whole. QSaveFile is not enough: it resolves a link at
// its path and replaces the link's target. Only the file this object made
// ever gets a mode: 0600 unless setPermissions says otherwise.
//
// The interface is QSaveFile's: open(WriteOnly), write, commit or
// cancelWriting; a destroyed, uncommitted file leaves nothing behind. Writes
// are not buffered, so a failed write is known at once and fails the commit.
class SaveFile : public QIODevice
{
public:
    explicit SaveFile(const QString &path, QObject *parent = nullptr);
    ~SaveFile() override;

    QString fileName() const { return m_path; }
    bool open(OpenMode mode) override;
    bool isSequential() const override { return true; }
    // The descriptor of the new file while it is open, else -1.
    int handle() const { return m_fd; }
    // Sets the mode of the new file (before or after writing, before commit).
    bool setPermissions(QFileDevice::Permissions permissions);
    bool commit();
    void cancelWriting();

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    void discard();

    QString m_path;
    QByteArray m_tempPath;
    int m_fd = -1;
    bool m_failed = false;
};

// The whole of `bytes` as the file at `path`, through SaveFile. False, with
// the reason in `error`, when anything fails; the old file then stays as it
// was and nothing is left beside it.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr,
                         QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner);

// Reads a file of ours through the one reading point (lvfileread.h): opened
// without blocking, read only when it is a regular file, at most `maxBytes`.
// `bytes` is left empty unless Read.
ReadResult readFile(const QString &path, qint64 maxBytes, QByteArray *bytes, Links links = Links::Follow,
                    FileFacts *facts = nullptr);

// readFile for a per-user file we also write: a link at `path` is never
// followed, so a link, a FIFO or a folder gives NotAFile.
ReadResult readFileNoFollow(const QString &path, qint64 maxBytes, QByteArray *bytes);

// readFile a chunk at a time (streamBoundedFile), for a reader that needs the
// bytes in turn and never whole.
ReadResult streamFile(const QString &path, qint64 maxBytes, const ChunkSink &sink, Links links = Links::Follow);

// Appends `line` to the log file at `path`, creating it with mode 0600; a
// file that would grow past `maxBytes` is started over with the line. A link
// at `path` is replaced by a new log, never followed; a FIFO, device or
// folder there is left alone and nothing is written (false).
bool appendToBoundedLog(const QString &path, const QByteArray &line, qint64 maxBytes);

} // namespace lv
