#pragma once

#include <QString>

namespace drawing {

// The client's pictures, under img/ below g_root, and lorvanet.qrc there
// listing them (written last, once every picture is saved).
void drawClientPictures();
void writeClientQrc();

// The emoticons' frames, emo-frames/<name>/NN.png below g_root.
void drawEmoticonFrames();

// The installer's pictures, under img/ below g_root, and installer.qrc there.
void drawInstallerPictures();
void writeInstallerQrc();

// The desktop's menu icon in the sizes of the hicolor theme the setup engine
// installs, as lorvanet-<size>.png in `dir`.
void drawDesktopIcons(const QString &dir);

// The demo photos and default photos the local platform's HTTP server hands
// out, below `root`.
void drawLocalPlatformPictures(const QString &root);

} // namespace drawing
