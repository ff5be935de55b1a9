// The hot-key page under a real X server, keys pressed with xdotool, Apply
// online against the local Prosody: what Apply saves fires its function
// whatever NumLock and CapsLock show, a combination another X client holds is
// refused with a message while the former one stays registered and in the
// file, "无" grabs nothing, a combination the start could not take is taken
// by a later Apply, and Ctrl+T moving between two functions in one Apply ends
// with the function that took it.
#include <QTest>

#include <QGuiApplication>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>

#include "lvxkeyboard.h"
#include "qxtglobalshortcut.h"
#include "zkhotkeyfile.h"
#include "xmpptesthelpers.h"
#include "zksettingframe.h"
#include "zkuimanager.h"

namespace {

const QString None = QString::fromUtf8("无");
constexpr quint16 XControl = 0x0004;
constexpr quint16 XAlt = 0x0008; // Mod1
const QString Password = QStringLiteral("secret");

} // namespace

class TestSettingHotkeysX11 : public QObject
{
    Q_OBJECT

private:
    ProsodyFixture m_server;
    XmppTestEnvironment m_env;
    std::unique_ptr<ZKSettingFrame> m_frame;
    QStringList m_messages;
    // The friends window's three functions.
    QxtGlobalShortcut m_extract;
    QxtGlobalShortcut m_screenshot;
    QxtGlobalShortcut m_hideAll;
    std::unique_ptr<QSignalSpy> m_extracted;
    std::unique_ptr<QSignalSpy> m_shot;
    std::unique_ptr<QSignalSpy> m_hidden;

    QLineEdit *field(const char *name) const { return m_frame->findChild<QLineEdit *>(QLatin1String(name)); }

    // What the page shows and Apply registers, as after an earlier Apply.
    void applied(const QStringList &texts)
    {
        field("leExtractMsg")->setText(texts.at(0));
        field("leScreenShot")->setText(texts.at(1));
        field("leHideAll")->setText(texts.at(2));
        m_frame->on_pbApply_clicked();
    }

    QStringList fired() const
    {
        return {QString::number(m_extracted->count()), QString::number(m_shot->count()),
                QString::number(m_hidden->count())};
    }

    bool press(const QString &keys) { return lvtest::pressXKeys(keys); }

    QStringList fields() const
    {
        return {field("leExtractMsg")->text(), field("leScreenShot")->text(), field("leHideAll")->text()};
    }

    QString savedText(const char *key) const
    {
        const QString file = ZKMessageManager::mmInstance()->settingsDir(QStringLiteral("alice")) + "hotkey.ini";
        return QSettings(file, QSettings::IniFormat).value(QLatin1String(key)).toString();
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        m_server.addAccount(QStringLiteral("alice"), Password);
        m_server.setCard(QStringLiteral("alice"), cardFields(QStringLiteral("alice"), QStringLiteral("小爱")));
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        QVERIFY(m_env.apply(m_server));
        ZKUIManager::instance();
        XmppRecorder *rec = new XmppRecorder;
        rec->setParent(this);
        startConnection(*rec, QStringLiteral("alice"), Password);
        QTRY_COMPARE_WITH_TIMEOUT(rec->cardsFinished, 1, ServerWaitMs);
        ZKSettingFrame::setMessageBoxForTesting([this](const QString &, const QString &text) { m_messages << text; });
        m_frame.reset(new ZKSettingFrame());
        m_frame->setShortcuts(&m_extract, &m_screenshot, &m_hideAll);
        m_frame->loadSettings();
    }

    void init()
    {
        m_messages.clear();
        m_extracted.reset(new QSignalSpy(&m_extract, &QxtGlobalShortcut::activated));
        m_shot.reset(new QSignalSpy(&m_screenshot, &QxtGlobalShortcut::activated));
        m_hidden.reset(new QSignalSpy(&m_hideAll, &QxtGlobalShortcut::activated));
    }

    void cleanup()
    {
        QVERIFY(lvtest::setXLocks(0));
        applied({None, None, None});
    }

    void cleanupTestCase()
    {
        m_frame.reset();
        ZKSettingFrame::setMessageBoxForTesting(nullptr);
        ZKXmppThread::clearInstance();
    }

