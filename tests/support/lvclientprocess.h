#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include "lvuserhome.h"
#include "lvxdotool.h"

// The real client program on a real X display: one desktop user's folders,
// the running `lorvanet` and the "lorvanet.ui" lines it logs (what the user
// sees), and its windows by title.
namespace lvclient {

inline const int LoginWaitMs = 60000;

inline QString binDir()
{
    return qEnvironmentVariable("LORVANET_BIN_DIR");
}

inline QStringList run(const QString &program, const QStringList &args, const QProcessEnvironment &env = {},
                int *exitCode = nullptr)
{
    QProcess p;
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(20000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Why the real programs cannot run here (no X display, `programs` not
// built), or empty. The shots folder is made on the way.
inline QString notReady(const QStringList &programs = {QStringLiteral("lorvanet")})
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("needs an X display (runs under xvfb)");
    for (const QString &program : programs) {
        if (!QFileInfo::exists(binDir() + QLatin1Char('/') + program))
            return program + QStringLiteral(" is not built");
    }
    QDir().mkpath(binDir() + QStringLiteral("/../shots"));
    return QString();
}

// A picture of X window `window` ("root": the screen) in the shots folder,
// as `name`.png, to look at after the run.
inline void shoot(const QString &window, const QString &name)
{
    run(QStringLiteral("import"),
        {QStringLiteral("-window"), window, binDir() + QStringLiteral("/../shots/") + name + QStringLiteral(".png")});
}

// X windows whose title matches `pattern` (a regular expression).
inline QStringList windows(const QString &pattern)
{
    return lvtest::xdotool({"search", "--name", pattern});
}

// One user of the desktop: per-user folders of their own, and the platform.ini.
class Home : public LvUserHome
{
public:
    QString loginFolder() const { return filePath("data/lorvanet/login"); }
    QProcessEnvironment env() const { return LvUserHome::env("lorvanet.ui.info=true;lorvanet.ui.debug=true"); }
    // The record that an earlier session left: account, password, choices.
    bool writeRecord(const QString &user, const QString &password, int remember, int autoLogin) const
    {
        int code = -1;
        run(binDir() + "/lvloginrecord",
            {user, password, QString::number(remember), QString::number(autoLogin)}, env(), &code);
        return code == 0;
    }
    // The hot keys `account` set in an earlier session, as hotkey.ini holds them.
    bool writeHotkeys(const QString &account, const QByteArray &ini) const
    {
        const QString folder = filePath(QStringLiteral("data/lorvanet/settings/") + account);
        QFile file(folder + QStringLiteral("/hotkey.ini"));
        return QDir().mkpath(folder) && file.open(QIODevice::WriteOnly) && file.write(ini) == ini.size();
    }
};

// A running `lorvanet` and the lines it logged.
class Client
{
public:
    // `extra` adds to, or replaces in, the home's environment.
    explicit Client(const Home &home, const QProcessEnvironment &extra = {})
    {
        QProcessEnvironment env = home.env();
        env.insert(extra);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(binDir() + "/lorvanet", {});
        m_process.waitForStarted(20000);
    }
    ~Client()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QStringList lines()
    {
        m_err += m_process.readAllStandardError();
        m_process.readAllStandardOutput();
        QStringList out;
        // Qt's default message pattern puts the category in front.
        const QString prefix = QStringLiteral("lorvanet.ui: ");
        for (const QByteArray &l : m_err.split('\n')) {
            const QString line = QString::fromUtf8(l);
            out << (line.startsWith(prefix) ? line.mid(prefix.size()) : line);
        }
        return out;
    }
    bool saw(const QString &line) { return lines().contains(line); }
    int count(const QString &prefix)
    {
        int n = 0;
        for (const QString &l : lines())
            n += l.startsWith(prefix) ? 1 : 0;
        return n;
    }
    bool running() const { return m_process.state() == QProcess::Running; }
    QString log() { return lines().join('\n'); }
    qint64 pid() const { return m_process.processId(); }
    // True when the program ended by itself, with exit code 0, within `ms`.
    bool endsCleanly(int ms)
    {
        return m_process.waitForFinished(ms) && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
    QByteArray m_err;
};

// The visible login windows (title "Lorvanet游戏中心") of `client`.
inline QStringList loginWindows(const Client &client)
{
    return lvtest::xWindowsOf(client.pid(), QStringLiteral("^Lorvanet游戏中心$"));
}

// The login window of `client` gets the keyboard and the user presses Return.
inline bool pressReturnInLoginWindow(Client &client)
{
    return lvtest::pressKeyInWindow(client.pid(), QStringLiteral("^Lorvanet游戏中心$"), QStringLiteral("Return"),
                                    LoginWaitMs);
}

} // namespace lvclient
