// The real client program (build/bin/lorvanet) on an X display, logged in as
// "demo" through a local Prosody, against ordinary photo chats and pictures
// that make the decoder hold much:
//  - one friend sends 300 photos of 1,000 × 800 (30 messages of ten); the
//    chat window is opened with the message-extract key and its view scrolled
//    with the mouse wheel from top to bottom; the window is written to PNG at the top, in the
//    middle and at the bottom (--shots PREFIX);
//  - seven more friends send as many; all eight windows are opened and each
//    is paged through;
//  - eight progressive JPEGs and eight interlaced PNGs, first just under the
//    pixel cap, then just under the whole-decode cap, come into an open window.
// For each it prints the client's resident memory before, at its highest
// (sampled every 100 ms) and after. Goals: the photo chats within the
// decoded-picture budget (64 MB) plus a margin, the same for eight windows;
// each group of sixteen pictures grows the client by less than 150 MB.
// Without a display it runs itself under xvfb-run. Prints numbers; no pass
// or fail.
//
//   bench_clientpicturescroll [--bin FOLDER] [--shots PREFIX] [--windows N]
#include <memory>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTextStream>

#include "clientbench.h"
#include "kwpicturebudget.h"
#include "lvxdotool.h"
#include "picturebombs.h"
#include "procstatus.h"
#include "xmpppeer.h"

