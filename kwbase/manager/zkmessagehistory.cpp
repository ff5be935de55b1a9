#include "zkmessagehistory.h"

#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Reads the texts of one message in the order they were put.
class TextReader
{
public:
    TextReader(const char *at) : m_at(at) {}

    quint32 count()
    {
        quint32 n;
        std::memcpy(&n, m_at, sizeof n);
        m_at += sizeof n;
        return n;
    }
    QByteArrayView view()
    {
        const quint32 n = count();
        const QByteArrayView text(m_at, n);
        m_at += n;
        return text;
    }
    std::string text()
    {
        const QByteArrayView v = view();
        return std::string(v.data(), size_t(v.size()));
    }

private:
    const char *m_at;
};

QByteArrayView viewOf(const std::string &s)
{
    return QByteArrayView(s.data(), qsizetype(s.size()));
}

// Maps the whole pages of memory that is about to be filled in one call: a
// page fault for each costs far more, on virtual machines most of all.
// Without kernel support the pages come one fault at a time, as before.
void mapPages(char *data, qsizetype size)
{
#ifdef MADV_POPULATE_WRITE
    static const quintptr page = quintptr(::sysconf(_SC_PAGESIZE));
    const quintptr begin = (quintptr(data) + page - 1) & ~(page - 1);
    const quintptr end = (quintptr(data) + quintptr(size)) & ~(page - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), size_t(end - begin), MADV_POPULATE_WRITE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

} // namespace

quint32 ZKMessageHistory::fontIndex(const QFont &font)
{
    // Rows in a row mostly share their font: no lookup then.
    if (m_lastFont < quint32(m_fonts.size()) && m_fonts.at(m_lastFont) == font
        && m_fonts.at(m_lastFont).resolveMask() == font.resolveMask())
        return m_lastFont;
    const QString key = font.key() + QLatin1Char('\n') + QString::number(font.resolveMask());
    auto found = m_fontIndex.constFind(key);
    if (found == m_fontIndex.constEnd()) {
        found = m_fontIndex.insert(key, quint32(m_fonts.size()));
        m_fonts.append(font);
    }
    m_lastFont = found.value();
    return m_lastFont;
}

void ZKMessageHistory::appendTexts(Entry &entry, const Row &row,
                                   const QList<QPair<std::string, std::string>> &pictures)
{
    const QByteArrayView texts[] = {row.msgtime, row.color, row.msgbody, row.msgformat,
                                    row.nick, row.msgfrom, row.msgto};
    qsizetype size = qsizetype(sizeof(quint32));
    for (const QByteArrayView &text : texts)
        size += qsizetype(sizeof(quint32)) + text.size();
    for (const auto &picture : pictures)
        size += qsizetype(sizeof(quint32) + picture.first.size());

    // A block is filled up and then left as it is; a message larger than a
    // block gets one of its own.
    if (m_blocks.isEmpty() || m_blocks.last().capacity() - m_blocks.last().size() < size) {
        const qsizetype next = m_blocks.isEmpty()
            ? FirstBlockBytes
            : std::min(LargestBlockBytes, 2 * m_blocks.last().capacity());
        QByteArray block;
        block.reserve(std::max(next, size));
        mapPages(block.data(), block.capacity());
        m_blocks.append(std::move(block));
    }
    QByteArray &block = m_blocks.last();
    entry.block = quint32(m_blocks.size() - 1);
    entry.offset = quint32(block.size());
    block.resize(block.size() + size);
    char *at = block.data() + entry.offset;
    const auto put = [&at](const char *data, quint32 n) {
        std::memcpy(at, &n, sizeof n);
        at += sizeof n;
        if (n)
            std::memcpy(at, data, n);
        at += n;
    };
    for (const QByteArrayView &text : texts)
        put(text.data(), quint32(text.size()));
    const quint32 count = quint32(pictures.size());
    std::memcpy(at, &count, sizeof count);
    at += sizeof count;
    for (const auto &picture : pictures)
        put(picture.first.data(), quint32(picture.first.size()));
}

const char *ZKMessageHistory::textsOf(const Entry &entry) const
{
    return m_blocks.at(entry.block).constData() + entry.offset;
}

void ZKMessageHistory::append(const Row &row, const QFont &font,
                              const QList<QPair<std::string, std::string>> &pictures)
{
    Entry entry;
    entry.id = row.id;
    entry.type = row.type;
    entry.isread = row.isread;
    entry.font = fontIndex(font);
    appendTexts(entry, row, pictures);
    if ((m_size & (GroupSize - 1)) == 0) {
        m_groups.emplace_back();
        m_groups.back().reserve(size_t(GroupSize));
        // Only a history that fills its first group is sure to fill more.
        if (m_groups.size() > 1)
            mapPages(reinterpret_cast<char *>(m_groups.back().data()), GroupSize * qsizetype(sizeof(Entry)));
    }
    m_groups.back().push_back(entry);
    ++m_size;
}

void ZKMessageHistory::append(const ZKMessage &msg)
{
    Row row;
    row.id = msg.id;
    row.type = msg.type;
    row.isread = msg.isread;
    row.msgbody = viewOf(msg.msgbody);
    row.nick = viewOf(msg.nick);
    row.msgformat = viewOf(msg.msgformat);
    row.msgtime = viewOf(msg.msgtime);
    row.color = viewOf(msg.color);
    row.msgfrom = viewOf(msg.msgfrom);
    row.msgto = viewOf(msg.msgto);
    append(row, msg.font, msg.filenames);
}

void ZKMessageHistory::append(const ZKMessageHistory &other)
{
    for (qsizetype i = 0; i < other.size(); ++i)
        append(other.at(i));
}

ZKMessage ZKMessageHistory::at(qsizetype i) const
{
    const Entry &entry = this->entry(i);
    ZKMessage m;
    m.id = entry.id;
    m.type = entry.type;
    m.isread = entry.isread;
    m.font = m_fonts.at(entry.font);
    TextReader read(textsOf(entry));
    m.msgtime = read.text();
    m.color = read.text();
    m.msgbody = read.text();
    m.msgformat = read.text();
    m.nick = read.text();
    m.msgfrom = read.text();
    m.msgto = read.text();
    const quint32 pictures = read.count();
    m.filenames.reserve(pictures);
    for (quint32 p = 0; p < pictures; ++p)
        m.filenames.append(qMakePair(read.text(), std::string()));
    return m;
}

QList<ZKMessage> ZKMessageHistory::messages() const
{
    QList<ZKMessage> out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        out.append(at(i));
    return out;
}

QByteArrayView ZKMessageHistory::timeAt(qsizetype i) const
{
    return TextReader(textsOf(entry(i))).view();
}

void ZKMessageHistory::setColor(qsizetype i, const std::string &color)
{
    // Rare (the answer to a friend request): the message's texts are written
    // anew at the end, and the old ones stay unused.
    const ZKMessage m = at(i);
    Row row;
    row.msgbody = viewOf(m.msgbody);
    row.nick = viewOf(m.nick);
    row.msgformat = viewOf(m.msgformat);
    row.msgtime = viewOf(m.msgtime);
    row.color = viewOf(color);
    row.msgfrom = viewOf(m.msgfrom);
    row.msgto = viewOf(m.msgto);
    appendTexts(entry(i), row, m.filenames);
}
