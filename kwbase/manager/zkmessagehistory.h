#pragma once

#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include "zkmessage.h"

// The messages of one conversation as the message manager keeps them: a small
// fixed record per message and all their texts, one after another, in blocks
// that are filled and never moved. A long history then costs a few
// allocations instead of several per message and about half the memory, and
// each block's pages are mapped in one call rather than one fault each, so a
// store of 100,000 messages loads at login nearly as fast as a second time.
// Messages go in and come out as ZKMessage, unchanged but for their pictures:
// those are kept by file name only, their Base64 left out. The pictures are
// in their files by then, and a photo chat kept its bytes once per
// conversation (300 photos, some 15 MB) for nothing that reads them.
class ZKMessageHistory
{
public:
    // The texts of one message as views, for adding a stored row without
    // building a ZKMessage first.
    struct Row
    {
        qint64 id = -1;
        int type = -1;
        bool isread = false;
        QByteArrayView msgbody;
        QByteArrayView nick;
        QByteArrayView msgformat;
        QByteArrayView msgtime;
        QByteArrayView color;
        QByteArrayView msgfrom;
        QByteArrayView msgto;
    };

    void append(const ZKMessage &msg);
    void append(const Row &row, const QFont &font, const QList<QPair<std::string, std::string>> &pictures);
    void append(const ZKMessageHistory &other);

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }

    ZKMessage at(qsizetype i) const;
    QList<ZKMessage> messages() const;
    qint64 idAt(qsizetype i) const { return entry(i).id; }
    int typeAt(qsizetype i) const { return entry(i).type; }
    // The message's time text ("yyyy/MM/dd hh:mm:ss").
    QByteArrayView timeAt(qsizetype i) const;

    void setRead(qsizetype i, bool read) { entry(i).isread = read; }
    void setColor(qsizetype i, const std::string &color);

private:
    struct Entry
    {
        qint64 id;
        quint32 block;  // the message's texts: m_blocks[block], from offset on
        quint32 offset;
        qint32 type;
        quint32 font;   // index into m_fonts
        bool isread;
    };

    // Text blocks double from the first to the largest size, so a short
    // history stays small and a long one needs few blocks.
    static constexpr qsizetype FirstBlockBytes = 4 * 1024;
    static constexpr qsizetype LargestBlockBytes = 1024 * 1024;
    // Records too come in fixed groups, so none is ever moved.
    static constexpr int GroupShift = 10;
    static constexpr qsizetype GroupSize = qsizetype(1) << GroupShift;

    Entry &entry(qsizetype i) { return m_groups[i >> GroupShift][i & (GroupSize - 1)]; }
    const Entry &entry(qsizetype i) const { return m_groups[i >> GroupShift][i & (GroupSize - 1)]; }

    quint32 fontIndex(const QFont &font);
    const char *textsOf(const Entry &entry) const;
    void appendTexts(Entry &entry, const Row &row, const QList<QPair<std::string, std::string>> &pictures);

    std::vector<std::vector<Entry>> m_groups; // each reserved to GroupSize when made
    qsizetype m_size = 0;
    QList<QByteArray> m_blocks;
    // Messages share a few fonts: each distinct one is kept once.
    QList<QFont> m_fonts;
    QHash<QString, quint32> m_fontIndex;
    quint32 m_lastFont = 0;
};
