// The real client program (build/bin/lorvanet) on an X display, logged in as
// "demo" through a local Prosody, against pictures that declare 5,600 × 5,600
// pixels in about 90 KB each:
//  - head photos: eight friends whose cards name such a PNG (both the 60- and
//    the 22-pixel variant) on a local HTTP server; measured from the moment
//    the friends window shows after login;
//  - chat pictures: a ninth friend sends one line, the chat window is opened
//    with the message-extract key, then two messages of eight such pictures
//    each come into the open window.
// For each it prints the longest time the window did not answer an X
// _NET_WM_PING (sent every 20 ms from a thread of the bench), the resident
// memory before, at its highest (sampled every 100 ms) and after, and for the
// head photos the size of every saved file. Goals: longest unanswered under
// 200 ms, growth under 150 MB, head photos saved at 60 × 60 and 22 × 22.
// Without a display it runs itself under xvfb-run. Prints numbers; no pass
// or fail.
//
//   bench_clientpictures [--bin FOLDER] [--shot FILE]
// --shot also sends an ordinary photo and a small picture and writes the
// screen with the chat window to FILE (PNG, ImageMagick's import).
#include <memory>

#include <QBuffer>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTextStream>

#include "clientbench.h"
#include "lvhttpserver.h"
#include "lvxdotool.h"
#include "picturebombs.h"
#include "pngbytes.h"
#include "procstatus.h"
#include "xmpppeer.h"

namespace {

using namespace clientbench;

constexpr int BombFriends = 8;
constexpr int PicturesPerMessage = 8;
constexpr int BombSide = 5600;
// After login, pings go on this long while the head photos come.
constexpr int HeadPhotoWatchMs = 15000;
// After the pictures are sent, pings go on this long while they are shown.
constexpr int PictureWatchMs = 20000;
constexpr int IdleMs = 2000;
constexpr int SampleMs = 100;
const QString Pal = QStringLiteral("pal");
const QString PalNick = QStringLiteral("画友");

QString bombFriend(int i) { return QStringLiteral("b%1").arg(i); }

struct Watch : Memory
{
    double longestMs = 0;
};

// Pings `window` and samples the client's memory for `ms`, from `start`.
Watch watch(ClientRun &client, PingProbe &probe, Clock::time_point start, int ms, qint64 beforeKb)
{
    Watch w;
    w.beforeKb = beforeKb;
    w.peakKb = beforeKb;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        client.idle(SampleMs);
        w.sample(client.pid());
    }
    w.end(client.pid());
    Clock::time_point lastSlow;
    probe.measure(start, Clock::now(), 1e9, &w.longestMs, &lastSlow);
    return w;
}

// An ordinary photo: a gradient with a few shapes, 800 × 600 JPEG.
QByteArray ordinaryPhoto()
{
    QImage image(800, 600, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 600);
    sky.setColorAt(0, QColor(90, 160, 230));
    sky.setColorAt(1, QColor(250, 220, 160));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(250, 200, 40));
    p.drawEllipse(QPoint(600, 150), 80, 80);
    p.setBrush(QColor(40, 120, 60));
    p.drawRect(0, 450, 800, 150);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

QByteArray smallPicture()
{
    QImage image(120, 90, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    QPainter p(&image);
    p.fillRect(30, 20, 60, 50, Qt::white);
    p.end();
    return lvtest::pngBytes(image);
}

} // namespace

