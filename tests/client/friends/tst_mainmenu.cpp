/*
 * Fills a real menu through ZKMainMenu::fill() and checks that actionOf() finds each entry's
 * meaning from the data on its QAction, not from its text. The other tests cover actions whose
 * data must be refused, and which actions lead to a web page.
 */
#include <QMenu>
#include <QTest>

#include "kwglobal.h"
#include "zkmainmenu.h"

namespace {

// Every action of `menu` and of its sub-menus, the sub-menus' own left out.
QList<QAction *> entries(QMenu *menu)
{
    QList<QAction *> out;
    for (QAction *action : menu->actions()) {
        // Descending in place keeps the order the user sees, which the checks of the first and
        // last entry rely on. A separator has no sub-menu either and would be counted as an entry.
        if (action->menu())
            out += entries(action->menu());
        else
            out << action;
    }
    return out;
}

} // namespace

// The main menu's entries tell what they stand for by themselves, whatever
// their text.
class TestMainMenu : public QObject
{
    Q_OBJECT

private slots:
    void everyEntryStandsForItsOwnAction()
    {
        QMenu menu;
        ZKMainMenu::fill(&menu);
        const QList<QAction *> all = entries(&menu);
        // Together with the duplicate check below, this means that each number from 0 to Quit is
        // used exactly once.
        QCOMPARE(all.size(), int(ZKMainMenu::Quit) + 1);
        QList<int> seen;
        for (QAction *action : all) {
            const std::optional<ZKMainMenu::Action> chosen = ZKMainMenu::actionOf(action);
            QVERIFY2(chosen, qPrintable(action->text()));
            QVERIFY(!seen.contains(*chosen));
            seen << *chosen;
        }
        // In the order the menu lists them.
        QCOMPARE(seen.first(), int(ZKMainMenu::MyInfo));
        QCOMPARE(seen.last(), int(ZKMainMenu::Quit));
        QCOMPARE(all.last()->text(), kw::codec("退出"));
    }

    void anActionOfNoEntryStandsForNothing_data()
    {
        QTest::addColumn<QVariant>("data");
        // An empty QVariant converts to 0, as does the text in the last row, so the kind of data
        // must be checked before its number.
        QTest::newRow("an entry's text, no data") << QVariant();
        QTest::newRow("a number past the entries") << QVariant(int(ZKMainMenu::Quit) + 1);
        QTest::newRow("a negative number") << QVariant(-1);
        QTest::newRow("a text") << QVariant(QStringLiteral("退出"));
    }
    void anActionOfNoEntryStandsForNothing()
    {
        QFETCH(QVariant, data);
        QAction action(kw::codec("退出"));
        action.setData(data);
        QVERIFY(!ZKMainMenu::actionOf(&action));
        QVERIFY(!ZKMainMenu::actionOf(nullptr));
    }

    void onlyTheWebEntriesOpenAPage()
    {
        for (int a = ZKMainMenu::MyInfo; a <= ZKMainMenu::Quit; ++a) {
            const auto action = ZKMainMenu::Action(a);
            // Relies on the web entries standing next to each other in the enum; one added between
            // these two must have a page.
            const bool web = action >= ZKMainMenu::SafetyCentre && action <= ZKMainMenu::Feedback;
            QCOMPARE(ZKMainMenu::platformPage(action) != nullptr, web);
        }
        // The loop checks only whether a page exists; this compares an actual address.
        QCOMPARE(*ZKMainMenu::platformPage(ZKMainMenu::Forum), kw::URL_BBS);
    }
};

QTEST_MAIN(TestMainMenu)

#include "tst_mainmenu.moc"
