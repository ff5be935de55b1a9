/*
 * Replaces a file by writing a temporary one beside it, syncing it and renaming it over the old
 * name; bounded reads and a log append that works in place stand next to it. SaveFile goes through
 * open, writes and commit in that order: m_fd is the open temporary file or -1, and m_tempPath
 * names what discard must still unlink. A failed write sets m_failed, which makes commit drop the
 * temporary file. The read functions encode the path and pass the byte limit and link rule on to
 * the shared bounded readers.
 */
#include "lvatomicfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

namespace lv {

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Qt's flag values differ from the mode bits, so they are mapped one by one: ReadOwner |
// WriteOwner gives 0600. ReadUser, WriteUser and ExeUser add nothing.
mode_t modeOf(QFileDevice::Permissions p)
{
    mode_t m = 0;
    if (p & QFileDevice::ReadOwner)
        m |= S_IRUSR;
    if (p & QFileDevice::WriteOwner)
        m |= S_IWUSR;
    if (p & QFileDevice::ExeOwner)
        m |= S_IXUSR;
    if (p & QFileDevice::ReadGroup)
        m |= S_IRGRP;
    if (p & QFileDevice::WriteGroup)
        m |= S_IWGRP;
    if (p & QFileDevice::ExeGroup)
        m |= S_IXGRP;
    if (p & QFileDevice::ReadOther)
        m |= S_IROTH;
    if (p & QFileDevice::WriteOther)
        m |= S_IWOTH;
    if (p & QFileDevice::ExeOther)
        m |= S_IXOTH;
    return m;
}

// write() may take fewer bytes than asked, so the rest is offered again: if 60 of 100 bytes are
// taken, the next call starts at data + 60 with 40 left. On false, errno is still that of the
// failed write, which writeData reports, and a part of the data may already be in the file.
bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

SaveFile::SaveFile(const QString &path, QObject *parent)
    : QIODevice(parent)
    , m_path(path)
{
}

SaveFile::~SaveFile()
{
    discard();
}

bool SaveFile::open(OpenMode mode)
{
    // ReadWrite contains the ReadOnly bit, so it is refused too. A second open would lose the
    // first descriptor and temporary name.
    if (isOpen() || (mode & ReadOnly) || !(mode & WriteOnly) || (mode & Append)) {
        setErrorString(QStringLiteral("only a new file can be written"));
        return false;
    }
    const QFileInfo info(m_path);
    if (info.fileName().isEmpty()) {
        setErrorString(QStringLiteral("no file name"));
        return false;
    }
    // A hidden name beside the file, so that the rename stays on one file
    // system; mkostemp creates it with O_EXCL and mode 0600.
    m_tempPath = QFile::encodeName(info.absolutePath()) + "/." + QFile::encodeName(info.fileName()) + ".XXXXXX";
    // mkostemp overwrites the six X in place, so m_tempPath then holds the real name that commit
    // and discard need.
    m_fd = ::mkostemp(m_tempPath.data(), O_CLOEXEC);
    if (m_fd < 0) {
        setErrorString(systemError(errno));
        m_tempPath.clear();
        return false;
    }
    m_failed = false;
    return QIODevice::open(mode | Unbuffered);
}

bool SaveFile::setPermissions(QFileDevice::Permissions permissions)
{
    if (m_fd < 0)
        return false;
    // fchmod acts on the descriptor, whatever now lies at the name, and the umask does not reduce
    // the mode.
    if (::fchmod(m_fd, modeOf(permissions)) != 0) {
        setErrorString(systemError(errno));
        return false;
    }
    return true;
}

qint64 SaveFile::readData(char *, qint64)
{
    return -1;
}

qint64 SaveFile::writeData(const char *data, qint64 size)
{
    // After one failed write later ones are refused, since their bytes would follow a gap.
    if (m_fd < 0 || m_failed)
        return -1;
    if (!writeAll(m_fd, data, size)) {
        m_failed = true;
        setErrorString(systemError(errno));
        return -1;
    }
    return size;
}

bool SaveFile::commit()
{
    if (m_fd < 0) {
        setErrorString(QStringLiteral("not open"));
        return false;
    }
    QIODevice::close();
    bool ok = !m_failed;
    // The bytes must be on disk before the rename, or a crash soon after it could leave the new
    // name with missing contents.
    if (ok && ::fsync(m_fd) != 0) {
        setErrorString(systemError(errno));
        ok = false;
    }
    // close() stands first in the condition so that it runs after a failure too; testing ok second
    // keeps the earlier error text.
    if (::close(m_fd) != 0 && ok) {
        setErrorString(systemError(errno));
        ok = false;
    }
    // Reset at once, so that discard in the destructor cannot close a number the system may have
    // given to another file.
    m_fd = -1;
    // rename() replaces the entry at the path itself: a link there is
    // replaced, its target never touched; a folder there makes it fail.
    if (ok && ::rename(m_tempPath.constData(), QFile::encodeName(m_path).constData()) != 0) {
        setErrorString(systemError(errno));
        ok = false;
    }
    if (!ok)
        ::unlink(m_tempPath.constData());
    m_tempPath.clear();
    return ok;
}

void SaveFile::cancelWriting()
{
    discard();
}

// Both members are reset here, so a repeated call, or the destructor after commit, finds nothing
// to do.
void SaveFile::discard()
{
    if (isOpen())
        QIODevice::close();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.isEmpty()) {
        ::unlink(m_tempPath.constData());
        m_tempPath.clear();
    }
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error,
                         QFileDevice::Permissions permissions)
{
    SaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(permissions)
        || file.write(bytes) != bytes.size() || !file.commit()) {
        // The text is taken before cancelWriting, because closing a QIODevice can reset its error
        // string.
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

namespace {

// The buffer is the QByteArray that readFile hands over. A resize may move the bytes, so the
// pointer returned earlier is no longer valid after the next call.
char *growByteArray(void *buffer, std::size_t size)
{
    auto *bytes = static_cast<QByteArray *>(buffer);
    bytes->resize(qsizetype(size));
    return bytes->data();
}

} // namespace

ReadResult readFile(const QString &path, qint64 maxBytes, QByteArray *bytes, Links links, FileFacts *facts)
{
    bytes->clear();
    std::size_t got = 0;
    const ReadResult result =
        readBoundedFile(QFile::encodeName(path).constData(), maxBytes, links, bytes, growByteArray, &got, facts);
    if (result != ReadResult::Read)
        bytes->clear();
    return result;
}

ReadResult readFileNoFollow(const QString &path, qint64 maxBytes, QByteArray *bytes)
{
    return readFile(path, maxBytes, bytes, Links::Refuse);
}

ReadResult streamFile(const QString &path, qint64 maxBytes, const ChunkSink &sink, Links links)
{
    return streamBoundedFile(QFile::encodeName(path).constData(), maxBytes, links, sink);
}

bool appendToBoundedLog(const QString &path, const QByteArray &line, qint64 maxBytes)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW turns a link into ELOOP, and O_NONBLOCK makes a FIFO without a reader fail
    // instead of wait. The second open adds O_EXCL, so it fails if something took the name in
    // between.
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(name.constData(), flags, 0600);
    // A link in its place is removed and a new log made there.
    if (fd < 0 && errno == ELOOP && ::unlink(name.constData()) == 0)
        fd = ::open(name.constData(), flags | O_EXCL, 0600);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // Past the bound the log starts over; appends then write from the start.
    if (ok && st.st_size + line.size() > maxBytes)
        ok = ::ftruncate(fd, 0) == 0;
    // The bound only decides whether to empty the file: with maxBytes 1000, a 980-byte log takes a
    // 20-byte line, a 981-byte one is emptied first, and a line of 1200 bytes is still written
    // whole.
    if (ok)
        ok = writeAll(fd, line.constData(), line.size());
    ::close(fd);
    return ok;
}

} // namespace lv
