// The settings window's nickname check against the local Prosody and its
// module: a nick of another account is taken, the own one and a free one are
// available, and answers keep arriving after the connection was replaced.
#include <QTest>

#include <QLineEdit>
#include <QToolButton>

#include "xmpptesthelpers.h"
#include "zksettingframe.h"

namespace {
const QString Password = QStringLiteral("secret");
const QString Available = QString::fromUtf8("昵称可用");
const QString Taken = QString::fromUtf8("昵称被占用");
// Types `text` key by key; QTest::keyClicks takes ASCII only.
void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace

class TestSettingNickname : public QObject
{
    Q_OBJECT

private:
    ProsodyFixture m_server;
    XmppTestEnvironment m_env;
    std::unique_ptr<ZKSettingFrame> m_frame;

    QToolButton *indicator() const { return m_frame->findChild<QToolButton *>("tbNick"); }

    // Types `nick` and presses Return, as a user finishes the field.
    void enterNick(const QString &nick)
    {
        auto *field = m_frame->findChild<QLineEdit *>("leNick");
        field->clear();
        typeText(field, nick);
        QTest::keyClick(field, Qt::Key_Return);
    }

    void expectIndicator(const QString &text)
    {
        QTRY_COMPARE_WITH_TIMEOUT(indicator()->text(), text, ServerWaitMs);
        QVERIFY(!indicator()->isHidden());
    }

    void connectAlice()
    {
        XmppRecorder *rec = new XmppRecorder;
        rec->setParent(m_frame.get());
        startConnection(*rec, QStringLiteral("alice"), Password);
        QTRY_COMPARE_WITH_TIMEOUT(rec->cardsFinished, 1, ServerWaitMs);
    }

private slots:
    void initTestCase()
    {
        for (const char *user : {"alice", "bob"})
            m_server.addAccount(QLatin1String(user), Password);
        m_server.setCard(QStringLiteral("alice"), cardFields(QStringLiteral("alice"), QStringLiteral("小爱")));
        m_server.setCard(QStringLiteral("bob"), cardFields(QStringLiteral("bob"), QStringLiteral("阿宝")));
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        QVERIFY(m_env.apply(m_server));
        m_frame.reset(new ZKSettingFrame());
        connectAlice();
        m_frame->loadSettings();
        QCOMPARE(m_frame->findChild<QLineEdit *>("leNick")->text(), QStringLiteral("小爱"));
    }

    void cleanupTestCase()
    {
        m_frame.reset();
        ZKXmppThread::clearInstance();
    }

    void nickOfAnotherAccountIsTaken()
    {
        enterNick(QStringLiteral("阿宝"));
        expectIndicator(Taken);
        QVERIFY(indicator()->styleSheet().contains(QLatin1String("#ff0000")));
    }

    void freeNickIsAvailable()
    {
        enterNick(QStringLiteral("阿宝"));
        expectIndicator(Taken);
        enterNick(QStringLiteral("新名字"));
        expectIndicator(Available);
    }

    void ownNickIsAvailable()
    {
        enterNick(QStringLiteral("阿宝"));
        expectIndicator(Taken);
        enterNick(QStringLiteral("小爱"));
        QCOMPARE(indicator()->text(), Available);
    }

    // The friends window replaces the connection when it reconnects; the
    // window, open all along, still gets its answers, and so does the next
    // opening.
    void checkAnswersAfterForcedReconnect()
    {
        enterNick(QStringLiteral("新名字"));
        expectIndicator(Available);
        QCOMPARE(m_server.kick(QStringLiteral("alice"), QStringLiteral("conflict")), 1);
        connectAlice();

        enterNick(QStringLiteral("阿宝"));
        expectIndicator(Taken);

        m_frame->loadSettings();
        QVERIFY(indicator()->isHidden());
        enterNick(QStringLiteral("另一个"));
        expectIndicator(Available);
    }
};

QTEST_MAIN(TestSettingNickname)
#include "tst_settingnickname.moc"
