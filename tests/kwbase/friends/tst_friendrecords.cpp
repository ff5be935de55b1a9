/*
 * Checks how zkFriendsDatas builds a record for somebody outside the roster and for somebody who
 * has just become a friend. Both functions take the records already kept and return a new one, and
 * a default UserData, whose name is empty, means that nothing is kept. The tables vary which
 * record is kept and which groups it has, then compare the name, user name, groups and presence of
 * the result.
 */
#include <QTest>

#include "kwglobal.h"
#include "userdata.h"
#include "zkfriendsdatas.h"

// The records of people outside the roster, and of one who just joined it.
class TestFriendRecords : public QObject
{
    Q_OBJECT

private slots:
    void strangerRecord_data()
    {
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QStringList>("storedGroups");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QStringList>("groups");
        // The account "annkwzaldiamail" keeps its escaped form as the record's name, while the
        // user name shown on the card becomes "ann@mail".
        QTest::newRow("none kept: named, the at-sign escape undone")
            << QString() << QStringList() << "ann@mail" << QStringList{QStringLiteral("stranger")};
        // The group "stranger" is added behind the groups the record already has.
        QTest::newRow("kept: its card and groups stay")
            << "annkwzaldiamail" << QStringList{QStringLiteral("old")} << "kept"
            << QStringList{QStringLiteral("old"), QStringLiteral("stranger")};
        QTest::newRow("kept as a stranger already: the group once")
            << "annkwzaldiamail" << QStringList{QStringLiteral("stranger")} << "kept"
            << QStringList{QStringLiteral("stranger")};
    }
    void strangerRecord()
    {
        QFETCH(QString, storedName);
        QFETCH(QStringList, storedGroups);
        QFETCH(QString, username);
        QFETCH(QStringList, groups);
        UserData stored;
        stored.name = storedName.toStdString();
        stored.groups = storedGroups;
        stored.card.username = "kept";
        stored.status = "Online";
        // Replaces the whole record, so the "kept" user name and the presence set above do not
        // leak into the row where nothing is kept.
        if (storedName.isEmpty())
            stored = UserData();
        const UserData record = zkFriendsDatas::strangerRecord("annkwzaldiamail", stored);
        QCOMPARE(record.name, std::string("annkwzaldiamail"));
        QCOMPARE(QString::fromStdString(record.card.username), username);
        QCOMPARE(record.groups, groups);
        // The presence is cleared in every row, whether it was "Online" or the "Unavailable" of a
        // default record.
        QVERIFY(record.status.empty());
    }
    void newFriendRecord_data()
    {
        QTest::addColumn<QString>("kept"); // "roster", "stranger" or nothing
        QTest::addColumn<QStringList>("keptGroups");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<bool>("store");
        const QStringList friends{kw::codec("我的好友")};
        QTest::newRow("nothing kept: a new one in 我的好友")
            << QString() << QStringList() << "ann@mail" << friends << true;
        // The kept groups are taken over unchanged: the friends group is not added, and the record
        // still has to be stored.
        QTest::newRow("a stranger: its record, groups and all")
            << "stranger" << QStringList{QStringLiteral("stranger")} << "kept"
            << QStringList{QStringLiteral("stranger")} << true;
        // Nothing changes in this record, so it is the one row that needs no storing.
        QTest::newRow("in the roster with a group: kept as it is")
            << "roster" << QStringList{QStringLiteral("mates")} << "kept" << QStringList{QStringLiteral("mates")}
            << false;
        // Without a group the record is given the friends group. That changes it, so it has to be
        // stored again.
        QTest::newRow("in the roster without a group: given 我的好友")
            << "roster" << QStringList() << "kept" << friends << true;
    }
    void newFriendRecord()
    {
        QFETCH(QString, kept);
        QFETCH(QStringList, keptGroups);
        QFETCH(QString, username);
        QFETCH(QStringList, groups);
        QFETCH(bool, store);
        UserData record;
        record.name = "annkwzaldiamail";
        record.card.username = "kept";
        record.groups = keptGroups;
        record.status = "Online";
        // Starts as the opposite of the expected value, so the test fails if the function does not
        // write its output.
        bool stored = !store;
        // At most one of the two kept records is filled: the second argument is the roster's, the
        // third the stranger's. With "kept" empty, both are default records.
        const UserData made = zkFriendsDatas::newFriendRecord(QStringLiteral("annkwzaldiamail"),
                                                              kept == QLatin1String("roster") ? record : UserData(),
                                                              kept == QLatin1String("stranger") ? record : UserData(),
                                                              &stored);
        QCOMPARE(made.name, std::string("annkwzaldiamail"));
        QCOMPARE(QString::fromStdString(made.card.username), username);
        QCOMPARE(made.groups, groups);
        QCOMPARE(stored, store);
        // A roster record keeps its presence; any other has none.
        QCOMPARE(made.status, std::string(kept == QLatin1String("roster") ? "Online" : ""));
    }
};

QTEST_GUILESS_MAIN(TestFriendRecords)

#include "tst_friendrecords.moc"
