// The chat message view: headers, bodies, links, pictures and emoticons, the
// failure notice, the survey and its answers, the context menu, and what the
// document may load.
#include <sys/stat.h>

#include <QTest>

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QMimeData>
#include <QScrollBar>

#include "chattesthelpers.h"
#include "kwchatpictures.h"
#include "lvopenwatch.h"
#include "lvtestenv.h"
#include "lvweb.h"
#include "picturebombs.h"
#include "procstatus.h"
#include "quietplatform.h"
#include "widgetshot.h"
#include "zkfriendsdatas.h"
#include "zkmessagedisplaytextedit.h"
#include "zkmessagemanager.h"
#include "zkmoviefactory.h"

namespace {

// The view turns a message with this text into the question with its four answers, but only when
// the sender is service staff.
const QString Survey = QStringLiteral("satisfaction survey from lorvanet game center");
// Membership in this group makes "kefu" service staff. "bob" is in an ordinary group, and the same
// text from him stays text.
const QString ServiceTestGroup = QStringLiteral("游戏运营部测试组");

// Whether `picture` appears whole in `shot` with its left edge near the line's
// start and its top anywhere on the line.
bool showsImageAt(const QImage &shot, const QImage &picture, const QRect &line)
{
    // Both are brought to one format first, since images of different formats never compare equal.
    const QImage want = picture.convertToFormat(QImage::Format_RGB32);
    const QImage have = shot.convertToFormat(QImage::Format_RGB32);
    // Two pixels of play on either side of the line's left edge; for the top, every row from two
    // pixels above the line to its bottom.
    for (int x = line.left() - 2; x <= line.left() + 2; ++x) {
        for (int y = line.top() - 2; y <= line.bottom(); ++y) {
            // Negative places are skipped. Past the right or lower edge, copy() fills in the
            // missing part itself, so no check is needed there.
            if (x >= 0 && y >= 0 && have.copy(x, y, want.width(), want.height()) == want)
                return true;
        }
    }
    return false;
}

// Builds a message whose format text and body are the same. It sets no id, so a test that ties a
// message to its header sets the id itself.
ZKMessage message(const QString &format, const char *from = "bob", int type = ZKMessage::Received)
{
    ZKMessage m;
    m.type = type;
    m.msgfrom = from;
    m.msgto = "me";
    m.msgformat = format.toStdString();
    m.msgbody = format.toStdString();
    m.color = "#112233";
    return m;
}

// The view takes pasted data only through Qt's protected entry.
class PasteView : public ZKMessageDisplayTextEdit
{
public:
    using ZKMessageDisplayTextEdit::insertFromMimeData;
};

} // namespace

// Appending a header or a body only queues it. The event loop lays it in later, or
// appendPendingNow() does so at once, so a test that looks into the document or at the screen
// calls that first. Tests that click, scroll, play or decode use a view on screen; the others
// build one on the stack. All share the files, users and web opener set up in initTestCase.
class TestMessageView : public QObject
{
    Q_OBJECT

    LvTestEnv m_env;
    // Holds a picture the view may not load, and takes the files the tests save. It is removed
    // together with the test object.
    QTemporaryDir m_outside;
    QString m_tmp;
    QStringList m_opened; // addresses that reached the browser

    // Joins without a separator, so the folder name has to end in a slash.
    QString tmp(const QString &name) const { return m_tmp + name; }

    // Shows a view on screen, as a chat window does.
    std::unique_ptr<ZKMessageDisplayTextEdit> shownView()
    {
        // The size matters to the tests: pictures are scaled to the view's width, and clicks are
        // given in pixels inside these 420 × 400.
        return shownOnScreen<ZKMessageDisplayTextEdit>(QSize(420, 400));
    }

private slots:
    void initTestCase()
    {
        lvtest::silencePlatformNotices();
        QVERIFY(m_outside.isValid());
        m_tmp = ZKMessageManager::mmInstance()->tempDir();
        QVERIFY(solidImage(40, 30, Qt::red).save(tmp(QStringLiteral("red.png"))));
        QVERIFY(solidImage(20, 20, Qt::blue).save(tmp(QStringLiteral("blue.jpg"))));
        QVERIFY(solidImage(10, 10, Qt::green).save(m_outside.filePath(QStringLiteral("secret.png"))));
        // Reading a fifo waits for a writer, so a view that opened this one would hang instead of
        // failing a comparison.
        QCOMPARE(::mkfifo(QFile::encodeName(tmp(QStringLiteral("fifo.png"))).constData(), 0600), 0);
        QVERIFY(QFile::copy(QStringLiteral(LORVANET_SOURCE_DIR "/tests/kwbase/images/movie.gif"),
                            tmp(QStringLiteral("movie.gif"))));
        // The view looks up the sender's groups among the friends' data, so both senders have to
        // be known there before a survey arrives.
        UserData service;
        service.name = "kefu";
        service.groups = QStringList{ServiceTestGroup};
        zkFriendsDatas::datasInstance()->insertOneUser(service);
        UserData friendUser;
        friendUser.name = "bob";
        friendUser.groups = QStringList{QStringLiteral("我的好友")};
        zkFriendsDatas::datasInstance()->insertOneUser(friendUser);
        // Records the address and reports success, so no browser is started. The function keeps a
        // pointer to this object, which is why cleanupTestCase takes it away again.
        lv::setWebOpenerForTesting([this](const QUrl &url) {
            m_opened << url.toString();
            return true;
        });
    }
    void cleanupTestCase()
    {
        lv::setWebOpenerForTesting({});
        ZKMessageDisplayTextEdit::setSaveFileNameProviderForTesting({});
    }
    void init()
    {
        // Qt Test calls init before each test function and each of its data rows, so m_opened
        // holds only the addresses of the row that is running.
        m_opened.clear();
    }

    void viewIsBuiltAsItsFormSays()
    {
        ZKMessageDisplayTextEdit view;
        QCOMPARE(view.objectName(), QStringLiteral("ZKMessageDisplayTextEdit"));
        QCOMPARE(view.windowTitle(), QStringLiteral("ZKMessageDisplayTextEdit"));
        QCOMPARE(view.size(), QSize(400, 300));
        QVERIFY(view.isReadOnly());
        QVERIFY(!view.openLinks());
        QVERIFY(!view.openExternalLinks());
        const QMap<QString, QString> emotions = view.getEmotionMap();
        // An emoticon is written as its name in braces and found through this map; "{smile}" leads
        // to smile.gif in the emoticon folder.
        QCOMPARE(emotions.size(), 20);
        QCOMPARE(emotions.value(QStringLiteral("smile")), kw::emoticonFolder() + QStringLiteral("smile.gif"));
    }

