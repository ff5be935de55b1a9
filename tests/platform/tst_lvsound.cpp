// Notification sounds: the audio libraries come with the first sound, not
// with the program, and a sound without a player module is silence, no error.
#include <QFile>
#include <QMetaProperty>
#include <QPointer>
#include <QTest>

#include "lvpaths.h"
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

    static QObject *soundEffect()
    {
        for (QObject *child : QCoreApplication::instance()->children()) {
            if (qstrcmp(child->metaObject()->className(), "QSoundEffect") == 0)
                return child;
        }
        return nullptr;
    }

    static QString statusOf(QObject *effect)
    {
        const QMetaObject *type = effect->metaObject();
        const QMetaProperty status = type->property(type->indexOfProperty("status"));
        return QString::fromLatin1(status.enumerator().valueToKey(status.read(effect).toInt()));
    }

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

    // The message chime beside the programs is a sound the module decodes,
    // and where the machine has an audio output, one it plays.
    void messageChimePlaysThroughTheModule()
    {
        const QString chime = lv::appDir() + QStringLiteral("/sound/msg.wav");
        QVERIFY2(QFileInfo(chime).isFile(), qPrintable(chime));
        lv::playSound(chime);
        QPointer<QObject> effect;
        QTRY_VERIFY_WITH_TIMEOUT(effect = soundEffect(), 20000);
        const QString source = effect->property("source").toUrl().toLocalFile();
        QCOMPARE(source, chime);
        QTRY_VERIFY_WITH_TIMEOUT(!effect || statusOf(effect) != QLatin1String("Loading")
                                     && statusOf(effect) != QLatin1String("Null"), 20000);
        QVERIFY2(effect, "the effect gave up on the chime");
        QCOMPARE(statusOf(effect), QStringLiteral("Ready"));
        // The output the effect was given: null where the machine has none.
        const QVariant device = effect->property("audioDevice");
        const QMetaObject *deviceType = device.metaType().metaObject();
        QVERIFY(deviceType);
        const QByteArray id =
            deviceType->property(deviceType->indexOfProperty("id")).readOnGadget(device.constData()).toByteArray();
        if (id.isEmpty())
            QSKIP("no audio output here: the chime was decoded by the sound module, not heard");
        bool played = false;
        QTRY_VERIFY_WITH_TIMEOUT((played = played || (effect && effect->property("playing").toBool())), 20000);
        // It goes by itself once played.
        QTRY_VERIFY_WITH_TIMEOUT(!effect, 20000);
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
