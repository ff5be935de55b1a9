#pragma once

#include <deque>

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class ZKLoadImgFromUrl;

// Makes the games list's icons local, a few at a time: an icon already on
// disk is reported from there, any other is downloaded, with at most
// MaxDownloads requests under way. Addresses of the rows shown go first. A
// list of thousands of games thus never asks thousands of requests at once
// nor stats thousands of files in one event-loop turn. No widgets.
class ZKGameIconPool : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxDownloads = 4;
    // Icons on disk reported per event-loop turn.
    static constexpr int LocalChecksPerTurn = 64;

    explicit ZKGameIconPool(QObject *parent = nullptr);

    // Queues the addresses not queued before, after those waiting.
    void add(const QStringList &addresses);
    // The addresses of `addresses` still waiting go first, in this order.
    void prefer(const QStringList &addresses);

    int downloading() const { return m_downloading; }
    int waiting() const { return m_waitingSet.size(); }

signals:
    // The icon of `src` is the local file `dest`.
    void iconReady(QString src, QString dest);

private:
    void schedule();
    void work();
    // The next waiting address, preferred ones first; empty when none.
    QString takeNext();
    void answered(const QString &src, const QString &dest);

    ZKLoadImgFromUrl *m_loader;
    QSet<QString> m_known;
    QSet<QString> m_waitingSet;
    // Both may hold addresses already taken: those are passed over.
    std::deque<QString> m_preferred;
    std::deque<QString> m_waiting;
    int m_downloading = 0;
    bool m_scheduled = false;
};
