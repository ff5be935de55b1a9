// The chat window, offscreen, with a real message store:
//  1. opened on a peer with 1,000 and with 100,000 stored messages: the
//     store's load at login, the time to the window's first paint, and the
//     time until the history panel shows the last page; the longest stall of
//     the GUI thread in each.
//  2. an 8 MiB picture sent from the input box: the time the send takes on
//     the GUI thread and the longest stall of the GUI thread around it (goal:
//     under 100 ms).
// Prints its figures and whether the goal holds.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>

#include "kwchatpictures.h"
#include "kwglobal.h"
#include "kwmessagepictures.h"
#include "lvtestenv.h"
#include "ui_zkchatframe.h"
#include "zkchatframe.h"
#include "zkfriendsdatas.h"
#include "zkmessagedisplaytextedit.h"
#include "zkmessagemanager.h"

namespace {

// Decides only the "met" or "NOT met" in the printed line; the exit code does not depend on it.
constexpr qint64 StallGoalMs = 100;
const char *const Self = "bencher";

QTextStream out(stdout);

// Notes the longest gap between two turns of the GUI thread's event loop.
class StallMeter
{
public:
    // The 1 ms timer can fire only when the event loop gets a turn, so work that blocks the thread
    // for 80 ms shows as a gap of about 80 ms between two ticks. A block enters the figure with
    // the first tick after it, so the loop must run once more before longestMs() is read.
    StallMeter()
    {
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_tick.restart());
        });
        m_tick.start();
        m_ticker.start();
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_ticker;
    QElapsedTimer m_tick;
    qint64 m_longest = 0;
};

// Runs the event loop until `done` or `limitMs`; false on the limit.
bool spinUntil(const std::function<bool()> &done, int limitMs = 120000)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // running any events.
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void spinFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Writes `count` messages with `peer` straight into the account's store file,
// half sent, half received.
bool fillStore(const QString &account, const QString &peer, int count)
{
    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    mm->clear(true);
    mm->loadMessageSqlite(account); // creates the file and its table
    mm->clear(true);
    const QString file = mm->msgInfoDir(account) + kw::MsgDbInfo;
    bool ok = false;
    {
        // The connection and its query live in this inner block because both must be gone before
        // removeDatabase() below; Qt warns about a connection still in use otherwise.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench fill"));
        db.setDatabaseName(file);
        // One transaction around all the inserts: without it SQLite would commit each row on its
        // own, 100,000 times for the large store.
        if (db.open() && db.transaction()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("insert into message(id,name,type,msgfrom,msgto,msgbody,msgformat,msgtime,nick,"
                                     "fontfamily,fontsize,fontitalic,fontbold,filenames,isread,color)values(?,?,?,?,?,?,"
                                     "?,?,?,?,?,?,?,?,?,?)"));
            ok = true;
            // A failed insert ends the loop and skips the commit, so the rows already inserted are
            // rolled back when the connection closes.
            for (int i = 1; ok && i <= count; ++i) {
                // Even numbers are sent (type 0, from the account), odd ones received (type 1,
                // from the peer). The name column holds the peer either way.
                const bool sent = i % 2 == 0;
                const QString text = QStringLiteral("第%1条消息：今天晚上一起玩吗？ message %1").arg(i);
                // Bound by position: these 16 values must stay in the order of the columns named
                // in the insert.
                const QVariantList values = {i, peer, sent ? 0 : 1, sent ? account : peer, sent ? peer : account,
                                             text, text, QStringLiteral("2026/03/04 05:06:07"), QString(),
                                             QStringLiteral("微软雅黑"), 10, QStringLiteral("false"),
                                             QStringLiteral("false"), QString(), QStringLiteral("true"),
                                             QStringLiteral("#000000")};
                for (int v = 0; v < values.size(); ++v)
                    q.bindValue(v, values.at(v));
                ok = q.exec();
            }
            ok = ok && db.commit();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench fill"));
    return ok;
}

UserData peerData(const QString &peer)
{
    UserData user;
    user.name = peer.toStdString();
    user.groups << QStringLiteral("我的好友");
    user.card.username = user.name;
    user.card.nick_name = "Peer";
    user.status = "我在线上";
    return user;
}

// Notes when the first paint event reaches the watched widget; later ones leave the time alone. A
// filter runs before the widget's own handler, so this is the start of the paint, not its end.
// `clock` must be set before the filter is installed, and events are passed on untouched.
class PaintWatch : public QObject
{
public:
    qint64 paintedAt = -1;
    QElapsedTimer *clock = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && paintedAt < 0)
            paintedAt = clock->elapsed();
        return QObject::eventFilter(watched, event);
    }
};

