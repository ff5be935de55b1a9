// Sending from the chat window through a local Prosody to a foreign gloox
// peer: what the peer receives for text, pictures, emoticons and the typing
// font; the send watchdog's failure mark with receipts on, off, delayed, from
// the peer or from the server domain; and every sent message stored exactly
// once, also when the receipt comes before the send has returned.
#include <QPointer>
#include <QTest>

#include <QTextCursor>
#include <QTextImageFormat>

#include "../../kwbase/manager/storetesthelpers.h"
#include "../../kwbase/xmpp/xmpptesthelpers.h"
#include "chattesthelpers.h"
#include "kwglobal.h"
#include "quietplatform.h"
#include "ui_zkchatframe.h"
#include "widgetshot.h"
#include "xmpppeer.h"
#include "zkchatframe.h"
#include "zkchatsendqueue.h"
#include "zkmessagemanager.h"

namespace {

const QString Pass = QStringLiteral("secret");
// Short watchdog checks; receipts that are late come after two of them.
const int CheckMs = 400;
// Keep this above twice CheckMs. Checks fall at about 400 and 800 ms, and the late rows of
// watchdogAndStore() need the failure mark to appear before the receipt comes at 1000.
const int LateMs = 1000;

// The font element's attributes, whatever order the server wrote them in.
QMap<QString, QString> fontAttributes(const QString &stanza)
{
    // Collects the attributes by name, so size='14' bold='true' and the reverse order give the
    // same map. A stanza without a font element gives an empty map, which fails the comparison
    // with expectedFont().
    QMap<QString, QString> attributes;
    static const QRegularExpression element(QStringLiteral("<font ([^>]*)/>"));
    static const QRegularExpression attribute(QStringLiteral("(\\w+)='([^']*)'"));
    const QRegularExpressionMatch m = element.match(stanza);
    auto it = attribute.globalMatch(m.captured(1));
    while (it.hasNext()) {
        const QRegularExpressionMatch a = it.next();
        attributes.insert(a.captured(1), a.captured(2));
    }
    return attributes;
}

// Writes the font the way the stanza does: flags as the words true and false, the size in points.
// The colour comes separately because a QFont does not hold one.
QMap<QString, QString> expectedFont(const QFont &font, const QString &colour)
{
    const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    return {{QStringLiteral("family"), font.family()},
            {QStringLiteral("size"), QString::number(font.pointSize())},
            {QStringLiteral("italic"), flag(font.italic())},
            {QStringLiteral("bold"), flag(font.bold())},
            {QStringLiteral("underline"), flag(font.underline())},
            {QStringLiteral("color"), colour}};
}

} // namespace

class TestChatFrameSend : public QObject
{
    Q_OBJECT

    ProsodyFixture m_server;
    // Members are destroyed in reverse order, so the session goes first, then this environment,
    // and the server above outlives both.
    XmppTestEnvironment m_env;
    AliceAndBob m_session;
    // Set in initTestCase() once the session is up; store(), fontIni() and openWindow() must not
    // be called before that.
    ZKMessageManager *mm = nullptr;
    // Borrowed from the session, which owns the peer. It is no longer valid after
    // cleanupTestCase() has reset it.
    XmppPeer *m_bob = nullptr;
    // Turns null when the window has deleted itself, which is what closeWindow() waits for.
    QPointer<ZKChatFrame> m_frame;

    QString store() const { return mm->msgInfoDir(QStringLiteral("alice")) + kw::MsgDbInfo; }
    QString fontIni() const { return mm->settingsDir(QStringLiteral("alice")) + QStringLiteral("font.ini"); }
    Ui::ZKChatFrame *ui() const { return m_frame->formForTesting(); }

