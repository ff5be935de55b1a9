/*
 * Gives each incoming message an extension holding its own deep copy of the whole element, so the
 * copy stays valid after the parsed stanza is gone.
 */
#include "messageelementextension.h"

namespace {
const std::string WholeMessage = "/message";
} // namespace

MessageElementExtension::MessageElementExtension(const gloox::Tag *tag)
    : gloox::StanzaExtension(ExtensionType)
    , m_element(tag ? tag->clone() : nullptr)
{
}

MessageElementExtension::~MessageElementExtension() = default;

const std::string &MessageElementExtension::filterString() const
{
    return WholeMessage;
}

gloox::StanzaExtension *MessageElementExtension::newInstance(const gloox::Tag *tag) const
{
    return new MessageElementExtension(tag);
}

gloox::Tag *MessageElementExtension::tag() const
{
    return 0;
}

gloox::StanzaExtension *MessageElementExtension::clone() const
{
    // The constructor clones the element again, so the two extensions never share one; null stays
    // null.
    return new MessageElementExtension(m_element.get());
}
