#pragma once

#include <functional>

#include <QStringList>

#include "updatefrontend.h"

// Stands in for the updater's windows: answers the question as told and
// records every box, the tray icon and the progress calls.
class FakeFrontend : public UpdateFrontend
{
public:
    bool answer = true;
    // Runs while a box with the single button OK is "open".
    std::function<void(const QString &)> whileMessageOpen;

    QStringList boxes; // "question: <text>" or "message: <text>"
    bool trayShown = false;
    qint64 begun = -2;
    qint64 lastWork = -1;
    int ends = 0;

    bool askYesNo(const QString &text) override
    {
        boxes << QStringLiteral("question: ") + text;
        return answer;
    }
    void showMessage(const QString &text) override
    {
        boxes << QStringLiteral("message: ") + text;
        if (whileMessageOpen)
            whileMessageOpen(text);
    }
    void showTrayIcon() override { trayShown = true; }
    void workBegin(qint64 max) override { begun = max; }
    void work(qint64 n) override { lastWork = n; }
    void workEnd() override { ++ends; }
};
