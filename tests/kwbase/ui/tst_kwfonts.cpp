#include <QApplication>
#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>
#include <QFontDatabase>
#include <QFontInfo>

#include "kwfonts.h"

// The windows name a Windows font; here it must resolve to the packaged CJK
// font, so that Chinese text in forms and chats is drawn in one face.
class TestKwFonts : public QObject
{
    Q_OBJECT

private slots:
    void windowFontsResolveToThePackagedFont_data()
    {
        QTest::addColumn<QString>("family");
        QTest::newRow("Chinese name") << QStringLiteral("微软雅黑");
        QTest::newRow("English name") << QStringLiteral("Microsoft YaHei");
    }

    void windowFontsResolveToThePackagedFont()
    {
        QFETCH(QString, family);
        QVERIFY2(QFontDatabase::families().contains(kw::WindowFontSubstitute), "fonts-noto-cjk is not installed");
        kw::substituteWindowFonts();
        QCOMPARE(QFont::substitutes(family).join(QString()).toLower(), kw::WindowFontSubstitute.toLower());
        QCOMPARE(QFontInfo(QFont(family, 11)).family(), kw::WindowFontSubstitute);
    }

    // Chinese text in the default font is drawn by the windows' face, as on
    // a Chinese desktop, whatever the language the desktop runs in; text the
    // default font has itself stays in it.
    void defaultFontFallsBackToTheWindowFace()
    {
        QVERIFY2(QFontDatabase::families().contains(kw::WindowFontSubstitute), "fonts-noto-cjk is not installed");
        const QString ownFace = QFontInfo(QApplication::font()).family();
        kw::substituteWindowFonts();
        kw::substituteWindowFonts(); // a second call changes nothing
        const QStringList families = QApplication::font().families();
        QCOMPARE(families.count(kw::WindowFontSubstitute), 1);
        QCOMPARE(QFontInfo(QApplication::font()).family(), ownFace);

        const auto facesOf = [](const QString &text) {
            QTextLayout layout(text, QApplication::font());
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            QStringList faces;
            for (const QGlyphRun &run : layout.glyphRuns())
                faces << run.rawFont().familyName();
            return faces;
        };
        QCOMPARE(facesOf(QStringLiteral("支持全屏化和还原")), QStringList { kw::WindowFontSubstitute });
        QCOMPARE(facesOf(QStringLiteral("Lorvanet")), QStringList { ownFace });
    }
};

QTEST_MAIN(TestKwFonts)
#include "tst_kwfonts.moc"
