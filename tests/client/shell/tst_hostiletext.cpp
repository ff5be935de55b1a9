#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTreeWidget>

#include <gloox/tag.h>

#include "kwglobal.h"
#include "fifotripwire.h"
#include "lvopenwatch.h"
#include "lvtestenv.h"
#include "widgetshot.h"
#include "zkaddfriendwidget.h"
#include "zkcardwidget.h"
#include "zkfindfriendwidget.h"
#include "zkfriendsdatas.h"
#include "zkfriendsframe.h"
#include "zkfriendssession.h"
#include "zkincomingmessage.h"
#include "zkmessagemanager.h"
#include "zkmsgboxwidget.h"
#include "zknickwidget.h"
#include "zkpushmsgtypewidget.h"
#include "zkpushmsgwidget.h"
#include "zktrayicon.h"
#include "zkuimanager.h"

static LvTestEnv *g_env = nullptr;

namespace {

bool isRich(const QLabel *label)
{
    return label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

// The texts that widgets named `name` under `root` show as they are: plain
// labels and line edits. A label that would read its text as markup is
// reported as "RICH:" and its text.
QStringList shownBy(QWidget *root, const QString &name)
{
    QStringList shown;
    QList<QWidget *> widgets = root->findChildren<QWidget *>(name);
    if (root->objectName() == name)
        widgets.prepend(root);
    for (QWidget *w : std::as_const(widgets)) {
        if (auto *label = qobject_cast<QLabel *>(w))
            shown << (isRich(label) ? QStringLiteral("RICH:") : QString()) + label->text();
        else if (auto *edit = qobject_cast<QLineEdit *>(w))
            shown << edit->text();
    }
    return shown;
}

QString describe(const QStringList &texts)
{
    QStringList cut;
    for (const QString &t : texts)
        cut << t.left(60);
    return cut.join(QStringLiteral(" | "));
}

// A card with `text` as nick, signature and country, read from the element
// the server sends.
zkVCard cardOf(const std::string &user, const QString &text)
{
    gloox::Tag element("vCard");
    element.setXmlns("vcard-temp");
    new gloox::Tag(&element, "username", user);
    new gloox::Tag(&element, "uid", "1001");
    new gloox::Tag(&element, "sex", "1");
    for (const char *field : {"nick_name", "signature", "country"})
        new gloox::Tag(&element, field, text.toStdString());
    return zkVCard(&element);
}

// A stranger's chat message whose nick is `text`, read from its element.
ZKMessage strangersMessage(const std::string &from, const QString &text)
{
    gloox::Tag element("message");
    element.addAttribute("from", from + "@" + kw::server.toStdString() + "/peer");
    element.addAttribute("to", "me@" + kw::server.toStdString());
    element.addAttribute("type", "chat");
    new gloox::Tag(&element, "body", "hello");
    auto *custom = new gloox::Tag(&element, "custom_msg");
    custom->setXmlns("jabber:msgcustom");
    auto *nick = new gloox::Tag(custom, "nick", text.toStdString());
    nick->setXmlns("http://jabber.org/protocol/nick");
    return ZKIncomingMessage::read(element, kw::server, "me", "2026/12/16 11:00:00").message;
}

ZKMessage received(int type, const std::string &from, const std::string &time)
{
    ZKMessage m;
    m.type = type;
    m.msgfrom = from;
    m.msgto = "me";
    m.msgtime = time;
    m.msgbody = "hello";
    return m;
}

// The pop-up of an arriving notice (not the friends window's first-run notice).
ZKPushmsgTypeWidget *noticePopup()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *popup = qobject_cast<ZKPushmsgTypeWidget *>(w);
        if (popup && popup->isVisible() && popup->objectName() != QLatin1String("firstRunNotice"))
            return popup;
    }
    return nullptr;
}

} // namespace

