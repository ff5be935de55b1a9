// The chat message view under load, offscreen, beside a plain QTextBrowser
// that inserts the same texts in the same run:
//  1. 1,000 unread messages released into one open view, one queued call per
//     message as the message manager releases them: total time, the longest
//     stall of the GUI thread, and the last 100 appends against the first 100.
//  2. 20 animated emoticons playing in a view of 1,000 messages for 10 s: CPU
//     time of the GUI thread, against a variant that lays the whole document
//     out again at every frame.
// Prints its figures and whether each goal holds.

#include <sys/resource.h>

#include <algorithm>
#include <functional>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextBrowser>
#include <QTextStream>
#include <QTimer>

#include "kwchatpictures.h"
#include "lvtestenv.h"
#include "zkmessage.h"
#include "zkmessagedisplaytextedit.h"
#include "zkmoviefactory.h"

namespace {

constexpr int Messages = 1000;
constexpr int Emoticons = 20;
constexpr int PlaySeconds = 10;

QTextStream out(stdout);

struct Release
{
    qint64 totalMs = 0;
    qint64 longestStallMs = 0;
    qint64 first100Ms = 0;
    qint64 last100Ms = 0;
};

ZKMessage messageNumber(int n, const QStringList &emoticons)
{
    ZKMessage m;
    m.type = ZKMessage::Received;
    m.msgfrom = "bob";
    m.msgto = "me";
    m.msgtime = "2026/03/04 05:06:07";
    QString text = QStringLiteral("第%1条消息：今天的活动在 http://lorva.example/event?id=%1 看看，").arg(n);
    if (n % 3 == 0)
        text += QStringLiteral("{%1}").arg(emoticons.at(n % emoticons.size()));
    text += QStringLiteral(" 好的，晚上一起玩。");
    m.msgformat = text.toStdString();
    m.msgbody = m.msgformat;
    m.font.setPointSize(10);
    return m;
}

// Hands all messages over in one go, as the message manager releases them
// when the login completes (each one reaches the view on the GUI thread), and
// runs the event loop until `arrived()` counts them all. A 1 ms timer notes the
// longest gap on the GUI thread; the time at which the first 100 and the last
// 100 messages are in comes from `arrived()` too.
Release release(const std::function<void(int)> &append, const std::function<int()> &arrived)
{
    Release r;
    QElapsedTimer clock;
    QElapsedTimer tick;
    qint64 longest = 0;
    qint64 first100 = -1;
    qint64 last100Start = -1;
    QEventLoop loop;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, tick.restart());
        const int n = arrived();
        if (first100 < 0 && n >= 100)
            first100 = clock.elapsed();
        if (last100Start < 0 && n >= Messages - 100)
            last100Start = clock.elapsed();
        if (n >= Messages)
            loop.quit();
    });
    clock.start();
    tick.start();
    ticker.start();
    QTimer::singleShot(0, &loop, [&] {
        for (int i = 0; i < Messages; ++i)
            append(i);
        longest = std::max(longest, tick.restart());
    });
    loop.exec();
    r.totalMs = clock.elapsed();
    r.longestStallMs = longest;
    r.first100Ms = first100;
    r.last100Ms = r.totalMs - last100Start;
    return r;
}