bool openOnHistory(int count)
{
    // Each size has its own peer and account, such as "peer1000" and "bencher1000", so the two
    // runs do not share a store file.
    const QString peer = QStringLiteral("peer%1").arg(count);
    const QString account = QLatin1String(Self) + QString::number(count);
    if (!fillStore(account, peer, count)) {
        out << "could not fill the store\n";
        return false;
    }
    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    QElapsedTimer clock;
    clock.start();
    // Timed before the StallMeter exists, so the load counts in its own figure and not in the
    // longest stall.
    mm->loadMessageSqlite(account);
    const qint64 loadMs = clock.elapsed();

    StallMeter stalls;
    PaintWatch paint;
    paint.clock = &clock;
    // Restarted ahead of the constructor, so the first-paint time includes building the window and
    // giving it its user data.
    clock.restart();
    auto *frame = new ZKChatFrame;
    frame->installEventFilter(&paint);
    mm->insertChatFrame(peer, frame);
    frame->setUserData(peerData(peer));
    frame->show();
    if (!spinUntil([&] { return paint.paintedAt >= 0; }))
        return false;
    const qint64 paintMs = paint.paintedAt;

    Ui::ZKChatFrame *ui = frame->formForTesting();
    // Matches the end of the text fillStore() wrote. No stored number is higher than `count`, so
    // "message 1000" can only come from the last message.
    const QString last = QStringLiteral("message %1").arg(count);
    clock.restart();
    ui->tbMsgHistory->setChecked(true);
    const bool shown = spinUntil([&] { return ui->teMsgHistory->document()->toPlainText().contains(last); });
    const qint64 historyMs = clock.elapsed();
    // Read before the window closes, to keep the cost of closing out of the figure.
    const qint64 stallMs = stalls.longestMs();
    frame->close();
    spinFor(50);

    out << QStringLiteral("window on %1 stored messages: store load at login %2 ms, first paint %3 ms, "
                          "last history page %4 ms%5, longest GUI stall %6 ms\n")
               .arg(count)
               .arg(loadMs)
               .arg(paintMs)
               .arg(historyMs)
               .arg(shown ? QString() : QStringLiteral(" (never shown)"))
               .arg(stallMs);
    return shown;
}

// Noise, so the PNG stays as large as its pixels: just under 8 MiB.
QString bigPicture()
{
    const QString path = ZKMessageManager::mmInstance()->tempDir() + QStringLiteral("{bench-8mib}.png");
    // 1660 × 1660 × 3 is 8,266,800 pixel bytes, a little below the 8,388,608 of 8 MiB. Should the
    // file still exceed the limit, the next try has 1640 a side, or 8,068,800.
    int side = 1660;
    for (;;) {
        QImage image(side, side, QImage::Format_RGB888);
        auto *rng = QRandomGenerator::global();
        for (int y = 0; y < side; ++y)
            rng->fillRange(reinterpret_cast<quint32 *>(image.scanLine(y)), image.bytesPerLine() / 4);
        image.save(path, "PNG", 0);
        if (QFile(path).size() <= kw::MaxPictureBytes)
            return path;
        side -= 20;
    }
}

bool sendBigPicture()
{
    const QString path = bigPicture();
    const qint64 bytes = QFile(path).size();
    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    auto *frame = new ZKChatFrame;
    mm->insertChatFrame(QStringLiteral("photofan"), frame);
    frame->setUserData(peerData(QStringLiteral("photofan")));
    frame->resize(800, 700);
    frame->show();
    Ui::ZKChatFrame *ui = frame->formForTesting();
    QTextImageFormat image;
    image.setName(kw::chatImageName(path));
    ui->textEdit->textCursor().insertText(QStringLiteral("看这张 "));
    // textCursor() returns a copy, but inserting through it also moves the box's own cursor past
    // the new text, so the picture lands behind the words.
    ui->textEdit->textCursor().insertImage(image);
    // The input has shown (and decoded) the picture before the user sends.
    spinFor(1500);

    // Created only after the wait above, so showing the picture in the input box does not count as
    // a stall of the send.
    StallMeter stalls;
    QElapsedTimer clock;
    qint64 sendMs = -1;
    // The click runs from inside the event loop, as a user's would, and the meter's next tick sees
    // how long it blocked. `sendMs` covers the click call alone; work it leaves for later turns
    // shows only in the stall figure, which is why the loop runs on for two seconds.
    QTimer::singleShot(0, [&] {
        clock.start();
        ui->pbSend->click();
        sendMs = clock.elapsed();
    });
    spinFor(2000);
    const qint64 stallMs = stalls.longestMs();
    QList<ZKMessage> kept;
    mm->getMessageOfUser(QStringLiteral("photofan"), kept);
    // Counts as sent only if the manager holds exactly one message for this peer, with exactly one
    // picture. The peer's name is used nowhere else in the run, so no earlier message can be among
    // them.
    const bool sent = kept.size() == 1 && kept.first().filenames.size() == 1;
    frame->close();
    spinFor(50);
    out << QStringLiteral("send of a %1-byte picture: %2 ms in the send, longest GUI stall %3 ms (goal < %4 ms): %5%6\n")
               .arg(bytes)
               .arg(sendMs)
               .arg(stallMs)
               .arg(StallGoalMs)
               .arg(stallMs < StallGoalMs ? QStringLiteral("met") : QStringLiteral("NOT met"))
               .arg(sent ? QString() : QStringLiteral(" (the message was not sent)"));
    return sent;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt reads the platform name while QApplication is constructed, so it has to be set before
    // that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    LvTestEnv env;
    QApplication app(argc, argv);
    zkVCard self;
    self.username = Self;
    self.nick_name = "Bencher";
    zkFriendsDatas::datasInstance()->setSelfcard(self);
    bool ok = openOnHistory(1000);
    // The call stands left of && so that it runs even when an earlier part failed; the other way
    // round, one failure would skip the remaining measurements.
    ok = openOnHistory(100000) && ok;
    ok = sendBigPicture() && ok;
    out.flush();
    ZKMessageManager::mmInstance()->clear(true);
    return ok ? 0 : 1;
}
