#pragma once

#include <string>

#include <gloox/stanzaextension.h>
#include <gloox/tag.h>

// The receipt request that travels with every sent chat message: an empty
// "request" element in "jabber:lorvareceipt".
class ReceiptExtension : public gloox::StanzaExtension
{
public:
    static constexpr int ExtensionType = 137;

    ReceiptExtension(const gloox::Tag *tag = 0);

    const std::string &filterString() const override;
    gloox::StanzaExtension *newInstance(const gloox::Tag *tag) const override;
    gloox::Tag *tag() const override;
    gloox::StanzaExtension *clone() const override;

    const gloox::Tag *element; // not owned
};