// Text from peers and the server (nicks, signatures, notes, group names,
// card fields, notices) through every client window that shows it: each is
// shown as text, literally, and markup in it opens no file: not a FIFO (which
// would hold the GUI thread for good), not /dev/zero (which would eat memory
// until the client dies), not a picture of the user's.
class TestHostileText : public QObject
{
    Q_OBJECT

    QTemporaryDir m_files;
    QString m_fifo;
    QString m_picture;
    QPointer<zkFriendsFrame> m_frame;
    QList<QPointer<QWidget>> m_windows;

    QString file(const QString &name) const { return m_files.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        m_fifo = file(QStringLiteral("fifo.png"));
        QCOMPARE(::mkfifo(QFile::encodeName(m_fifo).constData(), 0600), 0);
        m_picture = file(QStringLiteral("picture.png"));
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(m_picture));
        zkFriendsFrame::setSelfInfoPauseForTesting(0);
        ZKUIManager::setAlertForTesting([](QWidget *) {});
        ZKUIManager::instance();
    }

    void cleanup()
    {
        for (const QPointer<QWidget> &w : std::as_const(m_windows))
            delete w.data();
        m_windows.clear();
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<ZKPushmsgTypeWidget *>(w))
                w->close();
        }
        if (m_frame)
            m_frame->close();
        QTRY_VERIFY(!m_frame);
        ZKMessageManager *mm = ZKMessageManager::mmInstance();
        for (const QString &peer : mm->chatFrameList())
            delete mm->getChatFrame(peer);
        mm->clear(true);
        zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
        datas->clear();
        for (const QString &name : datas->allUsers())
            datas->removeUser(name);
    }

    void peerAndServerTextShowsAsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("picture from a FIFO") << QStringLiteral("<img src=\"%1\">x").arg(m_fifo);
        QTest::newRow("picture from /dev/zero") << QStringLiteral("<img src=\"/dev/zero\">x");
        QTest::newRow("a picture of the user's") << QStringLiteral("<img src=\"%1\">x").arg(m_picture);
        QTest::newRow("bold markup") << QStringLiteral("<b>x</b>");
        QTest::newRow("1 MB") << QStringLiteral("<b>") + QString(1024 * 1024, QLatin1Char('w'));
    }
    void peerAndServerTextShowsAsText()
    {
        QFETCH(QString, text);
        const std::string raw = text.toStdString();
        // Enough to tell the text shown as it is from markup read.
        const QString needle = text.left(12);
        LvOpenWatch watch({m_files.path()});
        QVERIFY(watch.isValid());
        FifoTripwire tripwire(m_fifo);

        // The account's own card, a friend in a group, both named by the text.
        zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
        zkVCard self = cardOf("me", text);
        datas->setSelfcard(self);
        UserData pal;
        pal.name = "pal";
        pal.card = cardOf("pal", text);
        pal.status = "我在线上";
        // Group names and request notes are bounded as the roster and the
        // request arrive on the XMPP thread.
        pal.groups << kw::boundedPeerText(text);
        datas->insertOneUser(pal);
        m_frame = new zkFriendsFrame();
        m_frame->session()->setErrorLogPath(g_env->root + QStringLiteral("/test.txt"));
        m_frame->setSelfStatus(QStringLiteral("status_online.png"));
        m_frame->initAfterLogin(QStringLiteral("me"), QStringLiteral("secret"));

        // A friend request with its note and its asker's card; a notice of
        // the broadcast account; last a stranger's message, so that the
        // tray's double click opens the stranger's chat window.
        ZKMessageManager *mm = ZKMessageManager::mmInstance();
        ZKMessage request = received(ZKMessage::FriendRequest, "asker", "2026/12/16 09:00:00");
        request.msgbody = kw::boundedPeerText(raw);
        mm->setMessageStazan(request, -1);
        ZKMessage notice = received(ZKMessage::Received, "BROADCAST", "2026/12/16 10:00:00");
        notice.msgbody = QJsonDocument(QJsonObject{{"type", text}, {"DisplayStyle", "3"}, {"title", text},
                                                   {"content", text}})
                             .toJson()
                             .toStdString();
        mm->setMessageStazan(notice, 0);
        mm->setMessageStazan(strangersMessage("eve", text), -1);

        // Each window shows the text as it is, in every place named, after it
        // has been laid out and painted.
        const auto shows = [&](const char *where, QWidget *root, const QStringList &names) {
            root->grab();
            for (const QString &name : names) {
                const QStringList shown = shownBy(root, name);
                bool literal = false;
                for (const QString &s : shown) {
                    QVERIFY2(!s.startsWith(QStringLiteral("RICH:")) || !s.contains(needle),
                             qPrintable(QStringLiteral("%1 %2 reads markup: %3").arg(where, name, s.left(60))));
                    literal = literal || (!s.startsWith(QStringLiteral("RICH:")) && s.contains(needle));
                }
                QVERIFY2(literal, qPrintable(QStringLiteral("%1 %2: %3").arg(where, name, describe(shown))));
            }
        };

        // The tray's message box, rows made while it is hidden.
        ZKTrayIcon *tray = ZKUIManager::instance()->trayIcon();
        QVERIFY(tray);
        QTRY_VERIFY(shownBy(tray->msgbox(), "lbName").join(QString()).contains(needle));
        shows("tray box row", tray->msgbox(), {"lbName"});
        if (QTest::currentTestFailed())
            return;

        // The friends window: own nick and signature, the tree's group, nick
        // and signature, the recent page, the search page.
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame));
        shows("own nick", m_frame->nickWidget(), {"leNick"});
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m_frame->findChild<QLineEdit *>(QStringLiteral("leMood"))->text().startsWith(needle.left(8)));
        auto *tree = m_frame->findChild<QTreeWidget *>(QStringLiteral("twFriends"));
        // The user opens the group named by the text.
        tree->topLevelItem(0)->setExpanded(true);
        QTRY_VERIFY(shownBy(tree, "lbName").join(QString()).contains(needle));
        shows("friend tree", tree, {"lbGroup", "lbName", "leMood"});
        if (QTest::currentTestFailed())
            return;
        auto *recent = m_frame->findChild<QTreeWidget *>(QStringLiteral("lwNear"));
        QTRY_VERIFY(shownBy(recent, "lbName").join(QString()).contains(needle));
        shows("recent page", recent, {"lbName"});
        if (QTest::currentTestFailed())
            return;
        QLineEdit *find = m_frame->findChild<QLineEdit *>(QStringLiteral("leFind"));
        QTest::mouseClick(find, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
        auto *search = m_frame->findChild<QTreeWidget *>(QStringLiteral("twSearch"));
        QTRY_VERIFY(shownBy(search, "lbName").join(QString()).contains(needle));
        shows("search page", search, {"lbName"});
        if (QTest::currentTestFailed())
            return;
        if (QTest::currentDataTag() == QLatin1String("bold markup")) {
            lvtest::saveWidgetShot(tray->msgbox(), QStringLiteral("hostile-trayrow"));
            lvtest::saveWidgetShot(m_frame, QStringLiteral("hostile-friends"));
        }

        // The message centre: the notice pops up and is listed; the request
        // entry, filled when its asker's card comes as the server answers.
        QTRY_VERIFY(noticePopup());
        shows("notice pop-up", noticePopup(), {"lbType", "lbTitle", "lbData2"});
        if (QTest::currentTestFailed())
            return;
        ZKPushMsgWidget *centre = m_frame->pushMsgWidget();
        centre->setCurrentTab(1);
        QTRY_VERIFY(centre->findChild<ZKPushmsgTypeWidget *>());
        shows("notice list", centre->findChild<ZKPushmsgTypeWidget *>(), {"lbType", "lbTitle", "lbData2"});
        if (QTest::currentTestFailed())
            return;
        centre->setCurrentTab(2);
        QTRY_VERIFY(!shownBy(centre, "lbExtraInfo").isEmpty());
        datas->insertStrangerUser(cardOf("asker", text));
        QTRY_VERIFY(shownBy(centre, "lbAddress").join(QString()).contains(needle));
        shows("request entry", centre, {"lbName", "lbExtraInfo", "lbAddress"});
        if (QTest::currentTestFailed())
            return;

        // The stranger's chat window, as the tray opens it.
        tray->trayiconDoubleClicked();
        auto *chat = qobject_cast<QWidget *>(mm->getChatFrame(QStringLiteral("eve")));
        QVERIFY(chat);
        QTRY_VERIFY(chat->isVisible());
        shows("chat window", chat, {"lbName"});
        if (QTest::currentTestFailed())
            return;
        QVERIFY(chat->windowTitle().startsWith(needle));
        if (QTest::currentDataTag() == QLatin1String("bold markup")) {
            lvtest::saveWidgetShot(centre, QStringLiteral("hostile-request"));
            lvtest::saveWidgetShot(chat, QStringLiteral("hostile-chat"));
        }

        // A card, and a search by name that finds a stranger.
        auto *card = new ZKCardWidget(nullptr);
        m_windows << card;
        card->setCard(QStringLiteral("pal"), QStringLiteral(":/img/headphoto/1_60.png"), pal.card, false);
        card->show();
        shows("card", card, {"lbNick", "lbMood", "lbAddress"});
        if (QTest::currentTestFailed())
            return;
        auto *finder = new zkFindFriendWidget(nullptr);
        m_windows << finder;
        finder->show();
        finder->slotFindUsername("finder");
        datas->insertStrangerUser(cardOf("finder", text));
        QTRY_VERIFY(shownBy(finder, "lbName").join(QString()).contains(needle));
        shows("find result", finder, {"lbName", "lbAddress"});
        if (QTest::currentTestFailed())
            return;
        finder->on_pbAdd_clicked();
        QVERIFY(finder->addFriendWindow()->isVisible());
        shows("add friend", finder->addFriendWindow(), {"lbName", "lbAgeAndAddr"});
        if (QTest::currentTestFailed())
            return;

        // Nowhere in the program does a label read the text as markup.
        for (QWidget *w : QApplication::allWidgets()) {
            if (auto *label = qobject_cast<QLabel *>(w); label && isRich(label))
                QVERIFY2(!label->text().contains(needle), qPrintable(label->objectName()));
        }
        // The kernel reports opens in order: once this one is seen, any open
        // of the files named by the texts would have been too.
        const QString sign = file(QStringLiteral("sign.txt"));
        QFile signFile(sign);
        QVERIFY(signFile.open(QIODevice::WriteOnly));
        signFile.close();
        QVERIFY(signFile.open(QIODevice::ReadOnly));
        QVERIFY(watch.waitForOpen(sign));
        QVERIFY(!watch.wasOpened(m_picture));
        QVERIFY(!watch.wasOpened(m_fifo));
        QVERIFY(!tripwire.tripped());
    }
};

#ifdef __SANITIZE_ADDRESS__
// AddressSanitizer maps its shadow memory as data, far beyond any cap on the
// data segment: the sanitizer caps the resident memory itself instead.
extern "C" const char *__asan_default_options()
{
    return "hard_rss_limit_mb=2048";
}
#endif

int main(int argc, char **argv)
{
    // A label that read /dev/zero would take memory until the machine gives
    // out: the test fails at 1 GiB of heap instead (it needs about 120 MB).
#ifndef __SANITIZE_ADDRESS__
    struct rlimit heap = {1ull << 30, 1ull << 30};
    ::setrlimit(RLIMIT_DATA, &heap);
#endif
    LvTestEnv env;
    g_env = &env;
    QApplication app(argc, argv);
    TestHostileText t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_hostiletext.moc"
