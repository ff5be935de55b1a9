// The settings window's save against the local Prosody and its module: a
// default photo goes to the server relative to the static-file server and
// stays a full address in memory; birthday (in two time zones, one that
// skips midnight) and region go through the server's stored card and back;
// values the window could not show are kept; Cancel and a later arrival of
// the own card store nothing.
#include <ctime>

#include <QtTest>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "lvconfig.h"
#include "xmpptesthelpers.h"
#include "zkprofilerules.h"
#include "settingcontrol.h"
#include "zksettingframe.h"
#include "zkuimanager.h"

namespace {

const QString Password = QStringLiteral("secret");
// Deliberately not the local platform's default: the address must come
// from platform.ini on both sides.
const QString StaticBase = QStringLiteral("http://static.lorvanet.test/");

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

void setZone(const QByteArray &zone)
{
    qputenv("TZ", zone);
    ::tzset();
}

} // namespace

class tst_SettingSaving : public QObject
{
    Q_OBJECT

private:
    ProsodyFixture m_server;
    XmppTestEnvironment m_env;
    std::unique_ptr<ZKSettingFrame> m_frame;
    QByteArray m_zone;

    template <class T>
    T *w(const char *name) const
    {
        return settingControl<T>(m_frame.get(), name);
    }

    QString stored(const char *field) const { return m_server.storedCardField("alice", QLatin1String(field)); }

    // As a user picks an entry: the box reports it as chosen.
    void pick(const char *box, const QString &text)
    {
        auto *combo = w<QComboBox>(box);
        const int index = combo->findText(text);
        QVERIFY2(index >= 0, qPrintable(QStringLiteral("%1 lacks %2").arg(QLatin1String(box), text)));
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    // Cancel fetches the own card; returns once its answer was handled.
    void cancelAndWait()
    {
        m_frame->on_pbCancel_clicked();
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->cardRequest().isEmpty(), ServerWaitMs);
    }

    void seedCard(const QList<QPair<QString, QString>> &extra)
    {
        QList<QPair<QString, QString>> fields = {{"uid", "1001"}, {"username", "alice"}, {"nick_name", u("小爱")}};
        fields += extra;
        m_server.setCard(QStringLiteral("alice"), fields);
    }

private slots:
    void initTestCase()
    {
        m_zone = qgetenv("TZ");
        m_server.addAccount(QStringLiteral("alice"), Password);
        seedCard({{"avatar", "avatar/default/3_60.png"}, {"country", u("中国")}, {"province", u("北京")},
                  {"city", u("海淀区")}});
        m_server.setStaticBase(StaticBase);
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        QVERIFY(m_env.apply(m_server));
        QCOMPARE(lv::staticBase(), StaticBase);
        ZKUIManager::instance();
        m_frame.reset(new ZKSettingFrame());

        XmppRecorder *rec = new XmppRecorder;
        rec->setParent(m_frame.get());
        startConnection(*rec, QStringLiteral("alice"), Password);
        QTRY_COMPARE_WITH_TIMEOUT(rec->cardsFinished, 1, ServerWaitMs);
        // The server hands out the card with the full address.
        QCOMPARE(zkFriendsDatas::datasInstance()->getSelfCard().avatar,
                 (StaticBase + "avatar/default/3_60.png").toStdString());
    }

    void cleanupTestCase()
    {
        setZone(m_zone);
        m_frame.reset();
        ZKXmppThread::clearInstance();
    }

    void init()
    {
        m_frame->loadSettings();
        m_frame->setPhotoAndToken(QStringLiteral(":/img/headphoto/3_60.png"), QStringLiteral("token"));
    }

    void defaultPhotoIsStoredRelative()
    {
        QSignalSpy changed(m_frame.get(), &ZKSettingFrame::signalCardChanged);
        QTest::mouseClick(w<QPushButton>("pbChangePhoto"), Qt::LeftButton);
        // The table places its pictures in its next layout pass.
        QCoreApplication::processEvents();
        QWidget *cell = w<QTableWidget>("tablePhoto")->cellWidget(0, 4);
        QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
        QTest::mouseClick(w<QPushButton>("pbApply"), Qt::LeftButton);

        // At once, without asking for the card.
        QCOMPARE(changed.count(), 1);
        QVERIFY(m_frame->cardRequest().isEmpty());
        QCOMPARE(zkFriendsDatas::datasInstance()->getSelfCard().avatar,
                 (StaticBase + "avatar/default/5_60.png").toStdString());
        QTRY_COMPARE_WITH_TIMEOUT(stored("avatar"), QStringLiteral("avatar/default/5_60.png"), ServerWaitMs);
        QCOMPARE(changed.count(), 1);

        // Fetched again, it comes back as the full address; a default picture
        // tells the friends window.
        cancelAndWait();
        QCOMPARE(zkFriendsDatas::datasInstance()->getSelfCard().avatar,
                 (StaticBase + "avatar/default/5_60.png").toStdString());
        QCOMPARE(changed.count(), 2);
    }

