/*
 * Lookups are answered from the containers below, which start empty and which a test may change at
 * any time, even between two calls of the shell. Requests change none of these containers: each
 * appends one string, the verb and its arguments joined by colons, to a single log, so a test can
 * check the order across different kinds of request.
 */
#pragma once

#include <QMap>
#include <QSet>
#include <QStringList>

#include "zkpeerdirectory.h"

// Stands in for the friend store and the XMPP connection: a roster the test
// fills, and a log of every request the shell sends to the server.
class FakePeerDirectory : public ZKPeerDirectory
{
public:
    // The object installs itself, so a test must create it before the shell first asks for a
    // directory. Destroying it passes nullptr, even if another one was installed meanwhile, so
    // keep one alive at a time.
    FakePeerDirectory() { setInstanceForTesting(this); }
    ~FakePeerDirectory() override { setInstanceForTesting(nullptr); }

    void addFriend(const QString &name, const QString &avatar = QString(), const QString &nick = QString())
    {
        UserData u;
        u.name = name.toStdString();
        u.card.username = name.toStdString();
        u.card.avatar = avatar.toStdString();
        u.card.nick_name = nick.toStdString();
        u.groups << QStringLiteral("friends");
        // A second call with the same name replaces the earlier entry.
        roster.insert(name, u);
    }

    UserData getUserData(const QString &name) override
    {
        if (roster.contains(name))
            return roster.value(name);
        UserData none;
        none.status = "Unavailable";
        return none;
    }
    // An unknown name yields a default UserData, without the "Unavailable" status that getUserData
    // sets.
    UserData getStrangerUserData(const QString &name) override { return strangers.value(name); }
    void insertOneUser(const UserData &user) override
    {
        // The roster stays as it was, so getUserData does not find this user afterwards. A user
        // bob in groups a and b is logged as "insert:bob:a,b".
        inserted << user;
        log << QStringLiteral("insert:") + QString::fromStdString(user.name) + QStringLiteral(":")
                + user.groups.join(QLatin1Char(','));
    }
    zkVCard getSelfCard() override
    {
        zkVCard c;
        c.username = "me";
        return c;
    }
    QString getToken() override { return token; }
    void localHpPath(const QString &avatar, QString &small, QString &large) override
    {
        // An empty avatar falls back to picture 1, giving ":/img/headphoto/1_22.png" and
        // "1_60.png".
        const QString base = avatar.isEmpty() ? QStringLiteral("1") : avatar;
        small = QStringLiteral(":/img/headphoto/") + base + QStringLiteral("_22.png");
        large = QStringLiteral(":/img/headphoto/") + base + QStringLiteral("_60.png");
    }
    void fetchCard(const std::string &user) override
    {
        log << QStringLiteral("fetchCard:") + QString::fromStdString(user);
    }
    void addGroups(const std::string &user, const std::list<std::string> &groups) override
    {
        QStringList g;
        for (const std::string &s : groups)
            g << QString::fromStdString(s);
        // An empty group list still leaves the second colon, as in "addGroups:bob:".
        log << QStringLiteral("addGroups:") + QString::fromStdString(user) + QStringLiteral(":") + g.join(QLatin1Char(','));
    }
    void subscribeAck(const std::string &user, bool accept) override
    {
        log << QStringLiteral("subscribeAck:") + QString::fromStdString(user)
                + (accept ? QStringLiteral(":true") : QStringLiteral(":false"));
    }
    bool hasOwnRequestTo(const std::string &user) override
    {
        return ownRequests.contains(QString::fromStdString(user));
    }

    QMap<QString, UserData> roster;
    QMap<QString, UserData> strangers;
    QSet<QString> ownRequests;
    QList<UserData> inserted;
    QStringList log;
    QString token;
};
