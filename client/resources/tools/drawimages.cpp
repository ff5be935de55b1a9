// Draws the program's own pictures: the client's resource pictures and
// emoticon frames, the installer's pictures, the desktop's menu icon, and the
// pictures the local platform's HTTP server hands out.
// Run through ../draw-images.sh; the pictures it makes are committed.

#include <QGuiApplication>

#include "outputs.h"
#include "painting.h"

using namespace drawing;

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc == 3 && QString::fromLatin1(argv[1]) == "--installer") {
        g_root = QString::fromLocal8Bit(argv[2]);
        drawInstallerPictures();
        writeInstallerQrc();
        return 0;
    }
    if (argc == 3 && QString::fromLatin1(argv[1]) == "--program-icons") {
        drawDesktopIcons(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    if (argc == 3 && QString::fromLatin1(argv[1]) == "--local-platform") {
        drawLocalPlatformPictures(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    if (argc != 2) {
        qWarning("usage: drawimages <client/resources folder> | --installer <folder> | --program-icons <folder>"
                 " | --local-platform <folder>");
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[1]);
    drawClientPictures();
    drawEmoticonFrames();
    writeClientQrc();
    return 0;
}
