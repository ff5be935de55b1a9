/*
 * Each table row becomes one GET against the local server, under its own byte cap, deadline and
 * optional caller budget. outcome() starts the request, reaches the watcher through the reply, and
 * compares the verdict and kept body once the reply has finished. The server, manager and expected
 * body are shared by the rows, so initTestCase() has to prepare them first.
 */
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

#include "lvhttpget.h"
#include "lvhttpserver.h"

// QTest keeps table cells as QVariant, so the enum must be a known metatype for addColumn() and
// QFETCH.
Q_DECLARE_METATYPE(lv::BoundedGet::Outcome)

// The bounded GET every download of ours goes through: what it keeps and
// why it gives up, against the local HTTP server.
class TestLvHttpGet : public QObject
{
    Q_OBJECT

private:
    lvtest::HttpServer m_server;
    QNetworkAccessManager m_manager;
    QByteArray m_body = QByteArray("0123456789abcdef").repeated(8192); // 128 KiB

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        m_server.putFile(QStringLiteral("file.bin"), m_body);
        m_manager.setProxy(QNetworkProxy::NoProxy);
    }

    void outcome_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<int>("totalMs");
        QTest::addColumn<qint64>("takeUpTo"); // the caller refuses past this many bytes; -1 keeps the body
        QTest::addColumn<lv::BoundedGet::Outcome>("outcome");

        using O = lv::BoundedGet::Outcome;
        const qint64 size = m_body.size();
        // The cap is inclusive: 131072 bytes against a cap of 131072 still count as whole.
        QTest::newRow("whole at the cap") << "/file.bin" << size << 0 << qint64(-1) << O::Whole;
        QTest::newRow("announced past the cap") << "/file.bin" << size - 1 << 0 << qint64(-1) << O::TooLarge;
        // With no length announced, the excess shows only by counting: 131072 bytes arrive against
        // a cap of 131071.
        QTest::newRow("unannounced, one byte past the cap")
            << "/fault/nolength/file.bin" << size - 1 << 0 << qint64(-1) << O::TooLarge;
        QTest::newRow("redirect not followed") << "/fault/redirect/file.bin" << size << 0 << qint64(-1) << O::Failed;
        QTest::newRow("404") << "/fault/404/file.bin" << size << 0 << qint64(-1) << O::Failed;
        QTest::newRow("dripping past the whole deadline")
            << "/fault/trickle/20/file.bin" << size << 400 << qint64(-1) << O::TimedOut;
        // The cap alone would let this body through, so TooLarge can come only from the callback
        // returning false.
        QTest::newRow("the caller's own budget refuses")
            << "/file.bin" << size << 0 << qint64(1024) << O::TooLarge;
    }

    void outcome()
    {
        QFETCH(QString, path);
        QFETCH(qint64, maxBytes);
        QFETCH(int, totalMs);
        QFETCH(qint64, takeUpTo);
        QFETCH(lv::BoundedGet::Outcome, outcome);

        const QNetworkRequest request = lv::BoundedGet::request(QUrl(m_server.url(path)), 5000);
        QNetworkReply *reply = lv::BoundedGet::start(&m_manager, request, {maxBytes, totalMs});
        QVERIFY(reply);
        lv::BoundedGet *watch = lv::BoundedGet::of(reply);
        QVERIFY(watch);
        qint64 taken = 0;
        int afterRefusal = 0;
        if (takeUpTo >= 0) {
            // The refusing call itself leaves taken above takeUpTo, so a further call would be
            // counted. With 1024, a first piece of 4096 bytes returns false and a second makes
            // afterRefusal 1.
            watch->setTake([&taken, &afterRefusal, takeUpTo](QByteArray piece) {
                if (taken > takeUpTo)
                    ++afterRefusal;
                taken += piece.size();
                return taken <= takeUpTo;
            });
        }
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));

        QCOMPARE(watch->outcome(), outcome);
        const QByteArray body = watch->takeBody();
        // Any outcome but Whole must leave an empty body, so a partial download can't pass for a
        // file.
        QCOMPARE(body, outcome == lv::BoundedGet::Outcome::Whole ? m_body : QByteArray());
        // Once refused, nothing more is handed over.
        QCOMPARE(afterRefusal, 0);
        delete reply;
    }
};

QTEST_MAIN(TestLvHttpGet)
#include "tst_lvhttpget.moc"
