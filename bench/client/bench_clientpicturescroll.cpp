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
#include <QSettings>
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

struct Memory
{
    qint64 beforeKb = 0;
    qint64 peakKb = 0;
    qint64 afterKb = 0;
    void sample(qint64 pid) { peakKb = std::max(peakKb, lvtest::residentKb(pid)); }
};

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

QString chatStanza(const ProsodyFixture &server, const QString &nick, const QString &format, const QStringList &names,
                   const QList<QByteArray> &pictures)
{
    QString elements;
    for (qsizetype i = 0; i < names.size(); ++i)
        elements += QStringLiteral("<MessagePicture><FileName>%1</FileName><data>%2</data></MessagePicture>")
                        .arg(names.at(i), QString::fromLatin1(pictures.at(i).toBase64()));
    return QStringLiteral("<message to='%1' type='chat'><body>%2</body>"
                          "<custom_msg xmlns='jabber:msgcustom'>%3<nick xmlns='http://jabber.org/protocol/nick'>%4"
                          "</nick><format>%2</format><font family='Sans' size='10' italic='false' bold='false' "
                          "underline='false' color='#000000'/></custom_msg></message>")
        .arg(server.jid(Account), format, elements, nick);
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

xcb_window_t openChat(ClientRun &client, const QString &nick)
{
    xcb_window_t chat = 0;
    for (int attempt = 0; attempt < 5 && !chat; ++attempt) {
        lvtest::xdotool({QStringLiteral("key"), QStringLiteral("alt+z")});
        QElapsedTimer wait;
        wait.start();
        while (!(chat = findWindow(client.pid(), nick.toUtf8())) && wait.elapsed() < 4000)
            client.idle(50);
    }
    return chat;
}

void shoot(xcb_window_t window, const QString &file)
{
    QProcess import;
    import.start(QStringLiteral("import"), {QStringLiteral("-window"), QString::number(window), file});
    import.waitForFinished(20000);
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
        shoot(chat, shots + QStringLiteral("-top.png"));
    for (int step = 0; step < WheelSteps; ++step) {
        wheel(NotchesPerStep, "5");
        client.idle(SampleMs);
        memory.sample(client.pid());
        if (!shots.isEmpty() && step == WheelSteps / 2) {
            client.idle(1000);
            shoot(chat, shots + QStringLiteral("-middle.png"));
        }
    }
    client.idle(1500);
    memory.sample(client.pid());
    if (!shots.isEmpty())
        shoot(chat, shots + QStringLiteral("-bottom.png"));
}

} // namespace

int main(int argc, char **argv)
{
    clientbench::ensureDisplay(argc, argv);
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList arguments = app.arguments();
    QString bin = QCoreApplication::applicationDirPath();
    if (const int at = int(arguments.indexOf(QStringLiteral("--bin"))); at >= 0)
        bin = arguments.value(at + 1);
    QString shots;
    if (const int at = int(arguments.indexOf(QStringLiteral("--shots"))); at >= 0)
        shots = arguments.value(at + 1);
    int windows = 8;
    if (const int at = int(arguments.indexOf(QStringLiteral("--windows"))); at >= 0)
        windows = qBound(1, arguments.value(at + 1).toInt(), 8);
    if (!QFile::exists(bin + QStringLiteral("/lorvanet")) || !QFile::exists(bin + QStringLiteral("/lvloginrecord"))) {
        out << "build lorvanet and lvloginrecord first\n";
        return 1;
    }

    QList<QByteArray> photos;
    qint64 photoBytes = 0;
    for (int i = 0; i < Photos; ++i) {
        photos << photo(i);
        photoBytes += photos.last().size();
    }
    out << Photos << " photos of " << PhotoWidth << " x " << PhotoHeight << ", " << photoBytes / Photos / 1024
        << " KB each on average\n";

    ProsodyFixture server;
    server.addAccount(Account, Pass);
    server.setCard(Account, {{QStringLiteral("username"), Account}, {QStringLiteral("nick_name"), QStringLiteral("演示玩家")}});
    QList<ProsodyFixture::RosterEntry> roster;
    for (int i = 0; i < windows; ++i) {
        server.addAccount(friendName(i), Pass);
        server.setCard(friendName(i), {{QStringLiteral("username"), friendName(i)},
                                       {QStringLiteral("nick_name"), friendNick(i)}});
        roster << ProsodyFixture::RosterEntry{friendName(i), QStringLiteral("both"), false,
                                              {QStringLiteral("我的好友")}, QString()};
        server.setRoster(friendName(i), {ProsodyFixture::RosterEntry{Account, QStringLiteral("both"), false,
                                                                     {QStringLiteral("我的好友")}, QString()}});
    }
    server.setRoster(Account, roster);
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

    ClientRun client(server, bin, [](const LvUserHome &home) {
        const QString settings = home.filePath(QStringLiteral("data/lorvanet/settings/") + Account);
        QDir().mkpath(settings);
        QSettings hotkeys(settings + QStringLiteral("/hotkey.ini"), QSettings::IniFormat);
        hotkeys.setValue(QStringLiteral("ExtractMsg"), QStringLiteral("Alt+Z"));
    });
    if (!client.error().isEmpty()) {
        out << client.error() << "\n";
        return 1;
    }
    QElapsedTimer wait;
    wait.start();
    while (!client.findFriendsWindow() && wait.elapsed() < 20000)
        client.idle(20);
    if (!client.window()) {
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
    one.beforeKb = one.peakKb = lvtest::residentKb(client.pid());
    chats.push_back(openChat(client, friendNick(0)));
    if (!chats.back()) {
        out << "the first chat window did not open\n";
        return 1;
    }
    client.idle(3000);
    one.sample(client.pid());
    pageThrough(client, chats.back(), one, shots);
    one.afterKb = lvtest::residentKb(client.pid());
    out << "logged in: " << loggedInKb / 1024 << " MB\n";
    out << line(QStringLiteral("one chat of %1 photos paged through").arg(Photos), one, goal);
    out.flush();

    // Eight such chats, each window paged through.
    Memory eight;
    eight.beforeKb = eight.peakKb = one.afterKb;
    for (int i = 1; i < windows; ++i) {
        sendPhotos(*peers[i], server, friendNick(i), photos, client);
        client.idle(2000);
        chats.push_back(openChat(client, friendNick(i)));
        if (!chats.back()) {
            out << "chat window " << i << " did not open\n";
            return 1;
        }
        client.idle(2000);
        eight.sample(client.pid());
        pageThrough(client, chats.back(), eight, QString());
    }
    eight.afterKb = lvtest::residentKb(client.pid());
    out << line(QStringLiteral("%1 chats of %2 photos, each paged through").arg(windows).arg(Photos), eight, goal);
    out.flush();

    // Pictures that make the decoder hold much, into the first window.
    lvtest::xdotool({QStringLiteral("windowactivate"), QString::number(chats.front())});
    const auto burst = [&](const QString &what, const QByteArray &progressive, const QByteArray &interlaced) {
        Memory m;
        m.beforeKb = m.peakKb = lvtest::residentKb(client.pid());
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
        m.afterKb = lvtest::residentKb(client.pid());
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