    // Opens the chat with bob and returns false if it does not come up in time. A font file meant
    // for the window must be written before this call, as the typing font is read from it.
    bool openWindow()
    {
        m_frame = new ZKChatFrame;
        // Set before anything can be sent, so that each message is watched with the short
        // interval.
        m_frame->sendQueue()->setCheckInterval(CheckMs);
        UserData bob;
        bob.name = "bob";
        bob.card.username = "bob";
        bob.card.nick_name = "Bob";
        bob.groups << QStringLiteral("我的好友");
        mm->insertChatFrame(QStringLiteral("bob"), m_frame);
        m_frame->setUserData(bob);
        m_frame->show();
        return QTest::qWaitForWindowExposed(m_frame);
    }

    // May be called without an open window. The wait runs the event loop, which carries out the
    // deletion that closing has scheduled.
    void closeWindow()
    {
        if (m_frame)
            m_frame->close();
        QTRY_VERIFY(!m_frame);
    }

    // Puts a picture or an emoticon at the cursor as an image that is known by its name only; both
    // kinds go in the same way and are told apart when the message is sent.
    void insertImage(const QString &path)
    {
        QTextImageFormat image;
        image.setName(kw::chatImageName(path));
        ui()->textEdit->textCursor().insertImage(image);
    }

    // Sends what the input holds with the send button; the new message's id
    // once it has gone out (pictures are read off the GUI thread first).
    int send()
    {
        // A message that never got its receipt stays watched, so the new one is found by
        // difference: with 7 watched before and 7 and 8 after, the result is 8.
        const QList<int> before = m_frame->sendQueue()->watchedIds();
        QTest::mouseClick(ui()->pbSend, Qt::LeftButton);
        int sent = -1;
        // Timed out, `sent` stays -1 and the caller fails.
        (void)QTest::qWaitFor([&] {
            // An id stays watched until the check that follows its receipt, so even a message
            // confirmed at once is still in the list when this looks for it.
            for (int id : m_frame->sendQueue()->watchedIds()) {
                if (!before.contains(id))
                    sent = id;
            }
            return sent != -1;
        }, ServerWaitMs);
        return sent;
    }

    int storedRows(int id) const
    {
        // Reads the database file itself rather than asking the manager, so a message stored twice
        // shows as 2.
        return storetest::sqlite(store(), QStringLiteral("select count(*) from message where id=%1").arg(id)).toInt();
    }

    // The stored row's read flag: a sent row is unread until its receipt confirms it.
    QString storedFlag(int id) const
    {
        return storetest::sqlite(store(), QStringLiteral("select isread from message where id=%1").arg(id));
    }

    // Looks for the resend link that carries this very id, so that the mark of another message
    // does not count.
    bool marked(int id) { return describeView(ui()->teMsg).contains(QStringLiteral("<kwzaldia%1|重新发送>").arg(id)); }

private slots:
    void initTestCase()
    {
        lvtest::silencePlatformNotices();
        QVERIFY2(m_session.start(m_server, m_env, Pass), qPrintable(m_server.errorString()));
        mm = ZKMessageManager::mmInstance();
        m_bob = m_session.bob.get();
    }

    // The order matters: closing a window can write the typing font, so the file is removed only
    // after the window is gone. Otherwise the next row would start with the font of this one.
    void cleanup()
    {
        closeWindow();
        QFile::remove(fontIni());
        // Stanzas from this test must not satisfy a waitFor() in the next.
        m_bob->clearReceived();
    }

    void cleanupTestCase()
    {
        // The peer is disconnected first, while the rest of the session is still there, and m_bob
        // must not be used from here on.
        m_session.bob.reset();
        ZKXmppThread::clearInstance();
    }

