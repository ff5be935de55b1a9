// Resident memory of the real client program (build/bin/lorvanet, offscreen)
// 20 s after its friends window opened, for an account with 2,000 contacts
// and their cards beside the same client with 3 contacts. It logs in by
// itself from a remembered login. Goals: at most 75 MB with 2,000 contacts,
// at most 60 MB with 3. With --where it also prints where the memory lies:
// the mappings (heap, font files, code, other files) and, where heaptrack is
// installed, what the heap holds (pictures, fonts, style sheets, cards) from
// one more run of each account under it. Prints numbers; no pass or fail.
#include <signal.h>

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include "procstatus.h"
#include "prosodyfixture.h"

namespace {

const QString Password = QStringLiteral("secret");
constexpr int SettleMs = 20000;

QString contact(const QString &owner, int i) { return QStringLiteral("%1c%2").arg(owner).arg(i, 4, 10, QLatin1Char('0')); }

void seed(ProsodyFixture &server, const QString &owner, int contacts)
{
    server.addAccount(owner, Password);
    server.setCard(owner, {{QStringLiteral("username"), owner}, {QStringLiteral("nick_name"), owner}});
    QList<ProsodyFixture::RosterEntry> roster;
    const QStringList groups = {QStringLiteral("我的好友"), QStringLiteral("同事"), QStringLiteral("游戏好友")};
    for (int i = 0; i < contacts; ++i) {
        const QString user = contact(owner, i);
        server.addAccount(user, Password);
        server.setCard(user, {{QStringLiteral("username"), user},
                              {QStringLiteral("nick_name"), QStringLiteral("玩家%1").arg(i)},
                              {QStringLiteral("signature"), QStringLiteral("今天也要开心，一起来玩吧 %1").arg(i)}});
        roster << ProsodyFixture::RosterEntry{user, QStringLiteral("both"), false, {groups.at(i % groups.size())},
                                              QString()};
    }
    server.setRoster(owner, roster);
}

// Where the resident memory of `pid` lies, by the mappings of
// /proc/PID/smaps: the heap (malloc and other anonymous memory), font files,
// the program's and its libraries' code and data, and the rest.
QString residentBreakdown(qint64 pid)
{
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return QStringLiteral("(no smaps)");
    QMap<QString, qint64> kb;
    QMap<QString, qint64> fontKb;
    QString kind;
    QString path;
    for (const QByteArray &raw : smaps.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        if (fields.size() >= 5 && fields.at(0).contains(QLatin1Char('-')) && !fields.at(0).endsWith(QLatin1Char(':'))) {
            path = fields.size() >= 6 ? line.mid(line.indexOf(fields.at(5))) : QString();
            if (path.isEmpty() || path == QLatin1String("[heap]") || path.startsWith(QLatin1String("[anon")))
                kind = QStringLiteral("heap");
            else if (path.contains(QLatin1String("/fonts/")) || path.endsWith(QLatin1String(".ttf"))
                     || path.endsWith(QLatin1String(".ttc")) || path.endsWith(QLatin1String(".otf")))
                kind = QStringLiteral("fonts");
            else if (path.contains(QLatin1String(".so")) || path.endsWith(QLatin1String("/lorvanet")))
                kind = QStringLiteral("code");
            else if (path.startsWith(QLatin1Char('[')))
                kind = QStringLiteral("stacks and kernel");
            else
                kind = QStringLiteral("other files");
            continue;
        }
        if (fields.size() >= 2 && fields.at(0) == QLatin1String("Rss:")) {
            kb[kind] += fields.at(1).toLongLong();
            if (kind == QLatin1String("fonts"))
                fontKb[QFileInfo(path).fileName()] += fields.at(1).toLongLong();
        }
    }
    QStringList parts;
    for (auto it = kb.cbegin(); it != kb.cend(); ++it)
        parts << QStringLiteral("%1 %2 MB").arg(it.key()).arg(double(it.value()) / 1024, 0, 'f', 1);
    QStringList fonts;
    for (auto it = fontKb.cbegin(); it != fontKb.cend(); ++it) {
        if (it.value() >= 256)
            fonts << QStringLiteral("%1 %2 MB").arg(it.key()).arg(double(it.value()) / 1024, 0, 'f', 1);
    }
    return parts.join(QStringLiteral(", ")) + (fonts.isEmpty() ? QString() : QStringLiteral(" (fonts: %1)").arg(fonts.join(QStringLiteral(", "))));
}

// The processes named `name` whose parent is `pid`.
QList<qint64> childrenOf(qint64 pid, const QByteArray &name)
{
    QList<qint64> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...: the name may hold blanks, the fields after it do not.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> after = text.mid(text.lastIndexOf(')') + 2).split(' ');
        const QByteArray comm = text.mid(text.indexOf('(') + 1, text.lastIndexOf(')') - text.indexOf('(') - 1);
        if (after.size() > 1 && after.at(1).toLongLong() == pid && comm == name)
            children << entry.toLongLong();
    }
    return children;
}

