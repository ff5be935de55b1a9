// The pictures committed beside the programs are the ones the picture tool
// draws: a change to the tool that was not redrawn, a picture still committed
// that nothing draws any more, or an emoticon without its GIF shows here.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The source folder is compiled in, so the test finds the committed files from whatever directory
// it is run.
QString sourcePath(const QString &relative)
{
    return QStringLiteral(LORVANET_SOURCE_DIR) + QLatin1Char('/') + relative;
}

// Every file below `dir`, as paths relative to it, sorted.
QStringList filesBelow(const QString &dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(dir).relativeFilePath(it.next());
    // QDirIterator promises no order; sorting keeps the lists in failure messages the same from
    // run to run.
    files.sort();
    return files;
}

// A file that cannot be opened gives an empty array. A drawn picture that was never committed
// therefore compares unequal and is reported as differing.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An empty folder name stands for the whole tree. The added slash keeps "img" from matching a file
// such as "img2/a.png".
bool inFolder(const QString &file, const QString &folder)
{
    return folder.isEmpty() || file.startsWith(folder + QLatin1Char('/'));
}

// Runs the tool with `arguments`; its standard error lands in `errors`.
bool runTool(const QStringList &arguments, QProcess::ExitStatus *status = nullptr, int *code = nullptr,
             QByteArray *errors = nullptr)
{
    // The result is false when the tool did not start or did not finish in time. A crash or an
    // error code still gives true, so callers who care must look at the status and the code.
    QProcess tool;
    tool.start(QStringLiteral(LVDRAWIMAGES_PATH), arguments);
    // Sanitizer builds draw several times slower.
    if (!tool.waitForFinished(240000))
        return false;
    if (status)
        *status = tool.exitStatus();
    if (code)
        *code = tool.exitCode();
    if (errors)
        *errors = tool.readAllStandardError();
    return true;
}

} // namespace

class TestDrawnPictures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void committedPicturesAreWhatTheToolDraws_data();
    void committedPicturesAreWhatTheToolDraws();
    void everyEmoticonHasItsFramesAndItsLoopingGif();
    void aPictureThatCannotBeWrittenStopsTheTool();
};

void TestDrawnPictures::committedPicturesAreWhatTheToolDraws_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("committed");
    // Folders of the committed tree that hold the tool's pictures and nothing else.
    QTest::addColumn<QStringList>("ownFolders");
    // Drawn folders that are not committed as drawn (frames joined into GIFs).
    QTest::addColumn<QStringList>("notCommitted");

    // The eight frames of an emoticon are committed as one GIF, so the drawn frames have no
    // counterpart to compare with; another test checks the GIFs.
    QTest::newRow("client") << QStringList() << QStringLiteral("client/resources") << QStringList{"img"}
                            << QStringList{"emo-frames"};
    QTest::newRow("installer") << QStringList{"--installer"} << QStringLiteral("setup/installer/resources")
                               << QStringList{"img"} << QStringList();
    // The empty name claims the whole icons folder: a file there that the tool does not draw
    // counts as stale.
    QTest::newRow("desktop icons") << QStringList{"--program-icons"} << QStringLiteral("setup/installer/engine/icons")
                                   << QStringList{QString()} << QStringList();
    // Only these two folders are searched for stale files; others under the same path may hold
    // files the tool knows nothing about.
    QTest::newRow("local platform") << QStringList{"--local-platform"} << QStringLiteral("localplatform/http/files")
                                    << QStringList{"avatar", "service"} << QStringList();
}

void TestDrawnPictures::committedPicturesAreWhatTheToolDraws()
{
    QFETCH(QStringList, options);
    QFETCH(QString, committed);
    QFETCH(QStringList, ownFolders);
    QFETCH(QStringList, notCommitted);

    QTemporaryDir out;
    QVERIFY(out.isValid());
    QProcess::ExitStatus status;
    // Starts as a failure, so only a code really reported by the tool can pass.
    int code = -1;
    QByteArray errors;
    QVERIFY(runTool(options << out.path(), &status, &code, &errors));
    QVERIFY2(status == QProcess::NormalExit && code == 0, errors.constData());

    // False for files under a folder in notCommitted, which the comparison then skips.
    const auto committedAsDrawn = [&](const QString &file) {
        for (const QString &folder : notCommitted)
            if (inFolder(file, folder))
                return false;
        return true;
    };
    const QStringList drawn = filesBelow(out.path());
    QVERIFY(!drawn.isEmpty());
    QStringList differing;
    // Collects the differing files instead of stopping at the first, so one run names everything
    // that has to be redrawn.
    for (const QString &file : drawn) {
        if (committedAsDrawn(file) && contents(out.filePath(file)) != contents(sourcePath(committed + '/' + file)))
            differing << file;
    }
    QVERIFY2(differing.isEmpty(), qPrintable("differ from what the tool draws (client/resources/draw-images.sh "
                                             "redraws them): " + differing.join(", ")));

    QStringList stale;
    // The opposite direction: the loop above starts from the drawn files and would never see a
    // committed one that is no longer drawn.
    for (const QString &file : filesBelow(sourcePath(committed))) {
        for (const QString &folder : ownFolders)
            if (inFolder(file, folder) && !drawn.contains(file))
                stale << file;
    }
    QVERIFY2(stale.isEmpty(), qPrintable("committed but no longer drawn: " + stale.join(", ")));
}

void TestDrawnPictures::everyEmoticonHasItsFramesAndItsLoopingGif()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    QVERIFY(runTool({out.path()}));
    // One folder per emoticon, sorted by name because the GIF list built from it is compared in
    // order at the end.
    const QStringList names = QDir(out.filePath("emo-frames")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QVERIFY(!names.isEmpty());

    QStringList gifs;
    for (const QString &name : names) {
        QCOMPARE(QDir(out.filePath("emo-frames/" + name)).entryList(QDir::Files).size(), 8);
        gifs << name + ".gif";
        QImageReader gif(sourcePath("client/resources/emo/" + name + ".gif"));
        QVERIFY2(gif.canRead(), qPrintable(name));
        QCOMPARE(gif.imageCount(), 8);
        // QImageReader reports -1 for an animation that repeats without end.
        QCOMPARE(gif.loopCount(), -1);
    }
    // Equal lists mean that no GIF is missing and that none is left over without frames.
    QCOMPARE(QDir(sourcePath("client/resources/emo")).entryList(QDir::Files, QDir::Name), gifs);
}

void TestDrawnPictures::aPictureThatCannotBeWrittenStopsTheTool()
{
    // A file where the tool expects its folder: no picture can be written below it.
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString root = out.filePath("resources");
    QFile blocker(root);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QProcess::ExitStatus status;
    // Starts as success, so the check below passes only if the tool really reported a failure.
    int code = 0;
    QByteArray errors;
    QVERIFY(runTool({root}, &status, &code, &errors));
    // The tool may stop by aborting or with an error code; both count.
    QVERIFY(status == QProcess::CrashExit || code != 0);
    QVERIFY2(errors.contains("cannot write " + root.toUtf8() + "/img/"), errors.constData());
    // The blocking file must be untouched and, as the next check shows, nothing may have been
    // written beside it.
    QCOMPARE(QFileInfo(root).size(), 0);
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"resources"});
}

QTEST_MAIN(TestDrawnPictures)
#include "tst_drawnpictures.moc"
