#include "lvsound.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSoundEffect>
#include <QUrl>

namespace lv {

namespace {
QMutex g_mutex;
std::function<void(const QString &)> g_player;
}

void playSound(const QString &file)
{
    std::function<void(const QString &)> player;
    {
        QMutexLocker lock(&g_mutex);
        player = g_player;
    }
    if (player) {
        player(file);
        return;
    }
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || file.isEmpty())
        return;
    QMetaObject::invokeMethod(app, [file] {
        // One effect per sound keeps overlapping notices from cutting each other off.
        auto *effect = new QSoundEffect(QCoreApplication::instance());
        effect->setSource(file.startsWith(QLatin1String(":/"))
                              ? QUrl(QStringLiteral("qrc") + file)
                              : QUrl::fromLocalFile(file));
        QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
            if (!effect->isPlaying())
                effect->deleteLater();
        });
        QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
            if (effect->status() == QSoundEffect::Error)
                effect->deleteLater();
        });
        effect->play();
    }, Qt::QueuedConnection);
}

void setSoundPlayerForTesting(std::function<void(const QString &)> player)
{
    QMutexLocker lock(&g_mutex);
    g_player = std::move(player);
}

} // namespace lv
