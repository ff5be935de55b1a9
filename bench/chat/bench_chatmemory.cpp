// The resident memory of one chat window, offscreen, after it has been given
// 1,000 received messages: once with text only, once with a 100 KB picture in
// every message (the records carry the pictures' Base64 as the connection
// hands them on). Each case runs in a process of its own, so neither sees the
// other's heap. Also prints how many picture bytes the window's own records
// keep (goal: none; the pictures live in their files).
//
// bench_chatmemory [--messages N]

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextStream>

#include <malloc.h>

#include "lvtestenv.h"
#include "ui_zkchatframe.h"
#include "zkchatframe.h"
#include "zkfriendsdatas.h"
#include "zkmessagedisplaytextedit.h"
#include "zkmessagemanager.h"

namespace {

constexpr int DefaultMessages = 1000;
constexpr int PictureBytes = 100 * 1024;

QTextStream out(stdout);

// Cuts the figure out of the VmRSS line, which the kernel gives in kB: "VmRSS:   51200 kB" yields
// 51200. The result is -1 when the file cannot be opened or has no such line.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Keeps the event loop turning for at least `ms`, so timers, queued calls and paints get their
// turn; a plain sleep would hold them all back.
void spinFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Noise, so the PNG keeps about the size of its pixels: close to 100 KB.
QByteArray picture()
{
    // 190 × 190 × 3 is 108,300 pixel bytes, above the 102,400 allowed, and noise does not compress
    // below its own size. The loop therefore steps down: 186 still has 103,788 pixel bytes, 184
    // has 101,568.
    int side = 190;
    for (;;) {
        QImage image(side, side, QImage::Format_RGB888);
        auto *rng = QRandomGenerator::global();
        // QImage pads each scan line to a multiple of four bytes: 190 pixels take 570 bytes,
        // stored as 572, so 143 whole words fill the line without running past it.
        for (int y = 0; y < side; ++y)
            rng->fillRange(reinterpret_cast<quint32 *>(image.scanLine(y)), image.bytesPerLine() / 4);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG", 0);
        if (png.size() <= PictureBytes)
            return png;
        side -= 2;
    }
}

// One case in this process: prints "<KiB before> <KiB after> <picture bytes kept>".
int runCase(bool withPictures, int count)
{
    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    const QByteArray png = withPictures ? picture() : QByteArray();
    // Encoded once, outside the loop, so the encoder's temporary buffers do not count as growth.
    // It stays empty in the text case.
    const std::string base64 = png.toBase64().toStdString();

    auto *frame = new ZKChatFrame;
    UserData peer;
    peer.name = "talker";
    peer.groups << QStringLiteral("我的好友");
    peer.card.username = "talker";
    peer.card.nick_name = "Talker";
    peer.status = "我在线上";
    mm->insertChatFrame(QStringLiteral("talker"), frame);
    frame->setUserData(peer);
    frame->resize(700, 600);
    frame->show();
    // The window's own start-up cost has to settle before the first sample, or it would be counted
    // as memory used by the messages.
    spinFor(300);
    // Hands free heap pages back to the kernel, so the resident figure reflects memory in use
    // rather than what malloc holds in reserve. The second sample is preceded by the same call,
    // which keeps the two comparable.
    malloc_trim(0);
    const qint64 before = residentKiB();

    Ui::ZKChatFrame *ui = frame->formForTesting();
    for (int i = 1; i <= count; ++i) {
        ZKMessage msg;
        msg.type = ZKMessage::Received;
        msg.id = i;
        msg.msgfrom = "talker";
        msg.msgto = "bencher";
        msg.nick = "Talker";
        msg.msgtime = "2026/03/04 05:06:07";
        const QString text = QStringLiteral("第%1条消息：今天晚上一起玩吗？").arg(i);
        msg.msgbody = text.toStdString();
        msg.msgformat = text.toStdString();
        if (withPictures) {
            // The connection has written the picture already; the record still carries it.
            const std::string name = "{bench-" + std::to_string(i) + "}.png";
            QFile file(mm->tempDir() + QString::fromStdString(name));
            if (file.open(QIODevice::WriteOnly))
                file.write(png);
            msg.msgbody += " {图片}";
            // These three bytes are U+FFFC, the object replacement character, in UTF-8. Each
            // message gets one of them for its one entry in `filenames`.
            msg.msgformat += " \xEF\xBF\xBC";
            // A std::string does not share its data, so every record gets a heap copy of its own,
            // roughly 136,000 characters. Records that held on to them would show up clearly in
            // the second sample.
            msg.filenames << qMakePair(name, base64);
        }
        frame->appendMessage(std::move(msg));
        if (i % 50 == 0)
            QCoreApplication::processEvents();
    }
    // Messages still waiting to enter the view are put in now, so that the second sample covers
    // all of them.
    ui->teMsg->appendPendingNow();
    spinFor(500);
    malloc_trim(0);
    const qint64 after = residentKiB();

    qint64 kept = 0;
    for (const auto &pair : frame->lastMessage().filenames)
        kept += qint64(pair.second.size());
    // main() splits this line at the spaces and expects exactly three figures, so nothing else in
    // the child may write to stdout.
    out << before << ' ' << after << ' ' << kept << '\n';
    out.flush();
    frame->close();
    spinFor(50);
    for (int i = 1; withPictures && i <= count; ++i)
        QFile::remove(mm->tempDir() + QStringLiteral("{bench-%1}.png").arg(i));
    mm->clear(true);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int count = DefaultMessages;
    QString child;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--messages" && i + 1 < argc)
            count = QByteArray(argv[++i]).toInt();
        else if (arg == "--case" && i + 1 < argc)
            child = QString::fromLatin1(argv[++i]);
    }
    // The program plays two parts. Without --case it starts itself once per case and reports; with
    // --case it is the child that builds the window and measures. A case name other than
    // "pictures" runs as text only.
    if (!child.isEmpty()) {
        LvTestEnv env;
        QApplication app(argc, argv);
        zkVCard self;
        self.username = "bencher";
        self.nick_name = "Bencher";
        zkFriendsDatas::datasInstance()->setSelfcard(self);
        return runCase(child == QLatin1String("pictures"), count);
    }

