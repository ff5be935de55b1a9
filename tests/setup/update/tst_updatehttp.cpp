#include <QElapsedTimer>
#include <QTest>

#include "lvhttpserver.h"
#include "updatehttpclient.h"

// The updater's downloads: only complete 2xx answers of http/https
// addresses, within their size and time limits, asked like the old client.
class TestUpdateHttp : public QObject
{
    Q_OBJECT

private:
    lvtest::HttpServer m_server;
    QByteArray m_body = QByteArray("0123456789abcdef").repeated(4096); // 64 KiB

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        m_server.putFile(QStringLiteral("file.bin"), m_body);
        // A silent server must not hold a test for the real 30 s.
        UpdateHttpClient::setTimeoutsForTesting(1500, 0);
    }

    void get_data()
    {
        QTest::addColumn<QString>("address"); // path on the server, or a whole address
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("announced"); // passed to begin; -2: begin not called
        QTest::addColumn<bool>("sent"); // false: refused before anything goes out

        const qint64 size = m_body.size();
        QTest::newRow("complete") << "/file.bin" << size << true << size << true;
        QTest::newRow("no Content-Length") << "/fault/nolength/file.bin" << size << true << qint64(-1) << true;
        QTest::newRow("404") << "/fault/404/file.bin" << size << false << qint64(-2) << true;
        QTest::newRow("redirect not followed") << "/fault/redirect/file.bin" << size << false << qint64(-2) << true;
        QTest::newRow("announced too large") << "/file.bin" << size - 1 << false << qint64(-2) << true;
        QTest::newRow("unannounced too large") << "/fault/nolength/file.bin" << size - 1 << false << qint64(-1) << true;
        QTest::newRow("server silent: transfer time-out") << "/fault/never/file.bin" << size << false << qint64(-2)
                                                         << true;
        QTest::newRow("file address refused") << "file:///etc/passwd" << size << false << qint64(-2) << false;
        QTest::newRow("ftp refused") << "ftp://127.0.0.1/file.bin" << size << false << qint64(-2) << false;
        QTest::newRow("no scheme refused") << "127.0.0.1/file.bin" << size << false << qint64(-2) << false;
    }

    void get()
    {
        QFETCH(QString, address);
        QFETCH(qint64, maxBytes);
        QFETCH(bool, ok);
        QFETCH(qint64, announced);
        QFETCH(bool, sent);

        const int before = m_server.requests().size();
        UpdateHttpClient http(maxBytes, 0);
        qint64 begun = -2;
        qint64 last = 0;
        int ends = 0;
        http.setProgress([&](qint64 max) { begun = max; }, [&](qint64 n) { last = n; }, [&] { ++ends; });
        QByteArray body("untouched");
        const QString url = address.startsWith('/') ? m_server.url(address) : address;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(http.get(url, &body), ok);
        QVERIFY(clock.elapsed() < 10000);
        QCOMPARE(body, ok ? m_body : QByteArray("untouched"));
        QCOMPARE(http.errorString().isEmpty(), ok);
        QCOMPARE(begun, announced);
        QCOMPARE(ends, ok ? 1 : 0);
        if (ok)
            QCOMPARE(last, m_body.size());
        // Only the address asked, and only when it may be asked: a followed
        // redirect would show as a request for its target. Qt itself may
        // send a GET once more when the server's close reaches it before
        // the answer does, so how many is not ours to count.
        const QStringList asked = m_server.requests().mid(before);
        QCOMPARE(!asked.isEmpty(), sent);
        for (const QString &path : asked)
            QCOMPARE(path, address);
    }

    void wholeTransferLimit()
    {
        UpdateHttpClient::setTimeoutsForTesting(60000, 0);
        UpdateHttpClient http(m_body.size(), 800);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!http.get(m_server.url("/fault/slow/5000/file.bin"), nullptr));
        QVERIFY(clock.elapsed() < 4000);
        UpdateHttpClient::setTimeoutsForTesting(1500, 0);
    }

    void askedLikeTheOldClient()
    {
        UpdateHttpClient http(m_body.size(), 0);
        QVERIFY(http.get(m_server.url("/file.bin?headers"), nullptr));
        QCOMPARE(m_server.lastRequestField("path"), QStringLiteral("/file.bin?headers"));
        QCOMPARE(m_server.lastRequestField("accept"), QStringLiteral("text/html, */*"));
        QCOMPARE(m_server.lastRequestField("user-agent"), QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"));
    }
};

QTEST_GUILESS_MAIN(TestUpdateHttp)
#include "tst_updatehttp.moc"