    void bodyShowsTheFormatText_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("shown");
        // U+FFFC, the character Qt itself uses for an object in the text. Each one in a format
        // text marks the place of the next file in the list.
        const QString obj(QChar(0xFFFC));
        QTest::newRow("text") << "你好 world" << QStringList() << "你好 world";
        QTest::newRow("pictures") << "a" + obj + "b" + obj << QStringList{"red.png", "blue.jpg"}
                                  << "a[red.png]b[blue.jpg]";
        // Three marks and two files: the third mark finds no file and becomes the word.
        QTest::newRow("more marks than files") << obj + obj + obj << QStringList{"red.png", "blue.jpg"}
                                               << "[red.png][blue.jpg]{图片}";
        // A missing file still uses up its mark. Otherwise blue.jpg would move up into the second
        // place.
        QTest::newRow("missing picture file") << obj + obj + obj << QStringList{"red.png", "none.png", "blue.jpg"}
                                              << "[red.png]{图片}[blue.jpg]";
        QTest::newRow("animated picture") << obj << QStringList{"movie.gif"} << "[movie.gif]";
        QTest::newRow("emoticons") << "{smile}{heart} ok" << QStringList() << "[smile.gif][heart.gif] ok";
        // Braces around an unknown name are ordinary text and stay as they were typed.
        QTest::newRow("unknown name") << "{nosuch}" << QStringList() << "{nosuch}";
        // The link ends before the comma, which stays outside as text.
        QTest::newRow("http") << "at http://a.cn/x, bye" << QStringList()
                              << "at <http://a.cn/x|http://a.cn/x>, bye";
        QTest::newRow("https") << "https://b.cn" << QStringList() << "<https://b.cn|https://b.cn>";
        QTest::newRow("www:") << "www:c.cn" << QStringList() << "<www:c.cn|www:c.cn>";
        // The link starts at the last three of the four letters, "www:", and the first "w" is left
        // in front of it as text.
        QTest::newRow("wwww:") << "wwww:d.cn" << QStringList() << "w<www:d.cn|www:d.cn>";
        QTest::newRow("no scheme") << "www.e.cn" << QStringList() << "www.e.cn";
        // Tags from the other side come out as the characters typed. The first one names a target
        // shaped like the view's own resend links, so it must not become a link.
        QTest::newRow("peer markup is text") << "<a href='kwzaldia1'>x</a><img src='file:///etc/passwd'/>"
                                             << QStringList()
                                             << "<a href='kwzaldia1'>x</a><img src='file:///etc/passwd'/>";
        QTest::newRow("fifo picture") << obj << QStringList{"fifo.png"} << "{图片}";
        // The path begins with the temporary folder and climbs out of it with "..". Comparing only
        // the start of the string would let it pass.
        QTest::newRow("picture outside the chat folders")
            << obj << QStringList{"../../../../../../" + m_outside.filePath("secret.png")} << "{图片}";
    }
    void bodyShowsTheFormatText()
    {
        QFETCH(QString, format);
        QFETCH(QStringList, files);
        QFETCH(QString, shown);
        QStringList paths;
        for (const QString &f : files)
            paths << tmp(f);
        ZKMessageDisplayTextEdit view;
        // Kind 1 is a message from the other side, kind 0 one of our own. The last argument is the
        // id by which a failure notice finds the header; -1 is given where none is needed.
        view.appendMsgHeader(QStringLiteral("鲍勃"), QStringLiteral("2026/01/02 03:04:05"), 1, -1);
        view.appendMsgBody(message(format), paths);
        // Header, body, and one empty line before the next message.
        QCOMPARE(describeView(&view),
                 QStringLiteral("鲍勃 2026/01/02 03:04:05\n") + shown + QStringLiteral("\n\n"));
        // Painting comes after the text check, so the rows with a missing file or a fifo also have
        // to survive being drawn.
        QVERIFY(!lvtest::renderWidget(&view).isNull());
    }

    void bodyTakesTheSendersFontAndColour()
    {
        ZKMessageDisplayTextEdit view;
        ZKMessage m = message(QStringLiteral("styled http://a.cn"));
        m.font = QFont(QStringLiteral("Noto Serif"));
        // Far larger than the view accepts, to show below that the size is brought down to 22
        // points while bold and colour are kept.
        m.font.setPointSize(500);
        m.font.setBold(true);
        m.color = "#ff8800";
        view.appendMsgBody(m, {});
        // The document is read directly from here on, so the queued body has to be in it.
        view.appendPendingNow();
        QTextCursor c(view.document());
        // A cursor reports the format of the character before it. There is no header, so position
        // 3 is inside "styled".
        c.setPosition(3);
        QCOMPARE(c.charFormat().foreground().color(), QColor(QStringLiteral("#ff8800")));
        QCOMPARE(c.charFormat().font().pointSize(), 22);
        QVERIFY(c.charFormat().font().bold());
        // "styled " takes 7 characters, so position 10 is inside the "http" of the link, which has
        // to keep the same size limit.
        c.setPosition(10);
        QVERIFY(c.charFormat().isAnchor());
        QCOMPARE(c.charFormat().font().pointSize(), 22);
    }

    void headersShowWhoWroteInTheirColours_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("own") << 0 << QColor(QStringLiteral("#007f3f"));
        QTest::newRow("peer") << 1 << QColor(QStringLiteral("#0000ff"));
    }
    void headersShowWhoWroteInTheirColours()
    {
        QFETCH(int, kind);
        QFETCH(QColor, colour);
        ZKMessageDisplayTextEdit view;
        view.appendMsgHeader(QStringLiteral("me"), QStringLiteral("2026/01/02 03:04:05"), kind, -1);
        view.appendPendingNow();
        QTextCursor c(view.document());
        // At position 1 the cursor reports the format of the header's first character.
        c.setPosition(1);
        QCOMPARE(c.charFormat().foreground().color(), colour);
        QCOMPARE(c.charFormat().fontPointSize(), 9.0);
        QCOMPARE(c.charFormat().fontFamilies().toStringList(), QStringList{QStringLiteral("微软雅黑")});
        // The character count includes the closing paragraph mark, so the last place a cursor can
        // stand is one less. The view's own cursor is left there after an append.
        QCOMPARE(view.textCursor().position(), view.document()->characterCount() - 1);
    }

    void failureNoticeComesOnceAndGoesWithoutTrace()
    {
        ZKMessageDisplayTextEdit view;
        // The id given to the header is the one the notice is asked for by. The resend link
        // carries it too: id 7 gives the target "kwzaldia7".
        view.appendMsgHeader(QStringLiteral("我"), QStringLiteral("2026/01/02 03:04:05"), 0, 7);
        ZKMessage own = message(QStringLiteral("first"), "me", ZKMessage::Sent);
        own.id = 7;
        view.appendMsgBody(own, {});
        view.appendMsgHeader(QStringLiteral("我"), QStringLiteral("2026/01/02 03:04:06"), 0, 8);
        view.appendMsgBody(message(QStringLiteral("second"), "me", ZKMessage::Sent), {});
        // The text without any notice, which the end of the test has to find again character for
        // character.
        const QString before = describeView(&view);

        // The second call for the same id must add nothing, and the unknown id must be ignored.
        view.showSendFailedTip(7);
        view.showSendFailedTip(7);
        view.showSendFailedTip(99); // no header of that id
        // Only the first line is compared here: the notice belongs at the end of the header's own
        // line, not below it.
        QCOMPARE(describeView(&view).section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("我 2026/01/02 03:04:05  发送失败,<kwzaldia7|重新发送>"));
        QCOMPARE(describeView(&view).count(QStringLiteral("发送失败")), 1);
        QTextCursor grey(view.document());
        // The length of the text up to and including the first character of the notice, so the
        // cursor reports that character's colour.
        grey.setPosition(int(QStringLiteral("我 2026/01/02 03:04:05  发").size()));
        QCOMPARE(grey.charFormat().foreground().color(), QColor(QStringLiteral("#999999")));

        view.removeSendFailedTip(8); // shown without a notice: nothing to take away
        view.removeSendFailedTip(7);
        QCOMPARE(describeView(&view), before);
    }

    void burstArrivesWholeAndInOrder()
    {
        auto view = shownView();
        QVERIFY(view);
        const int count = 400;
        for (int i = 0; i < count; ++i) {
            view->appendMsgHeader(QStringLiteral("bob"), QStringLiteral("2026/01/02 03:04:05"), 1, -1);
            view->appendMsgBody(message(QStringLiteral("message %1").arg(i)), {});
        }
        // Laid in while the event loop runs, newest at the bottom and in sight.
        QTRY_VERIFY(view->toPlainText().contains(QStringLiteral("message %1\n").arg(count - 1)));
        // Header lines fall out because they do not start with "message "; what remains has to be
        // 0 to 399 in order, with no gap and no repeat.
        const QStringList lines = view->toPlainText().split(QLatin1Char('\n'));
        QStringList bodies;
        for (const QString &line : lines) {
            if (line.startsWith(QLatin1String("message ")))
                bodies << line;
        }
        QCOMPARE(bodies.size(), count);
        for (int i = 0; i < count; ++i)
            QCOMPARE(bodies.at(i), QStringLiteral("message %1").arg(i));
        QTextCursor end(view->document());
        end.movePosition(QTextCursor::End);
        // The end of the text is inside the visible part, so the view has followed the new
        // messages.
        QVERIFY(view->viewport()->rect().contains(view->cursorRect(end)));
        // Shows that the text is longer than the view. If it all fitted, the check above would say
        // nothing about scrolling.
        QVERIFY(view->verticalScrollBar()->value() > 0);
    }

    void clearDropsWaitingMessages()
    {
        ZKMessageDisplayTextEdit view;
        view.appendMsgHeader(QStringLiteral("bob"), QStringLiteral("2026/01/02 03:04:05"), 1, -1);
        view.appendMsgBody(message(QStringLiteral("old page")), {});
        // Nothing has run the event loop yet, so both entries are still in the queue. Clearing has
        // to empty the queue as well as the document, or the old page would appear above the new
        // one.
        view.clear();
        view.appendMsgBody(message(QStringLiteral("new page")), {});
        QCOMPARE(describeView(&view), QStringLiteral("new page\n\n"));
    }

    void failureNoticeReachesAHeaderStillWaiting()
    {
        ZKMessageDisplayTextEdit view;
        view.appendMsgHeader(QStringLiteral("我"), QStringLiteral("2026/01/02 03:04:05"), 0, 11);
        view.appendMsgBody(message(QStringLiteral("hi"), "me", ZKMessage::Sent), {});
        // The header is only in the queue and cannot be found in the document yet, but the notice
        // has to appear on it all the same.
        view.showSendFailedTip(11);
        QCOMPARE(describeView(&view),
                 QStringLiteral("我 2026/01/02 03:04:05  发送失败,<kwzaldia11|重新发送>\nhi\n\n"));
    }

    void surveyFromServiceStaffShowsAnswerLinks()
    {
        ZKMessageDisplayTextEdit view;
        ZKMessage survey = message(Survey, "kefu");
        survey.msgbody = Survey.toStdString();
        view.appendMsgBody(survey, {});
        // Three no-break spaces stand between the answers. The targets are plain words, not
        // addresses, and the view handles them itself.
        const QString nbsp(3, QChar(0x00A0));
        QCOMPARE(describeView(&view),
                 QStringLiteral("请问您对本次服务是否满意？\n<satisfaction|满意>") + nbsp + "<general|一般>" + nbsp
                     + "<unsatisfy|不满意>" + nbsp + "<suggestion|建议>\n\n");
        QTextCursor c(view.document());
        // Position 2 is inside the question, before the answers.
        c.setPosition(2);
        QCOMPARE(c.charFormat().foreground().color(), QColor(Qt::darkRed));

        // The same text from anyone else is an ordinary message.
        ZKMessageDisplayTextEdit other;
        ZKMessage fromFriend = message(Survey, "bob");
        other.appendMsgBody(fromFriend, {});
        QCOMPARE(describeView(&other), Survey + QStringLiteral("\n\n"));
    }

    void surveyIsAnsweredOncePerQuestion()
    {
        auto view = shownView();
        QVERIFY(view);
        ZKMessage survey = message(Survey, "kefu");
        ModalAnswerer answers;
        view->appendMsgBody(survey, {});
        // The first answer is thanked. The two clicks after it only bring the reminder that a vote
        // was given, whichever answer they are on.
        QVERIFY(clickLink(view.get(), QStringLiteral("satisfaction")));
        QVERIFY(clickLink(view.get(), QStringLiteral("general")));
        QVERIFY(clickLink(view.get(), QStringLiteral("suggestion")));
        // A new question is answered again: the suggestion opens the vote dialog.
        view->appendMsgBody(survey, {});
        view->appendPendingNow();
        // Both questions hold links with the same targets. Searching from the last "请问" on makes
        // clickLink find those of the second question and not those of the first.
        const int second = int(view->toPlainText().lastIndexOf(QStringLiteral("请问")));
        QVERIFY(clickLink(view.get(), QStringLiteral("suggestion"), second));
        // The suggestion counted as the answer to this question, so another click gets the
        // reminder again.
        QVERIFY(clickLink(view.get(), QStringLiteral("unsatisfy"), second));
        // Five clicks give five entries in the order of the clicks. The vote dialog appears only
        // for the suggestion that came first on its question.
        QCOMPARE(answers.seen,
                 QStringList({QStringLiteral("box:系统消息:感谢您对我们服务的认可，您的支持是我们不断前进的动力。"),
                              QStringLiteral("box:系统消息:亲，您已经投票啦，感谢您的支持！"),
                              QStringLiteral("box:系统消息:亲，您已经投票啦，感谢您的支持！"),
                              QStringLiteral("vote:一般"),
                              QStringLiteral("box:系统消息:亲，您已经投票啦，感谢您的支持！")}));
        // Survey links are answered inside the view and must never be handed to the browser.
        QVERIFY(m_opened.isEmpty());
    }

    void eachSurveyAnswerHasItsOwnThanks_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("seen");
        QTest::newRow("so-so") << "general" << "box:系统消息:开心果，看来我们的服务做的还不够细致，我们会更加努力改进的。";
        QTest::newRow("unsatisfied") << "unsatisfy"
                                     << "box:系统消息:亲，先消消气，我们的服务有哪些地方做的不好吗？\n"
                                        "您可以点右边的提交意见提出您宝贵的意见。";
    }
    void eachSurveyAnswerHasItsOwnThanks()
    {
        QFETCH(QString, target);
        QFETCH(QString, seen);
        // Each row has a new view and a new question, since a question takes only one answer.
        auto view = shownView();
        QVERIFY(view);
        ModalAnswerer answers;
        view->appendMsgBody(message(Survey, "kefu"), {});
        QVERIFY(clickLink(view.get(), target));
        QCOMPARE(answers.seen, QStringList{seen});
    }

    void peerLinksOnlyReachTheBrowser_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("web page") << "http://a.cn/page" << QStringList{"http://a.cn/page"};
        // The address holds the target of the resend link for message 3, which this test really
        // puts in the view. A check for the word anywhere in the address would resend instead of
        // opening the page.
        QTest::newRow("holding the resend word") << "http://evil.cn/kwzaldia3"
                                                 << QStringList{"http://evil.cn/kwzaldia3"};
        QTest::newRow("holding survey words") << "https://x.cn/general?satisfaction"
                                              << QStringList{"https://x.cn/general?satisfaction"};
        // Shown as links, but the browser opens only web pages.
        QTest::newRow("www: address") << "www:general" << QStringList();
    }
    void peerLinksOnlyReachTheBrowser()
    {
        QFETCH(QString, address);
        QFETCH(QStringList, opened);
        auto view = shownView();
        QVERIFY(view);
        // Puts a failed message with id 3 into the view first, so that a link wrongly taken for a
        // resend would find something to act on and change the text.
        view->appendMsgHeader(QStringLiteral("我"), QStringLiteral("2026/01/02 03:04:05"), 0, 3);
        ZKMessage own = message(QStringLiteral("mine"), "me", ZKMessage::Sent);
        own.id = 3;
        own.msgto = "bob";
        view->appendMsgBody(own, {});
        view->showSendFailedTip(3);
        // The spaces around the address end the link, so its target is exactly the address of the
        // row.
        view->appendMsgBody(message(QStringLiteral("look ") + address + QStringLiteral(" now")), {});
        ModalAnswerer answers;
        const QString before = describeView(view.get());
        QVERIFY(clickLink(view.get(), address));
        QCOMPARE(m_opened, opened);
        // No box opened, so words such as "general" inside an address were not taken for a survey
        // answer.
        QVERIFY(answers.seen.isEmpty());
        QCOMPARE(describeView(view.get()), before); // the failure notice stays
    }

    void documentLoadsNothingFromOtherPlaces()
    {
        auto view = shownView();
        QVERIFY(view);
        const QString secret = m_outside.filePath(QStringLiteral("secret.png"));
        // Started only now, when the test files have been written, so it reports just what happens
        // from here on.
        LvOpenWatch watch({m_tmp, m_outside.path()});
        QVERIFY(watch.isValid());
        // Names of other places can only come in as markup (a paste of HTML);
        // put them in directly and have the view lay them out and paint them.
        QTextCursor cursor(view->document());
        // One name for each way to be refused: a file elsewhere, something that is not a regular
        // file, a web address, a file address, and a bare name that belongs to no folder.
        for (const QString &name : {kw::chatImageName(secret), kw::chatImageName(tmp(QStringLiteral("fifo.png"))),
                                    QStringLiteral("http://127.0.0.1:9/x.png"), QStringLiteral("file:///etc/passwd"),
                                    QStringLiteral("secret.png")}) {
            QTextImageFormat image;
            image.setName(name);
            cursor.insertImage(image);
        }
        // Laying out and painting makes the document ask for its pictures; without it nothing
        // would have been tried.
        QVERIFY(!lvtest::renderWidget(view.get()).isNull());
        // The sign: a picture that is allowed is read.
        view->appendMsgBody(message(QString(QChar(0xFFFC))), {tmp(QStringLiteral("blue.jpg"))});
        view->appendPendingNow();
        QVERIFY(!lvtest::renderWidget(view.get()).isNull());
        // One open that is seen shows that the watch reports at all; only then do the two checks
        // below mean anything.
        QVERIFY(watch.waitForOpen(tmp(QStringLiteral("blue.jpg"))));
        QVERIFY(!watch.wasOpened(secret));
        QVERIFY(!watch.wasOpened(tmp(QStringLiteral("fifo.png"))));
        // A refused name still yields a picture, one pixel in size, not an empty value.
        QCOMPARE(view->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///etc/passwd")))
                     .value<QPixmap>()
                     .size(),
                 QSize(1, 1));
    }

    // Eight pictures declaring 5,600 × 5,600 pixels each: the view lays them
    // out at once at its own width, blank, decodes them on a worker, scaled,
    // and holds only their shown pixels.
    void pictureBombsAreShownScaledToTheView()
    {
        auto view = shownView();
        QVERIFY(view);
        // 5600 × 5600 is 31,360,000 pixels, at four bytes each about 125 MB for one picture and
        // about 1 GB for all eight.
        const QByteArray bomb = lvtest::bombPng(5600, 5600);
        QStringList files;
        for (int i = 0; i < 8; ++i) {
            files << tmp(QStringLiteral("bomb%1.png").arg(i));
            // The file is closed at the end of each round, when this object goes, so the bytes are
            // on disk before the view reads them.
            QFile out(files.last());
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bomb);
        }
        const qint64 before = lvtest::residentKb();
        view->appendMsgHeader(QStringLiteral("鲍勃"), QStringLiteral("2026/01/02 03:04:05"), 0, -1);
        // Eight marks in one message, one for each file.
        view->appendMsgBody(message(QString(8, QChar(0xFFFC))), files);
        view->appendPendingNow();
        QVERIFY(!lvtest::renderWidget(view.get()).isNull());
        // The room a picture may take in the view, narrower than the view itself.
        const QSize box = view->pictureBox();
        QVERIFY(box.width() < 420);
        // Laid out at the size they will have, while the workers decode
        // those on screen.
        QVERIFY(view->picturesDecoding() > 0);
        // The pictures are square and wider than the view, so each is scaled to the full width of
        // the box and equally high. That size is known before the pixels are, so nothing moves
        // when they arrive.
        for (const QString &file : files)
            QCOMPARE(view->pictureSize(kw::chatImageName(file)), QSize(box.width(), box.width()));
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
        // Each decoded once it is drawn.
        for (int top = 0; top <= view->verticalScrollBar()->maximum(); top += view->viewport()->height() / 2) {
            view->verticalScrollBar()->setValue(top);
            QVERIFY(!lvtest::renderWidget(view.get()).isNull());
            QTRY_COMPARE_WITH_TIMEOUT(view->picturesDecoding(), 0, 60000);
        }
        for (const QString &file : files) {
            QVERIFY(view->pictureRefusal(kw::chatImageName(file)) == kw::PictureRefusal::None);
            // Held at the size it is shown in, not at the size the file declares.
            const QImage shown = view->decodedPicture(kw::chatImageName(file)).toImage();
            QCOMPARE(shown.size(), QSize(box.width(), box.width()));
            // The decoded picture (black) stands where the placeholder stood.
            QCOMPARE(shown.pixelColor(box.width() / 2, box.width() / 2), QColor(Qt::black));
        }
        // Were the box 400 pixels wide, this would be 8 × 160,000 = 1,280,000 pixels, against
        // about 251 million declared by the files.
        QCOMPARE(view->picturePixels(), 8 * qint64(box.width()) * box.width());
        const qint64 grown = lvtest::residentKb() - before;
        // The limit is 153,600 KB. One picture decoded in full takes 122,500 KB at four bytes a
        // pixel, so two of them kept in memory would already break it.
        QVERIFY2(grown < 150 * 1024, qPrintable(QString::number(grown)));

        // Cleared, the view holds none of them.
        view->clear();
        QCOMPARE(view->picturePixels(), 0);
    }

    // More pictures than the client's budget holds, scrolled through from
    // top to bottom and back: each is shown while it is on screen (a grey box
    // of its size until it is decoded), those off screen are let go least
    // recently shown first, and they are decoded again when they come back.
    void picturesPastTheBudgetAreLetGoOffScreenAndComeBack()
    {
        auto view = shownView();
        QVERIFY(view);
        // Larger than the view, so every picture is scaled to the width of the picture box, which
        // gives the pixels counted in `each`.
        const QByteArray bomb = lvtest::bombPng(1000, 1000);
        const qint64 each = qint64(view->pictureBox().width()) * view->pictureBox().width();
        // Twenty more than fit: if the budget holds 100 such pictures, 120 are made.
        const int count = int(kw::MaxDecodedPicturePixels / each) + 20;
        QStringList files;
        for (int i = 0; i < count; ++i) {
            files << tmp(QStringLiteral("many%1.png").arg(i));
            QFile out(files.last());
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bomb);
        }
        // Ten pictures to a message. When the count is no multiple of ten, the last message has
        // more marks than files: with 125 files, five of its marks become the word.
        for (int i = 0; i < count; i += 10) {
            view->appendMsgHeader(QStringLiteral("鲍勃"), QStringLiteral("2026/01/02 03:04:05"), 1, -1);
            view->appendMsgBody(message(QString(10, QChar(0xFFFC))), files.mid(i, 10));
        }
        view->appendPendingNow();
        const QString first = kw::chatImageName(files.first());
        const QString last = kw::chatImageName(files.last());
        QScrollBar *bar = view->verticalScrollBar();

        QImage placeholder;
        QImage shown;
        // Scrolls, paints, waits for the workers, then paints again, keeping both paintings for
        // the checks. It returns whether the workers finished within a minute, because QVERIFY
        // cannot be used in a function that returns a value.
        const auto showAt = [&](int top) {
            bar->setValue(top);
            // Drawn, the pictures on screen are asked for: a grey box stands
            // in their place meanwhile, never nothing.
            placeholder = lvtest::renderWidget(view.get());
            const bool decoded = QTest::qWaitFor([&] { return view->picturesDecoding() == 0; }, 60000);
            shown = lvtest::renderWidget(view.get());
            return decoded;
        };
        // Looks at every fourth pixel in both directions, which finds any solid area at least four
        // pixels wide and high.
        const auto hasColour = [](const QImage &image, QColor colour) {
            for (int y = 0; y < image.height(); y += 4) {
                for (int x = 0; x < image.width(); x += 4) {
                    if (image.pixelColor(x, y) == colour)
                        return true;
                }
            }
            return false;
        };
        // The colour of the box that stands in for a picture until it is decoded. The decoded
        // pictures are black, so the two cannot be mixed up.
        const QColor grey(0xd8, 0xd8, 0xd8);

        bar->setValue(0);
        QVERIFY(showAt(0));
        QVERIFY(hasColour(placeholder, grey));
        QVERIFY(hasColour(shown, Qt::black));
        QVERIFY(!view->decodedPicture(first).isNull());
        // One full view at a time, so each stop brings new pictures and pushes the budget further.
        for (int at = 0; at <= bar->maximum(); at += view->viewport()->height()) {
            QVERIFY(showAt(at));
            QVERIFY(hasColour(shown, Qt::black));
            // The account counts for the whole client, not only this view, and it must hold at
            // every stop, not just at the end.
            QVERIFY2(kw::PictureAccount::client().used() <= kw::MaxDecodedPicturePixels,
                     qPrintable(QString::number(kw::PictureAccount::client().used())));
        }
        // The steps of the loop need not end exactly at the bottom, so the last picture is brought
        // into sight here.
        QVERIFY(showAt(bar->maximum()));
        QVERIFY(!view->decodedPicture(last).isNull());
        // The first pictures went to make room for the last ones; still laid
        // out at their size.
        QVERIFY(view->decodedPicture(first).isNull());
        QCOMPARE(view->pictureSize(first), view->pictureSize(last));
        QVERIFY(view->picturesHeld() < count);
        // Being let go is not a refusal. If it were marked as one, the picture would not be
        // decoded again on its return.
        QVERIFY(view->pictureRefusal(first) == kw::PictureRefusal::None);

        // Back at the top, the first picture is decoded again.
        QVERIFY(showAt(0));
        // The grey box shows that the picture was really gone and had to be decoded anew.
        QVERIFY(hasColour(placeholder, grey));
        QVERIFY(!view->decodedPicture(first).isNull());
        QVERIFY(hasColour(shown, Qt::black));

        // Closed, the view holds nothing of the client's budget.
        const qint64 held = view->picturePixels();
        QVERIFY(held > 0);
        const qint64 before = kw::PictureAccount::client().used();
        view.reset();
        // The account drops by exactly what the view held, so what others hold stays counted.
        QCOMPARE(kw::PictureAccount::client().used(), before - held);
    }

    // A picture whose decode fails shows "{图片}" in its place.
    void refusedPictureShowsItsWord()
    {
        auto view = shownView();
        QVERIFY(view);
        const QByteArray whole = lvtest::bombPng(1000, 1000);
        const QString cut = tmp(QStringLiteral("cut.png"));
        QFile out(cut);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Half of the file keeps the beginning, where a PNG states its size, so the view can lay
        // the picture out. Only the decode finds out that the data ends too soon.
        out.write(whole.left(whole.size() / 2));
        // Closed by hand because this object lives to the end of the test, and what it still
        // buffers would be missing from the file.
        out.close();
        view->appendMsgBody(message(QString(QChar(0xFFFC))), {cut});
        view->appendPendingNow();
        // The decode starts only when the picture is drawn.
        QVERIFY(!lvtest::renderWidget(view.get()).isNull());
        QTRY_VERIFY_WITH_TIMEOUT(view->pictureRefusal(kw::chatImageName(cut)) == kw::PictureRefusal::Undecodable,
                                 60000);
        // The word in place of a grey box of 1000 pixels a side.
        QTRY_VERIFY(view->document()->size().height() < 100);
        const QImage shot = lvtest::renderWidget(view.get());
        // Dark pixels are the letters of the word, grey ones what is left of the box. A few of the
        // latter are allowed, since the soft edges of letters can hit the same grey.
        int dark = 0;
        int grey = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor colour = shot.pixelColor(x, y);
                dark += colour.lightness() < 100 ? 1 : 0;
                grey += colour == QColor(0xd8, 0xd8, 0xd8) ? 1 : 0;
            }
        }
        QVERIFY2(dark > 20, qPrintable(QString::number(dark)));
        QVERIFY2(grey < 50, qPrintable(QString::number(grey)));
        QVERIFY(view->decodedPicture(kw::chatImageName(cut)).isNull());
        // A picture that failed must not go on using the budget.
        QCOMPARE(view->picturePixels(), 0);
    }

    void contextMenuSavesAPicture()
    {
        auto view = shownView();
        QVERIFY(view);
        view->appendMsgHeader(QStringLiteral("鲍勃"), QStringLiteral("2026/01/02 03:04:05"), 1, -1);
        view->appendMsgBody(message(QStringLiteral("pic ") + QChar(0xFFFC)), {tmp(QStringLiteral("red.png"))});
        const QString target = m_outside.filePath(QStringLiteral("saved.png"));
        ZKMessageDisplayTextEdit::setSaveFileNameProviderForTesting([target] { return target; });
        view->appendPendingNow();

        // The mark is still in the plain text at the place of the picture. The cursor in front of
        // it gives the picture's left edge, and 10 by 5 pixels further is inside its 40 × 30.
        const int at = int(view->toPlainText().indexOf(QChar(0xFFFC)));
        QTextCursor before(view->document());
        before.setPosition(at);
        const QPoint onPicture = view->cursorRect(before).topLeft() + QPoint(10, 5);
        ModalAnswerer answers;
        answers.chooseFromMenu = QStringLiteral("另存为");
        QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, onPicture);
        QCOMPARE(answers.seen, QStringList{QStringLiteral("menu:另存为")});
        const QImage saved(target);
        QCOMPARE(saved.size(), QSize(40, 30));
        // PNG keeps colours exactly, so no tolerance is needed here.
        QCOMPARE(saved.pixelColor(5, 5), QColor(Qt::red));

        // A save that fails says so: a folder that is not there, a name
        // without a picture suffix. The box opens while one answerer is busy
        // choosing from the menu, so a second one answers it.
        for (const QString &bad : {m_outside.filePath(QStringLiteral("no/such/folder/x.png")),
                                   m_outside.filePath(QStringLiteral("nosuffix"))}) {
            ZKMessageDisplayTextEdit::setSaveFileNameProviderForTesting([bad] { return bad; });
            ModalAnswerer second;
            // Either of the two may be the one that gets the menu, so both have to know what to
            // choose.
            second.chooseFromMenu = answers.chooseFromMenu;
            answers.seen.clear();
            QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, onPicture);
            // Two entries are due, the menu and the box. Which answerer noted which is not fixed,
            // so the lists are added together.
            QTRY_COMPARE(answers.seen.size() + second.seen.size(), 2);
            const QStringList seen = answers.seen + second.seen;
            QVERIFY2(seen.contains(QStringLiteral("box:提示:图片没有保存到 ") + bad), qPrintable(seen.join('|')));
            // A failed save must leave nothing behind, not even an empty file.
            QVERIFY(!QFile::exists(bad));
        }

        // Text and empty space offer copying instead.
        answers.seen.clear();
        answers.chooseFromMenu = QStringLiteral("全部选中");
        // This point is on the text of the header line, clear of the picture.
        QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(30, 6));
        QCOMPARE(answers.seen, QStringList{QStringLiteral("menu:复制(off)|全部选中")});
        QVERIFY(view->textCursor().hasSelection());
        answers.seen.clear();
        // Below the last line, in empty space. Everything is still selected from the step before,
        // so copying is on now.
        QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(200, 380));
        QCOMPARE(answers.seen, QStringList{QStringLiteral("menu:复制|全部选中")});
    }

    // "另存为" writes the received bytes when the chosen suffix names their
    // format, else the picture re-encoded in the format the suffix names; a
    // suffix naming no format that can be written saves nothing and says so.
    void saveAsWritesTheFormatItsSuffixNames_data()
    {
        // The eight bytes every PNG file begins with; the length is given because the text holds
        // bytes that are not characters.
        const QByteArray png("\x89PNG\r\n\x1a\n", 8);
        const QByteArray jpeg("\xff\xd8\xff", 3);
        QTest::addColumn<QString>("picture"); // in the temporary folder
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("header"); // of the saved file; empty: nothing saved
        QTest::addColumn<bool>("asReceived");
        QTest::newRow("png as png") << "red.png" << "png" << png << true;
        // The case of the suffix makes no difference, and the bytes are still passed on unchanged.
        QTest::newRow("png as PNG") << "red.png" << "PNG" << png << true;
        QTest::newRow("png as jpg") << "red.png" << "jpg" << jpeg << false;
        QTest::newRow("png as bmp") << "red.png" << "bmp" << QByteArray("BM") << false;
        QTest::newRow("jpeg as jpg") << "blue.jpg" << "jpg" << jpeg << true;
        QTest::newRow("jpeg as jpeg") << "blue.jpg" << "jpeg" << jpeg << true;
        QTest::newRow("jpeg as png") << "blue.jpg" << "png" << png << false;
        // Both versions of GIF, 87a and 89a, begin with these four characters.
        QTest::newRow("gif as gif") << "movie.gif" << "gif" << QByteArray("GIF8") << true;
        QTest::newRow("gif as png") << "movie.gif" << "png" << png << false;
        QTest::newRow("png as gif, which is not written") << "red.png" << "gif" << QByteArray() << false;
        QTest::newRow("png as txt") << "red.png" << "txt" << QByteArray() << false;
    }
    void saveAsWritesTheFormatItsSuffixNames()
    {
        QFETCH(QString, picture);
        QFETCH(QString, suffix);
        QFETCH(QByteArray, header);
        QFETCH(bool, asReceived);
        auto view = shownView();
        QVERIFY(view);
        view->appendMsgHeader(QStringLiteral("鲍勃"), QStringLiteral("2026/01/02 03:04:05"), 1, -1);
        view->appendMsgBody(message(QStringLiteral("pic ") + QChar(0xFFFC)), {tmp(picture)});
        view->appendPendingNow();
        // The name of the row is part of the file name, so no row can find a file that another one
        // saved.
        const QString target = m_outside.filePath(QStringLiteral("as-%1.%2").arg(QTest::currentDataTag(), suffix));
        ZKMessageDisplayTextEdit::setSaveFileNameProviderForTesting([target] { return target; });
        // A failing QVERIFY leaves the function at once. The guard takes the provider away on that
        // path too, so it cannot reach the next test.
        const auto restore = qScopeGuard([] { ZKMessageDisplayTextEdit::setSaveFileNameProviderForTesting({}); });

        QTextCursor before(view->document());
        before.setPosition(int(view->toPlainText().indexOf(QChar(0xFFFC))));
        // 6 by 5 pixels is inside even the 20 × 20 picture of the JPEG rows.
        const QPoint onPicture = view->cursorRect(before).topLeft() + QPoint(6, 5);
        ModalAnswerer answers;
        answers.chooseFromMenu = QStringLiteral("另存为");
        // A box telling that nothing was saved opens while the first answerer
        // is still in the menu: a second one answers it.
        ModalAnswerer second;
        second.chooseFromMenu = answers.chooseFromMenu;
        QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, onPicture);
        QVERIFY((answers.seen + second.seen).contains(QStringLiteral("menu:另存为")));
        // An empty header marks the rows where nothing may be saved. They end here, as there are
        // no bytes to look at.
        if (header.isEmpty()) {
            QTRY_VERIFY((answers.seen + second.seen).contains(QStringLiteral("box:提示:图片没有保存到 ") + target));
            QVERIFY(!QFile::exists(target));
            return;
        }
        QTRY_VERIFY(QFile::exists(target));
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        // The first bytes tell the true format; the suffix alone would also fit a file written in
        // the wrong one.
        QVERIFY2(bytes.startsWith(header), bytes.left(8).toHex().constData());
        QFile received(tmp(picture));
        QVERIFY(received.open(QIODevice::ReadOnly));
        // Checked both ways: equal where the bytes are to be passed on, different where the
        // picture has to be encoded anew.
        QCOMPARE(bytes == received.readAll(), asReceived);
        // The same picture either way.
        const QImage wrote = QImage::fromData(bytes);
        const QImage came(tmp(picture));
        QCOMPARE(wrote.size(), came.size());
        const QColor a = wrote.pixelColor(5, 5);
        const QColor b = came.pixelColor(5, 5);
        // JPEG shifts colours a little, so the differences of the three channels are added and
        // must stay below 24. A red of 254 against 255 gives 1.
        QVERIFY2(qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 24,
                 qPrintable(a.name() + QLatin1Char(' ') + b.name()));
        // A save that worked must not show the failure box as well.
        QVERIFY((answers.seen + second.seen).filter(QStringLiteral("box:")).isEmpty());
    }

    void pastedPictureBecomesAJpegInTheTemporaryFolder()
    {
        PasteView view;
        QMimeData data;
        data.setImageData(solidImage(12, 8, Qt::yellow));
        view.insertFromMimeData(&data);
        const QString shown = describeView(&view);
        // The picture stands alone, without the empty line that follows a message, because a paste
        // does not go through appendMsgBody.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\[\\{[0-9a-f-]{36}\\}\\.jpg\\]$")).match(shown).hasMatch(),
                 qPrintable(shown));
        // Cuts off the square brackets that describeView puts around a picture, which leaves the
        // file name with its braces.
        const QString file = tmp(shown.mid(1, shown.size() - 2));
        QCOMPARE(QImage(file).size(), QSize(12, 8));
    }

    void animationShowsEachFrame()
    {
        auto view = shownView();
        QVERIFY(view);
        view->appendMsgBody(message(QString(QChar(0xFFFC))), {tmp(QStringLiteral("movie.gif"))});
        view->appendPendingNow();
        // Asks for the movie with the view as holder, to steer the one the view shows. If it were
        // another, the frames on screen would not follow the jumps below.
        ZKMovie *movie = ZKMovieFactory::movieInstance()->createMovie(tmp(QStringLiteral("movie.gif")), view.get(),
                                                                      [] { return true; });
        QTRY_VERIFY(movie->isPlaying());
        // Stops the movie's own clock, so only the jumps below change the frame.
        movie->setPaused(true);
        // There is no header, so the picture is the first thing in the document and the line at
        // its start is the picture's line.
        const QRect line = view->cursorRect(QTextCursor(view->document()));
        const QSizeF before = view->document()->documentLayout()->documentSize();
        for (int i = 0; i < movie->frameCount(); ++i) {
            QVERIFY(movie->jumpToFrame(i));
            // The change of frame only asks for a new painting; the event loop has to run for it
            // to happen.
            QCoreApplication::processEvents();
            QVERIFY2(showsImageAt(view->viewport()->grab().toImage(), movie->currentImage(), line),
                     qPrintable(QStringLiteral("frame %1").arg(i)));
        }
        // A new frame may repaint the picture but must not lay the text out again, which would
        // make it jump.
        QCOMPARE(view->document()->documentLayout()->documentSize(), before);
        movie->setPaused(false);
    }

    void animationPlaysOnlyOnScreenAndGoesWithTheView()
    {
        ZKMovieFactory *factory = ZKMovieFactory::movieInstance();
        // Movies of earlier tests may still be held, so the end is compared with this count and
        // not with zero.
        const int before = factory->movieCount();
        // A file name used by this test only, so no other view can keep its movie playing.
        const QString file = tmp(QStringLiteral("screen.gif"));
        QFile::remove(file);
        QVERIFY(QFile::copy(tmp(QStringLiteral("movie.gif")), file));
        auto view = shownView();
        QVERIFY(view);
        view->appendMsgBody(message(QString(QChar(0xFFFC))), {file});
        view->appendPendingNow();
        // Another holder of the same movie, which never shows it.
        QObject probe;
        ZKMovie *movie = factory->createMovie(file, &probe, [] { return false; });
        QVERIFY(movie);
        QTRY_VERIFY(movie->isPlaying());
        QCOMPARE(view->moviesHeld(), 1);

        // A hidden view gives no reason to play either, and with the probe answering false nobody
        // is left who shows the movie.
        view->hide();
        QTRY_VERIFY(!movie->isPlaying());
        view->show();
        QTRY_VERIFY(movie->isPlaying());

        // Scrolled out of sight by later messages: it stops.
        for (int i = 0; i < 60; ++i)
            view->appendMsgBody(message(QStringLiteral("line %1").arg(i)), {});
        view->appendPendingNow();
        QTRY_VERIFY(!movie->isPlaying());
        view->verticalScrollBar()->setValue(0);
        QTRY_VERIFY(movie->isPlaying());

        // The view holds it no more once it goes; the last holder frees it.
        view.reset();
        // The movie still exists here, since the probe holds it. It stops because nobody shows it
        // any more.
        QTRY_VERIFY(!movie->isPlaying());
        // Turns null when the movie is deleted, while the plain pointer would be left dangling.
        QPointer<ZKMovie> watched(movie);
        factory->releaseMovie(movie, &probe);
        // The factory forgets the movie at once, but the object itself may be deleted only when
        // the event loop runs, hence the wait below.
        QCOMPARE(factory->movieCount(), before);
        QTRY_VERIFY(!watched);
    }

    void shot()
    {
        // Puts each kind of content into one picture for the eye: text with emoticons and a link,
        // pictures on both sides, a failure notice and a survey. The only check is that the
        // picture was saved.
        auto view = shownView();
        QVERIFY(view);
        view->resize(460, 520);
        view->appendMsgHeader(QStringLiteral("鲍勃"), QStringLiteral("2026/01/02 03:04:05"), 1, -1);
        ZKMessage peer = message(QStringLiteral("看这张图 ") + QChar(0xFFFC) + QStringLiteral(" {smile}{love}{rose} "
                                                                                              "还有 http://lorva.example/news"));
        peer.font.setPointSize(11);
        view->appendMsgBody(peer, {tmp(QStringLiteral("red.png"))});
        view->appendMsgHeader(QStringLiteral("我"), QStringLiteral("2026/01/02 03:05:00"), 0, 5);
        ZKMessage own = message(QStringLiteral("好的 {laugh}{thumbsup} ") + QChar(0xFFFC), "me", ZKMessage::Sent);
        // The same id as the header above and the notice below, so that the notice lands on this
        // message.
        own.id = 5;
        own.color = "#000000";
        view->appendMsgBody(own, {tmp(QStringLiteral("blue.jpg"))});
        view->showSendFailedTip(5);
        view->appendMsgHeader(QStringLiteral("客服小美"), QStringLiteral("2026/01/02 03:06:00"), 1, -1);
        view->appendMsgBody(message(Survey, "kefu"), {});
        view->appendPendingNow();
        QVERIFY(!lvtest::saveWidgetShot(view.get(), QStringLiteral("chat-message-view")).isEmpty());
    }
};

QTEST_MAIN(TestMessageView)
#include "tst_zkmessagedisplaytextedit.moc"
