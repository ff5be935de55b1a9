/*
 * Checks the small helpers of the kw namespace: name escaping, text cutting, pinyin initials,
 * zodiac signs, birth dates, page addresses, folder names and folder deletion. Mostly a data
 * function lists inputs with expected results, chosen on both sides of a boundary, and the test of
 * the same name runs once per row. Some tests change state of the whole process, namely the TZ
 * variable and the web opener, and put it back for the tests that follow. The deletion tests work
 * on real folders and links under m_env.root and in temporary folders.
 */
#include <limits>

#include <QTest>
#include <QUrlQuery>

#include "kwglobal.h"
#include "lvtestenv.h"
#include "lvweb.h"

class TestKwHelpers : public QObject
{
    Q_OBJECT

    LvTestEnv m_env;

private slots:
    void escapeTable_data()
    {
        QTest::addColumn<QString>("input");
        // Held as int and cast to RevertUsername in the test, which lets a row pass 2, a value
        // that is neither of the two modes used here and must leave the text alone.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two ats") << "a@b@c" << int(ReplaceAt) << "akwzaldiabkwzaldiac";
        QTest::newRow("revert") << "akwzaldiabkwzaldiac" << int(RevertAt) << "a@b@c";
        QTest::newRow("no at") << "plain" << int(ReplaceAt) << "plain";
        QTest::newRow("no escape") << "plain" << int(RevertAt) << "plain";
        QTest::newRow("other mode") << "a@b" << 2 << "a@b";
        QTest::newRow("escape is case-sensitive") << "aKWZALDIAb" << int(RevertAt) << "aKWZALDIAb";
        QTest::newRow("only at") << "@" << int(ReplaceAt) << "kwzaldia";
    }
    void escapeTable()
    {
        QFETCH(QString, input);
        QFETCH(int, mode);
        QFETCH(QString, expected);
        QCOMPARE(kw::replaceStr(input, RevertUsername(mode)), expected);
    }

