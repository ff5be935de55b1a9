#include <memory>

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include "lvshortcutregistry.h"
#include "moverows.h"
#include "qxtglobalshortcut.h"

// Without X11 (here the offscreen platform) a shortcut records its combination
// and grabs nothing; the test trigger stands in for the key, and the process
// table decides which shortcut fires.
class TestQxtGlobalShortcut : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    }

    void recordsTheCombinationAndFiresOnTheTrigger_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::newRow("letter with modifiers") << "Ctrl+Shift+K";
        QTest::newRow("function key") << "F11";
        // No keyboard decides here: even a key without key code is recorded.
        QTest::newRow("key without key code") << QString::fromUtf8("无");
    }

    void recordsTheCombinationAndFiresOnTheTrigger()
    {
        QFETCH(QString, keys);
        QxtGlobalShortcut shortcut;
        QSignalSpy fired(&shortcut, &QxtGlobalShortcut::activated);
        QVERIFY(shortcut.setShortcut(QKeySequence(keys)));
        QCOMPARE(shortcut.shortcut(), QKeySequence(keys));
        QVERIFY(QxtGlobalShortcut::activateForTesting(QKeySequence(keys)));
        QCOMPARE(fired.count(), 1);
        QVERIFY(!QxtGlobalShortcut::activateForTesting(QKeySequence("Ctrl+Q")));
        QCOMPARE(fired.count(), 1);
    }

    // Without X11 only a platform without a keyboard records: on a desktop
    // (Wayland) a hot key that can never fire is refused.
    void platformsWithoutX11_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("records");
        QTest::newRow("offscreen") << "offscreen" << true;
        QTest::newRow("minimal") << "minimal" << true;
        QTest::newRow("wayland") << "wayland" << false;
        QTest::newRow("eglfs") << "eglfs" << false;
        QTest::newRow("unknown") << "" << false;
    }
    void platformsWithoutX11()
    {
        QFETCH(QString, platform);
        QFETCH(bool, records);
        QCOMPARE(LvShortcutRegistry::recordsWithoutX11(platform), records);
    }

    void emptySequenceHoldsNothing()
    {
        QxtGlobalShortcut shortcut;
        QVERIFY(shortcut.setShortcut(QKeySequence("Alt+X")));
        QVERIFY(!shortcut.setShortcut(QKeySequence()));
        QVERIFY(!QxtGlobalShortcut::activateForTesting(QKeySequence("Alt+X")));
        QVERIFY(!shortcut.unsetShortcut());
    }

    void disabledShortcutKeepsItsCombinationButDoesNotFire()
    {
        QxtGlobalShortcut shortcut(QKeySequence("Alt+X"));
        QSignalSpy fired(&shortcut, &QxtGlobalShortcut::activated);
        shortcut.setEnabled(false);
        QVERIFY(!QxtGlobalShortcut::activateForTesting(QKeySequence("Alt+X")));
        shortcut.setDisabled(false);
        QVERIFY(QxtGlobalShortcut::activateForTesting(QKeySequence("Alt+X")));
        QCOMPARE(fired.count(), 1);
    }

    void deletedOrUnsetShortcutFreesItsCombination()
    {
        auto shortcut = std::make_unique<QxtGlobalShortcut>(QKeySequence("Ctrl+Alt+P"));
        QVERIFY(shortcut->unsetShortcut());
        QVERIFY(!QxtGlobalShortcut::activateForTesting(QKeySequence("Ctrl+Alt+P")));
        QVERIFY(shortcut->setShortcut(QKeySequence("Ctrl+Alt+P")));
        shortcut.reset();
        QVERIFY(!QxtGlobalShortcut::activateForTesting(QKeySequence("Ctrl+Alt+P")));
    }

    // Apply hands the new combinations to the functions one after the other;
    // a combination still held by the other function moves, and that
    // function's next change does not take it away again.
    void combinationMovesBetweenTwoShortcutsInOneApply_data()
    {
        addMoveColumnsAndRows();
        QTest::newRow("both give it up") << "Ctrl+T" << "Ctrl+D" << QString::fromUtf8("无") << "Alt+Z";
    }

    void combinationMovesBetweenTwoShortcutsInOneApply()
    {
        QFETCH(QString, firstBefore);
        QFETCH(QString, secondBefore);
        QFETCH(QString, firstAfter);
        QFETCH(QString, secondAfter);
        QxtGlobalShortcut first { QKeySequence(firstBefore) };
        QxtGlobalShortcut second { QKeySequence(secondBefore) };
        QSignalSpy firstFired(&first, &QxtGlobalShortcut::activated);
        QSignalSpy secondFired(&second, &QxtGlobalShortcut::activated);

        first.setShortcut(QKeySequence(firstAfter));
        second.setShortcut(QKeySequence(secondAfter));

        for (const QString &keys : { QStringLiteral("Ctrl+T"), QStringLiteral("Ctrl+D"), QStringLiteral("Alt+Z") }) {
            firstFired.clear();
            secondFired.clear();
            QxtGlobalShortcut::activateForTesting(QKeySequence(keys));
            QCOMPARE(firstFired.count(), keys == firstAfter ? 1 : 0);
            QCOMPARE(secondFired.count(), keys == secondAfter ? 1 : 0);
        }
    }
};

QTEST_MAIN(TestQxtGlobalShortcut)
#include "tst_qxtglobalshortcut.moc"
