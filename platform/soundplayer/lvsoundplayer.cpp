// The sound player module, loaded by lv::playSound at the first sound: Qt
// Multimedia and the audio system's libraries come with it, not with every
// program at its start.
#include <QCoreApplication>
#include <QSoundEffect>
#include <QString>
#include <QUrl>

// Plays `file` (a file path, or a resource as ":/..."); on the main thread.
extern "C" Q_DECL_EXPORT void lvPlaySoundEffect(const char16_t *file)
{
    const QString path = QString::fromUtf16(file);
    // One effect per sound keeps overlapping notices from cutting each other off.
    auto *effect = new QSoundEffect(QCoreApplication::instance());
    effect->setSource(path.startsWith(QLatin1String(":/")) ? QUrl(QStringLiteral("qrc") + path)
                                                           : QUrl::fromLocalFile(path));
    QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
        if (!effect->isPlaying())
            effect->deleteLater();
    });
    QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
        if (effect->status() == QSoundEffect::Error)
            effect->deleteLater();
    });
    effect->play();
}
