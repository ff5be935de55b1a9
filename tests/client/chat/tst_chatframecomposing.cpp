// Composing in the chat window, offscreen: the send key and its file, the
// typing font and colour over what the input holds, quick replies, the
// emoticon pop-up, picked pictures and screenshots.
#include <QTest>

#include <sys/stat.h>
#include <sys/types.h>

#include <QAction>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>
#include <QTextCursor>
#include <QToolButton>

#include "chattesthelpers.h"
#include "kwchatpictures.h"
#include "kwfonts.h"
#include "kwglobal.h"
#include "kwmessagepictures.h"
#include "lvtestenv.h"
#include "pngbytes.h"
#include "quietplatform.h"
#include "ui_zkchatframe.h"
#include "widgetshot.h"
#include "zkchatframe.h"
#include "zkeditinputbrowser.h"
#include "zkemotiontable.h"
#include "zkfriendsdatas.h"
#include "zkmessagemanager.h"
#include "zkquickreplyfile.h"
#include "zkscreenshotlabel.h"
#include "zkuimanager.h"

namespace {

// The account the tests sign in as and the friend each window talks to. Settings files are looked
// up under the first name, windows and kept messages under the second.
const char *const Self = "me";
const char *const Peer = "pal";
// An array rather than a pointer, so that sizeof gives its full length. The text has a zero byte
// inside, and anything that measured it as a C string would stop there.
const char GarbageIni[] = "\xff\xfe\x00[[[==\n\x01SendShortcut\n";

// The friend's name appears twice, as the entry's own name and in its card, and both equal the
// name under which open() registers the window.
UserData friendPeer()
{
    UserData user;
    user.name = Peer;
    user.groups << QStringLiteral("我的好友");
    user.card.username = Peer;
    user.card.nick_name = "Pal";
    user.status = "我在线上";
    return user;
}

// Sorted by name. Tests take this list before and after an action and compare the two, and
// cleanup() empties the folder through it.
QStringList tempFiles()
{
    return QDir(ZKMessageManager::mmInstance()->tempDir()).entryList(QDir::Files, QDir::Name);
}

// The picture files the input box holds, in order.
QStringList inputPictures(QTextEdit *input)
{
    QStringList paths;
    for (QTextBlock block = input->document()->begin(); block.isValid(); block = block.next()) {
        // A picture in a document is a character with an image format, so walking the blocks and
        // then their fragments meets the pictures in reading order. A fragment is a run of one
        // format: two pictures count as two because their names, and so their formats, differ.
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                paths << kw::chatImagePath(format.toImageFormat().name());
        }
    }
    return paths;
}

// Makes the folder if needed and replaces what the file held. A failed check in here leaves only
// this helper: the calling test is marked as failed but runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Stands in for the grabbed desktop. A QImage of a given size starts with undefined pixels, so the
// gradient is painted over its whole area. The points the screenshot test presses and drags to lie
// within these 640 by 480 pixels.
QPixmap fakeScreen()
{
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 640, 480);
    gradient.setColorAt(0, QColor("#dfe9f3"));
    gradient.setColorAt(1, QColor("#2f6fb0"));
    painter.fillRect(image.rect(), gradient);
    return QPixmap::fromImage(image);
}

// Delivers one mouse event straight to the widget and returns once it is handled. The argument
// "button" is the one that changed, "buttons" those held afterwards: a press has left and left, a
// move during a drag has none and left, a release has left and none.
void sendMouse(QWidget *w, QEvent::Type type, const QPoint &pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

} // namespace

class TestChatFrameComposing : public QObject
{
    Q_OBJECT

    LvTestEnv m_env;
    // Lives as long as the test object, so file names used by several rows meet again here. Rows
    // therefore rewrite or remove their files rather than count on an empty folder.
    QTemporaryDir m_files;
    // Guarded pointers, because a closed window deletes itself: one entry may already be null when
    // cleanup() gets to it.
    QList<QPointer<ZKChatFrame>> m_frames;
    // The folder of the program's real emoticons, noted before a test points the program
    // elsewhere. The tests copy genuine GIF files from it.
    QString m_programEmoticons;

    // Registers the window with the manager under the friend's name and then gives it the friend's
    // data. The window has no parent and is not shown, which is enough for tests that work on its
    // document and settings.
    ZKChatFrame *open()
    {
        auto *frame = new ZKChatFrame(nullptr);
        ZKMessageManager::mmInstance()->insertChatFrame(QLatin1String(Peer), frame);
        frame->setUserData(friendPeer());
        m_frames << frame;
        return frame;
    }

    // For tests that need positions on the screen, pop-ups or real clicks. Gives null when the
    // window does not come up in time, so callers check the result first; the window is in
    // m_frames even then.
    ZKChatFrame *openShown()
    {
        ZKChatFrame *frame = open();
        frame->show();
        if (!QTest::qWaitForWindowExposed(frame))
            return nullptr;
        return frame;
    }

    // The settings folder's path ends in a slash, so the name is simply appended. The folder
    // belongs to the account in Self.
    QString settingsFile(const char *name) const
    {
        return ZKMessageManager::mmInstance()->settingsDir(QLatin1String(Self)) + QLatin1String(name);
    }

