/*
 * Finds out within a time limit whether the session bus named in the environment is alive, and
 * switches it off in the environment if it stays silent. The address is first reduced to one local
 * socket name, then that socket is connected to and spoken to by hand, without libdbus, because
 * each wait must have an end. One clock started before the connect runs through both sends and
 * both receives, so waitMs bounds the whole exchange and not each step. Only silence switches the
 * bus off; a socket that cannot be reached counts as no bus.
 */
#include "lvsessionbus.h"

#include <QElapsedTimer>
#include <QList>
#include <QtGlobal>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace lv {

namespace {

QByteArray unescape(const QByteArray &value)
{
    return QByteArray::fromPercentEncoding(value);
}

// Counts from the start of `message`, so a message has to be built in its own array and joined to
// other bytes afterwards.
void align(QByteArray &message, int to)
{
    while (message.size() % to != 0)
        message.append('\0');
}

void appendUint32(QByteArray &message, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        message.append(char((value >> (8 * i)) & 0xff));
}

// The bus's own Hello call, the first message of every client (little endian).
QByteArray helloMessage()
{
    // The explicit length keeps the zero byte inside the literal, which would otherwise end the
    // text after two bytes.
    QByteArray message("l\x01\x00\x01", 4);
    appendUint32(message, 0); // body length
    appendUint32(message, 1); // serial
    appendUint32(message, 0); // header fields' length, set below
    const int fieldsStart = 16;
    const struct {
        char code;
        char type;
        const char *value;
    } fields[] = {
        { 1, 'o', "/org/freedesktop/DBus" },
        { 6, 's', "org.freedesktop.DBus" },
        { 2, 's', "org.freedesktop.DBus" },
        { 3, 's', "Hello" },
    };
    for (const auto &field : fields) {
        // Each header field starts on a multiple of 8. The first begins at 16 and ends at 46, so
        // the second begins at 48.
        align(message, 8);
        message.append(field.code);
        message.append('\x01');
        message.append(field.type);
        message.append('\0');
        appendUint32(message, quint32(std::strlen(field.value)));
        message.append(field.value);
        message.append('\0');
    }
    // Taken before the last padding, which the protocol does not count: the fields end at byte
    // 126, giving 110, and the message is then padded to 128.
    const quint32 length = quint32(message.size() - fieldsStart);
    for (int i = 0; i < 4; ++i)
        message[12 + i] = char((length >> (8 * i)) & 0xff);
    align(message, 8);
    return message;
}

// Writes all of `bytes` or gives up at the deadline.
bool sendAll(int fd, const QByteArray &bytes, const QElapsedTimer &clock, int waitMs)
{
    qint64 sent = 0;
    while (sent < bytes.size()) {
        pollfd p { fd, POLLOUT, 0 };
        const int left = int(waitMs - clock.elapsed());
        // The time left is worked out anew in each round, so a peer that takes a few bytes at a
        // time cannot stretch the limit.
        if (left <= 0 || ::poll(&p, 1, left) <= 0)
            return false;
        // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE could end the
        // program.
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (n > 0)
            sent += n;
    }
    return true;
}

// Reads until `enough` says the answer is whole or the deadline passes.
bool receive(int fd, QByteArray &answer, bool (*enough)(const QByteArray &), const QElapsedTimer &clock, int waitMs)
{
    // `enough` sees everything gathered so far, so an answer may arrive in pieces of any size.
    while (!enough(answer)) {
        pollfd p { fd, POLLIN, 0 };
        const int left = int(waitMs - clock.elapsed());
        if (left <= 0 || ::poll(&p, 1, left) <= 0)
            return false;
        char buffer[512];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0)
            return false;
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (n > 0)
            answer.append(buffer, int(n));
    }
    return true;
}

enum class Greeting { Answered, Silent, NoBus };

// The result starts as Silent and changes only on a failed connect or a finished exchange, so a
// timeout at any step needs no code of its own.
Greeting greet(const QByteArray &socketName, int waitMs)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const bool abstract = socketName.startsWith('@');
    const QByteArray name = abstract ? socketName.mid(1) : socketName;
    // One byte of sun_path stays free, for the leading zero of an abstract name or the closing
    // zero of a path.
    if (name.isEmpty() || size_t(name.size()) >= sizeof address.sun_path)
        return Greeting::NoBus;
    std::memcpy(address.sun_path + (abstract ? 1 : 0), name.constData(), size_t(name.size()));
    // An abstract name is as long as the length says, so no closing zero is counted: "@abc" gives
    // 1 + 3 bytes after the offset, "/abc" gives 4 + 1.
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + name.size()
                                       + (abstract ? 0 : 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Greeting::NoBus;
    QElapsedTimer clock;
    clock.start();
    Greeting result = Greeting::Silent;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), length) != 0 && errno != EAGAIN
        && errno != EINPROGRESS) {
        result = Greeting::NoBus;
    } else {
        // Sign-in as libdbus does it, then Hello: a bus is alive once it
        // answered both.
        const QByteArray uid = QByteArray::number(qulonglong(::getuid())).toHex();
        QByteArray answer;
        // The protocol wants a zero byte before the first command. The user id goes out as the hex
        // form of its decimal digits: 1000 becomes 31303030.
        if (sendAll(fd, QByteArray(1, '\0') + "AUTH EXTERNAL " + uid + "\r\n", clock, waitMs)
            && receive(fd, answer, [](const QByteArray &a) { return a.contains("\r\n"); }, clock, waitMs)) {
            if (!answer.startsWith("OK ")) {
                // It answered, if not as hoped: libdbus will hear that at once as well.
                result = Greeting::Answered;
            } else {
                // A fresh buffer, so the sign-in line does not count towards the 16 bytes, the
                // fixed part of a message header.
                QByteArray reply;
                if (sendAll(fd, "BEGIN\r\n" + helloMessage(), clock, waitMs)
                    && receive(fd, reply, [](const QByteArray &a) { return a.size() >= 16; }, clock, waitMs))
                    result = Greeting::Answered;
            }
        }
    }
    ::close(fd);
    return result;
}

} // namespace

QByteArray sessionBusSocket(const QByteArray &address, const QByteArray &runtimeDir)
{
    for (const QByteArray &entry : address.split(';')) {
        if (!entry.startsWith("unix:"))
            continue;
        for (const QByteArray &pair : entry.mid(5).split(',')) {
            const int equals = pair.indexOf('=');
            const QByteArray key = pair.left(equals);
            // Unescaped only after the splits, so an escaped comma or semicolon in a value does
            // not cut it in two.
            const QByteArray value = unescape(pair.mid(equals + 1));
            if (key == "path")
                return value;
            if (key == "abstract")
                return '@' + value;
            if (key == "runtime" && value == "yes" && !runtimeDir.isEmpty())
                return runtimeDir + "/bus";
        }
    }
    return QByteArray();
}

bool keepSessionBusOnlyIfItAnswers(int waitMs)
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray socketName = sessionBusSocket(address, qgetenv("XDG_RUNTIME_DIR"));
    // True also covers an address without a local socket and a socket nobody listens on, where
    // there is nothing to wait for.
    if (socketName.isEmpty() || greet(socketName, waitMs) != Greeting::Silent)
        return true;
    qWarning("The session bus at %s did not answer in %d ms; running without it", socketName.constData(), waitMs);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    return false;
}

} // namespace lv
