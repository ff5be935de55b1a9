/*
 * Turns RTF bytes into formatted text in a QTextDocument, and shows input that is not RTF as plain
 * text. RtfReader::read() picks the route and hands RTF to a Parser, which walks the bytes once,
 * keeping the formatting in force in m_state and a saved copy on m_stack for each open group. Text
 * gathers first as raw bytes, then as Unicode, and enters the document when the formatting or
 * paragraph changes or a group opens or closes. Damage is remembered in a flag: what could be read
 * stays in the document and the result is false.
 */
#include "rtfreader.h"

#include <climits>

#include <QColor>
#include <QFile>
#include <QList>
#include <QStringDecoder>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCodec>
#include <QTextCursor>
#include <QTextDocument>

#include "lvatomicfile.h"

namespace {

// Control words longer than this, and numbers with more digits, are cut.
constexpr int MaxWordLength = 32;
// Ten digits cover the whole int range yet cannot overflow the qint64 they are gathered in;
// control() bounds the number to int afterwards.
constexpr int MaxDigits = 10;

// What a group inherits from the one around it and gives up at its closing brace: openGroup()
// stacks a copy, closeGroup() restores it. A changed destination therefore also holds for nested
// groups and ends with its own group.
struct GroupState
{
    enum Destination { Text, Skip, ColourTable };
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int fontSizeHalfPoints = 0; // 0: the document's default
    int colour = 0;             // index into the colour table, 0: automatic
    Qt::Alignment alignment = Qt::AlignLeft;
    int unicodeSkip = 1;
    Destination destination = Text;
};

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Plain ranges, not locale rules: the first byte of a GBK character right after a control word
// must end that word.
bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Destinations whose text is never shown.
bool isSkippedDestination(const QByteArray &word)
{
    static const QList<QByteArray> skipped = {
        "fonttbl", "stylesheet", "info", "pict", "header", "headerl", "headerr", "headerf",
        "footer", "footerl", "footerr", "footerf", "object", "objdata", "themedata",
        "colorschememapping", "latentstyles", "datastore", "xmlnstbl", "listtable",
        "listoverridetable", "rsidtbl", "generator", "filetbl", "revtbl", "fldinst",
        "footnote", "annotation", "comment", "bkmkstart", "bkmkend", "nonshppict", "xe", "tc"};
    return skipped.contains(word);
}

class Parser
{
public:
    Parser(QByteArray in, QTextDocument *document)
        : m_in(in)
        , m_cursor(document)
        , m_gbk(QTextCodec::codecForName("GBK"))
    {
    }

    // True only when the outermost group closed and nothing was damaged; bytes after that closing
    // brace are ignored. The last paragraph may lack a \par, so its text and alignment are applied
    // here.
    bool run()
    {
        while (m_pos < m_in.size() && !m_ended)
            step();
        flushText();
        applyAlignment();
        return !m_damaged && m_ended && m_overflow == 0;
    }

private:
    void step()
    {
        const char c = m_in.at(m_pos);
        if (m_overflow > 0) {
            skipDeepGroup(c);
            return;
        }
        switch (c) {
        case '{':
            ++m_pos;
            openGroup();
            break;
        case '}':
            ++m_pos;
            closeGroup();
            break;
        case '\\':
            ++m_pos;
            control();
            break;
        case '\r':
        case '\n':
            ++m_pos;
            break;
        default:
            ++m_pos;
            textByte(c);
            break;
        }
    }

    // Groups nested past the limit are dropped whole; only their braces count.
    void skipDeepGroup(char c)
    {
        // With "{a{b}c}" beyond the limit the count goes 1, 2, 1, 0, and normal parsing resumes
        // after the last brace. A backslash takes its next byte along so that "\}" does not count.
        ++m_pos;
        if (c == '\\' && m_pos < m_in.size())
            ++m_pos;
        else if (c == '{')
            ++m_overflow;
        else if (c == '}')
            --m_overflow;
    }

