#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The one way our programs read a file of their own (per-user files,
// configuration, keys, pictures shown from disk, the desktop entry, the
// setup programs' files, the Almanac library's configuration). Plain C++
// without Qt, so that libAlmanac.so links it as well as the platform layer.
//
// The file is opened without blocking (a FIFO with no writer, a device), is
// judged on the open descriptor and read only when it is a regular file, and
// never more than its budget is read: a FIFO, a folder, /dev/zero or
// /dev/urandom behind a link costs one open and one fstat.
namespace lv {

enum class ReadResult { Read, Missing, NotAFile, TooLarge, Failed };

// A symbolic link at the path itself: followed (a link the player made to a
// regular file works), or refused (NotAFile) where a planted link must never
// be read through: per-user files we also write, the key, chat pictures.
enum class Links { Follow, Refuse };

// What fstat told of the opened file; filled whenever the file was opened.
struct FileFacts
{
    bool opened = false;
    std::uint32_t mode = 0; // st_mode, kind and permission bits
    std::uint32_t uid = 0;
    std::int64_t size = 0;
};

// Room for `size` bytes in all at the start of the caller's buffer.
using GrowBuffer = char *(*)(void *buffer, std::size_t size);

// Reads the file at `path` into the caller's buffer: at most `maxBytes`; a
// file of more (at open or while it is read) is TooLarge and nothing of it is
// kept. `*got` is the number of bytes read (0 unless Read).
ReadResult readBoundedFile(const char *path, std::int64_t maxBytes, Links links, void *buffer, GrowBuffer grow,
                           std::size_t *got, FileFacts *facts = nullptr);

// The same into a std::string (cleared unless Read).
ReadResult readBoundedFile(const char *path, std::int64_t maxBytes, Links links, std::string *bytes,
                           FileFacts *facts = nullptr);

// Gets the next bytes of a file read as a stream; false ends the reading there
// (the reading then says Read: the caller knows why it stopped).
using ChunkSink = std::function<bool(const char *data, std::size_t size)>;

// The same rules, for a reader that needs the bytes in turn and not at once
// (a digest, a comparison): the file is handed to `sink` a chunk at a time.
// A file found larger than `maxBytes` while it is read is TooLarge, though its
// first chunks have been handed over: the caller drops what it made of them.
ReadResult streamBoundedFile(const char *path, std::int64_t maxBytes, Links links, const ChunkSink &sink,
                             FileFacts *facts = nullptr);

// A word for the log on why a file was not read ("a FIFO", "a folder",
// "larger than 1048576 bytes"...); empty for Read and Missing.
std::string whyNotRead(ReadResult result, const FileFacts &facts, std::int64_t maxBytes);

} // namespace lv
