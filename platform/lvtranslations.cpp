#include "lvtranslations.h"

#include <clocale>
#include <langinfo.h>

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace lv {

namespace {

// Captions that our windows hand to translation in English, and the two
// standard buttons whose Chinese in Qt's file carries a mnemonic letter
// ("是(&Y)"): the boxes read "是" and "否" as the platform's own boxes do.
// Every other text of Qt's goes to Qt's file.
struct OwnCaption {
    const char *context;
    const char *source;
    const char *chinese;
};

const OwnCaption OwnCaptions[] = {
    {"ZKChatFrame", "Select Image File", "选择图片文件"},
    {"ZKChatFrame", "Images (*.png *.gif *.jpg *.bmp)", "图片文件 (*.png *.gif *.jpg *.bmp)"},
    {"ZKChatTextBrowser", "Save File", "保存文件"},
    {"ZKChatTextBrowser", "Images (*.png *.bmp *.jpg)", "图片文件 (*.png *.bmp *.jpg)"},
    {"ZKScreenshotToolWidget", "Save File", "保存文件"},
    {"ZKGameWebWidget", "Warning", "警告"},
    {"lorvanetgame", "Warning", "警告"},
    {"QPlatformTheme", "&Yes", "是"},
    {"QPlatformTheme", "&No", "否"},
    // The file dialog's type column: missing from Qt's Chinese file.
    {"QAbstractFileIconProvider", "Folder", "文件夹"},
};

// What LC_ALL was before prepareChineseLocale, while it is replaced.
struct SavedLocale {
    bool active = false;
    QByteArray value;
    bool wasSet = false;
};
SavedLocale g_savedLocale;

class OwnCaptionTranslator : public QTranslator
{
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (!context || !sourceText)
            return QString();
        for (const OwnCaption &caption : OwnCaptions) {
            if (qstrcmp(context, caption.context) == 0 && qstrcmp(sourceText, caption.source) == 0)
                return QString::fromUtf8(caption.chinese);
        }
        return QString();
    }
};

} // namespace

QString qtChineseTranslationFile()
{
    return QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath(QStringLiteral("qtbase_zh_CN.qm"));
}

void prepareChineseLocale()
{
    if (QCoreApplication::instance() || g_savedLocale.active)
        return;
    // The C library takes the user's locale now; the application object's
    // own call then finds the Chinese one missing (or present) and keeps a
    // UTF-8 locale either way.
    std::setlocale(LC_ALL, "");
    g_savedLocale.active = true;
    g_savedLocale.wasSet = qEnvironmentVariableIsSet("LC_ALL");
    g_savedLocale.value = qgetenv("LC_ALL");
    qputenv("LC_ALL", "zh_CN.UTF-8");
}

bool installChineseTranslations()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    if (g_savedLocale.active) {
        (void)QLocale::system(); // read while the environment names Chinese
        if (g_savedLocale.wasSet)
            qputenv("LC_ALL", g_savedLocale.value);
        else
            qunsetenv("LC_ALL");
        g_savedLocale.active = false;
        // The C library follows the user's locale again, as child processes
        // do, unless that is no UTF-8 one (Qt chose a UTF-8 one then).
        const char *current = std::setlocale(LC_ALL, nullptr);
        const QByteArray kept = current ? QByteArray(current) : QByteArray();
        std::setlocale(LC_ALL, "");
        if (qstricmp(nl_langinfo(CODESET), "UTF-8") != 0 && !kept.isEmpty())
            std::setlocale(LC_ALL, kept.constData());
    }
    auto *qt = new QTranslator(app);
    const bool loaded = qt->load(qtChineseTranslationFile());
    if (loaded)
        QCoreApplication::installTranslator(qt);
    else
        qWarning("Qt's Chinese translation %s could not be loaded", qPrintable(qtChineseTranslationFile()));
    // Installed last, so asked first.
    QCoreApplication::installTranslator(new OwnCaptionTranslator(app));
    return loaded;
}

} // namespace lv
