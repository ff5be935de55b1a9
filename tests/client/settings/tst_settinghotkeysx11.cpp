// The hot-key page under a real X server, keys pressed with xdotool: what
// Apply saves fires its function whatever NumLock and CapsLock show, a
// combination another X client holds is refused (and kept in the file), "无"
// grabs nothing, and Ctrl+T moving between two functions in one Apply ends
// with the function that took it.
#include <QtTest>

#include <QGuiApplication>
#include <QLineEdit>
#include <QSettings>

#include "lvtestenv.h"
#include "lvxkeyboard.h"
#include "qxtglobalshortcut.h"
#include "zkfriendsdatas.h"
#include "zkmessagemanager.h"
#include "zksettingframe.h"
#include "zkuimanager.h"

namespace {

const QString None = QString::fromUtf8("无");
constexpr quint16 XControl = 0x0004;
constexpr quint16 XAlt = 0x0008; // Mod1

} // namespace

class tst_SettingHotkeysX11 : public QObject
{
    Q_OBJECT

private:
    LvTestEnv m_env;
    std::unique_ptr<ZKSettingFrame> m_frame;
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

    QString savedText(const char *key) const
    {
        const QString file = ZKMessageManager::mmInstance()->settingsDir(QStringLiteral("alice")) + "hotkey.ini";
        return QSettings(file, QSettings::IniFormat).value(QLatin1String(key)).toString();
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ZKUIManager::instance();
        zkVCard own;
        own.username = "alice";
        zkFriendsDatas::datasInstance()->setSelfcard(own);
        m_frame.reset(new ZKSettingFrame());
        m_frame->setShortcuts(&m_extract, &m_screenshot, &m_hideAll);
        m_frame->loadSettings();
    }

    void init()
    {
        m_extracted.reset(new QSignalSpy(&m_extract, &QxtGlobalShortcut::activated));
        m_shot.reset(new QSignalSpy(&m_screenshot, &QxtGlobalShortcut::activated));
        m_hidden.reset(new QSignalSpy(&m_hideAll, &QxtGlobalShortcut::activated));
    }

    void cleanup()
    {
        QVERIFY(lvtest::setXLocks(0));
        applied({None, None, None});
    }

    void cleanupTestCase() { m_frame.reset(); }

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

    // The other program keeps its combination; the file keeps the choice,
    // so that the next start tries again.
    void combinationHeldElsewhereIsRefused()
    {
        lvtest::XKeyHolder other;
        QVERIFY(other.start('j', XControl | XAlt));
        QCOMPARE(other.answer(), QByteArray("grabbed"));
        QTest::keyClick(field("leScreenShot"), Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
        m_frame->on_pbApply_clicked();
        QCOMPARE(savedText("ScreenShot"), QStringLiteral("Ctrl+Alt+J"));
        QVERIFY(press("ctrl+alt+j"));
        QVERIFY(other.sawPress());
        QCoreApplication::processEvents();
        QCOMPARE(fired(), (QStringList{"0", "0", "0"}));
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

QTEST_MAIN(tst_SettingHotkeysX11)
#include "tst_settinghotkeysx11.moc"
