#pragma once

#include <functional>

#include <QString>

// Plays short notification sounds (a wave file or a resource). Callable from
// any thread: the sound is started on the application's main thread, and a
// machine without an audio device stays silent.
namespace lv {

void playSound(const QString &file);

// Tests record what would be played instead of playing it.
void setSoundPlayerForTesting(std::function<void(const QString &)> player);

} // namespace lv
