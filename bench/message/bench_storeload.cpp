// Loading a message store of 100,000 rows at login, beside the sqlite3
// program reading the same file. Prints times and memory; no pass or fail.

#include <sys/resource.h>

#include <algorithm>
#include <limits>

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include "kwglobal.h"
#include "zkmessagemanager.h"

namespace {

constexpr int Rows = 100000;

qint64 statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Processor time of this process (all threads), in ms: on a busy machine it
// varies far less than the elapsed time.
qint64 cpuMs()
{
    struct rusage self;
    getrusage(RUSAGE_SELF, &self);
    return (qint64(self.ru_utime.tv_sec) + self.ru_stime.tv_sec) * 1000
        + (self.ru_utime.tv_usec + self.ru_stime.tv_usec) / 1000;
}

bool run(const QStringList &args, qint64 *ms)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("sqlite3"), args);
    const bool ok = p.waitForFinished(600000) && p.exitCode() == 0;
    *ms = t.elapsed();
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    // The client is a GUI program: records share the application's font.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);

    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    const QString user = QStringLiteral("bench");
    const QString file = mm->msgInfoDir(user) + kw::MsgDbInfo;

    // Rows as the client writes them: a dozen partners, chat text, a picture name now and then.
    const QString fill = QStringLiteral(
        "create table message(id int primary key,name varchar, type int, msgfrom varchar, msgto varchar, "
        "msgbody varchar,msgformat varchar,msgtime varchar,nick varchar,fontfamily varchar,fontsize int,"
        "fontitalic bool,fontbold bool,filenames varchar,isread bool,color varchar);"
        "begin;"
        "with recursive n(i) as (select 1 union all select i+1 from n where i < %1) "
        "insert into message select i, 'peer' || (i % 12), i % 2, "
        "case when i % 2 = 1 then 'peer' || (i % 12) else 'bench' end, "
        "case when i % 2 = 1 then 'bench' else 'peer' || (i % 12) end, "
        "'message number ' || i || ' with some ordinary chat text in it', "
        "'<p>message number ' || i || ' with some ordinary chat text in it</p>', "
        "printf('2026/%02d/%02d %02d:%02d:%02d', 1 + i % 12, 1 + i % 28, i % 24, i % 60, (i * 7) % 60), "
        "'nick' || (i % 12), 'Noto Sans', 10, 0, 0, "
        "case when i % 10 = 0 then '{' || i || '}.jpg' || char(65532) else '' end, 1, '#000000' from n;"
        "commit;").arg(Rows);
    qint64 ms = 0;
    if (!run({file, fill}, &ms)) {
        out << "could not build the store\n";
        return 1;
    }
    out << "store of " << Rows << " rows, " << QFile(file).size() / 1024 << " KiB, built in " << ms << " ms\n";

    // Warm the page cache for both readers alike.
    run({file, QStringLiteral("select count(*) from message")}, &ms);

    // The machine may be busy: each reader runs several times and its best
    // run counts.
    constexpr int Runs = 5;
    qint64 sqliteMs = std::numeric_limits<qint64>::max();
    qint64 sqliteCpuMs = std::numeric_limits<qint64>::max();
    struct rusage children;
    for (int i = 0; i < Runs; ++i) {
        qint64 one = 0;
        getrusage(RUSAGE_CHILDREN, &children);
        const qint64 before = (qint64(children.ru_utime.tv_sec) + children.ru_stime.tv_sec) * 1000
            + (children.ru_utime.tv_usec + children.ru_stime.tv_usec) / 1000;
        run({file, QStringLiteral("select * from message")}, &one);
        getrusage(RUSAGE_CHILDREN, &children);
        const qint64 after = (qint64(children.ru_utime.tv_sec) + children.ru_stime.tv_sec) * 1000
            + (children.ru_utime.tv_usec + children.ru_stime.tv_usec) / 1000;
        sqliteMs = std::min(sqliteMs, one);
        sqliteCpuMs = std::min(sqliteCpuMs, after - before);
    }

    // The first load is the one a login sees in a fresh process; later loads
    // reuse memory the process already has.
    const qint64 rssBefore = statusKb("VmRSS:");
    QElapsedTimer t;
    qint64 cpu = cpuMs();
    t.start();
    mm->loadMessageSqlite(user);
    const qint64 firstMs = t.elapsed();
    const qint64 firstCpuMs = cpuMs() - cpu;
    const qint64 rssAfter = statusKb("VmRSS:");
    qint64 loadMs = std::numeric_limits<qint64>::max();
    qint64 loadCpuMs = std::numeric_limits<qint64>::max();
    for (int i = 0; i < Runs; ++i) {
        mm->clear(true);
        cpu = cpuMs();
        t.restart();
        mm->loadMessageSqlite(user);
        loadMs = std::min(loadMs, t.elapsed());
        loadCpuMs = std::min(loadCpuMs, cpuMs() - cpu);
    }

    // The first message to each partner after the load grows a list that
    // the load filled exactly: every record of it moves or is copied once.
    QElapsedTimer grow;
    grow.start();
    for (int peer = 0; peer < 12; ++peer) {
        ZKMessage sent;
        sent.type = ZKMessage::Sent;
        sent.msgfrom = "bench";
        sent.msgto = "peer" + std::to_string(peer);
        sent.msgbody = "one more";
        mm->setMessageStazan(sent, -1);
    }
    const qint64 growUs = grow.nsecsElapsed() / 1000;

    QList<ZKMessage> list;
    mm->getMessageOfUser(QStringLiteral("peer1"), list);
    out << "sqlite3 \"select * from message\" (best of " << Runs << "): " << sqliteMs << " ms, peak " << children.ru_maxrss << " KiB\n";
    out << "loadMessageSqlite, first in the process: " << firstMs << " ms, memory +" << (rssAfter - rssBefore)
        << " KiB; best of " << Runs << " more: " << loadMs << " ms; partner peer1 has " << list.size() << " messages\n";
    out << "processor time: sqlite3 " << sqliteCpuMs << " ms, first load " << firstCpuMs << " ms, best load "
        << loadCpuMs << " ms\n";
    out << "first sent message to each of 12 partners after the load: " << growUs << " us in all\n";
    out << "ratio first load / sqlite3: " << double(firstMs) / double(std::max<qint64>(1, sqliteMs))
        << ", best load / sqlite3: " << double(loadMs) / double(std::max<qint64>(1, sqliteMs)) << " (goal: at most 2)\n";
    // On a busy machine one elapsed time can hold another program's turn;
    // processor time shows the load's own work.
    out << "ratio in processor time, first load / sqlite3: "
        << double(firstCpuMs) / double(std::max<qint64>(1, sqliteCpuMs)) << " (goal: at most 2)\n";
    return 0;
}