    // An empty fontFile means that no file is written and the window uses its default font.
    void whatThePeerReceives_data()
    {
        QTest::addColumn<QString>("fontFile");
        QTest::addColumn<bool>("pictures");
        QTest::newRow("text") << QString() << false;
        QTest::newRow("text, pictures and an emoticon") << QString() << true;
        QTest::newRow("font") << "family=DejaVu Serif\nsize=14\nbold=true\nitalic=true\nunderline=true\ncolor=#ff0000\n"
                              << false;
    }
    void whatThePeerReceives()
    {
        QFETCH(QString, fontFile);
        QFETCH(bool, pictures);
        QVERIFY(m_server.setReceipts(QStringLiteral("on")));
        // The file is written before the window opens, and leaving this block closes it, so that
        // its whole content is on disk when the window reads it.
        if (!fontFile.isEmpty()) {
            QDir().mkpath(QFileInfo(fontIni()).path());
            QFile ini(fontIni());
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write(fontFile.toUtf8());
        }
        QVERIFY(openWindow());
        const QString picture = mm->tempDir() + QStringLiteral("{a1b2}.png");
        QVERIFY(solidImage(12, 8, QColor("#2a7ae0")).save(picture));
        const QMap<QString, QString> emotions = ui()->teMsg->getEmotionMap();
        // first() and firstKey() below may not be called on an empty map.
        QVERIFY(!emotions.isEmpty());

        // keyClicks() can only type Latin characters, so the Chinese text is inserted directly.
        ui()->textEdit->insertPlainText(QStringLiteral("你好 "));
        // Typed tags are plain text to the user and must reach the peer escaped, not as markup.
        QTest::keyClicks(ui()->textEdit, QStringLiteral("<b>bob</b>"));
        QString body = QStringLiteral("你好 &lt;b&gt;bob&lt;/b&gt;");
        QString format = body;
        if (pictures) {
            insertImage(picture);
            QTest::keyClicks(ui()->textEdit, QStringLiteral("!"));
            insertImage(emotions.first());
            insertImage(picture);
            // The body is for clients that know only plain text: each image becomes a word in
            // braces. With pictures it ends in "{图片}!{表情}{图片}".
            body += QStringLiteral("{图片}!{表情}{图片}");
            // The format keeps the places of the images: one U+FFFC for each picture, to be
            // matched with the picture elements in order, and the emoticon's key in braces, which
            // needs no picture data.
            format += QStringLiteral("\uFFFC!{%1}\uFFFC").arg(emotions.firstKey());
        }
        // The expectation is taken from the input itself, so the rows without a file hold for any
        // default font. The checks below make sure that in the font row the file really took
        // effect.
        const QFont font = ui()->textEdit->font();
        const QString colour = m_frame->inputColor().name();
        if (!fontFile.isEmpty()) {
            QVERIFY(font.bold() && font.italic() && font.underline());
            QCOMPARE(font.pointSize(), 14);
            QCOMPARE(colour, QStringLiteral("#ff0000"));
        }
        const int id = send();
        QVERIFY(id > 0);
        const QString got = m_bob->waitFor({QStringLiteral("id='%1'").arg(id)});
        QVERIFY(!got.isEmpty());
        QVERIFY2(got.contains(QStringLiteral("<body>%1</body>").arg(body)), qPrintable(got));

        QFile file(picture);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The data is the file's bytes as they are on disk, so a picture that was encoded anew on
        // the way would not match.
        const QString element = QStringLiteral("<MessagePicture><FileName>{a1b2}.png</FileName><data>%1</data>"
                                               "</MessagePicture>")
                                    .arg(QString::fromLatin1(file.readAll().toBase64()));
        // Ends inside the font element because the order of its attributes is not fixed; they are
        // compared on their own below.
        const QString tail =
            QStringLiteral("<nick xmlns='http://jabber.org/protocol/nick'>爱丽丝</nick><format>%1</format><font ")
                .arg(format);
        // The elements in their order: the pictures, nick, format, font.
        const QString elements = (pictures ? element + element : QString()) + tail;
        // The same picture was put in twice and must be sent twice, so the peer needs no rule for
        // repeated ones.
        QVERIFY2(got.contains(QStringLiteral("<custom_msg xmlns='jabber:msgcustom'>") + elements), qPrintable(got));
        QCOMPARE(fontAttributes(got), expectedFont(font, colour));
        QVERIFY(got.contains(QStringLiteral("/></custom_msg>")));
        QVERIFY(got.contains(QStringLiteral("<request xmlns='jabber:lorvareceipt'/>")));
        QVERIFY(ui()->textEdit->toPlainText().isEmpty());
        // The flag turns to 1 when the receipt is in. The count is taken after that, so it also
        // shows that confirming changes the row and does not add another.
        QTRY_COMPARE_WITH_TIMEOUT(storedFlag(id), QStringLiteral("1"), ServerWaitMs);
        QCOMPARE(storedRows(id), 1);
    }

