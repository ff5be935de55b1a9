/*
 * Holds the picture reader to its limits on pixels, memory, time and threads. Test pictures are
 * built in memory, some declaring sizes far beyond what their data hold, and go first through
 * readPictureHeader and then through decodePicture or one of its asynchronous forms. Asynchronous
 * answers arrive through the event loop, so those tests wait with QTRY macros and keep the
 * captured locals alive until the answers are in. The held-byte counters and the decode time are
 * shared by the whole process, so tests that use them reset them. The later tests cover the pixel
 * account, which decides which decoded pictures may stay, and reading from files.
 */
#include <QTest>

#include <sys/stat.h>

#include <QBuffer>

#include "kwpicturereader.h"
#include "picturebombs.h"
#include "procstatus.h"

using kw::PictureRefusal;

// QTest::addColumn and QFETCH carry values through QVariant, which needs the enum known as a
// metatype.
Q_DECLARE_METATYPE(PictureRefusal)

// The one reader of pictures from outside: what a header declares decides,
// before any decoding, whether a picture is refused, decoded scaled or decoded
// off the GUI thread.
class TestPictureReader : public QObject
{
    Q_OBJECT

    static QByteArray encoded(int width, int height, const char *format, QColor colour = Qt::red)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        // The buffer writes straight into bytes, so the array is filled by the time save returns.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    }

private slots:
    // declared is the size the header must report, decoded the size of the image that comes out. A
    // refused row has none for decoded, and also for declared when no size could be read.
    void headerDecidesBeforeDecoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<PictureRefusal>("refusal");
        QTest::addColumn<QSize>("declared");
        QTest::addColumn<QSize>("decoded");