    void savedCombinationsFire_data()
    {
        QTest::addColumn<quint16>("locks");
        QTest::newRow("NumLock and CapsLock") << quint16(lvtest::XNumLockMask | lvtest::XCapsLockMask);
        QTest::newRow("NumLock") << lvtest::XNumLockMask;
        QTest::newRow("CapsLock") << lvtest::XCapsLockMask;
        QTest::newRow("no lock") << quint16(0);
    }
    void savedCombinationsFire()
    {
        QFETCH(quint16, locks);
        applied({None, None, None});
        QTest::keyClick(field("leExtractMsg"), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(field("leScreenShot"), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
        QTest::keyClick(field("leHideAll"), Qt::Key_H, Qt::AltModifier | Qt::ShiftModifier);
        m_frame->on_pbApply_clicked();
        QCOMPARE(savedText("HideAll"), QStringLiteral("Shift+Alt+H"));
        QVERIFY(lvtest::setXLocks(locks));

        QVERIFY(press("ctrl+shift+e"));
        QTRY_COMPARE_WITH_TIMEOUT(fired(), (QStringList{"1", "0", "0"}), lvtest::XWaitMs);
        QVERIFY(press("ctrl+alt+s"));
        QTRY_COMPARE_WITH_TIMEOUT(fired(), (QStringList{"1", "1", "0"}), lvtest::XWaitMs);
        QVERIFY(press("shift+alt+h"));
        QTRY_COMPARE_WITH_TIMEOUT(fired(), (QStringList{"1", "1", "1"}), lvtest::XWaitMs);
    }

    // The other program keeps its combination; the function keeps the one
    // it had, registered and in the file, and the page says so.
    void combinationHeldElsewhereIsRefused()
    {
        applied({None, QStringLiteral("Ctrl+Alt+K"), None});
        QVERIFY(m_messages.isEmpty());
        lvtest::XKeyHolder other;
        QVERIFY(other.start('j', XControl | XAlt));
        QCOMPARE(other.answer(), QByteArray("grabbed"));
        QTest::keyClick(field("leScreenShot"), Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(field("leScreenShot")->text(), QStringLiteral("Ctrl+Alt+J"));
        m_frame->on_pbApply_clicked();
        QCOMPARE(m_messages, QStringList{QString::fromUtf8("热键Ctrl+Alt+J无法使用,可能已被其他程序占用.")});
        QCOMPARE(field("leScreenShot")->text(), QStringLiteral("Ctrl+Alt+K"));
        QCOMPARE(savedText("ScreenShot"), QStringLiteral("Ctrl+Alt+K"));

        QVERIFY(press("ctrl+alt+j"));
        QVERIFY(other.sawPress());
        QVERIFY(press("ctrl+alt+k"));
        QTRY_COMPARE_WITH_TIMEOUT(fired(), (QStringList{"0", "1", "0"}), lvtest::XWaitMs);
    }

    // The extract function was to take the screenshot's combination, which
    // the screenshot keeps after its new one was refused: both keep theirs.
    void functionTakingAKeptCombinationKeepsItsOwn()
    {
        applied({QStringLiteral("Ctrl+Alt+E"), QStringLiteral("Ctrl+Alt+S"), None});
        lvtest::XKeyHolder other;
        QVERIFY(other.start('j', XControl | XAlt));
        QCOMPARE(other.answer(), QByteArray("grabbed"));
        QTest::keyClick(field("leScreenShot"), Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
        QTest::keyClick(field("leExtractMsg"), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
        QTest::keyClick(field("leHideAll"), Qt::Key_H, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(fields(), (QStringList{"Ctrl+Alt+S", "Ctrl+Alt+J", "Ctrl+Alt+H"}));
        m_frame->on_pbApply_clicked();
        QCOMPARE(m_messages, QStringList{QString::fromUtf8("热键Ctrl+Alt+J无法使用,可能已被其他程序占用.")});
        // Hide all was free to change.
        QCOMPARE(fields(), (QStringList{"Ctrl+Alt+E", "Ctrl+Alt+S", "Ctrl+Alt+H"}));
        QCOMPARE((QStringList{savedText("ExtractMsg"), savedText("ScreenShot"), savedText("HideAll")}), fields());

        QVERIFY(press("ctrl+alt+s"));
        QTRY_COMPARE_WITH_TIMEOUT(fired(), (QStringList{"0", "1", "0"}), lvtest::XWaitMs);
        QVERIFY(press("ctrl+alt+e"));
        QTRY_COMPARE_WITH_TIMEOUT(fired(), (QStringList{"1", "1", "0"}), lvtest::XWaitMs);
        QVERIFY(press("ctrl+alt+h"));
        QTRY_COMPARE_WITH_TIMEOUT(fired(), (QStringList{"1", "1", "1"}), lvtest::XWaitMs);
    }

    // "无" lets the former combination go and takes no key at all: key code 0
    // would be every key of the keyboard.
    void noneGrabsNothing()
    {
        applied({None, None, QStringLiteral("Alt+X")});
        QTest::keyClick(field("leHideAll"), Qt::Key_Delete);
        QCOMPARE(field("leHideAll")->text(), None);
        m_frame->on_pbApply_clicked();
        QCOMPARE(savedText("HideAll"), None);

        lvtest::XKeyHolder former;
        QVERIFY(former.start('x', XAlt));
        QCOMPARE(former.answer(), QByteArray("grabbed"));
        lvtest::XKeyHolder plain;
        QVERIFY(plain.start('a', 0));
        QCOMPARE(plain.answer(), QByteArray("grabbed"));
        QVERIFY(press("a"));
        QVERIFY(plain.sawPress());
        QCOMPARE(fired(), (QStringList{"0", "0", "0"}));
    }

    // The friends window's start could not take the stored combination
    // (another program held it then); once it is free, Apply takes it,
    // although its field did not change, and the function fires.
    void combinationRefusedAtStartIsTakenByApply()
    {
        applied({None, None, None});
        ZKHotkeyFile(QStringLiteral("alice")).setText(ZKHotkeyFile::ScreenShot, QStringLiteral("Ctrl+Alt+R"));
        {
            lvtest::XKeyHolder other;
            QVERIFY(other.start('r', XControl | XAlt));
            QCOMPARE(other.answer(), QByteArray("grabbed"));
            QVERIFY(!m_screenshot.setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+R"))));
            QVERIFY(!m_screenshot.isHeld());
            m_frame->setShortcuts(&m_extract, &m_screenshot, &m_hideAll);
            QCOMPARE(field("leScreenShot")->text(), QStringLiteral("Ctrl+Alt+R"));
            // Still held elsewhere: refused again, and said so.
            m_frame->on_pbApply_clicked();
            QCOMPARE(m_messages, QStringList{QString::fromUtf8("热键Ctrl+Alt+R无法使用,可能已被其他程序占用.")});
            QVERIFY(!m_screenshot.isHeld());
        } // the other program ends and lets it go
        m_messages.clear();
        m_frame->on_pbApply_clicked();
        QVERIFY(m_messages.isEmpty());
        QVERIFY(m_screenshot.isHeld());
        QCOMPARE(savedText("ScreenShot"), QStringLiteral("Ctrl+Alt+R"));
        QVERIFY(press("ctrl+alt+r"));
        QTRY_COMPARE_WITH_TIMEOUT(fired(), (QStringList{"0", "1", "0"}), lvtest::XWaitMs);
    }

    void ctrlTMovesInOneApply_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("gives");  // field that gives Ctrl+T up (Delete)
        QTest::addColumn<QString>("takes");  // field that takes it
        QTest::addColumn<QStringList>("after");
        QTest::newRow("to extract, given up later in the Apply")
            << QStringList{"Ctrl+D", "Ctrl+T", "Alt+X"} << "leScreenShot" << "leExtractMsg"
            << QStringList{"1", "0", "0"};
        QTest::newRow("to screenshot, given up earlier in the Apply")
            << QStringList{"Ctrl+T", "Ctrl+D", "Alt+X"} << "leExtractMsg" << "leScreenShot"
            << QStringList{"0", "1", "0"};
        QTest::newRow("to hide all") << QStringList{"Ctrl+D", "Ctrl+T", "Alt+X"} << "leScreenShot" << "leHideAll"
                                     << QStringList{"0", "0", "1"};
    }
    void ctrlTMovesInOneApply()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, gives);
        QFETCH(QString, takes);
        QFETCH(QStringList, after);
        applied(before);
        QTest::keyClick(field(gives.toLatin1()), Qt::Key_Delete);
        QTest::keyClick(field(takes.toLatin1()), Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(field(takes.toLatin1())->text(), QStringLiteral("Ctrl+T"));
        m_frame->on_pbApply_clicked();
        QVERIFY(press("ctrl+t"));
        QTRY_COMPARE_WITH_TIMEOUT(fired(), after, lvtest::XWaitMs);
        // The press reached only the function that holds it now; the next
        // one does too.
        QVERIFY(press("ctrl+t"));
        QStringList twice = after;
        twice.replaceInStrings(QStringLiteral("1"), QStringLiteral("2"));
        QTRY_COMPARE_WITH_TIMEOUT(fired(), twice, lvtest::XWaitMs);
    }
};

QTEST_MAIN(TestSettingHotkeysX11)
#include "tst_settinghotkeysx11.moc"