// What the heap held when the client was ended under heaptrack, by kind:
// decoded pictures, fonts (FreeType faces, glyphs, fontconfig), style sheets
// and the rest, read from the stacks heaptrack_print gives.
QString heapBreakdown(const QString &recording)
{
    const QString stacks = recording + QStringLiteral(".stacks");
    QProcess print;
    print.start(QStringLiteral("heaptrack_print"),
                {QStringLiteral("-f"), recording, QStringLiteral("--print-leaks"), QStringLiteral("0"),
                 QStringLiteral("--print-peaks"), QStringLiteral("0"), QStringLiteral("--print-allocators"),
                 QStringLiteral("0"), QStringLiteral("--print-temporary"), QStringLiteral("0"), QStringLiteral("-F"), stacks,
                 QStringLiteral("--flamegraph-cost-type"), QStringLiteral("leaked")});
    if (!print.waitForFinished(300000) || print.exitCode() != 0)
        return QStringLiteral("(heaptrack_print failed)");
    QFile file(stacks);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("(no stacks)");
    struct Kind
    {
        const char *name;
        QStringList marks;
        qint64 bytes = 0;
    };
    Kind kinds[] = {{"pictures", {QStringLiteral("QImageData::create")}},
                    {"fonts",
                     {QStringLiteral("FT_"), QStringLiteral("QFreetypeFace"), QStringLiteral("QFontEngine"),
                      QStringLiteral("QFontDatabase"), QStringLiteral("Fc"), QStringLiteral("hb_")}},
                    {"style sheets", {QStringLiteral("QStyleSheetStyle"), QStringLiteral("QCss::")}},
                    {"cards and roster", {QStringLiteral("zkFriendsDatas"), QStringLiteral("gloox::Roster")}},
                    {"other", {}}};
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        const int space = int(line.lastIndexOf(QLatin1Char(' ')));
        if (space < 0)
            continue;
        const QString stack = line.left(space);
        const qint64 bytes = line.mid(space + 1).toLongLong();
        for (Kind &kind : kinds) {
            const bool match = kind.marks.isEmpty()
                || std::any_of(kind.marks.cbegin(), kind.marks.cend(),
                               [&](const QString &mark) { return stack.contains(mark); });
            if (match) {
                kind.bytes += bytes;
                break;
            }
        }
    }
    QFile::remove(stacks);
    QStringList parts;
    qint64 total = 0;
    for (const Kind &kind : kinds) {
        total += kind.bytes;
        parts << QStringLiteral("%1 %2 MB").arg(QLatin1String(kind.name)).arg(double(kind.bytes) / (1 << 20), 0, 'f', 1);
    }
    return QStringLiteral("%1 MB in use: %2").arg(double(total) / (1 << 20), 0, 'f', 1).arg(parts.join(QStringLiteral(", ")));
}

