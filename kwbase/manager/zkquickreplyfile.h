#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// "quickreply.txt": the prepared replies of the service staff, one a line,
// shared by every account of one installation. The quick-reply editor
// rewrites it; the chat window's quick-reply menu reads it.
//
// Read: UTF-8 unless a byte-order mark names UTF-16 or UTF-32 (the mark is
// never part of a reply); lines end at LF, a CR before it (or ending the
// file) is dropped, empty lines are skipped, blanks are kept.
// Written: UTF-8 without mark, CR LF after every reply, every LF inside a
// reply as CR LF too; empty replies are left out.
class ZKQuickReplyFile
{
public:
    // In the writable application folder (lv::appWritableDir).
    static QString filePath();
    // Tests point the file elsewhere; an empty path restores the real one.
    static void setFilePathForTesting(const QString &path);

    static QStringList parse(const QByteArray &bytes);
    static QByteArray format(const QStringList &replies);

    // The replies of the file; none when it is missing or cannot be read.
    static QStringList read();
    // Replaces the file atomically, so that a failed write (a full disk)
    // leaves the old replies; false with the reason in `error` then.
    static bool write(const QStringList &replies, QString *error = nullptr);
};
