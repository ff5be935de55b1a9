/*
 * Runs the real login window under Qt Test and checks what a user would meet: texts, geometry,
 * painted pixels, stored login data, account locks, connection failures, the tray menu and the
 * links. What the window reports is read back from its log category, which a message handler
 * diverts into a list shared between threads and guarded by a mutex. The platform settings are
 * first pointed at a local port that refuses connections; before each test the stored files, the
 * clock and the recorded lines are reset, and after it the XMPP instance is dropped. A typical
 * test prepares files, builds a window with makeFrame(), finds its parts by object name, acts on
 * them and compares. An attempt that a test starts is cancelled or left to fail, which also frees
 * the account's lock.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QMutex>
#include <QPainter>
#include <QTest>
#include <QToolButton>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTcpServer>
#include <QUrl>

#include "heldport.h"
#include "kwglobal.h"
#include "lvtestenv.h"
#include "lvweb.h"
#include "widgetshot.h"
#include "zkaccountlock.h"
#include "zklabelhead.h"
#include "zkloginframe.h"
#include "zkmessagemanager.h"
#include "zkxmppthread.h"

// The per-user folders must point at the temporary folder before anything in
// the client looks at them, so the environment is set before QApplication.
static LvTestEnv *g_env = nullptr;

namespace {

// Lines of the "lorvanet.ui" category: what the window showed the user.
QMutex g_linesLock;
// Read and written only with g_linesLock held, since messages can be logged from threads other
// than the GUI thread. init() empties it, so a test sees only its own lines.
QStringList g_lines;
QtMessageHandler g_previous = nullptr;

// Message handler for the whole process; it runs on whichever thread logs. Lines of the watched
// category are stored and not passed on, the offscreen platform's complaints are dropped, and the
// rest goes to the handler that was installed before.
void recordUiLines(QtMsgType type, const QMessageLogContext &ctx, const QString &text)
{
    // The category pointer can be null, so it is tested before the comparison.
    if (ctx.category && qstrcmp(ctx.category, "lorvanet.ui") == 0) {
        // The lock covers this branch only, so the previous handler is not called while it is
        // held. The mutex is not recursive: a thread that logs a watched line while already
        // holding it would deadlock.
        QMutexLocker lock(&g_linesLock);
        g_lines << text;
        return;
    }
    // The offscreen platform cannot shape, raise or grab, and says so each time.
    if (text.startsWith(QLatin1String("This plugin does not support")))
        return;
    // Null until initTestCase() has stored the handler it replaced.
    if (g_previous)
        g_previous(type, ctx, text);
}

// Returns a copy taken under the lock, so callers can walk through it while other threads go on
// logging.
QStringList uiLines()
{
    QMutexLocker lock(&g_linesLock);
    return g_lines;
}

// Matches a whole line exactly, prefix included: "tip: x" is not found by "x", nor by the start of
// a longer tip.
bool shown(const QString &line)
{
    return uiLines().contains(line);
}

// Counts lines by their beginning, for checks where the number matters and not only the presence:
// three lines starting with "restart:" give 3, whatever follows the prefix.
int countOf(const QString &prefix)
{
    int n = 0;
    // The list returned by uiLines() lives until the loop ends, so one snapshot is counted even if
    // new lines arrive meanwhile.
    for (const QString &l : uiLines())
        n += l.startsWith(prefix) ? 1 : 0;
    return n;
}

// Types `text` key by key, as a keyboard with an input method would deliver it.
void typeText(QWidget *w, const QString &text)
{
    // The key code is 0 and the character travels as the event's text, because a character such as
    // 账 has no key code of its own. sendEvent() delivers at once, so the text is in the field when
    // the function returns.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// Finds a descendant by object name and type together; a widget with the right name but another
// type counts as missing. A miss ends the whole run through qFatal(), which is why callers use the
// result without a null check.
template <typename T>
T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QLatin1String(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

} // namespace

// Qt Test calls the private slots through the meta-object: initTestCase() once, init() and
// cleanup() around each test and each data row, and a slot ending in _data to supply the rows of
// the test with the same name. Renaming one of such a pair without the other separates the rows
// from their test.
class TestLoginFrame : public QObject
{
    Q_OBJECT

private:
    QString m_work;
    lvtest::HeldPort m_refusing; // the XMPP address: nothing answers there
    // Folder for the generated pictures. It lies under the environment's root and is created in
    // initTestCase(), so picture() must not be used before that.
    QString m_pictures;

    // Builds a window that the caller owns, normally through a unique_ptr. Deletion on close is
    // switched off because a window that deleted itself would be deleted a second time by its
    // owner. With noAutoLogin true the window behaves as after a logout: a stored automatic login
    // fills the boxes but does not start.
    ZKLoginFrame *makeFrame(bool noAutoLogin = false)
    {
        auto *f = new ZKLoginFrame(nullptr, noAutoLogin);
        f->setAttribute(Qt::WA_DeleteOnClose, false);
        return f;
    }

    // Writes the background schedule that the next window will read. A null string leaves its key
    // out of the file, which is not the same as writing an empty value; the rows for a missing end
    // rely on that. The key for the begin time can be replaced to test how its spelling is
    // treated. The file is synced before returning, so call this before makeFrame().
    void writeSchedule(const QString &begin, const QString &end, const QString &file,
                       const QString &beginKey = QStringLiteral("beginTime"))
    {
        QSettings ini(ZKMessageManager::mmInstance()->updateDir() + "login.ini", QSettings::IniFormat);
        ini.clear();
        ini.beginGroup("loginBK");
        if (!begin.isNull())
            ini.setValue(beginKey, begin);
        if (!end.isNull())
            ini.setValue("endTime", end);
        if (!file.isNull())
            ini.setValue("file", file);
        ini.endGroup();
        ini.sync();
    }

    // Writes a picture of one plain colour and returns its path; a file of the same name is
    // overwritten. At 800 by 440 it covers the window exactly, and PNG is lossless, so a sampled
    // pixel can be compared with the colour for equality.
    QString picture(const QString &name, const QColor &colour)
    {
        QImage img(800, 440, QImage::Format_RGB32);
        img.fill(colour);
        const QString path = m_pictures + "/" + name;
        img.save(path, "PNG");
        return path;
    }

    // Ends a running attempt so that the next test starts from a quiet connection.
    void cancelAttempt(ZKLoginFrame *f)
    {
        // The slot is called by its name. The window lives on the calling thread, so the call runs
        // directly and the attempt has been cancelled when this returns. If the slot were renamed,
        // this would still compile and only print a warning at run time.
        QMetaObject::invokeMethod(f, "on_pbCancel_clicked");
    }

private Q_SLOTS:
    // Prepares what all tests share: log rules, message handler, picture folder and platform
    // settings. It must finish before the first window is built, since attempts use the address
    // written here.
    void initTestCase()
    {
        // Turns the debug and info levels on, because a line filtered out by the logging rules
        // would not reach the handler and the tests waiting for it would fail.
        QLoggingCategory::setFilterRules(QStringLiteral("lorvanet.ui.debug=true\nlorvanet.ui.info=true"));
        g_previous = qInstallMessageHandler(recordUiLines);
        m_work = g_env->workFolder();
        m_pictures = g_env->root + "/pictures";
        QDir().mkpath(m_pictures);
        // Nothing answers on the XMPP address of this test's platform.ini: a
        // login attempt fails at once with a refused connection.
        QVERIFY(m_refusing.port());
        const quint16 closedPort = m_refusing.port();
        QSettings platform(qEnvironmentVariable("LORVANET_PLATFORM_INI"), QSettings::IniFormat);
        platform.setValue("xmpp/host", "127.0.0.1");
        platform.setValue("xmpp/port", closedPort);
        // These two bases return as the beginning of the addresses expected in
        // linksOpenOnLeftPressOnly(), so change both places together.
        platform.setValue("web/register", "http://register.test");
        platform.setValue("web/account", "http://account.test");
        platform.sync();
    }

    // Runs before every test and every data row. Removing a file that does not exist merely
    // returns false, so the first run needs no special case. The empty clock function takes away
    // one left by backgroundFollowsSchedule().
    void init()
    {
        QFile::remove(ZKMessageManager::mmInstance()->loginInfoDir() + "lastlogininfo.info");
        QFile::remove(ZKMessageManager::mmInstance()->loginInfoDir() + "lastphoto.ini");
        QFile::remove(ZKMessageManager::mmInstance()->updateDir() + "login.ini");
        ZKLoginFrame::setClockForTesting({});
        // Cleared last, so that anything logged during the resets above is dropped as well.
        QMutexLocker lock(&g_linesLock);
        g_lines.clear();
    }

    // Runs after a failed test too, when the lines behind the failed check were skipped. The web
    // opener has to go because linksOpenOnLeftPressOnly() installs one that refers to a local
    // list, which is gone once that test returns.
    void cleanup()
    {
        ZKXmppThread::clearInstance();
        lv::setWebOpenerForTesting({});
    }

    // Checks the window as it is with nothing stored: fixed size, title, texts and first page.
    void formHasItsSizeTitleAndTexts()
    {
        std::unique_ptr<ZKLoginFrame> f(makeFrame());
        // Equal minimum and maximum mean the user cannot resize the window. Other tests build on
        // the same 800 by 440 when they choose picture sizes and sample points.
        QCOMPARE(f->minimumSize(), QSize(800, 440));
        QCOMPARE(f->maximumSize(), QSize(800, 440));
        QCOMPARE(f->windowTitle(), QStringLiteral("Lorvanet游戏中心"));
        QVERIFY(f->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(child<QCheckBox>(f.get(), "cbPass")->text(), QStringLiteral("记住密码"));
        QCOMPARE(child<QCheckBox>(f.get(), "cbAuto")->text(), QStringLiteral("自动登录"));
        QCOMPARE(child<QLabel>(f.get(), "lbRegUser")->text(), QStringLiteral("注册账号"));
        QCOMPARE(child<QLabel>(f.get(), "lbFindPass")->text(), QStringLiteral("找回密码"));
        QCOMPARE(child<QStackedWidget>(f.get(), "stackedWidget")->currentIndex(), 0);
        auto *head = f->findChild<ZKLabelHead *>();
        QVERIFY(head);
        // The head's place on the input page. While an attempt is waiting it moves to x 300, and
        // it must come back here afterwards; the cancel and failure tests check that.
        QCOMPARE(head->geometry(), QRect(183, 311, 60, 60));
        f->show();
        QVERIFY(!lvtest::saveWidgetShot(f.get(), "loginframe").isEmpty());
    }

    // The hints are placeholders: what the user types stays exactly as typed.
    void typedTextKeepsHintWords_data()
    {
        // Both fields are tried with the hint inside or beside other text and with the hint alone.
        // If the hints were ordinary text that gets cleared or cut out, these are the inputs that
        // would lose characters.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::newRow("account with hint inside") << "leUser" << QStringLiteral("abLorvanet账号cd");
        QTest::newRow("account equal to hint") << "leUser" << QStringLiteral("Lorvanet账号");
        QTest::newRow("password with hint") << "lePass" << QStringLiteral("我的密码123");
        QTest::newRow("password equal to hint") << "lePass" << QStringLiteral("密码");
    }
    void typedTextKeepsHintWords()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        std::unique_ptr<ZKLoginFrame> f(makeFrame());
        auto *user = child<QLineEdit>(f.get(), "leUser");
        auto *pass = child<QLineEdit>(f.get(), "lePass");
        QCOMPARE(user->placeholderText(), QStringLiteral("Lorvanet账号"));
        QCOMPARE(pass->placeholderText(), QStringLiteral("密码"));
        QVERIFY(user->text().isEmpty());
        QVERIFY(pass->text().isEmpty());
        // The password field starts in Normal echo mode while it is empty and must be in Password
        // mode once something has been typed; the last check of this test covers the change.
        QCOMPARE(pass->echoMode(), QLineEdit::Normal);

        auto *edit = child<QLineEdit>(f.get(), field.toLatin1());
        f->show();
        edit->setFocus();
        typeText(edit, typed);
        QCOMPARE(edit->text(), typed);
        // A press on the field leaves the text alone too.
        QTest::mouseClick(edit, Qt::LeftButton);
        QCOMPARE(edit->text(), typed);
        if (edit == pass)
            QCOMPARE(pass->echoMode(), QLineEdit::Password);
    }

    // An automatic login needs a remembered password, so the two boxes are tied one way: ticking
    // the automatic login ticks the password box, and unticking the password box unticks the
    // automatic login.
    void boxesFollowEachOther()
    {
        std::unique_ptr<ZKLoginFrame> f(makeFrame());
        auto *remember = child<QCheckBox>(f.get(), "cbPass");
        auto *autoLogin = child<QCheckBox>(f.get(), "cbAuto");
        autoLogin->setChecked(true);
        QVERIFY(remember->isChecked());
        remember->setChecked(false);
        QVERIFY(!autoLogin->isChecked());
        // Ticking the password box again must not bring the automatic login back; the user has to
        // choose that anew.
        remember->setChecked(true);
        QVERIFY(!autoLogin->isChecked());
    }

    // The period includes both of its ends. With 1000 to 2000, the seconds 1000 and 2000 show the
    // scheduled picture, while 999 and 2001 show the built-in one. All rows use seconds since the
    // epoch.
    void backgroundFollowsSchedule_data()
    {
        QTest::addColumn<bool>("hasFile");
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("pictureExists");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<bool>("scheduled");
        QTest::addColumn<QString>("beginKey");
        const QString b = "1000";
        const QString key = "beginTime";
        // The other columns describe a valid schedule; only the missing file keeps the picture
        // from being used.
        QTest::newRow("no schedule file") << false << b << "2000" << true << qint64(1500) << false << key;
        QTest::newRow("inside the period") << true << b << "2000" << true << qint64(1500) << true << key;
        QTest::newRow("at the first second") << true << b << "2000" << true << qint64(1000) << true << key;
        QTest::newRow("one second before") << true << b << "2000" << true << qint64(999) << false << key;
        QTest::newRow("at the end time") << true << b << "2000" << true << qint64(2000) << true << key;
        QTest::newRow("one second after the end") << true << b << "2000" << true << qint64(2001) << false << key;
        QTest::newRow("picture gone") << true << b << "2000" << false << qint64(1500) << false << key;
        // A missing end does not mean an open period. It counts as 1, so at 1500 the period is
        // long over.
        QTest::newRow("no end: ends at 1") << true << b << QString() << true << qint64(1500) << false << key;
        // With a begin of 0 only the end can rule out 1500, so this row shows that text which is
        // not a number does not leave the period open either.
        QTest::newRow("end not a number") << true << "0" << "soon" << true << qint64(1500) << false << key;
        // Key names count only in their exact case: "BeginTime" is not read,
        // so the period starts at 0 and still covers now.
        QTest::newRow("key case differs") << true << "99999" << "2000" << true << qint64(1500) << true
                                          << "BeginTime";
        // Begin is 2 to the power of 32 and now lies 4 seconds into a period of 100. Bounds held
        // in 32 bits would end up far below now, and the built-in picture would be shown.
        QTest::newRow("beyond 32 bits") << true << "4294967296" << "4294967396" << true
                                        << qint64(4294967300) << true << key;
    }
    void backgroundFollowsSchedule()
    {
        QFETCH(bool, hasFile);
        QFETCH(QString, begin);
        QFETCH(QString, end);
        QFETCH(bool, pictureExists);
        QFETCH(qint64, now);
        QFETCH(bool, scheduled);
        QFETCH(QString, beginKey);
        const QString pic = picture("scheduled.png", QColor("#204080"));
        // The schedule still names the picture, but the file is gone, so the window has to fall
        // back to the built-in background.
        if (!pictureExists)
            QFile::remove(pic);
        if (hasFile)
            writeSchedule(begin, end, pic, beginKey);
        // The clock is set to the last millisecond of the wanted second: 2000 becomes 2000999 ms.
        // The row "at the end time" therefore passes only if the window compares whole seconds. It
        // must be set before the window is built, because the chosen background is checked
        // directly after construction.
        ZKLoginFrame::setClockForTesting([now] { return QDateTime::fromMSecsSinceEpoch(now * 1000 + 999, Qt::UTC); });
        std::unique_ptr<ZKLoginFrame> f(makeFrame());
        QCOMPARE(f->backgroundPath(), scheduled ? pic : QStringLiteral(":/img/login/background.png"));
        // What is painted is the chosen picture.
        const QImage shot = lvtest::renderWidget(f.get());
        // A point halfway across and 100 pixels down. It has to stay clear of child widgets,
        // otherwise their colour would be compared instead of the background's.
        const QColor corner = shot.pixelColor(400, 100);
        if (scheduled)
            QCOMPARE(corner, QColor("#204080"));
        else
            QVERIFY(corner != QColor("#204080"));
    }

    // Typed text is the same pale grey as the hints.
    void fieldsWriteInTheirPaleGrey()
    {
        // The palette is checked first and then the painted result, because a correct palette
        // alone does not prove that the text is drawn with it.
        std::unique_ptr<ZKLoginFrame> f(makeFrame());
        f->show();
        const QColor grey(QStringLiteral("#93a7b2"));
        for (const char *name : {"leUser", "lePass"}) {
            auto *field = child<QLineEdit>(f.get(), name);
            QCOMPARE(field->palette().color(QPalette::Text), grey);
            QCOMPARE(field->palette().color(QPalette::PlaceholderText), grey);
        }
        // What the user typed is painted in that grey, where the window
        // had it in #333333 before.
        auto *user = child<QLineEdit>(f.get(), "leUser");
        // Counts pixels that match the colour exactly. Smoothed glyph edges are blended with the
        // background and do not count, so the result stands for the solid parts of the strokes.
        auto pixels = [user](const QColor &colour) {
            const QImage field = lvtest::renderWidget(user);
            int n = 0;
            for (int y = 0; y < field.height(); ++y)
                for (int x = 0; x < field.width(); ++x)
                    n += field.pixelColor(x, y) == colour ? 1 : 0;
            return n;
        };
        // The hint is painted in the same grey, so it is removed first; otherwise its pixels would
        // be in the count taken before typing and spoil the comparison.
        user->setPlaceholderText(QString());
        const int before = pixels(grey);
        typeText(user, QStringLiteral("WWWWWWWWWW"));
        QCOMPARE(user->text(), QStringLiteral("WWWWWWWWWW"));
        // The margin of 20 keeps a few stray pixels from passing as text; ten wide letters bring
        // far more than that.
        QVERIFY2(pixels(grey) > before + 20, qPrintable(QString::number(pixels(grey)) + " " + QString::number(before)));
        QCOMPARE(pixels(QColor(QStringLiteral("#333333"))), 0);
        QVERIFY(!lvtest::saveWidgetShot(f.get(), "loginframe-typed").isEmpty());
    }

    // A scheduled background is painted at its own size from the top left,
    // the window cutting off what lies outside; only a picture past the pixel
    // budget is decoded smaller, just covering the window. Each picture is
    // two halves, left and right, so a stretched one shows at once.
    void scheduledBackgroundKeepsItsSize_data()
    {
        // The first column is the picture on disk, the second the size it should have once loaded.
        // The budget is 1920 by 1080, or 2073600 pixels, and that size itself is still kept.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("wider and higher than the window") << QSize(1200, 500) << QSize(1200, 500);
        QTest::newRow("narrower and lower") << QSize(600, 300) << QSize(600, 300);
        QTest::newRow("the window's size") << QSize(800, 440) << QSize(800, 440);
        QTest::newRow("at the pixel budget") << QSize(1920, 1080) << QSize(1920, 1080);
        // 3000 by 1000 is 3000000 pixels, past the budget. Covering 800 by 440 needs the larger of
        // 800/3000 and 440/1000, which is 0.44, and that gives 1320 by 440.
        QTest::newRow("past the budget, wide") << QSize(3000, 1000) << QSize(1320, 440);
        // Here the width decides: the larger of 800/1000 and 440/3000 is 0.8, which gives 800 by
        // 2400.
        QTest::newRow("past the budget, tall") << QSize(1000, 3000) << QSize(800, 2400);
    }
    void scheduledBackgroundKeepsItsSize()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, shown);
        const QColor left("#204080");
        const QColor right("#c03020");
        QImage img(size, QImage::Format_RGB32);
        // The whole picture takes the right colour first and the left half is then painted over
        // it. The painter is a temporary that ends with its statement, so the image is complete
        // before it is saved.
        img.fill(right);
        QPainter(&img).fillRect(QRect(0, 0, size.width() / 2, size.height()), left);
        const QString pic = m_pictures + QStringLiteral("/halves-%1x%2.png").arg(size.width()).arg(size.height());
        QVERIFY(img.save(pic, "PNG"));
        // init() has removed the test clock, so the real time applies; a period from 0 to
        // 4000000000 seconds reaches to the year 2096.
        writeSchedule("0", "4000000000", pic);
        std::unique_ptr<ZKLoginFrame> f(makeFrame());
        QCOMPARE(f->backgroundPath(), pic);
        QCOMPARE(f->background().size(), shown);

        const QImage shot = lvtest::renderWidget(f.get());
        const int middle = shown.width() / 2;
        const int y = 100;
        // Samples just left of where the halves meet. For a picture 1200 wide that is x 595. For
        // 1920 the seam at 960 lies outside the window, so the window's last column, 799, is taken
        // and the right half is not looked at.
        QCOMPARE(shot.pixelColor(std::min(middle - 5, shot.width() - 1), y), left);
        if (middle + 5 < shot.width())
            QCOMPARE(shot.pixelColor(middle + 5, y), right);
        // Applies to the picture 600 wide: x 620 lies beyond it and must show neither half, which
        // proves that the picture was neither stretched nor tiled.
        if (shown.width() + 20 < shot.width()) {
            const QColor beyond = shot.pixelColor(shown.width() + 20, y);
            QVERIFY(beyond != left && beyond != right);
        }
        if (shown.height() < 280) {
            const QColor below = shot.pixelColor(50, shown.height() + 5);
            QVERIFY(below != left && below != right);
        }
        f->show();
        QVERIFY(!lvtest::saveWidgetShot(f.get(), QStringLiteral("loginframe-background-%1x%2")
                                                     .arg(size.width()).arg(size.height())).isEmpty());
    }

    // The window looks up the photo of the account stored by the last login, which is "alice" in
    // each row. A null entry account means that no photo file list is written at all. Letter case
    // does not matter for the entry's name.
    void lastPhotoOfStoredAccount_data()
    {
        QTest::addColumn<QString>("entryAccount");
        QTest::addColumn<bool>("photoExists");
        QTest::addColumn<bool>("expectStored");
        QTest::newRow("stored photo") << "alice" << true << true;
        QTest::newRow("photo file gone") << "alice" << false << false;
        QTest::newRow("entry of another account") << "bob" << true << false;
        QTest::newRow("entry in other letter case") << "Alice" << true << true;
        QTest::newRow("no lastphoto file") << QString() << true << false;
    }
    void lastPhotoOfStoredAccount()
    {
        QFETCH(QString, entryAccount);
        QFETCH(bool, photoExists);
        QFETCH(bool, expectStored);
        // Stores the account whose photo is looked up. The boxes are stored unticked, so building
        // the window does not start a login.
        ZKMessageManager::mmInstance()->saveLoginInfo("alice", "", 0, 0);
        const QString photo = picture("alice.png", Qt::red);
        if (!photoExists)
            QFile::remove(photo);
        if (!entryAccount.isNull()) {
            // The settings object ends with this block and writes its file then, before the window
            // is built.
            QSettings ini(ZKMessageManager::mmInstance()->loginInfoDir() + "lastphoto.ini", QSettings::IniFormat);
            ini.setValue(entryAccount, photo);
        }
        std::unique_ptr<ZKLoginFrame> f(makeFrame());
        const QString expected = expectStored ? photo : QStringLiteral(":/img/headphoto/1_60.png");
        // The window and its head label must agree: either the stored photo or, if there is no
        // usable entry, the built-in picture.
        QCOMPARE(f->photoPath(), expected);
        QCOMPARE(f->findChild<ZKLabelHead *>()->photoPath(), expected);
    }

    // What the last login stored comes back in the fields and boxes, and only
    // an automatic login of a window not opened by a logout starts by itself.
    void storedChoicesFillTheWindow_data()
    {
        // The first two columns are stored check states, 0 for unticked and 2 for ticked as in
        // Qt::CheckState. The password column is what the field should show, not what is stored.
        QTest::addColumn<int>("remember");
        QTest::addColumn<int>("autoLogin");
        QTest::addColumn<bool>("noAutoLogin");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("rememberShown");
        QTest::addColumn<bool>("autoShown");
        QTest::addColumn<QString>("expectTip");
        QTest::addColumn<bool>("attempting");
        QTest::newRow("both unchecked") << 0 << 0 << false << "" << false << false << "" << false;
        QTest::newRow("remembered password") << 2 << 0 << false << "s3cret" << true << false << "" << false;
        // This row and the next store the same data; they differ only in the logout flag, which
        // alone decides whether an attempt begins.
        QTest::newRow("automatic login") << 2 << 2 << false << "s3cret" << true << true << "" << true;
        QTest::newRow("automatic login after logout") << 2 << 2 << true << "s3cret" << true << true << ""
                                                      << false;
        // The password is not filled in because remembering was stored as off. The automatic login
        // still ticks both boxes and tries to start, and is then refused with the tip about the
        // missing password.
        QTest::newRow("automatic without remembered password")
            << 0 << 2 << false << "" << true << true << QStringLiteral("tip: 请输入密码") << false;
    }
    void storedChoicesFillTheWindow()
    {
        QFETCH(int, remember);
        QFETCH(int, autoLogin);
        QFETCH(bool, noAutoLogin);
        QFETCH(QString, password);
        QFETCH(bool, rememberShown);
        QFETCH(bool, autoShown);
        QFETCH(QString, expectTip);
        QFETCH(bool, attempting);
        // The same password is handed over in every row, so an empty field afterwards shows that
        // it was held back on purpose.
        ZKMessageManager::mmInstance()->saveLoginInfo("carol", "s3cret", remember, autoLogin);
        std::unique_ptr<ZKLoginFrame> f(makeFrame(noAutoLogin));
        QCOMPARE(child<QLineEdit>(f.get(), "leUser")->text(), QStringLiteral("carol"));
        QCOMPARE(child<QLineEdit>(f.get(), "lePass")->text(), password);
        QCOMPARE(child<QCheckBox>(f.get(), "cbPass")->isChecked(), rememberShown);
        QCOMPARE(child<QCheckBox>(f.get(), "cbAuto")->isChecked(), autoShown);
        // The title serves as the sign of a running attempt here and in later tests: the account
        // followed by "lorvanet" while it runs, the usual title otherwise.
        QCOMPARE(f->windowTitle(), attempting ? QStringLiteral("carollorvanet") : QStringLiteral("Lorvanet游戏中心"));
        if (!expectTip.isEmpty())
            QVERIFY(shown(expectTip));
        else
            QCOMPARE(countOf("tip:"), 0);
        if (attempting)
            cancelAttempt(f.get());
    }

    // Logs in with the password remembered and reads the stored file's bytes, then builds a second
    // window to prove that the password can still be recovered from them.
    void storedPasswordIsNotInTheClear()
    {
        std::unique_ptr<ZKLoginFrame> f(makeFrame());
        child<QLineEdit>(f.get(), "leUser")->setText("dave");
        child<QLineEdit>(f.get(), "lePass")->setText("PlainWord42");
        child<QCheckBox>(f.get(), "cbPass")->setChecked(true);
        // The login information is written before this call returns, so the file can be read
        // without waiting for the connection.
        f->on_pbLogin_clicked();
        QFile info(ZKMessageManager::mmInstance()->loginInfoDir() + "lastlogininfo.info");
        QVERIFY(info.open(QIODevice::ReadOnly));
        const QByteArray bytes = info.readAll();
        QVERIFY(!bytes.isEmpty());
        QVERIFY(!bytes.contains("PlainWord42"));
        // Looks for the lower-case hex form too, since a merely hex-encoded password would pass
        // the check above.
        QVERIFY(!bytes.contains(QByteArray("PlainWord42").toHex()));
        cancelAttempt(f.get());
        // And it opens again for the next window.
        std::unique_ptr<ZKLoginFrame> next(makeFrame(true));
        QCOMPARE(child<QLineEdit>(next.get(), "lePass")->text(), QStringLiteral("PlainWord42"));
    }

    // The account is checked before the password: with both fields empty the tip asks for the
    // account. The button and the Enter key must lead to the same result.
    void missingFieldsAreRefused_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("byEnter");
        QTest::addColumn<QString>("tip");
        QTest::newRow("no account") << "" << "pw" << false << QStringLiteral("tip: 请输入用户名");
        QTest::newRow("no account, Enter") << "" << "" << true << QStringLiteral("tip: 请输入用户名");
        QTest::newRow("no password") << "erin" << "" << false << QStringLiteral("tip: 请输入密码");
        QTest::newRow("no password, Enter") << "erin" << "" << true << QStringLiteral("tip: 请输入密码");
    }
    void missingFieldsAreRefused()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, byEnter);
        QFETCH(QString, tip);
        std::unique_ptr<ZKLoginFrame> f(makeFrame());
        f->show();
        auto *userEdit = child<QLineEdit>(f.get(), "leUser");
        userEdit->setText(user);
        child<QLineEdit>(f.get(), "lePass")->setText(password);
        if (byEnter)
            QTest::keyClick(userEdit, Qt::Key_Return);
        else
            QTest::mouseClick(child<QPushButton>(f.get(), "pbLogin"), Qt::LeftButton);
        QVERIFY(shown(tip));
        QCOMPARE(f->windowTitle(), QStringLiteral("Lorvanet游戏中心"));
        // A refused attempt must not store anything. init() removed the file, so its presence
        // would mean that saving came before the checks.
        QVERIFY(!QFile::exists(ZKMessageManager::mmInstance()->loginInfoDir() + "lastlogininfo.info"));
    }

    // Return on the main keyboard and Enter on the keypad are different key codes in Qt, so each
    // is tried, once in either field.
    void enterInAFieldStartsAnAttempt_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("key");
        QTest::newRow("Return in account") << "leUser" << int(Qt::Key_Return);
        QTest::newRow("keypad Enter in password") << "lePass" << int(Qt::Key_Enter);
    }
    void enterInAFieldStartsAnAttempt()
    {
        QFETCH(QString, field);
        QFETCH(int, key);
        std::unique_ptr<ZKLoginFrame> f(makeFrame());
        f->show();
        child<QLineEdit>(f.get(), "leUser")->setText("frank");
        child<QLineEdit>(f.get(), "lePass")->setText("pw");
        QTest::keyClick(child<QLineEdit>(f.get(), field.toLatin1()), Qt::Key(key));
        // Checked without waiting: the attempt is marked in the title before the key event
        // returns.
        QCOMPARE(f->windowTitle(), QStringLiteral("franklorvanet"));
        // A second Enter during the attempt finds the account taken by the attempt itself.
        QTest::keyClick(child<QLineEdit>(f.get(), field.toLatin1()), Qt::Key(key));
        QVERIFY(shown("tip: 禁止使用相同用户名登录"));
        QCOMPARE(f->windowTitle(), QStringLiteral("franklorvanet"));
        cancelAttempt(f.get());
        // Cancelling takes effect at once as well and brings back the usual title.
        QCOMPARE(f->windowTitle(), QStringLiteral("Lorvanet游戏中心"));
    }

    // Another login of the account, letter case aside, holds its lock: the
    // attempt is refused; another account is not.
    void accountTakenElsewhereIsRefused_data()
    {
        // The held and the typed name are compared without regard to letter case, so "Grace"
        // blocks "gRACE". The last row shows that a lock concerns its own account only.
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("refused");
        QTest::newRow("same account") << "grace" << "grace" << true;
        QTest::newRow("other letter case") << "Grace" << "gRACE" << true;
        QTest::newRow("account with at sign") << "g@example" << "G@EXAMPLE" << true;
        QTest::newRow("another account") << "grace" << "heidi" << false;
    }
    void accountTakenElsewhereIsRefused()
    {
        QFETCH(QString, held);
        QFETCH(QString, typed);
        QFETCH(bool, refused);
        // Held through the lock file itself, as a second process would hold it.
        QLockFile other(ZKAccountLock::lockPath(held));
        // QLockFile does not create folders, and the lock's folder may not exist before the first
        // login.
        QDir().mkpath(QFileInfo(other.fileName()).absolutePath());
        // A timeout of 0 means one try without waiting. The lock is kept until the end of the
        // test, so it is in force when the window tries to take it.
        QVERIFY(other.tryLock(0));
        std::unique_ptr<ZKLoginFrame> f(makeFrame());
        child<QLineEdit>(f.get(), "leUser")->setText(typed);
        child<QLineEdit>(f.get(), "lePass")->setText("pw");
        f->on_pbLogin_clicked();
        QCOMPARE(shown("tip: 禁止使用相同用户名登录"), refused);
        QCOMPARE(f->windowTitle(), refused ? QStringLiteral("Lorvanet游戏中心") : typed + "lorvanet");
        if (!refused)
            cancelAttempt(f.get());
        // Released with the attempt: the account is free again.
        QLockFile again(ZKAccountLock::lockPath(typed));
        // Checked only where the attempt was accepted. In the refused rows the first lock still
        // holds the same file, so a second one could not succeed.
        if (!refused)
            QVERIFY(again.tryLock(0));
    }

    // Nothing listens on the configured address: every attempt of the
    // connection fails, is restarted three times without a word, and then the
    // window says the connection is gone. Each restart happens only after the
    // previous run of the thread has ended; a lost one would leave the window
    // waiting for ever.
    void refusedServerRestartsThriceThenFails()
    {
        std::unique_ptr<ZKLoginFrame> f(makeFrame());
        f->show();
        child<QLineEdit>(f.get(), "leUser")->setText("ivan");
        child<QLineEdit>(f.get(), "lePass")->setText("pw");
        f->on_pbLogin_clicked();
        // The connection's thread lingers a moment after it has reported the
        // error, so the window sees the error while the thread still runs.
        connect(ZKXmppThread::xmppInstance(), &ZKXmppThread::signalErrorNum,
                [](ConnectionError) { QThread::msleep(300); });
        // A direct connection runs the 300 ms sleep on the connection's thread, not on the GUI
        // thread. The long timeout leaves room for the first run and its three restarts.
        QTRY_VERIFY_WITH_TIMEOUT(shown("tip: 错误:用户已断开连接"), 60000);
        QCOMPARE(countOf("restart:"), 3);
        // One tip in total: the restarts must not show the user anything.
        QCOMPARE(countOf("tip:"), 1);
        QCOMPARE(f->retryCount(), 3);
        QCOMPARE(f->windowTitle(), QStringLiteral("Lorvanet游戏中心"));
        QCOMPARE(child<QStackedWidget>(f.get(), "stackedWidget")->currentIndex(), 0);
        QVERIFY(child<QWidget>(f.get(), "loginWidget")->isVisible());
        QCOMPARE(f->findChild<ZKLabelHead *>()->pos(), QPoint(183, 311));
        // The fields keep what was typed, and the account is free again.
        QCOMPARE(child<QLineEdit>(f.get(), "leUser")->text(), QStringLiteral("ivan"));
        // Failing for good must free the account just as cancelling does.
        QLockFile again(ZKAccountLock::lockPath("ivan"));
        QVERIFY(again.tryLock(0));
        // Released by hand because the next attempt in this test needs the same lock.
        again.unlock();

        // A new attempt starts from zero restarts and fails the same way.
        QMutexLocker lock(&g_linesLock);
        // Without this the first attempt's tip would still be in the list, and the wait below
        // would succeed at once.
        g_lines.clear();
        // Unlocked before the login is started: the window logs on this same thread, and the
        // handler takes the same mutex.
        lock.unlock();
        f->on_pbLogin_clicked();
        QTRY_VERIFY_WITH_TIMEOUT(shown("tip: 错误:用户已断开连接"), 60000);
        // The list was cleared, so these are three new restarts. A retry counter still standing at
        // 3 would have given none.
        QCOMPARE(countOf("restart:"), 3);
    }

    // A server that takes the connection and never answers keeps the window
    // waiting on its second page; cancel brings back the fields and frees the
    // account.
    void cancelWhileWaitingReturnsToInput()
    {
        // Only listens; the connection is made, but nothing is ever sent back. It must outlive the
        // attempt, so it is declared before the window and destroyed after it.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QSettings platform(qEnvironmentVariable("LORVANET_PLATFORM_INI"), QSettings::IniFormat);
        // Kept so that the refusing port can be put back at the end; the tests that follow expect
        // it.
        const QVariant refusedPort = platform.value("xmpp/port");
        platform.setValue("xmpp/port", silent.serverPort());
        platform.sync();

        std::unique_ptr<ZKLoginFrame> f(makeFrame());
        f->show();
        child<QLineEdit>(f.get(), "leUser")->setText("kate");
        child<QLineEdit>(f.get(), "lePass")->setText("pw");
        f->on_pbLogin_clicked();
        auto *pages = child<QStackedWidget>(f.get(), "stackedWidget");
        // The page changes only after the event loop has run, hence the wait, while the title is
        // set at once.
        QTRY_COMPARE_WITH_TIMEOUT(pages->currentIndex(), 1, 10000);
        QCOMPARE(child<QLabel>(f.get(), "lbLoginInfo")->text(), QStringLiteral("   正在登陆 kate "));
        QCOMPARE(f->findChild<ZKLabelHead *>()->pos(), QPoint(300, 311));
        QVERIFY(!child<QWidget>(f.get(), "loginWidget")->isVisible());
        QCOMPARE(f->windowTitle(), QStringLiteral("katelorvanet"));

        // Enter while waiting finds the account taken by this very attempt.
        QTest::keyClick(f.get(), Qt::Key_Return);
        QVERIFY(shown("tip: 禁止使用相同用户名登录"));
        QCOMPARE(pages->currentIndex(), 1);
        QCOMPARE(f->windowTitle(), QStringLiteral("katelorvanet"));
        QMutexLocker lock(&g_linesLock);
        // Drops the tip just checked, so that the count after cancelling covers the cancel alone.
        // The mutex must again be free before the click, because the window logs on this thread.
        g_lines.clear();
        lock.unlock();

        QTest::mouseClick(child<QPushButton>(f.get(), "pbCancel"), Qt::LeftButton);
        QCOMPARE(pages->currentIndex(), 0);
        QVERIFY(child<QWidget>(f.get(), "loginWidget")->isVisible());
        QCOMPARE(f->findChild<ZKLabelHead *>()->pos(), QPoint(183, 311));
        QCOMPARE(f->windowTitle(), QStringLiteral("Lorvanet游戏中心"));
        // Cancelling is the user's own choice and must not be answered with a tip.
        QCOMPARE(countOf("tip:"), 0);
        QLockFile again(ZKAccountLock::lockPath("kate"));
        QVERIFY(again.tryLock(0));
        again.unlock();

        platform.setValue("xmpp/port", refusedPort);
        platform.sync();
    }

    // A message store found damaged at login is told once, in a notice that
    // names where the old file now lies; the next attempt opens the fresh
    // store and says nothing more.
    void damagedStoreIsToldOnce()
    {
        ZKMessageManager *mm = ZKMessageManager::mmInstance();
        // The folder is joined to file names without a separator here and below, so the returned
        // path has to end in one.
        const QString folder = mm->msgInfoDir(QStringLiteral("mia"));
        {
            // The inner block closes the file, so its content is on disk before the login opens
            // it.
            QFile store(folder + kw::MsgDbInfo);
            QVERIFY(store.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // One byte repeated 8192 times, which cannot be read as a database.
            store.write(QByteArray(8192, '\x5a'));
        }
        // Collects the notices that are open at the moment of the call. Closed or hidden ones do
        // not count, so the size tells how many the user sees.
        auto notices = [] {
            QList<QMessageBox *> found;
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->objectName() == QLatin1String("storeDamagedNotice") && w->isVisible())
                    found << qobject_cast<QMessageBox *>(w);
            }
            return found;
        };
        std::unique_ptr<ZKLoginFrame> f(makeFrame(true));
        f->show();
        child<QLineEdit>(f.get(), "leUser")->setText("mia");
        child<QLineEdit>(f.get(), "lePass")->setText("pw");
        f->on_pbLogin_clicked();
        // Checked and read off the GUI thread: told once it is loaded.
        QTRY_COMPARE_WITH_TIMEOUT(notices().size(), 1, 20000);
        QMessageBox *box = notices().at(0);
        // The damaged file is set aside under a longer name and not deleted; the notice must give
        // that full path.
        const QStringList asides = QDir(folder).entryList({QStringLiteral("msginfo1_60.db.damaged-*")});
        QCOMPARE(asides.size(), 1);
        // Plain text keeps characters in the folder's name from being taken as markup.
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QVERIFY(box->text().startsWith(QStringLiteral("聊天记录文件已损坏。")));
        QVERIFY2(box->text().contains(folder + asides.at(0)), qPrintable(box->text()));
        QVERIFY(!lvtest::saveWidgetShot(box, "storedamagednotice").isEmpty());

        cancelAttempt(f.get());
        // Counted instead of cleared, so the wait below looks for exactly one load more than
        // before.
        const int loadsBefore = countOf("store loaded:");
        f->on_pbLogin_clicked();
        QCOMPARE(f->windowTitle(), QStringLiteral("mialorvanet")); // the second attempt ran
        // Waiting for the second load matters: only after it does the missing second notice prove
        // anything.
        QTRY_COMPARE_WITH_TIMEOUT(countOf("store loaded:"), loadsBefore + 1, 20000);
        // The first notice is still open, so 1 means that no new one came. The unchanged file list
        // then shows that the fresh store was not set aside as well.
        QCOMPARE(notices().size(), 1);
        QCOMPARE(QDir(folder).entryList({QStringLiteral("msginfo1_60.db.damaged-*")}), asides);
        cancelAttempt(f.get());
        box->close();
    }

    void trayAndTitleButtonsShowAndHide()
    {
        std::unique_ptr<ZKLoginFrame> f(makeFrame());
        f->show();
        // This button hides the window altogether; the tray menu or the tray icon brings it back.
        QTest::mouseClick(f->findChild<QToolButton *>("minimize"), Qt::LeftButton);
        QVERIFY(!f->isVisible());
        // Only direct children are searched, so a menu belonging to one of the inner widgets
        // cannot be taken for the tray menu.
        QMenu *menu = f->findChild<QMenu *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(menu);
        QStringList texts;
        for (QAction *a : menu->actions())
            texts << a->text();
        // The order counts, because the first entry is triggered next and must be the one that
        // shows the window.
        QCOMPARE(texts, (QStringList{"打开主面板", "退出"}));
        menu->actions().first()->trigger();
        QVERIFY(f->isVisible());
        f->hide();
        // A double click on the tray icon leaves a hidden window hidden; the single click that
        // follows shows it.
        f->slotTrayiconActivated(QSystemTrayIcon::DoubleClick);
        QVERIFY(!f->isVisible());
        f->slotTrayiconActivated(QSystemTrayIcon::Trigger);
        QVERIFY(f->isVisible());
    }

    // An empty string in the last column means that no page may open. Both links answer the left
    // button and ignore the one other button tried on each.
    void linksOpenOnLeftPressOnly_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("opened");
        QTest::newRow("register, left") << "lbRegUser" << int(Qt::LeftButton)
                                        << "http://register.test/register.html?client=1.0.1";
        QTest::newRow("register, right") << "lbRegUser" << int(Qt::RightButton) << "";
        QTest::newRow("forgotten password, left") << "lbFindPass" << int(Qt::LeftButton)
                                                  << "http://account.test/index/forget.html";
        QTest::newRow("forgotten password, middle") << "lbFindPass" << int(Qt::MiddleButton) << "";
    }
    void linksOpenOnLeftPressOnly()
    {
        QFETCH(QString, label);
        QFETCH(int, button);
        QFETCH(QString, opened);
        QStringList pages;
        // Replaces the browser with a list of requested addresses. It refers to the local list, so
        // it must not outlive this test; cleanup() removes it. Returning true reports the page as
        // opened.
        lv::setWebOpenerForTesting([&](const QUrl &u) {
            pages << u.toString();
            return true;
        });
        std::unique_ptr<ZKLoginFrame> f(makeFrame());
        f->show();
        QTest::mousePress(child<QLabel>(f.get(), label.toLatin1()), Qt::MouseButton(button));
        // Compares the whole list, so opening the right page twice would fail too. Only a press
        // was sent, without a release, so the press alone has to open it.
        QCOMPARE(pages, opened.isEmpty() ? QStringList() : QStringList{opened});
    }

    void linksLightUpUnderTheMouse()
    {
        std::unique_ptr<ZKLoginFrame> f(makeFrame());
        auto *link = child<QLabel>(f.get(), "lbRegUser");
        // The events are sent to the label directly, so the test does not depend on where the
        // mouse pointer really is.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(link, &enter);
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor("#0071ff"));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(link, &leave);
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(Qt::white));
    }

    // An empty reason must still tell the user something, so the window puts its own default text
    // in its place.
    void forcedLogoutTipShowsReasonOrDefault_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("tip");
        QTest::newRow("reason") << QStringLiteral("您的帐号在别处登录") << QStringLiteral("tip: 您的帐号在别处登录");
        QTest::newRow("empty") << QString() << QStringLiteral("tip: 此帐号出现异常，请更换帐号联系客服咨询。");
    }
    void forcedLogoutTipShowsReasonOrDefault()
    {
        QFETCH(QString, reason);
        QFETCH(QString, tip);
        std::unique_ptr<ZKLoginFrame> f(makeFrame());
        f->show();
        f->showTip(reason);
        QVERIFY(shown(tip));
    }

    // The stored data asks for an automatic login, yet the window is built as after a logout. The
    // values handed over replace the stored password, the field hides it although nothing was
    // typed, and the unchanged title shows that no attempt was started.
    void logoutWindowTakesAccountAndPassword()
    {
        ZKMessageManager::mmInstance()->saveLoginInfo("judy", "pw", 2, 2);
        std::unique_ptr<ZKLoginFrame> f(makeFrame(true));
        f->setUserAndPass("judy", "other");
        QCOMPARE(child<QLineEdit>(f.get(), "leUser")->text(), QStringLiteral("judy"));
        QCOMPARE(child<QLineEdit>(f.get(), "lePass")->text(), QStringLiteral("other"));
        QCOMPARE(child<QLineEdit>(f.get(), "lePass")->echoMode(), QLineEdit::Password);
        QCOMPARE(f->windowTitle(), QStringLiteral("Lorvanet游戏中心"));
    }
};

// The environment pointer is passed along because initTestCase() uses it without a null check, so
// it must be set before the tests run.
LVTEST_MAIN_WITH_ENV(TestLoginFrame, g_env)

#include "tst_zkloginframe.moc"
