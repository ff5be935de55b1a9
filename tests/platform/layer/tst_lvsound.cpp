// Notification sounds: the audio libraries come with the first sound, not
// with the program, and a sound without a player module is silence, no error.
#include <QFile>
#include <QtTest>

#include "lvsound.h"

namespace {

bool mapped(const QByteArray &library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

} // namespace

class TestLvSound : public QObject
{
    Q_OBJECT

private slots:
    void audioLibrariesLoadWithTheFirstSound()
    {
        QVERIFY(!mapped("libQt6Multimedia"));
        QVERIFY(!mapped("liblvsoundplayer"));
        // A file that is no sound: the player gives up on it by itself.
        const QString file = QFINDTESTDATA("tst_lvsound.cpp");
        lv::playSound(file);
        QVERIFY(!mapped("liblvsoundplayer")); // started on the main thread's next turn
        QTRY_VERIFY(mapped("liblvsoundplayer"));
        QVERIFY(mapped("libQt6Multimedia"));
        // The effect goes by itself once it has given up on the file.
        const auto effects = [] {
            int n = 0;
            for (QObject *child : QCoreApplication::instance()->children())
                n += qstrcmp(child->metaObject()->className(), "QSoundEffect") == 0 ? 1 : 0;
            return n;
        };
        QTRY_COMPARE_WITH_TIMEOUT(effects(), 0, 20000);
    }

    void testsHearWhatWouldBePlayed()
    {
        QStringList heard;
        lv::setSoundPlayerForTesting([&heard](const QString &file) { heard << file; });
        lv::playSound(QStringLiteral("/x/msg.wav"));
        lv::setSoundPlayerForTesting({});
        QCOMPARE(heard, QStringList { QStringLiteral("/x/msg.wav") });
    }
};

QTEST_GUILESS_MAIN(TestLvSound)
#include "tst_lvsound.moc"
