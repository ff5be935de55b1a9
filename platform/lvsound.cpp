#include "lvsound.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QMutex>

namespace lv {

namespace {
QMutex g_mutex;
std::function<void(const QString &)> g_player;

using PlayFunction = void (*)(const char16_t *);

// The sound player module beside the program, by its full path (never
// through the library search path); loaded at the first sound, on the main
// thread. Null where it is missing: the program stays silent. The module
// stays loaded after its QLibrary, which goes with the application.
PlayFunction soundModule()
{
    static const PlayFunction play = [] {
        auto *library = new QLibrary(QCoreApplication::applicationDirPath() + QStringLiteral("/liblvsoundplayer.so"),
                                     QCoreApplication::instance());
        const auto function = library->load() ? reinterpret_cast<PlayFunction>(library->resolve("lvPlaySoundEffect"))
                                              : nullptr;
        if (!function)
            qWarning("no sound player module: %s", qPrintable(library->errorString()));
        return function;
    }();
    return play;
}
} // namespace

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
        if (const PlayFunction play = soundModule())
            play(reinterpret_cast<const char16_t *>(file.utf16()));
    }, Qt::QueuedConnection);
}

void setSoundPlayerForTesting(std::function<void(const QString &)> player)
{
    QMutexLocker lock(&g_mutex);
    g_player = std::move(player);
}

} // namespace lv
