/*
 * Compares a clicked address with the same target strings the view writes, survey answers first,
 * then the resend pattern; what matches neither keeps the default kind Web.
 */
#include "zkchatlink.h"

#include <QRegularExpression>

namespace {

const QString ResendPrefix = QStringLiteral("kwzaldia");

} // namespace

ZKChatLink ZKChatLink::classify(const QUrl &url)
{
    ZKChatLink link;
    link.m_address = url.toString();
    for (Kind answer : {Satisfied, General, Unsatisfied, Suggestion}) {
        if (link.m_address == surveyTarget(answer)) {
            link.m_kind = answer;
            return link;
        }
    }
    // The anchors demand a whole match: "kwzaldia12" yields 12, "kwzaldia12x" does not match.
    static const QRegularExpression resend(QStringLiteral("\\A") + ResendPrefix + QStringLiteral("([0-9]{1,10})\\z"));
    const QRegularExpressionMatch m = resend.match(link.m_address);
    // Ten digits can exceed an int: 9999999999 fails toInt, so the link stays Web with id -1.
    bool isId = false;
    const int id = m.hasMatch() ? m.captured(1).toInt(&isId) : -1;
    if (isId) {
        link.m_kind = Resend;
        link.m_messageId = id;
    }
    return link;
}

QString ZKChatLink::resendTarget(int msgId)
{
    return ResendPrefix + QString::number(msgId);
}

QString ZKChatLink::surveyTarget(Kind answer)
{
    switch (answer) {
    case Satisfied:
        return QStringLiteral("satisfaction");
    case General:
        return QStringLiteral("general");
    case Unsatisfied:
        return QStringLiteral("unsatisfy");
    case Suggestion:
        return QStringLiteral("suggestion");
    default:
        return QString();
    }
}
