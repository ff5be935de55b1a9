#pragma once

#include <map>

#include <QHash>
#include <QPair>
#include <QSize>
#include <QString>

#include "kwpicturebudget.h"

namespace kw {

// Decoded pixels the chat pictures of the whole client hold. A picture is
// charged at the size it is shown; when a new one does not fit, the pictures
// shown least recently that are off screen are let go (their holder drops the
// pixels and shows a placeholder until it decodes them again). Only when every
// charged picture is on screen is a picture not taken. GUI thread only.
class PictureAccount
{
public:
    // A window that holds decoded pictures: it says which are on screen and
    // drops the pixels of one the account lets go.
    class Holder
    {
    public:
        virtual bool pictureOnScreen(const QString &name) const = 0;
        // Called after the picture's charge is gone; the holder must not give
        // it back again.
        virtual void letPictureGo(const QString &name) = 0;

    protected:
        ~Holder() = default;
    };

    explicit PictureAccount(qint64 budget = MaxDecodedPicturePixels) : m_budget(budget) {}

    // The one account of the client.
    static PictureAccount &client();

    // Charges `holder`'s picture `name` at `size` (a picture charged already
    // is charged anew at that size) and counts it as shown now. Lets go of
    // off-screen pictures as needed; false (nothing charged) when the picture
    // cannot fit even so.
    bool take(Holder *holder, const QString &name, const QSize &size);
    // The picture was shown again: it is let go after those shown before it.
    void shown(Holder *holder, const QString &name);
    void giveBack(Holder *holder, const QString &name);
    // Everything `holder` holds, given back without asking it (its document
    // was cleared, or it goes).
    void forget(Holder *holder);

    bool holds(const Holder *holder, const QString &name) const;
    qint64 used() const { return m_used; }
    qint64 usedBy(const Holder *holder) const;
    qint64 budget() const { return m_budget; }

private:
    using Key = QPair<const Holder *, QString>;
    struct Entry
    {
        Holder *holder = nullptr;
        QString name;
        qint64 pixels = 0;
        quint64 shownAt = 0;
    };

    void remove(const Key &key);

    qint64 m_budget;
    qint64 m_used = 0;
    quint64 m_clock = 0;
    QHash<Key, Entry> m_entries;
    // Least recently shown first.
    std::map<quint64, Key> m_order;
};

} // namespace kw
