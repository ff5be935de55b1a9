#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

// Reads the rich text of the user agreement into a text document: paragraphs,
// line breaks, tabs, bold, italic, underline, font sizes, colours and
// alignment; "\'xx" bytes are GBK text, "\uN" a UTF-16 unit. Pictures, fonts,
// styles and other destinations are skipped. Input is bounded (file size,
// group depth, "\bin" lengths), and a damaged file yields what could be read.
class RtfReader
{
public:
    static constexpr qint64 MaxFileBytes = 4 * 1024 * 1024;
    static constexpr int MaxGroupDepth = 100;

    // Replaces the document's content with `rtf`. True when the whole input
    // was well formed; false when it was damaged or cut short.
    static bool read(const QByteArray &rtf, QTextDocument *document);
    // False, with the document unchanged, when the file is missing, cannot be
    // read or is larger than MaxFileBytes; otherwise as read().
    static bool readFile(const QString &path, QTextDocument *document, bool *wellFormed = nullptr);
};