    void profileRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<QStringList>("region");
        QTest::newRow("Shanghai, summer time of 1990")
            << QByteArray("Asia/Shanghai") << 1990 << 7 << 1 << "646758000"
            << QStringList{u("中国"), u("吉林"), u("延边")};
        QTest::newRow("Shanghai, leap day")
            << QByteArray("Asia/Shanghai") << 2000 << 2 << 29 << "951753600" << QStringList{u("日本"), "", ""};
        // Clocks went from 00:00 to 01:00 that day.
        QTest::newRow("Sao Paulo, midnight skipped")
            << QByteArray("America/Sao_Paulo") << 2018 << 11 << 4 << "1541300400"
            << QStringList{u("中国"), u("北京"), u("通州区")};
    }
    void profileRoundTrip()
    {
        QFETCH(QByteArray, zone);
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(QString, seconds);
        QFETCH(QStringList, region);
        setZone(zone);
        m_frame->loadSettings();
        const QString age = QString::number(QDate::currentDate().year() - year);
        pick("cbAge", age);
        pick("cbBirth_Month", QString::number(month));
        pick("cbBirth_Day", QString::number(day));
        pick("cbSex", u("女"));
        pick("cbCountry", region.at(0));
        if (!region.at(1).isEmpty()) {
            pick("cbProvince", region.at(1));
            pick("cbCity", region.at(2));
        }
        QTest::mouseClick(w<QPushButton>("pbApply"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(stored("birthday"), seconds, ServerWaitMs);
        QCOMPARE(stored("sex"), QStringLiteral("2"));
        QCOMPARE((QStringList{stored("country"), stored("province"), stored("city")}), region);
        QVERIFY(m_frame->cardRequest().isEmpty());

        // Back from the server into a new opening.
        zkVCard bare;
        bare.username = "alice";
        zkFriendsDatas::datasInstance()->setSelfcard(bare);
        cancelAndWait();
        m_frame->loadSettings();
        QCOMPARE(w<QComboBox>("cbAge")->currentText(), age);
        QCOMPARE(w<QComboBox>("cbBirth_Month")->currentText(), QString::number(month));
        QCOMPARE(w<QComboBox>("cbBirth_Day")->currentText(), QString::number(day));
        QCOMPARE(w<QComboBox>("cbSex")->currentText(), u("女"));
        QCOMPARE(w<QComboBox>("cbCountry")->currentText(), region.at(0));
        if (!region.at(1).isEmpty()) {
            QCOMPARE(w<QComboBox>("cbProvince")->currentText(), region.at(1));
            QCOMPARE(w<QComboBox>("cbCity")->currentText(), region.at(2));
        }
        setZone(m_zone);
    }

    // What the window could not show is saved as the card had it.
    void unshownValuesAreKept()
    {
        seedCard({{"avatar", "avatar/default/3_60.png"}, {"birthday", "-2040537600"}, {"country", u("火星")},
                  {"province", u("奥林匹斯")}});
        cancelAndWait();
        m_frame->loadSettings();
        QCOMPARE(w<QComboBox>("cbAge")->currentIndex(), -1);
        QCOMPARE(w<QComboBox>("cbCountry")->currentText(), u("蒙古"));
        w<QLineEdit>("leNick")->setText(u("新昵称"));
        QTest::mouseClick(w<QPushButton>("pbApply"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(stored("nick_name"), u("新昵称"), ServerWaitMs);
        QCOMPARE(stored("birthday"), QStringLiteral("-2040537600"));
        QCOMPARE(stored("country"), u("火星"));
        // Province and city belong to China only.
        QVERIFY(stored("province").isEmpty());
    }

    // OK closes at once; the save follows the card from the server.
    void okClosesFirstAndSavesAfter()
    {
        m_frame->show();
        w<QLineEdit>("leNick")->setText(u("先关后存"));
        QTest::mouseClick(w<QPushButton>("pbOk"), Qt::LeftButton);
        QVERIFY(!m_frame->isVisible());
        QCOMPARE(m_frame->cardRequest(), QStringLiteral("apply"));
        QTRY_COMPARE_WITH_TIMEOUT(stored("nick_name"), u("先关后存"), ServerWaitMs);
    }

    void cancelStoresNothing()
    {
        const QString before = m_server.storedCard(QStringLiteral("alice"));
        w<QLineEdit>("leNick")->setText(u("不要存"));
        pick("cbSex", u("男"));
        pick("cbCountry", u("日本"));
        cancelAndWait();
        QCOMPARE(m_server.storedCard(QStringLiteral("alice")), before);
    }

    // Once handled, the request is gone: the own card arriving again (any
    // part of the client may ask for it) saves no edit that was not applied.
    void laterOwnCardSavesNothing()
    {
        w<QLineEdit>("leNick")->setText(u("已应用"));
        QTest::mouseClick(w<QPushButton>("pbApply"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(stored("nick_name"), u("已应用"), ServerWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->cardRequest().isEmpty(), ServerWaitMs);
        const QString before = m_server.storedCard(QStringLiteral("alice"));

        w<QLineEdit>("leNick")->setText(u("未应用"));
        // Queued after the window's own connection, so the window has
        // handled the card when this counts it.
        int arrived = 0;
        QMetaObject::Connection seen = connect(zkFriendsDatas::datasInstance(), &zkFriendsDatas::signalUpdateCard,
                                               this, [&arrived] { ++arrived; }, Qt::QueuedConnection);
        ZKXmppThread::xmppInstance()->fetchCard("alice");
        QTRY_VERIFY_WITH_TIMEOUT(arrived > 0, ServerWaitMs);
        disconnect(seen);
        QCOMPARE(m_server.storedCard(QStringLiteral("alice")), before);
    }
};

QTEST_MAIN(tst_SettingSaving)
#include "tst_settingsaving.moc"
