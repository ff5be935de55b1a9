#include "lvfileread.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lv {

namespace {

// What is read beyond the size fstat gave, a step at a time: a file that
// grows while it is read is read only up to one byte past the budget.
constexpr std::int64_t ReadStep = 64 * 1024;

struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

char *growString(void *buffer, std::size_t size)
{
    auto *s = static_cast<std::string *>(buffer);
    s->resize(size);
    return &(*s)[0];
}

// Opens `path` as the reading point does; Read when `file` holds a regular
// file of at most `maxBytes` (`*size` by fstat), ready for blocking reads.
ReadResult openRegularFile(const char *path, std::int64_t maxBytes, Links links, Descriptor *file,
                           std::int64_t *size, FileFacts *facts)
{
    if (facts)
        *facts = FileFacts();
    if (!path || !*path)
        return ReadResult::Missing;
    // O_NONBLOCK: opening a FIFO with no writer or a device does not wait;
    // O_NOCTTY: a terminal named here never becomes ours.
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (links == Links::Refuse)
        flags |= O_NOFOLLOW;
    do
        file->fd = ::open(path, flags);
    while (file->fd < 0 && errno == EINTR);
    if (file->fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return ReadResult::Missing;
        // ELOOP: a link where none is followed; ENXIO: a socket or a device
        // with nothing behind it.
        return errno == ELOOP || errno == ENXIO || errno == EISDIR ? ReadResult::NotAFile : ReadResult::Failed;
    }
    struct stat st;
    if (::fstat(file->fd, &st) != 0)
        return ReadResult::Failed;
    if (facts) {
        facts->opened = true;
        facts->mode = std::uint32_t(st.st_mode);
        facts->uid = std::uint32_t(st.st_uid);
        facts->size = std::int64_t(st.st_size);
    }
    if (!S_ISREG(st.st_mode))
        return ReadResult::NotAFile;
    if (std::int64_t(st.st_size) > maxBytes)
        return ReadResult::TooLarge;
    *size = std::int64_t(st.st_size);
    // Regular files do not block; reads may go on as usual.
    const int fl = ::fcntl(file->fd, F_GETFL);
    if (fl >= 0)
        ::fcntl(file->fd, F_SETFL, fl & ~O_NONBLOCK);
    return ReadResult::Read;
}

} // namespace

ReadResult readBoundedFile(const char *path, std::int64_t maxBytes, Links links, void *buffer, GrowBuffer grow,
                           std::size_t *got, FileFacts *facts)
{
    *got = 0;
    Descriptor file;
    std::int64_t size = 0;
    const ReadResult opened = openRegularFile(path, maxBytes, links, &file, &size, facts);
    if (opened != ReadResult::Read)
        return opened;

    std::int64_t room = size;
    // One byte past the size seen, so that a file that grew is noticed.
    room += 1;
    char *data = grow(buffer, std::size_t(room));
    std::int64_t at = 0;
    for (;;) {
        if (at == room) {
            if (at > maxBytes)
                break;
            room = std::min<std::int64_t>(maxBytes + 1, at + ReadStep);
            data = grow(buffer, std::size_t(room));
        }
        const ssize_t n = ::read(file.fd, data + at, std::size_t(room - at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            grow(buffer, 0);
            return ReadResult::Failed;
        }
        if (n == 0)
            break;
        at += n;
    }
    if (at > maxBytes) {
        grow(buffer, 0);
        return ReadResult::TooLarge;
    }
    grow(buffer, std::size_t(at));
    *got = std::size_t(at);
    return ReadResult::Read;
}

ReadResult readBoundedFile(const char *path, std::int64_t maxBytes, Links links, std::string *bytes,
                           FileFacts *facts)
{
    std::size_t got = 0;
    const ReadResult result = readBoundedFile(path, maxBytes, links, bytes, growString, &got, facts);
    if (result != ReadResult::Read)
        bytes->clear();
    return result;
}

ReadResult streamBoundedFile(const char *path, std::int64_t maxBytes, Links links, const ChunkSink &sink,
                             FileFacts *facts)
{
    Descriptor file;
    std::int64_t size = 0;
    const ReadResult opened = openRegularFile(path, maxBytes, links, &file, &size, facts);
    if (opened != ReadResult::Read)
        return opened;
    std::vector<char> chunk(std::size_t(std::min<std::int64_t>(ReadStep, size + 1)));
    std::int64_t at = 0;
    for (;;) {
        const ssize_t n = ::read(file.fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return ReadResult::Failed;
        if (n == 0)
            return ReadResult::Read;
        at += n;
        // A file that grew past its budget since fstat.
        if (at > maxBytes)
            return ReadResult::TooLarge;
        if (!sink(chunk.data(), std::size_t(n)))
            return ReadResult::Read;
    }
}

std::string whyNotRead(ReadResult result, const FileFacts &facts, std::int64_t maxBytes)
{
    switch (result) {
    case ReadResult::Read:
    case ReadResult::Missing:
        return std::string();
    case ReadResult::TooLarge:
        return "it is larger than " + std::to_string(maxBytes) + " bytes";
    case ReadResult::NotAFile:
        if (!facts.opened)
            return "it is a link or no plain file";
        if (S_ISDIR(facts.mode))
            return "it is a folder";
        if (S_ISFIFO(facts.mode))
            return "it is a FIFO";
        if (S_ISCHR(facts.mode) || S_ISBLK(facts.mode))
            return "it is a device";
        if (S_ISSOCK(facts.mode))
            return "it is a socket";
        return "it is not a plain file";
    case ReadResult::Failed:
        return "it could not be read";
    }
    return std::string();
}

} // namespace lv
