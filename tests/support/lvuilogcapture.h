#pragma once

#include <QString>
#include <QStringList>

namespace lvtest {

// What windows of the test's own process show the user, read from one log
// category (e.g. "lorvanetgame.ui"), which the object switches on and keeps
// while it lives; every other message passes on. Make it in initTestCase,
// after QtTest took over the message log; one at a time.
class UiLogCapture
{
public:
    explicit UiLogCapture(const QString &category);
    ~UiLogCapture();

    QStringList lines() const;
    int count(const QString &line) const;
    // Waits, running the event loop, until `line` was logged more than `seen` times.
    bool waitForLine(const QString &line, int timeoutMs, int seen = 0) const;

private:
    QString m_category;
};

} // namespace lvtest
