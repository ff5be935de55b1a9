/*
 * Sets an InstallerServer against clients on real local sockets and checks its answers, its
 * refusals and its hold on the socket file. The handler from recorder() notes each request in
 * m_handled and answers with the sum of its two parameters, so an answer shows which request it
 * belongs to. The server works from the test thread's event loop, so blocking clients run on a
 * second thread or in a forked child while the test thread keeps processing events. A last test
 * covers the reading and writing of single entries in an ini file.
 */
#include <future>

#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <unistd.h>

#include "iniprofile.h"
#include "installerlink.h"
#include "installerserver.h"

using namespace lvinstaller;

// The channel between the setup engine and the installer: whole frames are
// answered however they arrive, anything else ends the connection, and one
// installer holds the socket at a time.
class TestInstallerChannel : public QObject
{
    Q_OBJECT

private:
    // Shared by the tests of one run. Most of them listen on the same default path in turn, so
    // listen() has to succeed where an earlier server has been.
    QTemporaryDir m_dir;
    QList<Request> m_handled;

    QString path(const QString &name = QStringLiteral("installer@test")) const { return m_dir.filePath(name); }

    // The sum lets a test tell answers apart: 200 and 50 come back as 250. The handler keeps a
    // pointer to the test object, whose list it appends to.
    InstallerServer::Handler recorder()
    {
        return [this](const Request &r) {
            m_handled << r;
            return r.wParam + r.lParam;
        };
    }

    // Runs `job` as a blocking engine would, on a thread of its own, while
    // this thread's event loop lets the server answer.
    template <typename Job>
    static auto asEngine(Job job)
    {
        // The async policy is needed: a deferred job would never report ready, and the loop below
        // would not end.
        auto done = std::async(std::launch::async, job);
        // The zero wait only polls, so the thread goes straight back to the events that the server
        // needs to accept, read and answer.
        while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Hands on the job's result, or throws again here what the job threw on its thread.
        return done.get();
    }

