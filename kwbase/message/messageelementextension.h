#pragma once

#include <memory>
#include <string>

#include <gloox/stanzaextension.h>
#include <gloox/tag.h>

// A copy of a whole incoming message element. The reader of incoming messages
// looks for its children by name in any namespace ("received", "custom_msg"),
// which the library's parsed message does not keep; registering this
// extension hands it the element with every message.
class MessageElementExtension : public gloox::StanzaExtension
{
public:
    static constexpr int ExtensionType = 138;

    MessageElementExtension(const gloox::Tag *tag = 0);
    ~MessageElementExtension() override;

    const std::string &filterString() const override;
    gloox::StanzaExtension *newInstance(const gloox::Tag *tag) const override;
    // Never sent: an incoming copy only.
    gloox::Tag *tag() const override;
    gloox::StanzaExtension *clone() const override;

    const gloox::Tag *element() const { return m_element.get(); }

private:
    std::unique_ptr<gloox::Tag> m_element;
};
