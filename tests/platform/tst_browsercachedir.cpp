/*
 * Checks which folder browserCacheDir picks as HOME and XDG_CACHE_HOME change. Each row sets the
 * environment, then expects .cache beside the program or, where that is the desktop's own cache
 * folder, .cache in the work folder. Cleanup after each row keeps XDG_CACHE_HOME from reaching the
 * next.
 */
#include <QDir>
#include <QFile>
#include <QTest>

#include "lvpaths.h"
#include "lvtestenv.h"

// The game window's browser cache lies beside the program, unless that would
// make it the desktop's own cache folder, which clearing the cache empties.
class TestBrowserCacheDir : public QObject
{
    Q_OBJECT

private:
    LvTestEnv m_env;

private Q_SLOTS:
    void cleanup()
    {
        qunsetenv("XDG_CACHE_HOME");
    }

    void neverTheDesktopsOwnCacheFolder_data()
    {
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("xdgCache");
        QTest::addColumn<bool>("besideProgram");
        const QString app = QCoreApplication::applicationDirPath();
        QTest::newRow("home elsewhere") << "elsewhere" << "" << true;
        // Without XDG_CACHE_HOME the desktop's cache is $HOME/.cache, here the very folder beside
        // the program.
        QTest::newRow("program in the home folder") << app << "" << false;
        // The two paths differ as text, so only resolving the link shows that they are the same
        // folder.
        QTest::newRow("home is a link to the program's folder") << "homelink" << "" << false;
        QTest::newRow("XDG cache is the program's .cache") << "elsewhere" << app + "/.cache" << false;
        QTest::newRow("XDG cache elsewhere") << "elsewhere" << "cache-elsewhere" << true;
    }

    void neverTheDesktopsOwnCacheFolder()
    {
        QFETCH(QString, home);
        QFETCH(QString, xdgCache);
        QFETCH(bool, besideProgram);
        const QString app = QCoreApplication::applicationDirPath();
        QDir().mkpath(m_env.root + QStringLiteral("/elsewhere"));
        // From the second row on the link already exists and this call fails, which does no harm
        // as the target is the same.
        QFile::link(app, m_env.root + QStringLiteral("/homelink"));
        // Relative names land under the test root; the program's absolute path is used as it is.
        qputenv("HOME", QFile::encodeName(QDir::isAbsolutePath(home) ? home : m_env.root + QLatin1Char('/') + home));
        if (!xdgCache.isEmpty())
            qputenv("XDG_CACHE_HOME",
                    QFile::encodeName(QDir::isAbsolutePath(xdgCache) ? xdgCache : m_env.root + QLatin1Char('/') + xdgCache));
        const QString expected = (besideProgram ? app : lv::workFolder()) + QStringLiteral("/.cache/");
        QCOMPARE(lv::browserCacheDir(), expected);
    }
};

QTEST_GUILESS_MAIN(TestBrowserCacheDir)
#include "tst_browsercachedir.moc"