// Runs the client for `owner` until SettleMs after its friends window
// opened; returns its resident memory then (kB), or -1. With `where`, also
// prints where that memory lies; with a `heaptrack` file name the client runs
// under heaptrack (its memory is then heaptrack's, not the client's).
qint64 measure(const QString &bin, const ProsodyFixture &server, const QString &owner, QTextStream &out,
               bool where, const QString &heaptrack = QString())
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    QDir().mkpath(home.filePath(QStringLiteral("run")));
    QFile::setPermissions(home.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString ini = home.filePath(QStringLiteral("platform.ini"));
    server.writePlatformIni(ini);
    env.insert(QStringLiteral("LORVANET_PLATFORM_INI"), ini);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("lorvanet.ui.info=true"));

    QProcess record;
    record.setProcessEnvironment(env);
    record.start(bin + QStringLiteral("/lvloginrecord"),
                 {owner, Password, QString::number(Qt::Checked), QString::number(Qt::Checked)});
    if (!record.waitForFinished(20000) || record.exitCode() != 0) {
        out << "could not write the login record for " << owner << "\n";
        return -1;
    }

    QProcess client;
    client.setProcessEnvironment(env);
    client.setWorkingDirectory(home.path());
    client.setProcessChannelMode(QProcess::SeparateChannels);
    if (heaptrack.isEmpty())
        client.start(bin + QStringLiteral("/lorvanet"), {});
    else
        client.start(QStringLiteral("heaptrack"), {QStringLiteral("-o"), heaptrack, bin + QStringLiteral("/lorvanet")});
    if (!client.waitForStarted(10000)) {
        out << "the client did not start\n";
        return -1;
    }
    QByteArray log;
    QElapsedTimer wait;
    wait.start();
    while (!log.contains("handover:") && wait.elapsed() < 60000 && client.state() == QProcess::Running) {
        client.waitForReadyRead(200);
        log += client.readAllStandardError();
    }
    if (!log.contains("handover:")) {
        out << "the client did not log in as " << owner << ":\n" << log << "\n";
        client.kill();
        client.waitForFinished(5000);
        return -1;
    }
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < SettleMs && client.state() == QProcess::Running) {
        client.waitForReadyRead(500);
        client.readAllStandardError();
    }
    const qint64 kb = lvtest::residentKb(client.processId());
    if (where && heaptrack.isEmpty())
        out << "  " << owner << ": " << residentBreakdown(client.processId()) << "\n";
    if (heaptrack.isEmpty()) {
        client.terminate();
    } else {
        // The program itself ends; heaptrack then writes its recording and exits.
        for (const qint64 child : childrenOf(client.processId(), "lorvanet"))
            ::kill(pid_t(child), SIGTERM);
    }
    if (!client.waitForFinished(heaptrack.isEmpty() ? 10000 : 600000)) {
        client.kill();
        client.waitForFinished(5000);
    }
    return kb;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QString bin = QCoreApplication::applicationDirPath();
    if (!QFile::exists(bin + QStringLiteral("/lorvanet")) || !QFile::exists(bin + QStringLiteral("/lvloginrecord"))) {
        out << "build lorvanet and lvloginrecord first\n";
        return 1;
    }
    ProsodyFixture server;
    seed(server, QStringLiteral("big"), 2000);
    seed(server, QStringLiteral("small"), 3);
    if (!server.start()) {
        out << "could not start the XMPP server: " << server.errorString() << "\n";
        return 1;
    }
    const bool where = app.arguments().contains(QStringLiteral("--where"));
    const qint64 big = measure(bin, server, QStringLiteral("big"), out, where);
    const qint64 small = measure(bin, server, QStringLiteral("small"), out, where);
    out << "resident memory " << SettleMs / 1000 << " s after login: " << (big < 0 ? -1 : big / 1024)
        << " MB with 2,000 contacts (goal 75 MB), " << (small < 0 ? -1 : small / 1024)
        << " MB with 3 contacts (goal 60 MB)\n";
    out.flush();
    // The heap split comes from one more run of each account under heaptrack.
    if (where && !QStandardPaths::findExecutable(QStringLiteral("heaptrack")).isEmpty()) {
        QTemporaryDir records;
        for (const QString &owner : {QStringLiteral("big"), QStringLiteral("small")}) {
            const QString base = records.filePath(owner);
            if (measure(bin, server, owner, out, where, base) < 0)
                continue;
            const QStringList found = QDir(records.path()).entryList({owner + QStringLiteral(".*")}, QDir::Files);
            const QString made = found.isEmpty() ? QString() : records.filePath(found.first());
            out << "  " << owner << " heap: "
                << (made.isEmpty() ? QStringLiteral("(no recording)") : heapBreakdown(made))
                << "\n";
        }
    }
    return big < 0 || small < 0 ? 1 : 0;
}