    void openGroup()
    {
        flushText();
        m_unicodeLeft = 0;
        // The refused group is not stacked, so its closing brace must not reach closeGroup();
        // skipDeepGroup() consumes it.
        if (m_stack.size() >= RtfReader::MaxGroupDepth) {
            m_overflow = 1;
            return;
        }
        m_stack.append(m_state);
    }

    void closeGroup()
    {
        flushText();
        m_unicodeLeft = 0;
        if (m_stack.isEmpty()) {
            m_damaged = true;
            return;
        }
        // A paragraph's alignment is the one in force where it ends.
        const Qt::Alignment alignment = m_state.alignment;
        m_state = m_stack.takeLast();
        if (m_state.destination == GroupState::Text)
            m_pendingAlignment = alignment;
        if (m_stack.isEmpty())
            m_ended = true;
    }

    void textByte(char c)
    {
        if (m_unicodeLeft > 0) {
            --m_unicodeLeft;
            return;
        }
        if (m_state.destination == GroupState::ColourTable) {
            if (c == ';')
                endColour();
            return;
        }
        if (m_state.destination == GroupState::Text)
            m_bytes += c;
    }

    void textChars(const QString &text)
    {
        if (m_unicodeLeft > 0) {
            --m_unicodeLeft;
            return;
        }
        if (m_state.destination != GroupState::Text)
            return;
        // Earlier bytes are decoded first, or they would land behind this text.
        flushBytes();
        m_text += text;
    }

    void control()
    {
        if (m_pos >= m_in.size()) {
            m_damaged = true;
            return;
        }
        const char c = m_in.at(m_pos);
        if (!isLetter(c)) {
            ++m_pos;
            symbol(c);
            return;
        }
        QByteArray word;
        while (m_pos < m_in.size() && isLetter(m_in.at(m_pos))) {
            if (word.size() < MaxWordLength)
                word += m_in.at(m_pos);
            ++m_pos;
        }
        bool negative = false;
        bool hasParameter = false;
        qint64 parameter = 0;
        if (m_pos < m_in.size() && m_in.at(m_pos) == '-') {
            negative = true;
            ++m_pos;
        }
        int digits = 0;
        while (m_pos < m_in.size() && m_in.at(m_pos) >= '0' && m_in.at(m_pos) <= '9') {
            if (digits++ < MaxDigits)
                parameter = parameter * 10 + (m_in.at(m_pos) - '0');
            hasParameter = true;
            ++m_pos;
        }
        if (negative)
            parameter = -parameter;
        // One blank belongs to the control word: in "\fs24 Hi" the text starts at "H", while a
        // second blank would be shown.
        if (m_pos < m_in.size() && m_in.at(m_pos) == ' ')
            ++m_pos;
        word_(word, hasParameter, int(qBound(qint64(INT_MIN), parameter, qint64(INT_MAX))));
    }

    void symbol(char c)
    {
        switch (c) {
        case '\'':
            if (m_pos + 1 < m_in.size() && isHex(m_in.at(m_pos)) && isHex(m_in.at(m_pos + 1))) {
                const char byte = char(QByteArray::fromHex(m_in.mid(m_pos, 2)).at(0));
                m_pos += 2;
                textByte(byte);
            } else {
                m_damaged = true;
            }
            break;
        case '*':
            // An optional destination: nothing here is shown.
            m_state.destination = GroupState::Skip;
            break;
        case '\\':
        case '{':
        case '}':
            textByte(c);
            break;
        case '~':
            textChars(QString(QChar(0x00a0)));
            break;
        case '_':
            textChars(QStringLiteral("-"));
            break;
        case '\r':
        case '\n':
            // A backslash before a line break acts as \par. For "\r\n" the "\r" makes the
            // paragraph and step() drops the "\n".
            paragraph();
            break;
        default:
            break; // "\-" optional hyphen and unknown symbols show nothing
        }
    }

