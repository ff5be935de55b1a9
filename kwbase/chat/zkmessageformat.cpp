#include "zkmessageformat.h"

#include <QRegularExpression>

#include "kwchatpictures.h"

namespace {

const QChar ObjectMark(0xFFFC);

void appendText(QList<ZKMessageFormat::Piece> &pieces, ZKMessageFormat::Piece::Kind kind, const QString &text)
{
    if (!text.isEmpty())
        pieces.append({kind, text});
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
    qsizetype done = 0;
    for (;;) {
        const qsizetype open = text.indexOf(QLatin1Char('{'), done);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('}'), open + 1);
        if (close < 0)
            break;
        pieces += splitLinks(text.mid(done, open - done));
        const QString match = text.mid(open, close - open + 1);
        if (match.contains(ObjectMark)) {
            const QString file = picture < picFiles.size() ? picFiles.at(picture) : QString();
            if (picture < picFiles.size())
                ++picture;
            if (kw::isChatPicture(file))
                pieces.append({Piece::Picture, file});
            else
                pieces.append({Piece::MissingPicture, picturePlaceholder()});
        } else {
            QString name = match;
            name.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
            const auto found = emoticons.constFind(name);
            if (found != emoticons.constEnd() && kw::isChatPicture(found.value()))
                pieces.append({Piece::Emoticon, found.value()});
            else
                appendText(pieces, Piece::Text, match);
        }
        done = close + 1;
    }
    pieces += splitLinks(text.mid(done));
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
    const QRegularExpression address(QRegularExpression::escape(scheme) + QStringLiteral("[0-9A-Za-z+/?%#&=.:_-]+"));
    qsizetype done = 0;
    QRegularExpressionMatchIterator it = address.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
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
    if (size < MinFontSize || size > MaxFontSize)
        font.setPointSize(size > MaxFontSize ? MaxFontSize : MinFontSize);
    return font;
}