    void cutToWidth_data()
    {
        QTest::addColumn<QString>("text");
        // The rows fit a running sum in which a Latin letter counts 1 and a hanzi 2: characters
        // are kept up to the one that takes the sum past the width, and dots follow only if text
        // is left over. With width 4, "abcdefg" passes at e (5) and becomes "abcde...", while
        // "abcde" ends there and stays whole. With width 2, 中国人 passes at 国 (4).
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("expected");
        QTest::newRow("cut latin") << "abcdefg" << 4 << "abcde...";
        QTest::newRow("fits exactly past width") << "abcde" << 4 << "abcde";
        QTest::newRow("width zero") << "ab" << 0 << "a...";
        QTest::newRow("two hanzi fit") << "中国" << 2 << "中国";
        QTest::newRow("third hanzi cut") << "中国人" << 2 << "中国...";
        QTest::newRow("mixed") << "a中b" << 1 << "a中...";
        QTest::newRow("empty") << "" << 3 << "";
    }
    void cutToWidth()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, expected);
        QCOMPARE(kw::getSomeChar(text, width), expected);
    }

    void hanziRanges()
    {
        // The two ranges start together at 0x4E00 but end differently: isUnicodeHz() stops at
        // 0x9FA5, while isChineseHz() still accepts 0x9FFF.
        QVERIFY(kw::isChineseHz(0x9FFF));
        QVERIFY(!kw::isUnicodeHz(0x9FFF));
        QVERIFY(!kw::isChineseHz(0x4DFF) && !kw::isUnicodeHz(0x4DFF));
        QVERIFY(kw::isChineseHz(0x4E00) && kw::isUnicodeHz(0x4E00));
        QVERIFY(kw::isUnicodeHz(0x9FA5) && !kw::isUnicodeHz(0x9FA6));
    }

    void pinyinInitials_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first of range") << QString(QChar(0x4E00)) << "y";
        QTest::newRow("last of range") << QString(QChar(0x9FA5)) << "y";
        QTest::newRow("ding qi wan san") << "丁七万三" << "dqws";
        QTest::newRow("zhongguo") << "中国" << "zg";
        QTest::newRow("vowel initials") << "阿欧" << "ao";
        QTest::newRow("common names") << "张伟李娜王芳" << "zwlnwf";
        // Characters after 0x9FA5 have no initial here and pass through, as do Latin letters (with
        // their case), digits and signs.
        QTest::newRow("kept as is") << QStringLiteral("Ab9-") + QChar(0x9FA6) + QChar(0x9FFF) << QStringLiteral("Ab9-") + QChar(0x9FA6) + QChar(0x9FFF);
    }
    void pinyinInitials()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QString out = kw::getPinyin1Astr(text);
        QCOMPARE(out, expected);
        // One character out for each one in, so positions in the result match positions in the
        // text.
        QCOMPARE(out.size(), text.size());
    }

    void pinyinTableHasNoImpossibleInitials()
    {
        // Goes through all 20902 characters from 0x4E00 to 0x9FA5. The upper bound is well below
        // 0xFFFF, so the ushort counter cannot wrap and loop forever.
        for (ushort u = 0x4E00; u <= 0x9FA5; ++u) {
            // No pinyin syllable starts with i, u or v, as these sounds are spelt with y or w in
            // front. Such a letter would mean a wrong table entry; the failure message gives the
            // character's code in hex.
            const QChar c = kw::getPinyin1Astr(QString(QChar(u))).at(0);
            QVERIFY2(c >= QLatin1Char('a') && c <= QLatin1Char('z') && c != QLatin1Char('i')
                         && c != QLatin1Char('u') && c != QLatin1Char('v'),
                     qPrintable(QString::number(u, 16)));
        }
    }

    void zodiacBoundaries_data()
    {
        QTest::addColumn<uint>("month");
        QTest::addColumn<uint>("day");
        QTest::addColumn<QString>("sign");
        // Pairs on either side of a change, such as 19 and 20 January, pin the first day of a
        // sign. The sign that begins on 22 December runs over the year's end to 19 January.
        QTest::newRow("1-19") << 1u << 19u << "摩羯座";
        QTest::newRow("1-20") << 1u << 20u << "水瓶座";
        QTest::newRow("2-18") << 2u << 18u << "水瓶座";
        QTest::newRow("2-19") << 2u << 19u << "双鱼座";
        QTest::newRow("3-20") << 3u << 20u << "双鱼座";
        QTest::newRow("3-21") << 3u << 21u << "白羊座";
        QTest::newRow("4-20") << 4u << 20u << "金牛座";
        QTest::newRow("5-21") << 5u << 21u << "双子座";
        QTest::newRow("6-22") << 6u << 22u << "巨蟹座";
        QTest::newRow("7-23") << 7u << 23u << "狮子座";
        QTest::newRow("8-23") << 8u << 23u << "处女座";
        QTest::newRow("9-23") << 9u << 23u << "天秤座";
        QTest::newRow("10-24") << 10u << 24u << "天蝎座";
        QTest::newRow("11-23") << 11u << 23u << "射手座";
        QTest::newRow("12-21") << 12u << 21u << "射手座";
        QTest::newRow("12-22") << 12u << 22u << "摩羯座";
        // Not a date at all: the answer is still a sign, the one for the turn of the year, and no
        // empty text.
        QTest::newRow("month 0") << 0u << 99u << "摩羯座";
    }
    void zodiacBoundaries()
    {
        QFETCH(uint, month);
        QFETCH(uint, day);
        QFETCH(QString, sign);
        QCOMPARE(kw::GetConstellation(month, day), sign);
    }

    void birthFromSeconds()
    {
        const QByteArray oldTz = qgetenv("TZ");
        qputenv("TZ", "UTC");
        // The C library takes over a changed TZ reliably only through tzset(), hence the call
        // after each change.
        tzset();
        kw::Birth b = kw::dateToBirth(0);
        QCOMPARE(b.year, 1970);
        QCOMPARE(b.month, 1);
        QCOMPARE(b.day, 1);
        qputenv("TZ", "America/New_York");
        tzset();
        // The date is a local one: second 0 is 19:00 on 31 December 1969 in New York.
        b = kw::dateToBirth(0);
        QCOMPARE(b.year, 1969);
        QCOMPARE(b.month, 12);
        QCOMPARE(b.day, 31);
        // 631152000 is 1 January 1990, 00:00 UTC, and 40 days later is 10 February, 00:00. New
        // York is five hours behind, at 19:00 on the 9th, which is the day expected.
        b = kw::dateToBirth(631152000 + 86400 * 40); // 1990-02-10 UTC, midday-safe in New York
        QCOMPARE(b.year, 1990);
        QCOMPARE(b.month, 2);
        QCOMPARE(b.day, 9);
        // A null array means that TZ was not set, which differs from set but empty, so it has to
        // be unset again rather than set to "".
        if (oldTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", oldTz);
        tzset();
    }

    // Seconds come from a card, that is from the server: values whose
    // milliseconds do not fit 64 bits, or that lie outside the years 1 to
    // 9999, are no birthday.
    void birthOutOfRange_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<int>("year");
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << -1;
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << -1;
        // Times 1000 this is 9223372036854776000, which is 193 more than the largest 64-bit value.
        QTest::newRow("overflows times 1000") << qint64(9223372036854776) << -1;
        // Both limits are themselves valid: one second beyond either gives -1, the limits give the
        // years 9999 and 1.
        QTest::newRow("after 9999") << kw::LatestBirthSeconds + 1 << -1;
        QTest::newRow("before year 1") << kw::EarliestBirthSeconds - 1 << -1;
        QTest::newRow("last second of 9999") << kw::LatestBirthSeconds << 9999;
        QTest::newRow("first second of year 1") << kw::EarliestBirthSeconds << 1;
    }
    void birthOutOfRange()
    {
        QFETCH(qint64, seconds);
        QFETCH(int, year);
        const QByteArray oldTz = qgetenv("TZ");
        qputenv("TZ", "UTC");
        tzset();
        const kw::Birth b = kw::dateToBirth(seconds);
        // Put back before the checks, because a failing QCOMPARE leaves the function at once and
        // would keep UTC for later tests.
        if (oldTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", oldTz);
        tzset();
        QCOMPARE(b.year, year);
        // Month and day are -1 exactly when the year is, so a caller never gets a half-filled
        // date.
        QCOMPARE(b.month == -1, year == -1);
        QCOMPARE(b.day == -1, year == -1);
    }

    void tokenPagesEncodeUidAndToken_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("tail");
        QTest::newRow("plain") << "1001" << "abc" << "&uid=1001&token=abc&ver=3";
        // Each value holds characters that would otherwise split it or start something new: an
        // unescaped & would add a parameter x, and # would cut off the rest as a fragment.
        QTest::newRow("query characters") << "1&x=2" << "a+b=c#d" << "&uid=1%26x%3D2&token=a%2Bb%3Dc%23d&ver=3";
        // Encoded byte by byte as UTF-8. An empty token keeps its key, so the shape of the address
        // stays the same.
        QTest::newRow("non-ASCII") << "号" << "" << "&uid=%E5%8F%B7&token=&ver=3";
    }
    void tokenPagesEncodeUidAndToken()
    {
        QFETCH(QString, uid);
        QFETCH(QString, token);
        QFETCH(QString, tail);
        const QString address = kw::tokenPageAddress(kw::URL_SAFE_CENTER, uid, token);
        QCOMPARE(address, kw::URL_SAFE_CENTER + tail);
        // Reads the address back as a receiver would: both values return unchanged, and the type
        // that URL_SAFE_CENTER already carries is not disturbed.
        const QUrlQuery query{QUrl(address)};
        QCOMPARE(query.queryItemValue(QStringLiteral("uid"), QUrl::FullyDecoded), uid);
        QCOMPARE(query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded), token);
        QCOMPARE(query.queryItemValue(QStringLiteral("type")), QStringLiteral("safe"));
    }

    void openUrlOnlyOpensWebAddresses()
    {
        QList<QUrl> opened;
        // Takes the place of the real opener and records the address instead. It refers to the
        // local list, so it must be removed before this function ends.
        lv::setWebOpenerForTesting([&](const QUrl &u) { opened.append(u); return true; });
        kw::openUrl(QStringLiteral("https://example.org/a?x=1"));
        kw::openUrl(QStringLiteral("http://127.0.0.1:8080/client/redirect.html?type=bbs"));
        // From here on nothing may reach the opener: a file address, a bare path, a script, and a
        // host name without a scheme. That leaves two of the six calls.
        kw::openUrl(QStringLiteral("file:///etc/passwd"));
        kw::openUrl(QStringLiteral("/usr/bin/xterm"));
        kw::openUrl(QStringLiteral("javascript:alert(1)"));
        kw::openUrl(QStringLiteral("example.org"));
        lv::setWebOpenerForTesting({});
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened.at(0).host(), QStringLiteral("example.org"));
    }

    void pageAddressesFollowDeploymentSettings()
    {
        // Only the endings are compared, as the part in front depends on the deployment settings.
        QVERIFY(kw::URL_BBS.endsWith(QLatin1String("/client/redirect.html?type=bbs")));
        QVERIFY(kw::URL_OA.endsWith(QLatin1String("/welcome/ravo?uid=")));
        QCOMPARE(kw::TokenVersion, QStringLiteral("&ver=3"));
        QVERIFY(!kw::server.isEmpty());
    }

    void deleteDirRemovesTreeButNotLinkTargets()
    {
        QTemporaryDir outside;
        const QString keep = outside.path() + QStringLiteral("/keep");
        QDir().mkpath(keep);
        QFile f(keep + QStringLiteral("/precious.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();

        const QString base = m_env.root + QStringLiteral("/del");
        const QString tree = base + QStringLiteral("/a/b");
        QDir().mkpath(tree + QStringLiteral("/c"));
        // Three links inside the tree: to a folder, to a file and to nothing. Following the first
        // would empty the folder outside.
        QFile::link(keep, tree + QStringLiteral("/dirlink"));
        QFile::link(keep + QStringLiteral("/precious.txt"), tree + QStringLiteral("/c/filelink"));
        // QFileInfo::exists() follows links and says false for this one. A deletion that skipped
        // it for that reason would find the folder not empty and leave it behind.
        QFile::link(m_env.root + QStringLiteral("/nowhere"), tree + QStringLiteral("/dangling"));
        QFile g(tree + QStringLiteral("/c/file.txt"));
        QVERIFY(g.open(QIODevice::WriteOnly));
        g.close();
        QFile sibling(base + QStringLiteral("/sibling.txt"));
        QVERIFY(sibling.open(QIODevice::WriteOnly));
        sibling.close();

        kw::deleteDir(QFileInfo(base + QStringLiteral("/a")));

        QVERIFY(!QFileInfo::exists(base + QStringLiteral("/a")));
        QVERIFY(QFileInfo::exists(keep + QStringLiteral("/precious.txt")));
        // The parent still holds a file, so it stays.
        QVERIFY(QFileInfo::exists(base));
    }

    // Both forms of a folder's name: without a trailing separator the folder
    // goes, with one only its contents. Neither takes the parent that the
    // deletion leaves empty, nor the folder itself when its last sub-folder
    // goes (each sub-folder is removed on its own, by name).
    void deleteDirKeepsParentsAndAFolderNamedWithSeparator_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("folderKept");
        QTest::newRow("the folder") << "" << false;
        QTest::newRow("its contents, trailing separator") << "/" << true;
    }

    void deleteDirKeepsParentsAndAFolderNamedWithSeparator()
    {
        QFETCH(QString, suffix);
        QFETCH(bool, folderKept);
        const QString parent = m_env.root + QStringLiteral("/emptied");
        const QString folder = parent + QStringLiteral("/.cache");
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/Cache/Cache_Data")));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/storage")));
        // The nested file makes the deletion go down two levels; the dot file is one that a
        // listing without QDir::Hidden leaves out.
        for (const char *name : { "/Cache/Cache_Data/index", "/.lock-hidden" }) {
            QFile file(folder + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
        }

        // QFileInfo keeps a trailing separator in its path, and its fileName() is then empty, so
        // the two forms can be told apart.
        kw::deleteDir(QFileInfo(folder + suffix));

        QCOMPARE(QFileInfo(folder).isDir(), folderKept);
        if (folderKept)
            QVERIFY(QDir(folder).isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot));
        // The parent, now empty, stays.
        QVERIFY(QFileInfo(parent).isDir());
        kw::deleteDir(QFileInfo(parent + QStringLiteral("/missing") + suffix)); // nothing happens
        QVERIFY(QFileInfo(parent).isDir());
        // Both rows use the same path, so the second has to start without leftovers of the first.
        QVERIFY(QDir(parent).removeRecursively());
    }

    // A link is removed as a link, also when it is named with a trailing
    // separator (a folder whose contents are to go): the folder it points at
    // keeps its contents.
    void deleteDirOnLinkRemovesOnlyTheLink_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("the link") << "";
        QTest::newRow("its contents, named with a trailing separator") << "/";
    }

    void deleteDirOnLinkRemovesOnlyTheLink()
    {
        QFETCH(QString, suffix);
        QTemporaryDir target;
        QFile f(target.path() + QStringLiteral("/t.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const QString link = m_env.root + QStringLiteral("/toplink");
        // Creating a link fails if the name is taken, so the second row also relies on the first
        // having removed its link.
        QVERIFY(QFile::link(target.path(), link));
        kw::deleteDir(QFileInfo(link + suffix));
        // isSymLink() looks at the link itself, so it would notice a link that is still there even
        // if its target were gone.
        QVERIFY(!QFileInfo(link).isSymLink());
        QVERIFY(QFileInfo::exists(target.path() + QStringLiteral("/t.txt")));
    }

    void accountFolderNames_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("folder");
        QTest::newRow("case folded") << "Alice" << "alice";
        QTest::newRow("escaped at") << "bobkwzaldiax.com" << "bobkwzaldiax.com";
        // The escaped slash makes the name a single folder that cannot lead up the tree. Its dots
        // may stay, since ".." is special only as a whole name, as in the "dot dot" row.
        QTest::newRow("slash") << "../evil" << "..%2Fevil";
        QTest::newRow("backslash") << "a\\b" << "a%5Cb";
        QTest::newRow("dot dot") << ".." << "%2E%2E";
        QTest::newRow("dot") << "." << "%2E";
        // Case is folded first and escapes are added after: "a%2F" becomes "a%2f", then "a%252f",
        // while escapes made here keep capitals. Escaping the percent sign also keeps this user
        // apart from "a/", whose folder is "a%2F".
        QTest::newRow("percent") << "a%2F" << "a%252f";
        QTest::newRow("chinese") << "玩家" << "玩家";
    }
    void accountFolderNames()
    {
        QFETCH(QString, user);
        QFETCH(QString, folder);
        QCOMPARE(kw::accountFolderName(user), folder);
    }
};

QTEST_GUILESS_MAIN(TestKwHelpers)
#include "tst_kwhelpers.moc"
