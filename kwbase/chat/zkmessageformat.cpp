/*
 * Splits a message's format string into an ordered list of text, link, picture and emoticon
 * pieces. parse() walks the brace pairs, sends the text between them through splitLinks(), and
 * counts down per-message budgets; what exceeds the link or emoticon budget stays readable as
 * text. Picture files and emoticons become pictures only if kw::isChatPicture allows them.
 * displayFont() stands apart and only limits the point size.
 */
#include "zkmessageformat.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include "kwchatpictures.h"

namespace {

const QChar ObjectMark(0xFFFC);

// Text next to text is one run: one insertion, one format.
void appendText(QList<ZKMessageFormat::Piece> &pieces, ZKMessageFormat::Piece::Kind kind, const QString &text)
{
    if (text.isEmpty())
        return;
    if (kind == ZKMessageFormat::Piece::Text && !pieces.isEmpty() && pieces.last().kind == ZKMessageFormat::Piece::Text)
        pieces.last().text += text;
    else
        pieces.append({kind, text});
}

// Text and links of one stretch, links only while the message has some left.
void appendLinks(QList<ZKMessageFormat::Piece> &pieces, const QString &text, int &linksLeft)
{
    // The budget is passed by reference, so all stretches of a message share it. A link beyond it
    // joins the neighbouring text.
    for (const ZKMessageFormat::Piece &piece : ZKMessageFormat::splitLinks(text)) {
        if (piece.kind == ZKMessageFormat::Piece::Link && linksLeft > 0) {
            --linksLeft;
            pieces.append(piece);
        } else {
            appendText(pieces, ZKMessageFormat::Piece::Text, piece.text);
        }
    }
}

} // namespace

QString ZKMessageFormat::picturePlaceholder()
{
    return QStringLiteral("{图片}");
}

QList<ZKMessageFormat::Piece> ZKMessageFormat::parse(const QString &format, const QStringList &picFiles,
                                                     const QMap<QString, QString> &emoticons)
{
    // Each picture mark gets braces of its own, so that it is one match.
    QString text;
    text.reserve(format.size() + 8);
    for (const QChar c : format) {
        if (c == ObjectMark) {
            text += QLatin1Char('{');
            text += c;
            text += QLatin1Char('}');
        } else {
            text += c;
        }
    }

    QList<Piece> pieces;
    int picture = 0;
    int emoticonsLeft = MaxEmoticonsPerMessage;
    int linksLeft = MaxLinksPerMessage;
    QSet<QString> animated;
    // A thousand codes of one emoticon ask the file system once.
    QHash<QString, bool> allowed;
    const auto isAllowed = [&allowed](const QString &file) {
        auto found = allowed.constFind(file);
        if (found == allowed.constEnd())
            found = allowed.insert(file, kw::isChatPicture(file));
        return found.value();
    };
    // GIFs beyond the message's first animated files show still.
    const auto appendPicture = [&](Piece::Kind kind, const QString &file) {
        Piece piece{kind, file};
        // A file already counted as animated stays so when repeated and uses no further place.
        if (file.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive) && !animated.contains(file)) {
            if (animated.size() < MaxAnimationsPerMessage)
                animated.insert(file);
            else
                piece.still = true;
        }
        pieces.append(piece);
    };
    qsizetype done = 0;
    for (;;) {
        // Checked once per round, and a round can add several pieces, so the list may end somewhat
        // above the limit.
        if (pieces.size() >= MaxPiecesPerMessage)
            break;
        const qsizetype open = text.indexOf(QLatin1Char('{'), done);
        // The pair runs from the first opening brace to the next closing one: "{a{b}" is a single
        // match, looked up below as "ab".
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('}'), open + 1);
        // Without a complete pair the remainder is plain text, handled after the loop.
        if (close < 0)
            break;
        appendLinks(pieces, text.mid(done, open - done), linksLeft);
        const QString match = text.mid(open, close - open + 1);
        if (match.contains(ObjectMark)) {
            const QString file = picture < picFiles.size() ? picFiles.at(picture) : QString();
            // The index advances even when the file is refused, so later marks keep their own
            // files. Once the list is used up, the empty path is refused and gives the
            // placeholder.
            if (picture < picFiles.size())
                ++picture;
            if (isAllowed(file))
                appendPicture(Piece::Picture, file);
            else
                pieces.append({Piece::MissingPicture, picturePlaceholder()});
        } else {
            QString name = match;
            name.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
            // A spent budget is treated like an unknown name: the code appears as typed, braces
            // included.
            const auto found = emoticonsLeft > 0 ? emoticons.constFind(name) : emoticons.constEnd();
            if (found != emoticons.constEnd() && isAllowed(found.value())) {
                --emoticonsLeft;
                appendPicture(Piece::Emoticon, found.value());
            } else {
                appendText(pieces, Piece::Text, match);
            }
        }
        done = close + 1;
    }
    if (pieces.size() >= MaxPiecesPerMessage) {
        // The rest as it was written, its pictures as the placeholder.
        QString rest = text.mid(done);
        // Marks were wrapped in braces at the start, so the wrapped form is what must be replaced.
        rest.replace(QLatin1Char('{') + QString(ObjectMark) + QLatin1Char('}'), picturePlaceholder());
        appendText(pieces, Piece::Text, rest);
        return pieces;
    }
    appendLinks(pieces, text.mid(done), linksLeft);
    return pieces;
}

QList<ZKMessageFormat::Piece> ZKMessageFormat::splitLinks(const QString &text)
{
    QList<Piece> pieces;
    if (text.isEmpty())
        return pieces;
    static const QStringList schemes = {QStringLiteral("http:"), QStringLiteral("https:"), QStringLiteral("www:"),
                                        QStringLiteral("wwww:")};
    QString scheme;
    // List order decides, not position in the text, and the one scheme found serves the whole
    // stretch.
    for (const QString &s : schemes) {
        if (text.contains(s)) {
            scheme = s;
            break;
        }
    }
    if (scheme.isEmpty()) {
        pieces.append({Piece::Text, text});
        return pieces;
    }
    // At least one listed character must follow the scheme, so a bare "http:" stays text. The
    // address ends at the first other character, such as a space or a Chinese letter.
    const QRegularExpression address(QRegularExpression::escape(scheme) + QStringLiteral("[0-9A-Za-z+/?%#&=.:_-]+"));
    qsizetype done = 0;
    QRegularExpressionMatchIterator it = address.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // An empty gap, as before a link at the very start, adds no piece.
        appendText(pieces, Piece::Text, text.mid(done, m.capturedStart() - done));
        pieces.append({Piece::Link, m.captured()});
        done = m.capturedEnd();
    }
    appendText(pieces, Piece::Text, text.mid(done));
    return pieces;
}

QFont ZKMessageFormat::displayFont(QFont font)
{
    const int size = font.pointSize();
    // A font sized in pixels reports -1 as its point size and so gets MinFontSize.
    if (size < MinFontSize || size > MaxFontSize)
        font.setPointSize(size > MaxFontSize ? MaxFontSize : MinFontSize);
    return font;
}
