// The friends window's search page with 2,000 contacts, offscreen:
//  - a press into the search field (the page built and painted);
//  - each keypress of a query typed letter by letter, by pinyin initials and
//    by text (rows filtered and painted);
//  - how many entry widgets exist afterwards (only those near the view).
// Goals: entering under 150 ms, each keypress under 30 ms, entries a
// screenful or two. Prints numbers; no pass or fail.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTextStream>

#include "kwglobal.h"
#include "lvtestenv.h"
#include "zkfriendsdatas.h"
#include "zkfriendsframe.h"
#include "zksearchtree.h"

namespace {

constexpr int Contacts = 2000;
const QString Surnames = QStringLiteral("张王李赵刘陈杨黄周吴徐孙胡朱高林何郭马罗");
const QString Given = QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平");

double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

} // namespace

int main(int argc, char **argv)
{
    qunsetenv("LORVANET_PLATFORM_INI");
    LvTestEnv env;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);

    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    zkVCard self;
    self.username = "me";
    datas->setSelfcard(self);
    for (int i = 0; i < Contacts; ++i) {
        UserData u;
        u.name = QStringLiteral("contact%1").arg(i, 4, 10, QLatin1Char('0')).toStdString();
        u.card.username = u.name;
        u.card.nick_name = (QString(Surnames.at(i % Surnames.size())) + Given.at((i / 7) % Given.size())
                            + Given.at((i / 3) % Given.size()))
                               .toStdString();
        u.groups << QStringLiteral("我的好友");
        u.status = i % 3 ? "Unavailable" : "我在线上";
        datas->insertOneUser(u);
    }
    zkFriendsFrame::setSelfInfoPauseForTesting(0);
    auto *frame = new zkFriendsFrame();
    frame->setSelfStatus(QStringLiteral("status_online.png"));
    frame->initAfterLogin(QStringLiteral("me"), QStringLiteral("secret"));
    frame->show();
    if (!QTest::qWaitForWindowExposed(frame)) {
        out << "the friends window was never shown\n";
        return 1;
    }
    auto *field = frame->findChild<QLineEdit *>(QStringLiteral("leFind"));

    QElapsedTimer t;
    t.start();
    QTest::mousePress(field, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    frame->repaint();
    out << "enter search, " << Contacts << " contacts: " << msSince(t) << " ms, entries "
        << frame->searchTree()->entryCount() << "\n";

    const QStringList queries = {QStringLiteral("zwf"), QStringLiteral("张伟")};
    for (const QString &query : queries) {
        field->clear();
        double worst = 0, total = 0;
        for (const QChar c : query) {
            t.restart();
            field->insert(QString(c));
            frame->repaint();
            const double ms = msSince(t);
            worst = qMax(worst, ms);
            total += ms;
        }
        out << "typing \"" << query << "\": " << total / query.size() << " ms per key, worst " << worst
            << " ms, shown " << frame->searchTree()->shownContacts().size() << ", entries "
            << frame->searchTree()->entryCount() << "\n";
    }
    t.restart();
    field->clear();
    frame->repaint();
    out << "clearing the field: " << msSince(t) << " ms, entries " << frame->searchTree()->entryCount() << "\n";
    out.flush();
    frame->close();
    return 0;
}