namespace {

using namespace clientbench;

constexpr int Photos = 300;
constexpr int PhotosPerMessage = 10;
constexpr int PhotoWidth = 1000;
constexpr int PhotoHeight = 800;
constexpr int SampleMs = 100;
// A wheel notch scrolls the view three lines (60 pixels); a photo in the
// chat window's view is about 420 high: 300 photos are some 2,100 notches.
constexpr int WheelToTop = 4000;
constexpr int NotchesPerStep = 30;
constexpr int WheelSteps = 80;

QString friendName(int i) { return QStringLiteral("f%1").arg(i); }
QString friendNick(int i) { return QStringLiteral("图友%1").arg(i); }

QString line(const QString &what, const Memory &m, const QString &goal)
{
    return QStringLiteral("%1: resident memory %2 -> highest %3 -> %4 MB (growth at most %5 MB, %6)\n")
        .arg(what)
        .arg(m.beforeKb / 1024)
        .arg(m.peakKb / 1024)
        .arg(m.afterKb / 1024)
        .arg((m.peakKb - m.beforeKb) / 1024)
        .arg(goal);
}

// A photo told from its neighbours: a sky of its own hue, a sun whose place
// follows its number, a band of green.
QByteArray photo(int number)
{
    QImage image(PhotoWidth, PhotoHeight, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, PhotoHeight);
    sky.setColorAt(0, QColor::fromHsv((number * 37) % 360, 140, 230));
    sky.setColorAt(1, QColor(250, 220, 160));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(250, 200, 40));
    p.drawEllipse(QPoint(60 + (number * 29) % 880, 150), 70, 70);
    p.setBrush(QColor(40, 120, 60));
    p.drawRect(0, 600, PhotoWidth, 200);
    p.setBrush(Qt::white);
    for (int bit = 0; bit < 9; ++bit) {
        if (number & (1 << bit))
            p.drawRect(40 + bit * 100, 660, 80, 80);
    }
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

void sendPhotos(XmppPeer &peer, const ProsodyFixture &server, const QString &nick, const QList<QByteArray> &photos,
                ClientRun &client)
{
    for (int m = 0; m < Photos / PhotosPerMessage; ++m) {
        QStringList names;
        QList<QByteArray> pictures;
        for (int i = 0; i < PhotosPerMessage; ++i) {
            const int number = m * PhotosPerMessage + i;
            names << QStringLiteral("{%1-%2}.jpg").arg(nick).arg(number);
            pictures << photos.at(number);
        }
        peer.sendXml(chatStanza(server, nick, QString(PhotosPerMessage, QChar(0xFFFC)), names, pictures));
        client.idle(50);
    }
}

// Turns the mouse wheel over the message view (the upper part of the
// window): to the top, then down to the bottom in steps, sampling memory;
// `shots` gets the window at the top, the middle and the bottom.
void pageThrough(ClientRun &client, xcb_window_t chat, Memory &memory, const QString &shots)
{
    const QString id = QString::number(chat);
    const auto wheel = [&](int notches, const char *button) {
        lvtest::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), id, QStringLiteral("200"),
                         QStringLiteral("200"), QStringLiteral("click"), QStringLiteral("--repeat"),
                         QString::number(notches), QStringLiteral("--delay"), QStringLiteral("2"),
                         QString::fromLatin1(button)},
                        nullptr, 120000);
    };
    lvtest::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
    wheel(WheelToTop, "4");
    client.idle(1500);
    memory.sample(client.pid());
    if (!shots.isEmpty())
        shoot(id, shots + QStringLiteral("-top.png"));
    for (int step = 0; step < WheelSteps; ++step) {
        wheel(NotchesPerStep, "5");
        client.idle(SampleMs);
        memory.sample(client.pid());
        if (!shots.isEmpty() && step == WheelSteps / 2) {
            client.idle(1000);
            shoot(id, shots + QStringLiteral("-middle.png"));
        }
    }
    client.idle(1500);
    memory.sample(client.pid());
    if (!shots.isEmpty())
        shoot(id, shots + QStringLiteral("-bottom.png"));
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
    const QString shots = option(arguments, QStringLiteral("--shots"));
    const int windows = qBound(1, option(arguments, QStringLiteral("--windows"), QStringLiteral("8")).toInt(), 8);

    QList<QByteArray> photos;
    qint64 photoBytes = 0;
    for (int i = 0; i < Photos; ++i) {
        photos << photo(i);
        photoBytes += photos.last().size();
    }
    out << Photos << " photos of " << PhotoWidth << " x " << PhotoHeight << ", " << photoBytes / Photos / 1024
        << " KB each on average\n";

    ProsodyFixture server;
    QList<QPair<QString, Card>> friends;
    for (int i = 0; i < windows; ++i)
        friends.append({friendName(i), {{QStringLiteral("username"), friendName(i)}, {QStringLiteral("nick_name"), friendNick(i)}}});
    addAccountAndFriends(server, friends);
    if (!server.start()) {
        out << "could not start the XMPP server: " << server.errorString() << "\n";
        return 1;
    }
    std::vector<std::unique_ptr<XmppPeer>> peers;
    for (int i = 0; i < windows; ++i) {
        peers.push_back(std::make_unique<XmppPeer>(server, friendName(i), Pass));
        if (!peers.back()->login()) {
            out << "friend " << i << " did not log in\n";
            return 1;
        }
        peers.back()->sendPresence();
    }

    ClientRun client(server, bin, setExtractKey);
    if (!client.error().isEmpty()) {
        out << client.error() << "\n";
        return 1;
    }
    if (!client.waitForFriendsWindow()) {
        out << "no friends window on the display\n";
        return 1;
    }
    client.idle(2000);
    const qint64 loggedInKb = lvtest::residentKb(client.pid());
    const QString goal = QStringLiteral("goal: decoded pictures %1 MB plus a margin")
                             .arg(kw::MaxDecodedPicturePixels * 4 / 1024 / 1024);

    // One photo chat, paged through.
    sendPhotos(*peers[0], server, friendNick(0), photos, client);
    client.idle(3000);
    std::vector<xcb_window_t> chats;
    Memory one;
    one.start(client.pid());
    chats.push_back(client.openChatWindow(friendNick(0)));
    if (!chats.back()) {
        out << "the first chat window did not open\n";
        return 1;
    }
    client.idle(3000);
    one.sample(client.pid());
    pageThrough(client, chats.back(), one, shots);
    one.end(client.pid());
    out << "logged in: " << loggedInKb / 1024 << " MB\n";
    out << line(QStringLiteral("one chat of %1 photos paged through").arg(Photos), one, goal);
    out.flush();

    // Eight such chats, each window paged through.
    Memory eight;
    eight.beforeKb = eight.peakKb = one.afterKb;
    for (int i = 1; i < windows; ++i) {
        sendPhotos(*peers[i], server, friendNick(i), photos, client);
        client.idle(2000);
        chats.push_back(client.openChatWindow(friendNick(i)));
        if (!chats.back()) {
            out << "chat window " << i << " did not open\n";
            return 1;
        }
        client.idle(2000);
        eight.sample(client.pid());
        pageThrough(client, chats.back(), eight, QString());
    }
    eight.end(client.pid());
    out << line(QStringLiteral("%1 chats of %2 photos, each paged through").arg(windows).arg(Photos), eight, goal);
    out.flush();

    // Pictures that make the decoder hold much, into the first window.
    lvtest::xdotool({QStringLiteral("windowactivate"), QString::number(chats.front())});
    const auto burst = [&](const QString &what, const QByteArray &progressive, const QByteArray &interlaced) {
        Memory m;
        m.start(client.pid());
        QStringList names;
        QList<QByteArray> pictures;
        for (int i = 0; i < 8; ++i) {
            names << QStringLiteral("{%1-p%2}.jpg").arg(what).arg(i);
            pictures << progressive;
        }
        peers[0]->sendXml(chatStanza(server, friendNick(0), QString(8, QChar(0xFFFC)), names, pictures));
        names.clear();
        pictures.clear();
        for (int i = 0; i < 8; ++i) {
            names << QStringLiteral("{%1-i%2}.png").arg(what).arg(i);
            pictures << interlaced;
        }
        peers[0]->sendXml(chatStanza(server, friendNick(0), QString(8, QChar(0xFFFC)), names, pictures));
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            client.idle(SampleMs);
            m.sample(client.pid());
        }
        m.end(client.pid());
        out << line(QStringLiteral("8 progressive JPEGs (%1 KB) and 8 interlaced PNGs (%2 KB) %3")
                        .arg(progressive.size() / 1024)
                        .arg(interlaced.size() / 1024)
                        .arg(what),
                    m, QStringLiteral("goal: growth < 150 MB"));
        out.flush();
    };
    burst(QStringLiteral("of 7,000 x 7,000, just under the pixel cap"),
          lvtest::progressiveJpeg(64, 64, 0, QSize(7000, 7000)), lvtest::interlacedPng(7000, 7000));
    burst(QStringLiteral("of 4,000 x 4,000, just under the whole-decode cap"), lvtest::progressiveJpeg(4000, 4000),
          lvtest::interlacedPng(4000, 4000));
    return 0;
}
