#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QtTest>

#include "kwfonts.h"

// The design names a Windows font; here it must resolve to the packaged CJK
// font, so that Chinese text in forms and chats is drawn in one face.
class tst_KwFonts : public QObject
{
    Q_OBJECT

private slots:
    void designFontsResolveToThePackagedFont_data()
    {
        QTest::addColumn<QString>("family");
        QTest::newRow("Chinese name") << QStringLiteral("微软雅黑");
        QTest::newRow("English name") << QStringLiteral("Microsoft YaHei");
    }

    void designFontsResolveToThePackagedFont()
    {
        QFETCH(QString, family);
        QVERIFY2(QFontDatabase::families().contains(kw::DesignFontSubstitute), "fonts-noto-cjk is not installed");
        kw::substituteDesignFonts();
        QCOMPARE(QFont::substitutes(family).join(QString()).toLower(), kw::DesignFontSubstitute.toLower());
        QCOMPARE(QFontInfo(QFont(family, 11)).family(), kw::DesignFontSubstitute);
    }
};

QTEST_MAIN(tst_KwFonts)
#include "tst_kwfonts.moc"
