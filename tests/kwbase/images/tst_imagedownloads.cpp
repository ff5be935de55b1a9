#include <QTest>

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>

#include <memory>
#include <vector>

#include "kwmetatypes.h"
#include "kwpicturedownload.h"
#include "kwpicturefiles.h"
#include "kwpicturereader.h"
#include "lvhttpserver.h"
#include "lvtestenv.h"
#include "picturebombs.h"
#include "pngbytes.h"
#include "zkfriendsdatas.h"
#include "zkhpmanager.h"
#include "zkloadimgfromurl.h"
#include "zkmessagemanager.h"

using lvtest::HttpServer;

namespace {

// Threads of this process whose name starts with `prefix`.
int threadsNamed(const QByteArray &prefix)
{
    int n = 0;
    for (const QString &tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith(prefix))
            ++n;
    }
    return n;
}

} // namespace

// Picture downloads against the loopback HTTP server: what is saved, what is
// announced, and what a failure, a silent server or an earlier batch does.
class TestImageDownloads : public QObject
{
    Q_OBJECT

    static constexpr int ShortTimeoutMs = 2000;

    LvTestEnv m_env;
    HttpServer m_http;
    int m_seq = 0;

    // A fresh path per use, so request counts and files of one case never
    // mix with another's.
    QString fresh(const QString &name) { return QStringLiteral("c%1/%2").arg(++m_seq).arg(name); }

    QString gate() { return QStringLiteral("gate%1").arg(++m_seq); }

    // The addresses a manager has finished since this object was made: a
    // reply left over from an earlier case must not pass for this case's.
    struct FinishedAddresses
    {
        explicit FinishedAddresses(QNetworkAccessManager *manager)
            : m_connection(QObject::connect(manager, &QNetworkAccessManager::finished,
                                            [this](QNetworkReply *reply) {
                                                m_done << reply->url().toString();
                                                if (reply->error() != QNetworkReply::NoError)
                                                    m_errors << reply->url().toString() + QStringLiteral(": ")
                                                                    + reply->errorString();
                                            }))
        {
        }
        ~FinishedAddresses() { QObject::disconnect(m_connection); }
        bool all(const QStringList &addresses) const
        {
            for (const QString &a : addresses) {
                if (!m_done.contains(QUrl(a).toString()))
                    return false;
            }
            return true;
        }
        QStringList m_done;
        QStringList m_errors;
        QMetaObject::Connection m_connection;
    };

    // The server path that holds `path` back until `gate` is released.
    static QString heldPath(const QString &gate, const QString &path)
    {
        return QStringLiteral("/fault/hold/%1/%2").arg(gate, path);
    }

    // One row per way a single picture address can answer: the path prefix of
    // the fault ("" for a good picture) and whether the picture is saved.
    static void answerRows()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("announced");
        QTest::newRow("200") << "" << true;
        QTest::newRow("404") << "fault/404/" << false;
        QTest::newRow("not a picture") << "fault/notpicture/" << false;
        QTest::newRow("never") << "fault/never/" << false;
    }

    // Only a server that never answers needs the short time-out; an answer that
    // comes must not be cut off because the machine is busy with other tests.
    static auto timeoutForRow(const QString &prefix)
    {
        kw::setPictureTimeoutForTesting(prefix.contains(QLatin1String("never")) ? ShortTimeoutMs : 30000);
        return qScopeGuard([] { kw::setPictureTimeoutForTesting(ShortTimeoutMs); });
    }

    // Runs the event loop, without the pauses of QTest::qWait, until `done`.
    static bool runUntil(const std::function<bool()> &done, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.hasExpired(timeoutMs))
                return false;
            QEventLoop loop;
            QTimer::singleShot(5, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return true;
    }

    static QColor colourOf(const QString &file)
    {
        QImage image(file);
        return image.isNull() ? QColor() : image.pixelColor(0, 0);
    }