    QCoreApplication app(argc, argv);
    bool ok = true;
    for (const char *name : {"text", "pictures"}) {
        QProcess run;
        // Warnings from the child go straight to this process's stderr and so cannot mix with the
        // figures read from its stdout.
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--case"), QLatin1String(name), QStringLiteral("--messages"), QString::number(count)});
        // Ten minutes per case. If the child is still running then, QProcess kills it when `run`
        // goes out of scope.
        const bool finished = run.waitForFinished(600000);
        const QList<QByteArray> figures = run.readAllStandardOutput().trimmed().split(' ');
        // Empty output splits into a single empty item, so a child that printed nothing fails the
        // size test too.
        if (!finished || run.exitCode() != 0 || figures.size() != 3) {
            out << "chat window, " << name << ": the run failed\n";
            ok = false;
            continue;
        }
        const qint64 before = figures.at(0).toLongLong();
        const qint64 after = figures.at(1).toLongLong();
        out << QStringLiteral("chat window after %1 received messages, %2: resident %3 MiB (%4 MiB before them, "
                              "+%5 MiB); picture bytes in the window's own records: %6\n")
                   .arg(count)
                   .arg(QString::fromLatin1(name) == QLatin1String("text") ? QStringLiteral("text only")
                                                                           : QStringLiteral("each with a 100 KB picture"))
                   .arg(after / 1024.0, 0, 'f', 1)
                   .arg(before / 1024.0, 0, 'f', 1)
                   .arg((after - before) / 1024.0, 0, 'f', 1)
                   .arg(figures.at(2).toLongLong());
        // Only kept picture bytes decide the exit code; the memory figures are just printed. Child
        // output of "51200 61440 0" reads as 60.0 MiB, 50.0 MiB before, +10.0 MiB, and passes.
        ok = ok && figures.at(2).toLongLong() == 0;
    }
    out.flush();
    return ok ? 0 : 1;
}
