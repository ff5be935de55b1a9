#include "zkgameiconpool.h"

#include <QFileInfo>
#include <QTimer>

#include "zkloadimgfromurl.h"
#include "zkmessagemanager.h"

ZKGameIconPool::ZKGameIconPool(QObject *parent)
    : QObject(parent)
    , m_loader(new ZKLoadImgFromUrl(this, true))
{
    connect(m_loader, &ZKLoadImgFromUrl::signalIconAnswered, this, &ZKGameIconPool::answered);
}

void ZKGameIconPool::add(const QStringList &addresses)
{
    for (const QString &address : addresses) {
        if (address.isEmpty() || m_known.contains(address))
            continue;
        m_known.insert(address);
        m_waitingSet.insert(address);
        m_waiting.push_back(address);
    }
    schedule();
}

void ZKGameIconPool::prefer(const QStringList &addresses)
{
    // Only what is shown now goes first; what was shown before waits in its
    // place in the list again.
    m_preferred.clear();
    for (const QString &address : addresses) {
        if (m_waitingSet.contains(address))
            m_preferred.push_back(address);
    }
    schedule();
}

void ZKGameIconPool::schedule()
{
    // From the event loop: callers hear of icons only after they asked.
    if (m_scheduled || m_waitingSet.isEmpty())
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        work();
    });
}

QString ZKGameIconPool::takeNext()
{
    for (std::deque<QString> *queue : {&m_preferred, &m_waiting}) {
        while (!queue->empty()) {
            const QString address = queue->front();
            queue->pop_front();
            if (m_waitingSet.remove(address))
                return address;
        }
    }
    return QString();
}

void ZKGameIconPool::work()
{
    int checked = 0;
    while (m_downloading < MaxDownloads && checked < LocalChecksPerTurn) {
        const QString address = takeNext();
        if (address.isEmpty())
            return;
        ++checked;
        const QString local = kw::getNameByUrl(address);
        if (QFileInfo(local).isFile()) {
            emit iconReady(address, local);
            continue;
        }
        ++m_downloading;
        m_loader->setImgList({address});
    }
    // More on disk to report, or room for downloads once they are answered.
    if (m_downloading < MaxDownloads)
        schedule();
}

void ZKGameIconPool::answered(const QString &src, const QString &dest)
{
    --m_downloading;
    if (!dest.isEmpty())
        emit iconReady(src, dest);
    schedule();
}
