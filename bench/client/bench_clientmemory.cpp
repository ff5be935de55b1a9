// Resident memory of the real client program (build/bin/lorvanet, offscreen)
// 20 s after its friends window opened, for an account with 2,000 contacts
// and their cards beside the same client with 3 contacts. It logs in by
// itself from a remembered login. Goal: at most 80 MB with 2,000 contacts.
// Prints numbers; no pass or fail.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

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

qint64 residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Runs the client for `owner` until SettleMs after its friends window
// opened; returns its resident memory then (kB), or -1.
qint64 measure(const QString &bin, const ProsodyFixture &server, const QString &owner, QTextStream &out)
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
    client.start(bin + QStringLiteral("/lorvanet"), {});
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
    const qint64 kb = residentKb(client.processId());
    client.terminate();
    if (!client.waitForFinished(10000)) {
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
    const qint64 big = measure(bin, server, QStringLiteral("big"), out);
    const qint64 small = measure(bin, server, QStringLiteral("small"), out);
    out << "resident memory " << SettleMs / 1000 << " s after login: " << (big < 0 ? -1 : big / 1024)
        << " MB with 2,000 contacts (goal 80 MB), " << (small < 0 ? -1 : small / 1024) << " MB with 3 contacts\n";
    return big < 0 || small < 0 ? 1 : 0;
}