        // A default QSize is invalid, -1 by -1. It stands for a missing size in the results, and
        // as a box it means that no box is given.
        const QSize none;
        const QSize box(450, 4096);
        QTest::newRow("png within the box, unchanged")
            << encoded(40, 30, "PNG") << box << PictureRefusal::None << QSize(40, 30) << QSize(40, 30);
        QTest::newRow("jpeg within the box, unchanged")
            << encoded(40, 30, "JPEG") << box << PictureRefusal::None << QSize(40, 30) << QSize(40, 30);
        QTest::newRow("bmp within the box, unchanged")
            << encoded(40, 30, "BMP") << box << PictureRefusal::None << QSize(40, 30) << QSize(40, 30);
        QTest::newRow("gif within the box, unchanged")
            << lvtest::gifBytes(40, 30) << box << PictureRefusal::None << QSize(40, 30) << QSize(40, 30);
        // The width sets the scale: 900 to 450 is one half, so 300 becomes 150. The box height of
        // 4096 plays no part.
        QTest::newRow("wide png scaled to the box, aspect kept")
            << encoded(900, 300, "PNG") << box << PictureRefusal::None << QSize(900, 300) << QSize(450, 150);
        // Whole, this picture would take 5600 x 5600 x 4 = 125,440,000 bytes. It is accepted
        // because a plain PNG can be scaled while its rows are read.
        QTest::newRow("png bomb 5600 x 5600 decoded scaled")
            << lvtest::bombPng(5600, 5600) << box << PictureRefusal::None << QSize(5600, 5600) << QSize(450, 450);
        QTest::newRow("jpeg bomb 5600 x 5600 decoded scaled")
            << lvtest::bombJpeg(5600, 5600) << box << PictureRefusal::None << QSize(5600, 5600) << QSize(450, 450);
        QTest::newRow("png beyond the pixel budget")
            << lvtest::bombPng(10000, 10000, true) << box << PictureRefusal::TooManyPixels << QSize(10000, 10000)
            << none;
        QTest::newRow("png beyond the pixel budget, no box")
            << lvtest::bombPng(65535, 65535, true) << none << PictureRefusal::TooManyPixels << QSize(65535, 65535)
            << none;
        // 9000 x 9000 is 81 million pixels, past the budget, while the 31,360,000 of the 5600 x
        // 5600 rows are within it.
        QTest::newRow("jpeg beyond the pixel budget")
            << lvtest::bombJpeg(9000, 9000) << box << PictureRefusal::TooManyPixels << QSize(9000, 9000) << none;
        // The same size passes as a plain PNG or baseline JPEG. A GIF is held whole while it
        // decodes, so it is refused for its memory although its pixel count is allowed.
        QTest::newRow("gif screen too large to decode whole")
            << lvtest::gifBytes(5600, 5600) << box << PictureRefusal::TooLargeWhole << QSize(5600, 5600) << none;
        // This screen breaks both limits and must be answered with the pixel one. 65535 x 65535 is
        // 4,294,836,225, more than an int holds, so the count has to be taken in a wider type.
        QTest::newRow("gif screen beyond the pixel budget")
            << lvtest::gifBytes(65535, 65535) << box << PictureRefusal::TooManyPixels << QSize(65535, 65535) << none;
        // The header sits in the first half, so the size is still read and only the decoding
        // fails.
        const QByteArray half = lvtest::bombPng(300, 300);
        QTest::newRow("png cut in its data")
            << half.left(half.size() / 2) << box << PictureRefusal::Undecodable << QSize(300, 300) << none;
        // A PNG has 8 bytes of signature, then 8 of chunk length and type, then the width and the
        // height. Twenty bytes end just after the width: the format is recognised but no size can
        // be given.
        QTest::newRow("png cut in its header") << encoded(40, 30, "PNG").left(20) << box << PictureRefusal::NoSize
                                               << none << none;
        QTest::newRow("not a picture") << QByteArray("<html>hello</html>") << box << PictureRefusal::NotAPicture
                                       << none << none;
        QTest::newRow("empty") << QByteArray() << box << PictureRefusal::NotAPicture << none << none;
        QTest::newRow("ico within the box, unchanged")
            << encoded(40, 30, "ICO") << box << PictureRefusal::None << QSize(40, 30) << QSize(40, 30);
        // An icon's directory has a single byte for each side and cannot express 5600, so the size
        // has to come from the PNG inside.
        QTest::newRow("ico whose image is a png bomb, judged by the png")
            << lvtest::iconWithPng(lvtest::bombPng(5600, 5600)) << box << PictureRefusal::TooLargeWhole
            << QSize(5600, 5600) << none;
        QTest::newRow("ppm scaled to the box")
            << encoded(900, 30, "PPM") << box << PictureRefusal::None << QSize(900, 30) << QSize(450, 15);
        QTest::newRow("progressive jpeg scaled to the box")
            << lvtest::progressiveJpeg(900, 300) << box << PictureRefusal::None << QSize(900, 300)
            << QSize(450, 150);
        // The picture is built at 64 x 64 but declares 5600 x 5600, and the declared size is the
        // one judged. A baseline JPEG of that size passes above; a progressive one needs its
        // coefficients in memory together.
        QTest::newRow("progressive jpeg bomb, held whole")
            << lvtest::progressiveJpeg(64, 64, 0, QSize(5600, 5600)) << box << PictureRefusal::TooLargeWhole
            << QSize(5600, 5600) << none;
        QTest::newRow("interlaced png scaled to the box")
            << lvtest::interlacedPng(900, 300) << box << PictureRefusal::None << QSize(900, 300) << QSize(450, 150);
        // At 4 bytes a pixel, 4200 x 4200 comes to 70,560,000 bytes, already too much to hold
        // whole. The larger plain PNG passes because it is not held whole.
        QTest::newRow("interlaced png bomb, held whole")
            << lvtest::interlacedPng(4200, 4200) << box << PictureRefusal::TooLargeWhole << QSize(4200, 4200)
            << none;
        QTest::newRow("svg is not read")
            << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='9000' height='9000'/>") << box
            << PictureRefusal::NotAPicture << none << none;
    }
    void headerDecidesBeforeDecoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, box);
        QFETCH(PictureRefusal, refusal);
        QFETCH(QSize, declared);
        QFETCH(QSize, decoded);

        const kw::PictureHeader header = kw::readPictureHeader(bytes);
        QCOMPARE(header.size, declared);
        // Data cut short cannot be seen in the header, so for those rows the refusal is left to
        // the decode below.
        if (refusal != PictureRefusal::Undecodable)
            QCOMPARE(header.refusal, refusal);

        // Measured once the test bytes exist, so that they do not count as growth. The figures are
        // in kilobytes, which makes the bound below 32 MB.
        const qint64 before = lvtest::residentKb();
        const kw::DecodedPicture picture = kw::decodePicture(bytes, box);
        const qint64 grown = lvtest::residentKb() - before;
        QVERIFY2(picture.refusal == refusal, qPrintable(kw::pictureRefusalText(picture.refusal)));
        QCOMPARE(picture.declared, declared);
        // An image and a refusal exclude each other: callers get one or the other.
        QCOMPARE(picture.image.isNull(), refusal != PictureRefusal::None);
        if (!picture.image.isNull())
            QCOMPARE(picture.image.size(), decoded);
        // Decoded scaled, a bomb never stands in memory whole (125 MB here).
        QVERIFY2(grown < 32 * 1024, qPrintable(QString::number(grown)));
    }

    void normalPictureKeepsItsPixels()
    {
        const kw::DecodedPicture picture = kw::decodePicture(encoded(40, 30, "PNG", Qt::red), QSize(450, 450));
        QVERIFY(picture.ok());
        QCOMPARE(picture.image.pixelColor(5, 5), QColor(Qt::red));
        // The last pixel of a 40 x 30 picture. PNG loses nothing, so the colour can be compared
        // exactly.
        QCOMPARE(picture.image.pixelColor(39, 29), QColor(Qt::red));
    }

    void fillBringsALargerPictureToTheBoxExactly()
    {
        const QSize side(60, 60);
        QCOMPARE(kw::decodePicture(lvtest::bombPng(5600, 3000), side, kw::PictureFit::Fill).image.size(), side);
        // Only the width of 90 exceeds the box; the height of 30 is below it, and the result must
        // still be 60 x 60.
        QCOMPARE(kw::decodePicture(encoded(90, 30, "JPEG"), side, kw::PictureFit::Fill).image.size(), side);
        // A smaller picture is never enlarged.
        QCOMPARE(kw::decodePicture(encoded(40, 30, "PNG"), side, kw::PictureFit::Fill).image.size(), QSize(40, 30));
    }

    void largePicturesAreDecodedOnAWorker_data()
    {
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("worker");
        const auto png = [](int width, int height) { return lvtest::bombPng(width, height, true); };
        QTest::newRow("emoticon") << png(24, 24) << QSize(24, 24) << false;
        QTest::newRow("head photo") << png(60, 60) << QSize(60, 60) << false;
        // The line itself still counts as small: 512 x 512 is 262,144 pixels. One more column, in
        // the next row, sends the picture to a worker.
        QTest::newRow("at the line") << png(512, 512) << QSize(512, 512) << false;
        QTest::newRow("just over") << png(513, 512) << QSize(513, 512) << true;
        QTest::newRow("bomb") << png(5600, 5600) << QSize(5600, 5600) << true;
        // Few pixels, but data that spell far more: the work is in the bytes.
        QTest::newRow("small frame, long data")
            << lvtest::costlyGif(24, 24, 1, 0, 64 * 1024) << QSize(24, 24) << true;
    }
    void largePicturesAreDecodedOnAWorker()
    {
        QFETCH(QByteArray, picture);
        QFETCH(QSize, size);
        QFETCH(bool, worker);
        const kw::PictureHeader header = kw::readPictureHeader(picture);
        QCOMPARE(header.size, size);
        QCOMPARE(kw::decodesOnWorker(header), worker);

        // decodePictureSoon answers at once for a small picture, later (and
        // from another thread's work) for a large one.
        QObject context;
        bool answered = false;
        QSize got;
        // The callback captures locals by reference, so the test must not get past the wait below
        // while an answer is pending.
        kw::decodePictureSoon(picture, QSize(100, 100), kw::PictureFit::KeepAspect, &context,
                              [&](const kw::DecodedPicture &decoded) {
                                  answered = true;
                                  got = decoded.image.size();
                              });
        // No event loop has run since the call. A small picture must have been answered inside it,
        // and a large one must still be on its way.
        QCOMPARE(answered, !worker);
        QTRY_VERIFY(answered);
        // The expected size comes from pictureFitSize, so a caller that lays out by that function
        // gets an image that fits.
        QCOMPARE(got, kw::pictureFitSize(size, QSize(100, 100)));
    }

    void answerForAContextThatWentIsDropped()
    {
        // On the heap, so that it can go while its decode is still queued or running.
        auto *context = new QObject;
        bool answered = false;
        kw::decodePictureLater(lvtest::bombPng(2000, 2000), QSize(50, 50), kw::PictureFit::KeepAspect, context,
                               [&](const kw::DecodedPicture &) { answered = true; });
        delete context;
        // A later decode behind it on the same workers is the sign that the
        // first one has come back, if it were to.
        QObject other;
        int later = 0;
        for (int i = 0; i < kw::PictureDecodeThreads; ++i)
            kw::decodePictureLater(lvtest::bombPng(2000, 2000), QSize(50, 50), kw::PictureFit::KeepAspect, &other,
                                   [&](const kw::DecodedPicture &) { ++later; });
        QTRY_COMPARE(later, kw::PictureDecodeThreads);
        // One more round of events delivers an answer that was posted but not yet handled.
        QCoreApplication::processEvents();
        QVERIFY(!answered);
    }

    void animationsAreBoundedInFrameSizeAndCount_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("plays");
        QTest::newRow("emoticon") << lvtest::gifBytes(24, 24, 8) << true;
        // 400 x 400 is 160,000 pixels, the largest frame that still plays. 401 x 400 is 160,400
        // and does not.
        QTest::newRow("largest frames") << lvtest::gifBytes(400, 400, 2) << true;
        QTest::newRow("frames too large") << lvtest::gifBytes(401, 400, 2) << false;
        // The frame limit is inclusive: exactly the maximum plays, one more does not.
        QTest::newRow("most frames") << lvtest::gifBytes(24, 24, kw::MaxAnimationFrames) << true;
        QTest::newRow("too many frames") << lvtest::gifBytes(24, 24, kw::MaxAnimationFrames + 1) << false;
        QTest::newRow("screen bomb") << lvtest::gifBytes(5600, 5600, 2) << false;
        // A picture that decodes well may still be no animation; mayAnimate says no to a still
        // format and to empty data.
        QTest::newRow("png") << encoded(24, 24, "PNG") << false;
        QTest::newRow("nothing") << QByteArray() << false;
    }
    void animationsAreBoundedInFrameSizeAndCount()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, plays);
        QCOMPARE(kw::mayAnimate(bytes), plays);
    }

    // What the decoder will hold is read from the header: the whole picture
    // for the formats and variants that cannot decode scaled.
    void decoderCostIsJudgedFromTheHeader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<bool>("whole");
        // Bounds on the bytes held for each pixel. Zero to zero means nothing is held whole. A
        // progressive JPEG gets a range because its colour components may be stored at lower
        // resolution: three full components take 6 bytes, while halving two of them both ways
        // leaves 3, with a little more for rounding up to whole blocks.
        QTest::addColumn<double>("leastPerPixel");
        QTest::addColumn<double>("mostPerPixel");
        QTest::newRow("baseline jpeg") << encoded(1000, 800, "JPEG") << QByteArray("jpeg") << false << 0.0 << 0.0;
        // Two bytes for each coefficient of its three components.
        QTest::newRow("progressive jpeg")
            << lvtest::progressiveJpeg(1000, 800) << QByteArray("jpeg") << true << 3.0 << 6.1;
        QTest::newRow("plain png") << encoded(1000, 800, "PNG") << QByteArray("png") << false << 0.0 << 0.0;
        QTest::newRow("interlaced png")
            << lvtest::interlacedPng(1000, 800) << QByteArray("png") << true << 4.0 << 4.0;
        // 4 bytes for the frame and 4 for the backing store make 8, so this picture is reckoned at
        // 6,400,000 bytes.
        QTest::newRow("gif, frame and backing store")
            << lvtest::gifBytes(1000, 800) << QByteArray("gif") << true << 8.0 << 8.0;
        QTest::newRow("bmp") << encoded(1000, 800, "BMP") << QByteArray("bmp") << true << 4.0 << 4.0;
        QTest::newRow("ico") << encoded(200, 100, "ICO") << QByteArray("ico") << true << 4.0 << 4.0;
    }
    void decoderCostIsJudgedFromTheHeader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, format);
        QFETCH(bool, whole);
        QFETCH(double, leastPerPixel);
        QFETCH(double, mostPerPixel);
        const kw::PictureHeader header = kw::readPictureHeader(bytes);
        QVERIFY2(header.ok(), qPrintable(kw::pictureRefusalText(header.refusal)));
        QCOMPARE(header.format, format);
        QCOMPARE(header.decodesWhole, whole);
        const double perPixel = double(header.wholeBytes) / double(header.pixels());
        QVERIFY2(perPixel >= leastPerPixel && perPixel <= mostPerPixel, qPrintable(QString::number(perPixel)));
        // Whatever it holds, it also holds the picture it gives back.
        QVERIFY(kw::decoderBytes(header, QSize(100, 80)) >= header.wholeBytes + 4 * 100 * 80);
    }

    // A decode runs only as long as its time, and stops when cancelled:
    // the decoder is starved of its bytes.
    void slowDecodeStopsAtItsTimeOrWhenCancelled()
    {
        const QByteArray slow = lvtest::progressiveJpeg(1600, 1600, 2000);
        // The header must pass, so that the refusals below can only come from the decode itself.
        QVERIFY(kw::readPictureHeader(slow).ok());
        // The last argument is the time allowed, in milliseconds.
        const kw::DecodedPicture timedOut = kw::decodePicture(slow, QSize(450, 450), kw::PictureFit::KeepAspect, 200);
        QVERIFY2(timedOut.refusal == PictureRefusal::TimedOut, qPrintable(kw::pictureRefusalText(timedOut.refusal)));
        QVERIFY(timedOut.image.isNull());

        // Already set when the decode starts, and the full time is allowed, so the answer has to
        // be Cancelled and not TimedOut.
        const std::atomic<bool> cancelled{true};
        const kw::DecodedPicture stopped =
            kw::decodePicture(slow, QSize(450, 450), kw::PictureFit::KeepAspect, kw::PictureDecodeTimeMs, &cancelled);
        QVERIFY(stopped.refusal == PictureRefusal::Cancelled);

        // The same kind of picture with a few repeats decodes in its time.
        QVERIFY(kw::decodePicture(lvtest::progressiveJpeg(160, 160, 3), QSize(450, 450)).ok());
    }

    // Six pictures that each hold 64 MB while they decode: never two at once.
    void workersTogetherHoldNoMoreThanTheirBudget()
    {
        // 4096 x 2100 pixels at 8 bytes each are 68,812,800 bytes for one decode.
        const QByteArray gif = lvtest::gifBytes(4096, 2100);
        const kw::PictureHeader header = kw::readPictureHeader(gif);
        QVERIFY(header.ok());
        // The test rests on this: if two fitted in the budget together, running them side by side
        // would be allowed and the peak would prove nothing.
        QVERIFY(2 * header.wholeBytes > kw::MaxDecoderBytes);
        // Starts the peak afresh, so that a decode from an earlier test cannot supply it.
        kw::mostDecoderBytesHeld(true);
        QObject context;
        // Counts only pictures that decoded, so a refusal among them makes the wait run out.
        int answered = 0;
        for (int i = 0; i < 6; ++i)
            kw::decodePictureLater(gif, QSize(100, 50), kw::PictureFit::KeepAspect, &context,
                                   [&](const kw::DecodedPicture &picture) { answered += picture.ok() ? 1 : 0; });
        QTRY_COMPARE_WITH_TIMEOUT(answered, 6, 60000);
        const qint64 most = kw::mostDecoderBytesHeld();
        // The lower bound shows that a decode was charged at all, the upper one that the workers
        // stayed within their shared budget.
        QVERIFY2(most >= header.wholeBytes && most <= kw::MaxDecoderBytes, qPrintable(QString::number(most)));
        // Each charge must be returned, or later decodes would wait for room that never comes
        // free.
        QCOMPARE(kw::decoderBytesHeld(), 0);
    }

    void decodeStopsWhenItsWindowGoes()
    {
        // Long enough that only the cancel can end it in the wait below.
        kw::setPictureDecodeTimeForTesting(10 * kw::PictureDecodeTimeMs);
        auto *context = new QObject;
        bool answered = false;
        kw::decodePictureLater(lvtest::progressiveJpeg(1600, 1600, 20000), QSize(450, 450),
                               kw::PictureFit::KeepAspect, context, [&](const kw::DecodedPicture &) { answered = true; });
        // Waits until the decode holds memory and so has begun. Deleting the context earlier would
        // only test dropping a queued job.
        QTRY_VERIFY(kw::decoderBytesHeld() > 0);
        delete context;
        // The wait lasts one normal decode time and the limit was raised to ten, so reaching zero
        // here cannot be a timeout.
        QTRY_COMPARE_WITH_TIMEOUT(kw::decoderBytesHeld(), 0, kw::PictureDecodeTimeMs);
        // Zero goes back to the normal time, which the tests after this one expect.
        kw::setPictureDecodeTimeForTesting(0);
        // A later decode on the same workers is the sign that the first one's
        // answer would have come.
        QObject other;
        bool later = false;
        kw::decodePictureLater(lvtest::bombPng(600, 600), QSize(50, 50), kw::PictureFit::KeepAspect, &other,
                               [&](const kw::DecodedPicture &) { later = true; });
        QTRY_VERIFY(later);
        QCoreApplication::processEvents();
        QVERIFY(!answered);
    }

    // A sender with many slow pictures and one with a normal picture: the
    // normal one is decoded at the next free turn, not after all the slow ones.
    void slowSenderDoesNotHoldBackAnother()
    {
        // One second for each slow picture keeps the whole run well inside the wait below.
        kw::setPictureDecodeTimeForTesting(1000);
        const QByteArray slow = lvtest::progressiveJpeg(1600, 1600, 2000);
        QObject slowSender;
        QObject otherSender;
        // Answers are kept in the order they arrive, and the last check depends on it. With two
        // threads the normal picture may stand at index 3 at most, the fourth of seven.
        QStringList answers;
        for (int i = 0; i < 6; ++i)
            kw::decodePictureLater(slow, QSize(450, 450), kw::PictureFit::KeepAspect, &slowSender,
                                   [&](const kw::DecodedPicture &picture) {
                                       // Anything but a timeout is recorded by its own text, so it
                                       // spoils the count of slow answers and shows in the failure
                                       // message.
                                       answers << (picture.refusal == PictureRefusal::TimedOut
                                                       ? QStringLiteral("slow")
                                                       : kw::pictureRefusalText(picture.refusal));
                                   });
        // Queued last on purpose: a plain first-come queue would answer it after the six slow
        // ones.
        kw::decodePictureLater(lvtest::bombPng(600, 600), QSize(450, 450), kw::PictureFit::KeepAspect, &otherSender,
                               [&](const kw::DecodedPicture &picture) {
                                   answers << (picture.ok() ? QStringLiteral("normal") : QStringLiteral("refused"));
                               });
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 7, 60000);
        kw::setPictureDecodeTimeForTesting(0);
        QCOMPARE(answers.count(QStringLiteral("slow")), 6);
        // Both threads were busy with the first two slow ones; the normal
        // picture takes the next free turn.
        QVERIFY2(answers.indexOf(QStringLiteral("normal")) <= kw::PictureDecodeThreads + 1,
                 qPrintable(answers.join(QLatin1Char(' '))));
    }

    void accountLetsGoOfPicturesOffScreenLeastRecentlyShownFirst()
    {
        // Letting go only notes the name here. The account must take the charge off by itself,
        // which the checks of used() confirm.
        struct Holder : kw::PictureAccount::Holder
        {
            QSet<QString> onScreen;
            QStringList letGo;
            bool pictureOnScreen(const QString &name) const override { return onScreen.contains(name); }
            void letPictureGo(const QString &name) override { letGo << name; }
        };
        // Two holders share one budget, so making room for a picture of one can cost the other.
        Holder a;
        Holder b;
        // The budget is in pixels. Each 20 x 20 picture costs 400, so two fit and a third does
        // not.
        kw::PictureAccount account(1000);
        QVERIFY(account.take(&a, QStringLiteral("one"), QSize(20, 20)));
        QVERIFY(account.take(&b, QStringLiteral("two"), QSize(20, 20)));
        // Moves "one" ahead of "two" in the order, though it was taken first.
        account.shown(&a, QStringLiteral("one"));
        // "two" was shown least recently: it goes to make room.
        QVERIFY(account.take(&a, QStringLiteral("three"), QSize(20, 20)));
        QCOMPARE(b.letGo, QStringList{QStringLiteral("two")});
        QVERIFY(a.letGo.isEmpty());
        // 800 held and 400 asked for would make 1200; without "two" it is 400 + 400.
        QCOMPARE(account.used(), 800);
        QVERIFY(!account.holds(&b, QStringLiteral("two")));

        // Pictures on screen are never let go: with all of them there, a new
        // one is not taken and costs nobody anything.
        a.onScreen = {QStringLiteral("one"), QStringLiteral("three")};
        // 15 x 20 is 300, and 800 + 300 is over 1000 with nothing that may go. The 200 of the next
        // try bring it to exactly 1000, which is allowed.
        QVERIFY(!account.take(&b, QStringLiteral("four"), QSize(15, 20)));
        QCOMPARE(account.used(), 800);
        QVERIFY(a.letGo.isEmpty());
        QVERIFY(account.take(&b, QStringLiteral("four"), QSize(10, 20)));
        QCOMPARE(account.usedBy(&b), 200);

        // Off screen again, the older of a's pictures goes first.
        a.onScreen.clear();
        // Needs 400 with the budget full. Dropping "one" frees just that, so the search stops
        // there and "three" and "four" stay.
        QVERIFY(account.take(&b, QStringLiteral("five"), QSize(20, 20)));
        QCOMPARE(a.letGo, QStringList{QStringLiteral("one")});
        // 1600 pixels are more than the whole budget, so no amount of letting go would help. The
        // 500 checked below shows that "five" was not given up for it.
        QVERIFY(!account.take(&b, QStringLiteral("huge"), QSize(40, 40)));

        // Charged again at another size, a picture is charged once.
        QVERIFY(account.take(&b, QStringLiteral("four"), QSize(5, 20)));
        // 400 for "five" and 100 for "four" at its new size; the former 200 no longer count.
        QCOMPARE(account.usedBy(&b), 500);
        account.giveBack(&b, QStringLiteral("five"));
        // giveBack ends the charge of one picture, forget that of everything a holder has. What
        // remains is the 100 of "four".
        account.forget(&a);
        QCOMPARE(account.used(), 100);
        // The account the client shares must run on the real budget, not on a small one as here.
        QCOMPARE(kw::PictureAccount::client().budget(), kw::MaxDecodedPicturePixels);
    }

    void pictureFileIsReadOnlyWhenRegular()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("bomb.png"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(lvtest::bombPng(5600, 5600));
        // Closing flushes the file; before that, part of the bytes could still sit in the buffer
        // when the path is opened for reading.
        out.close();
        const kw::DecodedPicture picture = kw::readPictureFile(file, QSize(60, 60), kw::PictureFit::Fill);
        QVERIFY(picture.ok());
        QCOMPARE(picture.image.size(), QSize(60, 60));

        const QString fifo = dir.filePath(QStringLiteral("fifo.png"));
        // No one ever writes to this FIFO, so a plain blocking open for reading would hang the
        // test instead of failing it.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QCOMPARE(kw::readPictureFile(fifo, QSize(60, 60)).refusal, PictureRefusal::NotAPicture);
        // A missing file gets the same answer as one of the wrong kind, so callers have a single
        // case to handle.
        QCOMPARE(kw::readPictureFile(dir.filePath(QStringLiteral("none.png")), QSize(60, 60)).refusal,
                 PictureRefusal::NotAPicture);
    }
};

// Answers from the workers need only the event loop of a core application, not a display.
QTEST_GUILESS_MAIN(TestPictureReader)
#include "tst_picturereader.moc"