    // A socket file left by a process that ended without removing it.
    static void leaveStaleSocket(const QString &file)
    {
        // bind() creates the file and close() does not remove it, so a path remains on which
        // nobody listens.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        qstrncpy(addr.sun_path, QFile::encodeName(file).constData(), sizeof addr.sun_path);
        QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0);
        ::close(fd);
    }

    // Exit code of a child that, as user `uid`, connects to `file`, sends a
    // query and reads: 0 when the connection ends unanswered, 1 when an
    // answer came, 2 when it could not connect at all.
    static int connectAsUser(const QString &file, uid_t uid)
    {
        // Name and frame are built before the fork, so the child only reads finished buffers.
        const QByteArray name = QFile::encodeName(file);
        const QByteArray frame = encodeRequest({WM_INSTALLER_QUERY, 0, 0});
        const pid_t child = ::fork();
        if (child == 0) {
            // The group goes first, because a process that has given up root may no longer change
            // it. The number of the user serves as the group too, and exit code 3 matches none of
            // the results the test expects.
            if (::setgid(uid) != 0 || ::setuid(uid) != 0)
                ::_exit(3);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            qstrncpy(addr.sun_path, name.constData(), sizeof addr.sun_path);
            if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
                ::_exit(2);
            // A refused peer may already be cut off: no SIGPIPE.
            (void)!::send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL);
            // read() blocks until an answer or the end of the connection. End of file gives 0 and
            // a reset gives -1, and both count as unanswered.
            char answer[AnswerSize];
            ::_exit(::read(fd, answer, sizeof answer) > 0 ? 1 : 0);
        }
        int status = 0;
        // The server answers or refuses on this thread's event loop.
        while (::waitpid(child, &status, WNOHANG) == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // A child killed by a signal gives -1, which cannot pass for one of its own exit codes.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so counts of handled
    // requests start from zero.
    void init() { m_handled.clear(); }

    void framesInPiecesAreAnsweredWhole()
    {
        InstallerServer server(recorder());
        QVERIFY(server.listen(path()));
        QLocalSocket engine;
        engine.connectToServer(path());
        QVERIFY(engine.waitForConnected(5000));

        const QByteArray first = encodeRequest({WM_INSTALLER_PROGRESS, 200, 50});
        // Flushing byte by byte and letting the event loop run in between makes the server meet
        // the frame in fragments, which it has to collect before it answers 200 + 50.
        for (const char byte : first) {
            engine.write(&byte, 1);
            engine.flush();
            QTest::qWait(1);
        }
        QTRY_COMPARE(engine.bytesAvailable(), qint64(AnswerSize));
        QCOMPARE(decodeAnswer(engine.read(AnswerSize)), qint64(250));

        // Two requests in one write get two answers, in order.
        engine.write(encodeRequest({WM_INSTALLER_QUERY, 1, 2}) + encodeRequest({WM_INSTALLER_CLOSE, 3, 4}));
        // Waiting for both answers before reading keeps the order checkable: 1 + 2 gives 3 for the
        // query, 3 + 4 gives 7 for the close. With the first frame that makes three handled
        // requests.
        QTRY_COMPARE(engine.bytesAvailable(), qint64(2 * AnswerSize));
        QCOMPARE(decodeAnswer(engine.read(AnswerSize)), qint64(3));
        QCOMPARE(decodeAnswer(engine.read(AnswerSize)), qint64(7));
        QCOMPARE(m_handled.size(), 3);
        QCOMPARE(m_handled.at(0).message, WM_INSTALLER_PROGRESS);
    }

    // The first row spoils one byte of a valid frame. The next two keep the frame intact and use
    // the numbers just outside the accepted range, which runs from WM_APP + 0x80 to WM_APP + 0x84.
    void malformedFrameEndsTheConnection_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QByteArray badMagic = encodeRequest({WM_INSTALLER_QUERY, 0, 0});
        badMagic[0] = 'X';
        QTest::newRow("wrong magic") << badMagic;
        QTest::newRow("message below the five") << encodeRequest({WM_APP + 0x7f, 0, 0});
        QTest::newRow("message above the five") << encodeRequest({WM_APP + 0x85, 0, 0});
        QTest::newRow("text") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    }

    void malformedFrameEndsTheConnection()
    {
        QFETCH(QByteArray, frame);
        InstallerServer server(recorder());
        QVERIFY(server.listen(path()));
        QLocalSocket engine;
        engine.connectToServer(path());
        QVERIFY(engine.waitForConnected(5000));
        // A valid query follows the bad frame in the same write. It must stay unanswered too: the
        // server ends the connection and does not search for the next good frame.
        engine.write(frame + encodeRequest({WM_INSTALLER_QUERY, 0, 0}));
        QTRY_COMPARE(engine.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(engine.bytesAvailable(), qint64(0));
        QVERIFY(m_handled.isEmpty());
    }

    void oneInstallerAtATime()
    {
        InstallerServer first(recorder());
        QVERIFY(first.listen(path()));
        InstallerServer second(recorder());
        QString error;
        QVERIFY(!second.listen(path(), &error));
        QVERIFY(!error.isEmpty());
        // The first still answers: its socket was left alone.
        const std::optional<qint64> answer = asEngine([p = path()] {
            // The link is created, used and destroyed on the engine's thread. A failed connection
            // gives nullopt, which differs from the expected 4 + 5.
            InstallerLink link;
            return link.connectTo(p, 5000) ? link.send(WM_INSTALLER_QUERY, 4, 5) : std::nullopt;
        });
        QCOMPARE(answer, std::optional<qint64>(9));
    }

    // Counterpart of oneInstallerAtATime(): a socket file alone must not block listen(), only a
    // server that still holds it.
    void staleSocketIsReplaced()
    {
        const QString stale = path(QStringLiteral("installer@stale"));
        leaveStaleSocket(stale);
        InstallerServer server(recorder());
        QVERIFY(server.listen(stale));
        const std::optional<qint64> answer = asEngine([stale] {
            InstallerLink link;
            return link.connectTo(stale, 5000) ? link.send(WM_INSTALLER_PROGRESS, 1, 1) : std::nullopt;
        });
        QCOMPARE(answer, std::optional<qint64>(2));
    }

    void engineWaitsForItsOwnInstaller()
    {
        InstallerServer server(recorder());
        QVERIFY(server.listen(path()));
        // The server lives in this very process, so our own process id is the one the link should
        // find at the other end.
        const bool ours = asEngine([p = path()] {
            InstallerLink link;
            return link.connectTo(p, 2000, QCoreApplication::applicationPid());
        });
        QVERIFY(ours);
        const bool other = asEngine([p = path()] {
            InstallerLink link;
            // An id that is not ours must not be accepted although the server is reachable. The
            // short timeout keeps this expected failure quick.
            return link.connectTo(p, 300, QCoreApplication::applicationPid() + 100000);
        });
        QVERIFY(!other);
    }

    void engineSeesTheInstallerGo()
    {
        // Held by pointer so that the test can destroy the server while the engine is still
        // connected.
        auto server = std::make_unique<InstallerServer>(recorder());
        QVERIFY(server->listen(path()));
        std::promise<void> serverGone;
        std::shared_future<void> gone = serverGone.get_future().share();
        // Started directly and not through asEngine(), because this thread has to act between the
        // engine's two requests.
        auto engine = std::async(std::launch::async, [p = path(), gone] {
            InstallerLink link;
            link.connectTo(p, 5000);
            const std::optional<qint64> first = link.send(WM_INSTALLER_QUERY, 1, 1);
            gone.wait();
            return std::make_pair(first, link.send(WM_INSTALLER_QUERY, 0, 0, 5000));
        });
        // The order matters: the first request is handled, then the server goes, and only then is
        // the engine released for its second send. That one must return nullopt because the
        // connection is gone.
        QTRY_COMPARE(m_handled.size(), 1);
        server.reset();
        serverGone.set_value();
        const auto answers = engine.get();
        QCOMPARE(answers.first, std::optional<qint64>(2));
        QCOMPARE(answers.second, std::nullopt);
    }

    // Even through a socket file others may reach, only our own user is answered.
    void otherUsersAreRefused()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to connect as another user");
        const uid_t nobody = 65534;
        QTemporaryDir open;
        // QTemporaryDir makes its directory for the owner alone, so another user could not even
        // reach the socket inside it.
        QVERIFY(::chmod(QFile::encodeName(open.path()).constData(), 0755) == 0);
        const QString file = open.filePath(QStringLiteral("installer@test"));
        InstallerServer server(recorder());
        QVERIFY(server.listen(file));
        // Connecting to a Unix socket needs write permission on its file.
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0777) == 0);
        // The same connection as ourselves is answered: the socket is reachable.
        QCOMPARE(connectAsUser(file, ::geteuid()), 1);
        QCOMPARE(m_handled.size(), 1);
        // 0 and not 2: the other user did connect and was then cut off, so the refusal comes from
        // the server and not from file permissions. The handler saw nothing, so the count stays at
        // 1.
        QCOMPARE(connectAsUser(file, nobody), 0);
        QCOMPARE(m_handled.size(), 1);
    }

    void profileKeepsOtherEntries()
    {
        const QString file = m_dir.filePath(QStringLiteral("zkinstallparameters.ini"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("; engine notes\n[other]\nInstallDir=keep\n[Setup]\nInstallDir = /old, with comma\nExtra=1\n");
        f.close();
        // Section and key match whatever their case, the blanks around the equals sign are
        // dropped, and a comma stays part of the value.
        QCOMPARE(IniProfile::readString(file, QStringLiteral("setup"), QStringLiteral("installdir")),
                 QStringLiteral("/old, with comma"));
        QVERIFY(IniProfile::writeString(file, QStringLiteral("setup"), QStringLiteral("InstallDir"), QStringLiteral("/new dir")));
        QVERIFY(IniProfile::writeString(file, QStringLiteral("setup"), QStringLiteral("SetAutoRun"), QStringLiteral("1")));
        // A line break in a value would start a new line in the file, here a section header, so
        // the write is refused and the file stays as it was.
        QVERIFY(!IniProfile::writeString(file, QStringLiteral("setup"), QStringLiteral("SetAutoRun"), QStringLiteral("1\n[x]")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The changed entry keeps its place and its spelling, the new one joins the end of its
        // section, and the comment and the entry of the same name under [other] are untouched.
        QCOMPARE(f.readAll(), QByteArray("; engine notes\n[other]\nInstallDir=keep\n[Setup]\nInstallDir=/new dir\nExtra=1\n"
                                         "SetAutoRun=1\n"));
        QCOMPARE(IniProfile::readString(m_dir.filePath(QStringLiteral("none.ini")), QStringLiteral("setup"),
                                        QStringLiteral("InstallDir"), QStringLiteral("ddd")),
                 QStringLiteral("ddd"));
    }
};

QTEST_GUILESS_MAIN(TestInstallerChannel)
#include "tst_installerchannel.moc"
