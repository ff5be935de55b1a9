#pragma once

#include <QString>
#include <QUrl>

// The targets of the links a message view writes, and how a click on a link is
// told apart. A target is matched whole: only the view's own resend and survey
// targets act inside the client, and every other address (whatever words it
// contains) is a web address for the browser.
class ZKChatLink
{
public:
    enum Kind {
        Web,         // any other address: handed to the browser opener
        Resend,      // "kwzaldia" followed by a message id in decimal
        Satisfied,   // "satisfaction"
        General,     // "general"
        Unsatisfied, // "unsatisfy"
        Suggestion,  // "suggestion": opens the vote dialog
    };

    static ZKChatLink classify(const QUrl &url);

    static QString resendTarget(int msgId);
    static QString surveyTarget(Kind answer);

    Kind kind() const { return m_kind; }
    // The message id of a resend link.
    int messageId() const { return m_messageId; }
    // The address as clicked.
    QString address() const { return m_address; }

private:
    Kind m_kind = Web;
    int m_messageId = -1;
    QString m_address;
};