    void word_(const QByteArray &word, bool hasParameter, int parameter)
    {
        if (word == "u") {
            // A UTF-16 unit, negative above 32767; its fallback bytes follow.
            textChars(QString(QChar(ushort(parameter < 0 ? parameter + 65536 : parameter))));
            m_unicodeLeft = qMax(0, m_state.unicodeSkip);
            return;
        }
        // Tested ahead of the destination, since the raw bytes must be jumped over in skipped
        // groups too: a brace among them would upset the group count.
        if (word == "bin") {
            skipBinary(hasParameter ? parameter : 0);
            return;
        }
        // Any other control word ends the fallback, so a missing fallback byte does not cost later
        // text.
        m_unicodeLeft = 0;
        if (word == "uc") {
            m_state.unicodeSkip = qBound(0, parameter, 8);
            return;
        }
        if (word == "colortbl") {
            m_state.destination = GroupState::ColourTable;
            m_red = m_green = m_blue = -1;
            return;
        }
        if (isSkippedDestination(word)) {
            m_state.destination = GroupState::Skip;
            return;
        }
        if (m_state.destination == GroupState::ColourTable) {
            if (word == "red")
                m_red = qBound(0, parameter, 255);
            else if (word == "green")
                m_green = qBound(0, parameter, 255);
            else if (word == "blue")
                m_blue = qBound(0, parameter, 255);
            return;
        }
        if (m_state.destination != GroupState::Text)
            return;

        const bool on = !hasParameter || parameter != 0;
        if (word == "par" || word == "sect" || word == "page") {
            paragraph();
        } else if (word == "line") {
            textChars(QString(QChar::LineSeparator));
        } else if (word == "tab") {
            textChars(QStringLiteral("\t"));
        } else if (word == "emdash") {
            textChars(QString(QChar(0x2014)));
        } else if (word == "endash") {
            textChars(QString(QChar(0x2013)));
        } else if (word == "bullet") {
            textChars(QString(QChar(0x2022)));
        } else if (word == "lquote") {
            textChars(QString(QChar(0x2018)));
        } else if (word == "rquote") {
            textChars(QString(QChar(0x2019)));
        } else if (word == "ldblquote") {
            textChars(QString(QChar(0x201c)));
        } else if (word == "rdblquote") {
            textChars(QString(QChar(0x201d)));
        } else {
            format(word, hasParameter, parameter, on);
        }
    }

    void format(const QByteArray &word, bool hasParameter, int parameter, bool on)
    {
        // Works on a copy because the text gathered so far must be flushed with the old state; an
        // unknown word returns early and leaves the run unbroken.
        GroupState next = m_state;
        if (word == "b")
            next.bold = on;
        else if (word == "i")
            next.italic = on;
        else if (word == "ul")
            next.underline = on;
        else if (word == "ulnone")
            next.underline = false;
        else if (word == "fs")
            next.fontSizeHalfPoints = hasParameter ? qBound(0, parameter, 400) : 0;
        else if (word == "cf")
            next.colour = qMax(0, parameter);
        else if (word == "plain") {
            next.bold = next.italic = next.underline = false;
            next.fontSizeHalfPoints = 0;
            next.colour = 0;
        } else if (word == "pard")
            next.alignment = Qt::AlignLeft;
        else if (word == "ql")
            next.alignment = Qt::AlignLeft;
        else if (word == "qc")
            next.alignment = Qt::AlignHCenter;
        else if (word == "qr")
            next.alignment = Qt::AlignRight;
        else if (word == "qj")
            next.alignment = Qt::AlignJustify;
        else
            return;
        flushText();
        m_state = next;
        m_pendingAlignment = m_state.alignment;
    }

    void skipBinary(int length)
    {
        // Raw bytes follow; a length past the end of the input is damage.
        if (length < 0 || length > m_in.size() - m_pos) {
            m_damaged = true;
            // Moving to the end stops run(), as reading on would take raw bytes for markup.
            m_pos = m_in.size();
            return;
        }
        m_pos += length;
    }

    // "{\colortbl;\red255\green0\blue0;}" gives an invalid colour at 0 and red at 1, so \cf1 is
    // red. The empty first entry must be kept or the later indexes would shift.
    void endColour()
    {
        if (m_red < 0 && m_green < 0 && m_blue < 0)
            m_colours.append(QColor());
        else
            m_colours.append(QColor(qMax(0, m_red), qMax(0, m_green), qMax(0, m_blue)));
        m_red = m_green = m_blue = -1;
    }

