// Which addresses count as web addresses: the only ones opened in the browser
// or downloaded from.
#include <QTest>

#include "lvweb.h"

class TestLvWeb : public QObject
{
    Q_OBJECT

private slots:
    void onlyWebAddressesAreOpened_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("web");
        QTest::newRow("http") << "http://example.com/a?b=c#d" << true;
        QTest::newRow("https, capitals") << "HTTPS://EXAMPLE.COM/" << true;
        QTest::newRow("port and user") << "http://user:pw@example.com:8080/x" << true;
        QTest::newRow("IPv6 host") << "http://[::1]:8080/" << true;
        QTest::newRow("blanks around") << "  http://example.com/  " << true;
        QTest::newRow("no scheme") << "www.example.com" << false;
        QTest::newRow("scheme-relative") << "//example.com/x" << false;
        QTest::newRow("no host") << "http:///etc/passwd" << false;
        QTest::newRow("scheme only") << "https://" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("ftp") << "ftp://example.com/x" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("data") << "data:text/html,<b>x</b>" << false;
        QTest::newRow("mailto") << "mailto:a@example.com" << false;
        QTest::newRow("command line option") << "--help" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("bad host") << "http://exa mple.com/" << false;
    }
    void onlyWebAddressesAreOpened()
    {
        QFETCH(QString, address);
        QFETCH(bool, web);
        QCOMPARE(lv::isWebAddress(address), web);
        QList<QUrl> opened;
        lv::setWebOpenerForTesting([&](const QUrl &u) {
            opened.append(u);
            return true;
        });
        QCOMPARE(lv::openWebAddress(address), web);
        lv::setWebOpenerForTesting({});
        QCOMPARE(opened.size(), web ? 1 : 0);
        if (web)
            QVERIFY(opened.first().scheme().startsWith(QLatin1String("http")));
    }
};

QTEST_GUILESS_MAIN(TestLvWeb)
#include "tst_lvweb.moc"
