#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QTest>

#include "rpcservice.h"

// Accounts of the local RPC service for these tests: main account 500 with
// the alternate "alt001" (note "仓库") and the expired "alt002"; "free03" is
// bound to nobody.
inline void seedAccounts(RpcService &service)
{
    service.setData("users", QJsonObject{
        {"main01", QJsonObject{{"uid", "500"}, {"password", "mainpass"}}},
        {"alt001", QJsonObject{{"uid", "501"}, {"password", "altpass1"}}},
        {"alt002", QJsonObject{{"uid", "502"}, {"password", "altpass2"}}},
        {"free03", QJsonObject{{"uid", "503"}, {"password", "freepass"}}},
    });
    service.setData("bindings", QJsonObject{
        {"500", QJsonArray{QJsonObject{{"uid", "501"}, {"note", "仓库"}, {"bind_status", true}},
                           QJsonObject{{"uid", "502"}, {"note", ""}, {"bind_status", false}}}},
    });
}

// Makes the next change call fail: refused by the service (the account is no
// longer bound) or failed before an answer (HTTP 500).
inline void breakChanges(RpcService &service, const QString &cause)
{
    if (cause == QLatin1String("unbound"))
        service.setData("bindings", QJsonObject{});
    else
        service.setFaults(QJsonObject{{"status", QJsonObject{{"call", 500}}}});
}

// The two ways of breaking a change, as rows of a data-driven test.
inline void addBreakRows(const char *refusal)
{
    QTest::addColumn<QString>("cause");
    QTest::newRow(refusal) << QStringLiteral("unbound");
    QTest::newRow("failed: HTTP 500") << QStringLiteral("http500");
}