    // Nothing went out: the view shows no message and the manager keeps none.
    static void verifyNothingSent(ZKChatFrame *frame)
    {
        // The view and the manager are checked separately because they can differ: a message whose
        // sending failed stays in the view but is not kept, as the test of the grown picture
        // shows.
        QVERIFY(describeView(frame->formForTesting()->teMsg).trimmed().isEmpty());
        QList<ZKMessage> kept;
        ZKMessageManager::mmInstance()->getMessageOfUser(QLatin1String(Peer), kept);
        QVERIFY(kept.isEmpty());
    }

private slots:
    // Runs once, ahead of all rows. The own card has to be set before the first window opens, and
    // the emoticon folder has to be read while no test has replaced it.
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        lvtest::silencePlatformNotices();
        kw::substituteWindowFonts();
        zkVCard self;
        self.username = Self;
        self.nick_name = "Myself";
        zkFriendsDatas::datasInstance()->setSelfcard(self);
        m_programEmoticons = kw::emoticonFolder();
    }

    // Runs after each row, also after one that failed halfway, so it relies on nothing the row has
    // or has not done.
    void cleanup()
    {
        for (const QPointer<ZKChatFrame> &frame : std::as_const(m_frames)) {
            if (frame)
                frame->close();
        }
        // A closed window is deleted through a posted event, which waits for an event loop to
        // return to. Delivering it here makes the windows go now, before the manager is cleared
        // and the files are removed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_frames.clear();
        ZKMessageManager::mmInstance()->clear(true);
        // Opening a window writes the send key file even where there was none. Without the
        // removal, the next row's "missing" file would exist.
        QFile::remove(settingsFile("font.ini"));
        QFile::remove(settingsFile("sendshortcut.ini"));
        ZKChatFrame::setOpenFileNameProviderForTesting({});
        ZKChatFrame::setColorProviderForTesting({});
        ZKChatFrame::setScreenshotPreparerForTesting({});
        ZKQuickReplyFile::setFilePathForTesting(QString());
        kw::setEmoticonFolderForTesting(QString());
        for (const QString &file : tempFiles())
            QFile::remove(ZKMessageManager::mmInstance()->tempDir() + file);
    }

    // "ctrlenter" counts only in exactly this spelling and outside a group; anything else gives
    // "enter". The value "CtrlEnter" differs in case, and inside "[x]" the key would be called
    // "x/SendShortcut", so both rows expect the default.
    void sendKeyFile_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<QString>("key");
        QTest::newRow("missing") << QByteArray() << "enter";
        QTest::newRow("ctrlenter") << QByteArray("SendShortcut=ctrlenter\n") << "ctrlenter";
        QTest::newRow("enter") << QByteArray("SendShortcut=enter\n") << "enter";
        QTest::newRow("other value") << QByteArray("SendShortcut=CtrlEnter\n") << "enter";
        // The length is given because of the zero byte in the middle; less one leaves out the
        // terminator.
        QTest::newRow("garbage") << QByteArray(GarbageIni, sizeof(GarbageIni) - 1) << "enter";
        QTest::newRow("in a group") << QByteArray("[x]\nSendShortcut=ctrlenter\n") << "enter";
    }

    void sendKeyFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, key);
        // Null and empty differ here: a null content writes no file at all, an empty one would
        // write an empty file.
        if (!content.isNull())
            writeFile(settingsFile("sendshortcut.ini"), content);
        ZKChatFrame *frame = open();
        QCOMPARE(frame->sendShortcut(), key);

        // The menu shows the key in force, one entry checked.
        auto *menu = frame->findChild<QMenu *>();
        QVERIFY(menu);
        // Collects the keys of all checked entries instead of looking for the right one, so that a
        // second checked entry fails the comparison as well.
        QStringList checked;
        for (QAction *action : menu->actions()) {
            QVERIFY(action->isCheckable());
            if (action->isChecked())
                checked << action->data().toString();
        }
        QCOMPARE(checked, QStringList{key});
        // Whatever the file held, it now names the key in force.
        QCOMPARE(QSettings(settingsFile("sendshortcut.ini"), QSettings::IniFormat)
                     .value(QStringLiteral("SendShortcut"))
                     .toString(),
                 key);
    }

    // Without a file the key starts as "enter". Choosing Ctrl+Enter first makes both rounds a real
    // change: enter to ctrlenter, then back again.
    void sendKeyMenuSetsAndKeepsTheKey()
    {
        ZKChatFrame *frame = openShown();
        QVERIFY(frame);
        QPushButton *select = frame->formForTesting()->pbSelect;
        for (const char *entry : {"按Ctrl+Enter键发送", "按Enter键发送"}) {
            // Set up before the press, because the menu holds the call until an entry is chosen.
            // It picks the entry named here and notes what it saw.
            ModalAnswerer answerer;
            answerer.chooseFromMenu = QString::fromUtf8(entry);
            QTest::mousePress(select, Qt::LeftButton);
            // The menu lists its entries in the same order in both rounds, whichever key is in
            // force.
            QCOMPARE(answerer.seen, QStringList{QStringLiteral("menu:按Enter键发送|按Ctrl+Enter键发送")});
            const QString key = QString::fromUtf8(entry).contains(QLatin1String("Ctrl")) ? QStringLiteral("ctrlenter")
                                                                                          : QStringLiteral("enter");
            QCOMPARE(frame->sendShortcut(), key);
            QCOMPARE(QSettings(settingsFile("sendshortcut.ini"), QSettings::IniFormat)
                         .value(QStringLiteral("SendShortcut"))
                         .toString(),
                     key);
        }
    }

    // Each row names some of the keys and leaves the others out, to show that an absent or empty
    // key falls back to the input box's own font. "%1" is filled in at run time, since the
    // installed families differ from machine to machine.
    void typingFontFileWithSomeKeys_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("ownFamily"); // the input box's own family stays
        QTest::addColumn<int>("size");       // 0: the input box's own size
        QTest::addColumn<bool>("italic");
        QTest::addColumn<bool>("underline");
        QTest::newRow("family only") << "family=%1\n" << false << 0 << false << false;
        QTest::newRow("size only") << "size=14\n" << true << 14 << false << false;
        QTest::newRow("styles only") << "italic=true\nunderline=true\n" << true << 0 << true << true;
        QTest::newRow("empty values") << "family=\nsize=\nitalic=\n" << true << 0 << false << false;
    }

    void typingFontFileWithSomeKeys()
    {
        QFETCH(QString, content);
        QFETCH(bool, ownFamily);
        QFETCH(int, size);
        QFETCH(bool, italic);
        QFETCH(bool, underline);
        // The typing font of a window without the file.
        QFont own;
        {
            // This window opens while there is no font file, so its typing font is the fallback
            // that the second window is measured against. It is closed and the file removed before
            // the row writes its own.
            ZKChatFrame *plain = open();
            own = plain->inputFont();
            plain->close();
            QFile::remove(settingsFile("font.ini"));
        }
        // A family the machine has that is not the input box's own.
        QString other;
        for (const QString &family : QFontDatabase::families()) {
            // Families with a leading dot are private to the system on some platforms and may not
            // resolve under their own name, so they are passed over.
            if (family != own.family() && !family.startsWith(QLatin1Char('.'))) {
                other = family;
                break;
            }
        }
        QVERIFY(!other.isEmpty());
        writeFile(settingsFile("font.ini"), QString(content).replace(QLatin1String("%1"), other).toUtf8());

        ZKChatFrame *frame = open();
        Ui::ZKChatFrame *ui = frame->formForTesting();
        const QFont font = frame->inputFont();
        // For "size=14" this expects the own family at 14 points, with "14" in the size box; for
        // "family=..." the other family at the own size.
        QCOMPARE(font.family(), ownFamily ? own.family() : other);
        QCOMPARE(font.pointSize(), size ? size : own.pointSize());
        QCOMPARE(ui->cbFontSize->currentText(), QString::number(font.pointSize()));
        QCOMPARE(font.italic(), italic);
        QCOMPARE(ui->tbItalic->isChecked(), italic);
        QCOMPARE(font.underline(), underline);
        QCOMPARE(ui->tbUnderline->isChecked(), underline);
        QVERIFY(!font.bold());
        // No row names a colour or bold, so text stays black and both buttons stay up.
        QVERIFY(!ui->tbColor->isChecked());
        QCOMPARE(frame->inputColor(), QColor(Qt::black));
        QCOMPARE(ui->textEdit->font().pointSize(), font.pointSize());
    }

    // The rows that change only the font expect the colour from the file afterwards: a new font
    // must not reset the colour. An invalid colour is what the colour dialog gives when it is
    // cancelled.
    void fontAndColourChangesKeepWhatTheInputHolds_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QColor>("dialogAnswer"); // for "colour"; invalid: cancelled
        QTest::addColumn<QColor>("colour");       // of the text afterwards
        const QColor former(0xa0, 0x30, 0x50); // from "font.ini"
        QTest::newRow("bold") << "bold" << QColor() << former;
        QTest::newRow("italic") << "italic" << QColor() << former;
        QTest::newRow("underline") << "underline" << QColor() << former;
        QTest::newRow("size") << "size" << QColor() << former;
        QTest::newRow("colour chosen") << "colour" << QColor(0x12, 0x80, 0x40) << QColor(0x12, 0x80, 0x40);
        QTest::newRow("colour cancelled") << "colour" << QColor() << former;
    }

    void fontAndColourChangesKeepWhatTheInputHolds()
    {
        QFETCH(QString, change);
        QFETCH(QColor, dialogAnswer);
        QFETCH(QColor, colour);
        const QString picture = m_files.filePath(QStringLiteral("red.png"));
        writeFile(picture, lvtest::pngBytes(8, 8, Qt::red));
        // Takes the place of the file dialog: on_tbTrans_clicked() gets this path at once and puts
        // the picture in at the cursor.
        ZKChatFrame::setOpenFileNameProviderForTesting([picture] { return picture; });
        QList<QColor> offered;
        // Notes the colour the dialog would start with and then answers for the user. The list is
        // held by reference, so it can be read after the click.
        ZKChatFrame::setColorProviderForTesting([&offered, dialogAnswer](const QColor &current) {
            offered << current;
            return dialogAnswer;
        });
        // Written before open(), since the window takes its typing colour from the file when it
        // opens. The value is the same colour as "former" in the rows.
        writeFile(settingsFile("font.ini"), "color=#a03050\n");

        ZKChatFrame *frame = open();
        Ui::ZKChatFrame *ui = frame->formForTesting();
        // The text looks like markup on purpose. If a change of font took the content through
        // HTML, the tags would vanish and "&amp;" would become "&"; the picture between them shows
        // whether objects survive too.
        ui->textEdit->insertPlainText(QStringLiteral("a<b>c</b>"));
        frame->on_tbTrans_clicked();
        ui->textEdit->insertPlainText(QStringLiteral("&amp;"));
        const QString before = describeDocument(ui->textEdit->document());
        QVERIFY(before.startsWith(QStringLiteral("a<b>c</b>[{")));
        QVERIFY(before.endsWith(QStringLiteral(".png]&amp;")));

        // The file sets only a colour, so bold, italic and underline start off and a single click
        // turns the chosen one on.
        if (change == QLatin1String("bold"))
            ui->tbBold->click();
        else if (change == QLatin1String("italic"))
            ui->tbItalic->click();
        else if (change == QLatin1String("underline"))
            ui->tbUnderline->click();
        else if (change == QLatin1String("size"))
            ui->cbFontSize->setCurrentIndex(ui->cbFontSize->findText(QStringLiteral("20")));
        else
            ui->tbColor->click();

        // The text stays text and the picture stays a picture.
        QCOMPARE(describeDocument(ui->textEdit->document()), before);
        QCOMPARE(inputPictures(ui->textEdit).size(), 1);
        // Every character shows in the new font and colour.
        const QFont font = frame->inputFont();
        QCOMPARE(font.bold(), change == QLatin1String("bold"));
        QCOMPARE(font.italic(), change == QLatin1String("italic"));
        QCOMPARE(font.underline(), change == QLatin1String("underline"));
        // Without a size change the typing size has to agree with the size of the input box
        // itself.
        QCOMPARE(font.pointSize(), change == QLatin1String("size") ? 20 : QFont(ui->textEdit->font()).pointSize());
        QCOMPARE(frame->inputColor(), colour);
        if (change == QLatin1String("colour")) {
            // The dialog was asked once and began with the colour in force, not with black.
            QCOMPARE(offered, QList<QColor>{QColor(0xa0, 0x30, 0x50)});
            QVERIFY(ui->tbColor->isChecked());
        }
        // A cursor reports the format of the character before it, so these look at "a", at the ">"
        // of "<b>" and at the last ";". The last position is 15: nine characters, one for the
        // picture and five for "&amp;".
        for (int position : {1, 4, int(ui->textEdit->toPlainText().size())}) {
            QTextCursor cursor(ui->textEdit->document());
            cursor.setPosition(position);
            const QTextCharFormat format = cursor.charFormat();
            QCOMPARE(format.font().bold(), font.bold());
            QCOMPARE(format.font().italic(), font.italic());
            QCOMPARE(format.font().underline(), font.underline());
            QCOMPARE(format.font().pointSize(), font.pointSize());
            QCOMPARE(format.foreground().color(), colour);
        }
        // What is typed next takes the same font.
        QCOMPARE(ui->textEdit->currentCharFormat().font().bold(), font.bold());
        QCOMPARE(ui->textEdit->textColor(), colour);
    }

    // A null "input" means that the draft stays as it was. This is not the same as an empty text,
    // which would mean that the input was cleared.
    void quickReplies_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("menu");   // what the menu shows; empty: no menu
        QTest::addColumn<QString>("choose"); // the entry chosen
        QTest::addColumn<QString>("input");  // the input afterwards
        QTest::newRow("missing file") << QByteArray() << false << QString() << QString() << QString();
        QTest::newRow("only empty lines") << QByteArray("\r\n\n\r\n") << false << QString() << QString() << QString();
        // The string is split after the byte order mark because the "f" of "first" would otherwise
        // be read as another hex digit. The mark and the blank line do not reach the menu. "&" is
        // doubled there, since a single one marks a shortcut letter, but goes into the input as
        // one.
        QTest::newRow("markup stays text")
            << QByteArray("\xef\xbb\xbf" "first\r\n\r\n<b>second</b> & more\r\n") << false
            << "menu:first|<b>second</b> && more" << "<b>second</b> && more" << "<b>second</b> & more";
        // In a menu a tab starts the column for shortcuts, so the entry shows a space. The reply
        // itself keeps its tab, so it cannot come from the entry's text.
        QTest::newRow("tab in a reply") << QByteArray("a\tb\n") << false << "menu:a b" << "a b" << "a\tb";
        QTest::newRow("read-only file") << QByteArray("好的,马上处理\n稍等\n") << true
                                        << "menu:好的,马上处理|稍等" << "稍等" << "稍等";
    }

    void quickReplies()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, readOnly);
        QFETCH(QString, menu);
        QFETCH(QString, choose);
        QFETCH(QString, input);
        const QString file = m_files.filePath(QStringLiteral("quickreply.txt"));
        // A row that stopped early may have left the file read-only. For a file that is not there
        // the call just fails, which does no harm.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(file);
        if (!content.isNull())
            writeFile(file, content);
        if (readOnly)
            QVERIFY(QFile::setPermissions(file, QFile::ReadOwner));
        ZKQuickReplyFile::setFilePathForTesting(file);

        const QString picture = m_files.filePath(QStringLiteral("draft.png"));
        writeFile(picture, lvtest::pngBytes(8, 8, Qt::green));
        ZKChatFrame::setOpenFileNameProviderForTesting([picture] { return picture; });

        ZKChatFrame *frame = open();
        QTextEdit *edit = frame->formForTesting()->textEdit;
        // Makes a draft of "dra", a picture and "ft". The picture counts as one character in the
        // plain text, so comparing that text later also shows whether it is still in place.
        edit->insertPlainText(QStringLiteral("dra"));
        frame->on_tbTrans_clicked();
        edit->insertPlainText(QStringLiteral("ft"));
        QCOMPARE(inputPictures(edit).size(), 1);
        const QString draft = edit->toPlainText();
        {
            // The answerer lives only as long as this block, which covers the one call that may
            // open a menu. An empty list afterwards means that no menu came up.
            ModalAnswerer answerer;
            answerer.chooseFromMenu = choose;
            frame->on_tbQuickReply_clicked();
            QCOMPARE(answerer.seen, menu.isEmpty() ? QStringList() : QStringList{menu});
        }
        // No menu leaves the draft with its picture; a reply replaces all of it.
        QCOMPARE(edit->toPlainText(), input.isNull() ? draft : input);
        QCOMPARE(inputPictures(edit).size(), input.isNull() ? 1 : 0);
        verifyNothingSent(frame);
        // The menu only reads the file.
        QCOMPARE(QFile::exists(file), !content.isNull());
        if (!content.isNull()) {
            // Byte for byte, so a changed line ending, a lost byte order mark or a dropped blank
            // line would show.
            QFile check(file);
            QVERIFY(check.open(QIODevice::ReadOnly));
            QCOMPARE(check.readAll(), content);
        }
        // Made writable again, so that the next row can replace the file and the folder can be
        // cleared.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    }

    // The limit itself is allowed: a file of exactly MaxPictureBytes is taken and one byte more is
    // refused. A refusal adds no file to the temporary folder and no picture to the input.
    void pickedPictures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("copies");  // new files in the temporary folder, and pictures in the input
        QTest::addColumn<QString>("box"); // part of the refusal's text; empty: none
        QTest::newRow("picked twice") << "png" << 2 << QString();
        QTest::newRow("gif") << "gif" << 1 << QString();
        QTest::newRow("upper-case suffix") << "JPG" << 1 << QString();
        QTest::newRow("exactly the limit") << "limit" << 1 << QString();
        QTest::newRow("one byte over") << "over" << 0 << "8M";
        QTest::newRow("fifo") << "fifo" << 0 << "只能发送";
        QTest::newRow("not a picture suffix") << "txt" << 0 << "只能发送";
        QTest::newRow("empty file") << "empty" << 0 << "只能发送";
        QTest::newRow("missing") << "missing" << 0 << "无法读取";
        QTest::newRow("cancelled") << "cancel" << 0 << QString();
    }

    void pickedPictures()
    {
        QFETCH(QString, kind);
        QFETCH(int, copies);
        QFETCH(QString, box);
        QString source;
        QByteArray bytes = lvtest::pngBytes(8, 8, Qt::blue);
        // The "txt" file holds genuine PNG data, so it is its suffix that gets it refused. The
        // suffix is the row's own spelling, so "JPG" stays in upper case.
        if (kind == QLatin1String("png") || kind == QLatin1String("txt") || kind == QLatin1String("JPG")) {
            source = m_files.filePath(QStringLiteral("pick.") + kind);
        } else if (kind == QLatin1String("gif")) {
            source = m_files.filePath(QStringLiteral("pick.gif"));
            const QStringList gifs = QDir(m_programEmoticons).entryList({QStringLiteral("*.gif")}, QDir::Files);
            QVERIFY(!gifs.isEmpty());
            QFile gif(m_programEmoticons + gifs.first());
            QVERIFY(gif.open(QIODevice::ReadOnly));
            bytes = gif.readAll();
        } else if (kind == QLatin1String("limit") || kind == QLatin1String("over")) {
            source = m_files.filePath(kind + QStringLiteral(".bmp"));
            // The content is no picture at all, and the "limit" row still expects it to be taken:
            // picking goes by suffix and size and does not decode the file.
            bytes = QByteArray(int(kw::MaxPictureBytes) + (kind == QLatin1String("over") ? 1 : 0), 'x');
        } else if (kind == QLatin1String("fifo")) {
            source = m_files.filePath(QStringLiteral("pipe.png"));
            // mkfifo() fails when the name exists already, so a leftover is removed first.
            QFile::remove(source);
            // Opening a pipe for reading waits until someone writes to it, and nobody does here. A
            // pick that opened it in the usual way would hang the test instead of showing the
            // refusal.
            QCOMPARE(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);
        } else if (kind == QLatin1String("empty")) {
            source = m_files.filePath(QStringLiteral("empty.png"));
            bytes.clear();
        } else if (kind == QLatin1String("missing")) {
            source = m_files.filePath(QStringLiteral("gone.png"));
        }
        // The pipe is left alone because opening it for writing would wait for a reader. For
        // "cancelled" the source is empty, which is also what the dialog gives in that case.
        if (!source.isEmpty() && kind != QLatin1String("fifo") && kind != QLatin1String("missing"))
            writeFile(source, bytes);
        ZKChatFrame::setOpenFileNameProviderForTesting([source] { return source; });

        ZKChatFrame *frame = open();
        auto *edit = qobject_cast<ZKEditInputBrowser *>(frame->formForTesting()->textEdit);
        edit->insertPlainText(QStringLiteral("kept"));
        // Taken after the window is open, so that only files made by the picks count as added.
        const QStringList before = tempFiles();
        ModalAnswerer answerer;
        const int picks = kind == QLatin1String("png") ? 2 : 1;
        for (int i = 0; i < picks; ++i)
            frame->on_tbTrans_clicked();

        if (box.isEmpty()) {
            QVERIFY(answerer.seen.isEmpty());
        } else {
            // One box for one pick: its title has to match and its text has to contain the part
            // given in the row.
            QCOMPARE(answerer.seen.size(), 1);
            QVERIFY2(answerer.seen.first().startsWith(QStringLiteral("box:提示:")), qPrintable(answerer.seen.first()));
            QVERIFY2(answerer.seen.first().contains(box), qPrintable(answerer.seen.first()));
        }
        // What remains after taking out the earlier names are the copies. With two picks of the
        // same file there are two of them.
        QStringList added = tempFiles();
        for (const QString &file : before)
            added.removeOne(file);
        QCOMPARE(added.size(), copies);
        const QStringList pictures = inputPictures(edit);
        QCOMPARE(pictures.size(), copies);
        QVERIFY(edit->toPlainText().startsWith(QStringLiteral("kept")));
        // A copy is named by a UUID in braces, 32 hex digits and four hyphens making 36
        // characters, followed by the suffix of the picked file as it was written. The suffix is
        // escaped, as it becomes part of the pattern.
        const QRegularExpression name(QStringLiteral("^\\{[0-9a-f-]{36}\\}\\.") + QRegularExpression::escape(
                                          QFileInfo(source).suffix()) + QLatin1Char('$'));
        for (const QString &path : pictures) {
            QVERIFY2(name.match(QFileInfo(path).fileName()).hasMatch(), qPrintable(path));
            QVERIFY(kw::isChatPicture(path));
            // The copy has to equal the source to the byte: a picture that was encoded anew would
            // fail, and an animated GIF would lose its frames that way.
            QCOMPARE(kw::readChatPicture(path), bytes);
        }
        if (copies == 2)
            QVERIFY(pictures.at(0) != pictures.at(1));
        // Frees the space of the large files and leaves no pipe behind under a name that another
        // run of the row would need.
        QFile::remove(source);
    }

    // A picture measured at the send and grown past the limit before it is
    // read: the message the view shows is marked as not sent, and nothing
    // goes out or is kept.
    void pictureGrownPastTheLimitIsMarkedNotSent()
    {
        const QString source = m_files.filePath(QStringLiteral("grows.png"));
        writeFile(source, lvtest::pngBytes(8, 8, Qt::green));
        ZKChatFrame::setOpenFileNameProviderForTesting([source] { return source; });
        ZKChatFrame *frame = open();
        Ui::ZKChatFrame *ui = frame->formForTesting();
        ui->textEdit->insertPlainText(QStringLiteral("看图"));
        frame->on_tbTrans_clicked();
        const QStringList pictures = inputPictures(ui->textEdit);
        // The path is that of the copy in the temporary folder. This is the file that is sent, so
        // this one has to grow later, not the source.
        QCOMPARE(pictures.size(), 1);

        // The pictures are read off the GUI thread: the pool waits until the
        // picture has grown.
        QThreadPool *pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        // With room for one thread, a single waiting task keeps everything queued after it from
        // starting. The former number is put back further down, as the pool is shared by the
        // process.
        pool->setMaxThreadCount(1);
        QSemaphore started;
        QSemaphore hold;
        pool->start([&started, &hold] {
            started.release();
            hold.acquire();
        });
        // Waits until the task really occupies the thread. Both semaphores are local variables
        // used by that task, so it has to be let go before the test ends.
        started.acquire();
        ModalAnswerer answerer;
        // The picture still has its small size at the click and passes the check made there. Its
        // reading is queued behind the waiting task, which gives the next line time to swap the
        // content.
        ui->pbSend->click();
        writeFile(pictures.first(), QByteArray(int(kw::MaxPictureBytes) + 1, 'x'));
        hold.release();
        // The failure is found on the pool's thread and reported on this one, so the event loop
        // has to run until the box appears.
        QTRY_COMPARE(answerer.seen.size(), 1);
        // Comes before the checks below, which leave the test when they fail and would skip it.
        pool->setMaxThreadCount(threads);
        QVERIFY2(answerer.seen.first().startsWith(QStringLiteral("box:系统消息:图片太大")),
                 qPrintable(answerer.seen.first()));
        QVERIFY2(ui->teMsg->toPlainText().contains(QStringLiteral("发送失败,重新发送")),
                 qPrintable(ui->teMsg->toPlainText()));
        QList<ZKMessage> kept;
        ZKMessageManager::mmInstance()->getMessageOfUser(QLatin1String(Peer), kept);
        QVERIFY(kept.isEmpty());
    }

    // Files that are not emoticons keep their place as an empty cell and count towards the rows:
    // seven names at five a row give two rows, with cell 3 empty. The suffix is matched by case,
    // so "B.GIF" gives an empty cell too; it comes after "a.gif", which plain byte order would not
    // do.
    void emoticonPopUp_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("emptyCell"); // index of a cell without an emoticon, -1: none
        QTest::newRow("a non-GIF among seven") << QStringList{"a.gif", "b.gif", "c.gif", "d.txt", "e.gif", "f.gif",
                                                              "g.gif"}
                                               << 2 << 3;
        QTest::newRow("upper-case suffix") << QStringList{"a.gif", "B.GIF"} << 1 << 1;
        QTest::newRow("five") << QStringList{"a.gif", "b.gif", "c.gif", "d.gif", "e.gif"} << 1 << -1;
        QTest::newRow("no folder") << QStringList() << 0 << -1;
    }

    void emoticonPopUp()
    {
        QFETCH(QStringList, files);
        QFETCH(int, rows);
        QFETCH(int, emptyCell);
        const QStringList gifs = QDir(m_programEmoticons).entryList({QStringLiteral("*.gif")}, QDir::Files);
        // Each name that needs a GIF gets the real one at the same index, so there must be at
        // least as many as names.
        QVERIFY(gifs.size() >= files.size());
        QTemporaryDir folder;
        // The "none/" folder is never created, which gives the row without a folder. Both forms
        // end in a slash because file names are appended directly.
        const QString emo = files.isEmpty() ? folder.filePath(QStringLiteral("none/"))
                                            : folder.path() + QLatin1Char('/');
        for (int i = 0; i < files.size(); ++i) {
            if (files.at(i).endsWith(QLatin1String(".txt")))
                writeFile(emo + files.at(i), "not a picture");
            else
                QVERIFY(QFile::copy(m_programEmoticons + gifs.at(i), emo + files.at(i)));
        }
        kw::setEmoticonFolderForTesting(emo);

        ZKChatFrame *frame = openShown();
        QVERIFY(frame);
        QTableWidget *table = frame->emotionTableForTesting();
        QCOMPARE(table->rowCount(), rows);
        QCOMPARE(table->columnCount(), rows ? ZKEmotionTable::Columns : 0);
        for (int k = 0; k < files.size(); ++k) {
            // Cells fill row by row, five to a row: file 6 sits in row 1, column 1.
            auto *label = qobject_cast<QLabel *>(table->cellWidget(k / 5, k % 5));
            QCOMPARE(label != nullptr, k != emptyCell);
            // Each emoticon's label carries the path of its file, which is what goes into the
            // input when the cell is clicked.
            if (label)
                QCOMPARE(label->property(ZKEmotionTable::FileProperty).toString(), emo + files.at(k));
        }
        if (rows)
            QCOMPARE(table->rowHeight(0), ZKEmotionTable::CellSize);

        // The button shows the pop-up, even an empty one, above the input.
        QTextEdit *edit = frame->formForTesting()->textEdit;
        edit->insertPlainText(QStringLiteral("hi "));
        QTest::mouseClick(frame->formForTesting()->tbExpress, Qt::LeftButton);
        QTRY_VERIFY(table->isVisible());
        // Where the window system puts a frame around pop-ups (the offscreen
        // platform does), the pop-up's inside starts that far further in.
        const QMargins frameMargins = table->windowHandle()->frameMargins();
        // geometry() leaves out the window frame. Taking its left and top margins off gives the
        // outer corner, which is the point the window moves the pop-up to.
        QCOMPARE(table->geometry().topLeft() - QPoint(frameMargins.left(), frameMargins.top()),
                 frame->mapToGlobal(QPoint(2, frame->height() - 352)));
        QCOMPARE(table->size(), QSize(330, 180));

        // A press outside hides it and puts nothing in.
        QTest::mousePress(table, Qt::LeftButton, Qt::NoModifier, QPoint(-20, -20));
        QVERIFY(!table->isVisible());
        if (!rows)
            return;

        // An empty cell only hides the pop-up; an emoticon goes in at the cursor.
        const QList<int> cells = emptyCell >= 0 ? QList<int>{emptyCell, 0} : QList<int>{0};
        for (int cell : cells) {
            // Each click hides the pop-up, so it has to be opened again for the next cell.
            frame->on_tbExpress_clicked();
            QTRY_VERIFY(table->isVisible());
            const QRect rect = table->visualRect(table->model()->index(cell / 5, cell % 5));
            // visualRect() answers in the coordinates of the viewport, so the click has to go
            // there and not to the table, whose origin may differ.
            QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
            QVERIFY(!table->isVisible());
        }
        QCOMPARE(inputPictures(edit), QStringList{emo + files.first()});
        QCOMPARE(edit->toPlainText(), QStringLiteral("hi ") + QChar(QChar::ObjectReplacementCharacter));
        verifyNothingSent(frame);
    }

    void screenshotGoesIntoTheInput_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("finished") << "finish";
        QTest::newRow("cancelled") << "escape";
        QTest::newRow("window closed during the capture") << "close";
    }

    void screenshotGoesIntoTheInput()
    {
        QFETCH(QString, ending);
        const QPixmap screen = fakeScreen();
        QPointer<ZKScreenshotLabel> surface;
        // Called with the capture surface while the screenshot is being started. It swaps the
        // desktop for a fixed image and the pointer for a fixed point, so the result does not
        // depend on the machine, and it keeps a guarded pointer to the surface for the test.
        ZKChatFrame::setScreenshotPreparerForTesting([&surface, screen](ZKScreenshotLabel *label) {
            surface = label;
            label->setScreenGrabber([screen] { return screen; });
            label->setCursorSourceForTesting([] { return QPoint(320, 240); });
        });
        QPointer<ZKChatFrame> frame = openShown();
        QVERIFY(frame);
        QTextEdit *edit = frame->formForTesting()->textEdit;
        edit->insertPlainText(QStringLiteral("look: "));
        // The starting state, so that the later checks mean something: the shortcut goes off
        // during a capture and comes back on after it.
        QVERIFY(ZKUIManager::instance()->screenshotShortcutEnabled());

        QTest::mouseClick(frame->formForTesting()->tbPrintScreen, Qt::LeftButton);
        QVERIFY(surface);
        QVERIFY(surface->isVisible());
        QVERIFY(!ZKUIManager::instance()->screenshotShortcutEnabled());
        // Drags from (100, 100) to (199, 159), which marks 100 by 60 pixels counting both ends.
        // The moves report the left button as held, as in a real drag.
        sendMouse(surface, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
        sendMouse(surface, QEvent::MouseMove, QPoint(150, 130), Qt::NoButton, Qt::LeftButton);
        sendMouse(surface, QEvent::MouseMove, QPoint(199, 159), Qt::NoButton, Qt::LeftButton);
        sendMouse(surface, QEvent::MouseButtonRelease, QPoint(199, 159), Qt::LeftButton, Qt::NoButton);
        QVERIFY(surface->isSelected());

        if (ending == QLatin1String("close")) {
            // The window goes while its capture is still open. The surface outlives it, which is
            // why the shortcut stays off and the double click below still has something to act on.
            frame->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!frame);
            QVERIFY(!ZKUIManager::instance()->screenshotShortcutEnabled());
        }
        // The "close" row takes the double click too: finishing has to work when there is no
        // longer an input to put the picture into.
        if (ending == QLatin1String("escape"))
            QTest::keyClick(surface, Qt::Key_Escape);
        else
            sendMouse(surface, QEvent::MouseButtonDblClick, QPoint(150, 130), Qt::LeftButton, Qt::LeftButton);
        // The surface is deleted through a posted event as well. Once it has gone, the shortcut
        // must be back, whichever way the capture ended.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!surface);
        QVERIFY(ZKUIManager::instance()->screenshotShortcutEnabled());
        // The input box was deleted together with the window, so "edit" must not be used in this
        // case.
        if (ending == QLatin1String("close"))
            return;

        const QStringList pictures = inputPictures(edit);
        QCOMPARE(pictures.size(), ending == QLatin1String("finish") ? 1 : 0);
        QCOMPARE(edit->toPlainText().left(6), QStringLiteral("look: "));
        if (pictures.isEmpty())
            return;
        // path() gives the folder without its final slash, while tempDir() has one.
        QCOMPARE(QFileInfo(pictures.first()).path() + QLatin1Char('/'), ZKMessageManager::mmInstance()->tempDir());
        QVERIFY(pictures.first().endsWith(QLatin1String(".jpg")));
        const QImage shot = QImage::fromData(kw::readChatPicture(pictures.first()));
        QVERIFY(!shot.isNull());
        // The marked area is 100 pixels wide. The range leaves room for small differences at the
        // edges but would not accept the whole screen with its 640.
        QVERIFY(shot.width() > 50 && shot.width() < 150);
        verifyNothingSent(frame);
    }

    // For people: the window with the emoticon pop-up open, and with the
    // quick-reply menu open.
    void composingShots()
    {
        // Checks only that both pop-ups appear and that the images can be saved; how they look is
        // left to the person who opens them.
        const QString file = m_files.filePath(QStringLiteral("shot-replies.txt"));
        writeFile(file, "您好,请问有什么可以帮您?\r\n请稍等,正在为您查询。\r\n感谢您的耐心等待!\r\n");
        ZKQuickReplyFile::setFilePathForTesting(file);
        ZKChatFrame *frame = openShown();
        QVERIFY(frame);
        Ui::ZKChatFrame *ui = frame->formForTesting();
        ui->textEdit->insertPlainText(QStringLiteral("hello "));
        frame->on_tbExpress_clicked();
        QTableWidget *table = frame->emotionTableForTesting();
        QTRY_VERIFY(table->isVisible());
        QImage window = lvtest::renderWidget(frame);
        {
            // The pop-up is a window of its own and is missing from the picture of the chat
            // window, so it is drawn over it at its distance from the window's corner. The block
            // ends the painter before the image is saved.
            QPainter painter(&window);
            painter.drawImage(table->geometry().topLeft() - frame->geometry().topLeft(), lvtest::renderWidget(table));
        }
        QVERIFY(window.save(lvtest::shotFolder() + QStringLiteral("/chat-emoticons.png")));
        frame->slotCellClicked(0, 1);

        QImage withMenu;
        // The quick-reply call returns only after its menu has closed, so the picture has to be
        // taken from inside it. The timer keeps firing while the menu waits.
        QTimer shoot;
        shoot.setInterval(5);
        connect(&shoot, &QTimer::timeout, this, [&] {
            // Null until the menu is up; the next tick tries again.
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            // The menu may reach beyond the window: the picture takes both in.
            const QRect area = frame->geometry().united(menu->geometry());
            // As large as the two windows together. Each is drawn at its distance from the corner
            // of that area, so a menu that reaches above or left of the window is not cut off.
            withMenu = QImage(area.size(), QImage::Format_ARGB32);
            withMenu.fill(Qt::darkGray);
            QPainter painter(&withMenu);
            painter.drawImage(frame->geometry().topLeft() - area.topLeft(), lvtest::renderWidget(frame));
            painter.drawImage(menu->geometry().topLeft() - area.topLeft(), lvtest::renderWidget(menu));
            // Lets the waiting call below return. Without this the test would hang there.
            menu->close();
        });
        shoot.start();
        // As service staff see it.
        ui->tbQuickReply->show();
        QCursor::setPos(ui->tbQuickReply->mapToGlobal(ui->tbQuickReply->rect().center()));
        frame->on_tbQuickReply_clicked();
        // Still null if the call returned without a menu, for example because the replies could
        // not be read.
        QVERIFY(!withMenu.isNull());
        QVERIFY(withMenu.save(lvtest::shotFolder() + QStringLiteral("/chat-quickreplies.png")));
    }
};

// Supplies main() with a QApplication, which widgets need. The include below brings in the moc
// output, needed here because the class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_MAIN(TestChatFrameComposing)
#include "tst_chatframecomposing.moc"
