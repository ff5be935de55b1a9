#pragma once

// Rows shared by the shortcut tests with and without X: two functions trade
// combinations in one Apply, which sets them one after the other.

#include <QString>
#include <QTest>

inline void addMoveColumnsAndRows()
{
    QTest::addColumn<QString>("firstBefore");
    QTest::addColumn<QString>("secondBefore");
    QTest::addColumn<QString>("firstAfter");
    QTest::addColumn<QString>("secondAfter");
    QTest::newRow("second takes the first's") << "Ctrl+T" << "Ctrl+D" << "Alt+Z" << "Ctrl+T";
    QTest::newRow("first takes the second's") << "Ctrl+D" << "Ctrl+T" << "Ctrl+T" << "Alt+Z";
    QTest::newRow("swap") << "Ctrl+D" << "Ctrl+T" << "Ctrl+T" << "Ctrl+D";
}