private slots:
    void initTestCase()
    {
        kw::registerMetaTypes();
        // A silent server must not keep the suite waiting for the real time-out;
        // a loaded machine must still fetch a small picture well within it.
        kw::setPictureTimeoutForTesting(ShortTimeoutMs);
        QVERIFY(m_http.start());
    }

    void cleanupTestCase() { kw::setPictureTimeoutForTesting(0); }

    void listModeMapsEachAnsweredAddress_data()
    {
        // Each row: the faults of the addresses (path prefix, "" for a good
        // picture) and which of them must come back as files.
        QTest::addColumn<QStringList>("prefixes");
        QTest::addColumn<QList<bool>>("saved");
        QTest::newRow("all good") << QStringList{"", ""} << QList<bool>{true, true};
        QTest::newRow("one of three 404") << QStringList{"", "fault/404/", ""} << QList<bool>{true, false, true};
        QTest::newRow("not a picture") << QStringList{"fault/notpicture/", ""} << QList<bool>{false, true};
        QTest::newRow("never answers") << QStringList{"fault/never/", ""} << QList<bool>{false, true};
        QTest::newRow("redirect not followed") << QStringList{"fault/redirect/"} << QList<bool>{false};
        QTest::newRow("slow but answers") << QStringList{"fault/slow/100/"} << QList<bool>{true};
    }
    void listModeMapsEachAnsweredAddress()
    {
        QFETCH(QStringList, prefixes);
        QFETCH(QList<bool>, saved);
        QStringList urls;
        for (const QString &prefix : prefixes) {
            const QString path = fresh(QStringLiteral("p.png"));
            m_http.putFile(path, lvtest::pngBytes(20, 10));
            urls << m_http.url(QLatin1Char('/') + prefix + path);
        }
        ZKLoadImgFromUrl loader(nullptr, false);
        QSignalSpy finished(&loader, &ZKLoadImgFromUrl::signalFinished);
        FinishedAddresses handled(kw::pictureManager());
        loader.setImgList(urls);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        const MapStrToStr files = finished.at(0).at(0).value<MapStrToStr>();
        for (int i = 0; i < urls.size(); ++i) {
            QCOMPARE(files.contains(urls[i]), saved[i]);
            if (saved[i]) {
                QCOMPARE(files.value(urls[i]), kw::localPictureFile(urls[i]));
                QCOMPARE(QImage(files.value(urls[i])).size(), QSize(20, 10));
            } else {
                // A body that is no picture is never left behind as a file.
                QVERIFY(!QFile::exists(kw::localPictureFile(urls[i])));
            }
        }
        QVERIFY(!files.contains(QString()) || saved.contains(false));
        QCOMPARE(files.value(QString()), QString());
        // Every reply has come back, and the list was reported once.
        QTRY_VERIFY(handled.all(urls));
        QCOMPARE(finished.count(), 1);
    }

    void sameAddressTwiceDownloadsOnce()
    {
        const QString path = fresh(QStringLiteral("twice.png"));
        const QString url = m_http.putFile(path, lvtest::pngBytes(5, 5));
        ZKLoadImgFromUrl loader(nullptr, false);
        QSignalSpy finished(&loader, &ZKLoadImgFromUrl::signalFinished);
        loader.setImgList({url, url});
        QTRY_COMPARE(finished.count(), 1);
        const MapStrToStr files = finished.at(0).at(0).value<MapStrToStr>();
        QCOMPARE(files.size(), 1);
        QCOMPARE(files.value(url), kw::localPictureFile(url));
        QCOMPARE(m_http.requestCount(QLatin1Char('/') + path), 1);
    }

    void twoAddressesWithOneFileNameKeepTheirOwnPictures()
    {
        const QString a = m_http.putFile(fresh(QStringLiteral("same.png")), lvtest::pngBytes(4, 4, "#ff0000"));
        const QString b = m_http.putFile(fresh(QStringLiteral("same.png")), lvtest::pngBytes(4, 4, "#0000ff"));
        ZKLoadImgFromUrl loader(nullptr, false);
        QSignalSpy finished(&loader, &ZKLoadImgFromUrl::signalFinished);
        loader.setImgList({a, b});
        QTRY_COMPARE(finished.count(), 1);
        const MapStrToStr files = finished.at(0).at(0).value<MapStrToStr>();
        QVERIFY(files.value(a) != files.value(b));
        QCOMPARE(colourOf(files.value(a)), QColor(Qt::red));
        QCOMPARE(colourOf(files.value(b)), QColor(Qt::blue));
    }

    void onlyWebAddressesAreFetched_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("file") << "file:///etc/hostname";
        QTest::newRow("ftp") << "ftp://127.0.0.1/p.png";
        QTest::newRow("data") << "data:image/png;base64,AAAA";
        QTest::newRow("no scheme") << "127.0.0.1/p.png";
        QTest::newRow("empty") << "";
    }
    void onlyWebAddressesAreFetched()
    {
        QFETCH(QString, address);
        ZKLoadImgFromUrl loader(nullptr, false);
        QSignalSpy finished(&loader, &ZKLoadImgFromUrl::signalFinished);
        loader.setImgList({address});
        // Reported after setImgList returns, so a caller connected afterwards still hears it.
        QCOMPARE(finished.count(), 0);
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(!finished.at(0).at(0).value<MapStrToStr>().contains(address) || address.isEmpty());
        QCOMPARE(finished.at(0).at(0).value<MapStrToStr>().value(address), QString());

        // In icon mode a refused address says nothing: a good picture asked
        // after it is the only one announced.
        const QString good = m_http.putFile(fresh(QStringLiteral("after.png")), lvtest::pngBytes(3, 3));
        ZKLoadImgFromUrl icons(nullptr, true);
        QSignalSpy iconPath(&icons, &ZKLoadImgFromUrl::signalIconPath);
        icons.setImgList({address, good});
        QTRY_COMPARE(iconPath.count(), 1);
        QCOMPARE(iconPath.at(0).at(0).toString(), good);
    }

    void emptyListReportsNothing()
    {
        const QString url = m_http.putFile(fresh(QStringLiteral("e.png")), lvtest::pngBytes(3, 3));
        ZKLoadImgFromUrl loader(nullptr, false);
        QSignalSpy finished(&loader, &ZKLoadImgFromUrl::signalFinished);
        loader.setImgList({});
        loader.setImgList({url});
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).value<MapStrToStr>().keys(), QStringList{url});
    }

    void repliesOfAnEarlierBatchNeverCountTowardALaterOne()
    {
        const QString early = fresh(QStringLiteral("early.png"));
        const QString held = fresh(QStringLiteral("held.png"));
        const QString quick = fresh(QStringLiteral("quick.png"));
        for (const QString &p : {early, held, quick})
            m_http.putFile(p, lvtest::pngBytes(6, 6));
        const QString gateA = gate();
        const QString gateB = gate();
        const QString earlyUrl = m_http.url(heldPath(gateA, early));
        const QString heldUrl = m_http.url(heldPath(gateB, held));
        const QString quickUrl = m_http.url(QLatin1Char('/') + quick);

        ZKLoadImgFromUrl loader(nullptr, false);
        QSignalSpy finished(&loader, &ZKLoadImgFromUrl::signalFinished);
        QVERIFY(kw::pictureManager());
        FinishedAddresses handled(kw::pictureManager());

        loader.setImgList({earlyUrl});
        QTRY_COMPARE(m_http.requestCount(heldPath(gateA, early)), 1);
        loader.setImgList({heldUrl, quickUrl});
        QTRY_VERIFY(handled.all({quickUrl}));
        QVERIFY(m_http.release(gateA));
        QTRY_VERIFY(handled.all({earlyUrl})); // the earlier batch's reply
        QCOMPARE(finished.count(), 0);
        QVERIFY(m_http.release(gateB));
        QTRY_COMPARE(finished.count(), 1);
        const MapStrToStr files = finished.at(0).at(0).value<MapStrToStr>();
        QStringList expected{heldUrl, quickUrl};
        expected.sort();
        QCOMPARE(files.keys(), expected);
    }

    void deletedLoaderReportsNothing()
    {
        const QString held = gate();
        const QString path = fresh(QStringLiteral("gone.png"));
        m_http.putFile(path, lvtest::pngBytes(6, 6));
        const QString heldAt = heldPath(held, path);
        int reports = 0;
        auto *loader = new ZKLoadImgFromUrl(nullptr, false);
        connect(loader, &ZKLoadImgFromUrl::signalFinished, this, [&reports] { ++reports; });
        loader->setImgList({m_http.url(heldAt)});
        QTRY_COMPARE(m_http.requestCount(heldAt), 1);
        delete loader;
        QVERIFY(m_http.release(held));
        // The held answer has gone out once a second request behind the same
        // gate is answered; whatever it could have caused is then queued.
        ZKLoadImgFromUrl witness(nullptr, false);
        QSignalSpy witnessed(&witness, &ZKLoadImgFromUrl::signalFinished);
        witness.setImgList({m_http.url(heldAt)});
        QTRY_COMPARE(witnessed.count(), 1);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(reports, 0);
    }

    void iconModeAnnouncesEachSavedPicture_data()
    {
        answerRows();
    }
    void iconModeAnnouncesEachSavedPicture()
    {
        QFETCH(QString, prefix);
        QFETCH(bool, announced);
        const auto restore = timeoutForRow(prefix);
        const QString path = fresh(QStringLiteral("icon.png"));
        m_http.putFile(path, lvtest::pngBytes(16, 16));
        const QString url = m_http.url(QLatin1Char('/') + prefix + path);
        ZKLoadImgFromUrl loader(nullptr, true);
        QSignalSpy iconPath(&loader, &ZKLoadImgFromUrl::signalIconPath);
        QSignalSpy finished(&loader, &ZKLoadImgFromUrl::signalFinished);
        FinishedAddresses handled(kw::pictureManager());
        loader.setImgList({url});
        QTRY_VERIFY_WITH_TIMEOUT(handled.all({url}), 40000);
        QCOMPARE(iconPath.count(), announced ? 1 : 0);
        if (announced) {
            QCOMPARE(iconPath.at(0).at(0).toString(), url);
            QCOMPARE(iconPath.at(0).at(1).toString(), kw::localPictureFile(url));
            QCOMPARE(QImage(kw::localPictureFile(url)).size(), QSize(16, 16));
        }
        QCOMPARE(QFile::exists(kw::localPictureFile(url)), announced);
        QCOMPARE(finished.count(), 0);
    }

    void oversizedOrTricklingPictureIsCutOff_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("timeoutMs");
        // Only its size can stop the first: its time-out lies far beyond the wait below.
        QTest::newRow("1 GiB body") << "fault/huge/" << 600000;
        QTest::newRow("trickling body") << "fault/trickle/50/" << 400;
    }
    void oversizedOrTricklingPictureIsCutOff()
    {
        QFETCH(QString, prefix);
        QFETCH(int, timeoutMs);
        kw::setPictureTimeoutForTesting(timeoutMs);
        const auto restore = qScopeGuard([] { kw::setPictureTimeoutForTesting(ShortTimeoutMs); });
        const QString path = fresh(QStringLiteral("big_60.png"));
        m_http.putFile(path, lvtest::pngBytes(60, 60));
        const QString url = m_http.url(QLatin1Char('/') + prefix + path);

        // Every downloader at once: the message centre's lists and icons, and head photos.
        ZKLoadImgFromUrl list(nullptr, false);
        ZKLoadImgFromUrl icons(nullptr, true);
        ZKHpManager *hp = ZKHpManager::headPhotoInstance();
        QSignalSpy finished(&list, &ZKLoadImgFromUrl::signalFinished);
        QSignalSpy iconPath(&icons, &ZKLoadImgFromUrl::signalIconPath);
        QSignalSpy updated(hp, &ZKHpManager::updateImg);
        // One manager serves them all: the address finishes once for each.
        FinishedAddresses handled(kw::pictureManager());
        list.setImgList({url});
        icons.setImgList({url});
        hp->startDownload({url});
        // A real event loop, as the client runs: the body arrives as fast as it is read.
        QVERIFY(runUntil([&] { return finished.count() == 1 && handled.m_done.count(QUrl(url).toString()) == 3; },
                         20000));
        QVERIFY(finished.at(0).at(0).value<MapStrToStr>().value(url).isEmpty());
        QCOMPARE(iconPath.count(), 0);
        QCOMPARE(updated.count(), 0);
        QVERIFY(!QFile::exists(kw::localPictureFile(url)));
        QVERIFY(!QFile::exists(kw::localHeadPhotoFile(url)));
        if (prefix.contains(QLatin1String("huge"))) {
            // Each downloader stopped reading soon after the limit: one that
            // read on would keep its manager's other downloads waiting.
            QList<qint64> sent;
            QTRY_VERIFY_WITH_TIMEOUT((sent = m_http.hugeBodiesSent()).size() == 3, 20000);
            for (qint64 bytes : sent)
                QVERIFY2(bytes < 4 * kw::MaxPictureBytes, qPrintable(QString::number(bytes)));
        }
    }

    // The friends window asks for every missing photo whenever a card or a
    // token comes: a photo still on its way is not fetched a second time, but
    // one asked for after it finished is.
    void headPhotoAskedForAgainWhileUnderWayIsFetchedOnce()
    {
        const QString held = gate();
        const QString path = fresh(QStringLiteral("again_60.png"));
        m_http.putFile(path, lvtest::pngBytes(60, 60));
        const QString url = m_http.url(heldPath(held, path));
        ZKHpManager *hp = ZKHpManager::headPhotoInstance();
        FinishedAddresses handled(kw::pictureManager());
        hp->startDownload({url});
        // A loaded machine may take longer than QTRY's five seconds.
        QTRY_VERIFY2_WITH_TIMEOUT(m_http.requests().filter(path).size() == 1,
                                  qPrintable(m_http.requests().join('\n').right(3000)), 60000);
        hp->startDownload({url, url});
        QVERIFY(m_http.release(held));
        QTRY_COMPARE_WITH_TIMEOUT(handled.m_done.count(QUrl(url).toString()), 1, 20000);
        hp->startDownload({url});
        QTRY_COMPARE_WITH_TIMEOUT(handled.m_done.count(QUrl(url).toString()), 2, 20000);
        QCOMPARE(m_http.requests().filter(path).size(), 2);
        zkFriendsDatas::datasInstance()->removeLoadedImgfile(url);
    }

    void headPhotoIsSavedWhereReadersLook_data()
    {
        answerRows();
    }
    void headPhotoIsSavedWhereReadersLook()
    {
        QFETCH(QString, prefix);
        QFETCH(bool, announced);
        const auto restore = timeoutForRow(prefix);
        const QString folder = QStringLiteral("avatar%1/").arg(++m_seq);
        m_http.putFile(folder + QStringLiteral("abc_60.png"), lvtest::pngBytes(60, 60));
        m_http.putFile(folder + QStringLiteral("abc_22.png"), lvtest::pngBytes(22, 22));
        const QString avatar = m_http.url(QLatin1Char('/') + prefix + folder + QStringLiteral("abc_60.png?v=2"));
        const QString small = m_http.url(QLatin1Char('/') + prefix + folder + QStringLiteral("abc_22.png"));

        zkFriendsDatas *store = zkFriendsDatas::datasInstance();
        store->setImgFile(small);
        store->setImgFile(avatar);
        ZKHpManager *hp = ZKHpManager::headPhotoInstance();
        QSignalSpy updated(hp, &ZKHpManager::updateImg);
        FinishedAddresses handled(kw::pictureManager());
        hp->startDownload({small, avatar, QStringLiteral("file:///etc/passwd")});
        QTRY_VERIFY_WITH_TIMEOUT(handled.all({small, avatar}), 40000);
        if (announced)
            QVERIFY2(handled.m_errors.isEmpty(), qPrintable(handled.m_errors.join(QLatin1String("; "))));
        QCOMPARE(updated.count(), announced ? 2 : 0);
        // Saved photos leave the store's list; failed ones stay for the next round.
        QCOMPARE(store->remoteHps().contains(avatar), !announced);
        QCOMPARE(store->remoteHps().contains(small), !announced);
        store->removeLoadedImgfile(avatar);
        store->removeLoadedImgfile(small);
        if (announced) {
            QStringList urls{updated.at(0).at(0).toString(), updated.at(1).at(0).toString()};
            urls.sort();
            QStringList expected{small, avatar};
            expected.sort();
            QCOMPARE(urls, expected);
            QCOMPARE(QImage(kw::localHeadPhotoVariant(avatar, 60)).size(), QSize(60, 60));
            QCOMPARE(QImage(kw::localHeadPhotoVariant(avatar, 22)).size(), QSize(22, 22));
        } else {
            QVERIFY(!QFile::exists(kw::localHeadPhotoVariant(avatar, 60)));
        }
    }

    // Downloads of every kind and of any number of windows share one budget of
    // bytes in flight and one network thread: endless bodies streaming at once
    // never hold more than the budget together, each cut one gives back what
    // it held, and pictures asked for behind them still come.
    void downloadsInFlightShareOneBudget()
    {
        const qint64 budget = 3 * kw::MaxPictureBytes / 2;
        kw::setDownloadBudgetForTesting(budget);
        // Only the budget and the size limit may cut here.
        kw::setPictureTimeoutForTesting(600000);
        const auto restore = qScopeGuard([] {
            kw::setDownloadBudgetForTesting(0);
            kw::setPictureTimeoutForTesting(ShortTimeoutMs);
        });
        QTRY_COMPARE(kw::downloadBytesHeld(), qint64(0));
        kw::resetDownloadPeakForTesting();

        QStringList endless;
        for (int i = 0; i < 24; ++i) {
            const QString path = fresh(QStringLiteral("endless_60.png"));
            m_http.putFile(path, lvtest::pngBytes(60, 60));
            endless << m_http.url(QStringLiteral("/fault/huge/") + path);
        }
        QStringList good;
        for (int i = 0; i < 6; ++i)
            good << m_http.putFile(fresh(QStringLiteral("good.png")), lvtest::pngBytes(12, 12));

        FinishedAddresses handled(kw::pictureManager());
        // Head photos, and a dozen windows each with a loader of its own.
        ZKHpManager::headPhotoInstance()->startDownload(endless.mid(0, 12));
        std::vector<std::unique_ptr<ZKLoadImgFromUrl>> windows;
        for (int i = 0; i < 12; ++i) {
            windows.push_back(std::make_unique<ZKLoadImgFromUrl>(nullptr, i % 2 == 0));
            windows.back()->setImgList({endless.at(12 + i)});
        }
        ZKLoadImgFromUrl later(nullptr, false);
        QSignalSpy laterDone(&later, &ZKLoadImgFromUrl::signalFinished);
        later.setImgList(good);

        QVERIFY(runUntil([&] { return laterDone.count() == 1 && handled.all(endless); }, 60000));
        const MapStrToStr files = laterDone.at(0).at(0).value<MapStrToStr>();
        for (const QString &g : good)
            QVERIFY2(!files.value(g).isEmpty(), qPrintable(g));
        for (const QString &e : endless)
            QVERIFY(!QFile::exists(kw::localHeadPhotoFile(e)) && !QFile::exists(kw::localPictureFile(e)));
        // The budget was reached, and never passed.
        QVERIFY2(kw::downloadBytesPeak() <= budget, qPrintable(QString::number(kw::downloadBytesPeak())));
        QVERIFY2(kw::downloadBytesPeak() > budget / 2, qPrintable(QString::number(kw::downloadBytesPeak())));
        QTRY_COMPARE(kw::downloadBytesHeld(), qint64(0));
        // Every window's downloads ran on the one network thread.
        QCOMPARE(threadsNamed("QNetworkAccess"), 1);
        for (const QString &e : endless.mid(0, 12))
            zkFriendsDatas::datasInstance()->removeLoadedImgfile(e);
    }

    // Cut downloads free much in the network thread's arena: it goes back to
    // the system once the last download of the burst has given its bytes
    // back, a slow one begun meanwhile included, and nothing is held then.
    void memoryGoesBackAfterTheLastDownloadEnds()
    {
        kw::setPictureTimeoutForTesting(600000);
        const auto restore = qScopeGuard([] {
            kw::setPictureTimeoutForTesting(ShortTimeoutMs);
            kw::setMemoryReturnHookForTesting({});
        });
        QTRY_COMPARE(kw::downloadBytesHeld(), qint64(0));
        QElapsedTimer clock;
        clock.start();
        QList<qint64> returned; // when memory went back
        QList<qint64> heldThen;
        kw::setMemoryReturnHookForTesting([&] {
            returned << clock.elapsed();
            heldThen << kw::downloadBytesHeld();
        });

        // A slow body, a byte at a time, already holding bytes when the
        // burst below has given its bytes back.
        const QString path = fresh(QStringLiteral("late.png"));
        m_http.putFile(path, QByteArray(100000, 'x'));
        auto late = std::make_unique<ZKLoadImgFromUrl>(nullptr, false);
        late->setImgList({m_http.url(QStringLiteral("/fault/trickle/5/") + path)});
        QVERIFY(runUntil([&] { return kw::downloadBytesHeld() > 0; }, 30000));

        // Two endless bodies, each cut at the size limit.
        QStringList endless;
        for (int i = 0; i < 2; ++i) {
            const QString path = fresh(QStringLiteral("endless.png"));
            m_http.putFile(path, lvtest::pngBytes(60, 60));
            endless << m_http.url(QStringLiteral("/fault/huge/") + path);
        }
        ZKLoadImgFromUrl burst(nullptr, false);
        QSignalSpy burstDone(&burst, &ZKLoadImgFromUrl::signalFinished);
        burst.setImgList(endless);
        QVERIFY(runUntil([&] { return burstDone.count() == 1; }, 30000));

        // Memory goes back after the burst although the slow one still holds
        // bytes; when it ends, memory goes back again.
        QVERIFY(runUntil([&] { return !returned.isEmpty(); }, 30000));
        QVERIFY(heldThen.first() > 0);
        late.reset();
        const qint64 lateEnded = clock.elapsed();

        QTRY_VERIFY_WITH_TIMEOUT(returned.last() > lateEnded, 30000);
        QCOMPARE(heldThen.last(), qint64(0));
        QCOMPARE(kw::downloadBytesHeld(), qint64(0));
    }

    // A head photo that is not square is saved as the square the windows show,
    // the photo fitted inside with its aspect kept and bands beside it:
    // transparent where the file keeps transparency, white where not.
    void headPhotoIsFittedNotStretched_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("served");
        QTest::addColumn<QRect>("photo"); // where the photo lies in the saved square
        QTest::addColumn<QColor>("band");
        const QColor clear(0, 0, 0, 0);
        QTest::newRow("wide") << "abc_60.png" << QSize(120, 60) << QRect(0, 15, 60, 30) << clear;
        QTest::newRow("tall") << "abc_60.png" << QSize(60, 120) << QRect(15, 0, 30, 60) << clear;
        QTest::newRow("small and wide, enlarged") << "abc_60.png" << QSize(30, 15) << QRect(0, 15, 60, 30) << clear;
        QTest::newRow("small variant") << "abc_22.png" << QSize(44, 22) << QRect(0, 5, 22, 11) << clear;
        QTest::newRow("jpeg name") << "abc_60.jpg" << QSize(120, 60) << QRect(0, 15, 60, 30) << QColor(Qt::white);
    }
    void headPhotoIsFittedNotStretched()
    {
        QFETCH(QString, name);
        QFETCH(QSize, served);
        QFETCH(QRect, photo);
        QFETCH(QColor, band);
        const QString folder = QStringLiteral("fit%1/").arg(++m_seq);
        const QString url = m_http.putFile(folder + name, lvtest::pngBytes(served.width(), served.height(), "#ff0000"));
        ZKHpManager *hp = ZKHpManager::headPhotoInstance();
        QSignalSpy updated(hp, &ZKHpManager::updateImg);
        hp->startDownload({url});
        QTRY_COMPARE_WITH_TIMEOUT(updated.count(), 1, 40000);
        zkFriendsDatas::datasInstance()->removeLoadedImgfile(url);
        const QImage saved(kw::localHeadPhotoFile(url));
        const int side = kw::headPhotoSide(url);
        QCOMPARE(saved.size(), QSize(side, side));
        auto near = [](const QColor &a, const QColor &b) {
            return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue())
                + qAbs(a.alpha() - b.alpha()) < 40;
        };
        // Inside the photo (in from its edges, which JPEG blurs), and the bands beside it.
        const QRect inner = photo.adjusted(3, 3, -3, -3);
        for (const QPoint &p : {inner.topLeft(), inner.bottomRight(), inner.center()})
            QVERIFY2(near(saved.pixelColor(p), Qt::red), qPrintable(saved.pixelColor(p).name(QColor::HexArgb)));
        const QList<QPoint> outside = photo.width() < side
            ? QList<QPoint>{QPoint(0, side / 2), QPoint(side - 1, side / 2), QPoint(photo.left() - 2, side / 2)}
            : QList<QPoint>{QPoint(side / 2, 0), QPoint(side / 2, side - 1), QPoint(side / 2, photo.top() - 2)};
        for (const QPoint &p : outside) {
            const QColor c = saved.pixelColor(p);
            QVERIFY2(band.alpha() == 0 ? c.alpha() == 0 : near(c, band), qPrintable(c.name(QColor::HexArgb)));
        }
    }

    // A head photo declaring 5,600 × 5,600 pixels is kept at the size the
    // windows show it, each variant at its own; one beyond the pixel budget is
    // refused and stays in the list for the next round.
    void headPhotoBombIsSavedAtTheSizeShown()
    {
        const QString folder = QStringLiteral("bomb%1/").arg(++m_seq);
        const QByteArray bomb = lvtest::bombPng(5600, 5600);
        m_http.putFile(folder + QStringLiteral("abc_60.png"), bomb);
        m_http.putFile(folder + QStringLiteral("abc_22.png"), bomb);
        m_http.putFile(folder + QStringLiteral("huge_60.png"), lvtest::bombPng(20000, 20000, true));
        const QString avatar = m_http.url(QLatin1Char('/') + folder + QStringLiteral("abc_60.png"));
        const QString small = m_http.url(QLatin1Char('/') + folder + QStringLiteral("abc_22.png"));
        const QString huge = m_http.url(QLatin1Char('/') + folder + QStringLiteral("huge_60.png"));
        zkFriendsDatas *store = zkFriendsDatas::datasInstance();
        for (const QString &address : {avatar, small, huge})
            store->setImgFile(address);
        ZKHpManager *hp = ZKHpManager::headPhotoInstance();
        QSignalSpy updated(hp, &ZKHpManager::updateImg);
        FinishedAddresses handled(kw::pictureManager());
        hp->startDownload({huge, avatar, small});
        // The huge one is refused by its header, as its reply is handled.
        QTRY_VERIFY_WITH_TIMEOUT(handled.all({huge}), 40000);
        QTRY_COMPARE_WITH_TIMEOUT(updated.count(), 2, 40000);
        QCOMPARE(QImage(kw::localHeadPhotoVariant(avatar, 60)).size(), QSize(60, 60));
        QCOMPARE(QImage(kw::localHeadPhotoVariant(avatar, 22)).size(), QSize(22, 22));
        QVERIFY(QFileInfo(kw::localHeadPhotoVariant(avatar, 60)).size() < 20000);
        QVERIFY(!QFile::exists(kw::localHeadPhotoFile(huge)));
        QVERIFY(store->remoteHps().contains(huge));
        QVERIFY(!store->remoteHps().contains(avatar));
        for (const QString &address : {avatar, small, huge})
            store->removeLoadedImgfile(address);
    }

    // Pictures of the message centre, the games list and cards are kept no
    // larger than a window shows them.
    void downloadedPictureBombIsKeptBounded()
    {
        const QString path = fresh(QStringLiteral("notice.png"));
        m_http.putFile(path, lvtest::bombPng(5600, 2800));
        ZKLoadImgFromUrl loader(nullptr, true);
        QSignalSpy saved(&loader, &ZKLoadImgFromUrl::signalIconPath);
        loader.setImgList({m_http.url(QLatin1Char('/') + path)});
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 40000);
        QCOMPARE(QImage(saved.at(0).at(1).toString()).size(), QSize(kw::MaxKeptPictureSide, kw::MaxKeptPictureSide / 2));
    }

    // Game icons and head photos in ICO are kept and can be read back, as
    // any raster format whose header declares its size.
    void iconsInIcoAreKept()
    {
        QImage red(32, 32, QImage::Format_ARGB32);
        red.fill(Qt::red);
        QByteArray ico;
        QBuffer buffer(&ico);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(red.save(&buffer, "ICO"));

        const QString path = fresh(QStringLiteral("game.ico"));
        m_http.putFile(path, ico);
        ZKLoadImgFromUrl loader(nullptr, true);
        QSignalSpy saved(&loader, &ZKLoadImgFromUrl::signalIconPath);
        loader.setImgList({m_http.url(QLatin1Char('/') + path)});
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 40000);
        const kw::DecodedPicture icon = kw::readPictureFile(saved.at(0).at(1).toString(), QSize(64, 64));
        QVERIFY2(icon.ok(), qPrintable(kw::pictureRefusalText(icon.refusal)));
        QCOMPARE(icon.image.size(), QSize(32, 32));
        QCOMPARE(icon.image.pixelColor(16, 16), QColor(Qt::red));

        const QString folder = QStringLiteral("ico%1/").arg(++m_seq);
        m_http.putFile(folder + QStringLiteral("abc_60.ico"), ico);
        const QString avatar = m_http.url(QLatin1Char('/') + folder + QStringLiteral("abc_60.ico"));
        zkFriendsDatas *store = zkFriendsDatas::datasInstance();
        store->setImgFile(avatar);
        ZKHpManager *hp = ZKHpManager::headPhotoInstance();
        QSignalSpy updated(hp, &ZKHpManager::updateImg);
        hp->startDownload({avatar});
        QTRY_COMPARE_WITH_TIMEOUT(updated.count(), 1, 40000);
        const kw::DecodedPicture photo = kw::readPictureFile(kw::localHeadPhotoFile(avatar), QSize(60, 60));
        QVERIFY2(photo.ok(), qPrintable(kw::pictureRefusalText(photo.refusal)));
        QCOMPARE(photo.image.pixelColor(photo.image.width() / 2, photo.image.height() / 2), QColor(Qt::red));
        store->removeLoadedImgfile(avatar);
    }
};

QTEST_GUILESS_MAIN(TestImageDownloads)
#include "tst_imagedownloads.moc"