    QTextCharFormat charFormat() const
    {
        QTextCharFormat f;
        f.setFontWeight(m_state.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(m_state.italic);
        f.setFontUnderline(m_state.underline);
        if (m_state.fontSizeHalfPoints > 0)
            f.setFontPointSize(m_state.fontSizeHalfPoints / 2.0);
        // An index outside the table, or one whose entry is empty, sets no colour. The table has
        // to be read before the text that uses it.
        if (m_state.colour > 0 && m_state.colour < m_colours.size() && m_colours.at(m_state.colour).isValid())
            f.setForeground(m_colours.at(m_state.colour));
        return f;
    }

    // Bytes are decoded as a run because a GBK character can span two: \'d6\'d0 arrives in two
    // calls of textByte() and only together makes one character.
    void flushBytes()
    {
        if (m_bytes.isEmpty())
            return;
        m_text += m_gbk ? m_gbk->toUnicode(m_bytes) : QString::fromLatin1(m_bytes);
        m_bytes.clear();
    }

    void flushText()
    {
        flushBytes();
        if (m_text.isEmpty())
            return;
        m_cursor.insertText(m_text, charFormat());
        m_text.clear();
    }

    void applyAlignment()
    {
        QTextBlockFormat block = m_cursor.blockFormat();
        block.setAlignment(m_pendingAlignment);
        m_cursor.setBlockFormat(block);
    }

    void paragraph()
    {
        if (m_state.destination != GroupState::Text)
            return;
        m_unicodeLeft = 0;
        // The order matters: text and alignment go to the ending block before insertBlock() opens
        // the next, which starts with the same block format.
        flushText();
        m_pendingAlignment = m_state.alignment;
        applyAlignment();
        m_cursor.insertBlock();
    }

    const QByteArray m_in;
    qsizetype m_pos = 0;
    QTextCursor m_cursor;
    QTextCodec *m_gbk;
    QList<GroupState> m_stack;
    GroupState m_state;
    // Kept apart from m_state because the last closing brace restores the outer alignment before
    // run() aligns the final paragraph.
    Qt::Alignment m_pendingAlignment = Qt::AlignLeft;
    QByteArray m_bytes;
    QString m_text;
    QList<QColor> m_colours;
    // -1 marks a component not given, which tells an empty table entry from black.
    int m_red = -1;
    int m_green = -1;
    int m_blue = -1;
    int m_overflow = 0;
    int m_unicodeLeft = 0;
    bool m_damaged = false;
    bool m_ended = false;
};

QString plainText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The QString type matters: decode() returns a proxy that converts on assignment, so with
    // `auto` hasError() would be asked before anything was decoded.
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QTextCodec *gbk = QTextCodec::codecForName("GBK");
    return gbk ? gbk->toUnicode(bytes) : QString::fromLatin1(bytes);
}

} // namespace

bool RtfReader::read(const QByteArray &rtf, QTextDocument *document)
{
    document->clear();
    // Whitespace before the brace is tolerated while "{\rtf" still fits into the first 16 bytes,
    // so at most 11 bytes of it.
    const QByteArray head = rtf.left(16).trimmed();
    if (!head.startsWith("{\\rtf")) {
        // Not rich text at all: shown as it is.
        document->setPlainText(plainText(rtf));
        return false;
    }
    const qsizetype start = rtf.indexOf('{');
    Parser parser(rtf.mid(start), document);
    return parser.run();
}

// The result tells only whether the file was read; damaged or plain text still returns true and
// shows through `wellFormed`, which is left unset when reading fails.
bool RtfReader::readFile(const QString &path, QTextDocument *document, bool *wellFormed)
{
    QByteArray bytes;
    if (lv::readFile(path, MaxFileBytes, &bytes) != lv::ReadResult::Read)
        return false;
    const bool ok = read(bytes, document);
    if (wellFormed)
        *wellFormed = ok;
    return true;
}