    // A picture too large for the GUI thread, sent as soon as it was put in:
    // the view does not take the input's blank but shows the picture itself,
    // decoded at the view's width; the peer gets the file as it was.
    void largePictureShowsDecodedInTheView()
    {
        QVERIFY(m_server.setReceipts(QStringLiteral("on")));
        QVERIFY(openWindow());
        const QString picture = mm->tempDir() + QStringLiteral("{large}.png");
        QVERIFY(solidImage(1600, 1200, QColor("#2a7ae0")).save(picture));
        insertImage(picture);
        // Painting the input makes it show the picture before it is sent, at a moment when only a
        // blank may be ready.
        QVERIFY(!lvtest::renderWidget(ui()->textEdit).isNull());
        const int id = send();
        QVERIFY(id > 0);
        QVERIFY(!lvtest::renderWidget(ui()->teMsg).isNull());
        ZKMessageDisplayTextEdit *view = ui()->teMsg;
        // Decoding runs beside the GUI thread; the picture may be judged only when no decoding is
        // left.
        QTRY_COMPARE_WITH_TIMEOUT(view->picturesDecoding(), 0, ServerWaitMs);
        const QString name = kw::chatImageName(picture);
        const QImage shown = view->decodedPicture(name).toImage();
        QVERIFY(!shown.isNull());
        QVERIFY2(shown.width() <= view->pictureBox().width(), qPrintable(QString::number(shown.width())));
        // The file is 4 to 3, so height * 4 should equal width * 3. Rounding may cost a pixel: 401
        // wide gives 301 high, and 1204 against 1203 is within the 4 that one pixel of height
        // makes.
        QVERIFY(qAbs(shown.height() * 4 - shown.width() * 3) <= 4);
        // The right size alone could also be a blank, so the colour in the middle is checked too.
        QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor("#2a7ae0"));
        QVERIFY(!m_bob->waitFor({QStringLiteral("id='%1'").arg(id)}).isEmpty());
    }

    // markShown says whether the failure notice appears at any time, confirmed whether a receipt
    // comes in the end. A late receipt gives both.
    void watchdogAndStore_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("markShown");
        QTest::addColumn<bool>("confirmed");
        // Without a delay the receipt is there before the first check at 400 ms, so no mark may
        // ever appear.
        QTest::newRow("at once, from the peer") << "on" << 0 << "peer" << false << true;
        QTest::newRow("at once, from the domain") << "on" << 0 << "domain" << false << true;
        QTest::newRow("late, from the peer") << "on" << LateMs << "peer" << true << true;
        QTest::newRow("late, from the domain") << "on" << LateMs << "domain" << true << true;
        QTest::newRow("never") << "off" << 0 << "peer" << true << false;
    }
    void watchdogAndStore()
    {
        QFETCH(QString, mode);
        QFETCH(int, delayMs);
        QFETCH(QString, from);
        QFETCH(bool, markShown);
        QFETCH(bool, confirmed);
        QVERIFY(m_server.setReceipts(mode, delayMs, from));
        QVERIFY(openWindow());
        // Whether the view ever shows the failure notice, however briefly.
        bool everMarked = false;
        QTextDocument *view = ui()->teMsg->document();
        // Connected before the send. A mark can come and go between two polls of a waiting check,
        // so each change of the document is looked at and a hit is remembered.
        connect(view, &QTextDocument::contentsChanged, this, [&] {
            everMarked = everMarked || view->toPlainText().contains(QStringLiteral("发送失败"));
        });
        QTest::keyClicks(ui()->textEdit, QStringLiteral("watched"));
        const int id = send();
        QVERIFY(id > 0);
        // The peer has the message in every row, also with receipts off, so a mark stems from the
        // missing receipt and not from a failed delivery.
        QVERIFY(!m_bob->waitFor({QStringLiteral("id='%1'").arg(id)}).isEmpty());
        if (confirmed) {
            // The check after the receipt ends the watchdog and takes any mark away.
            QTRY_VERIFY_WITH_TIMEOUT(m_frame->sendQueue()->watchedIds().isEmpty(), ServerWaitMs);
            QCOMPARE(everMarked, markShown);
            QVERIFY(!marked(id));
            QVERIFY(!describeView(ui()->teMsg).contains(QStringLiteral("发送失败")));
            QCOMPARE(storedRows(id), 1);
            QCOMPARE(storedFlag(id), QStringLiteral("1"));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(marked(id), ServerWaitMs);
            // A later message's receipt is the sign that one for this message
            // would have come by now.
            QVERIFY(m_server.setReceipts(QStringLiteral("on")));
            QTest::keyClicks(ui()->textEdit, QStringLiteral("sign"));
            const int sign = send();
            QTRY_COMPARE_WITH_TIMEOUT(storedFlag(sign), QStringLiteral("1"), ServerWaitMs);
            // The later message must have left the watch list too, or the comparison below would
            // find two ids.
            QTRY_VERIFY_WITH_TIMEOUT(!m_frame->sendQueue()->watchedIds().contains(sign), ServerWaitMs);
            // Still unconfirmed: marked once, watched, kept and stored unconfirmed.
            QCOMPARE(m_frame->sendQueue()->watchedIds(), QList<int>{id});
            // The watchdog goes on checking an unconfirmed message; exactly one link shows that
            // repeated checks do not add a mark each time.
            QCOMPARE(describeView(ui()->teMsg).count(QStringLiteral("重新发送")), 1);
            QCOMPARE(storedRows(id), 1);
            QCOMPARE(storedFlag(id), QStringLiteral("0"));
            QList<ZKMessage> kept;
            mm->getMessageOfUser(QStringLiteral("bob"), kept);
            // The manager still holds the message for bob, so it can be found there for sending
            // again.
            QVERIFY(std::any_of(kept.cbegin(), kept.cend(), [id](const ZKMessage &m) { return m.id == id; }));
        }
    }

    void receiptBeforeTheSendReturns()
    {
        QVERIFY(m_server.setReceipts(QStringLiteral("on")));
        QVERIFY(openWindow());
        bool keptBeforeReceipt = false;
        bool receiptInside = false;
        // The slot runs directly inside the emission, so the send is held up until it returns. The
        // wait in it runs a nested event loop, through which the receipt can come in meanwhile.
        connect(m_frame->sendQueue(), &ZKChatSendQueue::signalSent, this, [&](int id) {
            QList<ZKMessage> kept;
            mm->getMessageOfUser(QStringLiteral("bob"), kept);
            // Checked before the wait: the message must already be with the manager when the
            // signal is sent, or an early receipt would find nothing to confirm.
            keptBeforeReceipt = std::any_of(kept.cbegin(), kept.cend(), [id](const ZKMessage &m) { return m.id == id; });
            // The send has not returned yet; the receipt comes meanwhile.
            receiptInside = QTest::qWaitFor([&] { return mm->getSendedMsgStatusById(std::to_string(id)); },
                                            ServerWaitMs);
        });
        QTest::keyClicks(ui()->textEdit, QStringLiteral("quick"));
        const int id = send();
        QVERIFY(id > 0);
        QVERIFY(keptBeforeReceipt);
        QVERIFY(receiptInside);
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->sendQueue()->watchedIds().isEmpty(), ServerWaitMs);
        QVERIFY(!marked(id));
        // The receipt was handled in the middle of the send, and what the send does afterwards
        // must not store the message a second time.
        QCOMPARE(storedRows(id), 1);
        QCOMPARE(storetest::sqlite(store(), QStringLiteral("select type,name,msgbody from message where id=%1").arg(id)),
                 QStringLiteral("0|bob|quick"));
    }
};

QTEST_MAIN(TestChatFrameSend)
#include "tst_chatframesend.moc"
