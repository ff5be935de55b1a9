#pragma once

#include <QFont>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// How a message view shows one message's format text, without any widget:
// the text is cut into pieces (plain text, links, pictures, emoticons and
// placeholders) that the view inserts in order. Nothing of the text is ever
// read as HTML.
//
// Format text: ordinary characters stand for themselves, U+FFFC for the next
// picture of the message, "{name}" for an emoticon. Each "{" is matched with
// the nearest "}" after it; a match holding U+FFFC is a picture (what lies
// between is dropped), any other is an emoticon name, shown as written when no
// emoticon has that name.
class ZKMessageFormat
{
public:
    struct Piece
    {
        enum Kind {
            Text,           // `text` as it stands
            Link,           // `text` is both the address and the label
            Picture,        // `text` is the picture file (allowed by kw::isChatPicture)
            Emoticon,       // `text` is the emoticon's GIF file
            MissingPicture, // `text` is the placeholder "{图片}"
        };
        Kind kind;
        QString text;
        // A GIF picture or emoticon past the message's animations: shown still.
        bool still = false;
        bool operator==(const Piece &other) const
        {
            return kind == other.kind && text == other.text && still == other.still;
        }
    };

    // What one message may hold, whatever its text says: past these, emoticon
    // codes and addresses stay text, GIFs beyond the first animated files show
    // still, and once a message has MaxPiecesPerMessage pieces the rest of it
    // is one run of text (a picture in it as the placeholder).
    static constexpr int MaxEmoticonsPerMessage = 100;
    static constexpr int MaxAnimationsPerMessage = 8;
    static constexpr int MaxLinksPerMessage = 100;
    static constexpr int MaxPiecesPerMessage = 500;

    // The sizes the input box's font list offers; a peer's font is shown within them.
    static constexpr int MinFontSize = 8;
    static constexpr int MaxFontSize = 22;

    // Pieces of `format`: pictures take `picFiles` in order (a missing or not
    // allowed file, or one beyond the list, becomes the placeholder); emoticon
    // names are looked up in `emoticons` (name -> GIF file). Neighbouring text
    // is one piece. The budgets above hold.
    static QList<Piece> parse(const QString &format, const QStringList &picFiles,
                              const QMap<QString, QString> &emoticons);

    // Text and link pieces of one stretch of text: the addresses of the first of
    // "http:", "https:", "www:", "wwww:" that the text contains become links,
    // each running over ASCII letters, digits and "+/?%#&=.:_-".
    static QList<Piece> splitLinks(const QString &text);

    // The sender's font as shown: its point size kept within the font list's range.
    static QFont displayFont(QFont font);

    // "{图片}": what stands for a picture that is not shown.
    static QString picturePlaceholder();
};
