#pragma once

#include <list>
#include <string>

#include <gloox/stanzaextension.h>
#include <gloox/tag.h>

// The "custom_msg" element of a chat message in "jabber:msgcustom": pictures,
// nick, formatted text and font when sending; the parsed element when reading.
class MessageExtension : public gloox::StanzaExtension
{
public:
    static constexpr int ExtensionType = 85;

    // A parsed element, or the empty instance that registers the extension.
    MessageExtension(const gloox::Tag *tag = 0);
    // The sending form: the listed elements become the children of the built
    // element, which takes them over.
    MessageExtension(std::list<gloox::Tag *> *tags);

    const std::string &filterString() const override;
    gloox::StanzaExtension *newInstance(const gloox::Tag *tag) const override;
    gloox::Tag *tag() const override;
    gloox::StanzaExtension *clone() const override;

    std::list<gloox::Tag *> *tags;   // not owned; null in parsed instances
    const gloox::Tag *element;       // not owned; valid while its stanza lives
};