int main(int argc, char **argv)
{
    clientbench::ensureDisplay(argc, argv);
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList arguments = app.arguments();
    const QString bin = programFolder(arguments, out);
    if (bin.isEmpty())
        return 1;
    const QString shot = option(arguments, QStringLiteral("--shot"));

    const QByteArray bomb = lvtest::bombPng(BombSide, BombSide);
    out << "bomb: " << BombSide << " x " << BombSide << " PNG of " << bomb.size() / 1024 << " KB\n";
    lvtest::HttpServer http;
    if (!http.start()) {
        out << "could not start the HTTP server\n";
        return 1;
    }
    ProsodyFixture server;
    QList<QPair<QString, Card>> friends;
    for (int i = 0; i < BombFriends; ++i) {
        const QString name = bombFriend(i);
        http.putFile(QStringLiteral("avatar/%1_60.png").arg(name), bomb);
        http.putFile(QStringLiteral("avatar/%1_22.png").arg(name), bomb);
        friends.append({name, {{QStringLiteral("username"), name}, {QStringLiteral("nick_name"), name},
                               {QStringLiteral("avatar"), http.url(QStringLiteral("/avatar/%1_60.png").arg(name))}}});
    }
    friends.append({Pal, {{QStringLiteral("username"), Pal}, {QStringLiteral("nick_name"), PalNick}}});
    addAccountAndFriends(server, friends);
    if (!server.start()) {
        out << "could not start the XMPP server: " << server.errorString() << "\n";
        return 1;
    }
    XmppPeer pal(server, Pal, Pass);
    if (!pal.login()) {
        out << "the sending friend did not log in\n";
        return 1;
    }
    pal.sendPresence();

    ClientRun client(server, bin, setExtractKey);
    if (!client.error().isEmpty()) {
        out << client.error() << "\n";
        return 1;
    }

    // Head photos: from the first moment the friends window shows.
    if (!client.waitForFriendsWindow()) {
        out << "no friends window on the display\n";
        return 1;
    }
    {
        const qint64 before = lvtest::residentKb(client.pid());
        PingProbe probe(client.window());
        const Watch w = watch(client, probe, Clock::now(), HeadPhotoWatchMs, before);
        out << "eight head photos of " << BombSide << " x " << BombSide << " at login:\n"
            << "  longest unanswered X ping of the friends window " << qRound(w.longestMs) << " ms (goal < 200)\n"
            << "  resident memory " << w.beforeKb / 1024 << " -> highest " << w.peakKb / 1024 << " -> "
            << w.afterKb / 1024 << " MB (growth at most " << (w.peakKb - w.beforeKb) / 1024 << " MB)\n";
        QStringList saved;
        QDirIterator it(client.home().filePath(QStringLiteral("data")), {QStringLiteral("*_b?_??.png")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QSize size = QImageReader(file).size();
            saved << QStringLiteral("%1: %2 x %3, %4 bytes")
                         .arg(QFileInfo(file).fileName().section(QLatin1Char('_'), 1))
                         .arg(size.width())
                         .arg(size.height())
                         .arg(QFileInfo(file).size());
        }
        saved.sort();
        out << "  saved head photos (" << saved.size() << " of " << 2 * BombFriends << "):\n";
        for (const QString &line : saved)
            out << "    " << line << "\n";
        out.flush();
    }

    // Chat pictures: into an open chat window.
    pal.sendXml(chatStanza(server, PalNick, QStringLiteral("你好，看图"), {}, {}));
    client.idle(1500);
    const xcb_window_t chat = client.openChatWindow(PalNick);
    if (!chat) {
        out << "the chat window did not open\n";
        return 1;
    }
    {
        PingProbe probe(chat);
        client.idle(IdleMs);
        const qint64 before = lvtest::residentKb(client.pid());
        const Clock::time_point start = Clock::now();
        for (int m = 0; m < 2; ++m) {
            QStringList files;
            QList<QByteArray> pictures;
            for (int i = 0; i < PicturesPerMessage; ++i) {
                files << QStringLiteral("{bomb%1-%2}.png").arg(m).arg(i);
                pictures << bomb;
            }
            pal.sendXml(chatStanza(server, PalNick, QString(PicturesPerMessage, QChar(0xFFFC)), files, pictures));
        }
        const Watch w = watch(client, probe, start, PictureWatchMs, before);
        out << "2 x " << PicturesPerMessage << " pictures of " << BombSide << " x " << BombSide
            << " into an open chat window:\n"
            << "  longest unanswered X ping of the chat window " << qRound(w.longestMs) << " ms (goal < 200)\n"
            << "  resident memory " << w.beforeKb / 1024 << " -> highest " << w.peakKb / 1024 << " -> "
            << w.afterKb / 1024 << " MB (growth at most " << (w.peakKb - w.beforeKb) / 1024 << " MB, goal < 150)\n";
        out.flush();
    }
    if (!shot.isEmpty()) {
        pal.sendXml(chatStanza(server, PalNick, QStringLiteral("照片 ") + QChar(0xFFFC) + QStringLiteral(" 图 ") + QChar(0xFFFC),
                               {QStringLiteral("{photo}.jpg"), QStringLiteral("{small}.png")},
                               {ordinaryPhoto(), smallPicture()}));
        client.idle(3000);
        lvtest::xdotool({QStringLiteral("windowactivate"), QString::number(chat)});
        client.idle(500);
        shoot(QStringLiteral("root"), shot);
        out << "screen written to " << shot << "\n";
    }
    return 0;
}