double threadCpuSeconds()
{
    struct rusage usage;
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double playFor(int seconds)
{
    const double before = threadCpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return (threadCpuSeconds() - before) / seconds * 100.0;
}

const char *verdict(bool ok)
{
    return ok ? "ok" : "MISSED";
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    LvTestEnv env;
    QApplication app(argc, argv);

    QStringList emoticons;
    for (const QFileInfo &gif : QDir(kw::emoticonFolder()).entryInfoList({QStringLiteral("*.gif")}, QDir::Files))
        emoticons << gif.completeBaseName();
    if (emoticons.size() < Emoticons) {
        out << "need " << Emoticons << " emoticons in " << kw::emoticonFolder() << "\n";
        return 1;
    }
    emoticons = emoticons.mid(0, Emoticons);
    QList<ZKMessage> messages;
    for (int i = 0; i < Messages; ++i)
        messages << messageNumber(i, emoticons);

    // Fonts and emoticons are loaded once per process: a client that shows a
    // chat has done so long before.
    {
        ZKMessageDisplayTextEdit warm;
        warm.show();
        for (int i = 0; i < 3 * emoticons.size(); i += 3) {
            warm.appendMsgHeader(QStringLiteral("bob"), QStringLiteral("2026/03/04 05:06:07"), 1, -1);
            warm.appendMsgBody(messages.at(i), {});
        }
        warm.appendPendingNow();
        QCoreApplication::processEvents();
    }

    // 1. Release into an open view.
    QTextBrowser plain;
    plain.resize(520, 420);
    plain.show();
    // The plain browser inserts each message as it is handed over, as a view
    // without its own pacing would.
    int plainCount = 0;
    const Release base = release(
        [&](int i) {
            QTextCursor c = plain.textCursor();
            c.movePosition(QTextCursor::End);
            c.insertText(QStringLiteral("bob ") + QString::fromStdString(messages.at(i).msgtime));
            c.insertBlock();
            c.insertText(QString::fromStdString(messages.at(i).msgformat));
            c.insertBlock();
            c.insertBlock();
            plain.setTextCursor(c);
            ++plainCount;
        },
        [&] { return plainCount; });

    ZKMessageDisplayTextEdit view;
    view.resize(520, 420);
    view.show();
    // Each message is a header line, its body and an empty line: three blocks.
    const Release ours = release(
        [&](int i) {
            view.appendMsgHeader(QStringLiteral("bob"), QString::fromStdString(messages.at(i).msgtime), 1, -1);
            view.appendMsgBody(messages.at(i), {});
        },
        [&] { return (view.document()->blockCount() - 1) / 3; });

    out << "release of " << Messages << " messages into an open view\n";
    out << "  plain QTextBrowser: " << base.totalMs << " ms, longest stall " << base.longestStallMs << " ms\n";
    out << "  message view:       " << ours.totalMs << " ms, longest stall " << ours.longestStallMs
        << " ms, first 100 " << ours.first100Ms << " ms, last 100 " << ours.last100Ms << " ms\n";
    out << "  total <= 2x plain:        " << verdict(ours.totalMs <= 2 * std::max<qint64>(base.totalMs, 1)) << "\n";
    out << "  longest stall < 100 ms:   " << verdict(ours.longestStallMs < 100) << "\n";
    out << "  last 100 <= 1.5x first:   "
        << verdict(ours.last100Ms * 2 <= std::max<qint64>(ours.first100Ms, 1) * 3) << "\n";

    // 2. Twenty emoticons playing at the end of that view (in sight).
    ZKMessage playing;
    playing.type = ZKMessage::Received;
    playing.msgfrom = "bob";
    playing.msgformat = QStringLiteral("{%1}").arg(emoticons.join(QStringLiteral("}{"))).toStdString();
    view.appendMsgHeader(QStringLiteral("bob"), QStringLiteral("2026/03/04 05:06:08"), 1, -1);
    view.appendMsgBody(playing, {});
    view.appendPendingNow();
    QCoreApplication::processEvents();
    const double cpu = playFor(PlaySeconds);

    // The same with the whole document laid out again at every frame.
    QList<QMetaObject::Connection> relayouts;
    QObject relayoutViewer;
    for (const QString &name : std::as_const(emoticons)) {
        ZKMovie *movie = ZKMovieFactory::movieInstance()->createMovie(kw::emoticonFolder() + name + ".gif",
                                                                      &relayoutViewer, [] { return true; });
        relayouts << QObject::connect(movie, &ZKMovie::frameChanged, &view,
                                      [&view] { view.setLineWrapColumnOrWidth(view.lineWrapColumnOrWidth()); });
    }
    const double cpuRelayout = playFor(PlaySeconds);
    for (const auto &c : std::as_const(relayouts))
        QObject::disconnect(c);

    out << Emoticons << " emoticons playing for " << PlaySeconds << " s in a view of " << Messages << " messages\n";
    out << "  GUI thread CPU: " << QString::number(cpu, 'f', 1) << " % of one core (laying out the whole "
        << "document per frame: " << QString::number(cpuRelayout, 'f', 1) << " %)\n";
    out << "  under 25 %:                " << verdict(cpu < 25.0) << "\n";
    out.flush();
    return 0;
}
