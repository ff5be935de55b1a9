/*
 * Carries the custom element both ways: a parsed instance has only the element pointer set, a
 * sending one only the child list, from which the outgoing element is built.
 */
#include "messageextension.h"

namespace {
// Must stay above the filter, which is built from it: constants in one file are initialised in
// order.
const std::string CustomNamespace = "jabber:msgcustom";
const std::string CustomFilter = "/message/custom_msg[@xmlns='" + CustomNamespace + "']";
} // namespace

MessageExtension::MessageExtension(const gloox::Tag *tag)
    : gloox::StanzaExtension(ExtensionType)
    , tags(0)
    , element(tag)
{
}

MessageExtension::MessageExtension(std::list<gloox::Tag *> *list)
    : gloox::StanzaExtension(ExtensionType)
    , tags(list)
    , element(0)
{
}

const std::string &MessageExtension::filterString() const
{
    return CustomFilter;
}

gloox::StanzaExtension *MessageExtension::newInstance(const gloox::Tag *tag) const
{
    return new MessageExtension(tag);
}

gloox::Tag *MessageExtension::tag() const
{
    gloox::Tag *t = new gloox::Tag("custom_msg");
    t->setXmlns(CustomNamespace);
    if (tags) {
        for (gloox::Tag *child : *tags) {
            if (child)
                t->addChild(child);
        }
    }
    return t;
}

gloox::StanzaExtension *MessageExtension::clone() const
{
    // This constructor leaves the list null, so it is copied by hand; without that, a cloned
    // sending form would build an empty element.
    MessageExtension *copy = new MessageExtension(element);
    copy->tags = tags;
    return copy;
}
